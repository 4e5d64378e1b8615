#include "platform/shell/boxlook.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBrowser>
#include <QTextEdit>

namespace Shell {

namespace {

// The ground the box had before it was drawn as read-only, and the ground it
// was given then (both set while it is drawn so).
const char *const TypedGround = "zuvoTypedGround";
const char *const ShownGround = "zuvoShownGround";

// Whether the widget is a box at all, and whether it takes typing now.
bool isBox(const QWidget *w, bool &readOnly)
{
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        readOnly = e->isReadOnly();
    else if (auto *t = qobject_cast<const QPlainTextEdit *>(w))
        readOnly = t->isReadOnly();
    else if (qobject_cast<const QTextBrowser *>(w))
        return false;   // a page of text to read, not a box
    else if (auto *t = qobject_cast<const QTextEdit *>(w))
        readOnly = t->isReadOnly();
    else if (auto *s = qobject_cast<const QAbstractSpinBox *>(w))
        readOnly = s->isReadOnly();
    else
        return false;
    return true;
}

void follow(QWidget *w)
{
    bool readOnly = false;
    if (!isBox(w, readOnly))
        return;
    QPalette p = w->palette();
    const QPalette usual = QApplication::palette(w);
    bool changed = false;
    // Disabled (itself or with its panel), a box takes no typing either: its
    // disabled look is the window's ground too, unless the window chose one.
    if (p.color(QPalette::Disabled, QPalette::Base) == usual.color(QPalette::Disabled, QPalette::Base)
        && p.color(QPalette::Disabled, QPalette::Base) != p.color(QPalette::Disabled, QPalette::Window)) {
        p.setBrush(QPalette::Disabled, QPalette::Base, p.brush(QPalette::Disabled, QPalette::Window));
        changed = true;
    }
    const QVariant typed = w->property(TypedGround);
    const QColor base = p.color(QPalette::Active, QPalette::Base);
    if (typed.isValid() && base != w->property(ShownGround).value<QColor>()) {
        // A ground the window gave the box since it was drawn as read-only stays its own.
        w->setProperty(TypedGround, QVariant());
        w->setProperty(ShownGround, QVariant());
    } else if (readOnly && (typed.isValid() || base == usual.color(QPalette::Active, QPalette::Base))) {
        if (!typed.isValid())
            w->setProperty(TypedGround, QVariant::fromValue(p.brush(QPalette::Active, QPalette::Base)));
        // The window's ground as the box inherits it from where it sits now.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setBrush(g, QPalette::Base, p.brush(g, QPalette::Window));
        w->setProperty(ShownGround, p.color(QPalette::Active, QPalette::Base));
        changed = true;
    } else if (!readOnly && typed.isValid()) {
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
            p.setBrush(g, QPalette::Base, typed.value<QBrush>());
        w->setProperty(TypedGround, QVariant());
        w->setProperty(ShownGround, QVariant());
        changed = true;
    }
    if (changed)
        w->setPalette(p);
}

class TBoxLook : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A change of read-only state; and a box polished before it is first
        // shown, when it sits in its window (a box made read-only before it
        // was placed takes the ground of the window it went to).
        if ((event->type() == QEvent::ReadOnlyChange || event->type() == QEvent::Polish) && watched->isWidgetType())
            follow(static_cast<QWidget *>(watched));
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void InstallBoxLook()
{
    static QPointer<TBoxLook> installed;
    if (installed || !qApp)
        return;
    installed = new TBoxLook(qApp);
    qApp->installEventFilter(installed);
}

bool ShowsAsReadOnly(const QWidget *box)
{
    bool readOnly = false;
    return isBox(box, readOnly) && box->palette().color(QPalette::Base) == box->palette().color(QPalette::Window);
}

} // namespace Shell
