#pragma once
// Small helpers the suites share: a table's rows as text, which a refusal
// test compares before and after, and a picture of a widget for looking at
// a window as a user would.

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QWidget;
class TADOConnection;

// Gives user the rights of each function ID: flags are the ten rights in the
// order ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE, DSP, one 'Y' or 'N' each.
void GrantRights(TADOConnection &db, const QString &user, const QStringList &funcIds,
                 const QString &flags = QStringLiteral("YYYYYYYYYY"));
// Every row of a table, one line each (cells joined by '|', null as
// "<null>"), the lines sorted. Without withMark, the rows' change marks
// (RowVer) are left out: what a user sees of them.
QString DumpTable(TADOConnection &db, const QString &table, bool withMark = true);
// The values of an action on a stored document as a window that shows it as
// stored now sends them: values with the document's change mark (RowVer) as
// the database holds it (none for an empty number).
QVariantMap WithStoredMark(TADOConnection &db, const QString &table, const QString &keyColumn, const QString &no,
                           QVariantMap values = {});
// The blocks of SQL the administrator's guide (docs/administrator.md) gives
// (between "<<'SQL'" and "SQL"), in order.
QStringList ReadmeSqlBlocks();
// PostgreSQL: makes the console's database account role (password pw) on the
// database db is connected to, with the guide's own commands: every table's
// rows but those of the users, rights and login tokens' tables, and none of
// the lock, signal and text-running functions. DropConsoleRole removes it again.
void CreateConsoleRole(TADOConnection &db, const QString &role, const QString &pw);
void DropConsoleRole(TADOConnection &db, const QString &role);
// The sockets a process (a server of the tests') holds open that a client
// connected to its port: what the server has not yet let go of its clients.
int ClientSocketsOf(qint64 pid, quint16 port);
// Saves a picture of the widget as <name>.png under ZUVO_SHOT_DIR; nothing
// when that is not set.
void Shot(QWidget *w, const QString &name);

// The visible controls of root that its layouts left below their least size
// (the size hint a layout keeps at least: the minimum size hint, the control's
// own minimum size, as its size policy asks) or reaching out of their parent,
// one line each ("<name>: 80x3 < 80x22 in <parent>"). The inner parts of
// compound controls (combo and spin boxes, tool bars, tab bars) and of the
// scroll areas that lay out their cells themselves (grids, lists, the MDI area)
// are left to their owners; a scroll area's own form is looked at.
QStringList SqueezedControls(QWidget *root);
