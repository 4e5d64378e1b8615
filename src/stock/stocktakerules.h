#pragma once
// The stocktake's figures and rules, apart from its windows:
//
// Book quantities: the on-hand quantity of every goods code of a stocktake at
// its cut-off date (JSDate), by the wide stock formula (core/stockformula.h),
// lendings and return-ins only when the user counts them. One grouped
// statement answers all codes at once; a failure answers nothing, so no line
// is left half recomputed.
//
// Adjustments: an increase (decrease) adjustment takes the surpluses
// (shortages) of an audited, unvoided stocktake, one adjustment of each kind
// per stocktake (a void one does not count). Auditing it records its number in
// the stocktake's header (dzd / djd) and sets its audit flag in one
// transaction; un-auditing clears both the same way. A stocktake is not
// un-audited while an adjustment made from it exists.
//
// Goods selection: the goods of a warehouse, category or code with their
// receipts and issues within a period (wide formula), for the batch import.

#include "platform/dataset/batch.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/saveresult.h"
#include "stock/stockdockinds.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>

namespace Stocktaking {

// ---------------------------------------------------------------- book quantities

// bm -> on-hand quantity at the end of cutOff (null when the goods record has
// no opening quantity). Codes without a goods record are missing from the
// answer. Throws TDbError when the statement fails.
QHash<QString, QVariant> BookQuantities(const QStringList &codes, const QDate &cutOff, bool countLoans);
// The one read BookQuantities makes, for a save that sends it with its
// transaction's start (TADOConnection::BeginTransReadingAhead).
TBatchStatement BookQuantitiesRead(const QStringList &codes, const QDate &cutOff, bool countLoans);

// ---------------------------------------------------------------- adjustments

// Why an adjustment of this kind cannot be made from the stocktake (empty: it
// can). ownNo: the adjustment asking (it does not count against itself).
QString AdjustmentSourceRefusal(const TStockDocConsts &adjustment, const QString &pddh, const QString &ownNo);
// The reads AdjustmentSourceRefusal makes, to be read ahead likewise.
QList<TBatchStatement> AdjustmentSourceReads(const TStockDocConsts &adjustment, const QString &pddh,
                                             const QString &ownNo);

struct TAdjustmentSource {
    bool found = false;        // the stocktake exists
    QString mark;              // its change mark, read before its lines
    QString pdr, ygid;         // its counter
    QVector<QVariantMap> lines;   // ck, bm, mcxh, gg, dw, shl (positive)
};
// The stocktake's lines that the kind takes: counted lines whose difference
// (as the stocktake stored it) has the kind's sign, with its size as
// quantity. Throws TDbError.
TAdjustmentSource AdjustmentLines(const TStockDocConsts &adjustment, const QString &pddh);

// Audit (true) or un-audit (false) of an adjustment with its stocktake link,
// in one transaction. Refused with the reason when the adjustment is void or
// not in the state the action needs, or (audit) when its stocktake no longer
// allows it.
// With a read mark (platform/dataset/rowmark.h), only the adjustment as the
// window read it.
TSaveResult AuditAdjustment(const TStockDocConsts &adjustment, const QString &no, bool audit,
                            const TReadMark &readMark = std::nullopt, const QString &byCode = {},
                            const QString &byName = {});

// ---------------------------------------------------------------- stocktake

// Why the stocktake cannot be un-audited (empty: it can).
QString StocktakeUnauditRefusal(const QString &pddh);
// Audit (true) or un-audit (false) of a stocktake, its rules checked in the
// same transaction.
TSaveResult AuditStocktake(const QString &pddh, bool audit, const TReadMark &readMark = std::nullopt,
                           const QString &byCode = {}, const QString &byName = {});

// ---------------------------------------------------------------- goods selection

struct TSelectionFilter {
    std::optional<QString> Warehouse, Category, Code;
};
// Rows: ck, bm, mcxh, gg, dw, bqshr_shl, bqfch_shl. Throws TDbError.
QVector<QVariantMap> SelectionRows(const TSelectionFilter &filter, const QDate &from, const QDate &to,
                                   bool countLoans);

inline const QString UnauditRefusalText = QStringLiteral("此单已作调增或调减处理,不能反审核，谢谢！");

} // namespace Stocktaking
