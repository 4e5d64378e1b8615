/*
 * Builds rows of the operation log and reads them back to name a document's last auditor. logRow
 * is the one place that shapes a row: WriteSystemLog runs its statement at once on ADOMain, while
 * AuditLogRow hands it back for the caller's own transaction. LastAuditorName finds a row only
 * because it strips the window title and uses the action words exactly as the writers do, so both
 * sides must change together.
 */
#include "core/systemlog.h"

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "platform/dataset/adoquery.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {
// The window's name as the log keeps it: a title handed over as shown, with
// the function number the numbered windows append ("用户与权限配置(ID.1003)"),
// is stored without that number.
QString LogWindowName(const QString &title)
{
    // Anchored at the end: a "(ID.7)" in the middle of a title stays part of the name.
    static const QRegularExpression funcId(QStringLiteral("\\(ID\\.\\d+\\)\\s*$"));
    QString name = title;
    name.remove(funcId);
    return name.trimmed();
}
} // namespace

QString LogMoment()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {
// The user, IP and computer, and the moment stored as out_date, are taken when the statement is
// built, not when it runs.
TBatchStatement logRow(const QString &WindowTitle, const QString &OpenTime, const QString &Action,
                       const QString &KeyValue)
{
    const TLoginState &s = LoginState();
    return {QStringLiteral("insert into wwl_xtrj_log(user_bh,user_name,caidan,in_date,out_date,jl,jhbh,IP,COMP) "
                           "values(:a1,:a2,:a3,:a4,:a5,:a6,:a7,:a8,:a9)"),
            {{QStringLiteral("a1"), s.LoginUserCode},
             {QStringLiteral("a2"), s.LoginUserName},
             {QStringLiteral("a3"), LogWindowName(WindowTitle)},
             {QStringLiteral("a4"), OpenTime},
             {QStringLiteral("a5"), LogMoment()},
             {QStringLiteral("a6"), Action},
             {QStringLiteral("a7"), KeyValue},
             {QStringLiteral("a8"), s.LoginIP},
             {QStringLiteral("a9"), s.LoginComputer}}};
}
} // namespace

void WriteSystemLog(const QString &WindowTitle, const QString &OpenTime, const QString &Action,
                    const QString &KeyValue)
{
    if (!fm_data)
        return;
    try {
        const TBatchStatement row = logRow(WindowTitle, OpenTime, Action, KeyValue);
        fm_data->ADOMain.Execute(row.sql, row.params);
    } catch (...) {
        // The log never stands in the way of the work it records.
    }
}

QList<TBatchStatement> AuditLogRow(const QString &WindowTitle, const QString &OpenTime, bool Audited,
                                   const QString &KeyValue)
{
    // An empty list adds nothing to a batch, so the caller needs no test of its own.
    if (KeyValue.isEmpty())
        return {};
    return {logRow(WindowTitle, OpenTime, Audited ? AuditLogAction : UnauditLogAction, KeyValue)};
}

void WriteAuditLog(const QString &WindowTitle, const QString &OpenTime, bool Audited, const QString &KeyValue)
{
    if (!KeyValue.isEmpty())
        WriteSystemLog(WindowTitle, OpenTime, Audited ? AuditLogAction : UnauditLogAction, KeyValue);
}

QString LastAuditorName(const QString &WindowTitle, const QString &KeyValue)
{
    if (!fm_data || KeyValue.isEmpty())
        return {};
    try {
        TADOQuery q(&fm_data->ADOMain);
        // Asks for audits and un-audits together and takes the highest id. With an audit at id 5
        // and an un-audit at id 9, row 9 comes back and the answer is empty; asking for audits
        // alone would wrongly name the user of row 5.
        q.Open(QStringLiteral("select user_name, jl from wwl_xtrj_log where jhbh=:no and caidan=:w "
                              "and jl in (:a, :u) order by id desc limit 1"),
               {{QStringLiteral("no"), KeyValue},
                {QStringLiteral("w"), LogWindowName(WindowTitle)},
                {QStringLiteral("a"), AuditLogAction},
                {QStringLiteral("u"), UnauditLogAction}});
        if (q.RecordCount() == 0 || q.FieldByName(QStringLiteral("jl")).toString() != AuditLogAction)
            return {};
        return q.FieldByName(QStringLiteral("user_name")).toString().trimmed();
    } catch (...) {
        return {};
    }
}
