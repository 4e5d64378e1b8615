/*
 * Keeps the five calculated cells of a requisition line in step with its typed numbers and two
 * header values. The header values are fetched through callbacks at each recalculation, so no copy
 * can go stale. CalcLine does the arithmetic; the code here gathers and parses its input and
 * writes the results back.
 */
#include "purchasing/requisition/qgdlines.h"

#include "purchasing/requisition/requisitioncalc.h"

using namespace Qt::StringLiterals;

TQgdLineDataSet::TQgdLineDataSet(QObject *parent) : TCalcLineDataSet(parent) {}

const QStringList &TQgdLineDataSet::CalcFields()
{
    // recalcRow pairs these names by position with its values array, so both must keep the same
    // order.
    static const QStringList f{u"SJSHLJS"_s, u"sqshljs"_s, u"jejs"_s, u"Jshljs"_s, u"HSjejs"_s};
    return f;
}

const QList<QPair<QString, QString>> &TQgdLineDataSet::NumberFields()
{
    static const QList<QPair<QString, QString>> f{{u"DJ_SHL"_s, u"单机用量"_s},
                                                  {u"sqshl_y"_s, u"预请购数量"_s},
                                                  {u"HXL"_s, u"耗损率(%)"_s},
                                                  {u"jj"_s, u"单 价"_s},
                                                  {u"Jshlh"_s, u"换算率"_s},
                                                  {u"KU_SHL"_s, u"库存量"_s}};
    return f;
}

void TQgdLineDataSet::SetHeaderSource(std::function<QString()> prodQty, std::function<QString()> taxRate)
{
    m_prodQty = std::move(prodQty);
    m_taxRate = std::move(taxRate);
}

bool TQgdLineDataSet::isSourceColumn(int column) const
{
    // The line cells that CalcLine reads; KU_SHL enters no amount, so it is left out.
    return isField(column, {"DJ_SHL", "sqshl_y", "HXL", "jj", "Jshlh"});
}

void TQgdLineDataSet::recalcRows(int first, int last)
{
    for (int row = first; row <= last; ++row)
        recalcRow(row);
}

void TQgdLineDataSet::recalcRow(int row)
{
    if (row < 0 || row >= RecordCount())
        return;
    int cols[5];
    for (int i = 0; i < 5; ++i) {
        cols[i] = FieldIndex(CalcFields().at(i));
        if (cols[i] < 0)
            return;
    }
    bool ok = true;
    auto num = [&](const QString &text) {
        const std::optional<double> d = Requisition::NumberOf(text);
        // One unreadable number clears ok for the rest of the row, and all five results are then
        // blanked together.
        ok = ok && d.has_value();
        return d.value_or(0.0);
    };
    auto cell = [&](const char *field) { return Value(row, QLatin1String(field)).toString(); };
    Requisition::TLineInput in;
    in.ProdQty = num(m_prodQty ? m_prodQty() : QString());
    in.TaxRate = num(m_taxRate ? m_taxRate() : QString());
    in.DJ_SHL = num(cell("DJ_SHL"));
    in.sqshl_y = num(cell("sqshl_y"));
    in.HXL = num(cell("HXL"));
    in.jj = num(cell("jj"));
    in.Jshlh = num(cell("Jshlh"));
    if (ok) {
        // Example: sqshl_y 100 with HXL 5 gives sqshl 105; jj 2 makes je 210, and TaxRate 10 makes
        // HSje 231.
        const Requisition::TLineAmounts a = Requisition::CalcLine(in);
        const double values[5] = {a.SJSHL, a.sqshl, a.je, a.Jshl, a.HSje};
        for (int i = 0; i < 5; ++i)
            setCalc(row, cols[i], values[i]);
    } else {
        for (int c : cols)
            setCalc(row, c, QVariant());
    }
}
