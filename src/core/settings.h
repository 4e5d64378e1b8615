#pragma once
// Values the program keeps as settings rather than spreading literals through
// its windows: the supervisor's user code, the database password, the
// application server's address. All live in ServerConfig.ini, section
// "System"/"AppServer", and fall back to the delivered values.

#include "platform/dataset/adoconnection.h"

#include <QString>
#include <QStringList>

namespace Settings {
// The built-in supervisor (report design, log clearing, other users' documents, ...).
QString SupervisorCode();
// The user code that may edit the deductions of an audited dormitory utilities document.
QString DeductionEditCode();
// The password of the delivered database file (kept for compatibility; SQLite uses none).
QString DatabasePassword();
// The database: the program's folder + "data/ZuvoMD.db", or the PostgreSQL
// database the Database section names (see platform/dataset/dbsettings.h).
QString DatabaseFile();
// The text the status bar shows for it.
QString DatabaseDisplayPath();
QString ServerAddress();   // default 127.0.0.1
int ServerPort();          // default 52110
// The most lines one document may carry ([AppServer] MaxDocumentLines, the
// server's setting too; default 20000): the program's own saves refuse more.
int MaxDocumentLines();
// Whether the program may start a local application server when none answers.
bool AutoStartServer();
// How long the program waits for an answer of the application server before
// it gives up: the server's longest bound on a request (StatementSeconds, 30,
// and a save's wait for the write lock, WriteHoldSeconds + 5 s, 15, as the
// [AppServer] section sets them for the server too) and 5 s more (50 s).
int ServerReplyTimeoutMs();
// The bounds of the program's own waits for its database (TDbLimits, without
// a thread or a wait hook): a statement within StatementSeconds (30) of the
// [AppServer] section, the write lock within LockWaitSeconds (70) of the
// [Database] section, and 5 s more for the answer of a PostgreSQL server
// before the program closes the connection from its side.
TDbLimits DatabaseLimits();
// Whether the [Menu] section shows a menu group, submenu or item that the
// delivered main menu hides: "ShowHidden=1" shows them all, "<item name>=1"
// (ZuvoD00, ZuvoA03, ...) one by one.
bool MenuShows(const QString &itemName);
// The privileged users of the production windows besides the supervisor
// ([System] section): who closes out orders (OrderCloseOutCode, MA-603) and
// plans (PlanCloseOutCode, MA-917), who keeps an order's remark in the order
// window (OrderRemarkCode, MA-603), and who closes out and keeps the remark in
// the order view (ViewCloseOutCode, GM742; ViewRemarkCode, MG386).
QString ProductionCode(const QString &key);
// The intranet web server of the manufacturing orders' photo pages ([Production]
// PhotoServer, default http://127.0.0.1); the page is this + "/Web/PhotoList.Asp?MMID=".
QString PhotoServerAddress();
// The gate records' privileged names, section "Gate": the one user code that
// may delete vehicle entries (default "MA-539"), the switchboard desk's user
// name (default "话务") and the user names that may record a call's end time
// (default "话务,qupel").
QString VehicleEntryDeleter();
QString SwitchboardDeskUser();
QStringList SwitchboardUsers();
} // namespace Settings
