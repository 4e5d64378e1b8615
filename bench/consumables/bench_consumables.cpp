// Refused consumables documents beside honest savers: clients save
// consumables requisitions through the application server, first alone, then
// while other clients keep sending documents the server refuses (a line's
// goods lies in another warehouse than 易耗品仓). The two phases take turns
// for several rounds of one run, so both see the same machine. A refused
// document is refused before the write lock is asked for: it never makes an
// honest save wait for the lock.
// The figure: the median honest save beside the refusals against its median
// alone (goal: at most 1.2x).
//
//   bench_consumables [--saves N] [--savers S] [--refusers M] [--pause MS] [--rounds R] [--figures]
//
// Defaults: 100 saves of each saver a phase, 2 savers, 4 refusers each
// sending a document every 20 ms (refusals at about the rate of the saves, not
// a flood that measures the machine's processors), 3 rounds.
// Runs on the database the test fixtures make: SQLite, or PostgreSQL with
// ZUVO_TEST_DATABASE=postgres and a cluster (scripts/bench --pg starts one).

#include "appserver.h"
#include "serverfixture.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/saveresult.h"
#include "platform/remote/socketconnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

int g_saves = 100;
int g_savers = 2;
int g_refusers = 4;
int g_rounds = 3;
int g_pauseMs = 20;   // a refusing client's pause between two documents

const QString Method = u"YHPDanJu"_s;

QVariantMap header()
{
    return {{u"Mdate"_s, u"2024-05-15"_s}, {u"Mbum"_s, u"行政部"_s}, {u"Mbumid"_s, u"1000"_s},
            {u"Mjbr"_s, u"王经办"_s},       {u"Mjbrid"_s, u"1000"_s}, {u"Mshr"_s, u"王经办"_s},
            {u"Mshrid"_s, u"1000"_s}};
}

QVariantList lines(bool honest)
{
    QVariantList ls{QVariantMap{{u"DBM"_s, u"Y001"_s}, {u"DMC"_s, u"手套"_s}, {u"DNU"_s, u"3"_s}, {u"DJJ"_s, u"2.5"_s}},
                    QVariantMap{{u"DBM"_s, u"Y002"_s}, {u"DMC"_s, u"胶带"_s}, {u"DNU"_s, u"2"_s}, {u"DJJ"_s, u"4"_s}}};
    if (!honest)   // a goods of the raw materials' warehouse: refused
        ls << QVariantMap{{u"DBM"_s, u"G001"_s}, {u"DMC"_s, u"螺丝"_s}, {u"DNU"_s, u"1"_s}, {u"DJJ"_s, u"0.5"_s}};
    return ls;
}

// One new requisition; its answer.
TSaveResult add(TSocketConnection &c, bool honest)
{
    QVariantList args{u"8020"_s, 1, QString(), u"2024-05-15"_s, header(), lines(honest), QString(), QString()};
    c.Call(Method, args);
    const QString no = args.value(6).toString();
    return no.isEmpty() ? TSaveResult::FromWire(args.value(7).toString()) : TSaveResult::Ok(no);
}

QString saver(int i)
{
    return u"S%1"_s.arg(i + 1, 2, 10, QLatin1Char('0'));
}
QString refuser(int i)
{
    return u"R%1"_s.arg(i + 1, 2, 10, QLatin1Char('0'));
}

struct TPhase {
    std::vector<double> ms;   // each honest save
    qint64 failed = 0;        // honest saves not done, refusals that were no refusal
    qint64 refused = 0;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using TClients = std::vector<std::unique_ptr<TSocketConnection>>;

// The savers' saves, with the refusers sending refused documents until the
// savers are done. The clients log in once for the whole run (the server
// slows an address's repeated logins).
void run(TClients &savingClients, TClients &refusingClients, bool beside, TPhase &phase)
{
    std::atomic<bool> stop{false};
    std::atomic<qint64> failed{0}, refused{0};
    std::mutex m;
    std::vector<std::thread> refusers;
    if (beside)
        for (int i = 0; i < g_refusers; ++i)
            refusers.emplace_back([&, i] {
                try {
                    TSocketConnection *c = refusingClients[size_t(i)].get();
                    while (!stop) {
                        const TSaveResult r = add(*c, false);
                        QThread::msleep(ulong(g_pauseMs));
                        if (r.IsRefused()) {
                            ++refused;
                        } else {
                            ++failed;
                            std::fprintf(stderr, "%s: %s\n", qPrintable(refuser(i)), qPrintable(r.reason));
                        }
                    }
                } catch (const TDbError &e) {
                    ++failed;
                    std::fprintf(stderr, "%s: %s\n", qPrintable(refuser(i)), qPrintable(e.Message()));
                }
            });
    std::vector<std::thread> savers;
    for (int i = 0; i < g_savers; ++i)
        savers.emplace_back([&, i] {
            std::vector<double> mine;
            try {
                TSocketConnection *c = savingClients[size_t(i)].get();
                for (int n = 0; n < g_saves; ++n) {
                    QElapsedTimer t;
                    t.start();
                    const TSaveResult r = add(*c, true);
                    const double ms = double(t.nsecsElapsed()) / 1e6;
                    if (r.IsDone())
                        mine.push_back(ms);
                    else
                        ++failed;
                }
            } catch (const TDbError &e) {
                ++failed;
                std::fprintf(stderr, "%s: %s\n", qPrintable(saver(i)), qPrintable(e.Message()));
            }
            std::lock_guard lock(m);
            phase.ms.insert(phase.ms.end(), mine.begin(), mine.end());
        });
    for (std::thread &t : savers)
        t.join();
    stop = true;
    for (std::thread &t : refusers)
        t.join();
    phase.failed += failed;
    phase.refused += refused;
}

int intArg(const QStringList &args, const QString &name, int fallback)
{
    const int at = int(args.indexOf(name));
    return at > 0 ? qMax(1, args.value(at + 1).toInt()) : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments();
    g_saves = intArg(arguments, u"--saves"_s, g_saves);
    g_savers = intArg(arguments, u"--savers"_s, g_savers);
    g_refusers = intArg(arguments, u"--refusers"_s, g_refusers);
    g_rounds = intArg(arguments, u"--rounds"_s, g_rounds);
    g_pauseMs = intArg(arguments, u"--pause"_s, g_pauseMs);
    const bool figures = arguments.contains(u"--figures"_s);
    try {
        TTestProgram program;
        {
            TADOConnection db(u"bench-seed"_s, program.DatabaseFile());
            for (const QString &sql : {
                     u"INSERT INTO Wwl_main (bm, mcxh, gg, dw, ck, HPZTai) VALUES ('Y001', '手套', '布', '双', '易耗品仓', 'Y'), "
                     "('Y002', '胶带', '透明', '卷', '易耗品仓', 'Y'), ('G001', '螺丝', 'M3', '个', '原料仓', 'Y')"_s,
                     u"INSERT INTO Wwl_yuangong (ygid, name) VALUES (1000, '王经办')"_s,
                     u"INSERT INTO Wwl_bm (bmid, bm) VALUES (1000, '行政部')"_s,
                     u"INSERT INTO Wwl_ck (ckid, ck) VALUES (1000, '易耗品仓')"_s,
                 })
                db.Execute(sql);
            QStringList users;
            for (int i = 0; i < g_savers; ++i)
                users << saver(i);
            for (int i = 0; i < g_refusers; ++i)
                users << refuser(i);
            for (const QString &u : users) {
                db.Execute(u"INSERT INTO wwl_user (bm, name, pass, Flat) VALUES (:bm, :bm, 'pw', 'N')"_s, {{u"bm"_s, u}});
                GrantRights(db, u, {u"8020"_s});
            }
            db.Close();
        }
        TAppServer server(program.DatabaseFile());
        if (!server.Listen(QHostAddress::LocalHost, 0)) {
            out << "应用服务器无法监听：" << server.ErrorString() << Qt::endl;
            return 1;
        }
        TClients savingClients, refusingClients;
        for (int i = 0; i < g_savers; ++i)
            savingClients.push_back(TestClient(server.Port(), saver(i)));
        for (int i = 0; i < g_refusers; ++i)
            refusingClients.push_back(TestClient(server.Port(), refuser(i)));
        TPhase alone, beside;
        for (int r = 0; r < g_rounds; ++r) {
            run(savingClients, refusingClients, false, alone);
            run(savingClients, refusingClients, true, beside);
        }
        const double a = median(alone.ms), b = median(beside.ms);
        out << g_savers << " savers alone: " << alone.ms.size() << " saves, median " << QString::number(a, 'f', 2)
            << " ms" << Qt::endl;
        out << g_savers << " savers beside " << g_refusers << " refusing clients: " << beside.ms.size()
            << " saves, median " << QString::number(b, 'f', 2) << " ms, beside " << beside.refused
            << " refused documents; " << QString::number(a > 0 ? b / a : 0, 'f', 2) << "x (goal: at most 1.20x)"
            << Qt::endl;
        if (figures)
            out << "FIGURE|honest consumables save beside refused documents (ms)|" << QString::number(a, 'f', 2)
                << '|' << QString::number(b, 'f', 2) << "|1.2" << Qt::endl;
        if (alone.failed + beside.failed > 0) {
            out << "失败：" << alone.failed + beside.failed << " saves failed or were not refused as expected"
                << Qt::endl;
            return 2;
        }
    } catch (const TDbError &e) {
        out << "失败：" << e.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
