#pragma once
// Creating a database from the schema files compiled into the program (db/*.sql).

#include <QStringList>

class TADOConnection;

namespace Schema {
// The schema files, in the order they run.
QStringList Files();
// The statements of one schema text (split at ';' ending a line).
QStringList Statements(const QString &text);
// Runs every schema file on an empty database in one transaction. Throws TDbError.
void Create(TADOConnection &conn);
// True when the database holds the tables a login needs.
bool Present(TADOConnection &conn);
// Makes the file (and its folder) when it does not exist yet. Answers whether it was created.
bool EnsureDatabase(const QString &file, const QString &connectionName);
// The rows a newly created program database starts with (units, the home
// currency, tax types); EnsureDatabase() adds them, the test databases do not.
void AddStarterRows(TADOConnection &conn);
} // namespace Schema
