// The report-window family: the frame's rules as tables (partner filter, void
// rows, rights per print route, export names), every member's statement over
// one small fixture whose sums are known by hand, the view state kept for the
// run, the read-only grid, the shipped print templates and the menu gate.

#include "app/WFormMain.h"
#include "app/menuregistry.h"
#include "core/datamodule.h"
#include "core/formregistry.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "core/reportbridge.h"
#include "core/settings.h"
#include "core/tablehelpers.h"
#include "platform/dataset/adoquery.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridexport.h"
#include "platform/report/printtext.h"
#include "platform/report/report.h"
#include "platform/shell/shell.h"
#include "reports/reportconsts.h"
#include "reports/reportsql.h"
#include "reports/reportwindow.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// init logs in under this code and grant uses it by default, so the rights rows and the login have
// to agree on it.
const QString User = u"MG002"_s;
// fixture doubles the single quote before pasting this name into its insert. The tests hand the
// same text over unescaped, so a filter that pasted it into SQL would break on the quote.
const QString Quoted = u"乙\"厂'%_*"_s;   // a partner name with quotes, wildcards and Chinese

// Replaces the rights row of one user for one function. The flags are read in the order of the
// insert's column list, DSP first and EXE last, and an underscore stores an empty string. Exactly
// ten characters are needed, or the value count no longer matches the columns.
void grant(TTestProgram &p, int funcId, const QString &flags = u"YYYYYYYYYY"_s, const QString &user = User)
{
    QStringList v;
    for (QChar c : flags)
        v << (c == u'_' ? u"''"_s : u"'"_s + c + u"'"_s);
    // Deleting first lets a test call this again with fewer rights after init has granted
    // everything, without leaving two rows for the same user and function.
    p.Exec(u"delete from wwl_user1 where bm='%1' and F_ID='%2'"_s.arg(user).arg(funcId));
    p.Exec(u"insert into wwl_user1(bm,F_ID,DSP,ADP,EDP,ZFP,DLP,SHP,PRP,JJ,JE,EXE) values('%1','%2',%3)"_s.arg(user)
               .arg(funcId)
               .arg(v.join(u',')));
}

// Documents of May 2024 (and a few outside it) with sums worked out by hand in
// the table of memberStatements.
QStringList fixture()
{
    // Master data comes before the documents: three partners, two departments, two currencies with
    // rates 1 and 7, and two products. The expected sums in the data tables depend on these rates.
    QStringList s{
        u"insert into wwl_gys_main(bm,mc) values('G1','甲厂'),('G2','%1'),('G3','丙厂')"_s.arg(QString(Quoted).replace(u"'"_s, u"''"_s)),
        u"insert into wwl_bm(bmid,bm) values(1,'生产部'),(2,'装配部')"_s,
        u"insert into wabibiehehuilv(bbid,bbcnname,bbru) values(1,'人民币',1),(2,'美元',7)"_s,
        u"insert into wwl_main(bm,mcxh,gg,dw,leibie) values('P1','螺丝','M4','个','五金'),('P2','螺母','M4','个','五金')"_s,
    };
    // Adds one document as a header in prefix_top and its lines in prefix_main, joined by the
    // number jhbh. Each line must hold five values, in the order product, quantity, jj, jj2, jj3,
    // since all five are read by index.
    auto doc = [&s](const QString &prefix, const QString &no, const QString &rq, const QString &party, int bbid,
                    const QString &zf, const QList<QList<QVariant>> &lines) {
        s << u"insert into %1_top(jhbh,rq,gy_bh,bbid,zf) values('%2','%3','%4',%5,'%6')"_s.arg(prefix, no, rq, party)
                 .arg(bbid)
                 .arg(zf);
        // Each line repeats the document number, which ties it to its header. A void document gets
        // its lines like any other, so leaving it out is entirely up to the statement's test of
        // the header's zf.
        for (const auto &l : lines)
            s << u"insert into %1_main(jhbh,bm,shl,jj,jj2,jj3) values('%2','%3',%4,%5,%6,%7)"_s.arg(prefix, no)
                     .arg(l[0].toString())
                     .arg(l[1].toDouble())
                     .arg(l[2].toDouble())
                     .arg(l[3].toDouble())
                     .arg(l[4].toDouble());
    };
    // Receipts: two in the period (one late on its last day), one void, two outside.
    doc(u"wwl_jhd"_s, u"SH1"_s, u"2024-05-02"_s, u"G1"_s, 1, u"N"_s, {{"P1", 10, 2, 3, 4}, {"P2", 5, 1, 1, 1}});
    // The time of day matters: an end date compared as midnight of 31 May would lose this receipt.
    // Its 4 × 5 at rate 7 gives 140 of the 165 expected for 7000.
    doc(u"wwl_jhd"_s, u"SH2"_s, u"2024-05-31 15:30:00"_s, u"G2"_s, 2, u"N"_s, {{"P1", 4, 5, 0, 0}});
    // Void, with a quantity of 100, so the total jumps from 19 to 119 as soon as it is counted.
    doc(u"wwl_jhd"_s, u"SH3"_s, u"2024-05-10"_s, u"G1"_s, 1, u"Y"_s, {{"P1", 100, 1, 1, 1}});
    // One day after the period. The quantity of 1000 makes a leak at the upper end stand out in
    // the footer.
    doc(u"wwl_jhd"_s, u"SH4"_s, u"2024-06-01"_s, u"G1"_s, 1, u"N"_s, {{"P1", 1000, 1, 1, 1}});
    // One second before the period begins, which checks the lower end as closely as SH2 checks the
    // upper one.
    doc(u"wwl_jhd"_s, u"SH5"_s, u"2024-04-30 23:59:59"_s, u"G1"_s, 1, u"N"_s, {{"P1", 1000, 1, 1, 1}});
    // Returns.
    doc(u"wwl_thd"_s, u"TH1"_s, u"2024-05-15"_s, u"G1"_s, 1, u"N"_s, {{"P1", 3, 2, 3, 4}});
    // A void return of 50: the return statistics must stay at 5, the 3 of TH1 plus the 2 of TH3.
    doc(u"wwl_thd"_s, u"TH2"_s, u"2024-05-16"_s, u"G1"_s, 1, u"Y"_s, {{"P1", 50, 1, 1, 1}});
    // G3 has a return but no receipt, so the return reports list a partner that the receipt
    // reports do not.
    doc(u"wwl_thd"_s, u"TH3"_s, u"2024-05-20"_s, u"G3"_s, 1, u"N"_s, {{"P2", 2, 1, 1, 1}});
    // Plan, inquiry, order.
    doc(u"wwl_xsd"_s, u"XD1"_s, u"2024-05-03"_s, u"G1"_s, 1, u"N"_s, {{"P1", 8, 1.5, 0, 0}});
    // Currency 2 has rate 7, so the inquiry list must show 2 × 3 × 7 = 42 rather than 6.
    doc(u"wwl_xsthd"_s, u"XJ1"_s, u"2024-05-04"_s, u"G1"_s, 2, u"N"_s, {{"P1", 2, 3, 0, 0}});
    // An order from G2 at rate 1, giving 6 × 2 = 12 for report 7060.
    doc(u"wwl_lld"_s, u"DD1"_s, u"2024-05-05"_s, u"G2"_s, 1, u"N"_s, {{"P2", 6, 2, 0, 0}});
    // Product warehousing and lending carry the department on the header.
    s << u"insert into wwl_jcd_top(jhbh,rq,bm_bh,bm_name,zf) values('JC1','2024-05-06',1,'生产部','N'),"
         "('JC2','2024-05-07',2,'装配部','N'),('JC3','2024-05-07',2,'装配部','Y')"_s
      << u"insert into wwl_jcd_main(jhbh,bm,shl,jj) values('JC1','P1',10,3),('JC2','P2',1,10),('JC3','P2',9,9)"_s
      << u"insert into wwl_jiechu_top(jhbh,rq,bm_bh,bm_name,bbcnname,bbru,zf) values('JCH1','2024-05-08',2,'装配部','港币',2,'N')"_s
      << u"insert into wwl_jiechu_main(jhbh,bm,mcxh,shl,jj,jj2,jj3) values('JCH1','P1','螺丝',3,4,0,0)"_s;
    // The lending header above carries its own rate 2 for a currency that has no row in the rate
    // table, so its amount can come out right only from the saved rate.
    return s;
}

// A pick list that answers at once: with a choice, or closed without one.
QString g_pickName, g_pickCode;
// Stands in for the supplier and department lists. It ends with reject whether or not there is a
// choice, so the choice travels through SetPickResult and not through the dialog's result code.
// Both globals must be set before the pick button is clicked.
class TFakePick : public QDialog {
public:
    TFakePick()
    {
        // The zero timer waits until the event loop runs, so the dialog closes itself after it has
        // been opened and not inside its own constructor. Without it a modal list would block the
        // test.
        QTimer::singleShot(0, this, [this] {
            if (!g_pickName.isEmpty())
                SetPickResult(g_pickName, g_pickCode, QString());
            reject();
        });
    }
};

// Reads the footer of a column found by field name. A missing column gives NaN, which equals none
// of the expected sums, so a misspelt field fails the comparison and does not pass for a sum of
// zero.
double footerSum(TReportWindow &w, const QString &field)
{
    const int col = w.DBGridEh1->ColumnByField(field);
    return col < 0 ? qQNaN() : w.DBGridEh1->FooterValue(col).toDouble();
}

} // namespace

// QtTest calls init and cleanup around every data row, so each row starts with a newly seeded
// program, full rights and no remembered view state. Tests can therefore drop tables or change
// rights without affecting the next row.
class TestReportWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestProgram> p;
    // Collects the messages the program would show, so tests can compare their texts. It is
    // declared after the program and also reset before it in cleanup.
    std::unique_ptr<TMessageRecorder> msgs;

    // Opens one member on May 2024, the period the expected figures are worked out for. The ID
    // must belong to a member, because the lookup result is dereferenced unchecked. The caller
    // owns the window and has to let it go before cleanup takes the program down, which a local
    // variable does.
    std::unique_ptr<TReportWindow> open(int funcId)
    {
        auto w = std::make_unique<TReportWindow>(*FindReportConsts(funcId));
        w->resize(1024, 600);
        w->show();
        // The dates are set after showing, because a new window starts from the first day of the
        // current month, as viewStateForTheRun checks.
        w->DateTimePicker1->setDate(QDate(2024, 5, 1));
        w->DateTimePicker2->setDate(QDate(2024, 5, 31));
        return w;
    }

private slots:
    void init()
    {
        // View states outlive their windows. Without this reset a row could begin with the last
        // result and an unticked void box from an earlier test.
        ResetReportViewStates();
        p = std::make_unique<TTestProgram>();
        p->DataModule();
        p->Seed(fixture());
        msgs = std::make_unique<TMessageRecorder>();
        // Must be the user whose rights are granted below, since those rows are keyed by this
        // code.
        LoginState().LoginUserCode = User;
        LoginState().LoginUserName = u"测试员"_s;
        // Every member starts with full rights. A test that needs fewer calls grant again, and
        // that replaces the row.
        for (const TReportConsts *c : ReportMembers())
            grant(*p, c->FuncId);
        // Both kinds lead to the same fake list, so one pair of globals serves the supplier
        // reports and the department reports alike.
        for (const char *kind : {"GetGYSName", "GetBuMen"})
            RegisterPickKind({QLatin1String(kind), u"选择"_s, true, []() -> QDialog * { return new TFakePick; }});
        // The globals live as long as the process, so a choice from an earlier row would otherwise
        // be offered again here.
        g_pickName.clear();
        g_pickCode.clear();
    }

    void cleanup()
    {
        // The hooks set by the tests capture local variables by reference. Taking the hook out
        // here keeps a later print from writing to a variable that no longer exists.
        SetReportOutputHook({});
        msgs.reset();
        p.reset();
    }

    // Every member over the fixture, May 2024: rows, the quantity footer and the
    // first amount footer, all worked out by hand from fixture().
    void memberStatements_data()
    {
        QTest::addColumn<int>("funcId");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("qtyField");
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("amountField");
        QTest::addColumn<double>("amount");
        // receipts SH1 (10×2 + 5×1 at rate 1) and SH2 (4×5 at rate 7, late on 31 May)
        QTest::newRow("7000 receipt lines") << 7000 << 3 << "shl" << 19.0 << "HJje" << 165.0;
        // 8 × 1.5 = 12 at rate 1.
        QTest::newRow("7030 plan lines") << 7030 << 1 << "shl" << 8.0 << "HJje" << 12.0;
        // 2 × 3 = 6 in currency 2, times its rate 7, gives 42.
        QTest::newRow("7031 inquiry lines at rate 7") << 7031 << 1 << "shl" << 2.0 << "HJje" << 42.0;
        QTest::newRow("7060 order lines") << 7060 << 1 << "shl" << 6.0 << "HJje" << 12.0;
        // JC1 gives 10 × 3 = 30 and JC2 gives 1 × 10 = 10, together 40 for a quantity of 11.
        QTest::newRow("7080 warehousing, void JC3 left out") << 7080 << 2 << "shl" << 11.0 << "jejs" << 40.0;
        // 3 × 4 = 12, times the 2 saved on the lending header, gives 24.
        QTest::newRow("7100 lending at the saved rate 2") << 7100 << 1 << "shl" << 3.0 << "HJje" << 24.0;
        // pairs (P1,G1) 10/20, (P2,G1) 5/5, (P1,G2) 4/20; returns beside them
        QTest::newRow("7002 receipt statistics") << 7002 << 3 << "JNShl" << 19.0 << "JNje" << 45.0;
        // TH1 gives 3 × 2 = 6 and TH3 gives 2 × 1 = 2, together 8. The statistics above and here
        // add plain quantity times price: the receipts come to 45, not the 165 that the line list
        // reaches with rates.
        QTest::newRow("7061 return statistics") << 7061 << 2 << "JNShl" << 5.0 << "JNje" << 8.0;
        // Both figures are net: XD1's 8 pieces and amount 12, less XJ1's 2 pieces and amount 6,
        // leave 6 and 6. No currency rate enters here either.
        QTest::newRow("7032 plan statistics") << 7032 << 1 << "HJShl" << 6.0 << "HJJe" << 6.0;
        // The same two returns as in 7061, this time under the field names shl and Jje.
        QTest::newRow("7062 supplier return detail") << 7062 << 2 << "shl" << 5.0 << "Jje" << 8.0;
        // Grouped by supplier, G1 has 15 pieces for 25 and G2 has 4 for 20, which makes two rows
        // where 7002 has three pairs.
        QTest::newRow("7004 supply summary") << 7004 << 2 << "JNShl" << 19.0 << "JNje" << 45.0;
        // G1 returned 3 pieces for 6 and G3 returned 2 for 2.
        QTest::newRow("7064 return summary") << 7064 << 2 << "JNShl" << 5.0 << "JNje" << 8.0;
        // Department 1 has 10 pieces for 30 and department 2 has 1 for 10; void JC3 would add 9
        // for 81.
        QTest::newRow("7086 department summary") << 7086 << 2 << "JNShl" << 11.0 << "JNje" << 40.0;
    }
    // Runs each member once with no partner filter and the void box as it first stands, then
    // compares the row count and two footers with the hand-made sums. The footers are looked up by
    // field name, so they follow a column that moves.
    void memberStatements()
    {
        QFETCH(int, funcId);
        QFETCH(int, rows);
        QFETCH(QString, qtyField);
        QFETCH(double, qty);
        QFETCH(QString, amountField);
        QFETCH(double, amount);
        auto w = open(funcId);
        // Attached before the query runs, so the tester also watches the model signals sent while
        // the result is being loaded.
        QAbstractItemModelTester check(w->ResultSet(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(w->BitBtn1Click());
        QCOMPARE(w->ResultSet()->RecordCount(), rows);
        QCOMPARE(footerSum(*w, qtyField), qty);
        QCOMPARE(footerSum(*w, amountField), amount);
        // Dates as a clerk reads them, never the statement's date literals.
        QCOMPARE(w->StatusPanel1->text(), u"从 2024/05/01 到 2024/05/31 这个时间内总共找到的数据：%1条"_s.arg(rows));
        // A successful run must be silent; the row count goes to the status panel.
        QVERIFY(msgs->Messages().isEmpty());
        // A picture of the window at the smallest size it must hold (ZUVO_SCREENSHOT_DIR, to look at).
        if (const QString dir = qEnvironmentVariable("ZUVO_SCREENSHOT_DIR"); !dir.isEmpty())
            w->grab().save(dir + u'/' + QString::number(funcId) + u".png"_s);
    }

    // The statistics net figures: a pair with returns, a pair without.
    void receiptStatisticsNetFigures()
    {
        // Uses 7002 because it sets receipts and returns side by side. P1 from G1 has both, P1
        // from G2 has a receipt only.
        auto w = open(7002);
        QVERIFY(w->BitBtn1Click());
        TDataSet *ds = w->ResultSet();
        // Rows are found by product code plus partner name, so the test does not depend on the
        // order in which the statement returns them.
        QHash<QString, int> byPair;
        for (int r = 0; r < ds->RecordCount(); ++r)
            byPair[ds->Value(r, u"bm"_s).toString() + ds->Value(r, u"MName"_s).toString()] = r;
        // The default of -1 tells a missing pair from row 0.
        const int withReturns = byPair.value(u"P1甲厂"_s, -1), without = byPair.value(u"P1"_s + Quoted, -1);
        QVERIFY(withReturns >= 0 && without >= 0);
        QCOMPARE(ds->Value(withReturns, u"TNShl"_s).toDouble(), 3.0);
        // 10 received less 3 returned leaves 7, and the amount 10 × 2 less 3 × 2 leaves 14.
        QCOMPARE(ds->Value(withReturns, u"HJShl"_s).toDouble(), 7.0);
        QCOMPARE(ds->Value(withReturns, u"HJJe"_s).toDouble(), 14.0);
        // With no return the column stays null and not 0, yet the net quantity must still be 4. A
        // plain subtraction of null in SQL would give null there.
        QVERIFY(ds->Value(without, u"TNShl"_s).isNull());
        QCOMPARE(ds->Value(without, u"HJShl"_s).toDouble(), 4.0);
    }

    // The descriptors themselves: one table over every member.
    void descriptors()
    {
        // Menu targets and open forms are looked up by class name, so two members sharing one
        // would reach each other's window.
        QSet<QString> classes;
        for (const TReportConsts *c : ReportMembers()) {
            const QString name = QLatin1String(c->ClassName);
            QVERIFY2(!classes.contains(name), qPrintable(name));
            classes << name;
            // Name and function ID have to match on the same menu entry; a target with another
            // report's ID does not count.
            bool menuItem = false;
            for (const TMenuItemDef &def : MainMenuTable())
                menuItem = menuItem || (QLatin1String(def.target) == name && def.funcId == c->FuncId);
            QVERIFY2(menuItem, qPrintable(name + u": no menu item with its function ID"_s));
            TReportWindow w(*c);
            // The descriptor's column list is read with the grid's own index, so the grid must
            // build its columns in the same order and without leaving any out.
            for (int col = 0; col < w.DBGridEh1->ColumnCount(); ++col) {
                const TReportColumn &rc = c->Columns[col];
                const TFooterValueType foot = w.DBGridEh1->Column(col).Footer().ValueType;
                // A unit price or a rate is never summed.
                if (rc.Role == TColRole::Price || rc.Role == TColRole::Rate)
                    QVERIFY2(foot != TFooterValueType::fvtSum, qPrintable(name + u' ' + QLatin1String(rc.Field)));
            }
            QVERIFY(!c->Statement.contains(u'\''));   // no value is ever pasted in, only the void flag below
        }
        // A new member changes this count, and it needs its own row of hand-made figures in
        // memberStatements_data, which also has 13.
        QCOMPARE(classes.size(), 13);
    }

    // The partner rule: what the boxes give as filter.
    void partyRules_data()
    {
        // The first two columns are what the name box and the code box hold; picked is the name
        // that the last pick gave.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("value");
        QTest::newRow("nothing typed") << "" << "" << "" << int(TPartyFilter::None) << "";
        QTest::newRow("blanks only") << "  " << "" << "" << int(TPartyFilter::None) << "";
        QTest::newRow("picked") << "甲厂" << "G1" << "甲厂" << int(TPartyFilter::Code) << "G1";
        // Blanks around the name and the code are trimmed before the comparison, so a stray space
        // does not turn a pick into a typed name.
        QTest::newRow("picked, trailing blank") << "甲厂 " << " G1" << "甲厂" << int(TPartyFilter::Code) << "G1";
        QTest::newRow("typed without pick") << "丙厂" << "" << "" << int(TPartyFilter::Name) << "丙厂";
        // The code G1 still stands in its box but belongs to the earlier pick. The name no longer
        // matches, so the name decides.
        QTest::newRow("picked, then changed by hand") << "丙厂" << "G1" << "甲厂" << int(TPartyFilter::Name) << "丙厂";
        // The value must come back unchanged, with nothing escaped or doubled, because it is meant
        // to be bound.
        QTest::newRow("quotes and wildcards") << Quoted << "" << "" << int(TPartyFilter::Name) << Quoted;
    }
    void partyRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(QString, picked);
        QFETCH(int, kind);
        QFETCH(QString, value);
        // The name as picked is passed as well, since the rule uses a code only while the name box
        // still shows the pick it came from.
        const TPartyFilter f = DecidePartyFilter(name, code, picked);
        QCOMPARE(int(f.kind), kind);
        QCOMPARE(f.value, value);
    }

    // The same rule through the window: the rows each way of filling the box gives.
    void partyFilterRuns_data()
    {
        QTest::addColumn<int>("funcId");
        QTest::addColumn<QString>("pickName");
        QTest::addColumn<QString>("pickCode");
        QTest::addColumn<QString>("typed");   // typed after the pick; "-" keeps the picked name
        QTest::addColumn<int>("rows");
        // Two rows are the two lines of SH1; G1's other receipts are void or outside May.
        QTest::newRow("picked supplier") << 7000 << "甲厂" << "G1" << "-" << 2;
        QTest::newRow("typed supplier name") << 7000 << "" << "" << "甲厂" << 2;
        QTest::newRow("picked, then another name typed") << 7000 << "甲厂" << "G1" << Quoted << 1;
        QTest::newRow("quoted name, bound") << 7000 << "" << "" << Quoted << 1;
        // The name is compared as a whole. Taken as a pattern, this percent sign would match every
        // partner and list 3 rows.
        QTest::newRow("wildcard is no wildcard") << 7000 << "" << "" << "%" << 0;
        QTest::newRow("unknown name lists nothing") << 7000 << "" << "" << "无此厂" << 0;
        // With no choice both boxes end up empty, which means no filter, so all 3 receipt lines
        // come back.
        QTest::newRow("pick closed without choice") << 7000 << "" << "" << "-" << 3;
        // Department 2 is the one on JCH1's header. The same pick and filter path serves
        // departments as well as suppliers.
        QTest::newRow("picked department") << 7100 << "装配部" << "2" << "-" << 1;
        QTest::newRow("typed department name") << 7080 << "" << "" << "生产部" << 1;
        QTest::newRow("statistics picked") << 7002 << "甲厂" << "G1" << "-" << 2;
        // Department 2 has JC2 and the void JC3; they fall into one summary row.
        QTest::newRow("summary typed department") << 7086 << "" << "" << "装配部" << 1;
    }
    void partyFilterRuns()
    {
        QFETCH(int, funcId);
        QFETCH(QString, pickName);
        QFETCH(QString, pickCode);
        QFETCH(QString, typed);
        QFETCH(int, rows);
        auto w = open(funcId);
        // An earlier pick's result must not come back from a list closed without a choice.
        g_pickName = u"甲厂"_s;
        g_pickCode = u"G1"_s;
        w->BitBtn4Click();
        g_pickName = pickName;
        g_pickCode = pickCode;
        w->BitBtn4Click();
        // For rows without a choice this demands that the second click has emptied both boxes, not
        // merely left them alone.
        QCOMPARE(w->Edit1->text(), pickName);
        QCOMPARE(w->Edit2->text(), pickCode);
        // Typing goes into the name box alone. In the row that picks 甲厂 and then types another
        // name, the result must be SH2's one line and not the two of G1.
        if (typed != u"-"_s)
            w->Edit1->setText(typed);
        QVERIFY(w->BitBtn1Click());
        QCOMPARE(w->ResultSet()->RecordCount(), rows);
    }

    // Void documents: left out by default, listed (in red) on request in detail
    // lists; the statistics never count them.
    void voidFilter_data()
    {
        QTest::addColumn<int>("funcId");
        QTest::addColumn<bool>("clearVoid");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("qty");
        QTest::newRow("detail, void left out") << 7000 << true << 3 << 19.0;
        // The void SH3 joins in: 3 + 1 rows and 19 + 100 pieces.
        QTest::newRow("detail, void listed") << 7000 << false << 4 << 119.0;
        // JC3 adds one row and 9 pieces to the 2 rows and 11 pieces of the default list.
        QTest::newRow("warehousing, void listed") << 7080 << false << 3 << 20.0;
        // Clearing the box changes nothing here; counting void TH2 would raise the 5 to 55.
        QTest::newRow("statistics ignore the box") << 7061 << false << 2 << 5.0;
    }
    void voidFilter()
    {
        QFETCH(int, funcId);
        QFETCH(bool, clearVoid);
        QFETCH(int, rows);
        QFETCH(double, qty);
        auto w = open(funcId);
        // The ticked default holds only because init has dropped the remembered view states.
        QVERIFY(w->CheckBoxShenHe->isChecked());   // first showing of the run
        if (!clearVoid) {
            w->CheckBoxShenHe->click();
            QVERIFY(!w->CheckBoxShenHe->isChecked());
        }
        QVERIFY(w->BitBtn1Click());
        QCOMPARE(w->ResultSet()->RecordCount(), rows);
        // Detail lists and statistics keep their quantity under different field names, so the
        // footer is chosen by the kind of report.
        const QString field = w->Consts().IsDetail() ? u"shl"_s : u"JNShl"_s;
        QCOMPARE(footerSum(*w, field), qty);
        if (w->Consts().IsDetail() && !clearVoid) {
            int red = 0;
            for (int r = 0; r < w->ResultSet()->RecordCount(); ++r) {
                const bool isVoid = w->ResultSet()->Value(r, u"zf"_s).toString() == u"Y"_s;
                red += isVoid;
                // An invalid QColor stands for no colour of its own, so ordinary rows must return
                // exactly that and not black.
                QCOMPARE(w->RowTextColor(r), isVoid ? QColor(Qt::red) : QColor());
            }
            // Each detail list used here has one void document with one line, SH3 for 7000 and JC3
            // for 7080. The count also proves that the colour check met a void row at all.
            QCOMPARE(red, 1);
            if (const QString dir = qEnvironmentVariable("ZUVO_SCREENSHOT_DIR"); !dir.isEmpty())
                w->grab().save(dir + u"/void"_s + QString::number(funcId) + u".png"_s);
        }
    }

    // Rights per print route (and export): only 'N' refuses; an empty flag passes.
    void printRights_data()
    {
        // Tests the rule alone, without a window or a rights table. The supervisor mark is given
        // separately because it is not one of the stored flags.
        QTest::addColumn<int>("route");
        QTest::addColumn<QString>("flags");   // JJ JE PRP EXE, '_' empty
        QTest::addColumn<bool>("supervisor");
        QTest::addColumn<QString>("refusal");
        const QString noPrint = u"您没有这个打印权限，请联系管理员。"_s;
        const QString noPriced = u"您没有这个打印权限(含有单价或金额)，请联系管理员。"_s;
        const QString noDesign = u"您没有这个报表设计权限，请联系管理员。"_s;
        // The letters only shorten the row names: priced preview, unpriced preview, direct, grid
        // and design, in that order.
        const int A = int(TPrintRoute::Priced), B = int(TPrintRoute::Unpriced), C = int(TPrintRoute::Direct),
                  D = int(TPrintRoute::Grid), E = int(TPrintRoute::Design);
        QTest::newRow("A all rights") << A << "YYYY" << false << "";
        QTest::newRow("A empty flags pass") << A << "____" << false << "";
        // Either missing right, unit price or amount, is enough to refuse the priced print, and
        // the refusal uses the longer text that mentions both.
        QTest::newRow("A without JJ") << A << "NYYY" << false << noPriced;
        QTest::newRow("A without JE") << A << "YNYY" << false << noPriced;
        // The unpriced print shows neither figure, so it depends on PRP alone.
        QTest::newRow("B without JJ and JE") << B << "NNYY" << false << "";
        QTest::newRow("C without JJ") << C << "NYYY" << false << "";
        // The grid route does not ask for JE; rightsInTheWindow checks that the same flag hides
        // the amount column in the grid itself.
        QTest::newRow("D without JE") << D << "YNYY" << false << "";
        QTest::newRow("B without PRP") << B << "YYNY" << false << noPrint;
        QTest::newRow("D without PRP") << D << "YYNY" << false << noPrint;
        QTest::newRow("E supervisor") << E << "YYYY" << true << "";
        // All flags are Y and it is still refused: for the designer the supervisor mark decides.
        QTest::newRow("E other user") << E << "YYYY" << false << noDesign;
    }
    void printRights()
    {
        QFETCH(int, route);
        QFETCH(QString, flags);
        QFETCH(bool, supervisor);
        QFETCH(QString, refusal);
        // Turns the underscore into the empty string that an unset flag has in the rights row.
        auto flag = [&](int i) { return flags[i] == u'_' ? QString() : QString(flags[i]); };
        // Filled by position in the order JJ, JE, PRP, EXE. All four are strings, so a changed
        // order of the fields would still compile and would test the wrong right.
        const TReportRights r{flag(0), flag(1), flag(2), flag(3), supervisor};
        QCOMPARE(PrintRouteRefusal(TPrintRoute(route), r), refusal);
    }

    // A report with no rows prints nothing through any route: the words, no
    // print job, no page of titles alone.
    void nothingToPrint_data()
    {
        QTest::addColumn<int>("route");
        QTest::newRow("preview with prices") << int(TPrintRoute::Priced);
        QTest::newRow("preview without prices") << int(TPrintRoute::Unpriced);
        QTest::newRow("direct") << int(TPrintRoute::Direct);
        QTest::newRow("grid") << int(TPrintRoute::Grid);
    }
    void nothingToPrint()
    {
        QFETCH(int, route);
        int jobs = 0;
        // The hook takes the place of the real output. It counts the jobs and returns true, so any
        // job that got through would be reported as printed.
        SetReportOutputHook([&jobs](const Report::Job &) { ++jobs; return true; });
        auto w = open(7000);
        // The fixture has no document in January 2020. The query itself succeeds with 0 rows,
        // which keeps this case apart from a failed query.
        w->DateTimePicker1->setDate(QDate(2020, 1, 1));
        w->DateTimePicker2->setDate(QDate(2020, 1, 31));
        QVERIFY(w->BitBtn1Click());
        QCOMPARE(w->ResultSet()->RecordCount(), 0);
        // From here on the recorder holds just what the print route says.
        msgs->Clear();
        w->PrintRoute(TPrintRoute(route));
        QCOMPARE(msgs->Texts(), QStringList{Report::kNothingToPrintMsg});
        QCOMPARE(jobs, 0);
    }

    // Through the window: the rights row decides columns, routes and export.
    void rightsInTheWindow_data()
    {
        QTest::addColumn<QString>("flags");   // DSP ADP EDP ZFP DLP SHP PRP JJ JE EXE
        QTest::addColumn<bool>("pricesShown");
        QTest::addColumn<bool>("amountsShown");
        QTest::addColumn<bool>("pricedPrints");
        QTest::addColumn<bool>("unpricedPrints");
        QTest::addColumn<bool>("exports");
        QTest::newRow("all") << "YYYYYYYYYY" << true << true << true << true << true;
        // DSP stays Y while the other nine flags are empty; the empty ones must behave like Y.
        QTest::newRow("empty flags pass") << "Y_________" << true << true << true << true << true;
        // Without JJ the amounts stay visible on screen, yet the priced print is refused.
        QTest::newRow("no prices") << "YYYYYYYNYY" << false << true << false << true << true;
        QTest::newRow("no amounts") << "YYYYYYYYNY" << true << false << false << true << true;
        QTest::newRow("no print") << "YYYYYYNYYY" << true << true << false << false << true;
        QTest::newRow("no export") << "YYYYYYYYYN" << true << true << true << true << false;
    }
    void rightsInTheWindow()
    {
        QFETCH(QString, flags);
        QFETCH(bool, pricesShown);
        QFETCH(bool, amountsShown);
        QFETCH(bool, pricedPrints);
        QFETCH(bool, unpricedPrints);
        QFETCH(bool, exports);
        // Replaces the full rights from init, and does so before the window opens.
        grant(*p, 7000, flags);
        int jobs = 0;
        SetReportOutputHook([&jobs](const Report::Job &) { ++jobs; return true; });
        auto w = open(7000);
        QVERIFY(w->BitBtn1Click());
        QCOMPARE(w->DBGridEh1->ColumnShown(w->DBGridEh1->ColumnByField(u"jj"_s)), pricesShown);
        QCOMPARE(w->DBGridEh1->ColumnShown(w->DBGridEh1->ColumnByField(u"jj2"_s)), pricesShown);
        QCOMPARE(w->DBGridEh1->ColumnShown(w->DBGridEh1->ColumnByField(u"HJje"_s)), amountsShown);
        QCOMPARE(w->PrintRoute(TPrintRoute::Priced), pricedPrints);
        QCOMPARE(w->PrintRoute(TPrintRoute::Unpriced), unpricedPrints);
        // A refused route must not reach the output. Without JJ, for example, the sum is 0 + 1 = 1
        // job.
        QCOMPARE(jobs, int(pricedPrints) + int(unpricedPrints));
        // The routes above may have left refusals behind; the comparison below wants the direct
        // print's message alone.
        msgs->Clear();
        // Direct printing follows PRP only, so it succeeds exactly where the unpriced preview
        // does.
        QCOMPARE(w->PrintRoute(TPrintRoute::Direct), unpricedPrints);
        QCOMPARE(msgs->Texts(), QStringList{unpricedPrints ? u"打印成功！"_s : u"您没有这个打印权限，请联系管理员。"_s});
        QCOMPARE(ExportRefusal(w->Rights()).isEmpty(), exports);
        w->DBGridEh1->setFocus();
        w->PopupMenu1->UpdateGridPopup();
        // The popup's save item has to agree with ExportRefusal, so that the export right cannot
        // be passed by through the context menu.
        QCOMPARE(w->PopupMenu1->NGridSaveFile->isEnabled(), exports);
    }

    // The summaries by supplier and by department print on portrait paper: the
    // header's 供应商名称 (部门名称) keeps a name of a few characters on its
    // line, never broken inside it («宏达五金 / 厂»).
    void headerKeepsThePartysName_data()
    {
        // These are the three members whose header line is measured, each with the caption that
        // its line starts with.
        QTest::addColumn<int>("funcId");
        QTest::addColumn<QString>("caption");
        QTest::newRow("7004") << 7004 << u"供应商名称："_s;
        QTest::newRow("7064") << 7064 << u"供应商名称："_s;
        QTest::newRow("7086") << 7086 << u"部门名称："_s;
    }
    void headerKeepsThePartysName()
    {
        QFETCH(int, funcId);
        QFETCH(QString, caption);
        const TReportConsts &c = *FindReportConsts(funcId);
        // The templates are read straight from the source tree, so ZUVO_SOURCE_DIR must be set for
        // this test and for shippedTemplates.
        const QString source = qEnvironmentVariable("ZUVO_SOURCE_DIR") + u"/runtime/Report/"_s;
        auto w = open(funcId);
        QVERIFY(w->BitBtn1Click());
        // Opened before the input is built, because the company data set is handed over together
        // with the result.
        OpenPrintComp();
        // The plain number is the priced template, and the number followed by 01 is the one
        // without prices.
        for (const QString &name : {QString::number(funcId) + u".rls"_s, QString::number(funcId) + u"01.rls"_s}) {
            // Data sets and aliases are paired by position: the result first, then the company.
            // The party name is given directly, so the text to be measured does not depend on the
            // fixture.
            const Report::Input input =
                MakeReportInput(source + name, {w->ResultSet(), fm_data->QueryPrintComp},
                                {c.ResultAlias(), c.CompanyAlias()},
                                {u"period=2024/05/01 至 2024/05/31"_s, u"party=宏达五金厂"_s}, w.get());
            Report::Job job;
            QVERIFY(Report::PrepareJob(source + name, input, Report::JobKind::Print, job));
            QVERIFY(job.templateFound);
            // Nothing is drawn on this image. It only lends its resolution to the font metrics, so
            // one pixel is enough.
            QImage device(1, 1, QImage::Format_RGB32);
            // 1200 dots per inch divided by 0.0254 m is about 47244 dots per metre.
            device.setDotsPerMeterX(47244);   // 1200 dpi, as prints are drawn
            device.setDotsPerMeterY(47244);
            const double dotsPerMm = 1200 / 25.4;
            // Without this mark a template that lost the caption would pass, since no line would
            // be measured.
            bool seen = false;
            for (const Report::Item &i : job.document.pages.value(0).items) {
                if (!i.text.startsWith(caption))
                    continue;
                seen = true;
                QFont font = Report::ItemFont(i.fontFamily, i.fontSize, i.bold);
                // Points become millimetres and then device dots: 12 pt is 12 / 72 × 25.4 = 4.23
                // mm, which is 200 dots at 1200 dpi.
                font.setPixelSize(qRound(i.fontSize / 72.0 * 25.4 * dotsPerMm));
                // The text has the item's width less the padding on both sides, converted to the
                // same dots as the font.
                const QStringList lines = Report::PrintTextLines(
                    font, &device, (i.rect.width() - 2 * Report::kCellPadX) * dotsPerMm, i.text);
                QVERIFY2(lines.size() == 1, qPrintable(name + u": "_s + lines.join(u" / "_s)));
            }
            QVERIFY2(seen, qPrintable(name));
        }
    }

    // The designer opens on the priced template for the supervisor only.
    void designForTheSupervisor()
    {
        // Collects the kind of each job, which shows at the end that the refused attempt produced
        // none.
        QList<Report::JobKind> kinds;
        SetReportOutputHook([&kinds](const Report::Job &j) { kinds << j.kind; return true; });
        auto w = open(7064);
        QVERIFY(w->BitBtn1Click());
        // This user has every flag set, so the refusal comes from not being the supervisor.
        QVERIFY(!w->PrintRoute(TPrintRoute::Design));
        QCOMPARE(msgs->Texts(), QStringList{u"您没有这个报表设计权限，请联系管理员。"_s});
        const QString supervisor = Settings::SupervisorCode();
        grant(*p, 7064, u"YYYYYYYYYY"_s, supervisor);
        // The login changes before the second window opens. The next init puts the test user back.
        LoginState().LoginUserCode = supervisor;
        auto s = open(7064);
        QVERIFY(s->PrintRoute(TPrintRoute::Design));
        QCOMPARE(kinds, QList<Report::JobKind>{Report::JobKind::Design});
    }

    // Export names and every grid format written from a report's grid.
    void exportFormats_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("text") << int(TExportFormat::Text) << "list" << "list.txt";
        // An extension that already fits is recognised in any case and kept as typed.
        QTest::newRow("csv, extension kept") << int(TExportFormat::Csv) << "list.CSV" << "list.CSV";
        QTest::newRow("html") << int(TExportFormat::Html) << "list" << "list.htm";
        // A foreign extension is taken as part of the name, so the right one is added and txt is
        // not replaced.
        QTest::newRow("rtf after another extension") << int(TExportFormat::Rtf) << "list.txt" << "list.txt.rtf";
        QTest::newRow("excel") << int(TExportFormat::Xlsx) << "list" << "list.xlsx";
    }
    void exportFormats()
    {
        QFETCH(int, format);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        const QString name = ExportFileName(chosen, TExportFormat(format));
        QCOMPARE(name, written);
        auto w = open(7002);
        QVERIFY(w->BitBtn1Click());
        // Dir() is joined without a separator, here and below, so it has to end with one.
        const QString file = p->Dir() + name;
        QString error;
        QVERIFY2(w->DBGridEh1->ExportToFile(file, TExportFormat(format), false, &error), qPrintable(error));
        QVERIFY(QFileInfo(file).size() > 0);
        // A workbook is a compressed package, so its text cannot be searched in the raw bytes; for
        // it the size check has to do. RTF is read, but the heading is not looked for, as RTF
        // commonly writes Chinese characters as escapes.
        if (format != int(TExportFormat::Xlsx)) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            if (format != int(TExportFormat::Rtf))
                QVERIFY(text.contains(u"供应商名称"_s));
        }
    }

    // Export and print wait for a result; reversed dates are refused and run nothing.
    void buttonsFollowTheResult()
    {
        // Before the first query there is nothing to export, print or filter, and the filter box
        // is not even visible.
        auto w = open(7000);
        QVERIFY(!w->BitBtn5->isEnabled());
        QVERIFY(!w->BitBtn2->isEnabled());
        QVERIFY(!w->CheckBoxFilter->isVisible());
        // The end date is still 31 May, so the start now lies one day after it.
        w->DateTimePicker1->setDate(QDate(2024, 6, 1));
        QVERIFY(!w->BitBtn1Click());
        QCOMPARE(msgs->Texts(), QStringList{ReversedPeriodText});
        QVERIFY(!w->BitBtn5->isEnabled());
        // The refusal must come before anything is remembered; otherwise a reopened window would
        // try to show a result that was never fetched.
        QVERIFY(!w->State().ShownOnce);
        QVERIFY(!w->ResultSet()->Active());
        // The same window must recover once the dates are in order, without being reopened.
        w->DateTimePicker1->setDate(QDate(2024, 5, 1));
        QVERIFY(w->BitBtn1Click());
        QVERIFY(w->BitBtn5->isEnabled());
        QVERIFY(w->BitBtn2->isEnabled());
        QVERIFY(w->CheckBoxFilter->isVisible());
    }

    // A statement the database refuses: the system's words, nothing enabled.
    void failedQuery()
    {
        auto w = open(7000);
        // Dropped after the window has opened, so it is the statement and not the opening that
        // fails. init builds a new program for the next test.
        p->Exec(u"drop table wwl_jhd_main"_s);
        QVERIFY(!w->BitBtn1Click());
        // The user gets the fixed text alone, with no wording from the database.
        QCOMPARE(msgs->Texts(), QStringList{ReportFailedText});
        QVERIFY(!w->BitBtn5->isEnabled());
        QCOMPARE(w->ResultSet()->RecordCount(), 0);
    }

    // A reopened window shows the last result at once, with the settings of the run.
    void viewStateForTheRun()
    {
        {
            // The inner block destroys this window, so whatever the next one shows must come from
            // the state kept outside it.
            auto w = open(7000);
            w->CheckBoxShenHe->click();
            QVERIFY(w->BitBtn1Click());
            w->CheckBoxFilter->setChecked(true);
            QVERIFY(w->DBGridEh1->FilterRowVisible());
        }
        // Built without open, which would set the dates and hide what the window chooses by
        // itself.
        auto w = std::make_unique<TReportWindow>(*FindReportConsts(7000));
        w->show();
        // Four rows are the three valid lines plus void SH3, so both the result and the cleared
        // void box were taken over.
        QCOMPARE(w->ResultSet()->RecordCount(), 4);
        QCOMPARE(w->DBGridEh1->RowCount(), 4);
        QVERIFY(w->BitBtn5->isEnabled());
        QVERIFY(w->BitBtn2->isEnabled());
        QVERIFY(!w->CheckBoxShenHe->isChecked());
        QVERIFY(w->CheckBoxFilter->isChecked());
        QVERIFY(w->DBGridEh1->FilterRowVisible());
        QVERIFY(w->StatusPanel1->text().isEmpty());
        // The period is not carried over: the picker returns to the first of the current month
        // although the rows shown are from May.
        QCOMPARE(w->DateTimePicker1->date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
        // Another class has its own state.
        auto other = open(7060);
        QVERIFY(!other->BitBtn5->isEnabled());
        QVERIFY(other->CheckBoxShenHe->isChecked());
    }

    // No cut, paste or delete reaches a stored row.
    void resultIsReadOnly()
    {
        // Counted by a separate query on the connection, so a change in the stored table shows up
        // even if the window's own result looks untouched.
        const QString before = TADOQuery::Fetch(fm_data->ADOMain, u"select count(*) from wwl_jhd_main"_s, {})
                                   .rows.first().first().toString();
        auto w = open(7000);
        QVERIFY(w->BitBtn1Click());
        w->DBGridEh1->setFocus();
        // With every row selected, a delete or cut that was let through would have something to
        // remove.
        w->DBGridEh1->SelectAllRows();
        w->PopupMenu1->UpdateGridPopup();
        QVERIFY(!w->PopupMenu1->NGridCut->isEnabled());
        QVERIFY(!w->PopupMenu1->NGridDel->isEnabled());
        QVERIFY(w->PopupMenu1->NGridCopy->isEnabled());
        QVERIFY(!w->DBGridEh1->DeleteSelection());
        QVERIFY(!w->DBGridEh1->CutToClipboard());
        // The key may take another path than the method calls above, so it is tried as well.
        QTest::keyClick(w->DBGridEh1, Qt::Key_Delete);
        // Past the popup and the keyboard, the model itself must refuse: the cell is not editable
        // and setData returns false.
        const QModelIndex cell = w->DBGridEh1->model()->index(0, 1);
        QVERIFY(!(w->DBGridEh1->model()->flags(cell) & Qt::ItemIsEditable));
        QVERIFY(!w->DBGridEh1->model()->setData(cell, u"X"_s));
        QCOMPARE(w->ResultSet()->RecordCount(), 3);
        QCOMPARE(TADOQuery::Fetch(fm_data->ADOMain, u"select count(*) from wwl_jhd_main"_s, {})
                     .rows.first().first().toString(),
                 before);
    }

    // The shipped templates: each print of each member lays out with the fixture.
    void shippedTemplates_data()
    {
        // The rows come from the member list, so a new member is tested without a change here and
        // fails until both its templates exist.
        QTest::addColumn<int>("funcId");
        for (const TReportConsts *c : ReportMembers())
            QTest::newRow(c->ClassName) << c->FuncId;
    }
    void shippedTemplates()
    {
        QFETCH(int, funcId);
        QList<Report::Job> jobs;
        SetReportOutputHook([&jobs](const Report::Job &j) { jobs << j; return true; });
        const QString source = qEnvironmentVariable("ZUVO_SOURCE_DIR") + u"/runtime/Report/"_s;
        // The program under test has its own directory. The templates must be copied into its
        // Report folder before the first print, or templateFound would be false.
        QDir().mkpath(p->Dir() + u"Report"_s);
        for (const QString &f : {QString::number(funcId) + u".rls"_s, QString::number(funcId) + u"01.rls"_s})
            QVERIFY2(QFile::copy(source + f, p->Dir() + u"Report/"_s + f), qPrintable(f));
        auto w = open(funcId);
        QVERIFY(w->BitBtn1Click());
        QVERIFY(w->PrintRoute(TPrintRoute::Priced));
        QVERIFY(w->PrintRoute(TPrintRoute::Unpriced));
        // The order counts: the priced job comes first, so jobs.last() below is the unpriced one.
        QCOMPARE(jobs.size(), 2);
        for (const Report::Job &j : jobs) {
            QVERIFY(j.templateFound);
            const QString text = j.document.PlainText();
            QVERIFY2(text.contains(w->Consts().TitleText()), qPrintable(text.left(200)));
            QVERIFY(text.contains(u"2024/05/01 至 2024/05/31"_s));
            QVERIFY2(!text.contains(u"(ID."_s), qPrintable(text));   // the title alone, no function number
        }
        // Without prices: no unit-price or amount caption on the page.
        const QString unpriced = jobs.last().document.PlainText();
        // Reads the finished page and not the template, so a caption that came in through the data
        // would be found too.
        QVERIFY(!unpriced.contains(u"单价"_s) && !unpriced.contains(u"金额"_s));
        // Written as PDF (kept in ZUVO_REPORT_PDF_DIR when that is set, to look at).
        const QString keep = qEnvironmentVariable("ZUVO_REPORT_PDF_DIR");
        // By default the file goes to the test's own directory; the separator is added only for
        // the directory from the environment.
        const QString pdf = (keep.isEmpty() ? p->Dir() : keep + u'/') + QString::number(funcId) + u".pdf"_s;
        OpenPrintComp();
        const Report::Input input = MakeReportInput(PricedTemplateName(funcId), {w->ResultSet(), fm_data->QueryPrintComp},
                                                    {w->Consts().ResultAlias(), w->Consts().CompanyAlias()},
                                                    {u"period=2024/05/01 至 2024/05/31"_s, u"party=全部"_s}, w.get());
        QString error;
        QVERIFY2(Report::RenderToPdf(PricedTemplateName(funcId), input, pdf, nullptr, &error), qPrintable(error));
        // Rendering can succeed and still leave next to nothing, so a minimum size is asked for as
        // well.
        QVERIFY(QFileInfo(pdf).size() > 1000);
        QVERIFY(msgs->Messages().isEmpty());
    }

    // The menu items open the windows through the view-right gate, once per class;
    // items of hidden groups stay hidden and still open by code.
    void menuOpensThroughTheGate()
    {
        TWFmmain main;
        main.resize(1100, 800);
        main.show();
        // Looks up each member's menu name through its class name and asks whether that item can
        // be used, hidden groups included.
        for (const TReportConsts *c : ReportMembers())
            QVERIFY2(MenuItemUsable(QString::fromUtf8([&] {
                         for (const TMenuItemDef &d : MainMenuTable())
                             if (QLatin1String(d.target) == QLatin1String(c->ClassName))
                                 return d.name;
                         return "";
                     }())),
                     c->ClassName);
        QVERIFY(ClickMenuItem(u"ZuvoH0301"_s));
        auto *w = qobject_cast<TReportWindow *>(FormInstance(u"Twms_lld"_s));
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), u"订货单明细表(ID.7060)"_s);
        QVERIFY(ClickMenuItem(u"ZuvoH0301"_s));
        // The second click must bring back the same instance and not open a second window of the
        // class.
        QCOMPARE(FormInstance(u"Twms_lld"_s), w);
        // Hidden group, opened by code.
        QVERIFY(!main.MenuItem(u"ZuvoH02"_s)->isVisible());
        QVERIFY(ClickMenuItem(u"ZuvoH0203"_s));
        QVERIFY(qobject_cast<TReportWindow *>(FormInstance(u"Twms_xtd"_s)));
        // Refused by the gate.
        grant(*p, 7004, u"NYYYYYYYYY"_s);
        // The click still returns true, because the item was found and handled. The refusal shows
        // in the missing form and in the message.
        QVERIFY(ClickMenuItem(u"ZuvoH0106"_s));
        QVERIFY(!FormInstance(u"Twgys_hzbiao"_s));
        QCOMPARE(msgs->Texts().last(), u" 对不起，您没有查看权限，请联系管理员，谢谢！"_s);
    }
};

// Supplies main with an application object. The moc file has to be included after it because the
// test class, with its Q_OBJECT, is declared in this source file and not in a header.
QTEST_MAIN(TestReportWindow)
#include "tst_reportwindow.moc"
