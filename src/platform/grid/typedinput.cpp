/*
 * Marks refused texts on line edits and walks a window's widgets to find or give up such texts.
 * FirstRefused and RevertAll both recognise a box through Of, a cast across from QWidget to the
 * input interface, so boxes need no registration. GiveUpOnHide ties RevertAll to a dialog's Hide
 * event through an event filter that the dialog owns.
 */
#include "platform/grid/typedinput.h"

#include <QEvent>
#include <QLineEdit>
#include <QToolTip>
#include <QWidget>

namespace TypedInput {

void TMark::Set(QLineEdit *edit, QWidget *tipOwner, const QString &why)
{
    if (!edit || !tipOwner)
        return;
    // Colours and tip are saved on the first Set only: saving again on a marked field would store
    // the red palette, and Clear would then put red back.
    if (!m_set) {
        m_set = true;
        m_palette = edit->palette();
        m_toolTip = tipOwner->toolTip();
        QPalette p = edit->palette();
        p.setColor(QPalette::Text, Qt::red);
        edit->setPalette(p);
    }
    tipOwner->setToolTip(why);
    if (tipOwner->isVisible())
        QToolTip::showText(tipOwner->mapToGlobal(QPoint(0, tipOwner->height())), why, tipOwner);
}

void TMark::Clear(QLineEdit *edit, QWidget *tipOwner)
{
    if (!m_set)
        return;
    m_set = false;
    if (edit)
        edit->setPalette(m_palette);
    if (tipOwner)
        tipOwner->setToolTip(m_toolTip);
}

TTypedInput *Of(QWidget *w)
{
    return dynamic_cast<TTypedInput *>(w);
}

TTypedInput *FirstRefused(const QWidget *root, QString *why)
{
    if (!root)
        return nullptr;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        TTypedInput *input = Of(w);
        // isVisibleTo asks whether the box would show if root did, so a box on a hidden page is
        // passed over even though root itself need not be on screen.
        if (!input || !w->isVisibleTo(const_cast<QWidget *>(root)) || !w->isEnabled())
            continue;
        const QString r = input->Refusal();
        if (r.isEmpty())
            continue;
        if (why)
            *why = r;
        return input;
    }
    return nullptr;
}

void RevertAll(const QWidget *root)
{
    if (!root)
        return;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (TTypedInput *input = Of(w))
            input->Revert();
}

namespace {

// Watches one dialog: as it hides, its boxes give up what they did not take.
class TGiveUpOnHide : public QObject {
public:
    explicit TGiveUpOnHide(QWidget *dialog) : QObject(dialog) { setObjectName(QStringLiteral("zuvoGiveUpOnHide")); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && watched == parent())
            RevertAll(static_cast<QWidget *>(watched));
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void GiveUpOnHide(QWidget *dialog)
{
    if (!dialog || dialog->findChild<QObject *>(QStringLiteral("zuvoGiveUpOnHide"), Qt::FindDirectChildrenOnly))
        return;
    dialog->installEventFilter(new TGiveUpOnHide(dialog));
}

} // namespace TypedInput
