#pragma once
// The header style of the order and requisition windows (the server-path
// documents of the purchase chain): right-aligned labels with a red "*" close
// behind, line edits named "Edit_" + field, and date boxes whose "no date" is
// 1899-12-30, read and written as yyyy-MM-dd.

#include "docwindow/headerform.h"

namespace PurchaseHeaders {

inline THeaderForm::TStyle ServerStyle()
{
    THeaderForm::TStyle s;
    s.editPrefix = QStringLiteral("Edit_");
    s.requiredMark = QStringLiteral("<font color=red>*</font>");
    s.labelAlignment = Qt::AlignRight | Qt::AlignVCenter;
    s.horizontalSpacing = 4;
    s.noDate = QDate(1899, 12, 30);
    s.dateFormat = QStringLiteral("yyyy-MM-dd");
    s.startEmpty = true;
    return s;
}

} // namespace PurchaseHeaders
