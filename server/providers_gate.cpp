// Providers and statements of gate passes, the registers, calls, factory car,
// generator and samples. The records are written by the server method
// GateRecord (methods_gate.cpp); the providers here only read, except the plate
// prefixes, which the vehicle register keeps through its provider.
#include "providertables.h"

namespace ProviderTables {

namespace {

// Lists the providers of the gate window and the SQL each one may run, as two constant tables with
// no logic and no changing state. A statement belongs to a provider through the provider name in
// its first column, and it repeats the provider's number, so the two tables have to be changed
// together. Short macros hold the select beginnings that several statements share; they are pasted
// into the string literals at compile time, so a finished statement differs at run time only in
// its bound parameters and, for column searches, in {col}. The two functions at the end hand out
// both tables as read-only views.
constexpr ProviderRow kProviders[] = {
    {"DP_Bao_tiao", "", "", ReadOnly, 8009, ""},
    {"DP_Bao_tiao_Entry", "", "", ReadOnly, 8011, ""},
    {"DS_CheLiangJinChu", "", "", ReadOnly, 8011, ""},
    {"DP_ChePaiHao_List", "B_ChePai_Name", "id", Writable, 8011, "Name"},
    {"DP_CheLiang_view_ms", "", "", ReadOnly, 8013, ""},
    {"DP_Bao_G", "", "", ReadOnly, 8010, ""},
    {"DP_wl_lai", "", "", ReadOnly, 8012, ""},
    {"DP_wl_wai", "", "", ReadOnly, 8001, ""},
    {"DPChuCheGL", "", "", ReadOnly, 8016, ""},
    {"DP_DianGongFaDian", "", "", ReadOnly, 8017, ""},
    {"DP_FaDianJiaYou", "", "", ReadOnly, 801701, ""},
    {"DP_FaDianJiaYou_Open", "", "", ReadOnly, 8017, ""},
    {"DP_E_YangBanT", "", "", ReadOnly, 8015, ""},
    {"DP_E_YangBan", "", "", ReadOnly, 8014, ""},
    {"DP_E_YangBan_Sel", "", "", ReadOnly, 8014, ""},
    {"DP_Gate_bm", "", "", ReadOnly, 0, ""},
};

// Open-ended select: the text after it has to begin with a space, as in PASS " where F_Tong='N'",
// or the table name and the next word would run together.
#define PASS "select * from B_Fandxingtiao"
// A pass as its print shows it: the four reasons as ticked boxes, the state in words.
#define BOX(F) "case when " F "='True' then '☑' else '☐' end as " F "Box"
// The first matching case decides stateText, so the order matters: a pass with zf='N', F_Tong='Y'
// and zt='Y' reads 已放行, and the same pass with zf='Y' reads 已作废. Null flags fall through to 未审核.
// BOX("kongche") adds a column kongcheBox beside the raw kongche that the star already returns;
// any value but 'True', null included, gives the empty box.
#define PASS_DOC "select *, " BOX("kongche") ", " BOX("gongmao") ", " BOX("jiaoliao") ", " BOX("chengpin") \
    ", case when zf='Y' then '已作废' when F_Tong='Y' then '已放行' when zt='Y' then '已审核' else '未审核' end" \
    " as stateText from B_Fandxingtiao"
// Stops before the from clause, because SAMPLE_FINDS adds the table itself. Audit and void are two
// separate columns here, unlike stateText above, so a notice that was audited and later voided
// shows both 已审核 and 已作废.
#define SEL_SELECT "select *, case when zt='Y' then '已审核' else '未审核' end as ZTText, " \
                   "case when zf='Y' then '已作废' else '正常' end as ZFText"
// F is the flag column as a string literal. The alias is always TongText, so use it once per
// select. A null flag reads 未放行.
#define TONG(F) "case when " F "='Y' then '已放行' else '未放行' end as TongText"
// The alias is built from the column: CLOSED("Falt") yields FaltText and CLOSED("Flat") yields
// FlatText. Both spellings occur in the tables queried below, so making them alike here would
// break the car or the generator lists.
#define CLOSED(F) "case when " F "='Y' then '已结案' else '未结案' end as " F "Text"
// Raw notice rows without state texts. The picker's Doc uses it too, although the picker's lists
// go through SEL_SELECT.
#define NOTICE "select * from E_YangBanT"
// Serves the register's Open list; its finds name E_YangBan themselves through SAMPLE_FINDS.
#define SAMPLE "select * from E_YangBan"

// The find statements of a sample list: state, date range, one column.
#define SAMPLE_FINDS(P, F, SELECT, TABLE, DATECOL, COLS)                                                           \
    {P, "Audited", F, TNeed::View, SELECT " from " TABLE " where zt='Y' order by YB_NO"},                 \
    {P, "Unaudited", F, TNeed::View, SELECT " from " TABLE " where zt='N' and zf='N' order by YB_NO"},    \
    {P, "Void", F, TNeed::View, SELECT " from " TABLE " where zf='Y' order by YB_NO"},                    \
    {P, "All", F, TNeed::View, SELECT " from " TABLE " order by YB_NO"},                                  \
    {P, "Dates", F, TNeed::View,                                                                         \
     SELECT " from " TABLE " where " DATECOL ">=:d1 and " DATECOL "<:d2 order by YB_NO"},                 \
    {P, "Field", F, TNeed::View,                                                                         \
     SELECT " from " TABLE " where {col} like :pattern escape '\\' order by YB_NO limit 300", "col:" COLS}, \
    {P, "State", F, TNeed::View, "select zt,zf from " TABLE " where YB_NO=:no"}

// Provider and statement name together identify a row. SAMPLE_FINDS adds seven of them (Audited,
// Unaudited, Void, All, Dates, Field, State), so those names must not be written again by hand for
// the same provider. Date ranges are half open: for 1 to 3 May, :d1 is 1 May and :d2 is 4 May,
// which keeps an entry of 3 May at 23:59. A column name cannot be a bound parameter, hence {col}
// with its permitted names after "col:". Under 8010 and 8011 the full lists need Supervisor, while
// the lists of what is still inside need View.
constexpr StatementRow kStatements[] = {
    // gate passes
    {"DP_Bao_tiao", "Open", 8009, TNeed::View, PASS " where F_Tong='N' order by B_NO"},
    {"DP_Bao_tiao", "Doc", 8009, TNeed::View, PASS_DOC " where B_NO=:no"},
    {"DP_Bao_tiao", "State", 8009, TNeed::View, "select zt,zf,F_Tong from B_Fandxingtiao where B_NO=:no"},
    {"DP_Bao_tiao_Entry", "OfEntry", 8011, TNeed::View,
     PASS " where F_Tong='N' and BB_NO=:bb and coalesce(zf,'N')<>'Y' order by B_NO"},
    {"DP_Bao_tiao_Entry", "All", 8011, TNeed::Supervisor, PASS " order by B_NO"},
    {"DP_Bao_tiao_Entry", "State", 8011, TNeed::View, "select zt,zf,F_Tong from B_Fandxingtiao where B_NO=:no"},
    {"DP_Bao_tiao_Entry", "Search", 8011, TNeed::Supervisor,
     PASS " where {col} like :pattern escape '\\' and F_Tong='N' order by B_NO", "col:RQ,ChePai,Danwei,shr"},
    {"DP_Bao_tiao_Entry", "Passes", 8011, TNeed::View,
     "select count(*) as n from B_Fandxingtiao where BB_NO=:bb"},
    // vehicle entries and plate prefixes
    {"DS_CheLiangJinChu", "Inside", 8011, TNeed::View,
     "select *, " TONG("F_Fang") " from B_CheLiangJinChuGuanLi where F_Fang='N' order by rqtime, BB_NO"},
    {"DS_CheLiangJinChu", "All", 8011, TNeed::Supervisor, "select *, " TONG("F_Fang") " from B_CheLiangJinChuGuanLi order by rqtime, BB_NO"},
    {"DP_ChePaiHao_List", "Open", 8011, TNeed::View, "select id, Name from B_ChePai_Name order by id"},
    {"DP_ChePaiHao_List", "Same", 8011, TNeed::View, "select Name from B_ChePai_Name where Name=:name"},
    // the vehicle report: entries that came in during the period
    {"DP_CheLiang_view_ms", "Summary", 8013, TNeed::View,
     "select *, " TONG("F_Fang") " from H_BaoAa_CheLiangGuangLi_View where rqtime>=:d1 and rqtime<:d2 order by rqtime, BB_NO"},
    // visitors and their report
    {"DP_Bao_G", "Inside", 8010, TNeed::View, "select *, " TONG("F_Fang") " from B_BAOAN_LURU where F_Fang='N' order by rqtime, B_ID"},
    {"DP_Bao_G", "All", 8010, TNeed::Supervisor, "select *, " TONG("F_Fang") " from B_BAOAN_LURU order by rqtime, B_ID"},
    {"DP_wl_lai", "Summary", 8012, TNeed::View,
     "select *, " TONG("F_Fang") " from B_BAOAN_LURU where rqtime>=:d1 and rqtime<:d2 order by rqtime, B_ID"},
    // calls
    {"DP_wl_wai", "All", 8001, TNeed::View, "select * from wl_wai order by id desc"},
    // factory car
    {"DPChuCheGL", "All", 8016, TNeed::View, "select *, " CLOSED("Falt") " from WChuCheGL order by id"},
    {"DPChuCheGL", "MaxReturn", 8016, TNeed::View, "select max(JGLS) as JGLS from WChuCheGL"},
    // generator and deliveries
    {"DP_DianGongFaDian", "All", 8017, TNeed::View, "select *, " CLOSED("Flat") " from WFaDianGL order by TOPID"},
    {"DP_FaDianJiaYou_Open", "Open", 8017, TNeed::View,
     "select * from WFaDianJiaYou where LeiXing='D1' and Flat='N' order by TOPID"},
    {"DP_FaDianJiaYou", "All", 801701, TNeed::View, "select *, " CLOSED("Flat") " from WFaDianJiaYou order by TOPID"},
    // sample notices, the register and the notice picker
    {"DP_E_YangBanT", "Open", 8015, TNeed::View, NOTICE " where zf='N' order by YB_NO"},
    SAMPLE_FINDS("DP_E_YangBanT", 8015, "select *", "E_YangBanT", "YB_LaiRQ", "YB_NO,YB_LaiRQ,YB_DH,YB_NAME"),
    {"DP_E_YangBan", "Open", 8014, TNeed::View, SAMPLE " where zf='N' order by YB_NO"},
    SAMPLE_FINDS("DP_E_YangBan", 8014, "select *", "E_YangBan", "YB_JhRQ", "YB_NO,YB_JhRQ,YB_DH,YB_ChuBRQ,YB_NAME"),
    {"DP_E_YangBan_Sel", "Open", 8014, TNeed::View, SEL_SELECT " from E_YangBanT where zt='Y' order by YB_NO limit 300"},
    {"DP_E_YangBan_Sel", "Doc", 8014, TNeed::View, NOTICE " where YB_NO=:no"},
    SAMPLE_FINDS("DP_E_YangBan_Sel", 8014, SEL_SELECT, "E_YangBanT", "YB_LaiRQ", "YB_NO,YB_LaiRQ,YB_DH,YB_NAME"),
    // The change mark of a row as stored now, for the window that shows it.
    {"DP_Bao_tiao", "Mark", 8009, TNeed::View, "select RowVer from B_Fandxingtiao where B_NO=:no"},
    {"DP_Bao_tiao_Entry", "Mark", 8011, TNeed::View, "select RowVer from B_Fandxingtiao where B_NO=:no"},
    {"DS_CheLiangJinChu", "Mark", 8011, TNeed::View, "select RowVer from B_CheLiangJinChuGuanLi where BB_NO=:no"},
    {"DP_Bao_G", "Mark", 8010, TNeed::View, "select RowVer from B_BAOAN_LURU where B_ID=:no"},
    {"DP_wl_wai", "Mark", 8001, TNeed::View, "select RowVer from wl_wai where id=:no"},
    {"DPChuCheGL", "Mark", 8016, TNeed::View, "select RowVer from WChuCheGL where id=:no"},
    {"DP_DianGongFaDian", "Mark", 8017, TNeed::View, "select RowVer from WFaDianGL where TOPID=:no"},
    {"DP_FaDianJiaYou", "Mark", 801701, TNeed::View, "select RowVer from WFaDianJiaYou where TOPID=:no"},
    {"DP_E_YangBanT", "Mark", 8015, TNeed::View, "select RowVer from E_YangBanT where YB_NO=:no"},
    {"DP_E_YangBan", "Mark", 8014, TNeed::View, "select RowVer from E_YangBan where YB_NO=:no"},
    // lists of the drop-downs
    {"DP_Gate_bm", "Departments", 0, TNeed::LoggedIn, "select bm from Wwl_bm order by bmid"},
    {"DP_Gate_bm", "Units", 0, TNeed::LoggedIn, "select dw from Wwl_dw order by dw"},
};

#undef PASS
#undef NOTICE
#undef SAMPLE
#undef BOX
#undef PASS_DOC
#undef SEL_SELECT
#undef TONG
#undef CLOSED

} // namespace

// The span points into the constant array above, which lives as long as the program, so callers
// may keep it. Its length follows the array, so a new row needs no count changed.
std::span<const ProviderRow> Gate() { return kProviders; }
// Includes the rows that SAMPLE_FINDS expands to, so the span is longer than the table looks in
// the source.
std::span<const StatementRow> GateStatements() { return kStatements; }

} // namespace ProviderTables
