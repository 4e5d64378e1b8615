#pragma once
// While the program waits for the application server, no window freezes: a
// second into a wait without an answer a notice in the program's words shows
// over the active window, the windows keep redrawing (the program's events
// are handled, the user's input waits until the answer has come) and the
// notice goes when the answer, or the failure, comes. The wait itself ends at
// the latest past the server's own longest bound (Settings::ServerReplyTimeoutMs).

#include <QString>

class QWidget;

namespace WaitNotice {

inline const QString Text = QStringLiteral("正在等待应用服务器的回答，请稍候……");

// The wait hook of the application server's connection: waitedMs so far, -1
// when the request is over. False when the program is ending (the wait stops).
bool Waiting(qint64 waitedMs);

// The notice shown now (null: none), and how many waits showed it so far.
QWidget *Shown();
int TimesShown();

} // namespace WaitNotice
