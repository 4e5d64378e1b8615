#include "platform/dataset/provider.h"
#include "platform/dataset/writers.h"
#include "platform/shell/typeddate.h"
#include "platform/shell/typednumber.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/fieldcaptions.h"
#include "platform/dataset/linerules.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/markform.h"
#include "platform/dataset/schemachecks.h"
#include "platform/dataset/statementsavepoints.h"
#include "platform/dataset/textcheck.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSqlIndex>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>

namespace {

const QString kStaleRow = QStringLiteral("记录已被其他用户修改或删除");

// The columns of a base table (their spelling in the table) and its primary key,
// read once per database file and table.
struct TableInfo {
    QStringList columns;
    QStringList primaryKey;
    QSet<QString> numeric;   // lower-case names of the columns that hold numbers
    QSet<QString> whole;     // those of them that hold whole numbers (INTEGER)

    // The table's spelling of a field, or an empty text when the table has no such column.
    QString column(const QString &field) const
    {
        for (const QString &c : columns)
            if (c.compare(field, Qt::CaseInsensitive) == 0)
                return c;
        return {};
    }
};

QMutex g_tableInfoMutex;
QHash<QString, TableInfo> g_tableInfo;

TableInfo tableInfo(TADOConnection &conn, const QString &table)
{
    const QString key = conn.DatabaseFile() + QLatin1Char('\n') + table.toLower();
    {
        QMutexLocker lock(&g_tableInfoMutex);
        auto it = g_tableInfo.constFind(key);
        if (it != g_tableInfo.constEnd())
            return *it;
    }
    TableInfo info;
    // Quoted as the database spells the name (PostgreSQL folds it to lower case).
    const QString name = Dialect::Quote(conn.Kind(), table);
    const QSqlRecord rec = conn.Record(name);
    for (int i = 0; i < rec.count(); ++i) {
        info.columns << rec.fieldName(i);
        switch (rec.field(i).metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: info.whole.insert(rec.fieldName(i).toLower()); [[fallthrough]];
        case QMetaType::Double:
        case QMetaType::Float: info.numeric.insert(rec.fieldName(i).toLower()); break;
        default: break;
        }
    }
    const QSqlIndex pk = conn.PrimaryIndex(name);
    for (int i = 0; i < pk.count(); ++i)
        info.primaryKey << pk.fieldName(i);
    if (info.columns.isEmpty())
        throw TDbError(QStringLiteral("数据表 %1 不存在").arg(table));
    QMutexLocker lock(&g_tableInfoMutex);
    g_tableInfo.insert(key, info);
    return info;
}

// The kind of the connection a change set is written on (set by ApplyOn).
thread_local Dialect::Kind t_kind = Dialect::Kind::Sqlite;

QString quoted(const QString &name)
{
    return Dialect::Quote(t_kind, name);
}

// A value of a change by field name, ignoring case.
bool lookup(const QVariantMap &m, const QString &field, QVariant *value)
{
    auto it = m.constFind(field);
    if (it == m.constEnd()) {
        for (it = m.constBegin(); it != m.constEnd(); ++it)
            if (it.key().compare(field, Qt::CaseInsensitive) == 0)
                break;
    }
    if (it == m.constEnd())
        return false;
    *value = it.value();
    return true;
}

// The WHERE clause that finds the row a change was read from.
QString whereOriginal(const TableInfo &info, const TProviderDef &def, const TChange &c, QVariantMap &params)
{
    QStringList keys = def.keyFields;
    if (keys.isEmpty())
        keys = info.primaryKey;
    QStringList usable;
    for (const QString &k : keys) {
        QVariant v;
        if (!info.column(k).isEmpty() && lookup(c.original, k, &v))
            usable << k;
    }
    // Without its key among the fields read, the row is found by every original
    // value (but its change mark: the claim compares that one).
    if (usable.isEmpty() || usable.size() < keys.size()) {
        usable.clear();
        for (auto it = c.original.cbegin(); it != c.original.cend(); ++it)
            if (!info.column(it.key()).isEmpty() && !RowMark::IsMarkColumn(it.key()))
                usable << it.key();
    }
    if (usable.isEmpty())
        throw TDbError(QStringLiteral("无法确定要保存的记录"));
    QStringList terms;
    for (int i = 0; i < usable.size(); ++i) {
        QVariant v;
        lookup(c.original, usable[i], &v);
        const QString col = quoted(info.column(usable[i]));
        if (v.isNull()) {
            terms << col + QStringLiteral(" IS NULL");
        } else {
            const QString p = QStringLiteral("w%1").arg(i);
            terms << col + QStringLiteral(" = :") + p;
            params.insert(p, v);
        }
    }
    return terms.join(QStringLiteral(" AND "));
}

void applyInsert(TADOConnection &conn, const TableInfo &info, const QString &table, const TChange &c)
{
    QStringList cols, marks;
    QVariantMap params;
    int i = 0;
    for (auto it = c.values.cbegin(); it != c.values.cend(); ++it) {
        const QString col = info.column(it.key());
        // NULL is left out so that the column's default applies (flags 'N', keys drawn by the table).
        if (col.isEmpty() || it.value().isNull() || cols.contains(col, Qt::CaseInsensitive))
            continue;
        const QString p = QStringLiteral("v%1").arg(i++);
        cols << quoted(col);
        marks << QLatin1Char(':') + p;
        params.insert(p, it.value());
    }
    if (cols.isEmpty())
        conn.Execute(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table)));
    else
        conn.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(quoted(table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                     params);
}

// The row's change mark as it was read (platform/dataset/rowmark.h), when the
// table keeps one and the row was read with it: the row is written only while
// it still holds that mark. Answers the column (empty: no mark to check).
QString markRead(const TableInfo &info, const TChange &c, QString *read)
{
    const QString col = info.column(RowMark::Column);
    QVariant v;
    if (col.isEmpty() || !lookup(c.original, RowMark::Column, &v))
        return {};
    *read = RowMark::Of(v);
    return col;
}

// A row not found again: changed since it was read (its mark differs), or gone.
[[noreturn]] void staleRow(bool marked)
{
    throw TDbError(marked ? RowMark::ListChangedText() : kStaleRow);
}

// The mark a change of a row read with read gives it, made by who now.
QString nextMark(const QString &read, const TApplyWho &who)
{
    return RowMark::Next(read, who.code, who.name);
}

// Answers the mark the row was given (empty: the table keeps none).
QString applyModify(TADOConnection &conn, const TableInfo &info, const TProviderDef &def, const TChange &c,
                    const TApplyWho &who)
{
    QStringList sets;
    QVariantMap params;
    QStringList done;
    int i = 0;
    for (const QString &f : c.changed) {
        const QString col = info.column(f);
        QVariant v;
        if (col.isEmpty() || RowMark::IsMarkColumn(col) || done.contains(col, Qt::CaseInsensitive)
            || !lookup(c.values, f, &v))
            continue;
        done << col;
        const QString p = QStringLiteral("v%1").arg(i++);
        sets << quoted(col) + QStringLiteral(" = :") + p;
        params.insert(p, v);
    }
    QString read;
    const QString mark = markRead(info, c, &read);
    // Only fields of other tables changed: nothing to write here, but a row read
    // with its mark is still claimed (the dataset takes the next mark after it).
    if (sets.isEmpty() && mark.isEmpty())
        return {};
    const QString where = whereOriginal(info, def, c, params);
    // A row read with its mark is written by its claim: the same statement.
    const QString next = mark.isEmpty() ? QString() : nextMark(read, who);
    const int n = mark.isEmpty() ? conn.Execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                                    .arg(quoted(def.tableName), sets.join(QLatin1Char(',')), where),
                                                params)
                                 : RowMark::ClaimWhere(conn, quoted(def.tableName), where, params, read, next, sets);
    if (n == 0)
        staleRow(!mark.isEmpty());
    return next;
}

void applyDelete(TADOConnection &conn, const TableInfo &info, const TProviderDef &def, const TChange &c,
                 const TApplyWho &who)
{
    QVariantMap params;
    const QString where = whereOriginal(info, def, c, params);
    QString read;
    const QString mark = markRead(info, c, &read);
    // A row read with its mark is claimed first: removed only while it holds it.
    if (!mark.isEmpty()
        && RowMark::ClaimWhere(conn, quoted(def.tableName), where, params, read, nextMark(read, who)) == 0)
        staleRow(true);
    const int n = conn.Execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(def.tableName), where), params);
    if (n == 0)
        staleRow(!mark.isEmpty());
}

QString refusal(TChange::Kind kind)
{
    switch (kind) {
    case TChange::Insert: return QStringLiteral("不允许新增记录");
    case TChange::Modify: return QStringLiteral("不允许修改记录");
    case TChange::Delete: return QStringLiteral("不允许删除记录");
    }
    return {};
}

bool allowed(const TProviderDef &def, TChange::Kind kind)
{
    if (def.tableName.isEmpty())
        return false;
    switch (kind) {
    case TChange::Insert: return def.allowInsert;
    case TChange::Modify: return def.allowModify;
    case TChange::Delete: return def.allowDelete;
    }
    return false;
}

// The statement a request runs: its command text, or the provider's own one.
QString statementOf(const TProviderDef &def, const QString &commandText)
{
    if (commandText.trimmed().isEmpty()) {
        if (def.sql.isEmpty())
            throw TDbError(QStringLiteral("提供者 %1 没有要执行的语句").arg(def.name));
        return def.sql;
    }
    if (!def.allowCommandText)
        throw TDbError(QStringLiteral("提供者 %1 不接受命令文本").arg(def.name));
    return commandText;
}

// Every change of a set that could not be written at all fails with the same message.
TApplyResult failedWhole(const TChangeSet &delta, const QString &message)
{
    TApplyResult r;
    r.errorCount = delta.changes.size();
    for (int i = 0; i < delta.changes.size(); ++i) {
        r.messages << message;
        r.failed << i;
    }
    r.rolledBack = true;
    return r;
}

// The same for a failure of the database: what it could not reach is kept.
TApplyResult failedWhole(const TChangeSet &delta, const TDbError &e)
{
    TApplyResult r = failedWhole(delta, e.Message());
    r.unreached = e.Unreached();
    r.unknown = e.ResultUnknown();
    return r;
}

// What a change set's values must be before anything is asked of the
// database's write lock: at most MaxLines changes, every change of a stored
// row of a table that keeps a change mark sent with the mark read, every text storable, no
// truth value in place of a text, every value of a number column read by the
// program's one number reader (TypedNumber::ForColumn: a number a save may
// store, whole in an INTEGER column, not negative where the provider says so)
// and written as the number it reads as ("１２" is 12), every value of a date
// column read by the one date reader (TypedDate) and written in its stored
// form ("2026/12/22" is '2026-12-22'; 2026/02/30 is no date). The refusal, or empty.
// The number columns that never hold a value below 0: the goods list's
// prices, stock limits and opening stock.
bool notNegative(const QString &table, const QString &field)
{
    static const QStringList goods{QStringLiteral("startnu"), QStringLiteral("inprice"), QStringLiteral("outprice"),
                                   QStringLiteral("price"), QStringLiteral("depotup"), QStringLiteral("depotdown")};
    return table.compare(QLatin1String("wwl_main"), Qt::CaseInsensitive) == 0 && goods.contains(field, Qt::CaseInsensitive);
}

QString inputRefusal(const TableInfo &info, const TProviderDef &def, TChangeSet &delta, int maxLines)
{
    if (const QString count = LineRules::CountRefusal(delta.changes.size(), maxLines > 0 ? maxLines : LineRules::MaxLines());
        !count.isEmpty())
        return count;
    // A row of a table that keeps a change mark is changed or removed only by
    // its claim: the change must carry the mark the row was read with, in
    // the mark's own form (RowMark::IsMark: none, NULL, a blank text, a
    // number, a list or a map says nothing of what was read).
    const bool marked = !info.column(RowMark::Column).isEmpty();
    for (int i = 0; i < delta.changes.size(); ++i) {
        TChange &c = delta.changes[i];
        QVariant sentMark;
        if (marked && c.kind != TChange::Insert
            && (!lookup(c.original, RowMark::Column, &sentMark) || !RowMark::IsMark(sentMark)))
            return RowMark::NoMarkText();
        if (c.kind == TChange::Delete)
            continue;
        for (auto it = c.values.begin(); it != c.values.end(); ++it) {
            // A modify writes only what changed: what it read stays as stored.
            if (c.kind == TChange::Modify && !c.changed.contains(it.key(), Qt::CaseInsensitive))
                continue;
            const QString where = QStringLiteral("第%1行%2").arg(i + 1).arg(it.key());
            const QString caption = FieldCaptions::Of(def.tableName, it.key());
            if (const QString text = TextCheck::FieldRefusal(
                    it.value(), QStringLiteral("第%1行%2").arg(i + 1).arg(caption.isEmpty() ? it.key() : caption),
                    def.tableName, it.key());
                !text.isEmpty())
                return text;
            const QString field = it.key().toLower();
            if (info.numeric.contains(field)) {
                // As the batch update says it: the field by its caption (with
                // its row when the set holds more than one).
                const QString caption = FieldCaptions::Of(def.tableName, it.key());
                const QString named = caption.isEmpty() ? it.key() : caption;
                QVariant stored;
                if (const QString why = ProviderInput::NumberRefusal(
                        it.value(), delta.changes.size() > 1 ? QStringLiteral("第%1行%2").arg(i + 1).arg(named) : named,
                        stored, info.whole.contains(field), notNegative(def.tableName, field));
                    !why.isEmpty())
                    return why;
                it.value() = stored;
            } else if (const auto kind = SchemaChecks::KindOf(def.tableName, field);
                       kind == SchemaChecks::TKind::Date || kind == SchemaChecks::TKind::Moment) {
                if (it.value().isNull())
                    continue;
                const auto store = *kind == SchemaChecks::TKind::Date ? TypedDate::TStore::Day : TypedDate::TStore::Moment;
                const std::optional<QString> stored = TypedDate::Stored(it.value(), store);
                if (!stored)
                    return TypedDate::BoxRefusal(where);
                // Nothing typed stays as it came (NULL or the empty text older rows hold).
                if (!stored->isEmpty())
                    it.value() = *stored;
            } else if (it.value().typeId() == QMetaType::Bool) {
                return QStringLiteral("“%1”只能填写文字: %2").arg(where, it.value().toString());
            }
        }
    }
    return {};
}

// Savepoints form a stack on their connection, so one name serves every apply.
const QString kSavepoint = QStringLiteral("zuvo_apply");

bool g_inputUnchecked = false;

// A change's row as it is written: what was read, with what it is given
// (names compared without regard to case).
QVariantMap rowWritten(const TChange &c)
{
    QVariantMap row = c.original;
    for (auto it = c.values.cbegin(); it != c.values.cend(); ++it) {
        for (auto o = row.begin(); o != row.end(); ++o)
            if (o.key().compare(it.key(), Qt::CaseInsensitive) == 0 && o.key() != it.key()) {
                row.erase(o);
                break;
            }
        row.insert(it.key(), it.value());
    }
    return row;
}

// The database's text of an error the connection worded (its words, then
// the text in brackets: TDbError::Explained); the whole message of any other.
QString causeOf(const TDbError &e)
{
    const QString &m = e.Message();
    if (e.Said().isEmpty() || !m.startsWith(e.Said() + QChar(0xFF08)) || !m.endsWith(QChar(0xFF09)))
        return m;
    return m.mid(e.Said().size() + 1, m.size() - e.Said().size() - 2);
}

// A row's failure as the apply tells it: a value the database's own checks
// refused names the row's document (or code), the field and the value
// written, the database's text its cause; any other failure as it came.
TDbError rowFailure(const TDbError &e, const QString &table, const TChange &c)
{
    if (e.Said().isEmpty())
        return e;
    const QString cause = causeOf(e);
    const QString named = SchemaChecks::RowRefusal(cause, e.Code(), table, rowWritten(c));
    return named.isEmpty() ? e : TDbError::Explained(named, cause);
}
} // namespace

TDbError ProviderInput::DocFailure(const TDbError &e, const QString &docNo,
                                   const QList<std::pair<QString, const TChangeSet *>> &written)
{
    if (e.Said().isEmpty())
        return e;
    const QString cause = causeOf(e);
    const std::optional<SchemaChecks::TRefused> refused = SchemaChecks::Refused(cause, e.Code());
    if (!refused)
        return e;
    // The row that was given a value the checks refuse, the first of the
    // refused table's; else (a check stricter than the program's reader) the
    // first that wrote that column.
    for (const bool refusedOnly : {true, false}) {
        for (const auto &[table, set] : written) {
            if (!set || (!refused->table.isEmpty() && refused->table.compare(table, Qt::CaseInsensitive) != 0))
                continue;
            for (const TChange &c : set->changes) {
                if (c.kind == TChange::Delete)
                    continue;
                const QVariantMap row = rowWritten(c);
                for (auto it = row.cbegin(); it != row.cend(); ++it) {
                    const auto kind = SchemaChecks::KindOf(table, it.key());
                    const bool column = refused->column.isEmpty()
                        ? kind && *kind != SchemaChecks::TKind::Date && *kind != SchemaChecks::TKind::Moment
                              && it.value().toString() == refused->value
                        : it.key().compare(refused->column, Qt::CaseInsensitive) == 0;
                    if (!column || it.value().isNull()
                        || (refusedOnly && kind && SchemaChecks::Holds(*kind, it.value())))
                        continue;
                    if (c.kind == TChange::Modify && !c.changed.contains(it.key(), Qt::CaseInsensitive))
                        continue;   // left as it was read: not what was refused
                    if (const QString named = SchemaChecks::RowRefusal(cause, e.Code(), table, row, docNo);
                        !named.isEmpty())
                        return TDbError::Explained(named, cause);
                }
            }
        }
    }
    return e;
}

void ProviderInput::SetUncheckedForTests(bool unchecked)
{
    g_inputUnchecked = unchecked;
}

QString ProviderInput::NumberRefusal(const QVariant &value, const QString &caption, QVariant &stored, bool whole,
                                     bool notNegative)
{
    stored = QVariant();
    if (!TypedNumber::OrZero(value))
        return QStringLiteral("“%1”只能填写数字: %2").arg(caption, value.toString());
    return TypedNumber::ForColumn(value, caption, stored, {.whole = whole, .notNegative = notNegative});
}

TLocalProvider::TLocalProvider(TADOConnection *connection, TProviderDef def)
    : m_conn(connection), m_def(std::move(def))
{
}

TResultSet TLocalProvider::Open(const QString &commandText, const QVariantMap &params)
{
    if (!m_conn)
        throw TDbError(QStringLiteral("提供者 %1 没有数据库连接").arg(m_def.name));
    return TADOQuery::Fetch(*m_conn, statementOf(m_def, commandText), params);
}

int TLocalProvider::Execute(const QString &commandText, const QVariantMap &params)
{
    if (!m_conn)
        throw TDbError(QStringLiteral("提供者 %1 没有数据库连接").arg(m_def.name));
    return m_conn->Execute(statementOf(m_def, commandText), params);
}

TApplyResult TLocalProvider::ApplyUpdates(const TChangeSet &delta, int maxErrors)
{
    if (!m_conn)
        throw TDbError(QStringLiteral("提供者 %1 没有数据库连接").arg(m_def.name));
    return ApplyOn(*m_conn, m_def, delta, maxErrors, 0, m_who);
}

ZUVO_WRITER("apply: a provider's change set", "every provider's table");

TApplyResult TLocalProvider::ApplyOn(TADOConnection &conn, const TProviderDef &def, const TChangeSet &delta,
                                     int maxErrors, int maxLines, const TApplyWho &who)
{
    TApplyResult result;
    if (delta.IsEmpty())
        return result;

    t_kind = conn.Kind();
    TableInfo info;
    QString tableError;
    if (!def.tableName.isEmpty()) {
        try {
            info = tableInfo(conn, def.tableName);
        } catch (const TDbError &e) {
            tableError = e.Message();
        }
    }

    // Its input is checked whole before the write lock is asked for.
    TChangeSet read = delta;
    if (const QString refusal = g_inputUnchecked ? QString() : inputRefusal(info, def, read, maxLines);
        !refusal.isEmpty())
        return failedWhole(delta, refusal);

    // Inside a transaction the caller opened (a server bracket, a window's own
    // transaction) the change set gets a savepoint; otherwise a transaction of its own.
    const bool nested = conn.InTransaction();
    // With errors allowed the rows after a failed one go on: each statement is
    // undone alone when it fails. Without, the first failure undoes the set.
    const TStatementSavepoints rowsApart(conn, maxErrors != 0);
    const QString &savepoint = kSavepoint;
    try {
        if (nested)
            conn.Execute(QStringLiteral("SAVEPOINT ") + savepoint);
        else
            conn.BeginTrans();
    } catch (const TDbError &e) {
        // The database is locked by another writer past the wait: nothing is written.
        return failedWhole(delta, e);
    }

    auto rollBack = [&] {
        try {
            if (nested) {
                conn.Execute(QStringLiteral("ROLLBACK TO ") + savepoint);
                conn.Execute(QStringLiteral("RELEASE ") + savepoint);
            } else {
                conn.RollbackTrans();
            }
        } catch (const TDbError &) {
        }
    };

    try {
        for (int i = 0; i < read.changes.size(); ++i) {
            const TChange &c = read.changes[i];
            try {
                if (!allowed(def, c.kind))
                    throw TDbError(refusal(c.kind));
                if (!tableError.isEmpty())
                    throw TDbError(tableError);
                switch (c.kind) {
                case TChange::Insert: applyInsert(conn, info, def.tableName, c); break;
                case TChange::Modify:
                    if (const QString mark = applyModify(conn, info, def, c, who); !mark.isEmpty())
                        result.marks.insert(i, mark);
                    break;
                case TChange::Delete: applyDelete(conn, info, def, c, who); break;
                }
            } catch (const TDbError &failed) {
                const TDbError e = rowFailure(failed, def.tableName, c);
                ++result.errorCount;
                result.messages << e.Message();
                result.failed << i;
                if (maxErrors >= 0 && result.errorCount > maxErrors) {
                    rollBack();
                    result.rolledBack = true;
                    result.unreached = e.Unreached();
                    return result;
                }
            }
        }
        if (nested)
            conn.Execute(QStringLiteral("RELEASE ") + savepoint);
        else
            conn.CommitTrans();
    } catch (const TDbError &e) {
        // The transaction itself failed (commit refused): nothing was written
        // (unless its commit went without its answer: not known then).
        rollBack();
        return failedWhole(delta, e);
    }
    return result;
}
