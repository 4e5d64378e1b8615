#pragma once
// The program's date boxes: TDateBox (a date) and TDateTimeBox (a date and a
// time), the header boxes, the line grids' date cells and the find dialogs'
// ranges alike. They are QDateEdit and QDateTimeEdit with the program's rules
// for what is entered, made through Qt's documented overrides only.
//
// Entering: a date is entered in the form the box shows (2026/12/30; a month
// or a day may have one digit: 2027/2/5; full-width digits and slashes, as an
// input method gives them, read as ASCII), and the box takes exactly that
// date, whatever it held before. Every way in counts alike: keys, Ctrl+V, the
// context menu's paste, a drop (the dropped text replaces the box's), an
// input method's commit, undo and redo. What is entered stays as entered while
// the clerk enters it (the box does not put its own sections over it); typing
// that starts at the beginning of the box (the whole text selected, after
// Home, in an empty box, in a grid cell just opened) replaces the whole text.
// Whether a text is a date is the program's one date reader's to say
// (TypedDate: "2027/2/5", "2027-02-05", with a time or without), as it is for
// every other way a date comes in; a box that shows no time takes the day of
// a moment, a box that shows one takes a day alone at 00:00:00.
//
// A text that is no date (2026/13/40, 2026/02/30, letters) or lies outside
// the box's range is never taken as another date: when the clerk leaves the
// box or presses Enter (a drop: at once) the box keeps the text, marks it
// and says why in a tip, and holds the value it had before the entry began;
// a save asks core/dateboxes.h's RefuseSave first and is refused while such a
// text stands. Esc puts the box's value back. The calendar and the spin
// arrows go on from the date entered, or from the box's value.
//
// An older row's value: a stored text that is no date (2026-02-30, kept as
// it was when the database's checks came) is shown as it is stored, marked as
// a refused typed text is, with the words why as the tip of its text (DateBox::ShowStored);
// the box holds "no date" meanwhile, but hands that text back to be written
// again unchanged (DateBox::KeptText) until the clerk enters something over it
// or the window puts another value in. Nothing entered, it is no refusal: a
// save goes on and keeps it. Esc in an entry over it shows it again.
//
// No date: a box that can hold "no date" (its minimum shown as the blank
// special text) opens its calendar on today (the day marked) while it holds none, and
// on the stored date otherwise; a box emptied by the clerk holds no date. No
// box opens its calendar on a placeholder day (1899-12-30, 1900-01-01).

#include "platform/grid/typedinput.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QPointer>
#include <QStringList>

class QKeyEvent;

// The rules, shared by both kinds of box (the box's text field is handed over
// by the box itself: QAbstractSpinBox::lineEdit()).
class TDateTyping {
public:
    TDateTyping(QDateTimeEdit *box, QLineEdit *edit) : m_box(box), m_edit(edit) {}

    bool CanHoldNoDate() const;
    bool HoldsNoDate() const;
    // The text the box shows for its value.
    QString ShownText() const;
    // What a text means in the box: its value (the minimum for "no date"), or
    // why it means none.
    QString Read(const QString &text, QDateTime *value) const;
    // True while an entry is going on (the text is not the box's own).
    bool Typing();
    QString Refusal();
    bool Settle();
    // Esc: the value the box held before the entry; false when no entry goes on.
    bool Revert();

    // The ways in: each true when it used the event up.
    bool KeyPress(QKeyEvent *key);
    // Before and after a way in that the box's base runs itself (the context
    // menu, an input method's event); fromStartReplaces: an entry from the
    // beginning replaces the whole text, as typing does.
    void BeginEntry(bool fromStartReplaces);
    void EndEntry();
    // A drop of text: it replaces the box's text, which is then settled.
    void Drop(const QString &text);
    // Leaving the box: true when the text stays (refused) and the box must not
    // put its value over it.
    bool Leave();
    // Stepping, the calendar's button: the entry is settled or given up first.
    void BeforeStep();
    // Focus coming back, or the box shown again, while an entry stands.
    bool KeepsText() { return Typing(); }
    // The box's calendar (once it pops one up) is the program's own, and
    // when it is shown it opens on the stored date, or on today's month.
    void EnsureCalendar();
    void CalendarShown(QCalendarWidget *calendar) const;
    // An older row's stored text that is no date, shown as it is and marked
    // with why; the box's value is left as the caller set it. An empty text
    // only ends an entry or a kept text, leaving the box's value as it is.
    void Keep(const QString &text, const QString &why);
    // The kept text while the box still shows it (nothing entered over it).
    bool ShowsKept();
    QString KeptText() { return ShowsKept() ? m_kept : QString(); }

private:
    void startTyping();
    void stopTyping();
    void takeTyped();
    void revert();

    QDateTimeEdit *m_box;
    QLineEdit *m_edit;
    QPointer<QCalendarWidget> m_calendar;
    bool m_typing = false;
    bool m_entering = false;     // a way in the box's base runs (BeginEntry .. EndEntry)
    QDateTime m_before;          // the value when the entry began
    QStringList m_undo, m_redo;  // the entry's texts before (and after) each change
    bool m_lastTyped = false;    // the last change was a character typed
    QString m_kept, m_keptWhy;   // an older row's stored text that is no date, and why
    TypedInput::TMark m_mark;
    // The kept text's mark: its words are the text field's own tip, which a
    // window's tips on the box (a document in browse mode) do not cover.
    TypedInput::TMark m_keptMark;
};

template <class TEdit>
class TDateBoxOf : public TEdit, public TTypedInput {
public:
    explicit TDateBoxOf(QWidget *parent = nullptr);

    // Whether the box holds no date (its minimum, shown blank).
    bool HoldsNoDate() const { return m_rules.HoldsNoDate(); }

    QString Refusal() const override { return m_rules.Refusal(); }
    bool Settle() override { return m_rules.Settle(); }
    bool Enter(const QString &text) override { m_rules.Drop(text); return m_rules.Settle(); }
    bool Revert() override { return m_rules.Revert(); }
    QWidget *InputWidget() override { return this; }
    void Keep(const QString &text, const QString &why) { m_rules.Keep(text, why); }
    QString KeptText() const { return m_rules.KeptText(); }

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    QDateTime dateTimeFromText(const QString &text) const override;
    void stepBy(int steps) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    mutable TDateTyping m_rules;
};

extern template class TDateBoxOf<QDateEdit>;
extern template class TDateBoxOf<QDateTimeEdit>;

class TDateBox : public TDateBoxOf<QDateEdit> {
public:
    using TDateBoxOf::TDateBoxOf;
};

class TDateTimeBox : public TDateBoxOf<QDateTimeEdit> {
public:
    using TDateBoxOf::TDateBoxOf;
};

namespace DateBox {
// What a box edits, said where it is made: a column ("table.column", or a
// column's name where the box's window names no table), whose schema mark
// is then a day or a moment (a box that shows a time: a moment); or no
// column at all (a find's or a report's range, a date to browse by). Read
// by the test that compares the schema's marks with every date box of the
// windows (tst_datemarks).
inline constexpr const char *ColumnProperty = "zuvoDateColumn";
inline constexpr const char *RangeProperty = "zuvoDateRange";
inline void BindColumn(QDateTimeEdit *box, const QString &column) { box->setProperty(ColumnProperty, column); }
inline void MarkRange(QDateTimeEdit *box) { box->setProperty(RangeProperty, true); }

// The words for a text that is no date:
// "“<text>”不是有效的日期，请按“年/月/日”输入，如 2027/02/05。"
QString NotADate(const QString &text);
// Shows a value read back from column (a date or moment column's stored
// value, TypedDate::OfStored's forms): its date, "no date" for NULL and '',
// and an older row's text that is no date as it is, marked with the words of
// the column's checks (GridShow::StoredValueMark), kept to be written back
// (KeptText). A box that is no program's box takes the minimum for such a text.
void ShowStored(QDateTimeEdit *box, const QVariant &stored, const QString &column);
// The stored text a box was shown with that is no date, while the box still
// shows it as it was: what a save writes back for it. Empty otherwise.
QString KeptText(const QDateTimeEdit *box);
// The typed input of a date box, or null (any QDateTimeEdit that is no
// program's box answers null).
TTypedInput *Of(QDateTimeEdit *box);
} // namespace DateBox
