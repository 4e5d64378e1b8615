#include "platform/shell/inputgate.h"

#include <QApplication>
#include <QEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

namespace InputGate {

namespace {

// The user's input: what the window system delivers as the user's doing, and
// the input method's text however it comes (an input method's plugin hands
// its commits and half-typed words to the focus widget as events it sends
// itself, never through the window system).
bool isUserInput(const QEvent *e)
{
    if (e->type() == QEvent::InputMethod)
        return true;
    if (!e->spontaneous())
        return false;
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Close:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

bool isPress(QEvent::Type t)
{
    return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick
        || t == QEvent::NonClientAreaMouseButtonPress || t == QEvent::NonClientAreaMouseButtonDblClick;
}

bool isRelease(QEvent::Type t)
{
    return t == QEvent::MouseButtonRelease || t == QEvent::NonClientAreaMouseButtonRelease;
}

// What is typed: keys, and the input method's text (its commits, and the
// half-typed word it shows meanwhile).
bool isTyping(QEvent::Type t)
{
    return t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::InputMethod;
}

struct TKept {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
};

class TGate : public QObject {
public:
    static TGate &Instance()
    {
        static TGate *g = new TGate;   // lives as long as the program
        return *g;
    }

    int depth = 0;
    // Typing handled since the gate closed is kept, not dropped, until the notice shows.
    bool keeping = false;
    // A wait ended since a box last looked: the user may have queued input meanwhile.
    bool waited = false;
    // Dropping everything the user queued (a box is about to show).
    bool flushing = false;
    std::vector<TKept> kept;
    bool releaseDue = false;
    // The mouse buttons whose press was delivered and whose release was not yet.
    Qt::MouseButtons delivered;
    // The modal window when the gate closed: a box shown since takes the user's input.
    QPointer<QWidget> modalAtClose;
    // Where input-method text was dropped during the wait (none: nowhere).
    QPointer<QObject> inputMethodDropped;
    // Where the input method shows a half-typed word now, as its last event
    // (delivered, kept or dropped) left it (none: no word is being typed).
    QPointer<QObject> composing;
    // The gate sends an event of its own: it passes.
    bool sending = false;

    void ScheduleRelease()
    {
        if (releaseDue || kept.empty())
            return;
        releaseDue = true;
        QTimer::singleShot(0, this, [this] {
            releaseDue = false;
            Release();
        });
    }

    void Release()
    {
        // Held on while another wait runs; given at its end.
        while (depth == 0 && !kept.empty()) {
            TKept k = std::move(kept.front());
            kept.erase(kept.begin());
            if (k.receiver) {
                const QScopedValueRollback own(sending, true);
                QCoreApplication::sendEvent(k.receiver, k.event.get());
            }
        }
    }

    // A half-typed word the dropped text left in the box goes, or the word
    // still being typed when the wait began, and the input method starts its
    // next word afresh (QInputMethod::reset: it drops the word it was
    // composing), so that no word typed before the wait joins one typed after.
    void BringInputMethodInStep()
    {
        QPointer<QObject> target = std::exchange(inputMethodDropped, nullptr);
        if (const QPointer<QObject> word = std::exchange(composing, nullptr); !target)
            target = word;
        if (!target)
            return;
        {
            const QScopedValueRollback own(sending, true);
            QInputMethodEvent clear;
            QCoreApplication::sendEvent(target, &clear);
        }
        if (QInputMethod *im = QGuiApplication::inputMethod())
            im->reset();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (sending || !isUserInput(event))
            return false;
        const QEvent::Type type = event->type();
        if (type == QEvent::InputMethod)
            composing = static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty() ? nullptr : watched;
        const bool gated = depth > 0 || flushing;
        const Qt::MouseButton button =
            isPress(type) || isRelease(type) ? static_cast<QMouseEvent *>(event)->button() : Qt::NoButton;
        if (!gated) {
            note(type, button);
            return false;
        }
        // A release whose press was delivered ends what the press began.
        if (isRelease(type) && (delivered & button))
            return false;
        if (isPress(type))
            delivered &= ~button;   // its release is this press's, dropped with it
        if (!flushing && toBoxShownSince(watched)) {
            note(type, button);
            return false;
        }
        if (!flushing && keeping && type == QEvent::InputMethod) {
            // The input method's text is kept as it was committed; the
            // half-typed word it shows meanwhile is not (a word still being
            // typed is cleared when the wait is over, Open).
            const QString commit = static_cast<QInputMethodEvent *>(event)->commitString();
            if (!commit.isEmpty()) {
                auto text = std::make_unique<QInputMethodEvent>();
                text->setCommitString(commit);
                kept.push_back(TKept{watched, std::move(text)});
            }
            return true;
        }
        if (!flushing && keeping && isTyping(type)) {
            kept.push_back(TKept{watched, std::unique_ptr<QEvent>(event->clone())});
            return true;
        }
        if (type == QEvent::InputMethod)
            inputMethodDropped = watched;
        return true;   // dropped
    }

private:
    void note(QEvent::Type type, Qt::MouseButton button)
    {
        if (isPress(type))
            delivered |= button;
        else if (isRelease(type))
            delivered &= ~button;
    }

    // Whether the receiver lies in a modal window shown after the gate closed
    // (a box the wait shows, to be answered; its window's close, which comes
    // as the window system's also when the box closes itself, among it).
    bool toBoxShownSince(QObject *watched) const
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == modalAtClose)
            return false;
        if (watched->isWindowType())
            return modal->windowHandle() == watched;
        if (!watched->isWidgetType())
            return false;
        const QWidget *w = static_cast<QWidget *>(watched);
        return w == modal || modal->isAncestorOf(w);
    }
};

bool onWindowThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The gate watches from the program's start which presses were delivered.
void installGate()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && onWindowThread())
        QCoreApplication::instance()->installEventFilter(&TGate::Instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installGate)

void Close()
{
    if (!onWindowThread())
        return;
    TGate &g = TGate::Instance();
    if (g.depth++ > 0)
        return;
    // First among the program's filters while the wait lasts (installing again moves it there).
    QCoreApplication::instance()->installEventFilter(&g);
    g.modalAtClose = QApplication::activeModalWidget();
    // What the user queued before is handled as the notice shows: typing kept, the rest dropped.
    g.keeping = true;
}

void NoticeShown()
{
    if (!onWindowThread())
        return;
    TGate &g = TGate::Instance();
    if (g.depth > 0)
        g.keeping = false;
}

void Open()
{
    if (!onWindowThread())
        return;
    TGate &g = TGate::Instance();
    if (g.depth <= 0)
        return;
    // Still closed: what the input method gives back as it is reset (one
    // commits the word it was composing) is dropped with the rest.
    if (g.depth == 1) {
        g.keeping = false;
        g.BringInputMethodInStep();
        g.inputMethodDropped = nullptr;
        g.composing = nullptr;
    }
    if (--g.depth > 0)
        return;
    g.modalAtClose = nullptr;
    g.waited = true;
    g.ScheduleRelease();
}

bool Closed()
{
    return TGate::Instance().depth > 0;
}

void Discard()
{
    if (!onWindowThread())
        return;
    TGate &g = TGate::Instance();
    g.kept.clear();
    // Inside a wait the gate drops what is queued anyway, and lets the box's input pass.
    if (!std::exchange(g.waited, false) || g.depth > 0)
        return;
    QCoreApplication::instance()->installEventFilter(&g);
    g.flushing = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    g.flushing = false;
}

} // namespace InputGate
