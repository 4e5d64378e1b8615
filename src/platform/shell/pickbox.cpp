/*
 * Lets a double click on a line edit press a button: marking the box gives it a tip if it has none
 * and installs an event filter that does the clicking.
 */
#include "platform/shell/pickbox.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>

namespace Shell {

namespace {
// A double click on the box clicks its button while that is enabled.
class TPickBoxClicks : public QObject {
public:
    TPickBoxClicks(QLineEdit *box, QAbstractButton *button) : QObject(box), m_button(button) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick && m_button && m_button->isEnabled()
            && m_button->isVisible()) {
            m_button->click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Becomes null if the button is destroyed before the box, and double clicks then pass through.
    QPointer<QAbstractButton> m_button;
};
} // namespace

void MarkPickBox(QLineEdit *box, QAbstractButton *button)
{
    if (!box || !button)
        return;
    if (box->toolTip().isEmpty())
        box->setToolTip(PickBoxTip);
    // The box is the filter's parent, so it deletes the filter.
    box->installEventFilter(new TPickBoxClicks(box, button));
}

} // namespace Shell
