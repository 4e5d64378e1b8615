// The find dialogs of the receipt, return and order windows: the state modes,
// the date range with its whole last day, field search with quotes and
// wildcards taken literally, the caption count, and the window loading the
// listed document after a search and on a row click.

#include "core/datamodule.h"
#include "fakedocwindow.h"
#include "platform/grid/dbgrideh.h"
#include "purchaseseed.h"
#include "purchasing/transfer/wfind.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// Reads the document numbers in row order from the browse list that the dialogs search into, so
// comparing the result checks the sorting as well as the selection.
QStringList listed()
{
    QStringList l;
    TADOQuery *q = fm_data->QDJFindMtoD3;
    for (int r = 0; r < q->RecordCount(); ++r)
        l << q->Value(r, u"jhbh"_s).toString();
    return l;
}

// The browse list as a receipt window leaves it: every receipt, newest first.
void fillBrowseList()
{
    // The left joins keep a receipt whose handler or supplier has no master row. The descending
    // order puts SH2405005 in row 0.
    fm_data->QDJFindMtoD3->Open(u"select a.jhbh,a.rq,a.zt,a.zf,a.yqdh,b.name,e.mc from wwl_jhd_top a "
                                "left join Wwl_yuangong b on b.ygid=a.ygid "
                                "left join Wwl_gys_main e on e.bm=a.gy_bh order by a.jhbh desc"_s);
}

// A shown receipt find dialog over a fake receipt window.
struct TFindFixture {
    // The window is declared before the form because the form's constructor takes its address.
    // Members are destroyed in reverse, so the form also goes first.
    TFakeDocWindow window{u"4003"_s};
    TPurchaseFindForm form{PurchaseFind::Twfind1, &window, nullptr};
    // The list is filled before the form is shown, so a test starts from all five receipts with
    // nothing loaded yet.
    TFindFixture()
    {
        fillBrowseList();
        form.show();
    }
    void chooseField(const QString &title)
    {
        // A title that is not in the box gives findText -1, which leaves no field selected, so the
        // titles in the data rows must match the grid's exactly.
        form.ComTitle6->setCurrentIndex(form.ComTitle6->findText(title));
    }
};
} // namespace

// The tests share one seeded database, and the browse list lives in the data module, so it carries
// over from one test to the next. A test therefore fills or searches the list before it checks
// rows. Expected lists and counts rest on the five seeded receipts; another receipt would change
// several of them.
class TestPurchaseFind : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The seeds go in through the program object, so it has to exist first. The masters supply
        // the names behind supplier codes such as GG1 and handler numbers such as 1, which the
        // name searches need.
        m_program = std::make_unique<TTestProgram>();
        m_program->DataModule();
        PurchaseSeed::Masters(*m_program);
        PurchaseSeed::Receipts(*m_program);
    }
    void cleanupTestCase() { m_program.reset(); }

    void members_data();
    void members();
    void openingShowsTheListAsLeft();
    void radioModes_data();
    void radioModes();
    void dateRange_data();
    void dateRange();
    void fieldSearch_data();
    void fieldSearch();
    void fieldSearchWithoutCondition();
    void enterMovesOnWithoutSearching();
    void rowClickLoadsThatDocument();
    void showFindDialogIsModelessOnTopAndGoesOnClose();
    void unknownWindowGetsNoDialog();

private:
    std::unique_ptr<TTestProgram> m_program;
};

void TestPurchaseFind::members_data()
{
    QTest::addColumn<QString>("funcId");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("dateTitle");
    QTest::addColumn<QString>("allCaption");
    QTest::addColumn<QString>("dateButton");
    // This button text ends in a space, unlike the two below it; the comparison is exact, so the
    // space must stay.
    QTest::newRow("receipts") << u"4003"_s << u"Twfind1"_s << u"收货日期"_s << u"全部"_s << u"刷  新 "_s;
    QTest::newRow("returns") << u"4004"_s << u"Twfind2"_s << u"退货日期"_s << u"全部"_s << u"刷  新"_s;
    QTest::newRow("orders") << u"3000"_s << u"Twfind3"_s << u"订货日期"_s << u"显示全部数据"_s << u"刷  新"_s;
}

void TestPurchaseFind::members()
{
    QFETCH(QString, funcId);
    QFETCH(QString, className);
    QFETCH(QString, dateTitle);
    QFETCH(QString, allCaption);
    QFETCH(QString, dateButton);
    const TPurchaseFindConsts *c = PurchaseFind::ByFuncId(funcId);
    // Stops the test here when the id has no dialog, before c is dereferenced.
    QVERIFY(c);
    TFakeDocWindow window(funcId);
    TPurchaseFindForm form(*c, &window, nullptr);
    form.show();
    QCOMPARE(form.objectName(), className);
    QCOMPARE(form.RadioButton4->text(), allCaption);
    QCOMPARE(form.BtnDateRefresh->text(), dateButton);
    // the searchable columns are the grid's, titles over field names at the same place
    QStringList titles, fields;
    for (int i = 0; i < form.ComTitle6->count(); ++i) {
        titles << form.ComTitle6->itemText(i);
        fields << form.ComField6->itemText(i);
    }
    // Only the date title differs between the three dialogs; the field names and their order are
    // the same. A title and its field are paired by index alone.
    QCOMPARE(titles, (QStringList{u"原始单号"_s, u"单据编号"_s, dateTitle, u"供应厂商"_s, u"经办人"_s}));
    QCOMPARE(fields, (QStringList{u"yqdh"_s, u"jhbh"_s, u"rq"_s, u"mc"_s, u"name"_s}));
    QCOMPARE(form.ComTitle6->currentIndex(), 0);
    QVERIFY(form.ComField6->isHidden());
    // each member searches its own window's documents
    form.RadioButton4->click();
    // A table name cannot be a bound parameter, so it is joined into the text from the dialog's
    // own constants. Counting the table gives 5 for receipts and stays right for returns and
    // orders, which are not seeded here.
    const QString table = QLatin1String(c->headerTable);
    QCOMPARE(fm_data->QDJFindMtoD3->RecordCount(),
             fm_data->ADOMain.Scalar(u"select count(*) from "_s + table, {}).toInt());
}

void TestPurchaseFind::openingShowsTheListAsLeft()
{
    TFakeDocWindow window(u"4003"_s);
    // Three of the five receipts have zt 'Y' (SH2405001, SH2405003 and SH2405005). The 3 in the
    // caption and footer shows that opening the dialog keeps this narrower list instead of
    // searching again.
    fm_data->QDJFindMtoD3->Open(u"select a.jhbh,a.rq,a.zt,a.zf,a.yqdh from wwl_jhd_top a where a.zt = 'Y'"_s);
    TPurchaseFindForm form(PurchaseFind::Twfind1, &window, nullptr);
    form.show();
    QCOMPARE(form.windowTitle(), u"查找(共3笔)"_s);
    QVERIFY(window.Loaded.isEmpty());   // nothing searched, nothing loaded
    const QDate today = QDate::currentDate();
    // The range starts out as the current month so far: on 20 May it would run from 1 May to 20
    // May.
    QCOMPARE(form.DateTimePicker1->date(), QDate(today.year(), today.month(), 1));
    QCOMPARE(form.DateTimePicker2->date(), today);
    QCOMPARE(form.DBGridEh1->FooterRowCount(), 1);
    QCOMPARE(form.DBGridEh1->FooterText(form.DBGridEh1->ColumnByField(u"jhbh"_s)), u"3"_s);
}

void TestPurchaseFind::radioModes_data()
{
    QTest::addColumn<int>("radio");
    QTest::addColumn<QStringList>("expected");
    // The number is both the button's position counted from 1 and the value of the search mode it
    // sets. SH2405003 is void and SH2405005 complete, yet both belong here because only zt counts.
    QTest::newRow("已审核: audited, also void or complete") << 1 << QStringList{u"SH2405005"_s, u"SH2405003"_s, u"SH2405001"_s};
    QTest::newRow("未审核: neither audited nor void") << 2 << QStringList{u"SH2405002"_s};
    QTest::newRow("已作废: void, audited or not") << 3 << QStringList{u"SH2405004"_s, u"SH2405003"_s};
    QTest::newRow("全部") << 4
                        << QStringList{u"SH2405005"_s, u"SH2405004"_s, u"SH2405003"_s, u"SH2405002"_s,
                                       u"SH2405001"_s};
}

void TestPurchaseFind::radioModes()
{
    QFETCH(int, radio);
    QFETCH(QStringList, expected);
    TFindFixture f;
    QRadioButton *buttons[] = {f.form.RadioButton1, f.form.RadioButton2, f.form.RadioButton3, f.form.RadioButton4};
    buttons[radio - 1]->click();
    QCOMPARE(listed(), expected);
    QCOMPARE(int(f.form.LastSearch().mode), radio);
    QCOMPARE(f.form.windowTitle(), u"查找(共%1笔)"_s.arg(expected.size()));
    // the window loads the first row, the highest number, once per search
    QCOMPARE(f.window.Loaded, QStringList{expected.first()});
}

void TestPurchaseFind::dateRange_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("expected");
    // SH2405004 is dated 23:30 on the 31st and must be found, while SH2405005 at 00:00:00 on 1
    // June must not: the range ends just before the next midnight.
    QTest::newRow("the whole last day counts")
        << QDate(2024, 5, 15) << QDate(2024, 5, 31) << QStringList{u"SH2405004"_s, u"SH2405003"_s, u"SH2405002"_s};
    // With equal dates the range still covers that day, and its first instant counts, since
    // SH2405005 is dated exactly midnight.
    QTest::newRow("one day") << QDate(2024, 6, 1) << QDate(2024, 6, 1) << QStringList{u"SH2405005"_s};
    QTest::newRow("reversed dates find nothing") << QDate(2024, 5, 31) << QDate(2024, 5, 1) << QStringList{};
}

void TestPurchaseFind::dateRange()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, expected);
    TFindFixture f;
    f.form.DateTimePicker1->setDate(from);
    f.form.DateTimePicker2->setDate(to);
    // Setting the dates is only preparation; the search under test is the one this button starts.
    f.form.BtnDateRefresh->click();
    QCOMPARE(listed(), expected);
    QCOMPARE(f.form.LastSearch().mode, TListMode::DateRange);
    QCOMPARE(f.form.windowTitle(), u"查找(共%1笔)"_s.arg(expected.size()));
    // an empty list leaves the document behind as it is
    QCOMPARE(f.window.Loaded, expected.isEmpty() ? QStringList{} : QStringList{expected.value(0)});
}

void TestPurchaseFind::fieldSearch_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("a quote") << u"原始单号"_s << u"O'Neil"_s << QStringList{u"SH2405001"_s};
    // As a wildcard the percent sign would also find 50Xoff, which is SH2405003.
    QTest::newRow("a percent sign is a character") << u"原始单号"_s << u"50%"_s << QStringList{u"SH2405002"_s};
    // As a wildcard the underscore would also match axb, which is SH2405005.
    QTest::newRow("an underscore is a character") << u"原始单号"_s << u"a_b"_s << QStringList{u"SH2405004"_s};
    QTest::newRow("a backslash is a character") << u"原始单号"_s << u"\\"_s << QStringList{};
    // The blanks around 2405 are dropped before matching; kept, they would match no number.
    QTest::newRow("digits of the number, any state")
        << u"单据编号"_s << u" 2405 "_s
        << QStringList{u"SH2405005"_s, u"SH2405004"_s, u"SH2405003"_s, u"SH2405002"_s, u"SH2405001"_s};
    // The text is matched against the joined supplier name, not the code: GG2 is the supplier with
    // 50% in its name, and it has receipts 3 and 4.
    QTest::newRow("the supplier's name") << u"供应厂商"_s << u"50%"_s << QStringList{u"SH2405004"_s, u"SH2405003"_s};
    QTest::newRow("the handler's name") << u"经办人"_s << u"李"_s << QStringList{u"SH2405005"_s, u"SH2405002"_s};
    // The date is searched as text, so a partial day works: 2024-05-3 fits the receipt of the 31st
    // and no other.
    QTest::newRow("the date") << u"收货日期"_s << u"2024-05-3"_s << QStringList{u"SH2405004"_s};
    QTest::newRow("an empty box lists every row")
        << u"原始单号"_s << u"  "_s
        << QStringList{u"SH2405005"_s, u"SH2405004"_s, u"SH2405003"_s, u"SH2405002"_s, u"SH2405001"_s};
    // If the quotes ended the SQL string, the or-part would be true and all five rows would be
    // listed.
    QTest::newRow("injection text is only text") << u"原始单号"_s << u"' or '1'='1"_s << QStringList{};
}

void TestPurchaseFind::fieldSearch()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    TFindFixture f;
    f.chooseField(title);
    f.form.Edit1->setText(text);
    f.form.BtnRefresh->click();
    QCOMPARE(listed(), expected);
    QCOMPARE(f.form.LastSearch().mode, TListMode::FieldSearch);
    QCOMPARE(f.form.windowTitle(), u"查找(共%1笔)"_s.arg(expected.size()));
    QCOMPARE(f.window.Loaded.size(), expected.isEmpty() ? 0 : 1);
}

void TestPurchaseFind::fieldSearchWithoutCondition()
{
    // The recorder has to exist before the click that raises the message.
    TMessageRecorder messages;
    TFindFixture f;
    const QStringList before = listed();
    // An emptied box has no current item, which is how the missing condition is produced. The
    // search must stop at the message, leaving the list and the window untouched.
    f.form.ComTitle6->clear();
    f.form.Edit1->setText(u"SH"_s);
    f.form.BtnRefresh->click();
    QCOMPARE(messages.Texts(), QStringList{u"请选择条件"_s});
    QCOMPARE(messages.Messages().first().caption, u"系统提示"_s);
    QCOMPARE(messages.Messages().first().icon, QMessageBox::Information);
    QCOMPARE(listed(), before);
    QVERIFY(f.window.Loaded.isEmpty());
}

void TestPurchaseFind::enterMovesOnWithoutSearching()
{
    TFindFixture f;
    f.form.activateWindow();
    f.form.Edit1->setFocus();
    f.form.Edit1->setText(u"2405001"_s);
    QTest::keyClick(f.form.Edit1, Qt::Key_Return);
    QVERIFY(f.window.Loaded.isEmpty());
    // An empty Loaded alone would prove little, since a search without hits loads nothing either.
    // The preselected field is yqdh, where 2405001 matches no receipt, so a search would have left
    // 0 rows instead of 5.
    QCOMPARE(listed().size(), 5);
    QVERIFY(f.form.isVisible());
}

void TestPurchaseFind::rowClickLoadsThatDocument()
{
    TFindFixture f;
    f.form.RadioButton4->click();
    // The click on the button above already loaded the first row; clearing leaves only what the
    // row clicks load.
    f.window.Loaded.clear();
    TDBGridEh *grid = f.form.DBGridEh1;
    const int col = grid->ColumnByField(u"jhbh"_s);
    // In the descending list, row 2 is SH2405003, row 0 SH2405005 and row 4 SH2405001. Row 0 is
    // not clicked first because the search has already loaded it; this way every click goes to a
    // different row.
    for (int row : {2, 0, 4}) {
        // The grid's column number is translated to the model's before the index is built.
        // visualRect answers in viewport coordinates, so the click goes to the viewport and not to
        // the grid itself.
        const QModelIndex index = grid->model()->index(row, grid->ModelColumn(col));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    }
    QCOMPARE(f.window.Loaded, (QStringList{u"SH2405003"_s, u"SH2405005"_s, u"SH2405001"_s}));
    QVERIFY(f.form.isVisible());   // clicking rows keeps the dialog open
}

void TestPurchaseFind::showFindDialogIsModelessOnTopAndGoesOnClose()
{
    TFakeDocWindow window(u"3000"_s);
    window.show();
    PurchaseDocs::ShowFindDialog(&window);
    PurchaseDocs::ShowFindDialog(&window);
    // The dialogs are children of the document window, so they can be found through it and are
    // destroyed with it.
    const QList<TPurchaseFindForm *> dialogs = window.findChildren<TPurchaseFindForm *>();
    QCOMPARE(dialogs.size(), 2);   // each click opens another
    // The guarded pointer turns null when the dialog is deleted, which the check after closing
    // relies on.
    QPointer<TPurchaseFindForm> first = dialogs.first();
    QCOMPARE(first->objectName(), u"Twfind3"_s);
    QVERIFY(first->isVisible());
    QVERIFY(!first->isModal());
    QVERIFY(first->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(first->RadioButton4->text(), u"显示全部数据"_s);

    first->RadioButton1->click();
    QCOMPARE(window.Loaded.size(), 0);   // nothing found: the document behind stays as it is
    first->BitBtn2->click();   // "退 出 &Q"
    // Closing only schedules the deletion. The test does not return to an event loop, so the
    // pending delete is carried out here before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    // Closing one dialog leaves the other open.
    QCOMPARE(window.findChildren<TPurchaseFindForm *>().size(), 1);
    // the list found stays for the window's previous and next buttons
    QVERIFY(fm_data->QDJFindMtoD3->Active());
}

void TestPurchaseFind::unknownWindowGetsNoDialog()
{
    // The fake registers itself as the open window for this id, so being registered is not enough
    // to get a dialog. The null call below must simply return.
    TFakeDocWindow window(u"5005"_s);   // a kind without a find dialog
    PurchaseDocs::ShowFindDialog(&window);
    PurchaseDocs::ShowFindDialog(nullptr);
    QVERIFY(window.findChildren<TPurchaseFindForm *>().isEmpty());
}

// Supplies main with the QApplication that the widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestPurchaseFind)
#include "tst_purchasefind.moc"
