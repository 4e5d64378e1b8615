#pragma once
// What the document window families have in common beyond their shell
// (docwindow/docwindowshell.h): the priced-print rule, the browse-list copy
// between a window and the find dialogs, the refusal rules of edit, void and
// delete on a document's state, and the amount of a line. The purchase chain
// (docwindow/) and the direct-database stock windows (src/stock) both call these.

#include "purchasing/docwindow/dockindconsts.h"

#include <QString>
#include <QVariant>
#include <optional>

class QWidget;
class TDataSet;

// ---------------------------------------------------------------- prints

// The priced preview: false (and the user told) when neither prices nor
// amounts may be seen. Priced is set true only when both may be seen; a user
// who may see only one of them gets the print without prices.
bool DocPricedPrintAllowed(QWidget *parent, const QString &JJ, const QString &JE, bool &Priced);

// ---------------------------------------------------------------- browse list

// A browse list's rows and current row, copied into another dataset (the
// window's own list into the find dialog's, and the dialog's result back).
void CopyDocList(const TDataSet *from, TDataSet *to);

// ---------------------------------------------------------------- refusals

// The state refusals of edit, void and delete, on the state text the window
// has just read from the database ("已审核", "未审核", "已作废"; empty: the
// document is gone). Audited documents are never edited, voided or deleted;
// void ones are never edited or voided again; deleteNeedsVoid: a document
// must be void before it is deleted (the purchase chain), otherwise unaudited
// and void ones are deleted alike (the stock documents).
std::optional<TDocMessage> DocStateRefusal(TDocVerb verb, const QString &status, const QString &no,
                                           bool deleteNeedsVoid, const QString &numberLabel = DocTexts::NumberLabel);

// ---------------------------------------------------------------- amounts

// The amount of a line: quantity times price, times zk / 100 when a discount
// is given (90 means 90 % of the price is paid). Empty values count as 0.
double DocLineAmount(const QVariant &shl, const QVariant &zk, const QVariant &price);
