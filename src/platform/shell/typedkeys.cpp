#include "platform/shell/typedkeys.h"

#include "platform/shell/inputgate.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

namespace Shell {

namespace {

const char *const RefusalProperty = "zuvoTypingRefusal";
const QString ShownOnly = QStringLiteral("这里只显示，不能输入。");

// A key that writes a character: no shortcut, no navigation.
bool typesCharacter(const QKeyEvent *key)
{
    const Qt::KeyboardModifiers m = key->modifiers();
    if (m.testFlag(Qt::ControlModifier) || m.testFlag(Qt::AltModifier) || m.testFlag(Qt::MetaModifier))
        return false;
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// Whether w is a box, and read-only.
bool readOnlyBox(const QWidget *w, bool *box)
{
    *box = true;
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->isReadOnly();
    if (auto *s = qobject_cast<const QAbstractSpinBox *>(w))
        return s->isReadOnly();
    if (auto *t = qobject_cast<const QPlainTextEdit *>(w))
        return t->isReadOnly();
    if (auto *t = qobject_cast<const QTextEdit *>(w))
        return t->isReadOnly();
    *box = false;
    return false;
}

// Why a grid takes no typed key in its current cell (empty: it takes it, or
// the key searches its list).
QString gridRefusal(const QAbstractItemView *view)
{
    const QModelIndex current = view->currentIndex();
    const bool typedIn = view->editTriggers().testFlag(QAbstractItemView::AnyKeyPressed);
    if (typedIn && current.isValid() && current.flags().testFlag(Qt::ItemIsEditable))
        return {};
    const QString own = TypingRefusal(view);
    if (!own.isEmpty())
        return own;
    // A grid that names its cells says which one takes no typing.
    QString cell;
    if (typedIn)
        QMetaObject::invokeMethod(const_cast<QAbstractItemView *>(view), "KeyRefusal", Qt::DirectConnection,
                                  Q_RETURN_ARG(QString, cell));
    return cell;
}

class TTypingRefusal : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || InputGate::Closed())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        // The first receiver only (a key goes on to the parents it is not taken by).
        if (w != QApplication::focusWidget() || QApplication::activePopupWidget())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!typesCharacter(key))
            return false;
        // Space in a grid marks rows, as it always did.
        if (key->key() == Qt::Key_Space && qobject_cast<QAbstractItemView *>(w))
            return false;
        const QString why = RefusedKeyWords(w);
        if (why.isEmpty())
            return false;
        QPoint at(0, w->height());
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->currentIndex().isValid()) {
            const QRect cell = view->visualRect(view->currentIndex());
            at = view->viewport()->mapTo(w, cell.bottomLeft());
        }
        QToolTip::showText(w->mapToGlobal(at), why, w);
        key->accept();
        return true;
    }
};

} // namespace

void InstallTypingRefusal()
{
    static QPointer<TTypingRefusal> installed;
    if (installed || !qApp)
        return;
    installed = new TTypingRefusal(qApp);
    qApp->installEventFilter(installed);
}

void SetTypingRefusal(QWidget *control, const QString &why)
{
    if (control)
        control->setProperty(RefusalProperty, why.isEmpty() ? QVariant() : QVariant(why));
}

QString TypingRefusal(const QWidget *control)
{
    return control ? control->property(RefusalProperty).toString() : QString();
}

QString RefusedKeyWords(const QWidget *w)
{
    if (!w || !w->isEnabled())
        return {};
    if (auto *view = qobject_cast<const QAbstractItemView *>(w))
        return gridRefusal(view);
    bool box = false;
    if (!readOnlyBox(w, &box) || !box)
        return {};
    const QString own = TypingRefusal(w);
    if (!own.isEmpty())
        return own;
    return w->toolTip().isEmpty() ? ShownOnly : w->toolTip();
}

} // namespace Shell
