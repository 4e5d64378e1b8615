#pragma once
// The log viewer's work on wwl_xtrj_log, without any window.

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

class TADOConnection;

namespace OperationLog {

// The listing of a date range: rows whose window was opened on or after the first
// day and whose action happened before the day after the last one (so the whole
// last day is included), newest first. Others than the supervisor never see the
// supervisor's rows. Parameters: :d1, :d2 and (when hiding) :supervisor.
QString ListSql(bool hideSupervisor);
QVariantMap ListParams(const QDate &from, const QDate &to, const QString &supervisorCode);

// Deletes exactly the rows with these ids, in one transaction; answers how many went.
// Throws TDbError after rolling back.
int ClearRows(TADOConnection &conn, const QList<qint64> &ids);

// A row drawn in red ("作废", "删除", "删除货品") or fuchsia ("反审核", "修改"); 0 for none.
enum class TRowMark { None, Red, Fuchsia };
TRowMark RowMark(const QString &action);

} // namespace OperationLog
