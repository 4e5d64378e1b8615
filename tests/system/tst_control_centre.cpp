// The control centre: its panels, tiles, pop-ups and side bar, and how it
// opens windows only through the main menu's items.

#include "testsupport.h"

#include "app/FormMain3.h"
#include "app/WFormMain.h"
#include "app/menuregistry.h"
#include "core/datamodule.h"
#include "core/formregistry.h"
#include "core/loginstate.h"

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {
// Sets the login state directly, with no password asked and no user looked up, so a test changes
// user by calling it again. The code serves as the name too.
void login(const QString &code)
{
    LoginState().LoginUserCode = code;
    LoginState().LoginUserName = code;
    LoginState().LoginDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// A stand-in window class, so that a tile's item has something to open.
void registerStandIn(TWFmmain &main, const QString &className)
{
    // The lambda keeps its own copy of className because the factory runs later, when a menu item
    // opens the window. The widget is made without a parent, whatever the factory is passed.
    RegisterFormClass(className, TFormKind::MdiMax, [className](QWidget *) -> QWidget * {
        auto *w = new QWidget;
        w->setWindowTitle(className);
        return w;
    });
    // The main window already exists when the class is registered, so its menu items are brought
    // up to date here; callers do this before they make the control centre.
    main.Menu->UpdateAvailability();
}

// Answers the texts in menu order. A visible separator would add an empty text, so comparing the
// whole list also shows that no stray separator is left between or after the items.
QStringList visibleItems(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        if (a->isVisible())
            out << a->text();
    return out;
}

// programDir must end with '/', as TTestProgram::Dir() gives it, because the folder name is
// appended as it is. QFile::copy does not overwrite a file that is already there.
void copyPictures(const QString &programDir)
{
    const QString from = qEnvironmentVariable("ZUVO_SOURCE_DIR") + QStringLiteral("/runtime/Images");
    QDir().mkpath(programDir + QStringLiteral("Images"));
    for (const QString &f : QDir(from).entryList(QDir::Files))
        QFile::copy(from + '/' + f, programDir + QStringLiteral("Images/") + f);
}
} // namespace

// FormMain3 is global and there is one control centre at a time, so each test makes its own
// program folder, data module and main window, and ends by deleting the centre's frame, which
// takes the centre with it.
class TstControlCentre : public QObject {
    Q_OBJECT
private slots:
    void fillsTheClientAreaWithDocumentsInFront();
    void sideBarBringsPanelsToFront();
    void tilePictures();
    void tilesClickMenuItems();
    void popUpsOfTheReportTiles();
    void sideBarToggle();
    void cannotBeLost();
    void controlsThatCannotActAreDisabled();
};

void TstControlCentre::controlsThatCannotActAreDisabled()
{
    // A tile or a pop-up item whose menu item cannot act (no window built, no
    // function) is shown disabled; one that can act is enabled.
    TTestProgram program;
    program.DataModule();
    // Declared after the program, so it is destroyed first: the window goes while the database
    // folder and data module still exist.
    TWFmmain main;
    main.show();
    TFormMain3 *centre = CreateControlCentre(&main);
    centre->RefreshAvailability();
    QMenu *sales = centre->Popup(QStringLiteral("PopupMenu6"));
    for (QAction *a : sales->actions())
        if (a->text() == QStringLiteral("&F 产品统计表(按货品型号)"))
            QVERIFY(!a->isEnabled());
    for (const QString &name : {QStringLiteral("PopupMenu1"), QStringLiteral("PopupMenu6"), QStringLiteral("PopupMenu2")}) {
        for (QAction *a : centre->Popup(name)->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            // An action's data names the main menu item it stands for, such as ZuvoH0101 for the
            // first action of PopupMenu1.
            const QString item = a->data().toString();
            // An action with no item name must be disabled; the empty check comes first, so
            // MenuItemUsable is asked about real names only. The message gives menu, text and
            // item, since one line checks many actions.
            QVERIFY2(a->isEnabled() == (!item.isEmpty() && MenuItemUsable(item)), qPrintable(name + " " + a->text() + " " + item));
        }
    }
    // "采购付款单" and "其他付款单": nothing behind them.
    QVERIFY(!main.MenuItem(QStringLiteral("ZuvoC02"))->isEnabled());
    QVERIFY(!main.MenuItem(QStringLiteral("ZuvoC03"))->isEnabled());
    // The goods-list tile opens its window.
    QVERIFY(centre->Tile(QStringLiteral("Image9"))->isEnabled());
    for (const QString &tile : {QStringLiteral("Image9"), QStringLiteral("Image4")})
        QCOMPARE(centre->Tile(tile)->isEnabled(), MenuItemUsable(centre->Tile(tile)->property("menuItem").toString()));
    delete centre->Frame();
}

void TstControlCentre::fillsTheClientAreaWithDocumentsInFront()
{
    TTestProgram program;
    program.DataModule();
    TWFmmain main;
    main.resize(1024, 768);
    main.show();
    TFormMain3 *centre = CreateControlCentre(&main);
    QVERIFY(centre);
    // A second call must answer the existing centre and not make another.
    QCOMPARE(CreateControlCentre(&main), centre);
    QCOMPARE(centre->FrontPanel()->objectName(), QStringLiteral("Panel4RuKuChuKuGL"));
    QCOMPARE(centre->Frame()->windowTitle(), QStringLiteral("控制中心"));
    QVERIFY(centre->Frame()->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(centre->Frame()->geometry(), main.MdiArea->viewport()->rect());
    main.resize(900, 700);
    // Lets pending resize and layout events be handled before the frame is compared with the
    // viewport's new size.
    QCoreApplication::processEvents();
    QCOMPARE(centre->Frame()->geometry(), main.MdiArea->viewport()->rect());
    // Checked after the window shrank from 1024 to 900 pixels: the side bar keeps its width and
    // does not scale with the window.
    QCOMPARE(centre->Panel2->width(), 202);
    delete centre->Frame();
    QVERIFY(!FormMain3);
}

void TstControlCentre::sideBarBringsPanelsToFront()
{
    TTestProgram program;
    program.DataModule();
    TWFmmain main;
    main.show();
    TFormMain3 *centre = CreateControlCentre(&main);
    centre->SideButton(QStringLiteral("SpeedButton1"))->click();
    QCOMPARE(centre->FrontPanel()->objectName(), QStringLiteral("Panel4jchziliao"));
    centre->SideButton(QStringLiteral("SpeedButtonYiHaoPin"))->click();
    QCOMPARE(centre->FrontPanel()->objectName(), QStringLiteral("PanelYiHaoPin"));
    // The caption-less button without a function is not offered.
    QVERIFY(!centre->SideButton(QStringLiteral("SpeedButton20"))->isEnabled());
    // Qt ignores click() on a disabled button, so the panel brought up before must still be in
    // front.
    centre->SideButton(QStringLiteral("SpeedButton20"))->click();
    QCOMPARE(centre->FrontPanel()->objectName(), QStringLiteral("PanelYiHaoPin"));
    centre->SideButton(QStringLiteral("SpeedButton5"))->click();
    QCOMPARE(centre->FrontPanel()->objectName(), QStringLiteral("Panel4RuKuChuKuGL"));
    // The other panels have no shown way to the front.
    for (const char *hidden : {"SpeedButton2", "SpeedButton4", "SpeedButton3"})
        QVERIFY(centre->SideButton(QString::fromLatin1(hidden))->isHidden());
    delete centre->Frame();
}

void TstControlCentre::tilePictures()
{
    TTestProgram program;
    program.DataModule();
    // The pictures must be in place before the centre is made, because the front panel's tiles try
    // to load theirs without waiting for a later BringToFront.
    copyPictures(program.Dir());
    TWFmmain main;
    main.show();
    TFormMain3 *centre = CreateControlCentre(&main);
    QCOMPARE(centre->Tile(QStringLiteral("Image73"))->PictureFile(), QStringLiteral("Images/xsthd.bmp"));
    QCOMPARE(centre->Tile(QStringLiteral("Image73"))->property("menuItem").toString(), QStringLiteral("ZuvoE04"));
    QCOMPARE(centre->Tile(QStringLiteral("Image76"))->PictureFile(), QStringLiteral("Images/xsd.bmp"));
    QCOMPARE(centre->Tile(QStringLiteral("Image76"))->property("menuItem").toString(), QStringLiteral("ZuvoE05"));
    // A panel's pictures are loaded when it first comes to the front, not before.
    const char *const names[] = {"Image73", "Image12", "Image13", "Image4", "Image35", "Image38"};
    // Taken before the second loop, which changes the front panel with every tile.
    const QString front = centre->FrontPanel()->objectName();
    for (const char *name : names) {
        TTile *t = centre->Tile(QString::fromLatin1(name));
        // Checks both ways: tiles on the front panel have tried their picture, and tiles on the
        // other panels have not.
        QCOMPARE(t->PictureTried(), t->parentWidget()->objectName() == front);
    }
    for (const char *name : names) {
        TTile *t = centre->Tile(QString::fromLatin1(name));
        // A tile's parent is its panel, so the parent's object name is what brings it to the front
        // and sets off the loading.
        centre->BringToFront(t->parentWidget()->objectName());
        QVERIFY2(t->PictureLoaded(), name);
        QCOMPARE(t->size(), QSize(120, 25));
        QCOMPARE(t->cursor().shape(), Qt::PointingHandCursor);
    }
    // Tiles of the receipt row: column 1, row 3 of the documents panel.
    QCOMPARE(centre->Tile(QStringLiteral("Image12"))->pos(), QPoint(80, 212));
    QVERIFY(centre->Tile(QStringLiteral("Image20"))->isHidden());
    delete centre->Frame();
}

void TstControlCentre::tilesClickMenuItems()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    // Records boxes and answers them at once, so the refusal below does not wait for a user.
    TMessageRecorder boxes;
    TWFmmain main;
    main.show();
    registerStandIn(main, QStringLiteral("Twdj_xsd"));
    registerStandIn(main, QStringLiteral("Twdj_jhd"));
    TFormMain3 *centre = CreateControlCentre(&main);

    login(QStringLiteral("MG417"));
    QTest::mouseClick(centre->Tile(QStringLiteral("Image73")), Qt::LeftButton);
    QVERIFY(FormInstance(QStringLiteral("Twdj_xsd")));
    QVERIFY(boxes.Messages().isEmpty());

    // A user refused the receipt's view right: the same box as from the menu.
    dm->ADOMain.Execute(QStringLiteral("insert into wwl_user(bm,name,pass,Flat) values('MG500','张三','x','N')"));
    // The row carries the same bm as the login that follows; its DSP of N is what makes the
    // receipt's window refused.
    dm->ADOMain.Execute(QStringLiteral("insert into wwl_user1(bm,F_ID,DSP) values('MG500','4003','N')"));
    login(QStringLiteral("MG500"));
    QTest::mouseClick(centre->Tile(QStringLiteral("Image12")), Qt::LeftButton);
    QVERIFY(!FormInstance(QStringLiteral("Twdj_jhd")));
    // Comparing the whole list proves that exactly one box came, not just that this text was among
    // them.
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral(" 对不起，您没有查看权限，请联系管理员，谢谢！")});
    QCOMPARE(boxes.Messages().first().caption, QStringLiteral("系统提示"));
    // Without this the box from the tile would still be in the list, and the comparison after the
    // menu item would find two.
    boxes.Clear();
    main.MenuItem(QStringLiteral("ZuvoD0401"))->trigger();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral(" 对不起，您没有查看权限，请联系管理员，谢谢！")});

    // Deletes the opened document windows before their classes are unregistered. The list is a
    // copy, so deleting while looping is fine; the centre's frame is left for the end.
    for (QMdiSubWindow *w : main.MdiArea->subWindowList())
        if (w != centre->Frame())
            delete w;
    UnregisterFormClass(QStringLiteral("Twdj_xsd"));
    UnregisterFormClass(QStringLiteral("Twdj_jhd"));
    delete centre->Frame();
}

void TstControlCentre::popUpsOfTheReportTiles()
{
    TTestProgram program;
    program.DataModule();
    TWFmmain main;
    main.show();
    TFormMain3 *centre = CreateControlCentre(&main);
    QCOMPARE(centre->Tile(QStringLiteral("Image13"))->property("popup").toString(), QStringLiteral("PopupMenu1"));
    QCOMPARE(visibleItems(centre->Popup(QStringLiteral("PopupMenu1"))),
             (QStringList{QStringLiteral("&A 收货单明细表"), QStringLiteral("&B 收货单统计表"), QStringLiteral("&C 供应商供货明细表"),
                          QStringLiteral("&D 货品收货汇总表"), QStringLiteral("&E 供应商供货汇总表")}));
    // Only the first item shows, though the menu also holds hidden ones such as the &F item looked
    // up in controlsThatCannotActAreDisabled.
    QCOMPARE(visibleItems(centre->Popup(QStringLiteral("PopupMenu6"))), QStringList{QStringLiteral("&A 采购计划单明细表")});
    QCOMPARE(visibleItems(centre->Popup(QStringLiteral("PopupMenu8"))), QStringList{QStringLiteral("&A 借出单明细表")});
    const TTile *tile = centre->Tile(QStringLiteral("Image13"));
    // The menu opens at the tile's lower left corner: 25 is the tile's height, and the point is in
    // screen coordinates.
    QCOMPARE(centre->PopupPosition(QStringLiteral("Image13")), tile->mapToGlobal(QPoint(0, 25)));
    // Each item runs its menu item.
    QCOMPARE(centre->Popup(QStringLiteral("PopupMenu1"))->actions().first()->data().toString(), QStringLiteral("ZuvoH0101"));
    delete centre->Frame();
}

void TstControlCentre::sideBarToggle()
{
    TTestProgram program;
    program.DataModule();
    TWFmmain main;
    main.show();
    TFormMain3 *centre = CreateControlCentre(&main);
    auto *toolButton2 = main.ToolBarMain->findChild<QToolButton *>(QStringLiteral("ToolButton2"));
    QVERIFY(toolButton2);
    // isHidden() asks about the panel itself, whatever the state of the windows around it.
    QVERIFY(!centre->Panel2->isHidden());
    QCOMPARE(centre->SpeedButton12->text(), QStringLiteral("x"));
    QCOMPARE(centre->SpeedButton12->toolTip(), QStringLiteral("隐藏导航栏"));
    centre->SpeedButton12->click();
    QVERIFY(centre->Panel2->isHidden());
    // The tool tip names what the next click will do, so it changes with the bar, whether the side
    // bar's own button or ToggleNavigationBar switched it.
    QCOMPARE(toolButton2->toolTip(), QStringLiteral("显示导航栏"));
    ToggleNavigationBar(&main);
    QVERIFY(!centre->Panel2->isHidden());
    QCOMPARE(toolButton2->toolTip(), QStringLiteral("隐藏导航栏"));
    delete centre->Frame();
}

void TstControlCentre::cannotBeLost()
{
    TTestProgram program;
    program.DataModule();
    TWFmmain main;
    main.show();
    TFormMain3 *centre = CreateControlCentre(&main);
    auto *other = main.MdiArea->addSubWindow(new QLabel(QStringLiteral("报表")));
    other->show();
    // Another window is put in front so that ShowControlCentre below has something to do.
    main.MdiArea->setActiveSubWindow(other);
    // close() answers false when the window refuses its close event.
    QVERIFY(!centre->Frame()->close());
    QVERIFY(FormMain3);
    main.MdiArea->closeAllSubWindows();
    QVERIFY(FormMain3);
    ShowControlCentre(&main);
    QCOMPARE(main.MdiArea->activeSubWindow(), centre->Frame());
    // Deleting sends no close event, so this works where close() was refused, and FormMain3
    // becomes null.
    delete centre->Frame();
    QVERIFY(!FormMain3);
    // Asked for again after all: made anew.
    ShowControlCentre(&main);
    // The old centre pointer is dangling by now, so the new one is reached through FormMain3.
    QVERIFY(FormMain3);
    delete FormMain3->Frame();
}

// The class with Q_OBJECT is in this source file, so its generated moc code has to be included
// after it.
QTEST_MAIN(TstControlCentre)
#include "tst_control_centre.moc"
