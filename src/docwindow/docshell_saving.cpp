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

// ============================================================== saving

void TDocWindowShell::SaveButtonClicked()
{
    // A date box holding a text that is no date is named before the window's own checks.
    if (!DateBoxes::RefuseSave(this))
        SpeedButton5Click();
}

TSaveResult TDocWindowShell::PostDoc()
{
    if (DateBoxes::RefuseSave(this))
        return TSaveResult::Refuse();
    const bool adding = !m_editingShown;
    if (m_saveUnknown) {
        // The last save went without its answer: stored, it is shown as saved.
        switch (adding ? FindLostAdd() : FindLostEdit()) {
        case TLostSave::Stored: return TSaveResult::Ok(DocNo());
        case TLostSave::Unknown: return TSaveResult::Refuse();   // said; still editing
        case TLostSave::NotStored: break;                       // saved once now
        }
    }
    if (!ReadyToPost())
        return TSaveResult::Refuse();
    if (adding && m_saveToken.isEmpty())
        m_saveToken = SaveToken::Draw();
    TSaveResult result;
    {
        // The add's token goes with its save: the save writes it with the document.
        const QString token = adding ? m_saveToken : QString();
        std::optional<SaveToken::TScope> local;
        if (fm_data)
            local.emplace(fm_data->ADOMain, token, m_rights.UserCode);
        if (fm_data && fm_data->Socket)
            fm_data->Socket->SetSaveToken(token);
        struct TClear {
            ~TClear()
            {
                if (fm_data && fm_data->Socket)
                    fm_data->Socket->SetSaveToken(QString());
            }
        } clear;
        result = SendSave();
    }
    if (!result) {
        // Nothing was written (or, without an answer, it is not known): the
        // document stays open as the user left it.
        if (result.IsFailed() && result.unknown)
            m_saveUnknown = true;
        ShowSaveAnswer(result);
        return result;
    }
    m_saveUnknown = false;
    m_saveToken.clear();
    takeSaved(result);
    return result;
}

void TDocWindowShell::takeSaved(const TSaveResult &result)
{
    const int notes = m_markNotes;
    m_afterDone = true;
    DocSaved(result);
    if (m_markNotes == notes)
        AdoptOwnMark();
    m_afterDone = false;
}

QString TDocWindowShell::StoredUnderSaveToken()
{
    if (!fm_data || m_saveToken.isEmpty())
        return {};
    if (!UsesServer())
        return SaveToken::Find(fm_data->ADOMain, m_saveToken, DocTable(), m_rights.UserCode);
    QVariantList args{m_saveToken, DocTable(), QString()};
    fm_data->CallServer(u"FindSaveToken"_s, args);
    return args.value(2).toString().trimmed();
}

void TDocWindowShell::AddBegun()
{
    m_editingShown = false;
    if (!m_editing)
        return;
    m_saveToken = SaveToken::Draw();   // the add's own save token
    m_saveUnknown = false;
    FocusFirstTypedControl();
}

void TDocWindowShell::EditBegun()
{
    m_editingShown = m_editing;
    if (m_editing)
        m_saveUnknown = false;
    FocusFirstTypedControl();
}

namespace {

// Whether keys typed into w land in it as input: a box that is not read-only,
// a date or number box, a drop-down list.
bool takesTyping(const QWidget *w)
{
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return !e->isReadOnly();
    if (auto *t = qobject_cast<const QPlainTextEdit *>(w))
        return !t->isReadOnly();
    if (auto *t = qobject_cast<const QTextEdit *>(w))
        return !t->isReadOnly();
    if (auto *s = qobject_cast<const QAbstractSpinBox *>(w))
        return !s->isReadOnly();
    if (auto *c = qobject_cast<const QComboBox *>(w))
        return !c->isEditable() || !c->lineEdit() || !c->lineEdit()->isReadOnly();
    return false;
}

// A grid, or a part of one (a cell's editor, its title filter row).
bool inGrid(const QWidget *w, const QWidget *window)
{
    for (; w && w != window; w = w->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(w))
            return true;
    return false;
}

} // namespace

QWidget *TDocWindowShell::FirstTypedControl() const
{
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (!isAncestorOf(w) || !w->isVisibleTo(this) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (takesTyping(w) && !inGrid(w, this))
            return w;
    }
    return nullptr;
}

void TDocWindowShell::FocusFirstTypedControl()
{
    if (!m_editing)
        return;
    if (QWidget *w = FirstTypedControl())
        w->setFocus(Qt::TabFocusReason);
}

bool TDocWindowShell::CancelOfLostSave()
{
    if (!m_editing || !m_saveUnknown)
        return false;
    switch (m_editingShown ? FindLostEdit() : FindLostAdd()) {
    case TLostSave::Stored:    // shown as saved
    case TLostSave::Unknown:   // said; still editing with what was typed
        return true;
    case TLostSave::NotStored:
        break;
    }
    if (!m_editing)
        return false;
    // Not stored: said, and what was typed stays until 取消 is clicked again.
    Shell::Message(this, Answer::LostSaveNotStoredText, ShellTexts::CaptionShort, QMessageBox::Information);
    return true;
}

TDocWindowShell::TLostSave TDocWindowShell::FindLostAdd()
{
    QString no;
    try {
        no = StoredUnderSaveToken();
    } catch (const TDbError &e) {
        ShowFailure(e);   // what cannot be reached; the window stays adding with what was typed
        return TLostSave::Unknown;
    }
    m_saveUnknown = false;
    if (no.isEmpty())
        return TLostSave::NotStored;
    // Stored by the save whose answer was lost: shown as saved, in browse mode.
    m_saveToken.clear();
    takeLostSave(no);
    return TLostSave::Stored;
}

void TDocWindowShell::takeLostSave(const QString &no)
{
    const quint64 boxes = Shell::BoxesShown();
    takeSaved(TSaveResult::Ok(no));
    // A window that says nothing after a done save: the program says it was stored.
    if (Shell::BoxesShown() == boxes)
        Shell::Message(this, Answer::LostSaveStoredText, ShellTexts::CaptionShort, QMessageBox::Information);
}

TDocWindowShell::TLostSave TDocWindowShell::FindLostEdit()
{
    const QString no = DocNo();
    QString read, stored;
    try {
        ShownMarks(read, stored);
    } catch (const TDbError &e) {
        ShowFailure(e);   // what cannot be reached; the window stays editing with what was typed
        return TLostSave::Unknown;
    }
    m_saveUnknown = false;
    // The save whose answer was lost moved the mark the window read on by
    // one, in the user's own code: that change is the user's own, never
    // another user's. Any other mark is another user's change (the save's own
    // claim says whose), or none: not stored.
    if (no.isEmpty() || read == u"-"_s || !RowMark::Follows(stored, read) || !RowMark::IsMadeBy(stored, m_rights.UserCode))
        return TLostSave::NotStored;
    takeLostSave(no);
    return TLostSave::Stored;
}

TSaveResult TDocWindowShell::PostVoidOrDelete()
{
    if (!ReadyToPost())
        return TSaveResult::Refuse();
    TSaveResult result = SendVoidOrDelete();
    if (result.IsFailed())
        result = FindOutLost(result);
    if (!result) {
        ShowSaveAnswer(result);
        return result;
    }
    const int notes = m_markNotes;
    m_afterDone = true;
    DocVoidedOrDeleted(result);
    if (m_markNotes == notes)
        AdoptOwnMark();
    m_afterDone = false;
    return result;
}
