#include "platform/dataset/pgwatch.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace PgWatch {

namespace {

constexpr qint64 kNever = std::numeric_limits<qint64>::max();

qint64 now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct TEntry {
    qint64 deadline = kNever;
    qint64 pausedAt = -1;
    int socket = -1;   // a duplicate of the connection's: its number stays ours till the entry goes
    bool fired = false;
};

// The watch's thread sleeps until the nearest deadline and shuts down the
// sockets whose wait has passed it.
class TWatch {
public:
    static TWatch &Instance()
    {
        // Never destroyed: a wait may still end while the process exits.
        static TWatch *w = new TWatch;
        return *w;
    }

    quint64 Add(qint64 deadline)
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { loop(); });
        const quint64 id = ++m_next;
        m_entries[id].deadline = deadline;
        wakeFor(deadline);
        return id;
    }

    void Remove(quint64 id)
    {
        int socket = -1;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_entries.find(id);
            if (it == m_entries.end())
                return;
            socket = it->second.socket;
            m_entries.erase(it);
        }
        if (socket >= 0)
            ::close(socket);
    }

    void Attach(quint64 id, int socket)
    {
        const int own = socket >= 0 ? ::fcntl(socket, F_DUPFD_CLOEXEC, 0) : -1;
        int dropped = own;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_entries.find(id);
            if (it == m_entries.end()) {
                // The wait is over: nothing to watch (its copy of the socket goes).
                if (dropped >= 0)
                    ::close(dropped);
                return;
            }
            TEntry &e = it->second;
            dropped = std::exchange(e.socket, own);
            if (e.fired && own >= 0)
                ::shutdown(own, SHUT_RDWR);
        }
        if (dropped >= 0)
            ::close(dropped);
    }

    void Pause(quint64 id)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(id);
        if (it == m_entries.end())
            return;
        TEntry &e = it->second;
        if (e.pausedAt < 0)
            e.pausedAt = now();
    }

    void Resume(quint64 id)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(id);
        if (it == m_entries.end())
            return;
        TEntry &e = it->second;
        if (e.pausedAt < 0)
            return;
        if (e.deadline != kNever)
            e.deadline += now() - e.pausedAt;
        e.pausedAt = -1;
        wakeFor(e.deadline);
    }

    void Cut(quint64 id)
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_entries.find(id); it != m_entries.end())
            fire(it->second);
    }

    bool Fired(quint64 id)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(id);
        return it != m_entries.end() && it->second.fired;
    }

private:
    // The thread is woken only for a deadline before the moment it sleeps
    // until (every statement arms one: waking it for each cost as much as
    // the statement's own hand-over). Under the lock.
    void wakeFor(qint64 deadline)
    {
        if (deadline < m_sleepsUntil)
            m_wake.notify_all();
    }

    static void fire(TEntry &e)
    {
        e.fired = true;
        if (e.socket >= 0)
            ::shutdown(e.socket, SHUT_RDWR);
    }

    void loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            qint64 nearest = kNever;
            const qint64 t = now();
            for (auto &[id, e] : m_entries) {
                if (e.fired || e.pausedAt >= 0 || e.deadline == kNever)
                    continue;
                if (e.deadline <= t)
                    fire(e);
                else
                    nearest = qMin(nearest, e.deadline);
            }
            // (-1 while awake: it holds the lock then, and sees what was added when it looks again.)
            m_sleepsUntil = nearest;
            if (nearest == kNever)
                m_wake.wait(lock);
            else
                m_wake.wait_for(lock, std::chrono::milliseconds(nearest - t));
            m_sleepsUntil = -1;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    qint64 m_sleepsUntil = -1;   // the moment the thread sleeps until (kNever: a wake-up), -1: awake
    std::unordered_map<quint64, TEntry> m_entries;
    quint64 m_next = 0;
    std::thread m_thread;
};

// libpq's PQsocket, from the library Qt's driver has loaded (the program does
// not load libpq before it opens a PostgreSQL connection).
void *libpq()
{
    static void *const lib = [] {
        void *l = nullptr;
        for (const char *name : {"libpq.so.5", "libpq.so"}) {
            if ((l = dlopen(name, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD)) || (l = dlopen(name, RTLD_LAZY | RTLD_LOCAL)))
                break;
        }
        return l;
    }();
    return lib;
}

template <typename F>
F pqFunction(const char *name)
{
    void *lib = libpq();
    return lib ? reinterpret_cast<F>(dlsym(lib, name)) : F(nullptr);
}

using TPQsocket = int (*)(const void *);
TPQsocket pqSocket()
{
    static const TPQsocket f = pqFunction<TPQsocket>("PQsocket");
    return f;
}

// libpq's connection of Qt's driver (nullptr: none, or not PostgreSQL's).
void *pqConn(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    // (Qt names the type by its struct: "pg_conn*".)
    if (!v.isValid() || (std::strcmp(v.typeName(), "PGconn*") != 0 && std::strcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<void *const *>(v.constData());
}

} // namespace

TArm::TArm(qint64 deadlineMs) : m_id(TWatch::Instance().Add(deadlineMs > 0 ? now() + deadlineMs : kNever)) {}

TArm::~TArm()
{
    TWatch::Instance().Remove(m_id);
}

void TArm::Attach(int socket)
{
    TWatch::Instance().Attach(m_id, socket);
}

void TArm::Pause()
{
    TWatch::Instance().Pause(m_id);
}

void TArm::Resume()
{
    TWatch::Instance().Resume(m_id);
}

void TArm::CutNow()
{
    TWatch::Instance().Cut(m_id);
}

bool TArm::Fired() const
{
    return TWatch::Instance().Fired(m_id);
}

void Cut(quint64 id)
{
    TWatch::Instance().Cut(id);
}

int SocketOf(const QSqlDatabase &db)
{
    const void *conn = pqConn(db);
    const TPQsocket f = pqSocket();
    return conn && f ? f(conn) : -1;
}

bool ClosedByServer(const QSqlDatabase &db)
{
    using TConsume = int (*)(void *);
    using TStatus = int (*)(const void *);
    static const TConsume consume = pqFunction<TConsume>("PQconsumeInput");
    static const TStatus status = pqFunction<TStatus>("PQstatus");
    void *conn = pqConn(db);
    const int socket = SocketOf(db);
    if (!conn || !consume || !status || socket < 0)
        return false;
    // libpq reads one piece at a time: what stands on the socket is read till
    // nothing more is there (the server's last words, then the end).
    for (int i = 0; i < 8; ++i) {
        pollfd p{socket, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
            break;
        if (!consume(conn))
            break;
    }
    constexpr int kConnectionOk = 0;   // CONNECTION_OK
    return status(conn) != kConnectionOk;
}

const TOption ConnectOptions[6] = {{"connect_timeout", "5"},    {"keepalives", "1"},
                                   {"keepalives_idle", "5"},    {"keepalives_interval", "2"},
                                   {"keepalives_count", "3"},   {"tcp_user_timeout", "15000"}};

QString ConnectOptionsText()
{
    QStringList parts;
    for (const TOption &o : ConnectOptions)
        parts << QStringLiteral("%1=%2").arg(QLatin1String(o.key), QLatin1String(o.value));
    return parts.join(QLatin1Char(';'));
}

QString DatabaseSideOptions(qint64 idleInTransactionMs)
{
    QString o;
    for (const TOption &k : ConnectOptions) {
        // libpq's keywords of the program's side, under the server's names for its own.
        const QLatin1String key(k.key);
        if (key == QLatin1String("keepalives_idle") || key == QLatin1String("keepalives_interval")
            || key == QLatin1String("keepalives_count"))
            o += QStringLiteral("-c tcp_%1=%2 ").arg(key, QLatin1String(k.value));
        else if (key == QLatin1String("tcp_user_timeout"))
            o += QStringLiteral("-c tcp_user_timeout=%1 ").arg(QLatin1String(k.value));
    }
    return o + QStringLiteral("-c idle_in_transaction_session_timeout=%1").arg(qMax<qint64>(0, idleInTransactionMs));
}

std::optional<TKeepalive> KeepaliveOf(int socket)
{
    if (socket < 0)
        return std::nullopt;
    auto get = [socket](int level, int name, int &out) {
        socklen_t size = sizeof out;
        return ::getsockopt(socket, level, name, &out, &size) == 0;
    };
    TKeepalive k;
    int on = 0;
    unsigned userTimeout = 0;
    socklen_t size = sizeof userTimeout;
    if (!get(SOL_SOCKET, SO_KEEPALIVE, on) || !get(IPPROTO_TCP, TCP_KEEPIDLE, k.idleSeconds)
        || !get(IPPROTO_TCP, TCP_KEEPINTVL, k.intervalSeconds) || !get(IPPROTO_TCP, TCP_KEEPCNT, k.count)
        || ::getsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, &size) != 0)
        return std::nullopt;
    k.on = on != 0;
    k.userTimeoutMs = int(userTimeout);
    return k;
}

} // namespace PgWatch
