// The main menu and the window-opening routines: the gate, the single-instance
// rule, hidden and unavailable items, placement, and what an opening leaves
// behind when a window fails to build.

#include "app/WFormMain.h"
#include "app/menuregistry.h"
#include "core/datamodule.h"
#include "core/formregistry.h"
#include "core/loginstate.h"
#include "platform/dataset/dberror.h"
#include "platform/shell/inifile.h"
#include "testsupport.h"

#include <QMenuBar>
#include <QtTest>

namespace {

// init() logs in with this code and grant() writes its rights rows for it. The two must agree, or
// a granted right would belong to somebody else and the gate would refuse the click.
const QString User = QStringLiteral("MG002");

// A window of the tests: counts how often it was built and shown.
struct TCounts {
    int created = 0;
    int shown = 0;
    int destroyed = 0;
    // The three WhileCreated fields are samples taken inside a window's constructor, the moment at
    // which an opening is under way. After the click returns, the hint, cursor and redraw lock
    // have already been put back.
    QString hintWhileCreated;
    bool hourglassWhileCreated = false;
    bool redrawLockedWhileCreated = false;
};

class TTestWindow : public QWidget {
public:
    // The factory runs in the middle of the opening routine, so what this constructor reads from
    // the main window is the state the user has while waiting. WFmmain is tested first because a
    // window can also be built without a main window.
    TTestWindow(TCounts &counts, bool refuseClose = false) : m_counts(counts), m_refuseClose(refuseClose)
    {
        ++counts.created;
        setWindowTitle(QStringLiteral("测试窗口"));
        if (WFmmain) {
            counts.hintWhileCreated = WFmmain->Hint();
            counts.redrawLockedWhileCreated = !WFmmain->updatesEnabled();
        }
        counts.hourglassWhileCreated =
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    }
    // Writes through the reference, so the TCounts entry must still exist when the window dies.
    // cleanup() deletes the main window before it clears the map for this reason.
    ~TTestWindow() override { ++m_counts.destroyed; }

protected:
    void showEvent(QShowEvent *) override { ++m_counts.shown; }
    // A close event starts out accepted, so doing nothing lets the window go. Ignoring it makes
    // close() on the surrounding MDI frame return false as well, which
    // windowThatRefusesToCloseStaysTheInstance() relies on.
    void closeEvent(QCloseEvent *e) override
    {
        if (m_refuseClose)
            e->ignore();
    }

private:
    TCounts &m_counts;
    bool m_refuseClose;
};

class TTestDialog : public QDialog {
public:
    TTestDialog(QWidget *parent, TCounts &counts) : QDialog(parent), m_counts(counts)
    {
        ++counts.created;
        if (WFmmain)
            counts.hintWhileCreated = WFmmain->Hint();
    }
    ~TTestDialog() override { ++m_counts.destroyed; }

protected:
    // The zero timer fires once the dialog's own event loop is running and rejects it there. A
    // click on a modal item therefore returns by itself; without the timer the test would hang in
    // the loop.
    void showEvent(QShowEvent *e) override
    {
        QDialog::showEvent(e);
        ++m_counts.shown;
        QTimer::singleShot(0, this, &QDialog::reject);
    }

private:
    TCounts &m_counts;
};

// The factory keeps a reference to counts, so the registration must be removed before the counters
// go. It ignores the parent it is handed; the MDI frame takes the widget over later.
void registerWindow(const QString &name, TCounts &counts, TFormKind kind = TFormKind::MdiMax)
{
    RegisterFormClass(name, kind, [&counts](QWidget *) -> QWidget * { return new TTestWindow(counts); });
}

// Unlike registerWindow(), this passes the parent on, so the dialog is owned by whatever window
// the opening routine names.
void registerDialog(const QString &name, TCounts &counts)
{
    RegisterFormClass(name, TFormKind::Modal,
                      [&counts](QWidget *parent) -> QWidget * { return new TTestDialog(parent, counts); });
}

// Adds one rights row for User. DSP is the view right the gate looks at, and the other rights are
// fixed at Y, so grant(p, 4003, "N") gives a row that exists and still refuses viewing. It is a
// plain insert that does not replace an earlier row for the same number.
void grant(TTestProgram &p, int funcId, const QString &dsp = "Y")
{
    p.DataModule()->ADOMain.Execute(
        "insert into wwl_user1 (bm, F_ID, DSP, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE) "
        "values (:bm, :fid, :dsp, 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y')",
        {{"bm", User}, {"fid", QString::number(funcId)}, {"dsp", dsp}});
}

// The modal dialog that is open now, if any.
QDialog *openDialog()
{
    // Hidden dialogs are skipped, because a dialog object can exist before it is shown or after it
    // is closed. With several open, the first in Qt's list is returned, in no promised order.
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(t); d && d->isVisible())
            return d;
    return nullptr;
}

// Is the item reachable through the menu bar: itself and every menu above it shown?
bool reachable(TWFmmain &w, const TMenuItemDef &def)
{
    // An action's isVisible() tells about the action's own flag and stays true inside a hidden
    // submenu. That is why the item is checked first and then each menu above it.
    QAction *a = w.Menu->Item(QString::fromUtf8(def.name));
    if (!a || !a->isVisible())
        return false;
    QString parent = QString::fromUtf8(def.parent);
    // An empty parent name marks an entry of the menu bar itself and ends the climb. Any other
    // parent name must be both an item of the window and a row of the table, since both lookups
    // are used without a null check.
    while (!parent.isEmpty()) {
        if (!w.Menu->Item(parent)->isVisible())
            return false;
        parent = QString::fromUtf8(FindMenuItemDef(parent)->parent);
    }
    return true;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test row, so every row starts with its own
// program, message recorder and main window. Tests share no windows, rights or counters.
class TestMenu : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestProgram> p;
    std::unique_ptr<TMessageRecorder> msgs;
    std::unique_ptr<TWFmmain> w;
    // Counters of the test windows; they outlive the windows, which the main window deletes.
    std::map<QString, TCounts> counts;
    // A name asked for the first time gets a zeroed entry. References into a std::map stay valid
    // while more names are added, so a test can hold several of them at once and hand them to
    // factories.
    TCounts &count(const QString &name) { return counts[name]; }

private slots:
    // The program's own registrations, before any test replaces or removes classes.
    void initTestCase()
    {
        // Qt Test calls initTestCase() before the first init(), so the fixture is built by hand
        // here and taken down with cleanup() at the end. That cleanup() unregisters the classes,
        // which is why this check cannot simply be one more test.
        init();
        // The material-control window: empty, captioned, owned by the main window.
        QVERIFY(FormClassRegistered("Twdj_llkz"));
        // Usable and reachable are separate questions: this item works when clicked by code
        // although no path through the menu bar leads to it.
        QVERIFY(MenuItemUsable("ZuvoC0903"));
        QVERIFY(!reachable(*w, *FindMenuItemDef("ZuvoC0903")));
        QString title;
        // Starts at -1 so that a dialog the timer did not catch fails the comparison with 0
        // instead of passing as an empty window.
        int controls = -1;
        QTimer closer;
        // ClickMenuItem() blocks in the dialog's event loop until the dialog closes, so the
        // inspection has to come from a timer running inside that loop. The timer repeats because
        // the dialog may not be visible at the first tick.
        connect(&closer, &QTimer::timeout, [&] {
            if (QDialog *d = openDialog()) {
                title = d->windowTitle();
                controls = d->findChildren<QWidget *>().size();
                d->reject();
            }
        });
        closer.start(10);
        QVERIFY(ClickMenuItem("ZuvoC0903"));
        QCOMPARE(title, QString("领料控制"));
        QCOMPARE(controls, 0);
        cleanup();
    }

    void init()
    {
        // The order matters: the program and its data come first, then the recorder, so that
        // messages from building the window are caught, then the login, and the main window last.
        // cleanup() goes the opposite way.
        p = std::make_unique<TTestProgram>();
        p->DataModule();
        msgs = std::make_unique<TMessageRecorder>();
        LoginState().LoginUserCode = User;
        w = std::make_unique<TWFmmain>();
        w->resize(1100, 800);
        w->show();
        // Delivers the pending show and resize events, so the MDI area has its real size before a
        // test opens a window in it or measures it.
        QCoreApplication::processEvents();
    }

    void cleanup()
    {
        // The registered factories hold references to entries of counts. Removing them first means
        // no window can be built on a counter that is about to disappear.
        for (const QString &c : RegisteredFormClasses())
            UnregisterFormClass(c);
        // Deleting the main window also deletes the test windows still open in it, and their
        // destructors count. So it must come before counts.clear(), and while the recorder and the
        // database are still there.
        w.reset();
        msgs.reset();
        p.reset();
        counts.clear();
    }

    void secondClickShowsTheOpenWindow()
    {
        TCounts &alarm = count("alarm"), &other = count("other");
        registerWindow("Twkcbj_kucunbaojing", alarm);
        registerWindow("Tw_yjbb", other);
        // Whether an item is enabled depends on its class being registered, and this call brings
        // the items up to date. Without it after a registration, an item could still be disabled
        // and the click would do nothing.
        w->Menu->UpdateAvailability();
        grant(*p, 7804);
        grant(*p, 7803);

        QVERIFY(ClickMenuItem("ZuvoH12"));
        QCOMPARE(alarm.created, 1);
        QWidget *first = FormInstance("Twkcbj_kucunbaojing");
        QVERIFY(first);
        QCOMPARE(w->MdiArea->activeSubWindow()->widget(), first);
        // Move it as a user would; another window comes in front.
        FormInstanceFrame("Twkcbj_kucunbaojing")->setGeometry(10, 20, 300, 200);
        QVERIFY(ClickMenuItem("ZuvoH11"));
        QCOMPARE(w->MdiArea->activeSubWindow()->widget(), FormInstance("Tw_yjbb"));

        // The second click brings the first back unchanged; nothing is built again.
        QVERIFY(ClickMenuItem("ZuvoH12"));
        QCOMPARE(alarm.created, 1);
        QCOMPARE(FormInstance("Twkcbj_kucunbaojing"), first);
        QCOMPARE(w->MdiArea->activeSubWindow()->widget(), first);
        // The frame was moved to 10,20 with 300 by 200 above. Finding the same rectangle shows
        // that a repeated click activates the window without placing it afresh.
        QCOMPARE(FormInstanceFrame("Twkcbj_kucunbaojing")->geometry(), QRect(10, 20, 300, 200));
        QCOMPARE(w->MdiArea->subWindowList().size(), 2);

        // The toolbar runs the same click.
        w->findChild<QToolButton *>("ToolButton12")->click();
        QCOMPARE(alarm.created, 1);

        // Closed: the instance is gone at once; the next click builds a fresh one at 0,0.
        QVERIFY(FormInstanceFrame("Twkcbj_kucunbaojing")->close());
        QVERIFY(!FormInstance("Twkcbj_kucunbaojing"));
        // Closing only schedules the deletion, and no event loop is running here to carry it out.
        // Flushing the deferred deletes by hand lets the destructor run, so that destroyed becomes
        // 1.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(alarm.destroyed, 1);
        QVERIFY(ClickMenuItem("ZuvoH12"));
        QCOMPARE(alarm.created, 2);
        QCOMPARE(FormInstanceFrame("Twkcbj_kucunbaojing")->geometry().topLeft(), QPoint(0, 0));
        QVERIFY(msgs->Messages().isEmpty());
    }

    void windowThatRefusesToCloseStaysTheInstance()
    {
        TCounts &c = count("c");
        // Registered directly because registerWindow() has no way to pass the refuse flag.
        RegisterFormClass("Twkccx", TFormKind::MdiMax,
                          [&c](QWidget *) -> QWidget * { return new TTestWindow(c, true); });
        w->Menu->UpdateAvailability();
        grant(*p, 7800);
        QVERIFY(ClickMenuItem("ZuvoH08"));
        // The refused close must leave the instance known to the registry. Otherwise the next
        // click would build a second window beside the one still open, and created would be 2.
        // cleanup() still gets rid of it, since deleting a widget does not ask closeEvent().
        QVERIFY(!FormInstanceFrame("Twkccx")->close());
        QVERIFY(FormInstance("Twkccx"));
        QVERIFY(ClickMenuItem("ZuvoH08"));
        QCOMPARE(c.created, 1);
    }

    void refusedViewRightOpensNothing_data()
    {
        QTest::addColumn<bool>("hasRow");
        QTest::newRow("DSP N") << true;
        QTest::newRow("no rights row") << false;
    }

    void refusedViewRightOpensNothing()
    {
        QFETCH(bool, hasRow);
        TCounts &receipt = count("receipt");
        registerWindow("Twdj_jhd", receipt);
        w->Menu->UpdateAvailability();
        // The second data row adds nothing: a missing rights row must refuse exactly as a row with
        // DSP set to N does.
        if (hasRow)
            grant(*p, 4003, "N");

        // True means that the item ran, not that a window opened: here it ran into the gate. False
        // is what disabled and unknown items give, as disabledAndUnbuiltItemsDoNothing() checks.
        QVERIFY(ClickMenuItem("ZuvoD0401"));
        QCOMPARE(receipt.created, 0);
        QVERIFY(w->MdiArea->subWindowList().isEmpty());
        QCOMPARE(msgs->Messages().size(), 1);
        const Shell::MessageRecord m = msgs->Messages().first();
        QCOMPARE(m.text, QString(" 对不起，您没有查看权限，请联系管理员，谢谢！"));
        QCOMPARE(m.caption, QString("系统提示"));
        QCOMPARE(m.icon, QMessageBox::Critical);
        QCOMPARE(NoRightMessage(), m.text);

        // The same through a toolbar button.
        TCounts &stock = count("stock");
        registerWindow("Tw_kc_hzb", stock);
        w->Menu->UpdateAvailability();
        // No right was granted for this one in either data row, so the button adds the second
        // message and builds nothing.
        w->findChild<QToolButton *>("ToolButton8")->click();
        QCOMPARE(stock.created, 0);
        QCOMPARE(msgs->Messages().size(), 2);
    }

    void itemsWithoutGateOpenForEveryone()
    {
        TCounts &view = count("view"), &statement = count("statement");
        TCounts &password = count("password"), &about = count("about");
        registerWindow("TM_ZhiZDanView", view);
        registerWindow("TCDZhD", statement);
        registerDialog("Tw_mp", password);
        registerDialog("Tw_soft_i", about);
        w->Menu->UpdateAvailability();
        // This user has no rights row at all.
        for (const char *item : {"ZuvoG01", "ZuvoA01", "ZuvoJ00"})
            QVERIFY(ClickMenuItem(item));
        // The order view is registered but not clicked yet, so the sum is 0 + 1 + 1 + 1 = 3. The
        // two dialogs reject themselves, which lets the loop go on.
        QCOMPARE(view.created + statement.created + password.created + about.created, 3);
        QVERIFY(msgs->Messages().isEmpty());
        // The order view opens through the gate of 9000 like the order window.
        ClickMenuItem("A1");
        QCOMPARE(view.created, 0);
    }

    void shownMenus()
    {
        QStringList shown;
        // Collects the visible entries in menu bar order, so the comparison below checks order,
        // captions and access keys together. It uses a->menu() unchecked, so a visible entry
        // without a submenu would crash here.
        for (QAction *a : w->MainMenuMain->actions())
            if (a->isVisible())
                shown << a->menu()->objectName() + " " + a->text();
        QCOMPARE(shown, QStringList({"ZuvoA00 系统信息(&A)", "ZuvoB00 基础资料(&B)", "ZuvoC00 单据管理(&C)",
                                     "ZuvoA02 辅助功能(&D)", "ZuvoH00 报表中心(&F)", "ZuvoJ20 关于系统(&H)",
                                     "Win0 窗口(&W)"}));
        QCOMPARE(w->MenuItem("ZuvoD0401")->text(), QString("&D 采购收货单"));
        QCOMPARE(w->MenuItem("ZuvoC0704")->text(), QString("&F 调增\\调减单明细表"));
        QVERIFY(w->MenuItem("Hline03")->isSeparator());
        // Every row of the table is an item of the window, findable by its name.
        for (const TMenuItemDef &def : MainMenuTable())
            QVERIFY2(w->MenuItem(QString::fromUtf8(def.name)), def.name);
    }

    void hiddenItemsAreNeverShown()
    {
        // Register every class, so that availability does not hide anything by itself.
        TCounts &any = count("any");
        // A target can name a form class or another menu item whose click it shares. Only class
        // names may be registered, so targets found in the table as items are left out, as are
        // empty ones.
        for (const TMenuItemDef &def : MainMenuTable())
            if (*def.target && !FindMenuItemDef(QString::fromUtf8(def.target)))
                registerWindow(QString::fromUtf8(def.target), any);
        w->Menu->UpdateAvailability();

        for (const TMenuItemDef &def : MainMenuTable()) {
            // Works out the expected result from the table alone: an item counts as hidden if its
            // own flag or that of any menu above it is set. reachable() asks the live actions, so
            // the two must agree for every row.
            bool hiddenAbove = def.hidden;
            for (QString parent = QString::fromUtf8(def.parent); !parent.isEmpty();
                 parent = QString::fromUtf8(FindMenuItemDef(parent)->parent))
                hiddenAbove = hiddenAbove || FindMenuItemDef(parent)->hidden;
            QCOMPARE(reachable(*w, def), !hiddenAbove);
        }
        QVERIFY(!reachable(*w, *FindMenuItemDef("ZuvoC10")));
        QVERIFY(reachable(*w, *FindMenuItemDef("ZuvoD0401")));
        QVERIFY(!reachable(*w, *FindMenuItemDef("ZuvoC0701")));   // under the hidden stocktake menu
        QVERIFY(!reachable(*w, *FindMenuItemDef("A1")));          // under the hidden production menu
    }

    void menuSettingShowsHidden_data()
    {
        QTest::addColumn<QStringList>("settings");   // key=value lines of [Menu]
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("stillHidden");
        QTest::newRow("none") << QStringList{} << QStringList{}
                              << QStringList{"ZuvoD0301", "ZuvoA03", "ZuvoA04", "ZuvoB0102", "A1", "ZuvoI01"};
        QTest::newRow("all") << QStringList{"ShowHidden=1"}
                             << QStringList{"ZuvoD0301", "ZuvoA03", "ZuvoA04", "ZuvoB0102", "ZuvoD01"}
                             << QStringList{};
        // One key on a group opens the items listed as shown, while other hidden parts of the menu
        // stay away. The stillHidden column guards against a key that reveals too much.
        QTest::newRow("purchase group") << QStringList{"ZuvoD00=1"} << QStringList{"ZuvoD0301", "ZuvoD0201"}
                                        << QStringList{"ZuvoA03", "ZuvoB0102", "ZuvoD01", "A1"};
        QTest::newRow("log and audit") << QStringList{"ZuvoA03=1", "ZuvoA04=1"} << QStringList{"ZuvoA03", "ZuvoA04"}
                                       << QStringList{"ZuvoD0301", "ZuvoB0102"};
        // Two keys are needed in this row. reachable() passes an item only when the menus above it
        // are shown too, so the item's own key would not do if its menu stayed hidden.
        QTest::newRow("engineering goods") << QStringList{"ZuvoB01=1", "ZuvoB0102=1"} << QStringList{"ZuvoB0102"}
                                           << QStringList{"ZuvoA03", "ZuvoD0301"};
        // A written 0 must act like a missing key, not merely count as present.
        QTest::newRow("switched off") << QStringList{"ShowHidden=0", "ZuvoD00=0"} << QStringList{}
                                      << QStringList{"ZuvoD0301", "ZuvoA03"};
    }

    void menuSettingShowsHidden()
    {
        QFETCH(QStringList, settings);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, stillHidden);
        {
            TIniFile ini(p->Dir() + "ServerConfig.ini");
            // Splits at the first equals sign: "ZuvoD00=1" becomes key ZuvoD00 and value 1.
            // Anything after a further equals sign would stay in the value.
            for (const QString &kv : settings)
                ini.WriteString("Menu", kv.section('=', 0, 0), kv.section('=', 1));
        }
        TCounts &any = count("any");
        // Classes the program has registered itself are left alone here. Only the gaps are filled,
        // so no item is disabled for want of a class.
        for (const TMenuItemDef &def : MainMenuTable())
            if (*def.target && !FormClassRegistered(QString::fromUtf8(def.target))
                && !FindMenuItemDef(QString::fromUtf8(def.target)))
                registerWindow(QString::fromUtf8(def.target), any);
        // init() built its window before the settings were written, so a new one is needed to pick
        // them up. The explicit reset matters: assigning make_unique directly would build the new
        // main window while the old one still existed.
        w.reset();
        w = std::make_unique<TWFmmain>();
        w->show();
        for (const QString &item : shown) {
            QVERIFY2(reachable(*w, *FindMenuItemDef(item)), qPrintable(item));
        }
        for (const QString &item : stillHidden)
            QVERIFY2(!reachable(*w, *FindMenuItemDef(item)), qPrintable(item));
        if (shown.contains("ZuvoA03")) {
            // Shown by the setting, the audit overview opens; the rights gate still decides.
            QVERIFY(w->MenuItem("ZuvoA03")->isEnabled());
            QVERIFY(ClickMenuItem("ZuvoA03"));
            // The first click is refused for want of a right and leaves one message. After the
            // grant the same click opens the window, so the setting changes visibility and not
            // permission.
            QCOMPARE(any.created, 0);
            QCOMPARE(msgs->Messages().size(), 1);
            grant(*p, 1000);
            QVERIFY(ClickMenuItem("ZuvoA03"));
            QCOMPARE(any.created, 1);
        }
    }

    void hiddenItemsOpenByCode()
    {
        TCounts &consumables = count("consumables"), &stocktake = count("stocktake");
        registerWindow("TwdjYHPSQ", consumables);
        registerWindow("Tw_pdzy", stocktake);
        w->Menu->UpdateAvailability();
        grant(*p, 8020);
        grant(*p, 3006);
        // Being hidden does not stop a click from code; only a disabled item or a missing class
        // does. With the rights granted, both hidden items open their windows.
        QVERIFY(ClickMenuItem("ZuvoC10"));
        QVERIFY(ClickMenuItem("ZuvoC0701"));
        QCOMPARE(consumables.created, 1);
        QCOMPARE(stocktake.created, 1);
        // The gate still applies to them.
        TCounts &consumablesIn = count("consumablesIn");
        registerWindow("TwdjYHPRuKu", consumablesIn);
        w->Menu->UpdateAvailability();
        QVERIFY(ClickMenuItem("ZuvoC11"));
        QCOMPARE(consumablesIn.created, 0);
        QCOMPARE(msgs->Messages().size(), 1);
    }

    void disabledAndUnbuiltItemsDoNothing()
    {
        // Flagged disabled: nothing, from the menu or from code.
        TCounts &audit = count("audit");
        registerWindow("Tw_dj_shh", audit);
        w->Menu->UpdateAvailability();
        // The right is granted on purpose, so that the disabled flag is the one thing left that
        // can stop the window.
        grant(*p, 1000);
        QVERIFY(!w->MenuItem("ZuvoA03")->isEnabled());
        QVERIFY(!ClickMenuItem("ZuvoA03"));
        // QAction ignores trigger() while disabled, so the direct route is closed as well as
        // ClickMenuItem().
        w->MenuItem("ZuvoA03")->trigger();
        QCOMPARE(audit.created, 0);

        // A class nobody has registered: the item is shown, disabled, and runs nothing.
        UnregisterFormClass("Twdj_jhd");
        // Removed explicitly because the program may have registered these classes itself, and the
        // test needs them absent.
        UnregisterFormClass("Twms_thd");
        UnregisterFormClass("Twlmain");
        w->Menu->UpdateAvailability();
        QVERIFY(w->MenuItem("ZuvoD0401")->isVisible());
        QVERIFY(!w->MenuItem("ZuvoD0401")->isEnabled());
        QVERIFY(!ClickMenuItem("ZuvoD0401"));
        QVERIFY(!ClickMenuItem("ZuvoD0404"));   // clicks ZuvoH0102, whose class is missing
        QVERIFY(!w->findChild<QToolButton *>("ToolButton16")->isEnabled());
        // No message either: a disabled item stops before the gate, so the user is not told about
        // a missing right for a window that cannot open.
        QVERIFY(msgs->Messages().isEmpty());
        QVERIFY(w->MdiArea->subWindowList().isEmpty());

        // Once registered it works, and the items that click it share its window.
        TCounts &returns = count("returns"), &goods = count("goods");
        registerWindow("Twms_thd", returns);
        registerWindow("Twlmain", goods);
        w->Menu->UpdateAvailability();
        grant(*p, 7001);
        grant(*p, 2000);
        QVERIFY(w->findChild<QToolButton *>("ToolButton16")->isEnabled());
        QVERIFY(ClickMenuItem("ZuvoD0404"));
        QVERIFY(ClickMenuItem("ZuvoD0306"));
        QVERIFY(ClickMenuItem("ZuvoH0102"));
        // Three different items were clicked and one window was built, because all three lead to
        // the same class and the single-instance rule goes by class.
        QCOMPARE(returns.created, 1);
        w->findChild<QToolButton *>("ToolButton16")->click();
        QCOMPARE(goods.created, 1);

        // Items with nothing behind them are shown disabled and run nothing.
        QVERIFY(w->MenuItem("ZuvoC02")->isVisible());
        QVERIFY(!w->MenuItem("ZuvoC02")->isEnabled());
        QVERIFY(!w->MenuItem("ZuvoC03")->isEnabled());
        QVERIFY(!ClickMenuItem("ZuvoC02"));
        QVERIFY(!ClickMenuItem("ZuvoC03"));
        QCOMPARE(w->MdiArea->subWindowList().size(), 2);   // the return list and the goods list
        QVERIFY(msgs->Messages().isEmpty());
        QVERIFY(!ClickMenuItem("NoSuchItem"));
    }

    void placement()
    {
        // A client area of 1024 by 700 pixels gives a window 1022 wide and 649 high at 0,0.
        QCOMPARE(MdiChildGeometry(QSize(1024, 700)), QRect(0, 0, 1022, 649));

        // A small host in place of the main window. It reports a client size of 1024 by 700 while
        // its area is resized to 1200 by 900, so a frame of 1022 by 649 proves that placement goes
        // by FormHostClientSize() and not by the area's own size.
        struct THost : TFormHost {
            QMdiArea area;
            QString hint;
            QWidget *FormHostWindow() override { return &area; }
            QMdiArea *FormHostMdiArea() override { return &area; }
            QSize FormHostClientSize() override { return QSize(1024, 700); }
            void FormHostSetHint(const QString &t) override { hint = t; }
        } host;
        host.area.resize(1200, 900);
        host.area.show();
        TFormHost *saved = FormHost();
        SetFormHost(&host);
        TCounts &c = count("c");
        registerWindow("Twms_xsd", c);
        // Called directly, without a rights row for this window: the gate belongs to the menu
        // click and not to the opening routine.
        QWidget *win = ShowMDIChildMax("Twms_xsd");
        // Put back before any check that can fail. A failing QVERIFY returns from the function at
        // once, and the registry would then keep a pointer to the local host.
        SetFormHost(saved);
        QVERIFY(win);
        QCOMPARE(FormInstanceFrame("Twms_xsd")->geometry(), QRect(0, 0, 1022, 649));
        QCOMPARE(c.shown, 1);
        QCOMPARE(host.hint, QString());
        FormInstanceFrame("Twms_xsd")->close();

        // In the main window: the MDI area less a 2-pixel margin right and below.
        TCounts &r = count("r");
        registerWindow("Twms_xsthd", r);
        w->Menu->UpdateAvailability();
        grant(*p, 7031);
        QVERIFY(ClickMenuItem("ZuvoH0202"));
        // Measured instead of written as numbers, since the space left for the MDI area depends on
        // the heights the style gives the menu bar and toolbar.
        const QSize area = w->MdiArea->viewport()->size();
        QCOMPARE(FormInstanceFrame("Twms_xsthd")->geometry(), QRect(0, 0, area.width() - 2, area.height() - 2));
    }

    void ownSizeKeepsTheDesignedGeometry()
    {
        TCounts &pass = count("pass");
        RegisterFormClass("TB_FXTiao", TFormKind::MdiOwnSize, [&pass](QWidget *) -> QWidget * {
            auto *win = new TTestWindow(pass);
            // The factory hands its wanted rectangle over as a dynamic property on the widget. For
            // MdiOwnSize the frame must take it unchanged, where MdiMax would fill the area.
            win->setProperty("designedGeometry", QRect(40, 30, 520, 380));
            return win;
        });
        w->Menu->UpdateAvailability();
        grant(*p, 8009);
        QVERIFY(ClickMenuItem("ZuvoI0403"));
        QCOMPARE(FormInstanceFrame("TB_FXTiao")->geometry(), QRect(40, 30, 520, 380));
    }

    void hintAndCursorWhileOpening()
    {
        TCounts &c = count("c");
        registerWindow("Tw_yjbb", c);
        w->Menu->UpdateAvailability();
        grant(*p, 7803);
        QVERIFY(ClickMenuItem("ZuvoH11"));
        QCOMPARE(c.hintWhileCreated, QString("正在打开窗口,请稍侯..."));
        QVERIFY(c.hourglassWhileCreated);
        QVERIFY(c.redrawLockedWhileCreated);
        QCOMPARE(w->Hint(), QString());
        // Override cursors form a stack, so a null pointer here means that every hourglass set
        // during the opening was also taken off.
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(w->updatesEnabled());
    }

    void failingWindowReleasesEverything()
    {
        int attempts = 0;
        TCounts &c = count("c");
        RegisterFormClass("Twhz_kucun", TFormKind::MdiMax, [&](QWidget *) -> QWidget * {
            // Fails on the first attempt and succeeds on the second, so one registration serves
            // both the failure and the retry.
            if (++attempts == 1)
                throw std::runtime_error("无法读取数据");
            return new TTestWindow(c);
        });
        w->Menu->UpdateAvailability();
        grant(*p, 7802);

        // Still true, because the click catches the exception and reports it in a message box. The
        // checks after it make sure that the hint, cursor, redraw lock and half-made instance are
        // all gone.
        QVERIFY(ClickMenuItem("ZuvoH10"));
        QCOMPARE(w->Hint(), QString());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(w->updatesEnabled());
        QVERIFY(!FormInstance("Twhz_kucun"));
        QVERIFY(w->MdiArea->subWindowList().isEmpty());
        // The program's sentence in the box, the window's own words under its details.
        QCOMPARE(msgs->Texts(), QStringList{"读取数据没有成功，窗口没有打开。"});
        QCOMPARE(msgs->Messages().first().details, QStringLiteral("无法读取数据"));
        QCOMPARE(msgs->Messages().first().icon, QMessageBox::Critical);

        // The next click tries again.
        QVERIFY(ClickMenuItem("ZuvoH10"));
        QVERIFY(FormInstance("Twhz_kucun"));

        // A database failure is said in the program's words, the database's text under the details.
        RegisterFormClass("Tw_yjbb", TFormKind::MdiOwnSize,
                          [](QWidget *) -> QWidget * { throw TDbError(QStringLiteral("no such column: kcsx")); });
        w->Menu->UpdateAvailability();
        grant(*p, 7803);
        // Drops the first failure's message, so that Texts() and first() below speak of the
        // database failure alone.
        msgs->Clear();
        QVERIFY(ClickMenuItem("ZuvoH11"));
        QCOMPARE(msgs->Texts(), QStringList{"读取数据没有成功，窗口没有打开。"});
        QCOMPARE(msgs->Messages().first().details, QString("no such column: kcsx"));
        QVERIFY(!QApplication::overrideCursor());

        // The routines called directly let the error reach their caller, released all the same.
        RegisterFormClass("Twbm", TFormKind::Modal, [](QWidget *) -> QWidget * { throw std::runtime_error("x"); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ShowModalForm("Twbm"));
        QCOMPARE(w->Hint(), QString());
        QVERIFY(!QApplication::overrideCursor());
        // An unregistered class is an error for a direct caller. From the menu it does not get
        // this far, as the item is disabled.
        QVERIFY_THROWS_EXCEPTION(TFormError, ShowMDIChildMax("NoSuchClass"));
    }

    void modalWindowsAreFreedOnReturn()
    {
        TCounts &units = count("units");
        registerDialog("Twbm", units);
        w->Menu->UpdateAvailability();
        grant(*p, 2004);
        QVERIFY(ClickMenuItem("ZuvoB04"));
        QCOMPARE(units.created, 1);
        QCOMPARE(units.shown, 1);
        // The click returns after the dialog has closed, and it is already destroyed by then. No
        // flush of deferred deletes is needed, unlike with the MDI windows.
        QCOMPARE(units.destroyed, 1);
        QVERIFY(ClickMenuItem("ZuvoB04"));
        QCOMPARE(units.created, 2);
        QCOMPARE(units.destroyed, 2);
        QCOMPARE(w->Hint(), QString());
        QVERIFY(w->MdiArea->subWindowList().isEmpty());

        // A plain widget registered as modal runs inside a dialog of its own and is freed too.
        TCounts &plain = count("plain");
        RegisterFormClass("Twyg", TFormKind::Modal,
                          [&plain](QWidget *) -> QWidget * { return new TTestWindow(plain); });
        w->Menu->UpdateAvailability();
        grant(*p, 2005);
        // TTestWindow does not close itself as TTestDialog does, so a timer has to reject the
        // dialog wrapped around it, or the click would not return.
        QTimer closer;
        connect(&closer, &QTimer::timeout, [] {
            if (QDialog *d = openDialog())
                d->reject();
        });
        closer.start(10);
        QVERIFY(ClickMenuItem("ZuvoB05"));
        QCOMPARE(plain.destroyed, 1);
    }

    void placeholder_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<QString>("text");
        QTest::newRow("granted") << true << "在开发中...";
        QTest::newRow("refused") << false << " 对不起，您没有查看权限，请联系管理员，谢谢！";
    }

    void placeholder()
    {
        QFETCH(bool, right);
        QFETCH(QString, text);
        if (right)
            grant(*p, 6004);
        // The gate comes before the placeholder text: without the right the user reads the refusal
        // and does not learn that the window is still in development. The click counts as run in
        // both cases.
        QVERIFY(ClickMenuItem("ZuvoG05"));
        QCOMPARE(msgs->Texts(), QStringList{text});
        QCOMPARE(msgs->Messages().first().caption, QString("系统提示"));
        QCOMPARE(msgs->Messages().first().icon, QMessageBox::Critical);
    }

    void consoleIsForTheSupervisor()
    {
        TCounts &console = count("console");
        registerDialog("Tw_gn_test", console);
        w->Menu->UpdateAvailability();
        QVERIFY(ClickMenuItem("ZuvoJ05"));
        QCOMPARE(console.created, 0);
        QCOMPARE(msgs->Texts(), QStringList{" 对不起，您没有查看权限，请联系管理员，谢谢！"});
        // Changing the login code alone turns the refusal into an opening. The code is thus read
        // at the click and not remembered from when the main window was built.
        LoginState().LoginUserCode = "MG417";
        QVERIFY(ClickMenuItem("ZuvoJ05"));
        QCOMPARE(console.created, 1);
        // Owned by the main window and opened without the opening hint.
        QVERIFY(console.hintWhileCreated != OpeningHint);
    }

    void desktopPrograms()
    {
        // Written after init() has built the main window, so the clicks below depend on the paths
        // being read when a program is started.
        TIniFile ini(p->Dir() + "ServerConfig.ini");
        ini.WriteString("Programs", "Word", "/no/such/folder/winword");
        ini.WriteString("Programs", "Excel", "/no/such/folder/excel");
        // A program that exists and ends at once, so this click succeeds silently. The expected
        // list therefore has two messages for three clicks.
        ini.WriteString("Programs", "Calculator", "/bin/true");
        QVERIFY(ClickMenuItem("Word2"));
        QVERIFY(ClickMenuItem("Excel2"));
        QVERIFY(ClickMenuItem("NJS"));
        QCOMPARE(msgs->Texts(), QStringList({"没找到Word程序，请确认已安装", "没找到Excel程序，请确认已安装"}));
        QCOMPARE(msgs->Messages().first().caption, QString("提示"));
        QCOMPARE(msgs->Messages().first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The calculator was found above, so its message did not appear. The text is asked for
        // directly instead.
        QCOMPARE(DesktopProgramMissingText("Calculator"), QString("没找到计算器程序，请确认已安装"));
    }

    void exitItemAsksFirst()
    {
        // Queued before the click, because the question is asked and answered inside
        // ClickMenuItem().
        msgs->Answer(QMessageBox::No);
        QVERIFY(ClickMenuItem("ZuvoA15"));
        QCOMPARE(msgs->Texts(), QStringList{"请确认是否退出本系统"});
        QVERIFY(w->isVisible());
    }
};

// QTEST_MAIN creates the QApplication that the widgets need. The moc include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestMenu)
#include "tst_menu.moc"
