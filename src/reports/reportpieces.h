#pragma once
// Statement and column pieces that several member files of the report-window
// family build their descriptors from (defined in reportmembers.cpp). Each
// takes the table prefix of a document kind ("wwl_thd" for wwl_thd_top and
// wwl_thd_main); the statements carry the {{t}} / {{a}} filter places.

#include "reports/reportconsts.h"

#include <QString>
#include <initializer_list>
#include <vector>

namespace ReportPieces {

// Lines of a partner document (receipt, return, plan, inquiry, order) with
// goods, people, currency, tax, payment and shipping by name; header alias t.
QString PartnerDetailSql(const char *prefix);
// Lines of a department register (lending, return-in, scrap) with the names,
// currency and rate saved on the header; header alias t.
QString RegisterDetailSql(const char *prefix);
// The from part of a detail statement over the lines of a document kind: each
// header (alias t) with the named columns of its lines (alias s) as a, and the
// goods card as b.
QString LinesWithGoodsCard(const char *prefix, const char *lineColumns);
// One row per line of a partner document kind: quantity, prices, amounts,
// supplier and goods by name; header alias a.
QString LineDetailSql(const char *prefix);
// Sums per goods and supplier over one document kind, as a derived table.
QString PairSums(const char *prefix, const char *qty, const char *amt, bool threeAmounts);
// Sums per goods over one document kind, as a derived table.
QString GoodsSums(const char *prefix, const char *qty, const char *amt, bool threeAmounts);
// The pairs of the first kind with the second kind's sums beside them.
QString PairStatisticsSql(const char *first, const char *second, bool threeAmounts);
// One row per supplier of a document kind.
QString SupplierSummarySql(const char *prefix);
// The goods columns a statistics row shows (bm, bm2, mcxh, gg, dw, hplb, hpck, hpabc).
QString GoodsColumns();

// The detail columns of a partner document, the number, date and partner
// retitled, the named fields left out.
std::vector<TReportColumn> PartnerDetailColumns(const char *noTitle, const char *dateTitle, const char *partyTitle,
                                                std::initializer_list<const char *> without);

} // namespace ReportPieces

// Column runs that many tables share, spelled once (macros, so that the
// tables stay constant arrays).
// The goods card after a line's own columns: the feature code to the goods note.
#define RP_GOODS_CARD_COLUMNS                                                                                          \
    {"bm2", "特性代码", TColRole::Text, TColFoot::None, 80}, {"tidai", "替代品", TColRole::Text, TColFoot::None, 80},  \
        {"ck", "货品存放仓", TColRole::Text, TColFoot::None, 80},                                                       \
        {"leibie", "货品类别", TColRole::Text, TColFoot::None, 80}, {"lb", "ABC类", TColRole::Text, TColFoot::None, 50}, \
        {"shchgsh", "生产厂商", TColRole::Text, TColFoot::None, 100},                                                   \
        {"user_name_bh", "创建人代码", TColRole::Text, TColFoot::None, 80},                                             \
        {"dtime", "创建时间", TColRole::Text, TColFoot::None, 130}, {"bz", "货品备注", TColRole::Text, TColFoot::None, 120}
// The document's and the line's notes, then the goods card.
#define RP_NOTES_GOODS_CARD_COLUMNS                                                                                    \
    {"Topbz", "单据备注", TColRole::Text, TColFoot::None, 120},                                                         \
        {"Mainbz", "明细备注", TColRole::Text, TColFoot::None, 120}, RP_GOODS_CARD_COLUMNS
// The goods of a stock document line.
#define RP_STOCK_GOODS_COLUMNS                                                                                         \
    {"bm", "货品编码", TColRole::Text, TColFoot::None, 90}, {"mcxh", "货品名称", TColRole::Text, TColFoot::None, 140}, \
        {"gg", "货品规格", TColRole::Text, TColFoot::None, 110}, {"dw", "单位", TColRole::Text, TColFoot::None, 40}
// A stock document line: the goods, quantity, price and amount.
#define RP_STOCK_LINE_COLUMNS                                                                                          \
    RP_STOCK_GOODS_COLUMNS, {"shl", "数量", TColRole::Qty, TColFoot::Sum, 70},                                         \
        {"jj", "单价", TColRole::Price, TColFoot::None, 70}, {"jejs", "金额", TColRole::Amount, TColFoot::Sum, 90}
// The goods of a narrow statistics row (the code's foot given: None or Count).
#define RP_NARROW_GOODS_COLUMNS(CODE_FOOT)                                                                             \
    {"bm", "货品编码", TColRole::Text, CODE_FOOT, 65}, {"bm2", "特性代码", TColRole::Text, TColFoot::None, 65},         \
        {"mcxh", "货品名称", TColRole::Text, TColFoot::None, 80}, {"dw", "单位", TColRole::Text, TColFoot::None, 30},   \
        {"gg", "货品规格", TColRole::Text, TColFoot::None, 120}
// The head of a statistics row per partner and goods.
#define RP_PARTY_GOODS_COLUMNS(PARTY)                                                                                  \
    {"MName", PARTY, TColRole::Text, TColFoot::Caption, 140}, {"bm", "货品编码", TColRole::Text, TColFoot::Count, 90}, \
        {"bm2", "特性代码", TColRole::Text, TColFoot::None, 80}, {"mcxh", "货品名称", TColRole::Text, TColFoot::None, 140}, \
        {"dw", "单位", TColRole::Text, TColFoot::None, 40}, {"gg", "货品规格", TColRole::Text, TColFoot::None, 110}
// The goods' store, class and ABC class that end a statistics row.
#define RP_GOODS_CLASS_COLUMNS                                                                                         \
    {"hpck", "货品存放仓", TColRole::Text, TColFoot::None, 80}, {"hplb", "货品类别", TColRole::Text, TColFoot::None, 80}, \
        {"hpabc", "ABC类", TColRole::Text, TColFoot::None, 50}
// The same, narrow.
#define RP_NARROW_GOODS_CLASS_COLUMNS                                                                                  \
    {"hpck", "货品存放仓", TColRole::Text, TColFoot::None, 65}, {"hplb", "货品类别", TColRole::Text, TColFoot::None, 65}, \
        {"hpabc", "ABC类", TColRole::Text, TColFoot::None, 40}
