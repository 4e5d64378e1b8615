#include "purchasing/po/polines.h"

#include "platform/dataset/dberror.h"
#include "platform/dataset/provider.h"
#include "purchasing/po/podoc.h"

TPoLineDataSet::TPoLineDataSet(QObject *parent) : TClientDataSet(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        const double r = rate();
        for (int row = first; row <= last; ++row)
            recalcRow(row, r);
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
                const double r = rate();
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    recalcRow(row, r);
            });
}

const QStringList &TPoLineDataSet::CalcFields()
{
    static const QStringList f{QStringLiteral("jejs"), QStringLiteral("HSjejs"), QStringLiteral("Jshljs")};
    return f;
}

void TPoLineDataSet::OpenLines(const QVariantMap &params)
{
    if (!Provider())
        throw TDbError(QStringLiteral("数据集 %1 没有提供者").arg(objectName()));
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
    return text.toDouble();
}

bool TPoLineDataSet::isSourceColumn(int column) const
{
    const QString f = m_fields.value(column);
    return f.compare(QLatin1String("shl"), Qt::CaseInsensitive) == 0
        || f.compare(QLatin1String("jj"), Qt::CaseInsensitive) == 0
        || f.compare(QLatin1String("zk"), Qt::CaseInsensitive) == 0
        || f.compare(QLatin1String("Jshlh"), Qt::CaseInsensitive) == 0;
}

void TPoLineDataSet::Recalculate()
{
    if (RecordCount() == 0)
        return;
    const double r = rate();
    for (int row = 0; row < RecordCount(); ++row)
        recalcRow(row, r);
}

void TPoLineDataSet::recalcRow(int row, double rate)
{
    const int cJejs = FieldIndex(QStringLiteral("jejs"));
    const int cHs = FieldIndex(QStringLiteral("HSjejs"));
    const int cBase = FieldIndex(QStringLiteral("Jshljs"));
    if (row < 0 || row >= RecordCount() || cJejs < 0 || cHs < 0 || cBase < 0)
        return;
    auto num = [this, row](const char *field) {
        const QVariant v = Value(row, QLatin1String(field));
        return v.isNull() ? 0.0 : v.toDouble();
    };
    const PurchaseOrder::TLineAmounts a =
        PurchaseOrder::CalcLine(num("shl"), num("jj"), num("zk"), rate, num("Jshlh"));
    m_calculating = true;
    setCell(row, cJejs, a.jejs);
    setCell(row, cHs, a.HSjejs);
    setCell(row, cBase, a.Jshljs);
    m_calculating = false;
}
