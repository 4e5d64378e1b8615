#pragma once
// The rules and texts that every document family shares, whatever its window
// and wherever it saves: the texts of the toolbar's answers, the refusal
// messages of edit, void, delete and audit, the state refusals on a document's
// state, the priced-print rule, the browse-list copy between a window and its
// find dialog, and the amount of a line.

#include "core/doctexts.h"

#include <QMessageBox>
#include <QString>
#include <QVariant>
#include <optional>

class QWidget;
class TDataSet;

// The pending action of a document window (`TDocAction`).
enum TDocAction { DocAdd = 1, DocEdit = 2, DocVoid = 3, DocDelete = 4 };

// ---------------------------------------------------------------- refusal messages

// The action a refusal names.
enum class TDocVerb { Edit, Void, Delete, Audit };
QString DocVerbText(TDocVerb verb);

// A message box as the window shows it.
struct TDocMessage {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

namespace DocMessages {
TDocMessage NoRight();
// "没有您要编辑的记录"; for delete "没有您要删除记录" (without "的").
TDocMessage NoRecord(TDocVerb verb);
// numberLabel: how the kind names its number (" 单据编号", " 出库单编号", ...).
TDocMessage AuditedRefusal(TDocVerb verb, const QString &no, const QString &numberLabel = DocTexts::NumberLabel);
TDocMessage VoidRefusal(TDocVerb verb, const QString &no, const QString &numberLabel = DocTexts::NumberLabel);
TDocMessage OwnerRefusal(TDocVerb verb, const QString &no, const QString &numberLabel = DocTexts::NumberLabel);
TDocMessage Confirm(TDocVerb verb, const QString &no, const QString &numberLabel = DocTexts::NumberLabel);
// Save checks: " 单据编号 不能为空", "供应厂商 不能为空", ...
TDocMessage Required(const QString &label);
// A line cell that is not a number: "第 2 行的 数量 不是有效的数字，请重新输入。"
TDocMessage NotANumber(int line, const QString &label);
// "此单已转入采购询价单, 单据编号为 JH..0001 不能编辑。": later documents hold its lines.
TDocMessage TakenOverRefusal(TDocVerb verb, const QString &no, const QString &takenBy);
// A line quantity that is no number, or a negative one: "计划数量 必须是数字" ...
TDocMessage BadQuantity(const QString &qtyTitle, bool negative);
} // namespace DocMessages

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
// is given (90 means 90 % of the price is paid), as decimal arithmetic gives
// it (0.1 x 3 is 0.3: platform/shell/decimal.h). Empty values count as 0.
double DocLineAmount(const QVariant &shl, const QVariant &zk, const QVariant &price);
// The amount a window shows for a line: DocLineAmount, or NaN when the
// quantity, the discount or the price holds a value that is no number (an
// older row's, kept as it was): that amount is not known, so it shows as
// such, marked, and a sum of the amounts says it leaves the line out, rather
// than counting it as 0.
double DocLineAmountShown(const QVariant &shl, const QVariant &zk, const QVariant &price);
