// Book quantities of a stocktake: 2,000 lines over 1,000,000 document lines
// spread over the thirteen kinds that carry goods lines and 10,000 goods. The
// stocktake's one grouped statement (Stocktaking::BookQuantities, wide
// formula, loans counted, cut-off date) against one bare GROUP BY of the same
// lines, both prepared, bound and read to the last value. Goal: <= 1.5.
//
//   bench_stocktake [lines]     (default 1,000,000)

#include "core/datamodule.h"
#include "core/stockformula.h"
#include "stock/stocktakerules.h"
#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

using namespace Qt::StringLiterals;

namespace {

constexpr int Goods = 10000;
constexpr int StocktakeLines = 2000;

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

// One transaction, prepared inserts: ten lines a document, dates over 2024,
// one document in fifty void.
void generate(QSqlDatabase db, int lines)
{
    std::mt19937 rng(20240531);
    db.transaction();
    QSqlQuery q(db);
    check(q, q.prepare(u"insert into wwl_main(bm,mcxh,gg,dw,startnu) values(?,?,?,?,?)"_s));
    for (int i = 0; i < Goods; ++i) {
        q.addBindValue(code(i));
        q.addBindValue(u"货品%1"_s.arg(i));
        q.addBindValue(u"规格%1"_s.arg(i % 37));
        q.addBindValue(u"个"_s);
        q.addBindValue(1000);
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
            top.addBindValue(rng() % 50 == 0 ? u"Y"_s : u"N"_s);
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

// The same lines, summed with their wide-formula sign per goods code.
QString bareSql()
{
    QStringList branches;
    for (const TStockKind &k : StockKinds()) {
        const int sign = StockSign(k, TStockFormula::Wide, true);
        if (!sign)
            continue;
        branches << u"select p1.bm,p1.shl*%1 as q from wwl_%2_main p1 join wwl_%2_top p2 on p2.jhbh=p1.jhbh"
                    " where COALESCE(p2.zf,'') <> 'Y' and p2.rq < :end"_s.arg(sign).arg(QLatin1String(k.Stem));
    }
    return u"select bm,sum(q) from ("_s + branches.join(u" union all "_s) + u") u group by bm"_s;
}

QHash<QString, double> runBare(QSqlDatabase db, const QString &end)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    check(q, q.prepare(bareSql()));
    q.bindValue(u":end"_s, end);
    check(q, q.exec());
    QHash<QString, double> out;
    while (q.next())
        out.insert(q.value(0).toString(), q.value(1).toDouble());
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int lines = 1000000;
    if (argc > 1)
        lines = std::atoi(argv[1]);
    TTestProgram program;
    program.DataModule();
    // The bare side on a connection of its own (the data module's may run on a thread of its own).
    TADOConnection bareConn(u"bench-bare"_s, program.DatabaseFile());
    QSqlDatabase db = bareConn.Database();
    const double genMs = best([&] { generate(db, lines); }, 1);
    std::printf("generated %d lines over %d kinds and %d goods in %.0f ms\n", lines, int(StockKinds().size()), Goods,
                genMs);

    // The stocktake: 2,000 goods, every fifth.
    QStringList codes;
    for (int i = 0; i < StocktakeLines; ++i)
        codes << code(i * (Goods / StocktakeLines));
    const QDate cutOff(2024, 9, 30);
    const QString end = cutOff.addDays(1).toString(u"yyyy-MM-dd"_s);

    QHash<QString, QVariant> book;
    QHash<QString, double> bare;
    book = Stocktaking::BookQuantities(codes, cutOff, true);   // warm the page cache
    const double ms = best([&] { book = Stocktaking::BookQuantities(codes, cutOff, true); });
    const double bareMs = best([&] { bare = runBare(db, end); });
    int differ = 0;
    for (const QString &c : codes)
        differ += std::abs(book.value(c).toDouble() - 1000 - bare.value(c)) > 1e-6;
    std::printf("book quantities of %d lines: %d answered, %d differ from the bare sums\n", StocktakeLines,
                int(book.size()), differ);
    std::printf("%-28s stocktake %9.2f ms  bare %9.2f ms  ratio %.2f (goal <= 1.5)\n", "book quantities", ms, bareMs,
                ms / bareMs);
    return differ == 0 ? 0 : 1;
}
