#include "core/rights.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "core/loginstate.h"
#include "core/settings.h"
#include "platform/dataset/dberror.h"

namespace {

const QString RightsSql = QStringLiteral(
    "select DSP, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE, WGB from wwl_user1 where bm = :bm and F_ID = :fid");

// Runs the rights statement on a shared query of the data module (so the query
// holds the row afterwards, as its other readers expect). Throws TDbError.
TFuncRights readRow(TADOQuery *query, const QString &userCode, int funcId, bool *found)
{
    if (!fm_data || !query)
        throw TDbError(QStringLiteral("数据模块尚未创建"));
    query->Close();
    query->Open(RightsSql, {{QStringLiteral("bm"), userCode}, {QStringLiteral("fid"), QString::number(funcId)}});
    if (found)
        *found = !query->IsEmpty();
    if (query->IsEmpty())
        return TFuncRights::Refused();
    query->First();
    TFuncRights r;
    r.DSP = query->AsString(QStringLiteral("DSP"));
    r.ADP = query->AsString(QStringLiteral("ADP"));
    r.EDP = query->AsString(QStringLiteral("EDP"));
    r.ZFP = query->AsString(QStringLiteral("ZFP"));
    r.DLP = query->AsString(QStringLiteral("DLP"));
    r.SHP = query->AsString(QStringLiteral("SHP"));
    r.PRP = query->AsString(QStringLiteral("PRP"));
    r.JJ = query->AsString(QStringLiteral("JJ"));
    r.JE = query->AsString(QStringLiteral("JE"));
    r.EXE = query->AsString(QStringLiteral("EXE"));
    r.WGB = query->AsString(QStringLiteral("WGB"));
    return r;
}

// The row of the logged-in user, or every flag 'N' when there is none or the
// query fails (unreached: whether it failed because the database or the
// server could not be reached).
TFuncRights loginUserRights(TADOQuery *query, int funcId, TUnreached *unreached = nullptr)
{
    try {
        return readRow(query, LoginState().LoginUserCode, funcId, nullptr);
    } catch (const TDbError &e) {
        if (unreached)
            *unreached = e.Unreached();
        return TFuncRights::Refused();
    } catch (...) {
        return TFuncRights::Refused();
    }
}

} // namespace

TBatchStatement FormRightsRead(int FuncId)
{
    return {RightsSql, {{QStringLiteral("bm"), LoginState().LoginUserCode}, {QStringLiteral("fid"), QString::number(FuncId)}}};
}

TFuncRights TFuncRights::Refused()
{
    const QString n = QStringLiteral("N");
    return TFuncRights{n, n, n, n, n, n, n, n, n, n, n};
}

TFuncRights ReadFuncRights(const QString &UserCode, int FuncId, bool *Found)
{
    if (!fm_data)
        throw TDbError(QStringLiteral("数据模块尚未创建"));
    TADOQuery query(&fm_data->ADOMain);
    return readRow(&query, UserCode, FuncId, Found);
}

bool CheckViewRight(int FuncId, QString &Message)
{
    Message = NoViewRightText;
    TUnreached unreached = TUnreached::None;
    const TFuncRights r = loginUserRights(fm_data ? fm_data->QueryDanJuPublic : nullptr, FuncId, &unreached);
    // A read that could not reach the database decides nothing: the user reads
    // that, never the rights sentence.
    if (unreached != TUnreached::None)
        Message = Answer::UnreachedText(unreached);
    TLoginState &s = LoginState();
    s.RightJJ = r.JJ;
    s.RightJE = r.JE;
    s.RightPRP = r.PRP;
    s.RightEXE = r.EXE;
    return r.DSP == QLatin1String("Y");
}

void GetFormRights(int FuncId, QString &Add, QString &Edit, QString &Void, QString &Delete, QString &Audit,
                   QString &Print, QString &Supervisor)
{
    // The window's own row decides every flag, print included, so a window never
    // inherits the print right of another window's gate check.
    const TFuncRights r = loginUserRights(fm_data ? fm_data->QueryDanJuUser1 : nullptr, FuncId);
    Add = r.ADP;
    Edit = r.EDP;
    Void = r.ZFP;
    Delete = r.DLP;
    Audit = r.SHP;
    Print = r.PRP;
    Supervisor = Settings::SupervisorCode();
}

void GetDisplayRights(QString &PriceFormat, QString &AmountFormat, QString &QtyFormat, QString &JJ, QString &JE,
                      QString &PRP, QString &EXE)
{
    const TLoginState &s = LoginState();
    PriceFormat = s.PriceFormat;
    AmountFormat = s.AmountFormat;
    QtyFormat = s.QtyFormat;
    JJ = s.RightJJ;
    JE = s.RightJE;
    PRP = s.RightPRP;
    EXE = s.RightEXE;
}

void GetSupervisorCode(QString &Supervisor, QString &UserCode)
{
    Supervisor = Settings::SupervisorCode();
    UserCode = LoginState().LoginUserCode;
}

bool IsSupervisor()
{
    QString supervisor, user;
    GetSupervisorCode(supervisor, user);
    return !user.isEmpty() && supervisor == user;
}

void GetExtraRights(const QString &, QString &A, QString &B, QString &C, QString &D)
{
    A = B = C = D = QStringLiteral("Y");
}
