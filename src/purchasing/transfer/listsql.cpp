/*
 * Builds the SELECT text and bound parameters for the document lists and for the open lines of one
 * source document; it runs nothing itself. Both list builders pass their search to the shared
 * listCondition, giving it their own rule for turning a field name into a column expression, and
 * then add select list and order. A statement starts out not valid and is marked valid as the
 * builder's last step, so a search that can't be built comes back with valid false and empty SQL.
 */
#include "purchasing/transfer/listsql.h"
#include "platform/shell/typednumber.h"
#include "platform/shell/typeddate.h"

#include <QDate>
#include <functional>

using namespace Qt::StringLiterals;

namespace {
struct TListField {
    const char *field;
    const char *expr;
};

// Serves as translation and as filter: a name missing here has no expression, and a field search
// for it is refused. The prefixes a, b and e must match the table aliases in DocListStatement.
constexpr TListField ListFields[] = {
    {"jhbh", "a.jhbh"}, {"rq", "a.rq"},     {"zt", "a.zt"}, {"zf", "a.zf"},
    {"yqdh", "a.yqdh"}, {"name", "b.name"}, {"mc", "e.mc"},
};

const QString DateFormat = u"yyyy-MM-dd"_s;
} // namespace

QString ListFieldExpr(const QString &field)
{
    // The result comes from the table, not from the argument, so "JHBH" yields "a.jhbh" and the
    // caller's spelling never enters the SQL.
    for (const TListField &f : ListFields)
        if (field.compare(QLatin1String(f.field), Qt::CaseInsensitive) == 0)
            return QLatin1String(f.expr);
    return QString();
}

QString LikeContainsPattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (QChar c : text) {
        // The backslash is escaped too, otherwise one typed by the user would take away the
        // meaning of the character after it. The text 50%_a becomes %50\%\_a%.
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

namespace {
// The condition of a search (empty: every row); false when it cannot be built.
// fieldExpr turns a searched field into its expression (empty: not searchable).
bool listCondition(const TListSearch &search, const std::function<QString(const QString &)> &fieldExpr,
                   TSqlStatement &st, QString &where)
{
    switch (search.mode) {
    case TListMode::Audited:
        where = u"a.zt = 'Y'"_s;
        break;
    case TListMode::Unaudited:
        where = u"a.zt = 'N' and a.zf = 'N'"_s;
        break;
    case TListMode::Void:
        where = u"a.zf = 'Y'"_s;
        break;
    case TListMode::All:
        break;
    case TListMode::DateRange: {
        const QDate from = TypedDate::DayOf(search.dateFrom);
        const QDate to = TypedDate::DayOf(search.dateTo);
        // One unreadable date refuses the whole search instead of leaving that side open. A first
        // day later than the last is accepted and simply matches no row.
        if (!from.isValid() || !to.isValid())
            return false;
        // rq holds a date or a moment: the last day counts up to its end.
        where = u"a.rq >= :dateFrom and a.rq < :dateAfter"_s;
        st.params.insert(u"dateFrom"_s, from.toString(DateFormat));
        // With 2024-01-31 as the last day the bound is 2024-02-01, so 17:30 on the 31st is found
        // and midnight of the 1st is not.
        st.params.insert(u"dateAfter"_s, to.addDays(1).toString(DateFormat));
        break;
    }
    case TListMode::FieldSearch: {
        // The field is checked before the text, so an unknown field is refused even when the
        // search box is empty.
        const QString expr = fieldExpr(search.field);
        if (expr.isEmpty())
            return false;
        // An empty search box lists every row (a field without a value included).
        if (search.text.isEmpty())
            break;
        where = expr + u" like :text escape '\\'"_s;
        st.params.insert(u"text"_s, LikeContainsPattern(search.text));
        break;
    }
    }
    return true;
}
} // namespace

TSqlStatement DocListStatement(const QString &headerTable, const QString &openCondition, const TListSearch &search)
{
    TSqlStatement st;
    QString where;
    if (!listCondition(search, ListFieldExpr, st, where))
        return st;
    // The two parts are joined without brackets. That holds while both consist of "and" terms; a
    // condition with "or" has to bring its own brackets.
    if (!openCondition.isEmpty())
        where = where.isEmpty() ? openCondition : where + u" and "_s + openCondition;

    // Left joins keep a document whose handler or supplier has no matching row; its name or mc is
    // then null.
    st.sql = u"select a.jhbh, a.rq, a.zt, a.zf, a.yqdh, b.name, e.mc from "_s + headerTable
             + u" a left join Wwl_yuangong b on b.ygid = a.ygid"
               " left join Wwl_gys_main e on e.bm = a.gy_bh"_s;
    if (!where.isEmpty())
        st.sql += u" where "_s + where;
    // The find dialog loads the first row after a search, so this order decides which document
    // that is.
    st.sql += u" order by a.jhbh desc"_s;
    st.valid = true;
    return st;
}

TSqlStatement HeaderListStatement(const QString &headerTable, const QStringList &fields, const TListSearch &search,
                                  const QString &key)
{
    TSqlStatement st;
    QStringList shown = fields;
    // Each missing column goes to the front: jhbh, bm_name with key jhbh becomes zf, zt, rq, jhbh,
    // bm_name. Ignoring case keeps a column from being selected twice.
    for (const QString &f : {key, u"rq"_s, u"zt"_s, u"zf"_s})
        if (!shown.contains(f, Qt::CaseInsensitive))
            shown.prepend(f);
    auto expr = [&shown](const QString &field) {
        for (const QString &f : shown)
            if (f.compare(field, Qt::CaseInsensitive) == 0)
                return u"a."_s + f;
        return QString();
    };
    QString where;
    if (!listCondition(search, expr, st, where))
        return st;
    QStringList select;
    for (const QString &f : shown)
        select << u"a."_s + f;
    st.sql = u"select "_s + select.join(u", "_s) + u" from "_s + headerTable + u" a"_s;
    if (!where.isEmpty())
        st.sql += u" where "_s + where;
    st.sql += u" order by a."_s + key + u" desc"_s;
    st.valid = true;
    return st;
}

TSqlStatement SourceLinesStatement(const QString &headerTable, const QString &lineTable, const QString &headerFlag,
                                   const QString &lineFlag, const QString &docNo)
{
    TSqlStatement st;
    // The inner select narrows to one document's open lines before the lookups are joined, and
    // passes the line's id on as LineId for the final order. The lookups are left joins, so a line
    // with an unknown currency or tax code still appears.
    st.sql = u"select a.jhbh, a.bm, b.mcxh, b.gg, b.dw, a.jj, a.jj2, a.jj3, a.rq, c.mc, a.gy_bh,"
             " a.bbid, e.bbcnname, e.bbru, a.sbid, f.sbmc, f.sblv, a.DinJin, a.fkid, g.fkbz,"
             " a.shid, h.shbz, a.JHSHL, a.shl, a.zk, a.DNo, a.RowVer"
             " from (select t.jhbh, t.rq, t.gy_bh, t.bbid, t.sbid, t.fkid, t.shid, t.DinJin, t.RowVer,"
             " s.id as LineId, s.DNo, s.bm, s.jj, s.jj2, s.jj3, s.JHSHL, s.shl, s.zk"
             " from "_s
             + headerTable + u" t join "_s + lineTable
             + u" s on s.jhbh = t.jhbh where t.zf = 'N' and t."_s + headerFlag + u" = 'F' and s."_s + lineFlag
             + u" = '0' and t.jhbh = :docNo) a"
               " left join Wwl_main b on b.bm = a.bm"
               " left join Wwl_gys_main c on c.bm = a.gy_bh"
               " left join wabibiehehuilv e on e.bbid = a.bbid"
               " left join waShuiBie f on f.sbid = a.sbid"
               " left join wahuokuanfk g on g.fkid = a.fkid"
               " left join wasonghuo h on h.shid = a.shid"
               " order by a.LineId"_s;
    st.params.insert(u"docNo"_s, docNo);
    st.valid = true;
    return st;
}

QString OpenQuantityText(const QString &shl, const QString &jhshl)
{
    if (jhshl.isEmpty())
        return shl;
    // Fifteen digits hide binary rounding: 0.3 less 0.1 gives "0.2", not 0.19999999999999998.
    const double open = TypedNumber::OfStored(shl) - TypedNumber::OfStored(jhshl);
    return QString::number(open, 'g', 15);
}
