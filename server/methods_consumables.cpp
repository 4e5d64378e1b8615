// The consumables documents' one server method: requisition (8020), receipt
// (8021) and issue (8022). YHPDanJu adds (1), edits (2), voids (3), deletes
// (4), audits (5) or un-audits (6) one document in a single transaction.
//
// Values, by position:
//   0 function ID ("8020", "8021", "8022")   1 action (1..6)
//   2 the document's number (empty on add)   3 the day whose yymm heads a new number
//   4 header values (field -> value)          5 lines (a list of field -> value)
//   6 out: the number worked on (empty when refused)
//   7 out: the reason of a refusal (empty after success)
//
// The number of a new document is drawn inside the transaction, which holds the
// database's write lock, so a refused or failed add consumes none. The state
// rules are decided on what the database holds inside the transaction: audited
// documents are never edited, voided or deleted; void ones are never edited,
// voided, audited or un-audited; unaudited and void ones are deleted alike.
// Only the maker or the supervisor edits, voids or deletes. Table and column
// names are the constants below; every value is bound.

#include "methods_docs.h"

#include "docmethod.h"

#include "platform/shell/typeddate.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/fieldcaptions.h"
#include "platform/dataset/linerules.h"
#include "platform/shell/decimal.h"
#include "platform/shell/typednumber.h"
#include "masterdata/goodswarehouse.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

using namespace Qt::StringLiterals;
using DocMethod::TextOf;

namespace {

struct TKind {
    int funcId;
    TDocTables tables;
    const char *prefix;
    bool typed;   // receipt and issue: a warehouse and three type flags
};

const TKind kKinds[] = {
    {8020, {u"waYiHaoPinSQM"_s, u"waYiHaoPinSQD"_s, u"Mno"_s, u" 易耗品单编号"_s, u"Mzdrid"_s}, "YY", false},
    {8021, {u"waYiHaoPinRuKuM"_s, u"waYiHaoPinRuKuD"_s, u"Mno"_s, u" 编号"_s, u"Mzdrid"_s}, "RR", true},
    {8022, {u"waYiHaoPinChuKuM"_s, u"waYiHaoPinChuKuD"_s, u"Mno"_s, u" 编号"_s, u"Mzdrid"_s}, "CC", true},
};
// Unaudited and void documents are deleted alike.
const TDocRules kRules{};

enum class TVal { Text, Int, Date, Flag };
struct TField {
    const char *name;
    TVal kind;
};
constexpr TField kCommonHeader[] = {
    {"Mdate", TVal::Date}, {"Mbum", TVal::Text}, {"Mbumid", TVal::Text}, {"Mjbr", TVal::Text},
    {"Mjbrid", TVal::Int}, {"yqdh", TVal::Text}, {"MBZ", TVal::Text},
};
constexpr TField kRequisitionHeader[] = {{"Mshr", TVal::Text}, {"Mshrid", TVal::Int}};
constexpr TField kTypedHeader[] = {
    {"Mck", TVal::Text}, {"Mckid", TVal::Int}, {"DJType1", TVal::Flag}, {"DJType2", TVal::Flag}, {"DJType3", TVal::Flag},
};
constexpr const char *kLineTexts[] = {"DBM", "DMC", "DGG", "DDW", "DYT", "DBZ"};

// The ids of the header as the windows caption the names they stand for.
QString idCaption(const char *name)
{
    static const QHash<QString, QString> captions{{u"Mjbrid"_s, u"经办人"_s}, {u"Mshrid"_s, u"审核人"_s}, {u"Mckid"_s, u"仓库"_s}};
    return captions.value(QLatin1String(name), QLatin1String(name));
}

QVariant storedValue(const QVariant &v, TVal kind, const char *name)
{
    const QString text = TextOf(v);
    switch (kind) {
    case TVal::Text: return text.isEmpty() ? QVariant() : QVariant(text);
    case TVal::Flag: return text == QLatin1String("T") ? QStringLiteral("T") : QStringLiteral("F");
    case TVal::Int: {
        if (text.isEmpty())
            return {};
        // The program's one number reader: "１０００" and "1,000" are 1000.
        QVariant n;
        if (const QString why = TypedNumber::ForColumn(v, idCaption(name), n, {.whole = true}); !why.isEmpty())
            throw TDocRefusal{why};
        return n;
    }
    case TVal::Date: {
        if (text.isEmpty())
            return {};
        const std::optional<QString> d = TypedDate::Stored(text, TypedDate::TStore::Day);   // the one date reader
        if (!d) {
            const QString caption = FieldCaptions::Of({}, QLatin1String(name));   // as the window captions it
            throw TDocRefusal{TypedDate::BoxRefusal(caption.isEmpty() ? QString::fromLatin1(name) : caption)};
        }
        return *d;
    }
    }
    return {};
}

// A quantity or price the line rules have checked: empty counts as 0 (a price
// not given), anything else a number a save may store.
double numberOf(const QVariant &v, const char *what)
{
    double d = 0;
    if (!LineRules::NumberOf(v, d))
        throw TDocRefusal{QStringLiteral("%1无效：%2").arg(QString::fromUtf8(what), TextOf(v))};
    return d;
}

QVariantMap headerValues(const TKind &k, const QVariantMap &in)
{
    QVariantMap m;
    auto take = [&](const TField &f) { m.insert(QLatin1String(f.name), storedValue(in.value(QLatin1String(f.name)), f.kind, f.name)); };
    for (const TField &f : kCommonHeader)
        take(f);
    if (k.typed)
        for (const TField &f : kTypedHeader)
            take(f);
    else
        for (const TField &f : kRequisitionHeader)
            take(f);
    return m;
}

// A line's goods exist (a line the stored document held may keep goods deleted
// since), its quantity is greater than 0 and its price a number not below 0.
const LineRules::TRules &lineRules()
{
    static constexpr LineRules::TNumber numbers[] = {{"DNU", "数量", LineRules::TSign::Positive},
                                                     {"DJJ", "单价", LineRules::TSign::NotNegative}};
    static const LineRules::TRules rules{"DBM", numbers};
    return rules;
}

// The warehouse of each goods of the lines, read a group of codes a statement
// (the codes given in order; none: no read).
QList<TBatchStatement> warehousesReads(const QStringList &codes)
{
    constexpr qsizetype group = 500;
    QList<TBatchStatement> reads;
    for (qsizetype from = 0; from < codes.size(); from += group) {
        QStringList marks;
        QVariantMap values;
        for (qsizetype i = from; i < qMin(from + group, codes.size()); ++i) {
            marks << u":b%1"_s.arg(i - from);
            values.insert(u"b%1"_s.arg(i - from), codes[i]);
        }
        reads << TBatchStatement{u"SELECT bm, ck FROM wwl_main WHERE bm IN ("_s + marks.join(u", "_s) + u')', values};
    }
    return reads;
}

// The goods codes of the lines a save checks (kept: the goods the stored
// document held, which a line may keep), each once, in line order.
QStringList checkedCodes(const QVector<LineRules::TLine> &shown)
{
    QStringList codes;
    for (const LineRules::TLine &line : shown) {
        const QString bm = TextOf(line.values.value(u"DBM"_s));
        if (line.checkGoods && !bm.isEmpty() && !codes.contains(bm))
            codes << bm;
    }
    return codes;
}

// The reads checkGoods makes for the lines and kept as given, for a save that
// sends them with its transaction's start.
QList<TBatchStatement> goodsReads(const TKind &k, const QString &storedNumber, const QVariantList &lines,
                                  const QStringList &kept)
{
    QList<TBatchStatement> reads;
    if (!storedNumber.isEmpty())
        reads << LineRules::StoredGoodsRead(k.tables.lines, k.tables.key, u"DBM"_s, storedNumber);
    const QVector<LineRules::TLine> shown = LineRules::ShownLines(lines, lineRules(), kept);
    reads << LineRules::CheckReads(lineRules(), shown);
    return reads << warehousesReads(checkedCodes(shown));
}

// The goods of the lines exist; read inside the transaction, before any write.
// The goods the stored document held (kept) are answered.
QStringList checkGoods(TADOConnection &conn, const TKind &k, const QString &storedNumber, const QVariantList &lines)
{
    const QStringList kept = storedNumber.isEmpty()
                                 ? QStringList()
                                 : LineRules::StoredGoods(conn, k.tables.lines, k.tables.key, u"DBM"_s, storedNumber);
    const QVector<LineRules::TLine> shown = LineRules::ShownLines(lines, lineRules(), kept);
    const QString bad = LineRules::Check(conn, lineRules(), shown);
    if (!bad.isEmpty())
        throw TDocRefusal{bad};
    // The goods of a new line are goods of 易耗品仓, as the goods picker gives
    // the consumables windows (a line the stored document held keeps its goods).
    QHash<QString, QString> warehouse;
    for (const TBatchStatement &read : warehousesReads(checkedCodes(shown))) {
        TSqlRows q = conn.Query(read.sql, read.params);
        while (q.next())
            warehouse.insert(TextOf(q.value(0)), TextOf(q.value(1)));
    }
    for (const LineRules::TLine &line : shown) {
        if (!line.checkGoods)
            continue;
        const QString bm = TextOf(line.values.value(u"DBM"_s));
        if (warehouse.value(bm) != Goods::ConsumablesWarehouseName)
            throw TDocRefusal{u"第 %1 行的 "_s.arg(line.row) + Goods::NotConsumablesText(bm)};
    }
    return kept;
}

// The rows the lines are stored as, checked whole before the write lock: the
// line rules' form, then each value as it is stored (the amount is always
// quantity times price).
QList<QVariantMap> lineRows(const QVariantList &lines)
{
    DocMethod::CheckLineForm(lineRules(), LineRules::ShownLines(lines, lineRules()));
    QList<QVariantMap> rows;
    rows.reserve(lines.size());
    for (const QVariant &lv : lines) {
        if (lv.typeId() != QMetaType::QVariantMap)
            throw TDocRefusal{QStringLiteral("货品明细无效")};
        const QVariantMap l = lv.toMap();
        QVariantMap p;
        for (const char *f : kLineTexts)
            p.insert(QLatin1String(f), storedValue(l.value(QLatin1String(f)), TVal::Text, f));
        const double qty = numberOf(l.value(QStringLiteral("DNU")), "数量");
        const double price = numberOf(l.value(QStringLiteral("DJJ")), "单价");
        p.insert(QStringLiteral("DNU"), qty);
        p.insert(QStringLiteral("DJJ"), price);
        p.insert(QStringLiteral("DJE"), Decimal::Product(qty, price));
        rows << p;
    }
    return rows;
}

void writeLines(TADOConnection &conn, const TKind &k, const QString &number, const QList<QVariantMap> &rows)
{
    const QString sql = QStringLiteral("INSERT INTO %1 (Mno, DBM, DMC, DGG, DDW, DNU, DJJ, DJE, DYT, DBZ) "
                                       "VALUES (:Mno, :DBM, :DMC, :DGG, :DDW, :DNU, :DJJ, :DJE, :DYT, :DBZ)")
                            .arg(k.tables.lines);
    for (QVariantMap p : rows) {
        p.insert(QStringLiteral("Mno"), number);
        conn.ExecuteLater(sql, p);   // with the commit (nothing reads its count)
    }
}

QString work(TServerContext &ctx, const TKind &k, int action, const QVariantList &args)
{
    const QString number = TextOf(args.at(2));
    const TDocTables &t = k.tables;
    const bool saving = action == DocAction::Add || action == DocAction::Edit;
    // What needs no database read is checked before the write lock is asked for.
    QVariantMap h;
    QList<QVariantMap> rows;
    if (saving) {
        h = headerValues(k, args.at(4).toMap());
        rows = lineRows(args.at(5).toList());
    }
    if (action != DocAction::Add)
        DocMethod::RequireNumber(number, t.numberLabel);
    // The lines' goods (that they exist and lie in 易耗品仓) are read before
    // the write lock is asked for, so a refused document never waits for it
    // nor holds it; read again inside, where a goods changed meanwhile counts.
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
        QLatin1String(k.prefix), day, args.at(4), &claimNext);
    TTransaction guard(ctx.conn, ahead);   // the write lock until commit (SQLite: BEGIN IMMEDIATE)
    if (action == DocAction::Add) {
        checkGoods(ctx.conn, k, {}, args.at(5).toList());
        const QString drawn =
            DocMethod::DrawNumber(ctx.conn, t, QLatin1String(k.prefix), day, t.numberLabel + u"不能为空"_s);
        DocMethod::StampNew(ctx, t, u"Mzdr"_s, drawn, h);
        h.insert(u"JianDanRQ"_s, QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s));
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
    if (action == DocAction::Edit) {
        DocMethod::UpdateHeader(ctx.conn, t, number, h);
        DocMethod::DeleteLines(ctx.conn, t, number);
        writeLines(ctx.conn, k, number, rows);
    } else {
        DocMethod::ApplyStateChange(ctx.conn, t, action, number);
    }
    guard.Commit();
    return number;
}

// One action on one document: Done with its number, or Refused or Failed
// (nothing written) with the reason the client shows or the database's words.
TSaveResult runAction(TServerContext &ctx, const QVariantList &args)
{
    return DocMethod::Guarded([&] {
        const TKind *kind = DocMethod::KindOf(kKinds, args.at(0));
        const int action = DocMethod::WholeArg(args.at(1));
        const bool ok = action != 0;
        if (!kind || !ok || action < DocAction::Add || action > DocAction::Unaudit)
            throw TDocRefusal{u"单据参数无效"_s};
        DocMethod::RequireRight(ctx, kind->funcId, action);
        DocMethod::RequireNoOpenBracket(ctx);
        DocMethod::CheckInput(ctx, args, 5, {}, kind->tables.header, kind->tables.lines);
        return work(ctx, *kind, action, args);
    });
}

} // namespace

void YHPDanJu(TServerContext &ctx, QVariantList &args)
{
    while (args.size() < 8)
        args.append(QVariant());
    const TSaveResult r = runAction(ctx, args);
    // The answer in values 7 and 8: the number; or none and the reason.
    DocMethod::Answer(args, 6, 7, r);
}

int ConsumablesKindOf(const QString &table)
{
    for (const TKind &k : kKinds)
        if (k.tables.header.compare(table, Qt::CaseInsensitive) == 0)
            return k.funcId;
    return 0;
}

QList<TServerDateField> ConsumablesDateFields()
{
    QList<TServerDateField> out;
    for (const TKind &k : kKinds)
        for (const TField &f : kCommonHeader)
            if (f.kind == TVal::Date)
                out << TServerDateField{QStringLiteral("YHPDanJu"), k.tables.header, QLatin1String(f.name), false};
    return out;
}
