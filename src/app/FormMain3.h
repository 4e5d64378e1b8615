#pragma once
// TFormMain3: the control centre, a picture launcher that fills the main
// window's client area behind the other windows. A side bar switches between
// content panels of picture tiles; a tile runs the click of a main-menu item
// (so the rights gate and the single-instance rule apply) or opens a pop-up
// menu whose items do. The control centre opens nothing itself and checks no
// rights. It cannot be closed: it lives as long as the main window.

#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QMdiSubWindow;
class QMenu;
class QStackedWidget;
class QToolButton;
class TWFmmain;

// A picture tile: 120 by 25 pixels, hand cursor, clicked with the mouse.
class TTile : public QLabel {
    Q_OBJECT
public:
    TTile(const QString &name, const QString &pictureFile, const QString &label, QWidget *parent);
    const QString &PictureFile() const { return m_picture; }   // relative to the program's folder
    const QString &Label() const { return m_label; }
    // Loads the picture; a missing file gives a drawn tile with the label. False when missing.
    // A tile loads it when it is first shown (the tiles of a panel never brought
    // to the front load nothing).
    bool LoadPicture();
    bool PictureLoaded() const { return m_loaded; }
    bool PictureTried() const { return m_tried; }

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString m_picture;
    QString m_label;
    bool m_loaded = false;
    bool m_tried = false;
};

class TFormMain3 : public QWidget {
    Q_OBJECT
public:
    explicit TFormMain3(TWFmmain *main, QWidget *parent = nullptr);
    ~TFormMain3() override;

    // Side bar.
    QFrame *Panel2 = nullptr;          // the side bar, 202 pixels wide
    QFrame *Panel3 = nullptr;          // its header strip
    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    QLabel *Image3 = nullptr;
    QToolButton *SpeedButton12 = nullptr;   // "x", hides the side bar

    // Content panels, by name; the front one is the current page.
    QStackedWidget *Panels = nullptr;
    QFrame *Panel(const QString &name) const { return m_panels.value(name); }
    QFrame *FrontPanel() const;
    void BringToFront(const QString &panelName);

    // Side-bar buttons, tiles and pop-up menus, by their names.
    QToolButton *SideButton(const QString &name) const { return m_sideButtons.value(name); }
    TTile *Tile(const QString &name) const { return m_tiles.value(name); }
    // A tile's pop-up menu, made at its first use; null when there is no such menu.
    QMenu *Popup(const QString &name);
    // Where a tile's pop-up opens: the screen point of its left edge at its bottom.
    QPoint PopupPosition(const QString &tileName) const;

    // Loads the side-bar pictures and the tile pictures of the panels that come to the front.
    void FormShow();
    // Runs the click of the main window's ToolButton2 (side-bar toggle).
    void SpeedButton12Click();

    // Runs the click of a main-menu item of the main window.
    void ClickItem(const QString &itemName);
    // Enables the tiles and pop-up items whose menu item can act now; the
    // others are shown disabled.
    void RefreshAvailability();

    // The frame in the main window's MDI area.
    QMdiSubWindow *Frame() const { return m_frame; }
    void SetFrame(QMdiSubWindow *frame);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildSideBar();
    void buildPanels();
    void buildPopups();
    void buildSmallPanels();
    void buildLendingPanel();
    void buildBasicDataPanel();
    QFrame *buildDocumentsPanel();
    QFrame *addPanel(const char *name);
    TTile *addTile(QFrame *panel, const char *name, int left, int top, const char *picture, const char *label,
                   bool visible = true);
    void addArrow(QFrame *panel, const TTile *above, bool visible = true);
    // A pop-up menu's items (caption, menu item; none: shown disabled) and the captions not shown.
    struct TPopupItems {
        QList<QPair<QString, QString>> items;
        QStringList hidden;
    };
    void addPopup(const char *name, const QList<QPair<QString, QString>> &items, const QStringList &hidden = {});
    // Whether a pop-up would hold a shown item that can act now.
    bool popupCanAct(const QString &name) const;
    void tileClicks(TTile *tile, const char *itemName);
    void tilePopsUp(TTile *tile, const char *popupName);
    void fitToArea();

    TWFmmain *m_main;
    QPointer<QMdiSubWindow> m_frame;
    bool m_shown = false;
    QHash<QString, QFrame *> m_panels;
    QHash<QString, QToolButton *> m_sideButtons;
    QHash<QString, TTile *> m_tiles;
    QPixmap m_arrowPicture;   // drawn once, shared by every arrow
    QHash<QString, TPopupItems> m_popupItems;
    QHash<QString, QMenu *> m_popups;   // the ones made so far
};

// The control centre of the run (null before it is created).
extern QPointer<TFormMain3> FormMain3;

// Creates the control centre as a borderless MDI child of the main window that
// fills its client area, shows it and answers it. A second call answers the one there.
TFormMain3 *CreateControlCentre(TWFmmain *main);

// What the main window's toolbar buttons run:
// SpeedButton1 ("显示控制中心"): brings the control centre in front of the other MDI children.
void ShowControlCentre(TWFmmain *main);
// ToolButton2: shows or hides the side bar and sets the button's hint to "隐藏导航栏" or "显示导航栏".
void ToggleNavigationBar(TWFmmain *main);
