#include "appserver.h"

#include "consolecheck.h"
#include "loginlimits.h"
#include "loginreader.h"

#include "servercontext.h"
#include "serversession.h"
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
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <malloc.h>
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

struct TAppServer::Private {
    TServerShared shared;
    QThread thread;                 // the listening thread
    TListener *listener = nullptr;  // lives on that thread
    QHostAddress address;
    quint16 port = 0;
    QString error;

    mutable QMutex sessionsMutex;
    std::vector<std::unique_ptr<TServerSession>> sessions;
    bool closing = false;
    int served = 0;

    void reapFinished()   // with sessionsMutex held
    {
        std::erase_if(sessions, [](const std::unique_ptr<TServerSession> &s) { return s->isFinished(); });
    }

    // The places: every connection takes one from its arrival to its end.
    // Connections without a user (not logged in yet, refused, logged out) may
    // take PreLoginConnections of them; when that share is full, or every
    // place is taken, one of them is closed to admit the new one: one that has
    // sent no whole frame before one that has, the oldest first, and never one
    // whose hello is being answered. Only logged-in sessions fill the places
    // for good, and then a new client is still admitted, a few beyond the
    // limit, to hear why its login is refused (the hello says so) before the
    // login deadline ends it.
    void startSession(qintptr descriptor)
    {
        QMutexLocker lock(&sessionsMutex);
        reapFinished();
        const TServerConfig &config = shared.config;
        int live = 0, withoutUser = 0;
        TServerSession *victim = nullptr;
        auto sooner = [](const TServerSession *a, const TServerSession *b) {
            if (a->Framed() != b->Framed())
                return !a->Framed();
            return a->UnauthenticatedSince() < b->UnauthenticatedSince();
        };
        for (const auto &s : sessions) {
            if (s->Stopping())
                continue;
            ++live;
            if (s->LoggedIn())
                continue;
            ++withoutUser;
            if (s->Answering())
                continue;
            if (!victim || sooner(s.get(), victim))
                victim = s.get();
        }
        if (!closing && (withoutUser >= config.PreLoginConnections() || live >= config.maxConnections) && victim) {
            victim->Stop();   // its thread ends the connection
            --live;
        }
        const int overflow = qMax(1, config.maxConnections - config.PreLoginConnections());
        if (closing || live >= config.maxConnections + overflow) {
            QTcpSocket refused;
            refused.setSocketDescriptor(descriptor);
            refused.abort();
            return;
        }
        auto session = std::make_unique<TServerSession>(descriptor, shared);
        session->start();
        sessions.push_back(std::move(session));
        ++served;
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
    if (const QString refusal = ConsoleAccountCheck(d->shared.config, d->shared.databaseFile); !refusal.isEmpty()) {
        d->error = refusal;
        return false;
    }
    {
        QMutexLocker lock(&d->sessionsMutex);
        d->closing = false;
    }
    // The budget counts the server's own memory: what it holds before its first client.
    d->shared.baseBytes = residentBytes();
    if (!Dialect::IsPostgres(d->shared.databaseFile))
        d->shared.databaseIdentity = FileIdentity(d->shared.databaseFile);
    d->shared.reader = TLoginReader::For(d->shared.databaseFile, d->shared.databaseIdentity);
    d->shared.logins = std::make_shared<TLoginLimits>(d->shared.config);
    d->listener = new TListener;
    d->listener->onClient = [p = d.get()](qintptr descriptor) { p->startSession(descriptor); };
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
            if (ok) {
                d->address = d->listener->serverAddress();
                d->port = d->listener->serverPort();
            } else {
                d->error = d->listener->errorString();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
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
    if (d->listener) {
        QMetaObject::invokeMethod(d->listener, [l = d->listener] { l->close(); }, Qt::BlockingQueuedConnection);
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
    for (auto &s : sessions)
        s->wait();
    sessions.clear();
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
}

int TAppServer::WritersWaiting() const
{
    return d->shared.writers.Waiting();
}

int TAppServer::SessionCount() const
{
    QMutexLocker lock(&d->sessionsMutex);
    int n = 0;
    for (const auto &s : d->sessions)
        if (!s->isFinished())
            ++n;
    return n;
}
