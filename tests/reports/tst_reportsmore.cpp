// The further local reports: every descriptor over one shared fixture whose
// sums are worked out by hand, the stocktake and adjustment reports' own
// behaviour, the figures of documents saved by the program's own save, the
// shipped templates (priced and unpriced) and the menu gate.

#include "app/WFormMain.h"
#include "app/menuregistry.h"
#include "core/datamodule.h"
#include "core/formregistry.h"
#include "core/tablehelpers.h"
#include "core/loginstate.h"
#include "core/reportbridge.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridexport.h"
#include "platform/shell/shell.h"
#include "reports/reportconsts.h"
#include "reports/reportwindow.h"
#include "reports/stocktakereports.h"
#include "enginechain.h"
#include "stock/stockdocsave.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QLabel>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The one user of these tests: init() logs this code in and grant() writes the rights rows for it,
// so the two have to stay the same.
const QString User = u"MG002"_s;

// Sets the user's rights for one function. The old row is deleted first, so a later call replaces
// the full rights given in init() and does not add a second row. flags needs exactly ten letters,
// one for each column from DSP to EXE; the eighth, for example, is JJ.
void grant(TTestProgram &p, int funcId, const QString &flags = u"YYYYYYYYYY"_s)
{
    // Turns the letters into a list of quoted values, 'Y','N' and so on, to fit the insert. They
    // are pasted in without escaping, so only plain letters belong in flags.
    QStringList v;
    for (QChar c : flags)
        v << u"'"_s + c + u"'"_s;
    p.Exec(u"delete from wwl_user1 where bm='%1' and F_ID='%2'"_s.arg(User).arg(funcId));
    p.Exec(u"insert into wwl_user1(bm,F_ID,DSP,ADP,EDP,ZFP,DLP,SHP,PRP,JJ,JE,EXE) values('%1','%2',%3)"_s.arg(User)
               .arg(funcId)
               .arg(v.join(u',')));
}

// May 2024. Each kind has a void document (left out), one dated outside the
// period, one late on 31 May (counted), one with an empty zf (not void), and
// lines of the same goods with different remarks or saved names (summed once).
QStringList fixture()
{
    // Each list entry is one SQL statement and only a comma ends it: neighbouring literals without
    // one are joined into a single statement. Lines that must not count carry large quantities,
    // such as 100 on the void TH3 and 1000 on the June TH4, so one counted by mistake stands out
    // against a true total of 6.
    return {
        u"insert into wwl_gys_main(bm,mc) values('G1','甲厂'),('G2','乙厂')"_s,
        u"insert into wwl_bm(bmid,bm) values(1,'生产部'),(2,'装配部')"_s,
        u"insert into wabibiehehuilv(bbid,bbcnname,bbru) values(1,'人民币',1),(2,'美元',7)"_s,
        u"insert into wwl_main(bm,mcxh,gg,dw,leibie,ck,lb) values('P1','螺丝','M4','个','五金','A仓','A'),"
        "('P2','螺母','M4','个','五金','B仓','B')"_s,
        // purchase returns
        u"insert into wwl_thd_top(jhbh,rq,gy_bh,bbid,zf) values('TH1','2024-05-02','G1',1,'N'),"
        "('TH2','2024-05-31 18:00:00','G2',2,''),('TH3','2024-05-10','G1',1,'Y'),('TH4','2024-06-01','G1',1,'N')"_s,
        u"insert into wwl_thd_main(jhbh,bm,shl,jj,jj2,jj3,bz) values('TH1','P1',3,2,3,4,'甲'),"
        "('TH1','P1',2,1,1,1,'乙'),('TH2','P2',1,5,0,0,''),('TH3','P1',100,1,1,1,''),('TH4','P1',1000,1,1,1,'')"_s,
        // return-in and scrap registers: department, rate and names on the header
        u"insert into wwl_hairu_top(jhbh,rq,bm_bh,bm_name,bbcnname,bbru,zf) values"
        "('HH1','2024-05-03',1,'生产部','港币',2,'N'),('HH2','2024-05-05',2,'装配部','人民币',1,'Y')"_s,
        u"insert into wwl_hairu_main(jhbh,bm,mcxh,shl,jj,jj2,jj3) values('HH1','P1','螺丝',4,3,0,0),"
        "('HH1','P1','螺丝(旧名)',1,3,0,0),('HH2','P2','螺母',10,1,0,0)"_s,
        u"insert into wwl_cfd_top(jhbh,rq,bm_bh,bm_name,bbru,zf) values('CF1','2024-05-31 23:59:59',2,'装配部',1,'N'),"
        "('CF2','2024-04-30 23:59:59',2,'装配部',1,'N')"_s,
        u"insert into wwl_cfd_main(jhbh,bm,mcxh,shl,jj) values('CF1','P2','螺母',2,4),('CF2','P2','螺母',50,4)"_s,
        // outsourcing issue and receipt
        u"insert into wwl_chuku_top(jhbh,rq,gy_bh,gy_name,zf) values('CH1','2024-05-04','G1','甲厂','N'),"
        "('CH2','2024-05-06','G2','乙厂','N'),('CH3','2024-05-07','G1','甲厂','Y')"_s,
        u"insert into wwl_chuku_main(jhbh,bm,mcxh,shl,jj,bz) values('CH1','P1','螺丝',10,2,'x'),"
        "('CH1','P1','螺丝(旧名)',5,2,'y'),('CH2','P2','螺母',4,3,''),('CH3','P1','螺丝',99,1,'')"_s,
        u"insert into wwl_ruku_top(jhbh,rq,gy_bh,gy_name,zf,Falt) values('RK1','2024-05-08','G1','甲厂','N','T'),"
        "('RK2','2024-05-09','G2','乙厂','N','F')"_s,
        u"insert into wwl_ruku_main(jhbh,bm,shl,jj) values('RK1','P1',12,2),('RK2','P1',3,1)"_s,
        // orders and receipts
        u"insert into wwl_lld_top(jhbh,rq,gy_bh,bbid,zf) values('DD1','2024-05-02','G1',1,'N'),"
        "('DD2','2024-05-03','G2',1,'N'),('DD3','2024-05-04','G1',1,'Y')"_s,
        u"insert into wwl_lld_main(jhbh,bm,shl,jj,jj2,jj3,bz) values('DD1','P1',10,1,2,3,'a'),"
        "('DD1','P1',5,1,2,3,'b'),('DD2','P2',6,2,0,0,''),('DD3','P1',50,1,1,1,'')"_s,
        u"insert into wwl_jhd_top(jhbh,rq,gy_bh,bbid,zf) values('SH1','2024-05-05','G1',1,'N'),"
        "('SH2','2024-05-06','G2',1,'N'),('SH3','2024-05-31 10:00:00','G1',1,'')"_s,
        u"insert into wwl_jhd_main(jhbh,bm,shl,jj,jj2,jj3) values('SH1','P1',12,1,1,1),('SH2','P1',7,1,0,0),"
        "('SH3','P2',3,2,0,0)"_s,
        // plans and inquiries
        u"insert into wwl_xsd_top(jhbh,rq,gy_bh,zf) values('XD1','2024-05-02','G1','N'),('XD2','2024-05-03','G2','N')"_s,
        u"insert into wwl_xsd_main(jhbh,bm,shl,jj) values('XD1','P1',50,1),('XD2','P2',5,2)"_s,
        u"insert into wwl_xsthd_top(jhbh,rq,gy_bh,zf) values('XJ1','2024-05-04','G1','N')"_s,
        u"insert into wwl_xsthd_main(jhbh,bm,shl,jj) values('XJ1','P1',20,1.5)"_s,
        // product warehousing
        u"insert into wwl_jcd_top(jhbh,rq,bm_bh,bm_name,zf) values('JC1','2024-05-06',1,'生产部','N'),"
        "('JC2','2024-05-07',2,'装配部','N'),('JC3','2024-05-07',2,'装配部','Y')"_s,
        u"insert into wwl_jcd_main(jhbh,bm,shl,jj) values('JC1','P1',10,3),('JC2','P1',4,3),('JC2','P2',1,10),"
        "('JC3','P2',9,9)"_s,
        // a stocktake (the difference stored as counted less book) and its adjustments
        u"insert into wwl_pdzy_top(pddh,rq,pdr,zf,dzd,djd) values('PD1','2024-05-10','张三','N','DZ1','DJ1'),"
        "('PD2','2024-05-11','张三','Y','','')"_s,
        u"insert into wwl_pdzy_main(pddh,bm,mcxh,kushl,pdshl,cyshl,ck) values('PD1','P1','螺丝',10,8,-2,'A仓'),"
        "('PD1','P2','螺母',5,7,2,'B仓'),('PD2','P1','螺丝',100,90,-10,'A仓')"_s,
        u"insert into wwl_dzd_top(jhbh,rq,pddh,zf) values('DZ1','2024-05-12','PD1','N'),('DZ2','2024-05-12','PD2','Y')"_s,
        u"insert into wwl_dzd_main(jhbh,bm,shl) values('DZ1','P2',2),('DZ2','P2',9)"_s,
        u"insert into wwl_djd_top(jhbh,rq,pddh,zf) values('DJ1','2024-05-12','PD1','N'),('DJ2','2024-05-13','PD1','')"_s,
        u"insert into wwl_djd_main(jhbh,bm,shl) values('DJ1','P1',2),('DJ2','P1',1)"_s,
    };
}

// The footer of a column as a number. A field the grid does not have gives NaN and not 0, so a
// misspelt name fails the comparison even where the expected figure is 0.
double footer(TReportWindow &w, const QString &field)
{
    const int col = w.DBGridEh1->ColumnByField(field);
    return col < 0 ? qQNaN() : w.DBGridEh1->FooterValue(col).toDouble();
}

// Makes the window without a parent, so the caller owns it; the callers here put it into a
// unique_ptr straight away.
TReportWindow *create(const TReportConsts &c)
{
    return CreateMoreReportWindow(c, nullptr);
}

} // namespace

// Each test gets a fresh program with the same fixture. The usual path is open() for a window set
// to May 2024, BitBtn1Click() to run its statement, then checks on ResultSet(), the grid footers
// and, for prints, the jobs caught by the output hook. Results and view state can outlive a
// window, so init() and cleanup() also reset what is held outside the program object.
class TestReportsMore : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestProgram> p;
    // Collects the messages the program shows, so a test can read their text or confirm that a run
    // gave none.
    std::unique_ptr<TMessageRecorder> msgs;

    // The number must belong to a registered report, because the descriptor is used without a null
    // check. The window is shown before the dates are set, so May replaces whatever period it
    // opened with. The statement is not run here; the caller does that, and can set filters first.
    std::unique_ptr<TReportWindow> open(int funcId)
    {
        std::unique_ptr<TReportWindow> w(create(*FindReportConsts(funcId)));
        w->resize(1024, 600);
        w->show();
        w->DateTimePicker1->setDate(QDate(2024, 5, 1));
        w->DateTimePicker2->setDate(QDate(2024, 5, 31));
        return w;
    }

private slots:
    // QtTest calls this before each test function and before each data row. View states are
    // cleared first because a report can keep its last result after its window closes, as
    // reopenedStocktakeStartsEmpty shows; otherwise one row's result could reach the next. All
    // members get full rights, and tests that need fewer replace the row afterwards.
    void init()
    {
        ResetReportViewStates();
        p = std::make_unique<TTestProgram>();
        p->DataModule();
        p->Seed(fixture());
        msgs = std::make_unique<TMessageRecorder>();
        LoginState().LoginUserCode = User;
        LoginState().LoginUserName = u"测试员"_s;
        LoginState().LoginDate = u"2024-05-20"_s;
        for (const TReportConsts *c : MoreReportMembers())
            grant(*p, c->FuncId);
    }

    // Runs even when a test stops early on a failed check. The hook must go, because the hooks set
    // below hold references to local variables of a test that has ended. Resetting the program is
    // harmless where a test has already released it.
    void cleanup()
    {
        SetReportOutputHook({});
        msgs.reset();
        p.reset();
    }

    // Every member over the fixture, May 2024: rows, a quantity footer and an
    // amount footer ("" where the member has none), worked out by hand.
    void figures_data()
    {
        // The amounts are price times quantity times the header's rate where there is one. For
        // 7001 that is (3×2 + 2×1)×1 + (1×5)×7 = 8 + 35 = 43, so a report that ignored the rate
        // would show 13.
        QTest::addColumn<int>("funcId");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("qtyField");
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("amountField");
        QTest::addColumn<double>("amount");
        // TH1 3×2 + 2×1 at rate 1, TH2 (zf empty, late on 31 May) 1×5 at rate 7
        QTest::newRow("7001 return lines") << 7001 << 3 << "shl" << 6.0 << "HJje" << 43.0;
        // HH1 4×3 + 1×3 at the saved rate 2; HH2 void
        QTest::newRow("7101 return-in lines") << 7101 << 2 << "shl" << 5.0 << "HJje" << 30.0;
        // CF1 at 23:59:59 of 31 May; CF2 in April
        QTest::newRow("7150 scrap lines") << 7150 << 1 << "shl" << 2.0 << "HJje" << 8.0;
        // 10×2 + 5×2 from CH1 and 4×3 from CH2 make 42. The two CH1 lines stay separate rows
        // although they are the same goods.
        QTest::newRow("7050 issue lines") << 7050 << 3 << "shl" << 19.0 << "jejs" << 42.0;
        // RK1 gives 12×2 = 24 and RK2 3×1 = 3. RK2 counts in this list of lines but not in 7052,
        // where its pair of goods and processor was not issued.
        QTest::newRow("7051 receipt lines") << 7051 << 2 << "shl" << 15.0 << "jejs" << 27.0;
        // (P1,G1) issued 15/30 received 12/24; (P2,G2) 4/12, nothing back; RK2's pair was never issued
        QTest::newRow("7052 issued") << 7052 << 2 << "JNShl" << 19.0 << "JNje" << 42.0;
        QTest::newRow("7052 received") << 7052 << 2 << "TNShl" << 12.0 << "TNje" << 24.0;
        // Issued less received: 19 - 12 = 7 pieces and 42 - 24 = 18 in value. The pair with
        // nothing received contributes its whole 4 and 12.
        QTest::newRow("7052 still out") << 7052 << 2 << "HJShl" << 7.0 << "HJJe" << 18.0;
        // DD1 10+5 of P1 at 1/2/3, DD2 6 of P2 at 2; DD3 void
        QTest::newRow("7034 ordered per goods") << 7034 << 2 << "JNShl" << 21.0 << "JNje" << 27.0;
        // The second price is 2 on DD1's 15 pieces and 0 on DD2, hence 30; the row tells apart a
        // report that summed the first price again, which gives 27.
        QTest::newRow("7034 second amount") << 7034 << 2 << "JNShl" << 21.0 << "JNje2" << 30.0;
        QTest::newRow("7083 ordered per pair") << 7083 << 2 << "DNShl" << 21.0 << "DNje" << 27.0;
        QTest::newRow("7084 order lines") << 7084 << 3 << "shl" << 21.0 << "Jje" << 27.0;
        // Third price: 15×3 = 45, with nothing from DD2. Rows are grouped by supplier, so DD1's
        // two lines become one.
        QTest::newRow("7085 ordered per supplier") << 7085 << 2 << "JNShl" << 21.0 << "JNje3" << 45.0;
        // TH1's two lines of P1 with different remarks sum to one row
        QTest::newRow("7063 returned per goods") << 7063 << 2 << "JNShl" << 6.0 << "JNje" << 13.0;
        // SH1 12, SH2 7 and SH3 3 pieces, worth 12 + 7 + 6. SH3 has an empty zf and a time on the
        // last day, and has to count all the same.
        QTest::newRow("7003 receipt lines") << 7003 << 3 << "shl" << 22.0 << "Jje" << 25.0;
        // P1 planned 50/50, inquired 20/30; P2 planned 5/10
        QTest::newRow("7033 planned") << 7033 << 2 << "JNShl" << 55.0 << "JNje" << 60.0;
        // Planned less inquired: 55 - 20 = 35 pieces, 60 - 30 = 30 in value. P2 has no inquiry and
        // must still count with its full 5 and 10.
        QTest::newRow("7033 net") << 7033 << 2 << "HJShl" << 35.0 << "HJJe" << 30.0;
        // (P1,生产部) 10/30, (P1,装配部) 4/12, (P2,装配部) 1/10; JC3 void
        QTest::newRow("7081 per goods and department") << 7081 << 3 << "JNShl" << 15.0 << "JNje" << 52.0;
        // P1's two departments fall together here, 14 pieces for 42, leaving two rows where 7081
        // has three; the totals must not move.
        QTest::newRow("7082 per goods") << 7082 << 2 << "JNShl" << 15.0 << "JNje" << 52.0;
        QTest::newRow("7005 received per goods") << 7005 << 2 << "JNShl" << 22.0 << "JNje" << 25.0;
        // Book quantities 10 + 5; the void stocktake's 100 is left out. An empty amount field
        // tells figures() to skip that footer.
        QTest::newRow("300602 stocktake lines") << 300602 << 2 << "kushl" << 15.0 << "" << 0.0;
        QTest::newRow("300701 increase adjustments") << 300701 << 1 << "shl" << 2.0 << "" << 0.0;
    }
    void figures()
    {
        QFETCH(int, funcId);
        QFETCH(int, rows);
        QFETCH(QString, qtyField);
        QFETCH(double, qty);
        QFETCH(QString, amountField);
        QFETCH(double, amount);
        auto w = open(funcId);
        // Attached before the statement runs, so it sees the model signals while the result loads
        // and while the grid is sorted. Declared after the window, it is also destroyed before the
        // result set it watches.
        QAbstractItemModelTester check(w->ResultSet(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Statistics start at the partner's "..." or, without a partner box, at 显示数据.
        if (!w->Consts().IsDetail())
            QCOMPARE(w->focusWidget(), w->Consts().Party ? w->BitBtn4 : w->BitBtn1);
        QVERIFY(w->BitBtn1Click());
        QCOMPARE(w->ResultSet()->RecordCount(), rows);
        // A title click marks its column; the stocktake and adjustment reports keep the rows' order.
        const int qtyCol = w->DBGridEh1->ColumnByField(qtyField);
        // The click is sent as the header's own signal, with the grid column translated into the
        // header's section by ModelColumn. After two clicks the marker must be smUp in all
        // reports, whether or not the rows were really sorted.
        for (int i = 0; i < 2; ++i)
            emit w->DBGridEh1->horizontalHeader()->sectionClicked(w->DBGridEh1->ModelColumn(qtyCol));
        QCOMPARE(w->DBGridEh1->SortMarker(qtyCol), TSortMarker::smUp);
        QCOMPARE(w->DBGridEh1->HasOption(goSortLocal), !qobject_cast<TStocktakeReportWindow *>(w.get()));
        if (qobject_cast<TStocktakeReportWindow *>(w.get()))
            for (int r = 0; r < rows; ++r)
                QCOMPARE(w->DBGridEh1->SourceRow(r), r);
        // The footers are read after the sorting, so the sums must not depend on the order of the
        // rows.
        QCOMPARE(footer(*w, qtyField), qty);
        if (!amountField.isEmpty())
            QCOMPARE(footer(*w, amountField), amount);
        // Dates as a clerk reads them, never the statement's date literals.
        QCOMPARE(w->StatusPanel1->text(), u"从 2024/05/01 到 2024/05/31 这个时间内总共找到的数据：%1条"_s.arg(rows));
        QVERIFY(w->BitBtn5->isEnabled() && w->BitBtn2->isEnabled());
        // The export writes the grid under its titles.
        const QString file = p->Dir() + u"export.csv"_s;
        QString error;
        QVERIFY2(w->DBGridEh1->ExportToFile(file, TExportFormat::Csv, false, &error), qPrintable(error));
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(csv.readAll());
        QVERIFY(text.contains(w->DBGridEh1->Column(w->DBGridEh1->ColumnByField(qtyField)).Title));
        // Counts line breaks in place of parsing the file, which works as long as no cell contains
        // one and the last line is ended too. For 7001 that is 3 rows + 2 = 5.
        QCOMPARE(text.count(u'\n'), rows + 2);   // titles, the rows, the footer
        QVERIFY(msgs->Messages().isEmpty());
        // Only when the variable is set, a picture of each window is stored under its function
        // number, such as 7001.png. The result of the save is not checked, so a missing folder
        // does not fail the test.
        if (const QString dir = qEnvironmentVariable("ZUVO_SCREENSHOT_DIR"); !dir.isEmpty())
            w->grab().save(dir + u'/' + QString::number(funcId) + u".png"_s);
    }

    // Single rows whose figures the footers do not show.
    void rowFigures_data()
    {
        // A key must pick exactly one row, so it is chosen per report: mostly by goods, or by an
        // amount where goods repeat.
        QTest::addColumn<int>("funcId");
        QTest::addColumn<QString>("key");     // field=value that picks the row
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("7052 pair never received: empty received, all still out")
            << 7052 << "bm=P2" << "TNShl" << QVariant();
        // Issued 10 + 5, received 12, leaving 3 for P1 with its processor.
        QTest::newRow("7052 pair still out") << 7052 << "bm=P1" << "HJShl" << QVariant(3.0);
        // Goods and supplier are matched together. P1 was ordered at 15 from G1 and 12 came from
        // G1, leaving 3; the 7 pieces of P1 from G2 belong to another pair and must not lower it.
        QTest::newRow("7083 ordered less received") << 7083 << "bm=P1" << "HJShl" << QVariant(3.0);
        // P2 was ordered from G2, but the 3 pieces received came from G1, so the order of 6 is
        // still fully open.
        QTest::newRow("7083 not received") << 7083 << "bm=P2" << "HJShl" << QVariant(6.0);
        QTest::newRow("7083 supplier by name") << 7083 << "bm=P2" << "MName" << QVariant(u"乙厂"_s);
        // Value 50×1 planned less 20×1.5 inquired leaves 20.
        QTest::newRow("7033 planned less inquired") << 7033 << "bm=P1" << "HJJe" << QVariant(20.0);
        // P1 stands in two rows of this report, one per department, so bm=P1 would find two. The
        // amount 30 belongs to 生产部 alone.
        QTest::newRow("7081 department by name") << 7081 << "JNje=30" << "MName" << QVariant(u"生产部"_s);
        QTest::newRow("7082 goods from the list") << 7082 << "bm=P2" << "hpck" << QVariant(u"B仓"_s);
        // The stored difference (counted less book), not book less counted.
        QTest::newRow("300602 shortage keeps its stored sign") << 300602 << "bm=P1" << "cyshl" << QVariant(-2.0);
        QTest::newRow("300602 surplus") << 300602 << "bm=P2" << "cyshl" << QVariant(2.0);
        QTest::newRow("300602 warehouse of the line") << 300602 << "bm=P2" << "Mck" << QVariant(u"B仓"_s);
        QTest::newRow("7051 completion flag for the print") << 7051 << "jhbh=RK1" << "Falt" << QVariant(u"T"_s);
    }
    // Runs the report, finds the row named by key and compares one field, as null, number or text
    // depending on the type of the expected value.
    void rowFigures()
    {
        QFETCH(int, funcId);
        QFETCH(QString, key);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        auto w = open(funcId);
        QVERIFY(w->BitBtn1Click());
        const QString keyField = key.section(u'=', 0, 0), keyValue = key.section(u'=', 1);
        TDataSet *ds = w->ResultSet();
        int found = 0;
        // Walks all rows and does not stop at the first match, so an ambiguous key is noticed
        // through the count.
        for (int r = 0; r < ds->RecordCount(); ++r) {
            if (ds->Value(r, keyField).toString() != keyValue)
                continue;
            ++found;
            const QVariant got = ds->Value(r, field);
            // An invalid QVariant in the data stands for a null field. Zero would not do: a pair
            // with nothing received has to show an empty cell.
            if (!value.isValid())
                QVERIFY2(got.isNull(), qPrintable(got.toString()));
            else if (value.typeId() == QMetaType::Double)
                QCOMPARE(got.toDouble(), value.toDouble());
            else
                QCOMPARE(got.toString(), value.toString());
        }
        // Without this a key that matched no row would pass, since the comparisons in the loop
        // would not have run.
        QCOMPARE(found, 1);
    }

    // Partner filters and the void box on the new members.
    void filters_data()
    {
        // The quantity is that of the first column with the role Qty, whatever its field, so for
        // 7052 it is the issued and for 300602 the book quantity.
        QTest::addColumn<int>("funcId");
        QTest::addColumn<QString>("name");   // typed into the partner box
        QTest::addColumn<bool>("voidListed");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("qty");   // the first quantity column's footer
        QTest::newRow("7001 one supplier") << 7001 << "甲厂" << false << 2 << 5.0;
        // TH3 adds its 100 to the 6 and makes a fourth row; TH4 stays out even so, because it lies
        // in June.
        QTest::newRow("7001 void listed") << 7001 << "" << true << 4 << 106.0;
        // The department's only document, HH2, is void, so the result is empty, yet the run itself
        // still succeeds and the footer reads 0.
        QTest::newRow("7101 one department") << 7101 << "装配部" << false << 0 << 0.0;
        QTest::newRow("7101 void listed") << 7101 << "装配部" << true << 1 << 10.0;
        QTest::newRow("7050 one processor") << 7050 << "乙厂" << false << 1 << 4.0;
        QTest::newRow("7052 one processor") << 7052 << "甲厂" << false << 1 << 15.0;
        QTest::newRow("7083 one supplier") << 7083 << "乙厂" << false << 1 << 6.0;
        // This department put in 4 of P1 and 1 of P2; the 10 of P1 from the other department must
        // not be added to its row.
        QTest::newRow("7081 one department") << 7081 << "装配部" << false << 2 << 5.0;
        QTest::newRow("300602 void listed") << 300602 << "" << true << 3 << 115.0;
        // The quantity stays 6 even though the row asks for void documents; TH3 would have made it
        // 106.
        QTest::newRow("7063 statistics never count void") << 7063 << "" << true << 2 << 6.0;
    }
    void filters()
    {
        QFETCH(int, funcId);
        QFETCH(QString, name);
        QFETCH(bool, voidListed);
        QFETCH(int, rows);
        QFETCH(double, qty);
        auto w = open(funcId);
        if (!name.isEmpty())
            w->Edit1->setText(name);
        // The box is clicked only where the report shows one. isVisible() needs the window on
        // screen, which open() has seen to.
        if (voidListed && w->CheckBoxShenHe->isVisible())
            w->CheckBoxShenHe->click();
        QVERIFY(w->BitBtn1Click());
        QCOMPARE(w->ResultSet()->RecordCount(), rows);
        int qtyCol = -1;
        // Stops at the first match. Column numbers of the grid and of the descriptor's Columns
        // array have to agree, here and in descriptors().
        for (int col = 0; col < w->DBGridEh1->ColumnCount() && qtyCol < 0; ++col)
            if (w->Consts().Columns[col].Role == TColRole::Qty)
                qtyCol = col;
        QCOMPARE(w->DBGridEh1->FooterValue(qtyCol).toDouble(), qty);
    }

    // The descriptors: a menu item with the function ID, no price summed,
    // no value pasted into a statement, every window of the right class.
    void descriptors()
    {
        // Checks the descriptors against each other, the menu and the windows they produce,
        // without running any statement. The set of class names shows up duplicates, and looking a
        // name up must lead back to the very same descriptor.
        QSet<QString> classes;
        for (const TReportConsts *c : MoreReportMembers()) {
            const QString name = QLatin1String(c->ClassName);
            QVERIFY2(!classes.contains(name) && FindReportConsts(name) == c, qPrintable(name));
            classes << name;
            // Target and function ID must match in the same menu entry; a window opened under
            // another report's number would be governed by the wrong rights.
            bool menuItem = false;
            for (const TMenuItemDef &def : MainMenuTable())
                menuItem = menuItem || (QLatin1String(def.target) == name && def.funcId == c->FuncId);
            QVERIFY2(menuItem, qPrintable(name));
            // FindReportConsts also looks up by number, so the numbers must be distinct across
            // both groups of reports.
            for (const TReportConsts *old : ReportMembers())
                QVERIFY(old->FuncId != c->FuncId);
            QVERIFY(!c->Statement.contains(u'\''));
            std::unique_ptr<TReportWindow> w(create(*c));
            TReportWindow *rw = w.get();
            // Adding up unit prices or rates gives a figure with no meaning: two lines at 3 and 2
            // are not goods at 5. Such a column may have a footer of another kind, but not a sum.
            for (int col = 0; col < rw->DBGridEh1->ColumnCount(); ++col) {
                const TReportColumn &rc = c->Columns[col];
                if (rc.Role == TColRole::Price || rc.Role == TColRole::Rate)
                    QVERIFY2(rw->DBGridEh1->Column(col).Footer().ValueType != TFooterValueType::fvtSum,
                             qPrintable(name + u' ' + QLatin1String(rc.Field)));
            }
        }
        // The count is fixed on purpose: a member added or dropped has to be noticed here, and
        // figures_data, which names eighteen different function IDs, has to follow.
        QCOMPARE(classes.size(), 18);
        std::unique_ptr<TReportWindow> adjust(create(*FindReportConsts(300701)));
        QVERIFY(qobject_cast<TAdjustReportWindow *>(adjust.get()));
    }

    // The adjustment report: the kind is chosen with the mouse, retitles the
    // grid, empties it; a kind unticked again is refused at 显示数据.
    void adjustmentKinds()
    {
        // open() hands over a base pointer, so ownership is released and taken up again after the
        // cast. A window of the wrong class would give null and stop at the next check.
        std::unique_ptr<TAdjustReportWindow> w(qobject_cast<TAdjustReportWindow *>(open(300701).release()));
        QVERIFY(w);
        QCOMPARE(AdjustReportType(), 1);
        QVERIFY(w->CheckBox1->isChecked() && !w->CheckBox2->isChecked());
        QCOMPARE(w->DBGridEh1->Column(1).Title, u"调增单号"_s);
        QVERIFY(w->BitBtn1Click());
        QCOMPARE(w->ResultSet()->RecordCount(), 1);

        // A real mouse click, because the mouse and not the change of the tick drives the switch.
        // The result is closed with it, or increase rows would stand under the titles of the
        // decrease report.
        QTest::mouseClick(w->CheckBox2, Qt::LeftButton);
        QCOMPARE(AdjustReportType(), 2);
        QVERIFY(!w->CheckBox1->isChecked() && w->CheckBox2->isChecked());
        QVERIFY(!w->ResultSet()->Active());
        QCOMPARE(w->DBGridEh1->Column(1).Title, u"调减单号"_s);
        QCOMPARE(w->DBGridEh1->Column(2).Title, u"调减日期"_s);
        // DJ1 2 and DJ2 (empty zf) 1
        QVERIFY(w->BitBtn1Click());
        QCOMPARE(w->ResultSet()->RecordCount(), 2);
        QCOMPARE(footer(*w, u"shl"_s), 3.0);

        // The keyboard ticks a box and changes nothing else.
        w->CheckBox1->setFocus();
        // Both boxes are now ticked while the report type is still 2 and the result is open, so
        // the type cannot be read off the boxes alone.
        QTest::keyClick(w->CheckBox1, Qt::Key_Space);
        QVERIFY(w->CheckBox1->isChecked() && w->CheckBox2->isChecked());
        QCOMPARE(AdjustReportType(), 2);
        QVERIFY(w->ResultSet()->Active());

        // Both unticked: refused, the result stays.
        QTest::mouseClick(w->CheckBox2, Qt::LeftButton);   // closes, unticks the other, toggles itself off
        QVERIFY(!w->CheckBox1->isChecked() && !w->CheckBox2->isChecked());
        const QString status = w->StatusPanel1->text();
        // The refusal gives exactly one message and leaves the status line as it was, so the count
        // shown still fits the rows on screen.
        QVERIFY(!w->BitBtn1Click());
        QCOMPARE(msgs->Texts(), QStringList{NoReportTypeText});
        QCOMPARE(w->StatusPanel1->text(), status);
        // Destroyed here and not at the end of the function, because the next check needs the
        // window gone: the report type is held outside it and has to return to 0.
        w.reset();
        QCOMPARE(AdjustReportType(), 0);
    }

    // The stocktake and adjustment results end with their window.
    void reopenedStocktakeStartsEmpty()
    {
        {
            // The inner block ends the first window before the second is opened; with both alive
            // the test would say nothing about reopening.
            auto w = open(300602);
            QVERIFY(w->BitBtn1Click());
        }
        auto w = open(300602);
        QVERIFY(!w->ResultSet()->Active());
        QVERIFY(w->BitBtn5->isEnabled());   // export and print stay enabled for the run
        // Another member keeps its last result.
        {
            auto s = open(7052);
            QVERIFY(s->BitBtn1Click());
        }
        // No statement is run here: the two rows come from the earlier window's result. The
        // temporary window lives until the end of this statement, long enough for the count to be
        // read.
        QCOMPARE(open(7052)->ResultSet()->RecordCount(), 2);
    }

    // Documents saved by the program's own save: the outsourcing figures follow.
    void figuresOfSavedDocuments()
    {
        // Saves a one-line document of goods P2 through SaveStockDoc, varying only kind, number,
        // party, quantity and price. The reason for a failed save is printed, since the caller
        // sees only true or false.
        auto save = [](const TStockDocConsts &k, const QString &no, const QString &party, double qty, double price) {
            TStockDocInput in;
            in.no = no;
            in.header = {{u"rq"_s, u"2024-05-20"_s}, {u"gy_bh"_s, party}, {u"gy_name"_s, u"甲厂"_s},
                         {u"ck"_s, u"A仓"_s}, {u"jbr"_s, u"张三"_s}};
            in.lines = {{{u"bm"_s, u"P2"_s}, {u"mcxh"_s, u"螺母"_s}, {u"shl"_s, qty}, {u"jj"_s, price}}};
            const TSaveResult r = SaveStockDoc(k, in);
            if (!r)
                qWarning("%s", qPrintable(r.reason));
            return bool(r);
        };
        QVERIFY(save(StockDocs::Chuku, u"CH24050001"_s, u"G1"_s, 8, 2.5));
        QVERIFY(save(StockDocs::Ruku, u"RK24050001"_s, u"G1"_s, 3, 2.5));
        auto w = open(7052);
        QVERIFY(w->BitBtn1Click());
        // The fixture has two pairs; P2 issued to G1 is a pair not seen before and becomes the
        // third row. The new receipt joins that same pair and adds no row.
        QCOMPARE(w->ResultSet()->RecordCount(), 3);
        // 19 + 8 = 27 issued, 42 + 8×2.5 = 62 in value, and 7 + (8 - 3) = 12 still out. For the
        // lines of 7051 the new receipt adds 3×2.5 = 7.5 to the 27.
        QCOMPARE(footer(*w, u"JNShl"_s), 27.0);
        QCOMPARE(footer(*w, u"JNje"_s), 62.0);
        QCOMPARE(footer(*w, u"HJShl"_s), 12.0);
        auto d = open(7051);
        QVERIFY(d->BitBtn1Click());
        QCOMPARE(d->ResultSet()->RecordCount(), 3);
        QCOMPARE(footer(*d, u"jejs"_s), 34.5);
        // A return-in: department, currency and rate on the header.
        TStockDocInput in;
        in.no = u"HH24050001"_s;
        in.header = {{u"rq"_s, u"2024-05-31"_s}, {u"bm_bh"_s, 1}, {u"bm_name"_s, u"生产部"_s}, {u"bbid"_s, 2},
                     {u"bbcnname"_s, u"美元"_s}, {u"bbru"_s, 7}, {u"jbr"_s, u"张三"_s}};
        in.lines = {{{u"bm"_s, u"P2"_s}, {u"mcxh"_s, u"螺母"_s}, {u"shl"_s, 3}, {u"jj"_s, 4}, {u"zk"_s, 100}}};
        QVERIFY(SaveStockDoc(StockDocs::Hairu, in).IsDone());
        auto h = open(7101);
        // The filter keeps HH1's two lines and the saved one. Quantity is 5 + 3, and the amount is
        // HH1's 30 plus 3×4 at the saved rate 7, together 114, so each document has to use the
        // rate on its own header.
        h->Edit1->setText(u"生产部"_s);
        QVERIFY(h->BitBtn1Click());
        QCOMPARE(h->ResultSet()->RecordCount(), 3);
        QCOMPARE(footer(*h, u"shl"_s), 8.0);
        QCOMPARE(footer(*h, u"HJje"_s), 30.0 + 7 * 4 * 3);
    }

    // A purchase chain saved by the posting engine the windows use: an order,
    // a receipt transferred from it and a return of that receipt.
    void figuresOfSavedPurchaseChain_data()
    {
        // In this chain G1 and G2 are goods codes, not suppliers as in the fixture; the only
        // supplier is S001. That is why 7085, grouped by supplier, has one row while 7034 has two.
        QTest::addColumn<int>("funcId");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("qtyField");
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("amountField");
        QTest::addColumn<double>("amount");
        // order G1 10 and G2 4 at 1.5 / 2.5 / 3.5; receipt G1 6; return G1 2
        QTest::newRow("7083 ordered") << 7083 << 2 << "DNShl" << 14.0 << "DNje" << 21.0;
        // The third price: 14×3.5 = 49. The rows vary which of the three amounts they read, so
        // prices stored in the wrong column would show.
        QTest::newRow("7084 order lines") << 7084 << 2 << "shl" << 14.0 << "Jje3" << 49.0;
        QTest::newRow("7085 per supplier") << 7085 << 1 << "JNShl" << 14.0 << "JNje2" << 35.0;
        QTest::newRow("7034 per goods") << 7034 << 2 << "JNShl" << 14.0 << "JNje" << 21.0;
        QTest::newRow("7003 receipt lines") << 7003 << 1 << "shl" << 6.0 << "Jje" << 9.0;
        QTest::newRow("7005 received per goods") << 7005 << 1 << "JNShl" << 6.0 << "JNje" << 9.0;
        // Priced as the order was: 2×1.5 = 3, two steps after the price was entered.
        QTest::newRow("7063 returned per goods") << 7063 << 1 << "JNShl" << 2.0 << "JNje" << 3.0;
        QTest::newRow("7001 return lines") << 7001 << 1 << "shl" << 2.0 << "HJje" << 3.0;
    }
    void figuresOfSavedPurchaseChain()
    {
        QFETCH(int, funcId);
        QFETCH(int, rows);
        QFETCH(QString, qtyField);
        QFETCH(double, qty);
        QFETCH(QString, amountField);
        QFETCH(double, amount);
        // The chain brings a program of its own, so the one from init() is released first. Fixture
        // and rights go with it, which is why supplier, currency and the right for this report are
        // set up again below.
        p.reset();
        TChain chain;
        chain.Program().Seed({u"insert into wwl_gys_main(bm,mc) values('S001','甲厂')"_s,
                              u"insert into wabibiehehuilv(bbid,bbcnname,bbru) values(1,'人民币',1)"_s});
        grant(chain.Program(), funcId);
        using K = TPurchaseDocKind;
        QCOMPARE(chain.Add(u"O"_s, K::Order, QDate(2024, 5, 2), {{u"G1"_s, 10, {}}, {u"G2"_s, 4, {}}}), 0);
        QCOMPARE(chain.Add(u"R"_s, K::Receipt, QDate(2024, 5, 31), {{u"G1"_s, 6, u"O"_s, 1}}, u"O"_s), 0);
        QCOMPARE(chain.Add(u"T"_s, K::Return, QDate(2024, 5, 31), {{u"G1"_s, 2, u"R"_s, 1}}, u"R"_s), 0);
        auto w = open(funcId);
        QVERIFY(w->BitBtn1Click());
        QCOMPARE(w->ResultSet()->RecordCount(), rows);
        QCOMPARE(footer(*w, qtyField), qty);
        QCOMPARE(footer(*w, amountField), amount);
    }

    // Rights: without prices no price column and no priced print; the unpriced
    // print still runs.
    void rightsDecidePrices()
    {
        // Replaces the full rights from init() before the window is opened. Only the eighth letter
        // differs; JE, the ninth, stays Y, which is why the amount column remains visible while
        // the price column goes.
        grant(*p, 7084, u"YYYYYYYNYY"_s);   // JJ 'N'
        int jobs = 0;
        // The hook takes the place of real output and reports success. As it is called only for a
        // print that gets that far, a count of 1 shows that the refused priced print produced
        // nothing.
        SetReportOutputHook([&jobs](const Report::Job &) { ++jobs; return true; });
        auto w = open(7084);
        QVERIFY(w->BitBtn1Click());
        QVERIFY(!w->DBGridEh1->ColumnShown(w->DBGridEh1->ColumnByField(u"jj"_s)));
        QVERIFY(w->DBGridEh1->ColumnShown(w->DBGridEh1->ColumnByField(u"Jje"_s)));
        QVERIFY(!w->PrintRoute(TPrintRoute::Priced));
        QVERIFY(w->PrintRoute(TPrintRoute::Unpriced));
        QCOMPARE(jobs, 1);
    }

    // The shipped templates: priced and unpriced print of each member, as PDF.
    void shippedTemplates_data()
    {
        // One data row per member, named after its class, so a failure tells which report's
        // template is at fault.
        QTest::addColumn<int>("funcId");
        for (const TReportConsts *c : MoreReportMembers())
            QTest::newRow(c->ClassName) << c->FuncId;
    }
    void shippedTemplates()
    {
        QFETCH(int, funcId);
        const TReportConsts &c = *FindReportConsts(funcId);
        QList<Report::Job> jobs;
        SetReportOutputHook([&jobs](const Report::Job &j) { jobs << j; return true; });
        // ZUVO_SOURCE_DIR has to point at the source tree; without it the path starts at the root
        // and the copy below fails with the template's name.
        const QString source = qEnvironmentVariable("ZUVO_SOURCE_DIR") + u"/runtime/Report/"_s;
        // A descriptor without a priced template name falls back to its number, so 7001 prints
        // from 7001.rls, and its unpriced print from 700101.rls. 300701 has a name of its own.
        const QString priced = *c.PricedTemplate ? QString::fromUtf8(c.PricedTemplate) : QString::number(funcId) + u".rls"_s;
        // The folder has to exist first, as QFile::copy does not create it.
        QDir().mkpath(p->Dir() + u"Report"_s);
        for (const QString &f : {priced, QString::number(funcId) + u"01.rls"_s})
            QVERIFY2(QFile::copy(source + f, p->Dir() + u"Report/"_s + f), qPrintable(f));
        auto w = open(funcId);
        QVERIFY(w->BitBtn1Click());
        QVERIFY(w->PrintRoute(TPrintRoute::Priced));
        QVERIFY(w->PrintRoute(TPrintRoute::Unpriced));
        QCOMPARE(jobs.size(), 2);
        // Both prints are checked alike for template, title and period. They arrive in the order
        // they were asked for, so the last job is the unpriced one examined further down.
        for (const Report::Job &j : jobs) {
            QVERIFY(j.templateFound);
            const QString text = j.document.PlainText();
            QVERIFY2(text.contains(c.TitleText()), qPrintable(text.left(200)));
            QVERIFY(text.contains(u"2024/05/01 至 2024/05/31"_s));
            QVERIFY2(!text.contains(u"(ID."_s), qPrintable(text));   // the title alone, no function number
        }
        const QString unpriced = jobs.last().document.PlainText();
        QVERIFY(!unpriced.contains(u"单价"_s) && !unpriced.contains(u"金额"_s));
        const QString keep = qEnvironmentVariable("ZUVO_REPORT_PDF_DIR");
        // Without the variable the PDF goes into the program's own folder; with it the file is
        // kept for viewing under the function number.
        const QString pdf = (keep.isEmpty() ? p->Dir() : keep + u'/') + QString::number(funcId) + u".pdf"_s;
        // Done before the input is built, because QueryPrintComp is passed on as its second data
        // set.
        OpenPrintComp();
        // Data sets and aliases are matched by position: the result comes first in both lists and
        // the company data second. Swapping only one list would bind the template's fields to the
        // wrong set.
        const Report::Input input = MakeReportInput(p->Dir() + u"Report/"_s + priced,
                                                    {w->ResultSet(), fm_data->QueryPrintComp},
                                                    {c.ResultAlias(), c.CompanyAlias()},
                                                    {u"period=2024/05/01 至 2024/05/31"_s, u"party=全部"_s}, w.get());
        QString error;
        QVERIFY2(Report::RenderToPdf(p->Dir() + u"Report/"_s + priced, input, pdf, nullptr, &error), qPrintable(error));
        // A lower bound that an empty or broken file would miss; the text itself has been checked
        // on the jobs above.
        QVERIFY(QFileInfo(pdf).size() > 1000);
        if (!keep.isEmpty()) {   // the print without prices too, to look at
            const QString plain = p->Dir() + u"Report/"_s + QString::number(funcId) + u"01.rls"_s;
            QVERIFY(Report::RenderToPdf(plain, MakeReportInput(plain, {w->ResultSet(), fm_data->QueryPrintComp},
                                                               {c.ResultAlias(), c.CompanyAlias()},
                                                               {u"period=2024/05/01 至 2024/05/31"_s}, w.get()),
                                        keep + u'/' + QString::number(funcId) + u"01.pdf"_s, nullptr, &error));
        }
        QVERIFY(msgs->Messages().isEmpty());
    }

    // The adjustment report's priced print has a name of its own: the increase
    // adjustment's unpriced print 300701.rls is another template.
    void adjustmentPricedTemplateName()
    {
        // By the default rule the priced name would be 300701.rls, the same as the increase
        // adjustment's 3007 followed by 01, and the two prints would share one template. The
        // descriptor therefore has to name its own.
        const TReportConsts &c = *FindReportConsts(300701);
        QCOMPARE(QString::fromUtf8(c.PricedTemplate), u"300701P.rls"_s);
        QVERIFY(QFileInfo(UnpricedTemplateName(3007)).fileName() != QString::fromUtf8(c.PricedTemplate));
        QList<Report::Job> jobs;
        SetReportOutputHook([&jobs](const Report::Job &j) { jobs << j; return true; });
        auto w = open(300701);
        QVERIFY(w->BitBtn1Click());
        QVERIFY(w->PrintRoute(TPrintRoute::Priced));
        // Only the path chosen for the print is checked. No template was copied for this test, so
        // the job is looked at for its name and not its content.
        QCOMPARE(QFileInfo(jobs.first().templatePath).fileName(), u"300701P.rls"_s);
    }

    // Each menu item opens its window through the view-right gate.
    void menuOpensThroughTheGate()
    {
        TWFmmain main;
        main.resize(1100, 800);
        main.show();
        // The first letter is DSP, the right to view. It is taken away after the main window is
        // already shown, so the refusal has to come from the check made at the click.
        grant(*p, 7052, u"NYYYYYYYYY"_s);
        // The click itself succeeds, since the item exists; the refusal shows in the missing
        // window and the message.
        QVERIFY(ClickMenuItem(u"ZuvoH0503"_s));
        QVERIFY(!FormInstance(u"Tw_chuku_ruku_tjb"_s));
        QCOMPARE(msgs->Texts().last(), u" 对不起，您没有查看权限，请联系管理员，谢谢！"_s);
        // Gives the right back, because the loop below opens this report along with the others.
        grant(*p, 7052);
        for (const TReportConsts *c : MoreReportMembers()) {
            QString item;
            // The menu table is searched by window class to get the item's name, so each report is
            // opened the way a user would reach it and not by its number.
            for (const TMenuItemDef &d : MainMenuTable())
                if (QLatin1String(d.target) == QLatin1String(c->ClassName))
                    item = QString::fromUtf8(d.name);
            QVERIFY2(ClickMenuItem(item), c->ClassName);
            auto *w = qobject_cast<TReportWindow *>(FormInstance(QLatin1String(c->ClassName)));
            QVERIFY2(w, c->ClassName);
            QCOMPARE(w->windowTitle(), c->Caption());
            QCOMPARE(w->Consts().FuncId, c->FuncId);
        }
        // These two need their derived windows and not the plain report window, which the cast in
        // the loop would have accepted as well.
        QVERIFY(qobject_cast<TAdjustReportWindow *>(FormInstance(u"Twmsdzddjd"_s)));
        QVERIFY(qobject_cast<TStocktakeReportWindow *>(FormInstance(u"TwmsPanDianView"_s)));
    }
};

QTEST_MAIN(TestReportsMore)
#include "tst_reportsmore.moc"
