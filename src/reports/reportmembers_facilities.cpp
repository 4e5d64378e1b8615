/*
 * Runs two detail reports in one window class, with rows coming from an application-server dataset
 * instead of an SQL text in the descriptor. The descriptor's FuncId steers the differences: it
 * picks the provider, decides whether a building box is added and how a query is narrowed. The
 * constructor binds the dataset to the grid; a query run picks a statement name and parameters,
 * reopens that dataset and binds it again.
 */
#include "reports/reportmembers_facilities.h"

#include "core/datamodule.h"
#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "reports/serverresult.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

using R = TColRole;
using F = TColFoot;

// The text before the bar is shared by the five electricity columns and again by the five water
// columns. Usage and amount have a sum foot; meter readings and unit prices do not, as their
// totals would mean nothing.
const TReportColumn DormitoryColumns[] = {
    {"H_NO", "录入单号", R::Text, F::Caption, 100},
    {"RQ", "录入日期", R::Date, F::Count, 80},
    {"JBR", "录入员", R::Text, F::None, 60},
    {"Dong", "栋别", R::Text, F::None, 70},
    {"F_Hao", "房号", R::Text, F::None, 50},
    {"Renshu", "人数", R::Qty, F::None, 40},
    {"Dian", "电费|电单价", R::Price, F::None, 55},
    {"bd_df", "电费|上月抄表", R::Qty, F::None, 70},
    {"sj_df", "电费|本月抄表", R::Qty, F::None, 70},
    {"chayi_df", "电费|实际用电", R::Qty, F::Sum, 70},
    {"ChaoChu_D_JE_S", "电费|用电金额", R::Amount, F::Sum, 75},
    {"Shui", "水费|水单价", R::Price, F::None, 55},
    {"bd_sf", "水费|上月抄表", R::Qty, F::None, 70},
    {"sj_sf", "水费|本月抄表", R::Qty, F::None, 70},
    {"chayi_sf", "水费|实际用水", R::Qty, F::Sum, 70},
    {"ChaoChu_S_JE_S", "水费|用水金额", R::Amount, F::Sum, 75},
    {"qtfy", "住宿人员", R::Text, F::None, 120},
    {"Falt", "扣款", R::Text, F::None, 40},
    {"wxf", "扣款人员名单", R::Text, F::None, 110},
    {"bz", "备注", R::Text, F::None, 110},
};

const TReportColumn EntryColumns[] = {
    {"jhbh", "录入单号", R::Text, F::Caption, 100},
    {"rq", "录入日期", R::Date, F::Count, 80},
    {"gy_bh", "供应商编号", R::Text, F::None, 80},
    {"gy_name", "供应商名称", R::Text, F::None, 120},
    {"jhd_name", "业务种类", R::Text, F::None, 60},
    {"jbr", "采购人", R::Text, F::None, 60},
    {"QGBM", "请购部门", R::Text, F::None, 70},
    {"bm", "货品编码", R::Text, F::None, 80},
    {"mcxh", "货品名称", R::Text, F::None, 120},
    {"gg", "货品规格", R::Text, F::None, 100},
    {"dw", "单位", R::Text, F::None, 40},
    {"shl", "实入数量", R::Qty, F::Sum, 70},
    {"jj", "单价", R::Price, F::None, 70},
    {"je", "金额", R::Amount, F::Sum, 90},
    {"YongTu", "电话", R::Text, F::None, 90},
    {"bz", "备注", R::Text, F::None, 120},
};

// Any FuncId other than 8007 gets the entry provider, so a third member needs a branch of its own
// here.
const char *providerOf(const TReportConsts &consts)
{
    return consts.FuncId == 8007 ? "DP_SShe_SuiDian_BB" : "DP_view_hqlu";
}

} // namespace

namespace FacilityReports {

// FrozenCols counts from H_NO to F_Hao, so a column inserted before F_Hao shifts that boundary.
const TReportConsts TH_SShe_SuiDian_BB{.ClassName = "TH_SShe_SuiDian_BB", .FuncId = 8007, .Title = "宿舍电水管理报表",
                                       .Variant = TReportVariant::Detail, .Columns = DormitoryColumns, .FrozenCols = 5,
                                       .PrintHeader = "宿 舍 电 水 管 理 报 表"};
const TReportConsts TH_view_hqlu{.ClassName = "TH_view_hqlu", .FuncId = 8003, .Title = "后勤单据明细表",
                                 .Variant = TReportVariant::Detail, .Columns = EntryColumns, .FrozenCols = 4,
                                 .Party = &SupplierParty, .PartyLabel = "厂商名称", .PartyColumn = "gy_bh",
                                 .PrintHeader = "后 勤 单 据 明 细 表"};

std::span<const TReportConsts *const> Members()
{
    // Static, because the returned span only points at the array.
    static const TReportConsts *const all[] = {&TH_view_hqlu, &TH_SShe_SuiDian_BB};
    return all;
}

} // namespace FacilityReports

TFacilityReportWindow::TFacilityReportWindow(const TReportConsts &consts, QWidget *parent)
    : TReportWindow(consts, parent)
{
    // The views leave void documents out: nothing to clear.
    if (CheckBoxShenHe)
        CheckBoxShenHe->setVisible(false);
    // ComboBox1 stays null in the 8003 window, which is why later code tests it before use.
    if (consts.FuncId == 8007 && TopRow1) {
        auto *label = new QLabel(u"栋别"_s, this);
        ComboBox1 = new QComboBox(this);
        ComboBox1->setObjectName(u"ComboBox1"_s);
        ComboBox1->setEditable(true);
        ComboBox1->addItems({u"宿舍A栋"_s, u"宿舍B栋"_s, u"宿舍C栋"_s, u"宿舍D栋"_s, u"出租小房"_s});
        // Adding items to an empty box selects the first one. Index -1 undoes that and leaves the
        // text blank, so the first query is not limited to one building.
        ComboBox1->setCurrentIndex(-1);
        ComboBox1->setMinimumWidth(ComboBox1->fontMetrics().horizontalAdvance(u"出租小房"_s) + 50);
        // The pair goes behind LabelTo and the item after it: with LabelTo at index 4, the label
        // lands at 6 and the box at 7. If LabelTo is not in the row, the pair is appended.
        const int at = TopRow1->indexOf(LabelTo) >= 0 ? TopRow1->indexOf(LabelTo) + 2 : TopRow1->count();
        TopRow1->insertWidget(at, label);
        TopRow1->insertWidget(at + 1, ComboBox1);
    }
    if (TDataSet *ds = ResultSet()) {
        ds->SetReadOnly(true);
        DBGridEh1->SetDataSet(ds);
    }
    // the deduction flag as the document shows it
    if (const int c = DBGridEh1->ColumnByField(u"Falt"_s); c >= 0) {
        // col is a copy, so the check values have to be written back with UpdateColumn.
        TColumnEh col = DBGridEh1->Column(c);
        col.CheckValues = {u"Y"_s, u"N"_s};
        DBGridEh1->UpdateColumn(c, col);
    }
}

TClientDataSet *TFacilityReportWindow::result() const
{
    const QString provider = QString::fromUtf8(providerOf(Consts()));
    // Dropping the three characters of DP_ turns DP_view_hqlu into the dataset name CD_view_hqlu.
    return ServerResult::Provided(ServerResult::Kept(Consts().ClassName), fm_data, u"CD_"_s + provider.mid(3), provider);
}

TDataSet *TFacilityReportWindow::ResultSet() const
{
    return result();
}

void TFacilityReportWindow::RunReportQuery(const TReportQuery &query)
{
    TClientDataSet *ds = result();
    if (!ds)
        return;
    ds->SetIndexName(QString());
    // The whole of the last day counts.
    QVariantMap params = ServerResult::PeriodParams(query);
    QString statement = u"Report"_s;
    if (Consts().FuncId == 8007) {
        // The box is editable, so the text may be a typed name. Blank or all-space text keeps the
        // plain Report statement and adds no dong parameter.
        if (const QString dong = ComboBox1 ? ComboBox1->currentText().trimmed() : QString(); !dong.isEmpty()) {
            statement = u"ReportDong"_s;
            params.insert(u"dong"_s, dong);
        }
    } else {
        ServerResult::ChooseParty(query, statement, params, u"ReportParty"_s, u"party"_s, u"ReportName"_s);
    }
    ServerResult::Reopen(*ds, statement, params);   // throws TDbError: the frame tells the user
    DBGridEh1->SetDataSet(ds);
}

QStringList TFacilityReportWindow::printVariables() const
{
    QStringList v = TReportWindow::printVariables();
    // Prints 全部 in the same case in which RunReportQuery adds no building condition; keep the two
    // tests alike.
    if (ComboBox1)
        v << u"dong="_s + (ComboBox1->currentText().trimmed().isEmpty() ? u"全部"_s : ComboBox1->currentText().trimmed());
    return v;
}

void RegisterFacilityReportForms()
{
    // The lambda copies the pointer, not the descriptor, which works because the descriptors live
    // at namespace scope for the whole run.
    for (const TReportConsts *consts : FacilityReports::Members())
        RegisterFormClass(QLatin1String(consts->ClassName), TFormKind::MdiMax,
                          [consts](QWidget *parent) -> QWidget * { return new TFacilityReportWindow(*consts, parent); });
}
