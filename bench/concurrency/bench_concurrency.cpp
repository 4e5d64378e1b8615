// Several workstations post receipts against the same order at once, each
// through the posting engine in its own process and connection, each taking
// its own two lines of the order (a line taken by two workstations at once is
// refused to the second as a source changed meanwhile, as it should be):
//
//   bench_concurrency [--figures] [workstations] [receipts each]   (default 8 x 500)
//
// Checks the two figures that must hold under any load: no receipt number is
// drawn twice, and no received quantity of the order's lines is lost (each
// receipt takes one of each of its workstation's lines), for the saves and
// for their baseline alike. Prints receipts per second, against as many
// connections at once in the same run writing the same receipts in plain
// statements that do the same work (see TRawWriter: the same writers' lock,
// the same gap-free number); --figures also prints the speed table's line. Runs on the database the test fixtures make: SQLite, or
// PostgreSQL with ZUVO_TEST_DATABASE=postgres and a cluster (scripts/bench
// --pg starts one).

#include "core/datamodule.h"
#include "enginechain.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "purchasing/engine/postingengine.h"
#include "rawreceipt.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace {
using namespace Qt::StringLiterals;
using K = TPurchaseDocKind;

int postReceipts(const QString &databaseFile, const QString &orderNo, int count, int workstation)
{
    // This workstation's lines of the order.
    const int first = 2 * workstation + 1;
    Tfm_data dm(databaseFile);
    fm_data = &dm;
    for (int i = 0; i < count; ++i) {
        TDocEdit doc(K::Receipt, QString(), dm.ADOMain, false);
        doc.Top.AppendRecord({{"jhbh", QStringLiteral("自动编号")}, {"rq", QDate(2026, 12, 20)}, {"ZRDH", orderNo}});
        doc.AppendLines({{"G1", 1, {}, first}, {"G2", 1, {}, first + 1}}, orderNo);
        QString number;
        if (doc.Save(&number) != 0) {
            std::fprintf(stderr, "save %d failed: %s\n", i, qPrintable(doc.Answer.reason));
            return 1;
        }
        std::printf("%s\n", qPrintable(number));
    }
    return 0;
}
// The baseline: the same receipts written by this workstation in plain
// statements doing the same work as a save (TRawWork::PostingConcurrent: the
// writers' lock, the gap-free number drawn under it, the header and lines,
// the order's lines recounted and its flag), on a connection of its own.
int rawReceipts(const QString &databaseFile, const QString &orderNo, int count, int workstation)
{
    try {
        TADOConnection conn(QStringLiteral("raw"), databaseFile);
        TRawWriter writer(conn, TRawWork::PostingConcurrent);
        const int first = 2 * workstation + 1;
        const QString today = QDate(2026, 12, 20).toString(Qt::ISODate);
        for (int i = 0; i < count; ++i) {
            TRawReceipt r;
            r.header = {today, orderNo, QStringLiteral("S001"), QVariant(), QVariant(), QVariant(), QVariant(),
                        QString(), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
            for (int k = 0; k < 2; ++k)
                r.lines << QVariantList{QString::number(k + 1), QString::number(first + k), k ? u"G2"_s : u"G1"_s,
                                        1, 0, 0, 0, 0, 0, 0, QString(), 0, orderNo, 0};
            std::printf("%s\n", qPrintable(writer.Write(r)));
        }
    } catch (const TDbError &e) {
        std::fprintf(stderr, "raw insert failed: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}

struct TRun {
    QStringList numbers;
    double seconds = 0;
    bool failed = false;
};

// What a run left: numbers drawn twice, headers stored, and the order lines'
// updates lost (each receipt took one of each of its workstation's two lines).
struct TCount {
    int twice = 0;
    int stored = 0;
    double lost = 0;
    bool Sound(qsizetype receipts) const { return twice == 0 && stored == receipts && lost == 0; }
};

TCount count(TChain &c, const QStringList &numbers)
{
    TCount n;
    n.twice = int(numbers.size() - QSet<QString>(numbers.begin(), numbers.end()).size());
    n.stored = c.Conn().Scalar("SELECT COUNT(DISTINCT jhbh) FROM wwl_jhd_top").toInt();
    const TResultSet lines = TADOQuery::Fetch(c.Conn(), "SELECT DNo, JHSHL FROM wwl_lld_main ORDER BY DNo", {});
    n.lost = 2.0 * numbers.size();
    for (const TRow &r : lines.rows)
        n.lost -= r.value(1).toDouble();
    return n;
}

// The workstations as processes of their own, all at once; what they stored and how long it took.
TRun runWorkers(QCoreApplication &app, const char *mode, const QString &databaseFile, const QString &orderNo,
                int workstations, int each)
{
    TRun run;
    QElapsedTimer t;
    t.start();
    QList<QProcess *> workers;
    for (int i = 0; i < workstations; ++i) {
        auto *p = new QProcess(&app);
        p->start(QCoreApplication::applicationFilePath(),
                 {QString::fromLatin1(mode), databaseFile, orderNo, QString::number(each), QString::number(i)});
        workers << p;
    }
    for (QProcess *p : workers) {
        p->waitForFinished(-1);
        if (p->exitCode() != 0) {
            run.failed = true;
            std::fprintf(stderr, "%s", p->readAllStandardError().constData());
        }
        run.numbers += QString::fromUtf8(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    run.seconds = t.nsecsElapsed() / 1e9;
    qDeleteAll(workers);
    return run;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc >= 6 && qstrcmp(argv[1], "--worker") == 0)
        return postReceipts(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]),
                            std::atoi(argv[5]));
    if (argc >= 6 && qstrcmp(argv[1], "--raw-worker") == 0)
        return rawReceipts(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]),
                           std::atoi(argv[5]));
    QStringList args = app.arguments().mid(1);
    const bool figures = args.removeAll(QStringLiteral("--figures")) > 0;
    const int workstations = args.size() > 0 ? std::max(1, args[0].toInt()) : 8;
    const int each = args.size() > 1 ? std::max(1, args[1].toInt()) : 500;
    try {
        TChain c;
        QVector<TLineSpec> orderLines;
        for (int w = 0; w < workstations; ++w)
            orderLines << TLineSpec{"G1", double(each) * 2, {}, 0} << TLineSpec{"G2", double(each) * 2, {}, 0};
        if (c.Add("O", K::Order, QDate(2026, 12, 1), orderLines) != 0) {
            std::fprintf(stderr, "the order could not be saved\n");
            return 1;
        }
        const QString db = c.Program().DatabaseFile();
        const bool pg = Dialect::IsPostgres(db);
        // The baseline first; its rows go again before the program's saves,
        // which count what the order's lines received.
        const TRun raw = runWorkers(app, "--raw-worker", db, c.No("O"), workstations, each);
        const TCount rawCount = count(c, raw.numbers);
        c.Conn().Execute("DELETE FROM wwl_jhd_main");
        c.Conn().Execute("DELETE FROM wwl_jhd_top");
        c.Conn().Execute("UPDATE wwl_lld_main SET JHSHL = 0, LLFalt = '0'");
        c.Conn().Execute("UPDATE wwl_lld_top SET Falt = 'F'");
        const TRun saved = runWorkers(app, "--worker", db, c.No("O"), workstations, each);
        const QStringList &numbers = saved.numbers;
        const TCount savedCount = count(c, numbers);
        const double rawRate = raw.numbers.size() / raw.seconds, rate = numbers.size() / saved.seconds;
        std::printf("%s: %d workstations x %d receipts in %.1f s (%.1f receipts/s); %d writers doing the same work "
                    "in plain statements (the same lock, the same gap-free number) in %.1f s (%.1f receipts/s): "
                    "%.2f of their rate\n",
                    pg ? "PostgreSQL" : "SQLite", workstations, each, saved.seconds, rate, workstations, raw.seconds,
                    rawRate, rate / rawRate);
        for (const auto &[who, run, n] : {std::tuple{"saved", &saved, savedCount}, std::tuple{"plain", &raw, rawCount}})
            std::printf("  %s %lld, numbers drawn twice %d, stored headers %d, lost line updates %.0f%s\n", who,
                        qlonglong(run->numbers.size()), n.twice, n.stored, n.lost,
                        run->failed ? " (some failed)" : "");
        // The table's figure: the time a receipt takes, against the raw
        // inserts' (a rate of at least 0.6 of theirs is a ratio of 1.67).
        if (figures)
            std::printf("FIGURE|%d workstations x %d receipts against the same work (ms a receipt)|%.3f|%.3f|1.67\n", workstations, each,
                        1000.0 / rawRate, 1000.0 / rate);
        const bool whole = raw.numbers.size() == workstations * each && numbers.size() == workstations * each;
        return saved.failed || raw.failed || !whole || !savedCount.Sound(numbers.size()) || !rawCount.Sound(raw.numbers.size())
            ? 1
            : 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
