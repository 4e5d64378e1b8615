// The grid shows what it holds whole: every title within its header (the
// titles' height follows the longest title wrapped in its column), a column
// with no saved width as wide as its widest value shown, a value a saved
// width cuts whole in its tip, a date column as dates and a moment column as
// moments whatever their rows hold, a refusal naming its column as a clerk
// does; and the date box: its calendar opens on today while it is empty, Esc
// gives up an entry before it closes a dialog, in a date box and in a
// number box alike.
#include "platform/dataset/dataset.h"
#include "platform/grid/datebox.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridheader.h"
#include "platform/grid/gridproxy.h"
#include "platform/grid/numberbox.h"
#include "platform/grid/typedinput.h"
#include "platform/shell/inifile.h"
#include "platform/shell/shell.h"
#include "testsupport.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<TDataSet> dataSet(const QStringList &fields, const QVector<TRow> &rows)
{
    auto ds = std::make_unique<TDataSet>();
    TResultSet r;
    r.fields = fields;
    r.rows = rows;
    ds->LoadResult(r);
    return ds;
}

// Whether a title shows whole in its section: wrapped as the header wraps it,
// no wider than the section and no taller than the titles.
bool titleWhole(TDBGridEh &g, int col)
{
    auto *h = qobject_cast<TGridHeader *>(g.horizontalHeader());
    const int section = h->sectionSize(g.ModelColumn(col));
    const QRect needed = h->fontMetrics().boundingRect(QRect(0, 0, section - 15, 100000),
                                                       Qt::AlignCenter | Qt::TextWordWrap,
                                                       g.ColumnTitleLines(col).join(u'\n'));
    return needed.width() <= section - 6 && needed.height() <= h->TitleHeight() - 4;
}

// The cell's text as the grid draws it.
QString shown(TDBGridEh &g, int row, const QString &field)
{
    return g.DisplayText(row, g.ColumnByField(field));
}

} // namespace

class TstGridWhole : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void titlesWrapWhole();
    void columnsFitTheirValues();
    void savedWidthKeptAndTipWhole();
    void storedWidthGrowsToTheValues();
    void datesAndMomentsByTheSchema_data();
    void datesAndMomentsByTheSchema();
    void refusalNamesTheColumn_data();
    void refusalNamesTheColumn();
    void emptyDateBoxCalendarOnToday();
    void escGivesUpAnEntryFirst_data();
    void escGivesUpAnEntryFirst();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstGridWhole::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    Shell::SetProgramDir(m_dir->path());
}

void TstGridWhole::cleanup()
{
    Shell::SetProgramDir(QString());
    m_dir.reset();
}

// 产品入库统计表's narrow columns: the header grows to hold their wrapped
// titles, and shrinks again when the columns are widened.
void TstGridWhole::titlesWrapWhole()
{
    auto ds = dataSet({u"ck"_s, u"lb"_s, u"mcxh"_s}, {{u"成品仓"_s, u"A"_s, u"螺丝"_s}});
    TDBGridEh g;
    g.resize(500, 200);
    g.SetDataSet(ds.get());
    g.SetColumns({{u"ck"_s, u"货品存放仓"_s, 50}, {u"lb"_s, u"ABC类"_s, 40}, {u"mcxh"_s, u"货品名称"_s, 120}});
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    auto *h = qobject_cast<TGridHeader *>(g.horizontalHeader());
    for (int c = 0; c < 3; ++c)
        QVERIFY2(titleWhole(g, c), qPrintable(g.Column(c).Title));
    const int narrow = h->TitleHeight();
    // The header as tall as its titles: the rows start below them.
    QVERIFY(h->height() >= narrow);
    QVERIFY(g.viewport()->geometry().top() >= narrow);
    g.SetColumnWidth(0, 160);
    g.SetColumnWidth(1, 100);
    QCoreApplication::processEvents();
    const int wide = h->TitleHeight();
    QVERIFY2(wide < narrow, qPrintable(u"%1 px, narrow %2 px"_s.arg(wide).arg(narrow)));
    QVERIFY(h->height() < narrow);
    for (int c = 0; c < 3; ++c)
        QVERIFY(titleWhole(g, c));
    // A column dragged narrow again: the titles grow with it.
    h->resizeSection(g.ModelColumn(0), 40);
    QCoreApplication::processEvents();
    QVERIFY(titleWhole(g, 0));
    QVERIFY(h->height() >= h->TitleHeight());
    // A larger font at the same widths: the titles are measured in it, not
    // kept as they were measured in the smaller one.
    for (int c = 0; c < 3; ++c)
        g.SetColumnWidth(c, 90);
    QCoreApplication::processEvents();
    const int small = h->TitleHeight();
    QFont larger = g.font();
    larger.setPointSizeF(qMax(larger.pointSizeF(), 9.0) * 2);
    g.setFont(larger);
    QCoreApplication::processEvents();
    QVERIFY2(h->TitleHeight() > small, qPrintable(u"%1 px, before %2 px"_s.arg(h->TitleHeight()).arg(small)));
    for (int c = 0; c < 3; ++c)
        QVERIFY2(titleWhole(g, c), qPrintable(g.Column(c).Title));
}

// 货品资料管理's 单价2: a column the window gave 60 px holds «1,234.5678»
// whole once the rows come; a wider column stays as wide.
void TstGridWhole::columnsFitTheirValues()
{
    auto ds = dataSet({u"bm"_s, u"OutPrice"_s}, {{u"G1"_s, 1234.5678}, {u"G2"_s, 2.5}});
    TDBGridEh g;
    g.resize(500, 200);
    g.SetDataSet(ds.get());
    QVector<TColumnEh> cols{{u"bm"_s, u"货品编码"_s, 200}, {u"OutPrice"_s, u"单价2"_s, 40}};
    cols[1].DisplayFormat = u"#,##0.0000"_s;
    g.SetColumns(cols);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QCoreApplication::processEvents();
    const QString price = shown(g, 0, u"OutPrice"_s);
    QCOMPARE(price, u"1,234.5678"_s);
    QVERIFY2(g.ColumnWidth(1) >= g.fontMetrics().horizontalAdvance(price) + 6,
             qPrintable(QString::number(g.ColumnWidth(1))));
    QCOMPARE(g.ColumnWidth(0), 200);
    // Rows loaded anew with a wider value: the column follows.
    ds->LoadResult(TResultSet{{u"bm"_s, u"OutPrice"_s}, {{u"G1"_s, 1234567.5678}}});
    QCoreApplication::processEvents();
    QVERIFY(g.ColumnWidth(1) >= g.fontMetrics().horizontalAdvance(shown(g, 0, u"OutPrice"_s)) + 6);
}

// A width the clerk dragged, saved in the layout store, stays; the number it
// cuts shows whole in its tip.
void TstGridWhole::savedWidthKeptAndTipWhole()
{
    {
        TIniFile ini(Shell::ProgramDir() + u"config.Ini"_s);
        ini.WriteString(u"Goods.DBGridEh1"_s, u"Columns.OutPrice.Width"_s, u"30"_s);
        ini.WriteString(u"Goods.DBGridEh1"_s, u"Columns.OutPrice.Kept"_s, u"1"_s);
    }
    auto ds = dataSet({u"bm"_s, u"OutPrice"_s}, {{u"G1"_s, 1234.5678}});
    TDBGridEh g;
    g.resize(500, 200);
    g.SetDataSet(ds.get());
    QVector<TColumnEh> cols{{u"bm"_s, u"货品编码"_s, 80}, {u"OutPrice"_s, u"单价2"_s, 90}};
    cols[1].DisplayFormat = u"#,##0.0000"_s;
    g.SetColumns(cols);
    g.SetLayoutStorage(u"Goods"_s);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QCoreApplication::processEvents();
    QCOMPARE(g.ColumnWidth(1), 30);
    const QRect cell = g.visualRect(g.Proxy()->index(0, g.ModelColumn(1)));
    QHelpEvent tip(QEvent::ToolTip, cell.center(), g.viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(g.viewport(), &tip);
    QTRY_COMPARE(QToolTip::text(), u"1,234.5678"_s);
    QToolTip::hideText();
    // A value that shows whole has no tip of its own.
    const QRect code = g.visualRect(g.Proxy()->index(0, g.ModelColumn(0)));
    QHelpEvent none(QEvent::ToolTip, code.center(), g.viewport()->mapToGlobal(code.center()));
    QApplication::sendEvent(g.viewport(), &none);
    QCoreApplication::processEvents();
    QVERIFY(QToolTip::text() != u"G1"_s);
}

// A width the layout store kept from an earlier opening, not dragged (the
// goods picker opened a second time): the column grows to the values shown;
// the layout store keeps the width, and marks kept only a dragged one.
void TstGridWhole::storedWidthGrowsToTheValues()
{
    {
        TIniFile ini(Shell::ProgramDir() + u"config.Ini"_s);
        ini.EraseSection(u"Picker.DBGridEh1"_s);
        ini.WriteString(u"Picker.DBGridEh1"_s, u"Columns.OutPrice.Width"_s, u"30"_s);
    }
    auto ds = dataSet({u"bm"_s, u"OutPrice"_s}, {{u"G1"_s, 1234.5678}});
    {
        TDBGridEh g;
        g.setObjectName(u"DBGridEh1"_s);
        g.resize(500, 200);
        g.SetDataSet(ds.get());
        QVector<TColumnEh> cols{{u"bm"_s, u"货品编码"_s, 80}, {u"OutPrice"_s, u"单价2"_s, 90}};
        cols[1].DisplayFormat = u"#,##0.0000"_s;
        g.SetColumns(cols);
        g.SetLayoutStorage(u"Picker"_s);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QCoreApplication::processEvents();
        const QString price = shown(g, 0, u"OutPrice"_s);
        QCOMPARE(price, u"1,234.5678"_s);
        QTRY_VERIFY2(g.ColumnWidth(1) >= g.fontMetrics().horizontalAdvance(price) + 6,
                     qPrintable(QString::number(g.ColumnWidth(1))));
        QVERIFY(g.SaveLayout());
    }
    TIniFile ini(Shell::ProgramDir() + u"config.Ini"_s);
    QVERIFY(ini.ReadString(u"Picker.DBGridEh1"_s, u"Columns.OutPrice.Width"_s).toInt() > 30);
    QCOMPARE(ini.ReadString(u"Picker.DBGridEh1"_s, u"Columns.OutPrice.Kept"_s), QString());
}

void TstGridWhole::datesAndMomentsByTheSchema_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<QVariant>("timed");
    QTest::addColumn<QString>("typedShown");
    QTest::addColumn<QString>("timedShown");
    QTest::newRow("a date (收货日期 rq)") << u"rq"_s << QVariant(u"2026-12-22"_s) << QVariant(u"2026-12-22 09:07:23"_s)
                                   << u"2026/12/22"_s << u"2026/12/22"_s;
    QTest::newRow("a moment (dtime)") << u"dtime"_s << QVariant(u"2026-12-22"_s) << QVariant(u"2026-12-22 09:07:23"_s)
                                      << u"2026/12/22 00:00:00"_s << u"2026/12/22 09:07:23"_s;
}

// A date column shows dates whatever time its rows hold (a day typed, a day
// with the time 增加 set), a moment column moments.
void TstGridWhole::datesAndMomentsByTheSchema()
{
    QFETCH(QString, field);
    QFETCH(QVariant, typed);
    QFETCH(QVariant, timed);
    QFETCH(QString, typedShown);
    QFETCH(QString, timedShown);
    auto ds = dataSet({u"jhbh"_s, field}, {{u"JH1"_s, typed}, {u"JH2"_s, timed}});
    TDBGridEh g;
    g.SetDataSet(ds.get());
    g.SetColumns({{u"jhbh"_s, u"单号"_s, 90}, {field, u"收货日期"_s, 90}});
    QCOMPARE(shown(g, 0, field), typedShown);
    QCOMPARE(shown(g, 1, field), timedShown);
}

void TstGridWhole::refusalNamesTheColumn_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caption");
    QTest::newRow("an upper title over one column") << u"生产数量|单位PCS"_s << u"生产数量"_s;
    QTest::newRow("an upper title over several") << u"生产日期|1"_s << u"生产日期 1"_s;
    QTest::newRow("two lines") << u"数量\n(PCS)"_s << u"数量 (PCS)"_s;
}

// A number typed wrong in a cell is refused naming the column as a clerk
// says it: a one-column upper title is its name, the line under it its unit.
void TstGridWhole::refusalNamesTheColumn()
{
    QFETCH(QString, title);
    QFETCH(QString, caption);
    auto ds = dataSet({u"M_SHL"_s, u"M_RQ1"_s, u"M_RQ2"_s}, {{1, QVariant(), QVariant()}});
    TDBGridEh g;
    g.SetDataSet(ds.get());
    QVector<TColumnEh> cols{{u"M_SHL"_s, title, 70}, {u"M_RQ1"_s, u"生产日期|1"_s, 40}, {u"M_RQ2"_s, u"生产日期|2"_s, 40}};
    if (title.startsWith(u"生产日期"_s))
        cols[0].Title = u"其它|x"_s;
    g.SetColumns(cols);
    const int col = title.startsWith(u"生产日期"_s) ? 1 : 0;
    QCOMPARE(g.ColumnCaption(col), caption);
}

// A box that holds no date opens its calendar on today, today marked; the
// box keeps holding no date until a day is picked.
void TstGridWhole::emptyDateBoxCalendarOnToday()
{
    QWidget w;
    auto *box = new TDateBox(&w);
    box->setCalendarPopup(true);
    box->setMinimumDate(QDate(1900, 1, 1));
    box->setSpecialValueText(u" "_s);
    box->setDate(box->minimumDate());
    (new QVBoxLayout(&w))->addWidget(box);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(box->HoldsNoDate());
    // A click on the box's arrow.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 6, box->height() / 2));
    QCalendarWidget *calendar = box->calendarWidget();
    QVERIFY(calendar);
    QTRY_VERIFY(calendar->isVisible());
    const QDate today = QDate::currentDate();
    QCOMPARE(calendar->selectedDate(), today);
    QCOMPARE(calendar->yearShown(), today.year());
    QCOMPARE(calendar->monthShown(), today.month());
    QVERIFY(box->HoldsNoDate());
    calendar->window()->hide();
    QCoreApplication::processEvents();
    QVERIFY(box->HoldsNoDate());
}

// In a dialog: Esc in a box whose text differs from the value it accepted
// puts that value back and leaves the dialog open (a refused text's mark goes
// with it); Esc with nothing to give up closes the dialog. A number box's
// accepted value is the text the program set, or the number an entry ended
// with; a dialog hidden keeps no refused text.
void TstGridWhole::escGivesUpAnEntryFirst_data()
{
    QTest::addColumn<bool>("date");       // a date box, else a number box
    QTest::addColumn<QString>("shown");   // what the box shows first
    QTest::addColumn<QString>("typed");   // a text typed over it (a number's entry not yet ended)
    QTest::addColumn<QString>("back");    // what Esc puts back
    QTest::addColumn<bool>("refused");    // the typed text is refused
    QTest::newRow("date refused") << true << u"2026/12/01"_s << u"2026/13/45"_s << u"2026/12/01"_s << true;
    QTest::newRow("number refused") << false << u"12.50"_s << u"1x5"_s << u"12.50"_s << true;
    QTest::newRow("number typed") << false << u"12.50"_s << u"7"_s << u"12.50"_s << false;
    QTest::newRow("number settled") << false << u"12.50"_s << u"8"_s << u"8"_s << false;
}

void TstGridWhole::escGivesUpAnEntryFirst()
{
    QFETCH(bool, date);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, back);
    QFETCH(bool, refused);
    QDialog d;
    QWidget *box = nullptr;
    QLineEdit *edit = nullptr;
    if (date) {
        auto *b = new TDateBox(&d);
        b->setDisplayFormat(u"yyyy/MM/dd"_s);
        b->setDate(QDate::fromString(shown, u"yyyy/MM/dd"_s));
        box = b;
        edit = b->findChild<QLineEdit *>();
    } else {
        auto *n = new TNumberEdit(&d);
        n->SetCaption(u"单价"_s);
        n->setText(shown);
        box = edit = n;
    }
    auto *other = new QLineEdit(&d);
    auto *layout = new QVBoxLayout(&d);
    layout->addWidget(box);
    layout->addWidget(other);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    TTypedInput *input = TypedInput::Of(box);
    QVERIFY(input && edit);
    const auto typeOver = [&] {
        box->setFocus();
        edit->selectAll();
        QTest::keyClicks(box, typed);
    };
    typeOver();
    if (QTest::currentDataTag() == QByteArray("number settled")) {
        QTest::keyClick(box, Qt::Key_Return);   // the entry ends with a number: the box's value now
        QTest::keyClicks(box, u"5"_s);
    }
    if (refused)   // the entry ends (as Enter or Tab ends it): marked
        QVERIFY(!input->Settle());
    QCOMPARE(bool(TypedInput::FirstRefused(&d)), refused);
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(d.isVisible());
    QCOMPARE(edit->text(), back);
    QVERIFY(input->Refusal().isEmpty());
    QVERIFY(!TypedInput::FirstRefused(&d));
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!d.isVisible());

    // Hidden with a refused text (its mark set as the focus left it): shown
    // again, the box holds what it held.
    TypedInput::GiveUpOnHide(&d);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    typeOver();
    QTest::keyClicks(box, u"?"_s);
    other->setFocus();
    QVERIFY(TypedInput::FirstRefused(&d));
    d.hide();
    QVERIFY(!TypedInput::FirstRefused(&d));
    QCOMPARE(edit->text(), back);
}

QTEST_MAIN(TstGridWhole)
#include "tst_gridwhole.moc"
