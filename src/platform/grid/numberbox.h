#pragma once
// TNumberEdit: the box a number is typed into, in a header (a tax rate) and in
// a lines grid's number cells alike. Every way in counts (keys, Ctrl+V, the
// context menu's paste, a drop (which replaces the box's text), an input
// method's commit, undo and redo) and no key is dropped as it is typed: what
// is entered stays as entered. A text
// that reads as a number (TypedNumber, platform/shell/typednumber.h: "1,234.5",
// the full-width "１２") or nothing is taken; any other text ("x1", "abc",
// "1。5") stays, and when the clerk leaves the box or presses Enter it is
// marked with the line rules' words as a tip («第 3 行的 数量 不是有效的数字，
// 请重新输入。», in a header «税率(%) 不是有效的数字，请重新输入。»). A save
// asks core/dateboxes.h's RefuseSave first and is refused while it stands;
// a grid keeps such a cell's editor open until the text is mended or Esc
// puts the stored value back.
//
// Esc in a box: the box keeps the text it last accepted apart from what is
// typed (the text the program set, the text it held when the focus came in,
// a number the clerk's entry ended with); Esc puts that text back, the mark
// going with it, and takes the key. With nothing to give up Esc goes on (a
// dialog closes).
//
// The box's validator says which texts are taken (Acceptable) and never
// throws a key away (a text that is no number is Intermediate), so Qt's own
// editingFinished and returnPressed come only for a number.

#include "platform/grid/typedinput.h"

#include <QLineEdit>

class TNumberEdit : public QLineEdit, public TTypedInput {
    Q_OBJECT
public:
    explicit TNumberEdit(QWidget *parent = nullptr);

    // How the refusal names the box: its caption, and for a grid cell the
    // line (1-based, as shown; 0: a box of its own).
    void SetCaption(const QString &caption, int row = 0);

    QString Refusal() const override;
    bool Settle() override;
    bool Enter(const QString &text) override;
    // Puts the accepted text back (and takes the mark away); false when the
    // text shown is that text.
    bool Revert() override;
    // The text Esc puts back.
    const QString &AcceptedText() const { return m_accepted; }
    QWidget *InputWidget() override { return this; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // A drop: the dropped text replaces the box's, and is settled at once.
    void dropEvent(QDropEvent *event) override;

private:
    void textEntered();
    void accept();

    QString m_caption;
    QString m_accepted;
    int m_row = 0;
    TypedInput::TMark m_mark;
};
