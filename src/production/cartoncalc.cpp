/*
 * Works out carton volumes, counts and weights on a hash of column texts. The Enter routines build
 * column names from a base and a row suffix, parse the trimmed texts and store results through
 * Format. cartons() holds the division that both counting routines share, and totalVolume() ends
 * both size routines because either of its factors may just have changed. Checks stand ahead of
 * the first write, so a new check belongs there too.
 */
#include "production/cartoncalc.h"
#include "platform/shell/typednumber.h"

#include "platform/dataset/linerules.h"

#include <QLocale>
#include <cmath>
#include <optional>

namespace Carton {

namespace {

QString col(const char *base, TSize row)
{
    return QLatin1String(base) + (row == TSize::Inner ? QLatin1String("_N") : QLatin1String("_W"));
}

QString col(const char *base, TWeight row)
{
    return QLatin1String(base) + (row == TWeight::Gross ? QLatin1String("_M") : QLatin1String("_J"));
}

QString text(const TValues &v, const QString &column)
{
    return v.value(column).trimmed();
}

// A number as the program reads every typed number (TypedNumber); empty when it is none.
std::optional<double> number(const QString &t)
{
    const std::optional<double> d = TypedNumber::Of(t);
    if (!d || !LineRules::Storable(*d))
        return std::nullopt;
    return d;
}

TResult refuse(const QString &message)
{
    return {false, message};
}

// 总CBM := CBM/箱 × count when both are filled, else cleared.
void totalVolume(TValues &v, TSize row)
{
    const QString perCarton = text(v, col("E_ZhiX_TJ", row));
    const QString count = text(v, col("E_ZhiX_SHL", row));
    // With 0.06 per carton and 10 cartons the total is 0.6; a text that is no number clears the
    // total without a message.
    const auto a = number(perCarton), b = number(count);
    if (perCarton.isEmpty() || count.isEmpty() || !a || !b)
        v[col("E_ZhiX_CBM", row)] = QString();
    else
        v[col("E_ZhiX_CBM", row)] = Format(*a * *b);
}

// order quantity / pieces per carton, or a refusal.
std::optional<double> cartons(const TValues &v, const QString &perCartonColumn, const QString &caption, TResult &r)
{
    const QString qty = text(v, QStringLiteral("A_ShL"));
    const QString per = text(v, perCartonColumn);
    // Blank texts are tested before parsing, so they get their own message; r is written only on
    // refusal.
    if (qty.isEmpty() || per.isEmpty()) {
        r = refuse(EmptyQuantityText);
        return std::nullopt;
    }
    const auto q = number(qty);
    if (!q) {
        r = refuse(NotNumberText.arg(QStringLiteral("数量")));
        return std::nullopt;
    }
    const auto p = number(per);
    if (!p) {
        r = refuse(NotNumberText.arg(caption));
        return std::nullopt;
    }
    if (*p == 0.0) {
        r = refuse(ZeroPerCartonText);
        return std::nullopt;
    }
    // The quotient keeps its fraction: 100 pieces at 40 per carton give 2.5, not 3.
    return *q / *p;
}

} // namespace

QString Format(double value)
{
    // Negative zero also compares equal to 0.0 and so loses its sign.
    if (value == 0.0)
        return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

TResult EnterHeight(TValues &v, TSize row)
{
    const QString l = text(v, col("E_ZhiX_C", row));
    const QString w = text(v, col("E_ZhiX_K", row));
    const QString h = text(v, col("E_ZhiX_G", row));
    const QString sizeText = row == TSize::Inner ? QStringLiteral("E_Nei") : QStringLiteral("E_Wai");
    if (!l.isEmpty() && !w.isEmpty() && !h.isEmpty()) {
        const auto a = number(l), b = number(w), c = number(h);
        if (!a || !b || !c)
            return refuse(NotNumberText.arg(QStringLiteral("纸箱的长、宽、高")));
        // Centimetres to cubic metres: 50 x 40 x 30 gives 60000 / 1000000 = 0.06. The size text
        // below joins the texts as typed, not the parsed numbers.
        v[col("E_ZhiX_TJ", row)] = Format(*a * *b * *c / 1000000.0);
        v[sizeText] = l + QLatin1Char('x') + w + QLatin1Char('x') + h;
    } else {
        v[sizeText] = QString();
        v[col("E_ZhiX_TJ", row)] = QString();
    }
    totalVolume(v, row);
    return {};
}

TResult EnterCount(TValues &v, TSize row)
{
    TResult r;
    const auto n = cartons(v, row == TSize::Inner ? QStringLiteral("E_Ke_E") : QStringLiteral("E_Ke_F"),
                           QStringLiteral("每箱数量"), r);
    if (!n)
        return r;
    v[col("E_ZhiX_SHL", row)] = Format(*n);
    totalVolume(v, row);
    return {};
}

TResult EnterUnitWeight(TValues &v, TWeight row)
{
    // The base E_ZhiX_G is a height with a size suffix but a carton count with _M or _J, so the
    // heights stay untouched here.
    v[col("E_ZhiX_G", row)] = QString();
    v[col("E_ZhiX_DG", row)] = QString();
    return {};
}

TResult EnterTotalCartons(TValues &v, TWeight row)
{
    TResult r;
    const auto n = cartons(v, QStringLiteral("E_Ke_F"), QStringLiteral("每箱数量"), r);
    if (!n)
        return r;
    const QString unit = text(v, col("E_ZhiX_D", row));
    const auto u = number(unit);
    // A blank unit weight is accepted: the count is still written and the total weight cleared.
    if (!unit.isEmpty() && !u)
        return refuse(NotNumberText.arg(QStringLiteral("单个重量")));
    v[col("E_ZhiX_G", row)] = Format(*n);
    v[col("E_ZhiX_DG", row)] = unit.isEmpty() ? QString() : Format(*u * *n);
    return {};
}

} // namespace Carton
