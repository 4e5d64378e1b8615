// Several workstations post receipts against the same order at once, each
// through the posting engine in its own process and connection, each taking
// its own two lines of the order (a line taken by two workstations at once is
// refused to the second as a source changed meanwhile, as it should be):
//
//   bench_concurrency [workstations] [receipts each]      (default 8 x 500)
//
// Checks the two figures that must hold under any load: no receipt number is
// drawn twice, and no received quantity of the order's lines is lost (each
// receipt takes one of each of its workstation's lines). Prints receipts per second. Runs on the
// database the test fixtures make: SQLite, or PostgreSQL with
// ZUVO_TEST_DATABASE=postgres and a cluster (scripts/bench --pg starts one).

#include "core/datamodule.h"
#include "enginechain.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "purchasing/engine/postingengine.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <cstdio>
#include <cstdlib>

namespace {
using K = TPurchaseDocKind;

int postReceipts(const QString &databaseFile, const QString &orderNo, int count, int workstation)
{
    // This workstation's lines of the order.
    const int first = 2 * workstation + 1;
    Tfm_data dm(databaseFile);
    fm_data = &dm;
    for (int i = 0; i < count; ++i) {
        TDocEdit doc(K::Receipt, QString(), dm.ADOMain);
        doc.Top.AppendRecord({{"jhbh", QStringLiteral("自动编号")}, {"rq", QDate(2026, 12, 20)}, {"ZRDH", orderNo}});
        doc.AppendLine({"G1", 1, {}, first}, orderNo);
        doc.AppendLine({"G2", 1, {}, first + 1}, orderNo);
        QString number;
        if (doc.Save(&number) != 0) {
            std::fprintf(stderr, "save %d failed: %s\n", i, qPrintable(doc.Answer.reason));
            return 1;
        }
        std::printf("%s\n", qPrintable(number));
    }
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc >= 6 && qstrcmp(argv[1], "--worker") == 0)
        return postReceipts(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]),
                            std::atoi(argv[5]));
    const int workstations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const int each = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
    try {
        TChain c;
        QVector<TLineSpec> orderLines;
        for (int w = 0; w < workstations; ++w)
            orderLines << TLineSpec{"G1", double(each) * 2, {}, 0} << TLineSpec{"G2", double(each) * 2, {}, 0};
        if (c.Add("O", K::Order, QDate(2026, 12, 1), orderLines) != 0) {
            std::fprintf(stderr, "the order could not be saved\n");
            return 1;
        }
        const bool pg = Dialect::IsPostgres(c.Program().DatabaseFile());
        QElapsedTimer t;
        t.start();
        QList<QProcess *> workers;
        for (int i = 0; i < workstations; ++i) {
            auto *p = new QProcess(&app);
            p->start(QCoreApplication::applicationFilePath(),
                     {"--worker", c.Program().DatabaseFile(), c.No("O"), QString::number(each), QString::number(i)});
            workers << p;
        }
        QStringList numbers;
        bool failed = false;
        for (QProcess *p : workers) {
            p->waitForFinished(-1);
            if (p->exitCode() != 0) {
                failed = true;
                std::fprintf(stderr, "%s", p->readAllStandardError().constData());
            }
            numbers += QString::fromUtf8(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        }
        const double seconds = t.nsecsElapsed() / 1e9;
        const int distinct = int(QSet<QString>(numbers.begin(), numbers.end()).size());
        const int stored = c.Conn().Scalar("SELECT COUNT(DISTINCT jhbh) FROM wwl_jhd_top").toInt();
        const TResultSet lines = TADOQuery::Fetch(c.Conn(), "SELECT DNo, JHSHL FROM wwl_lld_main ORDER BY DNo", {});
        // Each receipt took one of each of its workstation's two lines.
        double lost = 2.0 * numbers.size();
        for (const TRow &r : lines.rows)
            lost -= r.value(1).toDouble();
        std::printf("%s: %d workstations x %d receipts in %.1f s (%.1f receipts/s)\n", pg ? "PostgreSQL" : "SQLite",
                    workstations, each, seconds, numbers.size() / seconds);
        std::printf("  saved %lld, numbers drawn twice %lld, stored headers %d, lost line updates %.0f%s\n",
                    qlonglong(numbers.size()), qlonglong(numbers.size() - distinct), stored, lost,
                    failed ? " (some saves failed)" : "");
        return failed || distinct != numbers.size() || stored != numbers.size() || lost != 0 ? 1 : 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
