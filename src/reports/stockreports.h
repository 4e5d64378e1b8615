#pragma once
// The stock reports of the report-window family: stock query (7800), stock
// alarm (7804), stock summary (7802), month-end report (7803), stock-on-hand
// list (7801) and stocktake card (300601). Each is a TReportConsts with a
// TStockReportConsts beside it; TStockReportWindow adds what they share to the
// family's window (category box instead of a partner filter, cut-off date or
// period, price class boxes, the INI record of the conditions, the goods
// picker's receiving code) and computes every figure with the one stock
// formula builder (core/stockformula.h), one grouped statement per run.
//
// Rules:
// - Category, warehouse and goods code are bound values; a category no goods
//   has gives an empty grid.
// - Stock query, stock-on-hand list and stocktake card keep an empty opening
//   quantity empty (the stock figure is then empty); the alarm, the summary and
//   the month-end report take it as 0.
// - The alarm lists goods with a limit reached: on hand at or above a non-zero
//   upper limit, or at or below the lower limit.
// - Summary: the opening is the stock at the end of the day before the period.
// - Month-end: the opening starts as the goods record's syjc (its amount at the
//   goods price of the class) until 计算上月结存 computes the stock at the end of
//   the day before the period, for every row in one statement; the closing
//   columns are always opening + in - out, computed in the result only.
// - Stocktake card: in and out of the period; the book quantity is the stock at
//   the end of the period (every document up to its last day).

#include "core/goodspick.h"
#include "core/stockformula.h"
#include "reports/reportwindow.h"

class QComboBox;
class QGroupBox;

enum class TStockReportKind { Query, Alarm, Summary, MonthEnd, OnHandList, StocktakeCard };

struct TStockReportConsts {
    TStockReportKind Kind;
    const char *IniSection;
    int PickCode = 0;              // the goods picker's receiving code; 0: none
    bool PricedPrintFree = false;  // the priced preview needs no price or amount right
};

// The statement of a stock report for its conditions (tests and the window).
struct TStockConditions {
    QDate CutOff;                  // query, alarm (unused), on-hand list
    QDate From, To;                // summary, month-end, card
    QString Category;              // trimmed; empty: all
    QString Warehouse;             // card: trimmed; empty: all
    int PriceClass = 0;            // summary, month-end
    bool CountLoans = false;       // card
};
TStockFormulaArgs StockReportArgs(TStockReportKind kind, const TStockConditions &c);
// Month-end: the opening of every goods at the end of the day before From.
TStockFormulaArgs MonthEndOpeningSpec(const TStockConditions &c);

inline const QString NoPriceClassText = QStringLiteral("金额类别 不能为空，请选择。");

class TStockReportWindow : public TReportWindow, public TGoodsReceiver {
    Q_OBJECT
public:
    TStockReportWindow(const TReportConsts &consts, QWidget *parent = nullptr);
    ~TStockReportWindow() override;

    const TStockReportConsts &Stock() const { return *Consts().Stock; }
    TStockConditions Conditions() const;
    TDataSet *ResultSet() const override;
    int PriceClass() const;

    // Controls by the names the stock reports have always used.
    QComboBox *ComboBox1 = nullptr;   // warehouse (shown in the stocktake card only)
    QComboBox *ComboBox2 = nullptr;   // category
    QLineEdit *EditGoods = nullptr;   // hidden goods code ("Edit1" of the stock reports)
    QCheckBox *Check1 = nullptr;
    QCheckBox *Check2 = nullptr;
    QCheckBox *Check3 = nullptr;
    QCheckBox *CheckBox1 = nullptr;   // 含借出\还入否 (card)
    QPushButton *BitBtn6 = nullptr;   // 计算上月结存 (month-end)
    QPushButton *BitBtn8 = nullptr;   // 只要本月收入\发出数据 / 数据整理本月有动过数据
    QDateEdit *DateCutOff = nullptr;  // month-end: 截止日期 (read-only)

    void FormShow() override;
    bool BitBtn1Click() override;
    bool BitBtn6Click();
    void BitBtn8Click();
    void ClassBoxClick(int priceClass, bool checked);
    void ComboBox1Change();
    void ReceiveGoodsCode(const QString &bm) override;

protected:
    QString RouteRefusal(TPrintRoute route) const override;
    QString RouteTemplate(TPrintRoute route) const override;
    QStringList printVariables() const override;

private:
    void buildStockPanel();
    void groupMonthEndConditions(QHBoxLayout *row2);
    void fillCategories(const QString &warehouse, bool byWarehouse);
    void retitleAmounts(int priceClass);
    void recalcClosing();
    void runStatement(const TStockFormulaArgs &args);
};
