#include "core/dateboxes.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace {

// The first year a stored date can mean: earlier ones are the old "no date" values.
constexpr int FirstRealYear = 1901;

bool canHoldNoDate(const QDateTimeEdit *box)
{
    return !box->specialValueText().isEmpty();
}

QDateTimeEdit *dateBoxOf(QObject *o)
{
    for (; o; o = o->parent())
        if (auto *box = qobject_cast<QDateTimeEdit *>(o))
            return box;
    return nullptr;
}

class TDateBoxRules : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (auto *calendar = qobject_cast<QCalendarWidget *>(watched))
                calendarShown(calendar);
            break;
        case QEvent::KeyPress:
            if (auto *box = qobject_cast<QDateTimeEdit *>(watched))
                keyPressed(box, static_cast<QKeyEvent *>(event));
            break;
        case QEvent::FocusOut:
            if (auto *box = qobject_cast<QDateTimeEdit *>(watched))
                takeEmptyText(box);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The calendar opens on the stored date; with none, on today's month.
    static void calendarShown(QCalendarWidget *calendar)
    {
        QDateTimeEdit *box = dateBoxOf(calendar->parent());
        if (!box)
            return;
        const QDate stored = box->date();
        if (DateBoxes::HoldsNoDate(box) || stored.year() < FirstRealYear) {
            const QDate today = QDate::currentDate();
            calendar->setCurrentPage(today.year(), today.month());
        }
    }

    static void keyPressed(QDateTimeEdit *box, QKeyEvent *key)
    {
        if (box->isReadOnly())
            return;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            takeEmptyText(box);
            return;
        }
        // A digit typed into an empty box: the box starts from today, the
        // cursor on the year, so that the typed date replaces it part by part.
        const QString text = key->text();
        if (DateBoxes::HoldsNoDate(box) && text.size() == 1 && text.at(0).isDigit()) {
            box->setDate(QDate::currentDate());
            box->setCurrentSectionIndex(0);
            if (QLineEdit *edit = box->findChild<QLineEdit *>())
                edit->home(false);
        }
    }

    // A box the user emptied holds no date (not the date it had).
    static void takeEmptyText(QDateTimeEdit *box)
    {
        if (!canHoldNoDate(box) || box->isReadOnly())
            return;
        QLineEdit *edit = box->findChild<QLineEdit *>();
        if (edit && edit->text().trimmed().isEmpty() && !DateBoxes::HoldsNoDate(box))
            box->setDateTime(box->minimumDateTime());
    }
};

} // namespace

namespace DateBoxes {

void Install(QCoreApplication *app)
{
    static QPointer<TDateBoxRules> installed;
    if (!app || installed)
        return;
    installed = new TDateBoxRules(app);
    app->installEventFilter(installed);
}

bool HoldsNoDate(const QDateTimeEdit *box)
{
    return box && canHoldNoDate(box) && box->dateTime() == box->minimumDateTime();
}

} // namespace DateBoxes
