#pragma once
// What every box and grid-cell editor that takes a typed date or number
// shares (TDateBox, TDateTimeBox in datebox.h; TNumberEdit in numberbox.h):
// whatever way a text gets in (keys, Ctrl+V, the context menu's paste, a
// drop, an input method's commit, undo and redo), a text that reads as a
// value of the box's kind is taken as that value, and any other text stays
// as it was entered, marked (red) with a tip that says why, while the box
// holds the value it had before. A save or a search asks FirstRefused (or
// core/dateboxes.h's RefuseSave) and is refused while such a text stands; a
// grid keeps such a cell's editor open (TGridDelegate).

#include <QPalette>
#include <QString>

class QLineEdit;
class QWidget;

class TTypedInput {
public:
    virtual ~TTypedInput() = default;
    // Why the text shown is not taken; empty while it is taken (or nothing
    // was entered that would change the value).
    virtual QString Refusal() const = 0;
    // Ends an entry, as leaving the box or Enter does: a text that reads as
    // a value is taken (true); any other stays, marked, with a tip that says
    // why (false).
    virtual bool Settle() = 0;
    // Takes a whole text as a paste or a drop does (it replaces what is
    // shown) and ends the entry: true when the text was taken.
    virtual bool Enter(const QString &text) = 0;
    // Gives up an entry, as Esc does: the box shows the value it holds again
    // (a mark goes with it); false when nothing entered differs from it.
    virtual bool Revert() = 0;
    // The widget itself.
    virtual QWidget *InputWidget() = 0;
};

namespace TypedInput {

// The mark of a refused text on a text field, and the field's own colours
// and tip put back when the mark goes.
class TMark {
public:
    // Marks edit's text red and gives tipOwner the tip why (shown at once
    // under it while it is shown). Marking again only changes the words.
    void Set(QLineEdit *edit, QWidget *tipOwner, const QString &why);
    // Takes the mark away (nothing when none is set).
    void Clear(QLineEdit *edit, QWidget *tipOwner);
    bool IsSet() const { return m_set; }

private:
    bool m_set = false;
    QPalette m_palette;
    QString m_toolTip;
};

// The typed input of w, or null.
TTypedInput *Of(QWidget *w);

// The first box or cell editor under root, shown and enabled, whose text is
// refused, or null; why goes to *why.
TTypedInput *FirstRefused(const QWidget *root, QString *why = nullptr);

// Gives up the entries of every box and cell editor under root (a dialog
// cancelled leaves no text it did not take, and no mark).
void RevertAll(const QWidget *root);

// Makes dialog give up its boxes' entries (RevertAll) whenever it hides:
// closed by 取消, 退出, Esc or its frame, it shows again with no text it did
// not take and no mark. Esc itself first gives up the entry of the box it is
// pressed in (each box's Revert) and closes the dialog only when there was
// none. Once per dialog; later calls do nothing.
void GiveUpOnHide(QWidget *dialog);

} // namespace TypedInput
