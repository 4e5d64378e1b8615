#include "purchasing/requisition/qgdlines.h"

#include "platform/dataset/dberror.h"
#include "platform/dataset/provider.h"
#include "purchasing/requisition/requisitioncalc.h"

using namespace Qt::StringLiterals;

TQgdLineDataSet::TQgdLineDataSet(QObject *parent) : TClientDataSet(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        for (int row = first; row <= last; ++row)
            recalcRow(row);
    });
    connect(this, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                if (m_calculating)
                    return;
                bool source = false;
                for (int c = topLeft.column(); c <= bottomRight.column() && !source; ++c)
                    source = isSourceColumn(c);
                if (!source)
                    return;
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    recalcRow(row);
            });
}

const QStringList &TQgdLineDataSet::CalcFields()
{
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

void TQgdLineDataSet::OpenLines(const QVariantMap &params)
{
    if (!Provider())
        throw TDbError(u"数据集 %1 没有提供者"_s.arg(objectName()));
    TResultSet rs;
    try {
        rs = Provider()->Open(CommandText(), params);
    } catch (...) {
        Close();
        throw;
    }
    for (const QString &f : CalcFields())
        if (!rs.fields.contains(f, Qt::CaseInsensitive))
            rs.fields << f;
    for (TRow &r : rs.rows)
        r.resize(rs.fields.size());
    LoadResult(rs);
    Recalculate();
    MergeChangeLog();   // the lines as read, with their amounts
    First();
}

void TQgdLineDataSet::SetHeaderSource(std::function<QString()> prodQty, std::function<QString()> taxRate)
{
    m_prodQty = std::move(prodQty);
    m_taxRate = std::move(taxRate);
}

bool TQgdLineDataSet::isSourceColumn(int column) const
{
    const QString f = m_fields.value(column);
    for (const char *s : {"DJ_SHL", "sqshl_y", "HXL", "jj", "Jshlh"})
        if (f.compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TQgdLineDataSet::Recalculate()
{
    for (int row = 0; row < RecordCount(); ++row)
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
    m_calculating = true;
    if (ok) {
        const Requisition::TLineAmounts a = Requisition::CalcLine(in);
        const double values[5] = {a.SJSHL, a.sqshl, a.je, a.Jshl, a.HSje};
        for (int i = 0; i < 5; ++i)
            setCell(row, cols[i], values[i]);
    } else {
        for (int c : cols)
            setCell(row, c, QVariant());
    }
    m_calculating = false;
}
