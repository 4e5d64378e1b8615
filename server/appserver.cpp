#include "appserver.h"

#include "consolecheck.h"
#include "loginlimits.h"
#include "loginreader.h"
#include "passwordchecks.h"
#include "tokenwrites.h"

#include "servercontext.h"
#include "serverlog.h"
#include "serversession.h"
#include "heartbeat.h"
#include "sessionthreads.h"
#include "guard.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/remote/protocol.h"

#include <QDateTime>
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
#include <deque>
#include <list>
#include <netinet/in.h>
#include <unordered_map>
#include <tuple>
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
    // Each is admitted from the listener's loop in its turn, after the
    // connections waiting now are accepted: an attacker that reconnects as
    // fast as its sockets are closed to make room never keeps the loop
    // accepting, and the sockets already admitted are read meanwhile (an
    // office's hello sent right after its ping's answer).
    void incomingConnection(qintptr descriptor) override
    {
        m_accepted.push_back(descriptor);
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_accepted.empty())
                    return;
                const qintptr next = m_accepted.front();
                m_accepted.pop_front();
                onClient(next);
            },
            Qt::QueuedConnection);
    }

public:
    ~TListener() override
    {
        for (qintptr d : m_accepted)   // (accepted, never admitted: the server closes)
            ::close(int(d));
    }

private:
    std::deque<qintptr> m_accepted;
};
} // namespace

// What the listener knows of a client address (an IPv6 address by its /64):
// its sockets without a user, and those of its sockets that went without
// making their way (closed to make room, or past their time, before a whole
// first frame or idle after their answer; closed by the client halfway
// through a frame, or after a ping's answer without a hello), in this window
// of LoginWithinSeconds and the one before. Only those weigh: a good login, a
// ping followed by a hello, a refused hello weigh nothing, nor do many
// sockets that make their way at once (an office behind one address).
struct TAddressStalls {
    int pending = 0;
    int stalled = 0;
    int stalledBefore = 0;
    // How much the address weighs when a socket must be closed to make room.
    int Weight() const { return stalled + stalledBefore; }
};

// A client without a user: read on the listener's thread (no thread, no
// database connection of its own) till its first frame is whole, and then,
// while the threads that answer first frames are all at work, waiting for
// one of them (whole).
struct TPending {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray buffer;
    bool whole = false;   // buffer holds its whole frame, waiting to be answered
    qint64 wholeAt = 0;   // (steady ms) since then
    int lane = 2;         // (then) which are answered first (TFirstLook)
    QString peer;         // its address as the login limits name it (once looked for)
    qint64 arrived = 0;   // steady ms: its login deadline began then
    qint64 active = 0;    // steady ms: its latest byte, or its admission, or its latest answer
    bool sent = false;    // it has sent something since it connected
    bool asked = false;   // its latest frame was answered and was no hello (a ping, say)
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
    TLoginLimits::TClock loginClock;   // the login limits' (empty: the steady clock)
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
    // First frames being answered (with sessionsMutex: on session threads, or
    // waiting for their password's check), and the flag that ends their waits
    // when the server stops. Of them, at most FirstWorkers at work on a thread
    // at once, till their check is made or they are answered (the others wait
    // whole in the pending list).
    static constexpr int FirstWorkers = TLoginReader::Most;
    // How long a whole first frame waits for one of them at most (a login's deadline).
    static constexpr qint64 WholeWaitMs = 4000;
    int firstFrames = 0;
    int firstWorking = 0;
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
        if (a->pending == 0 && (a->Weight() == 0 || addresses.size() > AddressesKept))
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
            it = it->second.Weight() == 0 && it->second.pending == 0 ? addresses.erase(it) : std::next(it);
        }
    }

    void dropPending(std::list<std::unique_ptr<TPending>>::iterator it, bool stalled = true)
    {
        shared.buffered.fetch_sub((*it)->buffer.capacity());
        leaveAddress(**it, stalled);
        pending.erase(it);
        pendingCount = int(pending.size());
    }

    // Which of the listener's sockets go first to admit a new one, in this
    // order: those of an address whose sockets went without making their way
    // lately (the address that weighs most first); those idle a while (that
    // have sent nothing for a quarter of a second since they connected, or
    // nothing for a second since their last answer); then (after the
    // logged-out sessions) whole first frames waiting for their thread,
    // answered busy before they go; then the others, that are making their way
    // (an honest client's socket between its connection and its first frame,
    // or between a ping's answer and its hello); last a valid token's hello,
    // answered busy. So an honest client is not the one closed while sockets
    // of addresses that keep sockets stalled or idle hold the places, however
    // fast they come, an office of many workstations behind one address
    // weighs no more than one, and no whole hello is closed unanswered.
    enum class TVictim { Stalling, Idle, Waiting, Fresh, TokenWaiting };
    std::pair<std::list<std::unique_ptr<TPending>>::iterator, TVictim> pendingVictim()
    {
        static constexpr qint64 QuietMs = 250;    // sent nothing since it connected
        static constexpr qint64 IdleMs = 1000;    // nothing since its last answer
        const qint64 now = TConnectionGuard::Now();
        auto victim = pending.end();
        TVictim tier = TVictim::TokenWaiting;
        std::tuple<int, int, qint64> most{-1, -1, 0};
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            const TPending &p = **it;
            TVictim t;
            std::tuple<int, int, qint64> key;
            if (p.whole) {
                t = p.lane == 0 ? TVictim::TokenWaiting : TVictim::Waiting;
                key = {0, 0, now - p.wholeAt};
            } else {
                const int weight = p.from ? p.from->Weight() : 0;
                const qint64 idle = now - p.active;
                const bool quiet = !p.sent && idle >= QuietMs;
                t = weight > 0 ? TVictim::Stalling : quiet || idle >= IdleMs ? TVictim::Idle : TVictim::Fresh;
                key = {weight, quiet ? 1 : 0, idle};
            }
            if (victim == pending.end() || t < tier || (t == tier && key > most)) {
                victim = it;
                tier = t;
                most = key;
            }
        }
        return {victim, tier};
    }

    // A whole first frame that must go before its thread comes: answered busy first.
    void answerBusy(std::list<std::unique_ptr<TPending>>::iterator it)
    {
        // (A client that cannot take a small answer at once is not waited for.)
        const QByteArray busy = TServerSession::BusyAnswer((*it)->buffer, shared.config);
        ::send((*it)->fd, busy.constData(), size_t(busy.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        dropPending(it, false);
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
        p->active = p->arrived;
        p->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        TPending *raw = p.get();
        pending.push_back(std::move(p));
        pendingCount = int(pending.size());
        QObject::connect(raw->notifier.get(), &QSocketNotifier::activated, raw->notifier.get(),
                         [this, raw] { readPending(raw); });
        readPending(raw);
    }

    // Reads what the first frame still needs. A whole one is answered at once
    // when it needs neither the database nor a password's check (the socket
    // stays, read for its next frame); else it waits, whole, for a thread of
    // the server's (startFirstFrames).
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
            if (want <= 0) {
                if (answeredAtOnce(*p))
                    continue;
                if (p->fd < 0) {   // not our protocol, or its answer not taken
                    dropPending(it);
                    return;
                }
                break;
            }
            char chunk[16 * 1024];
            const ssize_t n = ::recv(p->fd, chunk, size_t(qMin<qint64>(want, qint64(sizeof chunk))), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                // Gone: a stall halfway through a frame, or after a ping's
                // answer without a hello (having sent nothing, or gone after
                // its hello's answer: none).
                dropPending(it, !p->buffer.isEmpty() || p->asked);
                return;
            }
            if (n < 0)
                return;   // (EINTR: the notifier comes again)
            const qint64 before = p->buffer.capacity();
            p->buffer.append(chunk, n);
            p->sent = true;
            p->active = TConnectionGuard::Now();
            shared.buffered.fetch_add(p->buffer.capacity() - before);
        }
        // Whole: answered by a thread of the server's when one is free (a hello without a session of its own).
        p->dropNotifier();
        p->whole = true;
        p->wholeAt = TConnectionGuard::Now();
        startFirstFrames();
    }

    // A whole first frame looked at here (TServerSession::LookAtFirst): true
    // when it was answered at once (the next frame is read into the emptied
    // buffer); false when it waits for a thread (its lane set), or goes (its
    // socket closed: fd -1).
    bool answeredAtOnce(TPending &p)
    {
        if (p.peer.isEmpty())
            p.peer = peerOf(p.fd);
        const TFirstLook look = TServerSession::LookAtFirst(shared, p.buffer, p.peer);
        if (look.drop) {
            ::close(std::exchange(p.fd, -1));
            return false;
        }
        p.lane = look.lane;
        if (look.answer.isEmpty())
            return false;
        // (A client that cannot take a small answer at once is not waited for here.)
        if (::send(p.fd, look.answer.constData(), size_t(look.answer.size()), MSG_NOSIGNAL | MSG_DONTWAIT)
            != ssize_t(look.answer.size())) {
            ::close(std::exchange(p.fd, -1));
            return false;
        }
        shared.buffered.fetch_sub(p.buffer.capacity());
        p.buffer = QByteArray();
        // After a refused hello, under a login deadline from now; after
        // anything else, under the one it had (weighing on its address only
        // should it go without making its way).
        p.active = TConnectionGuard::Now();
        p.asked = !look.hello;
        if (look.hello)
            p.arrived = p.active;
        return true;
    }

    // The client's address as the login limits name it.
    static QString peerOf(int fd)
    {
        sockaddr_storage a{};
        socklen_t n = sizeof a;
        return ::getpeername(fd, reinterpret_cast<sockaddr *>(&a), &n) == 0
            ? QHostAddress(reinterpret_cast<const sockaddr *>(&a)).toString()
            : QString();
    }

    // The processor's time first frames may take (the listener's thread
    // alone keeps it): FirstFramesPercent of one processor, the share of a
    // second saved up at most while none come; below 0 after frames that
    // took more than was left.
    double frameShareLeft = 0;
    qint64 frameShareAt = -1;
    bool frameRetry = false;   // a timer takes the next frame when the share is back
    double frameShare()
    {
        const qint64 now = TConnectionGuard::Now();
        const double percent = shared.config.firstFramesPercent;
        if (frameShareAt < 0 || now > frameShareAt) {
            const double most = percent * 10.0;   // (ms of a second's share)
            frameShareLeft = frameShareAt < 0 ? most : std::min(most, frameShareLeft + double(now - frameShareAt) * percent / 100.0);
            frameShareAt = now;
        }
        return frameShareLeft;
    }

    // Whole first frames go to be answered while threads for them are free,
    // within their share of the processor (a flood of first frames, whatever
    // they say, takes no more of it), by their lanes (TFirstLook): a valid
    // token's first, then those of addresses that logged in before and those
    // of every other in turn; the oldest of a lane first.
    int lastFrameLane = 2;   // the lane of those two taken last
    void startFirstFrames()
    {
        for (;;) {
            {
                QMutexLocker lock(&sessionsMutex);
                if (firstWorking >= FirstWorkers)
                    return;
            }
            auto oldest = [this](int lane) {
                for (auto it = pending.begin(); it != pending.end(); ++it)
                    if ((*it)->whole && (*it)->lane == lane)
                        return it;
                return pending.end();
            };
            auto next = oldest(0);
            if (next == pending.end()) {
                const int turn = lastFrameLane == 1 ? 2 : 1;
                next = oldest(turn);
                if (next == pending.end())
                    next = oldest(3 - turn);
            }
            if (next == pending.end())
                return;
            // Within their share of the processor (a valid token's hello
            // whatever the share: it is taken from those after it); else the
            // next is taken when the share has come back.
            if ((*next)->lane > 0 && frameShare() <= 0) {
                if (!frameRetry) {
                    frameRetry = true;
                    const int ms = 1 + int(-frameShare() * 100.0 / shared.config.firstFramesPercent);
                    QTimer::singleShot(ms, listener, [this] {
                        frameRetry = false;
                        startFirstFrames();
                    });
                }
                return;
            }
            TPending &p = **next;
            if (p.lane > 0)
                lastFrameLane = p.lane;
            const int fd = std::exchange(p.fd, -1);
            QByteArray first = std::exchange(p.buffer, QByteArray());
            shared.buffered.fetch_sub(first.capacity());
            const QByteArray address = p.address;
            const qint64 arrived = p.arrived;
            const QString peer = p.peer;
            dropPending(next, false);
            answerFirst(fd, std::move(first), address, arrived, peer);
        }
    }

    // A client's first whole frame, on a session thread: answered there
    // without a session (FirstFrame), a hello's check made when its place
    // comes (holding no thread meanwhile). A refused hello's socket, or one
    // that sent another request, comes back to be read here; the session of
    // one whose user logged in is served on a thread of its own.
    void answerFirst(int fd, QByteArray first, const QByteArray &address, qint64 arrived, const QString &peer)
    {
        {
            QMutexLocker lock(&sessionsMutex);
            if (closing || stopping) {
                ::close(fd);
                return;
            }
            ++firstFrames;
            ++firstWorking;
        }
        const qint64 framed = TConnectionGuard::Now();
        // In flight from now on till its answer has gone (the heartbeat).
        const quint64 flight = shared.heartbeat.Begin();
        threads.Run([this, fd, first = std::move(first), address, arrived, framed, peer, flight] {
            const double began = TPasswordChecks::ThreadCpuMs();
            TServerSession::FirstFrame(shared, first, peer, stopping,
                                       [this, fd, address, arrived, framed, flight](TFirstHello &&answer) {
                                           firstAnswered(fd, std::move(answer), address, arrived, framed);
                                           shared.heartbeat.End(flight);
                                       });
            // Its thread is free for the next whole first frame; what it took comes off the share.
            const double took = TPasswordChecks::ThreadCpuMs() - began;
            QMetaObject::invokeMethod(
                listener,
                [this, took] {
                    frameShareLeft -= took;
                    startFirstFrames();
                },
                Qt::QueuedConnection);
            QMutexLocker lock(&sessionsMutex);
            if (--firstWorking == 0 && firstFrames == 0)
                firstFramesDone.wakeAll();
        });
    }

    // A first frame's answer, on the thread that made it.
    void firstAnswered(int fd, TFirstHello &&answer, const QByteArray &address, qint64 arrived, qint64 framed)
    {
        if (answer.answer.isEmpty()) {
            ::close(fd);   // not our protocol: dropped, as a session drops it
        } else if (!answer.user.isEmpty()) {
            // The session is made before its hello is answered, and served once it is.
            // (A socket that could not take the answer ends in its session at once.)
            if (TServerSession *session = startSession(fd, answer.user, answer.name)) {
                sendAll(fd, answer.answer);
                threads.Run([session] { session->Serve(); });   // (a session that Close ends meanwhile waits for it to end)
            }
        } else {
            const bool sent = sendAll(fd, answer.answer);
            if (!sent || stopping) {
                ::close(fd);
            } else {
                // Read by the listener's loop again till its next whole frame:
                // after a refused hello under the login deadline that began
                // when that hello was whole; after any other request under
                // the one it had, the request weighing on its address as a
                // socket that never sent a hello.
                const bool hello = answer.hello;
                QMetaObject::invokeMethod(
                    listener,
                    [this, fd, address, hello, at = hello ? framed : arrived] { readmit(fd, address, at, !hello); },
                    Qt::QueuedConnection);
            }
        }
        QMutexLocker lock(&sessionsMutex);
        if (--firstFrames == 0 && firstWorking == 0)
            firstFramesDone.wakeAll();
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

    // A socket whose first frame was answered and that has no user, read again
    // on the listener's thread (under the login deadline from framed; asked:
    // its frame was no hello).
    void readmit(int fd, const QByteArray &address, qint64 framed, bool asked)
    {
        auto p = std::make_unique<TPending>();
        p->fd = fd;
        p->address = address;
        p->sent = true;
        p->asked = asked;
        p->active = TConnectionGuard::Now();
        if (!address.isEmpty()) {
            p->from = &addresses[address];
            ++p->from->pending;
        }
        {
            // Back among the sockets without a user: it had its place while
            // its frame was answered, so none is closed for it (a new client
            // makes room among them all, this one weighed with its address).
            QMutexLocker lock(&sessionsMutex);
            if (!makeRoom(lock, false)) {
                leaveAddress(*p, false);
                return;   // (its socket closes with it)
            }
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
    // One whose frame came whole in time waits for a thread to answer it
    // within a login's own deadline from then (the first frames' share of
    // the processor spent: an honest hello is not closed for the server's
    // own wait), and is answered busy only past that.
    void sweepPending()
    {
        // (Those whose hello was refused come back with their first frame's moment.)
        const qint64 now = TConnectionGuard::Now();
        const qint64 giveUp = now - shared.config.LoginWithinMs();
        for (auto it = pending.begin(); it != pending.end();) {
            auto next = std::next(it);
            if ((*it)->whole && (*it)->wholeAt <= now - WholeWaitMs) {
                answerBusy(it);   // (a client that cannot take it at once is not waited for)
            } else if (!(*it)->whole && (*it)->arrived <= giveUp) {
                dropPending(it);
            }
            it = next;
        }
        turnWindow();
        // Checks past their deadline are answered, and the strangers' share given as it comes back.
        if (shared.checks)
            shared.checks->Pump();
    }

    void reapFinished()   // with sessionsMutex held
    {
        std::erase_if(sessions, [](const std::unique_ptr<TServerSession> &s) { return s->Finished(); });
    }

    // The places: every connection takes one from its arrival to its end.
    // Connections without a user (not framed yet, refused, that sent anything
    // but a hello, logged out) may take PreLoginConnections of them; when
    // that share is full, or every place is taken, as many of them are closed
    // as it takes to admit the new one: the listener's sockets in the order
    // of pendingVictim, the logged-out sessions after the idle ones (a whole
    // first frame answered busy before it goes); never one whose frame is
    // being answered. Only
    // logged-in sessions fill the places for good, and then a new client is
    // still admitted, a few beyond the limit, to hear why its login is
    // refused (the hello says so) before the login deadline ends it. False:
    // none is admitted.
    // closeOthers false: nothing is closed, the bound alone is told (a socket back from its answer).
    bool makeRoom(QMutexLocker<QMutex> &, bool closeOthers = true)   // with sessionsMutex held, on the listener's thread
    {
        reapFinished();
        const TServerConfig &config = shared.config;
        for (;;) {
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
            const bool full = closeOthers && (withoutUser >= config.PreLoginConnections() || live >= config.maxConnections);
            if (!closing && full) {
                // In the order of pendingVictim, the logged-out sessions after the idle sockets.
                const auto [it, tier] = pendingVictim();
                if (it != pending.end() && tier <= TVictim::Idle) {
                    dropPending(it);
                    continue;
                }
                if (victim) {
                    victim->Stop();   // its thread ends the connection (Stopping from now on)
                    continue;
                }
                if (it != pending.end()) {
                    if (tier == TVictim::Fresh)
                        dropPending(it);
                    else
                        answerBusy(it);   // (never closed unanswered)
                    continue;
                }
            }
            const int overflow = qMax(1, config.maxConnections - config.PreLoginConnections());
            return !closing && live < config.maxConnections + overflow;
        }
    }

    // The session of a user its first hello logged in (the only way a session
    // is made), for the caller to have served on a session thread (none when
    // the server is closing: its place goes back).
    TServerSession *startSession(int fd, const QString &user, const QString &name)
    {
        QMutexLocker lock(&sessionsMutex);
        reapFinished();
        if (closing) {
            ::close(fd);
            TServerSession::Release(shared, user);
            return nullptr;
        }
        auto session = std::make_unique<TServerSession>(fd, shared);
        session->Queued();
        TServerSession *s = session.get();
        sessions.push_back(std::move(session));
        ++served;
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
    d->shared.heartbeat.SetLongestWait(d->shared.config.LongestWaitMs());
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
    d->shared.heartbeat.SetLongestWait(config.LongestWaitMs());
}

void TAppServer::SetLoginClock(std::function<qint64()> clock)
{
    d->loginClock = std::move(clock);
}

int TAppServer::LoginTokensWaiting() const
{
    return d->shared.tokenWrites ? d->shared.tokenWrites->Waiting() : 0;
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
    // A console account the database does not let log in (its password) is said
    // now, in the server's log; each console statement says it too, till it can.
    if (const QString refusal = ConsoleLoginRefusal(d->shared.config, d->shared.databaseFile); !refusal.isEmpty())
        ServerLog(QStringLiteral("警告：%1").arg(refusal));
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
    d->shared.logins = std::make_shared<TLoginLimits>(d->shared.config, d->loginClock);
    // The users table's codes, and the tokens the database holds as valid:
    // the codes' failures and delays are their own from the start, and the
    // tokens' hellos are answered first (a flood that meets a restart does not
    // put the workstations that logged in before behind strangers till their
    // next login). Not read in time: each is known at its first login.
    try {
        const TLoginWait wait{TConnectionGuard::Now() + 2000, nullptr};
        d->shared.logins->KnownCodes(d->shared.reader->Codes(TLoginLimits::MostEntries, wait));
        const QString now = LoginToken::Moment(QDateTime::currentDateTimeUtc());
        for (const auto &[hash, code] : d->shared.reader->ValidTokens(now, TLoginLimits::MostEntries, wait))
            d->shared.logins->TokenValid(hash, code);
    } catch (const TDbError &) {
    }
    // Tokens of good logins that could not be written in time are written as soon as the table takes them.
    d->shared.tokenWrites = std::make_shared<TTokenWrites>(
        [p = d.get()](const TTokenIssue &t, const TLoginWait &w) { return TServerSession::WriteWaitingToken(p->shared, t, false, w); },
        [p = d.get()](const TTokenIssue &t, const TLoginWait &w) { return TServerSession::WriteWaitingToken(p->shared, t, true, w); });
    // Password checks run PasswordChecks at once, and one more for tokens, on the sessions' threads.
    d->shared.checks = std::make_shared<TPasswordChecks>(
        d->shared.config.passwordChecks, d->shared.config.strangerChecksPercent,
        [p = d.get()](std::function<void()> work) { p->threads.Run(std::move(work)); });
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
        while (d->firstFrames > 0 || d->firstWorking > 0) {
            // (Checks still waiting for their place are answered that the server stops.)
            if (d->shared.checks) {
                lock.unlock();
                d->shared.checks->Drain();
                lock.relock();
            }
            d->firstFramesDone.wait(&d->sessionsMutex, 50);
        }
    }
    if (d->listener) {
        QMetaObject::invokeMethod(
            d->listener,
            [p = d.get()] {
                p->listener->close();
                delete std::exchange(p->sweep, nullptr);
                while (!p->pending.empty())
                    p->dropPending(p->pending.begin());
            },
            Qt::BlockingQueuedConnection);
        d->thread.quit();
        d->thread.wait();
        delete d->listener;
        d->listener = nullptr;
    }
    d->shared.heartbeat.Drop();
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
    if (d->shared.tokenWrites)
        d->shared.tokenWrites->Stop();
    d->shared.tokenWrites.reset();
    d->shared.reader.reset();
    d->shared.logins.reset();
    d->shared.checks.reset();
}

Protocol::THeartbeat TAppServer::Heartbeat() const
{
    return d->shared.heartbeat.Beat();
}

bool TAppServer::KeepHeartbeatIn(const QString &file)
{
    return d->listener && d->shared.heartbeat.KeepIn(file);
}

void TAppServer::SetRequestHook(std::function<void(const QVariantMap &request)> hook)
{
    d->shared.requestHook = std::move(hook);
}

int TAppServer::KeptConnections()
{
    return TServerSession::KeptConnections();
}

int TAppServer::LoginTokensKnown() const
{
    return d->shared.logins ? d->shared.logins->TokensSeenValid() : 0;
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
