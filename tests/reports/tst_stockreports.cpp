// The stock figures: one fixture with documents of every kind (void, empty
// void flag, on the cut-off day late in the day and on the day after, loans,
// adjustments, outsourcing, a plan and an order that must not count), the
// expected figures worked out by hand, run through every caller of the stock
// formula builder as one data table; then the windows' own rules (class boxes,
// month-end opening, tidy buttons, alarm limits, bad input, prints, the gate).

#include "app/WFormMain.h"
#include "app/menuregistry.h"
#include "core/baobiaoconfig.h"
#include "core/datamodule.h"
#include "core/formregistry.h"
#include "core/goodspick.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/reportbridge.h"
#include "core/stockformula.h"
#include "platform/report/report.h"
#include "masterdata/mdcommon.h"
#include "platform/dataset/adoquery.h"
#include "platform/grid/dbgrideh.h"
#include "reports/reportconsts.h"
#include "reports/stockreports.h"
#include "system/yearend.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString User = u"MG002"_s;
const QString QuotedCategory = u"O'Neil\"类"_s;

void grant(TTestProgram &p, int funcId, const QString &flags = u"YYYYYYYYYY"_s)
{
    QStringList v;
    for (QChar c : flags)
        v << u"'"_s + c + u"'"_s;
    p.Exec(u"delete from wwl_user1 where bm='%1' and F_ID='%2'"_s.arg(User).arg(funcId));
    p.Exec(u"insert into wwl_user1(bm,F_ID,DSP,ADP,EDP,ZFP,DLP,SHP,PRP,JJ,JE,EXE) values('%1','%2',%3)"_s.arg(User)
               .arg(funcId)
               .arg(v.join(u',')));
}

// Goods: A moves through every kind; B has no opening quantity; C has a
// category with quotes and no documents; D and E sit between their limits.
QStringList fixture()
{
    QStringList s{
        u"insert into wwl_ck(ckid,ck) values(1,'主仓'),(2,'副仓')"_s,
        u"insert into wwl_leibie(leibid,leibie,ck) values(1,'五金','主仓'),(2,'O''Neil\"类','副仓')"_s,
        u"insert into wwl_main(bm,bm2,mcxh,gg,dw,startnu,InPrice,OutPrice,Price,DepotUp,DepotDown,leibie,ck,syjc) values"
        " ('A','A-1','螺丝','M4','个',100,2,3,4,200,50,'五金','主仓',7),"
        " ('B','B-1','螺母','M4','个',NULL,1,1,1,0,5,'五金','主仓',NULL),"
        " ('C','C-1','垫片','M6','片',10,1,1,1,0,0,'O''Neil\"类','副仓',NULL),"
        " ('D','D-1','弹簧','S','个',50,1,1,1,100,10,'五金','主仓',NULL),"
        " ('E','E-1','销钉','P','个',20,1,1,1,0,10,'五金','主仓',NULL)"_s,
    };
    auto doc = [&s](const QString &kind, const QString &no, const QString &rq, const QString &zf,
                    const QList<QList<QVariant>> &lines) {
        const QString zfValue = zf == u"NULL"_s ? zf : u"'"_s + zf + u"'"_s;
        s << u"insert into wwl_%1_top(jhbh,rq,zf) values('%2','%3',%4)"_s.arg(kind, no, rq, zfValue);
        const bool prices = QStringList{u"jhd"_s, u"thd"_s, u"jiechu"_s, u"hairu"_s}.contains(kind);
        for (const auto &l : lines)
            s << (prices ? u"insert into wwl_%1_main(jhbh,bm,shl,jj,jj2,jj3) values('%2','%3',%4,%5,0,0)"_s
                               .arg(kind, no, l[0].toString())
                               .arg(l[1].toDouble())
                               .arg(l[2].toDouble())
                         : u"insert into wwl_%1_main(jhbh,bm,shl) values('%2','%3',%4)"_s.arg(kind, no, l[0].toString())
                               .arg(l[1].toDouble()));
    };
    doc(u"jhd"_s, u"R1"_s, u"2024-04-10"_s, u"N"_s, {{"A", 20, 1}});                     // before May
    doc(u"jhd"_s, u"R2"_s, u"2024-05-05"_s, u"NULL"_s, {{"A", 10, 2}, {"B", 3, 2}});     // empty void flag: counts
    doc(u"jhd"_s, u"R3"_s, u"2024-05-06"_s, u"Y"_s, {{"A", 1000, 2}});                   // void
    doc(u"jhd"_s, u"R4"_s, u"2024-05-31 15:30:00"_s, u"N"_s, {{"A", 5, 2}});             // cut-off day, late
    doc(u"jhd"_s, u"R5"_s, u"2024-06-01"_s, u"N"_s, {{"A", 300, 2}});                    // the day after
    doc(u"jhd"_s, u"R6"_s, u"2024-05-07"_s, u"N"_s, {{"X", 9, 2}});                      // a goods that is gone
    doc(u"thd"_s, u"T1"_s, u"2024-05-10"_s, u""_s, {{"A", 3, 2}});                       // empty zf text
    doc(u"jiechu"_s, u"L1"_s, u"2024-05-12"_s, u"N"_s, {{"A", 4, 2}});                   // loan out
    doc(u"hairu"_s, u"H1"_s, u"2024-05-20"_s, u"N"_s, {{"A", 1, 2}});                    // loan back
    doc(u"dzd"_s, u"Z1"_s, u"2024-05-15"_s, u"N"_s, {{"A", 6}});                         // adjustment up
    doc(u"djd"_s, u"J1"_s, u"2024-05-16"_s, u"N"_s, {{"A", 2}});                         // adjustment down
    doc(u"chuku"_s, u"W1"_s, u"2024-05-18"_s, u"N"_s, {{"A", 7}});                       // outsourcing issue
    doc(u"ruku"_s, u"W2"_s, u"2024-05-19"_s, u"N"_s, {{"A", 8}});                        // outsourcing receipt
    doc(u"jcd"_s, u"C1"_s, u"2024-04-20"_s, u"N"_s, {{"A", 9}});                         // warehousing
    doc(u"xsd"_s, u"P1"_s, u"2024-05-03"_s, u"N"_s, {{"A", 50, 1}});                     // plan: never
    doc(u"xsthd"_s, u"Q1"_s, u"2024-05-03"_s, u"N"_s, {{"A", 60, 1}});                   // inquiry: never
    doc(u"lld"_s, u"O1"_s, u"2024-05-04"_s, u"N"_s, {{"A", 40, 1}});                     // order: never
    doc(u"cfd"_s, u"S1"_s, u"2024-05-04"_s, u"N"_s, {{"A", 11}});                        // scrap: never
    return s;
}

} // namespace

class TestStockReports : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestProgram> p;
    std::unique_ptr<TMessageRecorder> msgs;

    std::unique_ptr<TStockReportWindow> open(int funcId)
    {
        auto w = std::make_unique<TStockReportWindow>(*FindReportConsts(funcId));
        w->resize(1024, 600);
        w->show();
        w->DateTimePicker1->setDate(QDate(2024, 5, 31));
        if (w->DateTimePicker2->isVisible()) {
            w->DateTimePicker1->setDate(QDate(2024, 5, 1));
            w->DateTimePicker2->setDate(QDate(2024, 5, 31));
        }
        return w;
    }

    static int rowOf(TDataSet *ds, const QString &bm)
    {
        for (int r = 0; r < ds->RecordCount(); ++r)
            if (ds->Value(r, u"bm"_s).toString() == bm)
                return r;
        return -1;
    }

private slots:
    void init()
    {
        ResetReportViewStates();
        p = std::make_unique<TTestProgram>();
        p->DataModule();
        p->Seed(fixture());
        msgs = std::make_unique<TMessageRecorder>();
        LoginState().LoginUserCode = User;
        LoginState().LoginUserName = u"测试员"_s;
        for (const TReportConsts *c : StockReportMembers())
            grant(*p, c->FuncId);
    }

    void cleanup()
    {
        SetReportOutputHook({});
        msgs.reset();
        p.reset();
    }

    // Every caller of the stock formula over the one fixture. A figure of
    // NaN stands for an empty value; rows: -1 when the goods must be absent.
    void everyCaller_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("bm");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("expected");
        const double empty = qQNaN();
        // Narrow to 31 May: 100 + 20 + 10 + 5 (late on the day) - 3 - 4 + 1; the void R3, R5 of
        // 1 June, adjustments, outsourcing, warehousing, plans, inquiries and orders do not count.
        QTest::newRow("query A on hand") << "7800" << "A" << "kushl" << 129.0;
        QTest::newRow("query B empty opening") << "7800" << "B" << "kushl" << empty;
        QTest::newRow("query C no documents") << "7800" << "C" << "kushl" << 10.0;
        QTest::newRow("query gone goods shows nothing") << "7800" << "X" << "kushl" << -1.0;
        QTest::newRow("list A received to date") << "7801" << "A" << "bqshr_shl" << 36.0;
        QTest::newRow("list A given out to date") << "7801" << "A" << "bqfch_shl" << 7.0;
        QTest::newRow("list A on hand") << "7801" << "A" << "kushl" << 129.0;
        QTest::newRow("list B empty opening") << "7801" << "B" << "kushl" << empty;
        QTest::newRow("list B received") << "7801" << "B" << "bqshr_shl" << 3.0;
        // Alarm, every date: A 129 + 300 reaches its upper limit 200; B counts its empty
        // opening as 0 (3 <= 5, no upper limit); D and E sit between their limits; C has none.
        QTest::newRow("alarm A upper reached") << "7804" << "A" << "kushl" << 429.0;
        QTest::newRow("alarm B empty opening as 0") << "7804" << "B" << "kushl" << 3.0;
        QTest::newRow("alarm C without limits") << "7804" << "C" << "kushl" << -1.0;
        QTest::newRow("alarm D between limits") << "7804" << "D" << "kushl" << -1.0;
        QTest::newRow("alarm E upper 0 is no limit") << "7804" << "E" << "kushl" << -1.0;
        // Summary of May, class 1: opening = stock at 30 April (100 + 20), priced 100 x 2 + 20 x 1.
        QTest::newRow("summary A opening") << "7802" << "A" << "startnu" << 120.0;
        QTest::newRow("summary A opening amount") << "7802" << "A" << "qjjine" << 220.0;
        QTest::newRow("summary A in") << "7802" << "A" << "bqshr_shl" << 16.0;
        QTest::newRow("summary A in amount") << "7802" << "A" << "bqshr_jine" << 32.0;
        QTest::newRow("summary A out") << "7802" << "A" << "bqfch_shl" << 7.0;
        QTest::newRow("summary A out amount") << "7802" << "A" << "bqfch_jine" << 14.0;
        QTest::newRow("summary A closing") << "7802" << "A" << "qmjc_shl" << 129.0;
        QTest::newRow("summary A closing amount") << "7802" << "A" << "qmjc_jine" << 238.0;
        QTest::newRow("summary B empty opening as 0") << "7802" << "B" << "qmjc_shl" << 3.0;
        // Month-end before 计算上月结存: the stored syjc 7 (amount 7 x 2); after it: as the summary.
        QTest::newRow("month-end A stored opening") << "7803" << "A" << "syjc_shl" << 7.0;
        QTest::newRow("month-end A stored opening amount") << "7803" << "A" << "syjc_je" << 14.0;
        QTest::newRow("month-end A closing on stored") << "7803" << "A" << "qmjc_shl" << 16.0;
        QTest::newRow("month-end A computed opening") << "7803+" << "A" << "syjc_shl" << 120.0;
        QTest::newRow("month-end A computed opening amount") << "7803+" << "A" << "syjc_je" << 220.0;
        QTest::newRow("month-end A computed closing") << "7803+" << "A" << "qmjc_shl" << 129.0;
        QTest::newRow("month-end A computed closing amount") << "7803+" << "A" << "qmjc_je" << 238.0;
        QTest::newRow("month-end B computed opening") << "7803+" << "B" << "syjc_shl" << 0.0;
        // Stocktake card, May, wide formula: in = 10 + 5 + 6 + 8, out = 3 + 2 + 7; book quantity =
        // stock at 31 May = 100 + 20 + 10 + 5 - 3 + 6 - 2 - 7 + 8 + 9; loans add 1 and take 4.
        QTest::newRow("card A in") << "300601" << "A" << "bqshr_shl" << 29.0;
        QTest::newRow("card A out") << "300601" << "A" << "bqfch_shl" << 12.0;
        QTest::newRow("card A book quantity") << "300601" << "A" << "kushl" << 146.0;
        QTest::newRow("card A in with loans") << "300601L" << "A" << "bqshr_shl" << 30.0;
        QTest::newRow("card A out with loans") << "300601L" << "A" << "bqfch_shl" << 16.0;
        QTest::newRow("card A book with loans") << "300601L" << "A" << "kushl" << 143.0;
        QTest::newRow("card B empty opening") << "300601" << "B" << "kushl" << empty;
        QTest::newRow("card C other warehouse") << "300601" << "C" << "kushl" << -1.0;
        // Year-end carry-over to 31 May (narrow): A's opening becomes its stock.
        QTest::newRow("year-end A") << "yearend" << "A" << "startnu" << 129.0;
        QTest::newRow("year-end C untouched") << "yearend" << "C" << "startnu" << 10.0;
    }
    void everyCaller()
    {
        QFETCH(QString, caller);
        QFETCH(QString, bm);
        QFETCH(QString, field);
        QFETCH(double, expected);
        TDataSet *ds = nullptr;
        std::unique_ptr<TStockReportWindow> w;
        std::unique_ptr<TADOQuery> goods;
        if (caller == u"yearend"_s) {
            p->Exec(u"update wwl_main set startnu=0 where startnu is null"_s);
            YearEndCarryOver(fm_data->ADOMain, QDate(2024, 5, 31));
            goods = std::make_unique<TADOQuery>(&fm_data->ADOMain);
            CheckModel(goods.get());
            goods->Open(u"select bm,startnu from wwl_main"_s);
            ds = goods.get();
        } else {
            const int funcId = QStringView(caller).left(caller.indexOf(u'+') > 0 ? caller.indexOf(u'+')
                                                                                   : caller.size())
                                   .toString()
                                   .remove(u'L')
                                   .toInt();
            w = open(funcId);
            QAbstractItemModelTester check(w->ResultSet(), QAbstractItemModelTester::FailureReportingMode::QtTest);
            if (w->Check1)
                w->Check1->click();
            if (funcId == 300601) {
                w->ComboBox1->setEditText(u"主仓"_s);
                w->ComboBox2->setEditText(QString());
                w->CheckBox1->setChecked(caller.endsWith(u'L'));
            }
            QVERIFY(w->BitBtn1Click());
            if (caller.endsWith(u'+'))
                QVERIFY(w->BitBtn6Click());
            ds = w->ResultSet();
            // A picture at the smallest size the window must hold (ZUVO_SCREENSHOT_DIR, to look at).
            if (const QString dir = qEnvironmentVariable("ZUVO_SCREENSHOT_DIR"); !dir.isEmpty())
                w->grab().save(dir + u'/' + caller + u"_data.png"_s);
        }
        QVERIFY(msgs->Messages().isEmpty());
        const int row = rowOf(ds, bm);
        if (expected == -1.0) {
            QCOMPARE(row, -1);
            return;
        }
        QVERIFY2(row >= 0, qPrintable(bm));
        const QVariant v = ds->Value(row, field);
        if (qIsNaN(expected))
            QVERIFY2(v.isNull(), qPrintable(v.toString()));
        else
            QCOMPARE(v.toDouble(), expected);
    }

    // One statement per report, every value bound: no date, code or category in the text.
    void oneBoundStatement()
    {
        for (const TStockReportKind kind : {TStockReportKind::Query, TStockReportKind::Alarm, TStockReportKind::Summary,
                                            TStockReportKind::MonthEnd, TStockReportKind::OnHandList,
                                            TStockReportKind::StocktakeCard}) {
            TStockConditions c;
            c.CutOff = QDate(2024, 5, 31);
            c.From = QDate(2024, 5, 1);
            c.To = QDate(2024, 5, 31);
            c.Category = QuotedCategory;
            c.Warehouse = u"主仓"_s;
            c.PriceClass = 2;
            const TStockStatement st = BuildStockStatement(StockReportArgs(kind, c), fm_data->ADOMain.Kind());
            QVERIFY(!st.Sql.contains(u"2024"_s));
            QVERIFY(!st.Sql.contains(u"Neil"_s));
            // One statement, grouped by goods at the end.
            QVERIFY(!st.Sql.contains(u';'));
            QVERIFY(st.Sql.contains(u") u group by u.bm"_s));
            QVERIFY(st.Sql.contains(u"COALESCE(p2.zf,'') <> 'Y'"_s));
            QVERIFY(!st.Sql.contains(u"wwl_xsd_"_s) && !st.Sql.contains(u"wwl_lld_"_s)
                    && !st.Sql.contains(u"wwl_tld_"_s) && !st.Sql.contains(u"wwl_xsthd_"_s));
        }
    }

    // Bad input: a category with quotes is a bound value and finds its goods;
    // one goods code that no longer exists gives nothing.
    void quotedCategoryAndGoneGoods()
    {
        auto w = open(7800);
        w->ComboBox2->setEditText(QuotedCategory);
        QVERIFY(w->BitBtn1Click());
        QCOMPARE(w->ResultSet()->RecordCount(), 1);
        QCOMPARE(w->ResultSet()->Value(0, u"bm"_s).toString(), u"C"_s);
        w->ComboBox2->setEditText(u"无此类别"_s);
        QVERIFY(w->BitBtn1Click());
        QCOMPARE(w->ResultSet()->RecordCount(), 0);

        TStockFormulaArgs s;
        s.GoodsColumns = {u"bm"_s};
        s.Code = u"X'\""_s;
        TStockStatement st = BuildStockStatement(s, fm_data->ADOMain.Kind());
        QCOMPARE(TADOQuery::Fetch(fm_data->ADOMain, st.Sql, st.Params).rows.size(), 0);
        s.Code = u"X"_s;   // lines but no goods record
        st = BuildStockStatement(s, fm_data->ADOMain.Kind());
        QCOMPARE(TADOQuery::Fetch(fm_data->ADOMain, st.Sql, st.Params).rows.size(), 0);
        s.Code = u"A"_s;
        st = BuildStockStatement(s, fm_data->ADOMain.Kind());
        const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, st.Sql, st.Params);
        QCOMPARE(rs.rows.size(), 1);
        QCOMPARE(rs.rows[0].at(rs.fields.indexOf(u"kushl"_s)).toDouble(), 429.0);
        QVERIFY(msgs->Messages().isEmpty());
    }

    void missingGoodsColumnIsAClearMessage()
    {
        // An older database without the column (no check of the program's
        // names it there: on SQLite the checks' triggers go with it).
        if (!TestDb::Postgres())
            for (const char *t : {"zuvo_check_ins_wwl_main", "zuvo_check_upd_wwl_main"})
                p->Exec(u"drop trigger if exists "_s + QLatin1String(t));
        else
            p->Exec(u"drop trigger if exists zuvo_check_wwl_main on wwl_main"_s);
        p->Exec(u"alter table wwl_main drop column syjc"_s);
        auto w = open(7803);
        w->Check2->click();
        QVERIFY(!w->BitBtn1Click());
        QCOMPARE(msgs->Messages().size(), 1);
        QVERIFY(msgs->Texts().first().contains(u"syjc"_s));
        QVERIFY(msgs->Texts().first().contains(u"wwl_main"_s));
    }

    // Class boxes: one at a time; the checked box pressed again leaves none, and
    // 显示数据 then refuses; the amount titles carry the class.
    void classBoxes()
    {
        auto w = open(7802);
        QVERIFY(!w->BitBtn1Click());
        QVERIFY(msgs->Saw(NoPriceClassText));
        w->Check2->click();
        QVERIFY(w->Check2->isChecked());
        QCOMPARE(w->PriceClass(), 2);
        const int col = w->DBGridEh1->ColumnByField(u"qjjine"_s);
        QVERIFY(w->DBGridEh1->ColumnTitleLines(col).join(u'|').endsWith(u"金额2"_s));
        w->Check3->click();
        QVERIFY(!w->Check2->isChecked());
        QCOMPARE(w->PriceClass(), 3);
        w->Check3->click();
        QVERIFY(!w->Check1->isChecked() && !w->Check2->isChecked() && !w->Check3->isChecked());
        msgs->Clear();
        QVERIFY(!w->BitBtn1Click());
        QVERIFY(msgs->Saw(NoPriceClassText));
    }

    // The tidy buttons keep the goods that moved, in the loaded result only.
    void tidyKeepsMovedGoods_data()
    {
        QTest::addColumn<int>("funcId");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("month-end") << 7803 << QStringList{u"A"_s, u"B"_s};
        QTest::newRow("stocktake card") << 300601 << QStringList{u"A"_s, u"B"_s};
    }
    void tidyKeepsMovedGoods()
    {
        QFETCH(int, funcId);
        QFETCH(QStringList, kept);
        auto w = open(funcId);
        if (w->Check1)
            w->Check1->click();
        if (w->ComboBox1->isVisible())
            w->ComboBox1->setEditText(u"主仓"_s);
        QVERIFY(w->BitBtn1Click());
        w->BitBtn8Click();
        QStringList codes;
        for (int r = 0; r < w->ResultSet()->RecordCount(); ++r)
            codes << w->ResultSet()->Value(r, u"bm"_s).toString();
        codes.sort();
        QCOMPARE(codes, kept);
        QCOMPARE(p->DataModule()->ADOMain.Scalar(u"select count(*) from wwl_main"_s).toInt(), 5);
    }

    // Each stock report holds its receiving code while it is open.
    void receivingCodes_data()
    {
        QTest::addColumn<int>("funcId");
        QTest::addColumn<int>("code");
        QTest::newRow("summary") << 7802 << GoodsPick::StockSummary;
        QTest::newRow("alarm") << 7804 << GoodsPick::StockAlarm;
        QTest::newRow("query") << 7800 << GoodsPick::StockQuery;
        QTest::newRow("month-end") << 7803 << GoodsPick::MonthEnd;
    }
    void receivingCodes()
    {
        QFETCH(int, funcId);
        QFETCH(int, code);
        auto w = open(funcId);
        QCOMPARE(GoodsPick::Receiver(code), static_cast<TGoodsReceiver *>(w.get()));
        GoodsPick::Receiver(code)->ReceiveGoodsCode(u"D"_s);
        QCOMPARE(w->EditGoods->text(), u"D"_s);
        w.reset();
        QCOMPARE(GoodsPick::Receiver(code), nullptr);
    }

    // The card: a category without a warehouse runs nothing and keeps the last result.
    void cardCategoryWithoutWarehouse()
    {
        auto w = open(300601);
        w->ComboBox1->setEditText(u"主仓"_s);
        QVERIFY(w->BitBtn1Click());
        QCOMPARE(w->ResultSet()->RecordCount(), 4);
        w->ComboBox1->setEditText(QString());
        w->ComboBox2->setEditText(QuotedCategory);
        QVERIFY(!w->BitBtn1Click());
        QCOMPARE(w->ResultSet()->RecordCount(), 4);
        QVERIFY(w->BitBtn5->isEnabled() && w->BitBtn2->isEnabled() && w->BitBtn8->isEnabled());
        QVERIFY(msgs->Messages().isEmpty());
    }

    // Reopened: the stock query shows its last result with export and print;
    // the summary starts again from an empty grid with both disabled.
    void reopenedWindows()
    {
        {
            auto q = open(7800);
            QVERIFY(q->BitBtn1Click());
            auto s = open(7802);
            s->Check1->click();
            QVERIFY(s->BitBtn1Click());
        }
        auto q = open(7800);
        QVERIFY(q->BitBtn5->isEnabled() && q->BitBtn2->isEnabled());
        QCOMPARE(q->ResultSet()->RecordCount(), 5);
        auto s = open(7802);
        QVERIFY(!s->BitBtn5->isEnabled() && !s->BitBtn2->isEnabled());
        QCOMPARE(s->ResultSet()->RecordCount(), 0);
        QCOMPARE(s->PriceClass(), 0);
    }

    // Neither list has a title filter row, so no 数据筛选; the card has no
    // custom filter either, and its titles only move their marker.
    void popupItems_data()
    {
        QTest::addColumn<int>("funcId");
        QTest::addColumn<bool>("customFilter");
        QTest::addColumn<bool>("sorts");
        QTest::newRow("7801 stock-on-hand list") << 7801 << true << true;
        QTest::newRow("300601 stocktake card") << 300601 << false << false;
    }
    void popupItems()
    {
        QFETCH(int, funcId);
        QFETCH(bool, customFilter);
        QFETCH(bool, sorts);
        auto w = open(funcId);
        QVERIFY(!w->PopupMenu1->NGridDataFilter->isVisible());
        QCOMPARE(w->PopupMenu1->NGridFilter->isVisible(), customFilter);
        QCOMPARE(w->DBGridEh1->HasOption(goSortLocal), sorts);
        QVERIFY(w->DBGridEh1->HasOption(goAutoSortMarking));
    }

    // The month-end's conditions stand in two groups; the buttons outside them.
    void monthEndGroups()
    {
        auto w = open(7803);
        QGroupBox *basic = nullptr, *sums = nullptr;
        for (QGroupBox *g : w->findChildren<QGroupBox *>()) {
            if (g->title() == u"基本条件"_s)
                basic = g;
            else if (g->title() == u"汇算条件"_s)
                sums = g;
        }
        QVERIFY(basic && sums);
        for (QWidget *inBasic : {static_cast<QWidget *>(w->DateTimePicker1), static_cast<QWidget *>(w->DateTimePicker2),
                                 static_cast<QWidget *>(w->ComboBox2), static_cast<QWidget *>(w->Check1)})
            QVERIFY(basic->isAncestorOf(inBasic));
        for (QWidget *inSums : {static_cast<QWidget *>(w->DateCutOff), static_cast<QWidget *>(w->BitBtn6),
                                static_cast<QWidget *>(w->BitBtn8)})
            QVERIFY(sums->isAncestorOf(inSums));
        for (QWidget *outside : {static_cast<QWidget *>(w->BitBtn1), static_cast<QWidget *>(w->BitBtn5),
                                 static_cast<QWidget *>(w->BitBtn2), static_cast<QWidget *>(w->BitBtn3)})
            QVERIFY(!basic->isAncestorOf(outside) && !sums->isAncestorOf(outside));
        QVERIFY(w->DateTimePicker1->isVisible() && w->DateCutOff->isVisible() && !w->Edit1->isVisible());
        QCOMPARE(w->DateCutOff->displayFormat(), u"yyyy/MM/dd"_s);
    }

    // The card's 删除 takes rows out of the loaded card, never out of the database.
    void cardDeleteIsLocal()
    {
        auto w = open(300601);
        w->ComboBox1->setEditText(u"主仓"_s);
        QVERIFY(w->BitBtn1Click());
        const int before = w->ResultSet()->RecordCount();
        w->DBGridEh1->SetCurrentRow(0);
        QVERIFY(w->DBGridEh1->DeleteSelection());
        QCOMPARE(w->ResultSet()->RecordCount(), before - 1);
        QCOMPARE(p->DataModule()->ADOMain.Scalar(u"select count(*) from wwl_main"_s).toInt(), 5);
    }

    // INI records and the goods picker's receiving code.
    void iniAndReceivingCode()
    {
        auto w = open(7800);
        QCOMPARE(GoodsPick::Receiver(GoodsPick::StockQuery), static_cast<TGoodsReceiver *>(w.get()));
        GoodsPick::Receiver(GoodsPick::StockQuery)->ReceiveGoodsCode(u"A"_s);
        w->ComboBox2->setEditText(u" 五金"_s);
        QVERIFY(w->BitBtn1Click());
        QString a, b, c;
        ReadBaoBiaoConfig(a, b, c, u"ConfigKuCunChaXun"_s);
        QCOMPARE(b, u" 五金"_s);
        QCOMPARE(c, u"A"_s);
        w.reset();
        QCOMPARE(GoodsPick::Receiver(GoodsPick::StockQuery), nullptr);

        // The card reads its warehouse and category back.
        auto card = open(300601);
        card->ComboBox1->setEditText(u"副仓"_s);
        card->ComboBox2->setEditText(QuotedCategory);
        QVERIFY(card->BitBtn1Click());
        QCOMPARE(card->ResultSet()->RecordCount(), 1);
        card.reset();
        auto again = open(300601);
        QCOMPARE(again->ComboBox1->currentText(), u"副仓"_s);
        QCOMPARE(again->ComboBox2->currentText(), QuotedCategory);
    }

    // Prints: the shipped templates for every print of the stock reports;
    // the stock query's priced preview needs no price right, the alarm's does.
    void printsAndTemplates()
    {
        const QString dir = qEnvironmentVariable("ZUVO_SOURCE_DIR") + u"/runtime/Report/"_s;
        QDir().mkpath(p->Dir() + u"Report"_s);
        for (const TReportConsts *c : StockReportMembers()) {
            QStringList files{QFileInfo(PricedTemplateName(c->FuncId)).fileName()};
            if (c->FuncId != 300601)
                files << QFileInfo(UnpricedTemplateName(c->FuncId)).fileName();
            for (const QString &f : files)
                QVERIFY2(QFile::copy(dir + f, p->Dir() + u"Report/"_s + f), qPrintable(f));
        }
        grant(*p, 7800, u"YYYYYYYNNY"_s);
        grant(*p, 7804, u"YYYYYYYNNY"_s);
        QStringList printed;
        bool found = true;
        // ZUVO_PRINT_DIR=<folder> also writes each print there as a PDF, to look at.
        const QString pdfDir = qEnvironmentVariable("ZUVO_PRINT_DIR");
        SetReportOutputHook([&](const Report::Job &j) {
            printed << QFileInfo(j.templatePath).fileName();
            found = found && j.templateFound;
            if (!pdfDir.isEmpty())
                Report::WritePdf(j.document, pdfDir + u'/' + QFileInfo(j.templatePath).baseName() + u".pdf"_s);
            return true;
        });
        auto q = open(7800);
        QVERIFY(q->BitBtn1Click());
        QVERIFY(q->PrintRoute(TPrintRoute::Priced));
        auto a = open(7804);
        QVERIFY(a->BitBtn1Click());
        QVERIFY(!a->PrintRoute(TPrintRoute::Priced));
        QVERIFY(msgs->Saw(u"您没有这个打印权限(含有单价或金额)，请联系管理员。"_s));
        auto card = open(300601);
        card->ComboBox1->setEditText(u"主仓"_s);
        QVERIFY(card->BitBtn1Click());
        QVERIFY(card->PrintRoute(TPrintRoute::Priced));
        auto s = open(7802);
        s->Check1->click();
        QVERIFY(s->BitBtn1Click());
        QVERIFY(s->PrintRoute(TPrintRoute::Priced));
        QCOMPARE(printed, (QStringList{u"7800.rls"_s, u"300601.rls"_s, u"7802.rls"_s}));
        QVERIFY(found);
    }

    // The menu opens every stock report through the rights gate, once per class.
    void menuGate()
    {
        TWFmmain main;
        main.resize(1100, 800);
        main.show();
        for (const TReportConsts *c : StockReportMembers()) {
            QString item;
            for (const TMenuItemDef &d : MainMenuTable())
                if (QLatin1String(d.target) == QLatin1String(c->ClassName) && d.funcId == c->FuncId)
                    item = QString::fromUtf8(d.name);
            QVERIFY2(!item.isEmpty(), c->ClassName);
            QVERIFY(ClickMenuItem(item));
            auto *w = qobject_cast<TStockReportWindow *>(FormInstance(QLatin1String(c->ClassName)));
            QVERIFY2(w, c->ClassName);
            QCOMPARE(w->windowTitle(), c->Caption());
            if (const QString dir = qEnvironmentVariable("ZUVO_SCREENSHOT_DIR"); !dir.isEmpty())
                w->window()->grab().save(dir + u'/' + c->FuncIdText() + u".png"_s);
        }
        grant(*p, 7804, u"NYYYYYYYYY"_s);
        if (QWidget *open = FormInstance(u"Twkcbj_kucunbaojing"_s))
            CloseFormWindow(open);
        QTRY_VERIFY(!FormInstance(u"Twkcbj_kucunbaojing"_s));
        QString alarmItem;
        for (const TMenuItemDef &d : MainMenuTable())
            if (d.funcId == 7804)
                alarmItem = QString::fromUtf8(d.name);
        QVERIFY(ClickMenuItem(alarmItem));
        QVERIFY(!FormInstance(u"Twkcbj_kucunbaojing"_s));
    }
};

QTEST_MAIN(TestStockReports)
#include "tst_stockreports.moc"
