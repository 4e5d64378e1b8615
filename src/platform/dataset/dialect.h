#pragma once
// Where SQLite and PostgreSQL differ, in one place. The program writes one
// SQL for both (COALESCE, CASE, LIMIT, ISO date texts, bound parameters); the
// few things that really differ are answered here by the kind of database:
//
//   * the database's location: a file (SQLite) or a "postgresql://user@host:port/name"
//     address (PostgreSQL); the PostgreSQL password is a setting, never part of it;
//   * the statement text: on PostgreSQL LIKE compares without regard to case (as
//     SQLite's LIKE does), CAST(... AS REAL) is a double, as SQLite's REAL is;
//   * the schema text: INTEGER PRIMARY KEY is an identity key, a NOCASE text
//     column is citext, pragmas belong to SQLite only;
//   * how a writer takes the write lock: BEGIN IMMEDIATE, or BEGIN and one
//     transaction-scoped advisory lock that every writer takes (writers queue as
//     they do on SQLite, so numbers drawn in a saving transaction never collide);
//   * quoting of table and column names (PostgreSQL folds unquoted names to lower case).

#include <QString>
#include <QStringList>

namespace Dialect {

enum class Kind { Sqlite, Postgres };

// A PostgreSQL address taken apart.
struct TPgAddress {
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString database;
    QString user;
    QString password;   // only when the address itself carries one (tests)
    // Further libpq keywords of the administrator's, as "key=value" (the
    // address's query: "?sslmode=require&options=-c%20search_path%3Dzuvo").
    QStringList parameters;
};

// Whether a location names a PostgreSQL database ("postgresql://" or "postgres://").
bool IsPostgres(const QString &location);
Kind KindOf(const QString &location);
// Throws TDbError when the address cannot be read.
TPgAddress ParsePg(const QString &location);
// The address without a password.
QString PgLocation(const TPgAddress &a);
// The location for messages and the status bar (never a password).
QString Display(const QString &location);

// The password of PostgreSQL connections made by this process (a setting).
void SetPgPassword(const QString &password);
QString PgPassword();

// The statement as the database kind reads it.
QString Translate(Kind kind, const QString &sql);
// A statement of the schema files as the kind reads it; empty when it does not apply.
QString SchemaStatement(Kind kind, const QString &ddl);
// Statements run before and after the schema files on an empty database.
QStringList SchemaPrologue(Kind kind);
QStringList SchemaEpilogue(Kind kind);

// A table or column name quoted for the kind (names are constants or checked names).
QString Quote(Kind kind, const QString &name);

// The statements that open a writing transaction holding the write lock.
QStringList BeginWrite(Kind kind);

// The spelling the program uses for a result column that the database handed
// back in another letter case (PostgreSQL answers "jhbh" for "JHBH"): the
// spelling in the statement itself, else in the schema, else the column as handed.
QString ColumnSpelling(const QString &column, const QString &statement);

// Whether a database error (SQLSTATE or message) says that another writer holds
// the lock past the wait, or that the connection to the server is gone.
bool IsBusyError(const QString &code, const QString &text);
bool IsConnectionLost(const QString &code, const QString &text);
// The database ended a statement at its own time, lock or resource limit
// (statement_timeout, lock_timeout, out of resources; SQLite's lock wait):
// the statement read nothing, and decides nothing.
bool IsOverLimit(const QString &code, const QString &text);

} // namespace Dialect
