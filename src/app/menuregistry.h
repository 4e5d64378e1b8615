#pragma once
// The main menu as one table: every item's name, caption, place, function ID,
// gate, how it opens, whether it is shown, and the window class it opens. The
// main window builds its menu from the table; a click (from the menu, a toolbar
// button, the control centre or code) runs the item's row.

#include <QHash>
#include <QSet>
#include <QObject>
#include <QString>
#include <span>

class QAction;
class QMenu;
class TWFmmain;

// How an item opens.
enum class TMenuOpens {
    Submenu,      // holds the items whose parent it is
    Separator,
    Mdi,          // single-instance MDI child filling the client area (ShowMDIChildMax)
    MdiOwnSize,   // single-instance MDI child of its designed size (ShowMDIChild)
    Modal,        // modal window with the opening hint (ShowModalForm)
    ModalOwned,   // modal window owned by the main window, without the opening hint
    Placeholder,  // the box "在开发中..." (after the gate)
    ClickItem,    // runs the click of the item named as target
    DesktopProgram, // starts the desktop program named as target (Word, Excel, Calculator)
    Nothing,      // no handler, or an empty one
    Compact,      // compacts the database (the main window's ZuvoA16Click)
    Exit,         // closes the main window (ZuvoA15Click)
};

// Who may open an item.
enum class TMenuGate {
    None,         // everyone
    ViewRight,    // the rights gate for the item's function ID
    Supervisor,   // the built-in supervisor only
};

struct TMenuItemDef {
    const char *name;      // ZuvoD0401, Word2, A1, ...
    const char *caption;   // with its accelerator
    const char *parent;    // the menu it sits in; empty for a top menu
    int funcId;            // 0: none
    TMenuGate gate;
    TMenuOpens opens;
    bool hidden;           // never shown; a hidden submenu hides everything under it
    bool disabled;         // its click does nothing, from the menu or from code
    const char *target;    // window class, clicked item, or desktop program
};

// The whole table, top menus left to right, each followed by its items in order.
std::span<const TMenuItemDef> MainMenuTable();
const TMenuItemDef *FindMenuItemDef(const QString &itemName);

// The texts of the placeholder and of desktop programs that cannot be started.
inline const QString InDevelopmentText = QStringLiteral("在开发中...");
QString DesktopProgramMissingText(const QString &program);   // "没找到Word程序，请确认已安装", ...

// The command that starts a desktop program ("Word", "Excel", "Calculator"):
// ServerConfig.ini [Programs] <program>, else the first of a few usual Linux
// programs that is installed; empty when none is.
QString DesktopProgramCommand(const QString &program);

// The main window's menu, built from the table.
class TMainMenu : public QObject {
    Q_OBJECT
public:
    explicit TMainMenu(TWFmmain *main);

    // Creates the menus and items in the main window's menu bar (before Win0)
    // and registers them by name with the main window.
    void Build();
    // Enables each item whose window class is registered (and each toolbar button
    // whose item is usable); an item flagged disabled or whose class nobody has
    // registered yet stays disabled. Build() calls it.
    void UpdateAvailability();

    // Runs the click of an item, shown or hidden. False (and nothing happens) when
    // there is no such item or it is disabled.
    bool Click(const QString &itemName);
    bool IsUsable(const QString &itemName) const { return m_usable.value(itemName, false); }

    QAction *Item(const QString &itemName) const { return m_actions.value(itemName); }
    QMenu *MenuOf(const QString &itemName) const { return m_menus.value(itemName); }

private:
    bool computeUsable(const TMenuItemDef &def, int depth = 0) const;
    bool isHidden(const TMenuItemDef &def) const;
    bool isDisabled(const TMenuItemDef &def) const;
    bool passGate(const TMenuItemDef &def);
    void run(const TMenuItemDef &def);
    void runDesktopProgram(const QString &program);

    TWFmmain *m_main;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
    QHash<QString, bool> m_usable;
    QSet<QString> m_shownBySetting;   // hidden items the [Menu] settings show
};

// Registers every window class of the program (each family's and the shell's
// own); runs once, later calls do nothing.
void RegisterAllForms();

// Runs the click of a main-menu item of the main window (the control centre and
// tests use it); false when there is no main window, no such item or it is disabled.
bool ClickMenuItem(const QString &itemName);
bool MenuItemUsable(const QString &itemName);
