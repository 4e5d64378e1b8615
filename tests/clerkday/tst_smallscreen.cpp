// A clerk's desktop at 1024×600 under a window manager with a panel and title
// bars, stood in: the free part of the screen smaller than the screen and a
// frame around every top-level window. The main window as the window manager
// maximises it keeps its status bar in view; every window of the menu opened
// in it keeps its controls at least their least size (the frame of an MDI
// window never squeezes its content, a dialog fits the free part of the
// screen); the vehicle register's pass form and the month-end report's header
// first. Also: Qt's own file dialog in Chinese, the program's icon on the
// windows, and the README's first-day steps on the delivered menu.

#include "appserver.h"
#include "fakepick.h"
#include "serverfixture.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "app/WFormMain.h"
#include "app/menuregistry.h"
#include "app/startup.h"
#include "core/datamodule.h"
#include "core/formregistry.h"
#include "facilities/gate/gateforms.h"
#include "masterdata/WmainEngGL.h"
#include "masterdata/WmainEngGLa.h"
#include "masterdata/wgoodsdlg.h"
#include "masterdata/wmain_gys_dlg.h"
#include "masterdata/wmain_wl.h"
#include "masterdata/wmain_wl1.h"
#include "platform/remote/socketconnection.h"
#include "platform/shell/inifile.h"
#include "platform/shell/programicon.h"
#include "reports/reportwindow.h"
#include "stock/stocktakeselect.h"
#include "stock/stocktakewindow.h"
#include "system/Wqx_qxshzh.h"

#include <QApplication>
#include <QDateEdit>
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
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

void RegisterGoodsPicker();

namespace {

const QString Supervisor = u"MG417"_s;

// The desktop of the clerk: a 1024×600 screen, a panel of 32 pixels along its
// top, and a window manager whose frame adds borders and a title bar.
Shell::TDesktopRoom clerkDesktop()
{
    return {QRect(0, 32, 1024, 568), QSize(4, 30)};
}

// The desktop is stood in on the offscreen platform; run by hand on a real
// one (an X server with a window manager), the suite takes the desktop as it is.
bool standIn()
{
    return QGuiApplication::platformName() == u"offscreen"_s;
}

// The room of the desktop the windows are checked in.
Shell::TDesktopRoom room()
{
    if (standIn())
        return clerkDesktop();
    const QScreen *s = QGuiApplication::primaryScreen();
    return {s->availableGeometry(), QSize(4, 30)};
}

// The geometry a window manager gives a maximised window in that room: the
// free part less its frame (title bar above, borders around).
QRect maximisedIn(const Shell::TDesktopRoom &room)
{
    const int side = room.frame.width() / 2;
    const int top = room.frame.height() - side;
    return QRect(room.available.x() + side, room.available.y() + top, room.available.width() - room.frame.width(),
                 room.available.height() - room.frame.height());
}

QString plain(const char *caption)
{
    // The caption as a clerk reads it: without its accelerator ("&C 仓库资料", "基础资料(&B)").
    QString t = QString::fromUtf8(caption);
    t.remove(QRegularExpression(u"\\(&.\\)"_s));
    t.remove(QRegularExpression(u"^&.\\s*"_s));
    return t.remove(u'&').trimmed();
}

// The README's set-up section.
QString readmeSetup()
{
    QFile f(qEnvironmentVariable("ZUVO_SOURCE_DIR") + u"/README.md"_s);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString all = QString::fromUtf8(f.readAll());
    const qsizetype from = all.indexOf(u"## Set-up"_s);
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
    void vehiclePassFormRows();
    void monthEndHeader();
    void menuWindows_data();
    void menuWindows();
    void dialogsOfTheWindows_data();
    void dialogsOfTheWindows();
    void fileDialogTypeColumn();
    void windowsCarryTheProgramsIcon();
    void readmeFirstDay_data();
    void readmeFirstDay();

private:
    // The main window as the window manager maximises it on the clerk's desktop.
    std::unique_ptr<TWFmmain> maximisedMain();
    // Opens the window of an MDI item and answers its frame.
    QMdiSubWindow *openMdi(const QString &className);

    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
    std::unique_ptr<TMessageRecorder> m_msgs;
};

void TestSmallScreen::initTestCase()
{
    m_prog = std::make_unique<TTestProgram>();
    m_prog->DataModule();
    // The pictures of the program's folder (the about box, the control centre).
    const QDir pictures(qEnvironmentVariable("ZUVO_SOURCE_DIR") + u"/runtime/Images"_s);
    QVERIFY(QDir().mkpath(m_prog->Dir() + u"Images"_s));
    for (const QString &f : pictures.entryList(QDir::Files))
        QFile::copy(pictures.filePath(f), m_prog->Dir() + u"Images/"_s + f);
    m_prog->Seed({
        u"insert into wwl_ck(ckid,ck) values (1000,'易耗品仓'),(1001,'原料仓')"_s,
        u"insert into wwl_main(bm,mcxh,gg,dw,ck,InPrice,OutPrice,Price,HPZTai) values "
        "('G1','螺丝','M3','个','原料仓',0.05,0.08,0.1,'Y'),('Y001','手套','布','双','易耗品仓',2.5,0,0,'Y')"_s,
        u"insert into wwl_bm(bmid,bm) values (1000,'行政部')"_s,
        u"insert into B_ChePai_Name(Name) values ('粤B')"_s,
    });
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    PointAtTestServer(*m_prog, m_server->Port());
    fm_data->SetServerCredentials(Supervisor, u"qupel"_s);
    SetTestClerk(Supervisor, u"系统管理员"_s, QDate::currentDate().toString(Qt::ISODate));
    for (const char *kind : {"GetJbrUserName", "GetBuMen"})
        RegisterFakePick(QLatin1String(kind));
    RegisterAllForms();
    RegisterGoodsPicker();
    UseChineseLocale();
    if (standIn())
        Shell::SetDesktopRoom(clerkDesktop);
}

void TestSmallScreen::cleanupTestCase()
{
    Shell::SetDesktopRoom({});
    if (fm_data && fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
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

std::unique_ptr<TWFmmain> TestSmallScreen::maximisedMain()
{
    auto main = std::make_unique<TWFmmain>();
    if (!standIn()) {
        // On a real desktop (by hand, under a window manager): maximised by it.
        main->showMaximized();
        if (!QTest::qWaitForWindowExposed(main.get()))
            return nullptr;
        QTest::qWait(500);
        return main;
    }
    main->show();
    if (!QTest::qWaitForWindowExposed(main.get()))
        return nullptr;
    main->setGeometry(maximisedIn(clerkDesktop()));
    QCoreApplication::processEvents();
    return main;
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

void TestSmallScreen::mainWindowInTheDesktop()
{
    if (!standIn())
        QSKIP("the desktops are stood in on the offscreen platform");
    QFETCH(QRect, available);
    QFETCH(QSize, frame);
    QFETCH(QSize, least);
    const Shell::TDesktopRoom room{available, frame};
    QCOMPARE(TWFmmain::LeastSize(room), least);
    Shell::SetDesktopRoom([room] { return room; });
    {
        TWFmmain main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(main.minimumSize(), least);
        // Maximised by the window manager: the window takes the free part less
        // the frame, and its status bar lies inside the free part.
        const QRect placed = maximisedIn(room);
        main.setGeometry(placed);
        QCoreApplication::processEvents();
        QCOMPARE(main.geometry().size(), placed.size());
        const QRect bar(main.StatusBarMain->mapTo(&main, QPoint()), main.StatusBarMain->size());
        QVERIFY(main.StatusBarMain->isVisible());
        QVERIFY2(placed.y() + bar.bottom() <= available.bottom(),
                 qPrintable(u"status bar ends at %1, the free part at %2"_s.arg(placed.y() + bar.bottom())
                                .arg(available.bottom())));
        Shot(&main, u"main-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }
    Shell::SetDesktopRoom(clerkDesktop);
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
    QSet<QString> seen;
    for (const TMenuItemDef &def : MainMenuTable()) {
        const QString target = QString::fromUtf8(def.target);
        if (!opensWindow(def.opens) || def.disabled || seen.contains(target))
            continue;
        seen.insert(target);
        QTest::newRow(qPrintable(QString::fromUtf8(def.name) + u' ' + plain(def.caption)))
            << QString::fromUtf8(def.name);
    }
}

void TestSmallScreen::menuWindows()
{
    QFETCH(QString, item);
    const TMenuItemDef *def = FindMenuItemDef(item);
    QVERIFY(def);
    const QString target = QString::fromUtf8(def->target);
    if (!FormClassRegistered(target))
        QSKIP("no window behind the item");
    auto main = maximisedMain();
    QVERIFY(main);
    const QString shot = u"menu-"_s + item;
    if (def->opens == TMenuOpens::Mdi || def->opens == TMenuOpens::MdiOwnSize) {
        QMdiSubWindow *frame = openMdi(target);
        QVERIFY2(frame, qPrintable(m_msgs->Texts().join(u'|')));
        Shot(main.get(), shot);
        // The work area holds the window (it needs no scrolling to reach its
        // controls) and nothing in it is squeezed.
        const QSize area = main->MdiArea->viewport()->size();
        const QSize least = frame->minimumSizeHint();
        QStringList faults = SqueezedControls(frame);
        if (!QRect(QPoint(), area).contains(frame->geometry()))
            faults.prepend(u"window %1x%2 (least %3x%4), work area %5x%6"_s.arg(frame->width())
                               .arg(frame->height())
                               .arg(least.width())
                               .arg(least.height())
                               .arg(area.width())
                               .arg(area.height()));
        frame->close();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
        return;
    }
    // A dialog: inside the free part of the screen with its frame, nothing squeezed.
    QStringList squeezed;
    QSize size;
    bool seen = false;
    WhenModal<QDialog>([&](QDialog *d) {
        QCoreApplication::processEvents();
        seen = true;
        size = d->size();
        squeezed = SqueezedControls(d);
        Shot(d, shot);
        d->reject();
    });
    if (def->opens == TMenuOpens::Modal)
        ShowModalForm(target);
    else
        ShowOwnedModalForm(target);
    QVERIFY(seen);
    const Shell::TDesktopRoom free = room();
    if (size.width() + free.frame.width() > free.available.width()
        || size.height() + free.frame.height() > free.available.height())
        squeezed.prepend(u"dialog %1x%2"_s.arg(size.width()).arg(size.height()));
    QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join(u"; "_s)));
}

// ---------------------------------------------------------------- the windows' own dialogs

// The larger dialogs a clerk opens from the windows: inside the free part of
// the screen, nothing squeezed.
void TestSmallScreen::dialogsOfTheWindows_data()
{
    QTest::addColumn<QString>("dialog");
    for (const char *d : {"goods add", "goods edit", "partner add", "engineering goods add", "goods picker",
                          "stocktake goods selection", "users' find"})
        QTest::newRow(d) << QString::fromLatin1(d);
}

void TestSmallScreen::dialogsOfTheWindows()
{
    QFETCH(QString, dialog);
    auto main = maximisedMain();
    QVERIFY(main);
    std::unique_ptr<QDialog> d;
    if (dialog.startsWith(u"goods "_s) && dialog != u"goods picker"_s) {
        auto *list = qobject_cast<Twlmain *>(OpenForm(u"Twlmain"_s));
        QVERIFY(list);
        if (dialog == u"goods add"_s)
            d = std::make_unique<Twladd>(list);
        else
            d = std::make_unique<Twledit>(list);
    } else if (dialog == u"partner add"_s) {
        d = std::make_unique<Twmain_gysadd>(main.get());
    } else if (dialog == u"engineering goods add"_s) {
        auto *list = qobject_cast<TWmainEgGL *>(OpenForm(u"TWmainEgGL"_s));
        QVERIFY(list);
        d = std::make_unique<TEngGLa>(list);
    } else if (dialog == u"goods picker"_s) {
        d = std::make_unique<Twlmain1>(main.get());
    } else if (dialog == u"stocktake goods selection"_s) {
        auto *stocktake = qobject_cast<Tw_pdzy *>(OpenForm(u"Tw_pdzy"_s));
        QVERIFY(stocktake);
        d = std::make_unique<Tw_pdzy_zl>(stocktake, main.get());
    } else {
        auto *users = qobject_cast<TWqx *>(OpenForm(u"TWqx"_s));
        QVERIFY(users);
        d = std::make_unique<Twfind>(users, main.get());
    }
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QCoreApplication::processEvents();
    Shot(d.get(), u"dialog-"_s + dialog);
    QStringList faults = SqueezedControls(d.get());
    const Shell::TDesktopRoom free = room();
    if (d->width() + free.frame.width() > free.available.width()
        || d->height() + free.frame.height() > free.available.height())
        faults.prepend(u"dialog %1x%2"_s.arg(d->width()).arg(d->height()));
    d->hide();
    d.reset();
    for (QMdiSubWindow *frame : main->MdiArea->subWindowList())
        frame->close();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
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

// The clerk's screen: 1024×600 (the offscreen platform's screen, when the
// suite runs on it).
int main(int argc, char *argv[])
{
    QTemporaryDir config;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QString file = config.filePath(u"screen.json"_s);
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(R"({"screens": [{"name": "clerk", "x": 0, "y": 0, "width": 1024, "height": 600, "logicalDpi": 96}]})");
        f.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + file.toUtf8());
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestSmallScreen test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_smallscreen.moc"
