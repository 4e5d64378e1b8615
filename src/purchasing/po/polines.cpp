/*
 * Fills the three calculated amounts of purchase order lines from their typed values.
 * isSourceColumn names the fields the amounts depend on, recalcRows walks a range of rows, and
 * recalcRow hands each row's numbers to PurchaseOrder::CalcLine and stores the result. The tax
 * rate comes from outside, through the two functions given to SetRateSource.
 */
#include "purchasing/po/polines.h"
#include "platform/shell/typednumber.h"

#include "purchasing/po/podoc.h"

TPoLineDataSet::TPoLineDataSet(QObject *parent) : TCalcLineDataSet(parent) {}

const QStringList &TPoLineDataSet::CalcFields()
{
    static const QStringList f{QStringLiteral("jejs"), QStringLiteral("HSjejs"), QStringLiteral("Jshljs")};
    return f;
}

void TPoLineDataSet::SetRateSource(std::function<QString()> read, std::function<void(const QString &)> write)
{
    m_readRate = std::move(read);
    m_writeRate = std::move(write);
}

double TPoLineDataSet::rate()
{
    if (!m_readRate)
        return 0;
    const QString text = m_readRate().trimmed();
    if (text.isEmpty()) {
        if (m_writeRate)
            m_writeRate(QStringLiteral("0"));
        return 0;
    }
    // Text that is no number counts as rate 0; unlike an empty box, it is left as typed.
    return TypedNumber::Of(text).value_or(0.0);
}

bool TPoLineDataSet::isSourceColumn(int column) const
{
    return isField(column, {"shl", "jj", "zk", "Jshlh"});
}

void TPoLineDataSet::recalcRows(int first, int last)
{
    // Read once, so all rows of the range use the same rate.
    const double r = rate();
    for (int row = first; row <= last; ++row)
        recalcRow(row, r);
}

void TPoLineDataSet::recalcRow(int row, double rate)
{
    const int cJejs = FieldIndex(QStringLiteral("jejs"));
    const int cHs = FieldIndex(QStringLiteral("HSjejs"));
    const int cBase = FieldIndex(QStringLiteral("Jshljs"));
    // A row outside the dataset or a missing calculated column changes nothing.
    if (row < 0 || row >= RecordCount() || cJejs < 0 || cHs < 0 || cBase < 0)
        return;
    auto num = [this, row](const char *field) {
        const QVariant v = Value(row, QLatin1String(field));
        return v.isNull() ? 0.0 : TypedNumber::OfStored(v);
    };
    const PurchaseOrder::TLineAmounts a =
        PurchaseOrder::CalcLine(num("shl"), num("jj"), num("zk"), rate, num("Jshlh"));
    setCalc(row, cJejs, a.jejs);
    setCalc(row, cHs, a.HSjejs);
    setCalc(row, cBase, a.Jshljs);
}
