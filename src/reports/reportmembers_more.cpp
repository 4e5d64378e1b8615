// The further local members of the report-window family: detail lists of
// purchase returns, return-ins, scrap registers and outsourcing notes; the
// outsourcing, order, plan, receipt, return and warehousing statistics; the
// stocktake and adjustment detail reports. Each is its descriptor built from
// the shared pieces (reportpieces.h) plus its own columns.
//
// Every statistics statement sums the lines of a document kind grouped by the
// codes only (goods, supplier or department); names, remarks and goods texts
// come from the lists joined by their unique codes afterwards, so a line is
// counted once whatever its remark or the name it was saved under.

#include "reports/reportconsts.h"
#include "reports/reportpieces.h"

using namespace Qt::StringLiterals;

namespace {

namespace RP = ReportPieces;
using R = TColRole;
using F = TColFoot;

// ------------------------------------------------------------------ statements

// Lines of an outsourcing note (issue or receipt): one price, the amount
// without rate, the processor's name as saved on the header.
QString OutsourcingDetailSql(const char *prefix, bool withFalt)
{
    // The select list reads line fields through alias a, so a line column can be used here only if
    // the list passed to LinesWithGoodsCard names it. Three tables have a bz field; the aliases
    // Topbz for the header and Mainbz for the line keep them apart from the goods note b.bz. The
    // amount is worked out per row: 3 units at 2.50 give a jejs of 7.50.
    return u"select a.jhbh,a.zt,a.zf,"_s + (withFalt ? u"a.Falt,"_s : QString())
        + u"a.rq,a.yqdh,a.JianDanRQ,a.mcxh,a.gg,a.dw,a.bz as Topbz,a.gy_bh,a.gy_name as GysName,a.jbr as jbrName,"
          "a.ck as TopCk,a.zdr as MzdrName,a.bm,a.shl,a.jj,a.shl*a.jj as jejs,a.Mainbz,b.bm2,b.ck,b.leibie,b.lb,"
          "b.tidai,b.shchgsh,b.user_name_bh,b.dtime,b.bz"_s
        + RP::LinesWithGoodsCard(prefix, "s.bm,s.mcxh,s.gg,s.dw,s.shl,s.jj,s.bz as Mainbz");
}

// One row per goods code of a document kind: quantity and amounts.
QString GoodsSummarySql(const char *prefix, bool threeAmounts)
{
    // threeAmounts has to reach both the select list and GoodsSums, since JNje2 and JNje3 can be
    // selected only if the derived table z2 produces them. The sums drive the left join, so a
    // goods code without a match in z5 keeps its row and its figures, with the goods texts null.
    return u"select z2.bm,z5.bm2,z5.mcxh,z5.gg,z5.dw,z5.hplb,z5.hpck,z5.hpabc,z2.JNShl,z2.JNje"_s
        + (threeAmounts ? u",z2.JNje2,z2.JNje3"_s : QString()) + u" from "_s
        + RP::GoodsSums(prefix, "JNShl", "JNje", threeAmounts) + u" z2 left join "_s + RP::GoodsColumns()
        + u" z5 on z5.bm=z2.bm"_s;
}

// Plans against inquiries per goods code: the goods planned in the period.
const QString PlanInquirySql =
    u"select z2.bm,z5.bm2,z5.mcxh,z5.gg,z5.dw,z5.hplb,z5.hpck,z5.hpabc,z2.JNShl,z2.JNje,z3.TNShl,z3.TNje,"
    "COALESCE(z2.JNShl,0)-COALESCE(z3.TNShl,0) as HJShl,COALESCE(z2.JNje,0)-COALESCE(z3.TNje,0) as HJJe from "_s
    + RP::GoodsSums("wwl_xsd", "JNShl", "JNje", false) + u" z2 left join "_s + RP::GoodsColumns()
    + u" z5 on z5.bm=z2.bm left join "_s + RP::GoodsSums("wwl_xsthd", "TNShl", "TNje", false) + u" z3 on z3.bm=z2.bm"_s;

// Orders against receipts per goods and supplier: the pairs ordered in the period.
const QString OrderReceiptSql =
    u"select z2.bm,z4.mc as MName,z5.bm2,z5.mcxh,z5.gg,z5.dw,z5.hplb,z2.DNShl,z2.DNje,z2.DNje2,z2.DNje3,"
    "z3.JNShl,z3.JNje,z3.JNje2,z3.JNje3,COALESCE(z2.DNShl,0)-COALESCE(z3.JNShl,0) as HJShl,"
    "COALESCE(z2.DNje,0)-COALESCE(z3.JNje,0) as HJJe from "_s
    + RP::PairSums("wwl_lld", "DNShl", "DNje", true) + u" z2 left join wwl_gys_main z4 on z4.bm=z2.gy_bh left join "_s
    + RP::GoodsColumns() + u" z5 on z5.bm=z2.bm left join "_s + RP::PairSums("wwl_jhd", "JNShl", "JNje", true)
    + u" z3 on z3.bm=z2.bm and z3.gy_bh=z2.gy_bh"_s;

// Product warehousing per goods and department.
const QString WarehousingByDepartmentSql =
    u"select z2.bm,z4.bm as MName,z5.bm2,z5.mcxh,z5.gg,z5.dw,z5.hplb,z5.hpck,z5.hpabc,z2.JNShl,z2.JNje from"
    " (select b.bm,a.bm_bh,sum(b.shl) as JNShl,sum(b.jj*b.shl) as JNje from wwl_jcd_top a join wwl_jcd_main b"
    " on a.jhbh=b.jhbh where 1=1{{a}} group by b.bm,a.bm_bh) z2"
    " left join wwl_bm z4 on z4.bmid=z2.bm_bh left join "_s
    + RP::GoodsColumns() + u" z5 on z5.bm=z2.bm"_s;

// Stocktake lines. The difference is the one the stocktake stored on its
// line (counted less book quantity), never recomputed with another sign.
const QString StocktakeDetailSql =
    u"select a.pddh,a.zt,a.zf,a.rq,a.JSDate,a.mcxh,a.gg,a.dw,a.bz as Topbz,a.JianDanRQ,a.dzd,a.djd,a.cyshl,a.bm,"
    "a.kushl,a.pdshl,a.Mainbz,a.Mck,a.Mpdr,a.zdr as zdrName,a.pdr as jbrName,b.bm2,b.ck,b.leibie,b.lb,b.tidai,"
    "b.shchgsh,b.user_name_bh,b.dtime,b.bz"
    " from (select t.*,s.bm,s.mcxh,s.gg,s.dw,s.kushl,s.pdshl,s.cyshl,s.bz as Mainbz,s.ck as Mck,s.pdr as Mpdr"
    " from wwl_pdzy_top t join wwl_pdzy_main s on t.pddh=s.pddh where 1=1{{t}}) a"
    " left join wwl_main b on b.bm=a.bm"_s;

} // namespace

// Lines of the increase (wwl_dzd) or decrease (wwl_djd) adjustments.
QString AdjustmentDetailSql(const char *prefix)
{
    // This function stands between the two unnamed namespaces so that other files can link to it.
    // The line's store is renamed Mck because the goods card brings its own ck, and both are
    // shown. No price is selected, so the matching column table has quantities only.
    return u"select a.jhbh,a.zt,a.zf,a.rq,a.pddh,a.dzyy,a.JianDanRQ,a.mcxh,a.gg,a.dw,a.bz as Topbz,a.bm,a.shl,"
           "a.Mainbz,a.Mck,a.zdr as zdrName,a.pdr as jbrName,b.bm2,b.ck,b.leibie,b.lb,b.tidai,b.shchgsh,"
           "b.user_name_bh,b.dtime,b.bz"_s
        + ReportPieces::LinesWithGoodsCard(prefix, "s.bm,s.mcxh,s.gg,s.dw,s.shl,s.bz as Mainbz,s.ck as Mck");
}

namespace {

// ------------------------------------------------------------------ columns

const std::vector<TReportColumn> Cols7001 = RP::PartnerDetailColumns("退货单号", "退货日期", "供应厂商", {});
// The names in braces are fields taken out of the partner column set, not fields added to it.
const std::vector<TReportColumn> Cols7101 =
    RP::PartnerDetailColumns("单据编号", "还入日期", "部门名称", {"sbmc", "sblv", "DinJin", "fkbz", "shbz"});
// Leaves out the same five fields as Cols7101; the two tables differ only in the title of the date
// column.
const std::vector<TReportColumn> Cols7150 =
    RP::PartnerDetailColumns("单据编号", "单据日期", "部门名称", {"sbmc", "sblv", "DinJin", "fkbz", "shbz"});

// The field names are the aliases chosen in OutsourcingDetailSql, such as jejs, TopCk and Topbz,
// so an alias and its entry here must change together. The descriptors freeze five columns: zf,
// jhbh, rq, GysName and then bm, which is the first column of the stock line macro.
const TReportColumn Cols7050[] = {
    {"zf", "作废否", R::Void, F::None, 46},
    {"jhbh", "单号", R::Text, F::Caption, 110},
    {"rq", "日期", R::Date, F::Count, 80},
    {"GysName", "供应厂商", R::Text, F::None, 140},
    RP_STOCK_LINE_COLUMNS,
    {"yqdh", "原始单号", R::Text, F::None, 100},
    {"TopCk", "仓库", R::Text, F::None, 80},
    {"jbrName", "经办人", R::Text, F::None, 60},
    {"MzdrName", "制单人", R::Text, F::None, 60},
    {"JianDanRQ", "建单日期", R::Text, F::None, 130},
    RP_NOTES_GOODS_CARD_COLUMNS,
};

// Copies the issue columns and puts zt at the end, so the five frozen columns keep their places. A
// column added to Cols7050 therefore shows up in the receipt list too.
std::vector<TReportColumn> WithStateColumn()
{
    std::vector<TReportColumn> out(std::begin(Cols7050), std::end(Cols7050));
    out.push_back({"zt", "状态", R::Text, F::None, 50});
    return out;
}
// Built at program start. Initialisers within one file run from top to bottom, so this vector has
// to stay above the descriptor that takes it as Columns.
const std::vector<TReportColumn> Cols7051 = WithStateColumn();

// JN fields are the issued figures, TN the received and HJ the combined ones. There is one amount
// per side because the descriptor asks PairStatisticsSql for a single amount; passing true there
// would call for more columns here.
const TReportColumn Cols7052[] = {
    RP_PARTY_GOODS_COLUMNS("供应商名称"),
    {"JNShl", "出库数量", R::Qty, F::Sum, 80},
    {"JNje", "出库金额", R::Amount, F::Sum, 90},
    {"TNShl", "入库数量", R::Qty, F::Sum, 80},
    {"TNje", "入库金额", R::Amount, F::Sum, 90},
    {"HJShl", "合计数量", R::Qty, F::Sum, 80},
    {"HJJe", "合计金额", R::Amount, F::Sum, 90},
    RP_GOODS_CLASS_COLUMNS,
};

// Per goods with three amounts: ordered (7034), returned (7063), received (7005).
const TReportColumn Cols7034[] = {
    RP_NARROW_GOODS_COLUMNS(F::None),
    {"JNShl", "订货数量", R::Qty, F::Sum, 65},
    {"JNje", "金额1", R::Amount, F::Sum, 65},
    {"JNje2", "金额2", R::Amount, F::Sum, 65},
    {"JNje3", "金额3", R::Amount, F::Sum, 65},
    {"hplb", "货品类别", R::Text, F::None, 80},
};
// Makes a variant of Cols7034 that differs in one title. Callers pass string literals, which last
// for the whole run; a temporary buffer might not outlive the column that refers to it.
std::vector<TReportColumn> RetitledQty(const char *title)
{
    std::vector<TReportColumn> out(std::begin(Cols7034), std::end(Cols7034));
    // The loop takes references, as a change to a copy would be lost. The comparison goes through
    // QLatin1String to compare the characters rather than two pointers. If JNShl is renamed in
    // Cols7034, nothing matches and the title silently stays 订货数量.
    for (TReportColumn &c : out)
        if (QLatin1String(c.Field) == "JNShl"_L1)
            c.Title = title;
    return out;
}
const std::vector<TReportColumn> Cols7063 = RetitledQty("退货数量");
const std::vector<TReportColumn> Cols7005 = RetitledQty("收货数量");

// Receipts are joined on goods and supplier together. Say 10 of an article are ordered from
// supplier A and 5 from B, and A delivers 8: A's row shows 8 received and B's row shows nothing.
// Joining on goods alone would repeat the 8 in B's row. The order figures are summed in the foot,
// the receipt figures are not.
const TReportColumn Cols7083[] = {
    {"MName", "供应商名称", R::Text, F::Caption, 100},
    RP_NARROW_GOODS_COLUMNS(F::Count),
    {"DNShl", "订货数量", R::Qty, F::Sum, 65},
    {"DNje", "订货金额1", R::Amount, F::Sum, 65},
    {"DNje2", "订货金额2", R::Amount, F::Sum, 65},
    {"DNje3", "订货金额3", R::Amount, F::Sum, 65},
    {"JNShl", "收货数量", R::Qty, F::None, 65, true},
    {"JNje", "收货金额1", R::Amount, F::None, 65, true},
    {"JNje2", "收货金额2", R::Amount, F::None, 65, true},
    {"JNje3", "收货金额3", R::Amount, F::None, 65, true},
    {"hplb", "货品类别", R::Text, F::None, 65},
};

// One row per line of orders (7084) or receipts (7003).
const TReportColumn Cols7084[] = {
    {"MName", "供应商名称", R::Text, F::Caption, 100},
    {"yqdh", "原始单号", R::Text, F::None, 65},
    RP_NARROW_GOODS_COLUMNS(F::Count),
    {"shl", "订货数量", R::Qty, F::Sum, 65},
    {"jj", "单价1", R::Price, F::None, 55},
    {"jj2", "单价2", R::Price, F::None, 55},
    {"jj3", "单价3", R::Price, F::None, 55},
    {"Jje", "金额1", R::Amount, F::Sum, 55},
    {"Jje2", "金额2", R::Amount, F::Sum, 55},
    {"Jje3", "金额3", R::Amount, F::Sum, 55},
    {"hplb", "货品类别", R::Text, F::None, 65},
};
// Orders and receipts share LineDetailSql and so the same fields; just the shl title changes, from
// 订货数量 to 数量, because 7003 lists received goods.
std::vector<TReportColumn> ReceiptLineColumns()
{
    std::vector<TReportColumn> out(std::begin(Cols7084), std::end(Cols7084));
    // By reference again, so that the new title lands in the vector being returned.
    for (TReportColumn &c : out)
        if (QLatin1String(c.Field) == "shl"_L1)
            c.Title = "数量";
    return out;
}
// Must be defined before Tw_jhd_thd_hzb, which reads it while it is being initialised.
const std::vector<TReportColumn> Cols7003 = ReceiptLineColumns();

// One row stands for a whole supplier, so there are no goods columns and JNShl adds up quantities
// of different articles, whatever their units.
const TReportColumn Cols7085[] = {
    {"MName", "供应商名称", R::Text, F::None, 100},
    {"JNShl", "订货数量", R::Qty, F::Sum, 70},
    {"JNje", "金额1", R::Amount, F::Sum, 70},
    {"JNje2", "金额2", R::Amount, F::Sum, 70},
    {"JNje3", "金额3", R::Amount, F::Sum, 70},
};

// The HJ fields are the JN figure less the TN figure, with a missing side counted as 0: 10 against
// 3 gives 7, and 10 against no row gives 10 rather than null. Goods that occur only on the TN side
// get no row, because the JN sums drive the join.
const TReportColumn Cols7033[] = {
    RP_NARROW_GOODS_COLUMNS(F::None),
    {"JNShl", "销售数量", R::Qty, F::Sum, 65},
    {"JNje", "销售金额", R::Amount, F::Sum, 65},
    {"TNShl", "退回数量", R::Qty, F::Sum, 65},
    {"TNje", "退回金额", R::Amount, F::Sum, 65},
    {"HJShl", "合计数量", R::Qty, F::Sum, 65},
    {"HJJe", "合计金额", R::Amount, F::Sum, 65},
    RP_NARROW_GOODS_CLASS_COLUMNS,
};

// MName holds the department's bm field from wwl_bm here, while the supplier statistics use the
// same alias for a supplier name. Rows are grouped by goods and department, so an article received
// by two departments takes two rows. JNje sums price times quantity line by line: 2 at 5 and 3 at
// 4 give a quantity of 5 and an amount of 22.
const TReportColumn Cols7081[] = {
    {"MName", "部门名称", R::Text, F::Caption, 100},
    RP_NARROW_GOODS_COLUMNS(F::Count),
    {"JNShl", "数量", R::Qty, F::Sum, 65},
    {"JNje", "金额", R::Amount, F::Sum, 65},
    RP_NARROW_GOODS_CLASS_COLUMNS,
};

// The same figures as 7081 without the department split, so an article received by two departments
// takes one row here.
const TReportColumn Cols7082[] = {
    RP_NARROW_GOODS_COLUMNS(F::None),
    {"JNShl", "数量", R::Qty, F::Sum, 65},
    {"JNje", "金额", R::Amount, F::Sum, 65},
    RP_NARROW_GOODS_CLASS_COLUMNS,
};

// Several fields look alike but come from different levels: Mpdr and Mck are stored on the line,
// while jbrName, zdrName, dzd and djd come from the header. cyshl is counted less book quantity,
// so 100 on the books and 97 counted show as -3.
const TReportColumn Cols300602[] = {
    {"zf", "作废否", R::Void, F::None, 46},
    {"pddh", "盘点单号", R::Text, F::Caption, 110},
    {"rq", "盘点日期", R::Date, F::Count, 80},
    RP_STOCK_GOODS_COLUMNS,
    {"kushl", "帐本数量", R::Qty, F::Sum, 70},
    {"pdshl", "实盘数量", R::Qty, F::None, 70},
    {"cyshl", "差异数量", R::Qty, F::None, 70},
    {"dzd", "存货调增", R::Text, F::None, 100},
    {"djd", "存货调减", R::Text, F::None, 100},
    {"Mck", "盘点仓库", R::Text, F::None, 80},
    {"JSDate", "计算日期", R::Text, F::None, 90},
    {"JianDanRQ", "建单日期", R::Text, F::None, 130},
    {"Mpdr", "明细盘点人", R::Text, F::None, 70},
    {"jbrName", "盘点人", R::Text, F::None, 60},
    {"zdrName", "制单人", R::Text, F::None, 60},
    RP_NOTES_GOODS_CARD_COLUMNS,
};

// The five frozen columns are zf, jhbh, rq and the first two goods columns, bm and mcxh. A column
// placed before mcxh would push it out of the frozen part.
const TReportColumn Cols300701[] = {
    {"zf", "作废否", R::Void, F::None, 46},
    {"jhbh", "调增单号", R::Text, F::Caption, 110},
    {"rq", "调增日期", R::Date, F::Count, 80},
    RP_STOCK_GOODS_COLUMNS,
    {"shl", "数量", R::Qty, F::Sum, 70},
    {"pddh", "盘点单号", R::Text, F::None, 110},
    {"dzyy", "调整原因", R::Text, F::None, 120},
    {"Mck", "盘点仓库", R::Text, F::None, 80},
    {"JianDanRQ", "建单日期", R::Text, F::None, 130},
    {"jbrName", "盘点人", R::Text, F::None, 60},
    {"zdrName", "制单人", R::Text, F::None, 60},
    RP_NOTES_GOODS_CARD_COLUMNS,
};

// ------------------------------------------------------------------ members

constexpr auto Stat = TReportVariant::Statistics;

// Detail lists of returns, return-ins, scrap and outsourcing notes.
const TReportConsts Twms_thd{.ClassName = "Twms_thd", .FuncId = 7001, .Title = "退货单明细表",
                             .Statement = RP::PartnerDetailSql("wwl_thd"), .Columns = Cols7001,
                             .Party = &SupplierParty, .PartyLabel = "客户名称", .PartyColumn = "gy_bh"};
// Registers belong to departments, so the filter runs over bm_bh with the department list, not
// over gy_bh. Designated initialisers must follow the order in which TReportConsts declares its
// fields, and a field left out takes its default.
const TReportConsts Twms_hairu{.ClassName = "Twms_hairu", .FuncId = 7101, .Title = "还入单明细表",
                               .Statement = RP::RegisterDetailSql("wwl_hairu"), .Columns = Cols7101,
                               .Party = &DepartmentParty, .PartyLabel = "部门名称", .PartyColumn = "bm_bh"};
// The doubled backslash in the title is an escape; the user sees one.
const TReportConsts Twms_cfd{.ClassName = "Twms_cfd", .FuncId = 7150, .Title = "次品\\废品单明细表",
                             .Statement = RP::RegisterDetailSql("wwl_cfd"), .Columns = Cols7150,
                             .Party = &DepartmentParty, .PartyLabel = "部门名称", .PartyColumn = "bm_bh"};
// Passing false leaves a.Falt out of the select list; the receipt note below passes true.
const TReportConsts Twms_chuku{.ClassName = "Twms_chuku", .FuncId = 7050, .Title = "外发加工出库单明细表",
                               .Statement = OutsourcingDetailSql("wwl_chuku", false), .Columns = Cols7050,
                               .FrozenCols = 5, .Party = &SupplierParty, .PartyLabel = "供应厂商",
                               .PartyColumn = "gy_bh", .Captions = TCaptionSet::Statistics, .CodeEditName = "EditID"};
// Apart from a.Falt in its statement, this list differs from the issue list by the zt column at
// the end of Cols7051.
const TReportConsts Twms_ruku{.ClassName = "Twms_ruku", .FuncId = 7051, .Title = "外发加工入库单明细表",
                              .Statement = OutsourcingDetailSql("wwl_ruku", true), .Columns = Cols7051,
                              .FrozenCols = 5, .Party = &SupplierParty, .PartyLabel = "供应厂商",
                              .PartyColumn = "gy_bh", .Captions = TCaptionSet::Statistics, .CodeEditName = "EditID"};

// Outsourcing issued against received per goods and processor.
const TReportConsts Tw_chuku_ruku_tjb{.ClassName = "Tw_chuku_ruku_tjb", .FuncId = 7052,
                                      .Title = "出库\\入库单统计表", .Variant = Stat,
                                      .Statement = RP::PairStatisticsSql("wwl_chuku", "wwl_ruku", false),
                                      .Columns = Cols7052, .Party = &SupplierParty, .PartyLabel = "供应商名称",
                                      .PartyColumn = "gy_bh"};

// Order statistics.
const TReportConsts TWDHHZHP{.ClassName = "TWDHHZHP", .FuncId = 7034, .Title = "货品订货汇总表", .Variant = Stat,
                             .Statement = GoodsSummarySql("wwl_lld", true), .Columns = Cols7034};
// OrderReceiptSql also returns the differences HJShl and HJJe, which Cols7083 does not show. The
// statement is a QString built at program start, so it has to stay defined above this descriptor.
const TReportConsts TWDHTJ{.ClassName = "TWDHTJ", .FuncId = 7083, .Title = "订货单统计表", .Variant = Stat,
                           .Statement = OrderReceiptSql, .Columns = Cols7083, .Party = &SupplierParty,
                           .PartyLabel = "供应商名称", .PartyColumn = "gy_bh"};
// Shows single order lines with their own prices, whereas 7083 and 7085 show sums. The same
// statement builder serves 7003 with another table prefix.
const TReportConsts TWDHMXGys{.ClassName = "TWDHMXGys", .FuncId = 7084, .Title = "订货明细表(按供应商)",
                              .Variant = Stat, .Statement = RP::LineDetailSql("wwl_lld"), .Columns = Cols7084,
                              .Party = &SupplierParty, .PartyLabel = "供应商名称", .PartyColumn = "gy_bh"};
// Grouping by supplier alone makes this the coarsest of the order reports; the figures per article
// are in 7034 and 7083.
const TReportConsts TWDHHZGys{.ClassName = "TWDHHZGys", .FuncId = 7085, .Title = "订货汇总表(按供应商)",
                              .Variant = Stat, .Statement = RP::SupplierSummarySql("wwl_lld"), .Columns = Cols7085,
                              .Party = &SupplierParty, .PartyLabel = "供应商名称", .PartyColumn = "gy_bh"};

// Plan, inquiry, receipt and return statistics.
const TReportConsts Tw_lld_tld_hzb{.ClassName = "Tw_lld_tld_hzb", .FuncId = 7063, .Title = "货品退货汇总表",
                                   .Variant = Stat, .Statement = GoodsSummarySql("wwl_thd", true),
                                   .Columns = Cols7063};
// Despite the two kinds in the class name, only the lines of wwl_jhd are read, so returns are not
// deducted from the figures.
const TReportConsts Tw_jhd_thd_hzb{.ClassName = "Tw_jhd_thd_hzb", .FuncId = 7003, .Title = "供应商供货明细表",
                                   .Variant = Stat, .Statement = RP::LineDetailSql("wwl_jhd"), .Columns = Cols7003,
                                   .Party = &SupplierParty, .PartyLabel = "供应商名称", .PartyColumn = "gy_bh"};
// Has no party filter, because both sides are summed per goods code and no partner remains in the
// result.
const TReportConsts Tw_xsd_xsthd_hzb{.ClassName = "Tw_xsd_xsthd_hzb", .FuncId = 7033, .Title = "商品销售汇总表",
                                     .Variant = Stat, .Statement = PlanInquirySql, .Columns = Cols7033};

// Warehousing statistics and the goods receipt summary.
const TReportConsts Tw_jcd_hzb{.ClassName = "Tw_jcd_hzb", .FuncId = 7081, .Title = "产品入库统计表", .Variant = Stat,
                               .Statement = WarehousingByDepartmentSql, .Columns = Cols7081,
                               .Party = &DepartmentParty, .PartyLabel = "部门名称", .PartyColumn = "bm_bh"};
// The false here goes with Cols7082, which has a single amount. The two must change together: a
// JNje2 column would find no field in this statement.
const TReportConsts Tw_jcd_hzb1{.ClassName = "Tw_jcd_hzb1", .FuncId = 7082, .Title = "产品入库汇总表",
                                .Variant = Stat, .Statement = GoodsSummarySql("wwl_jcd", false),
                                .Columns = Cols7082};
// Reads wwl_jhd alone, like 7003, but as one row per article with three amounts, hence the true
// and the retitled copy of Cols7034.
const TReportConsts Tw_jhd_thd_hpchz{.ClassName = "Tw_jhd_thd_hpchz", .FuncId = 7005, .Title = "货品收货汇总表",
                                     .Variant = Stat, .Statement = GoodsSummarySql("wwl_jhd", true),
                                     .Columns = Cols7005};

// Stocktake and adjustment detail reports (windows of their own, stocktakereports.h).
// "300701.rls" is the unpriced print of the increase adjustment (3007), so the
// adjustment report's priced print has a name of its own.
const TReportConsts TwmsPanDianView{.ClassName = "TwmsPanDianView", .FuncId = 300602, .Title = "盘点单明细表",
                                    .Statement = StocktakeDetailSql, .Columns = Cols300602, .FrozenCols = 5,
                                    .Captions = TCaptionSet::Statistics};
// The title speaks of both directions, but this statement reads the increases in wwl_dzd. The
// decreases need a separate call of AdjustmentDetailSql with wwl_djd, which returns the same
// fields and so fits the same columns.
const TReportConsts Twmsdzddjd{.ClassName = "Twmsdzddjd", .FuncId = 300701, .Title = "调增\\调减单明细表",
                               .Statement = AdjustmentDetailSql("wwl_dzd"), .Columns = Cols300701,
                               .FrozenCols = 5, .Captions = TCaptionSet::Statistics,
                               .PricedTemplate = "300701P.rls"};

// The descriptors above are local to this file, so a new one can be reached from outside only once
// its address is in this list.
const TReportConsts *const Members[] = {
    &Twms_thd,       &Twms_hairu,     &Twms_cfd,         &Twms_chuku,     &Twms_ruku,
    &Tw_chuku_ruku_tjb, &TWDHTJ,      &TWDHMXGys,        &TWDHHZHP,       &TWDHHZGys,
    &Tw_lld_tld_hzb, &Tw_jhd_thd_hzb, &Tw_xsd_xsthd_hzb, &Tw_jcd_hzb,     &Tw_jcd_hzb1,
    &Tw_jhd_thd_hpchz, &TwmsPanDianView, &Twmsdzddjd,
};

} // namespace

// The span points at a file-level array and stays valid for the whole run. The descriptors behind
// it are filled in during program start, so a static initialiser in another file must not read
// them: they may not be built yet.
std::span<const TReportConsts *const> MoreReportMembers()
{
    return Members;
}
