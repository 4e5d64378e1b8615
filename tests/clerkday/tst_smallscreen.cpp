// A clerk's desktop at 1024×600 under a window manager with a 30 px panel at
// its top (tests/support/smalldesktop starts one for the suite; see
// clerkdesktop.h). The main window, maximised and not, keeps its status bar
// and every menu title in view and, un-maximised, no more than the free part of
// the screen; every window of the menu opened in it keeps its controls at
// least their least size (the frame of an MDI window never squeezes its
// content, a dialog lies in the free part with its buttons whole), and its
// boxes that take no typing are drawn on the window's ground; the weekly plan
// maximised shows five whole line rows under its tool bar; the vehicle
// register's pass form and the month-end report's header first. Also: Qt's own
// file dialog in Chinese, the program's icon on the windows, and the README's
// first-day steps on the delivered menu.

#include "clerkdesktop.h"
#include "fakepick.h"
#include "modalstep.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "app/WFormMain.h"
#include "app/menuregistry.h"
#include "app/startup.h"
#include "core/datamodule.h"
#include "core/formregistry.h"
#include "facilities/gate/gateforms.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridheader.h"
#include "platform/shell/boxlook.h"
#include "platform/shell/filedialogs.h"
#include "platform/shell/inifile.h"
#include "platform/shell/programicon.h"
#include "production/M_ZhouShengChangJiHua.h"
#include "reports/reportwindow.h"

#include <QApplication>
#include <QAbstractSpinBox>
#include <QDateEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QScrollBar>
#include <QScreen>
#include <QPointer>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QHeaderView>
#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace ClerkDesktop;

namespace {

QString plain(const char *caption)
{
    return Plain(caption);
}

// The README's first day.
QString readmeSetup()
{
    QFile f(qEnvironmentVariable("ZUVO_SOURCE_DIR") + u"/README.md"_s);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString all = QString::fromUtf8(f.readAll());
    const qsizetype from = all.indexOf(u"## The first day"_s);
    const qsizetype to = all.indexOf(u"\n## "_s, from + 1);
    return from < 0 ? QString() : all.mid(from, to < 0 ? -1 : to - from);
}

// Every item of the menu and whether it is shown on the way down from its top menu.
bool reachable(TWFmmain &main, const TMenuItemDef &def)
{
    for (const TMenuItemDef *d = &def; d; d = *d->parent ? FindMenuItemDef(QString::fromUtf8(d->parent)) : nullptr) {
        QAction *a = main.MenuItem(QString::fromUtf8(d->name));
        if (!a || !a->isVisible())
            return false;
    }
    return true;
}

// The item whose captions, top menu first, read as path.
const TMenuItemDef *itemByPath(const QStringList &path)
{
    for (const TMenuItemDef &def : MainMenuTable()) {
        QStringList captions;
        for (const TMenuItemDef *d = &def; d;
             d = *d->parent ? FindMenuItemDef(QString::fromUtf8(d->parent)) : nullptr)
            captions.prepend(plain(d->caption));
        if (captions == path)
            return &def;
    }
    return nullptr;
}

// The titles of a grid that do not show whole: wrapped within its column as
// the header draws them, a title wider than its column or taller than the
// titles' height, one line each.
QStringList cutTitles(TDBGridEh *grid)
{
    QStringList faults;
    auto *header = qobject_cast<TGridHeader *>(grid->horizontalHeader());
    if (!header || !grid->isVisible())
        return faults;
    const QFontMetrics fm = header->fontMetrics();
    for (int col : grid->VisibleColumns()) {
        const int mc = grid->ModelColumn(col);
        if (mc < 0)
            continue;
        const int section = header->sectionSize(mc);
        const QString title = grid->ColumnTitleLines(col).join(u'\n');
        // Beside the room a sort marker takes, as the header leaves it.
        const QRect needed = fm.boundingRect(QRect(0, 0, qMax(1, section - 15), 100000),
                                             Qt::AlignCenter | Qt::TextWordWrap, title);
        const int band = grid->ColumnGroup(col).isEmpty() ? 0 : fm.height() + 6;
        const int room = header->TitleHeight() - band - 4;
        if (needed.width() > section - 6 || needed.height() > room)
            faults << u"%1: title «%2» needs %3x%4 px, its section %5x%6"_s.arg(grid->objectName(), title)
                          .arg(needed.width())
                          .arg(needed.height())
                          .arg(section - 6)
                          .arg(room);
    }
    return faults;
}

bool opensWindow(TMenuOpens o)
{
    return o == TMenuOpens::Mdi || o == TMenuOpens::MdiOwnSize || o == TMenuOpens::Modal
           || o == TMenuOpens::ModalOwned;
}

} // namespace

class TestSmallScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void mainWindowInTheDesktop_data();
    void mainWindowInTheDesktop();
    void mainWindowOnTheDesktop_data();
    void mainWindowOnTheDesktop();
    void panelOnEverySide_data();
    void panelOnEverySide();
    void weeklyPlanRows_data();
    void weeklyPlanRows();
    void vehiclePassFormRows();
    void monthEndHeader();
    void panelMovesWithAWindowMaximised();
    void panelMovesWithThreeWindowsOpen();
    void menuWindows_data();
    void menuWindows();
    void menuWindowsWithThePanelAside_data();
    void menuWindowsWithThePanelAside();
    void fileDialogTypeColumn();
    void fileDialogWholeDates();
    void windowsCarryTheProgramsIcon();
    void readmeFirstDay_data();
    void readmeFirstDay();

private:
    std::unique_ptr<TWFmmain> maximisedMain() { return MaximisedMain(); }
    // Opens the window of an MDI item and answers its frame.
    QMdiSubWindow *openMdi(const QString &className);

    std::unique_ptr<TProgram> m_prog;
    std::unique_ptr<TMessageRecorder> m_msgs;
};

void TestSmallScreen::initTestCase()
{
    m_prog = std::make_unique<TProgram>();
    for (const char *kind : {"GetJbrUserName", "GetBuMen"})
        RegisterFakePick(QLatin1String(kind));
}

void TestSmallScreen::cleanupTestCase()
{
    m_prog.reset();
}

void TestSmallScreen::init()
{
    m_msgs = std::make_unique<TMessageRecorder>();
}

void TestSmallScreen::cleanup()
{
    m_msgs.reset();
}

QMdiSubWindow *TestSmallScreen::openMdi(const QString &className)
{
    if (!OpenForm(className))
        return nullptr;
    QCoreApplication::processEvents();
    return FormInstanceFrame(className);
}

// ---------------------------------------------------------------- main window

void TestSmallScreen::mainWindowInTheDesktop_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("least");
    QTest::newRow("1024x600, panel and title bar") << QRect(0, 32, 1024, 568) << QSize(4, 30) << QSize(880, 538);
    QTest::newRow("1024x600, title bar only") << QRect(0, 0, 1024, 600) << QSize(2, 24) << QSize(880, 576);
    QTest::newRow("1024x600, no window manager") << QRect(0, 0, 1024, 600) << QSize(0, 0) << QSize(880, 600);
    QTest::newRow("1600x1000, panel and title bar") << QRect(0, 0, 1600, 968) << QSize(4, 30) << QSize(880, 619);
    QTest::newRow("800x600, panel at the side") << QRect(48, 0, 752, 600) << QSize(4, 30) << QSize(748, 570);
}

namespace {
// What of the main window lies outside the free part of the screen or out of
// sight: its frame, its status bar, a menu title behind the menu bar's
// chevron. Empty: all in view.
QStringList mainWindowFaults(TWFmmain &main, const Shell::TDesktopRoom &room, const QRect &placed)
{
    QStringList faults;
    const QRect bar(placed.topLeft() + main.StatusBarMain->mapTo(&main, QPoint()), main.StatusBarMain->size());
    if (!main.StatusBarMain->isVisible() || !room.available.contains(bar))
        faults << u"status bar %1x%2 at %3,%4, free part %5,%6 to %7,%8"_s.arg(bar.width())
                      .arg(bar.height())
                      .arg(bar.x())
                      .arg(bar.y())
                      .arg(room.available.left())
                      .arg(room.available.top())
                      .arg(room.available.right())
                      .arg(room.available.bottom());
    // Every top menu shows its title: the bar is as wide as it asks to be
    // (narrower, the last titles go behind a chevron).
    QMenuBar *menus = main.menuBar();
    if (menus->width() < menus->sizeHint().width())
        faults << u"menu bar %1 px wide, its titles need %2"_s.arg(menus->width()).arg(menus->sizeHint().width());
    // (A window maximised inside puts its buttons in the bar's corners.)
    QRect titles(QPoint(), menus->size());
    if (QWidget *left = menus->cornerWidget(Qt::TopLeftCorner); left && left->isVisible())
        titles.setLeft(left->geometry().right() + 1);
    if (QWidget *right = menus->cornerWidget(Qt::TopRightCorner); right && right->isVisible())
        titles.setRight(right->geometry().left() - 1);
    for (QAction *a : menus->actions())
        if (a->isVisible() && !titles.contains(menus->actionGeometry(a)))
            faults << u"menu %1 out of view"_s.arg(a->text());
    return faults;
}
} // namespace

void TestSmallScreen::mainWindowInTheDesktop()
{
    QFETCH(QRect, available);
    QFETCH(QSize, frame);
    QFETCH(QSize, least);
    const Shell::TDesktopRoom room{available, frame};
    QCOMPARE(TWFmmain::LeastSize(room), least);
    if (Real())
        QSKIP("the other desktops are stood in on the offscreen platform (the least size is checked)");
    Shell::SetDesktopRoom([room] { return room; });
    {
        TWFmmain main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // At least that size, wider where the menu titles need it, never wider than the desktop.
        QCOMPARE(main.minimumSize().height(), least.height());
        QVERIFY(main.minimumWidth() >= least.width());
        QVERIFY(main.minimumWidth() <= qMax(least.width(), available.width() - frame.width()));
        // Maximised by the window manager: the window takes the free part less
        // the frame, and its status bar lies inside the free part.
        const QRect placed = MaximisedIn(room);
        main.setGeometry(placed);
        QCoreApplication::processEvents();
        QCOMPARE(main.geometry().size(), placed.size());
        const QStringList faults = mainWindowFaults(main, room, placed);
        Shot(&main, u"main-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
    }
    Shell::SetDesktopRoom(StoodIn);
}

// The main window on the clerk's desktop as the program shows it (maximised),
// then un-maximised by the title bar's button and maximised again: the status
// bar and every menu title in view each time; un-maximised, no more than the
// free part of the screen.
void TestSmallScreen::mainWindowOnTheDesktop_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("maximised") << u"maximised"_s;
    QTest::newRow("un-maximised") << u"un-maximised"_s;
    QTest::newRow("maximised again") << u"maximised again"_s;
}

void TestSmallScreen::mainWindowOnTheDesktop()
{
    if (!Real())
        QSKIP("needs a window manager (tests/support/smalldesktop)");
    QFETCH(QString, state);
    auto main = MaximisedMain();
    QVERIFY(main);
    if (state != u"maximised"_s) {
        main->showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(!main->isMaximized(), 5000);
        Settle(500);
    }
    if (state == u"maximised again"_s) {
        main->showMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(main->isMaximized(), 5000);
        Settle(500);
    }
    const Shell::TDesktopRoom room = Room();
    QStringList faults = mainWindowFaults(*main, room, main->geometry());
    // Un-maximised, the window with its frame lies in the free part (maximised,
    // the window manager may hide its borders past the screen's edge).
    if (!main->isMaximized() && !room.available.contains(main->frameGeometry()))
        faults.prepend(u"window %1x%2 at %3,%4 with its frame, free part %5x%6 at %7,%8"_s
                           .arg(main->frameGeometry().width())
                           .arg(main->frameGeometry().height())
                           .arg(main->frameGeometry().x())
                           .arg(main->frameGeometry().y())
                           .arg(room.available.width())
                           .arg(room.available.height())
                           .arg(room.available.x())
                           .arg(room.available.y()));
    ScreenShot(main.get(), u"main-"_s + state);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
}

// With the panel along any side of the screen, 30 or 40 px, the main window
// maximised keeps its status bar and every menu title in view (every group
// of the menu shown, as ServerConfig.ini can have it), alone and with a window
// maximised inside it (whose buttons then take the menu bar's corners).
void TestSmallScreen::panelOnEverySide_data()
{
    QTest::addColumn<Qt::Edge>("side");
    QTest::addColumn<int>("breadth");
    const std::pair<const char *, Qt::Edge> sides[] = {
        {"top", Qt::TopEdge}, {"bottom", Qt::BottomEdge}, {"left", Qt::LeftEdge}, {"right", Qt::RightEdge}};
    for (const auto &[name, side] : sides)
        for (int px : {30, 40})
            QTest::addRow("%s %d px", name, px) << side << px;
}

void TestSmallScreen::panelOnEverySide()
{
    QFETCH(Qt::Edge, side);
    QFETCH(int, breadth);
    const QString config = m_prog->Dir() + u"ServerConfig.ini"_s;
    const auto usual = qScopeGuard([config] {
        PanelAt(Qt::TopEdge, 30);
        if (!Real())
            Shell::SetDesktopRoom(StoodIn);
        TIniFile(config).EraseSection(u"Menu"_s);
    });
    TIniFile(config).WriteString(u"Menu"_s, u"ShowHidden"_s, u"1"_s);
    QVERIFY(PanelAt(side, breadth));
    if (!Real())
        Shell::SetDesktopRoom(StoodIn);
    auto main = maximisedMain();
    QVERIFY(main);
    const Shell::TDesktopRoom room = Room();
    QStringList faults = mainWindowFaults(*main, room, main->geometry());
    QMdiSubWindow *frame = openMdi(u"Twkccx"_s);
    QVERIFY(frame);
    frame->showMaximized();
    Settle();
    QVERIFY(main->menuBar()->cornerWidget(Qt::TopRightCorner));
    for (const QString &f : mainWindowFaults(*main, room, main->geometry()))
        faults << u"a window maximised inside: "_s + f;
    ScreenShot(main.get(), u"panel-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    frame->close();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
}

// One main window, maximised, a window maximised inside it, while the panel
// moves from side to side: after each move the main window's least size fits
// the new free part and its status bar and every menu title are in view.
void TestSmallScreen::panelMovesWithAWindowMaximised()
{
    if (!Real())
        QSKIP("needs a window manager that gives the window the free part anew (tests/support/smalldesktop)");
    const auto usual = qScopeGuard([] { PanelAt(Qt::TopEdge, 30); });
    auto main = maximisedMain();
    QVERIFY(main);
    QMdiSubWindow *frame = openMdi(u"Twkccx"_s);
    QVERIFY(frame);
    frame->showMaximized();
    Settle();
    const std::pair<Qt::Edge, int> moves[] = {
        {Qt::LeftEdge, 40}, {Qt::RightEdge, 40}, {Qt::BottomEdge, 30}, {Qt::TopEdge, 30}};
    for (const auto &[side, px] : moves) {
        QVERIFY(PanelAt(side, px));
        const Shell::TDesktopRoom room = Room();
        // The window manager and the window settle in their own time.
        QTest::qWaitFor([&] { return mainWindowFaults(*main, room, main->geometry()).isEmpty(); }, 3000);
        QStringList faults = mainWindowFaults(*main, room, main->geometry());
        const QSize frameAround = main->frameGeometry().size() - main->size();
        const QSize inside = room.available.size() - frameAround;
        if (main->minimumHeight() > inside.height() || main->minimumWidth() > inside.width())
            faults << u"least size %1x%2, free part %3x%4"_s.arg(main->minimumWidth())
                          .arg(main->minimumHeight())
                          .arg(room.available.width())
                          .arg(room.available.height());
        ScreenShot(main.get(), u"panel-moved-%1-%2"_s.arg(int(side)).arg(px));
        QVERIFY2(faults.isEmpty(), qPrintable(u"panel at %1, %2 px: "_s.arg(int(side)).arg(px) + faults.join(u"; "_s)));
    }
    frame->close();
}

// The main window maximised with three windows open in it (易耗品请购单, 采购单
// and 货品现存量查询表, as the program opens them) while the panel moves from
// the bottom to the left, the right and the top: after each move the main
// window is still maximised in the new free part, every window lies whole in
// the work area (or is maximised in it) and the work area shows no scroll bar.
void TestSmallScreen::panelMovesWithThreeWindowsOpen()
{
    if (!Real())
        QSKIP("needs a window manager that gives the window the free part anew (tests/support/smalldesktop)");
    const auto usual = qScopeGuard([] { PanelAt(Qt::TopEdge, 30); });
    QVERIFY(PanelAt(Qt::BottomEdge, 30));
    auto main = maximisedMain();
    QVERIFY(main);
    QList<QPointer<QMdiSubWindow>> frames;
    for (const QString &cls : {u"TwdjYHPSQ"_s, u"TW_PO"_s, u"Twkccx"_s}) {
        QMdiSubWindow *frame = openMdi(cls);
        QVERIFY2(frame, qPrintable(cls + u' ' + m_msgs->Texts().join(u'|')));
        frames << frame;
    }
    Settle();
    auto faultsNow = [&](const Shell::TDesktopRoom &room) {
        QStringList faults;
        if (!main->isMaximized())
            faults << u"the main window is not maximised: %1x%2 at %3,%4"_s.arg(main->width())
                          .arg(main->height())
                          .arg(main->x())
                          .arg(main->y());
        faults << mainWindowFaults(*main, room, main->geometry());
        const QRect area = main->MdiArea->viewport()->rect();
        for (const QPointer<QMdiSubWindow> &f : frames) {
            if (!f)
                faults << u"a window closed"_s;
            else if (!f->isMaximized() && !area.contains(f->geometry()))
                faults << u"%1 %2x%3 at %4,%5, work area %6x%7"_s.arg(f->widget()->objectName())
                              .arg(f->width())
                              .arg(f->height())
                              .arg(f->x())
                              .arg(f->y())
                              .arg(area.width())
                              .arg(area.height());
        }
        for (QScrollBar *bar : {main->MdiArea->horizontalScrollBar(), main->MdiArea->verticalScrollBar()})
            if (bar->isVisible())
                faults << u"the work area scrolls (%1)"_s.arg(bar->orientation() == Qt::Horizontal ? u"横"_s : u"竖"_s);
        return faults;
    };
    const std::pair<Qt::Edge, int> moves[] = {{Qt::LeftEdge, 40}, {Qt::RightEdge, 40}, {Qt::TopEdge, 30}};
    for (const auto &[side, px] : moves) {
        QVERIFY(PanelAt(side, px));
        const Shell::TDesktopRoom room = Room();
        // The window manager and the windows settle in their own time.
        QTest::qWaitFor([&] { return faultsNow(room).isEmpty(); }, 5000);
        Settle(500);
        const QStringList faults = faultsNow(room);
        ScreenShot(main.get(), u"panel-moved-three-windows-%1-%2"_s.arg(int(side)).arg(px));
        QVERIFY2(faults.isEmpty(), qPrintable(u"panel at %1, %2 px: "_s.arg(int(side)).arg(px) + faults.join(u"; "_s)));
    }
    for (const QPointer<QMdiSubWindow> &f : frames)
        if (f)
            f->close();
}

// ---------------------------------------------------------------- the weekly plan

void TestSmallScreen::weeklyPlanRows_data()
{
    QTest::addColumn<bool>("frameMaximised");
    QTest::newRow("as opened") << false;
    QTest::newRow("its frame maximised") << true;
}

// The weekly plan in the maximised main window shows five whole line rows at
// once under its tool bar; the panels below the lines may need the work area
// to scroll.
void TestSmallScreen::weeklyPlanRows()
{
    QFETCH(bool, frameMaximised);
    auto main = maximisedMain();
    QVERIFY(main);
    QMdiSubWindow *frame = openMdi(u"TM_ZhShChJH"_s);
    QVERIFY(frame);
    auto *w = qobject_cast<TM_ZhShChJH *>(frame->widget());
    QVERIFY(w);
    if (frameMaximised)
        frame->showMaximized();
    Settle();
    // The work area scrolled to its top, where the window's tool bar is.
    main->MdiArea->verticalScrollBar()->setValue(0);
    main->MdiArea->horizontalScrollBar()->setValue(0);
    Settle();
    ScreenShot(main.get(), u"weekly-plan-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QWidget *area = main->MdiArea->viewport();
    const QRect seen(area->mapToGlobal(QPoint()), area->size());
    // Every button of the tool bar whole in view.
    QToolBar *bar = w->ToolBar1;
    QVERIFY(bar);
    int buttons = 0;
    for (QAction *a : bar->actions()) {
        QWidget *b = bar->widgetForAction(a);
        if (!b || !a->isVisible() || a->isSeparator())
            continue;
        ++buttons;
        const QRect r(b->mapToGlobal(QPoint()), b->size());
        QVERIFY2(seen.contains(r), qPrintable(u"%1 at %2,%3 %4x%5, work area at %6,%7 %8x%9"_s.arg(a->text())
                                                  .arg(r.x())
                                                  .arg(r.y())
                                                  .arg(r.width())
                                                  .arg(r.height())
                                                  .arg(seen.x())
                                                  .arg(seen.y())
                                                  .arg(seen.width())
                                                  .arg(seen.height())));
    }
    QVERIFY(buttons >= 10);
    // The rows of the lines between the grid's titles and its footer, as far as the work area shows them.
    TDBGridEh *g = w->DBGridEh1;
    const QRect rows(g->viewport()->mapToGlobal(QPoint()),
                     g->viewport()->size() - QSize(0, g->FooterRowCount() * g->RowHeight()));
    const int whole = rows.intersected(seen).height() / qMax(1, g->RowHeight());
    QVERIFY2(whole >= 5, qPrintable(u"%1 whole rows of %2 px"_s.arg(whole).arg(g->RowHeight())));
    frame->close();
}

// ---------------------------------------------------------------- the two windows of the issue

void TestSmallScreen::vehiclePassFormRows()
{
    auto main = maximisedMain();
    QVERIFY(main);
    QMdiSubWindow *frame = openMdi(u"TB_CLJC"_s);
    QVERIFY(frame);
    auto *w = qobject_cast<TB_CLJC *>(frame->widget());
    QVERIFY(w);
    Shot(main.get(), u"vehicle-register-1024x600"_s);
    // Every row of the pass form at least as high as its controls ask.
    QGridLayout *grid = qobject_cast<QGridLayout *>(w->PassPanel->Panel4->layout());
    QVERIFY(grid);
    for (int i = 0; i < grid->count(); ++i) {
        QWidget *c = grid->itemAt(i)->widget();
        if (!c || !c->isVisible())
            continue;
        const int asked = qMin(c->sizeHint().height(), c->maximumHeight());   // (the memo box is kept low)
        QVERIFY2(c->height() >= asked,
                 qPrintable(u"%1: %2 < %3"_s.arg(c->objectName()).arg(c->height()).arg(asked)));
    }
    // The window fits the work area: nothing to scroll to.
    QVERIFY2(frame->height() <= main->MdiArea->viewport()->height(),
             qPrintable(u"%1 > %2"_s.arg(frame->height()).arg(main->MdiArea->viewport()->height())));
    QCOMPARE(SqueezedControls(frame), QStringList());
    frame->close();
}

void TestSmallScreen::monthEndHeader()
{
    auto main = maximisedMain();
    QVERIFY(main);
    QMdiSubWindow *frame = openMdi(u"Tw_yjbb"_s);
    QVERIFY(frame);
    auto *w = qobject_cast<TReportWindow *>(frame->widget());
    QVERIFY(w);
    Shot(main.get(), u"month-end-1024x600"_s);
    // Its header: the labels whole, the date boxes showing their whole date, side by side without overlapping.
    QWidget *header = w->BitBtn1->parentWidget();
    QList<QWidget *> shown;
    for (QWidget *c : header->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (c->isVisible())
            shown << c;
    QVERIFY(shown.size() > 4);
    for (QWidget *c : shown) {
        QVERIFY2(c->width() >= c->sizeHint().width() || qobject_cast<QLineEdit *>(c),
                 qPrintable(u"%1: %2 < %3"_s.arg(c->objectName()).arg(c->width()).arg(c->sizeHint().width())));
        QVERIFY2(QRect(QPoint(), header->size()).contains(c->geometry()), qPrintable(c->objectName()));
        for (QWidget *other : shown)
            QVERIFY2(other == c || !other->geometry().intersects(c->geometry()),
                     qPrintable(c->objectName() + u" over "_s + other->objectName()));
    }
    for (QDateEdit *d : header->findChildren<QDateEdit *>())
        if (d->isVisible())
            QVERIFY2(d->width() >= d->sizeHint().width(), qPrintable(d->objectName()));
    QCOMPARE(SqueezedControls(frame), QStringList());
    frame->close();
}

// ---------------------------------------------------------------- every window of the menu

void TestSmallScreen::menuWindows_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("maximised");
    QSet<QString> seen;
    for (const TMenuItemDef &def : MainMenuTable()) {
        const QString target = QString::fromUtf8(def.target);
        if (!opensWindow(def.opens) || def.disabled || seen.contains(target))
            continue;
        seen.insert(target);
        const QString row = QString::fromUtf8(def.name) + u' ' + plain(def.caption);
        const bool mdi = def.opens == TMenuOpens::Mdi || def.opens == TMenuOpens::MdiOwnSize;
        QTest::newRow(qPrintable(row + (mdi ? u" restored"_s : QString()))) << QString::fromUtf8(def.name) << false;
        if (mdi)
            QTest::newRow(qPrintable(row + u" maximised"_s)) << QString::fromUtf8(def.name) << true;
    }
}

namespace {
// What keeps a window of the menu from showing whole in the main window's
// work area: the window larger than the area (it needs scrolling to reach its
// controls; a window that cannot fit opens maximised), a control squeezed, a
// box that takes no typing drawn white, a title or a text cut.
QStringList mdiWindowFaults(TWFmmain &main, QMdiSubWindow *frame, const QString &target)
{
    const QSize area = main.MdiArea->viewport()->size();
    const QSize least = frame->minimumSizeHint();
    QStringList faults = SqueezedControls(frame) + WhiteReadOnlyBoxes(frame) + CutTexts(frame);
    for (TDBGridEh *grid : frame->findChildren<TDBGridEh *>())
        faults += cutTitles(grid);
    // The weekly plan keeps five rows of lines: the panels under them may
    // need the work area to scroll (weeklyPlanRows looks at what shows).
    // (Its frame placed at the work area's width before the area's scroll
    // bar came may reach under that bar.)
    QRect placed = frame->geometry();
    if (target == u"TM_ZhShChJH"_s) {
        placed.setHeight(qMin(placed.height(), area.height()));
        placed.setWidth(qMin(placed.width(), area.width()));
    }
    if (!QRect(QPoint(), area).contains(placed))
        faults.prepend(u"window %1x%2 at %3,%4 (least %5x%6), work area %7x%8"_s.arg(frame->width())
                           .arg(frame->height())
                           .arg(frame->x())
                           .arg(frame->y())
                           .arg(least.width())
                           .arg(least.height())
                           .arg(area.width())
                           .arg(area.height()));
    return faults;
}

// The menu's items that open a window inside the main window, once each.
QList<const TMenuItemDef *> mdiItems()
{
    QList<const TMenuItemDef *> items;
    QSet<QString> seen;
    for (const TMenuItemDef &def : MainMenuTable()) {
        const QString target = QString::fromUtf8(def.target);
        if ((def.opens != TMenuOpens::Mdi && def.opens != TMenuOpens::MdiOwnSize) || def.disabled
            || seen.contains(target) || !FormClassRegistered(target))
            continue;
        seen.insert(target);
        items << &def;
    }
    return items;
}
} // namespace

void TestSmallScreen::menuWindows()
{
    QFETCH(QString, item);
    QFETCH(bool, maximised);
    const TMenuItemDef *def = FindMenuItemDef(item);
    QVERIFY(def);
    const QString target = QString::fromUtf8(def->target);
    if (!FormClassRegistered(target))
        QSKIP("no window behind the item");
    auto main = maximisedMain();
    QVERIFY(main);
    const QString shot = u"menu-"_s + item + (maximised ? u"-maximised"_s : QString());
    if (def->opens == TMenuOpens::Mdi || def->opens == TMenuOpens::MdiOwnSize) {
        QMdiSubWindow *frame = openMdi(target);
        QVERIFY2(frame, qPrintable(m_msgs->Texts().join(u'|')));
        if (maximised)
            frame->showMaximized();
        Settle();
        ScreenShot(main.get(), shot);
        // The work area holds the window (it needs no scrolling to reach its
        // controls), nothing in it is squeezed or cut; its boxes that take no
        // typing are drawn on its ground.
        const QStringList faults = mdiWindowFaults(*main, frame, target);
        frame->close();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
        return;
    }
    // A dialog: inside the free part of the screen with its frame and its
    // buttons whole, nothing squeezed.
    QStringList faults;
    bool seen = false;
    WhenModal<QDialog>([&](QDialog *d) {
        seen = true;
        faults = DialogFaults(d, shot);
        d->reject();
    });
    if (def->opens == TMenuOpens::Modal)
        ShowModalForm(target);
    else
        ShowOwnedModalForm(target);
    QVERIFY(seen);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
}

// With the panel along any side of the screen, the main window maximised or
// not, every window of the menu opened as the program opens it and then
// maximised lies whole in the work area, nothing squeezed or cut.
void TestSmallScreen::menuWindowsWithThePanelAside_data()
{
    QTest::addColumn<Qt::Edge>("side");
    QTest::addColumn<int>("breadth");
    QTest::addColumn<bool>("mainMaximised");
    QTest::newRow("top 30 px, main window un-maximised") << Qt::TopEdge << 30 << false;
    for (const auto &[name, side] : {std::pair{"bottom", Qt::BottomEdge}, std::pair{"left", Qt::LeftEdge},
                                     std::pair{"right", Qt::RightEdge}}) {
        QTest::addRow("%s 40 px", name) << side << 40 << true;
        QTest::addRow("%s 40 px, main window un-maximised", name) << side << 40 << false;
    }
}

void TestSmallScreen::menuWindowsWithThePanelAside()
{
    QFETCH(Qt::Edge, side);
    QFETCH(int, breadth);
    QFETCH(bool, mainMaximised);
    if (!mainMaximised && !Real())
        QSKIP("needs a window manager that frames the un-maximised window (tests/support/smalldesktop)");
    const auto usual = qScopeGuard([] {
        PanelAt(Qt::TopEdge, 30);
        if (!Real())
            Shell::SetDesktopRoom(StoodIn);
    });
    QVERIFY(PanelAt(side, breadth));
    if (!Real())
        Shell::SetDesktopRoom(StoodIn);
    auto main = maximisedMain();
    QVERIFY(main);
    if (!mainMaximised) {
        main->showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(!main->isMaximized(), 5000);
        Settle(1500);   // (the window manager frames it, and the window lies whole in the free part again)
    }
    QStringList faults;
    int windows = 0;
    for (const TMenuItemDef *def : mdiItems()) {
        const QString target = QString::fromUtf8(def->target);
        QMdiSubWindow *frame = openMdi(target);
        if (!frame) {
            faults << target + u": not opened "_s + m_msgs->Texts().join(u'|');
            continue;
        }
        ++windows;
        QCoreApplication::processEvents();
        for (const QString &f : mdiWindowFaults(*main, frame, target))
            faults << target + u" as opened: "_s + f;
        frame->showMaximized();
        QCoreApplication::processEvents();
        for (const QString &f : mdiWindowFaults(*main, frame, target))
            faults << target + u" maximised: "_s + f;
        frame->close();
        QCoreApplication::processEvents();
    }
    QVERIFY(windows > 50);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
}

// ---------------------------------------------------------------- Qt's dialogs, the icon

void TestSmallScreen::fileDialogTypeColumn()
{
    QVERIFY(InstallQtTranslations(*QCoreApplication::instance()));
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"备份"_s));
    QFileDialog dialog(nullptr, u"选择备份文件"_s, dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    auto *model = dialog.findChild<QFileSystemModel *>();
    QVERIFY(model);
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    dialog.show();
    QVERIFY(loaded.count() > 0 || loaded.wait(10000));
    const QModelIndex folder = model->index(dir.filePath(u"备份"_s));
    QVERIFY(folder.isValid());
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), u"类型"_s);
    QCOMPARE(model->data(folder.siblingAtColumn(2)).toString(), u"文件夹"_s);
    dialog.close();
}

// The program's file dialogs show the day of a file's last change whole in
// 修改日期, in the width the dialog gives that column, the moment in its tip.
void TestSmallScreen::fileDialogWholeDates()
{
    QVERIFY(InstallQtTranslations(*QCoreApplication::instance()));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ZuvoMD_20261222.db"_s);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        QVERIFY(f.flush());
        QVERIFY(f.setFileTime(QDateTime(QDate(2026, 12, 22), QTime(13, 23)), QFileDevice::FileModificationTime));
    }
    QFileDialog dialog(nullptr, u"选择备份文件"_s, dir.path());
    dialog.setViewMode(QFileDialog::Detail);
    Shell::ShowWholeDates(dialog);
    auto *model = dialog.findChild<QFileSystemModel *>();
    QVERIFY(model);
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(loaded.count() > 0 || loaded.wait(10000));
    const QModelIndex file = dialog.proxyModel()->mapFromSource(model->index(path));
    QVERIFY(file.isValid());
    const QString shown = file.siblingAtColumn(Shell::FileChangedColumn).data().toString();
    QCOMPARE(shown, u"2026/12/22"_s);
    QCOMPARE(file.siblingAtColumn(Shell::FileChangedColumn).data(Qt::ToolTipRole).toString(), u"2026/12/22 13:23:00"_s);
    QTreeView *details = nullptr;
    for (QTreeView *v : dialog.findChildren<QTreeView *>())
        if (v->isVisible())
            details = v;
    QVERIFY(details);
    const int room = details->header()->sectionSize(Shell::FileChangedColumn);
    const int needed = details->fontMetrics().horizontalAdvance(shown)
                       + 2 * (details->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, details) + 1);
    QVERIFY2(needed <= room, qPrintable(u"%1 px of date in %2"_s.arg(needed).arg(room)));
    // 类型: the file's kind whole in its column (the restore dialog's «SQ…据库»), its description in the tip.
    const QModelIndex type = file.siblingAtColumn(Shell::FileTypeColumn);
    QCOMPARE(type.data().toString(), u"DB"_s);
    QCOMPARE(type.data(Qt::ToolTipRole).toString(), model->type(model->index(path)));
    const int typeRoom = details->header()->sectionSize(Shell::FileTypeColumn);
    const int typeNeeded = details->fontMetrics().horizontalAdvance(type.data().toString())
                           + 2 * (details->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, details) + 1);
    QVERIFY2(typeNeeded <= typeRoom, qPrintable(u"%1 px of kind in %2"_s.arg(typeNeeded).arg(typeRoom)));
    dialog.close();
}

void TestSmallScreen::windowsCarryTheProgramsIcon()
{
    auto main = maximisedMain();
    QVERIFY(main);
    QMdiSubWindow *frame = openMdi(u"Twkccx"_s);
    QVERIFY(frame);
    const QImage mark = Shell::ProgramIcon().pixmap(16, 16).toImage();
    const QImage qtLogo = frame->style()->standardIcon(QStyle::SP_TitleBarMenuButton).pixmap(16, 16).toImage();
    QVERIFY(!mark.isNull());
    QVERIFY(mark != qtLogo);
    QCOMPARE(main->windowIcon().pixmap(16, 16).toImage(), mark);
    // The frame draws the icon it was given when it was made (the toolkit's
    // logo without one), not the one its main window has now.
    QVERIFY(frame->testAttribute(Qt::WA_SetWindowIcon));
    QCOMPARE(frame->windowIcon().pixmap(16, 16).toImage(), mark);
    frame->close();
}

// ---------------------------------------------------------------- the README

void TestSmallScreen::readmeFirstDay_data()
{
    QTest::addColumn<QStringList>("path");
    const QString setup = readmeSetup();
    QVERIFY(!setup.isEmpty());
    // Every menu path the set-up names: "基础资料 → 仓库资料", "单据管理 → 货品盘点 → 盘点作业",
    // and the items listed after one ("单据管理 → 易耗品请购单, 易耗品入库单 and 易耗品出库单").
    static const QRegularExpression paths(
        u"(\\p{Han}+)((?:\\s*→\\s*\\p{Han}+)+)((?:(?:,\\s*|\\s+and\\s+)\\p{Han}+)*)"_s);
    QSet<QString> seen;
    for (auto it = paths.globalMatch(setup); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QStringList path{m.captured(1)};
        for (const QString &step : m.captured(2).split(u'→', Qt::SkipEmptyParts))
            if (!step.trimmed().isEmpty())
                path << step.trimmed();
        QList<QStringList> all{path};
        static const QRegularExpression more(u"\\p{Han}+"_s);
        for (auto words = more.globalMatch(m.captured(3)); words.hasNext();)
            all << (path.mid(0, path.size() - 1) << words.next().captured());
        for (const QStringList &p : all)
            if (!seen.contains(p.join(u'>'))) {
                seen.insert(p.join(u'>'));
                QTest::newRow(qPrintable(p.join(u" → "_s))) << p;
            }
    }
    QVERIFY(seen.size() >= 8);
}

void TestSmallScreen::readmeFirstDay()
{
    QFETCH(QStringList, path);
    const TMenuItemDef *def = itemByPath(path);
    QVERIFY2(def, "no such item in the menu");
    const QString setup = readmeSetup();
    // The keys the README asks for, in the program's ServerConfig.ini as it says.
    QStringList keys;
    static const QRegularExpression key(u"^\\s+(Zuvo\\w+)=1\\s*$"_s, QRegularExpression::MultilineOption);
    for (auto it = key.globalMatch(setup); it.hasNext();)
        keys << it.next().captured(1);
    {
        TIniFile ini(m_prog->Dir() + u"ServerConfig.ini"_s);
        ini.EraseSection(u"Menu"_s);
        auto main = maximisedMain();
        QVERIFY(main);
        // On the delivered menu an item is shown, or the README names a key of its way down.
        if (!reachable(*main, *def)) {
            bool named = false;
            for (const TMenuItemDef *d = def; d; d = *d->parent ? FindMenuItemDef(QString::fromUtf8(d->parent)) : nullptr)
                named = named || (d->hidden && keys.contains(QString::fromUtf8(d->name)));
            QVERIFY2(named, "hidden on the delivered menu, and the README names no key that shows it");
        }
        for (const QString &k : keys)
            ini.WriteString(u"Menu"_s, k, u"1"_s);
    }
    auto main = maximisedMain();
    QVERIFY(main);
    QVERIFY2(reachable(*main, *def), qPrintable(keys.join(u',')));
    QAction *action = main->MenuItem(QString::fromUtf8(def->name));
    QVERIFY(action->isEnabled());
    if (!opensWindow(def->opens))
        return;   // a group: its items are rows of their own
    // A click opens the window for the supervisor.
    const QString target = QString::fromUtf8(def->target);
    bool opened = false;
    if (def->opens == TMenuOpens::Modal || def->opens == TMenuOpens::ModalOwned) {
        WhenModal<QDialog>([&opened](QDialog *d) {
            opened = true;
            d->reject();
        });
        action->trigger();
    } else {
        action->trigger();
        QCoreApplication::processEvents();
        opened = FormInstanceFrame(target) != nullptr;
        if (opened)
            FormInstanceFrame(target)->close();
    }
    QVERIFY2(opened, qPrintable(m_msgs->Texts().join(u'|')));
    TIniFile(m_prog->Dir() + u"ServerConfig.ini"_s).EraseSection(u"Menu"_s);
}

int main(int argc, char *argv[])
{
    TestSmallScreen test;
    return ClerkDesktop::Main(argc, argv, test);
}
#include "tst_smallscreen.moc"
