#include "core/formregistry.h"

#include "core/closeguard.h"

#include "core/rights.h"
#include "core/waitnotice.h"
#include "platform/shell/programicon.h"
#include "platform/shell/shell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHash>
#include <QMdiArea>
#include <QVBoxLayout>
#include <memory>

namespace {

struct TFormClass {
    TFormKind kind = TFormKind::MdiMax;
    TFormFactory factory;
    // The open MDI window of the class (frame and content).
    QPointer<QMdiSubWindow> frame;
    QPointer<QWidget> form;
};

QHash<QString, TFormClass> &classes()
{
    static QHash<QString, TFormClass> c;
    return c;
}

TFormHost *&host()
{
    static TFormHost *h = nullptr;
    return h;
}

TFormClass &classOrThrow(const QString &className)
{
    auto it = classes().find(className);
    if (it == classes().end() || !it->factory)
        throw TFormError(QStringLiteral("窗口类 %1 尚未提供").arg(className));
    return *it;
}

QWidget *hostWindow()
{
    return host() ? host()->FormHostWindow() : nullptr;
}

// The opening hint, the hourglass and the redraw lock, released when the guard
// ends (also through an exception). A wait for an answer while the window is
// built lifts the redraw lock (WaitNotice): the host window redraws meanwhile.
class TOpeningGuard {
public:
    explicit TOpeningGuard(bool lockRedraw)
    {
        if (TFormHost *h = host())
            h->FormHostSetHint(OpeningHint);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QWidget *w = hostWindow();
        if (lockRedraw && w) {
            WaitNotice::LockRedraw(w);
            m_locked = w;
        }
    }
    ~TOpeningGuard()
    {
        ClearHint();
        Release();
    }
    void ClearHint()
    {
        if (m_hintCleared)
            return;
        m_hintCleared = true;
        if (TFormHost *h = host())
            h->FormHostSetHint(QString());
    }
    void Release()
    {
        if (m_locked)
            WaitNotice::UnlockRedraw(m_locked);
        m_locked = nullptr;
        if (m_cursor) {
            m_cursor = false;
            QApplication::restoreOverrideCursor();
        }
    }
    TOpeningGuard(const TOpeningGuard &) = delete;
    TOpeningGuard &operator=(const TOpeningGuard &) = delete;

private:
    QPointer<QWidget> m_locked;
    bool m_cursor = true;
    bool m_hintCleared = false;
};

void bringToFront(QMdiSubWindow *frame)
{
    frame->show();
    frame->raise();
    if (QMdiArea *area = frame->mdiArea())
        area->setActiveSubWindow(frame);
    // The input focus goes into the window too: the main window gives the focus
    // back to where it was when it is activated again (after the menu that opened
    // this window), and that window would otherwise come back to the front.
    if (QWidget *content = frame->widget()) {
        QWidget *target = content->focusWidget() ? content->focusWidget() : content;
        if (target->focusPolicy() == Qt::NoFocus)
            target = frame;
        target->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *showMdi(const QString &className, bool fill)
{
    TFormClass &cls = classOrThrow(className);
    TFormHost *h = host();
    QMdiArea *area = h ? h->FormHostMdiArea() : nullptr;
    if (!area)
        throw TFormError(QStringLiteral("主窗口尚未创建，无法打开窗口"));
    const TFormFactory factory = cls.factory;   // the registry may change while the window is built

    TOpeningGuard guard(true);
    std::unique_ptr<QWidget> form(factory(nullptr));
    if (!form)
        throw TFormError(QStringLiteral("无法创建窗口 %1").arg(className));
    auto frame = std::make_unique<TMdiChildFrame>();
    frame->setWidget(form.release());
    QWidget *content = frame->widget();
    area->addSubWindow(frame.get());
    if (!fill) {
        const QRect designed = content->property("designedGeometry").toRect();
        if (designed.isValid())
            frame->setGeometry(designed);
        else
            frame->adjustSize();
    }
    // The window becomes visible while it is created: its show handlers run here.
    frame->show();
    guard.ClearHint();
    if (fill)
        frame->setGeometry(MdiChildGeometry(h->FormHostClientSize()));
    // A window the work area cannot hold with its frame opens maximised: its
    // title bar goes into the menu bar and its borders away, so it takes the
    // whole area instead of reaching out of it.
    const QSize room = area->viewport()->size();
    const QSize least = frame->minimumSizeHint().expandedTo(frame->minimumSize());
    if (least.width() > room.width() || least.height() > room.height() || frame->geometry().right() >= room.width()
        || frame->geometry().bottom() >= room.height())
        frame->showMaximized();
    bringToFront(frame.get());
    guard.Release();

    TMdiChildFrame *f = frame.release();
    // Only the opener sets the instance; only the window's close clears it.
    if (auto it = classes().find(className); it != classes().end()) {
        it->frame = f;
        it->form = content;
    }
    QObject::connect(f, &TMdiChildFrame::Closed, f, [className, f] {
        auto it = classes().find(className);
        if (it != classes().end() && it->frame == f) {
            it->frame = nullptr;
            it->form = nullptr;
        }
    });
    return content;
}

void runModal(const QString &className, bool withHint)
{
    TFormClass &cls = classOrThrow(className);
    const TFormFactory factory = cls.factory;
    std::unique_ptr<QWidget> form;
    {
        std::optional<TOpeningGuard> guard;
        if (withHint)
            guard.emplace(false);
        form.reset(factory(hostWindow()));
        if (!form)
            throw TFormError(QStringLiteral("无法创建窗口 %1").arg(className));
    }
    if (auto *dialog = qobject_cast<QDialog *>(form.get())) {
        QPointer<QDialog> alive(dialog);
        dialog->exec();
        if (!alive)   // it freed itself on close
            (void)form.release();
        return;
    }
    // A plain widget runs inside a dialog of its own, which frees it.
    QDialog box(hostWindow());
    box.setWindowTitle(form->windowTitle());
    auto *layout = new QVBoxLayout(&box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form.release());
    box.exec();
}

} // namespace

// ---------------------------------------------------------------- host and frame

void SetFormHost(TFormHost *h)
{
    host() = h;
}

TFormHost *FormHost()
{
    return host();
}

TMdiChildFrame::TMdiChildFrame(QWidget *parent) : QMdiSubWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The program's icon in the title bar (a frame takes the icon it has when
    // it is made, and the toolkit's own logo without one).
    setWindowIcon(Shell::ProgramIcon());
}

bool TMdiChildFrame::event(QEvent *event)
{
    const bool done = QMdiSubWindow::event(event);
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::Show:
    case QEvent::WindowStateChange:
        keepLeastSize();
        break;
    default:
        break;
    }
    return done;
}

void TMdiChildFrame::keepLeastSize()
{
    // A minimised or shaded frame is only its title bar.
    const QSize least = isMinimized() || isShaded() ? QSize(0, 0) : minimumSizeHint();
    if (least != minimumSize())
        setMinimumSize(least);
}

void TMdiChildFrame::closeEvent(QCloseEvent *event)
{
    // A window still holding typed input asks first: save, discard or stay.
    if (!MayCloseWindow(widget())) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted())
        emit Closed();
}

// ---------------------------------------------------------------- registry

void RegisterFormClass(const QString &className, TFormKind kind, TFormFactory factory)
{
    TFormClass &cls = classes()[className];
    cls.kind = kind;
    cls.factory = std::move(factory);
}

void UnregisterFormClass(const QString &className)
{
    classes().remove(className);
}

bool FormClassRegistered(const QString &className)
{
    auto it = classes().constFind(className);
    return it != classes().constEnd() && it->factory;
}

std::optional<TFormKind> FormClassKind(const QString &className)
{
    if (!FormClassRegistered(className))
        return std::nullopt;
    return classes().value(className).kind;
}

QStringList RegisteredFormClasses()
{
    QStringList names = classes().keys();
    names.sort();
    return names;
}

QWidget *FormInstance(const QString &className)
{
    auto it = classes().constFind(className);
    if (it == classes().constEnd() || !it->frame || !it->form)
        return nullptr;
    return it->form;
}

QMdiSubWindow *FormInstanceFrame(const QString &className)
{
    auto it = classes().constFind(className);
    if (it == classes().constEnd() || !it->frame || !it->form)
        return nullptr;
    return it->frame;
}

// ---------------------------------------------------------------- opening

QRect MdiChildGeometry(const QSize &clientSize)
{
    return QRect(0, 0, clientSize.width() - 2, clientSize.height() - 51);
}

QWidget *ShowMDIChildMax(const QString &className)
{
    return showMdi(className, true);
}

QWidget *ShowMDIChild(const QString &className)
{
    return showMdi(className, false);
}

void ShowModalForm(const QString &className)
{
    runModal(className, true);
}

void ShowOwnedModalForm(const QString &className)
{
    runModal(className, false);
}

QWidget *OpenForm(const QString &className, std::optional<TFormKind> how)
{
    const TFormKind kind = how ? *how : classOrThrow(className).kind;
    if (kind == TFormKind::Modal) {
        ShowModalForm(className);
        return nullptr;
    }
    if (QMdiSubWindow *frame = FormInstanceFrame(className)) {
        bringToFront(frame);
        return FormInstance(className);
    }
    return kind == TFormKind::MdiOwnSize ? ShowMDIChild(className) : ShowMDIChildMax(className);
}

QString &NoRightMessage()
{
    static QString message;
    return message;
}

bool GateViewRight(int FuncId)
{
    if (CheckViewRight(FuncId, NoRightMessage()))
        return true;
    Shell::Message(hostWindow(), NoRightMessage(), NoViewRightCaption, QMessageBox::Critical);
    return false;
}

QWidget *OpenFormGated(int FuncId, const QString &className, std::optional<TFormKind> how)
{
    if (!GateViewRight(FuncId))
        return nullptr;
    return OpenForm(className, how);
}
