#include "platform/shell/inputgate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

namespace InputGate {

namespace {

// The user's input: what the window system delivers as the user's doing.
bool isUserInput(const QEvent *e)
{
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
    // Keys queued before the gate closed are kept, not dropped.
    bool keeping = false;
    // A wait ended since a box last looked: the user may have queued input meanwhile.
    bool waited = false;
    // Dropping everything the user queued (a box is about to show).
    bool flushing = false;
    std::vector<TKept> kept;
    bool releaseDue = false;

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
            if (k.receiver)
                QCoreApplication::sendEvent(k.receiver, k.event.get());
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((depth == 0 && !flushing) || !isUserInput(event))
            return false;
        if (keeping && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
            kept.push_back(TKept{watched, std::unique_ptr<QEvent>(event->clone())});
        return true;   // dropped
    }
};

bool onWindowThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void Close()
{
    if (!onWindowThread())
        return;
    TGate &g = TGate::Instance();
    if (g.depth++ > 0)
        return;
    QCoreApplication::instance()->installEventFilter(&g);
    // What the user queued before: keys kept, the rest dropped.
    g.keeping = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    g.keeping = false;
}

void Open()
{
    if (!onWindowThread())
        return;
    TGate &g = TGate::Instance();
    if (g.depth <= 0 || --g.depth > 0)
        return;
    QCoreApplication::instance()->removeEventFilter(&g);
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
    if (!std::exchange(g.waited, false) || g.depth > 0)
        return;
    QCoreApplication::instance()->installEventFilter(&g);
    g.flushing = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    g.flushing = false;
    QCoreApplication::instance()->removeEventFilter(&g);
}

} // namespace InputGate
