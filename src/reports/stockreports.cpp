/*
 * Runs six stock reports through one window class, told apart by the kind in their constants. A
 * run reads the controls into Conditions, StockReportArgs turns these into formula arguments, and
 * runStatement builds the SQL and opens it on a dataset owned by the data module. The month-end
 * report then works on the loaded rows: recalcClosing fills the closing columns, and BitBtn6Click
 * replaces the opening ones and calls it again. The chosen price class lives in a static map
 * shared by windows of the same class. The constructor builds the controls, and FormShow must fill
 * them before a run.
 */
#include "reports/stockreports.h"
#include "platform/shell/typednumber.h"
#include "core/answerbox.h"

#include "core/baobiaoconfig.h"
#include "core/datamodule.h"
#include "core/gridtools.h"
#include "core/reportbridge.h"
#include "core/rights.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridformat.h"
#include "platform/shell/shell.h"
#include "platform/grid/datebox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QStatusBar>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using R = TColRole;
using F = TColFoot;
using K = TStockReportKind;

// ------------------------------------------------------------------ columns

const TReportColumn Cols7800[] = {
    {"bm", "货品编码", R::Text, F::Caption, 90},   {"bm2", "特性代码", R::Text, F::Count, 80},
    {"mcxh", "货品名称", R::Text, F::None, 150},   {"gg", "货品规格", R::Text, F::None, 110},
    {"dw", "单位", R::Text, F::None, 40},          {"kushl", "现存数量", R::Qty, F::Sum, 90},
    {"leibie", "货品类别", R::Text, F::None, 90},  {"bz", "货品备注", R::Text, F::None, 140},
};

// The quantities have no sums here, unlike kushl in Cols7800.
const TReportColumn Cols7804[] = {
    {"bm", "货品编码", R::Text, F::Caption, 90},     {"bm2", "特性代码", R::Text, F::Count, 80},
    {"mcxh", "货品名称", R::Text, F::None, 150},     {"gg", "货品规格", R::Text, F::None, 110},
    {"dw", "单位", R::Text, F::None, 40},            {"depotup", "存量上限", R::Qty, F::None, 80},
    {"depotdown", "存量下限", R::Qty, F::None, 80},  {"kushl", "现存数量", R::Qty, F::None, 90},
    {"leibie", "货品类别", R::Text, F::None, 90},    {"bz", "货品备注", R::Text, F::None, 140},
};

// The field names must equal the aliases StockReportArgs sets for the Summary kind, such as
// startnu, qjjine and qmjc_jine. An alias changed on one side leaves its column without data.
const TReportColumn Cols7802[] = {
    {"bm", "货品编码", R::Text, F::Caption, 90},
    {"bm2", "特性代码", R::Text, F::Count, 80},
    {"mcxh", "货品名称", R::Text, F::None, 140},
    {"gg", "货品规格", R::Text, F::None, 100},
    {"dw", "单位", R::Text, F::None, 40},
    {"startnu", "期初结存|数量", R::Qty, F::Sum, 80},
    {"qjjine", "期初结存|金额", R::Amount, F::Sum, 90},
    {"bqshr_shl", "本期收入|数量", R::Qty, F::Sum, 80},
    {"bqshr_jine", "本期收入|金额", R::Amount, F::Sum, 90},
    {"bqfch_shl", "本期发出|数量", R::Qty, F::Sum, 80},
    {"bqfch_jine", "本期发出|金额", R::Amount, F::Sum, 90},
    {"qmjc_shl", "期末结存|数量", R::Qty, F::Sum, 80},
    {"qmjc_jine", "期末结存|金额", R::Amount, F::Sum, 90},
    {"leibie", "货品类别", R::Text, F::None, 90},
};

// The closing amount is qmjc_je here but qmjc_jine in the summary. recalcClosing and BitBtn6Click
// write the syjc and qmjc fields by these names.
const TReportColumn Cols7803[] = {
    {"bm", "货品编码", R::Text, F::Caption, 90},
    {"bm2", "特性代码", R::Text, F::Count, 80},
    {"mcxh", "货品名称", R::Text, F::None, 140},
    {"gg", "货品规格", R::Text, F::None, 100},
    {"dw", "单位", R::Text, F::None, 40},
    {"syjc_shl", "上月结存|数量", R::Qty, F::Sum, 80},
    {"syjc_je", "上月结存|金额", R::Amount, F::Sum, 90},
    {"bqshr_shl", "本月收入|数量", R::Qty, F::Sum, 80},
    {"bqshr_jine", "本月收入|金额", R::Amount, F::Sum, 90},
    {"bqfch_shl", "本月发出|数量", R::Qty, F::Sum, 80},
    {"bqfch_jine", "本月发出|金额", R::Amount, F::Sum, 90},
    {"qmjc_shl", "本月结存|数量", R::Qty, F::Sum, 80},
    {"qmjc_je", "本月结存|金额", R::Amount, F::Sum, 90},
    {"leibie", "货品类别", R::Text, F::None, 90},
};

// FormShow looks up inprice, outprice and price by field name to withhold them from users without
// the price right. A renamed field would slip past that lookup.
const TReportColumn Cols7801[] = {
    {"bm", "货品编码", R::Text, F::Caption, 90},      {"bm2", "特性代码", R::Text, F::Count, 80},
    {"mcxh", "货品名称", R::Text, F::None, 140},      {"gg", "货品规格", R::Text, F::None, 100},
    {"dw", "单位", R::Text, F::None, 40},             {"startnu", "期初数量", R::Qty, F::Sum, 80},
    {"bqshr_shl", "至今收货量", R::Qty, F::Sum, 80},  {"bqfch_shl", "至今退货量", R::Qty, F::Sum, 80},
    {"kushl", "现存数量", R::Qty, F::Sum, 80},        {"inprice", "单价1", R::Price, F::None, 70},
    {"outprice", "单价2", R::Price, F::None, 70},     {"price", "单价3", R::Price, F::None, 70},
    {"depotup", "存量上限", R::Qty, F::None, 70},     {"depotdown", "存量下限", R::Qty, F::None, 70},
    {"leibie", "货品类别", R::Text, F::None, 90},     {"user_name_bh", "创建人", R::Text, F::None, 70},
    {"dtime", "创建时间", R::Text, F::None, 130},     {"bz", "货品备注", R::Text, F::None, 140},
};

// pdshl has no source in the database: the statement supplies it as an empty string, hence the
// text role for a quantity.
const TReportColumn Cols300601[] = {
    {"ck", "仓库名称", R::Text, F::None, 90},         {"bm", "货品编码", R::Text, F::Caption, 90},
    {"bm2", "特性代码", R::Text, F::None, 80},        {"mcxh", "货品名称", R::Text, F::Count, 150},
    {"gg", "货品规格", R::Text, F::None, 110},        {"dw", "单位", R::Text, F::None, 40},
    {"bqshr_shl", "本月收入", R::Qty, F::Sum, 80},    {"bqfch_shl", "本月发出", R::Qty, F::Sum, 80},
    {"kushl", "现有库存量", R::Qty, F::None, 90},     {"pdshl", "盘点数量", R::Text, F::None, 90},
    {"bz", "货品备注", R::Text, F::None, 140},
};

// In order: the kind, the configuration section for the remembered conditions, the goods picker's
// code, and whether the priced print route needs no more than the right for the unpriced one. A
// picker code of 0 means the window is not registered with the picker.
const TStockReportConsts SQuery{K::Query, "ConfigKuCunChaXun", GoodsPick::StockQuery, true};
const TStockReportConsts SAlarm{K::Alarm, "ConfigKuCunBaoJing", GoodsPick::StockAlarm, false};
const TStockReportConsts SSummary{K::Summary, "ConfigKuCunHuiZong", GoodsPick::StockSummary, false};
const TStockReportConsts SMonthEnd{K::MonthEnd, "ConfigKuCunYueJie", GoodsPick::MonthEnd, false};
const TStockReportConsts SOnHand{K::OnHandList, "ConfigKuCunMingXi", 0, false};
const TStockReportConsts SCard{K::StocktakeCard, "ConfigPanDianZiLiao3", 0, true};

const TReportConsts Twkccx{.ClassName = "Twkccx", .FuncId = 7800, .Title = "货品现存量查询表",
                           .Variant = TReportVariant::Statistics, .Columns = Cols7800,
                           .Captions = TCaptionSet::Detail, .Stock = &SQuery};
const TReportConsts Twkcbj{.ClassName = "Twkcbj_kucunbaojing", .FuncId = 7804, .Title = "库存报警",
                           .Variant = TReportVariant::Statistics, .Columns = Cols7804,
                           .Captions = TCaptionSet::Detail, .Stock = &SAlarm};
const TReportConsts Twhz_kucun{.ClassName = "Twhz_kucun", .FuncId = 7802, .Title = "货品存量汇总表",
                               .Variant = TReportVariant::Statistics, .Columns = Cols7802,
                               .Captions = TCaptionSet::Detail, .Stock = &SSummary};
const TReportConsts Tw_yjbb{.ClassName = "Tw_yjbb", .FuncId = 7803, .Title = "货品月结报表",
                            .Variant = TReportVariant::Statistics, .Columns = Cols7803,
                            .Captions = TCaptionSet::Detail, .Stock = &SMonthEnd};
const TReportConsts Tw_kc_hzb{.ClassName = "Tw_kc_hzb", .FuncId = 7801, .Title = "货品现存量明细表",
                              .Variant = TReportVariant::Statistics, .Columns = Cols7801,
                              .Captions = TCaptionSet::Detail, .Stock = &SOnHand};
const TReportConsts TwmsPanDianPrint{.ClassName = "TwmsPanDianPrint", .FuncId = 300601, .Title = "盘点卡打印",
                                     .Variant = TReportVariant::Statistics, .Columns = Cols300601,
                                     .Captions = TCaptionSet::Statistics, .Stock = &SCard};

const TReportConsts *const StockMembers[] = {&Twkccx, &Tw_kc_hzb, &Twhz_kucun, &Tw_yjbb, &Twkcbj, &TwmsPanDianPrint};

// A result that rows can leave without any write to the database (the
// month-end report's and the stocktake card's tidy buttons).
class TLocalResult : public TADOQuery {
public:
    using TADOQuery::TADOQuery;
    // Row numbers above the removed one move down by one, so callers that remove several rows go
    // from the highest to the lowest.
    void RemoveLocalRow(int row) { removeRowRaw(row); }
};

// The price class of the run, per report.
QHash<QString, int> &priceClasses()
{
    // Lives as long as the process, so a class can outlast its window. 0 means no class chosen,
    // which is also what a lookup of an absent name gives.
    static QHash<QString, int> h;
    return h;
}

// Turns an empty box into "no value", so that the statement builder is not handed an empty name as
// a condition.
std::optional<QString> given(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Shared by the summary and the month-end report; a column added here appears in both statements.
const QStringList MonthEndColumns{u"bm"_s, u"bm2"_s, u"leibie"_s, u"mcxh"_s, u"gg"_s, u"dw"_s};

} // namespace

std::span<const TReportConsts *const> StockReportMembers()
{
    return StockMembers;
}

// ============================================================== statements

TStockFormulaArgs StockReportArgs(TStockReportKind kind, const TStockConditions &c)
{
    // Each case sets what differs from the struct's defaults. Category applies to every kind,
    // while the warehouse is passed on for the stocktake card alone, although Conditions reads it
    // for all.
    TStockFormulaArgs s;
    s.Category = given(c.Category);
    switch (kind) {
    case K::Query:
        s.GoodsColumns = {u"bm"_s, u"bm2"_s, u"leibie"_s, u"mcxh"_s, u"gg"_s, u"dw"_s, u"bz"_s, u"startnu"_s};
        s.Bound = TStockDateBound::CutOff;
        s.CutOff = c.CutOff;
        s.InAs.clear();
        s.OutAs.clear();
        break;
    case K::Alarm:
        s.GoodsColumns = {u"bm"_s, u"bm2"_s, u"leibie"_s, u"DepotUp as depotup"_s, u"DepotDown as depotdown"_s,
                          u"dw"_s, u"mcxh"_s, u"gg"_s, u"bz"_s};
        s.Alarm = true;
        s.Opening = TEmptyOpening::Zero;   // an empty opening never hides a goods from the alarm
        s.InAs.clear();
        s.OutAs.clear();
        break;
    case K::Summary:
        s.GoodsColumns = MonthEndColumns;
        s.Bound = TStockDateBound::Period;
        s.From = c.From;
        s.To = c.To;
        // The summary gets its closing figures from the statement itself, under the aliases set
        // below. The month-end report computes them afterwards in recalcClosing.
        s.OpeningBeforePeriod = true;
        s.Opening = TEmptyOpening::Zero;
        s.PriceClass = c.PriceClass;
        s.OpeningAs = u"startnu"_s;
        s.OpeningAmountAs = u"qjjine"_s;
        s.InAmountAs = u"bqshr_jine"_s;
        s.OutAmountAs = u"bqfch_jine"_s;
        s.OnHandAs = u"qmjc_shl"_s;
        s.OnHandAmountAs = u"qmjc_jine"_s;
        break;
    case K::MonthEnd: {
        s.GoodsColumns = MonthEndColumns;
        s.Bound = TStockDateBound::Period;
        s.From = c.From;
        s.To = c.To;
        s.Opening = TEmptyOpening::Zero;
        s.PriceClass = c.PriceClass;
        // The stored carry-over quantity starts the opening; its amount at the goods price.
        const QString price = u"COALESCE(a."_s + GoodsPriceColumn(c.PriceClass) + u",0)"_s;
        // An empty syjc counts as 0; a carry-over of 12 at a price of 5 gives syjc_je 60. The two
        // zero columns exist so that the result has fields for recalcClosing to write to. The
        // prefix "a." ties these expressions to the table alias used by the statement builder.
        s.ExtraColumns = {u"COALESCE(a.syjc,0) as syjc_shl"_s, u"COALESCE(a.syjc,0)*"_s + price + u" as syjc_je"_s,
                          u"0 as qmjc_shl"_s, u"0 as qmjc_je"_s};
        s.InAmountAs = u"bqshr_jine"_s;
        s.OutAmountAs = u"bqfch_jine"_s;
        // The closing quantity already comes as qmjc_shl from the extra columns, so the formula's
        // own on-hand alias is emptied.
        s.OnHandAs.clear();
        break;
    }
    case K::OnHandList:
        s.GoodsColumns = {u"bm"_s,        u"bm2"_s,          u"mcxh"_s,    u"gg"_s,        u"dw"_s,
                          u"bz"_s,        u"startnu"_s,      u"price"_s,   u"leibie"_s,    u"dtime"_s,
                          u"user_name_bh"_s, u"DepotUp as depotup"_s, u"DepotDown as depotdown"_s,
                          u"InPrice as inprice"_s, u"OutPrice as outprice"_s};
        // Takes the stock up to one date, as the query does, but leaves the in and out aliases at
        // their defaults because this list shows both movements.
        s.Bound = TStockDateBound::CutOff;
        s.CutOff = c.CutOff;
        break;
    case K::StocktakeCard:
        s.Formula = TStockFormula::Wide;
        // Counting loans is a choice the user makes in CheckBox1, which exists on the card alone;
        // for the other kinds the condition is false and is not read.
        s.CountLoans = c.CountLoans;
        s.GoodsColumns = {u"bm"_s, u"bm2"_s, u"mcxh"_s, u"gg"_s, u"dw"_s, u"ck"_s, u"bz"_s, u"leibie"_s};
        s.Warehouse = given(c.Warehouse);
        s.Bound = TStockDateBound::Period;
        s.From = c.From;
        s.To = c.To;
        s.OpeningBeforePeriod = true;   // the book quantity is the stock at the end of the period
        s.ExtraColumns = {u"'' as pdshl"_s};
        break;
    }
    return s;
}

TStockFormulaArgs MonthEndOpeningArgs(const TStockConditions &c)
{
    TStockFormulaArgs s;
    s.Category = given(c.Category);
    s.GoodsColumns = {u"bm"_s};
    s.Bound = TStockDateBound::CutOff;
    // A period that begins on 1 March takes the stock at the end of February.
    s.CutOff = c.From.addDays(-1);
    s.Opening = TEmptyOpening::Zero;
    s.PriceClass = c.PriceClass;
    s.InAs.clear();
    s.OutAs.clear();
    // The aliases are the names of the opening fields in the month-end result, and BitBtn6Click
    // finds the values by them. The other figures are switched off because just these two are
    // copied.
    s.OnHandAs = u"syjc_shl"_s;
    s.OpeningAmountAs.clear();
    s.OnHandAmountAs = u"syjc_je"_s;
    return s;
}

// ============================================================== the window

TStockReportWindow::TStockReportWindow(const TReportConsts &consts, QWidget *parent) : TReportWindow(consts, parent)
{
    // The panel comes first, since it changes the controls made by the base window. The dataset
    // may still hold the rows of an earlier window, and binding it shows them at once.
    buildStockPanel();
    if (TDataSet *ds = ResultSet()) {
        ds->SetReadOnly(true);
        DBGridEh1->SetDataSet(ds);
    }
}

TStockReportWindow::~TStockReportWindow()
{
    // Counterpart of the registration in FormShow. Without it the picker would keep a pointer to a
    // destroyed window.
    if (Stock().PickCode)
        GoodsPick::Unregister(Stock().PickCode, this);
    // Resets the summary's class only. The month-end class stays in the map, and the next window
    // takes its amount titles from it.
    if (Stock().Kind == K::Summary)
        priceClasses()[QLatin1String(Consts().ClassName)] = 0;
    // The summary and the month-end report start again from an empty grid.
    if (Stock().Kind == K::Summary || Stock().Kind == K::MonthEnd)
        if (TDataSet *ds = ResultSet())
            ds->Close();
}

TDataSet *TStockReportWindow::ResultSet() const
{
    // "QView" + function ID, or the month-end report's own Q7803: it outlives
    // the window, so a reopened window shows the last result.
    if (!fm_data)
        return nullptr;
    const QString name = Stock().Kind == K::MonthEnd ? u"Q7803"_s : u"QView"_s + Consts().FuncIdText();
    // The name is the key: windows of the same report find the same dataset, so closing or tidying
    // it in one affects the other. The data module owns it, and no window may delete it.
    if (auto *q = fm_data->findChild<TLocalResult *>(name, Qt::FindDirectChildrenOnly))
        return q;
    auto *q = new TLocalResult(&fm_data->ADOMain, fm_data);
    q->setObjectName(name);
    return q;
}

int TStockReportWindow::PriceClass() const
{
    return priceClasses().value(QLatin1String(Consts().ClassName));
}

void TStockReportWindow::buildStockPanel()
{
    const K kind = Stock().Kind;
    QWidget *panel = BitBtn1->parentWidget();
    // The partner filter is not used: the category box takes its place.
    for (QWidget *w : {static_cast<QWidget *>(Label3), static_cast<QWidget *>(Edit1),
                       static_cast<QWidget *>(BitBtn4)})
        w->setVisible(false);
    CheckBoxShenHe->setVisible(false);

    const bool cutOff = kind == K::Query || kind == K::OnHandList;
    const bool period = kind == K::Summary || kind == K::MonthEnd || kind == K::StocktakeCard;
    LabelTime->setText(cutOff ? u"截止日期"_s : kind == K::MonthEnd ? u"本月收入\\发出时间"_s : u"时间"_s);
    LabelTime->setVisible(cutOff || period);
    DateTimePicker1->setVisible(cutOff || period);
    LabelTo->setVisible(period);
    DateTimePicker2->setVisible(period);

    // Starts at the hidden partner label, so the new controls stand where the partner filter was.
    // The counter moves on with each insertion and keeps them in the order of the calls.
    int at = TopRow1->indexOf(Label3);
    auto insert = [&](QWidget *w) { TopRow1->insertWidget(at++, w); };

    // Made for every kind and hidden except on the card, because Conditions and the saving of the
    // configuration read it without a check.
    ComboBox1 = new QComboBox(panel);
    ComboBox1->setObjectName(u"ComboBox1"_s);
    ComboBox1->setEditable(true);
    ComboBox1->setMinimumWidth(100);
    auto *whLabel = new QLabel(kind == K::StocktakeCard ? u"盘点仓库"_s : u"查看仓库"_s, panel);
    insert(whLabel);
    insert(ComboBox1);
    whLabel->setVisible(kind == K::StocktakeCard);
    ComboBox1->setVisible(kind == K::StocktakeCard);

    ComboBox2 = new QComboBox(panel);
    ComboBox2->setObjectName(u"ComboBox2"_s);
    ComboBox2->setEditable(true);
    ComboBox2->setMinimumWidth(110);
    insert(new QLabel(kind == K::StocktakeCard ? u"中分类"_s : u"货品类别"_s, panel));
    insert(ComboBox2);

    // The goods code that the goods picker delivers: kept, never shown.
    EditGoods = new QLineEdit(panel);
    EditGoods->setObjectName(u"EditGoods"_s);
    EditGoods->setVisible(false);
    insert(EditGoods);

    // The price classes and the month-end's opening controls take the second row.
    auto *row2 = static_cast<QHBoxLayout *>(panel->layout()->itemAt(1)->layout());
    // row2 is found by position, as the second item of the panel's layout, so the base window must
    // keep its rows in that order. Counting from 0 places the new controls before anything the row
    // already holds.
    int at2 = 0;
    auto insert2 = [&](QWidget *w) { row2->insertWidget(at2++, w); };
    if (kind == K::Summary || kind == K::MonthEnd) {
        int n = 0;
        for (QCheckBox **box : {&Check1, &Check2, &Check3}) {
            ++n;
            *box = new QCheckBox(u"金额"_s + QString::number(n), panel);
            (*box)->setObjectName(u"Check"_s + QString::number(n));
            insert2(*box);
            // n is captured by value, so the boxes report 1, 2 and 3. The clicked signal comes
            // from the user alone; setChecked in ClassBoxClick and FormShow does not raise it, so
            // clearing the other boxes causes no further calls.
            connect(*box, &QCheckBox::clicked, this, [this, n](bool on) { ClassBoxClick(n, on); });
        }
    }
    if (kind == K::StocktakeCard) {
        CheckBox1 = new QCheckBox(u"含借出\\还入否"_s, panel);
        CheckBox1->setObjectName(u"CheckBox1"_s);
        insert2(CheckBox1);
        // Reacts to a choice by the user. FormShow sets the text in code, which raises no such
        // signal, and therefore loads the categories itself.
        connect(ComboBox1, &QComboBox::textActivated, this, [this] { ComboBox1Change(); });
    }
    if (kind == K::MonthEnd) {
        // The spacing takes up an index of its own, so the counter has to move on here too.
        row2->insertSpacing(at2++, 16);
        insert2(new QLabel(u"截止日期"_s, panel));
        DateCutOff = new TDateBox(panel);
        DateBox::MarkRange(DateCutOff);
        DateCutOff->setObjectName(u"DateTimePicker3"_s);
        DateCutOff->setDisplayFormat(u"yyyy/MM/dd"_s);
        // Display only: FormShow sets it to today and BitBtn6Click to the day before the period.
        // No condition is read from it.
        DateCutOff->setReadOnly(true);
        DateCutOff->setEnabled(false);
        insert2(DateCutOff);
        BitBtn6 = new QPushButton(u"计算上月结存"_s, panel);
        BitBtn6->setObjectName(u"BitBtn6"_s);
        insert2(BitBtn6);
        connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    }
    if (kind == K::MonthEnd || kind == K::StocktakeCard) {
        BitBtn8 = new QPushButton(kind == K::MonthEnd ? u"只要本月收入\\发出数据"_s : u"数据整理本月有动过数据"_s, panel);
        BitBtn8->setObjectName(u"BitBtn8"_s);
        insert2(BitBtn8);
        connect(BitBtn8, &QPushButton::clicked, this, &TStockReportWindow::BitBtn8Click);
    }

    // Has to follow all the insertions above, since it finds the controls by their places in the
    // two rows.
    if (kind == K::MonthEnd)
        groupMonthEndConditions(row2);

    // Captions of the older stock reports.
    BitBtn2->setText(u"打  印 &P"_s);
    BitBtn3->setText(u"退  出 &Q"_s);
    if (kind == K::StocktakeCard) {
        BitBtn5->setText(u"导出资料"_s);
        NPrA->setText(u"&A 打印预览(有预览) "_s);
        NPrB->setVisible(false);
        NPrC->setText(u"&B 直接打印(无预览)"_s);
        NPrD->setText(u"&C 网格打印(全部网格数据)"_s);
        NPrE->setText(u"&D 打印报表设计"_s);
    } else {
        BitBtn5->setText(u"导出Excel"_s);
        NPrA->setText(u"&A 打印预览 "_s);
        NPrB->setText(u"&B 打印预览(不打印单价)"_s);
    }
    StatusPanel0->setText(kind == K::Query || kind == K::Summary ? u"查询时间(毫秒)："_s : QString());
    StatusPanel0->setStyleSheet(QString());
    StatusPanel0->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StatusPanel0->setVisible(kind == K::Query || kind == K::Summary);
    StatusPanel1->setVisible(kind == K::Query || kind == K::Summary);
    // No title filter row here, so no item that switches it on; the card has no custom filter either.
    if (kind == K::OnHandList || kind == K::StocktakeCard)
        PopupMenu1->NGridDataFilter->setVisible(false);
    if (kind == K::StocktakeCard) {
        PopupMenu1->NGridFilter->setVisible(false);
        DBGridEh1->SetOption(goSortLocal, false);
        // 删除 takes rows out of the loaded card only, like the tidy button.
        DBGridEh1->SetAllowedActions(geaCopy | geaSelectAll | geaDelete);
        DBGridEh1->SetDeleteRowsHandler([this](const QVector<int> &sourceRows) {
            auto *ds = static_cast<TLocalResult *>(ResultSet());
            QVector<int> rows = sourceRows;
            // Highest row first: with rows 2 and 5, removing 2 first would turn 5 into 4 and the
            // wrong row would go.
            std::sort(rows.begin(), rows.end(), std::greater<int>());
            for (int r : rows)
                if (r >= 0 && r < ds->RecordCount())
                    ds->RemoveLocalRow(r);
            return true;
        });
    }
}

// The month-end's conditions in two groups: "基本条件" (period, category,
// classes) and "汇算条件" (the cut-off over the two working buttons); the
// buttons 显示数据 to 退出 stay outside, two by two. Each part two rows high,
// so that the header keeps within a 1024×600 desktop.
void TStockReportWindow::groupMonthEndConditions(QHBoxLayout *row2)
{
    QWidget *panel = BitBtn1->parentWidget();
    // Takes the widgets from first up to but not including end. They are collected before any is
    // removed, because a removal shifts the indexes. Spacings have no widget and stay in the old
    // row.
    auto take = [](QLayout *from, int first, int end) {
        QList<QWidget *> widgets;
        for (int i = first; i < end; ++i)
            if (QWidget *w = from->itemAt(i)->widget())
                widgets << w;
        for (QWidget *w : std::as_const(widgets))
            from->removeWidget(w);
        return widgets;
    };
    auto *basic = new QGroupBox(u"基本条件"_s, panel);
    basic->setObjectName(u"GroupBox1"_s);
    auto *basicRows = new QVBoxLayout(basic);
    basicRows->setContentsMargins(6, 2, 6, 2);
    auto *basicTop = new QHBoxLayout;
    auto *basicClasses = new QHBoxLayout;
    // Moves everything before BitBtn1, the hidden partner controls included, so whatever is to
    // land in this group must stand before that button.
    for (QWidget *w : take(TopRow1, 0, TopRow1->indexOf(BitBtn1)))
        basicTop->addWidget(w);
    // With three class boxes at 0 to 2 and the spacing at 3, the caption is at 4 and the date at
    // 5, so cutOffAt is 4. The caption must stay directly before the date.
    const int cutOffAt = row2->indexOf(DateCutOff) - 1;   // its caption
    // The tail is taken before the head. The other way round, removing the class boxes would shift
    // the rest and make cutOffAt wrong.
    const QList<QWidget *> totals = take(row2, cutOffAt, row2->indexOf(BitBtn8) + 1);
    for (QWidget *w : take(row2, 0, cutOffAt))
        basicClasses->addWidget(w);
    basicClasses->addStretch(1);
    basicRows->addLayout(basicTop);
    basicRows->addLayout(basicClasses);

    auto *sums = new QGroupBox(u"汇算条件"_s, panel);
    sums->setObjectName(u"GroupBox2"_s);
    auto *sumRows = new QVBoxLayout(sums);
    sumRows->setContentsMargins(6, 2, 6, 2);
    auto *cutOff = new QHBoxLayout;
    auto *work = new QHBoxLayout;
    for (QWidget *w : totals)
        (w == BitBtn6 || w == BitBtn8 ? work : cutOff)->addWidget(w);
    cutOff->addStretch(1);
    sumRows->addLayout(cutOff);
    sumRows->addLayout(work);

    auto *buttons = new QGridLayout;
    buttons->setSpacing(4);
    const QList<QPushButton *> outside{BitBtn1, BitBtn5, BitBtn2, BitBtn3};
    // Fills the grid row by row: 0 and 1 go to the first row, 2 and 3 to the second, so BitBtn3
    // with i = 3 lands at row 1, column 1.
    for (int i = 0; i < outside.size(); ++i) {
        TopRow1->removeWidget(outside[i]);
        buttons->addWidget(outside[i], i / 2, i % 2);
    }
    TopRow1->insertWidget(0, basic);
    TopRow1->insertWidget(1, sums);
    TopRow1->insertLayout(2, buttons);
}

void TStockReportWindow::fillCategories(const QString &warehouse, bool byWarehouse)
{
    // The old list goes even when nothing can be loaded, so categories of another warehouse do not
    // linger. A database error is logged and leaves the box with the rows read so far, and the
    // user can still type a category.
    ComboBox2->clear();
    if (!fm_data)
        return;
    try {
        const TResultSet rs = byWarehouse
            ? TADOQuery::Fetch(fm_data->ADOMain, u"select leibie from wwl_leibie where ck = :ck order by leibid"_s,
                               {{u"ck"_s, warehouse}})
            : TADOQuery::Fetch(fm_data->ADOMain, u"select leibie from wwl_leibie order by leibid"_s, {});
        for (const TRow &r : rs.rows)
            ComboBox2->addItem(r.value(0).toString());
    } catch (const TDbError &e) {
        qWarning("categories: %s", qPrintable(e.Message()));
    }
    // Adding the first item to an empty box selects it. Clearing the selection and the text brings
    // back "no category", which a run treats as all.
    ComboBox2->setCurrentIndex(-1);
    ComboBox2->setEditText(QString());
}

void TStockReportWindow::FormShow()
{
    // The base runs first because the lines below replace some of what it sets up.
    TReportWindow::FormShow();
    const K kind = Stock().Kind;
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    DateTimePicker1->setDate(kind == K::Query || kind == K::OnHandList ? today : first);
    // First of next month minus one day: from 1 April it goes to 1 May and back to 30 April,
    // whatever the length of the month.
    DateTimePicker2->setDate(first.addMonths(1).addDays(-1));
    if (DateCutOff)
        DateCutOff->setDate(today);
    if (BitBtn6)
        BitBtn6->setEnabled(false);
    if (BitBtn8)
        BitBtn8->setEnabled(false);
    if (kind == K::Summary || kind == K::MonthEnd)
        setResultReady(false);   // export and print wait for 显示数据 in this window
    CheckBoxFilter->setChecked(false);   // the stock reports have no title filter row
    CheckBoxFilter->setVisible(false);
    if (kind == K::StocktakeCard) {
        // Export comes back with the last result; tidy and print wait for 显示数据.
        BitBtn2->setEnabled(false);
        ComboBox1->clear();
        try {
            for (const TRow &r : TADOQuery::Fetch(fm_data->ADOMain, u"select ck from wwl_ck order by ckid"_s, {}).rows)
                ComboBox1->addItem(r.value(0).toString());
        } catch (const TDbError &e) {
            qWarning("warehouses: %s", qPrintable(e.Message()));
        }
        QString wh, cat, unused;
        // Brings back the warehouse and category that the last successful run saved. Without a
        // saved warehouse the first of the list is taken.
        ReadBaoBiaoConfig(wh, cat, unused, QLatin1String(Stock().IniSection));
        if (wh.isEmpty() && ComboBox1->count() > 0)
            wh = ComboBox1->itemText(0);
        ComboBox1->setEditText(wh);
        if (!wh.trimmed().isEmpty() || !cat.isEmpty())
            fillCategories(wh.trimmed(), true);
        // Must come after fillCategories, which blanks the text of the box.
        ComboBox2->setEditText(cat);
    } else {
        fillCategories(QString(), false);
    }
    if (kind == K::Summary || kind == K::MonthEnd) {
        for (QCheckBox *b : {Check1, Check2, Check3})
            b->setChecked(false);
        if (kind == K::Summary)
            priceClasses()[QLatin1String(Consts().ClassName)] = 0;
        // For the summary the class is 0 by now and the titles are plain. The month-end report may
        // still have a class from an earlier window, so its titles can carry a number while all
        // boxes are clear; a run still asks for a box.
        retitleAmounts(PriceClass());
    }
    if (kind == K::OnHandList) {
        // Prices only for those who may see them.
        for (const char *f : {"inprice", "outprice", "price"})
            if (const int col = DBGridEh1->ColumnByField(QLatin1String(f)); col >= 0)
                DBGridEh1->SetColumnWithheld(col, RightRefuses(Rights().JJ));
    }
    // Done last, when the controls are filled; the destructor undoes it under the same code.
    if (Stock().PickCode)
        GoodsPick::Register(Stock().PickCode, this);
}

TStockConditions TStockReportWindow::Conditions() const
{
    TStockConditions c;
    // The first date box serves both as the cut-off and as the start of the period.
    // StockReportArgs uses the one that fits the kind.
    c.CutOff = DateTimePicker1->date();
    c.From = DateTimePicker1->date();
    c.To = DateTimePicker2->date();
    c.Category = ComboBox2->currentText().trimmed();
    c.Warehouse = ComboBox1->currentText().trimmed();
    // Comes from the shared map, not from the check boxes, so it can be set while no box is
    // ticked; BitBtn1Click tests the boxes separately.
    c.PriceClass = PriceClass();
    c.CountLoans = CheckBox1 && CheckBox1->isChecked();
    return c;
}

void TStockReportWindow::ClassBoxClick(int priceClass, bool checked)
{
    // A box chosen: the class of the run; the others are cleared. The result
    // of another class is closed: 显示数据 shows the new class's figures.
    if (TDataSet *ds = ResultSet())
        ds->Close();
    // Also stored when the click cleared the box. The map then holds a class although no box is
    // ticked, and BitBtn1Click refuses to run until one is.
    priceClasses()[QLatin1String(Consts().ClassName)] = priceClass;
    retitleAmounts(priceClass);
    // With class 2, boxes 1 and 3 are cleared and box 2 keeps the state the click gave it.
    int n = 0;
    for (QCheckBox *b : {Check1, Check2, Check3})
        if (++n != priceClass)
            b->setChecked(false);
    Q_UNUSED(checked);
}

void TStockReportWindow::retitleAmounts(int priceClass)
{
    // Class 2 turns "期初结存|金额" into "期初结存|金额2", and 0 gives the plain title back. The title is
    // built from the constants each time, so numbers do not pile up. col counts all columns, not
    // just the amounts, because the grid is addressed by position.
    const QString suffix = priceClass ? QString::number(priceClass) : QString();
    int col = 0;
    for (const TReportColumn &c : Consts().Columns) {
        if (c.Role == TColRole::Amount)
            DBGridEh1->SetColumnTitle(col, QString::fromUtf8(c.Title) + suffix);
        ++col;
    }
}

void TStockReportWindow::ComboBox1Change()
{
    // Reloading also blanks the chosen category, since it may not exist in the new warehouse.
    fillCategories(ComboBox1->currentText().trimmed(), true);
}

void TStockReportWindow::ReceiveGoodsCode(const QString &bm)
{
    // The code does not narrow the report: Conditions does not read it. It is written to the
    // configuration after a run.
    EditGoods->setText(bm);
}

void TStockReportWindow::runStatement(const TStockFormulaArgs &args)
{
    auto *q = static_cast<TADOQuery *>(ResultSet());
    if (!q)
        throw TDbError(u"没有数据模块"_s);
    // The statement is built for the connection's kind of database before the old result is
    // closed. Errors go up as TDbError to BitBtn1Click, which tells the user.
    const TStockStatement st = BuildStockStatement(args, q->Connection()->Kind());
    q->Close();
    q->Open(st.Sql, st.Params);
}

bool TStockReportWindow::BitBtn1Click()
{
    const K kind = Stock().Kind;
    const TStockConditions c = Conditions();
    TReportViewState &st = State();
    // Tests the boxes and not PriceClass, because the shared map may still hold a class from
    // before.
    if ((kind == K::Summary || kind == K::MonthEnd) && !(Check1->isChecked() || Check2->isChecked()
                                                         || Check3->isChecked())) {
        Shell::Message(this, NoPriceClassText, u"提示"_s, QMessageBox::Information);
        return false;
    }
    if ((kind == K::Summary || kind == K::MonthEnd || kind == K::StocktakeCard) && c.From > c.To) {
        Shell::Message(this, ReversedPeriodText, u"提示"_s, QMessageBox::Information);
        DateTimePicker1->setFocus();
        return false;
    }
    // The period and category of the run are stored here so that a printout names them even if the
    // boxes are changed afterwards; printVariables reads them back.
    st.ShownOnce = true;
    st.DateFrom = c.From.toString(u"yyyy-MM-dd"_s);
    st.DateTo = c.To.toString(u"yyyy-MM-dd"_s);
    st.PartyText = c.Category.isEmpty() ? u"全部"_s : c.Category;
    // The card: a category without a warehouse runs nothing; the last result stays.
    const bool run = !(kind == K::StocktakeCard && c.Warehouse.isEmpty() && !c.Category.isEmpty());
    // A skipped card still reaches the end of the method, so its last result can be printed and
    // exported, but the method returns false.
    if (run) {
        const TStockFormulaArgs args = StockReportArgs(kind, c);
        // Measures the column check and the building of the statement as well as the query.
        QElapsedTimer clock;
        clock.start();
        try {
            TWaitMessage wait(ReportWaitText);
            QStringList needed;
            // Keeps the source name before an alias: "DepotUp as depotup" becomes "DepotUp", which
            // is the name the table has to contain.
            for (const QString &col : args.GoodsColumns)
                needed << col.section(u' ', 0, 0);
            // The month-end statement reads syjc inside an expression in ExtraColumns, so the loop
            // above does not find it.
            if (kind == K::MonthEnd)
                needed << u"syjc"_s;
            if (const QString missing = MissingGoodsColumns(fm_data->ADOMain, needed); !missing.isEmpty()) {
                // Closes the old result so that earlier figures do not stand under the new
                // conditions.
                if (TDataSet *ds = ResultSet())
                    ds->Close();
                Shell::Message(this, missing, u"系统提示"_s, QMessageBox::Critical);
                return false;
            }
            runStatement(args);
        } catch (const TDbError &e) {
            qWarning("report %d: %s", Consts().FuncId, qPrintable(e.Message()));
            Shell::Message(this, Answer::FailureText(e, ReportFailedText), u"系统提示"_s, QMessageBox::Critical);
            return false;
        }
        if (kind == K::MonthEnd)
            recalcClosing();
        // The stock query and summary say how long the query took.
        if (kind == K::Query || kind == K::Summary)
            StatusPanel1->setText(QString::number(clock.elapsed()));
        // Reached only after a run without errors, so a failed one does not replace the remembered
        // conditions. The card saves an empty goods code because it has no picker.
        WriteBaoBiaoConfig(ComboBox1->currentText(), ComboBox2->currentText(),
                           kind == K::StocktakeCard ? QString() : EditGoods->text(),
                           QLatin1String(Stock().IniSection));
    }
    // Opens export and print, which FormShow had locked for the summary and the month-end report.
    // The early returns above skip this, leaving the buttons as they were.
    setResultReady(true);
    CheckBoxFilter->setVisible(false);
    if (BitBtn6)
        BitBtn6->setEnabled(true);
    if (BitBtn8)
        BitBtn8->setEnabled(true);
    return run;
}

void TStockReportWindow::recalcClosing()
{
    TDataSet *ds = ResultSet();
    if (!ds || !ds->Active())
        return;
    // Closing is opening plus in minus out: 10 + 5 - 3 gives 12, and the amounts follow the same
    // rule. It starts from the opening fields and not from the old closing, so it can be repeated
    // without adding up twice.
    for (int r = 0; r < ds->RecordCount(); ++r) {
        const double in = TypedNumber::OfStored(ds->Value(r, u"bqshr_shl"_s)), out = TypedNumber::OfStored(ds->Value(r, u"bqfch_shl"_s));
        const double inJe = TypedNumber::OfStored(ds->Value(r, u"bqshr_jine"_s)), outJe = TypedNumber::OfStored(ds->Value(r, u"bqfch_jine"_s));
        ds->SetValue(r, u"qmjc_shl"_s, TypedNumber::OfStored(ds->Value(r, u"syjc_shl"_s)) + in - out);
        ds->SetValue(r, u"qmjc_je"_s, TypedNumber::OfStored(ds->Value(r, u"syjc_je"_s)) + inJe - outJe);
    }
}

bool TStockReportWindow::BitBtn6Click()
{
    // The opening of every row: the stock at the end of the day before the
    // period, with its amount, in one statement for the whole result.
    TDataSet *ds = ResultSet();
    TStockConditions c = Conditions();
    // Shows the day the opening is taken from; the statement computes the same day itself in
    // MonthEndOpeningArgs.
    if (DateCutOff)
        DateCutOff->setDate(c.From.addDays(-1));
    if (!ds || !ds->Active() || c.PriceClass == 0) {
        Shell::Message(this, u"请先按\"显示数据\"。"_s, u"提示"_s, QMessageBox::Information);
        return false;
    }
    try {
        TWaitMessage wait(u"正在统计数据，请等候..."_s);
        // Uses the conditions as they stand now, not those of the last run. If the category was
        // changed in between, goods outside the new one are not found and get an opening of 0.
        const TStockStatement st = BuildStockStatement(MonthEndOpeningArgs(c), fm_data->ADOMain.Kind());
        const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, st.Sql, st.Params);
        const int bm = rs.fields.indexOf(u"bm"_s), q = rs.fields.indexOf(u"syjc_shl"_s),
                  je = rs.fields.indexOf(u"syjc_je"_s);
        // Indexed by goods code so that each loaded row needs one lookup instead of a query of its
        // own. Should a code occur twice, the later row counts.
        QHash<QString, QPair<QVariant, QVariant>> opening;
        for (const TRow &r : rs.rows)
            opening.insert(r.at(bm).toString(), {r.at(q), r.at(je)});
        for (int r = 0; r < ds->RecordCount(); ++r) {
            const auto it = opening.constFind(ds->Value(r, u"bm"_s).toString().trimmed());
            // Goods that the opening statement does not return get 0, which also overwrites the
            // carry-over loaded from syjc.
            ds->SetValue(r, u"syjc_shl"_s, it == opening.cend() ? QVariant(0) : it->first);
            ds->SetValue(r, u"syjc_je"_s, it == opening.cend() ? QVariant(0) : it->second);
        }
    } catch (const TDbError &e) {
        qWarning("report %d: %s", Consts().FuncId, qPrintable(e.Message()));
        Shell::Message(this, Answer::FailureText(e, ReportFailedText), u"系统提示"_s, QMessageBox::Critical);
        return false;
    }
    // The closing columns still rest on the old opening until this runs.
    recalcClosing();
    return true;
}

void TStockReportWindow::BitBtn8Click()
{
    // Keeps the goods that moved: rows with nothing in and nothing out leave
    // the loaded result only.
    auto *ds = static_cast<TLocalResult *>(ResultSet());
    if (!ds || !ds->Active())
        return;
    TWaitMessage wait(u"正在整理数据，请等候..."_s);
    // Runs backwards because a removal shifts just the rows behind it, and those have been
    // visited. A row with 5 in and 5 out stays: both figures must be zero, not their difference.
    for (int r = ds->RecordCount() - 1; r >= 0; --r)
        if (TypedNumber::OfStored(ds->Value(r, u"bqshr_shl"_s)) == 0 && TypedNumber::OfStored(ds->Value(r, u"bqfch_shl"_s)) == 0)
            ds->RemoveLocalRow(r);
}

QString TStockReportWindow::RouteRefusal(TPrintRoute route) const
{
    // For reports with the flag set, the priced route is judged by the right for the unpriced one.
    // Other routes and reports keep the base rule.
    if (route == TPrintRoute::Priced && Stock().PricedPrintFree)
        return PrintRouteRefusal(TPrintRoute::Unpriced, Rights());
    return TReportWindow::RouteRefusal(route);
}

QString TStockReportWindow::RouteTemplate(TPrintRoute route) const
{
    // The stocktake card prints every route on its one template.
    if (Stock().Kind == K::StocktakeCard)
        return PricedTemplateName(Consts().FuncId);
    return TReportWindow::RouteTemplate(route);
}

QStringList TStockReportWindow::printVariables() const
{
    const K kind = Stock().Kind;
    const TReportViewState &st = State();
    QString period;
    // The templates put their own caption before it ("截止日期：", "期间：").
    if (kind == K::Query || kind == K::OnHandList)
        period = GridFormat::ShownDateText(st.DateFrom);
    else if (kind != K::Alarm)
        period = GridFormat::ShownDateText(st.DateFrom) + u" 至 "_s + GridFormat::ShownDateText(st.DateTo);
    QStringList v = TReportWindow::printVariables();
    // Replaces the first entry of the base list, which must therefore be the period. For the
    // alarm, which has no dates, it stays empty. Period and category come from the last run, while
    // the warehouse and price class are read at the time of printing.
    v[0] = u"period="_s + period;
    v << u"category="_s + st.PartyText << u"warehouse="_s + ComboBox1->currentText().trimmed()
      << u"priceclass="_s + (PriceClass() ? u"金额"_s + QString::number(PriceClass()) : QString());
    return v;
}
