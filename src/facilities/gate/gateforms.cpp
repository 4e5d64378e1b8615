#include "facilities/gate/gateforms.h"

#include "core/closeguard.h"
#include "core/datamodule.h"
#include "core/formregistry.h"
#include "core/gridtools.h"
#include "core/pickdispatch.h"
#include "core/reportbridge.h"
#include "core/tablehelpers.h"
#include "core/rights.h"
#include "core/settings.h"
#include "masterdata/mdcommon.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;
using namespace GateForms;

namespace {

QString L(const char *s) { return QString::fromUtf8(s); }

QString textOf(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString().trimmed();
}

constexpr const char *NoRightA = "对不起！您没这个权限。请联系管理员。";
constexpr const char *NoRightB = "对不起！您没有这个权限,请联系管理员。";
constexpr const char *Reasons = "送货|取货|结款|验货|谈业务|拜访朋友";

// Opens a related window through the rights gate.
void openGated(QWidget *from, int funcId, const QString &className)
{
    QString message;
    if (!CheckViewRight(funcId, message)) {
        Shell::Message(from, message, Caption, QMessageBox::Critical);
        return;
    }
    try {
        if (QMdiSubWindow *frame = FormInstanceFrame(className)) {
            frame->showNormal();
            frame->setFocus();
        } else if (FormClassKind(className) == TFormKind::Modal) {
            ShowModalForm(className);
        } else {
            ShowMDIChildMax(className);
        }
    } catch (const std::exception &) {
        Shell::Message(from, FailedText, Caption, QMessageBox::Critical);
    }
}

// A small dialog closed over a typed value: save (the dialog closes when its
// save is done), drop it, or stay.
void closeAsking(QDialog *dialog, bool typed, const std::function<void()> &save)
{
    if (!typed) {
        dialog->QDialog::reject();
        return;
    }
    switch (AskSaveBeforeClose(dialog)) {
    case TCloseAnswer::Save: save(); break;
    case TCloseAnswer::Discard: dialog->QDialog::reject(); break;
    case TCloseAnswer::Stay: break;
    }
}

// ---------------------------------------------------------------- descriptors

constexpr TGateField PassFields[] = {
    {"B_NO", "NO", TGateFieldKind::ReadOnly},
    {"RQ", "日  期", TGateFieldKind::Text, "", "@today"},
    {"ChePai", "车辆牌号", TGateFieldKind::ReadOnly},
    {"Danwei", "车辆单位", TGateFieldKind::ReadOnly},
    {"BB_NO", "车辆登记号", TGateFieldKind::ReadOnly},
    {"bumen", "部门：", TGateFieldKind::Dept},
    {"kongche", "出空车", TGateFieldKind::Check, "", "False"},
    {"jiaoliao", "自带货", TGateFieldKind::Check, "", "False"},
    {"gongmao", "出工模", TGateFieldKind::Check, "", "False"},
    {"chengpin", "出成品", TGateFieldKind::Check, "", "False"},
    {"bz", "备注：", TGateFieldKind::Memo},
    {"jbr", "经办人：", TGateFieldKind::ReadOnly, "", "@user"},
    {"shr", "审核人：", TGateFieldKind::ReadOnly},
};
constexpr TGateColumn PassColumns[] = {
    {"B_NO", "放行单编号", 100, "记录数："}, {"RQ", "日期", 90, "#count"}, {"ChePai", "车辆牌号", 100},
    {"Danwei", "车辆单位", 140}, {"bumen", "部门", 80}, {"jbr", "经办人", 70}, {"shr", "审核人", 70},
};
constexpr TGateButton PassButtons[] = {
    {"增加 &A ", ActAdd}, {"编辑 &E", ActEdit}, {"作废 &Z", ActVoid}, {"删除 &D", ActDelete},
    {"保存 &S", ActSave, true}, {"取消 &C", ActCancel, true}, {"选择车辆", TB_FXTiao::ActPickVehicle, true},
    {"前单 &B", ActPrev}, {"后单 &N", ActNext}, {"审核", ActAudit}, {"打印 &P", TB_FXTiao::ActPrint},
    {"退出 &Q", ActClose},
};
constexpr TGateButton PassPanelButtons[] = {
    {"增加", ActAdd}, {"编辑", ActEdit}, {"作废", ActVoid}, {"删除", ActDelete}, {"保存", ActSave, true},
    {"取消", ActCancel, true}, {"选择车辆", TB_FXTiao::ActPickVehicle, true}, {"查找", ActFind}, {"审核", ActAudit},
};

constexpr TGateField VehicleFields[] = {
    {"Prefix", "车牌号前位", TGateFieldKind::Combo},
    {"B_Name", "车牌号码", TGateFieldKind::Text},
    {"B_Comp", "车辆所属单位", TGateFieldKind::Text},
    {"F_YeWu", "事由", TGateFieldKind::Combo, Reasons},
    {"F_YG", "驾驶员", TGateFieldKind::Text},
    {"S_shenfen", "驾驶员身份证", TGateFieldKind::Text},
    {"B_Tel", "电话", TGateFieldKind::Text},
    {"rqtime", "进入日期", TGateFieldKind::Text, "", "@now"},
    {"B_jbr", "值班保安", TGateFieldKind::ReadOnly, "", "@user"},
    {"B_LiYaiTime", "离开日期", TGateFieldKind::ReadOnly},
    {"F_B", "贵宾离开确审人", TGateFieldKind::ReadOnly},
};
constexpr TGateColumn VehicleColumns[] = {
    {"rqtime", "进入日期(时分秒)", 140, "记录数："}, {"B_ChePaiHao", "来访贵宾|车牌号码", 100, "#count"},
    {"B_Comp", "来访贵宾|单位", 130}, {"F_YeWu", "来访贵宾|事由", 70}, {"F_YG", "来访贵宾|驾驶员", 70},
    {"B_Tel", "来访贵宾|电话", 100}, {"S_shenfen", "来访贵宾|身份证", 150}, {"B_LiYaiTime", "离开日期(时分秒)", 140},
    {"B_jbr", "值班保安", 70}, {"TongText", "通行状态", 70}, {"F_B", "贵宾离开确审人", 90},
};
constexpr TGateButton VehicleButtons[] = {
    {"贵宾进入", ActAdd}, {"修改 &E", ActEdit}, {"存档 &S", ActSave, true}, {"取消 &C", ActCancel, true},
    {"同意放行", TB_CLJC::ActRelease}, {"总经理查看", TB_CLJC::ActReport}, {"添加车牌前位", TB_CLJC::ActPrefix},
    {"删除", TB_CLJC::ActDeleteEntry}, {"刷新", ActRefresh}, {"退出 &Q", ActClose},
};

// Enter: plate number, company, reason; driver, identity card, telephone.
constexpr TGateEnter VehicleEnter[] = {
    {"B_Name", "B_Comp"}, {"B_Comp", "F_YeWu"}, {"F_YG", "S_shenfen"}, {"S_shenfen", "B_Tel"},
};

constexpr TGateField VisitorFields[] = {
    {"B_Name", "来访贵宾 姓名", TGateFieldKind::Text},
    {"B_Comp", "单位", TGateFieldKind::Text},
    {"B_ChePai", "电话", TGateFieldKind::Text},
    {"S_shenfen", "身份证", TGateFieldKind::Text},
    {"F_BM", "被访问人 部门", TGateFieldKind::Dept},
    {"F_Name", "姓名", TGateFieldKind::Combo, "总经理|副总经理|厂长|行政主管|财务主管"},
    {"F_YeWu", "访问事由", TGateFieldKind::Combo,
     "谈业务|送样板|送对账单|送货|验货|结款|拜访朋友|做地板|拿纸箱样板|水处理|面试|复试"},
    {"rqtime", "进入日期", TGateFieldKind::Text, "", "@now"},
    {"B_jbr", "值班保安", TGateFieldKind::ReadOnly, "", "@user"},
    {"B_LiYaiTime", "离开日期", TGateFieldKind::ReadOnly},
    {"F_B", "贵宾离开确审人", TGateFieldKind::ReadOnly},
};
constexpr TGateColumn VisitorColumns[] = {
    {"rqtime", "进入日期(时分秒)", 140, "记录数："}, {"B_Name", "来访贵宾|姓名", 70, "#count"},
    {"B_Comp", "来访贵宾|单位", 130}, {"B_ChePai", "来访贵宾|电话", 100}, {"S_shenfen", "来访贵宾|身份证", 150},
    {"F_BM", "被访问人|部门", 80}, {"F_Name", "被访问人|姓名", 70}, {"F_YeWu", "被访问人|访问事由", 90},
    {"B_LiYaiTime", "离开日期(时分秒)", 140}, {"B_jbr", "值班保安", 70}, {"TongText", "通行状态", 70},
    {"F_B", "贵宾离开确审人", 90},
};
constexpr TGateButton VisitorButtons[] = {
    {"贵宾进入", ActAdd}, {"修 改 &E", ActEdit}, {"存 档 &S", ActSave, true}, {"取 消 &C", ActCancel, true},
    {"贵宾离开", TB_CHLGL::ActDepart}, {"总经理查看", TB_CHLGL::ActReport}, {"删除", TB_CHLGL::ActDeleteRow},
    {"退 出 &Q", ActClose},
};

constexpr TGateEnter VisitorEnter[] = {
    {"B_Name", "B_Comp"}, {"B_Comp", "B_ChePai"}, {"B_ChePai", "S_shenfen"},
    {"S_shenfen", "F_BM"}, {"F_BM", "F_Name"},  {"F_Name", "F_YeWu"},
};

constexpr TGateField CallFields[] = {
    {"rq", "日期", TGateFieldKind::ReadOnly, "", "@today"},
    {"jh", "打出机号", TGateFieldKind::Combo},
    {"fj", "转入分机号", TGateFieldKind::Combo,
     "8001|8002|8003|8004|8005|8006|8007|8008|8009|8010|8011|8012|8013|8014|8015|8016|8017|8018|8019|8020|8021|"
     "8022|8023|8024|8025|8026|8027|8028|8029|8030|8031|8032|8033|8034|8035|8036|8037|8038|8039|8040|8041|8042|"
     "8043|8044|8045|8046|8047|8048|8049|8050|8051|8052|8053|8054|8055|8056"},
    {"bumen", "部门", TGateFieldKind::Dept, "非本厂"},
    {"d", "打出者姓名", TGateFieldKind::Text},
    {"s_time", "来访时间", TGateFieldKind::Text, "", "@now"},
    {"e_time", "结束时间", TGateFieldKind::ReadOnly, "", "@now"},
    {"name", "对方姓名", TGateFieldKind::Text},
    {"dh", "对方电话", TGateFieldKind::Text},
    {"comp", "对方公司名称", TGateFieldKind::Text},
    {"addr", "对方地址", TGateFieldKind::Text},
    {"yf", "业务内容", TGateFieldKind::Text},
    {"bz", "备注", TGateFieldKind::Memo},
};
constexpr TGateColumn CallColumns[] = {
    {"rq", "日 期", 90, "记录数："}, {"jh", "打出机号", 70, "#count"}, {"fj", "转入分机号", 70}, {"bumen", "部门", 80},
    {"d", "打出者姓名", 80}, {"s_time", "开始时间", 140}, {"e_time", "结束时间", 140}, {"name", "对方姓名", 80},
    {"comp", "对方公司", 130}, {"dh", "对方电话", 100}, {"addr", "对方地址", 130}, {"yf", "业务范围", 100},
    {"bz", "备注", 100},
};
constexpr TGateButton CallButtons[] = {
    {"增 加 &A", ActAdd}, {"保 存 &S", ActSave, true}, {"取 消 &C", ActCancel, true},
    {"编辑结束时间 &E", Tw_qtg_wai::ActEndTime}, {"编辑", Tw_qtg_wai::ActSupervisorEdit},
    {"切底删除", Tw_qtg_wai::ActHardDelete}, {"退 出 &Q", ActClose},
};

// Enter: line, extension, department, start time; the caller's name on to the
// remarks, then 保存 (which saves) and 增加; the name at the extension to the subject.
constexpr TGateEnter CallEnter[] = {
    {"jh", "fj"},     {"fj", "bumen"},     {"bumen", "s_time"},  {"name", "dh"},
    {"dh", "comp"},   {"comp", "addr"},    {"addr", "yf"},       {"yf", "bz"},
    {"bz", nullptr, 0, ActSave},           {nullptr, nullptr, ActSave, ActAdd},
    {"d", "yf"},
};

constexpr TGateField TripFields[] = {
    {"cheName", "车牌号", TGateFieldKind::Text, "", "粤S 00001"},
    {"JiaS", "驾驶员", TGateFieldKind::Text, "", "陈师傅"},
    {"SHR", "申请人", TGateFieldKind::Text},
    {"CRQTime", "出车日期", TGateFieldKind::Text, "", "@now"},
    {"SY", "出厂事由", TGateFieldKind::Combo, Reasons},
    {"CGLS", "出车公里数", TGateFieldKind::Number},
    {"BAOAN", "出车值班保安", TGateFieldKind::ReadOnly, "", "@user"},
    {"BZ", "备注", TGateFieldKind::Memo},
};
constexpr TGateColumn TripColumns[] = {
    {"CRQTime", "出车日期", 140, "记录数："}, {"SHR", "申请人", 70}, {"JiaS", "驾驶员", 70},
    {"SY", "出厂事由", 80, "#count"}, {"HRQTime", "回车日期", 140}, {"CGLS", "出车公里数", 80},
    {"JGLS", "回车公里数", 80}, {"GLS", "实用公里数", 80, "#sum"}, {"BAOAN", "出车值班保安", 80},
    {"JBAOAN", "回车值班保安", 80}, {"FaltText", "已OK", 60}, {"BZ", "备注", 120},
};
constexpr TGateButton TripButtons[] = {
    {"出车 &A", ActAdd}, {"保存 &S", ActSave, true}, {"取消 &C", ActCancel, true}, {"回车 &J", TCCJC::ActReturn},
    {"刷新 &R", ActRefresh}, {"编辑", TCCJC::ActSupervisorEdit}, {"删除", TCCJC::ActDeleteRow}, {"退出 &Q", ActClose},
};

constexpr TGateField RunFields[] = {
    {"SRQTime", "开始发电日期", TGateFieldKind::Text, "", "@now"},
    {"JX", "机型", TGateFieldKind::Combo, "380KW|220KW"},
    {"SY", "发电事由", TGateFieldKind::Combo, "错锋用油|其它事由"},
    {"CZR", "操作员", TGateFieldKind::Text, "", "电工"},
    {"PL", "频率", TGateFieldKind::Number},
    {"A", "电流(A)", TGateFieldKind::Number},
    {"Du", "度/升", TGateFieldKind::Hidden, "", "3"},
    {"BAOAN", "值班保安(Str)", TGateFieldKind::ReadOnly, "", "@user"},
    {"bz", "备注", TGateFieldKind::Memo},
};
constexpr TGateColumn RunColumns[] = {
    {"SRQTime", "开始发电日期", 140, "记录数："}, {"ERQTime", "停止发电日期", 140, "#count"},
    {"StrNU", "发电前存油量<升>", 130}, {"EndNU", "停止后存油量<升>", 130}, {"WCNU", "实用油量", 80, "#sum"},
    {"Du", "度/升", 60}, {"DuSHL", "发出电量", 80, "#sum"}, {"A", "电流(A)", 70}, {"PL", "频率", 60},
    {"JiaYouSHL", "加入量", 70}, {"SY", "发电事由", 80}, {"JX", "机型", 70}, {"FlatText", "结案否", 60},
    {"BAOAN", "值班保安(Str)", 90}, {"JBAOAN", "值班保安(End)", 90}, {"CZR", "操作员", 70}, {"bz", "备注", 120},
};
constexpr TGateButton RunButtons[] = {
    {"开始发电 &A", ActAdd}, {"保存 &S", ActSave, true}, {"取消 &C", ActCancel, true},
    {"停止发电 &J", TFDDJ::ActStop}, {"进入加油 &Y", TFDDJ::ActRefuel}, {"刷新 &R", ActRefresh}, {"退出 &Q", ActClose},
};

constexpr TGateField RefuelFields[] = {
    {"LeiXing", "加入对象", TGateFieldKind::Combo, "F1|D1"},
    {"JRQTime", "加油日期", TGateFieldKind::Text, "", "@now"},
    {"Comp", "加油公司", TGateFieldKind::Combo, "无"},
    {"DJ", "油单价<每升>", TGateFieldKind::Number},
    {"SHL", "油数量<升>", TGateFieldKind::Number},
    {"JE", "油总金额", TGateFieldKind::ReadOnly},
    {"FZR", "对方负责人", TGateFieldKind::Text},
    {"TEL", "电话", TGateFieldKind::Text},
    {"WHR", "Orvane负责人", TGateFieldKind::Combo, "行政主管|电工班长"},
    {"BAOAN", "值班保安", TGateFieldKind::ReadOnly, "", "@user"},
    {"BZ", "备注", TGateFieldKind::Memo},
};
constexpr TGateColumn RefuelColumns[] = {
    {"LeiXing", "加入对象", 60}, {"JRQTime", "加油日期", 140, "记录数："}, {"Comp", "加油公司", 100, "#count"},
    {"DJ", "油单价", 70}, {"SHL", "油数量<升>", 80, "#sum"}, {"JE", "油总金额", 80, "#sum"}, {"FZR", "对方负责人", 80},
    {"TEL", "电话", 90}, {"WHR", "Orvane负责人", 90}, {"FlatText", "结案否", 60}, {"BZ", "备注", 100},
    {"BAOAN", "值班保安", 80},
};
constexpr TGateButton RefuelButtons[] = {
    {"增加 &A", ActAdd}, {"编辑 &E", ActEdit}, {"保存 &S", ActSave, true}, {"取消 &C", ActCancel, true},
    {"刷新 &R", ActRefresh}, {"退出 &Q", ActClose},
};

constexpr TGateField NoticeFields[] = {
    {"YB_NO", "流水号", TGateFieldKind::ReadOnly},
    {"YB_DH", "档案号码", TGateFieldKind::Text},
    {"YB_LaiRQ", "来单日期", TGateFieldKind::Text, "", "@today"},
    {"YB_YS", "颜色", TGateFieldKind::Text},
    {"YB_NAME", "样板型号", TGateFieldKind::Text},
    {"YB_SY", "机身丝印", TGateFieldKind::Text},
    {"YB_GG", "型号规格(IC、LCD等)", TGateFieldKind::Text},
    {"YB_BZH", "包装方式", TGateFieldKind::Text},
    {"YB_SHL", "数量", TGateFieldKind::Text},
    {"YB_DW", "单位", TGateFieldKind::Unit},
    {"YB_ChuBRQ", "要求样板日期", TGateFieldKind::Text},
    {"YB_JhRQ", "实际完成日期", TGateFieldKind::Text},
    {"YB_JY", "检验结果", TGateFieldKind::Combo, "合格|不合格"},
    {"YB_QC", "QC签名", TGateFieldKind::Combo, "品管主管"},
    {"YB_ZhiBiao", "制表", TGateFieldKind::Combo, "工程文员|工程主管"},
    {"YB_ShenPi", "批准", TGateFieldKind::Combo, "工程经理|总经理"},
    {"jbr", "录入员", TGateFieldKind::ReadOnly, "", "@user"},
    {"YB_BZ", "备注：", TGateFieldKind::Memo},
};
constexpr TGateColumn NoticeColumns[] = {
    {"YB_DH", "样板单号", 90, "记录数："}, {"YB_LaiRQ", "来单日期", 90, "#count"}, {"YB_YS", "颜色", 60},
    {"YB_NAME", "样板型号", 100}, {"YB_SY", "机身丝印", 80}, {"YB_GG", "型号规格", 100}, {"YB_BZH", "包装方式", 80},
    {"YB_SHL", "数量", 60, "#sum"}, {"YB_DW", "单位", 50}, {"YB_ChuBRQ", "要求样板日期", 90},
    {"YB_JhRQ", "实际完成日期", 90}, {"YB_JY", "检验结果", 70}, {"YB_ZhiBiao", "制表", 70}, {"YB_QC", "QC签名", 70},
    {"YB_ShenPi", "批准", 70}, {"YB_BZ", "备注", 120},
};
constexpr TGateButton NoticeButtons[] = {
    {"增加", ActAdd}, {"编辑", ActEdit}, {"作废", ActVoid}, {"删除", ActDelete}, {"保存", ActSave, true},
    {"取消", ActCancel, true}, {"查找", TE_YangBTong::ActFindDialog}, {"前单", ActPrev}, {"后单", ActNext},
    {"审核", ActAudit}, {"退出", ActClose},
};

constexpr TGateEnter NoticeEnter[] = {
    {"YB_DH", "YB_LaiRQ"},      {"YB_LaiRQ", "YB_YS"},   {"YB_YS", "YB_NAME"},     {"YB_NAME", "YB_SY"},
    {"YB_SY", "YB_GG"},         {"YB_GG", "YB_BZH"},     {"YB_BZH", "YB_SHL"},     {"YB_SHL", "YB_DW"},
    {"YB_DW", "YB_ChuBRQ"},     {"YB_ChuBRQ", "YB_JhRQ"}, {"YB_JhRQ", "YB_JY"},    {"YB_JY", "YB_QC"},
    {"YB_QC", "YB_ZhiBiao"},    {"YB_ZhiBiao", "YB_ShenPi"}, {"YB_ShenPi", "YB_BZ"},
};

constexpr TGateField SampleFields[] = {
    {"YB_NO", "流水号", TGateFieldKind::ReadOnly},
    {"YB_NO_T", "通知流水号", TGateFieldKind::ReadOnly},
    {"YB_DH", "档案号码", TGateFieldKind::ReadOnly},
    {"YB_NAME", "样板型号", TGateFieldKind::ReadOnly},
    {"YB_GG", "型号规格(IC、LCD等)", TGateFieldKind::ReadOnly},
    {"YB_DW", "单位", TGateFieldKind::ReadOnly},
    {"YB_LaiRQ", "来单日期", TGateFieldKind::ReadOnly},
    {"YB_YeWu", "业务人员", TGateFieldKind::ReadOnly},
    {"YB_SHL", "数量", TGateFieldKind::Text},
    {"YB_JhRQ", "计划完成日期", TGateFieldKind::Text},
    {"YB_ChuBRQ", "出板日期", TGateFieldKind::Text},
    {"YB_FZ", "负责跟进", TGateFieldKind::Combo, "工程主管"},
    {"jbr", "录入员", TGateFieldKind::ReadOnly, "", "@user"},
    {"YB_BZ", "备注：", TGateFieldKind::Memo},
};
constexpr TGateColumn SampleColumns[] = {
    {"YB_DH", "样板单号", 90, "记录数："}, {"YB_NAME", "样板型号", 100, "#count"}, {"YB_GG", "型号规格", 100},
    {"YB_SHL", "数量", 60, "#sum"}, {"YB_DW", "单位", 50}, {"YB_LaiRQ", "来单日期", 90},
    {"YB_JhRQ", "计划完成日期", 90}, {"YB_YeWu", "业务员", 70}, {"YB_ChuBRQ", "出板日期", 90},
    {"YB_FZ", "负责跟进", 70}, {"YB_BZ", "备注", 120},
};
constexpr TGateButton SampleButtons[] = {
    {"增加", ActAdd}, {"编辑", ActEdit}, {"作废", ActVoid}, {"删除", ActDelete}, {"保存", ActSave, true},
    {"取消", ActCancel, true}, {"选择通知单", TE_YangBTong::ActPickNotice, true},
    {"查找", TE_YangBTong::ActFindDialog}, {"前单", ActPrev}, {"后单", ActNext}, {"审核", ActAudit}, {"退出", ActClose},
};

} // namespace

namespace GateForms {

const TGateFormConsts Pass{"TB_FXTiao", "车辆放行单编号", 8009, 8009, "DP_Bao_tiao", "Open", "", "B_NO", true,
                           " 车辆放行单编号", NoRightB, PassFields, PassColumns, PassButtons, 2, "",
                           "数据保存成功！", "提示信息"};
const TGateFormConsts PassPanel{"TB_FXTiao_Panel", "车辆放行单", 8011, 8009, "DP_Bao_tiao_Entry", "OfEntry", "All",
                                "B_NO", true, " 放行单编号", NoRightA, PassFields, PassColumns, PassPanelButtons, 2, "",
                                "数据保存成功！", "提示信息"};
const TGateFormConsts Vehicles{"TB_CLJC", "车辆进出登记", 8011, 8011, "DS_CheLiangJinChu", "Inside", "All", "BB_NO",
                               false, "", NoRightA, VehicleFields, VehicleColumns, VehicleButtons, 2, "",
                               "存档成功！", "提示", VehicleEnter};
const TGateFormConsts Visitors{"TB_CHLGL", "客人来访登记管理", 8010, 8010, "DP_Bao_G", "Inside", "All", "B_ID", false, "",
                               NoRightB, VisitorFields, VisitorColumns, VisitorButtons, 4, "", "存档成功！", "提示",
                               VisitorEnter};
const TGateFormConsts Calls{"Tw_qtg_wai", "转外线到内线登记", 8001, 8001, "DP_wl_wai", "All", "", "id", false, "",
                            NoRightA, CallFields, CallColumns, CallButtons, 4, "", "", "", CallEnter};
const TGateFormConsts Trips{"TCCJC", "厂车进出管理", 8016, 8016, "DPChuCheGL", "All", "", "id", false, "", NoRightA,
                            TripFields, TripColumns, TripButtons, 4, "", "", ""};
const TGateFormConsts Runs{"TFDDJ", "发电机使用登记", 8017, 8017, "DP_DianGongFaDian", "All", "", "TOPID", false, "",
                           NoRightA, RunFields, RunColumns, RunButtons, 4, "", "", ""};
const TGateFormConsts Refuels{"TFDDJA", "油罐加油", 801701, 801701, "DP_FaDianJiaYou", "All", "", "TOPID", false, "",
                              NoRightA, RefuelFields, RefuelColumns, RefuelButtons, 4, "", "", ""};
const TGateFormConsts Notices{"TE_YangBTong", "样板通知单", 8015, 8015, "DP_E_YangBanT", "Open", "", "YB_NO", true,
                              " 样板通知单编号", NoRightA, NoticeFields, NoticeColumns, NoticeButtons, 4, "",
                              "数据保存成功！", "提示信息", NoticeEnter};
const TGateFormConsts Samples{"TE_YBJCHDJ", "样板出板登记", 8014, 8014, "DP_E_YangBan", "Open", "", "YB_NO", true,
                              " 样板单编号", NoRightA, SampleFields, SampleColumns, SampleButtons, 4, "",
                              "数据保存成功！", "提示信息"};

QString PassHeading() { return CompanyName() + u"车辆放行单"_s; }

QString SamplePrintTitle(const QStringList &dates)
{
    QSet<int> years;
    for (const QString &d : dates) {
        const QDate day = QDate::fromString(d.trimmed().left(10), Qt::ISODate);
        if (day.isValid())
            years.insert(day.year());
    }
    QString year;
    if (years.isEmpty()) {
        year = QString::number(QDate::currentDate().year());
    } else {
        QList<int> list(years.begin(), years.end());
        std::sort(list.begin(), list.end());
        year = list.size() == 1 ? QString::number(list.first())
                                : QString::number(list.first()) + u'-' + QString::number(list.last());
    }
    return u"工程部"_s + year + u"年（ ）月样板出板明细表"_s;
}

} // namespace GateForms

// ================================================================ gate pass

TB_FXTiao::TB_FXTiao(const TGateFormConsts &consts, QWidget *parent) : TGateWindow(consts, parent)
{
    Label9 = new QLabel(PassHeading(), this);
    Label9->setObjectName(u"Label9"_s);
    Label9->setAlignment(Qt::AlignCenter);
    QFont f(u"Noto Sans CJK SC"_s);
    f.setPointSize(&consts == &GateForms::Pass ? 16 : 12);
    f.setBold(true);
    Label9->setFont(f);
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, Label9);
    if (&consts == &GateForms::Pass) {
        DBGridEh1->hide();   // the pass window walks its passes with previous and next
        setProperty("designedGeometry", QRect(0, 0, 720, 400));
        static_cast<QVBoxLayout *>(layout())->addStretch(1);
    } else {
        DBGridEh1->setMaximumHeight(120);
    }
}

void TB_FXTiao::FormShow()
{
    if (&Consts() != &GateForms::PassPanel)
        TGateWindow::FormShow();
}

void TB_FXTiao::Act(int act)
{
    if (act == ActFind && &Consts() == &GateForms::PassPanel) {
        if (IsEditing() || !Supervisor())
            return;
        m_lastAudit = 0;
        TB_FXT_List dialog(this);
        dialog.exec();
        ShowCurrentRow();
    } else if (act == ActPickVehicle)
        PickVehicle();
    else if (act == ActPrint)
        Print();
    else
        TGateWindow::Act(act);
}

bool TB_FXTiao::Print()
{
    const QString key = CurrentKey();
    if (IsEditing() || key.isEmpty())
        return false;
    QString f1, f2, f3, jj, je, prp, exe;
    GetDisplayRights(f1, f2, f3, jj, je, prp, exe);
    if (RightRefuses(prp)) {
        Shell::Message(this, QString::fromUtf8(Consts().NoRightMsg), Caption, QMessageBox::Critical);
        return false;
    }
    TClientDataSet doc;
    doc.SetProvider(fm_data ? fm_data->RemoteProvider(u"DP_Bao_tiao"_s) : nullptr);
    try {
        doc.SetStatement(u"Doc"_s);
        doc.BindValue(u"no"_s, key);
        doc.Open();
        OpenPrintComp();
    } catch (const TDbError &e) {
        Shell::MessageWithDetails(this, FailedText, Caption, QMessageBox::Critical, e.Message());
        return false;
    }
    RunReportFile(PricedTemplateName(8009), {&doc, fm_data->QueryPrintComp}, {u"TOP"_s, u"OtherDanJuNameComp"_s}, {},
                  false, true, this);
    return true;
}

void TB_FXTiao::PickVehicle()
{
    if (!IsEditing())
        return;
    QString plate, company, entry;
    PickBasicData(QString::number(Consts().FuncId), u"GetFangXingTiao"_s, plate, company, entry);
    if (entry.trimmed().isEmpty())
        return;   // closed without a choice: nothing is linked
    SetFieldText(u"ChePai"_s, plate);
    SetFieldText(u"Danwei"_s, company);
    SetFieldText(u"BB_NO"_s, entry);
}

// ================================================================ vehicle register

TB_CLJC::TB_CLJC(QWidget *parent) : TGateWindow(GateForms::Vehicles, parent)
{
    PassPanel = new TB_FXTiao(GateForms::PassPanel, this);
    PassPanel->setObjectName(u"PassPanel"_s);
    PassPanel->ToolBar1->setIconSize(QSize(0, 0));
    auto *v = static_cast<QVBoxLayout *>(layout());
    v->removeWidget(Panel4);
    auto *row = new QHBoxLayout;
    row->addWidget(Panel4, 1);
    row->addWidget(PassPanel, 1);
    v->insertLayout(1, row);
    connect(DBGridEh1, &TDBGridEh::CurrentRowChanged, this, [this](int) {
        if (!IsEditing())
            LoadPasses();
    });
}

bool TB_CLJC::HasUnsavedInput() const
{
    return IsEditing() || PassPanel->IsEditing();
}

bool TB_CLJC::SaveUnsavedInput()
{
    if (PassPanel->IsEditing() && !PassPanel->Save())
        return false;
    return !IsEditing() || Save();
}

void TB_CLJC::DiscardUnsavedInput()
{
    PassPanel->Cancel();
    Cancel();
}

void TB_CLJC::FormShow()
{
    TGateWindow::FormShow();
    const bool boss = Supervisor();
    Button(ActDeleteEntry)->setVisible(boss);
    PassPanel->Button(ActFind)->setVisible(boss);
    // the prefix list
    if (auto *box = qobject_cast<QComboBox *>(FieldWidget(u"Prefix"_s))) {
        TClientDataSet d;
        d.SetProvider(fm_data ? fm_data->RemoteProvider(u"DP_ChePaiHao_List"_s) : nullptr);
        try {
            d.SetStatement(u"Open"_s);
            d.Open();
            box->clear();
            for (int r = 0; r < d.RecordCount(); ++r)
                box->addItem(textOf(d.Value(r, u"Name"_s)));
        } catch (const TDbError &) {
        }
    }
    if (boss)
        PassPanel->LoadList(u"All"_s);
    else
        LoadPasses();
}

void TB_CLJC::LoadPasses()
{
    if (!PassPanel || PassPanel->IsEditing())
        return;
    PassPanel->LoadList(u"OfEntry"_s, {{u"bb"_s, CurrentKey().toLongLong()}});
}

void TB_CLJC::Act(int act)
{
    switch (act) {
    case ActRelease: Release(); break;
    case ActReport: openGated(this, 8013, u"TB_CheLiang_View"_s); break;
    case ActDeleteEntry: DeleteEntry(); break;
    case ActPrefix: {
        bool ok = false;
        const QString prefix = QInputDialog::getText(this, u"车牌号前位"_s, u"车牌号前位"_s, QLineEdit::Normal, {}, &ok);
        if (ok)
            AddPrefix(prefix);
        break;
    }
    default: TGateWindow::Act(act); break;
    }
}

bool TB_CLJC::AddPrefix(const QString &prefix)
{
    const QString name = prefix.trimmed();
    if (name.isEmpty()) {
        Shell::Message(this, u"车牌号前位不能为空"_s, Caption, QMessageBox::Critical);
        return false;
    }
    TClientDataSet d;
    d.SetProvider(fm_data ? fm_data->RemoteProvider(u"DP_ChePaiHao_List"_s) : nullptr);
    try {
        d.SetStatement(u"Same"_s);
        d.BindValue(u"name"_s, name);
        d.Open();
        if (d.RecordCount() > 0) {
            Shell::Message(this, u"车牌号前位已重复,请重新输入,谢谢！"_s, CaptionShort, QMessageBox::Information);
            return false;
        }
        d.Close();
        d.SetStatement(u"Open"_s);
        d.Open();
        d.AppendRecord({{u"Name"_s, name}});
        if (d.ApplyUpdates(0) != 0) {
            Shell::Message(this, SaveFailedText, CaptionShort, QMessageBox::Information);
            return false;
        }
    } catch (const TDbError &e) {
        Shell::MessageWithDetails(this, SaveFailedText, CaptionShort, QMessageBox::Information, e.Message());
        return false;
    }
    if (auto *box = qobject_cast<QComboBox *>(FieldWidget(u"Prefix"_s)))
        box->addItem(name);
    return true;
}

void TB_CLJC::CompleteSave(QVariantMap &values)
{
    const QString prefix = FieldText(u"Prefix"_s).trimmed();
    const QString number = FieldText(u"B_Name"_s).trimmed();
    values.insert(u"B_ChePaiHao"_s, prefix.isEmpty() || number.isEmpty() ? QString() : prefix + u' ' + number);
}

void TB_CLJC::AfterSave(const QString &key)
{
    Q_UNUSED(key);
    LoadPasses();
}

void TB_CLJC::Release()
{
    if (IsEditing() || refused(2))
        return;
    QString entry = CurrentKey();
    const QString pass = PassPanel->CurrentKey();
    if (PassPanel->StateText() == u"已作废"_s) {
        Shell::Message(this, u"此条放行单已作废。"_s, Caption, QMessageBox::Information);
        return;
    }
    QString reason;
    const QVariantMap values{{u"B_NO"_s, pass}};
    if (!CallGate(u"release"_s, entry, values, true, reason)) {
        SayReason(this, reason, Caption, QMessageBox::Information);
        return;
    }
    const QString ask = u"车牌号:"_s + PassPanel->FieldText(u"ChePai"_s).trimmed() + u" 确定要放行吗？"_s;
    if (Shell::Message(this, ask, CaptionShort, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::No)
        != QMessageBox::Yes)
        return;
    if (!CallGate(u"release"_s, entry, values, false, reason)) {
        SayReason(this, reason, Caption, QMessageBox::Information);
        return;
    }
    Shell::Message(this, u"信息处理完毕！"_s, CaptionShort, QMessageBox::Information);
    FormShow();
}

void TB_CLJC::DeleteEntry()
{
    if (IsEditing())
        return;
    QString key = CurrentKey();
    QString reason, note;
    if (key.isEmpty() || !CallGate(u"delete"_s, key, {}, true, reason, &note)) {
        if (key.isEmpty())
            Shell::Message(this, u"没有您要删除记录"_s, Caption, QMessageBox::Information);
        else
            SayReason(this, reason, Caption, QMessageBox::Information);
        return;
    }
    QString ask = u"确认要删除这条信息吗？一旦删除将无法恢复。"_s;
    if (note.toInt() > 0)
        ask += u"\n该车辆的 "_s + note + u" 张未审核或已作废的放行单将一起删除。"_s;
    if (Shell::Message(this, ask, CaptionShort, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::No)
        != QMessageBox::Yes)
        return;
    if (CallGate(u"delete"_s, key))
        FormShow();
}

TB_FXT_List::TB_FXT_List(TGateWindow *panel) : QDialog(panel), m_panel(panel)
{
    setWindowTitle(u"查找"_s);
    setObjectName(u"TB_FXT_List"_s);
    auto *v = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->addItems({u"进入日期"_s, u"车牌号码"_s, u"车辆所属单位"_s, u"审核人"_s});
    ComboBox1->setCurrentIndex(1);
    Edit1 = new QLineEdit(this);
    row->addWidget(new QLabel(u"查询条件"_s, this));
    row->addWidget(ComboBox1);
    row->addWidget(new QLabel(u"内容"_s, this));
    row->addWidget(Edit1, 1);
    v->addLayout(row);
    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->SetDataSet(panel->List);
    QVector<TColumnEh> cols{{u"B_NO"_s, u"放行单编号"_s, 100}, {u"RQ"_s, u"日期"_s, 90}, {u"ChePai"_s, u"车辆牌号"_s, 100},
                            {u"Danwei"_s, u"车辆单位"_s, 140}, {u"shr"_s, u"审核人"_s, 70}};
    for (TColumnEh &c : cols)
        c.ReadOnly = true;
    DBGridEh1->SetColumns(cols);
    BindGridCursor(DBGridEh1, panel->List);
    v->addWidget(DBGridEh1, 1);
    auto *buttons = new QHBoxLayout;
    auto *choose = new QPushButton(u"选定"_s, this);
    auto *quit = new QPushButton(u"退出"_s, this);
    buttons->addStretch(1);
    buttons->addWidget(choose);
    buttons->addWidget(quit);
    v->addLayout(buttons);
    resize(560, 380);
    connect(Edit1, &QLineEdit::textChanged, this, &TB_FXT_List::Search);
    connect(choose, &QPushButton::clicked, this, &QDialog::accept);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, [this](int) { accept(); });
    connect(DBGridEh1, &TDBGridEh::CurrentRowChanged, this, [this](int) { m_panel->ShowCurrentRow(); });
    Edit1->setFocus();
}

bool TB_FXT_List::Search(const QString &text)
{
    static const char *const cols[] = {"RQ", "ChePai", "Danwei", "shr"};
    const int i = ComboBox1->currentIndex();
    if (i < 0 || i > 3) {
        Shell::Message(this, u"请选择条件"_s, Caption, QMessageBox::Information);
        return false;
    }
    return m_panel->LoadList(u"Search"_s, {{u"col"_s, L(cols[i])}, {u"pattern"_s, Contains(text)}});
}

// ================================================================ visitors

TB_CHLGL::TB_CHLGL(QWidget *parent) : TGateWindow(GateForms::Visitors, parent)
{
    Button(ActDeleteRow)->setVisible(Supervisor());
}

void TB_CHLGL::Act(int act)
{
    switch (act) {
    case ActDepart: Depart(); break;
    case ActReport: openGated(this, 8012, u"TB_laiF"_s); break;
    case ActDeleteRow: {
        QString key = CurrentKey();
        QString reason;
        if (!Supervisor()) {
            Shell::Message(this, u"您没删除权限。"_s, Caption, QMessageBox::Information);
            break;
        }
        if (key.isEmpty())
            break;
        if (Shell::Message(this, u"确认要删除这条信息吗？一旦删除将无法恢复。"_s, CaptionShort, QMessageBox::Question,
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                == QMessageBox::Yes
            && CallGate(u"delete"_s, key))
            LoadList();
        break;
    }
    default: TGateWindow::Act(act); break;
    }
}

void TB_CHLGL::Depart()
{
    if (IsEditing() || refused(2))
        return;
    QString key = CurrentKey();
    if (key.isEmpty()) {
        Shell::Message(this, u"没有您要的记录"_s, Caption, QMessageBox::Information);
        return;
    }
    QString reason;
    if (!CallGate(u"depart"_s, key, {}, true, reason)) {
        SayReason(this, reason, Caption, QMessageBox::Warning);
        return;
    }
    if (Shell::Message(this, u"确认要处理这条信息吗?"_s, CaptionShort, QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    if (!CallGate(u"depart"_s, key))
        return;
    Shell::Message(this, u"放行成功！"_s, CaptionShort, QMessageBox::Information);
    LoadList();
    SelectKey(key);
}

// ================================================================ calls

Tw_qtg_wai::Tw_qtg_wai(QWidget *parent) : TGateWindow(GateForms::Calls, parent)
{
    const QString desk = Settings::SwitchboardDeskUser();
    setWindowTitle(FuncIdCaption(desk + u"转外线到内线登记"_s, 8001));
    if (auto *box = qobject_cast<QComboBox *>(FieldWidget(u"jh"_s))) {
        box->addItem(desk + u'1');
        box->addItem(desk + u'2');
    }
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, [this](int) { EndTime(); });
}

void Tw_qtg_wai::FormShow()
{
    TGateWindow::FormShow();
    const bool desk = UserName() == Settings::SwitchboardDeskUser() || Supervisor();
    Button(ActAdd)->setEnabled(desk);
    Button(ActCancel)->setEnabled(false);
    Button(ActEndTime)->setEnabled(desk);
    Button(ActSupervisorEdit)->setVisible(Supervisor());
    Button(ActHardDelete)->setVisible(Supervisor());
}

void Tw_qtg_wai::Act(int act)
{
    switch (act) {
    case ActEndTime: EndTime(); break;
    case ActSupervisorEdit:
        if (Supervisor())
            Edit();
        break;
    case ActHardDelete: {
        QString key = CurrentKey();
        if (Supervisor() && !key.isEmpty() && CallGate(u"delete"_s, key))
            LoadList();
        break;
    }
    default: TGateWindow::Act(act); break;
    }
}

void Tw_qtg_wai::EndTime()
{
    const QString key = CurrentKey();
    if (IsEditing() || key.isEmpty())
        return;
    Tw_qtgl_w dialog(this, key);
    dialog.exec();
}

Tw_qtgl_w::Tw_qtgl_w(Tw_qtg_wai *window, const QString &key) : QDialog(window), m_window(window), m_key(key)
{
    setWindowTitle(u"编辑结束时间"_s);
    auto *form = new QFormLayout(this);
    DBEdit1 = new QLineEdit(QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s), this);
    DBEdit1->setObjectName(u"DBEdit1"_s);
    form->addRow(u"如实填写    结束时间："_s, DBEdit1);
    BitBtn1 = new QPushButton(u"确  定"_s, this);
    BitBtn1->setObjectName(u"BitBtn1"_s);
    form->addRow(BitBtn1);
    const bool may = Settings::SwitchboardUsers().contains(window->UserName());
    BitBtn1->setEnabled(may);
    DBEdit1->setReadOnly(!may);
    connect(BitBtn1, &QPushButton::clicked, this, &Tw_qtgl_w::BitBtn1Click);
}

void Tw_qtgl_w::reject()
{
    closeAsking(this, DBEdit1->isModified() && BitBtn1->isEnabled(), [this] { BitBtn1Click(); });
}

void Tw_qtgl_w::BitBtn1Click()
{
    QString key = m_key;
    if (!m_window->CallGate(u"endtime"_s, key, {{u"e_time"_s, DBEdit1->text().trimmed()}}))
        return;
    m_window->LoadList();
    m_window->SelectKey(m_key);
    accept();
}

// ================================================================ factory car

TCCJC::TCCJC(QWidget *parent) : TGateWindow(GateForms::Trips, parent)
{
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, [this](int) { Return(); });
}

void TCCJC::FormShow()
{
    TGateWindow::FormShow();
    Button(ActSupervisorEdit)->setVisible(Supervisor());
    Button(ActDeleteRow)->setVisible(Supervisor());
}

void TCCJC::ToggleMode()
{
    const bool wasEditing = IsEditing();
    TGateWindow::ToggleMode();
    // A departure proposes the highest return reading as its starting reading.
    if (!wasEditing && IsAdding() && List->Provider()) {
        TClientDataSet d;
        d.SetProvider(List->Provider());
        try {
            d.SetStatement(u"MaxReturn"_s);
            d.Open();
            SetFieldText(u"CGLS"_s, d.RecordCount() > 0 ? textOf(d.Value(0, 0)) : QString());
        } catch (const TDbError &) {
        }
    }
}

void TCCJC::Act(int act)
{
    switch (act) {
    case ActReturn: Return(); break;
    case ActSupervisorEdit:
        if (Supervisor())
            Edit();
        break;
    case ActDeleteRow: {
        QString key = CurrentKey();
        if (!Supervisor()) {
            Shell::Message(this, u"您没删除权限。"_s, Caption, QMessageBox::Information);
            break;
        }
        if (!key.isEmpty()
            && Shell::Message(this, u"确认要删除这条信息吗？一旦删除将无法恢复。"_s, CaptionShort,
                              QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                == QMessageBox::Yes
            && CallGate(u"delete"_s, key))
            LoadList();
        break;
    }
    default: TGateWindow::Act(act); break;
    }
}

void TCCJC::Return()
{
    if (IsEditing() || refused(1))
        return;
    const QString key = CurrentKey();
    if (key.isEmpty())
        return;
    if (textOf(List->FieldByName(u"Falt"_s)) == u"Y"_s) {
        Shell::Message(this, u"此单已结案。不能修改。"_s, Caption, QMessageBox::Critical);
        return;
    }
    TCCJCE dialog(this, key);
    dialog.exec();
}

TCCJCE::TCCJCE(TCCJC *window, const QString &key) : QDialog(window), m_window(window), m_key(key)
{
    setWindowTitle(u"回车记录"_s);
    auto *form = new QFormLayout(this);
    DBEdit2 = new QLineEdit(window->UserName(), this);
    DBEdit2->setObjectName(u"DBEdit2"_s);
    DBEdit2->setReadOnly(true);
    DBEdit1 = new QLineEdit(this);
    DBEdit1->setObjectName(u"DBEdit1"_s);
    form->addRow(u"回车值班保安"_s, DBEdit2);
    form->addRow(u"回车公里数"_s, DBEdit1);
    auto *ok = new QPushButton(u"确定 &O"_s, this);
    form->addRow(ok);
    connect(ok, &QPushButton::clicked, this, &TCCJCE::BitBtn1Click);
}

void TCCJCE::reject()
{
    closeAsking(this, !DBEdit1->text().trimmed().isEmpty(), [this] { BitBtn1Click(); });
}

void TCCJCE::BitBtn1Click()
{
    const QString reading = DBEdit1->text().trimmed();
    if (reading.isEmpty()) {
        Shell::Message(this, u"回车公里数不能为空。"_s, Caption, QMessageBox::Critical);
        return;
    }
    QString key = m_key;
    QString reason;
    if (!m_window->CallGate(u"return"_s, key,
                            {{u"JGLS"_s, reading},
                             {u"HRQTime"_s, QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s)}},
                            false, reason)) {
        m_window->SayReason(this, reason, Caption, QMessageBox::Critical);
        return;
    }
    m_window->LoadList();
    m_window->SelectKey(m_key);
    accept();
}

// ================================================================ generator

TFDDJ::TFDDJ(QWidget *parent) : TGateWindow(GateForms::Runs, parent) {}

void TFDDJ::ToggleMode()
{
    TGateWindow::ToggleMode();
    if (QAction *a = Button(ActRefuel))
        a->setEnabled(true);   // refuelling stays at hand in both modes
}

void TFDDJ::Act(int act)
{
    switch (act) {
    case ActStop: Stop(); break;
    case ActRefuel: Refuel(); break;
    default: TGateWindow::Act(act); break;
    }
}

void TFDDJ::Refuel()
{
    const QString key = CurrentKey();
    openGated(this, 801701, u"TFDDJA"_s);
    if (!IsEditing()) {
        LoadList();   // deliveries entered meanwhile count from here on
        SelectKey(key);
    }
}

void TFDDJ::Stop()
{
    if (IsEditing() || refused(1))
        return;
    const QString key = CurrentKey();   // the run the user chose
    if (key.isEmpty())
        return;
    if (textOf(List->FieldByName(u"Flat"_s)) == u"Y"_s) {
        Shell::Message(this, u"此单已结案,不能修改。"_s, Caption, QMessageBox::Critical);
        return;
    }
    TFDDJE dialog(this, key);
    dialog.exec();
}

TFDDJE::TFDDJE(TFDDJ *window, const QString &key) : QDialog(window), m_window(window), m_key(key)
{
    setWindowTitle(u"停止发电"_s);
    auto *form = new QFormLayout(this);
    DBEdit1 = new QLineEdit(QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s), this);
    DBEdit1->setObjectName(u"DBEdit1"_s);
    DBEdit2 = new QLineEdit(window->UserName(), this);
    DBEdit2->setObjectName(u"DBEdit2"_s);
    DBEdit2->setReadOnly(true);
    DBEdit3 = new QLineEdit(u"0"_s, this);
    DBEdit3->setObjectName(u"DBEdit3"_s);
    form->addRow(u"停止发电日期"_s, DBEdit1);
    form->addRow(u"值班保安"_s, DBEdit2);
    form->addRow(u"停止后存油量<升>"_s, DBEdit3);
    auto *ok = new QPushButton(u"确定 &O"_s, this);
    form->addRow(ok);
    connect(ok, &QPushButton::clicked, this, &TFDDJE::BitBtn1Click);
}

void TFDDJE::reject()
{
    closeAsking(this, DBEdit1->isModified() || DBEdit3->isModified(), [this] { BitBtn1Click(); });
}

void TFDDJE::BitBtn1Click()
{
    QString key = m_key;
    QString reason;
    if (!m_window->CallGate(u"stop"_s, key,
                            {{u"ERQTime"_s, DBEdit1->text().trimmed()}, {u"EndNU"_s, DBEdit3->text().trimmed()}},
                            false, reason)) {
        m_window->SayReason(this, reason, Caption, QMessageBox::Critical);
        return;
    }
    m_window->LoadList();
    m_window->SelectKey(m_key);
    accept();
}

TFDDJA::TFDDJA(QWidget *parent) : TGateWindow(GateForms::Refuels, parent)
{
    resize(900, 520);
    for (const char *f : {"DJ", "SHL"})
        if (auto *e = qobject_cast<QLineEdit *>(FieldWidget(L(f))))
            connect(e, &QLineEdit::editingFinished, this, &TFDDJA::ComputeAmount);
}

void TFDDJA::ComputeAmount()
{
    bool a = false, b = false;
    const double price = FieldText(u"DJ"_s).trimmed().toDouble(&a);
    const double litres = FieldText(u"SHL"_s).trimmed().toDouble(&b);
    SetFieldText(u"JE"_s, a && b ? QString::number(price * litres, 'g', 15) : QString());
}

// ================================================================ samples

TE_YangBTong::TE_YangBTong(const TGateFormConsts &consts, QWidget *parent) : TGateWindow(consts, parent)
{
    connect(List, &QAbstractItemModel::modelReset, this, &TE_YangBTong::UpdatePrintTitle);
    UpdatePrintTitle();
}

void TE_YangBTong::UpdatePrintTitle()
{
    QStringList dates;
    for (int r = 0; r < List->RecordCount(); ++r)
        dates << textOf(List->Value(r, u"YB_LuRuRQ"_s));
    PopupMenu1->SetPrintTitle(SamplePrintTitle(dates));
}

void TE_YangBTong::Act(int act)
{
    if (act == ActFindDialog) {
        if (IsEditing())
            return;
        TE_F_YBT dialog(this, false, this);
        dialog.exec();
        ShowCurrentRow();
        return;
    }
    TGateWindow::Act(act);
}

TE_YBJCHDJ::TE_YBJCHDJ(QWidget *parent) : TE_YangBTong(GateForms::Samples, parent) {}

void TE_YBJCHDJ::Act(int act)
{
    if (act == ActPickNotice)
        PickNotice();
    else
        TE_YangBTong::Act(act);
}

void TE_YBJCHDJ::PickNotice()
{
    if (!IsEditing())
        return;
    QString r1, notice, r3;
    PickBasicData(u"8014"_s, u"GetYangBanChuBanDengJi"_s, r1, notice, r3);
    if (notice.trimmed().isEmpty())
        return;   // closed without a choice: the entry keeps what it had
    SetFieldText(u"YB_NO_T"_s, notice.trimmed());
    CopyNotice();
}

void TE_YBJCHDJ::CopyNotice()
{
    static const char *const to[] = {"YB_DH", "YB_NAME", "YB_GG", "YB_DW", "YB_LaiRQ", "YB_YeWu"};
    static const char *const from[] = {"YB_DH", "YB_NAME", "YB_GG", "YB_DW", "YB_LaiRQ", "YB_ZhiBiao"};
    TClientDataSet d;
    d.SetProvider(fm_data ? fm_data->RemoteProvider(u"DP_E_YangBan_Sel"_s) : nullptr);
    bool found = false;
    try {
        d.SetStatement(u"Doc"_s);
        d.BindValue(u"no"_s, FieldText(u"YB_NO_T"_s).trimmed());
        d.Open();
        found = d.RecordCount() > 0;
    } catch (const TDbError &) {
    }
    for (int i = 0; i < 6; ++i)
        SetFieldText(L(to[i]), found ? textOf(d.Value(0, L(from[i]))) : QString());
}

// ================================================================ find and select dialogs

TE_F_YBT::TE_F_YBT(TGateWindow *window, bool select, QWidget *parent) : QDialog(parent), m_window(window), m_select(select)
{
    const bool sample = window && window->Consts().KindId == 8014;
    setWindowTitle(select ? u"转入数据"_s : u"查找"_s);
    setObjectName(select ? u"TE_F_Sel"_s : sample ? u"TE_F_YB"_s : u"TE_F_YBT"_s);
    auto *v = new QVBoxLayout(this);
    auto *row1 = new QHBoxLayout;
    ComboBox1 = new QComboBox(this);
    if (sample)
        ComboBox1->addItems({u"流水单号"_s, u"完成日期"_s, u"样板单号"_s, u"出板日期"_s, u"样板型号"_s});
    else
        ComboBox1->addItems({u"流水单号"_s, u"来单日期"_s, u"档案号码"_s, u"样板型号"_s});
    ComboBox1->setCurrentIndex(sample ? 0 : 3);
    Edit1 = new QLineEdit(this);
    auto *refresh = new QPushButton(u"刷  新 &R"_s, this);
    row1->addWidget(new QLabel(u"查询条件"_s, this));
    row1->addWidget(ComboBox1);
    row1->addWidget(Edit1, 1);
    row1->addWidget(refresh);
    v->addLayout(row1);
    auto *row2 = new QHBoxLayout;
    const QDate today = QDate::currentDate();
    DateTimePicker1 = new QDateEdit(QDate(today.year(), today.month(), 1), this);
    DateTimePicker2 = new QDateEdit(QDate(today.year(), today.month(), today.daysInMonth()), this);
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
        d->setDisplayFormat(u"yyyy/MM/dd"_s);
        d->setCalendarPopup(true);
    }
    auto *dates = new QPushButton(u"刷  新"_s, this);
    row2->addWidget(DateTimePicker1);
    row2->addWidget(new QLabel(u"至"_s, this));
    row2->addWidget(DateTimePicker2);
    row2->addWidget(dates);
    RadioButton1 = new QRadioButton(u"已审核"_s, this);
    RadioButton2 = new QRadioButton(u"未审核"_s, this);
    RadioButton3 = new QRadioButton(u"已作废"_s, this);
    RadioButton4 = new QRadioButton(u"全部"_s, this);
    int which = 0;
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3, RadioButton4}) {
        row2->addWidget(r);
        const int w = ++which;
        connect(r, &QRadioButton::clicked, this, [this, w] { State(w); });
    }
    row2->addStretch(1);
    v->addLayout(row2);

    if (select) {
        List = new TClientDataSet(this);
        List->SetProvider(fm_data ? fm_data->RemoteProvider(u"DP_E_YangBan_Sel"_s) : nullptr);
    } else {
        List = window->List;
    }
    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->SetDataSet(List);
    QVector<TColumnEh> cols;
    if (sample)
        cols = {{u"YB_NO"_s, u"流水单号"_s, 110}, {u"YB_JhRQ"_s, u"完成日期"_s, 90}, {u"YB_DH"_s, u"样板单号"_s, 100},
                {u"YB_NAME"_s, u"样板型号"_s, 120}, {u"YB_ChuBRQ"_s, u"出板日期"_s, 90}};
    else
        cols = {{u"YB_NO"_s, u"流水单号"_s, 110}, {u"YB_LaiRQ"_s, u"来单日期"_s, 90}, {u"YB_DH"_s, u"档案号码"_s, 100},
                {u"YB_NAME"_s, u"样板型号"_s, 120}};
    if (select)
        cols << TColumnEh(u"ZTText"_s, u"状态"_s, 60) << TColumnEh(u"ZFText"_s, u"状态1"_s, 60);
    for (TColumnEh &c : cols)
        c.ReadOnly = true;
    DBGridEh1->SetColumns(cols);
    BindGridCursor(DBGridEh1, List);
    v->addWidget(DBGridEh1, 1);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(u"选 定 &X"_s, this);
    BitBtn2 = new QPushButton(u"退 出 &Q"_s, this);
    buttons->addStretch(1);
    if (select) {
        BitBtn5 = new QPushButton(u"编  辑 &E"_s, this);
        buttons->addWidget(BitBtn5);
        connect(BitBtn5, &QPushButton::clicked, this, [this] {
            QString message;
            if (!CheckViewRight(8015, message)) {
                Shell::Message(this, message, Caption, QMessageBox::Critical);
                return;
            }
            reject();
            openGated(this, 8015, u"TE_YangBTong"_s);
        });
    }
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    v->addLayout(buttons);
    resize(640, 440);

    connect(refresh, &QPushButton::clicked, this, &TE_F_YBT::Search);
    connect(Edit1, &QLineEdit::returnPressed, refresh, [refresh] { refresh->setFocus(); });
    connect(dates, &QPushButton::clicked, this, &TE_F_YBT::Dates);
    connect(BitBtn1, &QPushButton::clicked, this, &TE_F_YBT::Choose);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, [this](int) { Choose(); });
    connect(DBGridEh1, &TDBGridEh::CurrentRowChanged, this, [this](int) {
        if (m_window && !m_select)
            m_window->ShowCurrentRow();
    });
    if (select)
        run(u"Open"_s);
    Edit1->setFocus();
}

bool TE_F_YBT::run(const QString &statement, const QVariantMap &params)
{
    bool ok = true;
    if (m_select) {
        try {
            List->Close();
            List->SetStatement(statement);
            for (auto it = params.cbegin(); it != params.cend(); ++it)
                List->BindValue(it.key(), it.value());
            List->Open();
        } catch (const TDbError &e) {
            Shell::MessageWithDetails(this, FailedText, Caption, QMessageBox::Critical, e.Message());
            ok = false;
        }
    } else {
        ok = m_window->LoadList(statement, params);
    }
    if (ok && List->RecordCount() > 0)
        DBGridEh1->SetCurrentSourceRow(0);
    return ok;
}

bool TE_F_YBT::Search()
{
    static const char *const sampleCols[] = {"YB_NO", "YB_JhRQ", "YB_DH", "YB_ChuBRQ", "YB_NAME"};
    static const char *const noticeCols[] = {"YB_NO", "YB_LaiRQ", "YB_DH", "YB_NAME"};
    const int i = ComboBox1->currentIndex();
    if (i < 0) {
        Shell::Message(this, u"请选择条件"_s, Caption, QMessageBox::Information);
        return false;
    }
    const bool sample = ComboBox1->count() == 5;
    const QString col = L(sample ? sampleCols[i] : noticeCols[i]);
    return run(u"Field"_s, {{u"col"_s, col}, {u"pattern"_s, Contains(Edit1->text())}});
}

bool TE_F_YBT::Dates()
{
    return run(u"Dates"_s, {{u"d1"_s, DateTimePicker1->date().toString(Qt::ISODate)},
                            {u"d2"_s, DateTimePicker2->date().addDays(1).toString(Qt::ISODate)}});
}

bool TE_F_YBT::State(int which)
{
    static const char *const names[] = {"Audited", "Unaudited", "Void", "All"};
    if (which < 1 || which > 4)
        return false;
    return run(L(names[which - 1]));
}

QString TE_F_YBT::Refusal() const
{
    if (List->RecordCount() <= 0 || List->RecNo() < 0)
        return u"请选择内容"_s;
    const QString zt = textOf(List->FieldByName(u"zt"_s));
    const QString zf = textOf(List->FieldByName(u"zf"_s));
    if (zt == u"N"_s || zt.isEmpty())
        return u"此单未审核不能选取。"_s;
    if (zf == u"Y"_s)
        return u"此单已作废不能选取。"_s;
    if (textOf(List->FieldByName(u"YB_JY"_s)) != u"合格"_s)
        return u"此单检验结果不合格，不能出板。"_s;
    return {};
}

void TE_F_YBT::Choose()
{
    if (!m_select) {
        accept();
        return;
    }
    const QString refusal = Refusal();
    if (!refusal.isEmpty()) {
        Shell::Message(this, refusal, CaptionShort, QMessageBox::Information);
        return;
    }
    SetPickResult(QString(), textOf(List->FieldByName(u"YB_NO"_s)), QString());
    accept();
}

// ================================================================ registration

void RegisterGateForms()
{
    RegisterFormClass<TB_FXTiao>(TFormKind::MdiOwnSize);
    RegisterFormClass<TB_CLJC>(TFormKind::MdiMax);
    RegisterFormClass<TB_CHLGL>(TFormKind::MdiMax);
    RegisterFormClass<Tw_qtg_wai>(TFormKind::MdiMax);
    RegisterFormClass<TCCJC>(TFormKind::MdiMax);
    RegisterFormClass<TFDDJ>(TFormKind::MdiMax);
    RegisterFormClass<TFDDJA>(TFormKind::Modal);
    RegisterFormClass<TE_YangBTong>(TFormKind::MdiMax);
    RegisterFormClass<TE_YBJCHDJ>(TFormKind::MdiMax);
    RegisterPickKind({u"GetYangBanChuBanDengJi"_s, u"转入数据"_s, true, []() -> QDialog * { return new TE_F_Sel; }});
}
