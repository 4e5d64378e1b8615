// The schema's marks of the columns that hold a day or a moment (-- @date,
// -- @moment in db/*.sql) against what the program registers as edited or
// read as a date: every date box of every window the program registers (each
// says what it edits: DateBox::ColumnProperty, or that it edits no column),
// every editable date column of their grids, and the gate windows' typed
// dates. A box bound to a column the schema does not mark (the manufacturing
// order's 交货日期 once was one) fails, as does a box that shows a time on a
// column that holds days. The server methods' own date fields are compared
// in tst_saveinput.
//
// The same boxes shown an older row's impossible date (2026-02-30): each shows
// the stored text as it is, marked, hands it back to be written unchanged,
// refuses no save for it, keeps it through Enter, Esc and leaving the box,
// and takes a date typed over it.

#include "appserver.h"
#include "fakepick.h"
#include "serverfixture.h"
#include "modalstep.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "app/WFormMain.h"
#include "app/startup.h"
#include "core/datamodule.h"
#include "core/formregistry.h"
#include "core/loginstate.h"
#include "facilities/gate/gateforms.h"
#include "platform/dataset/schemachecks.h"
#include "platform/grid/datebox.h"
#include "platform/grid/dbgrideh.h"
#include "platform/remote/socketconnection.h"

#include <QDateTimeEdit>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

void RegisterGoodsPicker();

namespace {

const QString Supervisor = u"MG417"_s;

using SchemaChecks::TKind;

// The mark of a column a box names: "table.column" exactly; a column's name
// as every table that holds it marks it.
std::optional<TKind> markOf(const QString &column)
{
    const qsizetype dot = column.indexOf(u'.');
    return dot < 0 ? SchemaChecks::KindOfField(column) : SchemaChecks::KindOf(column.left(dot), column.mid(dot + 1));
}

bool isDate(std::optional<TKind> k)
{
    return k == TKind::Date || k == TKind::Moment;
}

// Whether some table holds a column of that name as a moment (a box that
// names its column without its table may edit that table's: rq is a stock
// document's day and a receipt's moment).
bool momentSomewhere(const QString &column)
{
    if (column.contains(u'.'))
        return false;
    for (const SchemaChecks::TColumn &c : SchemaChecks::Columns())
        if (c.kind == TKind::Moment && c.column.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// What keeps root's date boxes and grids from agreeing with the schema's marks.
QStringList dateFaults(const QWidget *root, const QString &window)
{
    QStringList faults;
    for (const QDateTimeEdit *box : root->findChildren<QDateTimeEdit *>()) {
        const QString name = window + u'/' + (box->objectName().isEmpty() ? u"(date box)"_s : box->objectName());
        if (box->property(DateBox::RangeProperty).toBool())
            continue;
        const QString column = box->property(DateBox::ColumnProperty).toString();
        if (column.isEmpty()) {
            faults << name + u": a date box that says neither its column nor that it is a range"_s;
            continue;
        }
        const std::optional<TKind> mark = markOf(column);
        if (!isDate(mark))
            faults << name + u": edits "_s + column + u", which the schema marks no day or moment"_s;
        else if ((box->displayedSections() & QDateTimeEdit::TimeSections_Mask) && mark != TKind::Moment
                 && !momentSomewhere(column))
            faults << name + u": shows a time, but "_s + column + u" holds days"_s;
    }
    for (const TDBGridEh *grid : root->findChildren<TDBGridEh *>()) {
        for (int c = 0; c < grid->ColumnCount(); ++c) {
            const TColumnEh &col = grid->Column(c);
            if (col.ReadOnly || col.FieldName.isEmpty())
                continue;
            const TColumnKind kind = grid->ColumnKind(c);
            const bool dateCell = kind == TColumnKind::Date || kind == TColumnKind::DateTime;
            if (dateCell && !isDate(SchemaChecks::KindOfField(col.FieldName)))
                faults << window + u"/grid column "_s + col.FieldName
                              + u": a date cell on a column the schema marks no day or moment"_s;
        }
    }
    return faults;
}

const QString Impossible = u"2026-02-30"_s;

// What keeps root's date boxes from showing an older row's impossible date
// as it is stored, and from handing it back unchanged.
QStringList keptFaults(const QWidget *root, const QString &window)
{
    QStringList faults;
    for (QDateTimeEdit *box : root->findChildren<QDateTimeEdit *>()) {
        const QString column = box->property(DateBox::ColumnProperty).toString();
        TTypedInput *input = DateBox::Of(box);
        if (column.isEmpty() || !input)
            continue;
        const QString name = window + u'/' + box->objectName() + u" ("_s + column + u')';
        const QSignalBlocker quiet(box);   // the window's own handlers stay out of it
        const QDateTime before = box->dateTime();
        DateBox::ShowStored(box, Impossible, column);
        QStringList said;
        if (box->findChild<QLineEdit *>()->text() != Impossible)
            said << u"shows “"_s + box->findChild<QLineEdit *>()->text() + u"”"_s;
        if (box->findChild<QLineEdit *>()->palette().color(QPalette::Text) != QColor(Qt::red) || box->findChild<QLineEdit *>()->toolTip().isEmpty())
            said << u"is not marked"_s;
        if (!input->Refusal().isEmpty())
            said << u"refuses a save: "_s + input->Refusal();
        for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &press);
        }
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(box, &out);
        if (!input->Settle() || input->Revert())
            said << u"settles or gives up what was never entered"_s;
        if (DateBox::KeptText(box) != Impossible)
            said << u"hands back “"_s + DateBox::KeptText(box) + u"” after Enter, Esc and leaving"_s;
        if (!box->isReadOnly()) {
            if (!input->Enter(u"2026/02/28"_s) || !DateBox::KeptText(box).isEmpty()
                || box->date() != QDate(2026, 2, 28))
                said << u"does not take a date typed over it"_s;
        }
        DateBox::ShowStored(box, QVariant(), column);
        box->setDateTime(before);
        if (!said.isEmpty())
            faults << name + u": "_s + said.join(u"; "_s);
    }
    return faults;
}

} // namespace

class TestDateMarks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void windows_data();
    void windows();
    void gateWindowsTypedDates();
    void orderDeliveryDateIsADay();

private:
    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
    std::unique_ptr<TMessageRecorder> m_msgs;
    std::unique_ptr<TWFmmain> m_main;
};

void TestDateMarks::initTestCase()
{
    m_prog = std::make_unique<TTestProgram>();
    m_prog->DataModule();
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    PointAtTestServer(*m_prog, m_server->Port());
    fm_data->SetServerCredentials(Supervisor, u"qupel"_s);
    SetTestClerk(Supervisor, u"系统管理员"_s, QDate::currentDate().toString(Qt::ISODate));
    for (const char *kind : {"GetJbrUserName", "GetBuMen"})
        RegisterFakePick(QLatin1String(kind));
    RegisterGoodsPicker();
    UseChineseLocale();
    m_msgs = std::make_unique<TMessageRecorder>();
    m_main = std::make_unique<TWFmmain>();   // registers every window class
    m_main->resize(1100, 800);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
}

void TestDateMarks::cleanupTestCase()
{
    m_main.reset();
    m_msgs.reset();
    if (fm_data && fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
    m_prog.reset();
}

void TestDateMarks::windows_data()
{
    QTest::addColumn<QString>("className");
    QStringList classes = RegisteredFormClasses();
    classes.sort();
    for (const QString &c : classes)
        QTest::newRow(qPrintable(c)) << c;
}

// Every window the program registers, as the supervisor opens it: its date
// boxes against the schema's marks, and shown an older row's impossible date.
void TestDateMarks::windows()
{
    QFETCH(QString, className);
    QStringList faults;
    bool seen = false;
    if (FormClassKind(className) == TFormKind::Modal) {
        WhenModal<QDialog>([&](QDialog *d) {
            seen = true;
            faults = dateFaults(d, className) + keptFaults(d, className);
            d->reject();
        });
        ShowModalForm(className);
    } else {
        QWidget *w = OpenForm(className);
        QCoreApplication::processEvents();
        if (w) {
            seen = true;
            faults = dateFaults(w, className) + keptFaults(w, className);
            if (QMdiSubWindow *frame = FormInstanceFrame(className))
                frame->close();
        }
    }
    m_msgs->Clear();
    if (!seen)
        QSKIP("opens no window here");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

// The gate windows' boxes that take a typed date or moment.
void TestDateMarks::gateWindowsTypedDates()
{
    using namespace GateForms;
    QStringList faults;
    int dates = 0;
    for (const TGateFormConsts *consts :
         {&Pass, &PassPanel, &Vehicles, &Visitors, &Calls, &Trips, &Runs, &Refuels, &Notices, &Samples}) {
        for (const TGateField &f : consts->Fields) {
            if (f.Kind != TGateFieldKind::Date)
                continue;
            ++dates;
            if (!isDate(SchemaChecks::KindOfField(QString::fromUtf8(f.Field))))
                faults << QString::fromUtf8(consts->ClassName) + u'/' + QString::fromUtf8(f.Field);
        }
    }
    QVERIFY(dates > 5);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

// The mark the manufacturing order's 交货日期 lacked, and its 落单日期.
void TestDateMarks::orderDeliveryDateIsADay()
{
    QCOMPARE(SchemaChecks::KindOf(u"M_ShChZhiZao_Main"_s, u"A_RQ1"_s), TKind::Date);
    QCOMPARE(SchemaChecks::KindOf(u"M_ShChZhiZao_Main"_s, u"A_RQ2"_s), TKind::Date);
}

QTEST_MAIN(TestDateMarks)
#include "tst_datemarks.moc"
