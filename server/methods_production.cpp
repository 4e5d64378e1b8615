// The production documents' one server method: the manufacturing order (9000)
// and the weekly assembly plan (9001). MRPDanJu adds (1), edits (2), voids (3),
// deletes (4), audits (5), un-audits (6), closes out (7) one document, or keeps
// an order's remark (8).
//
// Values, by position:
//   0 function ID ("9000", "9001")           1 action (1..8)
//   2 the document's number (ignored on add)  3 header values (field -> value; plan)
//   4 order: body values (field -> value); plan: lines (a list of field -> value)
//   5 order: packing values (field -> value); remark: the remark text
//   6 out: the number worked on (empty when refused)
//   7 out: the reason of a refusal (empty after success)
//   8 in: true when the order view asks (its own privileged users)
//
// A save (1, 2) runs inside the client's bracket of its kind (AppBCRMRP for the
// order, AppBCRMRPZhou for the plan) and is final only when the client commits
// it; its own writes sit in a savepoint that is undone when any of them fails,
// so the bracket holds all of the save or none of it. The number of a new
// document is drawn inside that transaction, which holds the write lock. The
// other actions run in a transaction of their own. Every state rule is decided
// on what the database holds, with the rule table the windows use
// (production/productionrules.h). Table and column names are constants; every
// value is bound.

#include "methods_docs.h"

#include "brackets.h"
#include "production/productionfields.h"
#include "production/productionrules.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/docnumber.h"
#include "platform/dataset/saveresult.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace {

using namespace Production;

struct TStop {
    QString reason;
};

QString textOf(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The field of a map, its name compared without regard to case.
QVariant field(const QVariantMap &m, const char *name)
{
    const QString n = QLatin1String(name);
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        if (it.key().compare(n, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

QVariant stored(const QVariant &v)
{
    const QString t = textOf(v);
    return t.trimmed().isEmpty() ? QVariant() : QVariant(t);
}

bool isCheckColumn(const char *name)
{
    for (const char *c : BodyCheckColumns)
        if (qstrcmp(c, name) == 0)
            return true;
    return false;
}

TFlags readFlags(TADOConnection &conn, const TKind &k, const QString &no)
{
    const QString sql = k.isOrder
        ? QStringLiteral("SELECT Y_ZT, Y_ZF, B_ZT, B_ZF, Top_LuRuYuan, ShChDHao, zdr_bh FROM M_ShChZhiZao_top WHERE Top_NO = :no")
        : QStringLiteral("SELECT ZT, ZF, B_ZT, B_ZF, Top_LuRuYuan, '', zdr_bh FROM M_ZhShChJH_TOP WHERE Top_NO = :no");
    const TResultSet rs = TADOQuery::Fetch(conn, sql, {{QStringLiteral("no"), no}});
    TFlags f;
    if (rs.rows.isEmpty())
        return f;
    const TRow &r = rs.rows.first();
    f.exists = true;
    f.audit = textOf(r.value(0));
    f.isVoid = textOf(r.value(1));
    f.closed = textOf(r.value(2));
    f.closedVoid = textOf(r.value(3));
    f.maker = textOf(r.value(4));
    f.prodNo = textOf(r.value(5)).trimmed();
    f.makerCode = textOf(r.value(6)).trimmed();
    return f;
}

TNeed needOf(TAction a)
{
    switch (a) {
    case TAction::Add: return TNeed::Add;
    case TAction::Edit: return TNeed::Edit;
    case TAction::Void: return TNeed::Void;
    case TAction::Delete: return TNeed::Delete;
    case TAction::Audit:
    case TAction::Unaudit: return TNeed::Audit;
    case TAction::CloseOut:
    case TAction::Remark: return TNeed::View;
    }
    return TNeed::Supervisor;
}

bool privilegedFor(const TServerContext &ctx, const TKind &k, TAction a, bool fromView)
{
    const TServerConfig &c = ctx.shared.config;
    QString code;
    if (a == TAction::CloseOut)
        code = !k.isOrder ? c.planCloseOutCode : fromView ? c.viewCloseOutCode : c.orderCloseOutCode;
    else if (a == TAction::Remark)
        code = fromView ? c.viewRemarkCode : c.orderRemarkCode;
    return !code.isEmpty() && ctx.userCode == code;
}

// Refuses the action by the rule table, on the flags the database holds now.
void check(TServerContext &ctx, const TKind &k, TAction a, const QString &no, bool fromView)
{
    const TFlags flags = readFlags(ctx.conn, k, no);
    TFacts f;
    f.right = ctx.Has(k.funcId, needOf(a)) ? QStringLiteral("Y") : QStringLiteral("N");
    f.hasDoc = flags.exists;
    f.auditText = flags.AuditText();
    f.closeText = flags.CloseText();
    // The maker by user code (names are not unique); a document stored before its
    // maker's code was recorded is known by the name alone.
    f.owner = !flags.makerCode.isEmpty() ? flags.makerCode == ctx.userCode
                                         : !flags.maker.isEmpty() && flags.maker == ctx.userName;
    f.supervisor = ctx.IsSupervisor();
    f.privileged = privilegedFor(ctx, k, a, fromView);
    f.number = no;
    f.prodNo = flags.prodNo;
    if (const auto r = Refusal(k, a, f))
        throw TStop{r->text};
}

void insertRow(TADOConnection &conn, const QString &table, const QVariantMap &values)
{
    QStringList cols, params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << it.key();
        params << QLatin1Char(':') + it.key();
    }
    conn.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(table, cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))),
                 values);
}

// One row per order in table: updated when present, else inserted.
void putRow(TADOConnection &conn, const QString &table, const QString &keyField, const QString &no, QVariantMap values)
{
    const TResultSet rs = TADOQuery::Fetch(conn, QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = :no").arg(table, keyField),
                                           {{QStringLiteral("no"), no}});
    if (rs.rows.value(0).value(0).toInt() == 0) {
        values.insert(keyField, no);
        insertRow(conn, table, values);
        return;
    }
    QStringList sets;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        sets << it.key() + QStringLiteral(" = :") + it.key();
    values.insert(QStringLiteral("key_no"), no);
    conn.Execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :key_no").arg(table, sets.join(QStringLiteral(", ")), keyField),
                 values);
}

QVariantMap bodyValues(const QVariantMap &in)
{
    QVariantMap m;
    for (const char *c : BodyColumns) {
        const QVariant v = field(in, c);
        if (isCheckColumn(c))
            m.insert(QLatin1String(c), textOf(v).trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
                                           ? QStringLiteral("True")
                                           : QStringLiteral("False"));
        else
            m.insert(QLatin1String(c), stored(v));
    }
    return m;
}

QVariantMap packingValues(const QVariantMap &in)
{
    QVariantMap m;
    for (const char *c : PackingColumns)
        m.insert(QLatin1String(c), stored(field(in, c)));
    return m;
}

// A number of a plan line: empty is none; anything else must be a finite number.
QVariant lineNumber(const QVariant &v, const char *name)
{
    const QString t = textOf(v).trimmed();
    if (t.isEmpty())
        return {};
    bool ok = false;
    const double d = v.typeId() == QMetaType::QString ? t.toDouble(&ok) : v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        throw TStop{QStringLiteral("%1 不是有效的数字：%2").arg(QLatin1String(name), t)};
    return d;
}

void writePlanLines(TADOConnection &conn, const QString &no, const QVariantList &lines)
{
    conn.Execute(QStringLiteral("DELETE FROM M_ZhShChJH_Main WHERE TOP_NO = :no"), {{QStringLiteral("no"), no}});
    for (const QVariant &lv : lines) {
        if (lv.typeId() != QMetaType::QVariantMap)
            throw TStop{QStringLiteral("计划明细无效")};
        const QVariantMap l = lv.toMap();
        QVariantMap row{{QStringLiteral("TOP_NO"), no}};
        bool any = false;
        for (const char *c : PlanLineColumns) {
            bool number = false;
            for (const char *n : PlanLineNumbers)
                number = number || qstrcmp(n, c) == 0;
            const QVariant v = number ? lineNumber(field(l, c), c) : stored(field(l, c));
            any = any || !v.isNull();
            row.insert(QLatin1String(c), v);
        }
        if (any)   // a line left wholly empty is not stored
            insertRow(conn, QStringLiteral("M_ZhShChJH_Main"), row);
    }
}

// The save of an order or plan, inside the client's bracket.
QString save(TServerContext &ctx, const TKind &k, TAction a, const QVariantList &args)
{
    const QString header = QLatin1String(k.header);
    QString no = textOf(args.value(2)).trimmed();
    const QVariantMap head = args.value(3).toMap();
    if (a == TAction::Edit)
        check(ctx, k, a, no, false);
    else if (!ctx.Has(k.funcId, TNeed::Add))
        throw TStop{NoRightMsg};
    if (k.isOrder) {
        const QVariantMap body = bodyValues(args.value(4).toMap());
        const QString prodNo = textOf(body.value(QStringLiteral("ShChDHao"))).trimmed();
        if (prodNo.isEmpty())
            throw TStop{QStringLiteral("生产单号不能为空")};
        if (a == TAction::Add) {
            no = DocNumber::Draw(ctx.conn, header, QStringLiteral("Top_NO"),
                                 DocNumber::Head(QLatin1String(k.prefix), QDate::currentDate()));
            insertRow(ctx.conn, header,
                      {{QStringLiteral("Top_NO"), no},
                       {QStringLiteral("Top_RQ"), nowText()},
                       {QStringLiteral("Top_LuRuYuan"), ctx.userName.isEmpty() ? ctx.userCode : ctx.userName},
                       {QStringLiteral("zdr_bh"), ctx.userCode},
                       {QStringLiteral("ShChDHao"), prodNo},
                       {QStringLiteral("Y_ZT"), QStringLiteral("N")},
                       {QStringLiteral("Y_ZF"), QStringLiteral("N")},
                       {QStringLiteral("B_ZT"), QStringLiteral("N")},
                       {QStringLiteral("B_ZF"), QStringLiteral("N")}});
            QVariantMap b = body;
            b.insert(QStringLiteral("Top_NO"), no);
            insertRow(ctx.conn, QStringLiteral("M_ShChZhiZao_Main"), b);
        } else {
            ctx.conn.Execute(QStringLiteral("UPDATE M_ShChZhiZao_top SET ShChDHao = :p, X_RQ1 = :t WHERE Top_NO = :no"),
                             {{QStringLiteral("p"), prodNo}, {QStringLiteral("t"), nowText()}, {QStringLiteral("no"), no}});
            putRow(ctx.conn, QStringLiteral("M_ShChZhiZao_Main"), QStringLiteral("Top_NO"), no, body);
        }
        putRow(ctx.conn, QStringLiteral("M_ShChZhiZao_BaoZH"), QStringLiteral("Top_NO"), no,
               packingValues(args.value(5).toMap()));
        return no;
    }
    QVariantMap h;
    for (const char *c : PlanHeaderColumns)
        h.insert(QLatin1String(c), stored(field(head, c)));
    if (textOf(h.value(QStringLiteral("TOP_TO"))).trimmed().isEmpty())
        throw TStop{QStringLiteral("《呈送(TO)》不能为空,请按右边《刷新》按扭！")};
    // The week number always follows the plan's date.
    const QDate day = QDate::fromString(textOf(h.value(QStringLiteral("Top_RQ1"))).left(10), Qt::ISODate);
    if (!day.isValid())
        throw TStop{QStringLiteral("周(日期)无效")};
    h.insert(QStringLiteral("TOP_Zhou"), QString::number(day.weekNumber()));
    if (a == TAction::Add) {
        no = DocNumber::Draw(ctx.conn, header, QStringLiteral("Top_NO"),
                             DocNumber::Head(QLatin1String(k.prefix), QDate::currentDate()));
        const QString maker = ctx.userName.isEmpty() ? ctx.userCode : ctx.userName;
        h.insert(QStringLiteral("Top_NO"), no);
        h.insert(QStringLiteral("Top_RQ"), nowText());
        h.insert(QStringLiteral("Top_LuRuYuan"), maker);
        h.insert(QStringLiteral("zdr_bh"), ctx.userCode);
        if (h.value(QStringLiteral("jbr")).isNull())
            h.insert(QStringLiteral("jbr"), maker);
        h.insert(QStringLiteral("ZT"), QStringLiteral("N"));
        h.insert(QStringLiteral("ZF"), QStringLiteral("N"));
        h.insert(QStringLiteral("B_ZT"), QStringLiteral("N"));
        h.insert(QStringLiteral("B_ZF"), QStringLiteral("N"));
        insertRow(ctx.conn, header, h);
    } else {
        h.insert(QStringLiteral("X_RQ1"), nowText());
        putRow(ctx.conn, header, QStringLiteral("Top_NO"), no, h);
    }
    writePlanLines(ctx.conn, no, args.value(4).toList());
    return no;
}

void otherAction(TServerContext &ctx, const TKind &k, TAction a, const QString &no, const QVariantList &args)
{
    const bool fromView = args.value(8).toBool();
    TTransaction t(ctx.conn);   // BEGIN IMMEDIATE: the write lock until commit
    check(ctx, k, a, no, fromView);
    const QString header = QLatin1String(k.header);
    const QVariantMap p{{QStringLiteral("no"), no}};
    switch (a) {
    case TAction::Void:
        ctx.conn.Execute(QStringLiteral("UPDATE %1 SET %2 = 'Y', B_ZF = 'Y' WHERE Top_NO = :no").arg(header, QLatin1String(k.voidFlag)), p);
        break;
    case TAction::Delete:
        if (k.isOrder) {
            for (const char *t : {"M_ShChZhiZao_Main", "M_ShChZhiZao_BaoZH", "M_ShChZhiZao_IMG"})
                ctx.conn.Execute(QStringLiteral("DELETE FROM %1 WHERE Top_NO = :no").arg(QLatin1String(t)), p);
            ctx.conn.Execute(QStringLiteral("DELETE FROM M_ShChZhiZao_BZ WHERE TOP_NO = :no"), p);
        } else {
            ctx.conn.Execute(QStringLiteral("DELETE FROM M_ZhShChJH_Main WHERE TOP_NO = :no"), p);
        }
        ctx.conn.Execute(QStringLiteral("DELETE FROM %1 WHERE Top_NO = :no").arg(header), p);
        break;
    case TAction::Audit:
        ctx.conn.Execute(QStringLiteral("UPDATE %1 SET %2 = 'Y', ShenHeRen = :who WHERE Top_NO = :no")
                             .arg(header, QLatin1String(k.auditFlag)),
                         {{QStringLiteral("no"), no}, {QStringLiteral("who"), ctx.userName.isEmpty() ? ctx.userCode : ctx.userName}});
        break;
    case TAction::Unaudit:
        ctx.conn.Execute(QStringLiteral("UPDATE %1 SET %2 = 'N', ShenHeRen = ' ' WHERE Top_NO = :no")
                             .arg(header, QLatin1String(k.auditFlag)), p);
        break;
    case TAction::CloseOut:
        ctx.conn.Execute(QStringLiteral("UPDATE %1 SET B_ZT = 'Y' WHERE Top_NO = :no").arg(header), p);
        break;
    case TAction::Remark:
        if (!k.isOrder)
            throw TStop{QStringLiteral("单据参数无效")};
        putRow(ctx.conn, QStringLiteral("M_ShChZhiZao_BZ"), QStringLiteral("TOP_NO"), no,
               {{QStringLiteral("TOP_BZ"), textOf(args.value(5))}});
        break;
    default:
        throw TStop{QStringLiteral("单据参数无效")};
    }
    t.Commit();
}

} // namespace

void MRPDanJu(TServerContext &ctx, QVariantList &args)
{
    while (args.size() < 9)
        args.append(QVariant());
    args[6] = QString();
    args[7] = QString();
    const TKind *kind = KindOf(textOf(args.at(0)).trimmed().toInt());
    bool ok = false;
    const int action = args.at(1).toInt(&ok);
    if (!kind || !ok || action < 1 || action > 8) {
        args[7] = QStringLiteral("单据参数无效");
        return;
    }
    const TAction a = TAction(action);
    const QString no = textOf(args.at(2)).trimmed();
    if (a != TAction::Add && no.isEmpty()) {
        args[7] = NumberLabel + QStringLiteral("不能为空");
        return;
    }
    if (a == TAction::Add || a == TAction::Edit) {
        // The save belongs to the kind's bracket: it is final only with the client's commit.
        const int bracket = kind->isOrder ? 1 : 2;
        if (!ctx.brackets.IsOpen(bracket)) {
            args[7] = QStringLiteral("保存没有在事务中进行");
            return;
        }
        const QString savepoint = QStringLiteral("mrp_save");
        try {
            ctx.conn.Execute(QStringLiteral("SAVEPOINT ") + savepoint);
        } catch (const TDbError &e) {
            args[7] = TSaveResult::Failure(e.Message()).Wire();
            return;
        }
        try {
            const QString done = save(ctx, *kind, a, args);
            ctx.conn.Execute(QStringLiteral("RELEASE ") + savepoint);
            args[6] = done;
        } catch (const TStop &s) {
            args[7] = s.reason;
        } catch (const TDbError &e) {
            args[7] = TSaveResult::Failure(e.Message()).Wire();
        }
        if (args[6].toString().isEmpty()) {
            // Undo whatever part of the save was written; the bracket stays open for the client's roll back.
            try {
                ctx.conn.Execute(QStringLiteral("ROLLBACK TO ") + savepoint);
                ctx.conn.Execute(QStringLiteral("RELEASE ") + savepoint);
            } catch (const TDbError &) {
            }
        }
        return;
    }
    // A bracket still open would take the work into its own transaction.
    if (ctx.conn.InTransaction()) {
        args[7] = QStringLiteral("上一次的事务尚未结束，请按“效正”后再试");
        return;
    }
    try {
        otherAction(ctx, *kind, a, no, args);
        args[6] = no;
    } catch (const TStop &s) {
        args[7] = s.reason;
    } catch (const TDbError &e) {
        args[7] = TSaveResult::Failure(e.Message()).Wire();   // the transaction guard has rolled everything back
    }
}
