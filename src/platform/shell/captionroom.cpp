#include "platform/shell/captionroom.h"
#include "platform/shell/shell.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>

namespace Shell {

namespace {

// The spacer that holds a laid-out dialog's width, kept to be sized anew when
// the caption changes.
const char *const CaptionSpacerProperty = "zuvoCaptionSpacer";

bool framedDialog(const QWidget *w)
{
    if (!w->isWindow() || !qobject_cast<const QDialog *>(w))
        return false;
    const Qt::WindowType type = w->windowType();
    return (type == Qt::Dialog || type == Qt::Window || type == Qt::Sheet)
           && !w->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// A layout that takes a spacer as wide as least without growing wider
// (a grid's row of its own, a form's row, a box that stacks its items):
// the dialog's least width is then the larger of its content's and least,
// however the layout sizes the dialog (a message box sizes itself from it).
bool holdByLayout(QWidget *w, int least)
{
    QLayout *layout = w->layout();
    if (!layout)
        return false;
    auto *held = static_cast<QSpacerItem *>(w->property(CaptionSpacerProperty).value<void *>());
    if (held) {
        held->changeSize(least, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        layout->invalidate();
        layout->activate();
        return true;
    }
    auto *spacer = new QSpacerItem(least, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        grid->addItem(spacer, grid->rowCount(), 0, 1, qMax(1, grid->columnCount()));
    } else if (auto *form = qobject_cast<QFormLayout *>(layout)) {
        form->addItem(spacer);
    } else if (auto *box = qobject_cast<QBoxLayout *>(layout);
               box && (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop)) {
        box->addItem(spacer);
    } else {
        delete spacer;
        return false;
    }
    w->setProperty(CaptionSpacerProperty, QVariant::fromValue(static_cast<void *>(spacer)));
    layout->activate();
    return true;
}

// A dialog of fixed width with its controls placed by hand: wider by the
// missing room, its controls moved to the middle of it (a picture across the
// whole width widened with it), the window's middle where it was.
void widenPlaced(QWidget *w, int least)
{
    const int extra = least - w->width();
    for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (c->isWindow())
            continue;
        if (c->x() <= 0 && c->geometry().right() >= w->width() - 1) {
            c->resize(c->width() + extra, c->height());
            // A picture (a banner) fills its widened label: what is laid over it stays on it.
            if (auto *picture = qobject_cast<QLabel *>(c); picture && !picture->pixmap().isNull())
                picture->setScaledContents(true);
        } else
            c->move(c->x() + extra / 2, c->y());
    }
    int x = w->x() - extra / 2;
    if (const QScreen *screen = w->screen())
        x = qMax(screen->availableGeometry().left(), x);
    w->setFixedWidth(least);
    w->move(x, w->y());
}

class TCaptionRoom : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched->isWidgetType()
            && (event->type() == QEvent::Show
                || (event->type() == QEvent::WindowTitleChange && static_cast<QWidget *>(watched)->isVisible())))
            FitCaption(static_cast<QWidget *>(watched));
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void FitCaption(QWidget *w)
{
    if (!w || !framedDialog(w))
        return;
    const QString caption = w->windowTitle();
    // A message box sizes itself from its layout as it shows.
    const bool laidOut = qobject_cast<QMessageBox *>(w)
                         || (w->layout() && w->layout()->sizeConstraint() != QLayout::SetDefaultConstraint
                             && w->layout()->sizeConstraint() != QLayout::SetNoConstraint);
    // A dialog of fixed width as wide as the caption could measure keeps its
    // width, the caption not measured in bold (the login dialog, the first
    // dialog of the program's start, with the usual company name).
    if (!laidOut && w->minimumWidth() == w->maximumWidth() && w->width() >= MessageWidthAtMost(caption, w->font()))
        return;
    const int least = MessageWidthFor(caption, w->font());
    if (laidOut) {
        if (holdByLayout(w, least))
            return;
    }
    if (w->minimumWidth() == w->maximumWidth() && !w->layout()) {
        if (w->width() < least)
            widenPlaced(w, least);
        return;
    }
    if (w->minimumWidth() == w->maximumWidth()) {
        if (w->width() < least)
            w->setFixedWidth(least);
        return;
    }
    if (w->layout() && holdByLayout(w, least))
        return;
    if (w->minimumWidth() < least)
        w->setMinimumWidth(least);
}

void InstallCaptionRoom()
{
    static QPointer<TCaptionRoom> installed;
    if (installed || !qApp)
        return;
    installed = new TCaptionRoom(qApp);
    qApp->installEventFilter(installed);
}

} // namespace Shell
