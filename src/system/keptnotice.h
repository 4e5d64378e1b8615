#pragma once
// What the supervisor is told at a login about values the database keeps
// that its checks refuse: those an upgrade (or a restore) kept and wrote to
// the operation log (under SchemaChecks::LogWindow) since the supervisor was
// last told, how many and where to mend them. Told once: the telling is a
// line of the log of its own.

#include <QString>

class TADOConnection;

namespace KeptNotice {

// The words for the supervisor (empty when nothing was kept since the last
// telling), and the telling noted in the log, in one transaction. Throws TDbError.
QString TakeForSupervisor(TADOConnection &conn, const QString &userCode, const QString &userName);

} // namespace KeptNotice
