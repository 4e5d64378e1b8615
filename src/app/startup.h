#pragma once
// The program's start-up sequence and its end.

#include <QString>
#include <functional>

class QApplication;
class TWFMlogin;
class TWFmmain;

struct TStartupHooks {
    // Drives the login dialog instead of waiting for a person (tests, benchmarks).
    std::function<void(TWFMlogin *)> login;
    // Called once the main window has been shown.
    std::function<void(TWFmmain *)> mainShown;
    // Called with the splash's words each time they are painted while the
    // start waits for the database (as the splash shows them).
    std::function<void(const QString &)> splashSaid;
};

// Runs the whole program on an existing application object; answers the exit code.
int RunProgram(QApplication &app, const TStartupHooks &hooks = {});

// "ZuvoMD --check [--server]": starts as far as the database without a window,
// for an installer who wants to know that a program folder works: names the
// program's folder and its database, makes or upgrades the database as the
// program's start does, reads its users and the generation of its schema and
// answers CheckExit::Ok, or names the fault on standard error and answers one
// of CheckExit's other codes. A database that keeps values its checks
// refuse (older rows' values kept by an upgrade or a restore) lists each, by
// table, row, field and value, and answers CheckExit::KeptValues. With --server it also logs in to the
// application server (started from the program's folder when none answers)
// with the user code and the password read as two lines from standard input.
// It needs no display: a core application object serves.
int CheckProgram(class QCoreApplication &app);
// What "ZuvoMD --check" answers (docs/administrator.md lists them).
namespace CheckExit {
inline constexpr int Ok = 0;
// The database cannot be opened, its upgrade is not complete (or stopped on a
// connection lost), or the application server refused the login.
inline constexpr int Failed = 1;
// A newer release upgraded the database: this program changes nothing in it.
inline constexpr int NewerDatabase = 3;
// Another program held the database past the lock wait: not upgraded, nothing changed.
inline constexpr int LockNotTaken = 4;
// The database keeps values its checks refuse (listed on standard output).
inline constexpr int KeptValues = 5;
} // namespace CheckExit

// The warning about the file that holds the database password (readable by
// other users, or not readable at all); empty when there is nothing to say.
QString PasswordFileWarning();

// Loads Qt's own Chinese translations (standard buttons, file and print dialogs);
// false when none is installed.
bool InstallQtTranslations(class QCoreApplication &app);

// The program's locale: Chinese dates in the file dialogs (PrepareChineseLocale,
// before the application object is made) and Chinese month and day names in
// the calendars (UseChineseLocale, once it is made).
void PrepareChineseLocale();
void UseChineseLocale();

// Starts a local application server for the data module when none answers.
void InstallLocalServerStarter();

// First start: makes the program's database from the schema. An SQLite file
// that cannot be made is left to the login dialog (it says the server is busy).
// A PostgreSQL database that cannot be reached, refuses the login or the
// tables is named at once in a message box; answers false then (nothing is
// left half made: the tables are made in one transaction).
bool PrepareDatabase();
