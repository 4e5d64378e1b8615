#include "potakes.h"

#include "docmethod.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/shell/decimal.h"
#include "platform/shell/typednumber.h"

#include <map>
#include <optional>
#include <set>
#include <tuple>

using namespace Qt::StringLiterals;
using DocMethod::TextOf;

namespace PoTakes {

namespace {

// The purchase orders of the chain, whose lines the three-tier order takes
// from, and what the takes keep on them (as a receipt's do).
const QString kSourceTop = u"wwl_lld_top"_s;
const QString kSourceLines = u"wwl_lld_main"_s;
const QString kSourceKey = u"jhbh"_s;
const QString kCarried = u"JHSHL"_s;
// An order gives lines while it is audited and not void (openQuantity says it of its alias a).
const QString kSourceHolds = u"zt = 'Y' AND COALESCE(zf, '') <> 'Y'"_s;

using TLineKey = std::tuple<QString, QString, QString>;   // order, goods code, line number
TLineKey keyOf(const TTake &t)
{
    return {t.src, t.bm, t.ldno};
}

// The order lines the lines take from that the stored order did not, by order.
std::map<QString, std::set<std::pair<QString, QString>>> newTakes(const QList<TTake> &now, const QList<TTake> &stored)
{
    std::set<TLineKey> had;
    for (const TTake &t : stored)
        had.insert(keyOf(t));
    std::map<QString, std::set<std::pair<QString, QString>>> named;
    for (const TTake &t : now)
        if (!had.count(keyOf(t)))
            named[t.src].insert({t.bm, t.ldno});
    return named;
}

// The order lines whose take grows (an edit raises a quantity the stored
// order took already), with the growth: what the line must still hold open.
std::map<TLineKey, double> growingTakes(const QList<TTake> &now, const QList<TTake> &stored)
{
    std::map<TLineKey, double> change;
    std::set<TLineKey> had;
    for (const TTake &t : stored) {
        change[keyOf(t)] -= t.qty;
        had.insert(keyOf(t));
    }
    for (const TTake &t : now)
        change[keyOf(t)] += t.qty;
    std::map<TLineKey, double> out;
    for (const auto &[key, growth] : change)
        if (had.count(key) && growth > 0 && !Decimal::Equal(growth, 0.0))
            out.emplace(key, growth);
    return out;
}

// The open quantity of an order line now (its own less what documents have
// taken of it, this order's stored take among them; the first of twins), or
// none when it is gone or its order no longer gives lines.
std::optional<double> openQuantity(TADOConnection &conn, const TLineKey &key)
{
    const auto &[src, bm, ldno] = key;
    const TResultSet rs = TADOQuery::Fetch(
        conn,
        u"SELECT b.shl, b.JHSHL FROM wwl_lld_main b JOIN wwl_lld_top a ON a.jhbh = b.jhbh WHERE b.jhbh = :src"
        " AND b.bm = :bm AND b.DNo = :ldno AND a.zt = 'Y' AND COALESCE(a.zf, '') <> 'Y' ORDER BY b.id"_s,
        {{u"src"_s, src}, {u"bm"_s, bm}, {u"ldno"_s, ldno}});
    if (rs.rows.isEmpty())
        return std::nullopt;
    const TRow &r = rs.rows.first();
    return TypedNumber::OrZero(r.value(0)).value_or(0.0) - TypedNumber::OrZero(r.value(1)).value_or(0.0);
}

// One order line after the change of the takes by delta: its carried
// quantity, its flag (complete once the carried quantity reaches its own), and
// (stamp) the number and date of the last document saved against it.
QString lineUpdate(bool stamp)
{
    QString sql = u"UPDATE wwl_lld_main SET JHSHL = COALESCE(JHSHL, 0) + :q,"
                  " LLFalt = CASE WHEN COALESCE(JHSHL, 0) + :q >= COALESCE(shl, 0) THEN '1' ELSE '0' END"_s;
    if (stamp)
        sql += u", JONO = :no, JHDateTime = :d"_s;
    return sql + u" WHERE jhbh = :src AND bm = :bm AND DNo = :ldno"_s;
}

// The order's flag after its lines' flags: 'T' when none is open.
const QString kHeaderUpdate =
    u"UPDATE wwl_lld_top SET Falt = CASE WHEN (SELECT count(*) FROM wwl_lld_main b WHERE b.jhbh = :src"
    " AND b.LLFalt = '0') > 0 THEN 'F' ELSE 'T' END WHERE jhbh = :src"_s;

} // namespace

TBatchStatement StoredRead(const QString &number)
{
    return {u"SELECT lldNo, BM, LDNo, shl FROM P_CGD_Main WHERE PO_NO = :no"_s, {{u"no"_s, number}}};
}

std::optional<TTake> TakeOf(const QVariant &src, const QVariant &bm, const QVariant &ldno, double qty)
{
    TTake t{TextOf(src), TextOf(bm), TextOf(ldno), qty};
    if (t.src.isEmpty() || t.ldno.isEmpty())
        return std::nullopt;
    return t;
}

QList<TTake> Stored(TADOConnection &conn, const QString &number)
{
    const TBatchStatement read = StoredRead(number);
    const TResultSet rs = TADOQuery::Fetch(conn, read.sql, read.params);
    QList<TTake> out;
    for (const TRow &r : rs.rows)
        if (const auto t = TakeOf(r.value(0), r.value(1), r.value(2), TypedNumber::OrZero(r.value(3)).value_or(0.0)))
            out << *t;
    return out;
}

QString Refusal(TADOConnection &conn, const QList<TTake> &now, const QList<TTake> &stored,
                const RowMark::TTaken &taken)
{
    for (const auto &[src, lines] : newTakes(now, stored)) {
        // The order as it was picked (audited, not void, its mark), then each line's open quantity.
        if (!taken.contains(src))
            return RowMark::SourceChangedText(src);
        if (const QString r = RowMark::TakenRefusal(conn, kSourceTop, kSourceKey, src, taken.value(src), kSourceHolds);
            !r.isEmpty())
            return r;
        const QList<QPair<QString, QString>> picked(lines.begin(), lines.end());
        if (const QString r = RowMark::TakenLinesRefusal(conn, kSourceLines, kSourceKey, kCarried, src, picked, taken);
            !r.isEmpty())
            return r;
    }
    // A take the stored order had that grows: the order line must hold the
    // growth open now, under the lock (other documents may have taken from it
    // since this order was saved).
    for (const auto &[key, growth] : growingTakes(now, stored)) {
        const std::optional<double> open = openQuantity(conn, key);
        if (!open || (*open < growth && !Decimal::Equal(*open, growth)))
            return RowMark::SourceChangedText(std::get<0>(key));
    }
    return {};
}

QList<TBatchStatement> Reads(const QList<TTake> &now, const QList<TTake> &stored)
{
    QList<TBatchStatement> reads;
    for (const auto &named : newTakes(now, stored))
        reads << RowMark::TakenRead(kSourceTop, kSourceKey, named.first, kSourceHolds)
              << RowMark::TakenLinesRead(kSourceLines, kSourceKey, kCarried, named.first);
    return reads;
}

void Count(TADOConnection &conn, const QList<TTake> &was, const QList<TTake> &now, const QString &number,
           const QVariant &date)
{
    // Per order line: the change of its take, and whether this save takes from it.
    std::map<TLineKey, std::pair<double, bool>> change;
    for (const TTake &t : was)
        change[keyOf(t)].first -= t.qty;
    for (const TTake &t : now) {
        auto &c = change[keyOf(t)];
        c.first += t.qty;
        c.second = true;
    }
    std::set<QString> orders;
    for (const auto &[key, c] : change) {
        const auto &[delta, taking] = c;
        if (Decimal::Equal(delta, 0.0) && !taking)
            continue;
        const auto &[src, bm, ldno] = key;
        QVariantMap p{{u"q"_s, Decimal::Equal(delta, 0.0) ? 0.0 : delta},
                      {u"src"_s, src},
                      {u"bm"_s, bm},
                      {u"ldno"_s, ldno}};
        if (taking) {
            p.insert(u"no"_s, number);
            p.insert(u"d"_s, date);
        }
        conn.ExecuteLater(lineUpdate(taking), p);   // with the commit (nothing reads its count)
        orders.insert(src);
    }
    for (const QString &src : orders)
        conn.ExecuteLater(kHeaderUpdate, {{u"src"_s, src}});
}

} // namespace PoTakes
