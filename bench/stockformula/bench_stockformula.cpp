// The stock formula against the bare statement: document lines spread over
// the thirteen kinds that carry goods lines and 10,000 goods. Two comparisons,
// each the builder's statement against a bare GROUP BY of the same lines in one
// statement, both prepared, bound and read to the last value:
//   - the stock query of every goods (narrow formula, cut-off date; goal <= 1.3);
//   - the on-hand quantity of one goods (goal <= 1.5; its time must not grow
//     with the document tables: compare the run with --large).
//
//   bench_stockformula [--large] [lines]     (default 1,000,000; --large 10,000,000)
//   bench_stockformula --figures [--large]   the figures of the speed table:
//       the stock query of every goods (SQLite: at most 5 s; both: at most 1.3x
//       the bare statement) and the on-hand quantity of one goods (at most 2 ms),
//       at 1,000,000 lines, or 10,000,000 with --large. The SQLite database of
//       --large is made once and kept in the build folder (bench/data/); the
//       PostgreSQL one is made on the database of the run, on the server.

#include "core/datamodule.h"
#include "core/stockformula.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/schema.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <random>

using namespace Qt::StringLiterals;

namespace {

constexpr int Goods = 10000;

void check(QSqlQuery &q, bool ok)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        std::exit(1);
    }
}

QString code(int i)
{
    return u"P%1"_s.arg(i, 5, 10, QChar(u'0'));
}

// Ten lines a document, dates over 2024, one document in fifty void, some with an empty void flag.
void generate(QSqlDatabase db, int lines)
{
    std::mt19937 rng(20240531);
    db.transaction();
    QSqlQuery q(db);
    check(q, q.prepare(u"insert into wwl_main(bm,mcxh,gg,dw,startnu,leibie) values(?,?,?,?,?,?)"_s));
    for (int i = 0; i < Goods; ++i) {
        q.addBindValue(code(i));
        q.addBindValue(u"货品%1"_s.arg(i));
        q.addBindValue(u"规格%1"_s.arg(i % 37));
        q.addBindValue(u"个"_s);
        q.addBindValue(100);
        q.addBindValue(u"类别%1"_s.arg(i % 11));
        check(q, q.exec());
    }
    const auto kinds = StockKinds();
    const int docsPerKind = lines / 10 / int(kinds.size());
    QSqlQuery top(db), main(db);
    for (const TStockKind &k : kinds) {
        const QString stem = QLatin1String(k.Stem);
        check(top, top.prepare(u"insert into wwl_%1_top(jhbh,rq,zf) values(?,?,?)"_s.arg(stem)));
        check(main, main.prepare(u"insert into wwl_%1_main(jhbh,bm,shl) values(?,?,?)"_s.arg(stem)));
        for (int d = 0; d < docsPerKind; ++d) {
            const QString no = stem.toUpper() + QString::number(d);
            top.addBindValue(no);
            top.addBindValue(QDate(2024, 1, 1).addDays(int(rng() % 366)).toString(u"yyyy-MM-dd"_s));
            const unsigned v = rng() % 50;
            top.addBindValue(v == 0 ? QVariant(u"Y"_s) : v == 1 ? QVariant() : QVariant(u"N"_s));
            check(top, top.exec());
            for (int l = 0; l < 10; ++l) {
                main.addBindValue(no);
                main.addBindValue(code(int(rng() % Goods)));
                main.addBindValue(int(rng() % 100) + 1);
                check(main, main.exec());
            }
        }
    }
    db.commit();
    check(q, q.exec(u"analyze"_s));
}

int run(QSqlDatabase db, const QString &sql, const QVariantMap &params)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    check(q, q.prepare(sql));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(u':' + it.key(), it.value());
    check(q, q.exec());
    const int n = q.record().count();
    int rows = 0;
    QVariant sink;
    while (q.next()) {
        for (int i = 0; i < n; ++i)
            sink = q.value(i);
        ++rows;
    }
    return rows;
}

double best(const std::function<void()> &f, int rounds = 3)
{
    double ms = 1e18;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        f();
        ms = std::min(ms, double(t.nsecsElapsed()) / 1e6);
    }
    return ms;
}

// The same lines, summed with their sign per goods code: the least any stock statement must do.
QString bareSql(const QString &goodsCondition)
{
    QStringList branches;
    for (const TStockKind &k : StockKinds()) {
        if (!k.NarrowSign)
            continue;
        const QString stem = QLatin1String(k.Stem);
        branches << u"select p1.bm,p1.shl*%1 as q from wwl_%2_main p1 join wwl_%2_top p2 on p2.jhbh=p1.jhbh"
                    " where COALESCE(p2.zf,'') <> 'Y' and p2.rq < :end"_s.arg(k.NarrowSign).arg(stem)
                + goodsCondition;
    }
    return u"select bm,sum(q) from ("_s + branches.join(u" union all "_s) + u") u group by bm"_s;
}

// The kind of database a connection talks to, for the statement's shape.
Dialect::Kind kindOf(const QSqlDatabase &db)
{
    return db.driverName() == u"QSQLITE"_s ? Dialect::Kind::Sqlite : Dialect::Kind::Postgres;
}

void compare(const char *what, QSqlDatabase db, const TStockFormulaArgs &args, const QString &bare,
             const QVariantMap &bareParams, double goal, int rounds)
{
    const TStockStatement st = BuildStockStatement(args, kindOf(db));
    run(db, st.Sql, st.Params);   // warm the page cache
    int rows = 0, bareRows = 0;
    const double ms = best([&] { rows = run(db, st.Sql, st.Params); }, rounds);
    const double bareMs = best([&] { bareRows = run(db, bare, bareParams); }, rounds);
    std::printf("%-28s rows %6d/%6d  builder %9.2f ms  bare %9.2f ms  ratio %.2f (goal <= %.1f)\n", what, rows,
                bareRows, ms, bareMs, ms / bareMs, goal);
}

// The same lines made by the server itself (PostgreSQL): ten lines a document,
// dates over 2024, one document in fifty void and one with an empty void flag.
void generateOnServer(TADOConnection &conn, int lines)
{
    conn.Execute(u"INSERT INTO wwl_main (bm, mcxh, gg, dw, startnu, leibie) SELECT 'P' || lpad(i::text, 5, '0'),"
                 " '货品' || i, '规格' || (i % 37), '个', 100, '类别' || (i % 11) FROM generate_series(0, %1) i"_s
                     .arg(Goods - 1));
    const auto kinds = StockKinds();
    const int docsPerKind = lines / 10 / int(kinds.size());
    int n = 0;
    for (const TStockKind &k : kinds) {
        const QString stem = QLatin1String(k.Stem);
        ++n;
        conn.Execute(u"INSERT INTO wwl_%1_top (jhbh, rq, zf) SELECT '%2' || d,"
                     " to_char(date '2024-01-01' + ((d::bigint * 7919 + %3) % 366)::int, 'YYYY-MM-DD'),"
                     " CASE (d * 31 + %3) % 50 WHEN 0 THEN 'Y' WHEN 1 THEN NULL ELSE 'N' END"
                     " FROM generate_series(0, %4) d"_s.arg(stem, stem.toUpper()).arg(n * 104729).arg(docsPerKind - 1));
        conn.Execute(u"INSERT INTO wwl_%1_main (jhbh, bm, shl) SELECT '%2' || d,"
                     " 'P' || lpad((((d::bigint * 10 + l) * 7919 + %3) % %4)::text, 5, '0'), ((d::bigint * 10 + l) * 31 % 100) + 1"
                     " FROM generate_series(0, %5) d, generate_series(0, 9) l ORDER BY d, l"_s
                         .arg(stem, stem.toUpper())
                         .arg(n)
                         .arg(Goods)
                         .arg(docsPerKind - 1));
    }
    conn.Execute(u"VACUUM ANALYZE"_s);
}

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

void figure(const QString &name, double baseline, double measured, double goal)
{
    std::printf("FIGURE|%s|%.2f|%.2f|%.2f\n", qPrintable(name), baseline, measured, goal);
}

// lines: 0 for the table's sizes (1,000,000, or 10,000,000 with --large).
int figures(bool large, int sized)
{
    const int lines = sized > 0 ? sized : large ? 10000000 : 1000000;
    const bool pg = qgetenv("ZUVO_TEST_DATABASE") == "postgres";
    std::unique_ptr<TTestProgram> program;
    std::unique_ptr<TADOConnection> own;
    QTemporaryDir temp;
    TADOConnection *conn = nullptr;
    QElapsedTimer made;
    made.start();
    if (pg) {
        program = std::make_unique<TTestProgram>();
        program->DataModule();
        // A connection of the calling thread (the data module's runs on a thread of its own).
        own = std::make_unique<TADOConnection>(u"bench-stock"_s, program->DatabaseFile());
        conn = own.get();
        generateOnServer(*conn, lines);
        std::printf("PostgreSQL: made %d lines on the server in %.1f s\n", lines, made.elapsed() / 1000.0);
    } else {
        // --large: kept in the build folder and made only when it is not there yet.
        const QString dir = large ? QCoreApplication::applicationDirPath() + u"/../data"_s : temp.path();
        QDir().mkpath(dir);
        const QString file = QDir(dir).absoluteFilePath(u"stockformula-%1.db"_s.arg(lines));
        if (!QFileInfo::exists(file)) {
            const QString part = file + u".part"_s;
            QFile::remove(part);
            Schema::EnsureDatabase(part, u"bench-make"_s);
            {
                TADOConnection make(u"bench-fill"_s, part);
                // Made in one go: a large cache for the indexes, no waits for the disk.
                make.Execute(u"PRAGMA cache_size=-2000000"_s);
                make.Execute(u"PRAGMA synchronous=OFF"_s);
                generate(make.Database(), lines);
            }
            QFile::remove(part + u"-wal"_s);
            QFile::remove(part + u"-shm"_s);
            if (!QFile::rename(part, file)) {
                std::fprintf(stderr, "cannot keep %s\n", qPrintable(file));
                return 1;
            }
            std::printf("SQLite: made %d lines in %.1f s (%s)\n", lines, made.elapsed() / 1000.0, qPrintable(file));
        } else {
            // Made by an earlier build: it gets the indexes the schema has gained since.
            Schema::EnsureDatabase(file, u"bench-upgrade"_s);
            std::printf("SQLite: %s (made before)\n", qPrintable(file));
        }
        own = std::make_unique<TADOConnection>(u"bench-stock"_s, file);
        conn = own.get();
    }
    QSqlDatabase db = conn->Database();
    const QString size = lines >= 10000000 ? u"10,000,000 lines"_s : u"1,000,000 lines"_s;

    const QDate cutOff(2024, 9, 30);
    const QVariantMap end{{u"end"_s, cutOff.addDays(1).toString(u"yyyy-MM-dd"_s)}};
    TStockFormulaArgs all;
    all.GoodsColumns = {u"bm"_s, u"bm2"_s, u"leibie"_s, u"mcxh"_s, u"gg"_s, u"dw"_s, u"bz"_s, u"startnu"_s};
    all.Bound = TStockDateBound::CutOff;
    all.CutOff = cutOff;
    all.InAs.clear();
    all.OutAs.clear();
    const TStockStatement st = BuildStockStatement(all, kindOf(db));
    const QString bare = bareSql(QString());
    // Interleaved rounds: the builder's statement and the bare one in turn.
    run(db, st.Sql, st.Params);   // the file into memory
    run(db, bare, end);
    QVector<double> ours, plain;
    int rows = 0;
    for (int r = 0; r < 3; ++r) {
        ours << best([&] { rows = run(db, st.Sql, st.Params); }, 1);
        plain << best([&] { run(db, bare, end); }, 1);
    }
    std::printf("stock query of every goods (%d rows): builder %.1f ms, bare %.1f ms\n", rows, median(ours),
                median(plain));
    if (!pg)
        figure(u"stock query, every goods, %1 (ms; goal 5 s)"_s.arg(size), 5000, median(ours), 1.0);
    figure(u"stock query, every goods, %1, against bare (ms)"_s.arg(size), median(plain), median(ours), 1.3);

    // One goods as the per-line callers ask for it, a different goods each time:
    // the statement kept prepared on the connection, as the stocktake's book
    // quantity runs it; the bare statement prepared once as well.
    TStockFormulaArgs one = all;
    one.GoodsColumns = {u"bm"_s, u"startnu"_s};
    QVector<double> oneTimes, oneBare;
    const QString oneBareSql = bareSql(u" and p1.bm = :bm"_s);
    QSqlQuery bareOne(db);
    bareOne.setForwardOnly(true);
    check(bareOne, bareOne.prepare(oneBareSql));
    for (int i = 0; i < 300; ++i) {
        const QString goods = code((i * 7919 + 4711) % Goods);
        one.Code = goods;
        const TStockStatement os = BuildStockStatement(one, kindOf(db));
        QVariantMap bp = end;
        bp.insert(u"bm"_s, goods);
        QElapsedTimer t;
        t.start();
        TADOQuery::FetchKept(*conn, os.Sql, os.Params);
        oneTimes << t.nsecsElapsed() / 1e6;
        t.restart();
        for (auto it = bp.cbegin(); it != bp.cend(); ++it)
            bareOne.bindValue(u':' + it.key(), it.value());
        check(bareOne, bareOne.exec());
        QVariant sink;
        while (bareOne.next())
            sink = bareOne.value(1);
        bareOne.finish();
        oneBare << t.nsecsElapsed() / 1e6;
    }
    std::printf("on hand of one goods: builder %.3f ms, bare %.3f ms (medians of 300 goods)\n", median(oneTimes),
                median(oneBare));
    figure(u"on hand of one goods, %1 (ms; goal 2 ms)"_s.arg(size), 2, median(oneTimes), 1.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    int lines = 1000000;
    int sized = 0;   // a size given (the figures at that size: the CTest run)
    bool large = false, wantFigures = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--large") == 0) {
            lines = 10000000;
            large = true;
        } else if (std::strcmp(argv[i], "--figures") == 0) {
            wantFigures = true;
        } else {
            lines = sized = std::atoi(argv[i]);
        }
    }
    if (wantFigures)
        return figures(large, sized);
    TTestProgram program;
    program.DataModule();
    // The bare side on a connection of its own (the data module's may run on a thread of its own).
    TADOConnection bare(u"bench-bare"_s, program.DatabaseFile());
    QSqlDatabase db = bare.Database();
    const double genMs = best([&] { generate(db, lines); }, 1);
    std::printf("generated %d lines over %d kinds and %d goods in %.0f ms\n", lines, int(StockKinds().size()), Goods,
                genMs);

    const QDate cutOff(2024, 9, 30);
    const QVariantMap end{{u"end"_s, cutOff.addDays(1).toString(u"yyyy-MM-dd"_s)}};

    TStockFormulaArgs all;
    all.GoodsColumns = {u"bm"_s, u"bm2"_s, u"leibie"_s, u"mcxh"_s, u"gg"_s, u"dw"_s, u"bz"_s, u"startnu"_s};
    all.Bound = TStockDateBound::CutOff;
    all.CutOff = cutOff;
    all.InAs.clear();
    all.OutAs.clear();
    compare("stock query, every goods", db, all, bareSql(QString()), end, 1.3, 3);
    // The two agree: on hand - opening is the bare sum of every goods.
    {
        const TStockStatement st = BuildStockStatement(all, kindOf(db));
        QHash<QString, double> net;
        QSqlQuery q(db);
        check(q, q.prepare(bareSql(QString())));
        q.bindValue(u":end"_s, end.value(u"end"_s));
        check(q, q.exec());
        while (q.next())
            net.insert(q.value(0).toString(), q.value(1).toDouble());
        QSqlQuery b(db);
        check(b, b.prepare(st.Sql));
        for (auto it = st.Params.cbegin(); it != st.Params.cend(); ++it)
            b.bindValue(u':' + it.key(), it.value());
        check(b, b.exec());
        int differ = 0;
        while (b.next())
            differ += std::abs(b.value(u"kushl"_s).toDouble() - b.value(u"startnu"_s).toDouble()
                               - net.value(b.value(u"bm"_s).toString())) > 1e-6;
        std::printf("goods whose figures differ from the bare sums: %d\n", differ);
    }

    // One goods as the per-line callers ask for it (the stocktake's book quantity,
    // the requisition's stock on hand): its code, opening and on-hand quantity.
    TStockFormulaArgs one = all;
    one.GoodsColumns = {u"bm"_s, u"startnu"_s};
    one.Code = code(4711);
    QVariantMap oneParams = end;
    oneParams.insert(u"bm"_s, code(4711));
    compare("on hand of one goods", db, one, bareSql(u" and p1.bm = :bm"_s), oneParams, 1.5, 200);
    return 0;
}
