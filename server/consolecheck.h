#pragma once
// The console's database account ([Database] ConsoleUser), checked in the
// database when the server starts on PostgreSQL: an account whose rights
// reach past the firm's rows (a superuser, one that makes roles, a member of
// the application's account or of the roles that signal other sessions or
// reach the server's files and programs, one that may write the users,
// rights or login tokens' tables, or run the lock and signal functions or
// the functions that run a text as a statement) would let a typed statement
// do what the server keeps from it.

#include <QString>

struct TServerConfig;

// Why the server does not start with this console account, naming each check
// it fails and the account; an empty text when it passes (or none is set, or
// the database is SQLite). The database's own failure to answer is no
// refusal here: the server says it when it serves.
QString ConsoleAccountCheck(const TServerConfig &config, const QString &database);
