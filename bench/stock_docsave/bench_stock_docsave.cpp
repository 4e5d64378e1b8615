// Saving a lending document of 500 lines (header, the number confirmed, every
// goods code checked, the lines with their amounts, one transaction) against
// raw bound inserts of the same header and rows in one transaction.
//
//   bench_stock_docsave [rounds]
//
// rounds defaults to 30. Prints both medians and their ratio (goal: <= 2).

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "stock/stockdocsave.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {
// Shared by the goods seeded in main and the lines built by document(), so each line's code,
// HP000000 to HP000499, has its row in wwl_main.
constexpr int Lines = 500;

// Turns a failed statement into a TDbError, so a failure inside the timed rounds leaves the loop
// and ends in main's catch instead of being counted as a fast insert.
void must(QSqlQuery &q)
{
    if (!q.exec())
        throw TDbError(q.lastError().text());
}

// The number given here goes into in.no, which main compares with the number the save returns.
TStockDocInput document(const QString &no)
{
    TStockDocInput in;
    in.action = DocAdd;
    in.no = no;
    in.header = {{u"rq"_s, u"2026-01-15"_s},  {u"bm_name"_s, u"生产部"_s}, {u"bm_bh"_s, u"1"_s},
                 {u"jbr"_s, u"张三"_s},       {u"ygid"_s, u"1"_s},       {u"bbid"_s, u"1"_s},
                 {u"bbcnname"_s, u"人民币"_s}, {u"bbru"_s, u"1"_s},       {u"zdr"_s, u"测试员"_s},
                 {u"user_name_bh"_s, u"MG002"_s}, {u"JianDanRQ"_s, u"2026-01-15 10:00:00"_s}};
    for (int i = 0; i < Lines; ++i)
        in.lines << QVariantMap{{u"bm"_s, u"HP%1"_s.arg(i, 6, 10, QChar(u'0'))},
                                {u"mcxh"_s, u"货品%1"_s.arg(i)}, {u"gg"_s, u"规格"_s}, {u"dw"_s, u"个"_s},
                                {u"shl"_s, QString::number(i % 7 + 1)}, {u"zk"_s, u"90"_s}, {u"jj"_s, u"1.25"_s},
                                {u"jj2"_s, u"2.5"_s}, {u"jj3"_s, u"3.75"_s}, {u"bz"_s, QString()}};
    return in;
}

// The same rows written by hand: one header insert and one prepared line insert.
void rawInsert(TADOConnection &conn, const TStockDocInput &in, const QString &no)
{
    TTransaction t(conn);
    QSqlQuery h(conn.Database());
    h.prepare(u"insert into wwl_jiechu_top (jhbh,rq,bm_name,bm_bh,jbr,ygid,bbid,bbcnname,bbru,zdr,user_name_bh,"
              "JianDanRQ,zt,zf) values (?,?,?,?,?,?,?,?,?,?,?,?,'N','N')"_s);
    // One running index for the number (0) and the eleven header fields (1 to 11), so the names in
    // the loop must stay in the order of the column list above.
    int p = 0;
    h.bindValue(p++, no);
    for (const char *f : {"rq", "bm_name", "bm_bh", "jbr", "ygid", "bbid", "bbcnname", "bbru", "zdr",
                          "user_name_bh", "JianDanRQ"})
        h.bindValue(p++, in.header.value(QLatin1String(f)));
    must(h);
    // Prepared once for all lines; each pass binds all fifteen values again, so nothing is left
    // over from the line before.
    QSqlQuery l(conn.Database());
    l.prepare(u"insert into wwl_jiechu_main (jhbh,DNo,bm,mcxh,gg,dw,shl,zk,jj,jj2,jj3,je,je2,je3,bz) "
              "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s);
    int dno = 0;
    for (const QVariantMap &line : in.lines) {
        const double q = line.value(u"shl"_s).toDouble();
        l.bindValue(0, no);
        // Raised before it is bound, so lines are numbered from 1.
        l.bindValue(1, ++dno);
        l.bindValue(2, line.value(u"bm"_s));
        l.bindValue(3, line.value(u"mcxh"_s));
        l.bindValue(4, line.value(u"gg"_s));
        l.bindValue(5, line.value(u"dw"_s));
        l.bindValue(6, q);
        // The discount and the three prices repeat the texts set in document(); change both
        // together or the two sides no longer write the same rows.
        l.bindValue(7, 90.0);
        l.bindValue(8, 1.25);
        l.bindValue(9, 2.5);
        l.bindValue(10, 3.75);
        // Quantity times price at 90 percent: a quantity of 4 gives 4.5 here, then 9 and 13.5 for
        // the other two prices.
        l.bindValue(11, q * 1.25 * 0.9);
        l.bindValue(12, q * 2.5 * 0.9);
        l.bindValue(13, q * 3.75 * 0.9);
        l.bindValue(14, line.value(u"bz"_s));
        must(l);
    }
    t.Commit();
}

// Takes a copy, so sorting leaves the caller's order alone. With an even count it gives the upper
// of the two middle values: for 30 rounds, the sixteenth smallest. The list must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, which also keeps median() from
    // getting an empty list.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    TTestProgram program;
    program.DataModule();
    TLoginState &s = LoginState();
    // The same user code and name as in the document's header.
    s.LoginUserCode = u"MG002"_s;
    s.LoginUserName = u"测试员"_s;
    s.LoginDate = QDate::currentDate().toString(Qt::ISODate);
    // The raw side on a connection of its own (the data module's may run on a thread of its own).
    TADOConnection conn(u"bench-raw"_s, program.DatabaseFile());
    {
        TTransaction t(conn);
        QSqlQuery g(conn.Database());
        g.prepare(u"insert into wwl_main (bm, mcxh, gg, dw, InPrice, OutPrice, Price) values (?, ?, '规格', '个', 1, 2, 3)"_s);
        for (int i = 0; i < Lines; ++i) {
            g.bindValue(0, u"HP%1"_s.arg(i, 6, 10, QChar(u'0')));
            g.bindValue(1, u"货品%1"_s.arg(i));
            must(g);
        }
        t.Commit();
    }
    const QString month = QDate::currentDate().toString(u"yyMM"_s);
    std::vector<double> saved, raw;
    try {
        for (int r = 0; r < rounds; ++r) {
            // Built before the timer starts, so neither side pays for it. Round 0 in January 2026
            // gets JJ26010001.
            const TStockDocInput in = document(u"JJ"_s + month + QString::number(r + 1).rightJustified(4, u'0'));
            QElapsedTimer t;
            t.start();
            const TSaveResult res = SaveStockDoc(StockDocs::Jiechu, in);
            // Taken before the result is checked, so the check is not part of the time.
            saved.push_back(t.nsecsElapsed() / 1e6);
            // A save under another number than the one asked for also ends the run, without any
            // medians.
            if (!res || res.docNo != in.no) {
                std::fprintf(stderr, "unexpected save result\n");
                return 1;
            }
            t.restart();
            // The raw time covers preparing, binding and the commit. Its own RAW number keeps
            // these rows apart from the saved document in the same tables, and taking turns lets
            // both sides meet tables of much the same size.
            rawInsert(conn, in, u"RAW"_s + QString::number(r));
            raw.push_back(t.nsecsElapsed() / 1e6);
        }
    } catch (const TDbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    const double a = median(saved), b = median(raw);
    std::printf("save of a %d-line stock document: median %.3f ms\n", Lines, a);
    std::printf("raw bound inserts of the same rows: median %.3f ms\n", b);
    // The goal is only printed; a ratio above it still ends with 0.
    std::printf("ratio %.2f (goal <= 2.00)\n", a / b);
    return 0;
}
