#include "app/WFormMain.h"

#include "app/FormMain3.h"
#include "app/W_login.h"
#include "app/dengluhuamian.h"
#include "app/mdiareafit.h"
#include "app/menuregistry.h"
#include "app/menutitles.h"
#include "core/closeguard.h"
#include "core/compaction.h"
#include "core/datamodule.h"
#include "core/loginstate.h"
#include "core/settings.h"
#include "system/W_restore.h"
#include "system/keptnotice.h"
#include "core/rights.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/report/printtext.h"
#include "platform/shell/deferredicon.h"
#include "platform/shell/programicon.h"
#include "platform/shell/shell.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDateTime>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

TWFmmain *WFmmain = nullptr;

namespace {
// The one database file of the run: the connection's, used for the status bar and compaction alike.
QString databaseFile()
{
    return fm_data ? fm_data->ADOMain.DatabaseFile() : Settings::DatabaseFile();
}
} // namespace

TWFmmain::TWFmmain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("WFmmain"));
    FitLeastSize();
    setFont(MainFont());
    // The program's icon, which the MDI children show as theirs too.
    setWindowIcon(Shell::ProgramIcon());
    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(MdiArea);
    // Its windows stay inside it when it shrinks (a panel moved, the window made smaller).
    new TMdiAreaFit(MdiArea);
    MainMenuMain = menuBar();
    MainMenuMain->setObjectName(QStringLiteral("MainMenuMain"));
    // Every title in view, a window maximised inside and a panel at the side too.
    MenuTitles::KeepInView(MainMenuMain);

    buildToolBar();
    buildWindowMenu();
    buildStatusBar();
    // Every window class is registered before the menu decides what is available.
    RegisterAllForms();
    Menu = new TMainMenu(this);
    Menu->Build();
    FitLeastSize();
    PlaceInDesktop();
    // The free part of the screen changes while the program runs (a panel moved or resized).
    for (QScreen *screen : QGuiApplication::screens())
        connect(screen, &QScreen::availableGeometryChanged, this, &TWFmmain::FollowDesktop);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, &TWFmmain::FollowDesktop);
    });
    if (!WFmmain)
        WFmmain = this;
    if (!FormHost())
        SetFormHost(this);
    // A restore ends the program at once: the data under every window is gone.
    Tw_hf::SetTerminator([this] { EndProgram(); });
}

QSize TWFmmain::LeastSize(const Shell::TDesktopRoom &room)
{
    // At least 880 x 619, but never more than the desktop offers: its free
    // part (the panels left out) less the window manager's frame, so the
    // window maximised or placed by the window manager keeps its status bar
    // in view.
    const QSize inside = room.available.size() - room.frame;
    return QSize(qBound(200, inside.width(), 880), qBound(200, inside.height(), 619));
}

void TWFmmain::FitLeastSize()
{
    // Maximised, the window manager gives the window the free part, whatever
    // side a panel moves to: a least size of the old free part (taller or
    // wider than the new one) would keep it from fitting the window in, and
    // one set larger than the window would resize it, which un-maximises it.
    // The least size is the un-maximised window's, set as it is un-maximised.
    if (isVisible() && (isMaximized() || isFullScreen())) {
        if (minimumSize() != MaximisedLeastSize)
            setMinimumSize(MaximisedLeastSize);
        return;
    }
    Shell::TDesktopRoom room = Shell::DesktopRoom(this);
    // Just un-maximised, the window manager may not have framed the window
    // anew: the least size keeps room for the frame of the window as it is
    // un-maximised, the one measured before or else a frame of the usual size.
    const QSize usualFrame(16, 40);
    const bool framed = isVisible() && frameGeometry().size() != size();
    if (isMaximized() || isFullScreen())   // about to show maximised
        room.frame = room.frame.expandedTo(m_normalFrame.isValid() ? m_normalFrame : usualFrame);
    else if (framed && room.frame.width() > 0)
        m_normalFrame = room.frame;
    else if (framed)
        room.frame = m_normalFrame.isValid() ? m_normalFrame : room.frame.expandedTo(usualFrame);
    QSize least = LeastSize(room);
    // As wide as the menu titles need, so that none goes behind the menu
    // bar's chevron, where the desktop holds that.
    if (MainMenuMain) {
        const int widest = qMax(least.width(), room.available.width() - room.frame.width());
        least.setWidth(qBound(least.width(), MainMenuMain->sizeHint().width(), widest));
    }
    if (least != minimumSize())
        setMinimumSize(least);
}

void TWFmmain::PlaceInDesktop()
{
    // Un-maximised (and before the window manager maximises it) the window
    // lies in the free part of the screen with its frame: as large as that
    // holds, up to 1280 x 800, in its middle. The place is the frame's corner
    // (move), so the window manager's title bar needs no reckoning here.
    const Shell::TDesktopRoom room = Shell::DesktopRoom(this);
    const QSize size = (room.available.size() - room.frame).boundedTo(QSize(1280, 800)).expandedTo(minimumSize());
    const QSize outer = size + room.frame;
    resize(size);
    move(room.available.x() + qMax(0, (room.available.width() - outer.width()) / 2),
         room.available.y() + qMax(0, (room.available.height() - outer.height()) / 2));
}

void TWFmmain::FollowDesktop()
{
    FitLeastSize();
    // Maximised, the window manager gives the window the new free part itself
    // (its least size keeps none from it), and the window stays maximised;
    // the windows inside follow the work area (app/mdiareafit.h).
    if (!isVisible() || isMinimized() || isFullScreen() || isMaximized())
        return;
    if (!Shell::DesktopRoom(this).available.contains(frameGeometry()))
        PlaceInDesktop();
}

bool TWFmmain::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::WindowStateChange:
    case QEvent::ScreenChangeInternal:
        // The frame is known once the window manager has framed the window;
        // another screen has another free part.
        FitLeastSize();
        // Un-maximised by the window manager, the window lies whole in the
        // free part again, once the window manager has framed it anew.
        if (event->type() == QEvent::WindowStateChange && isVisible() && !isMaximized() && !isMinimized()
            && !isFullScreen())
            for (int ms : {200, 600, 1200})   // the window manager frames it in its own time
                QTimer::singleShot(ms, this, [this] {
                    if (!isMaximized() && !isMinimized() && !isFullScreen()
                        && !Shell::DesktopRoom(this).available.contains(frameGeometry())) {
                        FitLeastSize();
                        PlaceInDesktop();
                    }
                });
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

QFont TWFmmain::MainFont()
{
    QFont f;
    // Chinese in the Simplified Chinese face of the CJK font, not whichever face the system falls back to.
    f.setFamilies(QStringList{QStringLiteral("Arial")} + Report::PrintFontFamilies());
    f.setPointSize(9);
    return f;
}

TWFmmain::~TWFmmain()
{
    // The children still close after this body; their signals must not reach a half-gone window.
    if (MdiArea)
        MdiArea->disconnect(this);
    FormDestroy();
    if (FormHost() == this)
        SetFormHost(nullptr);
    if (WFmmain == this)
        WFmmain = nullptr;
    Tw_hf::SetTerminator({});
}

QAction *TWFmmain::AddMenuItem(const QString &menuName, const QString &menuCaption, const QString &itemName,
                               const QString &caption)
{
    QMenu *menu = m_menus.value(menuName);
    if (!menu) {
        menu = new QMenu(menuCaption, this);
        menu->setObjectName(menuName);
        // The window menu always stays last.
        if (Win0)
            MainMenuMain->insertMenu(Win0->menuAction(), menu);
        else
            MainMenuMain->addMenu(menu);
        m_menus.insert(menuName, menu);
    }
    auto *action = new QAction(caption, this);
    action->setObjectName(itemName);
    menu->addAction(action);
    m_items.insert(itemName, action);
    return action;
}

void TWFmmain::buildToolBar()
{
    ToolBarMain = addToolBar(QString());
    ToolBarMain->setObjectName(QStringLiteral("ToolBarMain"));
    ToolBarMain->setMovable(false);
    ToolBarMain->setFixedHeight(30);
    ToolBarMain->setIconSize(QSize(20, 20));
    // Buttons that run a menu item; each is enabled while its item is usable.
    struct Button { const char *name; const char *hint; const char *item; QStyle::StandardPixmap icon; };
    static const Button buttons[] = {
        {"ToolButton2", "隐藏导航栏", "", QStyle::SP_DesktopIcon},
        {"ToolButton4", "货品月结报表", "ZuvoH11", QStyle::SP_FileDialogDetailedView},
        {"ToolButton6", "货品存量汇总表", "ZuvoH10", QStyle::SP_FileDialogListView},
        {"ToolButton8", "货品现存量明细表", "ZuvoH09", QStyle::SP_FileDialogContentsView},
        {"ToolButton10", "货品现存量查询表", "ZuvoH08", QStyle::SP_FileDialogInfoView},
        {"ToolButton12", "货品存量报警表", "ZuvoH12", QStyle::SP_MessageBoxWarning},
        {"ToolButton14", "客户/厂商资料", "ZuvoB02", QStyle::SP_DirHomeIcon},
        {"ToolButton16", "货品资料", "ZuvoB0103", QStyle::SP_DriveHDIcon},
    };
    bool first = true;
    for (const Button &b : buttons) {
        if (!first)
            ToolBarMain->addSeparator();
        first = false;
        auto *tb = new QToolButton(ToolBarMain);
        tb->setObjectName(QString::fromLatin1(b.name));
        tb->setToolTip(QString::fromUtf8(b.hint));
        tb->setIcon(Shell::DeferredStandardIcon(b.icon));   // drawn at the first paint
        tb->setAutoRaise(true);
        const QString item = QString::fromLatin1(b.item);
        if (item.isEmpty()) {
            // The control centre's side bar, shown or hidden.
            connect(tb, &QToolButton::clicked, this, [this] { ToggleNavigationBar(this); });
        } else {
            tb->setProperty("menuItem", item);
            tb->setEnabled(false);
            connect(tb, &QToolButton::clicked, this, [this, item] { Menu->Click(item); });
        }
        ToolBarMain->addWidget(tb);
    }
    auto *spacer = new QWidget(ToolBarMain);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBarMain->addWidget(spacer);
    auto *sb = new QToolButton(ToolBarMain);
    sb->setObjectName(QStringLiteral("SpeedButton1"));
    sb->setAutoRaise(true);
    sb->setText(QStringLiteral("显示控制中心"));
    sb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Shell::SetTextColour(sb, Qt::blue);
    connect(sb, &QToolButton::clicked, this, [this] { ShowControlCentre(this); });
    ToolBarMain->addWidget(sb);
}

void TWFmmain::buildWindowMenu()
{
    Win0 = MainMenuMain->addMenu(QStringLiteral("窗口(&W)"));
    Win0->setObjectName(QStringLiteral("Win0"));
    struct Item { const char *name; const char *caption; };
    static const Item items[] = {
        {"Win1", "&A 层叠排列"}, {"Win2", "&B 横向排列"}, {"Win3", "&C 竖向排列"}, {"Win4", "&D 还原窗口"}};
    for (const Item &i : items) {
        auto *a = new QAction(QString::fromUtf8(i.caption), this);
        a->setObjectName(QString::fromLatin1(i.name));
        Win0->addAction(a);
        m_items.insert(a->objectName(), a);
        m_windowActions << a;
    }
    connect(m_windowActions[0], &QAction::triggered, MdiArea, &QMdiArea::cascadeSubWindows);
    connect(m_windowActions[1], &QAction::triggered, this, [this] {
        // Tile horizontally: each child the full width, stacked top to bottom.
        const auto windows = MdiArea->subWindowList();
        const int n = windows.size();
        if (!n)
            return;
        const QRect r = MdiArea->viewport()->rect();
        const int h = r.height() / n;
        // A child never goes below its own minimum; the area scrolls instead.
        int y = 0;
        for (int i = 0; i < n; ++i) {
            windows[i]->showNormal();
            int hi = h;
            if (QWidget *content = windows[i]->widget())
                hi = qMax(h, content->minimumHeight() + windows[i]->height() - content->height());
            windows[i]->setGeometry(0, y, r.width(), hi);
            y += hi;
        }
    });
    connect(m_windowActions[2], &QAction::triggered, this, [this] {
        const auto windows = MdiArea->subWindowList();
        const int n = windows.size();
        if (!n)
            return;
        const QRect r = MdiArea->viewport()->rect();
        const int w = r.width() / n;
        int x = 0;
        for (int i = 0; i < n; ++i) {
            windows[i]->showNormal();
            int wi = w;
            if (QWidget *content = windows[i]->widget())
                wi = qMax(w, content->minimumWidth() + windows[i]->width() - content->width());
            windows[i]->setGeometry(x, 0, wi, r.height());
            x += wi;
        }
    });
    connect(m_windowActions[3], &QAction::triggered, this, [this] {
        // Line the minimised children up along the bottom.
        int x = 0;
        const QRect r = MdiArea->viewport()->rect();
        for (QMdiSubWindow *w : MdiArea->subWindowList()) {
            if (w->isMinimized()) {
                w->move(x, r.height() - w->height());
                x += w->width();
            }
        }
    });
    Win0->addSeparator();
    connect(Win0, &QMenu::aboutToShow, this, [this] {
        // Below the four items: the open children.
        const auto acts = Win0->actions();
        for (QAction *a : acts)
            if (a->property("childWindow").isValid())
                Win0->removeAction(a), a->deleteLater();
        int n = 1;
        for (QMdiSubWindow *w : MdiArea->subWindowList()) {
            auto *a = Win0->addAction(QStringLiteral("&%1 %2").arg(n++).arg(w->windowTitle()));
            a->setProperty("childWindow", true);
            a->setCheckable(true);
            a->setChecked(w == MdiArea->activeSubWindow());
            connect(a, &QAction::triggered, MdiArea, [this, w] { MdiArea->setActiveSubWindow(w); });
        }
        updateWindowActions();
    });
    connect(MdiArea, &QMdiArea::subWindowActivated, this, &TWFmmain::updateWindowActions);
    updateWindowActions();
}

void TWFmmain::updateWindowActions()
{
    const bool any = !MdiArea->subWindowList().isEmpty();
    for (QAction *a : m_windowActions)
        a->setEnabled(any);
}

void TWFmmain::buildStatusBar()
{
    StatusBarMain = statusBar();
    StatusBarMain->setObjectName(QStringLiteral("StatusBarMain"));
    StatusBarMain->setSizeGripEnabled(true);
    static const int widths[5] = {45, 90, 45, 150, 200};
    for (int i = 0; i < 5; ++i) {
        auto *l = new QLabel(StatusBarMain);
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setAlignment(i == 4 ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
        l->setMinimumWidth(widths[i]);
        // The operator label is as wide as the name it shows needs, never narrower.
        if (i < 4 && i != 1)
            l->setFixedWidth(widths[i]);
        StatusBarMain->addWidget(l, i == 4 ? 1 : 0);
        StatusPanel[i] = l;
    }
    StatusPanel[0]->setText(QStringLiteral(" 用户："));
    StatusPanel[2]->setText(QStringLiteral(" 提示："));
    // (It may give up room to the others at a small width: its whole text is its tip.)
    StatusPanelToken = new QLabel(StatusBarMain);
    StatusPanelToken->setObjectName(QStringLiteral("StatusPanelToken"));
    StatusPanelToken->setFrameShape(QFrame::Panel);
    StatusPanelToken->setFrameShadow(QFrame::Sunken);
    StatusPanelToken->setMinimumWidth(120);
    StatusPanelToken->hide();
    StatusBarMain->insertWidget(4, StatusPanelToken);
}

void TWFmmain::showTokenNotice(const QString &text)
{
    StatusPanelToken->setText(text);
    StatusPanelToken->setToolTip(text);
    StatusPanelToken->setVisible(!text.isEmpty());
}

bool TWFmmain::FormCreate(const std::function<void(TWFMlogin *)> &loginDriver)
{
    if (FmLoginImage)
        FmLoginImage->hide();
    return ShowLoginDialog(loginDriver);
}

void TWFmmain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
        emit Shown();
        // Once the window stands: told over it, not over the login.
        QTimer::singleShot(0, this, &TWFmmain::tellKeptValues);
    }
}

void TWFmmain::tellKeptValues()
{
    if (!fm_data || !IsSupervisor())
        return;
    QString text;
    try {
        const TLoginState &login = LoginState();
        text = KeptNotice::TakeForSupervisor(fm_data->ADOMain, login.LoginUserCode, login.LoginUserName);
    } catch (const TDbError &) {
        return;   // told at a later login
    }
    if (!text.isEmpty())
        Shell::Message(this, text, QStringLiteral("系统提示"), QMessageBox::Information, QMessageBox::Ok);
}

void TWFmmain::FormShow()
{
    QString company, operatorLabel;
    GetLoginBanner(company, operatorLabel);
    setWindowTitle(company + ' ' + ProductSuffix);
    StatusPanel[1]->setText(operatorLabel);
    m_shownMoment = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    StatusPanel[3]->setText(m_hint.isEmpty() ? m_shownMoment : m_hint);
    StatusPanel[4]->setText(QStringLiteral("数据库存放路径：") + Dialect::Display(databaseFile()));
    if (fm_data) {
        showTokenNotice(fm_data->LoginTokenNotice());
        if (!m_tokenNoticeFollowed) {
            m_tokenNoticeFollowed = true;
            connect(fm_data, &Tfm_data::LoginTokenNoticeChanged, this, &TWFmmain::showTokenNotice);
        }
    }
}

void TWFmmain::SetHint(const QString &text)
{
    // The moment the window was shown comes back once the hint is gone.
    m_hint = text;
    StatusPanel[3]->setText(text.isEmpty() ? m_shownMoment : text);
    StatusPanel[3]->repaint();
}

QSize TWFmmain::FormHostClientSize()
{
    // The client area as the placement rule counts it: the MDI area plus the
    // 30-pixel toolbar and the 19-pixel status bar of the original frame, so a
    // child placed at client size less 2 and 51 fills the MDI area but for 2 pixels.
    const QSize area = MdiArea->viewport()->size();
    return QSize(area.width(), area.height() + 49);
}

QString TWFmmain::Hint() const
{
    return m_hint;
}

void TWFmmain::EndProgram()
{
    m_ending = true;
    close();
}

void TWFmmain::closeEvent(QCloseEvent *event)
{
    if (m_ending) {
        // Nothing is asked: no exit question, no window's unsaved input.
        event->accept();
        emit ExitConfirmed();
        return;
    }
    const auto answer = Shell::Message(this, QStringLiteral("请确认是否退出本系统"), QStringLiteral("提示信息"),
                                       QMessageBox::Information, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    // Every open window that still holds typed input asks first; "stay" keeps the program running.
    if (MdiArea) {
        for (QMdiSubWindow *sub : MdiArea->subWindowList()) {
            if (!sub->widget())
                continue;
            MdiArea->setActiveSubWindow(sub);
            if (!MayCloseWindow(sub->widget())) {
                event->ignore();
                return;
            }
        }
    }
    event->accept();
    emit ExitConfirmed();
}

void TWFmmain::ZuvoA15Click()
{
    close();
}

void TWFmmain::ZuvoA16Click()
{
    if (CompactAndRepairDb(databaseFile(), Settings::DatabasePassword()))
        Shell::Message(this, QStringLiteral("数据库压缩与修复成功!"), QApplication::applicationDisplayName(),
                       QMessageBox::NoIcon, QMessageBox::Ok);
}

void TWFmmain::FormDestroy()
{
    // Only a file with much free room is compacted on the way out; the menu item always compacts.
    if (!m_leaveDatabase)
        CompactOnExit(databaseFile(), Settings::DatabasePassword());
}
