#include "appserver.h"

#include "consolecheck.h"
#include "loginlimits.h"
#include "loginreader.h"

#include "servercontext.h"
#include "serversession.h"
#include "heartbeat.h"
#include "sessionthreads.h"
#include "guard.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSocketNotifier>
#include <QThread>
#include <QWaitCondition>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <list>
#include <netinet/in.h>
#include <unordered_map>
#include <utility>
#include <sys/socket.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {
// The resident memory of this process, in bytes (0 when it cannot be read).
qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toLongLong() * qint64(::sysconf(_SC_PAGESIZE));
}

// Whether no connection of any process has SQLite's shared memory file open:
// each holds a read lock on its byte 128 (the one after the WAL's locks) while
// it does, so a write lock on it is granted only when none does.
bool sharedMemoryUnused(const QString &shm)
{
    const int fd = ::open(QFile::encodeName(shm).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = 128;
    l.l_len = 1;
    const bool unused = ::fcntl(fd, F_SETLK, &l) == 0;
    ::close(fd);   // (and the lock with it)
    return unused;
}

// Accepts clients on the listening thread and hands each to a session thread.
class TListener : public QTcpServer {
public:
    std::function<void(qintptr)> onClient;

protected:
    void incomingConnection(qintptr descriptor) override { onClient(descriptor); }
};
} // namespace

// What the listener knows of a client address (an IPv6 address by its /64):
// its sockets not framed yet, and those of its sockets that went without a
// whole first frame (closed to make room, past their time, or closed by the
// client) in this window of LoginWithinSeconds and the one before.
struct TAddressStalls {
    int pending = 0;
    int stalled = 0;
    int stalledBefore = 0;
    // How much the address weighs when a socket must be closed to make room.
    int Weight() const { return pending + stalled + stalledBefore; }
};

// A client that has not sent a whole first frame yet: read on the listener's
// thread (no thread, no database connection of its own) till it has.
struct TPending {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray buffer;
    qint64 arrived = 0;   // steady ms
    QByteArray address;               // its address as the listener's table keys it
    TAddressStalls *from = nullptr;   // and its record there
    ~TPending()
    {
        dropNotifier();
        if (fd >= 0)
            ::close(fd);
    }
    // (It may be the one whose signal is being answered: it goes once that is done.)
    void dropNotifier()
    {
        if (!notifier)
            return;
        notifier->setEnabled(false);
        notifier.release()->deleteLater();
    }
};

struct TAppServer::Private {
    TServerShared shared;
    QThread thread;                 // the listening thread
    TListener *listener = nullptr;  // lives on that thread
    QHostAddress address;
    quint16 port = 0;
    QString error;

    // The threads that serve the sessions (they outlive every session).
    TSessionThreads threads;
    mutable QMutex sessionsMutex;
    std::vector<std::unique_ptr<TServerSession>> sessions;
    bool closing = false;
    int served = 0;
    // The clients not yet framed (the listener's thread alone touches the list).
    std::list<std::unique_ptr<TPending>> pending;
    std::atomic<int> pendingCount{0};
    QTimer *sweep = nullptr;   // lives on the listener's thread
    // Moved on by the listener's loop (its timer lives on that thread).
    THeartbeat heartbeat;
    QTimer *beat = nullptr;
    // First frames being answered on session threads (with sessionsMutex), and
    // the flag that ends their waits when the server stops.
    int firstFrames = 0;
    QWaitCondition firstFramesDone;
    std::atomic<bool> stopping{false};
    // Their addresses (the listener's thread alone): every address with a
    // socket not framed, and those whose sockets stalled lately, AddressesKept
    // of them at most besides. The window turns every LoginWithinSeconds.
    static constexpr size_t AddressesKept = 4096;
    std::unordered_map<QByteArray, TAddressStalls> addresses;
    qint64 windowStart = 0;

    // The address of a client's socket as the table keys it (an IPv6 address by its /64).
    static QByteArray addressOf(int fd)
    {
        sockaddr_storage a{};
        socklen_t n = sizeof a;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&a), &n) != 0)
            return {};
        if (a.ss_family == AF_INET) {
            const auto *v4 = reinterpret_cast<const sockaddr_in *>(&a);
            return QByteArray(reinterpret_cast<const char *>(&v4->sin_addr), 4);
        }
        if (a.ss_family == AF_INET6) {
            const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&a);
            const char *bytes = reinterpret_cast<const char *>(&v6->sin6_addr);
            if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
                return QByteArray(bytes + 12, 4);
            return QByteArray(bytes, 8);
        }
        return {};
    }

    // A socket leaves the list: framed, or gone without a whole frame (stalled).
    void leaveAddress(TPending &p, bool stalled)
    {
        TAddressStalls *a = std::exchange(p.from, nullptr);
        if (!a)
            return;
        --a->pending;
        if (stalled)
            ++a->stalled;
        if (a->Weight() == 0 || (a->pending == 0 && addresses.size() > AddressesKept))
            addresses.erase(p.address);
    }

    // The window turns: what stalled before the last one is forgotten.
    void turnWindow()
    {
        const qint64 now = TConnectionGuard::Now();
        if (now - windowStart < shared.config.LoginWithinMs())
            return;
        windowStart = now;
        for (auto it = addresses.begin(); it != addresses.end();) {
            it->second.stalledBefore = std::exchange(it->second.stalled, 0);
            it = it->second.Weight() == 0 ? addresses.erase(it) : std::next(it);
        }
    }

    void dropPending(std::list<std::unique_ptr<TPending>>::iterator it, bool stalled = true)
    {
        shared.buffered.fetch_sub((*it)->buffer.capacity());
        leaveAddress(**it, stalled);
        pending.erase(it);
        pendingCount = int(pending.size());
    }

    // The socket not framed yet that goes to admit a new one: the oldest of
    // the address that weighs most (its sockets not framed, and those that
    // stalled lately), so an honest client, whose hello comes within
    // milliseconds from an address whose sockets never stall, is never the
    // one closed while sockets of addresses that keep hellos stalled hold
    // the places, however fast they come.
    std::list<std::unique_ptr<TPending>>::iterator pendingVictim()
    {
        auto victim = pending.begin();
        int most = -1;
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            const int weight = (*it)->from ? (*it)->from->Weight() : 0;
            if (weight > most) {   // (the list is oldest first: the oldest of equals)
                most = weight;
                victim = it;
            }
        }
        return victim;
    }

    // A new client: read by the listener's loop till its first frame is whole.
    void admit(qintptr descriptor)
    {
        const int fd = int(descriptor);
        auto p = std::make_unique<TPending>();
        p->fd = fd;
        p->address = addressOf(fd);
        if (!p->address.isEmpty()) {
            // (It counts for its address while room is made: an address
            // whose sockets fill the places gives up its own oldest.)
            p->from = &addresses[p->address];
            ++p->from->pending;
        }
        {
            QMutexLocker lock(&sessionsMutex);
            if (!makeRoom(lock)) {
                leaveAddress(*p, false);
                return;   // (its socket closes with it)
            }
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        p->arrived = TConnectionGuard::Now();
        p->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        TPending *raw = p.get();
        pending.push_back(std::move(p));
        pendingCount = int(pending.size());
        QObject::connect(raw->notifier.get(), &QSocketNotifier::activated, raw->notifier.get(),
                         [this, raw] { readPending(raw); });
        readPending(raw);
    }

    // Reads what the first frame still needs; a whole one goes to a session of its own.
    void readPending(TPending *p)
    {
        auto it = std::find_if(pending.begin(), pending.end(), [p](const auto &e) { return e.get() == p; });
        if (it == pending.end())
            return;
        const qint64 max = shared.config.maxFrameBeforeLogin;
        for (;;) {
            qint64 want = 4 - p->buffer.size();
            if (p->buffer.size() >= 4) {
                const qint64 length = qFromBigEndian<quint32>(p->buffer.constData());
                if (length > max) {   // beyond the limit before a login: dropped, as a session drops it
                    dropPending(it);
                    return;
                }
                want = 4 + length - p->buffer.size();
            }
            if (want <= 0)
                break;
            char chunk[16 * 1024];
            const ssize_t n = ::recv(p->fd, chunk, size_t(qMin<qint64>(want, qint64(sizeof chunk))), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                dropPending(it, !p->buffer.isEmpty());   // gone (having sent nothing of a frame: no stall)
                return;
            }
            if (n < 0)
                return;   // (EINTR: the notifier comes again)
            const qint64 before = p->buffer.capacity();
            p->buffer.append(chunk, n);
            shared.buffered.fetch_add(p->buffer.capacity() - before);
        }
        // Whole: answered on a session thread (a hello without a session of its own).
        const int fd = std::exchange(p->fd, -1);
        p->dropNotifier();
        QByteArray first = std::exchange(p->buffer, QByteArray());
        const QByteArray address = p->address;
        dropPending(it, false);
        answerFirst(fd, std::move(first), address);
    }

    // A client's first whole frame, on a session thread: a hello is answered
    // there without a session (FirstHello); a refused one's socket comes back
    // to be read here, a good one's session is served on that thread. Any
    // other frame goes to a session as it is.
    void answerFirst(int fd, QByteArray first, const QByteArray &address)
    {
        {
            QMutexLocker lock(&sessionsMutex);
            if (closing || stopping) {
                ::close(fd);
                return;
            }
            ++firstFrames;
        }
        const qint64 framed = TConnectionGuard::Now();
        threads.Run([this, fd, first = std::move(first), address, framed]() mutable {
            TServerSession *session = firstFrame(fd, std::move(first), address, framed);
            {
                QMutexLocker lock(&sessionsMutex);
                if (--firstFrames == 0)
                    firstFramesDone.wakeAll();
            }
            if (session)
                session->Serve();   // (a session that Close ends meanwhile waits for it to end)
        });
    }

    // The session of a user its first hello logged in, to be served on this thread (else none).
    TServerSession *firstFrame(int fd, QByteArray first, const QByteArray &address, qint64 framed)
    {
        sockaddr_storage a{};
        socklen_t n = sizeof a;
        const QString peer = ::getpeername(fd, reinterpret_cast<sockaddr *>(&a), &n) == 0
            ? QHostAddress(reinterpret_cast<const sockaddr *>(&a)).toString()
            : QString();
        const std::optional<TFirstHello> hello = TServerSession::FirstHello(shared, first, peer, stopping);
        if (!hello) {
            startSession(fd, std::move(first));
            return nullptr;
        }
        const bool sent = sendAll(fd, hello->answer);
        // (A socket that could not take the answer ends in its session at once.)
        if (!hello->user.isEmpty())
            return startSession(fd, {}, hello->user, hello->name);
        if (!sent || stopping) {
            ::close(fd);
            return nullptr;
        }
        // Refused: read by the listener's loop again till its next whole
        // frame, under the login deadline that began when this one was whole.
        QMetaObject::invokeMethod(
            listener, [this, fd, address, framed] { readmit(fd, address, framed); }, Qt::QueuedConnection);
        return nullptr;
    }

    // An answer written whole on a socket of the listener's (non-blocking),
    // waiting for room within the statement's time; false when it could not be.
    bool sendAll(int fd, const QByteArray &frame)
    {
        const qint64 giveUp = TConnectionGuard::Now() + shared.config.StatementMs();
        qsizetype done = 0;
        while (done < frame.size()) {
            const ssize_t n = ::send(fd, frame.constData() + done, size_t(frame.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            if (stopping || TConnectionGuard::Now() > giveUp)
                return false;
            pollfd w{fd, POLLOUT, 0};
            ::poll(&w, 1, 50);
        }
        return true;
    }

    // A socket whose hello was refused, read again on the listener's thread.
    void readmit(int fd, const QByteArray &address, qint64 framed)
    {
        {
            QMutexLocker lock(&sessionsMutex);
            if (closing) {
                ::close(fd);
                return;
            }
        }
        auto p = std::make_unique<TPending>();
        p->fd = fd;
        p->address = address;
        if (!address.isEmpty()) {
            p->from = &addresses[address];
            ++p->from->pending;
        }
        p->arrived = framed;
        p->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        TPending *raw = p.get();
        pending.push_back(std::move(p));
        pendingCount = int(pending.size());
        QObject::connect(raw->notifier.get(), &QSocketNotifier::activated, raw->notifier.get(),
                         [this, raw] { readPending(raw); });
        readPending(raw);
    }

    // Clients past their time to log in before their first frame is whole go.
    void sweepPending()
    {
        // (Those whose hello was refused come back with their first frame's moment.)
        const qint64 giveUp = TConnectionGuard::Now() - shared.config.LoginWithinMs();
        for (auto it = pending.begin(); it != pending.end();) {
            auto next = std::next(it);
            if ((*it)->arrived <= giveUp)
                dropPending(it);
            it = next;
        }
        turnWindow();
    }

    void reapFinished()   // with sessionsMutex held
    {
        std::erase_if(sessions, [](const std::unique_ptr<TServerSession> &s) { return s->Finished(); });
    }

    // The places: every connection takes one from its arrival to its end.
    // Connections without a user (not framed yet, not logged in yet, refused,
    // logged out) may take PreLoginConnections of them; when that share is
    // full, or every place is taken, one of them is closed to admit the new
    // one: one that has sent no whole frame before one that has (of those,
    // the oldest of the address that weighs most: pendingVictim), else the
    // oldest, and never one whose hello is being answered. Only logged-in
    // sessions fill the places for good, and then a new client is still
    // admitted, a few beyond the limit, to hear why its login is refused (the
    // hello says so) before the login deadline ends it. False: none is admitted.
    bool makeRoom(QMutexLocker<QMutex> &)   // with sessionsMutex held, on the listener's thread
    {
        reapFinished();
        const TServerConfig &config = shared.config;
        // (First frames being answered take their places, and are never closed.)
        int live = int(pending.size()) + firstFrames, withoutUser = int(pending.size()) + firstFrames;
        TServerSession *victim = nullptr;
        for (const auto &s : sessions) {
            if (s->Stopping())
                continue;
            ++live;
            if (s->LoggedIn())
                continue;
            ++withoutUser;
            if (s->Answering())
                continue;
            if (!victim || s->UnauthenticatedSince() < victim->UnauthenticatedSince())
                victim = s.get();
        }
        if (!closing && (withoutUser >= config.PreLoginConnections() || live >= config.maxConnections)) {
            if (!pending.empty()) {
                dropPending(pendingVictim());
                --live;
            } else if (victim) {
                victim->Stop();   // its thread ends the connection
                --live;
            }
        }
        const int overflow = qMax(1, config.maxConnections - config.PreLoginConnections());
        return !closing && live < config.maxConnections + overflow;
    }

    // A session for the client, served on a session thread; for a user its
    // first hello logged in, the session that the caller serves (none when
    // the server is closing).
    TServerSession *startSession(int fd, QByteArray first, const QString &user = {}, const QString &name = {})
    {
        QMutexLocker lock(&sessionsMutex);
        reapFinished();
        if (closing) {
            ::close(fd);
            if (!user.isEmpty())
                TServerSession::Release(shared, user);
            return nullptr;
        }
        auto session = std::make_unique<TServerSession>(fd, shared, std::move(first));
        session->Queued();
        TServerSession *s = session.get();
        sessions.push_back(std::move(session));
        ++served;
        if (user.isEmpty()) {
            threads.Run([s] { s->Serve(); });
            return nullptr;
        }
        s->Adopt(user, name);
        return s;
    }
};

void TAppServer::TuneHeap()
{
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}

void TAppServer::LimitMemory(const TServerConfig &config)
{
    TConnectionGuard::LimitSqliteMemory(config.memoryBudgetBytes * 3 / 4);
}

TAppServer::TAppServer(const QString &databaseFile, QObject *parent) : QObject(parent), d(new Private)
{
    d->shared.databaseFile = databaseFile;
    d->thread.setObjectName(QStringLiteral("AppServerListener"));
    d->threads.SetThreadEnd([] { TServerSession::DropKeptConnection(); });
}

TAppServer::~TAppServer()
{
    Close();
}

const QString &TAppServer::DatabaseFile() const
{
    return d->shared.databaseFile;
}

void TAppServer::SetConfig(const TServerConfig &config)
{
    d->shared.config = config;
}

const TServerConfig &TAppServer::Config() const
{
    return d->shared.config;
}

int TAppServer::SessionsServed() const
{
    QMutexLocker lock(&d->sessionsMutex);
    return d->served;
}

bool TAppServer::Listen(const QString &address, quint16 port)
{
    QHostAddress a;
    if (address.isEmpty() || address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        a = QHostAddress::LocalHost;
    else if (!a.setAddress(address)) {
        d->error = QStringLiteral("地址无效：%1").arg(address);
        return false;
    }
    return Listen(a, port);
}

bool TAppServer::Listen(const QHostAddress &address, quint16 port)
{
    if (IsListening()) {
        d->error = QStringLiteral("应用服务器已经在监听");
        return false;
    }
    if (const QString refusal = d->shared.config.ConsoleAccountRefusal(d->shared.databaseFile); !refusal.isEmpty()) {
        d->error = refusal;
        return false;
    }
    // (A database that cannot be asked now is asked before the console's first statement.)
    const TConsoleCheck console = CheckConsoleAccount(d->shared.config, d->shared.databaseFile);
    if (!console.refusal.isEmpty()) {
        d->error = console.refusal;
        return false;
    }
    d->shared.consoleChecked = console.passed;
    {
        QMutexLocker lock(&d->sessionsMutex);
        d->closing = false;
        d->stopping = false;
    }
    // The budget counts the server's own memory: what it holds before its first client.
    d->shared.baseBytes = residentBytes();
    if (!Dialect::IsPostgres(d->shared.databaseFile))
        d->shared.databaseIdentity = FileIdentity(d->shared.databaseFile);
    d->shared.reader = TLoginReader::For(d->shared.databaseFile, d->shared.databaseIdentity);
    d->shared.logins = std::make_shared<TLoginLimits>(d->shared.config);
    // Password checks run PasswordChecks at once, and one more for tokens.
    d->shared.checks = std::make_shared<TPasswordChecks>(d->shared.config.passwordChecks);
    d->listener = new TListener;
    d->listener->onClient = [p = d.get()](qintptr descriptor) { p->admit(descriptor); };
    d->listener->moveToThread(&d->thread);
    d->thread.start();
    bool ok = false;
    QMetaObject::invokeMethod(
        d->listener,
        [&] {
            // A burst of connections (a stranger's among them) waits in the
            // system's queue to be accepted rather than having its openings
            // dropped: an honest client's would be tried again only a second later.
            d->listener->setListenBacklogSize(1024);
            ok = d->listener->listen(address, port);
            d->sweep = new QTimer;
            QObject::connect(d->sweep, &QTimer::timeout, d->sweep, [p = d.get()] { p->sweepPending(); });
            d->sweep->start(100);
            d->beat = new QTimer;
            QObject::connect(d->beat, &QTimer::timeout, d->beat, [p = d.get()] { p->heartbeat.Beat(); });
            d->beat->start(THeartbeat::IntervalMs);
            if (ok) {
                d->address = d->listener->serverAddress();
                d->port = d->listener->serverPort();
            } else {
                d->error = d->listener->errorString();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        QMetaObject::invokeMethod(
            d->listener,
            [p = d.get()] {
                delete std::exchange(p->sweep, nullptr);
                delete std::exchange(p->beat, nullptr);
            },
            Qt::BlockingQueuedConnection);
        d->thread.quit();
        d->thread.wait();
        delete d->listener;
        d->listener = nullptr;
    }
    return ok;
}

bool TAppServer::IsListening() const
{
    return d->listener != nullptr;
}

QHostAddress TAppServer::Address() const
{
    return d->address;
}

quint16 TAppServer::Port() const
{
    return d->port;
}

QString TAppServer::ErrorString() const
{
    return d->error;
}

void TAppServer::Close()
{
    {
        // First frames being answered end their waits, and are done before the listener goes.
        QMutexLocker lock(&d->sessionsMutex);
        d->stopping = true;
        while (d->firstFrames > 0)
            d->firstFramesDone.wait(&d->sessionsMutex);
    }
    if (d->listener) {
        QMetaObject::invokeMethod(
            d->listener,
            [p = d.get()] {
                p->listener->close();
                delete std::exchange(p->sweep, nullptr);
                delete std::exchange(p->beat, nullptr);
                p->heartbeat.Drop();
                while (!p->pending.empty())
                    p->dropPending(p->pending.begin());
            },
            Qt::BlockingQueuedConnection);
        d->thread.quit();
        d->thread.wait();
        delete d->listener;
        d->listener = nullptr;
    }
    std::vector<std::unique_ptr<TServerSession>> sessions;
    {
        QMutexLocker lock(&d->sessionsMutex);
        d->closing = true;
        sessions.swap(d->sessions);
    }
    for (auto &s : sessions)
        s->Stop();
    sessions.clear();   // (each waits till its thread is done with it)
    // The threads end, and the database connections they kept for their next
    // clients are closed on them.
    d->threads.EndAll();
    d->port = 0;
    const QString &file = d->shared.databaseFile;
    const auto served = d->shared.databaseIdentity;
    if (!Dialect::IsPostgres(file) && served != std::pair<quint64, quint64>(0, 0)) {
        if (FileIdentity(file) == served) {
            // The sessions' connections closed at the same moment on their own
            // threads, each while another was still open: none of them was
            // the last, which folds the write-ahead log back into the file
            // and removes the -wal and -shm. A connection opened and closed
            // now is the last one (unless another process has the file open).
            TADOConnection conn(QStringLiteral("AppServer-close"), file);
            try {
                conn.Open();
            } catch (const TDbError &) {
            }
            conn.Close();
        } else {
            // Another file was put in the database's place while the server
            // ran: its connections have folded their log back into the old
            // file and emptied it (TADOConnection::Close), but SQLite leaves
            // the emptied -wal and the -shm of a moved file beside the new
            // one. Nobody else using them, they go.
            const QString wal = file + QStringLiteral("-wal");
            const QString shm = file + QStringLiteral("-shm");
            if (QFileInfo(wal).exists() && QFileInfo(wal).size() == 0 && sharedMemoryUnused(shm)) {
                QFile::remove(wal);
                QFile::remove(shm);
            }
        }
    }
    d->shared.databaseIdentity = {0, 0};
    d->shared.reader.reset();
    d->shared.logins.reset();
    d->shared.checks.reset();
}

quint64 TAppServer::Heartbeat() const
{
    return d->heartbeat.Count();
}

bool TAppServer::KeepHeartbeatIn(const QString &file)
{
    bool kept = false;
    if (d->listener)
        QMetaObject::invokeMethod(
            d->listener, [&] { kept = d->heartbeat.KeepIn(file, d->shared.config.LongestWaitMs()); },
            Qt::BlockingQueuedConnection);
    return kept;
}

int TAppServer::KeptConnections()
{
    return TServerSession::KeptConnections();
}

int TAppServer::WritersWaiting() const
{
    return d->shared.writers.Waiting();
}

int TAppServer::SessionCount() const
{
    QMutexLocker lock(&d->sessionsMutex);
    int n = d->pendingCount.load() + d->firstFrames;
    for (const auto &s : d->sessions)
        if (!s->Finished())
            ++n;
    return n;
}
