#pragma once
// What the purchase order's and the requisition's headers build alike: the
// rate box beside a currency or tax pick, the settled flag and the hidden
// print box.

class QCheckBox;
class QString;
class QWidget;
class THeaderForm;

namespace PurchaseHeader {

// The rate field's box put between a pick's name box and its button; box returned.
QWidget *WithRate(THeaderForm &form, QWidget *box, const QString &rateField, bool rateReadOnly);
// "已结清": shows the settled flag (Falt), never clicked or focused.
QCheckBox *NewSettledBox(THeaderForm &form, QWidget *parent);
// The hidden, ticked "打印" box: the print dialog before a direct print.
QCheckBox *NewPrintBox(QWidget *parent);

} // namespace PurchaseHeader
