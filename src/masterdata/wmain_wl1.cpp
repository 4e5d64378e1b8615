/*
 * Shows the goods picker as a dialog and hands the chosen goods to the window that opened it. The
 * opener's code selects the goods query, the price right and the table of line fields. The first
 * show reads these and fills the tree and grid, and later searches rebuild the statement from the
 * same m_list. A selection is checked against the opener and the warehouse rule, then either
 * passes a code to a report or becomes a new document line and leaves the list. The rows sit in
 * fm_data's QueryHPSel, which the picker borrows and closes when it ends, so fm_data must exist
 * before a picker is built.
 */
#include "masterdata/wmain_wl1.h"
#include "platform/shell/typednumber.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "core/formregistry.h"
#include "core/goodspick.h"
#include "core/gridenter.h"
#include "masterdata/goodswarehouse.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/rights.h"
#include "core/tablehelpers.h"
#include "masterdata/mdcommon.h"
#include "masterdata/mdgrid.h"
#include "masterdata/mdsearchbars.h"
#include "masterdata/wmain_wl.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// closeList clears this pointer only while it still names the closing picker, so the end of one
// picker does not wipe out a pointer to another.
Twlmain1 *wlmain1 = nullptr;

namespace GoodsPicker {

namespace {

struct TColumn {
    const char *field;
    const char *caption;
    int width;
};
// The picker's grid columns, in order; also the fields its searches may use.
constexpr TColumn Columns[] = {
    {"bm", "货品编码", 100},  {"bm2", "特性代码", 80},  {"mcxh", "货品名称", 150}, {"gg", "货品规格", 120},
    {"dw", "单位", 50},       {"InPrice", "进货价", 70}, {"OutPrice", "批发价", 70}, {"Price", "销售价", 70},
    {"leibie", "货品类别", 90}, {"user_name_bh", "创建人", 70},
};

// Each entry names the field of the new line, the kind of source, and either a goods field, a
// header field or a literal. Here jj takes the goods' InPrice, zk starts at the number 0 and shl
// at quantity 1. A goods field used here must also be in the select of PickerQuery, or the line
// receives an empty value.
constexpr TLineField PurchaseLine[] = {
    {"bm", TSource::Goods, "bm"},          {"mcxh", TSource::Goods, "mcxh"},    {"gg", TSource::Goods, "gg"},
    {"dw", TSource::Goods, "dw"},          {"jj", TSource::Goods, "InPrice"},   {"jj2", TSource::Goods, "OutPrice"},
    {"jj3", TSource::Goods, "Price"},      {"zk", TSource::Number, "0"},        {"shl", TSource::Quantity, "1"},
};
// Unlike a purchase line, this one also carries jhbh, which is taken from the opener's header at
// the moment of the pick.
constexpr TLineField StockLine[] = {
    {"jhbh", TSource::Header, "jhbh"},     {"bm", TSource::Goods, "bm"},        {"mcxh", TSource::Goods, "mcxh"},
    {"gg", TSource::Goods, "gg"},          {"dw", TSource::Goods, "dw"},        {"jj", TSource::Goods, "InPrice"},
    {"jj2", TSource::Goods, "OutPrice"},   {"jj3", TSource::Goods, "Price"},    {"shl", TSource::Quantity, "1"},
    {"zk", TSource::Number, "0"},
};
// The price does not come from the goods record: jj starts at 0.00. Jshlh is filled from Hdw,
// which is why PickerQuery selects Hdw although the grid has no column for it.
constexpr TLineField OutsourcingLine[] = {
    {"jhbh", TSource::Header, "jhbh"},     {"bm", TSource::Goods, "bm"},        {"mcxh", TSource::Goods, "mcxh"},
    {"gg", TSource::Goods, "gg"},          {"dw", TSource::Goods, "dw"},        {"Jshlh", TSource::Goods, "Hdw"},
    {"shl", TSource::Quantity, "1"},       {"jj", TSource::Number, "0.00"},
};
// The quantity field is DJ_SHL here, not shl. deliverLine learns the name from the entry marked
// Quantity, so a table can rename the field without any change to the delivery code.
constexpr TLineField RequisitionLine[] = {
    {"bm", TSource::Goods, "bm"},          {"mcxh", TSource::Goods, "mcxh"},    {"gg", TSource::Goods, "gg"},
    {"dw", TSource::Goods, "dw"},          {"Jshlh", TSource::Goods, "Hdw"},    {"DJ_SHL", TSource::Quantity, "1"},
    {"jj", TSource::Number, "0"},          {"HXL", TSource::Number, "0"},       {"Y_Ri", TSource::Header, "Top_Y_Ri"},
};
// The header's Top_Y_Ri fills both Y_Ri and Yao_Ri. POFalt is marked Text, so its 0 is stored as a
// string and does not go through the number conversion.
constexpr TLineField PurchaseOrderLine[] = {
    {"bm", TSource::Goods, "bm"},          {"mcxh", TSource::Goods, "mcxh"},    {"gg", TSource::Goods, "gg"},
    {"dw", TSource::Goods, "dw"},          {"Jshlh", TSource::Goods, "Hdw"},    {"shl", TSource::Quantity, "1"},
    {"jj", TSource::Number, "0"},          {"POFalt", TSource::Text, "0"},      {"Y_Ri", TSource::Header, "Top_Y_Ri"},
    {"Yao_Ri", TSource::Header, "Top_Y_Ri"},
};
// There is no Quantity entry, so deliverLine passes an empty quantity name and the cursor goes to
// the first cell the pick left unfilled. The warehouse ck is copied from the goods.
constexpr TLineField StocktakeLine[] = {
    {"pddh", TSource::Header, "pddh"},     {"ck", TSource::Goods, "ck"},        {"bm", TSource::Goods, "bm"},
    {"mcxh", TSource::Goods, "mcxh"},      {"gg", TSource::Goods, "gg"},        {"dw", TSource::Goods, "dw"},
};
constexpr TLineField ConsumablesLine[] = {
    {"DBM", TSource::Goods, "bm"},         {"DMC", TSource::Goods, "mcxh"},     {"DGG", TSource::Goods, "gg"},
    {"DDW", TSource::Goods, "dw"},         {"DNU", TSource::Quantity, "1"},     {"DJJ", TSource::Number, "0"},
};

// Gives PickerQuery its list of searchable fields from the same table that builds the grid, so a
// new column becomes searchable too. Hdw and ck are selected by the query but stay out of this
// list.
QStringList columnFields()
{
    QStringList l;
    for (const TColumn &c : Columns)
        l << QLatin1String(c.field);
    return l;
}

} // namespace

// The spans point at constant tables with static lifetime, so a caller may keep them. A value
// outside the enum yields an empty span.
std::span<const TLineField> LineFields(TLineKind kind)
{
    switch (kind) {
    case TLineKind::Purchase: return PurchaseLine;
    case TLineKind::Stock: return StockLine;
    case TLineKind::Outsourcing: return OutsourcingLine;
    case TLineKind::Requisition: return RequisitionLine;
    case TLineKind::PurchaseOrder: return PurchaseOrderLine;
    case TLineKind::Stocktake: return StocktakeLine;
    case TLineKind::Consumables: return ConsumablesLine;
    }
    return {};
}

// Sets kind only when it returns true. Report codes and 0 return false and leave kind untouched,
// so callers must test the result before reading it.
bool LineKindOf(int code, TLineKind &kind)
{
    using namespace GoodsPick;
    switch (code) {
    case Receipt: case Return: case Order: case Plan: case Inquiry: kind = TLineKind::Purchase; return true;
    case ScrapReturn: case Lending: case ReturnIn: kind = TLineKind::Stock; return true;
    case OutsourceIssue: case OutsourceReceipt: kind = TLineKind::Outsourcing; return true;
    case Requisition: kind = TLineKind::Requisition; return true;
    case PurchaseOrder: kind = TLineKind::PurchaseOrder; return true;
    case Stocktake: kind = TLineKind::Stocktake; return true;
    case ConsumablesRequest: case ConsumablesReceipt: case ConsumablesIssue:
        kind = TLineKind::Consumables;
        return true;
    default: return false;
    }
}

// A range test with both ends included: it relies on the report codes lying together between
// StockSummary and MonthEnd. A code given a value in that range is treated as a report and never
// gets a document line.
bool IsReportCode(int code)
{
    return code >= GoodsPick::StockSummary && code <= GoodsPick::MonthEnd;
}

// Decides whether goods of a warehouse fit the opener. Lending and ReturnIn take both sorts, the
// three consumables codes take only goods of the consumables warehouse, and the remaining codes,
// reports included, take only the others. ServedGoodsCondition states the same rule in SQL, so the
// two must change together.
bool ServesCode(int code, const QString &goodsWarehouse, const QString &consumablesWarehouse)
{
    using namespace GoodsPick;
    if (code == Lending || code == ReturnIn)
        return true;
    // Only the goods' side is trimmed: a stored "A " matches "A", but a consumables name passed
    // with outer spaces would never match.
    const bool consumablesGoods = goodsWarehouse.trimmed() == consumablesWarehouse;
    if (code == ConsumablesRequest || code == ConsumablesReceipt || code == ConsumablesIssue)
        return consumablesGoods;
    return !consumablesGoods;
}

// Returns 0 for a code without a function of its own; priceFuncId then falls back to the goods
// list's function.
int FuncIdOfCode(int code)
{
    using namespace GoodsPick;
    switch (code) {
    case StockSummary: return 7802;
    case StockAlarm: return 7804;
    case StockQuery: return 7800;
    case StocktakeFilter: return 300600;
    case MonthEnd: return 7803;
    case Receipt: return 4003;
    case Return: return 4004;
    case Order: return 3000;
    case Plan: return 5003;
    case Inquiry: return 5004;
    case ScrapReturn: return 3005;
    case OutsourceIssue: return 3009;
    case OutsourceReceipt: return 3010;
    case Requisition: return 4001;
    case PurchaseOrder: return 4002;
    case Stocktake: return 3006;
    case ConsumablesRequest: return 8020;
    case Lending: return 3003;
    case ReturnIn: return 3004;
    case ConsumablesReceipt: return 8021;
    case ConsumablesIssue: return 8022;
    default: return 0;
    }
}

const QStringList &PriceFields()
{
    static const QStringList f{u"InPrice"_s, u"OutPrice"_s, u"Price"_s};
    return f;
}

namespace {
// The function whose price right decides for the window holding code.
int priceFuncId(int code)
{
    return code != 0 && FuncIdOfCode(code) != 0 ? FuncIdOfCode(code) : Goods::ListFuncId;
}
} // namespace

// Takes the JJ right of the opener's function, or of the goods list for code 0. If the right
// cannot be read, prices count as refused, so a database failure hides them and does not reveal
// them.
bool PricesVisible(int code)
{
    const int funcId = priceFuncId(code);
    try {
        return !RightRefuses(ReadFuncRights(LoginState().LoginUserCode, funcId).JJ);
    } catch (const TDbError &) {
        return false;
    }
}

// Without a code, the strictest answer wins: every window that currently has a receiver must grant
// JJ, and one refusal or a failed read hides the prices. With no such window, the goods list's own
// right decides.
bool PricesVisible()
{
    QList<int> funcIds;
    for (int code : GoodsPick::DeliveryOrder())
        if (GoodsPick::Receiver(code) && FuncIdOfCode(code) != 0)
            funcIds << FuncIdOfCode(code);
    if (funcIds.isEmpty())
        funcIds << Goods::ListFuncId;
    try {
        for (int id : funcIds)
            if (RightRefuses(ReadFuncRights(LoginState().LoginUserCode, id).JJ))
                return false;
    } catch (const TDbError &) {
        return false;
    }
    return true;
}

// An empty result means the goods may be taken. When ServesCode refuses, the code alone picks the
// text: a consumables window was offered ordinary goods, and otherwise an ordinary window was
// offered consumables.
QString WarehouseRefusal(int code, const QString &bm, const QString &goodsWarehouse,
                         const QString &consumablesWarehouse)
{
    if (ServesCode(code, goodsWarehouse, consumablesWarehouse))
        return {};
    using namespace GoodsPick;
    if (code == ConsumablesRequest || code == ConsumablesReceipt || code == ConsumablesIssue)
        return Goods::NotConsumablesText(bm, consumablesWarehouse);
    return Goods::OnlyConsumablesText(bm, consumablesWarehouse);
}

// The base every picker starts from, built once and shared, so callers must copy it before adding
// conditions. It lists only goods whose HPZTai is Y. The select also fetches Hdw for the document
// lines and ck for the warehouse check at selection.
const Goods::TListQuery &PickerQuery()
{
    static const Goods::TListQuery q{
        u"select bm, bm2, mcxh, gg, dw, leibie, user_name_bh, InPrice, OutPrice, Price, Hdw, ck from "_s
            + Goods::Table,
        u"HPZTai = 'Y'"_s, 20, columnFields(), TLikeText::Literal};
    return q;
}

// The SQL side of ServesCode, plus code 0, which lists goods of every warehouse. A non-empty
// result contains WarehouseParam, which has to be bound whenever the statement is opened.
QString ServedGoodsCondition(int code)
{
    using namespace GoodsPick;
    if (code == 0 || code == Lending || code == ReturnIn)
        return {};
    // COALESCE makes a missing warehouse an empty text. A bare NULL compared with <> is neither
    // true nor false in SQL, and such goods would drop out of the ordinary windows' list.
    const QString warehouse = u"TRIM(COALESCE(ck, ''))"_s;
    if (code == ConsumablesRequest || code == ConsumablesReceipt || code == ConsumablesIssue)
        return warehouse + u" = :"_s + WarehouseParam;
    return warehouse + u" <> :"_s + WarehouseParam;
}

// Works on a copy, so the shared base keeps its condition. For Receipt the condition becomes
// HPZTai = 'Y' and TRIM(COALESCE(ck, '')) <> the warehouse parameter; for Lending it stays HPZTai
// = 'Y'.
Goods::TListQuery PickerQueryFor(int code)
{
    Goods::TListQuery q = PickerQuery();
    if (const QString served = ServedGoodsCondition(code); !served.isEmpty())
        q.condition += u" and "_s + served;
    return q;
}

} // namespace GoodsPicker

using namespace GoodsPicker;

namespace {
const QString SearchingText = u"正在查找数据，请等候..."_s;
} // namespace

// Builds the widgets and connections only; the data is read at the first show. Without an explicit
// target, the receiver is looked up from the parent window.
Twlmain1::Twlmain1(QWidget *parent, TGoodsReceiver *target)
    : QDialog(parent), m_query(fm_data->QueryHPSel), m_target(target ? target : GoodsPick::ReceiverOf(parent))
{
    setObjectName(u"Twlmain1"_s);
    setWindowTitle(Caption);
    resize(860, 520);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto *bar = NewListToolBar(this);
    BtnCatalog = AddBarButton(bar, u"显示目录 &M"_s, this, &Twlmain1::BtnCatalogClick);
    BtnEdit = AddBarButton(bar, u"编  辑 &E"_s, this, &Twlmain1::BtnEditClick);
    BtnSwitch = AddBarButton(bar, u"定位模糊查询 &F"_s, this, &Twlmain1::BtnSwitchClick);
    BtnSelect = AddBarButton(bar, u"选  取 &X"_s, this, &Twlmain1::BtnSelectClick);
    BtnExit = AddBarButton(bar, u"退 出 &Q"_s, this, &Twlmain1::BtnExitClick);
    layout->addWidget(bar);

    SearchBars = new TSearchBars(this);
    layout->addWidget(SearchBars);
    connect(SearchBars->BtnQuickRefresh, &QPushButton::clicked, this, &Twlmain1::BtnQuickRefreshClick);
    connect(SearchBars->BtnConditionRefresh, &QPushButton::clicked, this, &Twlmain1::BtnConditionRefreshClick);

    auto *split = new QSplitter(this);
    PanelTree = new QWidget(split);
    auto *tv = new QVBoxLayout(PanelTree);
    tv->setContentsMargins(0, 0, 0, 0);
    auto *title = new QHBoxLayout;
    title->addWidget(new QLabel(u"树型目录"_s, PanelTree), 1);
    BtnCloseTree = new QToolButton(PanelTree);
    BtnCloseTree->setText(u"x"_s);
    BtnCloseTree->setToolTip(u"隐藏树型目录"_s);
    BtnCloseTree->setAutoRaise(true);
    // Goes through BtnCatalog's click so that hiding the panel here also changes that button's
    // caption.
    connect(BtnCloseTree, &QToolButton::clicked, BtnCatalog, &QToolButton::click);
    title->addWidget(BtnCloseTree);
    tv->addLayout(title);
    TreeView1 = new QTreeWidget(PanelTree);
    TreeView1->setHeaderHidden(true);
    TreeView1->setToolTip(u"双击鼠标(您要选择的仓库或类别)"_s);
    // A double click filters the list by the category, so it must not also fold the branch.
    TreeView1->setExpandsOnDoubleClick(false);
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView1DblClick(); });
    tv->addWidget(TreeView1);
    split->addWidget(PanelTree);
    PanelTree->setVisible(false);

    DBGridEh1 = new TDBGridEh(split);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    QVector<TColumnEh> cols;
    for (const auto &c : GoodsPicker::Columns)
        cols << TColumnEh(QLatin1String(c.field), QString::fromUtf8(c.caption), c.width);
    // The record count's label and value sit under the first two columns by position, so they move
    // to other fields if the order of Columns changes.
    cols[0].FooterRef() = FooterText(u"找到记录数:"_s);
    cols[1].FooterRef() = FooterCount();
    DBGridEh1->SetColumns(cols);
    DBGridEh1->SetFooterRowCount(1);
    DBGridEh1->SetOddRowColor(ListOddRowColor());
    DBGridEh1->SetDataSet(m_query);
    // The layout is stored under the dialog's object name, which therefore has to be set before
    // this call.
    DBGridEh1->SetLayoutStorage(objectName());
    SetupListGrid(DBGridEh1, m_query);
    split->addWidget(DBGridEh1);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    LabelNoRows = new QLabel(this);
    LabelNoRows->setObjectName(u"LabelNoRows"_s);
    LabelNoRows->setWordWrap(true);
    Shell::SetTextColour(LabelNoRows, Qt::red);
    LabelNoRows->hide();
    layout->addWidget(LabelNoRows);
    OnGridDoubleClick(DBGridEh1, [this] { BtnSelectClick(); });

    PopupMenu1 = new QMenu(this);
    NGridEdit = PopupMenu1->addAction(u"编辑网格 &W"_s, this, [this] {
        ShowGridSettings(DBGridEh1);   // never brings withheld prices back
    });
    NGridRefresh = PopupMenu1->addAction(u"刷新网格 &R"_s);
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(DBGridEh1->viewport()->mapToGlobal(pos)); });
}

Twlmain1::~Twlmain1()
{
    closeList();
}

// Runs from done and again from the destructor. The second run covers a picker destroyed without
// being finished, and repeating it after done does no harm to wlmain1, because the pointer is
// compared first.
void Twlmain1::closeList()
{
    // Closing forgets the rows taken out of the list.
    if (m_query)
        m_query->Close();
    if (wlmain1 == this)
        wlmain1 = nullptr;
}

void Twlmain1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the dialog reappears; the flag keeps the loading to the
    // first one, so hiding and showing keeps the current list.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Accept, reject and the window's close button all end here in QDialog, so the query is closed
// before the dialog reports its result. A caller cannot read the chosen row from the query
// afterwards.
void Twlmain1::done(int result)
{
    closeList();
    QDialog::done(result);
}

void Twlmain1::FormShow()
{
    // A picker that could not read what it lists does not stay open: it
    // closes with the one box that says what could not be reached.
    const quint64 unreached = fm_data ? fm_data->ADOMain.UnreachedCount() : 0;
    // Both counters must be taken before the body runs, since only their change shows what
    // happened during this load.
    const quint64 boxes = Shell::BoxesShown();
    formShowBody();
    if (!fm_data || fm_data->ADOMain.UnreachedCount() == unreached)
        return;
    // The failure is said here only if nothing has told the user yet: neither an unreached message
    // in this click nor any box shown since the count was taken. The picker closes in either case.
    if (!Answer::TClickScope::SaidUnreached() && Shell::BoxesShown() == boxes)
        Answer::SayFailure(this,
                           TDbError::Unreachable(Answer::TClickScope::FoundUnreached() == TUnreached::AppServer
                                                     ? TUnreached::AppServer
                                                     : TUnreached::Database,
                                                 u"货品资料没有读到"_s),
                           u"数据处理不成功！"_s, u"系统提示"_s);
    // (From inside the show handler the close waits for the dialog's own loop.)
    QTimer::singleShot(0, this, &QDialog::reject);
}

// The order matters: the consumables warehouse and m_list must be set before any statement is
// built, and the price right must be known before the search fields are offered.
void Twlmain1::formShowBody()
{
    const int code = GoodsPick::CodeOf(Target());
    QString second;
    GetConsumablesWarehouse(m_consumables, second);
    // Only the goods the opener takes are listed (its warehouse's, or all).
    m_list = PickerQueryFor(code);
    // The price right, the tree's root and categories and the list's first rows read together.
    QVariantMap listParams;
    if (m_list.condition.contains(u":"_s + WarehouseParam))
        listParams.insert(WarehouseParam, m_consumables);
    // This object lives to the end of the method, so it spans the right check, the tree and the
    // first list below. Its list statement and parameter are built like those OpenList uses, and
    // the two should stay alike.
    const TADOConnection::TReadsAhead ahead(
        fm_data->ADOMain, {FormRightsRead(priceFuncId(code)), Goods::RootLabelRead(), Goods::CategoryNamesRead(),
                           {Goods::FirstRowsSql(m_list), listParams}});
    SearchBars->EditQuick->setFocus();
    m_prices = PricesVisible(code);
    applyPriceRights();
    // The fields are filled from the grid first, then the price fields are taken out again when
    // prices are withheld.
    SearchBars->FillFields(DBGridEh1);
    if (!m_prices)
        SearchBars->RemoveFields(PriceFields());   // nor can the prices be searched for
    if (FillGoodsTree(TreeView1, this))
        OpenList(Goods::FirstRowsSql(m_list));
    // An empty list says why, and where the goods it would list are entered.
    const bool none = m_query && m_query->Active() && m_query->IsEmpty();
    // The reason is worked out only on this first load. Active is part of the test so that a
    // failed query is not reported as an empty stock of goods, and a later search without hits
    // leaves the label as it is.
    LabelNoRows->setText(none ? EmptyListText(GoodsPick::CodeOf(Target()), m_consumables) : QString());
    LabelNoRows->setVisible(none);
}

// The three texts follow the cases of ServedGoodsCondition: consumables only, all goods, or all
// but consumables. A change to one set of cases needs the same change in the other.
QString Twlmain1::EmptyListText(int code, const QString &consumablesWarehouse)
{
    using namespace GoodsPick;
    const QString where = u"请在 基础资料 → 货品资料 中"_s;
    if (code == ConsumablesRequest || code == ConsumablesReceipt || code == ConsumablesIssue)
        return consumablesWarehouse + u"没有货品。"_s + where + u"给货品所属的仓库（货品批量更新）。"_s;
    if (code == 0 || code == Lending || code == ReturnIn)
        return u"没有已审核的货品。"_s + where + u"增加货品并审核。"_s;
    return u"除"_s + consumablesWarehouse + u"外没有已审核的货品。"_s + where + u"增加货品并审核。"_s;
}

// The one way to load rows for the first list, the tree and both searches. Callers pass only their
// own parameters; the warehouse is added here whenever the list's condition names it.
void Twlmain1::OpenList(const QString &sql, const QVariantMap &params)
{
    TWaitMessage wait(SearchingText);
    QVariantMap bound = params;
    if (m_list.condition.contains(u":"_s + WarehouseParam))
        bound.insert(WarehouseParam, m_consumables);
    try {
        m_query->Open(sql, bound);
    } catch (const TDbError &e) {
        // Closing after a failure leaves no rows that could be mistaken for the result of the new
        // search.
        m_query->Close();
        // What cannot be reached is said once per click (the picker opened
        // from a window's 增行 says it as that click's one box).
        if (e.Unreached() != TUnreached::None)
            Answer::SayFailure(this, e, u"数据处理不成功！"_s, u"系统提示"_s);
        else
            TMdResult::Fail(e).Show(this);
    }
    widenCodeColumns();
}

// The codes listed are never cut, whatever widths the layout kept from an
// earlier opening (the first opening fits the columns, the later ones restore them).
void Twlmain1::widenCodeColumns()
{
    const QFontMetrics metrics = DBGridEh1->fontMetrics();
    for (const QString &field : {u"bm"_s, u"bm2"_s}) {
        const int c = DBGridEh1->ColumnByField(field);
        if (c < 0 || !DBGridEh1->ColumnShown(c))
            continue;
        // Widths only grow. With a title of 60 pixels and a longest code of 90, need goes from 76
        // to 102: a column of 100 is widened to 102, while one of 150 stays.
        int need = metrics.horizontalAdvance(DBGridEh1->Column(c).Title) + 16;
        for (int r = 0; r < DBGridEh1->RowCount(); ++r)
            need = qMax(need, metrics.horizontalAdvance(DBGridEh1->DisplayText(r, c)) + 12);
        if (DBGridEh1->ColumnWidth(c) < need)
            DBGridEh1->SetColumnWidth(c, need);
    }
}

// Without the right to see unit prices the three price columns are hidden.
void Twlmain1::applyPriceRights()
{
    for (const QString &f : PriceFields())
        DBGridEh1->SetColumnWithheld(DBGridEh1->ColumnByField(f), !m_prices);
}

// Turns the item's label into a statement, with the root's label passed along so that the root can
// be told from a category. The picker's own condition in m_list still applies.
void Twlmain1::TreeView1DblClick()
{
    QTreeWidgetItem *item = TreeView1->currentItem();
    if (!item)
        return;
    QVariantMap params;
    const QString sql = Goods::TreeSql(m_list, item->text(0), Goods::RootLabel(), params);
    OpenList(sql, params);
}

void Twlmain1::BtnQuickRefreshClick()
{
    if (SearchBars->QuickField().isEmpty()) {
        Shell::Message(this, u"请先选择条件"_s, u"提示"_s, QMessageBox::Information);
        return;
    }
    QString sql;
    QVariantMap params;
    // A false result means no statement was built, and the current list stays on screen.
    if (Goods::QuickSearchSql(m_list, SearchBars->QuickField(), SearchBars->EditQuick->text(), sql, params))
        OpenList(sql, params);
}

void Twlmain1::BtnConditionRefreshClick()
{
    QString sql;
    QVariantMap params;
    if (Goods::ConditionSearchSql(m_list, SearchBars->ConditionField(), SearchBars->ConditionOp(),
                                  SearchBars->EditCondition->text(), sql, params))
        OpenList(sql, params);
}

void Twlmain1::BtnCatalogClick()
{
    // The caption names what the next click will do, so it is the opposite of the panel's new
    // state.
    const bool show = !PanelTree->isVisible();
    PanelTree->setVisible(show);
    BtnCatalog->setText(show ? u"隐藏目录 &M"_s : u"显示目录 &M"_s);
}

void Twlmain1::BtnSwitchClick()
{
    SearchBars->Toggle();
    // Read after Toggle, so the caption matches the bar that is now in front.
    BtnSwitch->setText(SearchBars->QuickInFront() ? u"定位模糊查询 &F"_s : u"动态模糊查询 &F"_s);
}

// Leaves the picker for the full goods list, provided the user may view that function; a refusal
// keeps the picker open.
void Twlmain1::BtnEditClick()
{
    QString message;
    if (!CheckViewRight(Goods::ListFuncId, message)) {
        Shell::Message(this, message, NoViewRightCaption, QMessageBox::Critical);
        return;
    }
    // An open goods list is shown as the user left it; otherwise it opens now.
    if (FormInstance<Twlmain>())
        hide();
    try {
        OpenForm<Twlmain>(TFormKind::MdiMax);
    } catch (const TFormError &e) {
        Shell::MessageWithDetails(this, u"数据处理不成功！"_s, u"系统提示"_s, QMessageBox::Critical, e.Message());
    }
    // Comes last because the error box above uses this dialog as its parent. The picker closes
    // with Rejected even when the goods list could not be opened.
    done(QDialog::Rejected);
}

void Twlmain1::BtnExitClick()
{
    done(QDialog::Rejected);
}

TGoodsReceiver *Twlmain1::Target() const
{
    // A window that has closed meanwhile holds no code any more.
    return GoodsPick::CodeOf(m_target) != 0 ? m_target : nullptr;
}

// The goods of the current row go to the window that opened the picker, and
// to no other: a report takes the code and the picker closes; a document that
// takes goods now gets a new line and the goods leaves the list. What the
// opener cannot take stays in the list, and the picker says why.
void Twlmain1::BtnSelectClick()
{
    if (!m_query || !m_query->Active() || m_query->IsEmpty() || m_query->RecNo() < 0)
        return;
    TGoodsReceiver *receiver = Target();
    if (!receiver) {
        Shell::Message(this, u"没有接收货品的单据：请在单据中用“增行”打开货品资料再选取。"_s, u"提示"_s,
                       QMessageBox::Information);
        return;
    }
    const int code = GoodsPick::CodeOf(receiver);
    // The row number is kept from before the delivery because removeFromList needs the position of
    // exactly this row.
    const int row = m_query->RecNo();
    // Keys are stored in lower case, and deliverLine lowers its names too: InPrice in a line table
    // finds the value under inprice, however the query spells the field.
    QVariantMap goods;
    for (const QString &f : m_query->FieldNames())
        goods.insert(f.toLower(), m_query->Value(row, f));
    const QString bm = goods.value(u"bm"_s).toString();
    const QString ck = goods.value(u"ck"_s).toString();

    // Reports are not asked whether they accept goods now, since they take only a code, but the
    // warehouse rule applies to them as well.
    QString refusal = IsReportCode(code) ? QString() : receiver->GoodsRefusal();
    if (refusal.isEmpty())
        refusal = WarehouseRefusal(code, bm, ck, m_consumables);
    if (!refusal.isEmpty()) {
        Shell::Message(this, refusal, u"提示"_s, QMessageBox::Information);
        return;
    }
    if (IsReportCode(code)) {
        receiver->ReceiveGoodsCode(bm);
        done(QDialog::Accepted);
        return;
    }
    TLineKind kind;
    TClientDataSet *lines = receiver->GoodsLineDataSet();
    // kind has no value until LineKindOf succeeds, so this test must come before its use. An
    // opener without a line data set gets no line, and the goods stay listed.
    if (!LineKindOf(code, kind) || !lines)
        return;
    QString error;
    if (!deliverLine(receiver, lines, kind, goods, error)) {
        TMdResult::FailSaying(error).Show(this);
        return;
    }
    // Reached only after a successful delivery, so refused or failed goods remain available for
    // another try.
    removeFromList(row);
}

// Returns false with error set when the line data set lacks a field, and true once the new line is
// filled and has the cursor.
bool Twlmain1::deliverLine(TGoodsReceiver *receiver, TClientDataSet *lines, TLineKind kind, const QVariantMap &goods,
                           QString &error)
{
    const std::span<const TLineField> fields = LineFields(kind);
    // All fields are checked before Append, so a missing one cannot leave a half-filled line in
    // the document.
    for (const TLineField &f : fields) {
        if (!lines->HasField(QLatin1String(f.field))) {
            error = u"货品行没有字段 "_s + QLatin1String(f.field) + u"，不能增加货品 "_s
                + goods.value(u"bm"_s).toString() + u"。"_s;
            return false;
        }
    }
    const int line = lines->Append();
    QString quantity;
    for (const TLineField &f : fields) {
        QVariant value;
        switch (f.source) {
        case TSource::Goods: value = goods.value(QString::fromLatin1(f.from).toLower()); break;
        case TSource::Header: value = receiver->GoodsHeaderText(QLatin1String(f.from)); break;
        // Remembers the field name for the cursor, then falls through to be stored as a number.
        // For shl with "1", quantity becomes shl and the line gets the number 1.
        case TSource::Quantity: quantity = QLatin1String(f.field); [[fallthrough]];
        case TSource::Number: value = TypedNumber::OfStored(QString::fromLatin1(f.from)); break;
        case TSource::Text: value = QString::fromLatin1(f.from); break;
        }
        lines->SetValue(line, QLatin1String(f.field), value);
    }
    // Typing into the window goes on in the new line's quantity (its default
    // stands until the clerk types), else its first cell the pick did not fill.
    GoToNewLine(dynamic_cast<QWidget *>(receiver), lines, line, quantity);
    return true;
}

// Takes a row out of the list only (the goods record stays); the row after it
// becomes current, or the new last row when it was the last.
void Twlmain1::removeFromList(int row)
{
    if (row < 0 || row >= m_query->RecordCount())
        return;
    // The remaining rows are copied, shortened and loaded back as a whole, which replaces the
    // query's content, so the cursor has to be set again afterwards.
    TResultSet rest{m_query->FieldNames(), m_query->Rows()};
    rest.rows.removeAt(row);
    m_query->LoadResult(rest);
    // With five rows, removing row 2 leaves four and selects min(2, 3) = 2, the former row 3;
    // removing row 4 selects min(4, 3) = 3, the new last row. An empty list has no row to select.
    if (!rest.rows.isEmpty())
        m_query->SetRecNo(std::min(row, int(rest.rows.size()) - 1));
}
