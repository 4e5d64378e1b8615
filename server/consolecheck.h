#pragma once
// The console's database account ([Database] ConsoleUser), checked in the
// database (one query) when the server starts on PostgreSQL and, until it has
// passed, before each of the console's statements: an account whose rights
// reach past the firm's rows (a superuser, one that makes roles or databases,
// a member of the application's account or of the roles that signal other
// sessions, reach the server's files and programs or read every table, one
// that may write the users, rights or login tokens' tables or a column of
// them, or run the lock and signal functions or the functions that run a text
// as a statement) would let a typed statement do what the server keeps from
// it. A role this PostgreSQL does not have is not asked about.

#include <QString>

struct TServerConfig;

struct TConsoleCheck {
    bool passed = false;   // checked, and nothing found (or no account to check)
    QString refusal;       // the checks it fails and the account, in the server's words
    QString why;           // neither: the database's words (it could not be asked)
};

TConsoleCheck CheckConsoleAccount(const TServerConfig &config, const QString &database);

// Why the server does not start with this console account; an empty text when
// it passes (or none is set, or the database is SQLite), and when the database
// cannot be asked now (the console's first statement asks it then).
QString ConsoleAccountCheck(const TServerConfig &config, const QString &database);

// The console's answer while its account has not passed the check.
QString ConsoleNotCheckedText();

// Where the console's own connection goes: the database's address as the
// console's account (the database's own when none is set). Its password is
// the account's own (ConsolePassword, set on the connection: any character
// goes as it is), else the database password.
QString ConsoleLocation(const TServerConfig &config, const QString &database);

// Why the console's account cannot log in to the database, in the program's
// words (the account named); an empty text when it can, when none is set,
// and when the database itself cannot be reached now (said elsewhere).
QString ConsoleLoginRefusal(const TServerConfig &config, const QString &database);
// What ConsoleLoginRefusal says, for the account and the reason in the program's words.
QString ConsoleLoginText(const QString &account, const QString &why);
