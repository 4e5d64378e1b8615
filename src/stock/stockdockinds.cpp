/*
 * Describes the eight stock documents as constant data: for each kind its tables, number prefix,
 * labels, required header fields and find dialog. Each TStockDocConsts points into the arrays and
 * find constants above it, and its Shape selects the field lists returned by the functions at the
 * end. The save builds its insert and update statements from those names, so an entry here must be
 * a real column of the kind's table. Several lists are matched by position, so the order of their
 * entries matters as much as the entries themselves.
 */
#include "stock/stockdockinds.h"

#include "core/goodspick.h"

using namespace Qt::StringLiterals;

namespace StockDocs {

namespace {

// A row with two fields ties a shown text to its id, so that a typed name without an id can be
// told from a picked one. The currency row names the id first, the other pairs the text first. The
// array stands at namespace scope because Required is a span that only views it.
constexpr TStockRequired JiechuRequired[] = {
    {"jhbh", nullptr, " 单据编号 不能为空"},       {"bm_name", "bm_bh", "借出部门 不能为空"},
    {"jbr", "ygid", "经办人 不能为空"},            {"bbid", "bbcnname", "币别 不能为空"},
    {"zdr", "user_name_bh", "制单人 不能为空"},
};
constexpr TStockRequired HairuRequired[] = {
    {"jhbh", nullptr, " 单据编号 不能为空"},       {"bm_name", "bm_bh", "还入部门 不能为空"},
    {"jbr", "ygid", "经办人 不能为空"},            {"bbid", "bbcnname", "币别 不能为空"},
    {"zdr", "user_name_bh", "制单人 不能为空"},
};
constexpr TStockRequired CfdRequired[] = {
    {"jhbh", nullptr, " 单据编号 不能为空"},       {"bm_name", "bm_bh", "部门 不能为空"},
    {"jbr", "ygid", "经办人 不能为空"},            {"bbid", "bbcnname", "币别 不能为空"},
    {"zdr", "user_name_bh", "制单人 不能为空"},
};
// The notes require a warehouse, while the registers also store ck and ckid but do not ask for
// them. No currency row appears here because the header of a note has no bbid.
constexpr TStockRequired ChukuRequired[] = {
    {"jhbh", nullptr, " 出库单编号不能为空"},      {"ck", "ckid", "仓库名称不能为空"},
    {"gy_name", "gy_bh", "领料部门不能为空,请选择相关部门"},
    {"jbr", "ygid", "经办人不能为空"},             {"zdr", "user_name_bh", "制单人不能为空"},
};
constexpr TStockRequired RukuRequired[] = {
    {"jhbh", nullptr, " 入库单编号不能为空"},      {"ck", "ckid", "仓库名称不能为空"},
    {"gy_name", "gy_bh", "领料部门不能为空,请选择相关部门"},
    {"jbr", "ygid", "经办人不能为空"},             {"zdr", "user_name_bh", "制单人不能为空"},
};

// JSDate is required because the save compares the book quantities with the stock as of that day;
// without a valid date it has nothing to compare.
constexpr TStockRequired PdzyRequired[] = {
    {"pddh", nullptr, " 盘点单编号不能为空"},
    {"pdr", "ygid", "盘点人 不能为空"},
    {"JSDate", nullptr, "截止日期 不能为空"},
    {"zdr", "user_name_bh", "制单人 不能为空"},
};
// The save looks up the stocktake by pddh and refuses an adjustment whose source does not qualify.
// pdr is checked alone here, whereas the stocktake pairs it with ygid.
constexpr TStockRequired DzdRequired[] = {
    {"jhbh", nullptr, " 调增单编号不能为空"}, {"pddh", nullptr, "盘点单号 不能为空"},
    {"pdr", nullptr, "盘点人 不能为空"},      {"dzyy", nullptr, "调整原因 不能为空"},
    {"zdr", "user_name_bh", "制单人不能为空"},
};
constexpr TStockRequired DjdRequired[] = {
    {"jhbh", nullptr, " 调减单编号不能为空"}, {"pddh", nullptr, "盘点单号 不能为空"},
    {"pdr", nullptr, "盘点人 不能为空"},      {"dzyy", nullptr, "调整原因 不能为空"},
    {"zdr", "user_name_bh", "制单人不能为空"},
};

constexpr TFindColumn PdzyFindColumns[] = {
    {"pddh", "盘点单单编号", 120}, {"rq", "", 100}, {"pdr", "盘点人", 90}, {"zt", "状态", 60},
};
constexpr TFindColumn DzdFindColumns[] = {
    {"jhbh", "调增单编号", 120}, {"rq", "", 100}, {"zdr", "制单人", 90}, {"pdr", "盘点人", 90},
};
constexpr TFindColumn DjdFindColumns[] = {
    {"jhbh", "调减单编号", 120}, {"rq", "", 100}, {"pdr", "盘点人", 90}, {"zdr", "制单人", 90},
};

// The three register lists differ only in the title of bm_name, which names the department's role
// in that kind of document.
constexpr TFindColumn RegisterFindColumns[] = {
    {"yqdh", "原始单号", 100}, {"jhbh", "单据编号", 110}, {"rq", "", 100},
    {"bm_name", "部门", 130},  {"jbr", "经办人", 80},
};
constexpr TFindColumn JiechuFindColumns[] = {
    {"yqdh", "原始单号", 100}, {"jhbh", "单据编号", 110}, {"rq", "", 100},
    {"bm_name", "借出部门", 130}, {"jbr", "经办人", 80},
};
constexpr TFindColumn HairuFindColumns[] = {
    {"yqdh", "原始单号", 100}, {"jhbh", "单据编号", 110}, {"rq", "", 100},
    {"bm_name", "还入部门", 130}, {"jbr", "经办人", 80},
};
// Shared by the issue and the receipt dialogs, so a change here shows in both.
constexpr TFindColumn NoteFindColumns[] = {
    {"yqdh", "原始单号", 100}, {"jhbh", "单据编号", 110}, {"rq", "", 100},
    {"gy_name", "厂商名称", 140}, {"jbr", "经办人", 80}, {"ck", "仓库名称", 90},
};

} // namespace

// In each pair of find dialog and document, funcId and headerTable repeat the document's FuncId
// and MasterTable (here 3003 and wwl_jiechu_top); change both together.
const TPurchaseFindConsts Twfind5{.className = "Twfind5", .funcId = "3003", .headerTable = "wwl_jiechu_top",
                                  .dateTitle = "借出日期", .allCaption = "全部", .dateButton = "刷  新",
                                  .columns = JiechuFindColumns};
const TPurchaseFindConsts Twfind6{.className = "Twfind6", .funcId = "3004", .headerTable = "wwl_hairu_top",
                                  .dateTitle = "还入日期", .allCaption = "全部", .dateButton = "刷  新",
                                  .columns = HairuFindColumns};
const TPurchaseFindConsts Twfind10{.className = "Twfind10", .funcId = "3005", .headerTable = "wwl_cfd_top",
                                   .dateTitle = "日期", .allCaption = "全部", .dateButton = "刷  新",
                                   .columns = RegisterFindColumns};
const TPurchaseFindConsts Twfind14{.className = "Twfind14", .funcId = "3009", .headerTable = "wwl_chuku_top",
                                   .dateTitle = "出库日期", .allCaption = "全部", .dateButton = "刷  新",
                                   .columns = NoteFindColumns};
const TPurchaseFindConsts Twfind15{.className = "Twfind15", .funcId = "3010", .headerTable = "wwl_ruku_top",
                                   .dateTitle = "入库日期", .allCaption = "全部", .dateButton = "刷  新",
                                   .columns = NoteFindColumns};

// The increase dialog's caption names no kind ("查找(共n笔)"), the decrease one does.
const TPurchaseFindConsts Tw_fd_pd{.className = "Tw_fd_pd", .funcId = "3006", .headerTable = "wwl_pdzy_top",
                                   .dateTitle = "盘点日期", .allCaption = "全部", .dateButton = "刷  新",
                                   .columns = PdzyFindColumns, .kindName = "盘点单", .keyField = "pddh"};
const TPurchaseFindConsts Twfind12{.className = "Twfind12", .funcId = "3007", .headerTable = "wwl_dzd_top",
                                   .dateTitle = "调增日期", .allCaption = "全部", .dateButton = "刷  新",
                                   .columns = DzdFindColumns};
const TPurchaseFindConsts Twfind13{.className = "Twfind13", .funcId = "3008", .headerTable = "wwl_djd_top",
                                   .dateTitle = "调减日期", .allCaption = "全部", .dateButton = "刷  新",
                                   .columns = DjdFindColumns, .kindName = "调减单"};

// The five priced documents leave Key and the adjustment fields at their defaults, so their number
// column is jhbh and AdjustSign is 0.
const TStockDocConsts Jiechu{
    .ClassName = "Twdj_jiechu", .Title = "借出登记", .FuncId = 3003, .DetailTable = "wwl_jiechu_main",
    .MasterTable = "wwl_jiechu_top", .Prefix = "JJ", .NumberLabel = " 单据编号", .DateLabel = "借出日期",
    .PartyLabel = "借出部门", .ReceivingCode = GoodsPick::Lending, .Shape = TStockDocShape::Register,
    .QtyTitleYellow = true, .Required = JiechuRequired, .Find = &Twfind5};
const TStockDocConsts Hairu{
    .ClassName = "Twdj_hairu", .Title = "还入登记", .FuncId = 3004, .DetailTable = "wwl_hairu_main",
    .MasterTable = "wwl_hairu_top", .Prefix = "HH", .NumberLabel = " 单据编号", .DateLabel = "还入日期",
    .PartyLabel = "还入部门", .ReceivingCode = GoodsPick::ReturnIn, .Shape = TStockDocShape::Register,
    .QtyTitleYellow = true, .Required = HairuRequired, .Find = &Twfind6};
const TStockDocConsts Cfd{
    .ClassName = "Twdj_cfd", .Title = "次品(废品)登记(不计入库存量)", .FuncId = 3005, .DetailTable = "wwl_cfd_main",
    .MasterTable = "wwl_cfd_top", .Prefix = "CF", .NumberLabel = " 单据编号", .DateLabel = "日期",
    .PartyLabel = "部门", .ReceivingCode = GoodsPick::ScrapReturn, .Shape = TStockDocShape::Register,
    .QtyTitleYellow = true, .Required = CfdRequired, .Find = &Twfind10};
const TStockDocConsts Chuku{
    .ClassName = "Twdj_chuku", .Title = "出库单", .FuncId = 3009, .DetailTable = "wwl_chuku_main",
    .MasterTable = "wwl_chuku_top", .Prefix = "CH", .NumberLabel = " 出库单编号", .DateLabel = "出库日期",
    .PartyLabel = "厂商名称", .ReceivingCode = GoodsPick::OutsourceIssue, .Shape = TStockDocShape::Outsourcing,
    .QtyTitleYellow = false, .Required = ChukuRequired, .Find = &Twfind14};
const TStockDocConsts Ruku{
    .ClassName = "Twdj_ruku", .Title = "入库单", .FuncId = 3010, .DetailTable = "wwl_ruku_main",
    .MasterTable = "wwl_ruku_top", .Prefix = "RK", .NumberLabel = " 入库单编号", .DateLabel = "入库日期",
    .PartyLabel = "厂商名称", .ReceivingCode = GoodsPick::OutsourceReceipt, .Shape = TStockDocShape::Outsourcing,
    .QtyTitleYellow = true, .Required = RukuRequired, .Find = &Twfind15};

// Key must also stand in HeaderFields for this shape: the save fills that column with the
// confirmed document number instead of the header's value, and finds the stored rows by it.
const TStockDocConsts Pdzy{
    .ClassName = "Tw_pdzy", .Title = "货品资料盘点单录入", .FuncId = 3006, .DetailTable = "wwl_pdzy_main",
    .MasterTable = "wwl_pdzy_top", .Prefix = "PD", .NumberLabel = " 盘点单编号", .DateLabel = "盘点日期",
    .PartyLabel = "盘点人", .ReceivingCode = GoodsPick::Stocktake, .Shape = TStockDocShape::Stocktake,
    .QtyTitleYellow = false, .Required = PdzyRequired, .Find = &Tw_fd_pd, .Key = "pddh"};
// Takes the surplus side: a book quantity of 10 and a count of 12 differ by +2, which becomes a
// line of 2.
const TStockDocConsts Dzd{
    .ClassName = "Twdj_dzd", .Title = "调增单", .FuncId = 3007, .DetailTable = "wwl_dzd_main",
    .MasterTable = "wwl_dzd_top", .Prefix = "DZ", .NumberLabel = " 调增单编号", .DateLabel = "调整日期",
    .PartyLabel = "盘点人", .ReceivingCode = 0, .Shape = TStockDocShape::Adjustment, .QtyTitleYellow = false,
    .Required = DzdRequired, .Find = &Twfind12, .Key = "jhbh", .AdjustSign = +1, .Reason = "盘盈",
    .LinkField = "dzd"};
// Takes the shortage side: a book quantity of 10 and a count of 8 differ by -2, yet the line
// carries 2, because the save accepts only positive adjustment quantities. The direction lies in
// the kind, not in the line.
const TStockDocConsts Djd{
    .ClassName = "Twdj_djd", .Title = "调减单", .FuncId = 3008, .DetailTable = "wwl_djd_main",
    .MasterTable = "wwl_djd_top", .Prefix = "DJ", .NumberLabel = " 调减单编号", .DateLabel = "调整日期",
    .PartyLabel = "盘点人", .ReceivingCode = 0, .Shape = TStockDocShape::Adjustment, .QtyTitleYellow = false,
    .Required = DjdRequired, .Find = &Twfind13, .Key = "jhbh", .AdjustSign = -1, .Reason = "盘亏",
    .LinkField = "djd"};

// The span views a static array, so it stays valid after the return.
std::span<const TStockDocConsts *const> Stocktaking()
{
    static const TStockDocConsts *const all[] = {&Pdzy, &Dzd, &Djd};
    return all;
}

std::span<const TStockDocConsts *const> All()
{
    static const TStockDocConsts *const all[] = {&Jiechu, &Hairu, &Cfd, &Chuku, &Ruku};
    return all;
}

// These names become both the columns and the named parameters of the header's insert. An update
// leaves out the key, zdr, user_name_bh and JianDanRQ, so the maker and the creation fields keep
// their first values.
QStringList HeaderFields(TStockDocShape shape)
{
    if (shape == TStockDocShape::Stocktake)
        return {u"pddh"_s, u"rq"_s, u"JSDate"_s, u"pdr"_s, u"ygid"_s, u"bz"_s, u"zdr"_s, u"user_name_bh"_s,
                u"JianDanRQ"_s};
    if (shape == TStockDocShape::Adjustment)
        return {u"jhbh"_s, u"rq"_s, u"pddh"_s, u"pdr"_s, u"ygid"_s, u"dzyy"_s, u"bz"_s, u"zdr"_s,
                u"user_name_bh"_s, u"JianDanRQ"_s};
    if (shape == TStockDocShape::Register)
        return {u"jhbh"_s, u"rq"_s,   u"yqdh"_s, u"HKPONO"_s, u"bm_name"_s, u"bm_bh"_s,  u"jbr"_s,
                u"ygid"_s, u"bbid"_s, u"bbcnname"_s, u"bbru"_s, u"sbid"_s, u"sbmc"_s, u"sblv"_s,
                u"ck"_s,   u"ckid"_s, u"bz"_s,   u"zdr"_s,    u"user_name_bh"_s, u"JianDanRQ"_s};
    // Reached by Outsourcing, and by any shape added later without a branch of its own.
    return {u"jhbh"_s, u"rq"_s,  u"yqdh"_s, u"ck"_s,  u"ckid"_s, u"gy_name"_s,      u"gy_bh"_s,
            u"cshang_dh"_s, u"jbr"_s, u"ygid"_s, u"bz"_s, u"zdr"_s, u"user_name_bh"_s, u"JianDanRQ"_s};
}

// Decides how the save binds a header value: a listed field goes in as a number, or NULL when
// empty, and text that is not a number is refused beforehand. Codes such as gy_bh and user_name_bh
// are not listed and are stored as text.
bool IsNumericHeaderField(const QString &field)
{
    static const QStringList numeric = {u"bm_bh"_s, u"ygid"_s, u"bbid"_s, u"bbru"_s,
                                        u"sbid"_s,  u"sblv"_s, u"ckid"_s};
    return numeric.contains(field, Qt::CaseInsensitive);
}

// JianDanRQ is not counted here, although every shape stores it.
bool IsDateHeaderField(const QString &field)
{
    return field.compare(u"rq"_s, Qt::CaseInsensitive) == 0 || field.compare(u"JSDate"_s, Qt::CaseInsensitive) == 0;
}

// The save looks for stored amounts first, so je, je2 and je3 are written from the computed
// amounts and not from the line's own values.
bool IsNumericLineField(const QString &field)
{
    static const QStringList numeric = {u"shl"_s, u"zk"_s,  u"jj"_s,    u"jj2"_s,   u"jj3"_s,   u"Jshlh"_s,
                                        u"je"_s,  u"je2"_s, u"je3"_s,   u"kushl"_s, u"pdshl"_s, u"cyshl"_s};
    return numeric.contains(field, Qt::CaseInsensitive);
}

// The detail insert uses positional marks: the document number and DNo come first, then these
// fields in this order. A register line therefore binds 2 + 13 = 15 values.
QStringList LineFields(TStockDocShape shape)
{
    // cyshl is recomputed at save as pdshl minus kushl, or 0 when nothing was counted, so the
    // value held in the line is overwritten.
    if (shape == TStockDocShape::Stocktake)
        return {u"ck"_s, u"bm"_s, u"mcxh"_s, u"gg"_s, u"dw"_s, u"kushl"_s, u"pdshl"_s, u"cyshl"_s, u"pdr"_s, u"bz"_s};
    if (shape == TStockDocShape::Adjustment)
        return {u"ck"_s, u"bm"_s, u"mcxh"_s, u"gg"_s, u"dw"_s, u"shl"_s, u"bz"_s};
    if (shape == TStockDocShape::Register)
        return {u"bm"_s, u"mcxh"_s, u"gg"_s, u"dw"_s, u"shl"_s, u"zk"_s, u"jj"_s,
                u"jj2"_s, u"jj3"_s, u"je"_s, u"je2"_s, u"je3"_s, u"bz"_s};
    return {u"bm"_s, u"mcxh"_s, u"gg"_s, u"dw"_s, u"shl"_s, u"Jshlh"_s, u"jj"_s, u"je"_s, u"bz"_s};
}

// Empty for the stocktake and the adjustments, which carry no prices. The order jj, jj2, jj3 is
// also the order in which StockLineAmounts computes its results.
QStringList PriceFields(TStockDocShape shape)
{
    if (shape == TStockDocShape::Stocktake || shape == TStockDocShape::Adjustment)
        return {};
    return shape == TStockDocShape::Register ? QStringList{u"jj"_s, u"jj2"_s, u"jj3"_s} : QStringList{u"jj"_s};
}

// Entry n here is the shown counterpart of entry n in StoredAmountFields: jejs goes with je, jejs2
// with je2. Keep both lists the same length and in the same order.
QStringList AmountFields(TStockDocShape shape)
{
    if (shape == TStockDocShape::Stocktake || shape == TStockDocShape::Adjustment)
        return {};
    return shape == TStockDocShape::Register ? QStringList{u"jejs"_s, u"jejs2"_s, u"jejs3"_s}
                                             : QStringList{u"jejs"_s};
}

// The position in this list picks the computed amount: je2 has index 1 and so receives the second
// amount, the one from jj2. A note has a single entry: quantity 5 at price 2 stores 10 in je.
QStringList StoredAmountFields(TStockDocShape shape)
{
    if (shape == TStockDocShape::Stocktake || shape == TStockDocShape::Adjustment)
        return {};
    return shape == TStockDocShape::Register ? QStringList{u"je"_s, u"je2"_s, u"je3"_s} : QStringList{u"je"_s};
}

} // namespace StockDocs
