// Honest savers beside attackers, against the same attackers aimed at a
// listener that only closes sockets (the control), measured side by side in
// one run, on SQLite and (when ZUVO_PG_URL names a cluster) on PostgreSQL:
//  - 200 loopback addresses keeping hellos stalled (two bytes of a frame's
//    length, or half a hello), new ones coming as old ones are closed;
//  - a flood of hellos for unknown codes from 230 addresses;
//  - a flood of hellos with random login tokens for a real code.
// Printed: the savers' rate beside each, and the ratio server/control (goal:
// at least 0.80); then, with the attacker alone for a second against the
// server, the CPU time the process took for it less the attacker's own
// threads' (what the server spent), by connection the attacker made.
// Traffic only to loopback addresses, bounded in time.
//   bench_floods [--seconds N]   (N seconds beside each target, in one-second
//                                 turns control, server, server, control, ...; default 5)

#include "appserver.h"
#include "serverclients.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/password.h"
#include "platform/remote/socketconnection.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <deque>
#include <functional>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
int g_seconds = 5;
const QString kPassword = QStringLiteral("secret");

int connectFrom(quint32 from, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(from);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval t{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// CPU time (user and system) in seconds, of the process or of the calling thread.
double cpuSeconds(int who)
{
    rusage u{};
    ::getrusage(who, &u);
    auto s = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// A listener that takes every connection and closes it at once.
class TControl {
public:
    TControl()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_fd, 1024);
        socklen_t n = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &n);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                const int c = ::accept(m_fd, nullptr, nullptr);
                if (c >= 0)
                    ::close(c);
            }
        });
    }
    ~TControl()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    quint16 Port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Four threads doing one attacker's work against a port till it goes.
class TAttack {
public:
    enum TKind { Stalls, UnknownCodes, RandomTokens };
    TAttack(TKind what, quint16 port) : m_kind(what), m_port(port)
    {
        for (int k = 0; k < 4; ++k)
            m_threads.emplace_back([this, k] {
                m_kind == Stalls ? stall(k) : flood(k);
                m_cpu = m_cpu + cpuSeconds(RUSAGE_THREAD);
            });
    }
    ~TAttack() { Stop(); }
    // Ends its threads.
    void Stop()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            if (t.joinable())
                t.join();
    }
    qint64 Sent() const { return m_sent; }
    // The CPU time its threads took (once stopped), in seconds.
    double OwnCpuSeconds() const { return m_cpu.load(); }

private:
    void stall(int k)
    {
        std::deque<int> open;
        const QByteArray hello = helloFrame(QStringLiteral("T09"), QStringLiteral("x"));
        for (int i = 0; !m_stop; ++i) {
            const int fd = connectFrom((127u << 24) | (1u << 8) | quint32(1 + (k + 4 * i) % 200), m_port);
            if (fd >= 0) {
                ::send(fd, hello.constData(), i % 2 == 0 ? 2 : size_t(hello.size() / 2), MSG_NOSIGNAL);
                open.push_back(fd);
                ++m_sent;
            }
            while (open.size() > 100) {
                ::close(open.front());
                open.pop_front();
            }
            if (i % 20 == 19)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int fd : open)
            ::close(fd);
    }
    void flood(int k)
    {
        QRandomGenerator random(quint32(k + 1));
        for (int i = 0; !m_stop; ++i) {
            const int fd = connectFrom((127u << 24) | (2u << 8) | quint32(1 + random.bounded(230)), m_port);
            if (fd < 0)
                continue;
            const QByteArray hello = m_kind == UnknownCodes
                ? helloFrame(QStringLiteral("Q%1").arg(random.generate()), QStringLiteral("guess"))
                : helloFrame(QStringLiteral("T05"), QStringLiteral("guess"), 1,
                             QString::number(random.generate64(), 16).rightJustified(16, u'0')
                                 + QString::number(random.generate64(), 16).rightJustified(16, u'0'));
            ::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL);
            char buf[4096];
            ::recv(fd, buf, sizeof buf, 0);   // the answer, or the close
            ::close(fd);
            ++m_sent;
        }
    }

    TKind m_kind;
    quint16 m_port;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::atomic<double> m_cpu{0};
    std::vector<std::thread> m_threads;
};

// The attacker alone against the server for a second: the server's CPU time
// (the process's, less the attacker's threads') by connection made, in µs.
double serverCpuPerConnection(TAttack::TKind kind, quint16 port)
{
    const double before = cpuSeconds(RUSAGE_SELF);
    TAttack attack(kind, port);
    QThread::msleep(1000);
    attack.Stop();
    const double server = cpuSeconds(RUSAGE_SELF) - before - attack.OwnCpuSeconds();
    return attack.Sent() > 0 ? 1e6 * server / double(attack.Sent()) : 0.0;
}

// Two savers of goods for ms: the saves made (-1: one failed).
qint64 saves(quint16 port, const QString &prefix, qint64 ms)
{
    std::atomic<qint64> saved{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> savers;
    for (int k = 0; k < 2; ++k) {
        savers.emplace_back([&, k] {
            QString refusal;
            auto c = clientOf(port, QStringLiteral("T02"), kPassword, &refusal);
            if (!c->LoggedIn()) {
                qWarning("a saver could not log in: %s", qPrintable(refusal));
                failed = true;
                return;
            }
            QElapsedTimer t;
            t.start();
            for (int i = 0; t.elapsed() < ms; ++i) {
                QString why;
                if (!saveGoods(*c, QStringLiteral("%1%2-%3").arg(prefix).arg(k).arg(i), &why)) {
                    qWarning("a save failed: %s", qPrintable(why));
                    failed = true;
                    return;
                }
                ++saved;
            }
        });
    }
    for (std::thread &t : savers)
        t.join();
    return failed ? -1 : saved.load();
}

bool run(const QString &database, const QString &name)
{
    QTextStream out(stdout);
    {
        TADOConnection db(QStringLiteral("bench_floods_seed"), database);
        seedServerUsers(db, Password::Hash(kPassword));
    }
    TAppServer server(database);
    if (!server.Listen(QHostAddress::LocalHost, 0)) {
        out << name << ": the server did not start: " << server.ErrorString() << Qt::endl;
        return false;
    }
    TControl control;
    out << name << ": savers' rate (saves a second, 2 savers) beside each attacker, " << g_seconds
        << " s each, in one-second turns (control, server, server, control, ...)" << Qt::endl;
    bool good = true;
    int round = 0;
    const std::pair<TAttack::TKind, const char *> attacks[] = {{TAttack::Stalls, "200 addresses keeping hellos stalled"},
                                                               {TAttack::UnknownCodes, "a flood of unknown codes"},
                                                               {TAttack::RandomTokens, "a flood of random tokens"}};
    for (const auto &[kind, what] : attacks) {
        // The machine's other work changes as the seconds pass: the two
        // targets take their turns in the order ABBA, so that both see it alike.
        qint64 saved[2] = {0, 0};
        qint64 sent[2] = {0, 0};
        bool failed = false;
        for (int turn = 0; turn < 2 * g_seconds && !failed; ++turn) {
            const int target = (turn % 4 == 0 || turn % 4 == 3) ? 0 : 1;
            TAttack attack(kind, target == 0 ? control.Port() : server.Port());
            QThread::msleep(300);
            const qint64 n = saves(server.Port(), QStringLiteral("B%1-").arg(++round), 1000);
            failed = n < 0;
            saved[target] += qMax<qint64>(0, n);
            sent[target] += attack.Sent();
        }
        const double rate[2] = {failed ? -1.0 : saved[0] / double(g_seconds), failed ? -1.0 : saved[1] / double(g_seconds)};
        good = good && rate[0] > 0 && rate[1] > 0;
        out << QStringLiteral("  %1: %2 aimed at the control (%3 sent), %4 aimed at the server (%5 sent): ratio %6 (goal ≥ 0.80)")
                   .arg(QLatin1String(what))
                   .arg(rate[0], 0, 'f', 1)
                   .arg(sent[0])
                   .arg(rate[1], 0, 'f', 1)
                   .arg(sent[1])
                   .arg(rate[0] > 0 ? rate[1] / rate[0] : 0.0, 0, 'f', 2)
            << Qt::endl;
        if (!failed)
            out << QStringLiteral("    alone against the server: its CPU %1 µs a connection")
                       .arg(serverCpuPerConnection(kind, server.Port()), 0, 'f', 0)
                << Qt::endl;
    }
    server.Close();
    return good;
}
} // namespace

int main(int argc, char *argv[])
{
    TAppServer::TuneHeap();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (const int at = args.indexOf(QStringLiteral("--seconds")); at > 0)
        g_seconds = qMax(1, args.value(at + 1).toInt());
    bool good = true;
    {
        QTemporaryDir dir;
        good = run(newServerDatabase(dir.path()), QStringLiteral("SQLite")) && good;
    }
    if (!qEnvironmentVariableIsEmpty("ZUVO_PG_URL")) {
        const QByteArray pass = qgetenv("ZUVO_PG_PASSWORD");
        if (!pass.isEmpty())
            Dialect::SetPgPassword(QString::fromUtf8(pass));
        const QString pg = TestDb::CreatePg(true);
        good = run(pg, QStringLiteral("PostgreSQL")) && good;
        TestDb::DropPg(pg);
    }
    return good ? 0 : 1;
}
