/*
 * Sets the check triggers of chosen tables aside within a transaction, and finds stored values
 * that the tests of SchemaChecks refuse. TAside reads the matching triggers from the database's
 * catalogue and drops them on SQLite or disables them on PostgreSQL; Back restores what that list
 * holds. Apart from this, Refused asks one table for its bad values, Kept does so for the checked
 * tables that exist, and Listed words one finding for the user.
 */
#include "platform/dataset/bulkchecks.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/fieldcaptions.h"

#include <QSet>

namespace BulkChecks {

namespace {

// ":t0, :t1, ..." for the names, lower case, with their values.
QString namesIn(const QStringList &tables, QVariantMap &params)
{
    // Two tables give ":t0, :t1", with t0 and t1 added to params. The values are lowered because
    // the queries compare them with lower(...) of the catalogue's name.
    QStringList places;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const QString key = QStringLiteral("t%1").arg(i);
        places << QLatin1Char(':') + key;
        params.insert(key, tables[i].toLower());
    }
    return places.join(QStringLiteral(", "));
}

bool isDate(SchemaChecks::TKind k)
{
    return k == SchemaChecks::TKind::Date || k == SchemaChecks::TKind::Moment;
}

} // namespace

TAside::TAside(TADOConnection &conn, const QStringList &tables) : m_conn(conn)
{
    // Both databases undo such trigger changes on rollback, so a transaction that fails before
    // Back still ends with its checks in place.
    if (!conn.InTransaction())
        throw TDbError(QStringLiteral("数据检查只能在事务之中暂停"));
    if (tables.isEmpty())
        return;
    QVariantMap params;
    const QString in = namesIn(tables, params);
    if (conn.IsSqlite()) {
        // The backslash makes "_" a plain character instead of LIKE's wildcard. SQLite has no
        // escape character unless ESCAPE names one; PostgreSQL takes the backslash by default. The
        // trigger's own sql is fetched because once dropped it can only be made again from that
        // text.
        TSqlRows q = conn.Query(QStringLiteral("SELECT name, sql FROM main.sqlite_master WHERE type = 'trigger' "
                                               "AND name LIKE 'zuvo\\_check\\_%' ESCAPE '\\' AND lower(tbl_name) IN (%1) "
                                               "ORDER BY name")
                                    .arg(in),
                                params);
        while (q.next())
            m_triggers << std::pair{q.value(0).toString(), q.value(1).toString()};
        for (const auto &[name, made] : std::as_const(m_triggers))
            conn.Execute(QStringLiteral("DROP TRIGGER main.%1").arg(Dialect::Quote(conn.Kind(), name)));
        return;
    }
    // Triggers already disabled are left out, so Back does not switch on one that was off before.
    // Here the pair's second part is the table's name, where SQLite's holds the creating
    // statement.
    TSqlRows q = conn.Query(QStringLiteral("SELECT t.tgname, c.relname FROM pg_trigger t "
                                           "JOIN pg_class c ON c.oid = t.tgrelid "
                                           "JOIN pg_namespace n ON n.oid = c.relnamespace "
                                           "WHERE n.nspname = current_schema() AND NOT t.tgisinternal "
                                           "AND t.tgenabled <> 'D' AND t.tgname LIKE 'zuvo\\_check\\_%' "
                                           "AND lower(c.relname) IN (%1) ORDER BY c.relname")
                                .arg(in),
                            params);
    while (q.next())
        m_triggers << std::pair{q.value(0).toString(), q.value(1).toString()};
    for (const auto &[name, table] : std::as_const(m_triggers))
        conn.Execute(QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER %2")
                         .arg(Dialect::Quote(conn.Kind(), table), Dialect::Quote(conn.Kind(), name)));
}

void TAside::Back()
{
    if (m_back)
        return;
    for (const auto &[name, second] : std::as_const(m_triggers)) {
        if (m_conn.IsSqlite())
            m_conn.Execute(second);   // the statement the database kept, as it made the trigger
        else
            m_conn.Execute(QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER %2")
                               .arg(Dialect::Quote(m_conn.Kind(), second), Dialect::Quote(m_conn.Kind(), name)));
    }
    // Set after the last statement, so a call that threw partway is not counted as done, and a
    // call after a full one does nothing.
    m_back = true;
}

QList<SchemaChecks::TColumn> CheckedColumns(const QString &table, bool sqlite)
{
    QList<SchemaChecks::TColumn> out;
    // Integer columns are listed for SQLite only; on PostgreSQL they are passed over, so a table
    // with no other kind comes back empty and Refused runs no query for it.
    for (const SchemaChecks::TColumn &c : SchemaChecks::Columns())
        if (c.table.compare(table, Qt::CaseInsensitive) == 0 && (sqlite || c.kind != SchemaChecks::TKind::Integer))
            out << c;
    return out;
}

QStringList CheckedTables()
{
    QStringList out;
    QSet<QString> seen;
    for (const SchemaChecks::TColumn &c : SchemaChecks::Columns())
        if (!seen.contains(c.table.toLower())) {
            // Compared in lower case but answered in the spelling met first, in the order of
            // Columns().
            seen.insert(c.table.toLower());
            out << c.table;
        }
    return out;
}

QList<SchemaChecks::TStoredValue> Refused(TADOConnection &conn, const QString &table, const QString &where,
                                          const QVariantMap &params, int limit)
{
    QList<SchemaChecks::TStoredValue> out;
    const bool sqlite = conn.IsSqlite();
    const QList<SchemaChecks::TColumn> columns = CheckedColumns(table, sqlite);
    if (columns.isEmpty())
        return out;
    const QString naming = SchemaChecks::NamingColumn(table);
    // Each checked column adds two places after the naming one: its value at 1 + 2i and its test's
    // result at 2 + 2i. For the second column (i = 1) these are 3 and 4, and the reading loop
    // below counts on that order.
    QStringList shown{QStringLiteral("t.") + (naming.isEmpty() ? QStringLiteral("id") : naming)};
    QStringList any;
    for (const SchemaChecks::TColumn &c : columns) {
        const QString bad = SchemaChecks::RefusedTest(c, sqlite, QStringLiteral("t"));
        shown << QStringLiteral("t.") + c.column << QStringLiteral("(%1)").arg(bad);
        any << bad;
    }
    QString sql = QStringLiteral("SELECT %1 FROM %2 t WHERE (%3)")
                      .arg(shown.join(QStringLiteral(", ")), table, any.join(QStringLiteral(" OR ")));
    // The brackets keep an OR inside the caller's condition from widening the search past the
    // refused rows. The condition may name columns through the alias t, and its values come in
    // params.
    if (!where.isEmpty())
        sql += QStringLiteral(" AND (%1)").arg(where);
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);   // the program's own number
    TSqlRows q = conn.Query(sql, params);
    while (q.next()) {
        const QString row = q.value(0).toString();
        for (int i = 0; i < columns.size(); ++i) {
            // A row is fetched when one of its tests holds, so each column's flag is looked at
            // again; a test that gave NULL counts as not refused.
            const QVariant flag = q.value(2 + 2 * i);
            if (!flag.isNull() && flag.toBool())
                out << SchemaChecks::TStoredValue{columns[i].table, columns[i].column, row, q.value(1 + 2 * i),
                                                  columns[i].kind};
        }
        // LIMIT counts rows while this counts values. With a limit of 5 and four values found, a
        // row with two bad columns is still taken whole and gives six.
        if (limit > 0 && out.size() >= limit)
            break;
    }
    return out;
}

QList<SchemaChecks::TStoredValue> Kept(TADOConnection &conn)
{
    // Names of the tables that exist, in lower case. A checked table not made in this database is
    // passed over, as querying it would throw. The inner block lets this result go before Refused
    // runs queries of its own.
    QSet<QString> there;
    {
        TSqlRows q = conn.Query(conn.IsSqlite() ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")
                                                : QStringLiteral("SELECT table_name FROM information_schema.tables "
                                                                 "WHERE table_schema = current_schema()"));
        while (q.next())
            there.insert(q.value(0).toString().toLower());
    }
    QList<SchemaChecks::TStoredValue> out;
    for (const QString &table : CheckedTables())
        if (there.contains(table.toLower()))
            out << Refused(conn, table);
    return out;
}

QString Listed(const SchemaChecks::TStoredValue &value)
{
    const QString caption = FieldCaptions::Of(value.table, value.column);
    const QString naming = SchemaChecks::NamingColumn(value.table);
    // One arg call fills all seven places in a single pass, so a stored value that itself contains
    // "%1" is shown as it is. A column without a caption appears under its own name in both
    // places.
    return QStringLiteral("数据表 %1 %2 %3 的%4（%5）：“%6”%7")
        .arg(value.table, naming.isEmpty() ? QStringLiteral("id") : naming, value.row,
             caption.isEmpty() ? value.column : caption, value.column, SchemaChecks::ShownValue(value.value),
             isDate(value.kind) ? QStringLiteral("不是有效的日期") : QStringLiteral("不是有效的数字"));
}

} // namespace BulkChecks
