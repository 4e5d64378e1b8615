#pragma once
// The arithmetic of the facility documents, shared by the windows (what the
// grid shows while a line is typed) and the application server (what is
// stored): the dormitory and factory-building meter lines, the back-office
// entry's line amount and the back-office goods code.
//
// A reading or price that is empty counts as 0; one that is not a number makes
// the values that depend on it empty (the windows refuse to save such a line).
// Consumptions are the current reading less the previous one and may be
// negative. A dormitory amount is charged only on a positive consumption, at
// the header's price; a factory-building amount is always charged, at the
// line's own price. Amounts are rounded to cents, half away from zero.

#include "platform/dataset/linerules.h"
#include "platform/shell/decimal.h"
#include "platform/shell/typednumber.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <optional>

namespace UtilityCalc {

// The number a cell or box holds: empty is 0, anything else must be a finite number.
inline std::optional<double> NumberOf(const QVariant &v)
{
    const std::optional<double> d = TypedNumber::OrZero(v);
    if (!d || !LineRules::Storable(*d))
        return std::nullopt;
    return d;
}

inline bool IsNumberText(const QString &text)
{
    return NumberOf(text).has_value();
}

// Current less previous reading, as the decimal readings give it (2420 - 1000
// is 1420, never 1420.000001); empty when either is not a number.
inline std::optional<double> Consumption(const QVariant &previous, const QVariant &current)
{
    const auto p = NumberOf(previous);
    const auto c = NumberOf(current);
    if (!p || !c)
        return std::nullopt;
    return Decimal::Difference(*c, *p);
}

// An amount: consumption times price, in cents (half away from zero, on the
// decimal product); empty when either is missing.
inline std::optional<double> Amount(const std::optional<double> &use, const QVariant &price)
{
    const auto pr = NumberOf(price);
    if (!use || !pr)
        return std::nullopt;
    return Decimal::Round(Decimal::Product(*use, *pr), 2);
}

struct TMeterLine {
    std::optional<double> waterUse, waterAmount, powerUse, powerAmount;
};

// A dormitory room: amounts only on a positive consumption, at the header's prices.
inline TMeterLine DormitoryLine(const QVariant &bdSf, const QVariant &sjSf, const QVariant &bdDf, const QVariant &sjDf,
                                const QVariant &waterPrice, const QVariant &powerPrice)
{
    TMeterLine l;
    l.waterUse = Consumption(bdSf, sjSf);
    l.powerUse = Consumption(bdDf, sjDf);
    if (l.waterUse && *l.waterUse > 0)
        l.waterAmount = Amount(l.waterUse, waterPrice);
    if (l.powerUse && *l.powerUse > 0)
        l.powerAmount = Amount(l.powerUse, powerPrice);
    return l;
}

// A factory-building meter: amounts always, at the line's own prices.
inline TMeterLine FactoryLine(const QVariant &bdSf, const QVariant &sjSf, const QVariant &bdDf, const QVariant &sjDf,
                              const QVariant &waterPrice, const QVariant &powerPrice)
{
    TMeterLine l;
    l.waterUse = Consumption(bdSf, sjSf);
    l.powerUse = Consumption(bdDf, sjDf);
    l.waterAmount = Amount(l.waterUse, waterPrice);
    l.powerAmount = Amount(l.powerUse, powerPrice);
    return l;
}

// A back-office entry line: quantity times unit price.
inline std::optional<double> EntryAmount(const QVariant &qty, const QVariant &price)
{
    return Amount(NumberOf(qty), price);
}

// A line added and left as it came (its document's number, the deduction
// flag's default): dropped from the save without a word.
inline bool NothingTyped(const QVariantMap &line)
{
    return LineRules::NothingTyped(line, {"H_NO", "jhbh", "Falt", "id"});
}

inline QVariant ValueOf(const std::optional<double> &v)
{
    return v ? QVariant(*v) : QVariant();
}

// The back-office goods code after the codes present: "HQ" + five digits, one
// more than the highest "HQ" + digits stored (other forms are ignored); from
// 100000 on the number simply grows.
inline QString NextGoodsCode(const QStringList &codes)
{
    qint64 highest = 0;
    for (const QString &raw : codes) {
        const QString c = raw.trimmed();
        if (!c.startsWith(QLatin1String("HQ")) || c.size() < 3)
            continue;
        bool ok = true;
        for (int i = 2; i < c.size(); ++i)
            ok = ok && c.at(i).isDigit() && c.at(i).unicode() < 128;
        if (!ok)
            continue;
        highest = std::max(highest, TypedNumber::Whole(c.mid(2)).value_or(0));
    }
    return QStringLiteral("HQ") + QStringLiteral("%1").arg(highest + 1, 5, 10, QLatin1Char('0'));
}

} // namespace UtilityCalc
