/*
 * Watches the viewport of an MDI area: a resize makes eventFilter queue one call of
 * BringWindowsIn, which can also be called directly and puts the visible windows back within the
 * new bounds.
 */
#include "app/mdiareafit.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QResizeEvent>
#include <QTimer>

TMdiAreaFit::TMdiAreaFit(QMdiArea *area) : QObject(area), m_area(area)
{
    area->viewport()->installEventFilter(this);
}

bool TMdiAreaFit::eventFilter(QObject *watched, QEvent *event)
{
    // Further resizes are ignored while a call is queued, so a burst of them ends in one pass over
    // the windows.
    if (m_area && watched == m_area->viewport() && event->type() == QEvent::Resize && !m_pending) {
        // Once the area's size has settled (a window manager resizes the main
        // window in steps), after the area's own handling of the resize.
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            if (m_area)
                BringWindowsIn(m_area);
        });
    }
    return QObject::eventFilter(watched, event);
}

void TMdiAreaFit::BringWindowsIn(QMdiArea *area)
{
    const QRect room = area->viewport()->rect();
    if (room.isEmpty())
        return;
    for (QMdiSubWindow *w : area->subWindowList()) {
        if (!w->isVisible() || w->isMinimized() || w->isMaximized())
            continue;
        const QRect now = w->geometry();
        if (room.contains(now))
            continue;
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        if (least.width() > room.width() || least.height() > room.height()) {
            w->showMaximized();
            continue;
        }
        const QSize size = now.size().boundedTo(room.size());
        // In a room 800 wide, a window 300 wide at x 700 moves to 800 - 300 = 500; one 900 wide is
        // first cut to 800 and lands at 0.
        const QPoint place(qBound(0, now.x(), room.width() - size.width()), qBound(0, now.y(), room.height() - size.height()));
        w->setGeometry(QRect(place, size));
    }
}
