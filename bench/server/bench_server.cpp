// One provider open through the application server against the same query run
// directly on the local connection: 2,000 goods rows, times and their ratio.

#include "appserver.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/password.h"
#include "platform/dataset/schema.h"
#include "platform/remote/remoteprovider.h"
#include "platform/remote/socketconnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>

namespace {
constexpr int kRows = 2000;
int g_rounds = 15;   // --rounds N
const QString kQuery = QStringLiteral("SELECT * FROM wwl_main ORDER BY bm");

// Median of kRounds runs, in milliseconds.
double medianMs(const std::function<int()> &run, int *rows)
{
    QVector<double> times;
    for (int i = 0; i < g_rounds; ++i) {
        QElapsedTimer t;
        t.start();
        *rows = run();
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments();
    const int roundsAt = arguments.indexOf(QStringLiteral("--rounds"));
    if (roundsAt > 0)
        g_rounds = qMax(1, arguments.value(roundsAt + 1).toInt());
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
        conn.BeginTrans();
        for (int i = 0; i < kRows; ++i)
            conn.Execute(QStringLiteral("INSERT INTO wwl_main (bm, mcxh, gg, dw, startnu, InPrice, OutPrice, Price, ck) "
                                        "VALUES (:bm, :mc, :gg, '个', :n, :p1, :p2, :p3, '原料仓')"),
                         {{QStringLiteral("bm"), QStringLiteral("HP2401%1").arg(i, 4, 10, QLatin1Char('0'))},
                          {QStringLiteral("mc"), QStringLiteral("货品名称 %1").arg(i)},
                          {QStringLiteral("gg"), QStringLiteral("规格 %1x%2 mm").arg(i % 37).arg(i % 91)},
                          {QStringLiteral("n"), i % 500},
                          {QStringLiteral("p1"), 1.25 + i},
                          {QStringLiteral("p2"), 2.5 + i},
                          {QStringLiteral("p3"), 3.75 + i}});
        conn.CommitTrans();

        TAppServer server(file);
        if (!server.Listen(QHostAddress::LocalHost, 0)) {
            out << "应用服务器无法监听：" << server.ErrorString() << Qt::endl;
            return 1;
        }
        TSocketConnection socket;
        socket.SetPort(server.Port());
        socket.Open();
        socket.Hello(QStringLiteral("B01"), QStringLiteral("bench"));
        TRemoteProvider provider(QStringLiteral("DP_test"), &socket);

        int localRows = 0, remoteRows = 0;
        const double local = medianMs([&] { return int(TADOQuery::Fetch(conn, kQuery, {}).rows.size()); }, &localRows);
        const double remote = medianMs(
            [&] {
                TClientDataSet cds;
                cds.SetProvider(&provider);
                cds.SetCommandText(kQuery);
                cds.Open();
                return cds.RecordCount();
            },
            &remoteRows);
        out << "rows: local " << localRows << ", server " << remoteRows << Qt::endl;
        out << "TADOQuery::Fetch (local):        " << QString::number(local, 'f', 2) << " ms" << Qt::endl;
        out << "TClientDataSet via TAppServer:   " << QString::number(remote, 'f', 2) << " ms" << Qt::endl;
        out << "ratio server / local:            " << QString::number(remote / local, 'f', 2) << Qt::endl;
        socket.Close();
        server.Close();
        conn.Close();
    } catch (const TDbError &e) {
        out << "失败：" << e.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
