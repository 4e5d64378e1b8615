#pragma once
// Stock is never stored: every stock figure is computed from the document
// tables. This is the one place that knows which document kinds move goods,
// with which sign, and how a stock statement is put together; every window
// that shows a stock figure (stock query, alarm, summary, month-end, the
// stock-on-hand list, the stocktake card, the stocktake and the requisition)
// and the year-end carry-over build their statements here.
//
// Two formulas:
//   narrow: purchase receipts (jhd) and return-ins (hairu) in, purchase
//           returns (thd) and lendings (jiechu) out;
//   wide:   every kind that moves goods: receipts, product warehousing (jcd),
//           increase adjustments (dzd) and outsourcing receipts (ruku) in;
//           returns, decrease adjustments (djd) and outsourcing issues (chuku)
//           out; lendings out and return-ins in when the caller counts loans.
//           Plans, inquiries, purchase orders and payments move no goods.
// A document counts from its save until it is voided (COALESCE(zf,'') <> 'Y');
// its audit state plays no part.
//
// Shape: ONE statement per report, whatever the number of goods. The counted
// lines of all kinds are put together (UNION ALL) with their sign (or as in
// and out when the caller shows them), summed per goods code, and
// left-joined to the goods rows, so a goods without
// any line still appears with zero movements. Every outside value (category,
// warehouse, goods code, dates) is a bound parameter; table and column names
// come only from the constants here and from the caller's column list.
//
// Dates: a cut-off day and the last day of a period count whole (compared
// with the day after, exclusive), whatever time of day a stored date carries.

#include "platform/dataset/dialect.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <span>

class TADOConnection;

enum class TStockFormula { Narrow, Wide };
enum class TStockDateBound { None, CutOff, Period };
// An empty opening quantity: kept empty (the stock figure is then empty too)
// or taken as 0.
enum class TEmptyOpening { AsStored, Zero };

struct TStockKind {
    const char *Stem;     // wwl_<stem>_top / wwl_<stem>_main
    const char *Name;     // what the document is
    int NarrowSign;       // +1 in, -1 out, 0 not counted
    int WideSign;
    bool Loan;            // lendings and return-ins: optional in the wide formula
    bool LinePrices;      // the lines carry jj, jj2 and jj3 (amounts by price class)
};
// The thirteen document kinds that carry goods lines with a quantity.
std::span<const TStockKind> StockKinds();
// The sign of a kind under a formula (0 when it does not count).
int StockSign(const TStockKind &kind, TStockFormula formula, bool countLoans);

struct TStockFormulaArgs {
    TStockFormula Formula = TStockFormula::Narrow;
    bool CountLoans = true;              // the narrow formula always counts loans

    // Goods base: the columns of wwl_main selected (as a.<column>), filtered by
    // whatever is given. Alarm keeps only goods with a limit that the on-hand
    // quantity has reached (an upper limit of 0 means no upper limit).
    QStringList GoodsColumns;
    // Further result columns, written by the caller from constants (they may
    // use a.<column> of the goods row).
    QStringList ExtraColumns;
    std::optional<QString> Category;     // leibie
    std::optional<QString> Warehouse;    // ck
    std::optional<QString> Code;         // bm: the lines are narrowed to it as well
    std::optional<QStringList> Codes;    // bm among these (a document's goods): lines narrowed too
    bool Alarm = false;

    TStockDateBound Bound = TStockDateBound::None;
    QDate CutOff;                        // CutOff: documents dated on or before this day
    QDate From, To;                      // Period: both days count whole
    // Period: the opening is the on-hand quantity at the end of the day before
    // From (otherwise the goods record's opening quantity).
    bool OpeningBeforePeriod = false;

    int PriceClass = 0;                  // 1..3: amounts at jj/jj2/jj3 and InPrice/OutPrice/Price; 0 none
    TEmptyOpening Opening = TEmptyOpening::AsStored;

    // Result columns; an empty name leaves the column out.
    QString OnHandAs = QStringLiteral("kushl");       // opening + in - out (to the end of the bound)
    QString InAs = QStringLiteral("bqshr_shl");       // received within the bound
    QString OutAs = QStringLiteral("bqfch_shl");      // given out within the bound
    QString InAmountAs, OutAmountAs;                  // their amounts (PriceClass)
    QString OpeningAs, OpeningAmountAs;               // the opening quantity and amount
    QString OnHandAmountAs;                           // opening amount + in amount - out amount
};

struct TStockStatement {
    QString Sql;
    QVariantMap Params;
};

// The report statement: goods columns, then the result columns the arguments ask for.
// The kind is that of the database the statement runs on: the same figures are
// put together in the shape each one sums fastest.
TStockStatement BuildStockStatement(const TStockFormulaArgs &args, Dialect::Kind kind);
// The movements alone, one row per goods code with lines: bm and netq (in -
// out within the bound); inq and outq when InAs or OutAs is named; with a
// price class netje, and inje and outje when their names are given; with the
// opening before the period preq (and preje). Used inside the report
// statement and by the year-end carry-over.
TStockStatement BuildStockMovements(const TStockFormulaArgs &args, Dialect::Kind kind);
// The goods columns a statement needs and the table lacks, in the system's words
// ("" when none is missing). Columns are compared without regard to case.
QString MissingGoodsColumns(TADOConnection &conn, const QStringList &columns);
// The goods price column of a price class (InPrice, OutPrice, Price); "" for 0.
QString GoodsPriceColumn(int priceClass);
