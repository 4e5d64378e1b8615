/*
 * Gives a document window its toolbar, menus, state box and browse/edit switching, and leaves the
 * work of each kind to virtual hooks. The window builds its toolbar first; the first show then
 * runs FormShow for rights and formats, and only after that do the lock tips exist. A toolbar
 * click goes through the lambda connected in BuildShell, which runs the slot inside RunAction and
 * adds a follow-up for add, edit and cancel. The zt and zf read from the database become a text in
 * EditStatus; the audit menu is set from that text, and the lock tips and the goods refusal weigh
 * it together with m_editing.
 */
#include "docwindow/docwindowshell.h"

#include "core/answerbox.h"
#include "core/dateboxes.h"
#include "core/docrules.h"
#include "core/goodspick.h"
#include "core/loginstate.h"
#include "core/reportbridge.h"
#include "core/rights.h"
#include "core/systemlog.h"
#include "core/tablehelpers.h"
#include "docwindow/doctoolbar.h"
#include "docwindow/locktips.h"
#include "platform/dataset/dataset.h"
#include "core/datamodule.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/savetoken.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/typedinput.h"
#include "platform/remote/protocol.h"
#include "platform/remote/socketconnection.h"
#include "platform/shell/shell.h"
#include "platform/shell/typedkeys.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QMenu>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

// ============================================================== answers

namespace DocShell {

void ShowSaveRefusal(QWidget *parent, const TSaveResult &result)
{
    switch (result.kind) {
    case TSaveResult::Done:
        return;
    case TSaveResult::Busy:
        Shell::Message(parent, ShellTexts::Busy, ShellTexts::Caption, QMessageBox::Information);
        return;
    case TSaveResult::Refused:
    case TSaveResult::Failed:
        Answer::Say(parent, result, ShellTexts::Failed, ShellTexts::Caption, QMessageBox::Critical);
        return;
    }
}

TSaveResult RunDocStep(const std::function<void()> &step)
{
    // TDbError is caught first so that the failure is made from the error object itself; the
    // second handler has only the text of what(), decoded in the local 8-bit encoding.
    try {
        step();
    } catch (const TDbError &e) {
        return TSaveResult::Failure(e);
    } catch (const std::exception &e) {
        return TSaveResult::Failure(QString::fromLocal8Bit(e.what()));
    }
    return TSaveResult::Ok();
}

} // namespace DocShell

// ============================================================== building

TDocWindowShell::TDocWindowShell(QWidget *parent) : QWidget(parent)
{
    // A key typed into a box or grid the state locks is refused in words.
    Shell::InstallTypingRefusal();
}

TDocWindowShell::~TDocWindowShell() = default;

QVBoxLayout *TDocWindowShell::NewFrame(const char *toolbarOrder, const QString &barName)
{
    // Constructing the layout with this installs it on the window, so the window must not have a
    // layout of its own yet.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    QToolBar *bar = BuildShell(toolbarOrder);
    if (!barName.isEmpty())
        bar->setObjectName(barName);
    layout->addWidget(bar);
    return layout;
}

void TDocWindowShell::ApplyDisplayFormats(TDBGridEh *grid, const QStringList &qty, const QStringList &price,
                                          const QStringList &amount) const
{
    auto format = [grid](const QStringList &fields, const QString &fmt) {
        for (const QString &field : fields) {
            // A field the grid has no column for gives a negative index and is passed over, so one
            // list of fields can serve grids with different columns.
            const int c = grid->ColumnByField(field);
            if (c >= 0 && !fmt.isEmpty())
                grid->SetColumnDisplayFormat(c, fmt);
        }
    };
    format(qty, m_rights.QtyFormat);
    format(price, m_rights.PriceFormat);
    format(amount, m_rights.AmountFormat);
}

QToolBar *TDocWindowShell::BuildShell(const char *toolbarOrder)
{
    using TSlot = void (TDocWindowShell::*)();
    // The row index is the button number less one, so the rows must stay in number order: item 5
    // of the order string reaches buttons[4], the save. A pointer to a virtual slot still calls
    // the derived window's override.
    const struct {
        QToolButton **button;
        const char *caption;
        TSlot slot;
    } buttons[] = {
        {&SpeedButton1, "增加 &A", &TDocWindowShell::SpeedButton1Click},
        {&SpeedButton2, "编辑 &E", &TDocWindowShell::SpeedButton2Click},
        {&SpeedButton3, "作废 &Z", &TDocWindowShell::SpeedButton3Click},
        {&SpeedButton4, "删除 &D", &TDocWindowShell::SpeedButton4Click},
        {&SpeedButton5, "保存 &S", &TDocWindowShell::SaveButtonClicked},
        {&SpeedButton6, "取消 &C", &TDocWindowShell::SpeedButton6Click},
        {&SpeedButton7, "查找 &F", &TDocWindowShell::SpeedButton7Click},
        {&SpeedButton8, "前单 &B", &TDocWindowShell::SpeedButton8Click},
        {&SpeedButton9, "后单 &N", &TDocWindowShell::SpeedButton9Click},
        {&SpeedButton10, "审核", &TDocWindowShell::SpeedButton10Click},
        {&SpeedButton11, "打印 &P", &TDocWindowShell::SpeedButton11Click},
        {&SpeedButton12, "退出 &Q", &TDocWindowShell::SpeedButton12Click},
        {&SpeedButton13, "增行 &+", &TDocWindowShell::SpeedButton13Click},
        {&SpeedButton14, "减行 &-", &TDocWindowShell::SpeedButton14Click},
        {&SpeedButton15, "刷新 &R", &TDocWindowShell::SpeedButton15Click},
    };
    QToolBar *bar = DocToolbar::NewToolBar(this);
    // Items are separated by blanks and empty parts are dropped, so "1 2 | 12" gives the four
    // items 1, 2, | and 12, however many blanks stand between them.
    const QStringList order = QString::fromLatin1(toolbarOrder).split(u' ', Qt::SkipEmptyParts);
    for (const QString &item : order) {
        if (item == u"|"_s) {
            bar->addSeparator();
            continue;
        }
        const int n = item.toInt();
        // toInt gives 0 for text that is no number, so this one range check covers a mistyped item
        // as well as a number outside the table.
        Q_ASSERT_X(n >= 1 && n <= 15, "TDocWindowShell::BuildShell", qPrintable(item));
        const auto &b = buttons[n - 1];
        *b.button = DocToolbar::AddButton(bar, u"SpeedButton"_s + item, QString::fromUtf8(b.caption));
        // The table ends with this method while the connection lives on, so the lambda keeps
        // copies of the slot and the number and no reference to b.
        connect(*b.button, &QToolButton::clicked, this, [this, slot = b.slot, n] {
            // The cancel looks for a lost save before anything else. When that settles the click,
            // neither the window's own cancel nor TakeStoredDoc runs, and what the window shows
            // then stays.
            if (n == 6 && CancelOfLostSave())
                return;
            // 编辑, 作废, 删除 and the save of an edit: a shown document another
            // user deleted since is said as that before the window's own checks
            // (a save that reads the mark in its own transaction finds it there).
            const bool onShown = (n >= 2 && n <= 4) || (n == 5 && m_editingShown && !SaveReadsMark());
            RunAction([this, slot, onShown, n] {
                // A save waits as a write throughout, its look at the shown document first too.
                const TWriteWaits writes(n == 5 && fm_data ? &fm_data->ADOMain : nullptr);
                // The look stands inside RunAction because ShownDocGone can throw TDbError, which
                // is then reported like an error of the slot. A save looks only when the edit
                // began on a shown document: a document being added has no stored row to find.
                if (onShown && ShownDocGone())
                    return;
                (this->*slot)();
            });
            // The follow-ups run once RunAction has returned, also after a slot that turned the
            // click down, so this point can be reached with m_editing still false.
            if (n == 1)
                AddBegun();
            if (n == 2)
                EditBegun();
            if (n == 6)
                TakeStoredDoc();
        });
    }
    // The edit state enables and disables buttons 1 to 14 without testing for null, so an order
    // string must name each of them. Only SpeedButton15 may stay null.
    Q_ASSERT_X(SpeedButton1 && SpeedButton2 && SpeedButton3 && SpeedButton4 && SpeedButton5 && SpeedButton6
                   && SpeedButton7 && SpeedButton8 && SpeedButton9 && SpeedButton10 && SpeedButton11
                   && SpeedButton12 && SpeedButton13 && SpeedButton14,
               "TDocWindowShell::BuildShell", toolbarOrder);
    // ApplyEditState leaves this button out of its fixed list because it may not exist; as a
    // browse control it is still disabled during an edit.
    if (SpeedButton15)   // the refresh button browses
        m_browseControls << SpeedButton15;

    // Menu entries run through RunAction like the toolbar buttons, so a database error leaving
    // their slot is reported the same way.
    auto item = [this](QMenu *menu, const QString &caption, TSlot slot) {
        return menu->addAction(caption, this, [this, slot] { RunAction([this, slot] { (this->*slot)(); }); });
    };
    PopupMenu2 = new QMenu(this);
    ShenHeYes = item(PopupMenu2, u"审  核 &Y"_s, &TDocWindowShell::ShenHeYesClick);
    ShenHeNo = item(PopupMenu2, u"反审核 &N"_s, &TDocWindowShell::ShenHeNoClick);
    PopupMenu3 = new QMenu(this);
    NPrA = item(PopupMenu3, u"&A 打印预览(有单价金额) "_s, &TDocWindowShell::NPrAClick);
    NPrB = item(PopupMenu3, u"&B 打印预览(无单价金额) "_s, &TDocWindowShell::NPrBClick);
    NPrC = item(PopupMenu3, u"&C 直接打印(无预览)"_s, &TDocWindowShell::NPrCClick);
    NPrD = item(PopupMenu3, u"&D 打印报表设计"_s, &TDocWindowShell::NPrDClick);
    // The audit menu waits for the first document.
    ShenHeYes->setEnabled(false);
    ShenHeNo->setEnabled(false);

    EditStatus = new QLineEdit(this);
    EditStatus->setObjectName(u"EditStatus"_s);
    EditStatus->setReadOnly(true);
    // It only shows: keys never land in it, and it says so.
    EditStatus->setFocusPolicy(Qt::NoFocus);
    EditStatus->setToolTip(ShellTexts::StatusTip);
    // On cream in every state, set apart from the boxes a clerk fills.
    QPalette cream = EditStatus->palette();
    // Qt takes the colours of an inactive or disabled widget from their own palette groups, so
    // setting only the active one would lose the cream when the window loses focus.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        cream.setColor(g, QPalette::Base, ShellTexts::StatusGround);
    EditStatus->setPalette(cream);
    return bar;
}

// ============================================================== showing and closing

void TDocWindowShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it becomes visible again. The flag is set before
    // FormShow so that a second event arriving while FormShow runs does not start the loads over.
    if (!m_shown) {
        m_shown = true;
        // Called from the first show and not from the constructor, where a virtual call would not
        // reach the derived window's FormShow or FunctionId.
        FormShow();
        // From now on the boxes the state locks say why (the window is built).
        m_lockTips = new TLockTips(this, [this] { return LockReason(); });
        // FormShow has already asked for the tips through ReadFormRights, but m_lockTips was still
        // null and nothing happened. This call makes up for it with the rights now known.
        m_lockTips->Apply();
        // Whatever shows another state (a document shown, audited, voided) gives the tips its words.
        if (EditStatus)
            connect(EditStatus, &QLineEdit::textChanged, this, &TDocWindowShell::SayWhyLocked);
    }
}

QString TDocWindowShell::LockReason() const
{
    // The state is weighed before m_editing, so an audited or void document gives its reason even
    // if the window is in the edit state. A missing state box counts as an empty text.
    const QString state = EditStatus ? EditStatus->text().trimmed() : QString();
    if (state == ShellTexts::StatusVoid)
        return ShellTexts::VoidTip;
    if (state == ShellTexts::StatusAudited || state == ShellTexts::StatusReleased)
        return ShellTexts::AuditedTip;
    if (m_editing)
        return {};
    // With no document shown the next step would be an add, so the Add right picks the tip; with
    // one shown it is the Edit right. A user with Add but not Edit is thus invited to add in an
    // empty window and told to view only on a document.
    if (DocNo().isEmpty())
        return RightRefuses(m_rights.Add) ? ShellTexts::BrowseNoAddTip : ShellTexts::BrowseEmptyTip;
    return RightRefuses(m_rights.Edit) ? ShellTexts::BrowseNoEditTip : ShellTexts::BrowseTip;
}

void TDocWindowShell::SayWhyLocked()
{
    // Null until the first show, so the edit state and the rights may be set while the window is
    // still being built.
    if (m_lockTips)
        m_lockTips->Apply();
}

void TDocWindowShell::closeEvent(QCloseEvent *event)
{
    // Whoever closes the window has asked about unsaved input (closeguard.h).
    if (!m_closed) {
        // Set before FormClose, so that a further close event, even one raised from within it,
        // does not run the closing work twice.
        m_closed = true;
        FormClose();
    }
    event->accept();
}

void TDocWindowShell::FormShow()
{
    m_openTime = LogMoment();
    GetDisplayRights(m_rights.PriceFormat, m_rights.AmountFormat, m_rights.QtyFormat, m_rights.JJ, m_rights.JE,
                     m_rights.PRP, m_rights.EXE);
    GetLoginUser(m_rights.UserName, m_rights.UserCode, m_rights.LoginDate);
    ReadFormRights();
}

bool TDocWindowShell::SaveUnsavedInput()
{
    // The save slot returns nothing, so its success is read from the edit state: a save that was
    // refused leaves m_editing true, and the answer is false.
    SpeedButton5Click();
    return !m_editing;
}

void TDocWindowShell::DiscardUnsavedInput()
{
    if (m_editing)
        SpeedButton6Click();
}

void TDocWindowShell::SpeedButton12Click()
{
    // Goes through the close guard and not straight to close(), because closeEvent accepts without
    // asking about unsaved input.
    CloseFormWindow(this);
}

// ============================================================== browsing

// The browse list's cursor on the shown document, when the list holds it:
// browsing continues from what the window shows, also after the list was
// reloaded by a save (which leaves it on the newest document).
static void placeOnShownDoc(TDataSet *list, const QString &key, const QString &no)
{
    if (no.isEmpty() || !list->Active() || list->IsEmpty() || !list->HasField(key))
        return;
    // Besides saving the scan, this keeps the cursor where it is when several rows carry the same
    // number; the loop below would move it to the first of them.
    if (list->RecNo() >= 0 && list->AsString(key).trimmed() == no)
        return;
    // Rows are read by index without moving the cursor. If the number is not in the list, the
    // cursor stays where it was and the next step counts from there.
    for (int r = 0; r < list->RecordCount(); ++r) {
        if (list->Value(r, key).toString().trimmed() == no) {
            list->SetRecNo(r);
            return;
        }
    }
}

void TDocWindowShell::SpeedButton8Click()
{
    TDataSet *list = BrowseDataSet();
    if (!list)
        return;
    placeOnShownDoc(list, DocKeyField(), DocNo());
    // In a list running 105, 104, 103 with 104 shown, Next reaches the older 103. In a list in row
    // order the previous document lies one row back, so Prior is used.
    if (BrowsesRowOrder())
        list->Prior();
    else
        list->Next();
    ShowListedDoc();
}

void TDocWindowShell::SpeedButton9Click()
{
    TDataSet *list = BrowseDataSet();
    if (!list)
        return;
    placeOnShownDoc(list, DocKeyField(), DocNo());
    if (BrowsesRowOrder())
        list->Next();
    else
        list->Prior();
    ShowListedDoc();
}

void TDocWindowShell::ReloadShownDoc()
{
    TDataSet *list = BrowseDataSet();
    const QString no = DocNo();
    if (!list || no.isEmpty())
        return;
    placeOnShownDoc(list, DocKeyField(), no);
    // placeOnShownDoc does not say whether it found the number, so the row is compared again.
    // Without this check a document missing from the list would be replaced on screen by whichever
    // one the cursor happens to be on.
    if (list->Active() && !list->IsEmpty() && list->RecNo() >= 0 && list->AsString(DocKeyField()).trimmed() == no)
        ShowListedDoc();
}

// ============================================================== state

void TDocWindowShell::ReadDocState(QString &zt, QString &zf) const
{
    // Cleared first so that a window without a number hands back two empty texts, which showState
    // takes for no document.
    zt.clear();
    zf.clear();
    const QString no = DocNo();
    if (!no.isEmpty())
        GetDocState(u"zt"_s, u"zf"_s, DocTable(), DocKeyField(), no, zt, zf);
}

bool TDocWindowShell::ShowDocStatus()
{
    if (RegisterMode() || ShowOwnDocStatus())   // register mode: no state box; or the window's own
        return true;
    QString zt, zf;
    // The state read takes a failure for 'N' (a document that cannot be read
    // is no audited one); the database not reached is no state at all: it is
    // said, and the box keeps the state it showed.
    if (!ReadReached([&] { ReadDocState(zt, zf); }))
        return false;
    showState(zt, zf);
    return true;
}

bool TDocWindowShell::ShowCheckedStatus()
{
    // Without a maker column CheckedDoc holds the mark alone, so the state needs its own read.
    if (MakerField().isEmpty())
        return ShowDocStatus();
    if (RegisterMode() || ShowOwnDocStatus())
        return true;
    QString zt, zf;
    // As ReadDocState: a failure reads as 'N', the database not reached is said.
    const bool reached = ReadReached([&] {
        // Leaves zt and zf empty, and showState then clears the box.
        if (DocNo().isEmpty())
            return;
        // The exception must end here: ReadReached compares the connection's count after the read
        // returns, and an error passing through would skip that comparison. If the database was
        // not reached, the two N values are dropped below and the box keeps its text.
        try {
            const TShownDoc &doc = CheckedDoc();
            zt = doc.zt;
            zf = doc.zf;
        } catch (...) {
            zt = zf = u"N"_s;
        }
    });
    if (!reached)
        return false;
    showState(zt, zf);
    return true;
}

void TDocWindowShell::showState(const QString &zt, const QString &zf)
{
    QPalette pal = EditStatus->palette();
    // Starts from the window's own text colour, since the box may still carry the red or magenta
    // of the state shown before.
    pal.setColor(QPalette::Text, palette().color(QPalette::Text));
    // Void outranks audited: zf Y with zt Y shows the void text. Beyond that, a zt other than N
    // counts as audited.
    if (zf.trimmed() == u"Y"_s) {
        EditStatus->setText(ShellTexts::StatusVoid);
        pal.setColor(QPalette::Text, Qt::red);
    } else if (zt.trimmed() != u"N"_s) {
        EditStatus->setText(ShellTexts::StatusAudited);
    } else {
        EditStatus->setText(ShellTexts::StatusUnaudited);
        pal.setColor(QPalette::Text, Qt::magenta);
    }
    // An empty zt is not N, so the chain above has just set the audited text for it; this undoes
    // that. The box is cleared even when zf says Y.
    if (zt.trimmed().isEmpty()) {   // no document
        EditStatus->clear();
        pal.setColor(QPalette::Text, palette().color(QPalette::Text));
    }
    EditStatus->setPalette(pal);
    // A line edit sends no textChanged when the text stays the same, yet the document or the edit
    // state behind the tips may differ, so they are refreshed here as well.
    SayWhyLocked();
}

void TDocWindowShell::UpdateAuditMenu()
{
    if (RegisterMode())   // register mode: no audit menu of the shell's
        return;
    // The menu is set from the text in the box and not from the database, so the box must be
    // brought up to date first. A text other than the three below, such as the empty one, leaves
    // both entries as they were.
    m_statusText = EditStatus->text().trimmed();
    if (m_statusText == ShellTexts::StatusAudited) {
        ShenHeYes->setEnabled(false);
        ShenHeNo->setEnabled(true);
    } else if (m_statusText == ShellTexts::StatusUnaudited) {
        ShenHeYes->setEnabled(true);
        ShenHeNo->setEnabled(false);
    } else if (m_statusText == ShellTexts::StatusVoid) {
        ShenHeYes->setEnabled(false);
        ShenHeNo->setEnabled(false);
    }
}

void TDocWindowShell::ToggleEditMode()
{
    SetEditing(!m_editing);
}

void TDocWindowShell::SetEditing(bool on)
{
    // Set first, because ApplyEditState and LockReason both read it.
    m_editing = on;
    // Out of the edit (取消, or saved): no box keeps a text it did not take, nor its mark.
    if (!on)
        TypedInput::RevertAll(this);
    ApplyEditState();
    SayWhyLocked();
}

void TDocWindowShell::ApplyEditState()
{
    const bool e = m_editing;
    // Compares with the edit state the sources were noted in, so calling this again during the
    // same edit keeps them. Going from browse to edit or back changes the value and empties the
    // list.
    if (m_takenWhileEditing != e) {   // a new edit state: nothing taken in it yet
        m_takenWhileEditing = e;
        m_taken.clear();
    }
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton7, SpeedButton8,
                           SpeedButton9, SpeedButton10, SpeedButton11, SpeedButton12})
        b->setEnabled(!e);
    for (QToolButton *b : {SpeedButton5, SpeedButton6, SpeedButton13, SpeedButton14})
        b->setEnabled(e);
    // as_const keeps the loop from detaching the implicitly shared vector, which would copy it.
    for (QWidget *w : std::as_const(m_browseControls))
        w->setEnabled(!e);
    for (QWidget *w : std::as_const(m_editControls))
        w->setEnabled(e);
}

// ============================================================== menus and prints

void TDocWindowShell::SpeedButton10Click()
{
    // The rights are read before the test below, so that the test uses the fresh flag.
    if (ReadsAtMenuClick())
        ReadFormRights();
    if (RefusedRight(m_rights.Audit))
        return;
    // The state is read only for a user who passed the right. ShowDocStatus has to come first,
    // because UpdateAuditMenu works from the text it leaves in the box.
    if (ReadsAtMenuClick()) {
        ShowDocStatus();
        UpdateAuditMenu();
    }
    DocToolbar::PopupBelow(PopupMenu2, SpeedButton10);
}

void TDocWindowShell::SpeedButton11Click()
{
    if (ReadsAtMenuClick())
        ReadFormRights();
    if (!RefusedRight(m_rights.Print))
        DocToolbar::PopupBelow(PopupMenu3, SpeedButton11);
}

void TDocWindowShell::NPrBClick()
{
    RunPrint(UnpricedTemplateName(FunctionId()), false);
}

bool TDocWindowShell::PrintDirect(const QString &templateName, const QList<QAbstractItemModel *> &sets,
                                  const QStringList &names, const QStringList &extra, bool printDialog,
                                  const QString &caption)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString info;
    bool printed = false;
    // Whatever the report throws counts as a failed print, so the override cursor set above is
    // taken off again on that path too. Qt stacks these cursors, and each one set needs its own
    // restore.
    try {
        printed = PrintReportFile(templateName, sets, names, extra, printDialog, false, info, this);
    } catch (...) {
        printed = false;
    }
    // Restored before the message, which would otherwise stand under the wait cursor until it is
    // closed.
    QApplication::restoreOverrideCursor();
    Shell::Message(this, printed ? ShellTexts::Printed : ShellTexts::PrintFailed, caption, QMessageBox::NoIcon);
    return printed;
}

void TDocWindowShell::NPrDClick()
{
    // UserCode comes from the login read and Supervisor from the form rights. The comparison is
    // exact, case included, so a code that differs only in case is refused.
    if (m_rights.UserCode != m_rights.Supervisor) {
        Shell::Message(this, ShellTexts::NoRight, ShellTexts::Caption, QMessageBox::Critical);
        return;
    }
    RunPrint(PricedTemplateName(FunctionId()), true);
}

// ============================================================== lines

QString TDocWindowShell::GoodsLineRefusal() const
{
    if (m_editing)
        return {};
    // The texts are tried only outside an edit, so an open edit takes goods whatever the box says.
    // An unaudited, released or empty state falls through to the last sentence, which asks for an
    // add or edit.
    const QString status = EditStatus ? EditStatus->text().trimmed() : QString();
    if (status == ShellTexts::StatusAudited)
        return u"此单已审核，不能增加货品。"_s;
    if (status == ShellTexts::StatusVoid)
        return u"此单已作废，不能增加货品。"_s;
    return u"单据不在新增或编辑状态，不能增加货品。请先按“增加”或“编辑”。"_s;
}

void TDocWindowShell::SpeedButton13Click()
{
    GoodsPick::OpenGoodsPicker(this);
}

// ============================================================== helpers

bool TDocWindowShell::RefusedRight(const QString &flag)
{
    if (!RightRefuses(flag))
        return false;
    Shell::Message(this, NoRightWords(), ShellTexts::Caption, QMessageBox::Critical);
    return true;
}

void TDocWindowShell::ShowFailure(const QString &cause)
{
    if (m_afterDone)
        return;
    Shell::MessageWithDetails(this, ShellTexts::Failed, ShellTexts::Caption, QMessageBox::Critical, cause);
}

void TDocWindowShell::ShowFailure(const TDbError &error)
{
    if (m_afterDone)
        return;
    Answer::SayFailure(this, error, ShellTexts::Failed, ShellTexts::Caption, QMessageBox::Critical);
}

bool TDocWindowShell::ReadReached(const std::function<void()> &read)
{
    // The read helpers swallow their errors, so a database that was not reached shows only in the
    // connection's counter: 4 before the read and 5 after it means the value read cannot be relied
    // on.
    const quint64 unreached = fm_data ? fm_data->ADOMain.UnreachedCount() : 0;
    // Counted before the read, so that a message shown during it can be told apart from earlier
    // ones.
    const quint64 boxes = Shell::BoxesShown();
    read();
    // With no data module there is no counter to compare, and the read counts as having reached
    // its source.
    if (!fm_data || fm_data->ADOMain.UnreachedCount() == unreached)
        return true;
    // Said once: a read that already said what it could not reach (the
    // server or the database) shows no second box.
    if (!Answer::TClickScope::SaidUnreached() && Shell::BoxesShown() == boxes) {
        // What the running click found out of reach is named first; only when it noted nothing
        // does the connection's last failure decide the words.
        const TUnreached found = Answer::TClickScope::FoundUnreached();
        ShowFailure(TDbError::Unreachable(found == TUnreached::None ? fm_data->ADOMain.LastUnreached() : found,
                                          QStringLiteral("没有读到数据库中的内容")));
    }
    // The answer is false whether or not a box was shown here; only the message is held back when
    // the user has already been told.
    return false;
}

bool TDocWindowShell::Guarded(const std::function<void()> &step)
{
    const TSaveResult result = DocShell::RunDocStep(step);
    // Only the message is dropped during the follow-up of a done action. The caller still gets the
    // result and can stop on a failed step.
    if (!m_afterDone)
        DocShell::ShowSaveRefusal(this, result);
    return bool(result);
}

// ============================================================== a window's own toolbar and words

QToolButton *TDocWindowShell::ToolButton(int n) const
{
    // The array is filled with the current pointers at each call, so a button that was not built
    // gives null just as a number outside 1 to 15 does.
    QToolButton *const buttons[] = {SpeedButton1,  SpeedButton2,  SpeedButton3,  SpeedButton4,  SpeedButton5,
                                    SpeedButton6,  SpeedButton7,  SpeedButton8,  SpeedButton9,  SpeedButton10,
                                    SpeedButton11, SpeedButton12, SpeedButton13, SpeedButton14, SpeedButton15};
    return n >= 1 && n <= 15 ? buttons[n - 1] : nullptr;
}

void TDocWindowShell::SetToolCaptions(std::initializer_list<std::pair<int, const char *>> captions)
{
    // A number without a button is passed over, so a caption for 15 does no harm in a window that
    // has no refresh button.
    for (const auto &[n, caption] : captions)
        if (QToolButton *b = ToolButton(n))
            b->setText(QString::fromUtf8(caption));
}

// The toolbar action that holds a button, and the bar.
static QAction *toolAction(QToolButton *button, QToolBar **bar)
{
    *bar = button ? qobject_cast<QToolBar *>(button->parentWidget()) : nullptr;
    // Reached for a null button and for one whose parent is no toolbar; bar is null in both cases.
    if (!*bar)
        return nullptr;
    // A toolbar wraps each added widget in an action of its own, and its order and visibility go
    // by those actions, so the button has to be traced back to its action.
    for (QAction *a : (*bar)->actions())
        if ((*bar)->widgetForAction(a) == button)
            return a;
    return nullptr;
}

void TDocWindowShell::HideToolButton(QToolButton *button)
{
    QToolBar *bar = nullptr;
    // Hidden through the action because the toolbar shows its widgets by their actions; hiding the
    // button itself would not last. A button in no toolbar is left alone.
    if (QAction *a = toolAction(button, &bar))
        a->setVisible(false);
}

QToolButton *TDocWindowShell::InsertToolButton(QToolButton *after, const QString &name, const QString &caption)
{
    QToolBar *bar = nullptr;
    QAction *at = toolAction(after, &bar);
    // The button given as after must already sit in a toolbar, since both the bar and the position
    // are taken from it.
    Q_ASSERT_X(at, "TDocWindowShell::InsertToolButton", qPrintable(name));
    const QList<QAction *> actions = bar->actions();
    const qsizetype i = actions.indexOf(at);
    // Made here and not with DocToolbar::AddButton, which would append it at the end of the bar.
    auto *b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(caption);
    b->setAutoRaise(true);
    // insertWidget places the button before the action it is given, so the action following after
    // is passed. With actions A, B, C and after on A, i is 0 and the button goes before B; after C
    // there is no following action, and it is appended.
    if (i + 1 < actions.size())
        bar->insertWidget(actions.at(i + 1), b);
    else
        bar->addWidget(b);
    return b;
}

void TDocWindowShell::ReadFormRights()
{
    GetFormRights(FunctionId(), m_rights.Add, m_rights.Edit, m_rights.Void, m_rights.Delete, m_rights.Audit,
                  m_rights.Print, m_rights.Supervisor);
    // The tips invite only what the rights read now allow.
    SayWhyLocked();
    SayRightTips();
}
