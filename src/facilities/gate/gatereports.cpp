/*
 * Describes two register reports as constant tables and lets one window class show both.
 * RegisterGateReports ties each description to its class name, and the window is built from that
 * description when the name is opened. The base class takes the description first; the constructor
 * then adjusts the grid that the base has made. Whether rows are coloured and the hint is shown
 * depends on the class name alone.
 */
#include "facilities/gate/gatereports.h"

#include "core/formregistry.h"
#include "platform/dataset/dataset.h"
#include "platform/grid/dbgrideh.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

using R = TColRole;
using F = TColFoot;

// The four fields kongche, jiaoliao, gongmao and ChengPin are named again in the TGateReportWindow
// constructor, which turns them into check boxes; a field renamed here must be renamed there too.
const TReportColumn VehicleColumns[] = {
    {"rqtime", "进入日期(时分秒)", R::Text, F::Caption, 140},
    {"B_ChePaiHao", "来访贵宾|车牌号码", R::Text, F::Count, 100},
    {"B_Comp", "来访贵宾|单位", R::Text, F::None, 130},
    {"F_YeWu", "来访贵宾|事由", R::Text, F::None, 70},
    {"F_YG", "来访贵宾|驾驶员", R::Text, F::None, 70},
    {"B_Tel", "来访贵宾|电话", R::Text, F::None, 100},
    {"S_shenfen", "来访贵宾|身份证", R::Text, F::None, 150},
    {"B_LiYaiTime", "离开日期(时分秒)", R::Text, F::None, 140},
    {"B_jbr", "值班保安", R::Text, F::None, 70},
    {"TongText", "通行状态", R::Text, F::None, 70},
    {"F_B", "贵宾离开确审人", R::Text, F::None, 90},
    {"kongche", "出车事由|出空车", R::Text, F::None, 50},
    {"jiaoliao", "出车事由|自带货", R::Text, F::None, 50},
    {"gongmao", "出车事由|出工模", R::Text, F::None, 50},
    {"ChengPin", "出车事由|出成品", R::Text, F::None, 50},
    {"bz", "备注", R::Text, F::None, 120},
    {"bumen", "部门", R::Text, F::None, 80},
    {"jbr", "开单人", R::Text, F::None, 70},
};

// The row colouring also reads F_Fang, which is no column here, so the provider's answer has to
// carry it all the same.
const TReportColumn VisitorColumns[] = {
    {"rqtime", "进入日期(时分秒)", R::Text, F::Caption, 140},
    {"B_Name", "来访贵宾|姓名", R::Text, F::Count, 70},
    {"B_Comp", "来访贵宾|单位", R::Text, F::None, 130},
    {"B_ChePai", "来访贵宾|电话", R::Text, F::None, 100},
    {"S_shenfen", "来访贵宾|身份证", R::Text, F::None, 150},
    {"F_BM", "被访问人|部门", R::Text, F::None, 80},
    {"F_Name", "被访问人|姓名", R::Text, F::None, 70},
    {"F_YeWu", "被访问人|访问事由", R::Text, F::None, 90},
    {"B_LiYaiTime", "离开日期(时分秒)", R::Text, F::None, 140},
    {"B_jbr", "值班保安", R::Text, F::None, 70},
    {"TongText", "通行状态", R::Text, F::None, 70},
    {"F_B", "贵宾离开确审人", R::Text, F::None, 90},
};

} // namespace

namespace GateReports {
// These constants are visible to other files only because the included header declares them
// extern; a const at namespace scope would otherwise be local to this file.
const TReportConsts Vehicles{.ClassName = "TB_CheLiang_View", .FuncId = 8013, .Title = "车辆进出登记明细报表",
                             .Variant = TReportVariant::ServerSummary, .Statement = {}, .Columns = VehicleColumns,
                             .FrozenCols = 1, .Provider = "DP_CheLiang_view_ms", .PrintHeader = "车辆进出登记明细报表",
                             .PrintCaption = "打印 &P", .CloseCaption = "退出 &Q", .MonthPeriod = true};
const TReportConsts Visitors{.ClassName = "TB_laiF", .FuncId = 8012, .Title = "客人来访登记明细报表",
                             .Variant = TReportVariant::ServerSummary, .Statement = {}, .Columns = VisitorColumns,
                             .FrozenCols = 1, .Provider = "DP_wl_lai", .PrintHeader = "客人来访登记明细报表",
                             .PrintCaption = "打 印 &P", .CloseCaption = "退 出 &Q", .MonthPeriod = true};
} // namespace GateReports

TGateReportWindow::TGateReportWindow(const TReportConsts &consts, QWidget *parent) : TServerSummaryWindow(consts, parent)
{
    for (const char *f : {"kongche", "jiaoliao", "gongmao", "ChengPin"}) {
        // The visitor report has none of these fields, so the index is negative and its grid stays
        // as it was.
        const int c = DBGridEh1->ColumnByField(QLatin1String(f));
        if (c >= 0) {
            // This is a copy of the column: without UpdateColumn the change would not reach the
            // grid.
            TColumnEh col = DBGridEh1->Column(c);
            col.CheckValues = {u"True"_s, u"False"_s};
            DBGridEh1->UpdateColumn(c, col);
        }
    }
    // Visitors not yet gone are drawn in red; nothing here is void.
    if (StatusPanel0)
        StatusPanel0->setText(QLatin1String(consts.ClassName) == QLatin1String("TB_laiF")
                                  ? u"**提示：在网格内红色字体为还没有离开的来访客人。"_s
                                  : QString());
    if (QLatin1String(consts.ClassName) == QLatin1String("TB_laiF"))
        DBGridEh1->SetCellParamsHook([this](int row, int, TCellParams &p) {
            // The result set is asked for on each call, since it may be missing or replaced by a
            // new query. The column index is ignored, so the whole row turns red; an empty F_Fang
            // counts as not yet gone, and only "Y" keeps the normal colour.
            TDataSet *ds = ResultSet();
            if (ds && row >= 0 && row < ds->RecordCount()
                && ds->Value(row, u"F_Fang"_s).toString().trimmed() != u"Y"_s)
                p.TextColor = Qt::red;
        });
}

void RegisterGateReports()
{
    for (const TReportConsts *consts : {&GateReports::Vehicles, &GateReports::Visitors})
        RegisterFormClass(QLatin1String(consts->ClassName), TFormKind::MdiMax,
                          [consts](QWidget *parent) -> QWidget * { return new TGateReportWindow(*consts, parent); });
}
