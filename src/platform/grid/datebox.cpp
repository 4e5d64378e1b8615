#include "platform/grid/datebox.h"

#include "platform/grid/gridformat.h"
#include "platform/grid/gridshow.h"
#include "platform/shell/typeddate.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>

using namespace Qt::StringLiterals;

namespace {

// The first year a stored date can mean: earlier ones are the old "no date" values.
constexpr int FirstRealYear = 1901;

QString outOfRange(const QString &text)
{
    return u"“%1”超出了可以使用的日期范围。"_s.arg(text);
}
const QString NoDateTyped = u"请输入日期，如 2027/02/05。"_s;

bool showsTime(const QDateTimeEdit *box)
{
    return box->displayedSections() & QDateTimeEdit::TimeSections_Mask;
}

// Whether the key edits the text (it starts an entry, or goes on with it).
bool isTypingKey(const QKeyEvent *key, bool typing)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const QString text = key->text();
    if (mods == Qt::NoModifier && !text.isEmpty() && text.at(0).isPrint())
        return true;
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return typing;
    default:
        break;
    }
    if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo)
        || key->matches(QKeySequence::Redo))
        return true;
    return typing && (key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Copy));
}

bool insertsText(const QKeyEvent *key)
{
    const QString text = key->text();
    return (!text.isEmpty() && text.at(0).isPrint()) || key->matches(QKeySequence::Paste);
}

// The calendar of a box: it opens on the stored date, or on today (its month,
// the day marked) while the box holds no date.
class TBoxCalendar : public QCalendarWidget {
public:
    TBoxCalendar(const TDateTyping *rules, QWidget *parent) : QCalendarWidget(parent), m_rules(rules) {}

protected:
    void showEvent(QShowEvent *event) override
    {
        QCalendarWidget::showEvent(event);
        m_rules->CalendarShown(this);
    }

private:
    const TDateTyping *m_rules;
};

} // namespace

// ================================================================ the rules

bool TDateTyping::CanHoldNoDate() const
{
    return !m_box->specialValueText().isEmpty();
}

bool TDateTyping::HoldsNoDate() const
{
    return CanHoldNoDate() && m_box->dateTime() == m_box->minimumDateTime();
}

QString TDateTyping::ShownText() const
{
    if (HoldsNoDate())
        return m_box->specialValueText();
    return m_box->locale().toString(showsTime(m_box) ? m_box->dateTime() : QDateTime(m_box->date(), QTime(0, 0)),
                                    m_box->displayFormat());
}

QString TDateTyping::Read(const QString &text, QDateTime *value) const
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        if (!CanHoldNoDate())
            return NoDateTyped;
        *value = m_box->minimumDateTime();
        return {};
    }
    // The program's one date reader, as every other way in reads a date
    // (full-width digits and slashes, as an input method gives them, read as
    // ASCII): a box that shows no time takes the day.
    QDateTime v;
    if (TypedDate::Read(t, v) != TypedDate::TRead::Date)
        return DateBox::NotADate(t);
    if (!showsTime(m_box))
        v = QDateTime(v.date(), m_box->time());
    // The minimum of a box that can hold no date means "no date": no typed date is it.
    if (v < m_box->minimumDateTime() || v > m_box->maximumDateTime()
        || (CanHoldNoDate() && v == m_box->minimumDateTime()))
        return outOfRange(t);
    *value = v;
    return {};
}

bool TDateTyping::Typing()
{
    if (!m_typing)
        return false;
    // The window put a value into the box since: the entry is over (not while
    // a way in the box's base runs, a context menu, is still going on).
    if (!m_entering && m_edit->text() == ShownText()) {
        stopTyping();
        return false;
    }
    return true;
}

QString TDateTyping::Refusal()
{
    // An older row's text left as it was is kept, not refused.
    if (m_box->isReadOnly() || !Typing() || ShowsKept())
        return {};
    QDateTime meant;
    const QString why = Read(m_edit->text(), &meant);
    if (!why.isEmpty())
        return why;
    return meant == m_box->dateTime() ? QString() : DateBox::NotADate(m_edit->text().trimmed());
}

void TDateTyping::startTyping()
{
    if (m_typing)
        return;
    m_typing = true;
    m_before = m_box->dateTime();
    // The text field's signals are held back from the box until the entry
    // ends, so that the box never puts its own text over the one entered.
    m_edit->blockSignals(true);
}

void TDateTyping::stopTyping()
{
    if (!m_typing)
        return;
    m_typing = false;
    m_kept.clear();
    m_keptWhy.clear();
    m_edit->blockSignals(false);
    m_mark.Clear(m_edit, m_box);
    m_keptMark.Clear(m_edit, m_edit);
}

void TDateTyping::Keep(const QString &text, const QString &why)
{
    stopTyping();
    m_undo.clear();
    m_redo.clear();
    if (text.isEmpty())
        return;
    startTyping();   // the box's signals held back: it never puts its value over the text
    m_kept = text;
    m_keptWhy = why;
    m_edit->setText(text);
    m_keptMark.Set(m_edit, m_edit, why);
}

bool TDateTyping::ShowsKept()
{
    return Typing() && !m_kept.isEmpty() && m_edit->text() == m_kept;
}

// While an entry goes on: the box holds the date the text means, or the value
// it had before the entry began; the text stays exactly as entered.
void TDateTyping::takeTyped()
{
    const QString text = m_edit->text();
    QDateTime meant;
    const QDateTime want = Read(text, &meant).isEmpty() ? meant : m_before;
    if (m_box->dateTime() == want)
        return;
    const int cursor = m_edit->cursorPosition();
    const int selStart = m_edit->selectionStart();
    const int selLength = int(m_edit->selectedText().size());
    m_box->setDateTime(want);   // the box writes its own text: the entered one goes back
    m_edit->setText(text);
    if (selStart >= 0)
        m_edit->setSelection(selStart, selLength);
    else
        m_edit->setCursorPosition(cursor);
}

bool TDateTyping::Settle()
{
    if (!Typing() || ShowsKept())
        return true;
    QDateTime meant;
    const QString why = Read(m_edit->text(), &meant);
    if (why.isEmpty()) {
        stopTyping();
        m_undo.clear();
        m_redo.clear();
        m_box->setDateTime(meant);   // also when unchanged: the text in the box's form
        return true;
    }
    m_mark.Set(m_edit, m_box, why);
    return false;
}

// Esc: the value the box held before the entry, in its own form.
// An entry over an older row's kept text goes back to that text.
void TDateTyping::revert()
{
    const QDateTime before = m_before;
    const QString kept = m_kept, why = m_keptWhy;
    stopTyping();
    m_undo.clear();
    m_redo.clear();
    m_box->setDateTime(before);
    if (!kept.isEmpty())
        Keep(kept, why);
}

bool TDateTyping::Revert()
{
    if (!Typing() || ShowsKept())
        return false;
    revert();
    return true;
}

bool TDateTyping::KeyPress(QKeyEvent *key)
{
    // Enter would have the box read its text and put its value over a kept one.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && ShowsKept())
        return true;
    if (m_box->isReadOnly() || !m_box->isEnabled())
        return false;
    const bool typing = Typing();
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A refused text stays, and so does the focus (a grid keeps its cell open).
        return typing && !Settle();
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!typing)
            return false;
        if (!Settle())
            return true;
        // The date is whole: Tab leaves the box rather than moving to its next part.
        m_box->setCurrentSectionIndex(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)
                                          ? m_box->sectionCount() - 1
                                          : 0);
        return false;
    case Qt::Key_Escape:
        // An entry given up takes the key; with none, Esc goes on (a dialog closes).
        if (!typing || ShowsKept())
            return false;
        revert();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_F4:
        // Stepping or the calendar go on from the date entered, or from the box's value.
        BeforeStep();
        return false;
    default:
        break;
    }
    if (!isTypingKey(key, typing))
        return false;
    if (!typing) {
        startTyping();
        // Typing from the beginning replaces the whole text: over a whole
        // selection, after Home, into an empty box, into a cell just opened.
        const bool fromStart =
            m_edit->hasSelectedText() ? m_edit->selectionStart() == 0 : m_edit->cursorPosition() == 0;
        if (HoldsNoDate() || (insertsText(key) && fromStart))
            m_edit->selectAll();
    }
    // Undo and redo go back and forth over the texts of the entry (the text
    // field's own history goes whenever the box takes the date typed so far).
    const bool undo = key->matches(QKeySequence::Undo), redo = key->matches(QKeySequence::Redo);
    const QString was = m_edit->text();
    // Characters typed one after another are undone together, as a text field does.
    const bool typed = !undo && !redo && !key->text().isEmpty() && key->text().at(0).isPrint();
    if (undo || redo) {
        QStringList &from = undo ? m_undo : m_redo;
        if (!from.isEmpty()) {
            (undo ? m_redo : m_undo) << was;
            m_edit->setText(from.takeLast());
        }
    } else {
        QCoreApplication::sendEvent(m_edit, key);
        if (m_edit->text() != was) {
            if (!(typed && m_lastTyped))
                m_undo << was;
            m_redo.clear();
        }
    }
    m_lastTyped = typed;
    EndEntry();
    return true;
}

void TDateTyping::BeginEntry(bool fromStartReplaces)
{
    if (m_box->isReadOnly() || Typing())
        return;
    startTyping();
    m_entering = true;
    // As with typing: an entry into an empty box, or one from the beginning, replaces the whole text.
    const bool fromStart = m_edit->hasSelectedText() ? m_edit->selectionStart() == 0 : m_edit->cursorPosition() == 0;
    if (HoldsNoDate() || (fromStartReplaces && fromStart))
        m_edit->selectAll();
}

void TDateTyping::EndEntry()
{
    m_entering = false;
    if (!m_typing)
        return;
    if (m_edit->text() == ShownText()) {
        // Nothing entered after all (a menu closed, an undo back to the value).
        const QDateTime before = m_before;
        stopTyping();
        if (m_box->dateTime() != before)
            m_box->setDateTime(before);
        return;
    }
    takeTyped();
}

void TDateTyping::Drop(const QString &text)
{
    if (m_box->isReadOnly())
        return;
    startTyping();
    m_edit->setText(text);
    EndEntry();
    Settle();
}

bool TDateTyping::Leave()
{
    if (ShowsKept())
        return true;
    return !m_box->isReadOnly() && Typing() && !Settle();
}

void TDateTyping::BeforeStep()
{
    if (Typing() && !Settle())
        revert();
}

void TDateTyping::EnsureCalendar()
{
    if (m_calendar || !m_box->calendarPopup())
        return;
    m_calendar = new TBoxCalendar(this, m_box);
    m_box->setCalendarWidget(m_calendar);
}

void TDateTyping::CalendarShown(QCalendarWidget *calendar) const
{
    if (HoldsNoDate() || m_box->date().year() < FirstRealYear) {
        // On today, marked as the day the keys start from; the box keeps its
        // value until a day is picked (the popup hears of no selection).
        const QDate today = QDate::currentDate();
        const QSignalBlocker quiet(calendar);
        calendar->setSelectedDate(today);
        calendar->setCurrentPage(today.year(), today.month());
    }
}

// ================================================================ the boxes

template <class TEdit>
TDateBoxOf<TEdit>::TDateBoxOf(QWidget *parent) : TEdit(parent), m_rules(this, this->lineEdit())
{
    this->setAcceptDrops(true);
}

template <class TEdit>
QValidator::State TDateBoxOf<TEdit>::validate(QString &input, int &) const
{
    // Nothing entered is ever thrown away: a text that is no date (yet) stays.
    QDateTime meant;
    return m_rules.Read(input, &meant).isEmpty() ? QValidator::Acceptable : QValidator::Intermediate;
}

template <class TEdit>
void TDateBoxOf<TEdit>::fixup(QString &) const
{
    // A text that is no date is never made into another date.
}

template <class TEdit>
QDateTime TDateBoxOf<TEdit>::dateTimeFromText(const QString &text) const
{
    QDateTime meant;
    return m_rules.Read(text, &meant).isEmpty() ? meant : this->dateTime();
}

template <class TEdit>
void TDateBoxOf<TEdit>::stepBy(int steps)
{
    m_rules.BeforeStep();
    TEdit::stepBy(steps);
}

template <class TEdit>
bool TDateBoxOf<TEdit>::event(QEvent *event)
{
    // An input method's commit (and its composing text) is an entry like typing.
    if (event->type() != QEvent::InputMethod || this->isReadOnly())
        return TEdit::event(event);
    m_rules.BeginEntry(!static_cast<QInputMethodEvent *>(event)->commitString().isEmpty());
    const bool used = QCoreApplication::sendEvent(this->lineEdit(), event);
    m_rules.EndEntry();
    return used;
}

template <class TEdit>
void TDateBoxOf<TEdit>::keyPressEvent(QKeyEvent *event)
{
    m_rules.EnsureCalendar();
    if (m_rules.KeyPress(event))
        return;
    TEdit::keyPressEvent(event);
}

template <class TEdit>
void TDateBoxOf<TEdit>::focusInEvent(QFocusEvent *event)
{
    if (m_rules.KeepsText()) {
        // The box would show its value again: the text field alone takes the focus.
        QCoreApplication::sendEvent(this->lineEdit(), event);
        this->update();
        return;
    }
    TEdit::focusInEvent(event);
}

template <class TEdit>
void TDateBoxOf<TEdit>::focusOutEvent(QFocusEvent *event)
{
    // A popup (the box's own context menu) does not end the entry.
    if ((event->reason() == Qt::PopupFocusReason || QApplication::activePopupWidget()) && m_rules.KeepsText()) {
        QCoreApplication::sendEvent(this->lineEdit(), event);
        this->update();
        return;
    }
    if (m_rules.Leave()) {
        QCoreApplication::sendEvent(this->lineEdit(), event);   // the cursor stops blinking
        this->update();
        return;
    }
    TEdit::focusOutEvent(event);
}

template <class TEdit>
void TDateBoxOf<TEdit>::showEvent(QShowEvent *event)
{
    if (m_rules.KeepsText()) {
        QWidget::showEvent(event);   // shown again: the box would put its value over the text
        return;
    }
    TEdit::showEvent(event);
}

template <class TEdit>
void TDateBoxOf<TEdit>::mousePressEvent(QMouseEvent *event)
{
    // The calendar's button and the arrows: on what the box holds.
    m_rules.EnsureCalendar();
    m_rules.BeforeStep();
    TEdit::mousePressEvent(event);
}

template <class TEdit>
void TDateBoxOf<TEdit>::wheelEvent(QWheelEvent *event)
{
    if (m_rules.KeepsText()) {
        event->ignore();
        return;
    }
    TEdit::wheelEvent(event);
}

template <class TEdit>
void TDateBoxOf<TEdit>::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu's paste, cut, delete, undo and redo are an entry like typing.
    m_rules.BeginEntry(false);
    const QPointer<QWidget> alive(this);   // a grid may close its cell meanwhile
    TEdit::contextMenuEvent(event);
    if (alive)
        m_rules.EndEntry();
}

template <class TEdit>
void TDateBoxOf<TEdit>::dragEnterEvent(QDragEnterEvent *event)
{
    if (!this->isReadOnly() && event->mimeData() && event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

template <class TEdit>
void TDateBoxOf<TEdit>::dragMoveEvent(QDragMoveEvent *event)
{
    if (!this->isReadOnly() && event->mimeData() && event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

template <class TEdit>
void TDateBoxOf<TEdit>::dropEvent(QDropEvent *event)
{
    if (this->isReadOnly() || !event->mimeData() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_rules.Drop(event->mimeData()->text());
}

template class TDateBoxOf<QDateEdit>;
template class TDateBoxOf<QDateTimeEdit>;

namespace DateBox {

QString NotADate(const QString &text)
{
    return u"“%1”不是有效的日期，请按“年/月/日”输入，如 2027/02/05。"_s.arg(text);
}

void ShowStored(QDateTimeEdit *box, const QVariant &stored, const QString &column)
{
    auto keep = [box](const QString &text, const QString &why) {
        if (auto *b = dynamic_cast<TDateBoxOf<QDateEdit> *>(box))
            b->Keep(text, why);
        else if (auto *t = dynamic_cast<TDateBoxOf<QDateTimeEdit> *>(box))
            t->Keep(text, why);
    };
    keep({}, {});   // an entry, or a text kept from the row shown before, ends
    const QDateTime value = TypedDate::OfStored(stored);
    const QDateTime shown = value.isValid() ? value : box->minimumDateTime();
    if (box->displayedSections() & QDateTimeEdit::TimeSections_Mask)
        box->setDateTime(shown);
    else
        box->setDate(shown.date());
    const QString text = GridFormat::PlainText(stored);
    if (value.isValid() || text.trimmed().isEmpty())
        return;
    // The words of the column's checks; a box whose column the checks do not
    // know by that name says it as they would.
    QString why = GridShow::StoredValueMark(column, stored);
    if (why.isEmpty())
        why = u"保存的“%1”不是有效的日期，请改正。"_s.arg(text.left(40));
    keep(text, why);
}

QString KeptText(const QDateTimeEdit *box)
{
    auto *w = const_cast<QDateTimeEdit *>(box);
    if (auto *b = dynamic_cast<TDateBoxOf<QDateEdit> *>(w))
        return b->KeptText();
    if (auto *t = dynamic_cast<TDateBoxOf<QDateTimeEdit> *>(w))
        return t->KeptText();
    return {};
}

TTypedInput *Of(QDateTimeEdit *box)
{
    return dynamic_cast<TTypedInput *>(box);
}

} // namespace DateBox
