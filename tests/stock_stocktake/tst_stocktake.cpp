// The stocktake and its adjustments: book quantities at the cut-off from one
// grouped statement (loans on and off, the cut-off day and the day after, void
// documents), a failing statement that changes no line, counting with
// differences, the header fixed once audited, the adjustment rules, lines
// generated from a stocktake without silently overwriting edits, the audit
// link written in one transaction, the goods selection without duplicates,
// and a whole stocktake from receipts to the stock after both adjustments.

#include "core/closeguard.h"
#include "core/datamodule.h"
#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "core/goodspick.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "core/reportbridge.h"
#include "platform/report/reportdocument.h"
#include "core/stockformula.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "stock/stocktakerules.h"
#include "stock/stocktakeselect.h"
#include "stock/stocktakewindow.h"
#include "purchasing/transfer/wfind.h"
#include "fakepick.h"
#include "mdihost.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The goods code the picker hands over next. The opener installed in installFakes captures nothing
// and reads this on each call, so a test sets it just before it clicks the goods button. It is
// static and outlives a test, which is why the program's constructor puts it back to G1.
QString &pickedGoods()
{
    static QString g = u"G1"_s;
    return g;
}

// The goods picker as the stocktake receives from it.
void installFakes()
{
    // Registered by name only. The answers sit in FakePickAnswers and can be changed after this,
    // so a test can make the same button return another stocktake on a second click.
    for (const char *kind : {"GetJbrUserName", "GetPanDianHuoPin"}) {
        const QString k = QLatin1String(kind);
        RegisterFakePick(k);
    }
    GoodsPick::SetPickerOpener([](QWidget *) {
        // The column order matters: the record below takes the values by position, from g[0] for
        // ck to g[4] for dw.
        const TResultSet goods = TADOQuery::Fetch(
            fm_data->ADOMain, u"select ck,bm,mcxh,gg,dw from wwl_main where bm=:bm"_s, {{u"bm"_s, pickedGoods()}});
        // A code that is not in the goods list adds no line and shows no message.
        if (goods.rows.isEmpty())
            return;
        const TRow &g = goods.rows[0];
        // The line goes to whichever window is the current stocktake receiver, and without one the
        // pick is dropped. The document number is taken from that window's header, so the header
        // must have its number before goods are picked.
        if (TGoodsReceiver *r = GoodsPick::Receiver(GoodsPick::Stocktake))
            r->GoodsLineDataSet()->AppendRecord({{u"pddh"_s, r->GoodsHeaderText(u"pddh"_s)},
                                                 {u"ck"_s, g[0]},
                                                 {u"bm"_s, g[1]},
                                                 {u"mcxh"_s, g[2]},
                                                 {u"gg"_s, g[3]},
                                                 {u"dw"_s, g[4]}});
    });
}

// Reads one value as text. A database null comes back as an empty string, so a comparison with
// QString() holds for null and for '' alike.
QString text(const QString &sql, const QVariantMap &params = {})
{
    const QVariant v = fm_data->ADOMain.Scalar(sql, params);
    return v.isNull() ? QString() : v.toString();
}

// Year and month in two digits each, as they stand inside a document number: May 2024 gives 2405.
QString month()
{
    return QDate::currentDate().toString(u"yyMM"_s);
}

// The number expected for the n-th document of the current month. docNo("PD", 1) run in May 2024
// gives PD24050001: prefix, month, then the counter padded to four digits.
QString docNo(const char *prefix, int n)
{
    return QLatin1String(prefix) + month() + QString::number(n).rightJustified(4, u'0');
}

// Every row of the stocktake and adjustment tables, to prove a refusal changed nothing.
QString dump()
{
    QStringList out;
    for (const TStockDocConsts *k : StockDocs::Stocktaking())
        for (const char *t : {k->MasterTable, k->DetailTable}) {
            const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, u"select * from "_s + QLatin1String(t), {});
            QStringList rows;
            for (const TRow &r : rs.rows) {
                // Null gets a mark of its own, so a refused action that turned a null into an
                // empty string would still show up as a difference.
                QStringList cells;
                for (const QVariant &v : r)
                    cells << (v.isNull() ? u"<null>"_s : v.toString());
                rows << cells.join(u'|');
            }
            // The select has no order by, so the rows are sorted here. Two dumps then differ only
            // when the contents do, not when the database returns the rows in another order.
            rows.sort();
            out << QLatin1String(t) << rows;
        }
    return out.join(u'\n');
}

// The program each database test runs in: goods, warehouses, categories, staff, one user with his
// rights, the login and the fake pickers. Declare it before the windows of the test, so that they
// are destroyed first and never outlive the data they work on. doc() and stocktake() write
// straight to the tables, past the windows and their checks.
class TStocktakeProgram : public TTestProgram {
public:
    TStocktakeProgram()
    {
        DataModule();
        // The goods are chosen for their differences. G1 opens at 100 and G3 at 40 in the same
        // warehouse but in different categories, G2 has no opening quantity at all, and G4 lies in
        // the other warehouse. Many expected figures below start from these openings.
        Seed({u"insert into wwl_main(bm,mcxh,gg,dw,ck,leibie,startnu,HPZTai) values "
              "('G1','螺丝','M3','个','原料仓','五金',100,'Y'),('G2','螺母','M3','个','原料仓','五金',null,'Y'),"
              "('G3','垫片','M4','个','原料仓','橡胶',40,'Y'),('G4','纸箱','大','只','成品仓','包材',10,'Y')"_s,
              u"insert into wwl_ck(ckid,ck) values (1,'原料仓'),(2,'成品仓')"_s,
              u"insert into wwl_leibie(leibid,ck,leibie) values (1,'原料仓','五金'),(2,'原料仓','橡胶'),(3,'成品仓','包材')"_s,
              u"insert into wwl_yuangong(ygid,name) values (1,'张三'),(2,'李四')"_s,
              u"insert into wwl_user(bm,name) values ('MG002','测试员')"_s});
        // Full rights for each function number the tests open or reach, given to the same user
        // code that is logged in below. Change the code in one place and it must change in the
        // other.
        for (int f : {3006, 3007, 3008, 2008})
            Exec(u"insert into wwl_user1(bm,F_ID,DSP,ADP,EDP,ZFP,DLP,SHP,PRP,JJ,JE,EXE) "
                 "values('MG002','%1','Y','Y','Y','Y','Y','Y','Y','Y','Y','Y')"_s.arg(f));
        TLoginState &s = LoginState();
        s.LoginUserCode = u"MG002"_s;
        s.LoginUserName = u"测试员"_s;
        s.LoginDate = QDate::currentDate().toString(Qt::ISODate);
        s.RightJJ = s.RightJE = s.RightPRP = s.RightEXE = u"Y"_s;
        installFakes();
        // The answers are shared by the whole process. Without the clear, a stocktake number left
        // by an earlier test could be picked in the next one.
        FakePickAnswers().clear();
        FakePickAnswers().insert(u"GetJbrUserName"_s, {u"张三"_s, u"1"_s});
        pickedGoods() = u"G1"_s;
    }

    // A document of a kind that moves goods: one line.
    void doc(const char *stem, const QString &no, const QString &rq, const QString &bm, double shl,
             const QString &zf = u"N"_s)
    {
        // The stem builds both table names: "jhd" writes to wwl_jhd_top and wwl_jhd_main. The date
        // is passed as text, so it may carry a time. The document is stored with zt 'N', and the
        // tests expect it to count all the same: a movement need not be audited to change the book
        // quantity, but a void one does not.
        const QString s = QLatin1String(stem);
        fm_data->ADOMain.Execute(u"insert into wwl_"_s + s + u"_top(jhbh,rq,zt,zf) values(:no,:rq,'N',:zf)"_s,
                                 {{u"no"_s, no}, {u"rq"_s, rq}, {u"zf"_s, zf}});
        fm_data->ADOMain.Execute(u"insert into wwl_"_s + s + u"_main(jhbh,DNo,bm,shl) values(:no,1,:bm,:shl)"_s,
                                 {{u"no"_s, no}, {u"bm"_s, bm}, {u"shl"_s, shl}});
    }

    // A stocktake as another workstation left it: lines (bm, book, counted).
    void stocktake(const QString &no, const QString &zt, const QString &zf,
                   const QList<std::tuple<QString, QVariant, QVariant>> &lines)
    {
        // Date and counter are fixed. The adjustment tests rely on the counter 李四 appearing in the
        // header of an adjustment made from this stocktake.
        fm_data->ADOMain.Execute(u"insert into wwl_pdzy_top(pddh,rq,JSDate,pdr,ygid,zdr,user_name_bh,zt,zf) "
                                 "values(:no,'2024-05-15','2024-05-15','李四',2,'测试员','MG002',:zt,:zf)"_s,
                                 {{u"no"_s, no}, {u"zt"_s, zt}, {u"zf"_s, zf}});
        // Raised before use, so the lines are numbered from 1. The names and units are copied from
        // the goods list by the insert's select, which means a code missing from that list writes
        // no line.
        int dno = 0;
        for (const auto &[bm, book, counted] : lines)
            fm_data->ADOMain.Execute(
                u"insert into wwl_pdzy_main(pddh,DNo,ck,bm,mcxh,gg,dw,kushl,pdshl) "
                "select :no,:dno,ck,bm,mcxh,gg,dw,:book,:counted from wwl_main where bm=:bm"_s,
                {{u"no"_s, no}, {u"dno"_s, ++dno}, {u"bm"_s, bm}, {u"book"_s, book}, {u"counted"_s, counted}});
    }
};

// Types into a cell the way the grid does, through the model's edit role, and returns whether the
// value was taken. Writing to the dataset directly would not show that "abc" is turned down. The
// column is the field's index in the dataset.
bool typeInto(TStockDocWindow &w, int row, const QString &field, const QVariant &value)
{
    QAbstractItemModel *m = w.DBGridEh1->model();
    return m->setData(m->index(row, w.CDM->FieldIndex(field)), value, Qt::EditRole);
}

// Opens a window of a class known at compile time and hands its ownership to the caller. Tests
// that choose the class from a data row build the window themselves.
template <class T>
std::unique_ptr<T> open()
{
    auto w = std::make_unique<T>();
    w->resize(1100, 640);
    w->show();
    return w;
}

// The first row holding the goods, or -1 when none does. Callers use it so as not to depend on the
// order of the lines, and the -1 serves as the proof that a goods is gone.
int rowOf(TClientDataSet *ds, const QString &bm)
{
    for (int r = 0; r < ds->RecordCount(); ++r)
        if (ds->Value(r, u"bm"_s).toString() == bm)
            return r;
    return -1;
}

// A new stocktake with lines of the given goods, the counter picked.
void newStocktake(Tw_pdzy &w, const QStringList &goods)
{
    // New comes first: it opens the document for input and gives it the number that the picker
    // copies into each line.
    w.SpeedButton1Click();
    w.BitBtnJbrClick();
    for (const QString &g : goods) {
        // Set before the click, because the opener reads it while the click is being handled. The
        // lines end up in the order of the list, so row 0 is the first goods given.
        pickedGoods() = g;
        w.SpeedButton13Click();
    }
}

// A new stocktake of G1 and G3 with their book quantities computed (the
// question before computing answered yes).
std::unique_ptr<Tw_pdzy> computedStocktake(TMessageRecorder &rec)
{
    auto w = open<Tw_pdzy>();
    newStocktake(*w, {u"G1"_s, u"G3"_s});
    // The answer is queued before the click, since the question comes up inside the click handler.
    // Row 0 is then G1 with 100 and row 1 is G3 with 40, as no documents exist yet.
    rec.Answer(QMessageBox::Yes);
    w->BtnBookQtyClick();
    return w;
}

// A picture of a window for a look by hand (ZUVO_SHOT_DIR set).
void shot(QWidget *w, const QString &name)
{
    if (const QString dir = qEnvironmentVariable("ZUVO_SHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        w->grab().save(dir + u'/' + name + u".png"_s);
    }
}

// The shipped templates in the test program's Report folder.
void copyTemplates(TTestProgram &p)
{
    // The pattern takes in the templates of the three windows and of the goods selection, for
    // instance 3006.rls, 300600.rls and 300701.rls. A new print whose template name starts
    // otherwise would not be found by the tests.
    const QString source = QStringLiteral(ZUVO_SOURCE_DIR_FALLBACK) + u"/runtime/Report/"_s;
    QDir().mkpath(p.Dir() + u"Report"_s);
    for (const QString &f : QDir(source).entryList({u"300*.rls"_s}, QDir::Files))
        QFile::copy(source + f, p.Dir() + u"Report/"_s + f);
}

// Runs a print and answers the template it used and every text it laid out.
struct TPrinted {
    // Stays empty when the action printed nothing, so the path checks in the tests also fail for a
    // print that never went out.
    QString path;
    // The laid-out texts joined with a bar. A label can be searched for only if it lies within one
    // item; one split over two items has the bar in between.
    QString text;
};
TPrinted printed(const std::function<void()> &action, const QString &pdfName)
{
    TPrinted out;
    // The hook holds a reference to the local result, so the action has to print before it
    // returns, and the hook must be taken off again before this function ends.
    SetReportOutputHook([&](const Report::Job &job) {
        out.path = job.templatePath;
        QStringList texts;
        for (const Report::Page &pg : job.document.pages)
            for (const Report::Item &i : pg.items)
                texts << i.text;
        out.text = texts.join(u'|');
        if (const QString dir = qEnvironmentVariable("ZUVO_PRINT_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            Report::WritePdf(job.document, dir + u'/' + pdfName + u".pdf"_s);
        }
        return true;
    });
    action();
    // Taken off at once. Left in place, a later print would write into a result that no longer
    // exists.
    SetReportOutputHook({});
    return out;
}

} // namespace

// Each test that touches data builds its own program and windows, so the tests do not depend on
// one another's documents and can run alone or in another order. What the process does share, the
// picker, its answers and the login, is set again by the program's constructor.
class TestStocktake : public QObject {
    Q_OBJECT

private slots:
    void registration()
    {
        RegisterStockForms();
        for (const TStockDocConsts *k : StockDocs::Stocktaking()) {
            // Checked before the kind is read: a failed check leaves the test, so the dereference
            // on the next line is not reached for an unregistered class.
            QVERIFY(FormClassRegistered(QLatin1String(k->ClassName)));
            QCOMPARE(*FormClassKind(QLatin1String(k->ClassName)), TFormKind::MdiMax);
        }
    }

    // ------------------------------------------------------------ book quantities

    void bookQuantities_data()
    {
        QTest::addColumn<QDate>("cutOff");
        QTest::addColumn<bool>("loans");
        QTest::addColumn<double>("g1");
        // G1 opens at 100. 05-10 receipt 10; 05-11 lending 5; 05-12 receipt 50 void;
        // 05-13 return-in 2; 05-14 increase 4, decrease 3, issue 6, receipt-in 7,
        // plan 9 (moves nothing); 05-15 receipt 20 (at 10:00); 05-16 receipt 1000.
        QTest::newRow("before everything") << QDate(2024, 5, 9) << false << 100.0;
        // 100 + 10 received + 4 increased - 3 decreased - 6 issued + 7 received in = 112. The void
        // 50 and the plan of 9 stay out. With loans the lending of 5 goes off and the return of 2
        // comes back: 112 - 5 + 2 = 109.
        QTest::newRow("day before, no loans") << QDate(2024, 5, 14) << false << 112.0;
        QTest::newRow("day before, loans") << QDate(2024, 5, 14) << true << 109.0;
        // The receipt of 20 is dated 05-15 at 10:00 and belongs to a cut-off on that day: 112 + 20
        // = 132. A bound that compared with midnight at the start of the day would lose it and
        // give 112.
        QTest::newRow("cut-off day, no loans") << QDate(2024, 5, 15) << false << 132.0;
        QTest::newRow("cut-off day, loans") << QDate(2024, 5, 15) << true << 129.0;
        // The large receipt of 05-16 makes a cut-off that is one day too generous easy to see:
        // 1132 instead of 132.
        QTest::newRow("day after, no loans") << QDate(2024, 5, 16) << false << 1132.0;
        QTest::newRow("day after, loans") << QDate(2024, 5, 16) << true << 1129.0;
    }

    void bookQuantities()
    {
        QFETCH(QDate, cutOff);
        QFETCH(bool, loans);
        QFETCH(double, g1);
        TStocktakeProgram p;
        p.doc("jhd", u"J1"_s, u"2024-05-10"_s, u"G1"_s, 10);
        p.doc("jiechu", u"L1"_s, u"2024-05-11"_s, u"G1"_s, 5);
        p.doc("jhd", u"J4"_s, u"2024-05-12"_s, u"G1"_s, 50, u"Y"_s);
        p.doc("hairu", u"H1"_s, u"2024-05-13"_s, u"G1"_s, 2);
        p.doc("dzd", u"Z1"_s, u"2024-05-14"_s, u"G1"_s, 4);
        p.doc("djd", u"D1"_s, u"2024-05-14"_s, u"G1"_s, 3);
        p.doc("chuku", u"C1"_s, u"2024-05-14"_s, u"G1"_s, 6);
        p.doc("ruku", u"R1"_s, u"2024-05-14"_s, u"G1"_s, 7);
        p.doc("xsd", u"X1"_s, u"2024-05-14"_s, u"G1"_s, 9);
        p.doc("jhd", u"J3"_s, u"2024-05-15 10:00:00"_s, u"G1"_s, 20);
        p.doc("jhd", u"J2"_s, u"2024-05-16"_s, u"G1"_s, 1000);
        // G2 does move, with a receipt of 3, but it has no opening quantity. The expected book
        // quantity is therefore empty and not 3.
        p.doc("jhd", u"J5"_s, u"2024-05-10"_s, u"G2"_s, 3);
        TMessageRecorder rec;
        auto w = open<Tw_pdzy>();
        // Watches the line model while rows are added and computed, and reports a broken model
        // signal as a test failure.
        QAbstractItemModelTester tester(w->CDM, QAbstractItemModelTester::FailureReportingMode::QtTest);
        newStocktake(*w, {u"G1"_s, u"G2"_s, u"G3"_s});
        // The cut-off and the loans box are read when the button is clicked, so both are set
        // before it.
        w->DBDateJSDate->setDate(cutOff);
        w->CheckBoxLoans->setChecked(loans);
        rec.Answer(QMessageBox::Yes);
        w->BtnBookQtyClick();
        QCOMPARE(w->CDM->Value(rowOf(w->CDM, u"G1"_s), u"kushl"_s).toDouble(), g1);
        // No opening quantity: no book quantity.
        QVERIFY(w->CDM->Value(rowOf(w->CDM, u"G2"_s), u"kushl"_s).isNull());
        // G3 has no documents at all and still gets its opening of 40. Goods without movements
        // must not drop out of the grouped statement.
        QCOMPARE(w->CDM->Value(rowOf(w->CDM, u"G3"_s), u"kushl"_s).toDouble(), 40.0);
        // The same figures straight from the rules.
        const auto book = Stocktaking::BookQuantities({u"G1"_s, u"G3"_s}, cutOff, loans);
        QCOMPARE(book.value(u"G1"_s).toDouble(), g1);
        // One entry for each goods asked for, with or without movements, and none for the G2 that
        // was not asked for here.
        QCOMPARE(book.size(), 2);
    }

    // A goods removed from the list after the count, a failing statement, an empty cut-off.
    void bookQuantitiesBadInput()
    {
        TStocktakeProgram p;
        TMessageRecorder rec;
        auto w = computedStocktake(rec);
        QCOMPARE(w->CDM->Value(0, u"kushl"_s).toDouble(), 100.0);
        QCOMPARE(w->CDM->Value(1, u"kushl"_s).toDouble(), 40.0);

        // The statement fails: no line is touched.
        p.Exec(u"alter table wwl_ruku_main rename to wwl_ruku_main_x"_s);
        // Changes the opening so that a line computed in spite of the failure would show 7.
        // Without it a recomputed 100 could not be told from an untouched one.
        p.Exec(u"update wwl_main set startnu = 7"_s);
        rec.Clear();
        rec.Answer(QMessageBox::Yes);
        w->BtnBookQtyClick();
        // The question before computing, then the report of the failure.
        QCOMPARE(rec.Messages().size(), 2);
        QCOMPARE(w->CDM->Value(0, u"kushl"_s).toDouble(), 100.0);
        QCOMPARE(w->CDM->Value(1, u"kushl"_s).toDouble(), 40.0);
        // The table gets its name back, so that what follows fails for its own reason and not for
        // the missing table.
        p.Exec(u"alter table wwl_ruku_main_x rename to wwl_ruku_main"_s);

        // G3 left the goods list: its book quantity is empty, and the user is told.
        p.Exec(u"delete from wwl_main where bm='G3'"_s);
        rec.Clear();
        rec.Answer(QMessageBox::Yes);
        w->BtnBookQtyClick();
        // G1 is computed although G3 could not be: the opening of 7 set above, with no movements.
        // One missing goods does not stop the others.
        QCOMPARE(w->CDM->Value(0, u"kushl"_s).toDouble(), 7.0);
        QVERIFY(w->CDM->Value(1, u"kushl"_s).isNull());
        QVERIFY2(rec.Texts().last().contains(u"G3"_s), qPrintable(rec.Texts().join(u'|')));
        // ... and the save refuses the line until it is removed.
        const QString before = dump();
        rec.Clear();
        w->SpeedButton5Click();
        QVERIFY2(rec.Texts().value(0).contains(u"G3"_s), qPrintable(rec.Texts().join(u'|')));
        // The window stays in editing after the refusal, so the user can remove the line and save
        // again.
        QVERIFY(w->IsEditing());
        QCOMPARE(dump(), before);

        // An empty cut-off computes nothing.
        w->DBDateJSDate->setDate(w->DBDateJSDate->minimumDate());
        rec.Clear();
        rec.Answer(QMessageBox::Yes);
        w->BtnBookQtyClick();
        QCOMPARE(rec.Texts().last(), u"截止日期 不能为空"_s);
        QCOMPARE(w->CDM->Value(0, u"kushl"_s).toDouble(), 7.0);
        // Answering no to the question computes nothing either.
        rec.Clear();
        rec.Answer(QMessageBox::No);
        w->BtnBookQtyClick();
        // Just the question. A second message would mean that the computation had gone on after
        // the no.
        QCOMPARE(rec.Messages().size(), 1);
    }

    // ------------------------------------------------------------ the stocktake itself

    void stocktakeThroughItsLife()
    {
        TStocktakeProgram p;
        TMessageRecorder rec;
        auto w = open<Tw_pdzy>();
        QVERIFY(w->windowTitle().startsWith(u"货品资料盘点单录入"_s));
        QAbstractItemModelTester tester(w->CDM, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The window makes itself the receiver of picked goods when it opens. The fake picker
        // looks the receiver up in the same place, so without this no line would arrive.
        QCOMPARE(GoodsPick::Receiver(GoodsPick::Stocktake), static_cast<TGoodsReceiver *>(w.get()));
        // Browsing: header and action panel are closed to input.
        QVERIFY(!w->Panel2->isEnabled());
        QVERIFY(!w->ActionPanel->isEnabled());

        newStocktake(*w, {u"G1"_s, u"G3"_s});
        QCOMPARE(w->DocNo(), docNo("PD", 1));
        // A new stocktake starts with today as its cut-off. Other tests build on this when they
        // date a receipt today and expect it to count.
        QCOMPARE(w->HeaderText(u"JSDate"_s), QDate::currentDate().toString(Qt::ISODate));
        QVERIFY(w->ActionPanel->isEnabled());
        rec.Answer(QMessageBox::Yes);
        w->BtnBookQtyClick();
        // Counted: not a number is not taken; 95 against 100 is short, 42 against 40 over.
        QVERIFY(!typeInto(*w, 0, u"pdshl"_s, u"abc"_s));
        QVERIFY(w->CDM->Value(0, u"pdshl"_s).isNull());
        // A line not counted yet has no difference. Taking the empty count for zero would give 0 -
        // 100 = -100 and later a false shortage.
        QCOMPARE(w->CDM->Value(0, u"cyshl"_s).toDouble(), 0.0);
        QVERIFY(typeInto(*w, 0, u"pdshl"_s, u"95"_s));
        QVERIFY(typeInto(*w, 1, u"pdshl"_s, u"42"_s));
        // A line may name a counter other than the one in the header. The check after the save
        // makes sure the header's counter does not overwrite it.
        QVERIFY(typeInto(*w, 1, u"pdr"_s, u"王五"_s));
        // The difference is counted minus book: 95 - 100 = -5, and 42 - 40 = 2 on the next line.
        // The sign decides later which kind of adjustment takes the line.
        QCOMPARE(w->CDM->Value(0, u"cyshl"_s).toDouble(), -5.0);
        QCOMPARE(w->CDM->Value(1, u"cyshl"_s).toDouble(), 2.0);
        w->SpeedButton5Click();
        QVERIFY2(rec.Saw(u"数据保存成功！"_s), qPrintable(rec.Texts().join(u'|')));
        const QString no = docNo("PD", 1);
        // Joined in SQL so that one comparison covers four fields. A null in any of them makes the
        // whole result null, which text() returns as empty, so the comparison fails.
        QCOMPARE(text(u"select pdr||'/'||ygid||'/'||JSDate||'/'||zt from wwl_pdzy_top where pddh=:n"_s,
                      {{u"n"_s, no}}),
                 u"张三/1/"_s + QDate::currentDate().toString(Qt::ISODate) + u"/N"_s);
        const TResultSet lines = TADOQuery::Fetch(
            fm_data->ADOMain, u"select DNo,bm,kushl,pdshl,cyshl,pdr from wwl_pdzy_main where pddh=:n order by DNo"_s,
            {{u"n"_s, no}});
        // Checked before the rows are taken by index. In the lines below, column 2 is the book
        // quantity, 3 the count, 4 the difference and 5 the line's counter.
        QCOMPARE(lines.rows.size(), 2);
        QCOMPARE(lines.rows[0][2].toDouble(), 100.0);
        QCOMPARE(lines.rows[0][4].toDouble(), -5.0);
        QCOMPARE(lines.rows[1][3].toDouble(), 42.0);
        QCOMPARE(lines.rows[1][5].toString(), u"王五"_s);

        // Audited: the header stays closed; edit, void, delete refused.
        w->ShenHeYesClick();
        QCOMPARE(w->EditStatus->text(), u"已审核"_s);
        // Taken after the audit, since the audit itself changes the header. The three refused
        // actions must leave exactly this state.
        const QString before = dump();
        rec.Clear();
        w->SpeedButton2Click();
        w->SpeedButton3Click();
        w->SpeedButton4Click();
        // One refusal for each of edit, void and delete. No answer is queued, as the refusal has
        // to come before any question.
        QCOMPARE(rec.Messages().size(), 3);
        for (const QString &t : rec.Texts())
            QVERIFY2(t.startsWith(u"此单已审核, 盘点单编号"_s), qPrintable(t));
        QVERIFY(!w->Panel2->isEnabled());
        QCOMPARE(dump(), before);

        // Un-audited, voided: still closed; deleted without more.
        w->ShenHeNoClick();
        QCOMPARE(w->EditStatus->text(), u"未审核"_s);
        // Voiding asks first, and so does deleting further down. Each question needs its own
        // answer queued beforehand.
        rec.Answer(QMessageBox::Yes);
        w->SpeedButton3Click();
        QCOMPARE(w->EditStatus->text(), u"已作废"_s);
        rec.Clear();
        w->SpeedButton2Click();
        QVERIFY(rec.Texts().value(0).startsWith(u"此单已作废,"_s));
        QVERIFY(!w->IsEditing());
        rec.Answer(QMessageBox::Yes);
        w->SpeedButton4Click();
        QCOMPARE(text(u"select count(*) from wwl_pdzy_top"_s), u"0"_s);
        // The lines must go together with the header; lines left behind would belong to no
        // document.
        QCOMPARE(text(u"select count(*) from wwl_pdzy_main"_s), u"0"_s);
    }

    // The book quantities are computed, then another workstation saves a
    // receipt dated within the cut-off, then the counts are saved: the save
    // names the line that differs and asks. No: nothing is written and the
    // window keeps everything typed. Yes: that line is computed again (its
    // count stays) and the stocktake is saved; the adjustment made from it
    // takes the difference it stored.
    void staleBookQuantities()
    {
        TStocktakeProgram p;
        TMessageRecorder rec;
        auto w = computedStocktake(rec);
        QCOMPARE(w->CDM->Value(0, u"kushl"_s).toDouble(), 100.0);
        // A count well above both the old and the new book quantity, so the difference tells which
        // of them was used: 250 - 100 = 150 or 250 - 200 = 50.
        QVERIFY(typeInto(*w, 0, u"pdshl"_s, u"250"_s));
        QVERIFY(typeInto(*w, 1, u"pdshl"_s, u"40"_s));
        {
            // A connection of its own to the same database file, as another workstation would
            // have. The inner block commits and closes it before the window saves.
            TADOConnection other(u"other workstation"_s, p.DatabaseFile());
            TTransaction t(other);
            // Dated today, which is the cut-off a new stocktake starts with, so the receipt
            // belongs to its book quantity.
            other.Execute(u"insert into wwl_jhd_top(jhbh,rq,zt,zf) values('SH-OTHER',:rq,'N','N')"_s,
                          {{u"rq"_s, QDate::currentDate().toString(Qt::ISODate)}});
            other.Execute(u"insert into wwl_jhd_main(jhbh,DNo,bm,shl) values('SH-OTHER',1,'G1',100)"_s);
            t.Commit();
        }
        const QString before = dump();
        rec.Clear();
        rec.Answer(QMessageBox::No);
        w->SpeedButton5Click();
        // The question about the changed line is the only message. Neither a success nor a second
        // refusal may follow the no.
        QVERIFY2(rec.Messages().size() == 1, qPrintable(rec.Texts().join(u'|')));
        const QString asked = rec.Texts().first();
        // The line is counted from 1 in the message, though it is row 0 in the dataset. The
        // current stock is the opening 100 plus the other workstation's 100.
        QVERIFY2(asked.contains(u"第1行 G1 螺丝：帐本数量 100，现在库存 200"_s), qPrintable(asked));
        // G3 did not move and is not mentioned; the user is asked only about lines that really
        // differ.
        QVERIFY2(!asked.contains(u"G3"_s), qPrintable(asked));
        QCOMPARE(rec.Messages().first().icon, QMessageBox::Question);
        QVERIFY(w->IsEditing());
        QCOMPARE(dump(), before);
        // The no leaves the old book quantity on the screen as well. It is not quietly replaced by
        // the new one.
        QCOMPARE(w->CDM->Value(0, u"kushl"_s).toDouble(), 100.0);
        QCOMPARE(w->CDM->Value(0, u"pdshl"_s).toDouble(), 250.0);

        rec.Clear();
        rec.Answer(QMessageBox::Yes);
        w->SpeedButton5Click();
        QVERIFY2(rec.Saw(u"数据保存成功！"_s), qPrintable(rec.Texts().join(u'|')));
        QVERIFY(!w->IsEditing());
        const QString no = docNo("PD", 1);
        const TResultSet lines = TADOQuery::Fetch(
            fm_data->ADOMain, u"select bm,kushl,pdshl,cyshl from wwl_pdzy_main where pddh=:n order by DNo"_s,
            {{u"n"_s, no}});
        QCOMPARE(lines.rows.size(), 2);
        QCOMPARE(lines.rows[0][1].toDouble(), 200.0);
        QCOMPARE(lines.rows[0][2].toDouble(), 250.0);
        // 250 counted against the recomputed 200. Storing 150 here would mean the difference was
        // still taken from the old book quantity, and the adjustment would put 100 too many into
        // stock.
        QCOMPARE(lines.rows[0][3].toDouble(), 50.0);
        QCOMPARE(lines.rows[1][1].toDouble(), 40.0);   // G3 was right: as it was

        w->ShenHeYesClick();
        // The increase takes lines counted over the book. G1 comes with 50; G3, with 40 against
        // 40, has nothing to adjust and gives no line.
        const Stocktaking::TAdjustmentSource src = Stocktaking::AdjustmentLines(StockDocs::Dzd, no);
        QCOMPARE(src.lines.size(), 1);
        QCOMPARE(src.lines[0].value(u"bm"_s).toString(), u"G1"_s);
        QCOMPARE(src.lines[0].value(u"shl"_s).toDouble(), 50.0);
    }

    void closingWhileEditingAsks()
    {
        TStocktakeProgram p;
        TMessageRecorder rec;
        auto w = open<Tw_pdzy>();
        newStocktake(*w, {u"G1"_s});
        QVERIFY(w->HasUnsavedInput());
        // Cancel must stop the close and leave the input alone. The guard is called directly, so
        // the test sees its answer without the window being closed.
        rec.Answer(QMessageBox::Cancel);
        QVERIFY(!MayCloseWindow(w.get()));
        QVERIFY(w->IsEditing());
        QCOMPARE(w->CDM->RecordCount(), 1);
    }

    // The find dialogs list by their own number column and load the chosen document.
    void findDialogs_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("title");
        QTest::newRow("stocktake") << u"Tw_pdzy"_s << u"查找盘点单(共2笔)"_s;
        QTest::newRow("increase") << u"Twdj_dzd"_s << u"查找(共2笔)"_s;
        QTest::newRow("decrease") << u"Twdj_djd"_s << u"查找调减单(共2笔)"_s;
    }

    void findDialogs()
    {
        QFETCH(QString, cls);
        QFETCH(QString, title);
        TStocktakeProgram p;
        // One audited and one open document, the audited one being the older. That way the choice
        // of all documents and the choice of audited ones lead to different numbers.
        p.stocktake(u"PD0001"_s, u"Y"_s, u"N"_s, {{u"G1"_s, 10, 12}});
        p.stocktake(u"PD0002"_s, u"N"_s, u"N"_s, {{u"G3"_s, 10, 8}});
        // The same two rows go into both adjustment tables, so one pair of expected numbers serves
        // both kinds.
        for (const char *t : {"wwl_dzd_top", "wwl_djd_top"})
            p.Exec(u"insert into %1(jhbh,rq,pddh,zt,zf) values('A0001','2024-05-15','PD0001','Y','N'),"
                   "('A0002','2024-05-16','PD0002','N','N')"_s.arg(QLatin1String(t)));
        TMessageRecorder rec;
        // The class comes from the data row, so the window is held by the base type that the three
        // share.
        std::unique_ptr<TStockDocWindow> w(cls == u"Tw_pdzy"_s    ? static_cast<TStockDocWindow *>(new Tw_pdzy)
                                           : cls == u"Twdj_dzd"_s ? static_cast<TStockDocWindow *>(new Twdj_dzd)
                                                                  : new Twdj_djd);
        w->show();
        const QString newest = cls == u"Tw_pdzy"_s ? u"PD0002"_s : u"A0002"_s;
        const QString older = cls == u"Tw_pdzy"_s ? u"PD0001"_s : u"A0001"_s;
        QCOMPARE(w->DocNo(), newest);
        // Steps away from the newest document first. Otherwise the dialog loading the newest one
        // would change nothing and prove nothing.
        w->SpeedButton8Click();
        QCOMPARE(w->DocNo(), older);
        w->SpeedButton7Click();
        // The dialog is a child of the window and does not block, so the test can go on and work
        // with both.
        auto *dlg = w->findChild<TPurchaseFindForm *>();
        QVERIFY(dlg);
        QCOMPARE(dlg->objectName(), QLatin1String(w->Consts().Find->className));
        // Choosing a list also loads its first document: all of them gives the newest, the audited
        // ones give the older.
        dlg->RadioClick(TListMode::All);
        QCOMPARE(dlg->windowTitle(), title);
        QCOMPARE(w->DocNo(), newest);
        dlg->RadioClick(TListMode::Audited);
        QCOMPARE(w->DocNo(), older);
        QVERIFY(rec.Messages().isEmpty());
        dlg->close();
    }

    // ------------------------------------------------------------ adjustments

    void adjustmentRules_data()
    {
        QTest::addColumn<QString>("kind");     // "dzd" / "djd"
        QTest::addColumn<QString>("zt");
        QTest::addColumn<QString>("zf");
        QTest::addColumn<QString>("existing"); // an adjustment already made: "", "open", "void"
        QTest::addColumn<QString>("refusal");  // a piece of the message, empty when allowed
        QTest::newRow("audited") << u"dzd"_s << u"Y"_s << u"N"_s << u""_s << u""_s;
        QTest::newRow("unaudited") << u"dzd"_s << u"N"_s << u"N"_s << u""_s << u"未审核"_s;
        QTest::newRow("void") << u"djd"_s << u"Y"_s << u"Y"_s << u""_s << u"已作废"_s;
        QTest::newRow("second of a kind") << u"dzd"_s << u"Y"_s << u"N"_s << u"open"_s << u"不能重复生成"_s;
        QTest::newRow("after a void one") << u"djd"_s << u"Y"_s << u"N"_s << u"void"_s << u""_s;
        // The dash means that no stocktake is written at all, while the picker still returns its
        // number.
        QTest::newRow("missing stocktake") << u"dzd"_s << u"-"_s << u"N"_s << u""_s << u"不存在"_s;
    }

    void adjustmentRules()
    {
        QFETCH(QString, kind);
        QFETCH(QString, zt);
        QFETCH(QString, zf);
        QFETCH(QString, existing);
        QFETCH(QString, refusal);
        TStocktakeProgram p;
        const TStockDocConsts &k = kind == u"dzd"_s ? StockDocs::Dzd : StockDocs::Djd;
        if (zt != u"-"_s)
            p.stocktake(u"PD0001"_s, zt, zf, {{u"G1"_s, 10, 12}, {u"G3"_s, 10, 8}});
        // The number X0001 stands outside the usual numbering, so the adjustment made by the
        // window still gets number 1 of the month, as expected below.
        if (!existing.isEmpty())
            p.Exec(u"insert into wwl_%1_top(jhbh,pddh,zt,zf) values('X0001','PD0001','N','%2')"_s.arg(
                kind, existing == u"void"_s ? u"Y"_s : u"N"_s));
        TMessageRecorder rec;
        std::unique_ptr<TAdjustmentWindow> w(kind == u"dzd"_s ? static_cast<TAdjustmentWindow *>(new Twdj_dzd)
                                                              : new Twdj_djd);
        w->show();
        w->SpeedButton1Click();
        FakePickAnswers().insert(u"GetPanDianHuoPin"_s, {u"PD0001"_s});
        w->BitBtnPDClick();
        if (refusal.isEmpty()) {
            QVERIFY2(rec.Messages().isEmpty(), qPrintable(rec.Texts().join(u'|')));
            // The stocktake has G1 over by 2 and G3 short by 2. The increase takes just the first
            // and the decrease just the second.
            QCOMPARE(w->CDM->RecordCount(), 1);
            QCOMPARE(w->CDM->Value(0, u"bm"_s).toString(), kind == u"dzd"_s ? u"G1"_s : u"G3"_s);
            // Both kinds store the quantity as a positive number. The direction lies in the kind
            // of document, so the decrease shows 2 and not -2.
            QCOMPARE(w->CDM->Value(0, u"shl"_s).toDouble(), 2.0);
            QCOMPARE(w->HeaderText(u"pdr"_s), u"李四"_s);
            w->ComboReason->setEditText(QString::fromUtf8(w->Consts().Reason));
            QCOMPARE(w->HeaderText(u"dzyy"_s), QString::fromUtf8(k.Reason));
            w->SpeedButton5Click();
            QVERIFY2(rec.Saw(u"数据保存成功！"_s), qPrintable(rec.Texts().join(u'|')));
            QCOMPARE(text(u"select pddh from "_s + QLatin1String(k.MasterTable) + u" where jhbh=:n"_s,
                          {{u"n"_s, docNo(k.Prefix, 1)}}),
                     u"PD0001"_s);
        } else {
            QVERIFY2(rec.Texts().value(0).contains(refusal), qPrintable(rec.Texts().join(u'|')));
            // A refused stocktake leaves no trace in the window: no lines, and no number in the
            // header that a later save could pick up.
            QCOMPARE(w->CDM->RecordCount(), 0);
            QCOMPARE(w->HeaderText(u"pddh"_s), QString());
            // The rule is also asked without the window, together with the number of the
            // adjustment being entered.
            QVERIFY(Stocktaking::AdjustmentSourceRefusal(k, u"PD0001"_s, docNo(k.Prefix, 1)).contains(refusal));
            // The save refuses too, even when the number is typed in behind the window's back.
            w->SetHeaderText(u"pddh"_s, u"PD0001"_s);
            // Counter and reason are filled in so that an empty field cannot be what stops the
            // save. The message must be the one about the stocktake.
            w->SetHeaderText(u"pdr"_s, u"李四"_s);
            w->SetHeaderText(u"dzyy"_s, u"x"_s);
            const QString before = dump();
            rec.Clear();
            w->SpeedButton5Click();
            QVERIFY2(rec.Texts().value(0).contains(refusal), qPrintable(rec.Texts().join(u'|')));
            QVERIFY(w->IsEditing());
            QCOMPARE(dump(), before);
        }
    }

    // 12 against 10, 8 against 10, one not counted: one line of 2 each way;
    // the same stocktake again regenerates nothing; another one asks first.
    void adjustmentLinesFromTheStocktake()
    {
        TStocktakeProgram p;
        p.stocktake(u"PD0001"_s, u"Y"_s, u"N"_s, {{u"G1"_s, 10, 12}, {u"G3"_s, 10, 8}, {u"G4"_s, 5, QVariant()}});
        // Other goods than in the first stocktake, so replaced lines can be told from kept ones:
        // G4 with 9 - 5 = 4.
        p.stocktake(u"PD0002"_s, u"Y"_s, u"N"_s, {{u"G4"_s, 5, 9}});
        TMessageRecorder rec;
        auto w = open<Twdj_dzd>();
        QAbstractItemModelTester tester(w->CDM, QAbstractItemModelTester::FailureReportingMode::QtTest);
        w->SpeedButton1Click();
        FakePickAnswers().insert(u"GetPanDianHuoPin"_s, {u"PD0001"_s});
        w->BitBtnPDClick();
        QCOMPARE(w->CDM->RecordCount(), 1);
        // The generated quantity is 2. Changed to 1.5 it marks the user's edit, and a silent
        // regeneration would bring the 2 back.
        QVERIFY(typeInto(*w, 0, u"shl"_s, u"1.5"_s));
        // The same stocktake again, or the field entered again: the edit stays.
        w->BitBtnPDClick();
        // Called once more directly, as when the number field is entered again without a new pick.
        w->LinesFromStocktake();
        QCOMPARE(w->CDM->RecordCount(), 1);
        QCOMPARE(w->CDM->Value(0, u"shl"_s).toDouble(), 1.5);
        QVERIFY(rec.Messages().isEmpty());
        // Another stocktake: asked; no keeps everything.
        FakePickAnswers().insert(u"GetPanDianHuoPin"_s, {u"PD0002"_s});
        rec.Answer(QMessageBox::No);
        w->BitBtnPDClick();
        QCOMPARE(rec.Messages().size(), 1);
        // After a no the header keeps the old number too. The new number over the old lines would
        // tie them to a stocktake they did not come from.
        QCOMPARE(w->HeaderText(u"pddh"_s), u"PD0001"_s);
        QCOMPARE(w->CDM->Value(0, u"shl"_s).toDouble(), 1.5);
        // Yes replaces the lines.
        rec.Answer(QMessageBox::Yes);
        w->BitBtnPDClick();
        QCOMPARE(w->HeaderText(u"pddh"_s), u"PD0002"_s);
        QCOMPARE(w->CDM->RecordCount(), 1);
        QCOMPARE(w->CDM->Value(0, u"bm"_s).toString(), u"G4"_s);
        QCOMPARE(w->CDM->Value(0, u"shl"_s).toDouble(), 4.0);
        // No goods button on an adjustment: its lines come from the stocktake.
        QVERIFY(!w->SpeedButton13->isVisible());
    }

    // The audit writes the link and the flag together; the stocktake cannot be
    // un-audited while an adjustment made from it exists.
    void auditLinksInOneTransaction()
    {
        TStocktakeProgram p;
        p.stocktake(u"PD0001"_s, u"Y"_s, u"N"_s, {{u"G1"_s, 10, 12}, {u"G3"_s, 10, 8}});
        p.Exec(u"insert into wwl_dzd_top(jhbh,pddh,pdr,dzyy,zdr,user_name_bh,zt,zf) "
               "values('DZ0001','PD0001','李四','盘盈','测试员','MG002','N','N')"_s);
        const TStockDocConsts &k = StockDocs::Dzd;
        // Works on the tables without a window. The audit sets two things, the adjustment's number
        // in the stocktake and the adjustment's own flag, and the next two lines look at both.
        QVERIFY(Stocktaking::AuditAdjustment(k, u"DZ0001"_s, true).IsDone());
        QCOMPARE(text(u"select dzd from wwl_pdzy_top"_s), u"DZ0001"_s);
        QCOMPARE(text(u"select zt from wwl_dzd_top"_s), u"Y"_s);

        // The stocktake refuses its un-audit.
        TMessageRecorder rec;
        {
            auto w = open<Tw_pdzy>();
            w->LoadDocument(u"PD0001"_s);
            w->ShenHeNoClick();
            // The window shows the same text the rule returns, and nothing else.
            QCOMPARE(rec.Texts(), QStringList{Stocktaking::UnauditRefusalText});
            QCOMPARE(text(u"select zt from wwl_pdzy_top"_s), u"Y"_s);
        }
        // Un-audited adjustment: the link goes, the un-audit is still refused while it exists.
        QVERIFY(Stocktaking::AuditAdjustment(k, u"DZ0001"_s, false).IsDone());
        // Trimmed, so that a link cleared to blanks passes as well as an empty or null one.
        QCOMPARE(text(u"select trim(dzd) from wwl_pdzy_top"_s), QString());
        QCOMPARE(text(u"select zt from wwl_dzd_top"_s), u"N"_s);
        // The refusal hangs on the adjustment existing and not being void. The link in the
        // stocktake is empty by now, so checking the link alone would wrongly let this through.
        QCOMPARE(Stocktaking::AuditStocktake(u"PD0001"_s, false).reason, Stocktaking::UnauditRefusalText);
        // Voided, it no longer holds the stocktake.
        p.Exec(u"update wwl_dzd_top set zf='Y'"_s);
        QVERIFY(Stocktaking::AuditStocktake(u"PD0001"_s, false).IsDone());
        QCOMPARE(text(u"select zt from wwl_pdzy_top"_s), u"N"_s);
        // An adjustment of an un-audited stocktake cannot be audited either.
        p.Exec(u"insert into wwl_djd_top(jhbh,pddh,zt,zf) values('DJ0001','PD0001','N','N')"_s);
        const TSaveResult r = Stocktaking::AuditAdjustment(StockDocs::Djd, u"DJ0001"_s, true);
        // A refusal is a rule saying no and carries a reason for the user; a failure, tested
        // further down, is the database breaking off and carries a cause.
        QVERIFY(r.IsRefused());
        QVERIFY(r.reason.contains(u"未审核"_s));
        QCOMPARE(text(u"select zt from wwl_djd_top"_s), u"N"_s);

        // A failure of the second statement leaves the stocktake unlinked.
        p.Exec(u"update wwl_pdzy_top set zt='Y'"_s);
        // Makes every update of the decrease's header fail. The link in the stocktake is written
        // before that, so finding it empty afterwards shows that the whole transaction was rolled
        // back.
        p.Exec(u"create trigger no_audit before update on wwl_djd_top begin select raise(abort, 'locked'); end"_s);
        const TSaveResult failed = Stocktaking::AuditAdjustment(StockDocs::Djd, u"DJ0001"_s, true);
        QVERIFY(failed.IsFailed());
        QVERIFY(failed.Cause().contains(u"locked"_s));
        // Were the two updates not in one transaction, the stocktake would now name an adjustment
        // that was never audited.
        QCOMPARE(text(u"select COALESCE(djd,'') from wwl_pdzy_top"_s), QString());
        QCOMPARE(text(u"select zt from wwl_djd_top"_s), u"N"_s);
    }

    // ------------------------------------------------------------ goods selection

    void goodsSelection()
    {
        TStocktakeProgram p;
        const QDate today = QDate::currentDate();
        // The first of the month lies within the current month on whatever day the test runs.
        const QString d = QDate(today.year(), today.month(), 1).toString(Qt::ISODate);
        p.doc("jhd", u"J1"_s, d, u"G1"_s, 10);
        p.doc("jiechu", u"L1"_s, d, u"G3"_s, 4);
        // One day earlier, so this receipt falls outside the month and must not be among its
        // movements.
        p.doc("jhd", u"J2"_s, QDate(today.year(), today.month(), 1).addDays(-1).toString(Qt::ISODate), u"G3"_s, 9);
        TMessageRecorder rec;
        auto w = open<Tw_pdzy>();
        newStocktake(*w, {u"G3"_s});
        {
            Tw_pdzy_zl dlg(w.get());
            dlg.show();
            QAbstractItemModelTester tester(dlg.Q300600, QAbstractItemModelTester::FailureReportingMode::QtTest);
            QCOMPARE(dlg.ComboBoxCK->currentText(), u"原料仓"_s);   // the first warehouse
            // Just the two categories of the chosen warehouse; the third belongs to the other one.
            QCOMPARE(dlg.ComboBoxLB->count(), 2);
            dlg.BtnShowClick();
            QCOMPARE(dlg.Q300600->RecordCount(), 3);   // G1, G2, G3 of 原料仓
            QCOMPARE(dlg.Q300600->Value(rowOf(dlg.Q300600, u"G1"_s), u"bqshr_shl"_s).toDouble(), 10.0);
            // Without loans the lending does not count.
            QCOMPARE(dlg.Q300600->Value(rowOf(dlg.Q300600, u"G3"_s), u"bqfch_shl"_s).toDouble(), 0.0);
            // The dialog has no loans box of its own here. It follows the one on the stocktake,
            // and the list has to be shown again for the change to take effect.
            w->CheckBoxLoans->setChecked(true);
            dlg.BtnShowClick();
            QCOMPARE(dlg.Q300600->Value(rowOf(dlg.Q300600, u"G3"_s), u"bqfch_shl"_s).toDouble(), 4.0);
            // Category.
            dlg.ComboBoxLB->setCurrentText(u"橡胶"_s);
            dlg.BtnShowClick();
            QCOMPARE(dlg.Q300600->RecordCount(), 1);
            // An empty category lifts the filter, so the list is back to three goods before it is
            // tidied.
            dlg.ComboBoxLB->setCurrentText(QString());
            dlg.BtnShowClick();
            // Tidy: G2 did not move.
            dlg.BtnTidyClick();
            // G1 stays for its receipt and G3 for its lending, which counts because the loans box
            // is on. G2 has no movement this month and goes.
            QCOMPARE(dlg.Q300600->RecordCount(), 2);
            QCOMPARE(rowOf(dlg.Q300600, u"G2"_s), -1);
            dlg.BtnSelectClick();
        }
        // G3 was on the stocktake already: only G1 is added.
        QCOMPARE(w->CDM->RecordCount(), 2);
        QCOMPARE(w->CDM->Value(1, u"bm"_s).toString(), u"G1"_s);
        QCOMPARE(w->CDM->Value(1, u"ck"_s).toString(), u"原料仓"_s);
        // An imported line must carry the number of the stocktake, just like a line from the goods
        // picker.
        QCOMPARE(w->CDM->Value(1, u"pddh"_s).toString(), w->DocNo());
        // A second import adds nothing.
        {
            Tw_pdzy_zl dlg(w.get());
            dlg.show();
            QVERIFY(dlg.BtnSelect->isEnabled());
            dlg.BtnShowClick();
            dlg.BtnSelectClick();
        }
        QCOMPARE(w->CDM->RecordCount(), 3);   // G2 this time (not tidied), G1 and G3 not again
        // Added behind the existing lines, so rows 0 and 1 keep their places and whatever was
        // typed into them.
        QCOMPARE(rowOf(w->CDM, u"G2"_s), 2);
    }

    // ------------------------------------------------------------ prints and pictures

    void printsOnTheirTemplates()
    {
        TStocktakeProgram p;
        copyTemplates(p);
        p.Exec(u"update wwl_comp set comp='华南精密机械有限公司', lxtel='020-83331234'"_s);
        TMessageRecorder rec;
        auto st = open<Tw_pdzy>();
        // The three counts below give one short line, one over and one right: 95 against 100, 43
        // against 40, 10 against 10. Each adjustment printed later thus has exactly one line.
        newStocktake(*st, {u"G1"_s, u"G3"_s, u"G4"_s});
        rec.Answer(QMessageBox::Yes);
        st->BtnBookQtyClick();
        QVERIFY(typeInto(*st, 0, u"pdshl"_s, u"95"_s));
        QVERIFY(typeInto(*st, 1, u"pdshl"_s, u"43"_s));
        QVERIFY(typeInto(*st, 2, u"pdshl"_s, u"10"_s));
        shot(st.get(), u"stocktake-editing"_s);
        st->SpeedButton5Click();
        // Needed for the second half of the test, since an adjustment refuses a stocktake that is
        // not audited.
        st->ShenHeYesClick();
        shot(st.get(), u"stocktake-audited"_s);
        const TPrinted pd = printed([&] { st->NPrAClick(); }, u"3006"_s);
        QVERIFY2(pd.path.endsWith(u"Report/3006.rls"_s), qPrintable(pd.path));
        for (const QString &t : {u"盘点单"_s, u"华南精密机械有限公司"_s, u"盘点单号："_s + st->DocNo(), u"帐本数量"_s,
                                 u"实盘数量"_s, u"差异数"_s, u"螺丝"_s, u"盘点人：张三"_s, u"审核："_s})
            QVERIFY2(pd.text.contains(t), qPrintable(t + u" in: "_s + pd.text));
        // The stocktake has a single print, so the second print button is hidden. The adjustments
        // use both.
        QVERIFY(!st->NPrB->isVisible());

        const QString pdNo = st->DocNo();
        FakePickAnswers().insert(u"GetPanDianHuoPin"_s, {pdNo});
        for (const char *name : {"Twdj_dzd", "Twdj_djd"}) {
            std::unique_ptr<TAdjustmentWindow> w(QByteArray(name) == "Twdj_dzd"
                                                     ? static_cast<TAdjustmentWindow *>(new Twdj_dzd)
                                                     : new Twdj_djd);
            w->resize(900, 540);
            w->show();
            w->SpeedButton1Click();
            w->BitBtnPDClick();
            w->ComboReason->setEditText(QString::fromUtf8(w->Consts().Reason));
            w->SpeedButton5Click();
            shot(w.get(), QLatin1String(name));
            const TStockDocConsts &k = w->Consts();
            // The second print takes the template with 01 behind the function number, the first
            // one the plain number: 300701.rls and 3007.rls, for instance.
            const TPrinted a = printed([&] { w->NPrBClick(); }, k.FuncIdText() + u"01"_s);
            QVERIFY2(a.path.endsWith(u"Report/"_s + k.FuncIdText() + u"01.rls"_s), qPrintable(a.path));
            // The goods expected depends on the direction: an increase prints the washer that was
            // over, a decrease the screw that was short.
            for (const QString &t : {k.TitleText(), u"调整单号："_s + w->DocNo(), u"盘点单号："_s + pdNo,
                                     QString::fromUtf8(k.Reason), k.AdjustSign > 0 ? u"垫片"_s : u"螺丝"_s,
                                     u"制单人：测试员"_s})
                QVERIFY2(a.text.contains(t), qPrintable(t + u" in: "_s + a.text));
            const TPrinted priced = printed([&] { w->NPrAClick(); }, k.FuncIdText());
            QVERIFY2(priced.path.endsWith(u"Report/"_s + k.FuncIdText() + u".rls"_s), qPrintable(priced.path));
        }

        {
            Tw_pdzy_zl dlg(st.get());
            dlg.show();
            // Without a warehouse the list covers both, which is why the carton from the second
            // warehouse is expected on the print.
            dlg.ComboBoxCK->setCurrentText(QString());
            dlg.BtnShowClick();
            shot(&dlg, u"stocktake-selection"_s);
            const TPrinted sel = printed([&] { dlg.NPrAClick(); }, u"300600"_s);
            QVERIFY2(sel.path.endsWith(u"Report/300600.rls"_s), qPrintable(sel.path));
            for (const QString &t : {u"货品资料盘点筛选"_s, u"本月收入"_s, u"纸箱"_s, u"盘点期间："_s})
                QVERIFY2(sel.text.contains(t), qPrintable(t + u" in: "_s + sel.text));
        }
    }

    // ------------------------------------------------------------ end to end

    void wholeStocktake()
    {
        TStocktakeProgram p;
        // The windows are opened by class name from here on, so the classes have to be registered
        // first.
        RegisterStockForms();
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QString earlier = QDate::currentDate().addDays(-3).toString(Qt::ISODate);
        p.doc("jhd", u"J1"_s, earlier, u"G1"_s, 50);      // G1: 100 + 50 - 20 = 130
        p.doc("jiechu", u"L1"_s, earlier, u"G1"_s, 20);
        p.doc("jhd", u"J2"_s, earlier, u"G3"_s, 5);       // G3: 40 + 5 = 45
        p.doc("hairu", u"H1"_s, earlier, u"G4"_s, 2);     // G4: 10 + 2 = 12

        // The windows opened below live in frames of this host and are not deleted by the test.
        // They are closed at the end, while the host still exists.
        TTestMdiHost host(QSize(1200, 800));
        TMessageRecorder rec;

        auto *st = qobject_cast<Tw_pdzy *>(OpenFormGated(3006, u"Tw_pdzy"_s));
        QVERIFY(st);
        newStocktake(*st, {u"G1"_s, u"G3"_s, u"G4"_s});
        // With loans the lending of 20 counts, giving 130 for G1. Without them it would be 150,
        // and the closing comparison with the stock would not come out.
        st->CheckBoxLoans->setChecked(true);
        rec.Answer(QMessageBox::Yes);
        st->BtnBookQtyClick();
        QCOMPARE(st->CDM->Value(0, u"kushl"_s).toDouble(), 130.0);
        QCOMPARE(st->CDM->Value(1, u"kushl"_s).toDouble(), 45.0);
        QCOMPARE(st->CDM->Value(2, u"kushl"_s).toDouble(), 12.0);
        QVERIFY(typeInto(*st, 0, u"pdshl"_s, u"126"_s));   // short 4
        QVERIFY(typeInto(*st, 1, u"pdshl"_s, u"48.5"_s));  // over 3.5
        QVERIFY(typeInto(*st, 2, u"pdshl"_s, u"12"_s));    // right
        st->SpeedButton5Click();
        const QString pd = st->DocNo();
        st->ShenHeYesClick();
        QCOMPARE(st->EditStatus->text(), u"已审核"_s);

        // The buttons open the adjustments in their own size and position.
        st->SpeedButtonDZClick();
        auto *dz = qobject_cast<Twdj_dzd *>(FormInstance(u"Twdj_dzd"_s));
        QVERIFY(dz);
        QCOMPARE(FormInstanceFrame(u"Twdj_dzd"_s)->geometry(), QRect(30, 20, 900, 540));
        st->SpeedButtonDJClick();
        auto *dj = qobject_cast<Twdj_djd *>(FormInstance(u"Twdj_djd"_s));
        QVERIFY(dj);
        // Opening a form that is already open returns the same window; a second one would mean two
        // editors for the same kind of document.
        QCOMPARE(OpenFormGated(3008, u"Twdj_djd"_s), static_cast<QWidget *>(dj));

        FakePickAnswers().insert(u"GetPanDianHuoPin"_s, {pd});
        for (TAdjustmentWindow *w : {static_cast<TAdjustmentWindow *>(dz), static_cast<TAdjustmentWindow *>(dj)}) {
            w->SpeedButton1Click();
            w->BitBtnPDClick();
            // The increase gets G3 alone, the decrease G1 alone. G4 was counted right and appears
            // in neither.
            QCOMPARE(w->CDM->RecordCount(), 1);
            w->ComboReason->setEditText(QString::fromUtf8(w->Consts().Reason));
            w->SpeedButton5Click();
            w->ShenHeYesClick();
            QCOMPARE(w->EditStatus->text(), u"已审核"_s);
        }
        QCOMPARE(text(u"select dzd from wwl_pdzy_top where pddh=:n"_s, {{u"n"_s, pd}}), dz->DocNo());
        QCOMPARE(text(u"select djd from wwl_pdzy_top where pddh=:n"_s, {{u"n"_s, pd}}), dj->DocNo());
        // 48.5 - 45 = 3.5 over, and 130 - 126 = 4 short on the next line. No condition is needed,
        // as each table holds a single line.
        QCOMPARE(text(u"select shl from wwl_dzd_main"_s).toDouble(), 3.5);
        QCOMPARE(text(u"select shl from wwl_djd_main"_s).toDouble(), 4.0);

        // The stock now equals the count.
        TStockFormulaArgs formula;
        // The stock is worked out again through the general formula, as an independent check on
        // the book quantities that the stocktake computed. This form includes the loans, to match
        // the box ticked above.
        formula.Formula = TStockFormula::Wide;
        formula.GoodsColumns = {u"bm"_s};
        formula.Bound = TStockDateBound::CutOff;
        formula.CutOff = QDate::currentDate();
        // With the columns for goods in and out left unnamed, the result holds the goods code
        // first and the stock second, which is how the loop below reads it.
        formula.InAs.clear();
        formula.OutAs.clear();
        const TStockStatement s = BuildStockStatement(formula, fm_data->ADOMain.Kind());
        const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, s.Sql + u" order by a.bm"_s, s.Params);
        QHash<QString, double> stock;
        for (const TRow &r : rs.rows)
            stock.insert(r[0].toString(), r[1].toDouble());
        // 130 - 4 = 126, 45 + 3.5 = 48.5, and 12 untouched: the two adjustments bring the books to
        // what was counted.
        QCOMPARE(stock.value(u"G1"_s), 126.0);
        QCOMPARE(stock.value(u"G3"_s), 48.5);
        QCOMPARE(stock.value(u"G4"_s), 12.0);
        // A recount at today gives the counted quantities as book quantities.
        const auto book = Stocktaking::BookQuantities({u"G1"_s, u"G3"_s, u"G4"_s}, QDate::currentDate(), true);
        QCOMPARE(book.value(u"G1"_s).toDouble(), 126.0);
        QCOMPARE(book.value(u"G3"_s).toDouble(), 48.5);
        // The stocktake cannot be un-audited now.
        rec.Clear();
        st->ShenHeNoClick();
        QCOMPARE(rec.Texts(), QStringList{Stocktaking::UnauditRefusalText});
        Q_UNUSED(today);
        for (const QString &c : {u"Twdj_dzd"_s, u"Twdj_djd"_s, u"Tw_pdzy"_s})
            FormInstanceFrame(c)->close();
        // The closed frames are deleted later by an event, and no event loop runs here. Sending
        // those events now destroys the windows while the program and its database still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The host is a local of this test, so the pointer to it is cleared before it goes out of
        // scope and the next test starts without one.
        SetFormHost(nullptr);
    }
};

// The test class with Q_OBJECT is declared in this source file and not in a header, so its
// generated moc code has to be included at the end.
QTEST_MAIN(TestStocktake)
#include "tst_stocktake.moc"
