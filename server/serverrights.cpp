// The rights of the session's user, read from wwl_user1 on every request, so a
// right taken away counts at once. A missing row or a failed read refuses; a
// read that could not reach the database decides nothing: its error goes on
// (TDbError, unreached), so that the client says the database cannot be
// reached, never the rights sentence.

#include "servercontext.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/preparedstatement.h"

#include <QSqlQuery>

namespace {
// The flag column of each need.
const char *flagColumn(TNeed need)
{
    switch (need) {
    case TNeed::View: return "DSP";
    case TNeed::Add: return "ADP";
    case TNeed::Edit: return "EDP";
    case TNeed::Void: return "ZFP";
    case TNeed::Delete: return "DLP";
    case TNeed::Audit: return "SHP";
    case TNeed::LoggedIn:
    case TNeed::Supervisor: break;
    }
    return nullptr;
}
} // namespace

QString NoRightText()
{
    return QStringLiteral("对不起！您没有这个权限,请联系管理员。");
}

bool TServerContext::IsSupervisor() const
{
    return !userCode.isEmpty() && userCode == shared.config.supervisorCode;
}

bool TServerContext::Has(int funcId, TNeed need) const
{
    if (userCode.isEmpty())
        return false;
    if (need == TNeed::LoggedIn)
        return true;
    if (need == TNeed::Supervisor)
        return IsSupervisor();
    const char *column = flagColumn(need);
    if (!column || funcId <= 0)
        return false;
    try {
        // Read on every request (a right taken away counts at once), with the
        // statement kept prepared on the session's connection.
        QSqlQuery &q = PreparedStatement(
            conn, QStringLiteral("SELECT %1 FROM wwl_user1 WHERE bm = ? AND F_ID = ?").arg(QLatin1String(column)));
        q.bindValue(0, userCode);
        q.bindValue(1, QString::number(funcId));
        conn.Exec(q);
        const bool yes = q.next() && q.value(0).toString().trimmed() == QLatin1String("Y");
        q.finish();
        return yes;
    } catch (const TDbError &e) {
        if (e.Unreached() != TUnreached::None)
            throw;
        return false;
    }
}

void TServerContext::Require(int funcId, TNeed need) const
{
    if (!Has(funcId, need))
        throw TDbError(NoRightText());
}

bool TServerContext::MayHoldBracket() const
{
    if (userCode.isEmpty())
        return false;
    if (IsSupervisor())
        return true;
    // The functions whose saves run inside a bracket: the goods batch update
    // (AppBCR), the production order (AppBCRMRP) and the weekly plan (AppBCRMRPZhou).
    try {
        return conn.Scalar(QStringLiteral("SELECT count(*) FROM wwl_user1 WHERE bm = :bm AND F_ID IN ('2000', '9000', '9001') "
                                          "AND (TRIM(ADP) = 'Y' OR TRIM(EDP) = 'Y' OR TRIM(ZFP) = 'Y' OR TRIM(DLP) = 'Y' "
                                          "OR TRIM(SHP) = 'Y')"),
                           {{QStringLiteral("bm"), userCode}})
                   .toInt()
            > 0;
    } catch (const TDbError &e) {
        if (e.Unreached() != TUnreached::None)
            throw;
        return false;
    }
}
