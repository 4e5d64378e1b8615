// The transfer pickers: which source documents are listed and which lines
// offered, the open quantity carried over, what a taken line writes into the
// open target window, searches with hostile text, and the modal run that writes
// into the open window of the target kind rather than into the opener.

#include "core/datamodule.h"
#include "fakedocwindow.h"
#include "platform/grid/dbgrideh.h"
#include "purchaseseed.h"
#include "purchasing/transfer/listsql.h"
#include "platform/dataset/rowmark.h"
#include "purchasing/transfer/wtransfer.h"
#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;
using PurchaseDocs::TTransferKind;

// Makes the enum storable in a QVariant, which is how QtTest carries it from
// addColumn<TTransferKind> through the data rows to QFETCH. The macro has to stand at global
// scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(TTransferKind)

namespace {
// Reads one field of each row by index, as text and in row order; a null value comes out as an
// empty string and an empty data set as an empty list. The tests count on the current row staying
// where it was: takingAllLinesEmptiesTheView calls this between two takes and then asks for the
// current line.
QStringList column(TDataSet *ds, const QString &field)
{
    QStringList l;
    for (int r = 0; r < ds->RecordCount(); ++r)
        l << ds->Value(r, field).toString();
    return l;
}

// A shown line dialog of one source document.
struct TLineFixture {
    // Opens the line dialog directly with a document number, without going through the list, so a
    // test can also open a document the list would not offer. The form is a member and goes away
    // with the fixture. Tests that take lines build their TFakeDocWindow first, so the target is
    // already there when the dialog appears.
    TLineFixture(TTransferKind kind, const QString &sourceNo) : form(Transfer::Consts(kind), sourceNo, nullptr)
    {
        form.show();
    }
    TDataSet *view() const { return form.View(); }
    QStringList viewNumbers() const { return column(form.View(), u"DNo"_s); }
    TTransferLineForm form;
};
} // namespace

// One seeded program serves all the tests. A TTransferListForm picks a source document, a
// TTransferLineForm shows its open lines, and TakeSourceLine writes the current one into a
// TFakeDocWindow, which stands for the document window and records lines, header and source marks.
// The early tests drive each form alone; the last sends both through RunTransfer. Because the
// database is shared, a test that changes a source row leaves that change for the tests after it.
class TestTransferPickers : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test. The data module comes up before the seeds are written, and
    // the tests reach it through fm_data. Expected lists and counts below lean on these seeds
    // together: one more open order, for example, would turn the caption 共3笔 into 共4笔 and change
    // several date and search results as well.
    void initTestCase()
    {
        m_program = std::make_unique<TTestProgram>();
        m_program->DataModule();
        PurchaseSeed::Masters(*m_program);
        PurchaseSeed::Orders(*m_program);
        PurchaseSeed::Receipts(*m_program);
        PurchaseSeed::PlansAndInquiries(*m_program);
    }
    // The program is released here and not in a cleanup() slot, which QtTest would call after each
    // test and so take the shared data away from the next one.
    void cleanupTestCase() { m_program.reset(); }

    void openQuantityText_data();
    void openQuantityText();
    void membersListTheirOpenDocuments_data();
    void membersListTheirOpenDocuments();
    void sourceDocuments_data();
    void sourceDocuments();
    void openQuantities_data();
    void openQuantities();
    void takenLineAndHeader();
    void orderMembersNameTheirSource_data();
    void orderMembersNameTheirSource();
    void takingAllLinesEmptiesTheView();
    void noEditingTargetTakesNothing_data();
    void noEditingTargetTakesNothing();
    void reversedDatesListNothingAndChooseDoesNothing();
    void fieldSearchTakesTextLiterally_data();
    void fieldSearchTakesTextLiterally();
    void runWritesOnlyIntoTheOpener();

private:
    std::unique_ptr<TTestProgram> m_program;
};

// Each row gives the ordered text, the received text and the open text expected. Quantities go in
// and come out as text, so the form of the number matters as well as its value.
void TestTransferPickers::openQuantityText_data()
{
    QTest::addColumn<QString>("shl");
    QTest::addColumn<QString>("jhshl");
    QTest::addColumn<QString>("open");
    QTest::newRow("part received") << u"10"_s << u"3"_s << u"7"_s;
    // A null received quantity counts as zero, so the open quantity is the whole 4 and not an
    // empty text.
    QTest::newRow("nothing recorded") << u"4"_s << QString() << u"4"_s;
    QTest::newRow("decimal received") << u"10"_s << u"2.5"_s << u"7.5"_s;
    // With nothing received the ordered text is handed back as it stands; working out 4.50 - 0 and
    // formatting it again could drop the trailing zero.
    QTest::newRow("nothing recorded keeps the text") << u"4.50"_s << QString() << u"4.50"_s;
    // In binary doubles 0.3 - 0.1 prints as 0.19999999999999998 at full precision, so a plain
    // subtraction turned into text would fail this row.
    QTest::newRow("no binary noise") << u"0.3"_s << u"0.1"_s << u"0.2"_s;
    // A fully received line yields the text 0, not an empty one.
    QTest::newRow("all received") << u"8"_s << u"8"_s << u"0"_s;
}

void TestTransferPickers::openQuantityText()
{
    QFETCH(QString, shl);
    QFETCH(QString, jhshl);
    QFETCH(QString, open);
    QCOMPARE(OpenQuantityText(shl, jhshl), open);
}

// One row for each of the four transfer kinds. The expected numbers are in list order, highest
// first, so the comparison checks the sorting too. The two kinds that feed an order carry the
// source document's name in the caption, while the receipt and return kinds show only the count.
void TestTransferPickers::membersListTheirOpenDocuments_data()
{
    QTest::addColumn<TTransferKind>("kind");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("orders into a receipt")
        << TTransferKind::OrderToReceipt << u"TW_F_QList"_s << u"查找(共3笔)"_s
        << QStringList{u"订货单号"_s, u"订货日期"_s, u"供应厂商"_s, u"经办人"_s}
        << QStringList{u"DH2405006"_s, u"DH2405005"_s, u"DH2405001"_s};
    QTest::newRow("receipts into a return")
        << TTransferKind::ReceiptToReturn << u"TW_F_CList"_s << u"查找(共1笔)"_s
        << QStringList{u"收货单号"_s, u"收货日期"_s, u"供应厂商"_s, u"经办人"_s} << QStringList{u"SH2405001"_s};
    QTest::newRow("plans into an order: complete toward orders counts")
        << TTransferKind::PlanToOrder << u"TWFLJHToD"_s << u"查找 采购计划单 (共1笔)"_s
        << QStringList{u"计划单号"_s, u"计划日期"_s, u"供应厂商"_s, u"经办人"_s} << QStringList{u"JH2405001"_s};
    QTest::newRow("inquiries into an order")
        << TTransferKind::InquiryToOrder << u"TWFLXJToD"_s << u"查找 采购询价单 (共1笔)"_s
        << QStringList{u"询价单号"_s, u"询价日期"_s, u"供应厂商"_s, u"经办人"_s} << QStringList{u"XJ2405001"_s};
}

// Nothing is searched here: showing the form must already have filled the list, which is why the
// mode is TListMode::All. The row count is checked in three places that have to agree, the data
// set, the caption and the footer of the number column; for orders each says 3.
void TestTransferPickers::membersListTheirOpenDocuments()
{
    QFETCH(TTransferKind, kind);
    QFETCH(QString, className);
    QFETCH(QString, caption);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, expected);
    TTransferListForm form(Transfer::Consts(kind), nullptr);
    form.show();
    QCOMPARE(form.objectName(), className);
    QCOMPARE(form.LastSearch().mode, TListMode::All);
    QCOMPARE(column(form.ListQuery(), u"jhbh"_s), expected);
    QCOMPARE(form.windowTitle(), caption);
    QStringList shownTitles;
    // The search titles are compared with their order. fieldSearchTakesTextLiterally picks a field
    // by such a title, so a renamed entry would break that test as well.
    for (int i = 0; i < form.ComTitle6->count(); ++i)
        shownTitles << form.ComTitle6->itemText(i);
    QCOMPARE(shownTitles, titles);
    QCOMPARE(form.DBGridEh1->FooterText(form.DBGridEh1->ColumnByField(u"jhbh"_s)),
             QString::number(expected.size()));
}

void TestTransferPickers::sourceDocuments_data()
{
    QTest::addColumn<QString>("docNo");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QStringList>("openLines");
    // This order has four lines in the source, as the count at the end of
    // takingAllLinesEmptiesTheView shows; only three are open, so the fourth must not appear.
    QTest::newRow("audited and open") << u"DH2405001"_s << true << QStringList{u"1"_s, u"2"_s, u"3"_s};
    QTest::newRow("unaudited") << u"DH2405002"_s << false << QStringList{u"1"_s};
    QTest::newRow("void") << u"DH2405003"_s << false << QStringList{};
    QTest::newRow("complete (Falt 'T')") << u"DH2405004"_s << false << QStringList{};
    QTest::newRow("open, every line complete") << u"DH2405005"_s << true << QStringList{};
}

void TestTransferPickers::sourceDocuments()
{
    QFETCH(QString, docNo);
    QFETCH(bool, listed);
    QFETCH(QStringList, openLines);
    {
        // The list lives in a block of its own, so it is destroyed before the line dialog for the
        // same document opens.
        TTransferListForm list(Transfer::Consts(TTransferKind::OrderToReceipt), nullptr);
        list.show();
        QCOMPARE(column(list.ListQuery(), u"jhbh"_s).contains(docNo), listed);
    }
    // the lines offered: open lines of a document neither void nor complete
    // (the list alone keeps unaudited documents away)
    TLineFixture f(TTransferKind::OrderToReceipt, docNo);
    // The number is shown but locked: the dialog stays bound to the document it was opened with.
    QCOMPARE(f.form.Edit1->text(), docNo);
    QVERIFY(!f.form.Edit1->isEnabled());
    QCOMPARE(f.form.windowTitle(), u"转入数据"_s);
    QCOMPARE(f.viewNumbers(), openLines);
}

void TestTransferPickers::openQuantities_data()
{
    QTest::addColumn<QString>("dno");
    QTest::addColumn<QString>("shl");
    QTest::addColumn<QString>("lldshl");
    QTest::newRow("10 ordered, 3 received") << u"1"_s << u"7"_s << u"10"_s;
    QTest::newRow("4 ordered, nothing recorded") << u"2"_s << u"4"_s << u"4"_s;
    QTest::newRow("10 ordered, 2.5 received") << u"3"_s << u"7.5"_s << u"10"_s;
}

void TestTransferPickers::openQuantities()
{
    QFETCH(QString, dno);
    QFETCH(QString, shl);
    QFETCH(QString, lldshl);
    TFakeDocWindow receipt(u"4003"_s);
    TLineFixture f(TTransferKind::OrderToReceipt, u"DH2405001"_s);
    // TakeSourceLine takes the current row, so the wanted line has to be located first; a failed
    // Locate must end the test, or another line would be taken and compared.
    QVERIFY(f.view()->Locate(u"DNo"_s, dno));
    f.form.TakeSourceLine();
    QCOMPARE(receipt.Lines.RecordCount(), 1);
    const auto line = receipt.LineByLDNo(dno);
    QCOMPARE(line.value(u"shl"_s), shl);
    QCOMPARE(line.value(u"lldshl"_s), lldshl);
}

// Follows one take through everything it leaves in the target: the mark of the source document,
// the line, the header, and then a second document over the same header.
void TestTransferPickers::takenLineAndHeader()
{
    TFakeDocWindow receipt(u"4003"_s);
    {
        TLineFixture f(TTransferKind::OrderToReceipt, u"DH2405001"_s);
        QVERIFY(f.form.BitBtn1->isEnabled());
        // The order as its lines were read; another user changes it before the
        // click: the lines taken are the ones read, and so is the mark told.
        const QString read = RowMark::Stored(fm_data->ADOMain, u"wwl_lld_top"_s, u"jhbh"_s, u"DH2405001"_s);
        // The order of steps is the point. The dialog has loaded and the old mark has been read,
        // and only then does the stored RowVer change. If the click read the mark again, Taken
        // would hold the new one and the other user's change would go unnoticed. The shared
        // database keeps this new mark after the test.
        fm_data->ADOMain.Execute(u"update wwl_lld_top set RowVer = '7|MG417|2024-05-20 09:00:00|主管' "
                                 "where jhbh = 'DH2405001'"_s);
        f.form.BitBtn1->click();   // "选  取 &Y" on the first line
        QCOMPARE(receipt.Taken, (QHash<QString, QString>{{u"DH2405001"_s, read}}));
        QCOMPARE(receipt.Lines.RecordCount(), 1);
        const auto line = receipt.LineByLDNo(u"1"_s);
        const QHash<QString, QString> expectedLine{
            {u"jhbh"_s, u"自动编号"_s}, {u"lldNO"_s, u"DH2405001"_s}, {u"bm"_s, u"HP1"_s},  {u"mcxh"_s, u"螺丝"_s},
            {u"gg"_s, u"M3"_s},         {u"dw"_s, u"个"_s},           {u"jj"_s, u"1.25"_s}, {u"jj2"_s, u"1.5"_s},
            {u"jj3"_s, u"1.75"_s},      {u"shl"_s, u"7"_s},           {u"lldshl"_s, u"10"_s}, {u"zk"_s, u"5"_s},
            {u"LDNo"_s, u"1"_s},
        };
        // Only the fields named above are compared, so further fields on the line would not fail
        // the test. jhbh receives the placeholder text for a number still to be given, while the
        // source document's number goes into lldNO and its line number into LDNo.
        for (auto it = expectedLine.cbegin(); it != expectedLine.cend(); ++it)
            QCOMPARE(line.value(it.key()), it.value());
        QCOMPARE(receipt.Lines.ChangeCount(), 1);   // one inserted line, for the window's save

        const QHash<QString, QString> expectedHeader{
            {u"bbid"_s, u"1"_s},       {u"bbcnname"_s, u"人民币"_s}, {u"bbru"_s, u"1"_s},
            {u"sbid"_s, u"2"_s},       {u"sbmc"_s, u"增值税"_s},     {u"sblv"_s, u"17"_s},
            {u"gy_bh"_s, u"GG1"_s},    {u"GysName"_s, u"宏达五金"_s}, {u"DinJin"_s, u"100.5"_s},
            {u"fkid"_s, u"3"_s},       {u"fkbz"_s, u"月结30天"_s},   {u"shid"_s, u"4"_s},
            {u"shbz"_s, u"送货上门"_s}, {u"ZRDH"_s, u"DH2405001"_s},
        };
        for (auto it = expectedHeader.cbegin(); it != expectedHeader.cend(); ++it)
            QCOMPARE(receipt.Header.value(it.key()), it.value());
        QVERIFY(!receipt.Header.contains(u"DJID"_s));   // receipts name no source kind
        // The table names stay empty for a receipt; the order kinds fill them, as
        // orderMembersNameTheirSource checks.
        QVERIFY(receipt.SourceTop.isEmpty());
    }

    // empty source values leave the header fields empty
    TLineFixture other(TTransferKind::OrderToReceipt, u"DH2405006"_s);
    // The receipt window still holds the header written from DH2405001: bbid 1, sbid 2, fkbz and a
    // DinJin of 100.5. Taking from DH2405006 must replace bbid with 2 and blank the other three.
    // Skipping empty source values would leave the first order's tax and payment terms on the
    // second order's header.
    other.form.TakeSourceLine();
    QCOMPARE(receipt.Header.value(u"bbid"_s), u"2"_s);
    QCOMPARE(receipt.Header.value(u"sbid"_s), QString());
    QCOMPARE(receipt.Header.value(u"fkbz"_s), QString());
    QCOMPARE(receipt.Header.value(u"DinJin"_s), QString());
    QCOMPARE(receipt.Header.value(u"ZRDH"_s), u"DH2405006"_s);
    // nothing is written to the source
    QCOMPARE(fm_data->ADOMain.Scalar(u"select JHSHL from wwl_lld_main where jhbh='DH2405001' and DNo='1'"_s, {})
                 .toString(),
             u"3"_s);
}

// Both kinds fill the same order window, so the order has to be told where its lines came from: a
// DJID code plus the names of the header and line tables. Each row ties a kind to its own set,
// along with the dialog caption and the title of the quantity column.
void TestTransferPickers::orderMembersNameTheirSource_data()
{
    QTest::addColumn<TTransferKind>("kind");
    QTest::addColumn<QString>("sourceNo");
    QTest::addColumn<QString>("djid");
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("main");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("qtyTitle");
    QTest::addColumn<QString>("shl");
    QTest::newRow("from a plan") << TTransferKind::PlanToOrder << u"JH2405001"_s << u"J1"_s << u"Wwl_xsd_top"_s
                                 << u"Wwl_xsd_main"_s << u"从计划单转入采购订货单"_s << u"计划数量"_s << u"15"_s;
    QTest::newRow("from an inquiry") << TTransferKind::InquiryToOrder << u"XJ2405001"_s << u"X1"_s
                                     << u"Wwl_xsthd_top"_s << u"Wwl_xsthd_main"_s << u"从询价单转入采购订货单"_s
                                     << u"询价数量"_s << u"12"_s;
}

void TestTransferPickers::orderMembersNameTheirSource()
{
    QFETCH(TTransferKind, kind);
    QFETCH(QString, sourceNo);
    QFETCH(QString, djid);
    QFETCH(QString, top);
    QFETCH(QString, main);
    QFETCH(QString, caption);
    QFETCH(QString, qtyTitle);
    QFETCH(QString, shl);
    TFakeDocWindow order(u"3000"_s);
    TLineFixture f(kind, sourceNo);
    QCOMPARE(f.form.windowTitle(), caption);
    // The quantity column keeps the field shl for both kinds while its title changes, so it is
    // looked up by field and then checked by title.
    QCOMPARE(f.form.DBGridEh1->Column(f.form.DBGridEh1->ColumnByField(u"shl"_s)).Title, qtyTitle);
    // lines open toward orders (LLFalt2 '0'), whatever LLFalt says
    QCOMPARE(f.viewNumbers(), QStringList{u"1"_s});
    f.form.TakeSourceLine();
    QCOMPARE(order.Lines.RecordCount(), 1);
    QCOMPARE(order.Lines.Value(0, u"shl"_s).toString(), shl);
    QCOMPARE(order.Header.value(u"DJID"_s), djid);
    QCOMPARE(order.Header.value(u"ZRDH"_s), sourceNo);
    QCOMPARE(order.SourceTop, top);
    QCOMPARE(order.SourceMain, main);
}

// Starting on the middle line covers the three places a taken row can have. Taking 2 leaves 1 and
// 3 with 3 current; taking 3, now the last, moves back to 1; taking 1 empties the view. The
// receipt therefore collects the lines as 2, 3, 1, in the order taken and not in source order.
void TestTransferPickers::takingAllLinesEmptiesTheView()
{
    TFakeDocWindow receipt(u"4003"_s);
    TLineFixture f(TTransferKind::OrderToReceipt, u"DH2405001"_s);
    QVERIFY(f.view()->Locate(u"DNo"_s, u"2"_s));
    f.form.TakeSourceLine();
    // the taken row leaves the view; the next one becomes current
    QCOMPARE(f.viewNumbers(), (QStringList{u"1"_s, u"3"_s}));
    QCOMPARE(f.view()->AsString(u"DNo"_s), u"3"_s);
    f.form.TakeSourceLine();
    QCOMPARE(f.view()->AsString(u"DNo"_s), u"1"_s);   // the last was taken: back to the one left
    f.form.TakeSourceLine();
    QVERIFY(f.view()->IsEmpty());
    QCOMPARE(column(&receipt.Lines, u"LDNo"_s), (QStringList{u"2"_s, u"3"_s, u"1"_s}));
    f.form.TakeSourceLine();   // nothing left: nothing happens
    QCOMPARE(receipt.Lines.RecordCount(), 3);
    // the view only: the source still has its lines
    QCOMPARE(fm_data->ADOMain.Scalar(u"select count(*) from wwl_lld_main where jhbh='DH2405001'"_s, {}).toInt(), 4);
}

// In both rows editing is false; only the presence of an open window differs.
void TestTransferPickers::noEditingTargetTakesNothing_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("editing");
    QTest::newRow("no receipt window open") << false << false;
    QTest::newRow("a receipt window not editing") << true << false;
}

void TestTransferPickers::noEditingTargetTakesNothing()
{
    QFETCH(bool, open);
    QFETCH(bool, editing);
    // The constructor takes editing before open, the reverse of the data columns. Both are bool,
    // so swapped arguments would compile and quietly test another case.
    TFakeDocWindow receipt(u"4003"_s, editing, open);
    TFakeDocWindow order(u"3000"_s);   // an editing window of another kind is no target
    TLineFixture f(TTransferKind::OrderToReceipt, u"DH2405001"_s);
    QCOMPARE(f.viewNumbers().size(), 3);   // the lines are shown all the same
    QVERIFY(!f.form.BitBtn1->isEnabled());
    // Called directly although the button is disabled: the method has to refuse by itself, since
    // runWritesOnlyIntoTheOpener calls it the same way. A refused take must also leave the row in
    // the view, as the count of 3 at the end confirms.
    f.form.TakeSourceLine();
    QCOMPARE(receipt.Lines.RecordCount(), 0);
    QCOMPARE(order.Lines.RecordCount(), 0);
    QVERIFY(order.Header.value(u"ZRDH"_s).isEmpty());
    QCOMPARE(f.viewNumbers().size(), 3);
}

void TestTransferPickers::reversedDatesListNothingAndChooseDoesNothing()
{
    TTransferListForm list(Transfer::Consts(TTransferKind::OrderToReceipt), nullptr);
    list.show();
    // The start lies after the end. If the form swapped the two dates, the period 1 to 31 May
    // would list at least the three orders that 10 to 31 May finds below, so an empty list shows
    // the dates are used as given.
    list.DateTimePicker1->setDate(QDate(2024, 5, 31));
    list.DateTimePicker2->setDate(QDate(2024, 5, 1));
    list.BtnDateRefresh->click();
    QVERIFY(list.ListQuery()->IsEmpty());
    QCOMPARE(list.windowTitle(), u"查找(共0笔)"_s);
    // With no current row the choice must neither return a number nor close the window; the clerk
    // can correct the dates and go on.
    list.BitBtn1->click();   // "选 定 &X" on an empty list
    QVERIFY(list.ChosenSourceNo().isEmpty());
    QVERIFY(list.isVisible());

    // the whole last day counts, with the open-document condition kept
    list.DateTimePicker1->setDate(QDate(2024, 5, 10));
    list.DateTimePicker2->setDate(QDate(2024, 5, 31));
    list.BtnDateRefresh->click();
    QCOMPARE(column(list.ListQuery(), u"jhbh"_s), (QStringList{u"DH2405006"_s, u"DH2405005"_s, u"DH2405001"_s}));
}

// The searches use characters that mean something in SQL. Each expected list is what a plain
// substring search over the open orders gives, so a character taken as syntax shows up as an error
// or as extra rows.
void TestTransferPickers::fieldSearchTakesTextLiterally_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("a quote") << u"供应厂商"_s << u"O'Brien"_s << QStringList{u"DH2405006"_s};
    // As a LIKE wildcard the percent sign would match all three open orders; read literally it
    // matches only the one whose supplier name contains it.
    QTest::newRow("a percent sign") << u"供应厂商"_s << u"%"_s << QStringList{u"DH2405006"_s};
    // As a wildcard the underscore stands for any single character and would match every number;
    // no order number contains a real one, so nothing is listed.
    QTest::newRow("an underscore") << u"订货单号"_s << u"_"_s << QStringList{};
    // The digits sit in the middle of the number, so a prefix search would fail. DH2405002,
    // DH2405003 and DH2405004 contain them too but stay away, because the search narrows the
    // open-document condition and does not replace it.
    QTest::newRow("number digits, open documents only")
        << u"订货单号"_s << u"240500"_s << QStringList{u"DH2405006"_s, u"DH2405005"_s, u"DH2405001"_s};
    QTest::newRow("handler") << u"经办人"_s << u"张三"_s << QStringList{u"DH2405001"_s};
}

void TestTransferPickers::fieldSearchTakesTextLiterally()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    TTransferListForm list(Transfer::Consts(TTransferKind::OrderToReceipt), nullptr);
    list.show();
    // findText gives -1 for a title not in the box, which would clear the selection, so the titles
    // in the data rows must match the box's entries exactly.
    list.ComTitle6->setCurrentIndex(list.ComTitle6->findText(title));
    list.Edit1->setText(text);
    list.BtnRefresh->click();
    QCOMPARE(list.LastSearch().mode, TListMode::FieldSearch);
    QCOMPARE(column(list.ListQuery(), u"jhbh"_s), expected);
    QCOMPARE(list.windowTitle(), u"查找(共%1笔)"_s.arg(expected.size()));
}

// The full path, list then line dialog, inside RunTransfer. Both windows are open while the picker
// is run from each in turn, so the test tells "the window that opened the picker" from "some open
// window of the right kind".
void TestTransferPickers::runWritesOnlyIntoTheOpener()
{
    TFakeDocWindow receipt(u"4003"_s);
    TFakeDocWindow other(u"3000"_s);   // a window of another kind that runs the same picker
    other.show();
    receipt.show();

    // One run over opener: choose DH2405001, take two lines, leave.
    // The modal dialogs are driven from timers; what they saw is checked afterwards.
    bool takeEnabled = true;   // "选  取 &Y" as the last run's line dialog showed it
    // Capturing locals by reference works because RunTransfer does not return before both dialogs
    // are closed. The QCOMPAREs inside leave only the lambda when they fail; the test is marked
    // failed but the calling function runs on.
    auto oneRun = [&](QWidget *opener) {
        QString listClass, lineClass;
        bool lineOwnedByHiddenList = false;
        takeEnabled = true;
        // Queued before RunTransfer is called, since that call blocks; the timer fires inside the
        // list's own modal loop, when the list is the active modal widget.
        QTimer::singleShot(0, this, [&] {
            auto *list = qobject_cast<TTransferListForm *>(QApplication::activeModalWidget());
            // An unexpected modal window is closed and not merely reported, because nobody would
            // answer it and the run would hang.
            if (!list) {
                if (QWidget *w = QApplication::activeModalWidget())
                    w->close();
                return;
            }
            listClass = list->objectName();
            list->ListQuery()->Locate(u"jhbh"_s, u"DH2405001"_s);
            // This second timer must be set before ChooseSourceDoc, which opens the line dialog
            // and comes back only after it closes. It fires in that inner loop, while the outer
            // lambda and its list pointer are still alive.
            QTimer::singleShot(0, this, [&] {
                QWidget *modal = QApplication::activeModalWidget();
                if (auto *lines = qobject_cast<TTransferLineForm *>(modal)) {
                    lineClass = lines->objectName();
                    // The line dialog is a child of the list, and the list hides while it is open.
                    // Only then may list be used here.
                    lineOwnedByHiddenList = lines->parent() == list && !list->isVisible();
                    takeEnabled = lines->BitBtn1->isEnabled();
                    lines->TakeSourceLine();
                    lines->TakeSourceLine();
                    lines->BitBtn2->click();   // "退 出 &Q"
                } else if (modal) {
                    modal->close();
                }
            });
            list->ChooseSourceDoc();
        });
        PurchaseDocs::RunTransfer(TTransferKind::OrderToReceipt, opener);
        QCOMPARE(listClass, u"TW_F_QList"_s);
        QCOMPARE(lineClass, u"TW_ZhRu"_s);
        QVERIFY(lineOwnedByHiddenList);
    };
    // Run by a window of another kind: it lists, but nothing is taken anywhere,
    // not into the open receipt either.
    oneRun(&other);
    QVERIFY(!takeEnabled);
    QCOMPARE(other.Lines.RecordCount(), 0);
    QCOMPARE(receipt.Lines.RecordCount(), 0);
    QVERIFY(other.Header.isEmpty() || other.Header.value(u"ZRDH"_s).isEmpty());
    QVERIFY(receipt.Header.value(u"ZRDH"_s).isEmpty());

    // Run by the receipt, twice before any save: each run offers the lines again
    // with the full open quantity.
    oneRun(&receipt);
    QVERIFY(takeEnabled);
    QVERIFY(!fm_data->QzrdhView->Active());   // closing the line dialog closes the view
    oneRun(&receipt);
    QCOMPARE(other.Lines.RecordCount(), 0);
    QCOMPARE(column(&receipt.Lines, u"LDNo"_s), (QStringList{u"1"_s, u"2"_s, u"1"_s, u"2"_s}));
    QCOMPARE(column(&receipt.Lines, u"shl"_s), (QStringList{u"7"_s, u"4"_s, u"7"_s, u"4"_s}));
    QCOMPARE(receipt.Header.value(u"ZRDH"_s), u"DH2405001"_s);
    QVERIFY(receipt.findChildren<TTransferListForm *>().isEmpty());   // released when the run returns

    // A receipt in browse mode takes nothing from its own picker.
    receipt.Editing = false;
    oneRun(&receipt);
    QVERIFY(!takeEnabled);
    QCOMPARE(receipt.Lines.RecordCount(), 4);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// Builds the application object and runs the private slots found through the meta-object. As the
// class is declared in a .cpp file, the generated moc source has to be included after it.
QTEST_MAIN(TestTransferPickers)
#include "tst_transferpickers.moc"
