// A database's dump for comparing it before and after, and an earlier
// release's start on it (testsupport.h, TestDb).

#include "testsupport.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/schema.h"
#include "platform/dataset/schemachecks.h"
#include "platform/dataset/schemamodel.h"

#include <QFile>
#include <QHash>
#include <QUuid>
#include <stdexcept>

namespace TestDb {

namespace {
// The fresh UUID gives each call a connection name of its own, so that two dumps in one process do
// not meet under the same name.
QString newName(const char *what)
{
    return QString::fromLatin1(what) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Gives one text per row, its values joined by bars and each led by its variant type. A number 1
// and a text 1 therefore differ (qlonglong:1 against QString:1), and NULL differs from an empty
// text, which reads QString: with nothing after it.
QStringList rowsOf(TADOConnection &conn, const QString &sql)
{
    QStringList out;
    TSqlRows q = conn.Query(sql);
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.columnCount(); ++i) {
            const QVariant v = q.value(i);
            row << (v.isNull() ? QStringLiteral("NULL") : QString::fromLatin1(v.typeName()) + u':' + v.toString());
        }
        out << row.join(u'|');
    }
    return out;
}
} // namespace

// Writes the schema first, then the rows of each table, every list in a fixed order so that two
// dumps can be compared as plain texts. The two database kinds are read through different
// catalogs, so only dumps of the same kind are comparable.
QString Dump(const QString &location)
{
    TADOConnection conn(newName("dump"), location);
    QStringList out;
    QStringList tables;
    if (conn.IsSqlite()) {
        out << rowsOf(conn, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
        // These two numbers stand in the database header and not in a table, so a changed stamp
        // would otherwise go unnoticed.
        out << rowsOf(conn, QStringLiteral("SELECT (SELECT application_id FROM pragma_application_id()), "
                                           "(SELECT user_version FROM pragma_user_version())"));
        // An underscore matches any character in LIKE; escaped, it leaves out SQLite's own sqlite_
        // tables but keeps one named, say, sqliteX.
        TSqlRows q = conn.Query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                               "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
        while (q.next())
            tables << q.value(0).toString();
    } else {
        out << rowsOf(conn, QStringLiteral("SELECT table_name, column_name, data_type, column_default FROM "
                                           "information_schema.columns WHERE table_schema = current_schema() "
                                           "ORDER BY table_name, column_name"));
        out << rowsOf(conn, QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = "
                                           "current_schema() ORDER BY indexname"));
        out << rowsOf(conn, QStringLiteral("SELECT table_name, view_definition FROM information_schema.views "
                                           "WHERE table_schema = current_schema() ORDER BY table_name"));
        // Internal triggers are the ones PostgreSQL makes itself for constraints such as foreign
        // keys; the constraints are listed by their own query below.
        out << rowsOf(conn, QStringLiteral("SELECT t.tgname, c.relname FROM pg_trigger t JOIN pg_class c ON c.oid = "
                                           "t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE NOT "
                                           "t.tgisinternal AND n.nspname = current_schema() ORDER BY 1, 2"));
        out << rowsOf(conn, QStringLiteral("SELECT p.proname, p.prosrc FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                                           "p.pronamespace WHERE n.nspname = current_schema() ORDER BY 1, 2"));
        out << rowsOf(conn, QStringLiteral("SELECT k.conname, c.relname FROM pg_constraint k JOIN pg_class c ON c.oid "
                                           "= k.conrelid JOIN pg_namespace n ON n.oid = k.connamespace WHERE "
                                           "n.nspname = current_schema() ORDER BY 1, 2"));
        TSqlRows q = conn.Query(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                               "current_schema() AND table_type = 'BASE TABLE' ORDER BY table_name"));
        while (q.next())
            tables << q.value(0).toString();
    }
    for (const QString &t : std::as_const(tables)) {
        QStringList rows = rowsOf(conn, QStringLiteral("SELECT * FROM %1").arg(t));
        // The SELECT names no order, so the finished texts are sorted; otherwise equal contents
        // could give different dumps.
        rows.sort();
        out << QStringLiteral("-- %1: %2 rows").arg(t).arg(rows.size()) << rows;
    }
    return out.join(u'\n');
}

namespace {
// The SQLite triggers of a table's checks in the earlier form (a text in a
// number column refused by its type alone, a date compared with what date()
// and datetime() give back).
QStringList olderSqliteTriggers(const QString &table, const QList<SchemaChecks::TColumn> &columns)
{
    // Expects at least one column, since a CASE without a WHEN is a syntax error; the caller
    // passes only tables that have one.
    QStringList ins, upd, names;
    for (const SchemaChecks::TColumn &c : columns) {
        const bool date = c.kind == SchemaChecks::TKind::Date || c.kind == SchemaChecks::TKind::Moment;
        const QString v = QStringLiteral("NEW.") + c.column;
        // With '+0 days' SQLite works the date out anew: 2024-02-30 comes back as 2024-03-01,
        // differs and is refused, while 2024-05-15 equals date() and 2024-05-15 08:00:00 equals
        // datetime(). For an unreadable text both give NULL, which IS NOT counts as different
        // where <> would yield NULL and let it pass. Empty texts and NULL are accepted.
        const QString bad = date ? QStringLiteral("(%1 <> '' AND date(%1, '+0 days') IS NOT %1 AND "
                                                  "datetime(%1, '+0 days') IS NOT %1)")
                                       .arg(v)
                                 : QStringLiteral("typeof(%1) = 'text'").arg(v);
        // The message carries kind, table and column: a date column Due of Orders raises
        // zuvo-check:date:Orders.Due.
        const QString raised = QStringLiteral("zuvo-check:%1:%2.%3")
                                   .arg(date ? QStringLiteral("date") : QStringLiteral("number"), table, c.column);
        ins << QStringLiteral("    WHEN %1 THEN RAISE(ABORT, '%2')").arg(bad, raised);
        // An update tests a column only when its value really changes, so a row that already holds
        // a bad value can still be changed elsewhere. IS NOT also copes with NULL on either side.
        upd << QStringLiteral("    WHEN NEW.%1 IS NOT OLD.%1 AND %2 THEN RAISE(ABORT, '%3')").arg(c.column, bad, raised);
        names << c.column;
    }
    // The CASE has no ELSE: when no condition holds it yields NULL and the row goes in, otherwise
    // the first one that holds aborts the statement.
    return {QStringLiteral("CREATE TRIGGER zuvo_check_ins_%1 BEFORE INSERT ON %1\nBEGIN\n  SELECT CASE\n%2\n  END;\nEND")
                .arg(table, ins.join(u'\n')),
            QStringLiteral("CREATE TRIGGER zuvo_check_upd_%1 BEFORE UPDATE OF %2 ON %1\nBEGIN\n  SELECT CASE\n%3\n  END;\nEND")
                .arg(table, names.join(QStringLiteral(", ")), upd.join(u'\n'))};
}
} // namespace

// Works in two phases: Schema::Upgrade brings the database to the older model, then the checks and
// the stamp are put in the earlier form within one transaction. An unreadable file or any reported
// failure throws before the second phase begins.
void UpgradeAsOlderRelease(const QString &location, const QString &schemaFile, int stamp)
{
    QFile f(schemaFile);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("the older release's schema file cannot be read");
    const SchemaModel::TModel older = SchemaModel::TModel::Of(QString::fromUtf8(f.readAll()));
    TADOConnection conn(newName("older-release"), location);
    QStringList failures;
    Schema::Upgrade(conn, older, &failures);
    if (!failures.isEmpty())
        throw std::runtime_error(failures.join(u'\n').toStdString());
    // Its checks, by table, in the order its schema names them.
    QList<QString> order;
    // A hash keeps no order, so order notes each table at its first column: A.x, B.y, A.z give the
    // order A, B, with x and z under A.
    QHash<QString, QList<SchemaChecks::TColumn>> byTable;
    for (const SchemaChecks::TColumn &c : SchemaChecks::ColumnsOf(older)) {
        if (!byTable.contains(c.table))
            order << c.table;
        byTable[c.table] << c;
    }
    TTransaction trans(conn);
    if (conn.IsSqlite()) {
        TSqlRows q = conn.Query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' "
                                               "AND name LIKE 'zuvo\\_check\\_%' ESCAPE '\\'"));
        // The names are read to the end before the first drop, so that sqlite_master does not
        // change under the running query.
        QStringList drops;
        while (q.next())
            drops << q.value(0).toString();
        // The old triggers must go first: the new ones may bear the same names, and CREATE TRIGGER
        // fails on a name in use.
        for (const QString &t : std::as_const(drops))
            conn.Execute(QStringLiteral("DROP TRIGGER %1").arg(t));
        for (const QString &table : std::as_const(order))
            for (const QString &s : olderSqliteTriggers(table, byTable.value(table)))
                conn.Execute(s);
        conn.Execute(QStringLiteral("PRAGMA user_version = %1").arg(stamp));
    } else {
        // Only date and moment columns get a constraint here. NOT VALID leaves the rows already
        // stored unexamined while new and updated ones are checked. The function zuvo_is_moment is
        // not made here, so it must exist once Schema::Upgrade is done.
        for (const QString &table : std::as_const(order))
            for (const SchemaChecks::TColumn &c : byTable.value(table))
                if (c.kind == SchemaChecks::TKind::Date || c.kind == SchemaChecks::TKind::Moment)
                    conn.Execute(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT zuvo_date_%2_%3 CHECK "
                                                "(zuvo_is_moment(%4)) NOT VALID")
                                     .arg(table, table.toLower(), c.column.toLower(), c.column));
        // On PostgreSQL the stamp is the constant this function returns; OR REPLACE lets it take
        // the place of an earlier one.
        conn.Execute(QStringLiteral("CREATE OR REPLACE FUNCTION zuvo_schema_stamp() RETURNS integer LANGUAGE sql "
                                    "IMMUTABLE AS 'SELECT %1'")
                         .arg(stamp));
    }
    trans.Commit();
}

} // namespace TestDb
