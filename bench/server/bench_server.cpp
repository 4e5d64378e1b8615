// The application server against the same work done directly on the database:
//  1. a provider open through a named statement against the same query run on
//     the local connection, at 2,000 and 100,000 goods rows (goal: at most 1.5x);
//  2. 8 clients saving purchase orders at once through the server against the
//     same saves made directly (goal: at most 2x), and the duplicate numbers (goal: 0).
//   bench_server [--rounds N] [--orders N] [--large N] [--figures]
// --large N: the larger open's goods rows (100,000; fewer at the tiny size of CTest).
// --figures: the opens and the memory of a client dataset only (no orders).
//   bench_server --hold [--database LOCATION] [--rounds N]
// --hold: how long the largest save allowed (MaxDocumentLines lines of
// consumables) holds the write lock, beside a normal save of 10 lines, and
// how soon a save of one line more is refused (it never takes the lock). On a
// temporary SQLite file, or on the empty database LOCATION names (a
// PostgreSQL address: the schema is made there). Measured on the shared
// 2-core machine, MaxDocumentLines 20000, median of 3: SQLite 1.5 ms for 10
// lines, 607 ms for 20000 (the hold), 159 ms to refuse 20001; PostgreSQL 4.8 ms,
// 4.8 s (within WriteHoldSeconds' 10 s) and 169 ms.

#include "appserver.h"
#include "brackets.h"
#include "methods_docs.h"
#include "providers.h"
#include "serverconfig.h"

#include "core/tablehelpers.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/password.h"
#include "platform/dataset/schema.h"
#include "platform/remote/remoteprovider.h"
#include "platform/remote/socketconnection.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <malloc.h>
#include <functional>
#include <memory>

namespace {

// The bench's clients all log in from this machine, many within a minute: as
// a terminal server's, their address takes more good logins than a
// workstation's.
TServerConfig benchConfig()
{
    TServerConfig c;
    c.goodLoginsPerAddress = 100000;
    c.goodLoginsPerCode = 100000;
    return c;
}
int g_rounds = 5;     // --rounds N
int g_orders = 25;    // --orders N: orders per client
int g_large = 100000; // --large N: the goods rows of the larger open
constexpr int kClients = 8;

// Heap bytes in use (glibc's count of allocated bytes).
qint64 heapInUse()
{
    return qint64(mallinfo2().uordblks);
}

// The same rows the goods statement answers, made plainly: one QList<QVariant> per row.
QVector<TRow> plainRows(const TResultSet &like)
{
    QVector<TRow> rows;
    rows.reserve(like.rows.size());
    for (const TRow &r : like.rows) {
        TRow row;
        row.reserve(r.size());
        for (const QVariant &v : r) {
            if (v.typeId() == QMetaType::QString) {
                const QString s = v.toString();
                row.append(QString(s.constData(), s.size()));   // a text of its own, not shared
            } else {
                row.append(v);
            }
        }
        rows.append(std::move(row));
    }
    return rows;
}

double medianMs(const std::function<int()> &run, int *rows, int rounds = g_rounds)
{
    QVector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        *rows = run();
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void addGoods(TADOConnection &conn, int from, int to)
{
    conn.BeginTrans();
    for (int i = from; i < to; ++i)
        conn.Execute(QStringLiteral("INSERT INTO wwl_main (bm, mcxh, gg, dw, startnu, InPrice, OutPrice, Price, ck, dtime) "
                                    "VALUES (:bm, :mc, :gg, '个', :n, :p1, :p2, :p3, '原料仓', '2024-01-01')"),
                     {{QStringLiteral("bm"), QStringLiteral("HP24%1").arg(i, 6, 10, QLatin1Char('0'))},
                      {QStringLiteral("mc"), QStringLiteral("货品名称 %1").arg(i)},
                      {QStringLiteral("gg"), QStringLiteral("规格 %1x%2 mm").arg(i % 37).arg(i % 91)},
                      {QStringLiteral("n"), i % 500},
                      {QStringLiteral("p1"), 1.25 + i},
                      {QStringLiteral("p2"), 2.5 + i},
                      {QStringLiteral("p3"), 3.75 + i}});
    conn.CommitTrans();
}

// The 43 values of a new order with two lines (the server's save method).
QVariantList orderArgs()
{
    QVariantList a(43);
    a[0] = 1;
    a[1] = QStringLiteral("P_CGD_Top");
    a[2] = QStringLiteral("PO_NO");
    a[3] = QStringLiteral("PO");
    auto lines = [](const QVariant &x, const QVariant &y) { return QVariantList{x, y, QVariant()}; };
    a[4] = lines(QStringLiteral("HP24000001"), QStringLiteral("HP24000002"));   // BM
    for (int i : {5, 8, 9, 10})                                                  // Jshlh, zk, shl, jj
        a[i] = lines(1, 2);
    a[6] = lines(1.17, 2.34);                                                    // HSjejs
    for (int i : {11, 19, 21})                                                   // BZ, JH_NO, POFalt
        a[i] = lines(QString(), QString());
    for (int i : {12, 13, 17, 18})                                               // quantities
        a[i] = lines(0, 0);
    for (int i : {14, 15})                                                       // dates
        a[i] = lines(QStringLiteral("2024-05-30"), QStringLiteral("2024-05-30"));
    a[20] = lines(QString(), QString());                                         // JH_Datetime
    a[22] = QStringLiteral("自动编号");
    a[23] = QStringLiteral("2024-05-15");
    a[25] = QStringLiteral("GG24050001");
    a[38] = QStringLiteral("F");
    return a;
}
// The hold of a consumables save of n lines through the server, in ms (the
// median of the rounds); refused: the save was refused (the time it took).
double consumablesSave(TSocketConnection &client, int lines, int rounds, bool *refused, QString *reason = nullptr)
{
    QVariantList list;
    for (int i = 0; i < lines; ++i)
        list << QVariantMap{{QStringLiteral("DBM"), QStringLiteral("HP24%1").arg(i % 100, 6, 10, QLatin1Char('0'))},
                            {QStringLiteral("DMC"), QStringLiteral("货品名称")},
                            {QStringLiteral("DNU"), 3},
                            {QStringLiteral("DJJ"), 2.5}};
    const QVariantMap header{{QStringLiteral("Mdate"), QStringLiteral("2024-05-15")},
                             {QStringLiteral("Mbum"), QStringLiteral("行政部")},
                             {QStringLiteral("Mjbr"), QStringLiteral("王经办")},
                             {QStringLiteral("Mshr"), QStringLiteral("王经办")}};
    QVector<double> times;
    for (int r = 0; r < rounds; ++r) {
        QVariantList args{QStringLiteral("8020"), 1, QString(), QStringLiteral("2024-05-15"), header, list,
                          QString(), QString()};
        QElapsedTimer t;
        t.start();
        client.Call(QStringLiteral("YHPDanJu"), args);
        times << t.nsecsElapsed() / 1e6;
        *refused = args.at(6).toString().isEmpty();
        if (reason)
            *reason = args.at(7).toString();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// --hold: see the head of this file.
int holdFigures(const QString &location, QTextStream &out)
{
    QTemporaryDir dir;
    QString db = location;
    if (db.isEmpty()) {
        db = dir.filePath(QStringLiteral("ZuvoMD.db"));
        QFile f(db);
        f.open(QIODevice::WriteOnly);
    }
    TADOConnection conn(QStringLiteral("bench-hold"), db);
    Schema::Create(conn);
    conn.Execute(QStringLiteral("INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('B01', 'bench', :p, 'N')"),
                 {{QStringLiteral("p"), Password::Hash(QStringLiteral("bench"))}});
    conn.Execute(QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP, ADP, EDP, ZFP, DLP, SHP) VALUES "
                                "('B01', '8020', 'Y','Y','Y','Y','Y','Y')"));
    addGoods(conn, 0, 100);
    // A consumables document takes only goods of the consumables' warehouse.
    conn.Execute(QStringLiteral("UPDATE wwl_main SET ck = :ck"), {{QStringLiteral("ck"), ConsumablesWarehouse}});
    TAppServer server(db);
    server.SetConfig(benchConfig());
    if (!server.Listen(QHostAddress::LocalHost, 0)) {
        out << "应用服务器无法监听：" << server.ErrorString() << Qt::endl;
        return 1;
    }
    TSocketConnection client;
    client.SetPort(server.Port());
    client.Open();
    client.Hello(QStringLiteral("B01"), QStringLiteral("bench"));
    const int most = server.Config().maxDocumentLines;
    bool refused = false;
    const double normal = consumablesSave(client, 10, g_rounds, &refused);
    out << "a normal save (10 lines): " << QString::number(normal, 'f', 1) << " ms" << Qt::endl;
    QString reason;
    const double largest = consumablesSave(client, most, g_rounds, &refused, &reason);
    out << "the largest save allowed (" << most << " lines): " << QString::number(largest, 'f', 1) << " ms"
        << (refused ? QStringLiteral(" (refused!: ") + reason + u')' : QString()) << ", write-hold limit " << server.Config().WriteHoldMs() << " ms"
        << Qt::endl;
    const double over = consumablesSave(client, most + 1, g_rounds, &refused);
    out << "one line more (" << most + 1 << " lines), refused before the lock: " << QString::number(over, 'f', 1)
        << " ms" << (refused ? "" : " (saved!)") << Qt::endl;
    return 0;
}
// The opens through the server against the same query run directly, at
// 2,000 goods rows and the larger size, and a client dataset's memory.
void openFigures(TADOConnection &conn, TSocketConnection *socket, QTextStream &out)
{
    const QString sql = ServerProviders::Statement(QStringLiteral("DPWLEngGL"), QStringLiteral("All"))->sql;
    TRemoteProvider provider(QStringLiteral("DPWLEngGL"), socket);
    // The fixed cost of a request: an open that answers no rows.
    {
        const QString none = ServerProviders::Statement(QStringLiteral("DPWLEngGL"), QStringLiteral("Unaudited"))->sql;
        int n = 0;
        QVector<double> local, remote;
        for (int round = 0; round < 50; ++round) {
            local << medianMs([&] { return int(TADOQuery::Fetch(conn, none, {}).rows.size()); }, &n, 1);
            remote << medianMs(
                [&] {
                    TClientDataSet cds;
                    cds.SetProvider(&provider);
                    cds.SetStatement(QStringLiteral("Unaudited"));
                    cds.Open();
                    return cds.RecordCount();
                },
                &n, 1);
        }
        std::sort(local.begin(), local.end());
        std::sort(remote.begin(), remote.end());
        out << "open answering no rows: direct " << QString::number(local[local.size() / 2], 'f', 3)
            << " ms, through the server " << QString::number(remote[remote.size() / 2], 'f', 3) << " ms"
            << Qt::endl;
    }
    int have = 0;
    for (const int rows : {qMin(2000, g_large), g_large}) {
        addGoods(conn, have, rows);
        have = rows;
        int localRows = 0, remoteRows = 0;
        QVector<double> localTimes, remoteTimes;
        // Small answers are quick and vary more: more rounds for their median.
        const int rounds = rows <= 2000 ? 4 * g_rounds : 2 * g_rounds - 1;
        for (int round = 0; round < rounds; ++round) {
            localTimes << medianMs([&] { return int(TADOQuery::Fetch(conn, sql, {}).rows.size()); }, &localRows, 1);
            remoteTimes << medianMs(
                [&] {
                    TClientDataSet cds;
                    cds.SetProvider(&provider);
                    cds.SetStatement(QStringLiteral("All"));
                    cds.Open();
                    return cds.RecordCount();
                },
                &remoteRows, 1);
        }
        // Each round's pair gives a ratio, so a spell of load on a shared machine
        // weighs on both sides of it; the figure is the median ratio.
        QVector<double> ratios;
        for (qsizetype i = 0; i < localTimes.size(); ++i)
            ratios << remoteTimes[i] / localTimes[i];
        std::sort(ratios.begin(), ratios.end());
        std::sort(localTimes.begin(), localTimes.end());
        const double local = localTimes[localTimes.size() / 2];
        const double remote = local * ratios[ratios.size() / 2];
        out << "open " << rows << " rows: direct " << QString::number(local, 'f', 1) << " ms, named statement "
            << QString::number(remote, 'f', 1) << " ms (" << remoteRows << " rows), ratio "
            << QString::number(remote / local, 'f', 2) << " (goal <= 1.50)" << Qt::endl;
        out << "FIGURE|provider open through the server, " << rows << " rows (ms)|" << QString::number(local, 'f', 2)
            << '|' << QString::number(remote, 'f', 2) << "|1.50" << Qt::endl;
    }

    // ---- memory of a client dataset against plain rows, the larger open's rows
    {
        const TResultSet like = TADOQuery::Fetch(conn, sql, {});
        qint64 before = heapInUse();
        auto cds = std::make_unique<TClientDataSet>();
        cds->SetProvider(&provider);
        cds->SetStatement(QStringLiteral("All"));
        cds->Open();
        const qint64 datasetBytes = heapInUse() - before;
        before = heapInUse();
        QVector<TRow> plain = plainRows(like);
        const qint64 plainBytes = heapInUse() - before;
        const int n = int(plain.size());
        out << "memory of " << n << " rows: client dataset " << QString::number(datasetBytes / double(n), 'f', 1)
            << " bytes a row, plain rows " << QString::number(plainBytes / double(n), 'f', 1) << " bytes a row"
            << Qt::endl;
        out << "FIGURE|client dataset memory per row (bytes)|" << QString::number(plainBytes / double(n), 'f', 1)
            << '|' << QString::number(datasetBytes / double(n), 'f', 1) << "|1.20" << Qt::endl;
    }
}

// Purchase orders saved by 8 clients at once through the server against the
// same saves made directly one after another.
void orderFigures(const QString &file, TADOConnection &conn,
                  const std::function<std::unique_ptr<TSocketConnection>()> &connect, QTextStream &out)
{
    const int total = kClients * g_orders;
    QElapsedTimer t;
    t.start();
    {
        TServerShared shared;
        shared.databaseFile = file;
        TADOConnection direct(QStringLiteral("bench-direct"), file);
        TBrackets brackets(direct);
        TServerContext ctx{direct, brackets, shared, QStringLiteral("B01"), QStringLiteral("bench"), QStringLiteral("0")};
        for (int i = 0; i < total; ++i) {
            QVariantList args = orderArgs();
            DanJuDataSaveEditDelZuoFeiMainCGD(ctx, args);
            if (args.value(41).toString().isEmpty())
                throw TDbError(QStringLiteral("直接保存失败：") + args.value(42).toString());
        }
        direct.Close();
    }
    const double directMs = t.nsecsElapsed() / 1e6;

    QVector<QString> errors(kClients);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int c = 0; c < kClients; ++c)
        threads.emplace_back(QThread::create([&, c] {
            try {
                auto s = connect();
                for (int i = 0; i < g_orders; ++i) {
                    for (;;) {
                        QVariantList args = orderArgs();
                        s->Call(QStringLiteral("DanJuDataSaveEditDelZuoFeiMainCGD"), args);
                        if (!args.value(41).toString().isEmpty())
                            break;
                        if (args.value(42).toString() != QLatin1String("T"))
                            throw TDbError(args.value(42).toString());
                        QThread::usleep(200);   // another client's save runs: ask again
                    }
                }
            } catch (const TDbError &e) {
                errors[c] = e.Message();
            }
        }));
    t.restart();
    for (auto &th : threads)
        th->start();
    for (auto &th : threads)
        th->wait();
    const double serverMs = t.nsecsElapsed() / 1e6;
    for (const QString &e : errors)
        if (!e.isEmpty())
            throw TDbError(QStringLiteral("保存失败：") + e);
    const int stored = conn.Scalar(QStringLiteral("SELECT count(*) FROM P_CGD_Top")).toInt();
    const int distinct = conn.Scalar(QStringLiteral("SELECT count(DISTINCT PO_NO) FROM P_CGD_Top")).toInt();
    out << "orders " << total << " direct: " << QString::number(directMs, 'f', 1) << " ms; " << kClients
        << " clients through the server at once: " << QString::number(serverMs, 'f', 1) << " ms; ratio "
        << QString::number(serverMs / directMs, 'f', 2) << " (goal <= 2.00); stored " << stored
        << ", duplicate numbers " << (stored - distinct) << Qt::endl;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments();
    if (const int at = arguments.indexOf(QStringLiteral("--rounds")); at > 0)
        g_rounds = qMax(1, arguments.value(at + 1).toInt());
    if (const int at = arguments.indexOf(QStringLiteral("--orders")); at > 0)
        g_orders = qMax(1, arguments.value(at + 1).toInt());
    if (const int at = arguments.indexOf(QStringLiteral("--large")); at > 0)
        g_large = qMax(1, arguments.value(at + 1).toInt());
    const bool figuresOnly = arguments.contains(QStringLiteral("--figures"));
    if (arguments.contains(QStringLiteral("--hold"))) {
        const int at = arguments.indexOf(QStringLiteral("--database"));
        try {
            return holdFigures(at > 0 ? arguments.value(at + 1) : QString(), out);
        } catch (const TDbError &e) {
            out << e.Message() << Qt::endl;
            return 1;
        }
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ZuvoMD.db"));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
    }
    try {
        TADOConnection conn(QStringLiteral("bench-local"), file);
        Schema::Create(conn);
        conn.Execute(QStringLiteral("INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('B01', 'bench', :p, 'N')"),
                     {{QStringLiteral("p"), Password::Hash(QStringLiteral("bench"))}});
        conn.Execute(QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP, ADP, EDP, ZFP, DLP, SHP) VALUES "
                                    "('B01', '2000', 'Y','Y','Y','Y','Y','Y'), ('B01', '4002', 'Y','Y','Y','Y','Y','Y')"));
        conn.Execute(QStringLiteral("INSERT INTO Wwl_gys_main (bm, mc) VALUES ('GG24050001', '华盛五金')"));

        TAppServer server(file);
        server.SetConfig(benchConfig());
        if (!server.Listen(QHostAddress::LocalHost, 0)) {
            out << "应用服务器无法监听：" << server.ErrorString() << Qt::endl;
            return 1;
        }
        // The clients log in as the program does: the first login is given a
        // login token, and every later one carries it (many logins at once
        // from one address without one meet the server's limits against
        // guessing, which stay as they are).
        QString token;
        QMutex tokenMutex;
        auto connect = [&] {
            std::unique_ptr<TSocketConnection> s;
            // One token's checks running at once are few: a login beside too
            // many others of it is told to try again shortly, as the program is.
            for (int attempt = 0;; ++attempt) {
                s = std::make_unique<TSocketConnection>();
                s->SetPort(server.Port());
                s->Open();
                {
                    QMutexLocker lock(&tokenMutex);
                    s->SetLoginToken(token);
                }
                try {
                    s->Hello(QStringLiteral("B01"), QStringLiteral("bench"));
                    break;
                } catch (const TDbError &e) {
                    if (attempt >= 100 || !e.Message().contains(QStringLiteral("过于频繁")))
                        throw;
                    QThread::msleep(20);
                }
            }
            if (!s->IssuedLoginToken().isEmpty()) {
                QMutexLocker lock(&tokenMutex);
                token = s->IssuedLoginToken();
            }
            return s;
        };

        // ---- 1. a provider open, direct and through the server in turn
        auto socket = connect();
        openFigures(conn, socket.get(), out);
        socket->Close();
        if (figuresOnly) {
            server.Close();
            conn.Close();
            return 0;
        }

        // ---- 2. purchase orders saved by 8 clients at once
        orderFigures(file, conn, connect, out);
        server.Close();
        conn.Close();
    } catch (const TDbError &e) {
        out << "失败：" << e.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
