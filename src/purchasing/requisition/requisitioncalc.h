#pragma once
// The amounts of one purchase-requisition line, the same in the window (shown
// while typing) and on the application server (stored at every save, for every
// line of the requisition, so a header-only edit leaves no stale amount).
//
//   SJSHL  actual usage        = production quantity x usage per unit (DJ_SHL)
//   sqshl  requested quantity  = pre-requested quantity (sqshl_y) plus the loss
//                                rate HXL in percent (exactly sqshl_y at 0)
//   je     amount without tax  = jj x sqshl
//   HSje   amount with tax     = je plus the tax rate in percent: the same
//                                quantity as the amount without tax
//   Jshl   base-unit quantity  = Jshlh x sqshl
//
// Header-only: the server includes it without the window's library.

#include "platform/dataset/linerules.h"
#include "platform/shell/decimal.h"
#include "platform/shell/typednumber.h"
#include <QString>
#include <cmath>
#include <optional>

namespace Requisition {

struct TLineInput {
    double ProdQty = 0;   // the header's production quantity SHCH_SHL
    double DJ_SHL = 0;
    double sqshl_y = 0;
    double HXL = 0;       // percent
    double jj = 0;
    double Jshlh = 0;
    double TaxRate = 0;   // the header's sblv, percent
};

struct TLineAmounts {
    double SJSHL = 0;
    double sqshl = 0;
    double je = 0;
    double HSje = 0;
    double Jshl = 0;
};

// The decimal results of the typed numbers (0.1 x 3 is 0.3, platform/shell/decimal.h).
inline TLineAmounts CalcLine(const TLineInput &in)
{
    using namespace Decimal;
    TLineAmounts a;
    a.SJSHL = Product(in.ProdQty, in.DJ_SHL);
    a.sqshl = in.HXL != 0 ? Sum(in.sqshl_y, Percent(in.sqshl_y, in.HXL)) : in.sqshl_y;
    a.je = Product(in.jj, a.sqshl);
    a.HSje = Sum(a.je, Percent(a.je, in.TaxRate));
    a.Jshl = Product(in.Jshlh, a.sqshl);
    return a;
}

// A typed number: empty is 0; anything else must be a finite decimal number
// (nullopt: not a number, the save is refused and the line shows no amounts).
inline std::optional<double> NumberOf(const QString &text)
{
    const std::optional<double> d = TypedNumber::OrZero(text);
    if (!d || !LineRules::Storable(*d))
        return std::nullopt;
    return d;
}

} // namespace Requisition
