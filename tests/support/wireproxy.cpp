#include "wireproxy.h"

#include "platform/dataset/dialect.h"

#include <QByteArray>

#include <chrono>
#include <deque>
#include <stdexcept>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Microseconds: a piece goes on within a fraction of a millisecond of its
// delay, so a figure of round trips counts the delay and not the proxy's own.
qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void nonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// What one direction of a connection holds: pieces read, each sent on once due.
struct TPiece {
    qint64 due;
    QByteArray data;
    qsizetype sent = 0;
};

// One direction: from the socket `from` to the socket `to`.
struct TDirection {
    std::deque<TPiece> pieces;
    qsizetype queued = 0;
    bool ended = false;       // `from` said it sends nothing more
    bool shutDone = false;    // `to` was told so, once the pieces went
    bool Due(qint64 now) const { return !pieces.empty() && pieces.front().due <= now; }
};

struct TPair {
    int client = -1;
    int server = -1;
    TDirection up;     // client -> server
    TDirection down;   // server -> client
    bool answered = true;   // the server has answered since the client last sent
    bool broken = false;
};

// What a direction holds at most before its sender is read no more.
constexpr qsizetype kQueueCap = 4 << 20;

// The last 2 ms before a piece is due are waited for by looking at the
// clock (ppoll without a timeout), not by a timer: a timer's wake-up comes a
// fraction of a millisecond to a few milliseconds late on a busy machine, once
// for every piece held, which a figure of round trips would count as the
// program's own time. (Longer, the busy proxy thread is put aside by the
// scheduler of a busy machine more often than a timer comes late.)
constexpr qint64 kSpinUs = 2000;
} // namespace

struct TWireProxy::Impl {
    int listenFd = -1;
    int wake[2] = {-1, -1};
    sockaddr_in target{};
    std::atomic<bool> stop{false};
    std::vector<TPair> pairs;
    std::thread thread;
};

TWireProxy::TWireProxy(const QString &targetHost, quint16 targetPort, int delayMs) : m_impl(std::make_unique<Impl>())
{
    m_delayMs = delayMs;
    Impl &d = *m_impl;
    d.target.sin_family = AF_INET;
    d.target.sin_port = htons(targetPort);
    const QByteArray host = targetHost == QLatin1String("localhost") ? QByteArray("127.0.0.1") : targetHost.toLatin1();
    if (::inet_pton(AF_INET, host.constData(), &d.target.sin_addr) != 1)
        throw std::runtime_error("TWireProxy: the target is no IPv4 address");
    d.listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in here{};
    here.sin_family = AF_INET;
    here.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof here;
    if (d.listenFd < 0 || ::bind(d.listenFd, reinterpret_cast<sockaddr *>(&here), sizeof here) != 0
        || ::listen(d.listenFd, 64) != 0 || ::getsockname(d.listenFd, reinterpret_cast<sockaddr *>(&here), &size) != 0
        || ::pipe(d.wake) != 0)
        throw std::runtime_error("TWireProxy: no loopback port");
    m_port = ntohs(here.sin_port);
    ::fcntl(d.listenFd, F_SETFL, ::fcntl(d.listenFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(d.wake[0], F_SETFL, ::fcntl(d.wake[0], F_GETFL) | O_NONBLOCK);
    d.thread = std::thread([this] { run(); });
}

TWireProxy::TWireProxy(const QString &pgLocation, int delayMs)
    : TWireProxy(Dialect::ParsePg(pgLocation).host, quint16(Dialect::ParsePg(pgLocation).port), delayMs)
{
}

TWireProxy::~TWireProxy()
{
    Impl &d = *m_impl;
    d.stop = true;
    const char c = 0;
    (void)!::write(d.wake[1], &c, 1);
    if (d.thread.joinable())
        d.thread.join();
    for (TPair &p : d.pairs) {
        ::close(p.client);
        ::close(p.server);
    }
    ::close(d.listenFd);
    ::close(d.wake[0]);
    ::close(d.wake[1]);
}

QString TWireProxy::Through(const QString &pgLocation) const
{
    Dialect::TPgAddress a = Dialect::ParsePg(pgLocation);
    a.host = QStringLiteral("127.0.0.1");
    a.port = m_port;
    return Dialect::PgLocation(a);
}

void TWireProxy::StopReading(bool stop)
{
    m_stopReading = stop;
    const char c = 0;
    (void)!::write(m_impl->wake[1], &c, 1);
}

void TWireProxy::StopForwarding(bool stop)
{
    m_stopForwarding = stop;
    const char c = 0;
    (void)!::write(m_impl->wake[1], &c, 1);
}

void TWireProxy::run()
{
    Impl &d = *m_impl;
    std::vector<pollfd> fds;
    char buffer[1 << 16];
    // Reads what `from` sends into dir; false: the connection broke.
    auto readInto = [&](int from, TDirection &dir) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n > 0) {
            dir.pieces.push_back({nowUs() + 1000 * qint64(m_delayMs.load()), QByteArray(buffer, n)});
            dir.queued += n;
        } else if (n == 0) {
            dir.ended = true;
        } else if (errno != EAGAIN && errno != EINTR) {
            return false;
        }
        return true;
    };
    // Sends dir's due pieces to `to`; false: the connection broke.
    auto sendFrom = [&](TDirection &dir, int to) {
        const qint64 now = nowUs();
        while (dir.Due(now)) {
            TPiece &p = dir.pieces.front();
            const ssize_t n = ::send(to, p.data.constData() + p.sent, size_t(p.data.size() - p.sent), MSG_NOSIGNAL);
            if (n < 0)
                return errno == EAGAIN || errno == EINTR;
            p.sent += n;
            dir.queued -= n;
            if (p.sent < p.data.size())
                return true;
            dir.pieces.pop_front();
        }
        if (dir.ended && dir.pieces.empty() && !dir.shutDone) {
            ::shutdown(to, SHUT_WR);
            dir.shutDone = true;
        }
        return true;
    };
    while (!d.stop.load()) {
        const qint64 now = nowUs();
        const bool forwarding = !m_stopForwarding.load();
        const bool reading = forwarding && !m_stopReading.load();
        fds.clear();
        fds.push_back({d.wake[0], POLLIN, 0});
        fds.push_back({d.listenFd, POLLIN, 0});
        qint64 next = -1;
        auto soonest = [&](const TDirection &dir) {
            if (!dir.pieces.empty() && dir.pieces.front().due > now) {
                const qint64 wait = dir.pieces.front().due - now;
                next = next < 0 ? wait : qMin(next, wait);
            }
        };
        for (TPair &p : d.pairs) {
            const short up = short((reading && !p.up.ended && p.up.queued < kQueueCap ? POLLIN : 0)
                                   | (forwarding && p.down.Due(now) ? POLLOUT : 0));
            const short down = short((forwarding && !p.down.ended && p.down.queued < kQueueCap ? POLLIN : 0)
                                     | (forwarding && p.up.Due(now) ? POLLOUT : 0));
            fds.push_back({p.client, up, 0});
            fds.push_back({p.server, down, 0});
            if (forwarding) {
                soonest(p.up);
                soonest(p.down);
            }
        }
        const qint64 sleep = next < 0 ? -1 : qMax<qint64>(0, next - kSpinUs);
        const timespec wait{time_t(sleep / 1000000), long(sleep % 1000000) * 1000};
        const int n = ::ppoll(fds.data(), nfds_t(fds.size()), sleep < 0 ? nullptr : &wait, nullptr);
        if (n < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(d.wake[0], drain, sizeof drain) > 0) {
            }
        }
        for (size_t i = 0; i < d.pairs.size(); ++i) {
            TPair &p = d.pairs[i];
            const pollfd &c = fds[2 + 2 * i];
            const pollfd &s = fds[3 + 2 * i];
            // (A side that hung up while it is not read: the connection is gone.)
            if ((c.revents & (POLLIN | POLLHUP | POLLERR)) && !(c.events & POLLIN)) {
                p.broken = p.broken || (c.revents & (POLLHUP | POLLERR));
            } else if (c.revents & (POLLIN | POLLHUP | POLLERR)) {
                const qsizetype before = p.up.queued;
                if (!readInto(p.client, p.up)) {
                    p.broken = true;
                } else if (p.up.queued > before && p.answered) {
                    ++m_trips;
                    p.answered = false;
                }
            }
            if ((s.revents & (POLLIN | POLLHUP | POLLERR)) && !(s.events & POLLIN)) {
                p.broken = p.broken || (s.revents & (POLLHUP | POLLERR));
            } else if (s.revents & (POLLIN | POLLHUP | POLLERR)) {
                const qsizetype before = p.down.queued;
                if (!readInto(p.server, p.down))
                    p.broken = true;
                else if (p.down.queued > before)
                    p.answered = true;
            }
            if (forwarding && (!sendFrom(p.up, p.server) || !sendFrom(p.down, p.client)))
                p.broken = true;
        }
        // Connections that ended on both sides (or broke) go.
        for (size_t i = d.pairs.size(); i-- > 0;) {
            TPair &p = d.pairs[i];
            if (p.broken || (p.up.shutDone && p.down.shutDone)) {
                ::close(p.client);
                ::close(p.server);
                d.pairs.erase(d.pairs.begin() + qsizetype(i));
            }
        }
        if (fds[1].revents & POLLIN) {
            for (;;) {
                const int client = ::accept(d.listenFd, nullptr, nullptr);
                if (client < 0)
                    break;
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr *>(&d.target), sizeof d.target) != 0) {
                    ::close(client);
                    if (server >= 0)
                        ::close(server);
                    continue;
                }
                nonBlocking(client);
                nonBlocking(server);
                ++m_connections;
                TPair p;
                p.client = client;
                p.server = server;
                d.pairs.push_back(std::move(p));
            }
        }
    }
}
