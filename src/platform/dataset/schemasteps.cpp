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

// The names (in lower case) of the database's tables.
QSet<QString> tablesOf(TADOConnection &conn)
{
    QSet<QString> names;
    TSqlRows q = conn.Query(conn.IsSqlite() ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")
                                             : QStringLiteral("SELECT table_name FROM information_schema.tables"
                                                              " WHERE table_schema = current_schema()"));
    while (q.next())
        names.insert(q.value(0).toString().toLower());
    return names;
}

// The database's indexes (in lower case): the table of each, by its name.
QHash<QString, QString> indexesOf(TADOConnection &conn)
{
    QHash<QString, QString> names;
    TSqlRows q = conn.Query(conn.IsSqlite()
                                 ? QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index'")
                                 : QStringLiteral("SELECT indexname, tablename FROM pg_indexes WHERE schemaname = current_schema()"));
    while (q.next())
        names.insert(q.value(0).toString().toLower(), q.value(1).toString().toLower());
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
// column says so when it runs). Inside the caller's transaction (the start's
// upgrade is one) a statement that fails is undone alone (SQLite by itself,
// PostgreSQL under a savepoint of its own); a lock waited for past its try
// there ends the whole transaction (the caller tries it again). Outside one,
// on PostgreSQL its table's lock is waited for a try at a time
// (UpgradeWaits): table names it in the words said. A database server that
// cannot be reached stops the upgrade.
int runAlone(TADOConnection &conn, const QString &ddl, QStringList *failures, UpgradeWaits::TWaits &waits,
             const QString &table = {})
{
    const QString stmt = Dialect::SchemaStatement(conn.Kind(), ddl);
    if (stmt.isEmpty())
        return 0;
    const bool inside = conn.InTransaction();
    try {
        if (inside && conn.IsSqlite()) {
            conn.Execute(stmt);
        } else if (inside) {
            conn.Execute(QStringLiteral("SAVEPOINT zuvo_step"));
            try {
                conn.Execute(stmt);
            } catch (const TDbError &e) {
                if (e.Unreached() != TUnreached::Database) {
                    try {
                        conn.Execute(QStringLiteral("ROLLBACK TO SAVEPOINT zuvo_step"));
                        conn.Execute(QStringLiteral("RELEASE SAVEPOINT zuvo_step"));
                    } catch (const TDbError &) {
                    }
                }
                throw;
            }
            conn.Execute(QStringLiteral("RELEASE SAVEPOINT zuvo_step"));
        } else if (conn.IsSqlite()) {
            TTransaction trans(conn);
            conn.Execute(stmt);
            trans.Commit();
        } else {
            UpgradeWaits::InTable(conn, waits, table, [&] { conn.Execute(stmt); });
        }
        return 1;
    } catch (const TDbError &e) {
        if (e.Unreached() == TUnreached::Database || (inside && UpgradeWaits::RanOut(e)))
            throw;
        if (failures)
            *failures << stmt.simplified().left(200) + QStringLiteral("：") + e.Message();
        return 0;
    }
}

const QString kExclusive = QStringLiteral("ACCESS EXCLUSIVE");

} // namespace

QList<UpgradeWaits::TLock> TPlan::Locks() const
{
    QList<UpgradeWaits::TLock> out;
    for (const TStep &s : steps)
        if (!s.lock.table.isEmpty())
            out << s.lock;
    return UpgradeWaits::Merged(out);
}

TPlan Plan(TADOConnection &conn, const SchemaModel::TModel &model)
{
    TPlan plan;
    const QSet<QString> there = tablesOf(conn);
    QSet<QString> tables = there;
    const QHash<QString, QString> indexes = indexesOf(conn);
    auto step = [&plan](const QString &ddl, const QString &table, const QString &mode = {}) {
        plan.steps << TStep{ddl, table, {mode.isEmpty() ? QString() : table, mode}};
    };
    // The tables the schema makes and the database lacks.
    for (const SchemaModel::TTable &t : model.tables) {
        if (tables.contains(t.name.toLower()))
            continue;
        step(t.statement, t.name);
        tables.insert(t.name.toLower());
    }
    // The columns of a plain kind the tables lack (no key, no NOT NULL without a default).
    const QHash<QString, QSet<QString>> columns = columnsOf(conn);
    for (const SchemaModel::TTable &t : model.tables) {
        const auto have = columns.constFind(t.name.toLower());
        if (have == columns.constEnd())
            continue;
        for (const SchemaModel::TColumn &c : t.columns)
            if (c.addable && !have->contains(c.name.toLower()))
                step(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(t.name, c.name, c.definition), t.name, kExclusive);
    }
    // The tables an earlier schema had that this one retires.
    for (const QString &t : model.retiredTables)
        if (there.contains(t.toLower()) && !model.Table(t)) {
            step(QStringLiteral("DROP TABLE %1").arg(t), t, kExclusive);
            tables.remove(t.toLower());
        }
    // The indexes it retires, then those it makes on the tables there.
    for (const QString &i : model.retiredIndexes) {
        const auto on = indexes.constFind(i.toLower());
        if (on != indexes.constEnd() && !model.Index(i) && tables.contains(*on))
            step(QStringLiteral("DROP INDEX %1").arg(i), *on, kExclusive);
    }
    for (const SchemaModel::TIndex &i : model.indexes)
        if (!indexes.contains(i.name.toLower()) && tables.contains(i.table.toLower()))
            step(i.statement, i.table, there.contains(i.table.toLower()) ? QStringLiteral("SHARE") : QString());
    // The storage settings the tables lack (PostgreSQL's alone).
    if (!conn.IsSqlite() && !model.storage.isEmpty()) {
        const QHash<QString, QString> storage = storageOf(conn);
        for (const SchemaModel::TStorage &s : model.storage)
            if (there.contains(s.table.toLower())
                && !storage.value(s.table.toLower()).split(QLatin1Char(',')).contains(s.setting))
                step(s.statement, s.table, QStringLiteral("SHARE UPDATE EXCLUSIVE"));
    }
    return plan;
}

int Run(TADOConnection &conn, const TPlan &plan, QStringList *failures, UpgradeWaits::TWaits &waits)
{
    int made = 0;
    for (const TStep &s : plan.steps)
        made += runAlone(conn, s.ddl, failures, waits, s.table);
    return made;
}

int Run(TADOConnection &conn, const SchemaModel::TModel &model, QStringList *failures, UpgradeWaits::TWaits &waits)
{
    return Run(conn, Plan(conn, model), failures, waits);
}

} // namespace SchemaSteps
