/*
 * Builds the control centre window: a side bar whose buttons switch the pages of a stacked widget,
 * and pages filled with picture tiles. Construction registers panels, side-bar buttons, tiles and
 * pop-up descriptions in hashes keyed by name, and later steps find them there. A tile click
 * either reaches ClickItem, which passes a menu item name to the main menu, or opens a pop-up
 * whose actions end in ClickItem too. Pictures and pop-up menus are made only on first need. The
 * free functions at the end put the window into the MDI area, bring it forward and toggle its side
 * bar.
 */
#include "app/FormMain3.h"

#include "app/WFormMain.h"
#include "app/menuregistry.h"
#include "platform/shell/shell.h"

#include <QCloseEvent>
#include <algorithm>
#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

// Being a QPointer, this turns null by itself when the widget is destroyed, so the functions at
// the end of the file can test it before use.
QPointer<TFormMain3> FormMain3;

namespace {

// Tool tips name what the next click will do, not the present state: kHideBar goes with a visible
// bar, kShowBar with a hidden one.
const QString kHideBar = QStringLiteral("隐藏导航栏");
const QString kShowBar = QStringLiteral("显示导航栏");
// addArrow computes its positions from these two sizes, and the panel coordinates leave room for
// them. A change here means checking the row and column numbers in the build methods as well.
constexpr int kTileWidth = 120;
constexpr int kTileHeight = 25;

// The look of a tile whose picture file is missing: its label on a raised plate.
QPixmap drawnTile(const QString &label, int width, int height)
{
    QPixmap pm(width, height);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, QColor(0xf4, 0xf8, 0xff));
    g.setColorAt(1, QColor(0xb8, 0xcf, 0xf0));
    QPainterPath path;
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // pixmap: at width 120 the rectangle runs from 0.5 to 119.5. Without it the outer half of the
    // line would be cut off.
    path.addRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 4, 4);
    p.fillPath(path, g);
    p.setPen(QColor(0x5a, 0x7d, 0xb5));
    p.drawPath(path);
    p.setPen(QColor(0x10, 0x2a, 0x5c));
    p.drawText(pm.rect(), Qt::AlignCenter, label);
    return pm;
}

// The arrow between a tile and the one below it.
QPixmap arrowPicture()
{
    // The size must match the 10 by 45 geometry that addArrow gives its label.
    QPixmap pm(10, 45);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x5a, 0x7d, 0xb5), 2));
    // The shaft ends at y 36 while the head starts at y 34, so the two overlap and no gap shows
    // between them.
    p.drawLine(QPointF(5, 1), QPointF(5, 36));
    p.setBrush(QColor(0x5a, 0x7d, 0xb5));
    // The head is filled without an outline; the two-pixel pen would widen it beyond the ten
    // pixels of the pixmap.
    p.setPen(Qt::NoPen);
    const QPointF head[] = {QPointF(0, 34), QPointF(10, 34), QPointF(5, 44)};
    p.drawPolygon(head, 3);
    return pm;
}

// A top-to-bottom gradient over whatever it fills.
QBrush verticalGradient(const QColor &top, const QColor &bottom)
{
    QLinearGradient g(0, 0, 0, 1);
    // In this mode the coordinates run from 0 to 1 across the filled shape, so the end point (0,
    // 1) is its bottom edge and not one pixel down. One brush therefore fits a widget of any
    // height.
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return QBrush(g);
}

// A widget's background in its palette (a style sheet would bring a style of
// its own into the window, made as the window first shows).
void fillBackground(QWidget *w, const QBrush &brush)
{
    QPalette p = w->palette();
    p.setBrush(QPalette::Window, brush);
    w->setPalette(p);
    // A child widget does not paint its Window brush by default; without this flag the palette
    // change would stay invisible.
    w->setAutoFillBackground(true);
}

// The two parts are joined as they are, with no separator put between them, so the folder has to
// end in one for a name such as "Images/gskh.bmp" to resolve.
QString programFile(const QString &relative)
{
    return Shell::ProgramDir() + relative;
}

} // namespace

// ---------------------------------------------------------------- tile

TTile::TTile(const QString &name, const QString &pictureFile, const QString &label, QWidget *parent)
    : QLabel(parent), m_picture(pictureFile), m_label(label)
{
    // The object name is also the key under which addTile registers the tile, and the stem of its
    // arrow's name. The constructor sets no pixmap; that waits for the first show.
    setObjectName(name);
    setFixedSize(kTileWidth, kTileHeight);
    setCursor(Qt::PointingHandCursor);
    setToolTip(label);
}

void TTile::showEvent(QShowEvent *event)
{
    // The test is on m_tried and not on m_loaded: a missing file leaves m_loaded false, and
    // testing that would look for the file again at every show.
    if (!m_tried)
        LoadPicture();
    QLabel::showEvent(event);
}

// Runs at most once through showEvent, but a direct call tries the file again. Either way the tile
// ends up with a pixmap.
bool TTile::LoadPicture()
{
    m_tried = true;
    QPixmap pm;
    // An empty name must stop here, before programFile turns it into the path of the program
    // folder itself.
    m_loaded = !m_picture.isEmpty() && Shell::LoadPicture(programFile(m_picture), pm);
    setPixmap(m_loaded ? pm : drawnTile(m_label, width(), height()));
    return m_loaded;
}

// Qt delivers the release to the widget that took the press, even when the pointer has left it.
// The rect test thus lets the user cancel a click by dragging off the tile. A tile disabled by
// RefreshAvailability gets no mouse events and so never emits Clicked.
void TTile::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

// ---------------------------------------------------------------- control centre

TFormMain3::TFormMain3(TWFmmain *main, QWidget *parent) : QWidget(parent), m_main(main)
{
    setObjectName(QStringLiteral("FormMain3"));
    setWindowTitle(QStringLiteral("控制中心"));
    setAutoFillBackground(true);
    // Both build steps must come before the layout, since they create Panel2 and Panels, which are
    // null until then.
    buildSideBar();
    buildPanels();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel2);
    // Panels takes all the stretch and Panel2 has a fixed width, so hiding the side bar hands its
    // 202 pixels to the content panels.
    layout->addWidget(Panels, 1);
}

TFormMain3::~TFormMain3() = default;

// Everything inside the side bar is placed by fixed coordinates, without a layout. The three
// stacked parts join exactly: the header covers y 0 to 20, Image1 starts at 20 and, 445 high, ends
// at 465, where Image3 begins.
void TFormMain3::buildSideBar()
{
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(202);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    Panel3 = new QFrame(Panel2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(0, 0, 203, 20);
    Image2 = new QLabel(Panel3);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(0, 0, 203, 20);
    Image2->setText(QStringLiteral(" 导航栏"));
    SpeedButton12 = new QToolButton(Panel3);
    SpeedButton12->setObjectName(QStringLiteral("SpeedButton12"));
    SpeedButton12->setText(QStringLiteral("x"));
    SpeedButton12->setToolTip(kHideBar);
    SpeedButton12->setAutoRaise(true);
    SpeedButton12->setGeometry(180, 1, 18, 18);
    connect(SpeedButton12, &QToolButton::clicked, this, &TFormMain3::SpeedButton12Click);

    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(1, 20, 200, 445);
    Image3 = new QLabel(Panel2);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setGeometry(1, 465, 200, 356);

    // Flat buttons over Image1; the picture carries their labels (the buttons
    // carry them when the picture is missing).
    struct Side { const char *name; int x, y, w, h; const char *panel; const char *label; bool visible; };
    // Positions are relative to Image1, the parent of the buttons, so they must line up with its
    // picture. The panel field has to equal a name passed to addPanel; an empty one means the
    // button does nothing and is disabled.
    static const Side sides[] = {
        {"SpeedButton1", 64, 44, 95, 20, "Panel4jchziliao", "基础资料", true},
        {"SpeedButton5", 59, 137, 102, 18, "Panel4RuKuChuKuGL", "单据管理", true},
        {"SpeedButtonYiHaoPin", 59, 165, 102, 20, "PanelYiHaoPin", "借出还入", true},
        {"SpeedButton20", 104, 325, 23, 22, "", "", true},
        {"SpeedButton2", 59, 193, 102, 20, "Panel4CaiWuGL", "财务管理", false},
        {"SpeedButton4", 59, 221, 102, 20, "Panel4SAGL", "销售管理", false},
        {"SpeedButton3", 59, 249, 102, 20, "", "", false},
        {"SpeedButton6", 59, 277, 102, 20, "", "", false},
        {"SpeedButton9", 59, 305, 102, 20, "", "", false},
        {"SpeedButton17", 59, 360, 102, 20, "", "", false},
        {"SpeedButton19", 59, 388, 102, 20, "", "", false},
    };
    for (const Side &s : sides) {
        auto *b = new QToolButton(Image1);
        b->setObjectName(QString::fromLatin1(s.name));
        b->setGeometry(s.x, s.y, s.w, s.h);
        b->setAutoRaise(true);
        // The label is parked in a property and not set as text, because only FormShow knows
        // whether the picture that already shows it could be loaded.
        b->setProperty("label", QString::fromUtf8(s.label));
        b->setCursor(Qt::PointingHandCursor);
        b->setVisible(s.visible);
        const QString panel = QString::fromLatin1(s.panel);
        // The panel name is captured by value and looked up at the click, which is why the buttons
        // can be wired before buildPanels has made any panel.
        if (!panel.isEmpty())
            connect(b, &QToolButton::clicked, this, [this, panel] { BringToFront(panel); });
        else
            b->setEnabled(false);   // a button without a function is never offered
        m_sideButtons.insert(b->objectName(), b);
    }
}

// Adds a page to the stack and registers it by name. Panels must exist already. The new page does
// not come to the front, except that QStackedWidget makes the very first one current.
QFrame *TFormMain3::addPanel(const char *name)
{
    auto *panel = new QFrame(Panels);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Base);
    Panels->addWidget(panel);
    m_panels.insert(panel->objectName(), panel);
    return panel;
}

// Creates a tile at panel coordinates and registers it. Names must be unique over all panels, as
// m_tiles is one flat hash and a second tile of the same name would replace the first in lookups.
// The label is read as UTF-8, name and picture as Latin-1.
TTile *TFormMain3::addTile(QFrame *panel, const char *name, int left, int top, const char *picture,
                           const char *label, bool visible)
{
    // A null or empty picture stays an empty path instead of becoming "Images/", so LoadPicture
    // goes straight to the drawn tile.
    const QString file = picture && *picture ? QStringLiteral("Images/") + QString::fromLatin1(picture) : QString();
    auto *tile = new TTile(QString::fromLatin1(name), file, QString::fromUtf8(label), panel);
    tile->move(left, top);
    tile->setVisible(visible);
    m_tiles.insert(tile->objectName(), tile);
    return tile;
}

// Reads the position of the tile above, so that tile must have been placed first. The arrow is a
// separate label named after the tile plus "Arrow"; showing or hiding the tile later does not
// affect it.
void TFormMain3::addArrow(QFrame *panel, const TTile *above, bool visible)
{
    auto *arrow = new QLabel(panel);
    arrow->setObjectName(above->objectName() + QStringLiteral("Arrow"));
    if (m_arrowPicture.isNull())
        m_arrowPicture = arrowPicture();
    arrow->setPixmap(m_arrowPicture);
    // For a tile at (80, 60) this gives x 80 + 55 = 135 and y 60 + 25 + 1 = 86. The arrow ends
    // before y 131, leaving one free pixel row above the next tile at y 132, which is the 72-pixel
    // row step the panels use.
    arrow->setGeometry(above->x() + (kTileWidth - 10) / 2, above->y() + kTileHeight + 1, 10, 45);
    arrow->setVisible(visible);
}

// Stores only the description; Popup makes the QMenu from it. RefreshAvailability can thus judge a
// pop-up that has not been opened yet.
void TFormMain3::addPopup(const char *name, const QList<QPair<QString, QString>> &items, const QStringList &hidden)
{
    m_popupItems.insert(QString::fromLatin1(name), TPopupItems{items, hidden});
}

// Answers the menu made earlier or builds it from its stored description. The menu is a child of
// this window, which frees it, and is kept in m_popups for the next call.
QMenu *TFormMain3::Popup(const QString &name)
{
    if (QMenu *made = m_popups.value(name))
        return made;
    const auto entry = m_popupItems.constFind(name);
    if (entry == m_popupItems.constEnd())
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(name);
    for (const auto &item : entry->items) {
        QAction *a = menu->addAction(item.first);
        // Hidden items are matched by their full caption, including the "&A" prefix, so a caption
        // changed in one list must be changed in the other too.
        a->setVisible(!entry->hidden.contains(item.first));
        const QString target = item.second;
        if (target.isEmpty()) {
            // an item without function: shown disabled, never silent
            a->setEnabled(false);
            continue;
        }
        // The stored name also marks the action for RefreshAvailability, which skips actions
        // without data. That keeps the functionless items above disabled.
        a->setData(target);
        // Without a main menu the item stays enabled, so that the fallback in ClickItem can still
        // be reached.
        a->setEnabled(!WFmmain || !WFmmain->Menu || MenuItemUsable(target));
        connect(a, &QAction::triggered, this, [this, target] { ClickItem(target); });
    }
    // Item states are worked out again each time the menu opens, since they may have changed after
    // it was built.
    connect(menu, &QMenu::aboutToShow, this, &TFormMain3::RefreshAvailability);
    m_popups.insert(name, menu);
    return menu;
}

// Works on the stored description and so does not force the menu to be built. Hidden items and
// items without a target do not count: for PopupMenu8 three of the four captions are hidden, so
// the answer depends on ZuvoH0601 alone. An unknown name gives false.
bool TFormMain3::popupCanAct(const QString &name) const
{
    const auto entry = m_popupItems.constFind(name);
    if (entry == m_popupItems.constEnd())
        return false;
    return std::any_of(entry->items.cbegin(), entry->items.cend(), [&](const QPair<QString, QString> &item) {
        return !entry->hidden.contains(item.first) && !item.second.isEmpty() && MenuItemUsable(item.second);
    });
}

// Runs at each show of the window and whenever a pop-up is about to open. It only changes the
// enabled state, never the visibility, so tiles built hidden stay hidden.
void TFormMain3::RefreshAvailability()
{
    // Without the main menu (a bare main window) every control stays as built.
    if (!WFmmain || !WFmmain->Menu)
        return;
    for (QMenu *menu : std::as_const(m_popups))
        for (QAction *a : menu->actions())
            if (a->data().isValid())
                a->setEnabled(MenuItemUsable(a->data().toString()));
    // A tile carries a menu item or a pop-up name, set by tileClicks or tilePopsUp. One with
    // neither, or with a pop-up name that was never described, keeps its state.
    for (TTile *tile : std::as_const(m_tiles)) {
        const QString item = tile->property("menuItem").toString();
        const QString popup = tile->property("popup").toString();
        if (!item.isEmpty())
            tile->setEnabled(MenuItemUsable(item));
        else if (m_popupItems.contains(popup))
            tile->setEnabled(popupCanAct(popup));
    }
}

// The item name is kept twice: in the connection for the click, and in the property where
// RefreshAvailability reads it.
void TFormMain3::tileClicks(TTile *tile, const char *itemName)
{
    const QString item = QString::fromLatin1(itemName);
    tile->setProperty("menuItem", item);
    connect(tile, &TTile::Clicked, this, [this, item] { ClickItem(item); });
}

// Menu and position are both looked up at the click: the menu may not exist before then, and the
// window may have moved since the tile was built. popup() returns at once and does not wait for a
// choice.
void TFormMain3::tilePopsUp(TTile *tile, const char *popupName)
{
    const QString popup = QString::fromLatin1(popupName);
    const QString tileName = tile->objectName();
    tile->setProperty("popup", popup);
    connect(tile, &TTile::Clicked, this, [this, popup, tileName] {
        if (QMenu *m = Popup(popup))
            m->popup(PopupPosition(tileName));
    });
}

// The local point (0, 25) is the first pixel row under a 25-pixel tile, so the menu does not cover
// it. An unknown tile name gives the point (0, 0).
QPoint TFormMain3::PopupPosition(const QString &tileName) const
{
    const TTile *tile = Tile(tileName);
    return tile ? tile->mapToGlobal(QPoint(0, tile->height())) : QPoint();
}

void TFormMain3::buildPanels()
{
    // The stack has to come first, because addPanel makes each page its child.
    Panels = new QStackedWidget(this);
    Panels->setObjectName(QStringLiteral("Panels"));
    buildPopups();
    // In creation order; the last one is in front at the start.
    buildSmallPanels();
    buildLendingPanel();
    buildBasicDataPanel();
    // The explicit call is needed because the stack keeps its first page, Panel1, in front however
    // many pages are added after it.
    Panels->setCurrentWidget(buildDocumentsPanel());
}

namespace {
const char *const ReportPicture = "xgbbiao1.bmp";
const char *const ReportLabel = "相关报表";
} // namespace

// The pop-up menus of the report tiles.
void TFormMain3::buildPopups()
{
    using L = QList<QPair<QString, QString>>;
    // One list serves both PopupMenu6 and PopupMenu4. Their E captions differ, so both spellings
    // are listed. With these captions hidden, each of the two menus shows only its A item.
    const QStringList salesHidden{QStringLiteral("&B 商品销售统计表"), QStringLiteral("&C 商品销售汇总表"),
                                  QStringLiteral("&D 客户销售汇总表"), QStringLiteral("&E 销\\退\\交单统计表"),
                                  QStringLiteral("&E 销\\退\\交统计表(按货品编码)"),
                                  QStringLiteral("&G 产品统计表(按货品型号+月份)"), QStringLiteral("&F 产品统计表(按货品型号)")};
    addPopup("PopupMenu6",
             L{{QStringLiteral("&A 采购计划单明细表"), QStringLiteral("ZuvoH0201")},
               {QStringLiteral("&B 商品销售统计表"), QStringLiteral("ZuvoH0203")},
               {QStringLiteral("&C 商品销售汇总表"), QStringLiteral("ZuvoH0204")},
               {QStringLiteral("&D 客户销售汇总表"), QStringLiteral("ZuvoH0205")},
               {QStringLiteral("&E 销\\退\\交单统计表"), QStringLiteral("ZuvoH0406")},
               {QStringLiteral("&F 产品统计表(按货品型号)"), QString()},
               {QStringLiteral("&G 产品统计表(按货品型号+月份)"), QStringLiteral("ZuvoH0405")}},
             salesHidden);
    addPopup("PopupMenu4",
             L{{QStringLiteral("&A 采购询价单明细表"), QStringLiteral("ZuvoH0202")},
               {QStringLiteral("&B 商品销售统计表"), QStringLiteral("ZuvoH0203")},
               {QStringLiteral("&C 商品销售汇总表"), QStringLiteral("ZuvoH0204")},
               {QStringLiteral("&D 客户销售汇总表"), QStringLiteral("ZuvoH0205")},
               {QStringLiteral("&E 销\\退\\交统计表(按货品编码)"), QStringLiteral("ZuvoH0406")},
               {QStringLiteral("&F 产品统计表(按货品型号)"), QString()},
               {QStringLiteral("&G 产品统计表(按货品型号+月份)"), QStringLiteral("ZuvoH0405")}},
             salesHidden);
    addPopup("PopupMenu2", L{{QStringLiteral("&A 订货单明细表"), QStringLiteral("ZuvoH0301")},
                             {QStringLiteral("&B 订货单统计表"), QStringLiteral("ZuvoH030101")},
                             {QStringLiteral("&C 订货明细表(按供应商)"), QStringLiteral("ZuvoH0405")},
                             {QStringLiteral("&D 货品订货汇总表"), QStringLiteral("ZuvoH030102")},
                             {QStringLiteral("&E 订货汇总表(按供应商)"), QStringLiteral("ZuvoH0406")}});
    addPopup("PopupMenu1", L{{QStringLiteral("&A 收货单明细表"), QStringLiteral("ZuvoH0101")},
                             {QStringLiteral("&B 收货单统计表"), QStringLiteral("ZuvoH0103")},
                             {QStringLiteral("&C 供应商供货明细表"), QStringLiteral("ZuvoH0105")},
                             {QStringLiteral("&D 货品收货汇总表"), QStringLiteral("ZuvoH0104")},
                             {QStringLiteral("&E 供应商供货汇总表"), QStringLiteral("ZuvoH0106")}});
    addPopup("PopupMenu7", L{{QStringLiteral("&A 退货单明细表"), QStringLiteral("ZuvoH0102")},
                             {QStringLiteral("&B 退货单统计表"), QStringLiteral("ZuvoH0302")},
                             {QStringLiteral("&C 退货明细表(按供应商)"), QStringLiteral("ZuvoH0303")},
                             {QStringLiteral("&D 货品退货汇总表"), QStringLiteral("ZuvoH0304")},
                             {QStringLiteral("&E 退货汇总表(按供应商)"), QStringLiteral("ZuvoH0305")}});
    addPopup("PopupMenu10", L{{QStringLiteral("&A 次品\\废品单明细表"), QStringLiteral("ZuvoH0701")},
                              {QStringLiteral("&B 次品\\废品单统计表"), QStringLiteral("ZuvoH0702")}},
             {QStringLiteral("&B 次品\\废品单统计表")});
    for (const char *name : {"PopupMenu8", "PopupMenu9"}) {
        // QLatin1String compares the characters; a plain == on the two pointers would compare
        // addresses.
        const bool lend = QLatin1String(name) == QLatin1String("PopupMenu8");
        // The two menus differ only in their first item; the other three are the same in both and
        // hidden.
        addPopup(name,
                            L{{lend ? QStringLiteral("&A 借出单明细表") : QStringLiteral("&A 还入单明细表"),
                               lend ? QStringLiteral("ZuvoH0601") : QStringLiteral("ZuvoH0602")},
                              {QStringLiteral("&B 借出\\还入单汇总表"), QStringLiteral("ZuvoH0604")},
                              {QStringLiteral("借\\还单明细表"), QString()},
                              {QStringLiteral("借\\还统计表"), QString()}},
                            {QStringLiteral("&B 借出\\还入单汇总表"), QStringLiteral("借\\还单明细表"),
                             QStringLiteral("借\\还统计表")});
    }
    // PopupMenu5 and, below, PopupMenu3 are opened by Image21 and Image17, two tiles that
    // buildDocumentsPanel adds hidden.
    addPopup("PopupMenu5", L{{QStringLiteral("&A 领料单明细表"), QStringLiteral("ZuvoH0301")},
                             {QStringLiteral("&B 物料领用统计表"), QStringLiteral("ZuvoH0303")},
                             {QStringLiteral("&C 物料领用汇总表"), QStringLiteral("ZuvoH0304")},
                             {QStringLiteral("&D 部门领用汇总表"), QStringLiteral("ZuvoH0305")}});
    addPopup("PopupMenu3", L{{QStringLiteral("&A 退料单明细表"), QStringLiteral("ZuvoH0302")},
                             {QStringLiteral("&B 物料领用统计表"), QStringLiteral("ZuvoH0303")},
                             {QStringLiteral("&C 物料领用汇总表"), QStringLiteral("ZuvoH0304")},
                             {QStringLiteral("&D 部门领用汇总表"), QStringLiteral("ZuvoH0305")}});
    // These three belong to the hidden report tiles of the lending panel, which names them in its
    // consumables table.
    addPopup("PopupMenuYiHaoPinSQ", L{{QStringLiteral("&A 易耗品请购单明细表"), QStringLiteral("ZuvoH1301")}});
    addPopup("PopupMenuYiHaoPinRuKu", L{{QStringLiteral("&A 易耗品入库单明细表"), QStringLiteral("ZuvoH1302")}});
    addPopup("PopupMenuYiHaoPinChuKu", L{{QStringLiteral("&A 易耗品出库单明细表"), QStringLiteral("ZuvoH1303")}});
    addPopup("PopupMenuSQ01", L{{QStringLiteral("&A 请购单明细表"), QStringLiteral("ZuvoD0202")},
                                {QStringLiteral("&B 请购单统计表"), QStringLiteral("ZuvoD0203")}});
    addPopup("PopupMenuPO01", L{{QStringLiteral("&A 采购单明细表"), QStringLiteral("ZuvoD0302")},
                                {QStringLiteral("&B 采购统计表"), QStringLiteral("ZuvoD0303")},
                                {QStringLiteral("&C 采购未交反应表"), QStringLiteral("ZuvoD0304")},
                                {QStringLiteral("&D 采购已交反应表"), QStringLiteral("ZuvoD0305")},
                                {QStringLiteral("&E 采购退回明细表"), QStringLiteral("ZuvoH0102")},
                                {QStringLiteral("&F 请购\\采购\\进货综合表"), QStringLiteral("ZuvoD05")}});
    addPopup("PopupMenu13", L{{QStringLiteral("&A 盘点卡打印"), QStringLiteral("ZuvoC0705")},
                              {QStringLiteral("&B 盘点单明细表"), QStringLiteral("ZuvoC0706")}});
    // Two tiles share this menu, Image58 and Image61. It is built once and opens under whichever
    // of them was clicked.
    addPopup("PopupMenudzddjd", L{{QStringLiteral("&A 调增\\调减单明细表"), QStringLiteral("ZuvoC0704")}});
    addPopup("PopupMenu11", L{{QStringLiteral("&A 委外出库单明细表"), QStringLiteral("ZuvoH0501")},
                              {QStringLiteral("&B 委外出库\\入库单统计表"), QStringLiteral("ZuvoH0503")}});
    addPopup("PopupMenu12", L{{QStringLiteral("&A 委外入库单明细表"), QStringLiteral("ZuvoH0502")},
                              {QStringLiteral("&B 委外出库\\入库单统计表"), QStringLiteral("ZuvoH0503")}});
}

// The panels of a few tiles each: the start panel, requisitions, outsourcing,
// accounts, purchase orders, the stocktake and the plans.
void TFormMain3::buildSmallPanels()
{
    const char *reportLabel = ReportLabel;
    QFrame *p = addPanel("Panel1");
    // Makes ImageP11 to ImageP13 at x 80, 240 and 400. They have no label and no click connected.
    // The temporary byte array lives until addTile returns, and addTile copies the name, so the
    // pointer stays valid long enough.
    for (int i = 0; i < 3; ++i)
        addTile(p, QStringLiteral("ImageP1%1").arg(i + 1).toLatin1().constData(), 80 + 160 * i, 60, "", "");

    // No side-bar button names this panel, nor Panel4weiWGL, Panel4POGL or Panel4PanDianZy;
    // BringToFront with the name is what shows them. Tiles sit 160 pixels apart, each report tile
    // 72 pixels below its document.
    p = addPanel("Panel4SQGL");
    tileClicks(addTile(p, "ImageSQ01", 80, 68, "", "请购单"), "ZuvoD0201");
    tilePopsUp(addTile(p, "ImageSQ02", 80, 140, "", reportLabel), "PopupMenuSQ01");

    p = addPanel("Panel4weiWGL");
    tileClicks(addTile(p, "Image42", 80, 68, "", "委外出库单"), "ZuvoC0801");
    tileClicks(addTile(p, "Image47", 240, 68, "", "委外入库单"), "ZuvoC0802");
    tilePopsUp(addTile(p, "Image44", 80, 140, "", reportLabel), "PopupMenu11");
    tilePopsUp(addTile(p, "Image45", 240, 140, "", reportLabel), "PopupMenu12");

    p = addPanel("Panel4CaiWuGL");
    tileClicks(addTile(p, "ImageCW01", 80, 68, "", "进货对帐单"), "ZuvoG01");

    p = addPanel("Panel4POGL");
    tileClicks(addTile(p, "ImagePO01", 80, 68, "", "采购单"), "ZuvoD0301");
    tilePopsUp(addTile(p, "ImagePO02", 80, 140, "", reportLabel), "PopupMenuPO01");

    p = addPanel("Panel4PanDianZy");
    tileClicks(addTile(p, "Image48", 80, 68, "", "盘点作业"), "ZuvoC0701");
    tileClicks(addTile(p, "Image49", 240, 68, "", "调增单"), "ZuvoC0702");
    tileClicks(addTile(p, "Image50", 400, 68, "", "调减单"), "ZuvoC0703");
    tilePopsUp(addTile(p, "Image56", 80, 140, "", reportLabel), "PopupMenu13");
    tilePopsUp(addTile(p, "Image58", 240, 140, "", reportLabel), "PopupMenudzddjd");
    tilePopsUp(addTile(p, "Image61", 400, 140, "", reportLabel), "PopupMenudzddjd");

    // Offers the same menu items and pop-ups as the first two columns of the documents panel,
    // under tile names of its own because names are shared across panels. Its side-bar button,
    // SpeedButton4, is built hidden.
    p = addPanel("Panel4SAGL");
    tileClicks(addTile(p, "Image22", 80, 68, "", "采购计划单"), "ZuvoE04");
    tileClicks(addTile(p, "Image18", 240, 68, "", "采购询价单"), "ZuvoE05");
    tilePopsUp(addTile(p, "Image23", 80, 140, "", reportLabel), "PopupMenu6");
    tilePopsUp(addTile(p, "Image19", 240, 140, "", reportLabel), "PopupMenu4");
}

// Lending (and the hidden consumables tiles).
void TFormMain3::buildLendingPanel()
{
    const char *reportLabel = ReportLabel;
    QFrame *p = addPanel("PanelYiHaoPin");
    TTile *t = addTile(p, "Image35", 80, 60, "jiechu.bmp", "借出登记");
    tileClicks(t, "ZuvoC04");
    addArrow(p, t);
    t = addTile(p, "Image37", 248, 60, "hairu.bmp", "还入登记");
    tileClicks(t, "ZuvoC05");
    addArrow(p, t);
    tilePopsUp(addTile(p, "Image36", 80, 132, ReportPicture, reportLabel), "PopupMenu8");
    tilePopsUp(addTile(p, "Image38", 248, 132, ReportPicture, reportLabel), "PopupMenu9");
    // Each row gives a document tile and the report tile below it. They are added hidden yet
    // registered like the others, so Tile finds them and RefreshAvailability keeps their state
    // current. To show one, its arrow has to be shown as well.
    const struct { const char *tile, *item, *label, *reportTile, *popup; } consumables[] = {
        {"Image62", "ZuvoC10", "易耗品请购单", "Image65", "PopupMenuYiHaoPinSQ"},
        {"Image63", "ZuvoC11", "易耗品入库单", "Image67", "PopupMenuYiHaoPinRuKu"},
        {"Image64", "ZuvoC12", "易耗品出库单", "Image70", "PopupMenuYiHaoPinChuKu"},
    };
    int x = 416;
    for (const auto &c : consumables) {
        t = addTile(p, c.tile, x, 60, "", c.label, false);
        tileClicks(t, c.item);
        addArrow(p, t, false);
        tilePopsUp(addTile(p, c.reportTile, x, 132, "", reportLabel, false), c.popup);
        // The columns fall at x 416, 556 and 696, which leaves 20 pixels between tiles 120 wide.
        x += 140;
    }
}

void TFormMain3::buildBasicDataPanel()
{
    QFrame *p = addPanel("Panel4jchziliao");
    tileClicks(addTile(p, "Image4", 120, 60, "gskh.bmp", "客户/厂商资料"), "ZuvoB02");
    tileClicks(addTile(p, "Image7", 282, 60, "bm.bmp", "部门资料"), "ZuvoB04");
    tileClicks(addTile(p, "Image11", 450, 60, "gs.bmp", "公司概况"), "ZuvoB07");
    tileClicks(addTile(p, "Image8", 120, 124, "dw.bmp", "单位资料"), "ZuvoB06");
    tileClicks(addTile(p, "Image10", 282, 124, "hpfl.bmp", "货品类别"), "ZuvoB0101");
    tileClicks(addTile(p, "Image9", 450, 124, "hpzl.bmp", "货品资料"), "ZuvoB0103");
    tileClicks(addTile(p, "Image6", 120, 184, "yg.bmp", "员工资料"), "ZuvoB05");
    // Fills the grid place beside Image6, but is hidden and has neither picture, label nor click.
    addTile(p, "Image5", 285, 184, "", "", false);
}

// Documents: three columns, four rows, each tile above its reports.
QFrame *TFormMain3::buildDocumentsPanel()
{
    const char *reportLabel = ReportLabel;
    QFrame *p = addPanel("Panel4RuKuChuKuGL");
    const int cols[] = {80, 240, 400};
    const int rows[] = {68, 140, 212, 284};
    struct Doc { const char *name; int col, row; const char *picture, *label, *item, *popup; };
    // Exactly one of item and popup is set in each row. The loop relies on this: a null item means
    // the pop-up name is used. Column and row index the arrays above, so Image33 with 2, 2 lands
    // at (400, 212).
    static const Doc docs[] = {
        {"Image73", 0, 0, "xsthd.bmp", "采购计划单", "ZuvoE04", nullptr},
        {"Image76", 1, 0, "xsd.bmp", "采购询价单", "ZuvoE05", nullptr},
        {"Image14", 2, 0, "cgdding.bmp", "采购订货单", "ZuvoC01", nullptr},
        {"Image71", 0, 1, "xgbbiao1.bmp", "相关报表", nullptr, "PopupMenu6"},
        {"Image75", 1, 1, "xgbbiao1.bmp", "相关报表", nullptr, "PopupMenu4"},
        {"Image15", 2, 1, "xgbbiao1.bmp", "相关报表", nullptr, "PopupMenu2"},
        {"Image12", 0, 2, "jhd.bmp", "采购收货单", "ZuvoD0401", nullptr},
        {"Image24", 1, 2, "caigthd.bmp", "采购退货单", "ZuvoD0402", nullptr},
        {"Image33", 2, 2, "cfp.bmp", "次品(废品)登记", "ZuvoC06", nullptr},
        {"Image13", 0, 3, "xgbbiao1.bmp", "相关报表", nullptr, "PopupMenu1"},
        {"Image25", 1, 3, "xgbbiao1.bmp", "相关报表", nullptr, "PopupMenu7"},
        {"Image34", 2, 3, "xgbbiao1.bmp", "相关报表", nullptr, "PopupMenu10"},
    };
    TTile *t = nullptr;
    for (const Doc &d : docs) {
        t = addTile(p, d.name, cols[d.col], rows[d.row], d.picture, d.label);
        if (d.item)
            tileClicks(t, d.item);
        else
            tilePopsUp(t, d.popup);
        // Tiles in the bottom row have nothing below them. The others get an arrow, including the
        // report tiles in row 1, which links them to the documents in row 2 and makes each column
        // one chain.
        if (d.row < 3)
            addArrow(p, t);
    }
    // Hidden tiles of the same panel, in a fourth column.
    t = addTile(p, "Image20", 560, 68, "", "采购订货单", false);
    tileClicks(t, "ZuvoC01");
    addArrow(p, t, false);
    t = addTile(p, "Image16", 560, 212, "", "采购付款单", false);
    tileClicks(t, "ZuvoC02");
    addArrow(p, t, false);
    tilePopsUp(addTile(p, "Image21", 560, 140, "", reportLabel, false), "PopupMenu5");
    tilePopsUp(addTile(p, "Image17", 560, 284, "", reportLabel, false), "PopupMenu3");
    // The panel is handed back so that buildPanels can put it in front.
    return p;
}

QFrame *TFormMain3::FrontPanel() const
{
    return qobject_cast<QFrame *>(Panels->currentWidget());
}

// A name that is not registered leaves the front panel as it is. Switching shows the page, and
// that show event makes its visible tiles load their pictures if they have not tried before.
void TFormMain3::BringToFront(const QString &panelName)
{
    if (QFrame *p = Panel(panelName))
        Panels->setCurrentWidget(p);
}

void TFormMain3::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The pictures are set up on the first show only, while availability is worked out on every
    // show, because it can change while the window is hidden.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    RefreshAvailability();
}

void TFormMain3::FormShow()
{
    // Side-bar pictures; without them the buttons carry their labels.
    QPixmap pm;
    const bool left = Shell::LoadPicture(programFile(QStringLiteral("Images/Main_Left01.bmp")), pm);
    if (left)
        Image1->setPixmap(pm);
    else
        fillBackground(Image1, verticalGradient(QColor(0xdb, 0xe6, 0xf7), QColor(0xa9, 0xc1, 0xe8)));
    // With the picture loaded the texts are cleared, or each label would appear twice, once from
    // the picture and once from the button.
    for (QToolButton *b : std::as_const(m_sideButtons))
        b->setText(left ? QString() : b->property("label").toString());
    // No replacement is needed when this file is missing: Image2 keeps the text set in
    // buildSideBar, which setPixmap would otherwise replace.
    if (Shell::LoadPicture(programFile(QStringLiteral("Images/Main_Left00.bmp")), pm))
        Image2->setPixmap(pm);
    // The plain colour used without the picture equals the bottom colour of Image1's gradient, so
    // the two parts meet without a visible edge when both files are missing.
    if (Shell::LoadPicture(programFile(QStringLiteral("Images/Main_Left02.bmp")), pm))
        Image3->setPixmap(pm);
    else
        fillBackground(Image3, QColor(0xa9, 0xc1, 0xe8));
    // The tiles load their pictures as their panel comes to the front.
}

void TFormMain3::ClickItem(const QString &itemName)
{
    // True ends the matter here. On false the item is triggered directly only if there is no main
    // menu; with a menu present the click has no further effect.
    if (ClickMenuItem(itemName))
        return;
    // A main window without the menu table (tests) still runs its own items.
    if (m_main && (!WFmmain || !WFmmain->Menu))
        if (QAction *a = m_main->MenuItem(itemName))
            a->trigger();
}

// Goes through the shared toggle so that the tool tip of the main window's button follows. As this
// button sits inside the bar it hides, it can only close the bar; bringing it back takes another
// control.
void TFormMain3::SpeedButton12Click()
{
    ToggleNavigationBar(m_main);
}

// The frame must already be in an MDI area: before that mdiArea() is null, so no filter would be
// installed and the frame would not follow later resizes.
void TFormMain3::SetFrame(QMdiSubWindow *frame)
{
    m_frame = frame;
    if (frame && frame->mdiArea())
        frame->mdiArea()->viewport()->installEventFilter(this);
    fitToArea();
}

// Subwindows are children of the area's viewport, so the viewport's own rect, starting at (0, 0),
// can be used directly as the frame's geometry.
void TFormMain3::fitToArea()
{
    if (m_frame && m_frame->mdiArea())
        m_frame->setGeometry(m_frame->mdiArea()->viewport()->rect());
}

// Only watches: the result comes from the base class, so the viewport still handles its own
// resize. Answering true would swallow the event. Since m_frame is a QPointer, a frame already
// destroyed is simply skipped.
bool TFormMain3::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && m_frame && m_frame->mdiArea()
        && watched == m_frame->mdiArea()->viewport())
        fitToArea();
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the frame

namespace {
// The control centre's frame: no border or caption, and closing it does nothing.
class TControlCentreFrame : public QMdiSubWindow {
public:
    TControlCentreFrame() : QMdiSubWindow(nullptr, Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("FormMain3Frame"));
        setAttribute(Qt::WA_DeleteOnClose, false);
        setOption(QMdiSubWindow::RubberBandResize, false);
    }

protected:
    // Ignoring the event also keeps the frame in place when the MDI area closes all its subwindows
    // at once.
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};
} // namespace

TFormMain3 *CreateControlCentre(TWFmmain *main)
{
    if (FormMain3)
        return FormMain3;
    if (!main || !main->MdiArea)
        return nullptr;
    // Created without a parent: setWidget hands the centre to the frame and addSubWindow hands the
    // frame to the MDI area. From then on the area's destruction deletes both and clears
    // FormMain3.
    auto *centre = new TFormMain3(main);
    FormMain3 = centre;
    auto *frame = new TControlCentreFrame;
    frame->setWidget(centre);
    frame->setWindowTitle(centre->windowTitle());
    // Has to come before SetFrame, which needs the frame's MDI area, and SetFrame before show, so
    // that the frame first appears at full size.
    main->MdiArea->addSubWindow(frame);
    centre->SetFrame(frame);
    frame->show();
    return centre;
}

// Creates the control centre if there is none yet. Does nothing when that fails, as with a null
// main window, or when the centre has no frame.
void ShowControlCentre(TWFmmain *main)
{
    TFormMain3 *centre = FormMain3 ? FormMain3.data() : CreateControlCentre(main);
    if (!centre || !centre->Frame())
        return;
    QMdiSubWindow *frame = centre->Frame();
    frame->show();
    frame->raise();
    if (QMdiArea *area = frame->mdiArea())
        area->setActiveSubWindow(frame);
}

void ToggleNavigationBar(TWFmmain *main)
{
    if (!FormMain3)
        return;
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while just a
    // parent is not shown, and a toggle at that moment would then go the wrong way.
    const bool show = FormMain3->Panel2->isHidden();
    FormMain3->Panel2->setVisible(show);
    // The bar has been switched by now; a missing toolbar or button only means that no tool tip is
    // updated.
    if (main && main->ToolBarMain)
        if (auto *button = main->ToolBarMain->findChild<QToolButton *>(QStringLiteral("ToolButton2")))
            button->setToolTip(show ? kHideBar : kShowBar);
}
