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
#include "docmethod.h"
#include "production/productionfields.h"
#include "production/productionrules.h"

#include "platform/shell/typeddate.h"
#include "platform/dataset/linerules.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/saveresult.h"

#include <QDate>
#include <cmath>

namespace {

using namespace Production;
using DocMethod::PlainTextOf;
using DocMethod::TextOf;

// The field of a map, its name compared without regard to case.
QVariant field(const QVariantMap &m, const char *name)
{
    const QString n = QLatin1String(name);
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        if (it.key().compare(n, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

// A text value as typed; blank is NULL.
// The plan line's date column (回复交货期).
constexpr const char *PlanLineDate = "M_JiaoH";

QVariant stored(const QVariant &v)
{
    const QString t = PlainTextOf(v);
    return t.trimmed().isEmpty() ? QVariant() : QVariant(t);
}

bool isCheckColumn(const char *name)
{
    for (const char *c : BodyCheckColumns)
        if (qstrcmp(c, name) == 0)
            return true;
    return false;
}

TDocTables tablesOf(const TKind &k)
{
    return {QLatin1String(k.header), {}, QStringLiteral("Top_NO"), NumberLabel, QStringLiteral("zdr_bh")};
}

// The kind's own audit and void flags; a void also voids the close-out, and
// the auditor's name goes with the audit.
TStateColumns stateColumnsOf(const TKind &k)
{
    return {QLatin1String(k.auditFlag), QLatin1String(k.voidFlag), QStringLiteral("B_ZF"),
            QStringLiteral("ShenHeRen"), QStringLiteral("no")};
}

TFlags readFlags(TADOConnection &conn, const TKind &k, const QString &no)
{
    const QString sql = k.isOrder
        ? QStringLiteral("SELECT Y_ZT, Y_ZF, B_ZT, B_ZF, Top_LuRuYuan, ShChDHao, zdr_bh, RowVer FROM M_ShChZhiZao_top "
                         "WHERE Top_NO = :no")
        : QStringLiteral("SELECT ZT, ZF, B_ZT, B_ZF, Top_LuRuYuan, '', zdr_bh, RowVer FROM M_ZhShChJH_TOP "
                         "WHERE Top_NO = :no");
    const TResultSet rs = TADOQuery::Fetch(conn, sql, {{QStringLiteral("no"), no}});
    TFlags f;
    if (rs.rows.isEmpty())
        return f;
    const TRow &r = rs.rows.first();
    f.exists = true;
    f.audit = PlainTextOf(r.value(0));
    f.isVoid = PlainTextOf(r.value(1));
    f.closed = PlainTextOf(r.value(2));
    f.closedVoid = PlainTextOf(r.value(3));
    f.maker = PlainTextOf(r.value(4));
    f.prodNo = TextOf(r.value(5));
    f.makerCode = TextOf(r.value(6));
    f.mark = RowMark::Of(r.value(7));
    return f;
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

// Refuses the action on a document changed since the client read it (the
// mark read in the header values, value 3), then by the rule table on the flags
// the database holds now; then the action's change of the document claims its
// mark (a delete too, before the document goes).
void check(TServerContext &ctx, const TKind &k, TAction a, const QString &no, bool fromView,
           const QVariantList &args)
{
    const TFlags flags = readFlags(ctx.conn, k, no);
    const QString read = DocMethod::ReadMarkOf(args.value(3));
    DocMethod::RefuseDeleted(flags.exists, args.value(3));
    if (flags.exists)
        DocMethod::RequireMark(args.value(3));
    DocMethod::CheckMark(ctx, flags.exists ? flags.mark : QString(), read);
    TFacts f;
    f.right = ctx.Has(k.funcId, DocMethod::NeedOf(int(a))) ? QStringLiteral("Y") : QStringLiteral("N");
    f.hasDoc = flags.exists;
    f.auditText = flags.AuditText();
    f.closeText = flags.CloseText();
    f.owner = DocMethod::IsMaker(ctx, flags.makerCode, flags.maker);
    f.supervisor = ctx.IsSupervisor();
    f.privileged = privilegedFor(ctx, k, a, fromView);
    f.number = no;
    f.prodNo = flags.prodNo;
    if (const auto r = Refusal(k, a, f))
        throw TDocRefusal{r->text};
    DocMethod::ClaimMark(ctx, QLatin1String(k.header), QStringLiteral("Top_NO"), no, read);
}

QVariantMap bodyValues(const QVariantMap &in)
{
    QVariantMap m;
    for (const char *c : BodyColumns) {
        const QVariant v = field(in, c);
        if (isCheckColumn(c))
            m.insert(QLatin1String(c), TextOf(v).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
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
    const QString t = TextOf(v);
    if (t.isEmpty())
        return {};
    double d = 0;
    if (!LineRules::NumberOf(v, d))   // a number or its text; true is none
        throw TDocRefusal{QStringLiteral("%1 不是有效的数字：%2").arg(QLatin1String(name), t)};
    return d;
}

// The rows a plan's lines are stored as: a line with nothing typed but its
// 项号 is not stored; the others are checked (PlanLineRules: 生产数量 greater
// than 0, named with its row as sent), before anything is written.
QList<QVariantMap> planLineRows(const QString &no, const QVariantList &lines)
{
    QVector<LineRules::TLine> typed;
    for (const QVariant &lv : lines) {
        if (lv.typeId() != QMetaType::QVariantMap)
            throw TDocRefusal{QStringLiteral("计划明细无效")};
        const QVariantMap l = lv.toMap();
        if (!PlanLineEmpty(l))
            typed << LineRules::TLine{int(typed.size()) + 1, l};
    }
    if (const QString bad = LineRules::CheckForm(PlanLineRules(), typed); !bad.isEmpty())
        throw TDocRefusal{bad};
    QList<QVariantMap> rows;
    for (const LineRules::TLine &line : typed) {
        QVariantMap row{{QStringLiteral("TOP_NO"), no}};
        for (const char *c : PlanLineColumns) {
            bool number = false;
            for (const char *n : PlanLineNumbers)
                number = number || qstrcmp(n, c) == 0;
            if (number) {
                row.insert(QLatin1String(c), lineNumber(field(line.values, c), c));
            } else if (qstrcmp(c, PlanLineDate) == 0) {
                // 回复交货期 is a date, read by the program's one date reader.
                const std::optional<QString> d =
                    TypedDate::Stored(PlainTextOf(field(line.values, c)), TypedDate::TStore::Day);
                if (!d)
                    throw TDocRefusal{TypedDate::CellRefusal(line.row, QStringLiteral("回复交货期"))};
                row.insert(QLatin1String(c), d->isEmpty() ? QVariant() : QVariant(*d));
            } else {
                row.insert(QLatin1String(c), stored(field(line.values, c)));
            }
        }
        rows << row;
    }
    return rows;
}

void writePlanLines(TADOConnection &conn, const QString &no, const QVariantList &lines)
{
    const QList<QVariantMap> rows = planLineRows(no, lines);
    conn.Execute(QStringLiteral("DELETE FROM M_ZhShChJH_Main WHERE TOP_NO = :no"), {{QStringLiteral("no"), no}});
    for (const QVariantMap &row : rows)
        DocMethod::InsertRow(conn, QStringLiteral("M_ZhShChJH_Main"), row);
}

// A new header of the kind: its number drawn inside the transaction, the
// maker, the moment, unaudited, not void and not closed out.
QString stampNew(TServerContext &ctx, const TKind &k, QVariantMap &h)
{
    const TDocTables t = tablesOf(k);
    const QString no = DocMethod::DrawNumber(ctx.conn, t, QLatin1String(k.prefix), QDate::currentDate(),
                                             NumberLabel + QStringLiteral("不能为空"));
    const TStateColumns cols = stateColumnsOf(k);
    DocMethod::StampNew(ctx, t, QStringLiteral("Top_LuRuYuan"), no, h, cols);
    h.insert(QStringLiteral("Top_RQ"), DocMethod::NowText());
    h.insert(QStringLiteral("B_ZT"), QStringLiteral("N"));
    return no;
}

// The save of an order or plan, inside the client's bracket.
QString save(TServerContext &ctx, const TKind &k, TAction a, const QVariantList &args)
{
    const QString header = QLatin1String(k.header);
    QString no = TextOf(args.value(2));
    const QVariantMap head = args.value(3).toMap();
    if (a == TAction::Edit)
        check(ctx, k, a, no, false, args);
    else
        DocMethod::RequireNeed(ctx, k.funcId, TNeed::Add, NoRightMsg);
    if (k.isOrder) {
        const QVariantMap body = bodyValues(args.value(4).toMap());
        const QString prodNo = TextOf(body.value(QStringLiteral("ShChDHao")));
        if (prodNo.isEmpty())
            throw TDocRefusal{QStringLiteral("生产单号不能为空")};
        if (a == TAction::Add) {
            QVariantMap h{{QStringLiteral("ShChDHao"), prodNo}};
            no = stampNew(ctx, k, h);
            DocMethod::InsertRow(ctx.conn, header, h);
            QVariantMap b = body;
            b.insert(QStringLiteral("Top_NO"), no);
            DocMethod::InsertRow(ctx.conn, QStringLiteral("M_ShChZhiZao_Main"), b);
        } else {
            ctx.conn.Execute(QStringLiteral("UPDATE M_ShChZhiZao_top SET ShChDHao = :p, X_RQ1 = :t WHERE Top_NO = :no"),
                             {{QStringLiteral("p"), prodNo}, {QStringLiteral("t"), DocMethod::NowText()},
                              {QStringLiteral("no"), no}});
            DocMethod::PutRow(ctx.conn, QStringLiteral("M_ShChZhiZao_Main"), QStringLiteral("Top_NO"), no, body);
        }
        DocMethod::PutRow(ctx.conn, QStringLiteral("M_ShChZhiZao_BaoZH"), QStringLiteral("Top_NO"), no,
                          packingValues(args.value(5).toMap()));
        return no;
    }
    QVariantMap h;
    for (const char *c : PlanHeaderColumns)
        h.insert(QLatin1String(c), stored(field(head, c)));
    if (TextOf(h.value(QStringLiteral("TOP_TO"))).isEmpty())
        throw TDocRefusal{QStringLiteral("《呈送(TO)》不能为空,请按右边《刷新》按扭！")};
    // The week number always follows the plan's date.
    // The program's one date reader; stored in its ISO form (with the time when one was sent).
    QDateTime moment;
    bool timed = false;
    if (TypedDate::Read(PlainTextOf(h.value(QStringLiteral("Top_RQ1"))), moment, &timed) != TypedDate::TRead::Date)
        throw TDocRefusal{QStringLiteral("周(日期)无效")};
    const QDate day = moment.date();
    h.insert(QStringLiteral("Top_RQ1"), *TypedDate::Stored(moment, timed ? TypedDate::TStore::Moment : TypedDate::TStore::Day));
    h.insert(QStringLiteral("TOP_Zhou"), QString::number(day.weekNumber()));
    if (a == TAction::Add) {
        if (h.value(QStringLiteral("jbr")).isNull())
            h.insert(QStringLiteral("jbr"), DocMethod::UserLabel(ctx));
        no = stampNew(ctx, k, h);
        DocMethod::InsertRow(ctx.conn, header, h);
    } else {
        // The window's box shows the plan's day alone and sends it with the
        // time of the save: an edit that leaves the day as it is keeps the
        // stored value (its time included) instead of rewriting it.
        const QVariant was = ctx.conn.Scalar(QStringLiteral("SELECT Top_RQ1 FROM %1 WHERE Top_NO = :no").arg(header),
                                             {{QStringLiteral("no"), no}});
        if (TypedDate::DayOfStored(was) == day)
            h.insert(QStringLiteral("Top_RQ1"), was);
        h.insert(QStringLiteral("X_RQ1"), DocMethod::NowText());
        DocMethod::PutRow(ctx.conn, header, QStringLiteral("Top_NO"), no, h);
    }
    writePlanLines(ctx.conn, no, args.value(4).toList());
    return no;
}

void otherAction(TServerContext &ctx, const TKind &k, TAction a, const QString &no, const QVariantList &args)
{
    const bool fromView = args.value(8).toBool();
    TTransaction t(ctx.conn);   // BEGIN IMMEDIATE: the write lock until commit
    check(ctx, k, a, no, fromView, args);
    const QString header = QLatin1String(k.header);
    const QVariantMap p{{QStringLiteral("no"), no}};
    switch (a) {
    case TAction::Void:
    case TAction::Audit:
    case TAction::Unaudit:
        DocMethod::SetState(ctx.conn, header, QStringLiteral("Top_NO"), no, stateColumnsOf(k), int(a),
                            DocMethod::UserLabel(ctx));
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
    case TAction::CloseOut:
        ctx.conn.Execute(QStringLiteral("UPDATE %1 SET B_ZT = 'Y' WHERE Top_NO = :no").arg(header), p);
        break;
    case TAction::Remark:
        if (!k.isOrder)
            throw TDocRefusal{QStringLiteral("单据参数无效")};
        DocMethod::PutRow(ctx.conn, QStringLiteral("M_ShChZhiZao_BZ"), QStringLiteral("TOP_NO"), no,
                          {{QStringLiteral("TOP_BZ"), PlainTextOf(args.value(5))}});
        break;
    default:
        throw TDocRefusal{QStringLiteral("单据参数无效")};
    }
    t.Commit();
}

// The save inside the kind's bracket, its own writes in a savepoint that is
// undone when any of them fails; the bracket stays open for the client's roll back.
TSaveResult saveInBracket(TServerContext &ctx, const TKind &k, TAction a, const QVariantList &args)
{
    const QString savepoint = QStringLiteral("mrp_save");
    try {
        ctx.conn.Execute(QStringLiteral("SAVEPOINT ") + savepoint);
    } catch (const TDbError &e) {
        return TSaveResult::Failure(e);
    }
    const TSaveResult r = DocMethod::Guarded([&] {
        const QString done = save(ctx, k, a, args);
        ctx.conn.Execute(QStringLiteral("RELEASE ") + savepoint);
        return done;
    });
    if (!r || r.docNo.isEmpty()) {
        try {
            ctx.conn.Execute(QStringLiteral("ROLLBACK TO ") + savepoint);
            ctx.conn.Execute(QStringLiteral("RELEASE ") + savepoint);
        } catch (const TDbError &) {
        }
    }
    return r;
}

} // namespace

void MRPDanJu(TServerContext &ctx, QVariantList &args)
{
    while (args.size() < 9)
        args.append(QVariant());
    args[6] = QString();
    args[7] = QString();
    const TKind *kind = KindOf(DocMethod::WholeArg(args.at(0)));
    const int action = DocMethod::WholeArg(args.at(1));
    const bool ok = action != 0;
    if (!kind || !ok || action < 1 || action > 8) {
        args[7] = QStringLiteral("单据参数无效");
        return;
    }
    const TAction a = TAction(action);
    const QString no = TextOf(args.at(2));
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
        // Its input is checked before anything is written (the bracket holds the lock already).
        const TSaveResult checked = DocMethod::Guarded([&] {
            if (kind->isOrder)
                DocMethod::CheckInput(ctx, args, -1, {}, QStringLiteral("M_ShChZhiZao_Main"));
            else
                DocMethod::CheckInput(ctx, args, 4, {}, QStringLiteral("M_ZhShChJH_TOP"), QStringLiteral("M_ZhShChJH_Main"));
            if (!kind->isOrder)
                planLineRows(QString(), args.value(4).toList());
            return no;
        });
        DocMethod::Answer(args, 6, 7, checked ? saveInBracket(ctx, *kind, a, args) : checked);
        return;
    }
    DocMethod::Answer(args, 6, 7, DocMethod::Guarded([&] {
        DocMethod::CheckInput(ctx, args, -1);
        // A bracket still open would take the work into its own transaction.
        DocMethod::RequireNoOpenBracket(ctx, QStringLiteral("上一次的事务尚未结束，请按“效正”后再试"));
        otherAction(ctx, *kind, a, no, args);
        return no;
    }));
}

int ProductionKindOf(const QString &table)
{
    for (const Production::TKind *k : {&Production::Order, &Production::Plan})
        if (QLatin1String(k->header).compare(table, Qt::CaseInsensitive) == 0)
            return k->funcId;
    return 0;
}
