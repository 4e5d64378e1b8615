#pragma once
// The goods picker "货品资料": a modal window over the audited goods with the
// category tree and the two search bars of the goods list. Its select action
// delivers the chosen goods to the one window that opened it (core/goodspick.h),
// never to other open windows. A stock report gets the goods code and the
// picker closes; a document being added or edited gets a new line in its line
// dataset and the goods leaves the picker's list (the list only; the next
// query brings it back), so goods can be chosen one after the other. A goods
// the opener cannot take (a document in browse mode, audited or void, a goods
// of the wrong warehouse for the window) stays in the list and the picker says
// why; the list offers only the goods of the opener's warehouses (the
// consumables windows the consumables warehouse's, lending and return-in
// every goods, the others the other warehouses'). Opened by no receiving
// window the picker lists every goods and searches only.

#include "masterdata/goods.h"
#include "platform/dataset/adoquery.h"

#include <QDialog>
#include <QPointer>
#include <span>

class QAction;
class QLabel;
class QMenu;
class QTreeWidget;
class QToolButton;
class TClientDataSet;
class TDBGridEh;
class TGoodsReceiver;
class TSearchBars;

namespace GoodsPicker {

// The kinds of line a document receives, by receiving code.
enum class TLineKind { Purchase, Stock, Outsourcing, Requisition, PurchaseOrder, Stocktake, Consumables };

// Where a field of a delivered line takes its value from.
enum class TSource {
    Goods,    // the goods column named in `from`
    Header,   // the receiving window's header text named in `from` (TGoodsReceiver::GoodsHeaderText)
    Number,   // the number written in `from`
    Quantity, // the line's quantity, the number written in `from` as its default: the clerk types it first
    Text,     // the text in `from`
};

struct TLineField {
    const char *field;
    TSource source;
    const char *from;
};

// The fields a line of the kind gets, in the order they are set.
std::span<const TLineField> LineFields(TLineKind kind);
// The line kind of a document code; false for report codes and codes no window holds.
bool LineKindOf(int code, TLineKind &kind);
// True for the stock reports' codes (50..54), which take the goods code.
bool IsReportCode(int code);
// Whether a code is served with goods of the warehouse goodsWarehouse: the
// lending and return-in documents always; the three consumables documents only
// goods of the consumables warehouse; every other window only other goods.
bool ServesCode(int code, const QString &goodsWarehouse, const QString &consumablesWarehouse);

// The picker's statements: the audited goods, 20 rows for the opening list and
// the searches, the user's text matched as typed.
const Goods::TListQuery &PickerQuery();

// The goods the window holding code is offered: "" (every goods) for no
// window, lending and return-in; else a condition on the goods' warehouse
// against the consumables warehouse, bound as WarehouseParam.
inline const QString WarehouseParam = QStringLiteral("pickck");
QString ServedGoodsCondition(int code);
// The picker's statements for the window holding code (0: none).
Goods::TListQuery PickerQueryFor(int code);

// The function ID of the window that holds a receiving code (0 for codes no window holds).
int FuncIdOfCode(int code);
// The goods' three prices (InPrice, OutPrice, Price).
const QStringList &PriceFields();
// Whether the picker shows the goods' prices to the logged-in user: only when
// the unit-price flag (JJ) of every window it serves now allows them, or, with
// no window open, the goods list's (2000). A missing rights row or a failed
// read hides them.
bool PricesVisible();
// The same for the window holding code alone (0: the goods list's rule).
bool PricesVisible(int code);
// Why the window of code does not take goods of warehouse goodsWarehouse
// (empty when it does).
QString WarehouseRefusal(int code, const QString &bm, const QString &goodsWarehouse,
                         const QString &consumablesWarehouse);

} // namespace GoodsPicker

class Twlmain1 : public QDialog {
    Q_OBJECT
public:
    // target: the window the picks go to; null: the receiving window that
    // parent is or lies in (none: the picks go nowhere).
    explicit Twlmain1(QWidget *parent = nullptr, TGoodsReceiver *target = nullptr);
    ~Twlmain1() override;

    inline static const QString Caption = QStringLiteral("货品资料");

    QToolButton *BtnCatalog = nullptr;     // "显示目录 &M" / "隐藏目录 &M"
    QToolButton *BtnEdit = nullptr;        // "编  辑 &E"
    QToolButton *BtnSwitch = nullptr;      // "定位模糊查询 &F" / "动态模糊查询 &F"
    QToolButton *BtnSelect = nullptr;      // "选  取 &X"
    QToolButton *BtnExit = nullptr;        // "退 出 &Q"
    TSearchBars *SearchBars = nullptr;
    QWidget *PanelTree = nullptr;          // "树型目录" (hidden at first)
    QToolButton *BtnCloseTree = nullptr;   // "x" in the tree's title
    QTreeWidget *TreeView1 = nullptr;
    TDBGridEh *DBGridEh1 = nullptr;
    QMenu *PopupMenu1 = nullptr;           // the grid menu
    QAction *NGridEdit = nullptr;          // "编辑网格 &W"
    QAction *NGridRefresh = nullptr;       // "刷新网格 &R" (does nothing)
    QLabel *LabelNoRows = nullptr;         // under the grid while the opening list is empty: why, and where goods are given

    // The list (the data module's QueryHPSel).
    TADOQuery *Query() const { return m_query; }
    // The consumables warehouse name read when the picker was shown.
    const QString &ConsumablesWarehouse() const { return m_consumables; }
    // Why the opening list is empty and where the missing goods are entered,
    // for the window holding code (the consumables warehouse's name in its words).
    static QString EmptyListText(int code, const QString &consumablesWarehouse);
    // Whether the prices are shown (decided when the picker was shown).
    bool ShowsPrices() const { return m_prices; }
    // The window the picks go to while it holds its code, or null.
    TGoodsReceiver *Target() const;

public slots:
    void FormShow();
    void BtnCatalogClick();
    void BtnEditClick();
    void BtnSwitchClick();
    void BtnSelectClick();
    void BtnExitClick();
    void BtnQuickRefreshClick();
    void BtnConditionRefreshClick();
    void TreeView1DblClick();
    // Runs a statement of the list under the wait box.
    void OpenList(const QString &sql, const QVariantMap &params = {});

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    // What FormShow reads and fills.
    void formShowBody();
    // Appends the goods as a line of the kind to the receiver's dataset; false
    // (and the dataset untouched) when the dataset lacks a field of the line.
    bool deliverLine(TGoodsReceiver *receiver, TClientDataSet *lines, GoodsPicker::TLineKind kind,
                     const QVariantMap &goods, QString &error);
    void removeFromList(int row);
    void widenCodeColumns();
    void closeList();
    void applyPriceRights();

    QPointer<TADOQuery> m_query;
    Goods::TListQuery m_list = GoodsPicker::PickerQuery();   // the opener's goods, set when shown
    TGoodsReceiver *m_target = nullptr;
    QString m_consumables;
    bool m_prices = false;
    bool m_shown = false;
};

// The open goods picker (null when none).
extern Twlmain1 *wlmain1;
