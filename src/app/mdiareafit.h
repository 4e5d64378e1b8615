#pragma once
// The windows of the main window's work area (the MDI area) stay inside it
// when it shrinks: a panel moved to another side of the screen, the main
// window made smaller. A window reaching past the area's right or bottom
// edge moves back in, and where it is wider or taller than the area it
// shrinks to it; a window the area cannot hold at its least size is
// maximised. So the area never scrolls because it shrank. Minimised and
// maximised windows are the area's own business and stay as they are.

#include <QObject>
#include <QPointer>

class QMdiArea;

class TMdiAreaFit : public QObject {
public:
    // Follows area from now on (owned by it).
    explicit TMdiAreaFit(QMdiArea *area);

    // Brings every window of the area within it now.
    static void BringWindowsIn(QMdiArea *area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QMdiArea> m_area;
    bool m_pending = false;
};
