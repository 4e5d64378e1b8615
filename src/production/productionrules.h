#pragma once
// The rules the manufacturing order (9000, "MM") and the weekly assembly plan
// (9001, "MZ") share, in one place for the windows and the application server:
// the two kinds' constants, the state texts, and the order in which an action
// is refused with its message. Header only and free of widgets, so the server
// decides with the very table the windows show.
//
// Refusal order of the document actions (the first that applies wins):
//   add      : right
//   edit     : right, closed, owner, audited, void
//   void     : right, no document, closed, audited, owner, void
//   delete   : right, no document, closed, audited, owner   (a void document may be deleted)
//   audit    : right, no document, void, audited, closed
//   un-audit : right, no document, closed, void, not audited
//   close-out: privileged, no document, void, not audited, closed
// The supervisor passes every owner rule. Close-out is allowed to the
// supervisor and the kind's privileged user (a setting).

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace Production {

struct TKind {
    int funcId;
    const char *title;          // "生产制造单"
    const char *prefix;         // "MM"
    const char *header;         // header table
    const char *auditFlag;      // Y_ZT / ZT
    const char *voidFlag;       // Y_ZF / ZF
    const char *bracket;        // server method of the save's transaction bracket
    const char *closedSubject;  // the caption before the number of the closed-state refusals
    bool isOrder;
};

inline constexpr TKind Order{9000, "生产制造单", "MM", "M_ShChZhiZao_top", "Y_ZT", "Y_ZF", "AppBCRMRP", "生产单号：", true};
inline constexpr TKind Plan{9001, "周计划表", "MZ", "M_ZhShChJH_TOP", "ZT", "ZF", "AppBCRMRPZhou", "流水单号：", false};

inline const TKind *KindOf(int funcId)
{
    return funcId == Order.funcId ? &Order : funcId == Plan.funcId ? &Plan : nullptr;
}

inline QString L(const char *s) { return QString::fromUtf8(s); }

inline const QString NumberLabel = QStringLiteral(" 流水单号");
inline const QString NoRightMsg = QStringLiteral("对不起！您没这个权限。请联系管理员。");
inline const QString Caption = QStringLiteral("系统提示");
inline const QString CaptionShort = QStringLiteral("提示");

inline const QString StateUnaudited = QStringLiteral("未审核");
inline const QString StateAudited = QStringLiteral("已审核");
inline const QString StateVoid = QStringLiteral("已作废");
inline const QString StateOpen = QStringLiteral("未结案");
inline const QString StateClosed = QStringLiteral("已结案");

// The flags of one stored document as the state boxes show them.
struct TFlags {
    bool exists = false;
    QString audit, isVoid, closed, closedVoid;   // the stored texts
    QString maker;                               // Top_LuRuYuan
    QString makerCode;                           // zdr_bh: the maker's user code
    QString prodNo;                              // ShChDHao of the header (order)
    QString mark;                                // RowVer: the change mark (platform/dataset/rowmark.h)

    // 'Y' sets a flag; 'N', empty and missing alike leave it unset.
    static bool Set(const QString &f) { return f.trimmed() == QLatin1String("Y"); }
    static bool NotN(const QString &f) { return !f.trimmed().isEmpty() && f.trimmed() != QLatin1String("N"); }

    QString AuditText() const
    {
        if (!exists)
            return {};
        if (Set(isVoid))
            return StateVoid;
        return NotN(audit) ? StateAudited : StateUnaudited;
    }
    QString CloseText() const
    {
        if (!exists)
            return {};
        if (Set(closedVoid))
            return StateVoid;
        return NotN(closed) ? StateClosed : StateOpen;
    }
};

enum class TAction { Add = 1, Edit = 2, Void = 3, Delete = 4, Audit = 5, Unaudit = 6, CloseOut = 7, Remark = 8 };

inline const char *ActionCaption(TAction a)
{
    switch (a) {
    case TAction::Add: return "增加";
    case TAction::Edit: return "编辑";
    case TAction::Void: return "作废";
    case TAction::Delete: return "删除";
    case TAction::Audit: return "审核";
    case TAction::Unaudit: return "反审核";
    case TAction::CloseOut: return "结案";
    case TAction::Remark: return "保存";
    }
    return "";
}

enum class TIcon { Information, Warning, Critical };

struct TRefusal {
    QString text;
    QString caption;
    TIcon icon;
};

// What the refusal of one action depends on.
struct TFacts {
    QString right{};            // the action's flag of wwl_user1 ("N" refuses)
    bool hasDoc = true;        // a document is shown
    QString auditText{};        // "未审核", "已审核", "已作废" (as the state box shows it now)
    QString closeText{};        // "未结案", "已结案", "已作废"
    bool owner = false;        // the document names the user as maker
    bool supervisor = false;
    bool privileged = false;   // the kind's close-out user
    QString number{};           // the document number
    QString prodNo{};           // the order's production number
};

// The number the closed-state refusals show: the production number of an
// order, the plan's own number.
inline QString ClosedNumber(const TKind &k, const TFacts &f)
{
    return k.isOrder ? f.prodNo : f.number;
}

inline std::optional<TRefusal> Refusal(const TKind &k, TAction a, const TFacts &f)
{
    auto closed = [&](const char *verb) {
        return TRefusal{L(k.closedSubject) + ClosedNumber(k, f) + QStringLiteral(" 已结案，不能进行") + L(verb)
                            + QStringLiteral("！"),
                        Caption, TIcon::Critical};
    };
    auto numbered = [&](const char *head, const char *tail) {
        return L(head) + NumberLabel + QStringLiteral("为 ") + f.number + L(tail);
    };
    const bool isClosed = f.closeText == StateClosed;
    const bool isAudited = f.auditText == StateAudited;
    const bool isVoid = f.auditText == StateVoid;
    const bool mayChange = f.supervisor || f.owner;
    const bool rightRefused = f.right.trimmed() == QLatin1String("N");
    switch (a) {
    case TAction::Add:
        if (rightRefused)
            return TRefusal{NoRightMsg, Caption, TIcon::Critical};
        return std::nullopt;
    case TAction::Edit:
        if (rightRefused)
            return TRefusal{NoRightMsg, Caption, TIcon::Critical};
        if (!f.hasDoc)
            return TRefusal{QStringLiteral("没有您要编辑的记录"), Caption, TIcon::Information};
        if (isClosed)
            return closed("编辑");
        if (!mayChange)
            return TRefusal{numbered("您不能编辑此单:", ""), Caption, TIcon::Warning};
        if (isAudited)
            return TRefusal{numbered("此单已审核:", ", 不能编辑"), Caption, TIcon::Warning};
        if (isVoid)
            return TRefusal{QStringLiteral("此单已作废"), Caption, TIcon::Warning};
        return std::nullopt;
    case TAction::Void:
        if (rightRefused)
            return TRefusal{NoRightMsg, Caption, TIcon::Critical};
        if (!f.hasDoc)
            return TRefusal{QStringLiteral("没有您要作废的记录"), Caption, TIcon::Information};
        if (isClosed)
            return closed("作废");
        if (isAudited)
            return TRefusal{numbered("此单已审核:", ", 不能作废"), Caption, TIcon::Warning};
        if (!mayChange)
            return TRefusal{numbered("您不能作废此单:", ""), Caption, TIcon::Warning};
        if (isVoid)
            return TRefusal{QStringLiteral("此单已作废"), Caption, TIcon::Warning};
        return std::nullopt;
    case TAction::Delete:
        if (rightRefused)
            return TRefusal{NoRightMsg, Caption, TIcon::Critical};
        if (!f.hasDoc)
            return TRefusal{QStringLiteral("没有您要删除记录"), Caption, TIcon::Information};
        if (isClosed)
            return closed("删除");
        if (isAudited)
            return TRefusal{numbered("此单已审核:", ", 不能删除"), Caption, TIcon::Warning};
        if (!mayChange)
            return TRefusal{numbered("没权力删除:", ", 这条信息"), CaptionShort, TIcon::Warning};
        return std::nullopt;
    case TAction::Audit:
        if (rightRefused)
            return TRefusal{NoRightMsg, Caption, TIcon::Critical};
        if (!f.hasDoc)
            return TRefusal{QStringLiteral("没有您要审核的记录"), Caption, TIcon::Information};
        if (isVoid)
            return TRefusal{QStringLiteral("此单已作废"), Caption, TIcon::Warning};
        if (isAudited)
            return TRefusal{numbered("此单已审核:", ", 不能审核"), Caption, TIcon::Warning};
        if (isClosed)
            return closed("审核");
        return std::nullopt;
    case TAction::Unaudit:
        if (rightRefused)
            return TRefusal{NoRightMsg, Caption, TIcon::Critical};
        if (!f.hasDoc)
            return TRefusal{QStringLiteral("没有您要反审核的记录"), Caption, TIcon::Information};
        if (isClosed)
            return closed("反审核");
        if (isVoid)
            return TRefusal{QStringLiteral("此单已作废"), Caption, TIcon::Warning};
        if (!isAudited)
            return TRefusal{numbered("此单未审核:", ", 不能反审核"), Caption, TIcon::Warning};
        return std::nullopt;
    case TAction::CloseOut:
        if (!f.supervisor && !f.privileged)
            return TRefusal{NoRightMsg, Caption, TIcon::Critical};
        if (!f.hasDoc)
            return TRefusal{QStringLiteral("没有您要结案的记录"), Caption, TIcon::Information};
        if (!isAudited)
            return TRefusal{L(k.closedSubject) + ClosedNumber(k, f) + QStringLiteral(" 未审核，不能进行结案！"), Caption,
                            TIcon::Critical};
        if (isClosed)
            return closed("结案");
        return std::nullopt;
    case TAction::Remark:
        if (!f.supervisor && !f.privileged)
            return TRefusal{QStringLiteral("您没有保存特别说明的权限，特别说明未保存。"), Caption, TIcon::Warning};
        if (!f.hasDoc)
            return TRefusal{QStringLiteral("没有您要保存特别说明的记录"), Caption, TIcon::Information};
        return std::nullopt;
    }
    return std::nullopt;
}

// ------------------------------------------------------------ the plan's week

struct TWeek {
    int number = 0;              // ISO 8601 week of the day
    QDate monday, sunday;        // the plan's own week, Monday to Sunday
    QString range;               // "(04月07日 - 04月13日)"
    QStringList days;            // "07" ... "13", Monday to Sunday
};

// The ISO week that holds d, on every weekday including Sunday.
inline TWeek WeekOf(const QDate &d)
{
    TWeek w;
    if (!d.isValid())
        return w;
    w.number = d.weekNumber();
    w.monday = d.addDays(1 - d.dayOfWeek());
    w.sunday = w.monday.addDays(6);
    w.range = QStringLiteral("(") + w.monday.toString(QStringLiteral("MM月dd日")) + QStringLiteral(" - ")
        + w.sunday.toString(QStringLiteral("MM月dd日")) + QStringLiteral(")");
    for (int i = 0; i < 7; ++i)
        w.days << w.monday.addDays(i).toString(QStringLiteral("dd"));
    return w;
}

} // namespace Production
