// The data grid as a clerk looks at it: number and date forms, sorting by
// the titles, title filters, footers, columns shown and hidden, find, the
// layout stored and restored, frozen columns.

#include "gridsuite.h"

#include "platform/dataset/dataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridexport.h"
#include "platform/grid/gridformat.h"
#include "platform/grid/gridheader.h"
#include "platform/grid/gridprint.h"
#include "platform/grid/gridproxy.h"
#include "platform/report/printtext.h"
#include "platform/report/reportdata.h"
#include "platform/shell/decimal.h"
#include "platform/grid/typedinput.h"
#include "platform/shell/inifile.h"
#include "platform/shell/shell.h"

#include "readback.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QJsonArray>
#include <QJsonObject>
#include <QDir>
#include <QGuiApplication>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <unistd.h>
#include <zlib.h>

// Drives one data grid, m_grid, over one dataset, m_ds, by the calls and mouse clicks a window
// would make, and compares the texts it then shows. Expected values rest on five stored rows in
// the order A001, A002, B001, B002, C001, with quantities 10, 9, 100, none and 5. A slot ending in
// _data feeds rows to the slot of the same name. Tests read back mostly by field name and display
// text, so they hold whether rows are sorted, filtered or frozen.
class TstGridView : public TGridSuite {
    Q_OBJECT
private slots:
    // QtTest runs init and cleanup around each test and each data row. The tests count on a new
    // start: datasetReloadKeepsColumns leaves three other rows in the dataset, yet the test after
    // it expects the five codes again.
    void init() { startGrid(); }
    void cleanup() { stopGrid(); }

    void formatFloat_data();
    void formatFloat();
    void dateFormats();
    void titleClickCyclesMarkerAndSorts();
    void sortComparesByKind();
    void multiColumnSort();
    void titleFilters_data();
    void titleFilters();
    void dropDownValueFiltersAtOnce();
    void filterRowHiddenFiltersNothing();
    void footersFollowFilter();
    void footersSayRowsLeftOut();
    void columnsAndVisibility();
    void findRows_data();
    void findRows();
    void layoutSavedAndRestored();
    void layoutFirstStartUsesDesign();
    void frozenColumnsAndFooterReserve();
    void frozenViewFollowsRowsOnlyWhileFrozen_data();
    void frozenViewFollowsRowsOnlyWhileFrozen();
    void shownDateText_data();
    void shownDateText();
    void datasetReloadKeepsColumns();
    void rowsMappedOnlyWhileSortedOrFiltered_data();
    void rowsMappedOnlyWhileSortedOrFiltered();
    void firstSortAndFilterAfterReset();
};

// A format has up to three sections split by semicolons: positive, negative and zero. A 0 forces a
// digit, a # shows one only where it is needed, and quoted text is copied as it stands.
void TstGridView::formatFloat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two decimals") << "0.00" << 1234.5 << "1234.50";
    QTest::newRow("thousands") << "#,##0.00" << 1234567.891 << "1,234,567.89";
    // The decimal point goes along with the unused digits, so 2.0 gives "2" and not "2.".
    QTest::newRow("optional decimals") << "0.###" << 2.0 << "2";
    QTest::newRow("optional decimals kept") << "0.###" << 2.125 << "2.125";
    QTest::newRow("no leading zero") << "#.##" << 0.5 << ".5";
    QTest::newRow("negative") << "#,##0.00" << -1234.5 << "-1,234.50";
    // The negative section gets the value without its sign, so -1234 becomes (1,234) and not
    // (-1,234).
    QTest::newRow("negative section") << "#,##0;(#,##0)" << -1234.0 << "(1,234)";
    QTest::newRow("zero section") << "0.00;-0.00;'-'" << 0.0 << "-";
    // The sign depends on the rounded digits, not on the value: -0.01 at one decimal is 0.0, and a
    // minus in front of it would mislead.
    QTest::newRow("rounds to zero without sign") << "0.0" << -0.01 << "0.0";
    // A quoted percent sign is plain text and does not scale the value: 12.34 gives 12.3%, not
    // 1234.0%.
    QTest::newRow("suffix") << "0.0'%'" << 12.34 << "12.3%";
    QTest::newRow("no format") << "" << 10.5 << "10.5";
    QTest::newRow("no format integer") << "" << 3.0 << "3";
}

void TstGridView::formatFloat()
{
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(GridFormat::FormatFloat(format, value), expected);
}

void TstGridView::dateFormats()
{
    // In the grid's formats lower-case mm is the month and nn the minutes, while Qt wants MM for
    // months and mm for minutes. Passed on unchanged, the format would show minutes in the place
    // of the month.
    QCOMPARE(GridFormat::QtDateFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The same mm means minutes once it follows hh, so the translation has to look at what stands
    // before it and cannot replace letters one by one.
    QCOMPARE(GridFormat::QtDateFormat(QStringLiteral("yyyy-mm-dd hh:mm")), QStringLiteral("yyyy-MM-dd HH:mm"));
    QCOMPARE(GridFormat::DisplayText(QStringLiteral("2024-03-07 08:09:10"), TColumnKind::DateTime,
                                     QStringLiteral("yyyy/mm/dd")),
             QStringLiteral("2024/03/07"));
    qint64 a, b;
    // Unpadded parts and a midnight time give the same key as the plain date. Date filters depend
    // on this: typing 2024-1-5 must find rows stored as 2024-01-05.
    QVERIFY(GridFormat::ParseDateKey(QStringLiteral("2024-1-5"), a));
    QVERIFY(GridFormat::ParseDateKey(QStringLiteral("2024-01-05 00:00:00"), b));
    QCOMPARE(a, b);
    QVERIFY(!GridFormat::ParseDateKey(QStringLiteral("2024-13-01"), a));
    // A bare number is refused as a date, as is month 13 above. Otherwise a quantity of 1000 could
    // be taken for a year and compared as a date.
    QVERIFY(!GridFormat::ParseDateKey(QStringLiteral("1000"), a));
    // The kind is read from the value itself: a text in ISO date form counts as a date, other text
    // stays text, and a numeric variant is a number.
    QCOMPARE(GridFormat::KindOfValue(QStringLiteral("2024-01-05")), TColumnKind::Date);
    QCOMPARE(GridFormat::KindOfValue(QStringLiteral("A001")), TColumnKind::Text);
    QCOMPARE(GridFormat::KindOfValue(QVariant(1.5)), TColumnKind::Number);
}

// smDown stands for ascending and smUp for descending. Clicks on one title go from no marker to
// smDown, to smUp and back to smDown; a third click does not remove the sort.
void TstGridView::titleClickCyclesMarkerAndSorts()
{
    TDBGridEh &g = *m_grid;
    QSignalSpy clicks(&g, &TDBGridEh::TitleBtnClick);
    const int shl = g.ColumnByField(QStringLiteral("shl"));
    QCOMPARE(g.SortMarker(shl), TSortMarker::smNone);

    clickTitle(g, shl);
    QCOMPARE(g.SortMarker(shl), TSortMarker::smDown);
    QCOMPARE(columnValues(g, shl), (QStringList{"", "5", "9", "10", "100"}));   // empty first, numbers as numbers
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.first().first().toInt(), shl);

    clickTitle(g, shl);
    QCOMPARE(g.SortMarker(shl), TSortMarker::smUp);
    QCOMPARE(columnValues(g, shl), (QStringList{"100", "10", "9", "5", ""}));

    clickTitle(g, shl);
    QCOMPARE(g.SortMarker(shl), TSortMarker::smDown);

    // Another column takes the marker over.
    const int bm = g.ColumnByField(QStringLiteral("bm"));
    clickTitle(g, bm);
    QCOMPARE(g.SortMarker(shl), TSortMarker::smNone);
    QCOMPARE(g.SortMarker(bm), TSortMarker::smDown);

    // A column whose title is no button neither sorts nor reports.
    TColumnEh c = g.Column(shl);
    // c is a copy, so the change reaches the grid only through UpdateColumn.
    c.TitleButton = false;
    g.UpdateColumn(shl, c);
    clickTitle(g, shl);
    QCOMPARE(g.SortMarker(shl), TSortMarker::smNone);
    // Three clicks on shl and one on bm make four; the click on the switched-off title added none.
    QCOMPARE(clicks.count(), 4);

    g.ClearSort();
    QCOMPARE(columnValues(g, bm), (QStringList{"A001", "A002", "B001", "B002", "C001"}));
}

// Each column compares by the kind of its values. As text, 10.50 would come before 2.50 and the
// price order below would be wrong.
void TstGridView::sortComparesByKind()
{
    TDBGridEh &g = *m_grid;
    g.SortByColumn(g.ColumnByField(QStringLiteral("jj")), Qt::AscendingOrder);
    QCOMPARE(columnValues(g, g.ColumnByField(QStringLiteral("jj"))),
             (QStringList{"0.25", "1.00", "2.50", "7.00", "10.50"}));
    g.SortByColumn(g.ColumnByField(QStringLiteral("rq")), Qt::DescendingOrder);
    // Dates show as yyyy/MM/dd where the column names no format.
    QCOMPARE(columnValues(g, g.ColumnByField(QStringLiteral("rq"))).first(), QStringLiteral("2024/02/01"));
    QCOMPARE(columnValues(g, g.ColumnByField(QStringLiteral("rq"))).last(), QStringLiteral("2023/12/31"));
    // Chinese names sort by their reading: 北京 (bei) < 上海 (shang) < 天津 (tian).
    const int name = g.ColumnByField(QStringLiteral("mcxh"));
    g.SortByColumn(name, Qt::AscendingOrder);
    const QStringList names = columnValues(g, name);
    // Only the order of these three names among themselves is checked, not where the other names
    // fall.
    QVERIFY2(names.indexOf(QStringLiteral("北京螺母")) < names.indexOf(QStringLiteral("上海螺丝"))
                 && names.indexOf(QStringLiteral("上海螺丝")) < names.indexOf(QStringLiteral("天津垫片")),
             qPrintable(names.join(u',')));
}

void TstGridView::multiColumnSort()
{
    TDBGridEh &g = *m_grid;
    const int rq = g.ColumnByField(QStringLiteral("rq")), bm = g.ColumnByField(QStringLiteral("bm"));
    // Markers are first set and then applied together. The order of setting is the order of the
    // keys: rq is compared first and bm only decides between equal dates. Old markers are cleared
    // first so that none stays in front as an earlier key.
    g.ClearSortMarkers();
    g.SetSortMarker(rq, TSortMarker::smUp);
    g.SetSortMarker(bm, TSortMarker::smUp);
    g.ApplySortMarkers();
    // Two rows share 2024-01-05: the second key orders them descending.
    QCOMPARE(columnValues(g, bm), (QStringList{"B002", "C001", "A001", "A002", "B001"}));
    // Changing the direction of bm leaves it the second key: only the two rows of 2024-01-05 swap,
    // from C001, A001 to A001, C001.
    g.SetSortMarker(bm, TSortMarker::smDown);
    g.ApplySortMarkers();
    QCOMPARE(columnValues(g, bm), (QStringList{"B002", "A001", "C001", "A002", "B001"}));
}

// The expression is read by the kind of the column: text matches any part unless it has a wildcard
// or an equals sign, while numbers and dates compare by value. The codes are those left, in stored
// order.
void TstGridView::titleFilters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("text contains either case") << "mcxh" << "ABC" << QStringList{"B002"};
    QTest::newRow("chinese contains") << "mcxh" << "螺" << QStringList{"A001", "A002"};
    // A pattern is held against the whole code, in either case: a*1 takes A001, but neither A002,
    // which ends in 2, nor B001, which starts with B.
    QTest::newRow("pattern") << "bm" << "a*1" << QStringList{"A001"};
    QTest::newRow("text equal") << "bm" << "=b001" << QStringList{"B001"};
    QTest::newRow("number equal") << "shl" << "10" << QStringList{"A001"};
    QTest::newRow("number at least") << "shl" << ">=10" << QStringList{"A001", "B001"};
    // A row without a quantity is not taken as zero, so B002 fails "below 9". The next case is the
    // counterpart: an empty quantity does differ from 10, so B002 stays.
    QTest::newRow("number below, empty left out") << "shl" << "<9" << QStringList{"C001"};
    QTest::newRow("number not equal keeps empty") << "shl" << "<>10" << QStringList{"A002", "B001", "B002", "C001"};
    // Compared as text, "10.50" comes before "9" and A002 would be lost.
    QTest::newRow("price as number not text") << "jj" << ">9" << QStringList{"A002"};
    QTest::newRow("date equal") << "rq" << "2024-1-5" << QStringList{"A001", "C001"};
    QTest::newRow("date from") << "rq" << ">=2024-01-05" << QStringList{"A001", "B002", "C001"};
    // An expression of blanks counts as no filter, so a stray space in the title does not empty
    // the grid.
    QTest::newRow("empty expression") << "bm" << "  " << QStringList{"A001", "A002", "B001", "B002", "C001"};
}

void TstGridView::titleFilters()
{
    QFETCH(QString, field);
    QFETCH(QString, expression);
    QFETCH(QStringList, codes);
    TDBGridEh &g = *m_grid;
    // Title filters take effect only while the filter row is shown, so it has to be switched on
    // for the expression to count.
    g.SetFilterRowVisible(true);
    g.SetTitleFilter(g.ColumnByField(field), expression);
    QCOMPARE(columnValues(g, g.ColumnByField(QStringLiteral("bm"))), codes);
    g.ClearTitleFilters();
    QCOMPARE(g.RowCount(), 5);
}

void TstGridView::dropDownValueFiltersAtOnce()
{
    TDBGridEh &g = *m_grid;
    g.SetFilterRowVisible(true);
    const int rq = g.ColumnByField(QStringLiteral("rq"));
    TTitleFilterEdit *edit = nullptr;
    // The header holds one edit per column and findChildren says nothing of which is which, so the
    // edit is matched by its model column. That is the field's place in the dataset, which
    // ModelColumn works out from the grid's own column number.
    for (auto *e : g.horizontalHeader()->findChildren<TTitleFilterEdit *>())
        if (e->ModelColumn() == g.ModelColumn(rq))
            edit = e;
    QVERIFY(edit);
    QVERIFY(edit->isVisible());
    // The list shows the column's distinct values, sorted, behind an empty entry that clears.
    edit->showPopup();
    // Five rows hold four different dates, since A001 and C001 share 2024-01-05; the empty entry
    // makes five.
    QCOMPARE(edit->count(), 5);
    QCOMPARE(edit->itemText(0), QString());
    QCOMPARE(edit->itemText(1), QStringLiteral("2023/12/31"));
    QCOMPARE(edit->itemText(4), QStringLiteral("2024/02/01"));
    edit->hidePopup();
    // The signal is sent by hand in place of a mouse choice. The entry is in the shown form with
    // slashes, and the filter must still match the stored date.
    emit edit->activated(2);   // "2024/01/03", chosen in the list: no Enter needed
    QCOMPARE(g.RowCount(), 1);
    QCOMPARE(g.DisplayText(0, g.ColumnByField(QStringLiteral("bm"))), QStringLiteral("A002"));
    QCOMPARE(edit->currentText(), QStringLiteral("2024/01/03"));

    // Another column's list offers only what the first filter leaves.
    TTitleFilterEdit *codeEdit = nullptr;
    for (auto *e : g.horizontalHeader()->findChildren<TTitleFilterEdit *>())
        if (e->ModelColumn() == g.ModelColumn(g.ColumnByField(QStringLiteral("bm"))))
            codeEdit = e;
    QVERIFY(codeEdit);
    codeEdit->showPopup();
    // Only A002 is left after the date filter, so the list holds the empty entry and that one
    // code.
    QCOMPARE(codeEdit->count(), 2);
    codeEdit->hidePopup();

    edit->showPopup();
    emit edit->activated(0);   // the empty entry clears
    edit->hidePopup();
    QCOMPARE(g.RowCount(), 5);
}

// Hiding the row suspends the filter but keeps its text: the count goes from 2 to 5 and back to 2
// without the expression being set again.
void TstGridView::filterRowHiddenFiltersNothing()
{
    TDBGridEh &g = *m_grid;
    g.SetFilterRowVisible(true);
    g.SetTitleFilter(g.ColumnByField(QStringLiteral("bm")), QStringLiteral("A"));
    QCOMPARE(g.RowCount(), 2);
    g.SetFilterRowVisible(false);
    QCOMPARE(g.RowCount(), 5);
    g.SetFilterRowVisible(true);
    QCOMPARE(g.RowCount(), 2);
}

void TstGridView::footersFollowFilter()
{
    TDBGridEh &g = *m_grid;
    g.SetFooterRowCount(1);
    const int bm = g.ColumnByField(QStringLiteral("bm")), name = g.ColumnByField(QStringLiteral("mcxh"));
    const int shl = g.ColumnByField(QStringLiteral("shl")), jj = g.ColumnByField(QStringLiteral("jj"));
    QCOMPARE(g.FooterText(bm), QStringLiteral("记录数:"));
    QCOMPARE(g.FooterText(name), QStringLiteral("5"));
    // 10 + 9 + 100 + 5; B002 has no quantity and adds nothing.
    QCOMPARE(g.FooterText(shl), QStringLiteral("124"));
    QCOMPARE(g.FooterText(jj), QString());   // unit prices are never summed

    g.SetFilterRowVisible(true);
    g.SetTitleFilter(shl, QStringLiteral(">=10"));
    QCOMPARE(g.FooterText(name), QStringLiteral("2"));
    QCOMPARE(g.FooterText(shl), QStringLiteral("110"));
    QCOMPARE(g.FooterText(jj), QString());

    // The custom filter works together with the title filter: quantities from 10 up leave A001 and
    // B001, and the condition on the code then leaves B001 with its 100.
    g.SetCustomFilter({TFilterCondition{false, QStringLiteral("bm"), 6, QStringLiteral("B")}});
    g.SetCustomFilterActive(true);
    QCOMPARE(g.FooterText(shl), QStringLiteral("100"));

    // An edit in the dataset reaches the totals.
    m_ds->SetValue(2, QStringLiteral("shl"), 40);
    QCOMPARE(g.FooterText(shl), QStringLiteral("40"));

    // Average over the values present; field value of the current row.
    g.SetCustomFilterActive(false);
    g.ClearTitleFilters();
    TColumnFooter avg;
    avg.ValueType = TFooterValueType::fvtAvg;
    avg.DisplayFormat = QStringLiteral("0.0");
    g.SetColumnFooter(shl, avg);
    // The sum 64 is divided by the four quantities present. Counting the empty one of B002 as well
    // would give 12.8.
    QCOMPARE(g.FooterText(shl), QStringLiteral("16.0"));   // (10+9+40+5)/4
    TColumnFooter cur;
    cur.ValueType = TFooterValueType::fvtFieldValue;
    g.SetColumnFooter(bm, cur);
    // This footer follows the current row, so moving to another row must refresh its text although
    // no data changed.
    g.SetCurrentRow(3);
    QCOMPARE(g.FooterText(bm), QStringLiteral("B002"));
    // Without footer rows FooterText is empty, even for a column that still has a footer set.
    g.SetFooterRowCount(0);
    QCOMPARE(g.FooterText(shl), QString());
}

// A sum counts only numbers, and says how many rows it leaves out (an older
// row's NaN or text): in its text and as its mark; NaN shows as it is stored.
void TstGridView::footersSayRowsLeftOut()
{
    TDBGridEh &g = *m_grid;
    g.SetFooterRowCount(1);
    const int shl = g.ColumnByField(QStringLiteral("shl"));
    QCOMPARE(g.FooterMark(shl), QString());
    m_ds->SetValue(0, QStringLiteral("shl"), std::nan(""));         // 10
    m_ds->SetValue(2, QStringLiteral("shl"), QStringLiteral("abc"));  // 100
    // A row without a quantity is nothing missing, so it is not among the rows left out: NaN and
    // "abc" make two, and B002 is not the third.
    QCOMPARE(g.FooterText(shl), QStringLiteral("14（不含 2 行）"));     // 9 + 5, B002 holds nothing
    QVERIFY2(g.FooterMark(shl).contains(QStringLiteral("2 行")), qPrintable(g.FooterMark(shl)));
    QCOMPARE(g.DisplayText(0, shl), QStringLiteral("NaN"));
    // Infinity is no usable number either; here only its display text is checked, which must show
    // what is stored and not an empty cell.
    m_ds->SetValue(0, QStringLiteral("shl"), -std::numeric_limits<double>::infinity());
    QCOMPARE(g.DisplayText(0, shl), QStringLiteral("-Infinity"));
    m_ds->SetValue(0, QStringLiteral("shl"), 10);
    m_ds->SetValue(2, QStringLiteral("shl"), 100);
    // With numbers back in both rows the remark and the mark must go again, so they follow the
    // present rows and are not kept from an earlier count.
    QCOMPARE(g.FooterText(shl), QStringLiteral("124"));
    QCOMPARE(g.FooterMark(shl), QString());
}

void TstGridView::columnsAndVisibility()
{
    TDBGridEh &g = *m_grid;
    // Fields without a column (zf) are not shown.
    QCOMPARE(g.VisibleColumns().size(), 5);
    // Such a field stays in the model and so has a header section; it is only hidden. That is why
    // header calls need the model column and not the grid's column number.
    QVERIFY(g.horizontalHeader()->isSectionHidden(m_ds->FieldIndex(QStringLiteral("zf"))));
    g.SetColumnVisible(1, false);
    // VisibleColumns lists column numbers in the order shown. Hiding or moving a column does not
    // renumber the others: column 4 moved to the front is still column 4, at visual place 0.
    QCOMPARE(g.VisibleColumns(), (QVector<int>{0, 2, 3, 4}));
    g.MoveColumn(4, 0);
    QCOMPARE(g.VisibleColumns(), (QVector<int>{4, 0, 2, 3}));
    QCOMPARE(g.horizontalHeader()->visualIndex(g.ModelColumn(4)), 0);
    // Grouped two-line titles.
    g.SetColumnTitle(2, QStringLiteral("本期|数量"));
    QCOMPARE(g.ColumnGroup(2), QStringLiteral("本期"));
    QCOMPARE(g.ColumnTitleLines(2), QStringList{QStringLiteral("数量")});
    // Without a column list every field shows under its name.
    g.SetColumns({});
    // The six fields include zf, which had no column before.
    QCOMPARE(g.ColumnCount(), 6);
    QCOMPARE(g.Column(5).Caption(), QStringLiteral("zf"));
}

void TstGridView::findRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("match");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("expected");
    QTest::newRow("partial, either case") << "abc" << int(TFindMatch::Partial) << false << 0 << false << 3;
    QTest::newRow("case sensitive misses") << "ABC" << int(TFindMatch::Partial) << true << 0 << false << -1;
    QTest::newRow("whole value") << "上海螺丝" << int(TFindMatch::Whole) << false << 0 << false << 0;
    QTest::newRow("whole value misses part") << "上海" << int(TFindMatch::Whole) << false << 0 << false << -1;
    QTest::newRow("from beginning") << "北京" << int(TFindMatch::FromBeginning) << false << 0 << false << 1;
    // The start row itself is searched: row 1 holds the text and is found from row 1. The next
    // case starts at row 2 and gives -1, so the search does not wrap round to the top.
    QTest::newRow("from the row after") << "螺" << int(TFindMatch::Partial) << false << 1 << false << 1;
    QTest::newRow("past the last row") << "螺" << int(TFindMatch::Partial) << false << 2 << false << -1;
    QTest::newRow("backward") << "螺" << int(TFindMatch::Partial) << false << 4 << true << 1;
}

void TstGridView::findRows()
{
    QFETCH(QString, text);
    QFETCH(int, match);
    QFETCH(bool, caseSensitive);
    QFETCH(int, start);
    QFETCH(bool, backward);
    QFETCH(int, expected);
    TFindOptions o;
    o.Text = text;
    o.Column = m_grid->ColumnByField(QStringLiteral("mcxh"));
    o.Match = TFindMatch(match);
    o.CaseSensitive = caseSensitive;
    o.StartRow = start;
    o.Backward = backward;
    QCOMPARE(m_grid->FindRow(o), expected);
    // Only a-z fold: other letters must match exactly.
    TDataSet ds;
    QAbstractItemModelTester check_ds{&ds, QAbstractItemModelTester::FailureReportingMode::QtTest};
    ds.LoadResult(TResultSet{{QStringLiteral("x")}, {TRow{QStringLiteral("É")}}});
    TDBGridEh g;
    QAbstractItemModelTester check_g{g.Proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    g.SetDataSet(&ds);
    TFindOptions e;
    e.Text = QStringLiteral("é");
    QCOMPARE(g.FindRow(e), -1);
}

void TstGridView::layoutSavedAndRestored()
{
    // The first grid lives in its own block because the layout is written when the grid goes; the
    // file is read only after the closing brace. A second grid then has to come up in the same
    // state from the file alone.
    const QString ini = m_dir->filePath(QStringLiteral("config.Ini"));
    {
        TDBGridEh g;
        QAbstractItemModelTester check_g{g.Proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest};
        g.SetDataSet(m_ds.get());
        g.SetColumns(goodsColumns());
        g.SetLayoutStorage(QStringLiteral("Twms_jhd1"));
        g.SetColumnWidth(1, 222);
        g.SetColumnVisible(3, false);
        g.MoveColumn(4, 1);
        g.SetFrozenCols(2);
        g.SetFooterRowCount(1);
        g.SetOddRowColor(QColor(0xFF, 0xFF, 0xE0));
        g.SetMultiSelect(true);
        g.SortByColumn(2, Qt::DescendingOrder);
        QFont f = g.font();
        f.setPointSize(11);
        g.SetGridFont(f);
        g.GridPrinter()->Orientation = QPageLayout::Landscape;
    }
    QVERIFY(QFile::exists(ini));
    const TIniFile file(ini);
    // The section is the window's name joined to the grid's object name, and each column is stored
    // under its field name. DBGridEh1 is the name a grid has when none is set.
    QCOMPARE(file.ReadString(QStringLiteral("Twms_jhd1.DBGridEh1"), QStringLiteral("Columns.mcxh.Width")),
             QStringLiteral("222"));

    TDBGridEh g;
    QAbstractItemModelTester check_g{g.Proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    g.SetDataSet(m_ds.get());
    g.SetColumns(goodsColumns());
    // The columns must be set first: SetLayoutStorage reads the stored layout and puts it over the
    // designed columns.
    g.SetLayoutStorage(QStringLiteral("Twms_jhd1"));
    QCOMPARE(g.ColumnWidth(1), 222);
    QVERIFY(!g.Column(3).Visible);
    // Column 3 was hidden and column 4 moved to the second place, which gives 0, 4, 1, 2.
    QCOMPARE(g.VisibleColumns(), (QVector<int>{0, 4, 1, 2}));
    QCOMPARE(g.FrozenCols(), 2);
    QCOMPARE(g.FooterRowCount(), 1);
    QCOMPARE(g.OddRowColor(), QColor(0xFF, 0xFF, 0xE0));
    QVERIFY(g.MultiSelect());
    QCOMPARE(g.SortMarker(2), TSortMarker::smUp);
    QCOMPARE(g.DisplayText(0, 2), QStringLiteral("100"));   // sorted again
    QCOMPARE(g.font().pointSize(), 11);
    QCOMPARE(g.GridPrinter()->Orientation, QPageLayout::Landscape);

    // Another grid of the same window and another window keep their own sections.
    TDBGridEh other;
    QAbstractItemModelTester check_other{other.Proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    // The object name is part of the section name, so it is set before SetLayoutStorage. With no
    // section of its own the grid keeps the designed width of 120, not the 222 stored for the
    // first grid.
    other.setObjectName(QStringLiteral("DBGridEh2"));
    other.SetDataSet(m_ds.get());
    other.SetColumns(goodsColumns());
    other.SetLayoutStorage(QStringLiteral("Twms_jhd1"));
    QCOMPARE(other.ColumnWidth(1), 120);
}

void TstGridView::layoutFirstStartUsesDesign()
{
    const QString ini = m_dir->filePath(QStringLiteral("config.Ini"));
    QVERIFY(!QFile::exists(ini));
    {
        TDBGridEh g;
        QAbstractItemModelTester check_g{g.Proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest};
        g.SetDataSet(m_ds.get());
        g.SetColumns(goodsColumns());
        // The flags limit what this window stores to visibility and width. Other settings, such as
        // the frozen columns, must not appear in the file at all.
        g.SetLayoutStorage(QStringLiteral("Twgys_hzbiao"), spColumnVisible | spColumnWidth);
        QCOMPARE(g.ColumnWidth(1), 120);
        QCOMPARE(g.VisibleColumns().size(), 5);
        // Opening the storage writes nothing; the file appears only once the grid is gone.
        QVERIFY(!QFile::exists(ini));
    }
    QVERIFY(QFile::exists(ini));
    const TIniFile file(ini);
    const QStringList keys = file.ReadSection(QStringLiteral("Twgys_hzbiao.DBGridEh1"));
    QVERIFY(keys.contains(QStringLiteral("Columns.bm.Visible")));
    QVERIFY(!keys.contains(QStringLiteral("FrozenCols")));   // only what the window stores
}

// The part of the grid holding frozen columns follows the rows only while a
// column is frozen; freezing, thawing and freezing again keep what the user sees.
void TstGridView::frozenViewFollowsRowsOnlyWhileFrozen_data()
{
    QTest::addColumn<QVector<int>>("steps");   // frozen column counts set in turn
    QTest::addColumn<bool>("sorted");          // sorted by quantity first
    QTest::addColumn<bool>("filtered");        // codes holding "A" only
    QTest::newRow("never frozen") << QVector<int>{0} << false << false;
    QTest::newRow("frozen") << QVector<int>{2} << false << false;
    QTest::newRow("frozen then none") << QVector<int>{2, 0} << false << false;
    QTest::newRow("frozen, none, frozen again") << QVector<int>{1, 0, 2} << false << false;
    QTest::newRow("sorted, then frozen and thawed") << QVector<int>{2, 0} << true << false;
    QTest::newRow("filtered, then frozen again") << QVector<int>{2, 0, 1} << false << true;
    QTest::newRow("sorted and filtered, frozen") << QVector<int>{3} << true << true;
}

void TstGridView::frozenViewFollowsRowsOnlyWhileFrozen()
{
    QFETCH(QVector<int>, steps);
    QFETCH(bool, sorted);
    QFETCH(bool, filtered);
    TDBGridEh &g = *m_grid;
    const int bm = g.ColumnByField(QStringLiteral("bm"));
    const int shl = g.ColumnByField(QStringLiteral("shl"));
    if (sorted)
        g.SortByColumn(shl, Qt::DescendingOrder);
    if (filtered) {
        g.SetFilterRowVisible(true);
        g.SetTitleFilter(bm, QStringLiteral("A"));
    }
    const QStringList codes = columnValues(g, bm);
    QCOMPARE(codes.size(), filtered ? 2 : 5);
    // A001 has the code and quantity that keep it in view in each case, but its view row differs:
    // row 1 when sorted by descending quantity, behind B001, and row 0 when the filter leaves only
    // the A codes.
    g.SetCurrentSourceRow(0);   // A001, shown in every case
    const int current = g.CurrentRow();

    // The steps run on the same grid without a new start, so freezing again has to work from
    // whatever the thawing before it left behind.
    for (const int frozen : steps) {
        g.SetFrozenCols(frozen);
        QCoreApplication::processEvents();
        TGridTableView *part = nullptr;
        // The frozen part is known by its model: it shows the grid's proxy only while a column is
        // frozen. Other inner views may exist, but must not be visible.
        for (auto *v : g.findChildren<TGridTableView *>())
            if (v != &g && v->model() == g.Proxy())
                part = v;
        QCOMPARE(part != nullptr, frozen > 0);
        for (auto *v : g.findChildren<TGridTableView *>())
            if (v != &g && v != part)
                QVERIFY(!v->isVisible());
        if (part) {
            QVERIFY(part->isVisible());
            // Both parts use one selection model, so a row chosen in one is chosen in the other.
            // With two models the current row could differ between the frozen and the scrolling
            // part.
            QCOMPARE(part->selectionModel(), g.selectionModel());
            QCOMPARE(part->model()->rowCount(), g.RowCount());
            // The part has the same model columns as the grid, so the columns that are not frozen
            // must be hidden in it one by one.
            int shown = 0;
            for (int i = 0; i < part->horizontalHeader()->count(); ++i)
                shown += part->horizontalHeader()->isSectionHidden(i) ? 0 : 1;
            QCOMPARE(shown, frozen);
            QCOMPARE(part->currentIndex().row(), current);
        }
        // The rows, their order and the current row stay as they were.
        QCOMPARE(columnValues(g, bm), codes);
        QCOMPARE(g.CurrentSourceRow(), 0);
        QCOMPARE(g.CurrentRow(), current);
        QCOMPARE(g.SortMarker(shl), sorted ? TSortMarker::smUp : TSortMarker::smNone);
    }

    // A title click sorts, in whichever part the column is shown.
    const int last = steps.last();
    // bm is the first column, so once any column is frozen its title is seen in the frozen part
    // and the click has to go to that header.
    QHeaderView *h = g.horizontalHeader();
    if (last > 0)
        for (auto *v : g.findChildren<TGridTableView *>())
            if (v != &g && v->model() == g.Proxy())
                h = v->horizontalHeader();
    const int logical = g.ModelColumn(bm);
    // The click lands in the middle of the section, since a press on its border would start a
    // resize instead of a sort.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(h->sectionViewportPosition(logical) + h->sectionSize(logical) / 2, 6));
    // A column without a marker starts ascending, even where another column was sorted before.
    QCOMPARE(g.SortMarker(bm), TSortMarker::smDown);
    QStringList ascending = codes;
    ascending.sort();
    QCOMPARE(columnValues(g, bm), ascending);
    QCOMPARE(g.CurrentSourceRow(), 0);
    g.SetFilterRowVisible(true);
    // The new expression replaces "A" where one was set, and the filter also works after the
    // freezing steps.
    g.SetTitleFilter(bm, QStringLiteral("B"));
    QCOMPARE(columnValues(g, bm), (QStringList{"B001", "B002"}));
    g.ClearTitleFilters();
    QCOMPARE(g.RowCount(), 5);
}

void TstGridView::frozenColumnsAndFooterReserve()
{
    TDBGridEh &g = *m_grid;
    g.SetFrozenCols(2);
    TGridTableView *frozen = nullptr;
    for (auto *v : g.findChildren<TGridTableView *>())
        if (v != &g)
            frozen = v;
    QVERIFY(frozen);
    QVERIFY(frozen->isVisible());
    int shown = 0;
    for (int i = 0; i < frozen->horizontalHeader()->count(); ++i)
        if (!frozen->horizontalHeader()->isSectionHidden(i))
            ++shown;
    QCOMPARE(shown, 2);
    // The frozen part is exactly as wide as its columns; wider would cover the scrolling columns,
    // narrower would cut the last frozen one.
    QCOMPARE(frozen->width(), g.ColumnWidth(0) + g.ColumnWidth(1));
    g.SetFrozenCols(0);
    // The pointer found before is used again here: thawing hides the frozen view and must not
    // delete it.
    QVERIFY(!frozen->isVisible());

    // Rows under the footer can be scrolled into sight.
    TResultSet many;
    many.fields = {QStringLiteral("bm")};
    // Codes are padded to three digits, R000 to R199, and 200 rows are enough to need scrolling.
    for (int i = 0; i < 200; ++i)
        many.rows << TRow{QStringLiteral("R%1").arg(i, 3, 10, QChar(u'0'))};
    TDataSet big;
    QAbstractItemModelTester check_big{&big, QAbstractItemModelTester::FailureReportingMode::QtTest};
    big.LoadResult(many);
    g.SetDataSet(&big);
    g.SetColumns({TColumnEh(QStringLiteral("bm"), QStringLiteral("编码"))});
    g.SetFooterRowCount(2);
    g.SetCurrentRow(199);
    // Pending layout and scroll events have to run before the row's place is measured.
    QCoreApplication::processEvents();
    const QRect last = g.visualRect(g.Proxy()->index(199, 0));
    // The footer covers the lowest part of the viewport, BottomReserve high. The last row must end
    // above that part; being inside the viewport is not enough.
    QVERIFY2(last.bottom() < g.viewport()->height() - g.BottomReserve(),
             qPrintable(QStringLiteral("row %1-%2, viewport %3, reserve %4, scroll %5/%6")
                            .arg(last.top()).arg(last.bottom()).arg(g.viewport()->height()).arg(g.BottomReserve())
                            .arg(g.verticalScrollBar()->value()).arg(g.verticalScrollBar()->maximum())));
    // The grid outlives this function but big does not, so the grid is given its own dataset back
    // before big is destroyed.
    g.SetDataSet(m_ds.get());
}

void TstGridView::shownDateText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("date") << "2026-12-19" << "2026/12/19";
    QTest::newRow("moment") << "2026-12-19 08:30:05" << "2026/12/19 08:30:05";
    // Missing seconds are filled in with 00, so moments have one length in the column.
    QTest::newRow("moment without seconds") << "2026-12-19 08:30" << "2026/12/19 08:30:00";
    QTest::newRow("already in the shown form") << "2026/12/19" << "2026/12/19";
    QTest::newRow("document number") << "SH26120001" << "SH26120001";
    // A text that looks like a date but names no real day comes back unchanged, so the clerk sees
    // what is stored.
    QTest::newRow("no such day") << "2026-13-01" << "2026-13-01";
    QTest::newRow("empty") << "" << "";
}

// An ISO date text becomes the one form dates are shown in; other texts stay.
void TstGridView::shownDateText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(GridFormat::ShownDateText(text), shown);
}

void TstGridView::datasetReloadKeepsColumns()
{
    TDBGridEh &g = *m_grid;
    g.SetColumnWidth(1, 150);
    g.SortByColumn(2, Qt::AscendingOrder);
    g.SetFilterRowVisible(true);
    g.SetTitleFilter(0, QStringLiteral("B"));
    QCOMPARE(g.RowCount(), 2);
    // The window runs its statement again: same fields, new rows.
    TResultSet r;
    // The names are taken from the dataset, so the reload has the same fields; the values in the
    // rows below must follow that field order.
    r.fields = m_ds->FieldNames();
    r.rows = {TRow{QStringLiteral("B100"), QStringLiteral("新"), 3, 1.0, QStringLiteral("2024-06-01"), QStringLiteral("N")},
              TRow{QStringLiteral("B101"), QStringLiteral("新"), 1, 1.0, QStringLiteral("2024-06-02"), QStringLiteral("N")},
              TRow{QStringLiteral("A100"), QStringLiteral("新"), 2, 1.0, QStringLiteral("2024-06-03"), QStringLiteral("N")}};
    m_ds->LoadResult(r);
    QCOMPARE(g.ColumnWidth(1), 150);
    // The code filter leaves B100 with quantity 3 and B101 with 1; ascending by quantity, B101
    // comes first. A100 is left out although its 2 lies between them.
    QCOMPARE(columnValues(g, 0), (QStringList{"B101", "B100"}));   // still filtered and sorted
    QCOMPARE(g.SortMarker(2), TSortMarker::smDown);
}

// What the clerk does to the rows, and what shows after it (codes in order).
using TRowsAction = std::function<void(TDBGridEh &)>;
// QtTest keeps its data columns by metatype; this declaration lets a function be one of them.
Q_DECLARE_METATYPE(TRowsAction)

void TstGridView::rowsMappedOnlyWhileSortedOrFiltered_data()
{
    QTest::addColumn<TRowsAction>("act");
    QTest::addColumn<TRowsAction>("undo");
    QTest::addColumn<QStringList>("shown");
    // The data function runs before init, so there is no grid yet to ask for a column. The column
    // number is looked up when the action runs, on the grid handed to it.
    const auto bm = [](TDBGridEh &g) { return g.ColumnByField(QStringLiteral("bm")); };
    const auto shl = [](TDBGridEh &g) { return g.ColumnByField(QStringLiteral("shl")); };
    QTest::newRow("sorted")
        << TRowsAction([shl](TDBGridEh &g) { g.SortByColumn(shl(g), Qt::AscendingOrder); })
        << TRowsAction([](TDBGridEh &g) { g.ClearSort(); })
        << QStringList{"B002", "C001", "A002", "A001", "B001"};
    QTest::newRow("sorted descending")
        << TRowsAction([bm](TDBGridEh &g) { g.SortByColumn(bm(g), Qt::DescendingOrder); })
        << TRowsAction([](TDBGridEh &g) { g.ClearSort(); })
        << QStringList{"C001", "B002", "B001", "A002", "A001"};
    QTest::newRow("title filter")
        << TRowsAction([bm](TDBGridEh &g) {
               g.SetFilterRowVisible(true);
               // Each code contains a 0, so this filter alone leaves out nothing; it shows two
               // filters working at once, and only the date takes A002 away.
               g.SetTitleFilter(bm(g), QStringLiteral("0"));
               g.SetTitleFilter(g.ColumnByField(QStringLiteral("rq")), QStringLiteral("<>2024-01-03"));
           })
        << TRowsAction([](TDBGridEh &g) { g.ClearTitleFilters(); })
        << QStringList{"A001", "B001", "B002", "C001"};
    QTest::newRow("filter row hidden")
        << TRowsAction([](TDBGridEh &g) {
               // The expression is set while the row is still hidden and takes effect once the row
               // is shown. Hiding the row must then end the mapping even though the text is still
               // there.
               g.SetTitleFilter(g.ColumnByField(QStringLiteral("jj")), QStringLiteral("<>10.5"));
               g.SetFilterRowVisible(true);
           })
        << TRowsAction([](TDBGridEh &g) { g.SetFilterRowVisible(false); })
        << QStringList{"A001", "B001", "B002", "C001"};
    QTest::newRow("custom filter")
        << TRowsAction([](TDBGridEh &g) {
               // Quantities 10, 9 and 100 stay while 5 and the empty one go. The comparison is by
               // number: as text, 10 and 100 would stand before 6.
               g.SetCustomFilter({{false, QStringLiteral("shl"), 2, QStringLiteral("6")}});
               g.SetCustomFilterActive(true);
           })
        << TRowsAction([](TDBGridEh &g) { g.SetCustomFilterActive(false); })
        << QStringList{"A001", "A002", "B001"};
}

// With nothing sorted or filtered the view's rows are the dataset's own; the
// first sort or filter maps them and clearing it takes the mapping out. The
// selected rows and the current row stay on their dataset rows through both
// switches (a row the filter leaves out is no longer selected).
void TstGridView::rowsMappedOnlyWhileSortedOrFiltered()
{
    QFETCH(TRowsAction, act);
    QFETCH(TRowsAction, undo);
    QFETCH(QStringList, shown);
    TDBGridEh &g = *m_grid;
    const int bm = g.ColumnByField(QStringLiteral("bm"));
    const QStringList stored{"A001", "A002", "B001", "B002", "C001"};
    QVERIFY(!g.Proxy()->Mapping());
    QCOMPARE(columnValues(g, bm), stored);
    g.SetMultiSelect(true);
    // B001 current; A001 and B001 selected.
    auto selectedCodes = [&] {
        QStringList out;
        for (int row : g.SelectedRows())
            out << g.DisplayText(row, bm);
        out.sort();
        return out;
    };
    // Making a row current selects it too. The call after it uses Select without clearing, so A001
    // is added and B001 stays selected; its range covers all columns because whole rows are meant.
    g.SetCurrentSourceRow(2);
    g.selectionModel()->select(QItemSelection(g.Proxy()->index(0, 0), g.Proxy()->index(0, g.Proxy()->columnCount() - 1)),
                               QItemSelectionModel::Select);
    QCOMPARE(selectedCodes(), (QStringList{"A001", "B001"}));

    act(g);
    QVERIFY(g.Proxy()->Mapping());
    QCOMPARE(columnValues(g, bm), shown);
    // B001 passes each of the filters, so it can stay current in all cases, though its view row
    // may change.
    QCOMPARE(g.CurrentSourceRow(), 2);
    QCOMPARE(g.DisplayText(g.CurrentRow(), bm), QStringLiteral("B001"));
    QStringList kept{"B001"};
    if (shown.contains(QStringLiteral("A001")))
        kept.prepend(QStringLiteral("A001"));
    QCOMPARE(selectedCodes(), kept);

    undo(g);
    QVERIFY(!g.Proxy()->Mapping());
    QCOMPARE(columnValues(g, bm), stored);
    QCOMPARE(g.CurrentSourceRow(), 2);
    // Without mapping, view row and dataset row are the same number again.
    QCOMPARE(g.CurrentRow(), 2);
    // Undoing the filter must not select a row again that the filter had dropped, so the expected
    // codes are those from after the action.
    QCOMPARE(selectedCodes(), kept);
}

// A dataset loaded again (a reset) is shown as it comes while nothing is
// sorted; the first title click after it sorts, and a sort or filter set
// before it holds for the new rows, rows added after it included.
void TstGridView::firstSortAndFilterAfterReset()
{
    TDBGridEh &g = *m_grid;
    const int bm = g.ColumnByField(QStringLiteral("bm"));
    const int shl = g.ColumnByField(QStringLiteral("shl"));
    // Tests here differ only in code and quantity, so the other fields get fixed values.
    // LoadResult replaces the rows as a reset, which is the step under test.
    auto load = [&](const QVector<std::pair<const char *, int>> &rows) {
        TResultSet r;
        r.fields = m_ds->FieldNames();
        for (const auto &[code, n] : rows)
            r.rows << TRow{QString::fromLatin1(code), QStringLiteral("新"), n, 1.0, QStringLiteral("2024-06-01"),
                           QStringLiteral("N")};
        m_ds->LoadResult(r);
    };
    load({{"X3", 3}, {"X1", 1}, {"X2", 2}});
    QVERIFY(!g.Proxy()->Mapping());
    QCOMPARE(columnValues(g, bm), (QStringList{"X3", "X1", "X2"}));
    clickTitle(g, shl);
    QCOMPARE(columnValues(g, bm), (QStringList{"X1", "X2", "X3"}));

    load({{"Y9", 9}, {"Y7", 7}, {"Y8", 8}});
    // The marker set by the click outlives the reset, so the new rows are mapped at once, without
    // another click.
    QVERIFY(g.Proxy()->Mapping());
    QCOMPARE(columnValues(g, bm), (QStringList{"Y7", "Y8", "Y9"}));
    QCOMPARE(g.SortMarker(shl), TSortMarker::smDown);

    g.SetFilterRowVisible(true);
    g.SetTitleFilter(shl, QStringLiteral(">7"));
    load({{"Z5", 5}, {"Z9", 9}, {"Z8", 8}});
    QCOMPARE(columnValues(g, bm), (QStringList{"Z8", "Z9"}));
    // Row 0 is Z5, which the filter had left out. With 70 it passes ">7" and, sorted ascending,
    // comes in behind Z9.
    m_ds->SetValue(0, QStringLiteral("shl"), 70);   // a row changed comes in at its place
    QCOMPARE(columnValues(g, bm), (QStringList{"Z8", "Z9", "Z5"}));

    // Both have to be cleared before the mapping goes; a sort or a filter alone would keep it. The
    // rows then show in the order they were loaded, Z5 with its new quantity still first.
    g.ClearSort();
    g.ClearTitleFilters();
    QVERIFY(!g.Proxy()->Mapping());
    QCOMPARE(columnValues(g, bm), (QStringList{"Z5", "Z9", "Z8"}));
    load({{"W2", 2}, {"W1", 1}});
    QCOMPARE(columnValues(g, bm), (QStringList{"W2", "W1"}));
    // After ClearSort the column counts as unsorted, so the click starts again with ascending: W1
    // with 1, then W2 with 2.
    clickTitle(g, shl);
    QCOMPARE(columnValues(g, bm), (QStringList{"W1", "W2"}));
}

// Supplies main, which creates the application object and runs the slots. The include below it is
// needed because a class with Q_OBJECT stands in this source file; without the generated code its
// meta-object would be missing at link time.
QTEST_MAIN(TstGridView)
#include "tst_gridview.moc"
