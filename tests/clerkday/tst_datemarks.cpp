// The schema's marks of the columns that hold a day or a moment (-- @date,
// -- @moment in db/*.sql) against what the program registers as edited or
// read as a date: every date box of every window the program registers (each
// says what it edits: DateBox::ColumnProperty, or that it edits no column),
// every editable date column of their grids, and the gate windows' typed
// dates. A box bound to a column the schema does not mark (the manufacturing
// order's 交货日期 is a day) fails, as does a box that shows a time on a
// column that holds days. The server methods' own date fields are compared
// in tst_saveinput.
//
// The converse: a column the schema marks as a day or a moment is edited only
// by a date box, a date cell of a grid or a header box of typed dates
// (THeaderForm::ShowsDates); a text box, a memo, an editable list or a text
// cell on such a column fails.
//
// Each window is looked at as the supervisor opens it, then driven as a
// clerk drives it: its find opened, a new entry begun (edit mode) and each
// "..." button of the entry pressed; every dialog that opens on the way (a
// find, a goods dialog, a pick list) is looked at the same way and closed.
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
#include "docwindow/headerform.h"
#include "facilities/gate/gateforms.h"
#include "platform/dataset/schemachecks.h"
#include "platform/grid/datebox.h"
#include "platform/grid/dbgrideh.h"
#include "platform/remote/socketconnection.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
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

// The column a control that is no date box edits: the field a header form
// registered it under, or the column its name carries after the header
// forms' prefixes (DBEdit_<column>, Edit_<column>); empty when it says none.
QString editedColumn(const QWidget *control)
{
    const QString field = control->property(THeaderForm::FieldProperty).toString();
    if (!field.isEmpty())
        return field;
    const QString name = control->objectName();
    for (const QString &prefix : {u"DBEdit_"_s, u"Edit_"_s})
        if (name.startsWith(prefix) && name.size() > prefix.size())
            return name.mid(prefix.size());
    return {};
}

// Whether a control takes typing: enabled and not read-only (on whichever
// tab or panel it stands, shown now or not).
bool typedInto(const QWidget *control)
{
    if (!control->isEnabled())
        return false;
    if (auto *e = qobject_cast<const QLineEdit *>(control))
        return !e->isReadOnly();
    if (auto *e = qobject_cast<const QPlainTextEdit *>(control))
        return !e->isReadOnly();
    if (auto *e = qobject_cast<const QTextEdit *>(control))
        return !e->isReadOnly();
    if (auto *c = qobject_cast<const QComboBox *>(control))
        return c->isEditable();
    return false;
}

// What edits a column marked as a day or a moment other than a date box, a
// date cell or a header box of typed dates, one line each.
QStringList converseFaults(const QWidget *root, const QString &window)
{
    QStringList faults;
    for (const QWidget *control : root->findChildren<QWidget *>()) {
        if (qobject_cast<const QDateTimeEdit *>(control) || qobject_cast<const QAbstractSpinBox *>(control->parentWidget())
            || qobject_cast<const QComboBox *>(control->parentWidget()))
            continue;   // a date box, or the text field of a box
        if (!qobject_cast<const QLineEdit *>(control) && !qobject_cast<const QPlainTextEdit *>(control)
            && !qobject_cast<const QTextEdit *>(control) && !qobject_cast<const QComboBox *>(control))
            continue;
        const QString column = editedColumn(control);
        if (column.isEmpty() || !isDate(markOf(column)) || !typedInto(control))
            continue;
        if (qobject_cast<const QLineEdit *>(control) && control->property(THeaderForm::TypedDatesProperty).toBool())
            continue;
        faults << window + u'/' + control->objectName() + u": edits "_s + column
                      + u", which the schema marks a day or a moment, as a text"_s;
    }
    for (const TDBGridEh *grid : root->findChildren<TDBGridEh *>()) {
        if (!grid->Editing())
            continue;   // a list: its cells are never typed into
        for (int c = 0; c < grid->ColumnCount(); ++c) {
            const TColumnEh &col = grid->Column(c);
            if (col.ReadOnly || col.FieldName.isEmpty() || !isDate(SchemaChecks::KindOfField(col.FieldName)))
                continue;
            const TColumnKind kind = grid->ColumnKind(c);
            if (kind != TColumnKind::Date && kind != TColumnKind::DateTime)
                faults << window + u"/grid column "_s + col.FieldName
                              + u": the schema marks it a day or a moment, but its cell is no date cell"_s;
        }
    }
    return faults;
}

QStringList keptFaults(const QWidget *root, const QString &window);

// Everything this suite finds in root.
QStringList allFaults(QWidget *root, const QString &window)
{
    return dateFaults(root, window) + converseFaults(root, window) + keptFaults(root, window);
}

// A button's or an action's caption as the clerk reads it: no accelerator, no spaces.
QString plainCaption(QString text)
{
    text.remove(QRegularExpression(u"&\\w"_s));
    text.remove(u'&');
    text.remove(u' ');
    return text;
}

// Drives a window as a clerk does and looks at what it shows on the way:
// every dialog that opens while it is driven (modal or not) is looked at and
// closed; the window itself after each step.
class TDriver {
public:
    TDriver(QWidget *window, const QString &name) : m_window(window), m_name(name)
    {
        m_skip << window;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                m_skip << w;
        QObject::connect(&m_modal, &QTimer::timeout, [this] { lookAtModal(); });
        m_modal.start(20);
    }
    ~TDriver() { m_modal.stop(); }

    QStringList Faults() const
    {
        QStringList f = m_faults;
        f.removeDuplicates();
        return f;
    }

    // The window as it stands.
    void Look()
    {
        if (m_window)
            m_faults << allFaults(m_window, m_name);
    }

    // Presses the first shown, enabled button or action of the window whose
    // caption is one of captions; false when there is none.
    bool Press(const QStringList &captions)
    {
        if (!m_window)
            return false;
        for (QAction *a : m_window->findChildren<QAction *>()) {
            if (!a->isEnabled() || !a->isVisible() || a->menu() || !captions.contains(plainCaption(a->text())))
                continue;
            bool shown = false;
            for (QObject *o : a->associatedObjects())
                if (auto *w = qobject_cast<QWidget *>(o); w && w->isVisibleTo(m_window))
                    shown = true;
            if (!shown)
                continue;
            a->trigger();
            settle();
            return true;
        }
        for (QAbstractButton *b : m_window->findChildren<QAbstractButton *>()) {
            if (auto *t = qobject_cast<QToolButton *>(b); t && t->defaultAction())
                continue;
            if (b->isEnabled() && b->isVisibleTo(m_window) && captions.contains(plainCaption(b->text()))) {
                b->click();
                settle();
                return true;
            }
        }
        return false;
    }

    // Presses each shown, enabled "..." button of the window.
    void PressPicks()
    {
        if (!m_window)
            return;
        QList<QPointer<QAbstractButton>> picks;
        for (QAbstractButton *b : m_window->findChildren<QAbstractButton *>())
            if (b->text() == u"..."_s)
                picks << b;
        for (const QPointer<QAbstractButton> &b : picks) {
            if (b && b->isEnabled() && b->isVisibleTo(m_window)) {
                b->click();
                settle();
            }
        }
    }

    int Dialogs() const { return m_dialogs; }
    // Whether the window took a new entry (a "取消" of it stood enabled).
    bool InEntry()
    {
        if (!m_window)
            return false;
        for (QAction *a : m_window->findChildren<QAction *>())
            if (a->isEnabled() && plainCaption(a->text()) == u"取消"_s)
                return true;
        for (QAbstractButton *b : m_window->findChildren<QAbstractButton *>())
            if (b->isEnabled() && b->isVisibleTo(m_window) && plainCaption(b->text()) == u"取消"_s)
                return true;
        return false;
    }

private:
    // What was there before the drive (a dialog looked at is closed, and its
    // place may be taken by the next one's).
    bool skipped(QWidget *w) const
    {
        for (const QPointer<QWidget> &s : m_skip)
            if (s == w)
                return true;
        return false;
    }

    void lookAt(QDialog *d)
    {
        ++m_dialogs;
        m_faults << allFaults(d, m_name + u" › "_s + (d->windowTitle().isEmpty() ? d->objectName() : d->windowTitle()));
    }

    void lookAtModal()
    {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d || qobject_cast<QMessageBox *>(d) || skipped(d))
            return;
        lookAt(d);
        d->reject();
    }

    // The dialogs shown beside the window (a find left open) looked at and closed.
    void settle()
    {
        QCoreApplication::processEvents();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QDialog *>(w);
            if (!d || !d->isVisible() || qobject_cast<QMessageBox *>(d) || skipped(d))
                continue;
            lookAt(d);
            d->reject();
        }
        QCoreApplication::processEvents();
    }

    QPointer<QWidget> m_window;
    QString m_name;
    QList<QPointer<QWidget>> m_skip;
    QTimer m_modal;
    QStringList m_faults;
    int m_dialogs = 0;
};

// How far the windows were driven: the entries begun, the dialogs looked at.
struct TDriven {
    int entries = 0;
    int dialogs = 0;
    QStringList entered;
};
TDriven driven;

// Looks at window as it opens, after its find, and in a new entry with each
// of its picks pressed; the entry then given up.
QStringList drive(QWidget *window, const QString &name)
{
    TDriver driver(window, name);
    driver.Look();
    driver.Press({u"查找"_s});
    if (driver.Press({u"增加"_s, u"新增"_s, u"贵宾进入"_s})) {
        if (driver.InEntry()) {
            ++driven.entries;
            driven.entered << name;
        }
        driver.Look();
        driver.PressPicks();
        driver.Look();
        driver.Press({u"取消"_s});
    }
    driven.dialogs += driver.Dialogs();
    return driver.Faults();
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
    void windowsWereDriven();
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

// Every window the program registers, as the supervisor opens it and drives
// it (its find, a new entry and its picks, the dialogs they open): its date
// boxes against the schema's marks and the marked columns against what edits
// them, and the boxes shown an older row's impossible date.
void TestDateMarks::windows()
{
    QFETCH(QString, className);
    QStringList faults;
    bool seen = false;
    if (FormClassKind(className) == TFormKind::Modal) {
        WhenModal<QDialog>([&](QDialog *d) {
            seen = true;
            faults = drive(d, className);
            d->reject();
        });
        ShowModalForm(className);
    } else {
        QWidget *w = OpenForm(className);
        QCoreApplication::processEvents();
        if (w) {
            seen = true;
            faults = drive(w, className);
            if (QMdiSubWindow *frame = FormInstanceFrame(className))
                frame->close();
        }
    }
    m_msgs->Clear();
    if (!seen)
        QSKIP("opens no window here");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

// The drive reached the windows' entries and dialogs: the document windows
// of every family took a new entry, and dialogs opened on the way.
void TestDateMarks::windowsWereDriven()
{
    qInfo("%d entries begun, %d dialogs looked at", driven.entries, driven.dialogs);
    for (const char *c : {"TW_PO", "TW_QG", "TM_ZhiZDan", "Twdj_ruku", "TW_SShe_SDian", "TH_dj_lr", "TB_FXTiao"})
        QVERIFY2(driven.entered.contains(QLatin1String(c)), c);
    QVERIFY(driven.dialogs > 5);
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
