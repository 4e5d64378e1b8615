#pragma once
// What the document window families have in common beyond the toolbar
// (docwindow/doctoolbar.h): the print menu, the browse-list copy between a window and the
// find dialogs, the refusal rules of edit, void and delete on a document's
// state, and the amount of a line. The purchase chain (docwindow/) and the
// direct-database stock windows (src/stock) both call these.

#include "purchasing/docwindow/dockindconsts.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;
class TDataSet;

// ---------------------------------------------------------------- print menu

// The print menu under "打印 &P": preview with prices, preview without prices,
// direct print, report design.
struct TDocPrintMenu {
    QMenu *menu = nullptr;
    QAction *priced = nullptr;     // "&A 打印预览(有单价金额) "
    QAction *unpriced = nullptr;   // "&B 打印预览(无单价金额) "
    QAction *direct = nullptr;     // "&C 直接打印(无预览)"
    QAction *design = nullptr;     // "&D 打印报表设计"
};
TDocPrintMenu NewDocPrintMenu(QWidget *owner, std::function<void()> priced, std::function<void()> unpriced,
                              std::function<void()> direct, std::function<void()> design);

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

// ---------------------------------------------------------------- save answers

// The shell's answers (docwindow/docwindowshell.h, DocShell), for the windows
// not on the shell yet: why a save, void or delete was not done (Busy as the
// busy message, Refused as "数据处理不成功！" with the reason under the box's
// details; Done shows nothing).
void ShowSaveRefusal(QWidget *parent, const TSaveResult &result);
// Runs one step of a window on the database (an audit, a void, a delete):
// Done, or a Failure with the database's words. No exception leaves it.
TSaveResult RunDocStep(const std::function<void()> &step);

// ---------------------------------------------------------------- amounts

// The amount of a line: quantity times price, times zk / 100 when a discount
// is given (90 means 90 % of the price is paid). Empty values count as 0.
double DocLineAmount(const QVariant &shl, const QVariant &zk, const QVariant &price);
