#pragma once
// The header style of the order and requisition windows (the server-path
// documents of the purchase chain): right-aligned labels with a red "*" close
// behind, line edits named "Edit_" + field, and date boxes whose "no date" is
// 1899-12-30, read and written as yyyy-MM-dd. And what their headers build
// alike: the rate box beside a currency or tax pick, the settled flag and
// the hidden print box.

#include "docwindow/headerform.h"

class QCheckBox;

namespace PurchaseHeaders {

inline const QDate NoDate(1899, 12, 30);   // the date boxes' "no date"

inline THeaderForm::TStyle ServerStyle()
{
    THeaderForm::TStyle s;
    s.editPrefix = QStringLiteral("Edit_");
    s.requiredMark = QStringLiteral("<font color=red>*</font>");
    s.labelAlignment = Qt::AlignRight | Qt::AlignVCenter;
    s.horizontalSpacing = 4;
    s.noDate = NoDate;
    s.dateFormat = QStringLiteral("yyyy-MM-dd");
    s.startEmpty = true;
    return s;
}

// The rate field's box put between a pick's name box and its button; box returned.
QWidget *WithRate(THeaderForm &form, QWidget *box, const QString &rateField, bool rateReadOnly);
// "已结清": shows the settled flag (Falt), never clicked or focused.
QCheckBox *NewSettledBox(THeaderForm &form, QWidget *parent);
// The hidden, ticked "打印" box: the print dialog before a direct print.
QCheckBox *NewPrintBox(QWidget *parent);
// The header text a picked goods line takes: the wanted delivery date only.
QString GoodsHeaderText(const THeaderForm &form, const QString &field);

} // namespace PurchaseHeaders
