/*
 * Defines the constants of the server-summary reports and the one window class that runs them.
 * Each report is data: its columns, provider, partner box and flags sit in a TReportConsts, and
 * RegisterServerSummaryForms registers a factory per entry of Members. A run goes from
 * RunReportQuery to result, which finds or makes the dataset, then to ServerStatement, which picks
 * the statement name and fills the parameters, and ends in ServerResult::Reopen. Whether a result
 * survives its window depends on OwnResult, which decides both the dataset's owner and the pointer
 * that holds it.
 */
#include "reports/serversummary.h"

#include "core/datamodule.h"
#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "reports/serverresult.h"

#include <QLineEdit>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

using R = TColRole;
using F = TColFoot;

// Quantity and amount columns come in pairs for lent, returned and total. The amount fields have
// short names (aje, bje, hje), so the match with the result rests on the field name and not on the
// title.
const TReportColumn LentReturnedColumns[] = {
    // The row of sums reads as such: "合计" under the departments, not their count.
    {"部门名称", "部门名称", R::Text, F::Total, 140},
    {"借出数量", "借出数量", R::Qty, F::Sum, 90},
    {"aje", "借出金额", R::Amount, F::Sum, 100},
    {"还入数量", "还入数量", R::Qty, F::Sum, 90},
    {"bje", "还入金额", R::Amount, F::Sum, 100},
    {"合计数量", "合计数量", R::Qty, F::Sum, 90},
    {"hje", "合计金额", R::Amount, F::Sum, 100},
};

// The partner column of this report, bm_bh, is not among these columns; the department is shown
// through bm_name.
const TReportColumn ScrapColumns[] = {
    {"bm_name", "部门名称", R::Text, F::Caption, 120},
    {"bm", "货品编码", R::Text, F::Count, 100},
    {"mcxh", "货品名称", R::Text, F::None, 140},
    {"gg", "货品规格", R::Text, F::None, 120},
    {"dw", "单位", R::Text, F::None, 50},
    {"cfdshl", "数量", R::Qty, F::Sum, 80},
    {"bz", "备注", R::Text, F::None, 160},
};

// Requisition and purchase-order reports. Unit prices are never summed.
const TReportColumn QGDMSColumns[] = {
    {"Q_Ri", "请购日期", R::Date, F::Caption, 80},    {"SQ_NO", "请购单号", R::Text, F::Count, 110},
    {"SHCH_DanHao", "生产单号", R::Text, F::None, 100}, {"SHCH_SHL", "生产数量", R::Text, F::None, 70},
    {"QGDX", "请购对象", R::Text, F::None, 140},      {"bm", "货品编码", R::Text, F::None, 90},
    {"mcxh", "货品名称", R::Text, F::None, 140},      {"gg", "货品规格", R::Text, F::None, 110},
    {"dw", "单位", R::Text, F::None, 40},             {"sqshl", "数量", R::Qty, F::Sum, 80},
    {"jj", "单价", R::Price, F::None, 70},            {"je", "金额", R::Amount, F::Sum, 90},
    {"PO_SHL", "已下订量", R::Qty, F::None, 80},       {"WX", "未下订量", R::Text, F::None, 80},
    {"bz", "用途", R::Text, F::None, 100},            {"bz1", "备注", R::Text, F::None, 100},
    {"Top_Y_Ri", "预交日期", R::Date, F::None, 80},    {"PO_NO", "转出单号", R::Text, F::None, 110},
    {"JBR", "请购人", R::Text, F::None, 70},          {"QGBM", "请购部门", R::Text, F::None, 90},
    {"DJ_SHL", "单机用量", R::Text, F::None, 70},      {"SJSHL", "实际用量", R::Text, F::None, 70},
    {"KU_SHL", "库存量", R::Text, F::None, 70},        {"sqshl_y", "预请购数量", R::Text, F::None, 80},
    {"HXL", "耗损率(%)", R::Text, F::None, 70},
};

// The same four fields as CGDTJColumns; the title of hjshl is what differs. A field renamed on one
// side needs its own change on the other.
const TReportColumn QGDTJColumns[] = {
    {"QGDX", "厂商名称", R::Text, F::None, 180}, {"QGDX_BH", "厂商编号", R::Text, F::None, 100},
    {"hjshl", "请购数量", R::Qty, F::Sum, 100},  {"aje", "合计金额", R::Amount, F::Sum, 110},
};

// The ordered quantity and the amount are summed, but the delivered and open quantities, the price
// and the discount are not.
const TReportColumn CGDMSColumns[] = {
    {"C_Ri", "采购日期", R::Date, F::Caption, 80},     {"PO_NO", "采购单号", R::Text, F::Count, 110},
    {"QGDX", "厂商名称", R::Text, F::None, 140},       {"bm", "货品编码", R::Text, F::None, 90},
    {"mcxh", "货品名称", R::Text, F::None, 140},       {"gg", "货品规格", R::Text, F::None, 110},
    {"dw", "单位", R::Text, F::None, 40},              {"shl", "下单数量", R::Qty, F::Sum, 80},
    {"jj", "单价", R::Price, F::None, 70},             {"zk", "折扣(%)", R::Price, F::None, 60, false, true},
    {"je", "金额", R::Amount, F::Sum, 90},             {"Jiao_Shl", "已交数量", R::Qty, F::None, 80},
    {"WX", "未交数量", R::Qty, F::None, 80},            {"Yao_Ri", "要求交货日", R::Date, F::None, 80},
    {"JH_Datetime", "交货日期", R::Date, F::None, 80},  {"jh_NO", "转出单号", R::Text, F::None, 110},
    {"ZRDH", "来源单号", R::Text, F::None, 110},        {"JBR", "采购人", R::Text, F::None, 70},
    {"HKPONO", "HK单号", R::Text, F::None, 90},        {"bz", "备注", R::Text, F::None, 120},
};

const TReportColumn CGDTJColumns[] = {
    {"QGDX", "厂商名称", R::Text, F::None, 180}, {"QGDX_BH", "厂商编号", R::Text, F::None, 100},
    {"hjshl", "采购数量", R::Qty, F::Sum, 100},  {"aje", "合计金额", R::Amount, F::Sum, 110},
};

// Shared by TWCGDWJ and TWCGDYJ, so a change here shows in both reports. The delivered quantity is
// spelled Jiao_SHL here and Jiao_Shl in CGDMSColumns, and WX is text here but a quantity there.
const TReportColumn CGDDeliveryColumns[] = {
    {"QGDX", "厂商名称", R::Text, F::None, 140},    {"Yao_Ri", "要求交货日", R::Date, F::Caption, 80},
    {"PO_NO", "采购单号", R::Text, F::Count, 110},  {"bm", "货品编码", R::Text, F::None, 90},
    {"mcxh", "货品名称", R::Text, F::None, 140},    {"gg", "货品规格", R::Text, F::None, 110},
    {"dw", "单位", R::Text, F::None, 40},           {"shl", "下单数量", R::Qty, F::Sum, 80},
    {"jj", "单价", R::Price, F::None, 70},          {"zk", "折扣(%)", R::Price, F::None, 60, false, true},
    {"je", "金额", R::Amount, F::Sum, 90},          {"Jiao_SHL", "已交量", R::Qty, F::None, 80},
    {"WX", "未交量", R::Text, F::None, 80},          {"C_Ri", "采购日期", R::Date, F::None, 80},
    {"jh_NO", "转出单号", R::Text, F::None, 110},   {"ZRDH", "来源单号", R::Text, F::None, 110},
    {"JBR", "采购人", R::Text, F::None, 70},        {"bz", "备注", R::Text, F::None, 120},
};

// Titles take the form "group|column": neighbouring columns with the same text before the bar
// belong to the same document, first the requisition, then the purchase order, then the goods
// receipt. No column has a footer, so this report shows no sums.
const TReportColumn WQCDColumns[] = {
    {"bm", "货品编码", R::Text, F::None, 90},          {"mcxh", "货品名称", R::Text, F::None, 140},
    {"gg", "货品规格", R::Text, F::None, 110},         {"dw", "单位", R::Text, F::None, 40},
    {"SQ_NO", "请购单|请购单号", R::Text, F::None, 110}, {"sqshl_y", "请购单|预请购量", R::Text, F::None, 70},
    {"HXL", "请购单|耗损率%", R::Text, F::None, 60},    {"SQSHL", "请购单|实请购量", R::Text, F::None, 70},
    {"Q_Ri", "请购单|请购日期", R::Date, F::None, 80},   {"Top_Y_Ri", "请购单|预交日期", R::Date, F::None, 80},
    {"qjbr", "请购单|请购人", R::Text, F::None, 70},     {"PO_NO", "采购单|采购单号", R::Text, F::None, 110},
    {"POSHL", "采购单|采购数量", R::Text, F::None, 70},  {"C_Ri", "采购单|采购日期", R::Date, F::None, 80},
    {"Yao_Ri", "采购单|要求交货日", R::Date, F::None, 80}, {"QGDX", "采购单|供应厂商", R::Text, F::None, 120},
    {"pjbr", "采购单|采购人", R::Text, F::None, 70},     {"CYSHL", "请购\\采购|差异数", R::Text, F::None, 70},
    {"jhbh", "进货单|进货单号", R::Text, F::None, 110},  {"JOSHL", "进货单|进货数量", R::Text, F::None, 70},
    {"rq", "进货单|进货日期", R::Date, F::None, 80},     {"Jwx", "进货单|未交量", R::Text, F::None, 70},
    {"jjbr", "进货单|收货人", R::Text, F::None, 70},
};

} // namespace

namespace ServerSummaries {

// Without a Party the run uses the statement "Summary" whatever the window holds. Without
// OwnResult the dataset belongs to the data module. The provider name must begin with a two-letter
// prefix, because result() cuts two characters off to build the dataset's name.
const TReportConsts Twhzb_churu{.ClassName = "Twhzb_churu", .FuncId = 7102, .Title = "借出\\还入单汇总表",
                                .Variant = TReportVariant::ServerSummary, .Statement = {}, .Columns = LentReturnedColumns,
                                .FrozenCols = 0, .Provider = "DP_huizongbiao_churu",
                                .PrintHeader = "借出\\还入单汇总表"};
const TReportConsts Tw_cfd_hzb{.ClassName = "Tw_cfd_hzb", .FuncId = 7151, .Title = "次\\废品统计表",
                               .Variant = TReportVariant::ServerSummary, .Statement = {}, .Columns = ScrapColumns, .FrozenCols = 0,
                               .Party = &DepartmentParty, .PartyLabel = "部门名称", .PartyColumn = "bm_bh",
                               .Provider = "DP_hz_cfd", .PrintHeader = "次品\\废品单统计表",
                               .PrintCaption = "打  印", .CloseCaption = "退  出"};

// Stringising CLASS keeps the constant's name and its ClassName the same. The macro fixes the
// supplier box, month period and OwnResult, so a report that differs in any of these has to be
// written out in full.
#define PO_REPORT(CLASS, ID, TITLE, COLUMNS, PROVIDER, HEADER)                                                  \
    const TReportConsts CLASS{.ClassName = #CLASS, .FuncId = ID, .Title = TITLE,                                   \
                              .Variant = TReportVariant::ServerSummary, .Statement = {}, .Columns = COLUMNS, .FrozenCols = 0,       \
                              .Party = &SupplierParty, .PartyLabel = "厂商名称", .PartyColumn = "QGDX",            \
                              .Provider = PROVIDER, .PrintHeader = HEADER, .PrintCaption = "打印",                 \
                              .CloseCaption = "退出", .MonthPeriod = true, .SortAndStore = true, .OwnResult = true}

// Written out because it sets neither PrintCaption nor CloseCaption, which PO_REPORT would do.
const TReportConsts TWQGDMS{.ClassName = "TWQGDMS", .FuncId = 400101, .Title = "请购单明细表",
                            .Variant = TReportVariant::ServerSummary, .Statement = {}, .Columns = QGDMSColumns, .FrozenCols = 0,
                            .Party = &SupplierParty, .PartyLabel = "厂商名称", .PartyColumn = "QGDX",
                            .Provider = "DPQGDMS", .PrintHeader = "请 购 单 明 细 表", .MonthPeriod = true,
                            .SortAndStore = true, .OwnResult = true};
PO_REPORT(TWQGDTJ, 400102, "请购单统计表", QGDTJColumns, "DPQGDTJ", "请购单统计表");
PO_REPORT(TWCGDMS, 400201, "采购单明细表", CGDMSColumns, "DPCGDMS", "采 购 单 明 细 表");
PO_REPORT(TWCGDTJ, 400202, "采购单统计表", CGDTJColumns, "DPCGDTJ", "采 购 单 统 计 表");
PO_REPORT(TWCGDWJ, 400203, "采购未交反应表", CGDDeliveryColumns, "DPCGDWJ", "采 购 未 交 反 应 表");
PO_REPORT(TWCGDYJ, 400204, "采购已交反应表", CGDDeliveryColumns, "DPCGDYJ", "采 购 已 交 反 应 表");
// Written out because it has no partner box, so its conditions are the period alone.
const TReportConsts TWQCD{.ClassName = "TWQCD", .FuncId = 400207, .Title = "请购\\采购\\进货综合表",
                          .Variant = TReportVariant::ServerSummary, .Statement = {}, .Columns = WQCDColumns, .FrozenCols = 0,
                          .Provider = "DPWQCD", .PrintHeader = "请购\\采购\\进货综合表", .PrintCaption = "打印",
                          .CloseCaption = "退出", .MonthPeriod = true, .SortAndStore = true, .OwnResult = true};
#undef PO_REPORT

// A new report must be added to this array as well as defined above, or RegisterServerSummaryForms
// does not register it. The array is static so that the span stays valid after the return.
std::span<const TReportConsts *const> Members()
{
    static const TReportConsts *const all[] = {&Twhzb_churu, &Tw_cfd_hzb, &TWQGDMS, &TWQGDTJ, &TWCGDMS,
                                               &TWCGDTJ,     &TWCGDWJ,    &TWCGDYJ, &TWQCD};
    return all;
}

} // namespace ServerSummaries

// The virtual call to ResultSet reaches this class's version, since the base part is already
// built. A dataset kept on the data module may still be open from an earlier window, and binding
// it here is what brings its rows back; a window that owns its result starts with a new, closed
// one.
TServerSummaryWindow::TServerSummaryWindow(const TReportConsts &consts, QWidget *parent) : TReportWindow(consts, parent)
{
    if (TDataSet *ds = ResultSet()) {
        ds->SetReadOnly(true);
        DBGridEh1->SetDataSet(ds);
    }
}

TClientDataSet *TServerSummaryWindow::result() const
{
    // Provider is dereferenced here, so it may be empty but not null. An empty one yields no
    // dataset, and RunReportQuery then throws.
    if (!fm_data || !*Consts().Provider)
        return nullptr;
    const QString provider = QString::fromUtf8(Consts().Provider);
    // Members without OwnResult keep theirs on the data module.
    QObject *owner = Consts().OwnResult ? const_cast<TServerSummaryWindow *>(this) : static_cast<QObject *>(fm_data);
    // Holder and owner have to change together. Provided replaces the dataset whenever its parent
    // is not the given owner, so a window as owner with the shared holder would lose the kept
    // result.
    QPointer<TClientDataSet> &ds = Consts().OwnResult ? m_ownResult : ServerResult::Kept(Consts().ClassName);
    // "DP_hz_cfd" -> "CD_hz_cfd"
    return ServerResult::Provided(ds, owner, u"CD"_s + provider.mid(2), provider);
}

TDataSet *TServerSummaryWindow::ResultSet() const
{
    return result();
}

QString TServerSummaryWindow::ServerStatement(const TReportQuery &query, QVariantMap &params) const
{
    // Adds d1 and d2 to whatever the caller has put in the map; an entry with the same key is
    // overwritten.
    params.insert(ServerResult::PeriodParams(query));
    // The name as it stands in the box: a name matches exactly, blanks and all.
    if (Consts().Party && !Edit1->text().isEmpty()) {
        // The text comes from the box itself, not from query.Party. A box holding a single blank
        // is not empty, so it selects "SummaryParty" and looks for a partner named by that blank.
        params.insert(u"partyName"_s, Edit1->text());
        return u"SummaryParty"_s;
    }
    return u"Summary"_s;
}

void TServerSummaryWindow::RunReportQuery(const TReportQuery &query)
{
    TClientDataSet *ds = result();
    if (!ds)
        throw TDbError(u"没有数据模块"_s);
    QVariantMap params;
    // ServerStatement returns the name and fills params by reference, so it has to run before
    // Reopen. An override must add every parameter its statement uses.
    const QString statement = ServerStatement(query, params);
    // A failed run leaves the grid empty; TDbError: the frame tells the user.
    ServerResult::Reopen(*ds, statement, params);
    // Binds again because result() may have made a new dataset since the constructor, for instance
    // after the old one was deleted.
    DBGridEh1->SetDataSet(ds);
}

// The factory captures the pointer and runs later, when a window is opened. That works because the
// constants have static storage; a pointer to a local TReportConsts would dangle.
void RegisterServerSummaryForms()
{
    for (const TReportConsts *consts : ServerSummaries::Members())
        RegisterFormClass(QLatin1String(consts->ClassName), TFormKind::MdiMax,
                          [consts](QWidget *parent) -> QWidget * { return new TServerSummaryWindow(*consts, parent); });
}
