// The members of the report-window family: detail lists of the purchase and
// stock documents, goods-by-supplier statistics and the summaries by supplier
// and department. Each is its descriptor; what members share (the detail
// statement of partner documents, the detail columns) is built once below.

#include "reports/reportconsts.h"
#include "reports/reportpieces.h"

#include <QHash>
#include <initializer_list>

using namespace Qt::StringLiterals;

// Builds thirteen constant report descriptors from SQL text and column lists, and finds a
// descriptor by class name or function ID. The builder functions write a statement around a table
// prefix such as wwl_jhd, and a column's Field must name a select alias of the same member's
// statement. The {{t}} and {{a}} markers hold the place for further conditions and carry the alias
// of the header table at that spot. Statements, columns and members are built at program start in
// the order written, so a piece has to stand above the member that uses it.
const TPartyKind SupplierParty{"GetGYSName", "wwl_gys_main", "mc", "bm", false};
// The third and fourth entries are the name and key columns, and bm changes sides between the
// tables: in wwl_gys_main it is the key beside the name mc, in wwl_bm the name beside the key
// bmid.
const TPartyKind DepartmentParty{"GetBuMen", "wwl_bm", "bm", "bmid", true};

QString TReportConsts::Caption() const
{
    return TitleText() + u"(ID."_s + FuncIdText() + u')';
}

// Detail and stock reports share one pair of aliases, the rest use another. CompanyAlias tests the
// same condition; the two tests must stay alike or a report would mix the pairs.
QString TReportConsts::ResultAlias() const
{
    return IsDetail() || Stock ? u"TOP"_s : u"明细表信息"_s;
}

QString TReportConsts::CompanyAlias() const
{
    return IsDetail() || Stock ? u"OtherDanJuNameComp"_s : u"公司信息"_s;
}

// Keeps the order of Columns; a role that no column has gives an empty list.
QStringList TReportConsts::FieldsOf(TColRole role) const
{
    QStringList out;
    for (const TReportColumn &c : Columns)
        if (c.Role == role)
            out << QString::fromUtf8(c.Field);
    return out;
}

// The statements and column lists below are the pieces other member files
// build on (reportpieces.h); the members themselves are the constants.
namespace ReportPieces {

using R = TColRole;
using F = TColFoot;

// ------------------------------------------------------------------ statements

// Lines of a partner document (receipt, plan, inquiry, order) with goods, people,
// currency, tax, payment and shipping by name. The headers keep the currency by
// id only, so the amounts are converted at the currency's rate of the list.
QString PartnerDetailSql(const char *prefix)
{
    const QString top = QLatin1String(prefix) + u"_top"_s, main = QLatin1String(prefix) + u"_main"_s;
    // The inner select joins headers to lines, so a document without lines gives no row. The line
    // note becomes Mainbz because t.* already brings a bz. The name lookups are left joins: a line
    // whose supplier or goods card is gone stays, with those fields null. At rate 7, price 2 and
    // quantity 3, HJje is 42; a currency not found in the rate table makes the amounts null.
    return u"select a.jhbh,a.zt,a.zf,a.rq,a.yqdh,a.HKPONO,a.DinJin,a.bz as Topbz,a.gy_bh,h4.bbcnname,h4.bbru,"
           "h5.sbmc,h5.sblv,h6.fkbz,h7.shbz,(h4.bbru*a.jj*a.shl) as HJje,(h4.bbru*a.jj2*a.shl) as HJje2,"
           "(h4.bbru*a.jj3*a.shl) as HJje3,h3.mc as GysName,h1.name as jbrName,h2.name as MzdrName,a.bm,a.shl,"
           "a.jj,a.jj2,a.jj3,a.Mainbz,b.mcxh,b.gg,b.dw,b.bm2,b.leibie,b.user_name_bh,b.dtime,b.bz"
           " from (select t.*,s.bm,s.shl,s.jj,s.jj2,s.jj3,s.bz as Mainbz from "_s
        + top + u" t join "_s + main
        + u" s on t.jhbh=s.jhbh where 1=1{{t}}) a"
          " left join wwl_main b on b.bm=a.bm"
          " left join wwl_yuangong h1 on h1.ygid=a.ygid"
          " left join wwl_user h2 on h2.bm=a.user_name_bh"
          " left join wwl_gys_main h3 on h3.bm=a.gy_bh"
          " left join wabibiehehuilv h4 on h4.bbid=a.bbid"
          " left join waShuiBie h5 on h5.sbid=a.sbid"
          " left join wahuokuanfk h6 on h6.fkid=a.fkid"
          " left join wasonghuo h7 on h7.shid=a.shid"_s;
}

// Lines of a department register (lending, return-in, scrap): names,
// currency and rate as saved on the header, goods texts as saved on the line.
QString RegisterDetailSql(const char *prefix)
{
    // The department name comes out as GysName, so the partner column list can serve this
    // statement under another title. No tax, deposit, payment or shipping field is selected, and
    // its column list has to leave those out. Only the fields read from b follow later changes to
    // the goods card.
    return u"select a.jhbh,a.zt,a.zf,a.rq,a.yqdh,a.mcxh,a.gg,a.dw,a.bz as Topbz,a.HKPONO,a.bm_bh,a.bbcnname,a.bbru,"
    "(a.bbru*a.jj*a.shl) as HJje,(a.bbru*a.jj2*a.shl) as HJje2,(a.bbru*a.jj3*a.shl) as HJje3,a.bm_name as GysName,"
    "a.jbr as jbrName,a.zdr as MzdrName,a.bm,a.shl,a.jj,a.jj2,a.jj3,a.Mainbz,b.bm2,b.leibie,b.user_name_bh,b.dtime,b.bz"_s
        + LinesWithGoodsCard(prefix, "s.bm,s.mcxh,s.gg,s.dw,s.shl,s.jj,s.jj2,s.jj3,s.bz as Mainbz");
}

// Gives the text from the word from onwards; the caller puts its select list in front and uses a
// for header and line, b for the goods card. Fields in lineColumns need the prefix s., and one the
// header also has, such as bz, needs its own alias.
QString LinesWithGoodsCard(const char *prefix, const char *lineColumns)
{
    return u" from (select t.*,"_s + QLatin1String(lineColumns) + u" from "_s + QLatin1String(prefix)
        + u"_top t join "_s + QLatin1String(prefix)
        + u"_main s on t.jhbh=s.jhbh where 1=1{{t}}) a left join wwl_main b on b.bm=a.bm"_s;
}

// Product warehousing lines: one price, the amount without rate.
const QString WarehousingDetailSql =
    u"select a.jhbh,a.zt,a.zf,a.rq,a.yqdh,a.mcxh,a.gg,a.dw,a.bz as Topbz,a.bm_name as bmName,a.jbr as jbrName,"
    "a.ck as TopCk,a.zdr as MzdrName,a.bm,a.shchdanhao,a.shl,a.jj,a.shl*a.jj as jejs,a.Mainbz,b.bm2,b.ck,b.leibie,"
    "b.lb,b.tidai,b.shchgsh,b.user_name_bh,b.dtime,b.bz"
    " from (select t.*,s.bm,s.shchdanhao,s.mcxh,s.gg,s.dw,s.shl,s.jj,s.bz as Mainbz"
    " from wwl_jcd_top t join wwl_jcd_main s on t.jhbh=s.jhbh where 1=1{{t}}) a"
    " left join wwl_main b on b.bm=a.bm"_s;

// Sums over the lines of one document kind grouped by keys, as a derived table.
static QString SumsBy(const QString &keys, const char *prefix, const char *qty, const char *amt, bool threeAmounts)
{
    // keys goes into both the select list and group by, so it must use a for headers and b for
    // lines. The result is a bracketed table whose alias the caller adds. Price times quantity is
    // taken per line: 3 at 2 and 5 at 4 give quantity 8 and amount 26.
    QString s = u"(select "_s + keys + u",sum(b.shl) as "_s + QLatin1String(qty) + u",sum(b.jj*b.shl) as "_s
        + QLatin1String(amt);
    // The further names grow from the first, TNje giving TNje2 and TNje3; outer selects spell them
    // out and must agree.
    if (threeAmounts)
        s += u",sum(b.jj2*b.shl) as "_s + QLatin1String(amt) + u"2,sum(b.jj3*b.shl) as "_s + QLatin1String(amt) + u'3';
    // The marker stands ahead of group by, so conditions choose documents before anything is
    // summed.
    s += u" from "_s + QLatin1String(prefix) + u"_top a join "_s + QLatin1String(prefix)
        + u"_main b on a.jhbh=b.jhbh where 1=1{{a}} group by "_s + keys + u')';
    return s;
}

// Sums per goods and supplier over the lines of one document kind.
QString PairSums(const char *prefix, const char *qty, const char *amt, bool threeAmounts)
{
    return SumsBy(u"b.bm,a.gy_bh"_s, prefix, qty, amt, threeAmounts);
}

// Sums run across suppliers and the result has no gy_bh, so it can be joined by bm only.
QString GoodsSums(const char *prefix, const char *qty, const char *amt, bool threeAmounts)
{
    return SumsBy(u"b.bm"_s, prefix, qty, amt, threeAmounts);
}

// A bracketed table without an alias. The statistics statements read leibie, ck and lb under the
// new names given here.
QString GoodsColumns()
{
    return u"(select bm,bm2,mcxh,gg,dw,leibie as hplb,ck as hpck,lb as hpabc from wwl_main)"_s;
}

// The pairs of the first kind's lines, with the second kind's sums beside them.
QString PairStatisticsSql(const char *first, const char *second, bool threeAmounts)
{
    // With threeAmounts false the sums tables have no second and third amount, so the outer select
    // must not name them; both tables and these pieces follow the one flag.
    const QString je2 = threeAmounts ? u",z2.JNje2,z2.JNje3"_s : QString();
    const QString te2 = threeAmounts ? u",z3.TNje2,z3.TNje3"_s : QString();
    // The first kind drives the join, so a pair found only in the second gives no row. A pair
    // missing from the second has null in TNShl, and COALESCE keeps the difference usable: 10 - 0
    // = 10 instead of null. The marker occurs twice, once in each sums table; a condition put into
    // just one would compare different sets of documents.
    return u"select z2.bm,z4.mc as MName,z5.bm2,z5.mcxh,z5.gg,z5.dw,z5.hplb,z5.hpck,z5.hpabc,z2.JNShl,z2.JNje"_s + je2
        + u",z3.TNShl,z3.TNje"_s + te2
        + u",COALESCE(z2.JNShl,0)-COALESCE(z3.TNShl,0) as HJShl,COALESCE(z2.JNje,0)-COALESCE(z3.TNje,0) as HJJe"
          " from "_s
        + PairSums(first, "JNShl", "JNje", threeAmounts) + u" z2 left join wwl_gys_main z4 on z4.bm=z2.gy_bh"_s
        + u" left join "_s + GoodsColumns() + u" z5 on z5.bm=z2.bm left join "_s
        + PairSums(second, "TNShl", "TNje", threeAmounts) + u" z3 on z3.bm=z2.bm and z3.gy_bh=z2.gy_bh"_s;
}

// One document kind, so nothing is subtracted. Its sums take the JN names although they are
// returns, and Cols7061 reads them by those names.
const QString ReturnStatisticsSql =
    u"select z3.bm,z4.mc as MName,z5.bm2,z5.mcxh,z5.gg,z5.dw,z5.hplb,z3.JNShl,z3.JNje,z3.JNje2,z3.JNje3 from "_s
    + PairSums("wwl_thd", "JNShl", "JNje", true) + u" z3 left join wwl_gys_main z4 on z4.bm=z3.gy_bh left join "_s
    + GoodsColumns() + u" z5 on z5.bm=z3.bm"_s;

// One row per line of a partner document kind, with its amounts and names.
QString LineDetailSql(const char *prefix)
{
    // COALESCE turns a missing quantity or price into 0: quantity 4 with jj 2.5 and a null jj2
    // gives Jje 10 and Jje2 0. Unlike the partner detail, no currency rate enters these amounts.
    return u"select z1.bm,z1.gy_bh,z1.yqdh,z1.shl,z1.jj,z1.jj2,z1.jj3,"
    "COALESCE(z1.shl,0)*COALESCE(z1.jj,0) as Jje,COALESCE(z1.shl,0)*COALESCE(z1.jj2,0) as Jje2,"
    "COALESCE(z1.shl,0)*COALESCE(z1.jj3,0) as Jje3,z4.mc as MName,z5.bm2,z5.mcxh,z5.gg,z5.dw,z5.leibie as hplb"
    " from (select a.gy_bh,a.yqdh,b.bm,b.shl,b.jj,b.jj2,b.jj3 from "_s
        + QLatin1String(prefix) + u"_top a join "_s + QLatin1String(prefix)
        + u"_main b on a.jhbh=b.jhbh where 1=1{{a}}) z1"
          " left join wwl_gys_main z4 on z4.bm=z1.gy_bh left join wwl_main z5 on z5.bm=z1.bm"_s;
}

// One row per supplier: quantity and the three amounts of one document kind.
QString SupplierSummarySql(const char *prefix)
{
    // Grouping is by supplier code and the name is joined afterwards, so two suppliers with the
    // same name keep separate rows.
    return u"select z2.gy_bh as MBhao,z4.mc as MName,z2.JNShl,z2.JNje,z2.JNje2,z2.JNje3 from"
           " (select a.gy_bh,sum(b.shl) as JNShl,sum(b.jj*b.shl) as JNje,sum(b.jj2*b.shl) as JNje2,"
           "sum(b.jj3*b.shl) as JNje3 from "_s
        + QLatin1String(prefix) + u"_top a join "_s + QLatin1String(prefix)
        + u"_main b on a.jhbh=b.jhbh where 1=1{{a}} group by a.gy_bh) z2"
          " left join wwl_gys_main z4 on z4.bm=z2.gy_bh"_s;
}

// MName takes z4.bm, which in wwl_bm is the department's name; bm_bh on the header matches the key
// bmid.
const QString DepartmentSummarySql =
    u"select z3.bm_bh as MBhao,z4.bm as MName,z3.JNShl,z3.JNje from"
    " (select a.bm_bh,sum(b.shl) as JNShl,sum(b.jj*b.shl) as JNje from wwl_jcd_top a join wwl_jcd_main b"
    " on a.jhbh=b.jhbh where 1=1{{a}} group by a.bm_bh) z3"
    " left join wwl_bm z4 on z4.bmid=z3.bm_bh"_s;

// ------------------------------------------------------------------ columns

// The detail columns of a partner document; members retitle the number, the
// date and the partner and leave out what their documents do not have.
const TReportColumn PartnerDetailBase[] = {
    {"zf", "作废否", R::Void, F::None, 46},
    {"jhbh", "订货单号", R::Text, F::Caption, 110},
    {"rq", "订货日期", R::Date, F::Count, 80},
    {"GysName", "供应厂商", R::Text, F::None, 140},
    {"bm", "货品编码", R::Text, F::None, 90},
    {"mcxh", "货品名称", R::Text, F::None, 140},
    {"gg", "货品规格", R::Text, F::None, 110},
    {"bbcnname", "币别", R::Text, F::None, 50},
    {"bbru", "汇率", R::Rate, F::None, 50},
    {"dw", "单位", R::Text, F::None, 40},
    {"shl", "数量", R::Qty, F::Sum, 70},
    {"jj", "单价1", R::Price, F::None, 70},
    {"jj2", "单价2", R::Price, F::None, 70},
    {"jj3", "单价3", R::Price, F::None, 70},
    {"HJje", "金额1", R::Amount, F::Sum, 90},
    {"HJje2", "金额2", R::Amount, F::Sum, 90},
    {"HJje3", "金额3", R::Amount, F::Sum, 90},
    {"yqdh", "原始单号", R::Text, F::None, 100},
    {"HKPONO", "其它单号", R::Text, F::None, 100},
    {"jbrName", "经办人", R::Text, F::None, 60},
    {"MzdrName", "制单人", R::Text, F::None, 60},
    {"sbmc", "税别", R::Text, F::None, 60},
    {"sblv", "税率(%)", R::Rate, F::None, 60},
    {"DinJin", "预交订金", R::Rate, F::None, 70},
    {"fkbz", "付款方式", R::Text, F::None, 80},
    {"shbz", "交货方式", R::Text, F::None, 80},
    {"Topbz", "单据备注", R::Text, F::None, 120},
    {"Mainbz", "明细备注", R::Text, F::None, 120},
    {"bm2", "特性代码", R::Text, F::None, 80},
    {"leibie", "货品类别", R::Text, F::None, 80},
    {"user_name_bh", "创建人代码", R::Text, F::None, 80},
    {"dtime", "创建时间", R::Text, F::None, 130},
    {"bz", "货品备注", R::Text, F::None, 120},
};

// Walks the base list once, so its column order is kept. With nothing left out 33 columns remain,
// with three names left out 30, with five 28. A name in without that matches no field is passed
// over silently, and the column stays.
std::vector<TReportColumn> PartnerDetailColumns(const char *noTitle, const char *dateTitle, const char *partyTitle,
                                                std::initializer_list<const char *> without)
{
    std::vector<TReportColumn> out;
    // c is a copy, so the new titles do not reach the base list and the next call starts from the
    // base titles again.
    for (TReportColumn c : PartnerDetailBase) {
        const QLatin1String f(c.Field);
        bool skip = false;
        for (const char *w : without)
            skip = skip || f == QLatin1String(w);
        if (skip)
            continue;
        // These fields are matched by name; renaming one in the base list alone would leave its
        // base title standing without an error.
        if (f == "jhbh"_L1)
            c.Title = noTitle;
        else if (f == "rq"_L1)
            c.Title = dateTitle;
        else if (f == "GysName"_L1)
            c.Title = partyTitle;
        out.push_back(c);
    }
    return out;
}

const std::vector<TReportColumn> Cols7060 = PartnerDetailColumns("订货单号", "订货日期", "供应厂商", {});
const std::vector<TReportColumn> Cols7000 = PartnerDetailColumns("收货单号", "收货日期", "供应厂商", {});
// The shared partner statement still selects these three fields; leaving them out here only keeps
// them off the list.
const std::vector<TReportColumn> Cols7030 =
    PartnerDetailColumns("计划单号", "计划日期", "供应厂商", {"DinJin", "fkbz", "shbz"});
const std::vector<TReportColumn> Cols7031 =
    PartnerDetailColumns("询价单号", "询价日期", "供应厂商", {"DinJin", "fkbz", "shbz"});
// RegisterDetailSql does not select these five fields, so they must go. The third title relabels
// GysName, which that statement fills with the department name.
const std::vector<TReportColumn> Cols7100 =
    PartnerDetailColumns("单据编号", "借出日期", "部门名称", {"sbmc", "sblv", "DinJin", "fkbz", "shbz"});

const TReportColumn Cols7080[] = {
    {"zf", "作废否", R::Void, F::None, 46},
    {"jhbh", "交仓单号", R::Text, F::Caption, 110},
    {"rq", "交仓日期", R::Date, F::Count, 80},
    {"bmName", "部门名称", R::Text, F::None, 100},
    RP_STOCK_LINE_COLUMNS,
    {"yqdh", "原始单号", R::Text, F::None, 100},
    {"shchdanhao", "生产单号", R::Text, F::None, 100},
    {"TopCk", "仓库", R::Text, F::None, 80},
    {"jbrName", "经办人", R::Text, F::None, 60},
    {"MzdrName", "制单人", R::Text, F::None, 60},
    RP_NOTES_GOODS_CARD_COLUMNS,
};

// JN fields are receipts and TN fields returns, following the order of the two prefixes given to
// PairStatisticsSql; exchanging the prefixes would put the figures under the wrong titles.
const TReportColumn Cols7002[] = {
    RP_PARTY_GOODS_COLUMNS("供应商名称"),
    {"JNShl", "收货数量", R::Qty, F::Sum, 80},
    {"JNje", "收货金额1", R::Amount, F::Sum, 90},
    {"JNje2", "收货金额2", R::Amount, F::Sum, 90},
    {"JNje3", "收货金额3", R::Amount, F::Sum, 90},
    {"TNShl", "退货数量", R::Qty, F::None, 80, true},
    {"TNje", "退货金额1", R::Amount, F::None, 90, true},
    {"TNje2", "退货金额2", R::Amount, F::None, 90, true},
    {"TNje3", "退货金额3", R::Amount, F::None, 90, true},
    {"hplb", "货品类别", R::Text, F::None, 80},
};

const TReportColumn Cols7061[] = {
    RP_PARTY_GOODS_COLUMNS("客户名称"),
    {"JNShl", "退货数量", R::Qty, F::Sum, 80},
    {"JNje", "金额1", R::Amount, F::Sum, 90},
    {"JNje2", "金额2", R::Amount, F::Sum, 90},
    {"JNje3", "金额3", R::Amount, F::Sum, 90},
    {"hplb", "货品类别", R::Text, F::None, 80},
};

// The statement for this list is built with threeAmounts false, so a JNje2 column would find no
// field. HJShl and HJJe are the first kind minus the second: 10 for 50 less 4 for 20 gives 6 and
// 30.
const TReportColumn Cols7032[] = {
    RP_PARTY_GOODS_COLUMNS("客户名称"),
    {"JNShl", "销售数量", R::Qty, F::Sum, 80},
    {"JNje", "销售金额", R::Amount, F::Sum, 90},
    {"TNShl", "退回数量", R::Qty, F::Sum, 80},
    {"TNje", "退回金额", R::Amount, F::Sum, 90},
    {"HJShl", "合计数量", R::Qty, F::Sum, 80},
    {"HJJe", "合计金额", R::Amount, F::Sum, 90},
    RP_GOODS_CLASS_COLUMNS,
};

const TReportColumn Cols7062[] = {
    {"MName", "客户名称", R::Text, F::Caption, 140},
    {"yqdh", "原始单号", R::Text, F::None, 100},
    {"bm", "货品编码", R::Text, F::Count, 90},
    {"bm2", "特性代码", R::Text, F::None, 80},
    {"mcxh", "货品名称", R::Text, F::None, 140},
    {"dw", "单位", R::Text, F::None, 40},
    {"gg", "货品规格", R::Text, F::None, 110},
    {"shl", "退货数量", R::Qty, F::Sum, 80},
    {"jj", "单价1", R::Price, F::None, 70},
    {"jj2", "单价2", R::Price, F::None, 70},
    {"jj3", "单价3", R::Price, F::None, 70},
    {"Jje", "金额1", R::Amount, F::Sum, 90},
    {"Jje2", "金额2", R::Amount, F::Sum, 90},
    {"Jje3", "金额3", R::Amount, F::Sum, 90},
    {"hplb", "货品类别", R::Text, F::None, 80},
};

const TReportColumn Cols7004[] = {
    {"MName", "供应商名称", R::Text, F::None, 180},
    {"JNShl", "收货数量", R::Qty, F::Sum, 100},
    {"JNje", "金额1", R::Amount, F::Sum, 110},
    {"JNje2", "金额2", R::Amount, F::Sum, 110},
    {"JNje3", "金额3", R::Amount, F::Sum, 110},
};

const TReportColumn Cols7064[] = {
    {"MName", "供应商名称", R::Text, F::None, 180},
    {"JNShl", "数量", R::Qty, F::Sum, 100},
    {"JNje", "金额1", R::Amount, F::Sum, 110},
    {"JNje2", "金额2", R::Amount, F::Sum, 110},
    {"JNje3", "金额3", R::Amount, F::Sum, 110},
};

// One amount only, as DepartmentSummarySql sums neither jj2 nor jj3.
const TReportColumn Cols7086[] = {
    {"MName", "部门名称", R::Text, F::None, 180},
    {"JNShl", "数量", R::Qty, F::Sum, 100},
    {"JNje", "金额", R::Amount, F::Sum, 110},
};

// ------------------------------------------------------------------ members

// Detail lists of partner documents: the receipt, plan, inquiry and order lines.
const TReportConsts Twms_jhd1{.ClassName = "Twms_jhd1", .FuncId = 7000, .Title = "收货单明细表",
                              .Statement = PartnerDetailSql("wwl_jhd"), .Columns = Cols7000,
                              .Party = &SupplierParty, .PartyLabel = "厂商名称", .PartyColumn = "gy_bh"};
const TReportConsts Twms_xsd{.ClassName = "Twms_xsd", .FuncId = 7030, .Title = "采购计划单明细表",
                             .Statement = PartnerDetailSql("wwl_xsd"), .Columns = Cols7030,
                             .Party = &SupplierParty, .PartyLabel = "厂商名称", .PartyColumn = "gy_bh"};
const TReportConsts Twms_xsthd{.ClassName = "Twms_xsthd", .FuncId = 7031, .Title = "询价单明细表",
                               .Statement = PartnerDetailSql("wwl_xsthd"), .Columns = Cols7031,
                               .Party = &SupplierParty, .PartyLabel = "厂商名称", .PartyColumn = "gy_bh"};
const TReportConsts Twms_lld{.ClassName = "Twms_lld", .FuncId = 7060, .Title = "订货单明细表",
                             .Statement = PartnerDetailSql("wwl_lld"), .Columns = Cols7060,
                             .Party = &SupplierParty, .PartyLabel = "厂商名称", .PartyColumn = "gy_bh"};
// Department documents: lending and product warehousing.
const TReportConsts Twms_jiechu{.ClassName = "Twms_jiechu", .FuncId = 7100, .Title = "借出单明细表",
                                .Statement = RegisterDetailSql("wwl_jiechu"), .Columns = Cols7100,
                                .Party = &DepartmentParty, .PartyLabel = "部门名称", .PartyColumn = "bm_bh"};
const TReportConsts Twms_jcd{.ClassName = "Twms_jcd", .FuncId = 7080, .Title = "产品入库单明细表",
                             .Statement = WarehousingDetailSql, .Columns = Cols7080, .FrozenCols = 5,
                             .Party = &DepartmentParty, .PartyLabel = "部门名称", .PartyColumn = "bm_bh",
                             .Captions = TCaptionSet::Statistics, .CodeEditName = "EditID"};

// Goods-by-supplier statistics.
const TReportConsts Twms_jhd{.ClassName = "Twms_jhd", .FuncId = 7002, .Title = "收货单统计表",
                             .Variant = TReportVariant::Statistics,
                             .Statement = PairStatisticsSql("wwl_jhd", "wwl_thd", true), .Columns = Cols7002,
                             .Party = &SupplierParty, .PartyLabel = "供应商名称", .PartyColumn = "gy_bh"};
const TReportConsts Twms_tld{.ClassName = "Twms_tld", .FuncId = 7061, .Title = "退货单统计表",
                             .Variant = TReportVariant::Statistics, .Statement = ReturnStatisticsSql,
                             .Columns = Cols7061, .Party = &SupplierParty, .PartyLabel = "供应商名称",
                             .PartyColumn = "gy_bh"};
// The false must match Cols7032, which has no second or third amounts. Lists 7030 and 7031 read
// the same tables.
const TReportConsts Twms_xtd{.ClassName = "Twms_xtd", .FuncId = 7032, .Title = "商品销售统计表",
                             .Variant = TReportVariant::Statistics,
                             .Statement = PairStatisticsSql("wwl_xsd", "wwl_xsthd", false), .Columns = Cols7032,
                             .Party = &SupplierParty, .PartyLabel = "客户名称", .PartyColumn = "gy_bh"};
// One row per return line, yet the variant is Statistics. In this file Statistics members use
// statements with {{a}} and the other members statements with {{t}}; keep variant and marker in
// step when changing either.
const TReportConsts Twms_ltd{.ClassName = "Twms_ltd", .FuncId = 7062, .Title = "厂商退货明细表",
                             .Variant = TReportVariant::Statistics, .Statement = LineDetailSql("wwl_thd"),
                             .Columns = Cols7062, .Party = &SupplierParty, .PartyLabel = "客户名称",
                             .PartyColumn = "gy_bh"};

// Summaries by supplier and department.
const TReportConsts Twgys_hzbiao{.ClassName = "Twgys_hzbiao", .FuncId = 7004, .Title = "供应商供货汇总表",
                                 .Variant = TReportVariant::Statistics, .Statement = SupplierSummarySql("wwl_jhd"),
                                 .Columns = Cols7004, .Party = &SupplierParty, .PartyLabel = "供应商名称",
                                 .PartyColumn = "gy_bh"};
const TReportConsts Twbm_hzb{.ClassName = "Twbm_hzb", .FuncId = 7064, .Title = "厂商退货汇总表",
                             .Variant = TReportVariant::Statistics, .Statement = SupplierSummarySql("wwl_thd"),
                             .Columns = Cols7064, .Party = &SupplierParty, .PartyLabel = "供应商名称",
                             .PartyColumn = "gy_bh"};
const TReportConsts Twchpru_hzb{.ClassName = "Twchpru_hzb", .FuncId = 7086, .Title = "部门入库汇总表",
                                .Variant = TReportVariant::Statistics, .Statement = DepartmentSummarySql,
                                .Columns = Cols7086, .Party = &DepartmentParty, .PartyLabel = "部门名称",
                                .PartyColumn = "bm_bh"};

// A descriptor defined above but not entered here is missing from ReportMembers. Class names and
// IDs should be unique, because the lookups stop at the first match.
const TReportConsts *const Members[] = {
    &Twms_jhd1, &Twms_jhd, &Twgys_hzbiao, &Twms_xsd, &Twms_xsthd, &Twms_xtd, &Twms_lld,
    &Twms_tld,  &Twms_ltd, &Twbm_hzb,     &Twms_jcd, &Twchpru_hzb, &Twms_jiechu,
};

} // namespace ReportPieces

using ReportPieces::Members;

// Hands out a view, not a copy; array and descriptors last until the program ends, so the view may
// be kept.
std::span<const TReportConsts *const> ReportMembers()
{
    return Members;
}

// Tries this file's list, then the stock list, then the further one, and returns the first exact
// match, upper and lower case counting. The result points into constant data the caller must not
// delete; an unknown name gives nullptr, so test it.
const TReportConsts *FindReportConsts(const QString &className)
{
    for (auto list : {ReportMembers(), StockReportMembers(), MoreReportMembers()})
        for (const TReportConsts *c : list)
            if (QLatin1String(c->ClassName) == className)
                return c;
    return nullptr;
}

// Same list order as the lookup by name. For 7086 it passes eleven entries here and returns the
// twelfth, Twchpru_hzb; an unknown ID gives nullptr after all three lists.
const TReportConsts *FindReportConsts(int funcId)
{
    for (auto list : {ReportMembers(), StockReportMembers(), MoreReportMembers()})
        for (const TReportConsts *c : list)
            if (c->FuncId == funcId)
                return c;
    return nullptr;
}
