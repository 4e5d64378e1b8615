// The stock formula against the bare statement: document lines spread over
// the thirteen kinds that carry goods lines and 10,000 goods. Two comparisons,
// each the builder's statement against a bare GROUP BY of the same lines in one
// statement, both prepared, bound and read to the last value:
//   - the stock query of every goods (narrow formula, cut-off date; goal <= 1.3);
//   - the on-hand quantity of one goods (goal <= 1.5; its time must not grow
//     with the document tables: compare the run with --large).
//
//   bench_stockformula [--large] [lines]     (default 1,000,000; --large 10,000,000)

#include "core/datamodule.h"
#include "core/stockformula.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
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

void compare(const char *what, QSqlDatabase db, const TStockFormulaArgs &args, const QString &bare,
             const QVariantMap &bareParams, double goal, int rounds)
{
    const TStockStatement st = BuildStockStatement(args);
    run(db, st.Sql, st.Params);   // warm the page cache
    int rows = 0, bareRows = 0;
    const double ms = best([&] { rows = run(db, st.Sql, st.Params); }, rounds);
    const double bareMs = best([&] { bareRows = run(db, bare, bareParams); }, rounds);
    std::printf("%-28s rows %6d/%6d  builder %9.2f ms  bare %9.2f ms  ratio %.2f (goal <= %.1f)\n", what, rows,
                bareRows, ms, bareMs, ms / bareMs, goal);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    int lines = 1000000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--large") == 0)
            lines = 10000000;
        else
            lines = std::atoi(argv[i]);
    }
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    QSqlDatabase db = dm->ADOMain.Database();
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
        const TStockStatement st = BuildStockStatement(all);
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
