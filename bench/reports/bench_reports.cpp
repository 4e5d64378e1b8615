// The report window's overhead: a detail list (7000) and a statistics report
// (7002) over 1,000,000 receipt lines (a month in detail, the year in
// statistics), each run through the window (statement,
// dataset, grid with footers) and the same statement run bare through
// QSqlQuery, reading every value. Prints milliseconds and the ratio (goal <= 1.3).
//
//   bench_reports [lines]

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dataset.h"
#include "platform/grid/dbgrideh.h"
#include "reports/reportconsts.h"
#include "reports/reportsql.h"
#include "reports/reportwindow.h"
#include "testsupport.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>
#include <functional>
#include <random>

using namespace Qt::StringLiterals;

namespace {

void check(QSqlQuery &q, bool ok)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        std::exit(1);
    }
}

// Receipts and returns of 2024: ten lines a document, 2,000 goods, 200 suppliers.
void generate(QSqlDatabase db, int lines)
{
    std::mt19937 rng(20240501);
    db.transaction();
    QSqlQuery q(db);
    check(q, q.exec(u"insert into wabibiehehuilv(bbid,bbcnname,bbru) values(1,'人民币',1),(2,'美元',7)"_s));
    check(q, q.prepare(u"insert into wwl_gys_main(bm,mc) values(?,?)"_s));
    for (int i = 0; i < 200; ++i) {
        q.addBindValue(u"G%1"_s.arg(i, 3, 10, QChar(u'0')));
        q.addBindValue(u"供应商%1"_s.arg(i));
        check(q, q.exec());
    }
    check(q, q.prepare(u"insert into wwl_main(bm,mcxh,gg,dw,leibie) values(?,?,?,?,?)"_s));
    for (int i = 0; i < 2000; ++i) {
        q.addBindValue(u"P%1"_s.arg(i, 5, 10, QChar(u'0')));
        q.addBindValue(u"货品%1"_s.arg(i));
        q.addBindValue(u"规格%1"_s.arg(i % 37));
        q.addBindValue(u"个"_s);
        q.addBindValue(u"类别%1"_s.arg(i % 11));
        check(q, q.exec());
    }
    QSqlQuery top(db), main(db);
    for (const QString &prefix : {u"wwl_jhd"_s, u"wwl_thd"_s}) {
        const int docs = (prefix == u"wwl_jhd"_s ? lines : lines / 10) / 10;
        check(top, top.prepare(u"insert into %1_top(jhbh,rq,gy_bh,bbid,zf) values(?,?,?,?,?)"_s.arg(prefix)));
        check(main, main.prepare(u"insert into %1_main(jhbh,bm,shl,jj,jj2,jj3) values(?,?,?,?,?,?)"_s.arg(prefix)));
        for (int d = 0; d < docs; ++d) {
            const QString no = prefix.right(3).toUpper() + QString::number(d);
            top.addBindValue(no);
            top.addBindValue(QDate(2024, 1, 1).addDays(int(rng() % 366)).toString(u"yyyy-MM-dd"_s));
            top.addBindValue(u"G%1"_s.arg(rng() % 200, 3, 10, QChar(u'0')));
            top.addBindValue(int(rng() % 2) + 1);
            top.addBindValue(rng() % 50 == 0 ? u"Y"_s : u"N"_s);
            check(top, top.exec());
            for (int l = 0; l < 10; ++l) {
                main.addBindValue(no);
                main.addBindValue(u"P%1"_s.arg(rng() % 2000, 5, 10, QChar(u'0')));
                main.addBindValue(int(rng() % 100) + 1);
                main.addBindValue(double(rng() % 10000) / 100.0);
                main.addBindValue(double(rng() % 10000) / 100.0);
                main.addBindValue(double(rng() % 10000) / 100.0);
                check(main, main.exec());
            }
        }
    }
    db.commit();
    check(q, q.exec(u"analyze"_s));
}

double timeIt(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    QCoreApplication::processEvents();
    return double(t.nsecsElapsed()) / 1e6;
}

// The statement alone: prepared, bound, every value of every row read.
int bare(QSqlDatabase db, const TReportStatement &st)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    check(q, q.prepare(st.Sql));
    for (auto it = st.Params.cbegin(); it != st.Params.cend(); ++it)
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

void compare(int funcId, QSqlDatabase db, QDate from, QDate to)
{
    const TReportConsts &c = *FindReportConsts(funcId);
    TReportQuery query;
    query.From = from;
    query.To = to;
    const TReportStatement st = BuildReportStatement(c, query);
    bare(db, st);   // warm the page cache
    double frameMs = 1e18, bareMs = 1e18;
    int frameRows = 0, bareRows = 0;
    for (int round = 0; round < 3; ++round) {
        bareMs = std::min(bareMs, timeIt([&] { bareRows = bare(db, st); }));
        TReportWindow w(c);
        w.resize(1024, 600);
        w.show();
        w.DateTimePicker1->setDate(query.From);
        w.DateTimePicker2->setDate(query.To);
        frameMs = std::min(frameMs, timeIt([&] {
            w.BitBtn1Click();
            w.DBGridEh1->FooterText(0);   // the footers are part of what the window shows
        }));
        frameRows = w.ResultSet()->RecordCount();
        w.ResultSet()->Close();
    }
    double fetchMs = 1e18;
    for (int round = 0; round < 3; ++round)
        fetchMs = std::min(fetchMs, timeIt([&] { TADOQuery::Fetch(fm_data->ADOMain, st.Sql, st.Params); }));
    std::printf("     rows held in a dataset without the window: %8.1f ms\n", fetchMs);
    std::printf("%d %-16s %s..%s rows %8d/%8d  window %8.1f ms  bare QSqlQuery %8.1f ms  ratio %.2f\n", funcId,
                qPrintable(c.TitleText()),
                qPrintable(from.toString(u"MM-dd"_s)), qPrintable(to.toString(u"MM-dd"_s)), frameRows, bareRows, frameMs, bareMs, frameMs / bareMs);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1000000;
    TTestProgram program;
    program.DataModule();
    LoginState().LoginUserCode = u"BENCH"_s;
    program.Exec(u"insert into wwl_user1(bm,F_ID,DSP,PRP,JJ,JE,EXE) values('BENCH','7000','Y','Y','Y','Y','Y'),"
                 "('BENCH','7002','Y','Y','Y','Y','Y')"_s);
    // The bare side on a connection of its own (the data module's may run on a thread of its own).
    TADOConnection bare(u"bench-bare"_s, program.DatabaseFile());
    QSqlDatabase db = bare.Database();
    const double genMs = timeIt([&] { generate(db, lines); });
    std::printf("generated %d receipt lines (+10%% returns) in %.0f ms\n", lines, genMs);
    // A month of lines in detail (one row per line); the whole year in statistics.
    compare(7000, db, QDate(2024, 3, 1), QDate(2024, 3, 31));
    compare(7002, db, QDate(2024, 1, 1), QDate(2024, 12, 31));
    return 0;
}
