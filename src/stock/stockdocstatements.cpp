/*
 * Builds the select texts that the stock document windows run. Table, key and column names come
 * from a kind's descriptor and go as a TDocSelect to the DocSql builder; nothing is executed or
 * remembered here, and the caller binds the values. Local helpers supply the columns that differ
 * by shape.
 */
#include "stock/stockdocstatements.h"

#include "purchasing/docstatements.h"

using namespace Qt::StringLiterals;

namespace {

QString L(const char *s)
{
    return QString::fromLatin1(s);
}

// The columns a shape's lines calculate on screen, read empty.
QString computedLineFields(const TStockDocConsts &kind)
{
    // The null columns give the line data set fields to hold the calculated values; the window
    // tests HasField before it writes an amount.
    if (kind.IsRegister())
        return u",null as jejs,null as jejs2,null as jejs3"_s;
    if (kind.IsNote())
        return u",null as jejs,null as Jshljs"_s;
    return {};
}

// What the browse list shows of each shape.
QString browseFields(const TStockDocConsts &kind)
{
    if (kind.IsRegister())
        return u"jhbh,rq,zt,zf,yqdh,bm_name,ck,jbr"_s;
    if (kind.IsNote())
        return u"jhbh,rq,zt,zf,yqdh,gy_name,ck,jbr"_s;
    if (kind.IsStocktake())
        return u"pddh,rq,zt,zf,pdr"_s;
    // Reached by the adjustments, the shape left over after the three tests above.
    return u"jhbh,rq,zt,zf,zdr,pdr"_s;
}

} // namespace

namespace StockDocSql {

QString Header(const TStockDocConsts &kind, bool newest)
{
    const TDocSelect s{u"a.*"_s, L(kind.MasterTable), "a", {}};
    return newest ? DocSql::Newest(s, kind.KeyText()) : DocSql::ByNumber(s, kind.KeyText());
}

QString Lines(const TStockDocConsts &kind)
{
    const QString fields = kind.KeyText() + u",DNo,"_s + StockDocs::LineFields(kind.Shape).join(u',')
                           + computedLineFields(kind) + u",null as DNoJs"_s;
    const TDocSelect s{fields, L(kind.DetailTable), "t", {}};
    // The id settles the order of lines that share a DNo, so repeated reads list them alike.
    return DocSql::ByNumber(s, kind.KeyText()) + u" order by t.DNo, t.id"_s;
}

QString BrowseList(const TStockDocConsts &kind)
{
    const TDocSelect s{browseFields(kind), L(kind.MasterTable), "a", {}};
    return DocSql::Select(s) + u" order by a."_s + kind.KeyText() + u" DESC limit 30"_s;
}

QString State(const TStockDocConsts &kind)
{
    const TDocSelect s{u"a.zt,a.zf"_s, L(kind.MasterTable), "a", {}};
    return DocSql::ByNumber(s, kind.KeyText());
}

QString WarehouseName()
{
    return u"Select ck from Wwl_ck where ckid=:id"_s;
}

QString Warehouses()
{
    return u"select ck from wwl_ck order by ckid"_s;
}

QString Categories()
{
    return u"select leibie from wwl_leibie where ck = :ck order by leibie"_s;
}

} // namespace StockDocSql
