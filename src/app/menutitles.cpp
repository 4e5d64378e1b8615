/*
 * Shrinks the padding of a menu bar's titles just enough for them to fit its width. An event
 * filter on the bar notes changes of size, font or actions and queues one fitting for the next
 * pass of the event loop. The fitting measures the bar at full padding, then stores a trim in the
 * bar's own style, which takes it off each title's width.
 */
#include "app/menutitles.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QTimer>

namespace MenuTitles {

namespace {

// The most a title gives up of its padding (the style pads a title by a few
// pixels on each side; its text is never cut).
constexpr int MostTrim = 6;

// The application's style, each title of the bar narrower by trim pixels.
class TTitleStyle : public QProxyStyle {
public:
    int trim = 0;

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        // The contents' width is the floor, so a trim larger than the style's padding stops there.
        if (type == CT_MenuBarItem && trim > 0 && !s.isEmpty())
            s.setWidth(qMax(size.width(), s.width() - trim));
        return s;
    }
};

class TTitleFit : public QObject {
public:
    explicit TTitleFit(QMenuBar *bar) : QObject(bar), m_bar(bar), m_style(new TTitleStyle)
    {
        // QWidget::setStyle takes no ownership, so the style is tied to this object's lifetime.
        m_style->setParent(this);
        bar->setStyle(m_style);
        bar->installEventFilter(this);
        schedule();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_bar && !m_fitting) {
            switch (event->type()) {
            case QEvent::Resize:
            case QEvent::ChildAdded:
            case QEvent::ChildRemoved:
            case QEvent::ActionAdded:
            case QEvent::ActionRemoved:
            case QEvent::ActionChanged:
            case QEvent::FontChange:
            case QEvent::LayoutRequest:
                schedule();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void schedule()
    {
        // A burst of events leads to a single fit.
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            fit();
        });
    }

    // The bar lays its titles out anew with the style's present trim.
    void relayout()
    {
        QEvent changed(QEvent::StyleChange);
        // Sent, not posted, so the size hint read next is already the new one.
        QCoreApplication::sendEvent(m_bar, &changed);
    }

    void fit()
    {
        if (!m_bar)
            return;
        // Events that arrive while the fit changes the layout must not schedule another fit.
        m_fitting = true;
        int titles = 0;
        for (QAction *a : m_bar->actions())
            titles += a->isVisible() && !a->isSeparator() ? 1 : 0;
        const int before = m_style->trim;
        // Measured untrimmed; a hint already narrowed would seem to fit, and the trim would be
        // dropped.
        m_style->trim = 0;
        if (before != 0)
            relayout();
        const int over = m_bar->sizeHint().width() - m_bar->width();
        // Rounded up so the shares cover the excess: 10 pixels over with 4 titles gives 3 each,
        // while 40 over with 5 needs 8 and is held to 6.
        const int trim = over > 0 && titles > 0 ? qMin(MostTrim, (over + titles - 1) / titles) : 0;
        m_style->trim = trim;
        if (trim != 0)
            relayout();
        m_fitting = false;
    }

    QPointer<QMenuBar> m_bar;
    TTitleStyle *m_style;
    bool m_pending = false;
    bool m_fitting = false;
};

} // namespace

void KeepInView(QMenuBar *bar)
{
    static const char *const Watched = "zuvoTitlesKeptInView";
    if (!bar || bar->property(Watched).toBool())
        return;
    // The mark on the bar makes a second call do nothing.
    bar->setProperty(Watched, true);
    new TTitleFit(bar);
}

} // namespace MenuTitles
