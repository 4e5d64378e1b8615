// The data grid under the clerk's hands: what a cell takes and keeps, cells
// read-only unless editing, copy and select all, deletes through the window,
// and the decimal arithmetic typed numbers go through.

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
#include <memory>
#include <random>
#include <unistd.h>
#include <zlib.h>

namespace {
// Keys with their text, to the widget with the focus.
void typeInFocus(const QString &text)
{
    // The focus widget is looked up again for each character, so the text follows the focus if it
    // moves midway. The key code is left unknown and the text carries the character, which lets
    // full-width digits be typed the same way as ASCII.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Reads back what stands in an open editor, whichever of the two kinds it is. Any other widget, or
// null, gives an empty string, so a comparison with typed text then fails instead of crashing.
QString editorText(QWidget *w)
{
    // The text comes from the inner line edit, so it is what was typed and not a date formatted
    // from the editor's value.
    if (auto *box = qobject_cast<QDateTimeEdit *>(w))
        return box->findChild<QLineEdit *>()->text();
    auto *edit = qobject_cast<QLineEdit *>(w);
    return edit ? edit->text() : QString();
}
} // namespace

// Each check runs on its own grid: Qt Test calls init and cleanup around every data row, so
// values, flags and handlers set by one row do not reach the next. A slot ending in _data fills
// the table, and the slot of the same name then runs once per row.
class TstGridEdit : public TGridSuite {
    Q_OBJECT
private slots:
    void init() { startGrid(); }
    void cleanup() { stopGrid(); }

    void roundingHalfAwayFromZero_data();
    void roundingHalfAwayFromZero();
    void roundingAwayFromHalvesAsBinary();
    void decimalArithmetic_data();
    void decimalArithmetic();
    void decimalEqual_data();
    void decimalEqual();
    void cellKeepsWhatIsEntered_data();
    void cellKeepsWhatIsEntered();
    void cellOpenedAndLeftStoresNothing_data();
    void cellOpenedAndLeftStoresNothing();
    void readOnlyUnlessEditing();
    void copyAndSelectAll();
    void deleteGoesThroughWindow();
};

void TstGridEdit::roundingHalfAwayFromZero_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("expected");
    // 0.5, 2.5 and 1234.5 are exact in binary, so these are true ties. Rounding half to even would
    // give 0, 2 and 1234 here.
    QTest::newRow("0 places .5") << 0.5 << 0 << "1";
    QTest::newRow("0 places 2.5") << 2.5 << 0 << "3";
    QTest::newRow("0 places -2.5") << -2.5 << 0 << "-3";
    QTest::newRow("0 places 1234.5") << 1234.5 << 0 << "1235";
    QTest::newRow("1 place 1.05") << 1.05 << 1 << "1.1";
    QTest::newRow("1 place 2.45") << 2.45 << 1 << "2.5";
    // The double nearest 0.15 lies slightly below it, so rounding the binary value would give
    // -0.1. The expected -0.2 comes from rounding the decimal number as it is written.
    QTest::newRow("1 place -0.15") << -0.15 << 1 << "-0.2";
    QTest::newRow("2 places 768.895") << 768.895 << 2 << "768.90";
    QTest::newRow("2 places 2.675") << 2.675 << 2 << "2.68";
    // 1.005 is held as about 1.00499999999999989. Rounded from its binary value it would end as
    // 1.00, so this row fails if the decimal reading is lost.
    QTest::newRow("2 places 1.005") << 1.005 << 2 << "1.01";
    QTest::newRow("2 places 0.125") << 0.125 << 2 << "0.13";
    QTest::newRow("2 places -768.895") << -768.895 << 2 << "-768.90";
    QTest::newRow("2 places -12.345") << -12.345 << 2 << "-12.35";
    // The round-up runs through both nines and adds a digit before the point.
    QTest::newRow("2 places 9.995 carries") << 9.995 << 2 << "10.00";
    QTest::newRow("2 places 1234567.895") << 1234567.895 << 2 << "1234567.90";
    QTest::newRow("2 places sum of noise") << 0.1 + 0.2 << 2 << "0.30";
    // A negative number that rounds to zero loses its sign. The next row is the boundary: -0.005
    // is a half, so it moves away from zero to -0.01 and keeps the sign.
    QTest::newRow("2 places -0.004 no sign") << -0.004 << 2 << "0.00";
    QTest::newRow("2 places -0.005") << -0.005 << 2 << "-0.01";
    QTest::newRow("3 places 1.0005") << 1.0005 << 3 << "1.001";
    QTest::newRow("3 places 2.0015") << 2.0015 << 3 << "2.002";
    QTest::newRow("3 places -0.0005") << -0.0005 << 3 << "-0.001";
    QTest::newRow("4 places 1.00005") << 1.00005 << 4 << "1.0001";
    QTest::newRow("4 places 3.14155") << 3.14155 << 4 << "3.1416";
    QTest::newRow("4 places -1.00005") << -1.00005 << 4 << "-1.0001";
    QTest::newRow("4 places 0.00005") << 0.00005 << 4 << "0.0001";
    // Scaled by 10000 this is 0.49, just short of a half, so it must fall to zero while 0.00005
    // above rises.
    QTest::newRow("4 places below half") << 0.000049 << 4 << "0.0000";
}

// One rounding everywhere: on screen, in the report layer and in the numbers an export writes.
void TstGridEdit::roundingHalfAwayFromZero()
{
    QFETCH(double, value);
    QFETCH(int, places);
    QFETCH(QString, expected);
    QCOMPARE(Decimal::Fixed(value, places), expected);
    // QCOMPARE on doubles allows a small relative difference, so the strict check of the digits is
    // the text comparison before this one.
    QCOMPARE(Decimal::Round(value, places), expected.toDouble());
    // Builds the format from the places: 0 gives "0", 2 gives "0.00". FormatDecimals further down
    // has to read the same count back out of it.
    const QString format = places == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(places, u'0');
    QCOMPARE(GridFormat::FormatFloat(format, value), expected);
    QCOMPARE(GridFormat::DisplayText(value, TColumnKind::Number, format), expected);
    QCOMPARE(Report::FormatValue(value, format), expected);
    QCOMPARE(GridFormat::FormatDecimals(format), places);
    // Grouped, as amounts show.
    const QString grouped = places == 0 ? QStringLiteral("#,##0") : QStringLiteral("#,##0.") + QString(places, u'0');
    double n;
    // A round trip: the number is written with separators and parsed again, so the parser has to
    // accept what the formatter writes and arrive at the rounded value.
    QVERIFY(GridFormat::ParseNumber(GridFormat::FormatFloat(grouped, value), n));
    QCOMPARE(n, expected.toDouble());
}

// Off a half, the decimal rounding gives what the binary value rounds to.
void TstGridEdit::roundingAwayFromHalvesAsBinary()
{
    // The seed is fixed so that a failure can be repeated with the same build.
    std::mt19937_64 rng(29);
    for (int k = 0; k < 20000; ++k) {
        const int places = int(rng() % 5);
        // The numerator runs from -1e9 to 1e9 and the divisor from 1 to 100000, which mixes whole
        // numbers with long fractions of either sign.
        const double value = (double(rng() % 2000000001) - 1e9) / double(1 + rng() % 100000);
        const double scaled = std::fabs(value) * std::pow(10.0, places);
        // Near a half the two roundings may rightly differ: 1.005 at 2 places scales to about
        // 100.5, where decimal gives 1.01 and binary 1.00. Such values belong to the table above
        // and are skipped here.
        if (std::fabs(scaled - std::floor(scaled) - 0.5) < 1e-6)
            continue;
        QString binary = QString::number(value, 'f', places);
        // Detects a text that is only zeros behind the minus. "-0.00" has 3 zeros and 1 point,
        // which equals its size 5 less the sign, so the sign goes; "-0.05" has 2 zeros and 1
        // point, 3 against 4, and keeps it.
        if (binary.startsWith(u'-') && binary.mid(1).count(u'0') + (places > 0 ? 1 : 0) == binary.size() - 1)
            binary.remove(0, 1);   // no "-0.00"
        QCOMPARE(Decimal::Fixed(value, places), binary);
        QCOMPARE(Decimal::Round(value, places), binary.toDouble());
    }
}

// Differences, sums and products of typed numbers as decimal arithmetic
// gives them: the double nearest the exact result, every digit compared.
void TstGridEdit::decimalArithmetic_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("expected");
    QTest::newRow("2420 - 1000") << QStringLiteral("-") << 2420.0 << 1000.0 << 1420.0;
    QTest::newRow("12500 - 10000") << QStringLiteral("-") << 12500.0 << 10000.0 << 2500.0;
    // Doubles near 100 are about 1.4e-14 apart, so a plain binary subtraction cannot land on the
    // double nearest 0.1.
    QTest::newRow("100.8 - 100.7") << QStringLiteral("-") << 100.8 << 100.7 << 0.1;
    QTest::newRow("14845.7 - 12345.6") << QStringLiteral("-") << 14845.7 << 12345.6 << 2500.1;
    QTest::newRow("1000 - 2420 negative") << QStringLiteral("-") << 1000.0 << 2420.0 << -1420.0;
    QTest::newRow("0.1 + 0.2") << QStringLiteral("+") << 0.1 << 0.2 << 0.3;
    QTest::newRow("0.7 + 0.1") << QStringLiteral("+") << 0.7 << 0.1 << 0.8;
    QTest::newRow("0.1 x 3") << QStringLiteral("*") << 0.1 << 3.0 << 0.3;
    QTest::newRow("1.1 x 1.1") << QStringLiteral("*") << 1.1 << 1.1 << 1.21;
    QTest::newRow("1420 x 1.3") << QStringLiteral("*") << 1420.0 << 1.3 << 1846.0;
    QTest::newRow("12.3456 x 1234.567") << QStringLiteral("*") << 12.3456 << 1234.567 << 15241.4703552;
    // A small product keeps its digits; cutting it to a fixed few places would turn it into zero.
    QTest::newRow("0.0001 x 0.001 kept") << QStringLiteral("*") << 0.0001 << 0.001 << 1e-7;
    // The second number is a percentage of the first: 19.9 x 90 / 100 = 17.91.
    QTest::newRow("19.9 x 90 %") << QStringLiteral("%") << 19.9 << 90.0 << 17.91;
    QTest::newRow("100 x 17 %") << QStringLiteral("%") << 100.0 << 17.0 << 17.0;
    QTest::newRow("0.3 x 5.5 %") << QStringLiteral("%") << 0.3 << 5.5 << 0.0165;
    // beyond the 15 sure digits the binary result stays
    QTest::newRow("1e15 + 0.1") << QStringLiteral("+") << 1e15 << 0.1 << 1e15 + 0.1;
}

void TstGridEdit::decimalArithmetic()
{
    QFETCH(QString, op);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, expected);
    // Any op other than "-", "+" and "*" falls through to Percent, so a new operation in the table
    // needs its own branch here.
    const double got = op == QStringLiteral("-")   ? Decimal::Difference(a, b)
                       : op == QStringLiteral("+") ? Decimal::Sum(a, b)
                       : op == QStringLiteral("*") ? Decimal::Product(a, b)
                                      : Decimal::Percent(a, b);
    // 17 significant digits tell any two different doubles apart. Comparing the doubles directly
    // would let 0.30000000000000004 pass for 0.3.
    QCOMPARE(QString::number(got, 'g', 17), QString::number(expected, 'g', 17));
}

// Two stored numbers are the same quantity when they are the same decimal
// number (a sum the database made of decimals is the number typed).
void TstGridEdit::decimalEqual_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("equal");
    // The binary sum is 0.30000000000000004, so == would call these two different.
    QTest::newRow("0.1 + 0.2 and 0.3") << 0.1 + 0.2 << 0.3 << true;
    QTest::newRow("0.1 x 3 and 0.3") << 0.1 * 3 << 0.3 << true;
    QTest::newRow("0 and -0") << 0.0 << -0.0 << true;
    QTest::newRow("1.0000001 and 1") << 1.0000001 << 1.0 << false;
    QTest::newRow("60 and 59.999999") << 60.0 << 59.999999 << false;
    // Telling these apart takes 15 significant digits, 13 before the point and 2 after. A looser
    // tolerance would swallow the cent.
    QTest::newRow("a million and a cent more") << 1e12 << 1e12 + 0.01 << false;
    // Unlike ==, Equal does not hold an infinity equal to itself.
    QTest::newRow("infinite") << qInf() << qInf() << false;
}

void TstGridEdit::decimalEqual()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, equal);
    QCOMPARE(Decimal::Equal(a, b), equal);
    // The order of the arguments must not matter.
    QCOMPARE(Decimal::Equal(b, a), equal);
}

// A cell takes what reads as a value of its kind (full-width characters as
// ASCII, thousands separators); any other text keeps its editor open with
// the text, marked, the sentence as its tip: Enter, Tab and a click on
// another cell leave it there, Esc puts the stored value back.
void TstGridEdit::cellKeepsWhatIsEntered_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("taken");   // invalid: refused
    QTest::addColumn<QString>("why");
    // The sentence counts rows from 1, so dataset row 0 is named as row 1, and it uses the
    // column's caption instead of its field name.
    const QString qty = QStringLiteral("第 1 行的 数量 不是有效的数字，请重新输入。");
    QTest::newRow("full-width quantity") << "shl" << QStringLiteral("１２") << QVariant(12.0) << QString();
    QTest::newRow("quantity x1") << "shl" << QStringLiteral("x1") << QVariant() << qty;
    QTest::newRow("quantity abc") << "shl" << QStringLiteral("abc") << QVariant() << qty;
    // Full-width digits are read as ASCII, but this mark is not taken for a decimal point: the
    // text is refused, not read as 1.5 or 15.
    QTest::newRow("quantity with an ideographic full stop") << "shl" << QStringLiteral("1。5") << QVariant() << qty;
    QTest::newRow("price grouped") << "jj" << QStringLiteral("1,234.5") << QVariant(1234.5) << QString();
    // Typed with slashes, the date is stored as text with dashes and padded to two digits.
    QTest::newRow("full-width date") << "rq" << QStringLiteral("２０２７／２／５") << QVariant(QStringLiteral("2027-02-05"))
                                      << QString();
    // The shape is right but the day does not exist. It is refused, not rolled over into March,
    // and the sentence quotes the typed text.
    QTest::newRow("30 February") << "rq" << QStringLiteral("2026/02/30") << QVariant()
                                 << QStringLiteral("“2026/02/30”不是有效的日期，请按“年/月/日”输入，如 2027/02/05。");
}

void TstGridEdit::cellKeepsWhatIsEntered()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QVariant, taken);
    QFETCH(QString, why);
    TDBGridEh &g = *m_grid;
    // The dataset is made writable and the grid put into editing before F2 is pressed;
    // readOnlyUnlessEditing shows that a writable dataset alone does not make a cell editable.
    m_ds->SetReadOnly(false);
    g.SetEditing(true);
    const QVariant stored = m_ds->Value(0, field);
    g.setFocus();
    g.setCurrentIndex(g.Proxy()->index(0, g.ModelColumn(g.ColumnByField(field))));
    QTest::keyClick(&g, Qt::Key_F2);
    // An opened editor takes the focus, which is how the test gets hold of it. If the grid still
    // had the focus, the keys below would go to the grid itself.
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != &g);
    // Selecting everything makes the first typed character replace the old text instead of adding
    // to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    typeInFocus(text);
    QCOMPARE(editorText(editor), text);   // no key dropped
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegates queue the commit and the closing behind the Enter key, so the results
    // are read after the event loop has run.
    QCoreApplication::processEvents();
    if (taken.isValid()) {
        QCOMPARE(m_ds->Value(0, field), taken);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(&g));
        return;
    }
    // The same editor must still be there with the focus; one closed and opened again would not
    // match the pointer.
    QCOMPARE(QApplication::focusWidget(), editor);
    QCOMPARE(editorText(editor), text);
    QCOMPARE(editor->toolTip(), why);
    QCOMPARE(m_ds->Value(0, field), stored);
    QString said;
    // Searching from the grid finds the refused editor and hands out its sentence, the same one
    // the tip shows.
    QCOMPARE(TypedInput::FirstRefused(&g, &said) != nullptr, true);
    QCOMPARE(said, why);
    // Tab, and a click on another cell, leave the cell and its text where they are.
    QTest::keyClick(editor, Qt::Key_Tab);
    // The target is in another row, so the row check below notices if the click moved the current
    // cell.
    const QModelIndex other = g.Proxy()->index(2, g.ModelColumn(g.ColumnByField(QStringLiteral("bm"))));
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the grid
    // widget.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(other).center());
    QCoreApplication::processEvents();
    QCOMPARE(g.currentIndex().row(), 0);
    QCOMPARE(QApplication::focusWidget(), editor);
    QCOMPARE(editorText(editor), text);
    QCOMPARE(m_ds->Value(0, field), stored);
    // Esc: the stored value back, the editor gone.
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(&g));
    QCOMPARE(m_ds->Value(0, field), stored);
    QVERIFY(!TypedInput::FirstRefused(&g));
}

// A cell opened and left without a change keeps its stored value, whatever it
// holds: a placeholder day (shown as no date), a price with more decimals than
// it shows, nothing.
void TstGridEdit::cellOpenedAndLeftStoresNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("row");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("key");
    QTest::newRow("1899-12-30, Enter") << "rq" << 0 << QVariant(QStringLiteral("1899-12-30")) << int(Qt::Key_Return);
    QTest::newRow("1900-01-01, Tab") << "rq" << 1 << QVariant(QStringLiteral("1900-01-01")) << int(Qt::Key_Tab);
    // An editor that writes back only the day would lose 10:30:00.
    QTest::newRow("a date and a time, Enter") << "rq" << 2 << QVariant(QStringLiteral("2024-01-05 10:30:00"))
                                              << int(Qt::Key_Return);
    // Writing the shown text back would store 0.12 and lose the other decimals.
    QTest::newRow("0.12345 shown as 0.12, Enter") << "jj" << 0 << QVariant(0.12345) << int(Qt::Key_Return);
    // An empty cell must stay without a value and not become 0 or an empty text.
    QTest::newRow("nothing, Tab") << "shl" << 3 << QVariant() << int(Qt::Key_Tab);
    // The stored text is no number, yet leaving it untouched must neither replace it nor change
    // its type.
    QTest::newRow("a text in a number column, Enter") << "shl" << 4 << QVariant(QStringLiteral("约5")) << int(Qt::Key_Return);
}

void TstGridEdit::cellOpenedAndLeftStoresNothing()
{
    QFETCH(QString, field);
    QFETCH(int, row);
    QFETCH(QVariant, stored);
    QFETCH(int, key);
    TDBGridEh &g = *m_grid;
    m_ds->SetReadOnly(false);
    m_ds->SetValue(row, field, stored);
    g.SetEditing(true);
    // The comparison is with what the dataset gives back after SetValue, so any form it stores the
    // value in counts as the starting point.
    const QVariant before = m_ds->Value(row, field);
    g.setFocus();
    g.setCurrentIndex(g.Proxy()->index(row, g.ModelColumn(g.ColumnByField(field))));
    QTest::keyClick(&g, Qt::Key_F2);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != &g);
    // No text is typed first: the key alone leaves the cell.
    QTest::keyClick(editor, Qt::Key(key));
    QCoreApplication::processEvents();
    QCOMPARE(m_ds->Value(row, field), before);
    // QVariant can call values of different numeric types equal, such as 12 and 12.0, so the type
    // is compared as well.
    QCOMPARE(m_ds->Value(row, field).typeId(), before.typeId());
}

void TstGridEdit::readOnlyUnlessEditing()
{
    TDBGridEh &g = *m_grid;
    m_ds->SetReadOnly(false);
    const QModelIndex shl = g.Proxy()->index(0, g.ModelColumn(g.ColumnByField(QStringLiteral("shl"))));
    QVERIFY(!(g.Proxy()->flags(shl) & Qt::ItemIsEditable));
    // The flag alone would not stop a direct write, so setData has to refuse too.
    QVERIFY(!g.Proxy()->setData(shl, 77));
    g.SetEditing(true);
    QVERIFY(g.Proxy()->flags(shl) & Qt::ItemIsEditable);
    // A column's own lock wins over the grid's editing state; it is lifted again so that the edit
    // check below is what decides.
    g.SetColumnReadOnly(g.ColumnByField(QStringLiteral("shl")), true);
    QVERIFY(!(g.Proxy()->flags(shl) & Qt::ItemIsEditable));
    g.SetColumnReadOnly(g.ColumnByField(QStringLiteral("shl")), false);
    // The window's own check decides.
    g.SetEditCheck([](int, int, const QVariant &v) { return v.toDouble() >= 0; });
    QVERIFY(!g.Proxy()->setData(shl, -1));
    // Still the starting 10, so neither the 77 nor the -1 got through.
    QCOMPARE(m_ds->Value(0, QStringLiteral("shl")).toInt(), 10);
    QVERIFY(g.Proxy()->setData(shl, 12));
    QCOMPARE(m_ds->Value(0, QStringLiteral("shl")).toInt(), 12);
}

void TstGridEdit::copyAndSelectAll()
{
    TDBGridEh &g = *m_grid;
    QVERIFY(!g.CanSelectAll());   // single selection
    g.SetMultiSelect(true);
    QVERIFY(g.CanSelectAll());
    g.SelectAllRows();
    QCOMPARE(g.SelectedRows().size(), 5);
    g.CopyToClipboard();
    const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
    // Five rows give exactly five pieces: there is no heading line and no line break at the end,
    // which would add an empty sixth.
    QCOMPARE(lines.size(), 5);
    // Cells are joined by tabs as they are displayed, so the price shows two decimals and the date
    // has slashes.
    QCOMPARE(lines[0], QStringLiteral("A001\t上海螺丝\t10\t2.50\t2024/01/05"));
    // With no action allowed, copy and select all are off even though all the rows are still
    // selected.
    g.SetAllowedActions(0);
    QVERIFY(!g.CanCopy());
    QVERIFY(!g.CanSelectAll());
}

void TstGridEdit::deleteGoesThroughWindow()
{
    TDBGridEh &g = *m_grid;
    // Allowing the action is not enough: delete stays unavailable until a handler is set.
    g.SetAllowedActions(geaCopy | geaCut | geaDelete | geaSelectAll);
    g.SetCurrentRow(2);
    QVERIFY(!g.CanDelete());   // the window has not said how
    QVector<int> asked;
    g.SetDeleteRowsHandler([&](const QVector<int> &rows) {
        asked = rows;
        return false;   // the window refuses
    });
    QVERIFY(g.CanDelete());
    QVERIFY(g.CanCut());
    // The handler's false comes back as the result of DeleteSelection.
    QVERIFY(!g.DeleteSelection());
    // With no selection made, the current row 2 is what the handler is asked about.
    QCOMPARE(asked, QVector<int>{2});
    // The grid removes nothing on its own, so a refusal leaves the 5 records as they were.
    QCOMPARE(m_ds->RecordCount(), 5);
}

// Creates the QApplication that the widgets, focus and clipboard need. The moc output is included
// after it because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TstGridEdit)
#include "tst_gridedit.moc"
