#include "core/dateboxes.h"

#include "platform/shell/shell.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QToolTip>
#include <QValidator>

using namespace Qt::StringLiterals;

namespace {

// The first year a stored date can mean: earlier ones are the old "no date" values.
constexpr int FirstRealYear = 1901;

const QString Caption = u"系统提示"_s;
// Set on a box once this filter follows its destruction.
const char *const WatchedProperty = "dateBoxTypingWatched";

QString notADate(const QString &text)
{
    return u"“%1”不是有效的日期，请按“年/月/日”输入，如 2027/02/05。"_s.arg(text);
}
QString outOfRange(const QString &text)
{
    return u"“%1”超出了可以使用的日期范围。"_s.arg(text);
}
const QString NoDateTyped = u"请输入日期，如 2027/02/05。"_s;

bool canHoldNoDate(const QDateTimeEdit *box)
{
    return !box->specialValueText().isEmpty();
}

bool holdsNoDate(const QDateTimeEdit *box)
{
    return box && canHoldNoDate(box) && box->dateTime() == box->minimumDateTime();
}

QDateTimeEdit *dateBoxOf(QObject *o)
{
    for (; o; o = o->parent())
        if (auto *box = qobject_cast<QDateTimeEdit *>(o))
            return box;
    return nullptr;
}

// The box's own text field (QAbstractSpinBox keeps it to itself).
QLineEdit *editOf(const QDateTimeEdit *box)
{
    return box->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
}

bool showsTime(const QDateTimeEdit *box)
{
    return box->displayedSections() & QDateTimeEdit::TimeSections_Mask;
}

// The text the box shows for its value.
QString shownText(const QDateTimeEdit *box)
{
    if (holdsNoDate(box))
        return box->specialValueText();
    return box->locale().toString(showsTime(box) ? box->dateTime() : QDateTime(box->date(), QTime(0, 0)),
                                  box->displayFormat());
}

// The box's form as it is typed: a month, day, hour, minute or second may have one digit.
QString typedForm(QString format)
{
    for (const auto &[two, one] : {std::pair{u"MM"_s, u"M"_s}, std::pair{u"dd"_s, u"d"_s},
                                   std::pair{u"HH"_s, u"H"_s}, std::pair{u"hh"_s, u"h"_s},
                                   std::pair{u"mm"_s, u"m"_s}, std::pair{u"ss"_s, u"s"_s}})
        format.replace(two, one);
    return format;
}

// What the text means in the box: its value (the minimum for "no date"), or why
// it means none.
QString readText(const QDateTimeEdit *box, const QString &text, QDateTime *value)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        if (!canHoldNoDate(box))
            return NoDateTyped;
        *value = box->minimumDateTime();
        return {};
    }
    const QString form = typedForm(box->displayFormat());
    QDateTime v;
    if (showsTime(box)) {
        v = QDateTime::fromString(t, form);
    } else {
        const QDate d = QDate::fromString(t, form);
        if (d.isValid())
            v = QDateTime(d, box->time());
    }
    if (!v.isValid())
        return notADate(t);
    // The minimum of a box that can hold no date means "no date": no typed date is it.
    if (v < box->minimumDateTime() || v > box->maximumDateTime()
        || (canHoldNoDate(box) && v == box->minimumDateTime()))
        return outOfRange(t);
    *value = v;
    return {};
}

// Whether the key edits the text (it starts typing, or goes on with it).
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
    if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut))
        return true;
    return typing
        && (key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Copy)
            || key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo));
}

bool insertsText(const QKeyEvent *key)
{
    const QString text = key->text();
    return (!text.isEmpty() && text.at(0).isPrint()) || key->matches(QKeySequence::Paste);
}

// Runs f on the box's text field as a plain text field: without the box's
// validator, which would put the box's own sections over what is typed.
template <typename F>
void asPlainText(QLineEdit *edit, F &&f)
{
    const QValidator *validator = edit->validator();
    edit->setValidator(nullptr);
    f();
    edit->setValidator(validator);
}

class TDateBoxRules : public QObject {
public:
    using QObject::QObject;

    // A box being typed into: its text field's signals are held back from the
    // box until the typing ends, so that the box never rewrites the text.
    struct TTyping {
        QDateTime before;        // the value when the typing began
        QString why;             // said when the text was refused; empty while unsaid
        QString toolTip;         // the box's own tip, put back afterwards
        QPalette palette;        // the text field's own colours
    };

    bool Typing(QDateTimeEdit *box)
    {
        auto it = m_typing.find(box);
        if (it == m_typing.end())
            return false;
        // The window put a value into the box since: the typing is over.
        QLineEdit *edit = editOf(box);
        if (!edit || edit->text() == shownText(box)) {
            stopTyping(box);
            return false;
        }
        return true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (auto *calendar = qobject_cast<QCalendarWidget *>(watched))
                calendarShown(calendar);
            else if (auto *box = qobject_cast<QDateTimeEdit *>(watched); box && Typing(box))
                return true;   // shown again: the box would put its value over the text
            break;
        case QEvent::KeyPress:
            if (auto *box = qobject_cast<QDateTimeEdit *>(watched))
                return keyPressed(box, static_cast<QKeyEvent *>(event));
            break;
        case QEvent::FocusIn:
            if (auto *box = qobject_cast<QDateTimeEdit *>(watched); box && Typing(box)) {
                // The box would show its value again: the text field alone takes the focus.
                QCoreApplication::sendEvent(editOf(box), event);
                box->update();
                return true;
            }
            break;
        case QEvent::FocusOut:
            if (auto *box = qobject_cast<QDateTimeEdit *>(watched))
                return left(box, event);
            break;
        case QEvent::MouseButtonPress:
            // The calendar's button: the calendar opens on what the box holds.
            if (auto *box = qobject_cast<QDateTimeEdit *>(watched); box && Typing(box) && !finish(box))
                revert(box);
            break;
        case QEvent::Wheel:
            if (auto *box = qobject_cast<QDateTimeEdit *>(watched); box && Typing(box))
                return true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QHash<QDateTimeEdit *, TTyping> m_typing;

    // The calendar opens on the stored date; with none, on today's month.
    static void calendarShown(QCalendarWidget *calendar)
    {
        QDateTimeEdit *box = dateBoxOf(calendar->parent());
        if (!box)
            return;
        const QDate stored = box->date();
        if (holdsNoDate(box) || stored.year() < FirstRealYear) {
            const QDate today = QDate::currentDate();
            calendar->setCurrentPage(today.year(), today.month());
        }
    }

    // True when the key is used up here.
    bool keyPressed(QDateTimeEdit *box, QKeyEvent *key)
    {
        if (box->isReadOnly() || !box->isEnabled())
            return false;
        QLineEdit *edit = editOf(box);
        if (!edit)
            return false;
        const bool typing = Typing(box);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A refused text stays, and so does the focus (a grid keeps its cell open).
            return typing && !finish(box);
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (!typing)
                return false;
            if (!finish(box))
                return true;
            // The date is whole: Tab leaves the box rather than moving to its next part.
            box->setCurrentSectionIndex(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)
                                            ? box->sectionCount() - 1
                                            : 0);
            return false;
        case Qt::Key_Escape:
            if (typing)
                revert(box);
            return false;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_F4:
            // Stepping or the calendar go on from the date typed, or from the box's value.
            if (typing && !finish(box))
                revert(box);
            return false;
        default:
            break;
        }
        if (!isTypingKey(key, typing))
            return false;
        if (!typing) {
            startTyping(box, edit);
            // Typing from the beginning replaces the whole text: over a whole
            // selection, after Home, into an empty box, into a cell just opened.
            const bool fromStart = edit->hasSelectedText() ? edit->selectionStart() == 0 : edit->cursorPosition() == 0;
            if (holdsNoDate(box) || (insertsText(key) && fromStart))
                edit->selectAll();
        }
        asPlainText(edit, [&] { QCoreApplication::sendEvent(edit, key); });
        takeTyped(box, edit);
        return true;
    }

    // Leaving the box: the text typed is taken, or stays (refused) with the box's value as before.
    bool left(QDateTimeEdit *box, QEvent *event)
    {
        if (box->isReadOnly() || !Typing(box))
            return false;
        if (finish(box))
            return false;
        QCoreApplication::sendEvent(editOf(box), event);   // the cursor stops blinking
        box->update();
        return true;
    }

    void startTyping(QDateTimeEdit *box, QLineEdit *edit)
    {
        TTyping t;
        t.before = box->dateTime();
        t.toolTip = box->toolTip();
        t.palette = edit->palette();
        m_typing.insert(box, t);
        edit->blockSignals(true);
        if (!box->property(WatchedProperty).toBool()) {
            box->setProperty(WatchedProperty, true);
            connect(box, &QObject::destroyed, this, [this, box] { m_typing.remove(box); });
        }
    }

    void stopTyping(QDateTimeEdit *box)
    {
        const auto it = m_typing.constFind(box);
        if (it == m_typing.cend())
            return;
        const TTyping t = *it;
        m_typing.erase(it);
        if (QLineEdit *edit = editOf(box)) {
            edit->blockSignals(false);
            if (!t.why.isEmpty())
                edit->setPalette(t.palette);
        }
        if (!t.why.isEmpty())
            box->setToolTip(t.toolTip);
    }

    // While typing: the box holds the date the text means, or the value it had
    // before the typing began; the text stays exactly as typed.
    void takeTyped(QDateTimeEdit *box, QLineEdit *edit)
    {
        const QString text = edit->text();
        QDateTime meant;
        const QDateTime want = readText(box, text, &meant).isEmpty() ? meant : m_typing.value(box).before;
        if (box->dateTime() != want) {
            const int cursor = edit->cursorPosition();
            const int selStart = edit->selectionStart();
            const int selLength = edit->selectedText().size();
            box->setDateTime(want);   // the box writes its own text: the typed one goes back
            asPlainText(edit, [&] { edit->setText(text); });
            if (selStart >= 0)
                edit->setSelection(selStart, selLength);
            else
                edit->setCursorPosition(cursor);
        }
    }

    // Ends the typing when the text means a date (or no date where the box
    // allows it): the box takes it and shows it in its own form. Otherwise the
    // text stays, marked, and the box says why; false then.
    bool finish(QDateTimeEdit *box)
    {
        QLineEdit *edit = editOf(box);
        QDateTime meant;
        const QString why = readText(box, edit->text(), &meant);
        if (why.isEmpty()) {
            stopTyping(box);
            box->setDateTime(meant);   // also when unchanged: the text in the box's form
            return true;
        }
        TTyping &t = m_typing[box];
        if (t.why.isEmpty()) {
            QPalette p = edit->palette();
            p.setColor(QPalette::Text, Qt::red);
            edit->setPalette(p);
        }
        t.why = why;
        box->setToolTip(why);
        QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), why, box);
        return false;
    }

    // Esc: the value the box held before the typing, in its own form.
    void revert(QDateTimeEdit *box)
    {
        const QDateTime before = m_typing.value(box).before;
        stopTyping(box);
        box->setDateTime(before);
    }
};

QPointer<TDateBoxRules> g_rules;

} // namespace

namespace DateBoxes {

void Install(QCoreApplication *app)
{
    if (!app || g_rules)
        return;
    g_rules = new TDateBoxRules(app);
    app->installEventFilter(g_rules);
}

bool HoldsNoDate(const QDateTimeEdit *box)
{
    return holdsNoDate(box);
}

QString Refusal(const QDateTimeEdit *box)
{
    if (!box || box->isReadOnly())
        return {};
    if (g_rules && !g_rules->Typing(const_cast<QDateTimeEdit *>(box)))
        return {};
    const QLineEdit *edit = editOf(box);
    if (!edit || edit->text() == shownText(box))
        return {};
    QDateTime meant;
    const QString why = readText(box, edit->text(), &meant);
    if (!why.isEmpty())
        return why;
    return meant == box->dateTime() ? QString() : notADate(edit->text().trimmed());
}

QDateTimeEdit *FirstRefused(const QWidget *root, QString *why)
{
    if (!root)
        return nullptr;
    for (QDateTimeEdit *box : root->findChildren<QDateTimeEdit *>()) {
        if (!box->isVisibleTo(const_cast<QWidget *>(root)) || !box->isEnabled())
            continue;
        const QString r = Refusal(box);
        if (r.isEmpty())
            continue;
        if (why)
            *why = r;
        return box;
    }
    return nullptr;
}

bool RefuseSave(QWidget *window)
{
    QString why;
    QDateTimeEdit *box = FirstRefused(window, &why);
    if (!box)
        return false;
    Shell::Message(window, why, Caption, QMessageBox::Information);
    box->setFocus(Qt::OtherFocusReason);
    return true;
}

} // namespace DateBoxes
