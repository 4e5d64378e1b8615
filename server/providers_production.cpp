// Providers and statements of manufacturing orders (9000) and weekly assembly
// plans (9001). Every provider only reads: the documents are written by the
// server method MRPDanJu (methods_production.cpp), whose save runs inside the
// client's AppBCRMRP / AppBCRMRPZhou bracket.
#include "providertables.h"

namespace ProviderTables {

namespace {

// Describes the read side of manufacturing orders and weekly plans as two constant tables: the
// providers, and the SQL statements tied to them by provider name and number. Orders and plans
// share one set of header lists, generated by a macro that takes the table, the flag columns, the
// row limit and the searchable columns, so a change to that macro reaches three providers at once.
// Single-document reads and the lines are written out one by one. Nothing is executed here; the
// two functions at the end only expose the tables.
constexpr ProviderRow kProviders[] = {
    {"DP_ShChZhiZao_Top", "", "", ReadOnly, 9000, ""},
    {"DP_ShChZhiZao_Main", "", "", ReadOnly, 9000, ""},
    {"DP_ShChZhiZao_BaoZH", "", "", ReadOnly, 9000, ""},
    {"DP_ShChZhiZao_IMG", "", "", ReadOnly, 9000, ""},
    {"DP_ShChZhiZao_TOP_BZ", "", "", ReadOnly, 9000, ""},
    {"DP_ShChZhiZao_TopView", "", "", ReadOnly, 9000, ""},
    {"DP_ShChZhiZao_MainView", "", "", ReadOnly, 9000, ""},
    {"DP_ShChZhiZao_TOP_BZView", "", "", ReadOnly, 9000, ""},
    {"DP_ZhShChJH_Top", "", "", ReadOnly, 9001, ""},
    {"DP_ZhShChJH_Main", "", "", ReadOnly, 9001, ""},
};

// The header list of a kind: the initial list, one row, the stored flags, and
// the find dialogs' conditions (newest number first). ZT/ZF name the audit and
// void flags of the kind; FIELDS are the columns a text search may look in.
#define MRP_HEADER_STATEMENTS(P, F, T, ZT, ZF, FIRST, FIELDS)                                                      \
    {P, "Initial", F, TNeed::View, "select * from " T " order by Top_NO desc limit " FIRST},                       \
    {P, "Row", F, TNeed::View, "select * from " T " where Top_NO = :no"},                                          \
    {P, "Closed", F, TNeed::View, "select * from " T " where B_ZT = 'Y' order by Top_NO desc"},                   \
    {P, "AuditedOpen", F, TNeed::View,                                                                             \
     "select * from " T " where B_ZT = 'N' and " ZT " = 'Y' order by Top_NO desc"},                               \
    {P, "Void", F, TNeed::View, "select * from " T " where " ZF " = 'Y' order by Top_NO desc"},                   \
    {P, "All", F, TNeed::View, "select * from " T " order by Top_NO desc"},                                        \
    {P, "Unaudited", F, TNeed::View,                                                                               \
     "select * from " T " where " ZT " = 'N' and " ZF " = 'N' and B_ZT = 'N' order by Top_NO desc"},              \
    {P, "Dates", F, TNeed::View, "select * from " T " where Top_RQ >= :d1 and Top_RQ < :d2 order by Top_NO desc"}, \
    {P, "Field", F, TNeed::View, "select * from " T " where {col} like :t escape '\\' order by Top_NO desc",       \
     "col:" FIELDS},                                                                                               \
    {P, "Quick", F, TNeed::View,                                                                                   \
     "select * from " T " where {col} like :t escape '\\' order by Top_NO desc limit 10", "col:" FIELDS}

// A literal rather than a constant, because it is joined to the neighbouring SQL pieces at compile
// time. Both order header providers read this table.
#define ORDER_T "M_ShChZhiZao_top"
// The commas sit inside one string, so the macro receives a single argument. It lands after "col:"
// in Field and Quick; a column added here becomes searchable in both, for both order providers.
#define ORDER_FIELDS "Top_NO,Top_RQ,Top_LuRuYuan,ShChDHao,X_RQ1"
// Returns nine columns in a fixed order. The plan's own State statement below keeps the same order
// and fills the ShChDHao place with a literal, so a column added to one belongs in the other at
// the same position.
#define ORDER_STATE                                                                                  \
    "select Top_NO, Y_ZT, Y_ZF, B_ZT, B_ZF, Top_LuRuYuan, ShChDHao, zdr_bh, RowVer from " ORDER_T \
    " where Top_NO = :no"

// Each MRP_HEADER_STATEMENTS line becomes ten rows, and State and Week are added by hand under
// names the macro does not use. Week takes a half-open range: with :d1 on Monday the 5th and :d2
// on Monday the 12th, a plan dated Sunday the 11th at any hour is in. Its coalesce counts a null
// ZF as not void, whereas Unaudited asks for 'N' exactly. MainView uses left joins, so a line
// without a matching BaoZH or IMG row still appears, with nulls there. Empty returns the columns
// without any row.
constexpr StatementRow kStatements[] = {
    MRP_HEADER_STATEMENTS("DP_ShChZhiZao_Top", 9000, ORDER_T, "Y_ZT", "Y_ZF", "15", ORDER_FIELDS),
    MRP_HEADER_STATEMENTS("DP_ShChZhiZao_TopView", 9000, ORDER_T, "Y_ZT", "Y_ZF", "15", ORDER_FIELDS),
    MRP_HEADER_STATEMENTS("DP_ZhShChJH_Top", 9001, "M_ZhShChJH_TOP", "ZT", "ZF", "12",
                          "Top_NO,Top_RQ,Top_LuRuYuan,X_RQ1"),
    {"DP_ShChZhiZao_Top", "State", 9000, TNeed::View, ORDER_STATE},
    {"DP_ShChZhiZao_TopView", "State", 9000, TNeed::View, ORDER_STATE},
    {"DP_ZhShChJH_Top", "State", 9001, TNeed::View,
     "select Top_NO, ZT, ZF, B_ZT, B_ZF, Top_LuRuYuan, '' as ShChDHao, zdr_bh, RowVer from M_ZhShChJH_TOP "
     "where Top_NO = :no"},
    // the plans of one week that are not void: the whole of Sunday belongs to it
    {"DP_ZhShChJH_Top", "Week", 9001, TNeed::View,
     "select * from M_ZhShChJH_TOP where Top_RQ1 >= :d1 and Top_RQ1 < :d2 and coalesce(ZF, 'N') <> 'Y' "
     "order by Top_NO desc"},

    {"DP_ShChZhiZao_Main", "Doc", 9000, TNeed::View, "select * from M_ShChZhiZao_Main where Top_NO = :no"},
    {"DP_ShChZhiZao_BaoZH", "Doc", 9000, TNeed::View, "select * from M_ShChZhiZao_BaoZH where Top_NO = :no"},
    {"DP_ShChZhiZao_IMG", "Doc", 9000, TNeed::View, "select * from M_ShChZhiZao_IMG where Top_NO = :no"},
    {"DP_ShChZhiZao_TOP_BZ", "Doc", 9000, TNeed::View, "select * from M_ShChZhiZao_BZ where TOP_NO = :no"},
    {"DP_ShChZhiZao_TOP_BZView", "Doc", 9000, TNeed::View, "select * from M_ShChZhiZao_BZ where TOP_NO = :no"},
    {"DP_ShChZhiZao_MainView", "Doc", 9000, TNeed::View,
     "select a.*, b.CH, b.KZ, b.SHM, b.XS, b.TZ, b.QT, c.TOPID, c.PIC, c.PIC2, c.PIC3, c.PIC4, c.PIC5, c.PIC6 "
     "from M_ShChZhiZao_Main a left join M_ShChZhiZao_BaoZH b on a.Top_NO = b.Top_NO "
     "left join M_ShChZhiZao_IMG c on a.Top_NO = c.Top_NO where a.Top_NO = :no"},
    {"DP_ZhShChJH_Main", "Lines", 9001, TNeed::View, "select * from M_ZhShChJH_Main where TOP_NO = :no order by id"},
    {"DP_ZhShChJH_Main", "Empty", 9001, TNeed::View, "select * from M_ZhShChJH_Main where 1 = 0"},
};

#undef MRP_HEADER_STATEMENTS
#undef ORDER_T
#undef ORDER_FIELDS
#undef ORDER_STATE

} // namespace

// The array has internal linkage, so the name kProviders can be used again in the other provider
// files without a clash.
std::span<const ProviderRow> Production() { return kProviders; }
// Views the expanded table without copying it; the macros are already undefined here, but their
// text is part of the array.
std::span<const StatementRow> ProductionStatements() { return kStatements; }

} // namespace ProviderTables
