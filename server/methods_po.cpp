// The three-tier purchase order's pair of server methods.
//
// DanJuDataSaveEditDelZuoFeiTop answers whether a purchase-order save is
// running (second value 'T') so that the window waits instead of sending.
//
// DanJuDataSaveEditDelZuoFeiMainCGD adds (1), edits (2), voids (3) or deletes
// (4) one order in a single transaction and answers in the 42nd value the
// order's number, empty when the work was refused. The 43rd value, sent empty,
// comes back empty after a save, 'T' when another client's save was running
// (nothing was done: the client asks again later), or the reason of a refusal.
// The 44th value is the change mark the order was read with; the 45th names
// the purchase orders of the chain lines were taken from, with each one's mark
// as taken, and each order line taken with what other documents had taken of
// it then: a save whose source, or a taken line's open quantity, has changed
// since is refused. The 46th and 47th are line arrays as the others: the order
// line each line takes from (lldNo, LDNo; empty for a line that takes from
// none). What the lines take counts on the order lines in the save's own
// transaction, as a receipt's does (potakes.h).
//
// Only one purchase-order save runs at a time on a server: the save holds the
// server-wide flag from before its transaction begins until it has committed
// or rolled back. Numbers are drawn inside the transaction, which holds the
// database's write lock, and the header's number is UNIQUE, so two saves never
// get the same number. Every value goes into the statements as a bound value;
// table and column names are the constants below, never the client's texts.

#include "methods_docs.h"

#include "docmethod.h"
#include "potakes.h"

#include "platform/shell/typeddate.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/docnumber.h"
#include "platform/dataset/fieldcaptions.h"
#include "platform/dataset/linerules.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/saveresult.h"
#include "platform/dataset/savetoken.h"
#include "platform/shell/decimal.h"
#include "platform/shell/typednumber.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMutexLocker>
#include <QSet>
#include <functional>
#include <cmath>
#include <optional>

using DocMethod::TextOf;

namespace {

const QString kHeaderTable = QStringLiteral("P_CGD_Top");
const QString kKeyField = QStringLiteral("PO_NO");
const QString kPrefix = QStringLiteral("PO");
const QString kNumberLabel = QStringLiteral(" 采购单编号");
// The name under which a running save marks the server busy.
const QString kBusyName = QStringLiteral("DanJuDataSaveEditDelZuoFeiMainCGD");
const QString kBusyAnswer = QStringLiteral("T");

constexpr int kArgCount = 47;

// The 47 values, 0-based.
enum Arg {
    aAction = 0,
    aTable = 1,
    aKey = 2,
    aPrefix = 3,
    aBM = 4,
    aJshlh = 5,
    aHSjejs = 6,
    aUnused8 = 7,
    aZk = 8,
    aShl = 9,
    aJj = 10,
    aBZ = 11,
    aQingShl = 12,
    aYShl = 13,
    aYRi = 14,
    aYaoRi = 15,
    aHjHSJe = 16,
    aSHL2 = 17,
    aJiaoShl = 18,
    aJHNO = 19,
    aJHDatetime = 20,
    aPOFalt = 21,
    aNumber = 22,
    aCRi = 23,
    aShid = 24,
    aSupplier = 25,
    aZRDH = 26,
    aDeposit = 27,
    aMaker = 28,
    aPO = 29,
    aYgid = 30,
    aBz = 31,
    aTopYRi = 32,
    aSYBMID = 33,
    aBmBh = 34,
    aHKPONO = 35,
    aBbid = 36,
    aSbid = 37,
    aSBFalt = 38,
    aFkid = 39,
    aHjJe = 40,
    aAnswer = 41,
    aReason = 42,
    aMark = 43,   // the change mark the order was read with (edit, void, delete)
    aTaken = 44,  // the orders lines were taken from: number -> their mark as taken (add, edit)
    aLldNo = 45,  // line array: the order of the chain a line takes from
    aLDNo = 46,   // line array: that order's line
};

// The line arrays and the columns of P_CGD_Main they fill.
enum class TKind { Text, Number, Date, Moment };
struct TLineArray {
    int arg;
    const char *column;
    TKind kind;
};
constexpr TLineArray kLineArrays[] = {
    {aBM, "BM", TKind::Text},
    {aJshlh, "Jshlh", TKind::Number},
    {aHSjejs, "HSje", TKind::Number},
    {aZk, "zk", TKind::Number},
    {aShl, "shl", TKind::Number},
    {aJj, "jj", TKind::Number},
    {aBZ, "BZ", TKind::Text},
    {aQingShl, "Qing_SHL", TKind::Number},
    {aYShl, "Y_SHL", TKind::Number},
    {aYRi, "Y_Ri", TKind::Date},
    {aYaoRi, "Yao_Ri", TKind::Date},
    {aSHL2, "SHL2", TKind::Number},
    {aJiaoShl, "Jiao_Shl", TKind::Number},
    {aJHNO, "JH_NO", TKind::Text},
    {aJHDatetime, "JH_Datetime", TKind::Moment},
    {aPOFalt, "POFalt", TKind::Text},
};
// The order line a line takes from: arrays as the others, which a client that
// takes nothing may leave out (a line then takes from none).
constexpr TLineArray kSourceArrays[] = {
    {aLldNo, "lldNo", TKind::Text},
    {aLDNo, "LDNo", TKind::Text},
};

// The header values and the columns of P_CGD_Top they fill (add and edit).
struct THeaderValue {
    int arg;
    const char *column;
    TKind kind;
    bool id;   // an id of a list (INTEGER column)
};
constexpr THeaderValue kHeaderValues[] = {
    {aCRi, "C_Ri", TKind::Date, false},
    {aTopYRi, "Top_Y_Ri", TKind::Date, false},
    {aSupplier, "QGDX_BH", TKind::Text, false},
    {aZRDH, "ZRDH", TKind::Text, false},
    {aMaker, "zdr_bh", TKind::Text, false},
    {aPO, "PO", TKind::Text, false},
    {aYgid, "ygid", TKind::Number, true},
    {aBz, "bz", TKind::Text, false},
    {aSYBMID, "SYBMID", TKind::Number, true},
    {aBmBh, "bm_bh", TKind::Number, true},
    {aHKPONO, "HKPONO", TKind::Text, false},
    {aBbid, "bbid", TKind::Number, true},
    {aSbid, "sbid", TKind::Number, true},
    {aSBFalt, "SBFalt", TKind::Text, false},
    {aFkid, "fkid", TKind::Number, true},
    {aShid, "shid", TKind::Number, true},
    {aDeposit, "Djin_Shl", TKind::Number, false},
    {aHjJe, "Hj_Je", TKind::Number, false},
    {aHjHSJe, "Hj_HSJe", TKind::Number, false},
};

// The order's tables for the shared plumbing; only a void order is deleted.
const TDocTables kTables{kHeaderTable, QStringLiteral("P_CGD_Main"), kKeyField, kNumberLabel,
                         QStringLiteral("zdr_bh")};
const TDocRules kRules{.voidDelete = TVoidDelete::VoidOnly, .closedField = {}};

// ------------------------------------------------------------ values

// A column as the window captions it, where the program knows; else its name.
QString captionOf(const char *column)
{
    const QString c = FieldCaptions::Of(QStringLiteral("P_CGD_Top"), QLatin1String(column));
    return c.isEmpty() ? QString::fromLatin1(column) : c;
}

// A value as its column stores it: NULL for an empty value; dates as
// "yyyy-MM-dd", moments as "yyyy-MM-dd HH:mm:ss", numbers as numbers.
QVariant stored(const QVariant &v, TKind kind, bool id, const char *column)
{
    const QString text = TextOf(v);
    if (kind == TKind::Text)
        return v.isNull() ? QVariant() : QVariant(text);
    if (text.isEmpty())
        return QVariant();
    switch (kind) {
    case TKind::Number: {
        if (id) {
            // The one reader ("１０００" and "1,000" are 1000); refused by the caption the clerk sees.
            QVariant n;
            const QString refusal = TypedNumber::ForColumn(v, captionOf(column), n, {.whole = true});
            if (!refusal.isEmpty())
                throw TDocRefusal{refusal};
            return n;
        }
        double d = 0;
        if (!LineRules::NumberOf(v, d))   // a number or its text; true is none
            throw TDocRefusal{TypedNumber::BoxRefusal(captionOf(column))};
        return d;
    }
    case TKind::Date:
    case TKind::Moment: {
        // The program's one date reader; a moment given as a day alone is that day at 00:00:00.
        const std::optional<QString> d =
            TypedDate::Stored(text, kind == TKind::Date ? TypedDate::TStore::Day : TypedDate::TStore::Moment);
        if (!d)
            throw TDocRefusal{TypedDate::BoxRefusal(captionOf(column))};
        return *d;
    }
    case TKind::Text:
        break;
    }
    return text;
}

// A line's number the form check passed (LineRules::CheckForm before the
// lock): empty is 0; anything else was a number, or the save was refused.
double checkedNumber(const QVariant &v)
{
    double d = 0;
    if (!LineRules::NumberOf(v, d))
        throw TDocRefusal{QStringLiteral("数值无效：%1").arg(TextOf(v))};
    return d;
}

// ------------------------------------------------------------ numbering

// "PO" + yymm of the day + a sequence one more than the highest of that month,
// four digits wide ("0001" first) and growing to five after 9999. Runs inside
// the saving transaction, which holds the write lock.
QString drawNumber(TADOConnection &conn, const QDate &day)
{
    return DocNumber::Draw(conn, kHeaderTable, kKeyField, DocNumber::Head(kPrefix, day));
}

// ------------------------------------------------------------ the order

struct TLine {
    QHash<QString, QVariant> values;   // column -> stored value
};

// The lines of the arrays: element i is line i; the last element holds no line.
QVector<TLine> linesOf(const QVariantList &args)
{
    const QVariant bm = args.at(aBM);
    if (bm.typeId() != QMetaType::QVariantList)
        throw TDocRefusal{QStringLiteral("货品明细无效")};
    const qsizetype size = bm.toList().size();
    const qsizetype count = std::max<qsizetype>(0, size - 1);
    QVector<TLine> lines(count);
    for (const TLineArray &a : kLineArrays) {
        const QVariant v = args.at(a.arg);
        if (v.typeId() != QMetaType::QVariantList || v.toList().size() != size)
            throw TDocRefusal{QStringLiteral("货品明细无效：%1").arg(QLatin1String(a.column))};
        const QVariantList list = v.toList();
        for (qsizetype i = 0; i < count; ++i)
            lines[i].values.insert(QLatin1String(a.column), stored(list.at(i), a.kind, false, a.column));
    }
    for (const TLineArray &a : kSourceArrays) {
        const QVariant v = args.at(a.arg);
        const bool given = v.typeId() == QMetaType::QVariantList;
        if (given && v.toList().size() != size)
            throw TDocRefusal{QStringLiteral("货品明细无效：%1").arg(QLatin1String(a.column))};
        const QVariantList list = given ? v.toList() : QVariantList();
        for (qsizetype i = 0; i < count; ++i) {
            const QString text = given ? TextOf(list.at(i)) : QString();
            lines[i].values.insert(QLatin1String(a.column), text.isEmpty() ? QVariant() : QVariant(text));
        }
    }
    return lines;
}

// What the lines take from the orders of the chain (a line that names no order line takes nothing).
QList<PoTakes::TTake> takesOf(const QVector<TLine> &lines)
{
    QList<PoTakes::TTake> out;
    for (const TLine &line : lines) {
        double qty = 0;
        LineRules::NumberOf(line.values.value(QStringLiteral("shl")), qty);   // checked before the lock
        if (const auto t = PoTakes::TakeOf(line.values.value(QStringLiteral("lldNo")),
                                           line.values.value(QStringLiteral("BM")),
                                           line.values.value(QStringLiteral("LDNo")), qty))
            out << *t;
    }
    return out;
}

// The lines as the window sent them: a line's goods exist (a line the stored
// order held may keep goods deleted since), its numbers are numbers and its
// purchase quantity is greater than 0.
const LineRules::TRules &lineRules()
{
    using LineRules::TSign;
    static constexpr LineRules::TNumber numbers[] = {
        {"shl", "采购数量", TSign::Positive}, {"jj", "单价"},         {"zk", "折扣(%)"},    {"Jshlh", "换算关系"},
        {"HSje", "含税金额"},                 {"Qing_SHL", "请购数量"}, {"Y_SHL", "已采购量"}, {"SHL2", "数量2"},
        {"Jiao_Shl", "已进货量"},
    };
    static const LineRules::TRules rules{"BM", numbers};
    return rules;
}

// The lines of the arrays as the line rules read them (the last element holds no line).
QVector<QVariantMap> lineMaps(const QVariantList &args)
{
    const QVariant bm = args.at(aBM);
    if (bm.typeId() != QMetaType::QVariantList)
        throw TDocRefusal{QStringLiteral("货品明细无效")};
    const qsizetype count = std::max<qsizetype>(0, bm.toList().size() - 1);
    QVector<QVariantMap> lines(count);
    for (const TLineArray &a : kLineArrays) {
        const QVariantList list = args.at(a.arg).toList();
        for (qsizetype i = 0; i < count && i < list.size(); ++i)
            lines[i].insert(QLatin1String(a.column), list.at(i));
    }
    return lines;
}

// What needs no database read, before the write lock: the line count, every
// text storable (named by its column, a line's with its row), the line rules' form.
void checkInput(const TServerContext &ctx, const QVariantList &args)
{
    // (A void or delete may carry no lines; an add or edit without them is refused by linesOf.)
    const QVector<QVariantMap> lines =
        args.at(aBM).typeId() == QMetaType::QVariantList ? lineMaps(args) : QVector<QVariantMap>();
    if (const QString count = LineRules::CountRefusal(lines.size(), ctx.shared.config.maxDocumentLines);
        !count.isEmpty())
        throw TDocRefusal{count};
    auto checkArray = [&args](const TLineArray &a) {
        const QVariantList list = args.at(a.arg).toList();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString caption = FieldCaptions::Of(QStringLiteral("P_CGD_Main"), QLatin1String(a.column));
            const QString r = TextCheck::FieldRefusal(
                list.at(i),
                QStringLiteral("第%1行%2").arg(i + 1).arg(caption.isEmpty() ? QLatin1String(a.column) : caption),
                QStringLiteral("P_CGD_Main"), QLatin1String(a.column));
            if (!r.isEmpty())
                throw TDocRefusal{r};
        }
    };
    for (const TLineArray &a : kLineArrays)
        checkArray(a);
    for (const TLineArray &a : kSourceArrays)
        checkArray(a);
    for (const THeaderValue &h : kHeaderValues) {
        const QString r = TextCheck::FieldRefusal(args.at(h.arg), captionOf(h.column), kHeaderTable, QLatin1String(h.column));
        if (!r.isEmpty())
            throw TDocRefusal{r};
    }
    for (const int at : {int(aAction), int(aTable), int(aKey), int(aPrefix), int(aNumber), int(aMark), int(aTaken)}) {
        const QString r = TextCheck::FirstRefusal(args.at(at), QStringLiteral("单据"));
        if (!r.isEmpty())
            throw TDocRefusal{r};
    }
    DocMethod::CheckLineForm(lineRules(), LineRules::ShownLines(lines, lineRules()));
}

// The goods of the lines exist: read inside the transaction, before any write.
// Answers the goods the stored order holds (none for a new one).
QStringList checkGoods(TADOConnection &conn, const QVariantList &args, const QString &storedNumber)
{
    const QStringList kept = storedNumber.isEmpty()
                                 ? QStringList()
                                 : LineRules::StoredGoods(conn, QStringLiteral("P_CGD_Main"), QStringLiteral("PO_NO"), QStringLiteral("BM"),
                                                           storedNumber);
    const QString bad = LineRules::Check(conn, lineRules(), LineRules::ShownLines(lineMaps(args), lineRules(), kept));
    if (!bad.isEmpty())
        throw TDocRefusal{bad};
    return kept;
}

QVariant lookup(TADOConnection &conn, const QString &sql, const QVariant &key)
{
    if (key.isNull())
        return {};
    const QVariant v = conn.Scalar(sql, {{QStringLiteral("k"), key}});
    return v.isValid() ? v : QVariant();
}

const QString kSupplierName = QStringLiteral("SELECT mc FROM Wwl_gys_main WHERE bm = :k");
const QString kBuyerName = QStringLiteral("SELECT name FROM Wwl_yuangong WHERE ygid = :k");
const QString kGoodsName = QStringLiteral("SELECT mcxh, gg, dw FROM Wwl_main WHERE bm = :bm");
const QString kMakerRead = QStringLiteral("SELECT zdr_bh FROM P_CGD_Top WHERE PO_NO = :no");
const QString kRequisitionsRead =
    QStringLiteral("SELECT BM, SQ_NO FROM P_CGD_Main WHERE PO_NO = :no AND SQ_NO IS NOT NULL ORDER BY id DESC");

// The refusal rules of the order, on the state read inside the transaction:
// edit and void only of an order that is neither audited nor void, delete
// only of a void order that is not audited.
// reads: the save's own reads, made before the mark is claimed.
void checkState(const TServerContext &ctx, int action, const QString &number, const QVariantList &args,
                const std::function<void()> &reads = {}, const QString &claimNext = {})
{
    if (number.isEmpty())
        throw TDocRefusal{kNumberLabel + QStringLiteral("不能为空。")};
    DocMethod::CheckAndClaim(ctx, kTables, kRules, action, number, QVariantMap{{RowMark::Column, args.at(aMark)}},
                             reads, claimNext);
}

// Header columns and their values for add and edit, as the values given store them.
QVariantMap headerValues(const QVariantList &args, bool edit)
{
    QVariantMap m;
    for (const THeaderValue &h : kHeaderValues) {
        // An edit's date that is no date (an older order's, left as it was)
        // goes on to the write, which keeps it as stored and refuses any other.
        QDateTime read;
        const QString column = QLatin1String(h.column);
        const bool kept = edit && (h.kind == TKind::Date || h.kind == TKind::Moment)
                          && DocMethod::IsDateColumn(kHeaderTable, column)
                          && TypedDate::Read(args.at(h.arg), read) == TypedDate::TRead::NotADate;
        m.insert(column, kept ? QVariant(TextOf(args.at(h.arg))) : stored(args.at(h.arg), h.kind, h.id, h.column));
    }
    if (m.value(QStringLiteral("ZRDH")).isNull())
        m.insert(QStringLiteral("ZRDH"), QString());   // no source: stored empty
    return m;
}

// The supplier's and buyer's names, which the purchase reports list and group by.
void readNames(TADOConnection &conn, QVariantMap &m)
{
    m.insert(QStringLiteral("QGDX"), lookup(conn, kSupplierName, m.value(QStringLiteral("QGDX_BH"))));
    m.insert(QStringLiteral("JBR"), lookup(conn, kBuyerName, m.value(QStringLiteral("ygid"))));
}

// The name, model (规格) and unit of each goods of the lines, read before any write.
using TGoodsNames = QHash<QString, TRow>;
TGoodsNames goodsNames(TADOConnection &conn, const QVector<TLine> &lines)
{
    TGoodsNames names;
    for (const TLine &line : lines) {
        const QString bm = TextOf(line.values.value(QStringLiteral("BM")));
        if (names.contains(bm))
            continue;
        const TResultSet goods = TADOQuery::Fetch(conn, kGoodsName, {{QStringLiteral("bm"), bm}});
        names.insert(bm, goods.rows.value(0));
    }
    return names;
}

// Writes the lines of an order. A line keeps the requisition it came from
// (SQ_NO, which the window does not send) when the order held a line of the
// same goods before the edit.
void writeLines(TADOConnection &conn, const QString &number, const QVector<TLine> &lines, const TGoodsNames &names,
                QMultiHash<QString, QVariant> requisitions)
{
    static const QString sql = [] {
        QStringList cols{QStringLiteral("PO_NO"), QStringLiteral("MCXH"), QStringLiteral("GG"), QStringLiteral("DW"),
                         QStringLiteral("je"), QStringLiteral("Jshl"), QStringLiteral("SQ_NO")};
        for (const TLineArray &a : kLineArrays)
            cols << QLatin1String(a.column);
        for (const TLineArray &a : kSourceArrays)
            cols << QLatin1String(a.column);
        QStringList params;
        for (const QString &c : cols)
            params << QLatin1Char(':') + c;
        return QStringLiteral("INSERT INTO P_CGD_Main (%1) VALUES (%2)").arg(cols.join(QStringLiteral(", ")),
                                                                          params.join(QStringLiteral(", ")));
    }();
    for (const TLine &line : lines) {
        QVariantMap p;
        for (auto it = line.values.cbegin(); it != line.values.cend(); ++it)
            p.insert(it.key(), it.value());
        const QString bm = TextOf(line.values.value(QStringLiteral("BM")));
        const TRow g = names.value(bm);
        p.insert(QStringLiteral("PO_NO"), number);
        p.insert(QStringLiteral("MCXH"), g.value(0));
        p.insert(QStringLiteral("GG"), g.value(1));
        p.insert(QStringLiteral("DW"), g.value(2));
        const QVariant shl = line.values.value(QStringLiteral("shl"));
        const QVariant jj = line.values.value(QStringLiteral("jj"));
        const QVariant factor = line.values.value(QStringLiteral("Jshlh"));
        // Stored amounts: quantity times price, and the quantity in base units
        // (each factor at most LineRules::MaxMagnitude: the products stay finite).
        const double amount = Decimal::Product(checkedNumber(shl), checkedNumber(jj));
        const double baseQty = Decimal::Product(checkedNumber(shl), checkedNumber(factor));
        p.insert(QStringLiteral("je"), amount);
        p.insert(QStringLiteral("Jshl"), baseQty);
        QVariant requisition;
        if (auto it = requisitions.find(bm); it != requisitions.end()) {
            requisition = it.value();
            requisitions.erase(it);
        }
        p.insert(QStringLiteral("SQ_NO"), requisition);
        conn.ExecuteLater(sql, p);   // with the commit (nothing reads its count)
    }
}

QMultiHash<QString, QVariant> requisitionsOf(TADOConnection &conn, const QString &number)
{
    const TResultSet rs = TADOQuery::Fetch(conn, kRequisitionsRead, {{QStringLiteral("no"), number}});
    QMultiHash<QString, QVariant> m;
    // Inserted newest first, so that find() hands them out in the order stored.
    for (const TRow &r : rs.rows)
        m.insert(TextOf(r.value(0)), r.value(1));
    return m;
}

QString addOrder(TADOConnection &conn, const QVariantList &args, const QVector<TLine> &lines, QVariantMap h)
{
    checkGoods(conn, args, {});
    readNames(conn, h);
    const TGoodsNames names = goodsNames(conn, lines);
    const QString number = drawNumber(conn, QDate::currentDate());
    SaveToken::Note(conn, kHeaderTable, number);   // the request's save token, in the save's transaction
    h.insert(QStringLiteral("PO_NO"), number);
    h.insert(QStringLiteral("Falt"), QStringLiteral("F"));
    h.insert(QStringLiteral("zt"), QStringLiteral("N"));
    h.insert(QStringLiteral("zf"), QStringLiteral("N"));
    h.insert(QStringLiteral("JianDanRQ"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    QStringList params;
    for (const QString &c : h.keys())
        params << QLatin1Char(':') + c;
    conn.ExecuteLater(QStringLiteral("INSERT INTO P_CGD_Top (%1) VALUES (%2)")
                          .arg(h.keys().join(QStringLiteral(", ")), params.join(QStringLiteral(", "))),
                      h);
    writeLines(conn, number, lines, names, {});
    return number;
}

QString editOrder(const TServerContext &ctx, const QVariantList &args, const QString &number,
                  const QVector<TLine> &lines, QVariantMap h, const QString &claimNext)
{
    TADOConnection &conn = ctx.conn;
    TGoodsNames names;
    QMultiHash<QString, QVariant> requisitions;
    checkState(
        ctx, DocAction::Edit, number, args,
        [&] {
            checkGoods(conn, args, number);
            readNames(conn, h);
            names = goodsNames(conn, lines);
            requisitions = requisitionsOf(conn, number);
        },
        claimNext);
    h.remove(QStringLiteral("zdr_bh"));   // the maker stays who made the order
    DocMethod::DropKeptDates(conn, kHeaderTable, kKeyField, number, h);
    h = DocMethod::StoredDates(kHeaderTable, h);
    QStringList sets;
    for (const QString &c : h.keys())
        sets << c + QStringLiteral(" = :") + c;
    h.insert(QStringLiteral("key_no"), number);
    // (The order's row is claimed: these go with the commit.)
    conn.ExecuteLater(QStringLiteral("UPDATE P_CGD_Top SET %1 WHERE PO_NO = :key_no").arg(sets.join(QStringLiteral(", "))), h);
    conn.ExecuteLater(QStringLiteral("DELETE FROM P_CGD_Main WHERE PO_NO = :no"), {{QStringLiteral("no"), number}});
    writeLines(conn, number, lines, names, requisitions);
    return number;
}

// The reads an add or edit makes inside its transaction, sent with its start
// and the write lock (on a database server one round trip): the maker, the
// takes the stored order made and the orders taken from now, the goods (kept: the goods the stored order held when
// read before the lock), the names, the number's highest and the save token
// of an add, the state and the requisitions of an edit, and last the claim of
// an edited order's mark (the mark it gives in *claimNext). A read whose values
// turn out otherwise inside is made then (nothing is answered from a guess).
QList<TBatchStatement> readsAhead(const TServerContext &ctx, int action, const QString &number,
                                  const QVariantList &args, const QVector<TLine> &lines, const QVariantMap &header,
                                  const QStringList &kept, QString *claimNext)
{
    const QVariantMap byNumber{{QStringLiteral("no"), number}};
    QList<TBatchStatement> reads;
    if (action != 1 && !ctx.IsSupervisor())
        reads << TBatchStatement{kMakerRead, byNumber};
    // What the order took before (an edit), and the orders its new takes are from.
    if (action == 2)
        reads << PoTakes::StoredRead(number);
    reads << PoTakes::Reads(takesOf(lines), {});
    if (action == 2)
        reads << DocMethod::StateRead(kTables, number, kRules.closedField)
              << LineRules::StoredGoodsRead(QStringLiteral("P_CGD_Main"), QStringLiteral("PO_NO"), QStringLiteral("BM"),
                                            number);
    reads << LineRules::CheckReads(lineRules(), LineRules::ShownLines(lineMaps(args), lineRules(), kept));
    if (const QVariant k = header.value(QStringLiteral("QGDX_BH")); !k.isNull())
        reads << TBatchStatement{kSupplierName, {{QStringLiteral("k"), k}}};
    if (const QVariant k = header.value(QStringLiteral("ygid")); !k.isNull())
        reads << TBatchStatement{kBuyerName, {{QStringLiteral("k"), k}}};
    QSet<QString> goods;
    for (const TLine &line : lines) {
        const QString bm = TextOf(line.values.value(QStringLiteral("BM")));
        if (!goods.contains(bm)) {
            goods.insert(bm);
            reads << TBatchStatement{kGoodsName, {{QStringLiteral("bm"), bm}}};
        }
    }
    if (action == 1) {
        reads << DocNumber::HighestReads(ctx.conn, kHeaderTable, kKeyField, DocNumber::Head(kPrefix, QDate::currentDate()));
        if (const auto token = SaveToken::NoteReadAhead(ctx.conn))
            reads << *token;
    } else {
        reads << TBatchStatement{kRequisitionsRead, byNumber};
        if (!number.isEmpty())
            reads << DocMethod::ClaimAhead(ctx, kTables, number, QVariantMap{{RowMark::Column, args.at(aMark)}},
                                           claimNext);
    }
    return reads;
}

// Void and delete: the plain state changes (delete: lines, then the header).
// A void gives what the order's lines took back to the order lines (a void
// order, the only one deleted, took nothing any more).
QString changeState(const TServerContext &ctx, int action, const QString &number, const QVariantList &args)
{
    QList<PoTakes::TTake> took;
    checkState(ctx, action, number, args, [&] {
        if (action == 3)
            took = PoTakes::Stored(ctx.conn, number);
    });
    DocMethod::ApplyStateChange(ctx.conn, kTables, action, number);
    if (action == 3)
        PoTakes::Count(ctx.conn, took, {}, number, {});
    return number;
}

// Holds the server's purchase-order flag while a save runs.
class TBusyFlag {
public:
    explicit TBusyFlag(TServerShared &shared) : m_shared(shared) {}
    ~TBusyFlag()
    {
        if (m_held) {
            QMutexLocker lock(&m_shared.mutex);
            m_shared.busy.remove(kBusyName);
        }
    }
    bool Take()
    {
        QMutexLocker lock(&m_shared.mutex);
        if (m_shared.busy.contains(kBusyName))
            return false;
        m_shared.busy.insert(kBusyName);
        m_held = true;
        return true;
    }
    TBusyFlag(const TBusyFlag &) = delete;
    TBusyFlag &operator=(const TBusyFlag &) = delete;

private:
    TServerShared &m_shared;
    bool m_held = false;
};

} // namespace

void DanJuDataSaveEditDelZuoFeiTop(TServerContext &ctx, QVariantList &args)
{
    while (args.size() < 2)
        args.append(QVariant());
    bool busy = false;
    {
        QMutexLocker lock(&ctx.shared.mutex);
        busy = ctx.shared.busy.contains(kBusyName);
    }
    args[1] = busy ? kBusyAnswer : QStringLiteral("F");
}

namespace {

// The save with the busy flag taken: Done with the order's number, or Refused
// (nothing written) with the server's reason, or a Failure with the database's words.
TSaveResult saveOrder(TServerContext &ctx, QVariantList &args)
{
    try {
        const int action = DocMethod::WholeArg(args.at(aAction));
        const bool ok = action != 0;
        if (!ok || action < 1 || action > 4)
            throw TDocRefusal{QStringLiteral("操作无效：%1").arg(TextOf(args.at(aAction)))};
        // Only the purchase order's own tables are served.
        if (TextOf(args.at(aTable)).compare(kHeaderTable, Qt::CaseInsensitive) != 0
            || TextOf(args.at(aKey)).compare(kKeyField, Qt::CaseInsensitive) != 0
            || TextOf(args.at(aPrefix)) != kPrefix)
            throw TDocRefusal{QStringLiteral("单据参数无效")};
        // A bracket of this client still open would take the order into its
        // own transaction, and a later roll back of it would undo the save.
        DocMethod::RequireNoOpenBracket(ctx);

        // The user's right for the action; a new order's maker is the session's user.
        DocMethod::RequireRight(ctx, 4002, action);
        args[aMaker] = ctx.userCode;

        const QString number = TextOf(args.at(aNumber));
        // What needs no database read is checked before the write lock is asked for.
        checkInput(ctx, args);
        QVector<TLine> lines;
        QVariantMap header;
        QList<TBatchStatement> ahead;
        QString claimNext;
        if (action == 1 || action == 2) {
            lines = linesOf(args);
            header = headerValues(args, action == 2);
            // The lines' goods are read before the write lock is asked for (a
            // refused order never waits for it), and again inside.
            const QStringList kept = checkGoods(ctx.conn, args, action == 2 ? number : QString());
            ahead = readsAhead(ctx, action, number, args, lines, header, kept, &claimNext);
        }
        TTransaction t(ctx.conn, ahead);   // the write lock until commit (SQLite: BEGIN IMMEDIATE)
        // Only the maker or the supervisor edits, voids or deletes an order.
        if (action != 1 && !ctx.IsSupervisor()) {
            const QVariant maker = ctx.conn.Scalar(kMakerRead, {{QStringLiteral("no"), number}});
            if (maker.isValid() && TextOf(maker) != ctx.userCode)
                throw TDocRefusal{QStringLiteral("您没有权限") + DocMethod::VerbOf(action) + QStringLiteral(",")
                               + kNumberLabel + QStringLiteral("为 ") + number + QStringLiteral("。")};
        }
        // Lines taken over from a purchase order of the chain go in only while
        // that order is audited, not void and each line's open quantity as it
        // was when they were taken; what the lines take counts on the order
        // lines in this transaction (less what the stored order took).
        QList<PoTakes::TTake> took, takes;
        if (action == 1 || action == 2) {
            takes = takesOf(lines);
            if (action == 2)
                took = PoTakes::Stored(ctx.conn, number);
            if (const QString refusal = PoTakes::Refusal(ctx.conn, takes, took, RowMark::TakenOf(args.at(aTaken)));
                !refusal.isEmpty())
                throw TDocRefusal{refusal};
        }
        QString answer;
        switch (action) {
        case 1: answer = addOrder(ctx.conn, args, lines, header); break;
        case 2: answer = editOrder(ctx, args, number, lines, header, claimNext); break;
        case 3:
        case 4: answer = changeState(ctx, action, number, args); break;
        }
        if (action == 1 || action == 2)
            PoTakes::Count(ctx.conn, took, takes, answer, header.value(QStringLiteral("C_Ri")));
        t.Commit();
        return TSaveResult::Ok(answer);
    } catch (const TDocRefusal &r) {
        return TSaveResult::Refuse(r.reason);
    } catch (const SaveToken::TStoredAlready &stored) {
        return TSaveResult::Ok(stored.Number());   // an earlier save stored this add: as saved
    } catch (const TDbError &e) {
        // The transaction guard has rolled everything back. A reason's first
        // line is said to the user; the database's own words follow an empty
        // first line, so the client keeps them for the details only.
        return TSaveResult::Failure(e);
    }
}

} // namespace

void DanJuDataSaveEditDelZuoFeiMainCGD(TServerContext &ctx, QVariantList &args)
{
    while (args.size() < kArgCount)
        args.append(QVariant());
    TBusyFlag flag(ctx.shared);
    const TSaveResult r = flag.Take() ? saveOrder(ctx, args) : TSaveResult::BusyNow();
    // The answer in values 42 and 43: the number; or none and the reason, 'T' while busy.
    args[aAnswer] = r ? r.docNo : QString();
    args[aReason] = r.IsBusy() ? kBusyAnswer : r ? QString() : r.Wire();
}

int OrderKindOf(const QString &table)
{
    return kHeaderTable.compare(table, Qt::CaseInsensitive) == 0 ? 4002 : 0;
}

QList<TServerDateField> PoDateFields()
{
    QList<TServerDateField> out;
    for (const TLineArray &a : kLineArrays)
        if (a.kind == TKind::Date || a.kind == TKind::Moment)
            out << TServerDateField{QStringLiteral("DanJuDataSaveEditDelZuoFeiMainCGD"), QStringLiteral("P_CGD_Main"),
                                    QLatin1String(a.column), a.kind == TKind::Moment};
    for (const THeaderValue &h : kHeaderValues)
        if (h.kind == TKind::Date || h.kind == TKind::Moment)
            out << TServerDateField{QStringLiteral("DanJuDataSaveEditDelZuoFeiMainCGD"), kHeaderTable,
                                    QLatin1String(h.column), h.kind == TKind::Moment};
    return out;
}
