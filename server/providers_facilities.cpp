// Providers and statements of the utilities documents (8005 dormitory, 8006
// factory building), the back-office entry (8002) with its detail report
// (8003), the dormitory utilities report (8007) and the back-office goods list
// (8008). The documents and goods are written by the server methods HDanJu and
// HQHuoPin (methods_facilities.cpp), so every provider here only reads.
#include "providertables.h"

namespace ProviderTables {

namespace {

constexpr ProviderRow kProviders[] = {
    {"DP_SShe_SDian", "", "", ReadOnly, 8005, ""},
    {"DP_ChangFang", "", "", ReadOnly, 8006, ""},
    {"DP_hqlu", "", "", ReadOnly, 8002, ""},
    {"DP_H_Main", "", "", ReadOnly, 8008, ""},
    {"DP_SShe_SuiDian_BB", "", "", ReadOnly, 8007, ""},
    {"DP_view_hqlu", "", "", ReadOnly, 8003, ""},
};

// The statements of one document kind: its header list (every document, or
// those of a state, a period or a searched column), one header, and its lines
// with the window's calculated columns (empty here, computed by the window).
#define H_DOC_STATEMENTS(P, F, M, D, K, DATE, LINES, CALC, FIELDS)                                               \
    {P, "List", F, TNeed::View, "select * from " M " order by " K},                                              \
    {P, "Doc", F, TNeed::View, "select * from " M " where " K " = :no"},                                        \
    {P, "Lines", F, TNeed::View, "select " LINES ", " CALC " from " D " where " K " = :no order by id"},        \
    {P, "Audited", F, TNeed::View, "select * from " M " where zt = 'Y' order by " K},                            \
    {P, "Unaudited", F, TNeed::View, "select * from " M " where zt = 'N' and coalesce(zf, 'N') = 'N' order by " K}, \
    {P, "Void", F, TNeed::View, "select * from " M " where zf = 'Y' order by " K},                               \
    {P, "Dates", F, TNeed::View, "select * from " M " where " DATE " >= :d1 and " DATE " < :d2 order by " K},   \
    {P, "Field", F, TNeed::View,                                                                                  \
     "select * from " M " where cast({col} as text) like :t escape '\\' order by " K " limit 300", "col:" FIELDS}

#define H_DORM_LINES                                                                                              \
    "id, H_NO, F_Hao, Renshu, bd_sf, sj_sf, bd_df, sj_df, qtfy, Falt, wxf, bz, ChaoChu_D_JE_S, ChaoChu_S_JE_S, "  \
    "chayi_df, chayi_sf"
#define H_DORM_CALC                                                                                               \
    "cast(null as real) as chayi_sf_js, cast(null as real) as ChaoChu_S_JE, cast(null as real) as chayi_df_js, "  \
    "cast(null as real) as ChaoChu_D_JE"
#define H_FACTORY_LINES                                                                                           \
    "id, H_NO, F_Hao, Dian, bd_df, sj_df, Shui, bd_sf, sj_sf, wxf, qtfy, bz, chayi_df, chayi_sf, Dian_Je_X, "     \
    "Shui_Je_X"
#define H_FACTORY_CALC                                                                                            \
    "cast(null as real) as chayi_df_js, cast(null as real) as Dian_Je, cast(null as real) as chayi_sf_js, "      \
    "cast(null as real) as Shui_Je"
#define H_ENTRY_LINES "id, jhbh, bm, mcxh, gg, dw, shl, jj, je, jhd_name, YongTu, bz"
#define H_ENTRY_CALC "cast(null as real) as jejs"

#define H_GOODS_FIELDS "BM,mcxh,gg,dw,SHL,ZuBie,ck,bz"

constexpr StatementRow kStatements[] = {
    H_DOC_STATEMENTS("DP_SShe_SDian", 8005, "H_SShe_SDian_Top", "H_SShe_SDian_Main", "H_NO", "RQ", H_DORM_LINES,
                     H_DORM_CALC, "H_NO,RQ,JBR"),
    H_DOC_STATEMENTS("DP_ChangFang", 8006, "H_ChangFang_DSH_GL_Top", "H_ChangFang_DSH_GL_Main", "H_NO", "RQ",
                     H_FACTORY_LINES, H_FACTORY_CALC, "H_NO,RQ,JBR"),
    H_DOC_STATEMENTS("DP_hqlu", 8002, "H_hqlu_top", "H_hqlu_main", "jhbh", "rq", H_ENTRY_LINES, H_ENTRY_CALC,
                     "jhbh,rq,QGBM,gy_name,jbr,yqdh,ck"),

    // the goods list, and the same list as the back-office entry's line picker
    {"DP_H_Main", "List", 8008, TNeed::View, "select * from H_Main order by BM"},
    {"DP_H_Main", "Field", 8008, TNeed::View,
     "select * from H_Main where cast({col} as text) like :t escape '\\' order by BM", "col:" H_GOODS_FIELDS},
    {"DP_H_Main", "Codes", 8008, TNeed::View, "select BM from H_Main where BM like 'HQ%'"},
    {"DP_H_Main", "PickList", 8002, TNeed::View, "select * from H_Main order by BM"},
    {"DP_H_Main", "PickField", 8002, TNeed::View,
     "select * from H_Main where cast({col} as text) like :t escape '\\' order by BM", "col:" H_GOODS_FIELDS},

    // the reports: a period includes its whole last day (:d2 is the day after)
    {"DP_SShe_SuiDian_BB", "Report", 8007, TNeed::View,
     "select * from H_SShe_SDian_View where RQ >= :d1 and RQ < :d2 order by H_NO, F_Hao"},
    {"DP_SShe_SuiDian_BB", "ReportDong", 8007, TNeed::View,
     "select * from H_SShe_SDian_View where RQ >= :d1 and RQ < :d2 and Dong = :dong order by H_NO, F_Hao"},
    {"DP_view_hqlu", "Report", 8003, TNeed::View,
     "select * from H_view_hqlu where rq >= :d1 and rq < :d2 order by jhbh, bm"},
    {"DP_view_hqlu", "ReportParty", 8003, TNeed::View,
     "select * from H_view_hqlu where rq >= :d1 and rq < :d2 and gy_bh = :party order by jhbh, bm"},
    {"DP_view_hqlu", "ReportName", 8003, TNeed::View,
     "select * from H_view_hqlu where rq >= :d1 and rq < :d2 and gy_name = :partyName order by jhbh, bm"},
};

} // namespace

std::span<const ProviderRow> Facilities() { return kProviders; }
std::span<const StatementRow> FacilitiesStatements() { return kStatements; }

} // namespace ProviderTables
