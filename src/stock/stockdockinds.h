#pragma once
// The direct-database stock documents as data: lending (3003), return-in
// (3004), defect and scrap returns (3005), outsourcing issue (3009) and
// outsourcing receipt (3010); the stocktake (3006) and the increase (3007) and
// decrease (3008) adjustments made from it. The window family (stockdocwindow.h),
// its statements (stockdocstatements.h) and the save (stockdocsave.h) work from
// these descriptors only, so every table and column name they put into a
// statement is one of these constants.

#include "purchasing/transfer/wfind.h"

#include <QString>
#include <span>

// The two shapes of these documents: the registers (department, currency, tax,
// three prices and a discount per line) and the outsourcing notes (warehouse,
// processor, one price and a base-unit factor per line); the stocktake (counter,
// cut-off date, book and counted quantity per line) and the adjustments (a
// stocktake, a reason, one quantity per line).
enum class TStockDocShape { Register, Outsourcing, Stocktake, Adjustment };

// A required header field pair and the message its absence gets.
struct TStockRequired {
    const char *field1;
    const char *field2;    // null: one field
    const char *message;   // shown as it is
};

struct TStockDocConsts {
    const char *ClassName;      // "Twdj_jiechu"
    const char *Title;          // "借出登记"
    int FuncId;                 // 3003
    const char *DetailTable;    // "wwl_jiechu_main"
    const char *MasterTable;    // "wwl_jiechu_top"
    const char *Prefix;         // "JJ"
    const char *NumberLabel;    // " 单据编号"
    const char *DateLabel;      // "借出日期"
    const char *PartyLabel;     // "借出部门"; the notes: "厂商名称"
    int ReceivingCode;          // of the goods picker
    TStockDocShape Shape;
    bool QtyTitleYellow;        // the quantity column's title in yellow
    std::span<const TStockRequired> Required;   // checked at save, in this order
    const TPurchaseFindConsts *Find;            // its find dialog
    const char *Key = "jhbh";                   // the number column: "pddh" for the stocktake
    // Adjustments: +1 takes a stocktake's surpluses, -1 its shortages; the
    // reason offered, and the stocktake header column that records it at audit.
    int AdjustSign = 0;
    const char *Reason = nullptr;               // "盘盈" / "盘亏"
    const char *LinkField = nullptr;            // "dzd" / "djd"

    QString TitleText() const { return QString::fromUtf8(Title); }
    QString KeyText() const { return QString::fromLatin1(Key); }
    QString FuncIdText() const { return QString::number(FuncId); }
    QString NumberLabelText() const { return QString::fromUtf8(NumberLabel); }
    bool IsRegister() const { return Shape == TStockDocShape::Register; }
    bool IsNote() const { return Shape == TStockDocShape::Outsourcing; }
    bool IsStocktake() const { return Shape == TStockDocShape::Stocktake; }
    bool IsAdjustment() const { return Shape == TStockDocShape::Adjustment; }
    // Documents that carry prices and amounts (registers and notes).
    bool IsPriced() const { return IsRegister() || IsNote(); }
};

namespace StockDocs {
extern const TStockDocConsts Jiechu;   // Twdj_jiechu, lending
extern const TStockDocConsts Hairu;    // Twdj_hairu, return-in
extern const TStockDocConsts Cfd;      // Twdj_cfd, defect and scrap returns
extern const TStockDocConsts Chuku;    // Twdj_chuku, outsourcing issue
extern const TStockDocConsts Ruku;     // Twdj_ruku, outsourcing receipt
// All five, in menu order.
std::span<const TStockDocConsts *const> All();

extern const TStockDocConsts Pdzy;     // Tw_pdzy, stocktake
extern const TStockDocConsts Dzd;      // Twdj_dzd, increase adjustment
extern const TStockDocConsts Djd;      // Twdj_djd, decrease adjustment
// The stocktake and its two adjustments.
std::span<const TStockDocConsts *const> Stocktaking();

extern const TPurchaseFindConsts Twfind5, Twfind6, Twfind10, Twfind14, Twfind15;
extern const TPurchaseFindConsts Tw_fd_pd, Twfind12, Twfind13;

inline const QString KeyField = QStringLiteral("jhbh");
// The stocktake's tables, for the adjustments and the goods selection.
inline const QString StocktakeTop = QStringLiteral("wwl_pdzy_top");
inline const QString StocktakeMain = QStringLiteral("wwl_pdzy_main");

// The stored header fields of a shape, as the window and the save know them.
QStringList HeaderFields(TStockDocShape shape);
// Header fields held as numbers (ids and rates): bound as numbers, empty as NULL.
bool IsNumericHeaderField(const QString &field);
// Header fields held as dates (shown in date editors).
bool IsDateHeaderField(const QString &field);
// Line fields held as numbers (typed quantities, prices, amounts).
bool IsNumericLineField(const QString &field);
// The stored line fields of a shape (without jhbh and DNo), amounts included.
QStringList LineFields(TStockDocShape shape);
// The unit prices and the shown amounts of a shape (what the price and amount
// rights hide), and the stored amount each shown amount is written to.
QStringList PriceFields(TStockDocShape shape);
QStringList AmountFields(TStockDocShape shape);
QStringList StoredAmountFields(TStockDocShape shape);
} // namespace StockDocs
