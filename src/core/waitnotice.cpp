#include "core/waitnotice.h"

#include "platform/shell/inputgate.h"
#include "platform/shell/shell.h"
#include "platform/shell/termination.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QScreen>
#include <QThread>

namespace WaitNotice {

namespace {
// How long a request waits before the notice shows.
constexpr qint64 kNoticeAfterMs = 1000;

QPointer<QLabel> &notice()
{
    static QPointer<QLabel> label;
    return label;
}

int &timesShown()
{
    static int n = 0;
    return n;
}

QList<QPointer<QWidget>> &redrawLocks()
{
    static QList<QPointer<QWidget>> locks;
    return locks;
}

void liftRedrawLocks()
{
    for (const QPointer<QWidget> &w : std::exchange(redrawLocks(), {}))
        if (w)
            w->setUpdatesEnabled(true);
}

void show(const QString &text, qint64 waitedMs)
{
    QPointer<QLabel> &held = notice();
    if (!held) {
        // From now on what the user clicks is dropped; what was typed before
        // the notice shows is kept for after the wait.
        InputGate::Close();
        auto *l = new QLabel;
        l->setObjectName(QStringLiteral("WaitNotice"));
        l->setProperty(Shell::WaitWindowProperty, true);
        l->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        l->setAttribute(Qt::WA_ShowWithoutActivating);
        l->setFrameStyle(QFrame::Panel | QFrame::Raised);
        l->setLineWidth(2);
        l->setMargin(16);
        l->setAlignment(Qt::AlignCenter);
        held = l;
        ++timesShown();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        liftRedrawLocks();
    }
    held->setText(text + QStringLiteral("\n（已等待 %1 秒）").arg(waitedMs / 1000));
    held->adjustSize();
    // Over the middle of the active window, else of the screen.
    const QWidget *over = QApplication::activeWindow();
    const QRect area = over ? over->frameGeometry()
                            : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                             : QRect());
    if (area.isValid())
        held->move(area.center() - QPoint(held->width() / 2, held->height() / 2));
    if (!held->isVisible())
        held->show();
}

void hide()
{
    QPointer<QLabel> &held = notice();
    if (!held)
        return;
    delete held.data();
    held = nullptr;
    QApplication::restoreOverrideCursor();
    InputGate::Open();
}

bool waiting(const QString &text, qint64 waitedMs)
{
    // Only a program with windows shows a notice (the check and the server's
    // tools have none), and only on its window thread.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return true;
    if (waitedMs < 0) {
        hide();
        return true;
    }
    if (waitedMs < kNoticeAfterMs)
        return true;
    const bool first = !notice();
    show(text, waitedMs);
    // The windows redraw, the program's own events are handled; what the user
    // types or clicks meanwhile is dropped (InputGate). What was typed before
    // the notice showed is handled in the first pass, and kept for after the wait.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (first)
        InputGate::NoticeShown();
    // The program is ending (SIGTERM, SIGINT): the wait ends now.
    return Shell::TerminationSignal() == 0;
}
} // namespace

bool Waiting(qint64 waitedMs)
{
    return waiting(Text, waitedMs);
}

bool WaitingForDatabase(qint64 waitedMs)
{
    return waiting(DatabaseText, waitedMs);
}

bool WaitingForPausedServer(qint64 waitedMs)
{
    return waiting(PausedServerText, waitedMs);
}

QWidget *Shown()
{
    return notice().data();
}

int TimesShown()
{
    return timesShown();
}

void LockRedraw(QWidget *w)
{
    if (!w || !w->updatesEnabled())
        return;
    w->setUpdatesEnabled(false);
    redrawLocks().append(w);
}

void UnlockRedraw(QWidget *w)
{
    if (!w || !redrawLocks().removeAll(w))
        return;
    w->setUpdatesEnabled(true);
}

} // namespace WaitNotice
