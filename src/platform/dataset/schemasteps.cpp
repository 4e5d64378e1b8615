#include "platform/dataset/schemasteps.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/schemamodel.h"
#include "platform/dataset/upgradewaits.h"

#include <QHash>
#include <QSet>

namespace SchemaSteps {

namespace {

// The names (in lower case) of the database's tables or indexes.
QSet<QString> namesOf(TADOConnection &conn, bool indexes)
{
    QSet<QString> names;
    TSqlRows q = conn.Query(conn.IsSqlite()
                                 ? (indexes ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")
                                            : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))
                                 : (indexes ? QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()")
                                            : QStringLiteral("SELECT table_name FROM information_schema.tables"
                                                             " WHERE table_schema = current_schema()")));
    while (q.next())
        names.insert(q.value(0).toString().toLower());
    return names;
}

// The columns (in lower case) of every table of the database, by table.
QHash<QString, QSet<QString>> columnsOf(TADOConnection &conn)
{
    QHash<QString, QSet<QString>> out;
    TSqlRows q = conn.Query(conn.IsSqlite()
                                 ? QStringLiteral("SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p"
                                                  " WHERE m.type = 'table'")
                                 : QStringLiteral("SELECT table_name, column_name FROM information_schema.columns"
                                                  " WHERE table_schema = current_schema()"));
    while (q.next())
        out[q.value(0).toString().toLower()].insert(q.value(1).toString().toLower());
    return out;
}

// The storage settings of the database's tables (PostgreSQL's alone), by
// table: "fillfactor=50,...", as the database spells them.
QHash<QString, QString> storageOf(TADOConnection &conn)
{
    QHash<QString, QString> out;
    if (conn.IsSqlite())
        return out;
    TSqlRows q = conn.Query(QStringLiteral(
        "SELECT c.relname, array_to_string(c.reloptions, ',') FROM pg_class c "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND c.relkind = 'r' AND c.reloptions IS NOT NULL"));
    while (q.next())
        out.insert(q.value(0).toString().toLower(), q.value(1).toString().toLower());
    return out;
}

// One step in a transaction of its own: 1 when it was made, 0 when it could
// not be (left out: the database works without it, and what needs a missing
// column says so when it runs). Inside the caller's transaction (SQLite's
// start: the whole upgrade is one) a statement that fails is undone alone.
// On PostgreSQL its table's lock is waited for a try at a time
// (UpgradeWaits): table names it in the words said. A database server that
// cannot be reached stops the upgrade.
int runAlone(TADOConnection &conn, const QString &ddl, QStringList *failures, UpgradeWaits::TWaits &waits,
             const QString &table = {})
{
    const QString stmt = Dialect::SchemaStatement(conn.Kind(), ddl);
    if (stmt.isEmpty())
        return 0;
    try {
        if (conn.InTransaction())
            conn.Execute(stmt);
        else if (conn.IsSqlite()) {
            TTransaction trans(conn);
            conn.Execute(stmt);
            trans.Commit();
        } else {
            UpgradeWaits::InTable(conn, waits, table, [&] { conn.Execute(stmt); });
        }
        return 1;
    } catch (const TDbError &e) {
        if (e.Unreached() == TUnreached::Database)
            throw;
        if (failures)
            *failures << stmt.simplified().left(200) + QStringLiteral("：") + e.Message();
        return 0;
    }
}

} // namespace

int Run(TADOConnection &conn, const SchemaModel::TModel &model, QStringList *failures, UpgradeWaits::TWaits &waits)
{
    QSet<QString> tables = namesOf(conn, false);
    const QSet<QString> indexes = namesOf(conn, true);
    int made = 0;
    // The tables the schema makes and the database lacks.
    for (const SchemaModel::TTable &t : model.tables) {
        if (tables.contains(t.name.toLower()))
            continue;
        if (runAlone(conn, t.statement, failures, waits, t.name) > 0) {
            tables.insert(t.name.toLower());
            ++made;
        }
    }
    // The columns of a plain kind the tables lack (no key, no NOT NULL without a default).
    const QHash<QString, QSet<QString>> columns = columnsOf(conn);
    for (const SchemaModel::TTable &t : model.tables) {
        const auto have = columns.constFind(t.name.toLower());
        if (have == columns.constEnd())
            continue;
        for (const SchemaModel::TColumn &c : t.columns)
            if (c.addable && !have->contains(c.name.toLower()))
                made += runAlone(conn, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(t.name, c.name, c.definition),
                                 failures, waits, t.name);
    }
    // The tables an earlier schema had that this one retires.
    for (const QString &t : model.retiredTables)
        if (tables.contains(t.toLower()) && !model.Table(t))
            made += runAlone(conn, QStringLiteral("DROP TABLE %1").arg(t), failures, waits, t);
    // The indexes it retires, then those it makes on the tables there.
    for (const QString &i : model.retiredIndexes)
        if (indexes.contains(i.toLower()) && !model.Index(i))
            made += runAlone(conn, QStringLiteral("DROP INDEX %1").arg(i), failures, waits);
    for (const SchemaModel::TIndex &i : model.indexes)
        if (!indexes.contains(i.name.toLower()) && tables.contains(i.table.toLower()))
            made += runAlone(conn, i.statement, failures, waits, i.table);
    // The storage settings the tables lack (PostgreSQL's alone).
    if (!conn.IsSqlite() && !model.storage.isEmpty()) {
        const QHash<QString, QString> storage = storageOf(conn);
        for (const SchemaModel::TStorage &s : model.storage)
            if (tables.contains(s.table.toLower())
                && !storage.value(s.table.toLower()).split(QLatin1Char(',')).contains(s.setting))
                made += runAlone(conn, s.statement, failures, waits, s.table);
    }
    return made;
}

} // namespace SchemaSteps
