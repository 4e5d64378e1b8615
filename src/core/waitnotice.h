#pragma once
// While the program waits for the application server or for its database
// server, no window freezes: a second into a wait without an answer a notice
// in the program's words shows over the active window, the windows keep
// redrawing (the program's events are handled; the user's clicks and keys
// meanwhile are dropped, keys typed before the notice showed are kept for
// after the wait: platform/shell/inputgate.h) and the notice goes when the
// answer, or the failure, comes. The wait itself ends at the latest past its bound: the server's own
// longest bound on a request (Settings::ServerReplyTimeoutMs), the database's
// bounds on a statement and the write lock (Settings::DatabaseLimits).

#include <QString>

class QWidget;

namespace WaitNotice {

inline const QString Text = QStringLiteral("正在等待应用服务器的回答，请稍候……");
inline const QString DatabaseText = QStringLiteral("正在等待数据库服务器的回答，请稍候……");
// The program's own application server is stopped (a debugger, or a signal
// that stops it): it is not ended, the request waits for it to go on.
inline const QString PausedServerText = QStringLiteral("应用服务器已暂停（它的进程被停住了），程序继续等待它的回答……");

// The wait hooks of the application server's connection and of the
// program's database connection: waitedMs so far, -1 when the request is
// over. False when the program is ending (the wait stops).
bool Waiting(qint64 waitedMs);
bool WaitingForDatabase(qint64 waitedMs);
bool WaitingForPausedServer(qint64 waitedMs);

// The notice shown now (null: none), and how many waits showed it so far.
QWidget *Shown();
int TimesShown();

// While a window is being built, its host window does not redraw (no
// half-made window shows); a wait that shows the notice meanwhile lifts the
// lock, so that the host window shows its own content again.
void LockRedraw(QWidget *w);
void UnlockRedraw(QWidget *w);

} // namespace WaitNotice
