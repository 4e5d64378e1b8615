/*
 * Keeps a change log beside the rows of a dataset, sends it to the provider as a change set and
 * folds the answer back in. m_rows, m_state, m_original and m_seq run in parallel, one entry a
 * row, so whatever adds, removes or reorders rows must do it to all four; deleted rows move to
 * m_deleted and m_deletedSeq. Delta notes in m_deltaSource where each change came from, and
 * mergeExcept needs that list, so no row may move or go between the two. Sorting by an index
 * changes the order of the rows but leaves their reading numbers in m_seq, by which the reading
 * order can be restored.
 */
#include "platform/dataset/clientdataset.h"
#include "platform/shell/typednumber.h"

#include "platform/dataset/dberror.h"
#include "platform/dataset/provider.h"
#include "platform/dataset/rowmark.h"

#include <QSet>
#include <climits>
#include <algorithm>
#include <numeric>

namespace {
// Two cell values are the same when both are NULL, or equal as values or as texts.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // NULL equals only NULL, so a cell going from NULL to an empty text counts as changed. The
    // text comparison makes the number 5 and the text "5" the same.
    const bool na = a.isNull(), nb = b.isNull();
    if (na || nb)
        return na == nb;
    return a == b || a.toString() == b.toString();
}

// Numbers compare as numbers, everything else as text; NULL first.
int compareValues(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    // Both sides must read as numbers; a number against a text that is none is compared as text.
    double da = 0, db = 0;
    if (TypedNumber::Read(a, da) == TypedNumber::TRead::Number && TypedNumber::Read(b, db) == TypedNumber::TRead::Number)
        return da < db ? -1 : (da > db ? 1 : 0);
    return QString::localeAwareCompare(a.toString(), b.toString());
}

// Entry i of the result is v[newToOld[i]]: a, b, c with {2, 0, 1} gives c, a, b. A list of another
// length is returned as it is, since its entries do not match the permutation.
template <typename T>
QVector<T> permuted(const QVector<T> &v, const QVector<int> &newToOld)
{
    if (v.size() != newToOld.size())
        return v;
    QVector<T> out;
    out.reserve(v.size());
    for (int old : newToOld)
        out.append(v[old]);
    return out;
}
} // namespace

TClientDataSet::TClientDataSet(QObject *parent) : TDataSet(parent)
{
    // Whatever replaces the rows wholesale (opening, loading a result, closing)
    // starts a new change log: those rows are the rows as read.
    connect(this, &QAbstractItemModel::modelReset, this, [this] { resetLog(); });
}

void TClientDataSet::BindValue(const QString &name, const QVariant &value)
{
    // ":id" and "id" name the same parameter, and a later value replaces the earlier one.
    m_params.insert(name.startsWith(':') ? name.mid(1) : name, value);
}

void TClientDataSet::Open()
{
    if (!m_provider)
        throw TDbError(QStringLiteral("数据集 %1 没有提供者").arg(objectName()));
    TResultSet rs;
    // A failed read leaves the dataset closed, so rows of an earlier statement cannot pass for the
    // result of this one. The caller gets the provider's own exception.
    try {
        rs = m_provider->Open(m_commandText, m_params);
    } catch (...) {
        Close();
        throw;
    }
    LoadResult(std::move(rs));   // resets the log
    // Sorting needs the reading numbers the log reset has just given out, and First comes last so
    // that the cursor stands on the first row in sorted order.
    applyIndex();
    First();
}

TResultSet TClientDataSet::Read(const QString &statement, const QVariantMap &params) const
{
    // Leaves the dataset's own rows, statement and parameters alone; Take can later put the result
    // in.
    if (!m_provider)
        throw TDbError(QStringLiteral("数据集 %1 没有提供者").arg(objectName()));
    return m_provider->Open(statement, params);
}

void TClientDataSet::Take(const QString &statement, const QVariantMap &params, TResultSet &&rows)
{
    Close();
    // The statement and its parameters are kept with the rows, so that a later Open reads the same
    // thing again.
    m_commandText = statement;
    m_params = params;
    LoadResult(std::move(rows));   // resets the log
    applyIndex();
    First();
}

int TClientDataSet::Execute()
{
    if (!m_provider)
        throw TDbError(QStringLiteral("数据集 %1 没有提供者").arg(objectName()));
    return m_provider->Execute(m_commandText, m_params);
}

void TClientDataSet::Close()
{
    TDataSet::Close();
    // Called directly, so the log is emptied here whether or not the base class's close resets the
    // model.
    resetLog();
}

void TClientDataSet::CreateDataSet(const QStringList &fields)
{
    setFieldsRaw(fields);
}

void TClientDataSet::resetLog()
{
    // The present rows become the rows as read. Three rows get the numbers 0, 1, 2, and the next
    // appended row gets 3, which puts it after them in reading order.
    const int n = m_rows.size();
    m_state = QVector<RowState>(n, Unchanged);
    m_original = m_rows;
    m_deleted.clear();
    m_deletedSeq.clear();
    m_seq.resize(n);
    std::iota(m_seq.begin(), m_seq.end(), 0);
    m_nextSeq = n;
    m_deltaSource.clear();
}

// ---------------------------------------------------------------- editing

int TClientDataSet::Append()
{
    if (!m_active)
        throw TDbError(QStringLiteral("数据集 %1 没有打开").arg(objectName()));
    // The new row goes to the end whatever the current index is; nothing here sorts it into place.
    const int n = m_rows.size();
    beginInsertRows({}, n, n);
    m_rows.append(TRow(m_fields.size()));
    m_state.append(Inserted);
    // Only keeps the lists parallel: an inserted row has no original, and neither Delta nor
    // CancelUpdates uses this one while the row is Inserted.
    m_original.append(TRow(m_fields.size()));
    m_seq.append(m_nextSeq++);
    endInsertRows();
    SetRecNo(n);
    return n;
}

int TClientDataSet::AppendRecord(const QVariantMap &values)
{
    const int row = Append();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Names that are not fields of the dataset are passed over. setCell is enough here,
        // because the row is already marked Inserted and is sent whole.
        const int col = FieldIndex(it.key());
        if (col >= 0)
            setCell(row, col, it.value());
    }
    return row;
}

void TClientDataSet::Delete()
{
    DeleteRow(m_recNo);
}

void TClientDataSet::DeleteRow(int row)
{
    // This also makes Delete do nothing when there is no current row (m_recNo is -1).
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows({}, row, row);
    // A row inserted since the last apply never reached the database: it just goes.
    if (m_state[row] != Inserted) {
        // The row is logged as it was read, not as edited since, because a delete is sent with the
        // original values. Its reading number lets CancelUpdates put it back in place.
        m_deleted.append(m_original[row]);
        m_deletedSeq.append(m_seq[row]);
    }
    m_rows.removeAt(row);
    m_state.removeAt(row);
    m_original.removeAt(row);
    m_seq.removeAt(row);
    endRemoveRows();
    // When the current row goes, the cursor keeps its number and so stands on the row that
    // followed. Past the end it steps back: deleting row 4 of rows 0 to 4 leaves it on 3.
    if (m_rows.isEmpty()) {
        m_recNo = -1;
        m_bof = m_eof = true;
    } else if (m_recNo >= m_rows.size()) {
        m_recNo = m_rows.size() - 1;
    }
    emit CursorMoved(m_recNo);
}

void TClientDataSet::SetValue(int row, const QString &field, const QVariant &value)
{
    const int col = FieldIndex(field);
    if (row < 0 || row >= m_rows.size() || col < 0)
        return;
    if (sameValue(m_rows[row][col], value) && m_rows[row][col].isNull() == value.isNull())
        return;
    setCell(row, col, value);
    if (m_state[row] == Inserted)
        return;   // stays an insert: the whole row is sent
    // The whole row is compared with its original, so an edit that is taken back (5 to 7 to 5)
    // makes the row Unchanged again and nothing is sent for it.
    m_state[row] = rowDiffers(row) ? Modified : Unchanged;
}

bool TClientDataSet::rowDiffers(int row) const
{
    const TRow &now = m_rows[row];
    const TRow &was = m_original[row];
    // value(c) gives NULL for a cell beyond the end of a shorter row.
    for (int c = 0; c < m_fields.size(); ++c)
        if (!sameValue(now.value(c), was.value(c)))
            return true;
    return false;
}

// ---------------------------------------------------------------- change log

int TClientDataSet::ChangeCount() const
{
    // Counts by the same tests as Delta, so the result is the number of changes Delta would build.
    // Keep the two in step: ApplyUpdates sends nothing when this is 0.
    int n = m_deleted.size();
    for (int r = 0; r < m_state.size(); ++r)
        if (m_state[r] == Inserted || (m_state[r] == Modified && rowDiffers(r)))
            ++n;
    return n;
}

TChangeSet TClientDataSet::Delta() const
{
    auto toMap = [this](const TRow &row) {
        QVariantMap m;
        for (int c = 0; c < m_fields.size(); ++c)
            m.insert(m_fields[c], row.value(c));
        return m;
    };
    TChangeSet cs;
    cs.fields = m_fields;
    // Rebuilt along with the changes, one entry each: a row number for a modified or inserted row,
    // -1 - i for entry i of m_deleted. One deleted row, row 2 modified and row 5 inserted give
    // {-1, 2, 5}.
    m_deltaSource.clear();
    // Deletes first, then changes, then new rows: a key freed by a delete can be reused.
    // The mark a row was read with goes as the program reads a stored mark
    // (NULL, a row never changed, as "0"): a change sent without it is refused.
    auto withMark = [](QVariantMap original) {
        // Works on a copy, so the logged original keeps the mark as it was read.
        for (auto it = original.begin(); it != original.end(); ++it)
            if (RowMark::IsMarkColumn(it.key()))
                it.value() = RowMark::Of(it.value());
        return original;
    };
    for (int i = 0; i < m_deleted.size(); ++i) {
        TChange c;
        c.kind = TChange::Delete;
        c.original = withMark(toMap(m_deleted[i]));
        cs.changes.append(c);
        m_deltaSource.append(-1 - i);
    }
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_state[r] != Modified || !rowDiffers(r))
            continue;
        TChange c;
        c.kind = TChange::Modify;
        c.values = toMap(m_rows[r]);
        c.original = withMark(toMap(m_original[r]));
        for (int col = 0; col < m_fields.size(); ++col)
            if (!sameValue(m_rows[r].value(col), m_original[r].value(col)))
                c.changed << m_fields[col];
        cs.changes.append(c);
        m_deltaSource.append(r);
    }
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_state[r] != Inserted)
            continue;
        TChange c;
        c.kind = TChange::Insert;
        c.values = toMap(m_rows[r]);
        cs.changes.append(c);
        m_deltaSource.append(r);
    }
    return cs;
}

int TClientDataSet::ApplyUpdates(int maxErrors)
{
    m_lastMessages.clear();
    if (!m_provider)
        throw TDbError(QStringLiteral("数据集 %1 没有提供者").arg(objectName()));
    if (ChangeCount() == 0)
        return 0;
    const TChangeSet delta = Delta();
    const TApplyResult result = m_provider->ApplyUpdates(delta, maxErrors);
    // Stored before anything can be thrown below, so the messages can be read after a failure too.
    m_lastMessages = result.messages;
    // A negative maxErrors sets no limit. With 0 a single error counts as rolled back; with 1 it
    // takes two. The log is then left as it is, so the same changes can be sent again.
    const bool rolledBack = result.rolledBack || (maxErrors >= 0 && result.errorCount > maxErrors);
    // Not written because the database could not be reached or was busy (or
    // not known, its commit without an answer): said as that, as every failure
    // of the database is, never as the change set's own.
    if (rolledBack && (result.unreached != TUnreached::None || result.unknown)) {
        TDbError e = TDbError::Unreachable(result.unreached, result.messages.value(0));
        throw e.SetResultUnknown(result.unknown);
    }
    if (!rolledBack)
        mergeExcept(result.failed, result.marks);
    return result.errorCount;
}

void TClientDataSet::mergeExcept(const QVector<int> &failedChanges, const QHash<int, QString> &marks)
{
    QSet<int> keepRows;
    QSet<int> keepDeleted;
    for (int i : failedChanges) {
        // INT_MIN stands for an index outside the list. The usual default 0 would name row 0, and
        // -1 the first deleted row.
        const int src = m_deltaSource.value(i, INT_MIN);
        if (src >= 0)
            keepRows.insert(src);
        else if (src != INT_MIN)
            keepDeleted.insert(-1 - src);
    }
    // A modified row read with its change mark now holds the mark the
    // provider's apply gave it (platform/dataset/rowmark.h).
    const int mark = FieldIndex(RowMark::Column);
    // Must come before the loop that follows: that loop sets the rows to Unchanged, after which
    // the test for Modified would fail, and copies them to m_original, which has to hold the new
    // mark as well.
    if (mark >= 0) {
        for (int i = 0; i < m_deltaSource.size(); ++i) {
            const int r = m_deltaSource.at(i);
            if (r >= 0 && r < m_rows.size() && m_state[r] == Modified && !keepRows.contains(r)
                && marks.contains(i))
                m_rows[r][mark] = marks.value(i);
        }
    }
    // What was written becomes the new original. A failed row keeps its state and its old
    // original, so the next Delta sends it again.
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_state[r] == Unchanged || keepRows.contains(r))
            continue;
        m_state[r] = Unchanged;
        m_original[r] = m_rows[r];
    }
    // Only the deletes that failed stay in the log, with their reading numbers.
    QVector<TRow> deleted;
    QVector<int> deletedSeq;
    for (int i = 0; i < m_deleted.size(); ++i) {
        if (keepDeleted.contains(i)) {
            deleted.append(m_deleted[i]);
            deletedSeq.append(m_deletedSeq[i]);
        }
    }
    m_deleted = deleted;
    m_deletedSeq = deletedSeq;
    // Its entries for deleted rows pointed into the old m_deleted and no longer fit.
    m_deltaSource.clear();
}

void TClientDataSet::MergeChangeLog()
{
    // Takes the rows as they stand for the rows as read, without sending anything. CancelUpdates
    // cannot go back past this point.
    m_deltaSource.clear();
    for (int r = 0; r < m_rows.size(); ++r) {
        m_state[r] = Unchanged;
        m_original[r] = m_rows[r];
    }
    m_deleted.clear();
    m_deletedSeq.clear();
}

void TClientDataSet::CancelUpdates()
{
    // The rows as read, in reading order: changed rows with their original
    // values, deleted rows back in their place, new rows gone.
    QVector<QPair<int, TRow>> rows;
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_state[r] != Inserted)
            rows.append({m_seq[r], m_original[r]});
    for (int i = 0; i < m_deleted.size(); ++i)
        rows.append({m_deletedSeq[i], m_deleted[i]});
    // The rows may stand in index order, and the deleted ones come last. Read as a, b, c, shown as
    // c, a with b deleted, the numbers 2, 0, 1 sort back to a, b, c.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const int rec = m_recNo;
    beginResetModel();
    m_rows.clear();
    for (auto &p : rows)
        m_rows.append(std::move(p.second));
    endResetModel();   // resets the log
    applyIndex();
    if (m_rows.isEmpty()) {
        m_recNo = -1;
        m_bof = m_eof = true;
        emit CursorMoved(m_recNo);
    } else {
        // The cursor returns to its former record number, which may now be a different row.
        SetRecNo(rec < 0 ? 0 : rec);
    }
}

// ---------------------------------------------------------------- indexes

void TClientDataSet::AddIndex(const QString &name, const QString &field, bool descending)
{
    // The field can be checked only while the dataset is open; an index may be defined before
    // that.
    if (m_active && FieldIndex(field) < 0)
        throw TDbError(QStringLiteral("字段 %1 不存在").arg(field));
    for (Index &i : m_indexes) {
        if (i.name.compare(name, Qt::CaseInsensitive) == 0) {
            i.field = field;
            i.descending = descending;
            // Redefining the index in use sorts the rows at once. A new index has no effect until
            // SetIndexName chooses it.
            if (m_indexName.compare(name, Qt::CaseInsensitive) == 0)
                applyIndex();
            return;
        }
    }
    m_indexes.append({name, field, descending});
}

void TClientDataSet::DeleteIndex(const QString &name)
{
    const auto it = std::find_if(m_indexes.begin(), m_indexes.end(),
                                 [&](const Index &i) { return i.name.compare(name, Qt::CaseInsensitive) == 0; });
    if (it == m_indexes.end())
        return;
    m_indexes.erase(it);
    if (m_indexName.compare(name, Qt::CaseInsensitive) == 0) {
        // Without an index name, applyIndex puts the rows back in reading order.
        m_indexName.clear();
        applyIndex();
    }
}

QStringList TClientDataSet::IndexNames() const
{
    QStringList names;
    for (const Index &i : m_indexes)
        names << i.name;
    return names;
}

void TClientDataSet::SetIndexName(const QString &name)
{
    // An empty name means reading order. An unknown one throws before m_indexName changes, so the
    // current order stays.
    if (!name.isEmpty()) {
        const bool known = std::any_of(m_indexes.cbegin(), m_indexes.cend(), [&](const Index &i) {
            return i.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            throw TDbError(QStringLiteral("索引 %1 不存在").arg(name));
    }
    m_indexName = name;
    applyIndex();
}

bool TClientDataSet::IndexDescending(const QString &name) const
{
    for (const Index &i : m_indexes)
        if (i.name.compare(name, Qt::CaseInsensitive) == 0)
            return i.descending;
    return false;
}

void TClientDataSet::applyIndex()
{
    if (m_rows.size() < 2)
        return;
    // Stays -1 without a current index or when its field is not in the dataset; the rows are then
    // sorted by reading number alone.
    int col = -1;
    bool descending = false;
    for (const Index &i : m_indexes) {
        if (!m_indexName.isEmpty() && i.name.compare(m_indexName, Qt::CaseInsensitive) == 0) {
            col = FieldIndex(i.field);
            descending = i.descending;
            break;
        }
    }
    QVector<int> perm(m_rows.size());
    std::iota(perm.begin(), perm.end(), 0);
    // Sorts row numbers, not rows, so that every parallel list can follow. The values 5, NULL, 3
    // give {1, 2, 0} ascending and {0, 2, 1} descending. Equal values stay in reading order in
    // both directions.
    std::stable_sort(perm.begin(), perm.end(), [&](int x, int y) {
        if (col >= 0) {
            const int c = compareValues(m_rows[x][col], m_rows[y][col]);
            if (c != 0)
                return descending ? c > 0 : c < 0;
        }
        return m_seq.value(x) < m_seq.value(y);
    });
    // Rows already in order cause no layout or cursor signals.
    bool identity = true;
    for (int i = 0; i < perm.size() && identity; ++i)
        identity = perm[i] == i;
    if (!identity)
        permute(perm);
}

void TClientDataSet::permute(const QVector<int> &newToOld)
{
    emit layoutAboutToBeChanged();
    // The inverse of newToOld, telling where each old row went: {1, 2, 0} gives {2, 0, 1}.
    QVector<int> oldToNew(newToOld.size());
    for (int i = 0; i < newToOld.size(); ++i)
        oldToNew[newToOld[i]] = i;
    m_rows = permuted(m_rows, newToOld);
    rowsPermuted(newToOld);
    // Persistent indexes, such as those of a view's selection, must be moved along with their rows
    // before layoutChanged is emitted.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    for (const QModelIndex &p : from)
        to << index(oldToNew.value(p.row(), p.row()), p.column());
    changePersistentIndexList(from, to);
    // The cursor stays on its row, not on its number: with the permutation above, row 0 is
    // followed to 2.
    if (m_recNo >= 0 && m_recNo < oldToNew.size())
        m_recNo = oldToNew[m_recNo];
    emit layoutChanged();
    emit CursorMoved(m_recNo);
}

void TClientDataSet::rowsPermuted(const QVector<int> &newToOld)
{
    m_state = permuted(m_state, newToOld);
    m_original = permuted(m_original, newToOld);
    m_seq = permuted(m_seq, newToOld);
    // The row numbers in it no longer hold. m_deleted is not touched, since its entries are not
    // tied to row positions.
    m_deltaSource.clear();
}
