#pragma once
// Saving a stock document: its header and every line in one transaction on
// the data module's connection ADOMain. Nothing is written unless all of it is.
//
// A new document's number was drawn when the user pressed Add and shown at
// once; the save confirms it inside its transaction (core/tablehelpers.h
// ConfirmDocNo): a number another workstation has stored meanwhile is replaced
// by the next free one, and the result's number says so. An edited document is written
// only while the database still holds it unaudited and not void, and as the
// window read it (its change mark, platform/dataset/rowmark.h).
// The lines are stored in the order given, numbered 1..n (`DNo`), with their
// amounts `je` (and `je2`, `je3` on the registers) as the window shows them.

#include "platform/dataset/linerules.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/saveresult.h"
#include "core/docrules.h"
#include "stock/stockdockinds.h"

#include <QVariantMap>
#include <QVector>
#include <optional>

struct TStockDocInput {
    TDocAction action = DocAdd;   // DocAdd or DocEdit
    QString no;                   // the number shown
    QVariantMap header;           // header fields as typed (texts; ids and rates as text or number)
    QVector<QVariantMap> lines;   // line fields (bm, shl, jj, ...) in grid order
    TReadMark readMark = std::nullopt;   // edit: the change mark the document was read with
    QString byCode = {}, byName = {};    // who saves (the document's new mark)
    // An adjustment: the stocktake its lines were taken from in this edit,
    // with the stocktake's mark as it was when they were taken; the save goes
    // through only while the stocktake still holds it (RowMark::TakenRefusal).
    RowMark::TTaken taken = {};
    // A stocktake: its book quantities count lendings and return-ins (the
    // window's check box) as the save checks them against the stock.
    bool countLoans = false;
};

// A stocktake line whose book quantity is no longer the stock as of the
// stocktake's cut-off date (another user saved a document meanwhile).
struct TStaleBookLine {
    int row = 0;        // 0-based, in the order given
    QString bm;
    QVariant typed;     // the book quantity the save was given
    QVariant now;       // the stock as of the cut-off date now (null: the goods has no opening quantity)
};

// Writes the document: Done with the number stored (another than the one
// shown when that was taken meanwhile), or Refused with nothing written: the
// reason in the system's words when the document was audited, voided or
// removed at another workstation or a line breaks the kind's line rules,
// a Failure with the database's words when a statement failed.
// A stocktake is saved only while every book quantity given is the stock as
// of its cut-off date (JSDate), read inside the saving transaction; otherwise
// nothing is written, the save is Refused with StaleBookText and the lines
// that differ are put into stale. (A line without a book quantity is not
// compared: it was never computed.)
TSaveResult SaveStockDoc(const TStockDocConsts &kind, const TStockDocInput &input,
                         QVector<TStaleBookLine> *stale = nullptr);
inline const QString StaleBookText = QStringLiteral("帐本数量已不是截止日期的库存数量，请重新计算。");

// The amounts of a line as shown and stored: `jejs`, `jejs2`, `jejs3` of a
// register (quantity x price, times zk / 100 with a discount), `jejs` of a note
// (quantity x price). Empty values count as 0.
QVector<double> StockLineAmounts(const TStockDocConsts &kind, const QVariantMap &line);
// A stocktake line's difference: counted - book, an empty book quantity
// counting as 0; 0 while the line is not counted.
double StocktakeDifference(const QVariant &kushl, const QVariant &pdshl);
// The rules a line of the kind meets before it is stored (linerules.h):
// quantities of the registers, notes and adjustments greater than 0, a
// stocktake's count 0 or more; any other number column a number.
const LineRules::TRules &StockLineRules(const TStockDocConsts &kind);
// A note's quantity in base units: quantity x factor (`Jshljs`).
double StockBaseQuantity(const QVariantMap &line);

// A typed value as a number: true for an empty text (0) or a number text.
bool IsNumberText(const QString &text);
