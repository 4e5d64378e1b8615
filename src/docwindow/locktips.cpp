#include "docwindow/locktips.h"

#include "platform/shell/typedkeys.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

namespace {

// The tip the state gave a box, and the box's own tip it stands in for.
const char *const StateTip = "zuvoStateTip";
const char *const OwnTip = "zuvoOwnTip";

// Whether w is a box a clerk types into (a line edit inside a spin box or a
// drop-down list counts as that box), and whether it is read-only itself.
bool isBox(const QWidget *w, bool *readOnly = nullptr)
{
    bool ro = false;
    if (auto *e = qobject_cast<const QLineEdit *>(w)) {
        const QWidget *p = w->parentWidget();
        if (qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QComboBox *>(p))
            return false;
        ro = e->isReadOnly();
    } else if (auto *s = qobject_cast<const QAbstractSpinBox *>(w)) {
        ro = s->isReadOnly();
    } else if (auto *t = qobject_cast<const QPlainTextEdit *>(w)) {
        ro = t->isReadOnly();
    } else if (qobject_cast<const QTextBrowser *>(w)) {
        return false;
    } else if (auto *t = qobject_cast<const QTextEdit *>(w)) {
        ro = t->isReadOnly();
    } else if (!qobject_cast<const QComboBox *>(w)) {
        return false;
    }
    // A grid's cell editor belongs to its grid.
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(p))
            return false;
    if (readOnly)
        *readOnly = ro;
    return true;
}

// The box's own tip (not the one the state gave it).
QString ownTip(const QWidget *box)
{
    const QVariant shown = box->property(StateTip);
    return shown.isValid() && box->toolTip() == shown.toString() ? box->property(OwnTip).toString() : box->toolTip();
}

} // namespace

TLockTips::TLockTips(QWidget *window, std::function<QString()> reason)
    : QObject(window), m_window(window), m_reason(std::move(reason))
{
}

bool TLockTips::LockedByState(const QWidget *box)
{
    bool readOnly = false;
    if (!box || box->isEnabled() || !isBox(box, &readOnly))
        return false;
    // Disabled itself, never given the focus, or read-only itself with a tip
    // that says why: a lock of its own.
    if (box->testAttribute(Qt::WA_ForceDisabled) || box->focusPolicy() == Qt::NoFocus)
        return false;
    return !readOnly || box->property("pickButton").isValid() || ownTip(box).isEmpty();
}

void TLockTips::Apply()
{
    const QString why = m_reason();
    for (QWidget *w : m_window->findChildren<QWidget *>()) {
        if (w->window() != m_window->window())
            continue;   // a dialog the window opened (a find dialog, a picker) has words of its own
        if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            Shell::SetTypingRefusal(view, why);
        } else if (isBox(w)) {
            w->installEventFilter(this);
            follow(w, LockedByState(w) ? why : QString());
        }
    }
}

void TLockTips::follow(QWidget *box, const QString &why)
{
    const QVariant shown = box->property(StateTip);
    if (shown.isValid() && box->toolTip() != shown.toString()) {
        // The window gave the box a tip since: that is its own now.
        box->setProperty(StateTip, QVariant());
        box->setProperty(OwnTip, QVariant());
    }
    if (why.isEmpty()) {
        if (box->property(StateTip).isValid()) {
            box->setToolTip(box->property(OwnTip).toString());
            box->setProperty(StateTip, QVariant());
            box->setProperty(OwnTip, QVariant());
        }
        return;
    }
    if (!box->property(StateTip).isValid())
        box->setProperty(OwnTip, box->toolTip());
    box->setProperty(StateTip, why);
    box->setToolTip(why);
}

bool TLockTips::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::EnabledChange || event->type() == QEvent::ReadOnlyChange) && watched->isWidgetType()) {
        auto *box = static_cast<QWidget *>(watched);
        follow(box, LockedByState(box) ? m_reason() : QString());
    }
    return QObject::eventFilter(watched, event);
}
