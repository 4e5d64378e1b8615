// The facility documents' server methods.
//
// HDanJu adds (1), edits (2), voids (3), deletes (4), audits (5), un-audits (6)
// one dormitory utilities document (8005, SS), factory-building utilities
// document (8006, DD) or back-office entry (8002, HL), or (7) edits the
// deduction columns of an audited dormitory document, each in one transaction.
// Values, by position:
//   0 function ID ("8005", "8006", "8002")   1 action (1..7)
//   2 the document's number (empty on add)   3 the day whose yymm heads a new number
//   4 header values (field -> value)          5 lines (a list of field -> value)
//   6 out: the number worked on (empty when refused)
//   7 out: the reason of a refusal (empty after success)
// A new document's number is drawn inside the transaction, so a refused or
// failed add consumes none and no document is stored without a number. The
// stored consumptions and amounts are computed here from the readings and
// prices (utilitycalc.h), whatever the client shows. State rules are decided on
// what the database holds inside the transaction: audited documents are never
// edited, voided or deleted; void ones are never edited, voided, audited or
// un-audited, and only the supervisor deletes them. Only the maker (by user
// code) or the supervisor edits, voids or deletes. The deduction edit is the
// privileged code's alone ([System] DeductionEditCode) and changes nothing but
// the deduction flag and names of the document's existing lines.
//
// HQHuoPin adds (1), edits (2) or deletes (3) one back-office goods record
// (8008). Values: 0 action, 1 code (edit, delete), 2 values (field -> value),
// 3 out: the code worked on (empty when refused), 4 out: the reason. A new
// record's code is drawn inside the transaction; only its creator or the
// supervisor deletes it. An edit or delete carries the record's change mark
// as the client read it (RowVer; without it, or with NULL for it, it is
// refused with RowMark::NoMarkText) and is refused with RowMark's
// ListChangedText when another user changed or deleted the record since; its
// claim moves the mark on.

#include "methods_docs.h"
#include "platform/dataset/writers.h"

#include "docmethod.h"

#include "facilities/utilities/utilitycalc.h"
#include "platform/shell/typeddate.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/linerules.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/markform.h"
#include "platform/dataset/schemachecks.h"

#include <QDate>
#include <QDateTime>
#include <span>

using DocMethod::TextOf;

namespace {

enum class TVal { Text, Number, Moment, Flag };
struct TField {
    const char *name;
    TVal kind;
    const char *caption;   // for a refusal
};

enum class TCalc { Dormitory, Factory, Entry };

struct TRequired {
    const char *field;
    const char *message;
};

struct TKind {
    int funcId;
    const char *header;
    const char *lines;
    const char *key;
    const char *prefix;
    const char *numberLabel;
    const char *makerName;
    const char *makerCode;
    std::span<const TField> headerFields;
    std::span<const TField> lineFields;
    std::span<const TRequired> required;
    TCalc calc;
};

constexpr TField kDormHeader[] = {
    {"RQ", TVal::Moment, "录入日期"},  {"JBR", TVal::Text, "录入员"},   {"BZ", TVal::Text, "单据备注"},
    {"Dian", TVal::Number, "电单价/度"}, {"Shui", TVal::Number, "水单价/方"}, {"Dong", TVal::Text, "栋别"},
    {"ZhiBiao_D", TVal::Number, "电定额指标/人"}, {"ZhiBiao_S", TVal::Number, "水定额指标/人"},
};
constexpr TField kDormLines[] = {
    {"F_Hao", TVal::Text, "房号"},       {"Renshu", TVal::Number, "人数"},   {"bd_sf", TVal::Number, "水费上月抄表"},
    {"sj_sf", TVal::Number, "水费本月抄表"}, {"bd_df", TVal::Number, "电费上月抄表"}, {"sj_df", TVal::Number, "电费本月抄表"},
    {"qtfy", TVal::Text, "住宿人员"},    {"Falt", TVal::Flag, "扣款"},       {"wxf", TVal::Text, "扣款人员名单"},
    {"bz", TVal::Text, "备注"},
};
constexpr TRequired kDormRequired[] = {{"JBR", "录入员不能为空"}, {"Dong", "栋别不能为空"}};

constexpr TField kFactoryHeader[] = {
    {"RQ", TVal::Moment, "录入日期"}, {"JBR", TVal::Text, "录入员"}, {"BZ", TVal::Text, "单据备注"},
};
constexpr TField kFactoryLines[] = {
    {"F_Hao", TVal::Text, "表区类"},       {"Dian", TVal::Number, "电单价"},    {"bd_df", TVal::Number, "电费上月抄表"},
    {"sj_df", TVal::Number, "电费本月抄表"}, {"Shui", TVal::Number, "水单价"},   {"bd_sf", TVal::Number, "水费上月抄表"},
    {"sj_sf", TVal::Number, "水费本月抄表"}, {"wxf", TVal::Text, "抄表人"},      {"qtfy", TVal::Text, "监抄人"},
    {"bz", TVal::Text, "备注"},
};
constexpr TRequired kFactoryRequired[] = {{"JBR", "经办人不能为空"}};

constexpr TField kEntryHeader[] = {
    {"rq", TVal::Moment, "单据日期"}, {"ck", TVal::Text, "进入仓库"},  {"gy_name", TVal::Text, "供应厂商"},
    {"gy_bh", TVal::Text, "供应厂商"}, {"Tel", TVal::Text, "电话"},     {"jbr", TVal::Text, "采购人"},
    {"QGBM", TVal::Text, "请购部门"}, {"bz", TVal::Text, "单据备注"},       {"yqdh", TVal::Text, "原始单号"},
};
constexpr TField kEntryLines[] = {
    {"bm", TVal::Text, "货品编码"}, {"mcxh", TVal::Text, "货品名称"}, {"gg", TVal::Text, "货品规格"},
    {"dw", TVal::Text, "单位"},     {"shl", TVal::Number, "数量"},    {"jj", TVal::Number, "单价"},
    {"jhd_name", TVal::Text, "业务种类"}, {"YongTu", TVal::Text, "电话"}, {"bz", TVal::Text, "备注"},
};
constexpr TRequired kEntryRequired[] = {{"jbr", "采购人不能为空"}, {"QGBM", "请购部门不能为空"}};

const TKind kKinds[] = {
    {8005, "H_SShe_SDian_Top", "H_SShe_SDian_Main", "H_NO", "SS", " 宿舍电水录入单编号", "ZDR", "zdr_bh", kDormHeader,
     kDormLines, kDormRequired, TCalc::Dormitory},
    {8006, "H_ChangFang_DSH_GL_Top", "H_ChangFang_DSH_GL_Main", "H_NO", "DD", " 厂房电水录入单编号", "ZDR", "zdr_bh",
     kFactoryHeader, kFactoryLines, kFactoryRequired, TCalc::Factory},
    {8002, "H_hqlu_top", "H_hqlu_main", "jhbh", "HL", " 后勤单据编号", "zdr", "user_name_bh", kEntryHeader, kEntryLines,
     kEntryRequired, TCalc::Entry},
};

QString L(const char *s)
{
    return QString::fromUtf8(s);
}

QVariant storedValue(const QVariant &v, const TField &f)
{
    const QString text = TextOf(v);
    switch (f.kind) {
    case TVal::Text: return text.isEmpty() ? QVariant() : QVariant(text);
    case TVal::Flag: return text == QLatin1String("Y") ? QStringLiteral("Y") : QStringLiteral("N");
    case TVal::Number: {
        if (text.isEmpty())
            return {};
        const auto n = UtilityCalc::NumberOf(text);
        if (!n)
            throw TDocRefusal{L(f.caption) + QStringLiteral("必须是数字：") + text};
        return *n;
    }
    case TVal::Moment: {
        if (text.isEmpty())
            return {};
        // The program's one date reader: a day alone is that day at 00:00:00.
        const std::optional<QString> moment = TypedDate::Stored(text, TypedDate::TStore::Moment);
        if (!moment)
            throw TDocRefusal{L(f.caption) + QStringLiteral("日期无效：") + text};
        return *moment;
    }
    }
    return {};
}

// A field as the window titles it; else its name.
QString captionOf(const TKind &k, const QString &field)
{
    for (const std::span<const TField> fields : {k.headerFields, k.lineFields})
        for (const TField &f : fields)
            if (field.compare(L(f.name), Qt::CaseInsensitive) == 0)
                return L(f.caption);
    return field;
}

// A void document is deleted only by the supervisor.
const TDocRules kRules{.voidDelete = TVoidDelete::SupervisorOnly, .closedField = {}};

TDocTables tablesOf(const TKind &k)
{
    return {L(k.header), L(k.lines), L(k.key), L(k.numberLabel), L(k.makerCode)};
}

QVariantMap headerValues(const TKind &k, const QVariantMap &in, bool edit)
{
    QVariantMap m;
    for (const TField &f : k.headerFields) {
        const QVariant v = in.value(L(f.name));
        // An edit's moment that is no date (an older row's, left as it was)
        // goes on to the write, which keeps it as stored and refuses any
        // other by the column's caption (DocMethod::UpdateRow, StoredDates).
        QDateTime read;
        const auto kind = SchemaChecks::KindOf(L(k.header), L(f.name));
        const bool checked = kind == SchemaChecks::TKind::Date || kind == SchemaChecks::TKind::Moment;
        const bool kept =
            edit && f.kind == TVal::Moment && checked && TypedDate::Read(v, read) == TypedDate::TRead::NotADate;
        m.insert(L(f.name), kept ? QVariant(TextOf(v)) : storedValue(v, f));
    }
    for (const TRequired &r : k.required)
        if (TextOf(m.value(L(r.field))).isEmpty())
            throw TDocRefusal{L(r.message)};
    return m;
}

// The stored computed columns of a line, from its readings and the prices.
void computeLine(const TKind &k, const QVariantMap &header, QVariantMap &p)
{
    using namespace UtilityCalc;
    switch (k.calc) {
    case TCalc::Dormitory: {
        const TMeterLine l = DormitoryLine(p.value(QStringLiteral("bd_sf")), p.value(QStringLiteral("sj_sf")),
                                           p.value(QStringLiteral("bd_df")), p.value(QStringLiteral("sj_df")),
                                           header.value(QStringLiteral("Shui")), header.value(QStringLiteral("Dian")));
        p.insert(QStringLiteral("chayi_sf"), ValueOf(l.waterUse));
        p.insert(QStringLiteral("chayi_df"), ValueOf(l.powerUse));
        p.insert(QStringLiteral("ChaoChu_S_JE_S"), ValueOf(l.waterAmount));
        p.insert(QStringLiteral("ChaoChu_D_JE_S"), ValueOf(l.powerAmount));
        break;
    }
    case TCalc::Factory: {
        const TMeterLine l = FactoryLine(p.value(QStringLiteral("bd_sf")), p.value(QStringLiteral("sj_sf")),
                                         p.value(QStringLiteral("bd_df")), p.value(QStringLiteral("sj_df")),
                                         p.value(QStringLiteral("Shui")), p.value(QStringLiteral("Dian")));
        p.insert(QStringLiteral("chayi_sf"), ValueOf(l.waterUse));
        p.insert(QStringLiteral("chayi_df"), ValueOf(l.powerUse));
        p.insert(QStringLiteral("Shui_Je_X"), ValueOf(l.waterAmount));
        p.insert(QStringLiteral("Dian_Je_X"), ValueOf(l.powerAmount));
        break;
    }
    case TCalc::Entry:
        p.insert(QStringLiteral("je"), ValueOf(EntryAmount(p.value(QStringLiteral("shl")), p.value(QStringLiteral("jj")))));
        break;
    }
}

// The back-office entry's lines name back-office goods and carry a quantity
// greater than 0; the utilities documents' lines name no goods.
const LineRules::TRules &entryRules()
{
    static constexpr LineRules::TNumber numbers[] = {{"shl", "数量", LineRules::TSign::Positive}, {"jj", "单价"}};
    static const LineRules::TRules rules{.goodsField = "bm", .numbers = numbers, .goodsTable = "H_Main"};
    return rules;
}

// The goods of an entry's lines exist: read inside the transaction, before any write.
// The goods the stored document held (kept) are answered.
QStringList checkGoods(TADOConnection &conn, const TKind &k, const QString &storedNumber, const QVariantList &lines)
{
    if (k.calc != TCalc::Entry)
        return {};
    const QStringList kept =
        storedNumber.isEmpty() ? QStringList()
                               : LineRules::StoredGoods(conn, L(k.lines), L(k.key), QStringLiteral("bm"), storedNumber);
    const QString bad = LineRules::Check(conn, entryRules(), LineRules::ShownLines(lines, entryRules(), kept));
    if (!bad.isEmpty())
        throw TDocRefusal{bad};
    return kept;
}

// The reads checkGoods makes for the lines and kept as given, for a save that
// sends them with its transaction's start.
QList<TBatchStatement> goodsReads(const TKind &k, const QString &storedNumber, const QVariantList &lines,
                                  const QStringList &kept)
{
    if (k.calc != TCalc::Entry)
        return {};
    QList<TBatchStatement> reads;
    if (!storedNumber.isEmpty())
        reads << LineRules::StoredGoodsRead(L(k.lines), L(k.key), QStringLiteral("bm"), storedNumber);
    return reads << LineRules::CheckReads(entryRules(), LineRules::ShownLines(lines, entryRules(), kept));
}

// The rows the lines are stored as, with their computed columns; checked
// whole before the write lock.
QList<QVariantMap> lineRows(const TKind &k, const QVariantMap &header, const QVariantList &lines)
{
    if (k.calc == TCalc::Entry)
        DocMethod::CheckLineForm(entryRules(), LineRules::ShownLines(lines, entryRules()));
    QList<QVariantMap> rows;
    int n = 0;
    for (const QVariant &lv : lines) {
        ++n;
        if (lv.typeId() != QMetaType::QVariantMap)
            throw TDocRefusal{QStringLiteral("明细无效")};
        const QVariantMap l = lv.toMap();
        if (k.calc != TCalc::Entry && UtilityCalc::NothingTyped(l))
            continue;   // a meter line added and left empty is not stored
        QVariantMap p;
        try {
            for (const TField &f : k.lineFields)
                p.insert(L(f.name), storedValue(l.value(L(f.name)), f));
        } catch (const TDocRefusal &r) {
            throw TDocRefusal{QStringLiteral("第 %1 行：").arg(n) + r.reason};
        }
        computeLine(k, header, p);
        rows << p;
    }
    return rows;
}

void writeLines(TADOConnection &conn, const TKind &k, const QString &number, const QList<QVariantMap> &rows)
{
    for (QVariantMap p : rows) {
        p.insert(L(k.key), number);
        DocMethod::InsertRow(conn, L(k.lines), p);
    }
}

// The deduction edit: the flag and names of existing lines, matched by line id.
void writeDeductions(TADOConnection &conn, const TKind &k, const QString &number, const QVariantList &lines)
{
    const QString sql = QStringLiteral("UPDATE %1 SET Falt = :Falt, wxf = :wxf WHERE id = :id AND %2 = :no")
                            .arg(L(k.lines), L(k.key));
    // Every line's change in one batch (on a database server one round trip), each one's count read.
    QList<TBatchStatement> changes;
    for (const QVariant &lv : lines) {
        const QVariantMap l = lv.toMap();
        const std::optional<qint64> id = TypedNumber::Whole(l.value(QStringLiteral("id")));
        if (!id)
            throw TDocRefusal{QStringLiteral("明细无效")};
        const QString falt = TextOf(l.value(QStringLiteral("Falt"))) == QLatin1String("Y") ? QStringLiteral("Y")
                                                                                          : QStringLiteral("N");
        const QString wxf = TextOf(l.value(QStringLiteral("wxf")));
        changes << TBatchStatement{sql,
                                   {{QStringLiteral("Falt"), falt},
                                    {QStringLiteral("wxf"), wxf.isEmpty() ? QVariant() : QVariant(wxf)},
                                    {QStringLiteral("id"), qlonglong(*id)},
                                    {QStringLiteral("no"), number}}};
    }
    if (changes.isEmpty())
        return;
    for (const TBatchAnswer &changed : conn.RunBatch(changes))
        if (changed.affected != 1)
            throw TDocRefusal{QStringLiteral("明细已被他人修改，请重新打开单据。")};
}

QString work(TServerContext &ctx, const TKind &k, int action, const QVariantList &args)
{
    const QString number = TextOf(args.at(2));
    const TDocTables t = tablesOf(k);
    // What needs no database read is checked before the write lock is asked for.
    QVariantMap h;
    QList<QVariantMap> rows;
    if (action == DocAction::Add || action == DocAction::Edit) {
        h = headerValues(k, args.at(4).toMap(), action == DocAction::Edit);
        // a document is never stored without its date: the moment of saving
        if (action == DocAction::Add)
            for (const TField &f : k.headerFields)
                if (f.kind == TVal::Moment && h.value(L(f.name)).isNull())
                    h.insert(L(f.name), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        rows = lineRows(k, h, args.at(5).toList());
    }
    if (action != DocAction::Add)
        DocMethod::RequireNumber(number, t.numberLabel);
    // The lines' goods are read before the write lock is asked for (a refused
    // document never waits for it), and again inside.
    const bool saving = action == DocAction::Add || action == DocAction::Edit;
    const QStringList kept =
        saving ? checkGoods(ctx.conn, k, action == DocAction::Edit ? number : QString(), args.at(5).toList())
               : QStringList();
    // The reads inside go with the transaction's start and the write lock:
    // the goods (as the ones read before), an add's number and save token, a
    // stored document's state and the claim of its mark (after them).
    QString claimNext;
    const QDate day = action == DocAction::Add ? DocMethod::NumberDay(args.at(3)) : QDate();
    const QList<TBatchStatement> ahead = DocMethod::ReadsAhead(
        ctx, t, action, number, kRules.closedField,
        saving ? goodsReads(k, action == DocAction::Edit ? number : QString(), args.at(5).toList(), kept)
               : QList<TBatchStatement>(),
        L(k.prefix), day, args.at(4), &claimNext);
    TTransaction guard(ctx.conn, ahead);   // the write lock until commit (SQLite: BEGIN IMMEDIATE)
    if (action == DocAction::Add) {
        checkGoods(ctx.conn, k, {}, args.at(5).toList());
        const QString drawn =
            DocMethod::DrawNumber(ctx.conn, t, L(k.prefix), day, t.numberLabel + QStringLiteral("不能为空"));
        DocMethod::StampNew(ctx, t, L(k.makerName), drawn, h);
        if (k.calc == TCalc::Entry)
            h.insert(QStringLiteral("J_rq"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        DocMethod::InsertRow(ctx.conn, t.header, h);
        writeLines(ctx.conn, k, drawn, rows);
        guard.Commit();
        return drawn;
    }
    DocMethod::CheckAndClaim(
        ctx, t, kRules, action, number, args.at(4),
        [&] {
            if (action == DocAction::Edit)
                checkGoods(ctx.conn, k, number, args.at(5).toList());
        },
        claimNext);
    switch (action) {
    case DocAction::Edit:
        DocMethod::UpdateHeader(ctx.conn, t, number, h);
        DocMethod::DeleteLines(ctx.conn, t, number);
        writeLines(ctx.conn, k, number, rows);
        break;
    case DocAction::EditAudited:
        writeDeductions(ctx.conn, k, number, args.at(5).toList());
        break;
    default:
        DocMethod::ApplyStateChange(ctx.conn, t, action, number);
        break;
    }
    guard.Commit();
    return number;
}

// ------------------------------------------------------------ back-office goods

struct TGoodsField {
    const char *name;
    bool number;
    const char *required;   // the refusal when empty on add; "" when optional
};
constexpr TGoodsField kGoodsFields[] = {
    {"mcxh", false, "请填写货品名称,谢谢"}, {"gg", false, "请填写货品规格,谢谢"}, {"ck", false, "请选择货品仓库,谢谢"},
    {"dw", false, "请选择单位,谢谢"},      {"SHL", true, ""},                     {"ZuBie", false, ""},
    {"bz", false, ""},
};

QVariantMap goodsValues(const QVariantMap &in, bool adding)
{
    QVariantMap m;
    for (const TGoodsField &f : kGoodsFields) {
        const QString text = TextOf(in.value(L(f.name)));
        if (adding && *f.required && text.isEmpty())
            throw TDocRefusal{L(f.required)};
        if (f.number) {
            const auto n = UtilityCalc::NumberOf(text);
            if (!n)
                throw TDocRefusal{QStringLiteral("初期库存量必须是数字：") + text};
            m.insert(L(f.name), *n);
        } else {
            m.insert(L(f.name), text.isEmpty() ? QVariant() : QVariant(text));
        }
    }
    return m;
}

ZUVO_WRITER("server method: back-office goods", "H_Main");

QString goodsWork(TServerContext &ctx, int action, const QString &code, const QVariantMap &values)
{
    // The values are checked before the write lock is asked for.
    QVariantMap m = action == 3 ? QVariantMap() : goodsValues(values, action == 1);
    TTransaction t(ctx.conn);
    const QVariantMap codeParam{{QStringLiteral("bm"), code}};
    if (action == 1) {
        QStringList codes;
        const TResultSet rs = TADOQuery::Fetch(ctx.conn, QStringLiteral("SELECT BM FROM H_Main WHERE BM LIKE 'HQ%'"), {});
        for (const TRow &r : rs.rows)
            codes << TextOf(r.value(0));
        const QString next = UtilityCalc::NextGoodsCode(codes);
        m.insert(QStringLiteral("BM"), next);
        m.insert(QStringLiteral("user_name_bh"), ctx.userCode);
        m.insert(QStringLiteral("Datime"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        DocMethod::InsertRow(ctx.conn, QStringLiteral("H_Main"), m);
        t.Commit();
        return next;
    }
    const TResultSet rs = TADOQuery::Fetch(
        ctx.conn, QStringLiteral("SELECT user_name_bh, mcxh, gg, RowVer FROM H_Main WHERE BM = :bm"), codeParam);
    // The mark the client read the record with: a change without it would
    // write past whatever another user changed.
    bool marked = false;
    QString read;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (RowMark::IsMarkColumn(it.key()) && RowMark::IsMark(it.value())) {
            marked = true;
            read = RowMark::Of(it.value());
        }
    if (marked && !code.isEmpty() && rs.rows.isEmpty())
        throw TDocRefusal{RowMark::ListChangedText()};   // deleted since the client read it
    if (code.isEmpty() || rs.rows.isEmpty())
        throw TDocRefusal{action == 3 ? QStringLiteral("还没选种要删除的记录！") : QStringLiteral("没有您要编辑的记录")};
    if (!marked)
        throw TDocRefusal{RowMark::NoMarkText()};
    // Changed since the client read it: said before the other refusals.
    DocMethod::CheckMark(RowMark::Of(rs.rows.first().value(3)), read, /*listRow*/ true);
    if (action == 3) {
        const TRow &r = rs.rows.first();
        if (!ctx.IsSupervisor() && TextOf(r.value(0)) != ctx.userCode)
            throw TDocRefusal{QStringLiteral("没权力删除:编号为 ") + code + QStringLiteral(", 名称为 ") + TextOf(r.value(1))
                           + QStringLiteral(", 规格为 ") + TextOf(r.value(2)) + QStringLiteral(", 这条信息")};
    }
    // The record as the client read it, claimed before it is written (its mark moves on).
    DocMethod::ClaimMark(ctx, QStringLiteral("H_Main"), QStringLiteral("BM"), code, read, /*listRow*/ true);
    if (action == 2) {
        DocMethod::UpdateRow(ctx.conn, QStringLiteral("H_Main"), QStringLiteral("BM"), code, m, QStringLiteral("key_bm"));
    } else {
        ctx.conn.Execute(QStringLiteral("DELETE FROM H_Main WHERE BM = :bm"), codeParam);
    }
    t.Commit();
    return code;
}

} // namespace

void HDanJu(TServerContext &ctx, QVariantList &args)
{
    while (args.size() < 8)
        args.append(QVariant());
    const TSaveResult r = DocMethod::Guarded([&] {
        const TKind *kind = DocMethod::KindOf(kKinds, args.at(0));
        const int action = DocMethod::WholeArg(args.at(1));
        const bool ok = action != 0;
        if (!kind || !ok || action < DocAction::Add || action > DocAction::EditAudited
            || (action == DocAction::EditAudited && kind->calc != TCalc::Dormitory))
            throw TDocRefusal{QStringLiteral("单据参数无效")};
        DocMethod::RequireRight(ctx, kind->funcId, action);
        // The deduction edit is the privileged code's alone.
        if (action == DocAction::EditAudited
            && (ctx.userCode.isEmpty() || ctx.userCode != ctx.shared.config.deductionCode))
            throw TDocRefusal{NoRightText()};
        DocMethod::RequireNoOpenBracket(ctx);
        DocMethod::CheckInput(ctx, args, 5, [kind](const QString &field) { return captionOf(*kind, field); },
                              L(kind->header), L(kind->lines));
        return work(ctx, *kind, action, args);
    });
    // The answer in values 7 and 8: the number; or none and the reason.
    DocMethod::Answer(args, 6, 7, r);
}

void HQHuoPin(TServerContext &ctx, QVariantList &args)
{
    while (args.size() < 5)
        args.append(QVariant());
    const TSaveResult r = DocMethod::Guarded([&] {
        const int action = DocMethod::WholeArg(args.at(0));
        const bool ok = action != 0;
        if (!ok || action < 1 || action > 3)
            throw TDocRefusal{QStringLiteral("参数无效")};
        const TNeed need = action == 1 ? TNeed::Add : action == 2 ? TNeed::Edit : TNeed::Delete;
        if (!ctx.Has(8008, need))
            throw TDocRefusal{NoRightText()};
        DocMethod::RequireNoOpenBracket(ctx);
        DocMethod::CheckInput(ctx, args, -1, {}, QStringLiteral("H_Main"));
        return goodsWork(ctx, action, TextOf(args.at(1)), args.at(2).toMap());
    });
    // The answer in values 4 and 5: the code; or none and the reason.
    DocMethod::Answer(args, 3, 4, r);
}

int FacilitiesKindOf(const QString &table)
{
    for (const TKind &k : kKinds)
        if (QLatin1String(k.header).compare(table, Qt::CaseInsensitive) == 0)
            return k.funcId;
    return 0;
}

QList<TServerDateField> FacilitiesDateFields()
{
    QList<TServerDateField> out;
    for (const TKind &k : kKinds)
        for (const auto &[fields, table] : {std::pair{k.headerFields, k.header}, std::pair{k.lineFields, k.lines}})
            for (const TField &f : fields)
                if (f.kind == TVal::Moment)
                    out << TServerDateField{QStringLiteral("HDanJu"), L(table), L(f.name), true};
    return out;
}
