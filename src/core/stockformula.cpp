#include "core/stockformula.h"

#include "platform/dataset/adoconnection.h"

#include <QSqlField>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace {

// Signs: narrow, wide. Plans (xsd), inquiries (xsthd), purchase orders (lld)
// and payments (tld) move no goods and count in neither formula.
constexpr TStockKind Kinds[] = {
    {"jhd", "采购收货", +1, +1, false, true},
    {"thd", "采购退货", -1, -1, false, true},
    {"jiechu", "借出", -1, -1, true, true},
    {"hairu", "还入", +1, +1, true, true},
    {"xsd", "采购计划", 0, 0, false, true},
    {"xsthd", "采购询价", 0, 0, false, true},
    {"lld", "采购订单", 0, 0, false, true},
    {"tld", "采购付款", 0, 0, false, false},
    {"jcd", "产品入库", 0, +1, false, false},
    {"dzd", "库存增加调整", 0, +1, false, false},
    {"djd", "库存减少调整", 0, -1, false, false},
    {"chuku", "外发出库", 0, -1, false, false},
    {"ruku", "外发入库", 0, +1, false, false},
};

QString dayText(const QDate &d)
{
    return d.toString(u"yyyy-MM-dd"_s);
}

QString linePriceColumn(int priceClass)
{
    switch (priceClass) {
    case 1:
        return u"jj"_s;
    case 2:
        return u"jj2"_s;
    case 3:
        return u"jj3"_s;
    default:
        return {};
    }
}

// The date range of the counted lines: [lower, upper) as texts; empty = open.
struct TBounds {
    QString lower;      // in the WHERE of every branch
    QString upper;      // in the WHERE of every branch
    QString split;      // OpeningBeforePeriod: lines before this day are the opening
};

TBounds bounds(const TStockFormulaArgs &s)
{
    TBounds b;
    switch (s.Bound) {
    case TStockDateBound::None:
        break;
    case TStockDateBound::CutOff:
        b.upper = dayText(s.CutOff.addDays(1));
        break;
    case TStockDateBound::Period:
        b.upper = dayText(s.To.addDays(1));
        if (s.OpeningBeforePeriod)
            b.split = dayText(s.From);
        else
            b.lower = dayText(s.From);
        break;
    }
    return b;
}

} // namespace

std::span<const TStockKind> StockKinds()
{
    return Kinds;
}

int StockSign(const TStockKind &kind, TStockFormula formula, bool countLoans)
{
    if (formula == TStockFormula::Narrow)
        return kind.NarrowSign;
    if (kind.Loan && !countLoans)
        return 0;
    return kind.WideSign;
}

QString GoodsPriceColumn(int priceClass)
{
    switch (priceClass) {
    case 1:
        return u"InPrice"_s;
    case 2:
        return u"OutPrice"_s;
    case 3:
        return u"Price"_s;
    default:
        return {};
    }
}

TStockStatement BuildStockMovements(const TStockFormulaArgs &s, Dialect::Kind kind)
{
    TStockStatement st;
    const TBounds b = bounds(s);
    const QString price = linePriceColumn(s.PriceClass);
    const bool split = !b.split.isEmpty();
    // In and out apart only when the caller shows them; the on-hand figures
    // need the signed sum alone.
    const bool inOut = !s.InAs.isEmpty() || !s.OutAs.isEmpty();
    const bool inOutAmounts = !price.isEmpty() && (!s.InAmountAs.isEmpty() || !s.OutAmountAs.isEmpty());
    // SQLite sums each kind's lines per goods in its own branch: a branch walks
    // its (bm, jhbh, shl) index in goods order and needs no sort, and the union
    // the outer sum reads holds a row per goods and kind, not one per line.
    // PostgreSQL hands the lines of all kinds to one sum, which its workers
    // share out; grouping each branch as well only adds a second hash table.
    // There every branch gives its columns in the type of the quantities, or
    // the union is no longer one that the workers can share.
    const bool grouped = kind == Dialect::Kind::Sqlite;
    const QString none = grouped ? u"0"_s : u"CAST(NULL AS NUMERIC)"_s;
    auto total = [grouped](const QString &expr) { return grouped ? u"sum("_s + expr + u')' : expr; };

    QStringList branches;
    int n = 0;
    for (const TStockKind &k : Kinds) {
        const int sign = StockSign(k, s.Formula, s.CountLoans);
        if (!sign)
            continue;
        ++n;
        const QString stem = QLatin1String(k.Stem);
        const QString amount = k.LinePrices ? u"p1.shl*p1."_s + price : u"CAST(0 AS NUMERIC)"_s;
        auto withSign = [sign](const QString &expr) { return sign > 0 ? expr : u"-("_s + expr + u')'; };
        // A line expression summed with its sign, or (asked for) as in or out.
        auto figure = [&](const QString &expr, const char *net, bool apart, const char *in, const char *out) {
            if (!apart)
                return u","_s + total(withSign(expr)) + u" as "_s + QLatin1String(net);
            return sign > 0 ? u","_s + total(expr) + u" as "_s + QLatin1String(in) + u","_s + none + u" as "_s
                                  + QLatin1String(out)
                            : u","_s + none + u" as "_s + QLatin1String(in) + u","_s + total(expr) + u" as "_s
                                  + QLatin1String(out);
        };
        QString br = u"select p1.bm as bm"_s;
        if (split) {
            // In the period (on or after the split day) and before it (the opening).
            const QString in = u"split"_s + QString::number(n), before = u"before"_s + QString::number(n);
            st.Params.insert(in, b.split);
            st.Params.insert(before, b.split);
            br += figure(u"case when p2.rq >= :"_s + in + u" then p1.shl else 0 end"_s, "sq", inOut, "iq", "oq")
                + u","_s + total(withSign(u"case when p2.rq < :"_s + before + u" then p1.shl else 0 end"_s))
                + u" as pq"_s;
            if (!price.isEmpty()) {
                const QString inJe = u"splitje"_s + QString::number(n), beforeJe = u"beforeje"_s + QString::number(n);
                st.Params.insert(inJe, b.split);
                st.Params.insert(beforeJe, b.split);
                br += figure(u"case when p2.rq >= :"_s + inJe + u" then "_s + amount + u" else 0 end"_s, "sje",
                             inOutAmounts, "ije", "oje")
                    + u","_s
                    + total(withSign(u"case when p2.rq < :"_s + beforeJe + u" then "_s + amount + u" else 0 end"_s))
                    + u" as pje"_s;
            }
        } else {
            br += figure(u"p1.shl"_s, "sq", inOut, "iq", "oq");
            if (!price.isEmpty())
                br += figure(amount, "sje", inOutAmounts, "ije", "oje");
        }
        br += u" from wwl_"_s + stem + u"_main p1 join wwl_"_s + stem
            + u"_top p2 on p2.jhbh=p1.jhbh where COALESCE(p2.zf,'') <> 'Y'"_s;
        if (!b.lower.isEmpty()) {
            const QString p = u"from"_s + QString::number(n);
            br += u" and p2.rq >= :"_s + p;
            st.Params.insert(p, b.lower);
        }
        if (!b.upper.isEmpty()) {
            const QString p = u"end"_s + QString::number(n);
            br += u" and p2.rq < :"_s + p;
            st.Params.insert(p, b.upper);
        }
        if (s.Code) {
            const QString p = u"code"_s + QString::number(n);
            br += u" and p1.bm = :"_s + p;
            st.Params.insert(p, *s.Code);
        }
        if (s.Codes) {
            QStringList names;
            for (int i = 0; i < s.Codes->size(); ++i) {
                const QString p = u"codes"_s + QString::number(n) + u'_' + QString::number(i);
                names << u':' + p;
                st.Params.insert(p, s.Codes->at(i));
            }
            br += names.isEmpty() ? u" and 1 = 0"_s : u" and p1.bm in ("_s + names.join(u',') + u')';
        }
        if (grouped)
            br += u" group by p1.bm"_s;
        branches << br;
    }

    // Within the bound (after the split when there is one): the net quantity,
    // and in and out when asked; then what came before the split.
    QString sql = u"select u.bm"_s;
    sql += inOut ? u",COALESCE(sum(u.iq),0) as inq,COALESCE(sum(u.oq),0) as outq,"
                   "COALESCE(sum(u.iq),0)-COALESCE(sum(u.oq),0) as netq"_s
                 : u",sum(u.sq) as netq"_s;
    if (!price.isEmpty())
        sql += inOutAmounts ? u",COALESCE(sum(u.ije),0) as inje,COALESCE(sum(u.oje),0) as outje,"
                              "COALESCE(sum(u.ije),0)-COALESCE(sum(u.oje),0) as netje"_s
                            : u",sum(u.sje) as netje"_s;
    if (split) {
        sql += u",sum(u.pq) as preq"_s;
        if (!price.isEmpty())
            sql += u",sum(u.pje) as preje"_s;
    }
    sql += u" from ("_s + branches.join(u" union all "_s) + u") u group by u.bm"_s;
    st.Sql = sql;
    return st;
}

TStockStatement BuildStockStatement(const TStockFormulaArgs &s, Dialect::Kind kind)
{
    TStockStatement st = BuildStockMovements(s, kind);
    const bool split = s.Bound == TStockDateBound::Period && s.OpeningBeforePeriod;
    const bool amounts = s.PriceClass >= 1 && s.PriceClass <= 3;

    const QString openBase = s.Opening == TEmptyOpening::Zero ? u"COALESCE(a.startnu,0)"_s : u"a.startnu"_s;
    const QString openQty = split ? u"("_s + openBase + u"+COALESCE(m.preq,0))"_s : openBase;
    const QString onHand = u"("_s + openQty + u"+COALESCE(m.netq,0))"_s;
    QString openAmt, onHandAmt;
    if (amounts) {
        openAmt = u"("_s + openBase + u"*COALESCE(a."_s + GoodsPriceColumn(s.PriceClass) + u",0)"_s
            + (split ? u"+COALESCE(m.preje,0)"_s : QString()) + u')';
        onHandAmt = u"("_s + openAmt + u"+COALESCE(m.netje,0))"_s;
    }

    QStringList cols;
    for (const QString &c : s.GoodsColumns)
        cols << u"a."_s + c;
    cols << s.ExtraColumns;
    auto add = [&cols](const QString &expr, const QString &as) {
        if (!as.isEmpty())
            cols << expr + u" as "_s + as;
    };
    add(openQty, s.OpeningAs);
    add(u"COALESCE(m.inq,0)"_s, s.InAs);
    add(u"COALESCE(m.outq,0)"_s, s.OutAs);
    add(onHand, s.OnHandAs);
    if (amounts) {
        add(openAmt, s.OpeningAmountAs);
        add(u"COALESCE(m.inje,0)"_s, s.InAmountAs);
        add(u"COALESCE(m.outje,0)"_s, s.OutAmountAs);
        add(onHandAmt, s.OnHandAmountAs);
    }

    QStringList where;
    auto filter = [&](const std::optional<QString> &value, const char *column, const char *param) {
        if (!value)
            return;
        where << u"a."_s + QLatin1String(column) + u" = :"_s + QLatin1String(param);
        st.Params.insert(QLatin1String(param), *value);
    };
    filter(s.Category, "leibie", "category");
    filter(s.Warehouse, "ck", "warehouse");
    filter(s.Code, "bm", "goods");
    if (s.Codes) {
        QStringList names;
        for (int i = 0; i < s.Codes->size(); ++i) {
            const QString p = u"goods_"_s + QString::number(i);
            names << u':' + p;
            st.Params.insert(p, s.Codes->at(i));
        }
        where << (names.isEmpty() ? u"1 = 0"_s : u"a.bm in ("_s + names.join(u',') + u')');
    }
    if (s.Alarm) {
        // A limit of 0 is no limit above; below, the stored value counts (0 included).
        where << u"(COALESCE(a.DepotUp,0) <> 0 or COALESCE(a.DepotDown,0) <> 0)"_s
              << u"((COALESCE(a.DepotUp,0) <> 0 and "_s + onHand + u" >= a.DepotUp) or "_s + onHand
                     + u" <= COALESCE(a.DepotDown,0))"_s;
    }

    st.Sql = u"select "_s + cols.join(u',') + u" from wwl_main a left join ("_s + st.Sql
        + u") m on m.bm=a.bm"_s + (where.isEmpty() ? QString() : u" where "_s + where.join(u" and "_s));
    return st;
}

QString MissingGoodsColumns(TADOConnection &conn, const QStringList &columns)
{
    const QSqlRecord rec = conn.Record(u"wwl_main"_s);
    QStringList missing;
    for (const QString &c : columns) {
        bool found = false;
        for (int i = 0; i < rec.count() && !found; ++i)
            found = rec.fieldName(i).compare(c, Qt::CaseInsensitive) == 0;
        if (!found)
            missing << c;
    }
    if (missing.isEmpty())
        return {};
    return u"货品资料表(wwl_main)缺少字段：%1，请先升级数据库。"_s.arg(missing.join(u"、"_s));
}
