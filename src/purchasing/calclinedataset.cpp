/*
 * Keeps the calculated cells of a line dataset in step with the cells they depend on. OpenLines()
 * widens the rows read by the calculated fields, loads them and computes them once. After that,
 * the two connections made in the constructor pass inserted or changed row ranges to the derived
 * class's recalcRows(). Its writes go through setCalc(), whose flag tells them apart from edits.
 */
#include "purchasing/calclinedataset.h"

#include "platform/dataset/dberror.h"
#include "platform/dataset/provider.h"

TCalcLineDataSet::TCalcLineDataSet(QObject *parent) : TClientDataSet(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { recalcRows(first, last); });
    connect(this, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // A change signalled while setCalc() writes ends here; otherwise a calculated cell
                // could set off its own recalculation.
                if (m_calculating)
                    return;
                bool source = false;
                for (int c = topLeft.column(); c <= bottomRight.column() && !source; ++c)
                    source = isSourceColumn(c);
                if (!source)
                    return;
                recalcRows(topLeft.row(), bottomRight.row());
            });
}

void TCalcLineDataSet::OpenLines(const QVariantMap &params)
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
    // A field the statement already returns, in whatever letter case, is not added twice; the
    // resize below then gives each row a cell for each added field.
    for (const QString &f : calcFieldList())
        if (!rs.fields.contains(f, Qt::CaseInsensitive))
            rs.fields << f;
    for (TRow &r : rs.rows)
        r.resize(rs.fields.size());
    LoadResult(rs);
    Recalculate();
    MergeChangeLog();   // the lines as read, with their amounts
    First();
}

void TCalcLineDataSet::Recalculate()
{
    if (RecordCount() == 0)
        return;
    // The last row is included: 5 records give 0..4.
    recalcRows(0, RecordCount() - 1);
}

void TCalcLineDataSet::setCalc(int row, int column, const QVariant &value)
{
    m_calculating = true;
    setCell(row, column, value);
    m_calculating = false;
}

bool TCalcLineDataSet::isField(int column, std::initializer_list<const char *> names) const
{
    const QString f = m_fields.value(column);
    for (const char *s : names)
        if (f.compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
