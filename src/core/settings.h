#pragma once
// Values the program keeps as settings rather than spreading literals through
// its windows: the supervisor's user code, the database password, the
// application server's address. All live in ServerConfig.ini, section
// "System"/"AppServer", and fall back to the delivered values.

#include <QString>

namespace Settings {
// The built-in supervisor (report design, log clearing, other users' documents, ...).
QString SupervisorCode();
// The password of the delivered database file (kept for compatibility; SQLite uses none).
QString DatabasePassword();
// The database: the program's folder + "data/ZuvoMD.db", or the PostgreSQL
// database the Database section names (see platform/dataset/dbsettings.h).
QString DatabaseFile();
// The text the status bar shows for it.
QString DatabaseDisplayPath();
QString ServerAddress();   // default 127.0.0.1
int ServerPort();          // default 52110
// Whether the program may start a local application server when none answers.
bool AutoStartServer();
// Whether the [Menu] section shows a menu group, submenu or item that the
// delivered main menu hides: "ShowHidden=1" shows them all, "<item name>=1"
// (ZuvoD00, ZuvoA03, ...) one by one.
bool MenuShows(const QString &itemName);
} // namespace Settings
