// Brackets against the other users' saves: 8 clients save goods records
// through the application server, first alone, then while a ninth client holds
// brackets open as fast as the rules let it:
//   idle    it opens one the moment it may and leaves it idle (rolled back at
//           the idle limit, then its user cools down);
//   busy    it keeps the bracket busy with requests until the server rolls it
//           back at the hold's limit (WriteHoldSeconds);
//   reopen  it keeps it busy, commits just before the hold's limit and opens
//           the next at once, again and again (a commit is no roll back: no
//           cool-down follows, only its user's rest as long as the hold).
// The figures: the time per save of the 8 beside the ninth against alone, with
// goals the rules allow and room for a shared machine's noise: the reopening
// holder keeps the lock half of the time at most (somewhat more in a phase
// that begins with its hold), so the others save at about half their speed
// at worst (goal: at most 4x the time per save, a quarter of the speed);
// beside the others they lose a hold's time once in a phase (goals: at most
// 2x beside the idle holder, 2.5x beside the busy one); and the longest any
// save waited beside the reopening
// holder against the bound a save waits (one hold and its margin, scaled:
// goal at most 1x).
// The limits are the defaults scaled down to a tenth (10 s hold, 5 s idle, 60 s
// cool-down become 1 s, 500 ms and 6 s), so a run takes seconds.
//   bench_brackets [--seconds N] [--figures]

#include "appserver.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/changeset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/password.h"
#include "platform/dataset/schema.h"
#include "platform/remote/socketconnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {
constexpr int kClients = 8;
int g_seconds = 4;   // --seconds N: each phase
constexpr int kHoldMs = 1000;
constexpr int kIdleMs = 500;
constexpr int kCooldownMs = 6000;
// The bound of a save's wait: one hold and, scaled alike, the 5 s margin.
constexpr int kWaitBoundMs = kHoldMs + kHoldMs / 2;

// The login token of each user code, as a workstation keeps it: the clients
// log in as the program does, carrying the token of their code's last login
// (many hellos at once from one address without one meet the server's
// limits against guessing, which stay as they are).
QMutex g_tokensMutex;
QHash<QString, QString> g_tokens;

std::unique_ptr<TSocketConnection> helloAs(quint16 port, const QString &user)
{
    auto s = std::make_unique<TSocketConnection>();
    s->SetPort(port);
    s->SetReplyTimeout(120000);
    s->Open();
    {
        QMutexLocker lock(&g_tokensMutex);
        s->SetLoginToken(g_tokens.value(user));
    }
    s->Hello(user, QStringLiteral("bench"));
    return s;
}

// A login the server answers "busy, later" (its logins' places all taken on a
// loaded machine) is tried again, as a clerk would, for up to half a minute.
std::unique_ptr<TSocketConnection> connectAs(quint16 port, const QString &user)
{
    std::unique_ptr<TSocketConnection> s;
    for (int tries = 150;; --tries) {
        try {
            s = helloAs(port, user);
            break;
        } catch (const TLoginRefused &e) {
            if (!e.Later() || tries <= 0)
                throw;
            QThread::msleep(200);
        }
    }
    if (!s->IssuedLoginToken().isEmpty()) {
        QMutexLocker lock(&g_tokensMutex);
        g_tokens.insert(user, s->IssuedLoginToken());
    }
    return s;
}

// One goods record per save, each its own transaction on the server.
bool saveGoods(TSocketConnection &c, const QString &code)
{
    TChangeSet cs;
    TChange ch;
    ch.kind = TChange::Insert;
    ch.values = {{QStringLiteral("bm"), code}, {QStringLiteral("mcxh"), QStringLiteral("螺丝")}};
    cs.changes << ch;
    return c.ApplyProvider(QStringLiteral("DPWLEngGL"), cs, 0).errorCount == 0;
}

struct TPhase {
    qint64 saves = 0;
    qint64 failed = 0;
    double msPerSave = 0;   // wall time of the phase over the saves of one client
    qint64 longestMs = 0;   // the longest save
    qint64 brackets = 0;    // brackets the ninth client opened
};

enum class THolder { None, Idle, Busy, Reopen };

TPhase run(quint16 port, const QString &tag, THolder ninth)
{
    std::atomic<bool> stop{false};
    std::atomic<qint64> saves{0}, failed{0}, brackets{0}, longest{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            try {
                auto c = connectAs(port, QStringLiteral("B%1").arg(i + 1, 2, 10, QLatin1Char('0')));
                for (int n = 0; !stop; ++n) {
                    QElapsedTimer took;
                    took.start();
                    try {
                        if (saveGoods(*c, QStringLiteral("%1-%2-%3").arg(tag).arg(i).arg(n)))
                            ++saves;
                        else
                            ++failed;
                    } catch (const TDbError &) {
                        ++failed;
                    }
                    qint64 was = longest.load();
                    while (took.elapsed() > was && !longest.compare_exchange_weak(was, took.elapsed())) {
                    }
                }
            } catch (const TDbError &) {
                ++failed;
            }
        });
    std::thread holder;
    if (ninth != THolder::None)
        holder = std::thread([&] {
            // A user code of its own per phase: no cool-down of an earlier phase holds it back.
            auto c = connectAs(port, QStringLiteral("B%1").arg(kClients + int(ninth), 2, 10, QLatin1Char('0')));
            while (!stop) {
                QVariantList begin{1};
                try {
                    c->Call(QStringLiteral("AppBCR"), begin);
                } catch (const TDbError &) {
                    QThread::msleep(10);   // cooling down: again as soon as it may
                    continue;
                }
                ++brackets;
                // Busy (never idle) or silent, until the server rolls the bracket back;
                // or busy and committed just before the hold's limit.
                try {
                    QElapsedTimer held;
                    held.start();
                    while (!stop) {
                        if (ninth != THolder::Idle) {
                            QVariantList args{QVariant()};
                            c->Call(QStringLiteral("GetCKName"), args);
                        }
                        QThread::msleep(30);
                        if (ninth == THolder::Reopen && held.elapsed() > kHoldMs - 150) {
                            QVariantList commit{2};
                            c->Call(QStringLiteral("AppBCR"), commit);
                            break;
                        }
                        if (ninth == THolder::Idle) {
                            QThread::msleep(kIdleMs + 50);
                            QVariantList args{QVariant()};
                            c->Call(QStringLiteral("GetCKName"), args);   // hears the roll back
                        }
                    }
                } catch (const TDbError &) {
                }
            }
            QVariantList rollback{3};
            try {
                c->Call(QStringLiteral("AppBCR"), rollback);
            } catch (const TDbError &) {
            }
        });
    QElapsedTimer t;
    t.start();
    QThread::msleep(ulong(g_seconds) * 1000);
    stop = true;
    for (std::thread &th : threads)
        th.join();
    if (holder.joinable())
        holder.join();
    TPhase p;
    p.saves = saves;
    p.failed = failed;
    p.brackets = brackets;
    p.longestMs = longest;
    p.msPerSave = p.saves > 0 ? double(t.elapsed()) * kClients / double(p.saves) : 0;
    return p;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments();
    if (const int at = arguments.indexOf(QStringLiteral("--seconds")); at > 0)
        g_seconds = qMax(1, arguments.value(at + 1).toInt());
    const bool figures = arguments.contains(QStringLiteral("--figures"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ZuvoMD.db"));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
    }
    try {
        TADOConnection conn(QStringLiteral("bench-local"), file);
        Schema::Create(conn);
        const QString hash = Password::Hash(QStringLiteral("bench"));
        for (int i = 1; i <= kClients + 3; ++i) {
            const QString code = QStringLiteral("B%1").arg(i, 2, 10, QLatin1Char('0'));
            conn.Execute(QStringLiteral("INSERT INTO wwl_user (bm, name, pass, Flat) VALUES (:bm, :bm, :p, 'N')"),
                         {{QStringLiteral("bm"), code}, {QStringLiteral("p"), hash}});
            conn.Execute(QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP, ADP, EDP) VALUES (:bm, '2000', 'Y', 'Y', 'Y')"),
                         {{QStringLiteral("bm"), code}});
        }
        conn.Close();

        TAppServer server(file);
        TServerConfig config;
        config.supervisorCode = QStringLiteral("nobody");
        config.bracketIdleMs = kIdleMs;
        config.writeHoldMs = kHoldMs;
        config.bracketCooldownMs = kCooldownMs;
        // Every workstation of the bench logs in from this machine, as a terminal server's do.
        config.goodLoginsPerAddress = 100000;
        config.goodLoginsPerCode = 100000;
        server.SetConfig(config);
        if (!server.Listen(QHostAddress::LocalHost, 0)) {
            out << "应用服务器无法监听：" << server.ErrorString() << Qt::endl;
            return 1;
        }
        // Each workstation's first login, one after another: it gets its token.
        for (int i = 1; i <= kClients + 3; ++i)
            connectAs(server.Port(), QStringLiteral("B%1").arg(i, 2, 10, QLatin1Char('0')));
        const TPhase alone = run(server.Port(), QStringLiteral("A"), THolder::None);
        const TPhase idle = run(server.Port(), QStringLiteral("I"), THolder::Idle);
        const TPhase busy = run(server.Port(), QStringLiteral("B"), THolder::Busy);
        const TPhase reopen = run(server.Port(), QStringLiteral("R"), THolder::Reopen);
        out << "8 clients alone: " << alone.saves << " saves (" << alone.failed << " failed), "
            << QString::number(alone.msPerSave, 'f', 2) << " ms a save, the longest " << alone.longestMs << " ms"
            << Qt::endl;
        struct TFigure {
            const char *name;
            const TPhase &held;
            double goal;
        };
        for (const TFigure &f : {TFigure{"an idle", idle, 2.0}, TFigure{"a busy", busy, 2.5},
                                 TFigure{"a reopening", reopen, 4.0}}) {
            const TPhase &held = f.held;
            out << "8 clients beside " << f.name << " bracket holder: " << held.saves << " saves (" << held.failed
                << " failed), " << QString::number(held.msPerSave, 'f', 2) << " ms a save, the longest "
                << held.longestMs << " ms; it opened " << held.brackets << " brackets; throughput "
                << QString::number(held.msPerSave > 0 ? alone.msPerSave / held.msPerSave : 0, 'f', 2)
                << "x (goal: at least " << QString::number(1 / f.goal, 'f', 2) << "x)" << Qt::endl;
            if (figures)
                out << "FIGURE|8 clients' save beside " << f.name << " bracket holder (ms)|"
                    << QString::number(alone.msPerSave, 'f', 2) << '|' << QString::number(held.msPerSave, 'f', 2) << '|'
                    << f.goal << Qt::endl;
        }
        out << "the longest save beside the reopening holder: " << reopen.longestMs << " ms (bound: " << kWaitBoundMs
            << " ms)" << Qt::endl;
        if (figures)
            out << "FIGURE|longest save beside a reopening bracket holder (ms)|" << kWaitBoundMs << '|'
                << reopen.longestMs << "|1" << Qt::endl;
        if (idle.failed + busy.failed + reopen.failed > 0)
            return 2;   // a save failed because of another's bracket
    } catch (const TDbError &e) {
        out << "失败：" << e.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
