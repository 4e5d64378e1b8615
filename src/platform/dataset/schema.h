#pragma once
// Creating a database from the schema files compiled into the program (db/*.sql).

#include <QStringList>
#include <functional>

class TADOConnection;

namespace Schema {
// The schema files, in the order they run.
QStringList Files();
// The statements of one schema text (split at ';' ending a line).
QStringList Statements(const QString &text);
// Runs every schema file on an empty database in one transaction. Throws TDbError.
void Create(TADOConnection &conn);
// Brings an existing database up to the schema files where that needs no
// change of its rows: every table the files name and it lacks, every column
// of a plain kind a table lacks, and every index the files name on a table it
// has, and it lacks, is made (each in a transaction of its own; one that
// cannot be made, say a unique index over duplicate rows, is left out and
// named in failures, so that the next start tries it again).
// Answers how many were made. Throws TDbError when the database cannot be read.
int Upgrade(TADOConnection &conn, QStringList *failures = nullptr);
// True when the database holds the tables a login needs.
bool Present(TADOConnection &conn);
// Makes the file (and its folder) when it does not exist yet, and upgrades one
// that exists: Upgrade, then the database's own checks (SchemaChecks::Install,
// all or nothing). A database is upgraded only when the schema files differ
// from those it was last brought up to (an SQLite file's user_version holds
// their number, a PostgreSQL database's function zuvo_schema_stamp()), and stamped
// only when all of it was done: a start on an up-to-date database reads the
// stamp and nothing more. The upgrade runs under the write lock and reads the
// stamp again under it, so of programs starting together one upgrades and
// the others wait for it, then find the stamp. What could not be done
// leaves the database as it was, is tried again at the next start, and is
// said in notice (the program's words, an empty line, then the causes);
// a database that cannot be read at all is no error here. Answers whether
// it was created.
// An SQLite file that was there is then read by onSameConnection, when given,
// on the connection that looked at it (its schema read once for both).
bool EnsureDatabase(const QString &file, const QString &connectionName, QString *notice = nullptr,
                    const std::function<void(TADOConnection &)> &onSameConnection = {});
// The rows a newly created program database starts with (units, the home
// currency, tax types); EnsureDatabase() adds them, the test databases do not.
void AddStarterRows(TADOConnection &conn);
} // namespace Schema
