#include "facilities/gate/gatereports.h"

#include "core/datamodule.h"
#include "core/formregistry.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "reports/reportwindow.h"

#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

using R = TColRole;
using F = TColFoot;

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

struct TGateReportKind {
    const char *className;
    const char *provider;
};
constexpr TGateReportKind Kinds[] = {
    {"TB_CheLiang_View", "DP_CheLiang_view_ms"},
    {"TB_laiF", "DP_wl_lai"},
};

const char *providerOf(const TReportConsts &consts)
{
    for (const TGateReportKind &k : Kinds)
        if (QLatin1String(k.className) == QLatin1String(consts.ClassName))
            return k.provider;
    return "";
}

// The result of a class, kept by the data module so that it outlives the window.
QHash<QString, QPointer<TClientDataSet>> &results()
{
    static QHash<QString, QPointer<TClientDataSet>> r;
    return r;
}

} // namespace

namespace GateReports {
const TReportConsts Vehicles{.ClassName = "TB_CheLiang_View", .FuncId = 8013, .Title = "车辆进出登记明细报表",
                             .Variant = TReportVariant::Detail, .Columns = VehicleColumns, .FrozenCols = 1};
const TReportConsts Visitors{.ClassName = "TB_laiF", .FuncId = 8012, .Title = "客人来访登记明细报表",
                             .Variant = TReportVariant::Detail, .Columns = VisitorColumns, .FrozenCols = 1};
} // namespace GateReports

TGateReportWindow::TGateReportWindow(const TReportConsts &consts, QWidget *parent) : TReportWindow(consts, parent)
{
    // No void documents and no partner here: the period alone chooses.
    for (QWidget *w : {static_cast<QWidget *>(CheckBoxShenHe), static_cast<QWidget *>(Label3),
                       static_cast<QWidget *>(Edit1), static_cast<QWidget *>(BitBtn4)})
        if (w)
            w->setVisible(false);
    for (const char *f : {"kongche", "jiaoliao", "gongmao", "ChengPin"}) {
        const int c = DBGridEh1->ColumnByField(QLatin1String(f));
        if (c >= 0) {
            TColumnEh col = DBGridEh1->Column(c);
            col.CheckValues = {u"True"_s, u"False"_s};
            DBGridEh1->UpdateColumn(c, col);
        }
    }
    if (TDataSet *ds = ResultSet()) {
        ds->SetReadOnly(true);
        DBGridEh1->SetDataSet(ds);
    }
    // Visitors not yet gone are drawn in red; nothing here is void.
    if (StatusPanel0)
        StatusPanel0->setText(QLatin1String(consts.ClassName) == QLatin1String("TB_laiF")
                                  ? u"**提示：在网格内红色字体为还没有离开的来访客人。"_s
                                  : QString());
    if (QLatin1String(consts.ClassName) == QLatin1String("TB_laiF"))
        DBGridEh1->SetCellParamsHook([this](int row, int, TCellParams &p) {
            TDataSet *ds = ResultSet();
            if (ds && row >= 0 && row < ds->RecordCount()
                && ds->Value(row, u"F_Fang"_s).toString().trimmed() != u"Y"_s)
                p.TextColor = Qt::red;
        });
}

TClientDataSet *TGateReportWindow::result() const
{
    if (!fm_data)
        return nullptr;
    const QString name = QLatin1String(Consts().ClassName);
    QPointer<TClientDataSet> &ds = results()[name];
    if (!ds || ds->parent() != fm_data) {
        ds = new TClientDataSet(fm_data);
        ds->setObjectName(u"CD"_s + QString::fromUtf8(providerOf(Consts())).mid(3));
        ds->SetProvider(fm_data->RemoteProvider(QString::fromUtf8(providerOf(Consts()))));
    }
    return ds;
}

TDataSet *TGateReportWindow::ResultSet() const
{
    return result();
}

void TGateReportWindow::RunReportQuery(const TReportQuery &query)
{
    TClientDataSet *ds = result();
    if (!ds)
        return;
    ds->SetIndexName(QString());
    ds->Close();
    ds->SetStatement(u"Period"_s);
    // every moment of the last day counts
    ds->SetParams({{u"d1"_s, query.From.toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s},
                   {u"d2"_s, query.To.addDays(1).toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s}});
    ds->Open();   // throws TDbError: the frame tells the user
    DBGridEh1->SetDataSet(ds);
}

QString TGateReportWindow::RouteTemplate(TPrintRoute route) const
{
    Q_UNUSED(route);
    return Shell::ProgramDir() + u"Report/"_s + Consts().FuncIdText() + u".rls"_s;
}

void RegisterGateReports()
{
    for (const TReportConsts *consts : {&GateReports::Vehicles, &GateReports::Visitors})
        RegisterFormClass(QLatin1String(consts->ClassName), TFormKind::MdiMax,
                          [consts](QWidget *parent) -> QWidget * { return new TGateReportWindow(*consts, parent); });
}
