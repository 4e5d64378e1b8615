// The rights of the session's user, read from wwl_user1 on every request, so a
// right taken away counts at once. A missing row or a failed read refuses.

#include "servercontext.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"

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
        const TResultSet rs = TADOQuery::Fetch(
            conn, QStringLiteral("SELECT %1 FROM wwl_user1 WHERE bm = :bm AND F_ID = :fid").arg(QLatin1String(column)),
            {{QStringLiteral("bm"), userCode}, {QStringLiteral("fid"), QString::number(funcId)}});
        return !rs.rows.isEmpty() && rs.rows.first().value(0).toString().trimmed() == QLatin1String("Y");
    } catch (const TDbError &) {
        return false;
    }
}

void TServerContext::Require(int funcId, TNeed need) const
{
    if (!Has(funcId, need))
        throw TDbError(NoRightText());
}
