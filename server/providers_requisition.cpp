// Providers and statements of the purchase requisition (4001), its reports,
// and the department summaries of lendings, return-ins and scrap (7102, 7151).
#include "providertables.h"

namespace ProviderTables {

namespace {

constexpr ProviderRow kProviders[] = {
    // the requisition window: read here, written by the method QingGouDan
    {"DP_QGD_TOP", "", "", ReadOnly, 4001, ""},
    {"DP_QGD_Main", "", "", ReadOnly, 4001, ""},
    {"DP_QGD_find", "", "", ReadOnly, 4001, ""},
    // requisition and purchase-order reports, supplier reconciliation: read only
    {"DPQGDMS", "", "", ReadOnly, 400101, ""},
    {"DPQGDTJ", "", "", ReadOnly, 400102, ""},
    {"DPCGDMS", "", "", ReadOnly, 400201, ""},
    {"DPCGDTJ", "", "", ReadOnly, 400202, ""},
    {"DPCGDWJ", "", "", ReadOnly, 400203, ""},
    {"DPCGDYJ", "", "", ReadOnly, 400204, ""},
    {"DPWQCD", "", "", ReadOnly, 400207, ""},
    {"DPCWDuiZhMS2", "", "", ReadOnly, 6000, ""},
    {"DPCWDuiZhMS1", "", "", ReadOnly, 6000, ""},
    // department summaries: read only
    {"DP_huizongbiao_churu", "", "", ReadOnly, 7102, ""},
    {"DP_hz_cfd", "", "", ReadOnly, 7151, ""},
};

// A department is one code: its name is the department list's, or (for a code
// no longer listed) one of the names the documents carry, so a code stored
// with two names is still one row with its sums once.
#define DEPT_NAME(CODE, STORED) "coalesce((select max(n.bm) from wwl_bm n where n.bmid = " CODE "), max(" STORED "))"

// Lent out against returned in, per department code. The departments are
// those of non-void lend-outs and of return-ins (void or not) dated in the
// period; :d1 is the first day, :d2 the day after the last.
#define SUM_LENT_RETURNED                                                                                          \
    "select z1.bm_bh, z1.bm_name as 部门名称, coalesce(z2.借出数量, 0) as 借出数量, coalesce(z2.aje, 0) as aje, "      \
    "coalesce(z3.还入数量, 0) as 还入数量, coalesce(z3.bje, 0) as bje, "                                              \
    "coalesce(z2.借出数量, 0) - coalesce(z3.还入数量, 0) as 合计数量, coalesce(z2.aje, 0) - coalesce(z3.bje, 0) as hje " \
    "from (select y.bm_bh, " DEPT_NAME("y.bm_bh", "y.bm_name") " as bm_name from ("                                \
    "select bm_bh, bm_name from wwl_jiechu_top where coalesce(zf, '') <> 'Y' and rq >= :d1 and rq < :d2 "         \
    "union select bm_bh, bm_name from wwl_hairu_top where rq >= :d1 and rq < :d2) y group by y.bm_bh) z1 "        \
    "left outer join (select a.bm_bh, sum(coalesce(b.shl, 0)) as 借出数量, sum(coalesce(b.je, 0)) as aje "         \
    "from wwl_jiechu_top a join wwl_jiechu_main b on a.jhbh = b.jhbh where coalesce(a.zf, '') <> 'Y' "            \
    "and a.rq >= :d1 and a.rq < :d2 group by a.bm_bh) z2 on z2.bm_bh = z1.bm_bh "                                 \
    "left outer join (select c.bm_bh, sum(coalesce(d.shl, 0)) as 还入数量, sum(coalesce(d.je, 0)) as bje "         \
    "from wwl_hairu_top c join wwl_hairu_main d on c.jhbh = d.jhbh where coalesce(c.zf, '') <> 'Y' "              \
    "and c.rq >= :d1 and c.rq < :d2 group by c.bm_bh) z3 on z3.bm_bh = z1.bm_bh "                                 \
    "order by z1.bm_name, z1.bm_bh"

// Defects and scrap per department code, goods code and line remark: each
// line's quantity is counted in exactly one row.
#define SUM_SCRAP(PARTY)                                                                                           \
    "select " DEPT_NAME("a.bm_bh", "a.bm_name") " as bm_name, b.bm as bm, max(b.mcxh) as mcxh, max(b.gg) as gg, "  \
    "max(b.dw) as dw, b.bz as bz, sum(coalesce(b.shl, 0)) as cfdshl, a.bm_bh as bm_bh "                           \
    "from wwl_cfd_top a join wwl_cfd_main b on a.jhbh = b.jhbh "                                                  \
    "where coalesce(a.zf, '') <> 'Y' and a.rq >= :d1 and a.rq < :d2" PARTY " "                                    \
    "group by a.bm_bh, b.bm, b.bz order by 1, 2, 6"

// The detail lists: the view's lines of the period, with what is still open
// (WX) worked out here, an empty value counting as 0.
#define QGD_DETAIL(PARTY)                                                                                         \
    "select v.*, coalesce(v.sqshl, 0) - coalesce(v.PO_SHL, 0) as WX from WQGDMS v "                               \
    "where v.Q_Ri >= :d1 and v.Q_Ri < :d2" PARTY " order by v.Q_Ri, v.SQ_NO"
#define CGD_DETAIL(PARTY)                                                                                         \
    "select v.*, coalesce(v.shl, 0) - coalesce(v.Jiao_Shl, 0) as WX from WCGDMS v "                               \
    "where v.C_Ri >= :d1 and v.C_Ri < :d2" PARTY " order by v.C_Ri, v.PO_NO"

// Per supplier: one row per supplier code found on the headers of the period
// (void ones too, so a supplier with only void documents is listed with empty
// sums), its name, and the sums over the lines of the non-void documents of
// the period grouped by the same code, so a name with two codes or a code with
// two names never shows one sum twice.
#define PER_SUPPLIER(TOP, MAIN, KEY, DAY, QTY, PARTY)                                                             \
    "select z1.QGDX, z1.QGDX_BH, z2.hjshl, z2.aje from (select coalesce(QGDX_BH, '') as code, "                   \
    "max(QGDX_BH) as QGDX_BH, max(QGDX) as QGDX from " TOP " where " DAY " >= :d1 and " DAY " < :d2" PARTY        \
    " group by coalesce(QGDX_BH, '')) z1 left join (select coalesce(a.QGDX_BH, '') as code, "                     \
    "sum(coalesce(b." QTY ", 0)) as hjshl, sum(coalesce(b.je, 0)) as aje from " TOP " a join " MAIN " b on "      \
    "a." KEY " = b." KEY " where coalesce(a.zf, '') <> 'Y' and a." DAY " >= :d1 and a." DAY " < :d2"              \
    " group by coalesce(a.QGDX_BH, '')) z2 on z2.code = z1.code order by z1.QGDX, z1.QGDX_BH"
#define QGD_PARTY " and QGDX = :partyName"

// Purchase-order lines of non-void orders by the line's required delivery date.
#define CGD_DELIVERY(COND, PARTY)                                                                                 \
    "select a.QGDX, b.Yao_Ri, a.PO_NO, b.bm, b.mcxh, b.gg, b.dw, coalesce(b.shl, 0) as shl, "                     \
    "coalesce(b.Jiao_SHL, 0) as Jiao_SHL, b.jj, b.zk, b.je, coalesce(b.shl, 0) - coalesce(b.Jiao_SHL, 0) as WX, " \
    "a.C_Ri, b.jh_NO, a.ZRDH, a.JBR, b.bz from P_CGD_Top a join P_CGD_Main b on a.PO_NO = b.PO_NO "               \
    "where coalesce(a.zf, '') <> 'Y' and b.Yao_Ri >= :d1 and b.Yao_Ri < :d2 and " COND PARTY                      \
    " order by b.Yao_Ri, a.PO_NO, b.id"
#define CGD_UNDELIVERED "coalesce(b.shl, 0) - coalesce(b.Jiao_SHL, 0) > 0"
#define CGD_DELIVERED "coalesce(b.Jiao_SHL, 0) > 0"

// Requisition lines of the period beside the orders that took them (per order
// and required delivery date) and the receipts of those orders (per receipt).
#define QGD_CGD_JHD                                                                                               \
    "select z1.SQ_NO, z1.Q_Ri, z1.Top_Y_Ri, z1.jbr as qjbr, z1.bm, z1.mcxh, z1.gg, z1.dw, z1.sqshl_y, z1.HXL, "    \
    "z1.SQSHL, z2.PO_NO, z2.POSHL, z2.C_Ri, z2.Yao_Ri, z2.QGDX, z2.jbr as pjbr, z3.JOSHL, z3.jhbh, z3.rq, "       \
    "z3.jbr as jjbr, coalesce(z1.SQSHL, 0) - coalesce(z2.POSHL, 0) as CYSHL, "                                    \
    "coalesce(z2.POSHL, 0) - coalesce(z3.JOSHL, 0) as Jwx from (select a.SQ_NO, a.Q_Ri, a.Top_Y_Ri, a.JBR as jbr, " \
    "b.BM as bm, b.MCXH as mcxh, b.GG as gg, b.DW as dw, b.sqshl as SQSHL, b.sqshl_y, b.HXL, b.id as lineId "     \
    "from P_QGD_TOP a join P_QGD_Main b on a.SQ_NO = b.SQ_NO where coalesce(a.zf, '') <> 'Y' "                    \
    "and a.Q_Ri >= :d1 and a.Q_Ri < :d2) z1 left join (select a.PO_NO, a.ZRDH, a.C_Ri, a.QGDX, a.JBR as jbr, "    \
    "b.Yao_Ri, b.BM as bm, sum(coalesce(b.shl, 0)) as POSHL from P_CGD_Top a join P_CGD_Main b "                  \
    "on a.PO_NO = b.PO_NO where coalesce(a.zf, '') <> 'Y' group by a.ZRDH, b.BM, a.PO_NO, a.C_Ri, b.Yao_Ri, "     \
    "a.QGDX, a.JBR) z2 on z1.SQ_NO = z2.ZRDH and z1.bm = z2.bm left join (select a.jhbh, a.ZRDH as zrdh, a.rq, "  \
    "a.jbr, b.bm, sum(coalesce(b.shl, 0)) as JOSHL from Wwl_jhd_top a join Wwl_jhd_main b on a.jhbh = b.jhbh "    \
    "where coalesce(a.zf, '') <> 'Y' group by a.ZRDH, b.bm, a.jhbh, a.rq, a.jbr) z3 on z2.PO_NO = z3.zrdh "       \
    "and z1.bm = z3.bm order by z1.Q_Ri, z1.SQ_NO, z1.lineId, z2.PO_NO, z3.jhbh"

// The reconciliation's supplier list: each supplier with an audited, non-void
// receipt in the period, once per distinct trade terms of its orders.
#define DZ_SUPPLIERS(PARTY)                                                                                       \
    "select a1.gy_bh, a2.JiaoYiFangS, a3.mc, a3.adde, a3.quhao, a3.dh1, a3.fax1, a3.lx from (select distinct "    \
    "gy_bh from Wwl_jhd_top where coalesce(zf, '') <> 'Y' and zt = 'Y' and rq >= :d1 and rq < :d2" PARTY ") a1 "  \
    "left join (select distinct QGDX_BH, JiaoYiFangS from P_CGD_TOP) a2 on a1.gy_bh = a2.QGDX_BH "                \
    "left join Wwl_gys_main a3 on a1.gy_bh = a3.bm order by a1.gy_bh, a2.JiaoYiFangS"

// The statement of one supplier: every line of its non-void receipts of the
// period, each beside the order lines of the same goods on the order it names
// as its source (summed per order and goods), so each receipt line is listed
// once and the footers count it once.
#define DZ_STATEMENT                                                                                              \
    "select b1.gy_bh, b1.ZRDH, b1.jhbh, b1.rq, b2.bm, b2.mcxh, b2.gg, b2.dw, b2.shl, b2.jj, b2.je, b1.JBR, b2.bz, " \
    "z3.QGDX_BH, z3.PO_NO, z3.ashl, z3.ajj, z3.zk, z3.aje, z3.C_Ri, z3.HKPONO from Wwl_jhd_top b1 "               \
    "join Wwl_jhd_main b2 on b1.jhbh = b2.jhbh left join (select t.QGDX_BH, t.PO_NO, m.BM as bm, "                \
    "sum(coalesce(m.shl, 0)) as ashl, max(m.jj) as ajj, max(m.zk) as zk, sum(coalesce(m.je, 0)) as aje, "         \
    "max(t.C_Ri) as C_Ri, max(t.HKPONO) as HKPONO from P_CGD_TOP t join P_CGD_Main m on t.PO_NO = m.PO_NO "       \
    "where coalesce(t.zf, '') <> 'Y' group by t.QGDX_BH, t.PO_NO, m.BM) z3 on z3.QGDX_BH = b1.gy_bh "             \
    "and z3.PO_NO = b1.ZRDH and z3.bm = b2.bm where b1.gy_bh = :code and coalesce(b1.zf, '') <> 'Y' "             \
    "and b1.rq >= :d1 and b1.rq < :d2 order by b1.rq, b1.jhbh, b2.id"

#define QGD_TOP "select * from P_QGD_TOP"

constexpr StatementRow kStatements[] = {
    // the requisition window and its find dialog (newest number first)
    {"DP_QGD_TOP", "All", 4001, TNeed::View, QGD_TOP " order by SQ_NO desc"},
    {"DP_QGD_TOP", "Doc", 4001, TNeed::View, QGD_TOP " where SQ_NO = :no"},
    {"DP_QGD_TOP", "Empty", 4001, TNeed::View, QGD_TOP " where 1 = 0"},
    {"DP_QGD_TOP", "Audited", 4001, TNeed::View, QGD_TOP " where zt = 'Y' order by SQ_NO desc"},
    {"DP_QGD_TOP", "Unaudited", 4001, TNeed::View,
     QGD_TOP " where zt = 'N' and coalesce(zf, '') <> 'Y' order by SQ_NO desc"},
    {"DP_QGD_TOP", "Void", 4001, TNeed::View, QGD_TOP " where zf = 'Y' order by SQ_NO desc"},
    {"DP_QGD_TOP", "Settled", 4001, TNeed::View, QGD_TOP " where Falt = 'T' order by SQ_NO desc"},
    {"DP_QGD_TOP", "Dates", 4001, TNeed::View, QGD_TOP " where Q_Ri >= :d1 and Q_Ri < :d2 order by SQ_NO desc"},
    {"DP_QGD_TOP", "Field", 4001, TNeed::View, QGD_TOP " where {col} like :t escape '\\' order by SQ_NO desc",
     "col:SQ_NO,Q_Ri,QGDX,JBR,QGBM"},
    {"DP_QGD_Main", "Lines", 4001, TNeed::View, "select * from P_QGD_Main where SQ_NO = :no order by id"},
    {"DP_QGD_find", "Currency", 4001, TNeed::View, "select bbcnname, bbru from wabibiehehuilv where bbid = :id"},
    {"DP_QGD_find", "Tax", 4001, TNeed::View, "select sbmc, sblv from waShuiBie where sbid = :id"},
    {"DP_QGD_find", "Employee", 4001, TNeed::View, "select name from Wwl_yuangong where ygid = :id"},
    {"DP_QGD_find", "Department", 4001, TNeed::View, "select bm from Wwl_bm where bmid = :id"},
    {"DP_QGD_find", "Supplier", 4001, TNeed::View, "select mc from Wwl_gys_main where bm = :code"},

    {"DPQGDMS", "Summary", 400101, TNeed::View, QGD_DETAIL("")},
    {"DPQGDMS", "SummaryParty", 400101, TNeed::View, QGD_DETAIL(" and v.QGDX = :partyName")},
    {"DPCGDMS", "Summary", 400201, TNeed::View, CGD_DETAIL("")},
    {"DPCGDMS", "SummaryParty", 400201, TNeed::View, CGD_DETAIL(" and v.QGDX = :partyName")},
    {"DPQGDTJ", "Summary", 400102, TNeed::View, PER_SUPPLIER("P_QGD_TOP", "P_QGD_Main", "SQ_NO", "Q_Ri", "sqshl", "")},
    {"DPQGDTJ", "SummaryParty", 400102, TNeed::View,
     PER_SUPPLIER("P_QGD_TOP", "P_QGD_Main", "SQ_NO", "Q_Ri", "sqshl", QGD_PARTY)},
    {"DPCGDTJ", "Summary", 400202, TNeed::View, PER_SUPPLIER("P_CGD_Top", "P_CGD_Main", "PO_NO", "C_Ri", "shl", "")},
    {"DPCGDTJ", "SummaryParty", 400202, TNeed::View,
     PER_SUPPLIER("P_CGD_Top", "P_CGD_Main", "PO_NO", "C_Ri", "shl", QGD_PARTY)},
    {"DPCGDWJ", "Summary", 400203, TNeed::View, CGD_DELIVERY(CGD_UNDELIVERED, "")},
    {"DPCGDWJ", "SummaryParty", 400203, TNeed::View, CGD_DELIVERY(CGD_UNDELIVERED, " and a.QGDX = :partyName")},
    {"DPCGDYJ", "Summary", 400204, TNeed::View, CGD_DELIVERY(CGD_DELIVERED, "")},
    {"DPCGDYJ", "SummaryParty", 400204, TNeed::View, CGD_DELIVERY(CGD_DELIVERED, " and a.QGDX = :partyName")},
    {"DPWQCD", "Summary", 400207, TNeed::View, QGD_CGD_JHD},
    {"DPCWDuiZhMS2", "Summary", 6000, TNeed::View, DZ_SUPPLIERS("")},
    {"DPCWDuiZhMS2", "SummaryCode", 6000, TNeed::View, DZ_SUPPLIERS(" and gy_bh = :code")},
    // a name typed by hand: every supplier of that name
    {"DPCWDuiZhMS2", "SummaryName", 6000, TNeed::View,
     DZ_SUPPLIERS(" and gy_bh in (select bm from Wwl_gys_main where mc = :partyName)")},
    {"DPCWDuiZhMS1", "Statement", 6000, TNeed::View, DZ_STATEMENT},

    {"DP_huizongbiao_churu", "Summary", 7102, TNeed::View, SUM_LENT_RETURNED},
    {"DP_hz_cfd", "Summary", 7151, TNeed::View, SUM_SCRAP("")},
    // a department by the name the user picked or typed (exactly, blanks included)
    {"DP_hz_cfd", "SummaryParty", 7151, TNeed::View,
     SUM_SCRAP(" and (a.bm_name = :partyName or a.bm_bh in (select p.bmid from wwl_bm p where p.bm = :partyName))")},
};

#undef QGD_TOP
#undef QGD_DETAIL
#undef CGD_DETAIL
#undef PER_SUPPLIER
#undef QGD_PARTY
#undef CGD_DELIVERY
#undef CGD_UNDELIVERED
#undef CGD_DELIVERED
#undef QGD_CGD_JHD
#undef DZ_SUPPLIERS
#undef DZ_STATEMENT
#undef DEPT_NAME
#undef SUM_LENT_RETURNED
#undef SUM_SCRAP

} // namespace

std::span<const ProviderRow> Requisition() { return kProviders; }
std::span<const StatementRow> RequisitionStatements() { return kStatements; }

} // namespace ProviderTables
