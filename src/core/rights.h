#pragma once
// The rights gate and the action rights of the windows.
//
// One row of wwl_user1 per user code and function ID holds 'Y'/'N' flags. The
// gate (CheckViewRight) runs before a window opens and leaves the row's price,
// amount, print and export flags in the login state; a window reads its action
// flags with GetFormRights when it is shown.
//
// A flag is tested in one of two ways, and every window uses one of them:
//   RightRefuses(flag)  - the basic-data lists and the document windows refuse an
//                         action only when its flag is exactly 'N';
//   RightAllows(flag)   - the partner list, the goods lists and the grid menus
//                         enable a control only when the flag is exactly 'Y'.
// A missing rights row and a failed query give 'N' for every flag, so both ways
// refuse.
//
// None of these functions shows a box or lets an error reach its caller.

#include "platform/dataset/batch.h"
#include <QString>

// The gate's refusal text (with its leading blank); callers show it with the
// caption NoViewRightCaption and the error icon.
inline const QString NoViewRightText = QStringLiteral(" 对不起，您没有查看权限，请联系管理员，谢谢！");
inline const QString NoViewRightCaption = QStringLiteral("系统提示");

// True when an action with this flag is refused: the flag is exactly "N".
inline bool RightRefuses(const QString &flag) { return flag == QLatin1String("N"); }
// True when a control with this flag is enabled: the flag is exactly "Y".
inline bool RightAllows(const QString &flag) { return flag == QLatin1String("Y"); }

// One row of wwl_user1 (texts as stored; a NULL column reads as an empty text).
struct TFuncRights {
    QString DSP;   // may open (view) the window
    QString ADP;   // may add
    QString EDP;   // may edit
    QString ZFP;   // may void
    QString DLP;   // may delete
    QString SHP;   // may audit
    QString PRP;   // may print
    QString JJ;    // may see unit prices
    QString JE;    // may see amounts
    QString EXE;   // may copy and export grid data
    QString WGB;   // grid-edit flag (read by no window)

    // Every flag 'N': what a missing row or a failed query gives.
    static TFuncRights Refused();
};

// Reads the row of a user and function ID. Found is false when there is no row;
// the result is then TFuncRights::Refused(). Throws TDbError when the query fails.
TFuncRights ReadFuncRights(const QString &UserCode, int FuncId, bool *Found = nullptr);

// The gate. Message := NoViewRightText on every call, or the sentence that the
// database cannot be reached when the read failed for that reason. Reads the row of the
// logged-in user for FuncId, puts JJ, JE, PRP, EXE into the login state
// (RightJJ, RightJE, RightPRP, RightEXE) and answers true exactly when DSP is
// "Y". No row or a failed query: the four flags become 'N' and the answer is false.
bool CheckViewRight(int FuncId, QString &Message);

// The action rights of a window, read from the logged-in user's own row for
// FuncId: Add ADP, Edit EDP, Void ZFP, Delete DLP, Audit SHP, Print PRP.
// No row or a failed query: all six 'N'. Supervisor := the supervisor code always.
void GetFormRights(int FuncId, QString &Add, QString &Edit, QString &Void, QString &Delete, QString &Audit,
                   QString &Print, QString &Supervisor);
// The read GetFormRights (and CheckViewRight) makes for FuncId, as a statement
// a window sends with its other reads (TADOConnection::TReadsAhead).
TBatchStatement FormRightsRead(int FuncId);

// The display formats of the login state and the view-time flags the last gate
// call left there.
void GetDisplayRights(QString &PriceFormat, QString &AmountFormat, QString &QtyFormat, QString &JJ, QString &JE,
                      QString &PRP, QString &EXE);

// Supervisor := the built-in supervisor's user code (a setting), UserCode := the
// logged-in user's code. A supervisor-only action is allowed when they are equal.
void GetSupervisorCode(QString &Supervisor, QString &UserCode);
// The same test in one call.
bool IsSupervisor();

// The extra grid rights: all four are always granted ('Y'); Key is not read.
void GetExtraRights(const QString &Key, QString &A, QString &B, QString &C, QString &D);
