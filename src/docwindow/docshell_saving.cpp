#include "docwindow/docwindowshell.h"

#include "core/answerbox.h"
#include "core/dateboxes.h"
#include "core/datamodule.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/savetoken.h"
#include "platform/remote/socketconnection.h"
#include "platform/shell/shell.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <optional>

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
    const TWriteWaits writes(fm_data ? &fm_data->ADOMain : nullptr);   // each of its waits a write's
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
    if (m_saveToken.isEmpty())
        m_saveToken = SaveToken::Draw();
    TSaveResult result;
    {
        // The save's token goes with it: the save writes it with the document
        // (an add with its number, an edit with the claim of its mark).
        const TCarriedToken carried(m_saveToken, m_rights.UserCode);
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

TSaveResult TDocWindowShell::FindOutLost(const TSaveResult &failed)
{
    // Found by the click's own token: stored, the void or delete was done.
    // (A database or server that still cannot be reached: the next click looks.)
    try {
        if (!StoredUnderToken(m_clickToken, QString()).isEmpty())
            return TSaveResult::Ok(DocNo());
    } catch (const TDbError &) {
    }
    return failed;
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
    return StoredUnderToken(m_saveToken, DocTable());
}

QString TDocWindowShell::StoredUnderToken(const QString &token, const QString &table)
{
    if (!fm_data || token.isEmpty())
        return {};
    if (!UsesServer())
        return SaveToken::Find(fm_data->ADOMain, token, table, m_rights.UserCode);
    QVariantList args{token, table, QString()};
    fm_data->CallServer(u"FindSaveToken"_s, args);
    return args.value(2).toString().trimmed();
}

TDocWindowShell::TCarriedToken::TCarriedToken(const QString &token, const QString &user)
{
    if (!fm_data)
        return;
    m_local.emplace(fm_data->ADOMain, token, user);
    if (fm_data->Socket) {
        m_hidden = fm_data->Socket->SaveToken();
        fm_data->Socket->SetSaveToken(token);
        m_socket = true;
    }
}

TDocWindowShell::TCarriedToken::~TCarriedToken()
{
    if (m_socket && fm_data && fm_data->Socket)
        fm_data->Socket->SetSaveToken(m_hidden);
}

void TDocWindowShell::AddBegun()
{
    m_editingShown = false;
    if (!m_editing)
        return;
    m_saveToken = SaveToken::Draw();   // the add's own save token
    m_saveUnknown = false;
    InputBegun();
}

void TDocWindowShell::EditBegun()
{
    m_editingShown = m_editing;
    if (m_editing) {
        m_saveToken = SaveToken::Draw();   // the edit's own save token
        m_saveUnknown = false;
    }
    InputBegun();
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
    QString stored;
    try {
        // (Its claim wrote it under the table it claimed: any table.)
        stored = StoredUnderToken(m_saveToken, QString());
    } catch (const TDbError &e) {
        ShowFailure(e);   // what cannot be reached; the window stays editing with what was typed
        return TLostSave::Unknown;
    }
    m_saveUnknown = false;
    // The save whose answer was lost stored its token with its change: found,
    // the change is the clerk's own, never another user's. Not found, it was
    // not stored, whoever changed the document since (another user, or another
    // workstation of the same user code): saving again says whose change it
    // meets, with what was typed kept.
    if (no.isEmpty() || stored.isEmpty())
        return TLostSave::NotStored;
    m_saveToken.clear();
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
    if (result.IsFailed() && result.unknown)
        m_lostPost = TLostPost::VoidOrDelete;   // found out at the next click (TakeLostAction)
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
