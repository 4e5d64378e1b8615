// The shared grid tools: custom filter (evaluation, saved conditions, dialog
// steps), find, settings dialogs, sorting handlers, wait box and grid pop-up.

#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "platform/dataset/dataset.h"
#include "platform/grid/gridexport.h"
#include "platform/grid/gridproxy.h"
#include "platform/shell/shell.h"
#include "testsupport.h"
#include "readback.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <memory>

namespace {

// A goods-like dataset owned by a data module named fm_data.
struct TFixture {
    // Declared first and so destroyed last: the dataset is a child of this object and must outlive
    // the grid and the model tester that look at it.
    QObject owner;
    TDataSet *ds;
    TDBGridEh grid;
    // Must stand after grid, as members are built in the order of declaration and this one takes
    // the grid's proxy. It then fails the running test whenever the proxy breaks the rules of an
    // item model.
    QAbstractItemModelTester check_grid{grid.Proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest};

    TFixture()
    {
        // This name and the dataset's own make up the key "fm_data.QView7000" under which filter
        // conditions are saved, so every TFixture shares one entry.
        owner.setObjectName(QStringLiteral("fm_data"));
        ds = new TDataSet(&owner);
        CheckModel(ds);
        ds->setObjectName(QStringLiteral("QView7000"));
        TResultSet r;
        r.fields = {QStringLiteral("bm"), QStringLiteral("mcxh"), QStringLiteral("shl"), QStringLiteral("jj"),
                    QStringLiteral("rq"), QStringLiteral("ok"), QStringLiteral("gg")};
        // The values are picked to tell rules apart: 10.5 and 9 sort one way as numbers and the
        // other as text, A5 has price 0 where A6 has none, and A5 lacks a quantity, a name and a
        // date. The names hold a quote, a star and a percent sign, and gg has abc in both cases.
        r.rows = {
            TRow{QStringLiteral("A1"), QStringLiteral("螺丝A"), 7, 10.5, QStringLiteral("2024-01-05"), true, QStringLiteral("M3")},
            TRow{QStringLiteral("A2"), QStringLiteral("螺母"), 9, 9, QStringLiteral("2024-02-01"), false, QStringLiteral("XABCY")},
            TRow{QStringLiteral("A3"), QStringLiteral("O'Brien*"), 5, 100, QStringLiteral("2023-12-31"), true, QStringLiteral("m4")},
            TRow{QStringLiteral("A4"), QStringLiteral("50% 折扣"), 10, 2.25, QStringLiteral("2024-01-05"), false, QStringLiteral("abc")},
            TRow{QStringLiteral("A5"), QString(), QVariant(), 0, QString(), true, QString()},
            TRow{QStringLiteral("A6"), QStringLiteral("abc"), 3, QVariant(), QStringLiteral("2024-03-01"), false, QStringLiteral("abc")},
        };
        ds->LoadResult(r);
        grid.SetDataSet(ds);
        // Tests address columns by their place in this list, not by the place of the field. Since
        // je has no field, the two differ from there on: rq is column 5 but field 4, and gg is
        // column 7 but field 6.
        grid.SetColumns({{QStringLiteral("bm"), QStringLiteral("编码")},
                         {QStringLiteral("mcxh"), QStringLiteral("名称")},
                         {QStringLiteral("shl"), QStringLiteral("数量")},
                         {QStringLiteral("jj"), QStringLiteral("单价")},
                         {QStringLiteral("je"), QStringLiteral("金额")},   // a field this dataset lacks
                         {QStringLiteral("rq"), QStringLiteral("日期")},
                         {QStringLiteral("ok"), QStringLiteral("确认")},
                         {QStringLiteral("gg"), QStringLiteral("规格")}});
    }

    // Reads column 0 through the grid, so the result follows the filter and the sorting in force
    // and lists the rows in the order shown.
    QStringList codes() const
    {
        QStringList out;
        for (int r = 0; r < grid.RowCount(); ++r)
            out << grid.DisplayText(r, 0);
        return out;
    }
};

} // namespace

// Runs the grid tools on small in-memory datasets and drives the dialogs by calling their handlers
// and setting their widgets, without executing them, apart from the file dialog of the export.
// Saved conditions, the login state and the program folder are shared by the whole process, so
// init gives each test a known start, and a test that needs rights or formats sets them itself.
class TstGridTools : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void customFilterEvaluation_data();
    void customFilterEvaluation();
    void conditionRowsText();
    void operatorsOfKinds();
    void savedConditionsSharedByDataset();
    void filterDialogSteps();
    void filterDialogWithoutDataSet();

    void findDialog();
    void findDialogUnionForm();

    void settingsLocksPriceColumns();
    void settingsExportRightSwitchesMultiSelectOff();
    void settingsApply();
    void settingsLite();
    void twoLevelTitlesReadAsOneLine();

    void sortHandlers();
    void autoFit();
    void waitBox();
    void popupRules();
    void cursorFollowsGrid();

    void numbersFollowTheSettings_data();
    void numbersFollowTheSettings();
    void exportOffersTheItemsTypeAndSaysWhere();

private:
    // Held by pointer so that each test gets a new folder and the old one is deleted with its
    // files, such as the configuration the find dialog leaves behind.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QtTest calls this before each test function and again for each data row. Conditions saved by one
// test would otherwise turn up in the next, because the fixtures share their key, and formats or
// rights left in the login state would change what grids show.
void TstGridTools::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    Shell::SetProgramDir(m_dir->path());
    ClearCustomFilterRows();
    ResetLoginState();
}

void TstGridTools::cleanup()
{
    // The program folder is set back before the temporary one is deleted, so it does not go on
    // pointing at a folder that is gone.
    Shell::SetProgramDir(QString());
    m_dir.reset();
}

// A condition is written "link;field;operator;value;". Link 0 is AND and 1 is OR; operators 0 to 5
// are equal, not equal, greater, at least, less and at most, 6 to 11 are begins, ends and
// contains, each followed by its negation. The second column lists the codes of the rows that must
// stay, in the dataset's order.
void TstGridTools::customFilterEvaluation_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("codes");
    const QStringList all{"A1", "A2", "A3", "A4", "A5", "A6"};
    QTest::newRow("text equal") << QStringList{"0;bm;0;A2;"} << QStringList{"A2"};
    QTest::newRow("text not equal") << QStringList{"0;bm;1;A2;"} << QStringList{"A1", "A3", "A4", "A5", "A6"};
    QTest::newRow("text greater") << QStringList{"0;bm;2;A3;"} << QStringList{"A4", "A5", "A6"};
    QTest::newRow("price greater compares numbers (10.5 > 9)") << QStringList{"0;jj;2;9;"} << QStringList{"A1", "A3"};
    QTest::newRow("number at least") << QStringList{"0;shl;3;7;"} << QStringList{"A1", "A2", "A4"};
    // A5 has no quantity and passes with 5 and 3, because an empty value is smaller than any
    // number.
    QTest::newRow("number below: empty sorts first") << QStringList{"0;shl;4;7;"} << QStringList{"A3", "A5", "A6"};
    QTest::newRow("number at most") << QStringList{"0;jj;5;2.25;"} << QStringList{"A4", "A5", "A6"};
    // Equality is of numbers, not of spelling: A2 holds 9, which as text would differ from 9.0.
    QTest::newRow("number equal written 9.0") << QStringList{"0;jj;0;9.0;"} << QStringList{"A2"};
    QTest::newRow("AND: 5 < qty < 9") << QStringList{"0;shl;2;5;", "0;shl;4;9;"} << QStringList{"A1"};
    QTest::newRow("OR stops at an accepted row") << QStringList{"0;mcxh;10;螺;", "1;bm;0;A6;"}
                                                 << QStringList{"A1", "A2", "A6"};
    // A2 fails the first condition, and as the next link is AND it is rejected there; the OR that
    // would have accepted it is not reached. Working out (A1 and 7) or A2 in full would have kept
    // A2 too.
    QTest::newRow("AND stops at a rejected row") << QStringList{"0;bm;0;A1;", "0;shl;0;7;", "1;bm;0;A2;"}
                                                 << QStringList{"A1"};
    // A2 passes the first condition and the next link is OR, so it is accepted at once and its
    // quantity 9 is not compared with 5. A3 fails the first, passes the second and must then also
    // pass the third, which it does with 5.
    QTest::newRow("left to right without precedence") << QStringList{"0;bm;0;A2;", "1;bm;0;A3;", "0;shl;0;5;"}
                                                      << QStringList{"A2", "A3"};
    QTest::newRow("first link is not used") << QStringList{"1;bm;0;A4;"} << QStringList{"A4"};
    // The value is read as a date, so 2024-1-5 matches the stored 2024-01-05 although the texts
    // differ.
    QTest::newRow("date equal, short form") << QStringList{"0;rq;0;2024-1-5;"} << QStringList{"A1", "A4"};
    QTest::newRow("date after") << QStringList{"0;rq;2;2024-01-05;"} << QStringList{"A2", "A6"};
    QTest::newRow("date before: empty counts") << QStringList{"0;rq;4;2024-01-01;"} << QStringList{"A3", "A5"};
    QTest::newRow("empty text equal") << QStringList{"0;mcxh;0;;"} << QStringList{"A5"};
    QTest::newRow("empty text not equal") << QStringList{"0;mcxh;1;;"} << QStringList{"A1", "A2", "A3", "A4", "A6"};
    // The value between the last two semicolons is empty and matches the missing price of A6, not
    // the 0 of A5; the next row checks the reverse.
    QTest::newRow("empty number equal") << QStringList{"0;jj;0;;"} << QStringList{"A6"};
    QTest::newRow("zero is not empty") << QStringList{"0;jj;0;0;"} << QStringList{"A5"};
    QTest::newRow("quote and star taken literally") << QStringList{"0;mcxh;0;O'Brien*;"} << QStringList{"A3"};
    QTest::newRow("contains star") << QStringList{"0;mcxh;10;*;"} << QStringList{"A3"};
    QTest::newRow("contains percent") << QStringList{"0;mcxh;10;%;"} << QStringList{"A4"};
    QTest::newRow("begins with") << QStringList{"0;mcxh;6;螺;"} << QStringList{"A1", "A2"};
    QTest::newRow("does not begin with") << QStringList{"0;mcxh;7;螺;"} << QStringList{"A3", "A4", "A5", "A6"};
    QTest::newRow("ends with") << QStringList{"0;mcxh;8;母;"} << QStringList{"A2"};
    QTest::newRow("does not end with") << QStringList{"0;mcxh;9;母;"} << QStringList{"A1", "A3", "A4", "A5", "A6"};
    QTest::newRow("contains is case-sensitive") << QStringList{"0;mcxh;10;ABC;"} << QStringList{};
    // The capital A in the name of A1 does not count as a, and the empty name of A5 contains
    // nothing, so both stay; A6 with abc is the one dropped.
    QTest::newRow("does not contain") << QStringList{"0;mcxh;11;a;"} << QStringList{"A1", "A2", "A3", "A4", "A5"};
    // Works on the number's text: 10.5 and 100 both begin with 10. The dialog does not offer this
    // operator for numbers, but a condition row that holds it is still evaluated.
    QTest::newRow("begins with on a number") << QStringList{"0;jj;6;10;"} << QStringList{"A1", "A3"};
    QTest::newRow("boolean true") << QStringList{"0;ok;0;True;"} << QStringList{"A1", "A3", "A5"};
    QTest::newRow("boolean: other text counts as true") << QStringList{"0;ok;0;yes;"} << QStringList{"A1", "A3", "A5"};
    QTest::newRow("boolean not true") << QStringList{"0;ok;1;True;"} << QStringList{"A2", "A4", "A6"};
    // A value that cannot be read as a number matches no row; it is neither taken as 0 nor
    // skipped, which would leave rows standing.
    QTest::newRow("value that is no number on a number column") << QStringList{"0;shl;0;abc;"} << QStringList{};
    QTest::newRow("unknown field") << QStringList{"0;nosuch;0;1;"} << QStringList{};
    QTest::newRow("no conditions") << QStringList{} << all;
}

void TstGridTools::customFilterEvaluation()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, codes);
    TFixture f;
    f.grid.SetCustomFilter(FilterRowsFromText(rows));
    f.grid.SetCustomFilterActive(true);
    QCOMPARE(f.codes(), codes);
    // Switching the filter off is enough to bring back all six rows; the conditions need not be
    // taken away first.
    f.grid.SetCustomFilterActive(false);
    QCOMPARE(f.grid.RowCount(), 6);
}

void TstGridTools::conditionRowsText()
{
    TFilterCondition c;
    // The first three semicolons divide the fields and the last one closes the row; what lies
    // between is the value, here "a;b".
    QVERIFY(TFilterCondition::FromRowText(QStringLiteral("1;mcxh;10;a;b;"), c));
    QVERIFY(c.Or);
    QCOMPARE(c.FieldName, QStringLiteral("mcxh"));
    QCOMPARE(c.Operator, 10);
    QCOMPARE(c.Value, QStringLiteral("a;b"));   // a value may hold ';'
    QCOMPARE(c.ToRowText(), QStringLiteral("1;mcxh;10;a;b;"));
    // Operators run from 0 to 11, so 12 is refused although the row is otherwise well formed.
    QVERIFY(!TFilterCondition::FromRowText(QStringLiteral("0;bm;12;x;"), c));
    QVERIFY(!TFilterCondition::FromRowText(QStringLiteral("garbage"), c));
    const TFilterCondition first{false, QStringLiteral("shl"), 2, QStringLiteral("5")};
    const TFilterCondition second{true, QStringLiteral("bm"), 0, QStringLiteral("1")};
    // The second argument marks the first row of the list, which shows a blank in place of its
    // link word, since nothing stands before it to be linked to. Further rows show 或者 for OR and
    // 并且 for AND.
    QCOMPARE(CustomFilterRowDisplay(first, true), QStringLiteral(" shl 大于 5 ;"));
    QCOMPARE(CustomFilterRowDisplay(second, false), QStringLiteral("或者 bm 等于 1 ;"));
    QCOMPARE(CustomFilterRowDisplay(first, false), QStringLiteral("并且 shl 大于 5 ;"));
}

void TstGridTools::operatorsOfKinds()
{
    // Text takes all twelve operators, numbers and dates the six comparisons, and booleans equal
    // and not equal. The dialog fills its operator list by kind, so a place in that list is the
    // operator's number only while the lists start at 0 without gaps, as these do.
    QCOMPARE(FilterOperatorsForKind(TColumnKind::Text).size(), 12);
    QCOMPARE(FilterOperatorsForKind(TColumnKind::Number), (QVector<int>{0, 1, 2, 3, 4, 5}));
    QCOMPARE(FilterOperatorsForKind(TColumnKind::Date), (QVector<int>{0, 1, 2, 3, 4, 5}));
    QCOMPARE(FilterOperatorsForKind(TColumnKind::Bool), (QVector<int>{0, 1}));
    QCOMPARE(FilterOperatorNames().size(), 12);
    QCOMPARE(FilterOperatorName(3), QStringLiteral("大于或等于"));
    QCOMPARE(FilterOperatorName(9), QStringLiteral("并非结束于"));
    TFixture f;
    QCOMPARE(f.grid.ColumnKind(2), TColumnKind::Number);
    // The dates are stored as strings, yet the column counts as a date column. That is what makes
    // the date rows of the filter test compare by day.
    QCOMPARE(f.grid.ColumnKind(5), TColumnKind::Date);
    QCOMPARE(f.grid.ColumnKind(6), TColumnKind::Bool);
    QCOMPARE(f.grid.ColumnKind(1), TColumnKind::Text);
}

void TstGridTools::savedConditionsSharedByDataset()
{
    TFixture f;
    QCOMPARE(CustomFilterKey(f.ds), QStringLiteral("fm_data.QView7000"));
    TKingFilterDialog first(f.ds, &f.grid);
    QVERIFY(first.Open());
    // Confirm does two things: it filters the grid it was given and stores the rows under the
    // dataset's key. Of the quantities only the 7 of A1 lies between 5 and 9.
    QVERIFY(first.Confirm({QStringLiteral("0;shl;2;5;"), QStringLiteral("0;shl;4;9;")}));
    QCOMPARE(f.codes(), QStringList{"A1"});
    QCOMPARE(CustomFilterRows(QStringLiteral("fm_data.QView7000")).size(), 2);

    // Another window showing the same dataset sees the conditions again.
    TDBGridEh other;
    QAbstractItemModelTester check_other{other.Proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    other.SetDataSet(f.ds);
    TKingFilterDialog second(f.ds, &other);
    QVERIFY(second.Open());
    // The window takes its rows from the opened dialog object, so Open has to come first. The
    // other grid was never filtered itself; the two rows reach it through the key of the dataset.
    TKingFilter w(&second);
    QCOMPARE(w.Rows(), CustomFilterRows(first.Key()));
    QCOMPARE(w.ListConditions->count(), 2);
    QCOMPARE(w.ListConditions->item(1)->text(), QStringLiteral("并且 shl 小于 9 ;"));

    // Another dataset keeps its own; an empty list removes the entry.
    TDataSet unnamed(&f.owner);
    QAbstractItemModelTester check_unnamed{&unnamed, QAbstractItemModelTester::FailureReportingMode::QtTest};
    // A dataset without a name, under the same owner, still needs a key of its own, or its
    // conditions would mix with those of its neighbours.
    QVERIFY(CustomFilterKey(&unnamed) != CustomFilterKey(f.ds));
    QVERIFY(CustomFilterRows(CustomFilterKey(&unnamed)).isEmpty());
    first.Confirm({});
    QVERIFY(CustomFilterRows(first.Key()).isEmpty());
}

void TstGridTools::filterDialogSteps()
{
    TFixture f;
    TMessageRecorder messages;
    TKingFilterDialog d(f.ds, &f.grid);
    QVERIFY(d.Open());
    TKingFilter w(&d);
    // Column list: every column by its title, never its field name.
    QCOMPARE(w.ComboField->itemText(0), QStringLiteral("编码"));
    // All eight columns are offered, je included, though the dataset has no such field. The find
    // dialog differs here and leaves such columns out.
    QCOMPARE(w.ComboField->count(), 8);
    // A number column offers six operators and its values, sorted.
    w.ComboField->setCurrentIndex(2);
    // ChooseColumn refills the operators and values for the column, so after each change of the
    // column the test calls it before it touches those two boxes.
    w.ChooseColumn(2);
    QCOMPARE(w.ComboOperator->count(), 6);
    // Six rows give five entries, because the missing quantity of A5 is left out. They are sorted
    // as text, which puts 10 before 3.
    QCOMPARE(w.ComboValue->count(), 5);
    QCOMPARE(w.ComboValue->itemText(0), QStringLiteral("10"));   // text order of the values
    // A boolean column: True and False first among the values.
    w.ComboField->setCurrentIndex(6);
    w.ChooseColumn(6);
    QCOMPARE(w.ComboOperator->count(), 2);
    QVERIFY(w.ComboValue->findText(QStringLiteral("True")) >= 0);

    // Add, replace, delete, load.
    w.ComboField->setCurrentIndex(2);
    w.ChooseColumn(2);
    w.ComboOperator->setCurrentIndex(2);   // 大于
    w.ComboValue->setEditText(QStringLiteral("5"));
    w.AddClick();
    // Entry 0 of the link box is AND, the 0 that opens both rows below.
    w.ComboLink->setCurrentIndex(0);
    w.ComboOperator->setCurrentIndex(4);   // 小于
    w.ComboValue->setEditText(QStringLiteral("9"));
    w.AddClick();
    QCOMPARE(w.Rows(), (QStringList{"0;shl;2;5;", "0;shl;4;9;"}));
    // A row just added becomes the current one, so a replace or delete right after an add would
    // act on it. The test therefore picks its row anew each time.
    QCOMPARE(w.ListConditions->currentRow(), 1);
    w.ListConditions->setCurrentRow(0);
    w.ComboValue->setEditText(QStringLiteral("6"));
    w.ComboOperator->setCurrentIndex(2);
    // Replacing takes the current row out and appends the new one at the end: the row with 5 goes,
    // the one with 9 moves up to the first place and the one with 6 follows it.
    w.ReplaceClick();
    QCOMPARE(w.Rows(), (QStringList{"0;shl;4;9;", "0;shl;2;6;"}));
    // Loading goes the other way and fills the editors from a row of the list, shown by the
    // operator's word and the value 9.
    w.LoadRow(0);
    QCOMPARE(w.ComboOperator->currentText(), QStringLiteral("小于"));
    QCOMPARE(w.ComboValue->currentText(), QStringLiteral("9"));
    w.ListConditions->setCurrentRow(1);
    w.DeleteClick();
    QCOMPARE(w.Rows(), QStringList{"0;shl;4;9;"});
    // Accepts the dialog, filters the grid and saves the remaining row, quantity below 9.
    w.FilterClick();
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(f.codes(), (QStringList{"A1", "A3", "A5", "A6"}));   // 7, 5, empty (sorts first), 3
    QVERIFY(!f.codes().contains(QStringLiteral("A2")));

    // Opening again on the filtered grid and leaving with 退出 shows all rows.
    {
        TKingFilterDialog again(f.ds, &f.grid);
        QVERIFY(again.Open());
        TKingFilter w2(&again);
        QCOMPARE(w2.Rows(), QStringList{"0;shl;4;9;"});
        // Leaving this way lifts the filter from the grid, hence the six rows below, but keeps the
        // saved condition for the next opening.
        w2.reject();
    }
    QCOMPARE(f.grid.RowCount(), 6);
    QCOMPARE(CustomFilterRows(d.Key()), QStringList{"0;shl;4;9;"});

    // 筛选 with an empty list asks whether to add the editors' condition.
    {
        TKingFilterDialog third(f.ds, &f.grid);
        QVERIFY(third.Open());
        TKingFilter w3(&third);
        w3.ClearClick();
        w3.ComboField->setCurrentIndex(0);
        w3.ChooseColumn(0);
        w3.ComboOperator->setCurrentIndex(0);
        w3.ComboValue->setEditText(QStringLiteral("A4"));
        // The answer has to be ready before FilterClick, which asks its question during the call.
        // With Yes the condition in the editors, bm equal to A4, is added, applied and saved in
        // place of the old one.
        messages.Answer(QMessageBox::Yes);
        w3.FilterClick();
        QVERIFY(messages.Saw(QStringLiteral("是否将定义的条件添加至列表？")));
    }
    QCOMPARE(f.codes(), QStringList{"A4"});
    QCOMPARE(CustomFilterRows(d.Key()), QStringList{"0;bm;0;A4;"});
}

void TstGridTools::filterDialogWithoutDataSet()
{
    TMessageRecorder messages;
    TDBGridEh grid;
    QAbstractItemModelTester check_grid{grid.Proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    TKingFilterDialog d(nullptr, &grid);
    QVERIFY(!d.Open());
    QVERIFY(messages.Saw(QStringLiteral("未设置数据集!")));
    // The plain call takes the same way out: one more message, two in all, and no window.
    ShowCustomFilter(nullptr, &grid);
    QCOMPARE(messages.Messages().size(), 2);
}

void TstGridTools::findDialog()
{
    TFixture f;
    TMessageRecorder messages;
    // Puts the text searched last where the find dialog looks for it. The file lies in the
    // temporary program folder that init has set.
    WriteServerConfig(QStringLiteral("abc"), QStringLiteral("FindPublic"), QStringLiteral("EditName"));
    // Hidden columns come before gg: gg is still preselected among the shown ones.
    f.grid.SetColumnVisible(1, false);
    TfrmFindPublic dlg(f.ds, &f.grid);
    dlg.Fill();
    QCOMPARE(dlg.ComboDirection->currentText(), QStringLiteral("全部数据"));
    // Of eight columns, the hidden mcxh and the fieldless je are left out. The list is therefore
    // shorter than the grid, and a place in it is not a column number.
    QCOMPARE(dlg.ComboField->count(), 6);   // shown columns that the dataset has
    QCOMPARE(dlg.ComboField->currentText(), QStringLiteral("规格"));
    QCOMPARE(dlg.EditName->text(), QStringLiteral("abc"));   // the text searched last

    // abc finds XABCY (a-z either case), from the first row.
    dlg.FindClick();
    QVERIFY(dlg.Found());
    // A1 holds M3 in gg and A2 holds XABCY, so the first hit is row 1, counted from 0.
    QCOMPARE(f.grid.CurrentRow(), 1);
    QCOMPARE(f.ds->RecNo(), 1);   // the dataset follows
    QCOMPARE(dlg.result(), int(QDialog::Accepted));

    // 下一个 goes on from the row after the current one and stays open.
    TfrmFindPublic next(f.ds, &f.grid);
    next.Fill();
    // The search starts after row 1, where the first dialog left the grid. The next hits are the
    // abc of A4 in row 3 and of A6 in row 5, the last row, so a third step finds nothing.
    next.NextClick();
    QCOMPARE(f.grid.CurrentRow(), 3);
    next.NextClick();
    QCOMPARE(f.grid.CurrentRow(), 5);
    QVERIFY(messages.Messages().isEmpty());
    // Nothing further: the row stays and the user is told.
    next.NextClick();
    QCOMPARE(f.grid.CurrentRow(), 5);
    QVERIFY(messages.Saw(QStringLiteral("数据没找到，请删除《查找内容：》，后重新输入条件！")));
    QCOMPARE(messages.Messages().last().caption, QStringLiteral("提示"));
    // Whole value and case options.
    next.CheckWhole->setChecked(true);
    // Entry 0 searches all data from the top. The current row is the last one, so a search going
    // down from there would not reach row 3.
    next.ComboDirection->setCurrentIndex(0);
    next.EditName->setText(QStringLiteral("ABC"));
    next.FindClick();
    QCOMPARE(f.grid.CurrentRow(), 3);   // "abc" whole; "XABCY" is passed over
    // Emptying the text goes to the first row; closing remembers the text.
    next.EditName->setText(QStringLiteral("m4"));
    // QLineEdit emits textEdited for typing but not for setText, so the test emits it by hand. The
    // box itself still holds m4, and this is the text that closing the dialog stores.
    emit next.EditName->textEdited(QString());
    QCOMPARE(f.grid.CurrentRow(), 0);
    next.reject();
    QString kept;
    ReadServerConfig(kept, QStringLiteral("FindPublic"), QStringLiteral("EditName"));
    QCOMPARE(kept, QStringLiteral("m4"));

    // An empty text searches nothing.
    next.EditName->clear();
    const int before = messages.Messages().size();
    // With an empty text the search ends before it looks, so not even the message for a failed
    // search appears.
    next.FindClick();
    QCOMPARE(messages.Messages().size(), before);
}

void TstGridTools::findDialogUnionForm()
{
    TFixture f;
    TfrmFindPublic dlg(f.ds, &f.grid);
    // The second argument is the grid column to preselect, and the given text is put into the box
    // ready to search.
    dlg.Fill(QStringLiteral("螺"), 1);
    QCOMPARE(dlg.ComboField->currentText(), QStringLiteral("名称"));
    QCOMPARE(dlg.EditName->text(), QStringLiteral("螺"));
    dlg.ComboDirection->setCurrentIndex(1);
    f.grid.SetCurrentRow(0);
    // Row 0 begins with 螺 as well, but the search starts below the current row and so goes on to
    // 螺母 in row 1.
    dlg.FindClick();   // 当前行向下: from the row after the current one
    QCOMPARE(f.grid.CurrentRow(), 1);
    QCOMPARE(dlg.ChosenColumn(), 1);
    // Case-sensitive search misses a different case.
    TMessageRecorder messages;
    TfrmFindPublic cs(f.ds, &f.grid);
    // Column 7 is gg, where A2 holds XABCY. The two differ in case alone, which the case option
    // turns into a miss.
    cs.Fill(QStringLiteral("xabcy"), 7);
    cs.CheckCase->setChecked(true);
    cs.FindClick();
    QVERIFY(!cs.Found());
}

void TstGridTools::settingsLocksPriceColumns()
{
    TFixture f;
    f.grid.SetColumnVisible(3, false);   // jj hidden by its window
    TGridSettingsRights rights;
    rights.JJ = QStringLiteral("N");
    rights.JE = QStringLiteral("N");
    rights.EXE = QStringLiteral("Y");
    TFrmColSelect dlg(&f.grid, rights);
    TColSelectState &s = dlg.State();
    // The lines start in the order of the grid's columns, so here they equal the column numbers.
    // The line of je is locked although the dataset lacks the field, because the lock goes by the
    // field name.
    const int jjLine = 3, jeLine = 4;
    QVERIFY(s.Items[jjLine].Locked);
    QVERIFY(s.Items[jeLine].Locked);
    QVERIFY(!s.Items[0].Locked);
    // Titles only, and the odd-row colour as a colour: no field name or colour code.
    QCOMPARE(dlg.ListBox1->item(jjLine)->text(), QStringLiteral("单价"));
    for (int i = 0; i < dlg.ListBox1->count(); ++i)
        QVERIFY2(!dlg.ListBox1->item(i)->text().contains(u'['), qPrintable(dlg.ListBox1->item(i)->text()));
    QVERIFY2(!dlg.ButtonColor->text().contains(u'#'), qPrintable(dlg.ButtonColor->text()));
    QVERIFY(!(dlg.ListBox1->item(jjLine)->flags() & Qt::ItemIsUserCheckable));
    // Ticking the locked line does nothing.
    dlg.ListBox1->item(jjLine)->setCheckState(Qt::Checked);
    // The missing checkable flag stops the user but not setCheckState, which changes the item all
    // the same. The dialog has to set the tick back itself, or the list would show a column that
    // the state refuses to show.
    QCOMPARE(dlg.ListBox1->item(jjLine)->checkState(), Qt::Unchecked);
    QVERIFY(!s.SetChecked(jjLine, true));
    dlg.OkClick();
    // OK applies the lines to the grid, and the locked price column stays hidden as its window
    // left it.
    QVERIFY(!f.grid.Column(3).Visible);
    // With the right, the line can be ticked.
    rights.JJ = QStringLiteral("Y");
    TFrmColSelect dlg2(&f.grid, rights);
    // JE is still N, so the amount line stays locked; each of the two rights opens its own group
    // of columns.
    QVERIFY(dlg2.State().SetChecked(jjLine, true));
    dlg2.OkClick();
    QVERIFY(f.grid.Column(3).Visible);
    // Field names compare exactly: a column "Je" is not an amount column.
    QVERIFY(!TColSelectState::AmountFields(false).contains(QStringLiteral("Je")));
}

void TstGridTools::settingsExportRightSwitchesMultiSelectOff()
{
    TFixture f;
    f.grid.SetMultiSelect(true);
    TGridSettingsRights rights;
    rights.EXE = QStringLiteral("N");
    {
        TFrmColSelect dlg(&f.grid, rights);
        QVERIFY(!dlg.CheckMulti->isChecked());
        QVERIFY(!dlg.CheckMulti->isEnabled());
        dlg.reject();
    }
    // The switch takes place as the dialog is built, not on OK, so rejecting it does not bring
    // multi-selection back.
    QVERIFY(!f.grid.MultiSelect());   // also when cancelled
    // The audit list keeps multi-selection on (grid-settings context mode 2).
    rights.ColSelectMode = QStringLiteral("2");
    rights.ColSelectRight = QStringLiteral("Y");
    rights.GoodsEntryWithoutAudit = QStringLiteral("N");
    // The grid comes here with multi-selection off from the dialog before, and the export right is
    // still N. Building the dialog in mode 2 with these rights turns it on again.
    TFrmColSelect keep(&f.grid, rights);
    QVERIFY(f.grid.MultiSelect());
    QVERIFY(keep.CheckMulti->isChecked());
    // Rights from the login state, the context and the extra rights.
    LoginState().RightJJ = QStringLiteral("N");
    LoginState().RightEXE = QStringLiteral("Y");
    SetColSelectContext(QStringLiteral("Y"), QStringLiteral("2"));
    // Gathers the rights from where the program keeps them: prices from the login state, the mode
    // from the context set just above. Nothing in this test sets GoodsEntryWithoutAudit, which
    // comes out as Y.
    const TGridSettingsRights cur = TGridSettingsRights::Current();
    QCOMPARE(cur.JJ, QStringLiteral("N"));
    QCOMPARE(cur.ColSelectMode, QStringLiteral("2"));
    QCOMPARE(cur.GoodsEntryWithoutAudit, QStringLiteral("Y"));
    // The context is kept outside the dialogs and would stay for later ones, so it is emptied
    // again.
    SetColSelectContext(QString(), QString());
}

// A title of two levels ("生产数量|单位PCS") or two lines is listed as a clerk
// reads it in the settings, find and filter dialogs, and OK keeps the title
// itself.
void TstGridTools::twoLevelTitlesReadAsOneLine()
{
    TFixture f;
    TMessageRecorder messages;
    f.grid.SetColumnTitle(2, QStringLiteral("生产数量|单位PCS"));
    f.grid.SetColumnTitle(7, QStringLiteral("规格\n型号"));
    TGridSettingsRights rights;
    TFrmColSelect dlg(&f.grid, rights);
    // Both the bar between two levels and the line feed between two lines are shown as one blank.
    QCOMPARE(dlg.ListBox1->item(2)->text(), QStringLiteral("生产数量 单位PCS"));
    QCOMPARE(dlg.ListBox1->item(7)->text(), QStringLiteral("规格 型号"));
    // OK writes the titles back to the grid. It must write the original ones, not the text of the
    // list, or the first column of the test would lose its two header levels.
    dlg.OkClick();
    QCOMPARE(f.grid.Column(2).Title, QStringLiteral("生产数量|单位PCS"));
    QCOMPARE(f.grid.Column(7).Title, QStringLiteral("规格\n型号"));

    TfrmFindPublic find(f.ds, &f.grid);
    find.Fill();
    QVERIFY(find.ComboField->findText(QStringLiteral("生产数量 单位PCS")) >= 0);
    TKingFilterDialog d(f.ds, &f.grid);
    QVERIFY(d.Open());
    TKingFilter w(&d);
    QCOMPARE(w.ComboField->itemText(2), QStringLiteral("生产数量 单位PCS"));
    for (int i = 0; i < w.ComboField->count(); ++i)
        QVERIFY2(!w.ComboField->itemText(i).contains(u'|'), qPrintable(w.ComboField->itemText(i)));
}

void TstGridTools::settingsApply()
{
    TFixture f;
    f.grid.SetFooterRowCount(2);
    TGridSettingsRights rights;
    TFrmColSelect dlg(&f.grid, rights);
    QVERIFY(dlg.CheckTotals->isChecked());
    // At least one column has to stay free to scroll: with eight columns no more than seven can be
    // frozen, and the spin box cuts 50 down to 7.
    QCOMPARE(dlg.SpinFrozen->maximum(), f.grid.ColumnCount() - 1);
    dlg.SpinFrozen->setValue(50);   // cannot pass the limit
    QCOMPARE(dlg.SpinFrozen->value(), f.grid.ColumnCount() - 1);
    dlg.SpinFrozen->setValue(2);
    dlg.ListBox1->item(0)->setCheckState(Qt::Unchecked);
    dlg.State().MoveLine(7, 0);   // gg first
    dlg.State().Items[0].Title = QStringLiteral("规格型号");
    dlg.SpinFontSize->setValue(12);
    dlg.CheckMulti->setChecked(true);
    dlg.OkClick();
    QCOMPARE(f.grid.FooterRowCount(), 1);   // two footer rows become one
    QCOMPARE(f.grid.FrozenCols(), 2);
    QVERIFY(!f.grid.Column(0).Visible);
    // Moving a line changes the order of display, not the column's number: gg comes first but is
    // still addressed as 7, as the title check below does.
    QCOMPARE(f.grid.ColumnOrder().first(), 7);
    QCOMPARE(f.grid.Column(7).Title, QStringLiteral("规格型号"));
    QCOMPARE(f.grid.font().pointSize(), 12);
    QVERIFY(f.grid.MultiSelect());

    // Unticking the totals row removes it; 重置 discards the dialog's changes.
    TFrmColSelect dlg2(&f.grid, rights);
    dlg2.CheckTotals->setChecked(false);
    QCOMPARE(dlg2.ListBox1->item(2)->text(), QStringLiteral("名称"));
    dlg2.ListBox1->item(2)->setCheckState(Qt::Unchecked);
    // Resetting goes back to the grid as it stands, with the changes of the earlier OK, and not to
    // the state before them. The totals box must then be unticked a second time for OK to remove
    // the footer.
    dlg2.ResetClick();
    QVERIFY(dlg2.CheckTotals->isChecked());
    QCOMPARE(dlg2.ListBox1->item(2)->checkState(), Qt::Checked);
    dlg2.CheckTotals->setChecked(false);
    dlg2.OkClick();
    QCOMPARE(f.grid.FooterRowCount(), 0);

    // A grid without a dataset opens no dialog (and nothing happens).
    TDBGridEh empty;
    QAbstractItemModelTester check_empty{empty.Proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    // An opened dialog would hold the test here, so that the call returns is itself the check.
    ShowGridSettings(&empty);
    ShowGridSettingsLite(nullptr);
}

void TstGridTools::settingsLite()
{
    TFixture f;
    f.grid.SetMultiSelect(true);
    TGridSettingsRights rights;
    rights.EXE = QStringLiteral("N");
    rights.JJ = QStringLiteral("N");
    TFrmColSelect1 dlg(&f.grid, rights);
    // The full dialog would have switched this off with the export right at N; the lite one has no
    // such box and leaves the setting alone. The price lock works in both.
    QVERIFY(f.grid.MultiSelect());   // no effect in the lite dialog
    QVERIFY(dlg.State().Lite());
    QVERIFY(dlg.State().Items[3].Locked);   // jj
    // The names are compared with case: jj is a price field of the lite list and JJ is not.
    QVERIFY(!TColSelectState::PriceFields(true).contains(QStringLiteral("JJ")));
    // every price class of a document grid is locked, not only the first
    for (const char *f : {"jj2", "jj3"})
        QVERIFY(TColSelectState::PriceFields(true).contains(QLatin1String(f)));
    for (const char *f : {"jejs2", "jejs3"})
        QVERIFY(TColSelectState::AmountFields(true).contains(QLatin1String(f)));
    QVERIFY(dlg.SpinFontSize->isHidden());
    QVERIFY(dlg.CheckMulti->isHidden());
    QCOMPARE(dlg.windowTitle(), QStringLiteral("表格设置"));
    const QFont before = f.grid.font();
    dlg.SpinFrozen->setValue(1);
    // The hidden controls must not be applied. The frozen column is taken over, while the font
    // remains what it was.
    dlg.OkClick();
    QCOMPARE(f.grid.FrozenCols(), 1);
    QCOMPARE(f.grid.font(), before);
}

void TstGridTools::sortHandlers()
{
    TFixture f;
    f.grid.SetOptions(0);   // the handlers sort, not the grid
    // Without a marker this handler sorts ascending and sets smDown. The quantities then run
    // empty, 3, 5, 7, 9, 10, in the order of numbers, as text would put 10 before 3.
    SortAdoGridByColumn(&f.grid, 2);
    QCOMPARE(f.grid.SortMarker(2), TSortMarker::smDown);
    QCOMPARE(f.grid.DisplayText(0, 2), QString());   // empty first, ascending
    QCOMPARE(f.grid.DisplayText(5, 2), QStringLiteral("10"));
    // The handler reads the direction from the marker on the column, so the test sets it by hand;
    // smUp gives descending order with 10 on top.
    f.grid.SetSortMarker(2, TSortMarker::smUp);
    SortAdoGridByColumn(&f.grid, 2);
    QCOMPARE(f.grid.DisplayText(0, 2), QStringLiteral("10"));
    // A column whose field the dataset lacks changes nothing.
    SortAdoGridByColumn(&f.grid, 4);
    QCOMPARE(f.grid.SortMarker(4), TSortMarker::smNone);
    // A column number outside the grid must be ignored as well.
    SortAdoGridByColumn(&f.grid, 99);

    f.grid.ClearSort();
    SortClientGridByColumn(QStringLiteral("bm"), &f.grid, 0);   // no marker: descending
    QCOMPARE(f.grid.DisplayText(0, 0), QStringLiteral("A6"));
    // In both handlers smDown means ascending. They differ when no marker is set: this one then
    // sorts descending, the other ascending.
    f.grid.SetSortMarker(0, TSortMarker::smDown);
    SortClientGridByColumn(QStringLiteral("bm"), &f.grid, 0);
    QCOMPARE(f.grid.DisplayText(0, 0), QStringLiteral("A1"));
    // A closed dataset: nothing.
    f.ds->Close();
    SortClientGridByColumn(QStringLiteral("bm"), &f.grid, 0);
}

void TstGridTools::autoFit()
{
    TFixture f;
    f.grid.resize(800, 300);
    f.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    // Starts narrower than the contents, so a width above 40 can come from the fitting alone.
    f.grid.SetColumnWidth(1, 20);
    AutoFitGridColumns(&f.grid);
    QVERIFY(f.grid.ColumnWidth(1) > 40);
    // Updates must be on again after fitting; a grid left with them off would no longer repaint.
    QVERIFY(f.grid.updatesEnabled());
    TDBGridEh empty;
    QAbstractItemModelTester check_empty{empty.Proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    AutoFitGridColumns(&empty);
    AutoFitGridColumns(nullptr);
}

void TstGridTools::waitBox()
{
    // An empty text hides the box, and as the first call it also creates it, so WaitBox is not
    // null afterwards.
    ShowWaitMessage(QString());   // never shown: created hidden
    QVERIFY(WaitBox());
    QVERIFY(WaitBox()->isHidden());
    ShowWaitMessage(QStringLiteral("正在查找数据，请等候..."));
    QVERIFY(WaitBox()->isVisible());
    QVERIFY(WaitBox()->Animating());
    QCOMPARE(WaitBox()->size(), QSize(406, 48));
    // There is one box for the whole program. A second message changes its text and creates no new
    // window, so pointers to it stay good between messages.
    TFrmWait *same = WaitBox();
    ShowWaitMessage(QStringLiteral("正在统计数据，请等候..."));
    QCOMPARE(WaitBox(), same);
    QCOMPARE(WaitBox()->Text(), QStringLiteral("正在统计数据，请等候..."));
    ShowWaitMessage(QString());
    QVERIFY(WaitBox()->isHidden());
    QVERIFY(!WaitBox()->Animating());
    {
        // Shows the message for the length of a scope. The destructor hides the box, so it also
        // goes when the block is left early.
        TWaitMessage wait(QStringLiteral("正在整理数据，请等候..."));
        QVERIFY(WaitBox()->isVisible());
    }
    QVERIFY(WaitBox()->isHidden());
}

void TstGridTools::popupRules()
{
    TFixture f;
    QWidget window;
    TGridPopupMenu popup(&f.grid, &window);
    const QStringList captions{"复制", "剪切", "删除", "选择所有...", "打印", "最佳宽度", "网格编辑", "数据查询",
                               "数据滤器", "数据筛选", "所选数据另存为"};
    QStringList shown;
    // Separators are actions of the menu too and are skipped, so the list compares the captions
    // and their order alone.
    for (QAction *a : popup.Menu()->actions())
        if (!a->isSeparator())
            shown << a->text();
    QCOMPARE(shown, captions);
    QCOMPARE(popup.NGridCut->shortcut(), QKeySequence(QStringLiteral("Ctrl+X")));
    // No action of the menu pastes, and none but cut takes the desktop's Ctrl+X.
    for (QAction *a : popup.Menu()->actions())
        QVERIFY(a->shortcut() != QKeySequence(QStringLiteral("Ctrl+V")));
    QCOMPARE(popup.NGridFilter->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    f.grid.SetCurrentRow(0);
    // Rights are not the only condition: delete stays off because the window has not allowed it,
    // and select all because the grid selects single rows.
    popup.SetRights(QStringLiteral("Y"), QStringLiteral("Y"));
    QVERIFY(popup.NGridCopy->isEnabled());
    QVERIFY(!popup.NGridDel->isEnabled());       // the window allows no delete
    QVERIFY(!popup.NGridSelectAll->isEnabled()); // single selection
    QVERIFY(popup.NGridSaveFile->isEnabled());
    f.grid.SetMultiSelect(true);
    // The menu takes no notice of the grid's changed selection mode by itself in this test; it is
    // brought up to date here, and select all follows.
    popup.UpdateGridPopup();
    QVERIFY(popup.NGridSelectAll->isEnabled());
    popup.SetRights(QStringLiteral("N"), QStringLiteral("N"));
    QVERIFY(!popup.NGridPrint->isEnabled());
    for (QAction *a : {popup.NGridCopy, popup.NGridCut, popup.NGridDel, popup.NGridSelectAll, popup.NGridSaveFile})
        QVERIFY(!a->isEnabled());
    // The action is a switch: the first trigger ticks it and shows the filter row, the second
    // hides the row again.
    popup.NGridDataFilter->trigger();
    QVERIFY(popup.NGridDataFilter->isChecked());
    QVERIFY(f.grid.FilterRowVisible());
    popup.NGridDataFilter->trigger();
    QVERIFY(!f.grid.FilterRowVisible());
}

void TstGridTools::cursorFollowsGrid()
{
    TFixture f;
    BindGridCursor(&f.grid, f.ds);
    f.grid.SortByColumn(0, Qt::DescendingOrder);
    f.grid.SetCurrentRow(0);
    // RecNo counts from 0 in the order of the dataset, so A6 is record 5 although the grid shows
    // it in row 0.
    QCOMPARE(f.ds->RecNo(), 5);   // A6, shown first
    f.ds->SetRecNo(2);
    // Compared by source row, since under the descending sort record 2, A3, is shown in row 3.
    QCOMPARE(f.grid.CurrentSourceRow(), 2);
    // A new result: the first row as shown is current.
    TResultSet r;
    r.fields = f.ds->FieldNames();
    r.rows = {TRow{QStringLiteral("B1")}, TRow{QStringLiteral("B2")}};
    // The sorting of the grid outlasts the new result. B2, record 1, is shown on top, and the
    // cursor goes there and not to record 0.
    f.ds->LoadResult(r);
    QCOMPARE(f.grid.CurrentRow(), 0);
    QCOMPARE(f.ds->RecNo(), 1);   // B2 sorts first, descending
}




namespace {
// A document's lines as the program's grids get them: quantities, unit prices,
// amounts, a void flag drawn as a check box, a date and a moment.
struct TLinesFixture {
    // Declared before the grid so that it is destroyed after it.
    TDataSet ds;
    TDBGridEh grid;

    // Without rows the fields and columns stay the same, which leaves an open but empty document
    // to check the footers on.
    explicit TLinesFixture(bool withRows = true)
    {
        TResultSet r;
        r.fields = {QStringLiteral("bm"), QStringLiteral("shl"), QStringLiteral("jj"), QStringLiteral("jj2"),
                    QStringLiteral("jejs"), QStringLiteral("zf"), QStringLiteral("rq"), QStringLiteral("JianDanRQ"),
                    QStringLiteral("DNo")};
        if (withRows)
            r.rows = {
                TRow{QStringLiteral("HP1"), 2, 0.05, 0.1, 0.1, QStringLiteral("N"), QStringLiteral("2026-12-13"),
                     QStringLiteral("2026-12-13 04:42"), 1},
                TRow{QStringLiteral("HP2"), 1.6, 0.3, 15.0625, 24.1, QStringLiteral("Y"), QStringLiteral("2026-12-01"),
                     QStringLiteral("2026-12-01 08:00:05"), 2},
            };
        ds.LoadResult(r);
        grid.SetDataSet(&ds);
        QVector<TColumnEh> cols{{QStringLiteral("bm"), QStringLiteral("货品编码")},
                                {QStringLiteral("shl"), QStringLiteral("数量")},
                                {QStringLiteral("jj"), QStringLiteral("单价1")},
                                {QStringLiteral("jj2"), QStringLiteral("单价2")},
                                {QStringLiteral("jejs"), QStringLiteral("金额1")},
                                {QStringLiteral("zf"), QStringLiteral("作废否")},
                                {QStringLiteral("rq"), QStringLiteral("日期")},
                                {QStringLiteral("JianDanRQ"), QStringLiteral("建单日期")},
                                {QStringLiteral("DNo"), QStringLiteral("No.")}};
        // The two unit price columns, 2 and 3, ask for a sum as well. The expected footers leave
        // them blank, so it is the grid that declines to add up prices, whatever the columns ask
        // for.
        for (int c : {1, 2, 3, 4})
            cols[c].FooterRef() = FooterSum();
        // The first value is the ticked state and the second the unticked one, so Y is shown as 是
        // and N as 否.
        cols[5].CheckValues = {QStringLiteral("Y"), QStringLiteral("N")};
        grid.SetColumns(cols);
        grid.SetFooterRowCount(1);
    }
    QStringList row(int r) const
    {
        QStringList out;
        for (int c = 0; c < grid.ColumnCount(); ++c)
            out << grid.DisplayText(r, c);
        return out;
    }
    QStringList footer() const
    {
        QStringList out;
        for (int c = 0; c < grid.ColumnCount(); ++c)
            out << grid.FooterText(c, 0);
        return out;
    }
};
} // namespace

void TstGridTools::numbersFollowTheSettings_data()
{
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QStringList>("row0");
    QTest::addColumn<QStringList>("row1");
    QTest::addColumn<QStringList>("foot");
    QTest::addColumn<QStringList>("emptyFoot");
    // Every grid of the program, whatever its window set: the settings' decimals
    // by kind; footers sum quantities and amounts, never unit prices; dates as
    // yyyy/MM/dd, moments with seconds; the flag as the word its check box means.
    QTest::newRow("two decimals everywhere")
        << "0.00" << "0.00" << "0.00"
        << QStringList{"HP1", "2.00", "0.05", "0.10", "0.10", "否", "2026/12/13", "2026/12/13 04:42:00", "1"}
        << QStringList{"HP2", "1.60", "0.30", "15.06", "24.10", "是", "2026/12/01", "2026/12/01 08:00:05", "2"}
        << QStringList{"", "3.60", "", "", "24.20", "", "", "", ""}
        << QStringList{"", "0.00", "", "", "0.00", "", "", "", ""};
    // Different formats show which one each column follows: the quantity 1.6 becomes 2 and the sum
    // 3.6 becomes 4, both prices get four decimals, so 15.0625 appears in full, and amounts get
    // one. The line number in DNo takes none of them. Without rows a sum is a formatted zero, not
    // a blank.
    QTest::newRow("each kind its own")
        << "0" << "0.0000" << "0.0"
        << QStringList{"HP1", "2", "0.0500", "0.1000", "0.1", "否", "2026/12/13", "2026/12/13 04:42:00", "1"}
        << QStringList{"HP2", "2", "0.3000", "15.0625", "24.1", "是", "2026/12/01", "2026/12/01 08:00:05", "2"}
        << QStringList{"", "4", "", "", "24.2", "", "", "", ""}
        << QStringList{"", "0", "", "", "0.0", "", "", "", ""};
}

void TstGridTools::numbersFollowTheSettings()
{
    QFETCH(QString, qty);
    QFETCH(QString, price);
    QFETCH(QString, amount);
    QFETCH(QStringList, row0);
    QFETCH(QStringList, row1);
    QFETCH(QStringList, foot);
    QFETCH(QStringList, emptyFoot);
    // The formats are put in place before the fixture is built, so its grid is set up and filled
    // under them.
    LoginState().QtyFormat = qty;
    LoginState().PriceFormat = price;
    LoginState().AmountFormat = amount;
    TLinesFixture f;
    QCOMPARE(f.row(0), row0);
    QCOMPARE(f.row(1), row1);
    QCOMPARE(f.footer(), foot);
    TLinesFixture empty(false);
    QCOMPARE(empty.footer(), emptyFoot);
    // A window's own format of a column still decides.
    f.grid.SetColumnDisplayFormat(4, QStringLiteral("#,##0.000"));
    QCOMPARE(f.grid.DisplayText(1, 4), QStringLiteral("24.100"));
}

void TstGridTools::exportOffersTheItemsTypeAndSaysWhere()
{
    LoginState().QtyFormat = QStringLiteral("0.00");
    LoginState().PriceFormat = QStringLiteral("0.00");
    LoginState().AmountFormat = QStringLiteral("0.00");
    TLinesFixture f;
    TMessageRecorder msgs;
    QStringList offered;
    QString chosen;
    // Queued before the export starts, because the call below does not return until its file
    // dialog is closed. The timer fires in the loop of that dialog and finds it as the active
    // modal widget.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        QCOMPARE(dlg->objectName(), QStringLiteral("ExportFileDialog"));
        offered = dlg->nameFilters();
        chosen = dlg->selectedNameFilter();
        // The name is given without a suffix; the file checked below ends in .xlsx, which comes
        // from the chosen type.
        dlg->selectFile(m_dir->filePath(QStringLiteral("借出登记")));
        // QFileDialog::accept is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dlg, "accept");
    });
    QVERIFY(ExportGridWithDialog(&f.grid, nullptr, QStringLiteral("借出登记"), false, TExportFormat::Xlsx));
    QCOMPARE(offered.first(), QStringLiteral("Excel 工作簿 (*.xlsx)"));
    QCOMPARE(chosen, offered.first());
    QCOMPARE(offered.size(), 5);
    for (const QString &name : offered)   // Chinese names, English nowhere
        QVERIFY2(!name.contains(QStringLiteral("files")) && !name.contains(QStringLiteral("Workbook")), qPrintable(name));
    const QString file = m_dir->filePath(QStringLiteral("借出登记.xlsx"));
    QVERIFY(QFileInfo::exists(file));
    // Compares the whole list of messages, so the one that names the file, in the platform's way
    // of writing paths, must also be the only one.
    QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("数据已导出到：") + QDir::toNativeSeparators(file)});

    QJsonArray back;
    QString missing;
    // Reading the workbook back may not be possible on every machine. The file and the message
    // have been checked by then, and only the look at the cells is skipped.
    if (!ReadXlsx(file, back, missing))
        QSKIP(qPrintable(missing));
    QCOMPARE(back.size(), 4);   // titles, two lines, the footer
    auto cell = [&](int r, int c) { return back.at(r).toArray().at(c).toObject(); };
    QCOMPARE(cell(0, 5).value(QStringLiteral("v")).toString(), QStringLiteral("作废否"));
    QCOMPARE(cell(1, 5).value(QStringLiteral("v")).toString(), QStringLiteral("否"));
    QCOMPARE(cell(2, 5).value(QStringLiteral("v")).toString(), QStringLiteral("是"));
    for (int c : {1, 2, 3, 4}) {
        QCOMPARE(cell(1, c).value(QStringLiteral("fmt")).toString(), QStringLiteral("0.00"));
        // The numbers must arrive as numbers with a format, so that a spreadsheet can calculate
        // with them; text such as "2.00" would fail here.
        QVERIFY(cell(1, c).value(QStringLiteral("v")).isDouble());
    }
    // The value itself is rounded, not just its display: 15.0625 is stored as 15.06.
    QCOMPARE(cell(2, 3).value(QStringLiteral("v")).toDouble(), 15.06);   // rounded as shown
    QCOMPARE(cell(1, 6).value(QStringLiteral("fmt")).toString(), QStringLiteral("yyyy/mm/dd"));
    QCOMPARE(cell(1, 7).value(QStringLiteral("fmt")).toString(), QStringLiteral("yyyy/mm/dd hh:mm:ss"));
    // The footer: quantities and amounts summed, unit prices not.
    QCOMPARE(cell(3, 1).value(QStringLiteral("v")).toDouble(), 3.6);
    // The price cells of the footer are empty rather than 0, as in the grid; 0 would read as a
    // total.
    QVERIFY(cell(3, 2).value(QStringLiteral("v")).isNull());
    QVERIFY(cell(3, 3).value(QStringLiteral("v")).isNull());
    QCOMPARE(cell(3, 4).value(QStringLiteral("v")).toDouble(), 24.2);
}

QTEST_MAIN(TstGridTools)
#include "tst_gridtools.moc"
