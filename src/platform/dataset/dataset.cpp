/*
 * Holds a table of rows in memory and serves it to Qt views as a model with a current row. Content
 * arrives whole through LoadResult or setFieldsRaw, inside a model reset in which hideMark decides
 * whether the last field stays out of the columns. An edit in a view runs from setData through the
 * virtual SetValue to setCell, which tells the views. m_recNo, m_bof and m_eof have to fit m_rows
 * after every change of the rows, so the methods that add, remove or sort rows must not be
 * bypassed.
 */
#include "platform/dataset/dataset.h"
#include "platform/shell/typednumber.h"

#include "platform/dataset/rowmark.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <numeric>

TDataSet::TDataSet(QObject *parent) : QAbstractTableModel(parent) {}

int TDataSet::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int TDataSet::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_fields.size() - (m_markHidden ? 1 : 0);
}

QVariant TDataSet::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= columnCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_rows.at(index.row()).value(index.column());
    return {};
}

QVariant TDataSet::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole))
        return section < columnCount() ? m_fields.value(section) : QVariant();
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}

Qt::ItemFlags TDataSet::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!m_readOnly && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

bool TDataSet::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (m_readOnly || role != Qt::EditRole || !index.isValid() || index.row() >= m_rows.size()
        || index.column() >= columnCount())
        return false;
    // Writing through the virtual SetValue lets a subclass that overrides it see the edits made in
    // a grid as well.
    SetValue(index.row(), m_fields.value(index.column()), value);
    return true;
}

void TDataSet::Close()
{
    beginResetModel();
    m_rows.clear();
    m_fields.clear();
    m_markHidden = false;
    m_active = false;
    m_recNo = -1;
    m_eof = m_bof = true;
    endResetModel();
}

void TDataSet::LoadResult(const TResultSet &result)
{
    // The temporary selects the overload that takes the rows over; passing result itself would
    // call this same method again without end.
    LoadResult(TResultSet(result));
}

void TDataSet::LoadResult(TResultSet &&result)
{
    beginResetModel();
    m_fields = std::move(result.fields);
    m_rows = std::move(result.rows);
    // Rows shorter than the field list get empty cells; a row of the right length is not touched (no copy).
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).size() != m_fields.size())
            m_rows[i].resize(m_fields.size());
    // Has to follow the resizing above, because it moves a cell within each row and needs every
    // row to be as long as the field list.
    hideMark();
    m_active = true;
    m_recNo = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    endResetModel();
    emit CursorMoved(m_recNo);
}

int TDataSet::FieldIndex(const QString &field) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A row out of range is clamped: with 10 rows, 12 becomes 9 and -3 becomes 0. On a filled dataset
// both end flags are cleared, so First sets its flag after this call, not before. CursorMoved is
// sent even when the row stays the same.
void TDataSet::SetRecNo(int row)
{
    if (m_rows.isEmpty()) {
        m_recNo = -1;
        m_bof = m_eof = true;
    } else {
        m_recNo = std::clamp(row, 0, int(m_rows.size()) - 1);
        m_bof = m_eof = false;
    }
    emit CursorMoved(m_recNo);
}

void TDataSet::First()
{
    SetRecNo(0);
    m_bof = true;
    m_eof = m_rows.isEmpty();
}

void TDataSet::Last()
{
    SetRecNo(m_rows.size() - 1);
    m_eof = m_rows.isEmpty();
}

// Eof turns true only when Next is called on the last row, not on reaching it. With 3 rows, a loop
// that starts at First and runs until Eof therefore handles rows 0, 1 and 2, and the third Next
// ends it with the cursor still on row 2.
void TDataSet::Next()
{
    if (m_rows.isEmpty() || m_recNo >= m_rows.size() - 1) {
        m_eof = true;
        return;
    }
    SetRecNo(m_recNo + 1);
}

void TDataSet::Prior()
{
    if (m_rows.isEmpty() || m_recNo <= 0) {
        m_bof = true;
        return;
    }
    SetRecNo(m_recNo - 1);
}

bool TDataSet::Locate(const QString &field, const QVariant &value)
{
    const int col = FieldIndex(field);
    if (col < 0)
        return false;
    const QString wanted = value.toString();
    for (int r = 0; r < m_rows.size(); ++r) {
        const QVariant &v = m_rows[r][col];
        // The text comparison lets a number 5 match the text "5". NULL cells are kept out of it
        // because they turn into empty text and would match an empty value that way.
        if (v == value || (!v.isNull() && v.toString() == wanted)) {
            SetRecNo(r);
            return true;
        }
    }
    return false;
}

QVariant TDataSet::FieldByName(const QString &field) const
{
    if (m_recNo < 0 || m_recNo >= m_rows.size())
        return {};
    return Value(m_recNo, field);
}

QString TDataSet::AsString(const QString &field) const
{
    const QVariant v = FieldByName(field);
    return v.isNull() ? QString() : v.toString();
}

double TDataSet::AsFloat(const QString &field) const
{
    return TypedNumber::OfStored(FieldByName(field));
}

QVariant TDataSet::Value(int row, const QString &field) const
{
    // An unknown field gives column -1, which the other overload answers with an empty value.
    return Value(row, FieldIndex(field));
}

QVariant TDataSet::Value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_fields.size())
        return {};
    return m_rows[row][column];
}

void TDataSet::SetFieldValue(const QString &field, const QVariant &value)
{
    // With no current row m_recNo is -1, and SetValue then drops the write without an error.
    SetValue(m_recNo, field, value);
}

void TDataSet::SetValue(int row, const QString &field, const QVariant &value)
{
    const int col = FieldIndex(field);
    if (row < 0 || row >= m_rows.size() || col < 0)
        return;
    setCell(row, col, value);
}

// Does not check its arguments; the caller must have made sure that row and column exist.
void TDataSet::setCell(int row, int column, const QVariant &value)
{
    m_rows[row][column] = value;
    if (column >= columnCount())   // the change mark: no cell of the model
        return;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

// The cursor stays where it was, even at -1 when this is the first row, so a caller that wants the
// new row current has to move there itself.
void TDataSet::appendRowRaw(const TRow &row)
{
    const int n = m_rows.size();
    beginInsertRows({}, n, n);
    TRow r = row;
    r.resize(m_fields.size());
    m_rows.append(r);
    endInsertRows();
    m_active = true;
}

// When the current row goes, the cursor keeps its number and so stands on the row that followed.
// Only past the end does it step back: removing row 4 of 5 with the cursor on it leaves it on row
// 3.
void TDataSet::removeRowRaw(int row)
{
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    if (m_rows.isEmpty()) {
        m_recNo = -1;
        m_bof = m_eof = true;
    } else if (m_recNo >= m_rows.size()) {
        m_recNo = m_rows.size() - 1;
    }
    emit CursorMoved(m_recNo);
}

// Changes the column count and may reorder cells, so it must run inside a model reset, as its
// callers here do.
void TDataSet::hideMark()
{
    m_markHidden = false;
    int at = -1;
    for (int i = 0; i < m_fields.size(); ++i)
        if (RowMark::IsMarkColumn(m_fields.at(i)))
            at = i;
    if (at < 0)
        return;
    // The mark goes last, past the model's columns (a "select t.*, ..." has it in between).
    const int last = int(m_fields.size()) - 1;
    if (at != last) {
        m_fields.move(at, last);
        // Rows move exactly as the names did, so each value stays under its field: a, mark, b
        // becomes a, b, mark in both.
        for (TRow &r : m_rows)
            r.move(at, last);
    }
    m_markHidden = true;
}

void TDataSet::setFieldsRaw(const QStringList &fields)
{
    beginResetModel();
    m_fields = fields;
    m_rows.clear();
    hideMark();
    m_recNo = -1;
    m_bof = m_eof = true;
    m_active = true;
    endResetModel();
}

namespace {
// Numbers compare as numbers, everything else as text; NULL first.
int compareValues(const QVariant &a, const QVariant &b)
{
    // Two NULLs count as equal, so a stable sort leaves them in their present order.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    double da = 0, db = 0;
    if (TypedNumber::Read(a, da) == TypedNumber::TRead::Number && TypedNumber::Read(b, db) == TypedNumber::TRead::Number)
        return da < db ? -1 : (da > db ? 1 : 0);
    return QString::localeAwareCompare(a.toString(), b.toString());
}
} // namespace

void TDataSet::SortBy(const QString &field, Qt::SortOrder order)
{
    const int col = FieldIndex(field);
    if (col < 0 || m_rows.size() < 2)
        return;
    // Positions are sorted instead of rows; perm[i] is the old position of the row that ends up at
    // i. Cells C, A, B in ascending order give perm 1, 2, 0.
    QVector<int> perm(m_rows.size());
    std::iota(perm.begin(), perm.end(), 0);
    std::stable_sort(perm.begin(), perm.end(), [&](int x, int y) {
        const int c = compareValues(m_rows[x][col], m_rows[y][col]);
        // Descending turns the comparison round, not the finished order, so equal rows keep their
        // sequence both ways and NULLs come last.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    emit layoutAboutToBeChanged();
    QVector<TRow> sorted;
    sorted.reserve(m_rows.size());
    int newRec = m_recNo;
    for (int i = 0; i < perm.size(); ++i) {
        // Moving the rows out is possible only now that the comparisons, which read m_rows, are
        // over; each old position occurs once in perm.
        sorted.append(std::move(m_rows[perm[i]]));
        if (perm[i] == m_recNo)
            newRec = i;
    }
    m_rows = std::move(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    // The inverse of perm, needed because persistent indexes know their old row: perm 1, 2, 0
    // gives 2, 0, 1, so an index on old row 0 goes to row 2. Without this, selections and open
    // editors in the views would end up on other rows.
    QVector<int> oldToNew(perm.size());
    for (int i = 0; i < perm.size(); ++i)
        oldToNew[perm[i]] = i;
    for (const QModelIndex &p : from)
        to << index(oldToNew.value(p.row(), p.row()), p.column());
    changePersistentIndexList(from, to);
    // Subclasses reorder their parallel lists here, after the rows have moved but before
    // layoutChanged lets the views read again. m_recNo still holds the old position during this
    // call.
    rowsPermuted(perm);
    m_recNo = newRec;
    emit layoutChanged();
    emit CursorMoved(m_recNo);
}
