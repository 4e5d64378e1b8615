// Brackets against the other users' saves: 8 clients save goods records
// through the application server, first alone, then while a ninth client holds
// brackets open as fast as the rules let it: it opens one the moment it may and
// either leaves it idle (rolled back after the idle limit) or keeps it busy with
// requests until the server rolls it back at its limit. The figures are the time
// per save of the 8 with the ninth against without it (goal: at most 1.25x, that
// is at least 0.8 of the throughput). A busy holder keeps the lock for the
// bracket's limit once per limit plus cool-down, so with the limit and the
// cool-down equal it can take about half of the time.
// The bracket limits are the defaults scaled down alike (idle 5 s, 60 s in all,
// 60 s cool-down become 100 ms, 1.2 s and 1.2 s), so a run takes seconds.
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

std::unique_ptr<TSocketConnection> connectAs(quint16 port, const QString &user)
{
    auto s = std::make_unique<TSocketConnection>();
    s->SetPort(port);
    s->SetReplyTimeout(120000);
    s->Open();
    s->Hello(user, QStringLiteral("bench"));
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
    qint64 brackets = 0;    // brackets the ninth client opened
};

enum class THolder { None, Idle, Busy };

TPhase run(quint16 port, const QString &tag, THolder ninth)
{
    std::atomic<bool> stop{false};
    std::atomic<qint64> saves{0}, failed{0}, brackets{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            try {
                auto c = connectAs(port, QStringLiteral("B%1").arg(i + 1, 2, 10, QLatin1Char('0')));
                for (int n = 0; !stop; ++n) {
                    try {
                        if (saveGoods(*c, QStringLiteral("%1-%2-%3").arg(tag).arg(i).arg(n)))
                            ++saves;
                        else
                            ++failed;
                    } catch (const TDbError &) {
                        ++failed;
                    }
                }
            } catch (const TDbError &) {
                ++failed;
            }
        });
    std::thread holder;
    if (ninth != THolder::None)
        holder = std::thread([&] {
            auto c = connectAs(port, QStringLiteral("B09"));
            while (!stop) {
                QVariantList begin{1};
                try {
                    c->Call(QStringLiteral("AppBCR"), begin);
                } catch (const TDbError &) {
                    QThread::msleep(10);   // cooling down: again as soon as it may
                    continue;
                }
                ++brackets;
                // Busy (never idle) or silent, until the server rolls the bracket back.
                try {
                    while (!stop) {
                        if (ninth == THolder::Busy) {
                            QVariantList args{QVariant()};
                            c->Call(QStringLiteral("GetCKName"), args);
                        }
                        QThread::msleep(30);
                        if (ninth == THolder::Idle) {
                            QThread::msleep(150);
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
        for (int i = 1; i <= kClients + 1; ++i) {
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
        config.bracketIdleMs = 100;
        config.writeHoldMs = 1200;
        config.bracketCooldownMs = 1200;
        server.SetConfig(config);
        if (!server.Listen(QHostAddress::LocalHost, 0)) {
            out << "应用服务器无法监听：" << server.ErrorString() << Qt::endl;
            return 1;
        }
        const TPhase alone = run(server.Port(), QStringLiteral("A"), THolder::None);
        const TPhase idle = run(server.Port(), QStringLiteral("I"), THolder::Idle);
        const TPhase busy = run(server.Port(), QStringLiteral("B"), THolder::Busy);
        out << "8 clients alone: " << alone.saves << " saves (" << alone.failed << " failed), "
            << QString::number(alone.msPerSave, 'f', 2) << " ms a save" << Qt::endl;
        for (const auto &[name, held] : {std::pair{"an idle", idle}, std::pair{"a busy", busy}}) {
            out << "8 clients beside " << name << " bracket holder: " << held.saves << " saves (" << held.failed
                << " failed), " << QString::number(held.msPerSave, 'f', 2) << " ms a save; it opened " << held.brackets
                << " brackets; throughput "
                << QString::number(held.msPerSave > 0 ? alone.msPerSave / held.msPerSave : 0, 'f', 2)
                << "x (goal: at least 0.8x)" << Qt::endl;
            if (figures)
                out << "FIGURE|8 clients' save beside " << name << " bracket holder (ms)|"
                    << QString::number(alone.msPerSave, 'f', 2) << '|' << QString::number(held.msPerSave, 'f', 2)
                    << "|1.25" << Qt::endl;
        }
        const TPhase &held = idle.failed > busy.failed ? idle : busy;
        if (held.failed > 0)
            return 2;   // a save failed because of another's bracket
    } catch (const TDbError &e) {
        out << "失败：" << e.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
