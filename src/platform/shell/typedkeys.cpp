#include "platform/shell/typedkeys.h"

#include "platform/shell/inputgate.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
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

// The box a widget is part of: a date, number or drop-down box's line edit,
// a text box's viewport belong to their box. Null: no box (a grid's cell
// editor is the grid's; a message box's details are no box of a form).
QWidget *owningBox(QWidget *w)
{
    if (auto *area = qobject_cast<QAbstractScrollArea *>(w->parentWidget()); area && area->viewport() == w)
        w = area;
    QWidget *parent = w->parentWidget();
    if (qobject_cast<QLineEdit *>(w) && (qobject_cast<QAbstractSpinBox *>(parent) || qobject_cast<QComboBox *>(parent)))
        w = parent;
    const bool box = qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w)
                     || qobject_cast<QPlainTextEdit *>(w)
                     || (qobject_cast<QTextEdit *>(w) && !qobject_cast<QTextBrowser *>(w));
    if (!box || qobject_cast<QMessageBox *>(w->window()))
        return nullptr;
    for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<QAbstractItemView *>(p))
            return nullptr;
    return w;
}

void showWords(QWidget *at, QWidget *control, const QString &why)
{
    QToolTip::showText(at->mapToGlobal(QPoint(0, at->height())), why, control);
}

class TTypingRefusal : public QObject {
public:
    using QObject::QObject;

    // The greyed box the last click landed in, and the control that holds the
    // focus for it: keys reaching that control are refused with its words.
    QPointer<QWidget> m_greyed;
    QPointer<QWidget> m_standIn;
    // The box a press landed in, whose words show once the click is over
    // (a tip shown during the click goes with the button's release).
    QPointer<QWidget> m_pressed;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType() || InputGate::Closed())
            return false;
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
            return clicked(static_cast<QWidget *>(watched), static_cast<QMouseEvent *>(event));
        if (event->type() != QEvent::KeyPress)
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
        // Keys after a click on a greyed box: refused at that box.
        if (m_greyed && w == m_standIn) {
            showWords(m_greyed, m_greyed, WhyBoxTakesNothing(m_greyed));
            key->accept();
            return true;
        }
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

    // A click on a box that takes nothing: the box (or, greyed, the control
    // standing in for it) holds the focus, and its words show at it once the
    // button is released. The click itself goes on as before.
    bool clicked(QWidget *w, QMouseEvent *mouse)
    {
        // The first receiver only (a click goes on to the parents it is not taken by).
        if (mouse->button() != Qt::LeftButton || QApplication::activePopupWidget())
            return false;
        if (mouse->type() == QEvent::MouseButtonRelease) {
            QWidget *box = m_pressed;
            m_pressed = nullptr;
            if (box && (box == w || box->isAncestorOf(w)))
                QTimer::singleShot(0, box, [box] {
                    if (box->isVisible())
                        showWords(box, box, WhyBoxTakesNothing(box));
                });
            return false;
        }
        QWidget *box = BoxTakingNothing(w);
        if (!box || box == m_pressed)
            return false;
        m_pressed = box;
        QPointer<QWidget> target = box;
        // After the click has gone its way (a frame's activation gives the
        // focus back where it was): then the focus goes to the box.
        QTimer::singleShot(0, box, [this, target] {
            if (!target || !target->isVisible())
                return;
            if (target->isEnabled()) {
                m_greyed = nullptr;
                target->setFocus(Qt::MouseFocusReason);
                return;
            }
            QWidget *holder = target->parentWidget();
            while (holder && !holder->isEnabled() && !holder->isWindow())
                holder = holder->parentWidget();
            if (!holder || !holder->isEnabled())
                return;
            holder->setFocus(Qt::MouseFocusReason);
            m_greyed = target;
            m_standIn = QApplication::focusWidget();
        });
        return false;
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
    // The focus going anywhere else ends a greyed box's hold on the keys.
    QObject::connect(qApp, &QApplication::focusChanged, installed, [](QWidget *, QWidget *now) {
        if (installed && now != installed->m_standIn) {
            installed->m_greyed = nullptr;
            installed->m_standIn = nullptr;
        }
    });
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
    return WhyBoxTakesNothing(w);
}

QWidget *BoxTakingNothing(QWidget *w)
{
    QWidget *box = w ? owningBox(w) : nullptr;
    if (!box || !box->isVisible())
        return nullptr;
    if (!box->isEnabled())
        return box;
    bool isBox = false;
    if (qobject_cast<QComboBox *>(box))
        return nullptr;   // a drop-down list that is enabled takes its choice
    return readOnlyBox(box, &isBox) && isBox ? box : nullptr;
}

QString WhyBoxTakesNothing(const QWidget *box)
{
    const QString own = TypingRefusal(box);
    if (!own.isEmpty())
        return own;
    return box->toolTip().isEmpty() ? ShownOnly : box->toolTip();
}

} // namespace Shell
