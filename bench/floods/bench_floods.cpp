// Honest savers beside attackers, against the same attackers aimed at a
// listener that only closes sockets (the control), measured side by side in
// one run, on SQLite and (when ZUVO_PG_URL names a cluster) on PostgreSQL.
// The attacks, one row each:
//  - stalled hellos: 200 loopback addresses keeping hellos stalled (two bytes
//    of a frame's length, or half a hello), new ones coming as old ones are closed;
//  - first frames that are no hello: 200 addresses sending a ping and keeping the socket;
//  - unknown codes: hellos for codes nobody has, from 230 addresses, one in flight from each;
//  - random tokens: hellos for a real code with random login tokens, alike;
//  - one user's own good logins, with its token and without, from one address, 16 in flight.
// Beside each, two savers (logged in once) save goods, and each second one
// honest login with its token and one without come from new addresses; and,
// the attack still on, an office of 50 workstations behind one address logs
// in at once as the program does (a ping, then the hello with its token).
// Printed per attack: the savers' rate aimed at the control and at the
// server (saves a second), the attacker's processor time in each (seconds a
// second: a figure that moves with the attacker's own load shows it), the
// ratio server/control (goal: at least 0.80), the machine's load average
// (one minute) as the row ends, the slowest save beside the server, the
// honest logins let in, the office's workstations let in (goal: 50 of 50),
// and, with the attacker alone for a second, the processor time the server
// spent by connection it made (the process's less the attacker's threads').
// Last, the slowest save beside a user who holds brackets within the rules
// again and again (the write lock held up to WriteHoldSeconds, here 0.8 s):
// its bound is that hold and 2 s more.
// Traffic only to loopback addresses, bounded in time.
//   bench_floods [--seconds N] [--only WORD] [--say]   (N seconds beside each
//     target, in one-second turns control, server, server, control, ...;
//     default 5; WORD: only the attacks whose name holds it; --say: each
//     honest login not let in, with what it heard)

#include "appserver.h"
#include "serverclients.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/password.h"
#include "platform/remote/socketconnection.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
int g_seconds = 5;
QString g_only;
bool g_say = false;   // each honest login not let in, and what it heard
const QString kPassword = QStringLiteral("secret");
constexpr int kHoldMs = 800;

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

// What an attack sends.
enum class TKind { Stalls, Pings, UnknownCodes, RandomTokens, OwnLoginsToken, OwnLogins };

struct TAttackDef {
    TKind kind;
    const char *name;
};
const TAttackDef kAttacks[] = {
    {TKind::Stalls, "stalled hellos, 200 addresses"},
    {TKind::Pings, "first frames no hello, 200 addresses"},
    {TKind::UnknownCodes, "unknown codes, 230 addresses"},
    {TKind::RandomTokens, "random tokens of T05, 230 addresses"},
    {TKind::OwnLoginsToken, "T05's own good logins with its token"},
    {TKind::OwnLogins, "T05's own good logins without a token"},
};

// One attacker's work against a port till it goes: stalls and pings from a
// TStaller; the floods from four threads, each keeping its share of hellos in
// flight (a new one as each is answered or closed).
class TAttack {
public:
    TAttack(TKind kind, quint16 port, const QString &token) : m_kind(kind), m_port(port), m_token(token)
    {
        if (kind == TKind::Stalls || kind == TKind::Pings) {
            m_staller = std::make_unique<TStaller>(port, 1, 200, 400, 4,
                                                   kind == TKind::Pings ? TStaller::Ping : TStaller::Stall);
            return;
        }
        for (int k = 0; k < 4; ++k)
            m_threads.emplace_back([this, k] {
                flood(k);
                m_cpu = m_cpu + cpuSeconds(RUSAGE_THREAD);
            });
    }
    ~TAttack() { Stop(); }
    void Stop()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            if (t.joinable())
                t.join();
        if (m_staller) {
            m_staller->Stop();
            m_sent = m_staller->Opened();
            m_cpu = m_staller->CpuSeconds();
        }
    }
    // The connections it made (once stopped).
    qint64 Sent() const { return m_sent; }
    // The processor time its threads took (once stopped), in seconds.
    double CpuSeconds() const { return m_cpu.load(); }

private:
    QByteArray hello(QRandomGenerator &random) const
    {
        switch (m_kind) {
        case TKind::UnknownCodes:
            return helloFrame(QStringLiteral("Q%1").arg(random.generate()), QStringLiteral("guess"));
        case TKind::RandomTokens:
            return helloFrame(QStringLiteral("T05"), QStringLiteral("guess"), 1,
                              QString::number(random.generate64(), 16).rightJustified(16, u'0')
                                  + QString::number(random.generate64(), 16).rightJustified(16, u'0'));
        case TKind::OwnLoginsToken:
            return helloFrame(QStringLiteral("T05"), kPassword, 1, m_token);
        default:
            return helloFrame(QStringLiteral("T05"), kPassword);
        }
    }
    void flood(int k)
    {
        QRandomGenerator random(quint32(k + 1));
        const bool own = m_kind == TKind::OwnLoginsToken || m_kind == TKind::OwnLogins;
        // 230 addresses, one hello in flight from each; a user's own from one address, 16 at once.
        const int inFlight = own ? 4 : 58;
        std::vector<pollfd> fds(size_t(inFlight), pollfd{-1, POLLIN, 0});
        auto open = [&](size_t i) {
            const int host = own ? 1 : 1 + (k * inFlight + int(i)) % 230;
            fds[i].fd = connectFrom(own ? 3 : 2, host, m_port);
            if (fds[i].fd < 0)
                return;
            const QByteArray frame = hello(random);
            ::send(fds[i].fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
            ++m_sent;
        };
        while (!m_stop) {
            for (size_t i = 0; i < fds.size(); ++i)
                if (fds[i].fd < 0)
                    open(i);
            if (::poll(fds.data(), nfds_t(fds.size()), 50) <= 0)
                continue;
            for (pollfd &p : fds) {
                if (p.fd < 0 || p.revents == 0)
                    continue;
                // The answer (or the close): the socket goes, a new hello takes its place.
                char buf[4096];
                ::recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
                ::close(p.fd);
                p.fd = -1;
                p.revents = 0;
            }
        }
        for (const pollfd &p : fds)
            if (p.fd >= 0)
                ::close(p.fd);
    }

    TKind m_kind;
    quint16 m_port;
    QString m_token;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::atomic<double> m_cpu{0};
    std::vector<std::thread> m_threads;
    std::unique_ptr<TStaller> m_staller;
};

// The attacker alone against the server for a second: the server's CPU time
// (the process's, less the attacker's threads') by connection made, in µs.
double serverCpuPerConnection(TKind kind, quint16 port, const QString &token)
{
    const double before = cpuSeconds(RUSAGE_SELF);
    TAttack attack(kind, port, token);
    QThread::msleep(1000);
    attack.Stop();
    const double server = cpuSeconds(RUSAGE_SELF) - before - attack.CpuSeconds();
    return attack.Sent() > 0 ? 1e6 * server / double(attack.Sent()) : 0.0;
}

// What the savers did in a turn.
struct TSaved {
    qint64 saves = 0;
    qint64 slowestMs = 0;
    bool failed = false;
};

// Two savers of goods, logged in once for the whole run.
class TSavers {
public:
    explicit TSavers(quint16 port)
    {
        for (int k = 0; k < 2; ++k) {
            QString refusal;
            m_clients.push_back(clientOf(port, QStringLiteral("T02"), kPassword, &refusal));
            if (!m_clients.back()->LoggedIn())
                qWarning("a saver could not log in: %s", qPrintable(refusal));
        }
    }
    bool Ready() const
    {
        return std::all_of(m_clients.cbegin(), m_clients.cend(), [](const auto &c) { return c->LoggedIn(); });
    }
    // Saves for ms, both at once.
    TSaved Save(qint64 ms)
    {
        TSaved out;
        std::mutex mutex;
        std::vector<std::thread> savers;
        const int round = ++m_round;
        for (int k = 0; k < 2; ++k)
            savers.emplace_back([&, k] {
                QElapsedTimer t;
                t.start();
                for (int i = 0; t.elapsed() < ms; ++i) {
                    QElapsedTimer one;
                    one.start();
                    QString why;
                    const bool done = saveGoods(*m_clients[size_t(k)], QStringLiteral("B%1-%2-%3").arg(round).arg(k).arg(i), &why);
                    std::lock_guard lock(mutex);
                    if (!done) {
                        qWarning("a save failed: %s", qPrintable(why));
                        out.failed = true;
                        return;
                    }
                    ++out.saves;
                    out.slowestMs = qMax(out.slowestMs, one.elapsed());
                }
            });
        for (std::thread &t : savers)
            t.join();
        return out;
    }

private:
    std::vector<std::unique_ptr<TSocketConnection>> m_clients;
    int m_round = 0;
};

// The honest logins beside the attacks: each turn, one with its token and one
// without, of codes that take turns (T10 to T29), from addresses never used before.
class THonest {
public:
    explicit THonest(quint16 port) : m_port(port)
    {
        for (int i = 0; i < 20; ++i) {
            qint64 ms = 0;
            const QVariantMap a = loginFrom(port, from(), code(i), kPassword, &ms);
            m_tokens << a.value(QStringLiteral("token")).toString();
        }
    }
    // One of each now: how many were let in (0 to 2).
    int Try()
    {
        int in = 0;
        for (bool token : {true, false}) {
            const int i = (m_next++) % 20;
            qint64 ms = 0;
            const QVariantMap a = loginFrom(m_port, from(), code(token ? i : (i + 10) % 20), kPassword, &ms,
                                            token ? m_tokens.value(i) : QString());
            in += a.value(QStringLiteral("ok")).toBool();
            if (!a.value(QStringLiteral("ok")).toBool() && g_say)
                qWarning("honest login %s: %s", token ? "with its token" : "without a token",
                         a.isEmpty() ? "closed without an answer" : qPrintable(a.value(QStringLiteral("error")).toString()));
        }
        return in;
    }

private:
    static QString code(int i) { return QStringLiteral("T%1").arg(10 + i); }
    QString from()
    {
        const int n = m_address++;
        return QStringLiteral("127.0.%1.%2").arg(20 + n / 250).arg(1 + n % 250);
    }
    quint16 m_port;
    QStringList m_tokens;
    int m_next = 0;
    int m_address = 0;
};

// A user who holds brackets within the rules again and again: each kept busy
// and committed just before the hold's limit, the next opened at once.
class THolder {
public:
    explicit THolder(quint16 port)
    {
        m_client = clientOf(port, QStringLiteral("T01"), kPassword, &m_refusal);
        m_thread = std::thread([this] {
            while (!m_stop && m_client->LoggedIn()) {
                try {
                    QVariantList open{1};
                    m_client->Call(QStringLiteral("AppBCR"), open);
                    QElapsedTimer t;
                    t.start();
                    while (t.elapsed() < kHoldMs - 250 && !m_stop) {
                        QVariantList args{QVariant()};
                        m_client->Call(QStringLiteral("GetCKName"), args);
                        QThread::msleep(20);
                    }
                    QVariantList commit{2};
                    m_client->Call(QStringLiteral("AppBCR"), commit);
                    ++m_held;
                } catch (const TDbError &) {
                    QThread::msleep(10);
                }
            }
        });
    }
    ~THolder()
    {
        m_stop = true;
        m_thread.join();
    }
    int Held() const { return m_held; }
    // Why it could not log in (empty when it did).
    QString Refusal() const { return m_client->LoggedIn() ? QString() : m_refusal; }

private:
    std::unique_ptr<TSocketConnection> m_client;
    QString m_refusal;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_held{0};
    std::thread m_thread;
};

// The machine's load average over the last minute (0 when it cannot be read).
double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : 0.0;
}

// An office of 50 workstations behind one address (127.0.40.1), each with
// its own login token (20 user codes, T11 to T30), got at a first login from
// an address of its own.
class TOffice {
public:
    explicit TOffice(quint16 port) : m_port(port)
    {
        for (int i = 0; i < 50; ++i) {
            const QString user = QStringLiteral("T%1").arg(11 + i % 20);
            qint64 ms = 0;
            const QVariantMap a = loginFrom(port, QStringLiteral("127.0.43.%1").arg(1 + i), user, kPassword, &ms);
            if (!a.value(QStringLiteral("ok")).toBool())
                qWarning("an office workstation could not get its token: %s",
                         qPrintable(a.value(QStringLiteral("error")).toString()));
            m_seats << TWorkstation{user, kPassword, a.value(QStringLiteral("token")).toString()};
        }
    }
    // All log in at once: how many got in.
    int LogIn()
    {
        int pinged = 0;
        QElapsedTimer t;
        t.start();
        const QList<QVariantMap> answers = officeLogins(m_port, 40, 1, m_seats, &pinged);
        if (g_say)
            qWarning("office: %d of %d pings answered, all answered or closed in %lld ms", pinged, int(m_seats.size()),
                     t.elapsed());
        int in = 0;
        for (const QVariantMap &a : answers) {
            in += a.value(QStringLiteral("ok")).toBool();
            if (!a.value(QStringLiteral("ok")).toBool() && g_say)
                qWarning("office workstation: %s",
                         a.isEmpty() ? "closed without an answer" : qPrintable(a.value(QStringLiteral("error")).toString()));
        }
        return in;
    }
    int Size() const { return int(m_seats.size()); }

private:
    quint16 m_port;
    QList<TWorkstation> m_seats;
};

// One attack's row: turns against the control (0) and the server (1).
struct TRow {
    qint64 saves[2] = {0, 0};
    double attackerCpu[2] = {0, 0};
    qint64 sent[2] = {0, 0};
    qint64 slowestMs = 0;
    int honestIn = 0, honestTried = 0;
    int officeIn = 0;
    double load = 0;
    bool failed = false;
};

TRow measure(TKind kind, quint16 server, quint16 control, TSavers &savers, THonest &honest, TOffice &office,
             const QString &token)
{
    TRow row;
    // The machine's other work changes as the seconds pass: the two targets
    // take their turns in the order ABBA, so that both see it alike.
    for (int turn = 0; turn < 2 * g_seconds && !row.failed; ++turn) {
        const int target = (turn % 4 == 0 || turn % 4 == 3) ? 0 : 1;
        QElapsedTimer turnTime;
        turnTime.start();
        TAttack attack(kind, target == 0 ? control : server, token);
        QThread::msleep(300);
        std::thread logins([&] {
            QThread::msleep(300);
            row.honestIn += honest.Try();
            row.honestTried += 2;
        });
        const TSaved saved = savers.Save(1000);
        logins.join();
        attack.Stop();
        row.failed = saved.failed;
        row.saves[target] += saved.saves;
        row.attackerCpu[target] += attack.CpuSeconds() * 1000.0 / double(qMax<qint64>(1, turnTime.elapsed()));
        row.sent[target] += attack.Sent();
        if (target == 1)
            row.slowestMs = qMax(row.slowestMs, saved.slowestMs);
    }
    row.load = loadAverage();
    // The office behind one address, beside the attack on the server.
    {
        TAttack attack(kind, server, token);
        QThread::msleep(300);
        row.officeIn = office.LogIn();
    }
    return row;
}

bool run(const QString &database, const QString &name)
{
    QTextStream out(stdout);
    {
        TADOConnection db(QStringLiteral("bench_floods_seed"), database);
        seedServerUsers(db, Password::Hash(kPassword));
    }
    TAppServer server(database);
    TServerConfig config;
    config.supervisorCode = QStringLiteral("T01");
    config.writeHoldMs = kHoldMs;
    server.SetConfig(config);
    if (!server.Listen(QHostAddress::LocalHost, 0)) {
        out << name << ": the server did not start: " << server.ErrorString() << Qt::endl;
        return false;
    }
    TControl control;
    TSavers savers(server.Port());
    THonest honest(server.Port());
    TOffice office(server.Port());
    if (!savers.Ready())
        return false;
    qint64 ms = 0;
    const QString token =
        loginFrom(server.Port(), QStringLiteral("127.0.3.1"), QStringLiteral("T05"), kPassword, &ms).value(QStringLiteral("token")).toString();
    out << name << ": savers' rate (saves a second, 2 savers) beside each attacker aimed at the control and at the server, "
        << g_seconds << " s each in one-second turns; (the attacker's processor time, s a second)" << Qt::endl;
    out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7 %8 %9")
               .arg(QStringLiteral("attack"), -40)
               .arg(QStringLiteral("control"), 14)
               .arg(QStringLiteral("server"), 14)
               .arg(QStringLiteral("ratio"), 6)
               .arg(QStringLiteral("load"), 6)
               .arg(QStringLiteral("slowest"), 8)
               .arg(QStringLiteral("honest"), 7)
               .arg(QStringLiteral("office"), 7)
               .arg(QStringLiteral("server CPU"), 12)
        << Qt::endl;
    bool good = true;
    for (const TAttackDef &a : kAttacks) {
        if (!g_only.isEmpty() && !QString::fromLatin1(a.name).contains(g_only, Qt::CaseInsensitive))
            continue;
        const TRow row = measure(a.kind, server.Port(), control.Port(), savers, honest, office, token);
        double rate[2], cpu[2];
        for (int t = 0; t < 2; ++t) {
            rate[t] = row.saves[t] / double(g_seconds);
            cpu[t] = row.attackerCpu[t] / double(g_seconds);
        }
        good = good && !row.failed && rate[0] > 0 && rate[1] > 0;
        const double perConnection = row.failed ? 0.0 : serverCpuPerConnection(a.kind, server.Port(), token);
        out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7 %8 %9")
                   .arg(QLatin1String(a.name), -40)
                   .arg(QStringLiteral("%1 (%2)").arg(rate[0], 0, 'f', 1).arg(cpu[0], 0, 'f', 2), 14)
                   .arg(QStringLiteral("%1 (%2)").arg(rate[1], 0, 'f', 1).arg(cpu[1], 0, 'f', 2), 14)
                   .arg(rate[0] > 0 ? rate[1] / rate[0] : 0.0, 6, 'f', 2)
                   .arg(row.load, 6, 'f', 1)
                   .arg(QStringLiteral("%1 s").arg(row.slowestMs / 1000.0, 0, 'f', 2), 8)
                   .arg(QStringLiteral("%1/%2").arg(row.honestIn).arg(row.honestTried), 7)
                   .arg(QStringLiteral("%1/%2").arg(row.officeIn).arg(office.Size()), 7)
                   .arg(QStringLiteral("%1 µs/conn").arg(perConnection, 0, 'f', 0), 12)
            << Qt::endl;
    }
    if (g_only.isEmpty() || QStringLiteral("brackets").contains(g_only, Qt::CaseInsensitive)) {
        // The bound a save is promised beside another user's brackets: one hold of the lock, and 2 s.
        THolder holder(server.Port());
        qint64 slowest = 0;
        qint64 saves = 0;
        bool failed = false;
        for (int turn = 0; turn < g_seconds && !failed; ++turn) {
            const TSaved saved = savers.Save(1000);
            failed = saved.failed;
            saves += saved.saves;
            slowest = qMax(slowest, saved.slowestMs);
        }
        good = good && !failed && saves > 0;
        out << QStringLiteral("  brackets held within the rules again and again (%1 held): %2 saves a second, the slowest "
                              "%3 s (bound %4 s)")
                   .arg(holder.Held())
                   .arg(saves / double(g_seconds), 0, 'f', 1)
                   .arg(slowest / 1000.0, 0, 'f', 2)
                   .arg((kHoldMs + 2000) / 1000.0, 0, 'f', 1)
            << Qt::endl;
        // (A row without the holder measures the savers alone.)
        if (const QString why = holder.Refusal(); !why.isEmpty() || holder.Held() == 0)
            out << QStringLiteral("  the holder held no brackets%1")
                       .arg(why.isEmpty() ? QString() : QStringLiteral(": it could not log in (%1)").arg(why))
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
    if (const int at = args.indexOf(QStringLiteral("--only")); at > 0)
        g_only = args.value(at + 1);
    g_say = args.contains(QStringLiteral("--say"));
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
