// The purchase requisition's server method (4001). QingGouDan adds (1), edits
// (2), voids (3), deletes (4), audits (5) or un-audits (6) one requisition in a
// single server transaction.
//
// Values, by position:
//   0 action (1..6)                           1 the requisition's number (empty on add)
//   2 the day whose yymm heads a new number   3 header values (field -> value)
//   4 lines (a list of field -> value; "id" names a stored line on edit)
//   5 out: the number worked on (empty when refused)
//   6 out: the reason of a refusal (empty after success)
//
// The number of a new requisition is drawn inside the transaction, which holds
// the database's write lock, so a refused or failed add consumes none and no
// requisition is ever stored without a number. The state rules are decided on
// what the database holds inside the transaction: audited requisitions are
// never edited, voided or deleted; void ones never edited, voided or audited;
// only void ones are deleted; a closed one (Falt not 'F') is not un-audited.
// Only the maker or the supervisor edits, voids or deletes; the maker of a new
// requisition is the session's user.
//
// Every save writes the lines it is given (a stored line keeps what the
// purchase order recorded on it: PO_SHL, PO_NO, PODatetime) and then computes
// the amounts of every line of the requisition again from the header's
// production quantity and tax rate (requisitioncalc.h), so the stored amounts
// always belong to the stored header.

#include "methods_docs.h"
#include "platform/shell/typednumber.h"

#include "docmethod.h"

#include "platform/shell/typeddate.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/linerules.h"
#include "platform/dataset/rowmark.h"
#include "purchasing/requisition/requisitioncalc.h"

#include <QDate>
#include <QDateTime>
#include <optional>
#include <span>

using namespace Qt::StringLiterals;
using DocMethod::TextOf;

namespace {

constexpr int kFuncId = 4001;
const TDocTables kTables{u"P_QGD_TOP"_s, u"P_QGD_Main"_s, u"SQ_NO"_s, u" 请购单号"_s, u"zdr_bh"_s};
// Only void requisitions are deleted; a closed one (Falt not 'F') is not un-audited.
const TDocRules kRules{.voidDelete = TVoidDelete::VoidOnly, .closedField = u"Falt"_s};

enum class TVal { Text, Int, Date, Number, Flag };
struct TField {
    const char *name;
    TVal kind;
    const char *what;   // for a refusal
};
constexpr TField kHeaderFields[] = {
    {"Q_Ri", TVal::Date, "请购日期"},     {"Top_Y_Ri", TVal::Date, "预交日期"},  {"QGBM", TVal::Text, ""},
    {"QGBMID", TVal::Int, "请购部门"},    {"CGBM", TVal::Text, ""},             {"bm_bh", TVal::Int, "采购部门"},
    {"QGDX", TVal::Text, ""},             {"QGDX_BH", TVal::Text, ""},          {"JBR", TVal::Text, ""},
    {"ygid", TVal::Int, "请购人"},        {"SHCH_DanHao", TVal::Text, ""},      {"SHCH_SHL", TVal::Number, "数量"},
    {"bbid", TVal::Int, "币别"},          {"bbcnname", TVal::Text, ""},         {"bbru", TVal::Number, "汇率"},
    {"sbid", TVal::Int, "税别"},          {"sbmc", TVal::Text, ""},             {"sblv", TVal::Number, "税率"},
    {"SBFalt", TVal::Flag, ""},           {"PLiao", TVal::Flag, ""},            {"bz", TVal::Text, "单据备注"},
};
// What a line takes from the window; the amounts are computed here.
constexpr TField kLineFields[] = {
    {"BM", TVal::Text, ""},            {"MCXH", TVal::Text, ""},              {"GG", TVal::Text, ""},
    {"DW", TVal::Text, ""},            {"DJ_SHL", TVal::Number, "单机用量"},   {"KU_SHL", TVal::Number, "库存量"},
    {"sqshl_y", TVal::Number, "预请购数量"}, {"HXL", TVal::Number, "耗损率(%)"}, {"jj", TVal::Number, "单价"},
    {"Jshlh", TVal::Number, "换算率"},  {"Y_Ri", TVal::Date, "预交日期"},       {"BZ", TVal::Text, "备注"},
    {"BZ1", TVal::Text, ""},
};

QVariant storedValue(const QVariant &v, const TField &f, int line = 0)
{
    const QString text = TextOf(v);
    const QString where = line > 0 ? QStringLiteral("第 %1 行的 ").arg(line) : QString();
    switch (f.kind) {
    case TVal::Text: return text.isEmpty() ? QVariant() : QVariant(text);
    case TVal::Flag: return text == QLatin1String("T") ? QStringLiteral("T") : QStringLiteral("F");
    case TVal::Int: {
        // The one reader ("１０００" and "1,000" are 1000); refused by the caption the clerk sees.
        QVariant n;
        const QString refusal = TypedNumber::ForColumn(v, QString::fromUtf8(f.what), n, {.whole = true});
        if (!refusal.isEmpty())
            throw TDocRefusal{where + refusal};
        return n;
    }
    case TVal::Number: {
        if (text.isEmpty())
            return {};
        const std::optional<double> d = Requisition::NumberOf(text);
        if (!d)
            throw TDocRefusal{where + QString::fromUtf8(f.what) + QStringLiteral(" 不是有效的数字，请重新输入。")};
        return *d;
    }
    case TVal::Date: {
        if (text.isEmpty())
            return {};
        const std::optional<QString> d = TypedDate::Stored(text, TypedDate::TStore::Day);   // the one date reader
        if (!d)
            throw TDocRefusal{where + QString::fromUtf8(f.what) + QStringLiteral(" 日期无效：") + text};
        return *d;
    }
    }
    return {};
}

// A field as the window titles it, where a refusal names it; else its name.
QString caption(const QString &field)
{
    for (const std::span<const TField> fields : {std::span<const TField>(kHeaderFields), std::span<const TField>(kLineFields)})
        for (const TField &f : fields)
            if (field.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0 && *f.what)
                return QString::fromUtf8(f.what);
    return field;
}

QVariantMap headerValues(const QVariantMap &in)
{
    QVariantMap m;
    for (const TField &f : kHeaderFields)
        m.insert(QLatin1String(f.name), storedValue(in.value(QLatin1String(f.name)), f));
    if (m.value(QStringLiteral("CGBM")).isNull() || m.value(QStringLiteral("QGDX_BH")).isNull())
        throw TDocRefusal{QStringLiteral("请购对象不能为空,请选择。")};
    if (m.value(QStringLiteral("Top_Y_Ri")).isNull())
        throw TDocRefusal{QStringLiteral("预交日期不能为空,请选择。")};
    if (m.value(QStringLiteral("JBR")).isNull() || m.value(QStringLiteral("ygid")).isNull())
        throw TDocRefusal{QStringLiteral("请购人不能为空")};
    if (m.value(QStringLiteral("Q_Ri")).isNull())
        m.insert(QStringLiteral("Q_Ri"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    return m;
}

// A line's goods exist (a line the stored requisition held may keep goods
// deleted since), its usage per unit is greater than 0 and its pre-requested
// quantity and loss rate are not negative; the other numbers are checked as
// they are stored.
const LineRules::TRules &lineRules()
{
    using LineRules::TSign;
    static constexpr LineRules::TNumber numbers[] = {
        {"DJ_SHL", "单机用量", TSign::Positive}, {"sqshl_y", "预请购数量", TSign::NotNegative},
        {"HXL", "耗损率(%)", TSign::NotNegative},
    };
    static const LineRules::TRules rules{"BM", numbers};
    return rules;
}

// The goods of the lines exist: read inside the transaction, before any write.
// The goods the stored requisition held (kept) are answered.
QStringList checkGoods(TADOConnection &conn, const QString &storedNumber, const QVariantList &lines)
{
    const QStringList kept = storedNumber.isEmpty()
                                 ? QStringList()
                                 : LineRules::StoredGoods(conn, kTables.lines, kTables.key, u"BM"_s, storedNumber);
    const QString bad = LineRules::Check(conn, lineRules(), LineRules::ShownLines(lines, lineRules(), kept));
    if (!bad.isEmpty())
        throw TDocRefusal{bad};
    return kept;
}

// The reads checkGoods makes for the lines and kept as given, for a save that
// sends them with its transaction's start.
QList<TBatchStatement> goodsReads(const QString &storedNumber, const QVariantList &lines, const QStringList &kept)
{
    QList<TBatchStatement> reads;
    if (!storedNumber.isEmpty())
        reads << LineRules::StoredGoodsRead(kTables.lines, kTables.key, u"BM"_s, storedNumber);
    return reads << LineRules::CheckReads(lineRules(), LineRules::ShownLines(lines, lineRules(), kept));
}

// The ids of the stored lines (an edit's writeLines reads them first).
TBatchStatement storedLinesRead(const QString &number)
{
    return {QStringLiteral("SELECT id FROM P_QGD_Main WHERE SQ_NO = :no"), {{QStringLiteral("no"), number}}};
}

// The rows the lines are stored as (a line's "id" kept when it names a stored
// line), checked whole before the write lock.
QList<QVariantMap> lineRows(const QVariantList &lines)
{
    DocMethod::CheckLineForm(lineRules(), LineRules::ShownLines(lines, lineRules()));
    QList<QVariantMap> rows;
    int n = 0;
    for (const QVariant &lv : lines) {
        ++n;
        if (lv.typeId() != QMetaType::QVariantMap)
            throw TDocRefusal{QStringLiteral("货品明细无效")};
        const QVariantMap l = lv.toMap();
        QVariantMap p;
        for (const TField &f : kLineFields)
            p.insert(QLatin1String(f.name), storedValue(l.value(QLatin1String(f.name)), f, n));
        if (p.value(QStringLiteral("BM")).isNull())
            throw TDocRefusal{QStringLiteral("第 %1 行的 货品编码 不能为空").arg(n)};
        const std::optional<qint64> id = TypedNumber::Whole(l.value(QStringLiteral("id")));
        p.insert(QStringLiteral("id"), id ? QVariant(qlonglong(*id)) : QVariant());
        rows << p;
    }
    return rows;
}

// Writes the lines given: a line with the id of a stored line of this
// requisition updates it, any other line is added, and the stored lines not
// given are removed.
void writeLines(TADOConnection &conn, const QString &number, QList<QVariantMap> rows, bool replace)
{
    QList<qlonglong> kept;
    for (QVariantMap &p : rows) {
        if (!replace)
            p.insert(QStringLiteral("id"), QVariant());
        else if (!p.value(QStringLiteral("id")).isNull())
            kept << p.value(QStringLiteral("id")).toLongLong();
    }
    if (replace) {
        // The stored lines this save no longer holds go; a line id of another requisition is not touched.
        const TBatchStatement read = storedLinesRead(number);
        const TResultSet stored = TADOQuery::Fetch(conn, read.sql, read.params);
        QList<qlonglong> ids;
        for (const TRow &r : stored.rows)
            ids << r.value(0).toLongLong();
        for (qlonglong id : ids)
            if (!kept.contains(id))
                conn.ExecuteLater(QStringLiteral("DELETE FROM P_QGD_Main WHERE id = :id"), {{QStringLiteral("id"), id}});
        for (QVariantMap &p : rows)
            if (!p.value(QStringLiteral("id")).isNull() && !ids.contains(p.value(QStringLiteral("id")).toLongLong()))
                p.insert(QStringLiteral("id"), QVariant());
    }
    QStringList cols;
    for (const TField &f : kLineFields)
        cols << QLatin1String(f.name);
    cols << QStringLiteral("SJSHL") << QStringLiteral("sqshl") << QStringLiteral("je") << QStringLiteral("HSje")
         << QStringLiteral("Jshl");   // computeLines
    QStringList sets, params;
    for (const QString &c : cols) {
        sets << c + QStringLiteral(" = :") + c;
        params << QLatin1Char(':') + c;
    }
    const QString insert = QStringLiteral("INSERT INTO P_QGD_Main (SQ_NO, %1) VALUES (:SQ_NO, %2)")
                               .arg(cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
    const QString update = QStringLiteral("UPDATE P_QGD_Main SET %1 WHERE id = :id AND SQ_NO = :SQ_NO")
                               .arg(sets.join(QStringLiteral(", ")));
    for (QVariantMap p : rows) {
        p.insert(QStringLiteral("SQ_NO"), number);
        // (Sent with the commit: nothing reads their counts.)
        if (p.value(QStringLiteral("id")).isNull()) {
            p.remove(QStringLiteral("id"));
            conn.ExecuteLater(insert, p);
        } else {
            conn.ExecuteLater(update, p);
        }
    }
}

// The amounts of every line (the stored inputs as written) with the header's
// production quantity and tax rate as written, stored with the line.
void computeLines(const QVariantMap &header, QList<QVariantMap> &rows)
{
    const double prod = TypedNumber::OfStored(header.value(QStringLiteral("SHCH_SHL")));
    const double rate = TypedNumber::OfStored(header.value(QStringLiteral("sblv")));
    for (QVariantMap &r : rows) {
        Requisition::TLineInput in;
        in.ProdQty = prod;
        in.DJ_SHL = TypedNumber::OfStored(r.value(QStringLiteral("DJ_SHL")));
        in.sqshl_y = TypedNumber::OfStored(r.value(QStringLiteral("sqshl_y")));
        in.HXL = TypedNumber::OfStored(r.value(QStringLiteral("HXL")));
        in.jj = TypedNumber::OfStored(r.value(QStringLiteral("jj")));
        in.Jshlh = TypedNumber::OfStored(r.value(QStringLiteral("Jshlh")));
        in.TaxRate = rate;
        const Requisition::TLineAmounts a = Requisition::CalcLine(in);
        r.insert(QStringLiteral("SJSHL"), a.SJSHL);
        r.insert(QStringLiteral("sqshl"), a.sqshl);
        r.insert(QStringLiteral("je"), a.je);
        r.insert(QStringLiteral("HSje"), a.HSje);
        r.insert(QStringLiteral("Jshl"), a.Jshl);
    }
}

// What a production order holds while its number may be taken.
const QString kProductionHolds =
    u"COALESCE(Y_ZT, 'N') <> 'N' AND COALESCE(Y_ZF, 'N') <> 'Y' AND COALESCE(B_ZT, 'N') <> 'Y'"_s;

// The production number and quantity picked in this edit from a production
// order (the header values' RowMark::TakenField) go in only while that order
// is audited, not void, not closed out and as it was when picked.
void refuseChangedProduction(TADOConnection &conn, const QVariantMap &h, const QVariant &sent)
{
    const QString prodNo = TextOf(h.value(u"SHCH_DanHao"_s));
    const RowMark::TTaken taken = RowMark::TakenOf(sent.toMap().value(RowMark::TakenField));
    if (prodNo.isEmpty() || !taken.contains(prodNo))
        return;
    const QString refusal =
        RowMark::TakenRefusal(conn, u"M_ShChZhiZao_top"_s, u"ShChDHao"_s, prodNo, taken.value(prodNo), kProductionHolds);
    if (!refusal.isEmpty())
        throw TDocRefusal{refusal};
}

// The one read refuseChangedProduction makes (none when nothing was taken).
std::optional<TBatchStatement> productionRead(const QVariantMap &h, const QVariant &sent)
{
    const QString prodNo = TextOf(h.value(u"SHCH_DanHao"_s));
    if (prodNo.isEmpty() || !RowMark::TakenOf(sent.toMap().value(RowMark::TakenField)).contains(prodNo))
        return std::nullopt;
    return RowMark::TakenRead(u"M_ShChZhiZao_top"_s, u"ShChDHao"_s, prodNo, kProductionHolds);
}

QString work(TServerContext &ctx, int action, const QVariantList &args)
{
    const QString number = TextOf(args.at(1));
    const QString label = kTables.numberLabel.trimmed();
    const bool saving = action == DocAction::Add || action == DocAction::Edit;
    // What needs no database read is checked before the write lock is asked for.
    QVariantMap h;
    QList<QVariantMap> rows;
    if (saving) {
        h = headerValues(args.at(3).toMap());
        rows = lineRows(args.at(4).toList());
        computeLines(h, rows);
    }
    if (action != DocAction::Add)
        DocMethod::RequireNumber(number, label);
    // The lines' goods are read before the write lock is asked for (a refused
    // document never waits for it), and again inside.
    const QStringList kept =
        saving ? checkGoods(ctx.conn, action == DocAction::Edit ? number : QString(), args.at(4).toList())
               : QStringList();
    // The reads inside go with the transaction's start and the write lock: the
    // goods (as the ones read before), the production order taken from, an
    // add's number and save token, a stored requisition's state and lines and
    // the claim of its mark (after them).
    QList<TBatchStatement> own;
    if (saving) {
        own << goodsReads(action == DocAction::Edit ? number : QString(), args.at(4).toList(), kept);
        if (const std::optional<TBatchStatement> source = productionRead(h, args.at(3)))
            own << *source;
    }
    if (action == DocAction::Edit)
        own << storedLinesRead(number);
    QString claimNext;
    const QDate day = action == DocAction::Add ? DocMethod::NumberDay(args.at(2)) : QDate();
    const QList<TBatchStatement> ahead = DocMethod::ReadsAhead(ctx, kTables, action, number, kRules.closedField, own,
                                                               u"SQ"_s, day, args.at(3), &claimNext);
    TTransaction guard(ctx.conn, ahead);   // the write lock until commit (SQLite: BEGIN IMMEDIATE)
    if (action == DocAction::Add) {
        checkGoods(ctx.conn, {}, args.at(4).toList());
        refuseChangedProduction(ctx.conn, h, args.at(3));
        const QString drawn = DocMethod::DrawNumber(ctx.conn, kTables, u"SQ"_s, day, label + u"不能为空"_s);
        DocMethod::StampNew(ctx, kTables, u"zdr"_s, drawn, h);
        h.insert(u"Falt"_s, u"F"_s);
        h.insert(u"JianDanRQ"_s, QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s));
        DocMethod::InsertRow(ctx.conn, kTables.header, h);
        writeLines(ctx.conn, drawn, rows, false);
        guard.Commit();
        return drawn;
    }
    DocMethod::CheckAndClaim(
        ctx, kTables, kRules, action, number, args.at(3),
        [&] {
            if (action == DocAction::Edit) {
                checkGoods(ctx.conn, number, args.at(4).toList());
                refuseChangedProduction(ctx.conn, h, args.at(3));
            }
        },
        claimNext);
    if (action == DocAction::Edit) {
        writeLines(ctx.conn, number, rows, true);   // (its read of the stored lines first)
        DocMethod::UpdateHeader(ctx.conn, kTables, number, h);
    } else {
        DocMethod::ApplyStateChange(ctx.conn, kTables, action, number);
    }
    guard.Commit();
    return number;
}

} // namespace

void QingGouDan(TServerContext &ctx, QVariantList &args)
{
    while (args.size() < 7)
        args.append(QVariant());
    const TSaveResult r = DocMethod::Guarded([&] {
        const int action = DocMethod::WholeArg(args.at(0));
        const bool ok = action != 0;
        if (!ok || action < DocAction::Add || action > DocAction::Unaudit)
            throw TDocRefusal{u"单据参数无效"_s};
        DocMethod::RequireRight(ctx, kFuncId, action);
        DocMethod::RequireNoOpenBracket(ctx);
        DocMethod::CheckInput(ctx, args, 4, caption, kTables.header, kTables.lines);
        return work(ctx, action, args);
    });
    // The answer in values 6 and 7: the number; or none and the reason.
    DocMethod::Answer(args, 5, 6, r);
}

int RequisitionKindOf(const QString &table)
{
    return kTables.header.compare(table, Qt::CaseInsensitive) == 0 ? kFuncId : 0;
}

QList<TServerDateField> RequisitionDateFields()
{
    QList<TServerDateField> out;
    for (const auto &[fields, table] : {std::pair{std::span<const TField>(kHeaderFields), kTables.header},
                                        std::pair{std::span<const TField>(kLineFields), kTables.lines}})
        for (const TField &f : fields)
            if (f.kind == TVal::Date)
                out << TServerDateField{QStringLiteral("QingGouDan"), table, QLatin1String(f.name), false};
    return out;
}
