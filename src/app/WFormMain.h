#pragma once
// The main window: an MDI frame with the main menu, the toolbar, the window
// menu and the status bar. Closing asks first; destroying compacts the database.
// It is the host of the window-opening routines (core/formregistry.h); its menu
// is built from the menu table (app/menuregistry.h).

#include <QFont>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "core/formregistry.h"
#include "platform/shell/shell.h"

class TMainMenu;


class TWFmmain : public QMainWindow, public TFormHost {
    Q_OBJECT
public:
    explicit TWFmmain(QWidget *parent = nullptr);
    ~TWFmmain() override;

    // The main window's font: Arial 9, Chinese in the Simplified Chinese face
    // of the CJK font.
    static QFont MainFont();

    // The least size in a desktop's room: 880 x 619 where the room holds it,
    // otherwise what the room holds inside the frame.
    static QSize LeastSize(const Shell::TDesktopRoom &room);
    // Sets the least size for the room the desktop gives now (Shell::DesktopRoom);
    // shown maximised, MaximisedLeastSize, small enough never to keep the
    // window manager from fitting the window into a new free part.
    void FitLeastSize();
    static constexpr QSize MaximisedLeastSize{200, 200};
    // Places the window whole in the free part of its screen (its size and
    // place when it is not maximised).
    void PlaceInDesktop();
    // The free part of the screen changed (a panel moved, grew or went): the
    // least size follows it, and the window lies whole in it again,
    // maximised or not.
    void FollowDesktop();

    QMdiArea *MdiArea = nullptr;
    QMenuBar *MainMenuMain = nullptr;
    QToolBar *ToolBarMain = nullptr;
    QStatusBar *StatusBarMain = nullptr;
    QMenu *Win0 = nullptr;
    QLabel *StatusPanel[5] = {};
    // Before the database's path, while the last login through the
    // application server left this workstation without a stored login token
    // (Tfm_data::LoginTokenNotice); hidden otherwise.
    QLabel *StatusPanelToken = nullptr;
    // The main menu's items and their clicks.
    TMainMenu *Menu = nullptr;

    // Closes the splash and runs the login; false when the login did not succeed.
    // `loginDriver` lets a test or benchmark drive the login dialog.
    bool FormCreate(const std::function<void(class TWFMlogin *)> &loginDriver = {});

    // A menu item by its name (ZuvoA15, Win1, ...); null when there is none.
    QAction *MenuItem(const QString &name) const { return m_items.value(name); }
    // Adds a menu item under a top menu (created on first use) and registers it by name.
    QAction *AddMenuItem(const QString &menuName, const QString &menuCaption, const QString &itemName,
                         const QString &caption);
    QMenu *TopMenu(const QString &menuName) const { return m_menus.value(menuName); }
    // Makes an item or a (sub)menu findable by its name.
    void RegisterMenuItem(const QString &itemName, QAction *action) { m_items.insert(itemName, action); }
    void RegisterMenu(const QString &menuName, QMenu *menu) { m_menus.insert(menuName, menu); }

    // The hint panel (status panel 3): the hint while there is one, else the
    // moment the window was shown. Hint() is the hint alone.
    void SetHint(const QString &text);
    QString Hint() const;

    // Ends the program without the exit question (after a restore).
    void EndProgram();
    // The start found a database the program may not work on (a newer
    // release's, or one it could not upgrade): nothing is done to it on the
    // way out (no compaction).
    void LeaveDatabaseAlone() { m_leaveDatabase = true; }
    bool Ending() const { return m_ending; }

    // The items that close the program and compact the database.
    void ZuvoA15Click();
    void ZuvoA16Click();

    // TFormHost: where the opening routines put their windows and hint.
    QWidget *FormHostWindow() override { return this; }
    QMdiArea *FormHostMdiArea() override { return MdiArea; }
    QSize FormHostClientSize() override;
    void FormHostSetHint(const QString &text) override { SetHint(text); }

signals:
    void Shown();
    // The user answered the exit question with yes (and no window asked to stay).
    void ExitConfirmed();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QSize m_normalFrame;   // the frame the window manager draws around the un-maximised window
    void buildToolBar();
    void buildWindowMenu();
    void buildStatusBar();
    void showTokenNotice(const QString &text);
    bool m_tokenNoticeFollowed = false;   // the data module's notice changes are followed
    void updateWindowActions();
    void FormShow();
    void FormDestroy();
    // The supervisor is told, once, of values the database kept that its checks refuse.
    void tellKeptValues();

    QHash<QString, QAction *> m_items;
    QHash<QString, QMenu *> m_menus;
    QList<QAction *> m_windowActions;
    QString m_hint;
    QString m_shownMoment;
    bool m_shownOnce = false;
    bool m_ending = false;
    bool m_leaveDatabase = false;
};

extern TWFmmain *WFmmain;
