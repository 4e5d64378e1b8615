/*
 * Assembles the SELECT texts of the document windows from constant field lists, join tables and a
 * kind's descriptor. DocSql holds the general builders: Select() writes fields, table and joins,
 * and ByNumber() and Newest() append their ending to it. PurchaseDocSql fills a TDocSelect for the
 * header, lines or browse list and passes it to them. Nothing is run here; the caller binds the
 * named values and opens the text.
 */
#include "purchasing/docstatements.h"

using namespace Qt::StringLiterals;

namespace {

QString L(const char *s)
{
    return QString::fromLatin1(s);
}

// The names a purchase-chain header shows beside its ids.
constexpr TDocJoin HeaderJoins[] = {
    {"Wwl_yuangong", "b", "b.ygid=a.ygid"},     {"Wwl_user", "c", "c.bm=a.user_name_bh"},
    {"Wwl_gys_main", "e", "e.bm=a.gy_bh"},      {"wabibiehehuilv", "f", "f.bbid=a.bbid"},
    {"waShuiBie", "g", "g.sbid=a.sbid"},        {"wahuokuanfk", "h", "h.fkid=a.fkid"},
    {"wasonghuo", "i", "i.shid=a.shid"},
};
// The prefixes b to i are the aliases set in HeaderJoins, and a is the one Header() gives the
// document table, so an alias must be changed in all these places together.
constexpr const char *HeaderFields =
    "a.*,b.name as JbrName,c.name as ZdrName,e.mc as GysName,f.bbcnname,f.bbru,g.sbmc,g.sblv,h.fkbz,i.shbz";

// A line's goods.
constexpr TDocJoin LineJoins[] = {{"Wwl_main", "s", "s.bm=t.bm"}};
// The stored line fields with the goods' names; jejs.. and DNoJs are calculated
// by the window, so they are read empty.
constexpr const char *LineFields =
    "t.jhbh,t.bm,s.mcxh,s.gg,s.dw,t.shl,t.zk,t.jj,t.jj2,t.jj3,t.je,t.je2,t.je3,t.bz,t.lldshl,t.lldNo as lldNO,"
    "t.LDNo,null as jejs,null as jejs2,null as jejs3,t.DNo,null as DNoJs";
// What the lines of a kind that others take from also show.
constexpr const char *TrackedLineFields = ",t.JHSHL,t.JONO,t.JHDateTime";

// These aliases are independent of HeaderJoins; ListFields may use only a, b and e.
constexpr TDocJoin ListJoins[] = {{"Wwl_yuangong", "b", "b.ygid=a.ygid"}, {"Wwl_gys_main", "e", "e.bm=a.gy_bh"}};
constexpr const char *ListFields = "a.jhbh,a.rq,a.zt,a.zf,a.yqdh,b.name,e.mc";

} // namespace

namespace DocSql {

QString Select(const TDocSelect &s)
{
    QString sql = u"Select "_s + s.fields + u" from "_s + s.table + u' ' + L(s.alias);
    // Left joins keep the document's row when an id matches nothing; the joined names then come
    // back null instead of the document disappearing.
    for (const TDocJoin &j : s.joins)
        sql += u" left join "_s + L(j.table) + u' ' + L(j.alias) + u" on "_s + L(j.on);
    return sql;
}

QString ByNumber(const TDocSelect &s, const QString &key)
{
    return Select(s) + u" where "_s + L(s.alias) + u'.' + key + u" = :no"_s;
}

QString Newest(const TDocSelect &s, const QString &key)
{
    // Newest means the greatest key in the database's sort order, not the latest date.
    return Select(s) + u" order by "_s + L(s.alias) + u'.' + key + u" DESC limit 1"_s;
}

QString HandlerName()
{
    return u"Select name from Wwl_yuangong where ygid=:id"_s;
}

QString TaxOf()
{
    return u"Select sbmc,sblv from waShuiBie where sbid=:id"_s;
}

QString CurrencyOf()
{
    return u"Select bbcnname,bbru from wabibiehehuilv where bbid=:id"_s;
}

} // namespace DocSql

namespace PurchaseDocSql {

QString Header(const TDocKindConsts &kind, bool newest)
{
    // The select only refers to the join array and does not copy it; that is sound because the
    // array is a namespace constant that outlives each call.
    const TDocSelect s{L(HeaderFields), L(kind.MasterTable()), "a", HeaderJoins};
    const QString key = L(kind.KeyField());
    return newest ? DocSql::Newest(s, key) : DocSql::ByNumber(s, key);
}

QString Lines(const TDocKindConsts &kind)
{
    QString fields = L(LineFields);
    // The tracked list starts with its own comma, so it can be appended as it stands.
    if (kind.LinesTracked())
        fields += L(TrackedLineFields);
    const TDocSelect s{fields, L(kind.DetailTable()), "t", LineJoins};
    // ByNumber() ends with the condition, so the sort can follow directly: "... where t.jhbh = :no
    // order by t.id" for a kind whose key is jhbh.
    return DocSql::ByNumber(s, L(kind.KeyField())) + u" order by t.id"_s;
}

QString BrowseList(const TDocKindConsts &kind)
{
    const TDocSelect s{L(ListFields), L(kind.MasterTable()), "a", ListJoins};
    return DocSql::Select(s) + u" order by a."_s + L(kind.KeyField()) + u" DESC"_s;
}

QString SupplierTerms()
{
    return u"Select fkbz,fkid,shid,shbz,sbid,sblv,sbmc from Wwl_gys_main where bm=:bm"_s;
}

} // namespace PurchaseDocSql
