// Providers and statements of the consumables requisition, receipt and issue
// (8020-8022) and of their detail reports (802001, 802101, 802201). The
// documents are written by the server method YHPDanJu (methods_consumables.cpp),
// so every provider here only reads.
#include "providertables.h"

namespace ProviderTables {

namespace {

constexpr ProviderRow kProviders[] = {
    {"DPYHPSQM", "", "", ReadOnly, 8020, ""},
    {"DPYHPRuKuM", "", "", ReadOnly, 8021, ""},
    {"DPYHPChuKuM", "", "", ReadOnly, 8022, ""},
    {"DPYHPSQView", "", "", ReadOnly, 802001, ""},
    {"DPYHPRuKuView", "", "", ReadOnly, 802101, ""},
    {"DPYHPChuKuView", "", "", ReadOnly, 802201, ""},
};

// The statements of one document kind: the document, its lines, and the browse
// and find lists (newest number first).
#define YHP_DOC_STATEMENTS(P, F, M, D, LIST)                                                                      \
    {P, "Doc", F, TNeed::View, "select * from " M " where Mno = :no"},                                            \
    {P, "Empty", F, TNeed::View, "select * from " M " where 1 = 0"},                                              \
    {P, "Lines", F, TNeed::View,                                                                                  \
     "select Mno, DBM, DMC, DGG, DDW, DNU, DJJ, DJE, DYT, DBZ, coalesce(DNU, 0) * coalesce(DJJ, 0) as DJEjs "  \
     "from " D " where Mno = :no order by id"},          \
    {P, "Browse", F, TNeed::View, "select " LIST " from " M " order by Mno desc limit 30"},                      \
    {P, "Audited", F, TNeed::View, "select " LIST " from " M " where zt = 'Y' order by Mno desc"},               \
    {P, "Unaudited", F, TNeed::View,                                                                              \
     "select " LIST " from " M " where zt = 'N' and coalesce(zf, '') <> 'Y' order by Mno desc"},                 \
    {P, "Void", F, TNeed::View, "select " LIST " from " M " where zf = 'Y' order by Mno desc"},                  \
    {P, "Dates", F, TNeed::View, "select " LIST " from " M " where Mdate >= :d1 and Mdate < :d2 order by Mno desc"}, \
    {P, "Field", F, TNeed::View, "select " LIST " from " M " where {col} like :t escape '\\' order by Mno desc",   \
     "col:" LIST}

#define YHP_SQ_LIST "Mno,Mdate,Mbum,Mjbr,yqdh,Mshr"
#define YHP_RC_LIST "Mno,Mdate,Mbum,Mjbr,yqdh,Mck"

// The detail reports: one row per line with its header, goods and names.
// {void} leaves void documents in ("all") or out ("live"); the choice list is
// comma-separated, so the void test is written without a comma.
#define YHP_VOID_CHOICE "void:all=1=1,live=(t.zf is null or t.zf<>'Y')"
#define YHP_ZT_TEXT "case when a.zt='Y' then '已审核' else '未审核' end as ztText"
#define YHP_GOODS "b.bm2,b.mcxh,b.gg,b.dw,b.ck,b.leibie,b.lb,b.tidai,b.shchgsh,b.user_name_bh,b.dtime,b.bz"

#define YHP_SQ_DETAIL(PARTY)                                                                                      \
    "select a.Mno,a.zt," YHP_ZT_TEXT ",a.zf,a.Mdate,a.yqdh,a.Mbz,a.Mshr,a.JianDanRQ,c.bm as bumName,d.name as MzdrName,"           \
    "e.name as jbrName,a.DBM,a.DNU,a.DJJ,a.DJE,a.DBZ," YHP_GOODS                                                  \
    " from (select t.*,s.DBM,s.DNU,s.DJJ,s.DJE,s.DYT,s.DBZ,s.id as lineId from waYiHaoPinSQM t"                   \
    " join waYiHaoPinSQD s on t.Mno=s.Mno where {void} and t.Mdate>=:d1 and t.Mdate<:d2" PARTY ") a"              \
    " left join Wwl_main b on b.bm=a.DBM left join wwl_bm c on " YHP_BMID_JOIN                                    \
    " left join Wwl_user d on d.bm=a.Mzdrid left join Wwl_yuangong e on e.ygid=a.Mjbrid"                         \
    " order by a.Mno desc, a.lineId"

// Department ids are numbers in wwl_bm and texts on the headers.
#define YHP_BMID_JOIN "cast(c.bmid as text)=a.Mbumid"

#define YHP_RC_DETAIL(M, D, NAME, TYPE, PARTYJOIN)                                                                \
    "select a.Mno,a.zt," YHP_ZT_TEXT ",a.zf,a.Mdate,a.yqdh,a.Mbz,a.JianDanRQ," NAME " as bumName,d.name as MzdrName,"              \
    "e.name as jbrName,f.ck as Topck,a.DBM,a.DNU,a.DJJ,a.DJE,a.DBZ," YHP_GOODS                                    \
    " from (select t.*,s.DBM,s.DNU,s.DJJ,s.DJE,s.DYT,s.DBZ,s.id as lineId from " M " t join " D " s"              \
    " on t.Mno=s.Mno where {void} and t.Mdate>=:d1 and t.Mdate<:d2 and t." TYPE "='T') a"                        \
    " left join Wwl_main b on b.bm=a.DBM " PARTYJOIN                                                              \
    " left join Wwl_user d on d.bm=a.Mzdrid left join Wwl_ck f on f.ckid=a.Mckid"                                \
    " left join Wwl_yuangong e on e.ygid=a.Mjbrid order by a.Mno desc, a.lineId"

#define YHP_SUPPLIER "left join Wwl_gys_main c on c.bm=a.Mbumid"
#define YHP_DEPARTMENT "left join wwl_bm c on " YHP_BMID_JOIN

constexpr StatementRow kStatements[] = {
    YHP_DOC_STATEMENTS("DPYHPSQM", 8020, "waYiHaoPinSQM", "waYiHaoPinSQD", YHP_SQ_LIST),
    YHP_DOC_STATEMENTS("DPYHPRuKuM", 8021, "waYiHaoPinRuKuM", "waYiHaoPinRuKuD", YHP_RC_LIST),
    YHP_DOC_STATEMENTS("DPYHPChuKuM", 8022, "waYiHaoPinChuKuM", "waYiHaoPinChuKuD", YHP_RC_LIST),

    {"DPYHPSQView", "Detail", 802001, TNeed::View, YHP_SQ_DETAIL(""), YHP_VOID_CHOICE},
    {"DPYHPSQView", "DetailParty", 802001, TNeed::View, YHP_SQ_DETAIL(" and t.Mbumid=:party"), YHP_VOID_CHOICE},
    // a department name typed by hand: every department of that name
    {"DPYHPSQView", "DetailPartyName", 802001, TNeed::View,
     YHP_SQ_DETAIL(" and t.Mbumid in (select cast(bmid as text) from wwl_bm where bm=:partyName)"), YHP_VOID_CHOICE},
    {"DPYHPRuKuView", "Type1", 802101, TNeed::View,
     YHP_RC_DETAIL("waYiHaoPinRuKuM", "waYiHaoPinRuKuD", "c.mc", "DJType1", YHP_SUPPLIER), YHP_VOID_CHOICE},
    {"DPYHPRuKuView", "Type2", 802101, TNeed::View,
     YHP_RC_DETAIL("waYiHaoPinRuKuM", "waYiHaoPinRuKuD", "c.bm", "DJType2", YHP_DEPARTMENT), YHP_VOID_CHOICE},
    {"DPYHPRuKuView", "Type3", 802101, TNeed::View,
     YHP_RC_DETAIL("waYiHaoPinRuKuM", "waYiHaoPinRuKuD", "c.bm", "DJType3", YHP_DEPARTMENT), YHP_VOID_CHOICE},
    {"DPYHPChuKuView", "Type1", 802201, TNeed::View,
     YHP_RC_DETAIL("waYiHaoPinChuKuM", "waYiHaoPinChuKuD", "c.bm", "DJType1", YHP_DEPARTMENT), YHP_VOID_CHOICE},
    {"DPYHPChuKuView", "Type2", 802201, TNeed::View,
     YHP_RC_DETAIL("waYiHaoPinChuKuM", "waYiHaoPinChuKuD", "c.mc", "DJType2", YHP_SUPPLIER), YHP_VOID_CHOICE},
    {"DPYHPChuKuView", "Type3", 802201, TNeed::View,
     YHP_RC_DETAIL("waYiHaoPinChuKuM", "waYiHaoPinChuKuD", "c.bm", "DJType3", YHP_DEPARTMENT), YHP_VOID_CHOICE},
};

} // namespace

std::span<const ProviderRow> Consumables() { return kProviders; }
std::span<const StatementRow> ConsumablesStatements() { return kStatements; }

} // namespace ProviderTables
