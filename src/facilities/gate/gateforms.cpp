// The gate and engineering record windows' descriptors, and their registration.
#include "facilities/gate/gateforms.h"
#include "platform/shell/typeddate.h"

#include "core/formregistry.h"
#include "core/pickdispatch.h"

#include <QDate>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace GateForms;

namespace {

// Describes the gate and engineering record windows as constant tables and registers their
// classes. Field, column and button tables, with an Enter table for some windows, feed one
// TGateFormConsts each, the descriptor a TGateWindow is constructed with. The pass window and the
// vehicle register's pass panel share one field table and one column table, so a change there
// reaches both. The refusal texts are shared too: TB_FXTiao::PrintableDoc() shows the one its own
// descriptor carries. RegisterGateForms() then enters the classes and the notice pick in their
// registries.
constexpr const char *NoRightA = "对不起！您没这个权限。请联系管理员。";
constexpr const char *NoRightB = "对不起！您没有这个权限,请联系管理员。";
// One string holds the whole list, with a bar between items. VehicleFields (F_YeWu) and TripFields
// (SY) both use it, so a reason added here is offered in both windows.
constexpr const char *Reasons = "送货|取货|结款|验货|谈业务|拜访朋友";

// ---------------------------------------------------------------- descriptors

constexpr TGateField PassFields[] = {
    {"B_NO", "NO", TGateFieldKind::ReadOnly},
    {"RQ", "日  期", TGateFieldKind::Date, "", "@today"},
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
// The footer label stands under the first column and its count under the second, so the two must
// stay neighbours to read as one phrase. The pass window hides its grid; these columns are seen in
// the pass panel.
constexpr TGateColumn PassColumns[] = {
    {"B_NO", "放行单编号", 100, "记录数："}, {"RQ", "日期", 90, "#count"}, {"ChePai", "车辆牌号", 100},
    {"Danwei", "车辆单位", 140}, {"bumen", "部门", 80}, {"jbr", "经办人", 70}, {"shr", "审核人", 70},
};
// The letter after & is the button's Alt key and must stay unique within the bar. The entries
// marked true are the ones for use during an edit; PickVehicle() itself returns unless
// IsEditing().
constexpr TGateButton PassButtons[] = {
    {"增加 &A ", ActAdd}, {"编辑 &E", ActEdit}, {"作废 &Z", ActVoid}, {"删除 &D", ActDelete},
    {"保存 &S", ActSave, true}, {"取消 &C", ActCancel, true}, {"选择车辆", TB_FXTiao::ActPickVehicle, true},
    {"前单 &B", ActPrev}, {"后单 &N", ActNext}, {"审核", ActAudit}, {"打印 &P", TB_FXTiao::ActPrint},
    {"退出 &Q", ActClose},
};
// No & keys here: the panel sits inside the vehicle register, whose own bar already takes E, S, C
// and Q, and a letter used twice in one window would be ambiguous.
constexpr TGateButton PassPanelButtons[] = {
    {"增加", ActAdd}, {"编辑", ActEdit}, {"作废", ActVoid}, {"删除", ActDelete}, {"保存", ActSave, true},
    {"取消", ActCancel, true}, {"选择车辆", TB_FXTiao::ActPickVehicle, true}, {"查找", ActFind}, {"审核", ActAudit},
};

// The plate is entered in two parts, Prefix and B_Name, which TB_CLJC::CompleteSave() joins into
// B_ChePaiHao. Prefix has no items here because TB_CLJC::FormShow() reads them from the data.
// B_LiYaiTime and F_B are read-only and have no default, so a new entry starts without a leaving
// time or a confirming person.
constexpr TGateField VehicleFields[] = {
    {"Prefix", "车牌号前位", TGateFieldKind::Choice},
    {"B_Name", "车牌号码", TGateFieldKind::Text},
    {"B_Comp", "车辆所属单位", TGateFieldKind::Text},
    {"F_YeWu", "事由", TGateFieldKind::Combo, Reasons},
    {"F_YG", "驾驶员", TGateFieldKind::Text},
    {"S_shenfen", "驾驶员身份证", TGateFieldKind::Text},
    {"B_Tel", "电话", TGateFieldKind::Text},
    {"rqtime", "进入日期", TGateFieldKind::Date, "", "@now"},
    {"B_jbr", "值班保安", TGateFieldKind::ReadOnly, "", "@user"},
    {"B_LiYaiTime", "离开日期", TGateFieldKind::ReadOnly},
    {"F_B", "贵宾离开确审人", TGateFieldKind::ReadOnly},
};
// The list shows the joined B_ChePaiHao, not the two parts typed in the form. Titles with a bar
// put the text before it over a group of columns, so columns sharing that text must stay side by
// side.
constexpr TGateColumn VehicleColumns[] = {
    {"rqtime", "进入日期(时分秒)", 140, "记录数："}, {"B_ChePaiHao", "来访贵宾|车牌号码", 100, "#count"},
    {"B_Comp", "来访贵宾|单位", 130}, {"F_YeWu", "来访贵宾|事由", 70}, {"F_YG", "来访贵宾|驾驶员", 70},
    {"B_Tel", "来访贵宾|电话", 100}, {"S_shenfen", "来访贵宾|身份证", 150}, {"B_LiYaiTime", "离开日期(时分秒)", 140},
    {"B_jbr", "值班保安", 70}, {"TongText", "通行状态", 70}, {"F_B", "贵宾离开确审人", 90},
};
// Each window class numbers its own actions from Own + 1, so TB_CLJC::ActRelease has the same
// value as TB_FXTiao::ActPickVehicle. An action of another class placed in this table would
// compile and then run the wrong case in TB_CLJC::Act().
constexpr TGateButton VehicleButtons[] = {
    {"贵宾进入", ActAdd}, {"修改 &E", ActEdit}, {"存档 &S", ActSave, true}, {"取消 &C", ActCancel, true},
    {"同意放行", TB_CLJC::ActRelease}, {"总经理查看", TB_CLJC::ActReport}, {"添加车牌前位", TB_CLJC::ActPrefix},
    {"删除", TB_CLJC::ActDeleteEntry}, {"刷新", ActRefresh}, {"退出 &Q", ActClose},
};

// Enter: plate number, company, reason; driver, identity card, telephone.
constexpr TGateEnter VehicleEnter[] = {
    {"B_Name", "B_Comp"}, {"B_Comp", "F_YeWu"}, {"F_YG", "S_shenfen"}, {"S_shenfen", "B_Tel"},
};

// B_ChePai holds the telephone number in this register, as its caption says both here and in the
// columns, although the vehicle register uses B_Tel for that. Go by the caption when reading or
// changing this data.
constexpr TGateField VisitorFields[] = {
    {"B_Name", "来访贵宾 姓名", TGateFieldKind::Text},
    {"B_Comp", "单位", TGateFieldKind::Text},
    {"B_ChePai", "电话", TGateFieldKind::Text},
    {"S_shenfen", "身份证", TGateFieldKind::Text},
    {"F_BM", "被访问人 部门", TGateFieldKind::Dept},
    {"F_Name", "姓名", TGateFieldKind::Combo, "总经理|副总经理|厂长|行政主管|财务主管"},
    {"F_YeWu", "访问事由", TGateFieldKind::Combo,
     "谈业务|送样板|送对账单|送货|验货|结款|拜访朋友|做地板|拿纸箱样板|水处理|面试|复试"},
    {"rqtime", "进入日期", TGateFieldKind::Date, "", "@now"},
    {"B_jbr", "值班保安", TGateFieldKind::ReadOnly, "", "@user"},
    {"B_LiYaiTime", "离开日期", TGateFieldKind::ReadOnly},
    {"F_B", "贵宾离开确审人", TGateFieldKind::ReadOnly},
};
// Two title groups, the visitor's columns and then those of the person visited; a column moved out
// of its run would split the shared heading.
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

// One chain from the visitor's name to the reason for the visit. F_YeWu has no pair of its own, so
// the chain ends there, and the date and read-only fields after it are not visited.
constexpr TGateEnter VisitorEnter[] = {
    {"B_Name", "B_Comp"}, {"B_Comp", "B_ChePai"}, {"B_ChePai", "S_shenfen"},
    {"S_shenfen", "F_BM"}, {"F_BM", "F_Name"},  {"F_Name", "F_YeWu"},
};

// The extension list is two string literals that the compiler joins, so the bar ending the first
// is needed: without it 8021 and 8022 would become the single item 80218022. The department field
// adds 非本厂 for callers outside the factory. The end time is read-only but starts as the current
// time, like the start time.
constexpr TGateField CallFields[] = {
    {"rq", "日期", TGateFieldKind::ReadOnly, "", "@today"},
    {"jh", "打出机号", TGateFieldKind::Combo},
    {"fj", "转入分机号", TGateFieldKind::Combo,
     "8001|8002|8003|8004|8005|8006|8007|8008|8009|8010|8011|8012|8013|8014|8015|8016|8017|8018|8019|8020|8021|"
     "8022|8023|8024|8025|8026|8027|8028|8029|8030|8031|8032|8033|8034|8035|8036|8037|8038|8039|8040|8041|8042|"
     "8043|8044|8045|8046|8047|8048|8049|8050|8051|8052|8053|8054|8055|8056"},
    {"bumen", "部门", TGateFieldKind::Dept, "非本厂"},
    {"d", "打出者姓名", TGateFieldKind::Text},
    {"s_time", "来访时间", TGateFieldKind::Date, "", "@now"},
    {"e_time", "结束时间", TGateFieldKind::ReadOnly, "", "@now"},
    {"name", "对方姓名", TGateFieldKind::Text},
    {"dh", "对方电话", TGateFieldKind::Text},
    {"comp", "对方公司名称", TGateFieldKind::Text},
    {"addr", "对方地址", TGateFieldKind::Text},
    {"yf", "业务内容", TGateFieldKind::Text},
    {"bz", "备注", TGateFieldKind::Memo},
};
// The start and end times stand side by side so a call's length can be read off the row; the date
// in rq is a separate column.
constexpr TGateColumn CallColumns[] = {
    {"rq", "日 期", 90, "记录数："}, {"jh", "打出机号", 70, "#count"}, {"fj", "转入分机号", 70}, {"bumen", "部门", 80},
    {"d", "打出者姓名", 80}, {"s_time", "开始时间", 140}, {"e_time", "结束时间", 140}, {"name", "对方姓名", 80},
    {"comp", "对方公司", 130}, {"dh", "对方电话", 100}, {"addr", "对方地址", 130}, {"yf", "业务范围", 100},
    {"bz", "备注", 100},
};
// The end time has a button of its own because the form's e_time field is read-only.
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

// The form takes the departure only. The return time, return reading, distance and return guard
// are columns of TripColumns without a field here, so they cannot be typed in this form.
constexpr TGateField TripFields[] = {
    {"cheName", "车牌号", TGateFieldKind::Text, "", "粤S 00001"},
    {"JiaS", "驾驶员", TGateFieldKind::Text, "", "陈师傅"},
    {"SHR", "申请人", TGateFieldKind::Text},
    {"CRQTime", "出车日期", TGateFieldKind::Date, "", "@now"},
    {"SY", "出厂事由", TGateFieldKind::Combo, Reasons},
    {"CGLS", "出车公里数", TGateFieldKind::Number},
    {"BAOAN", "出车值班保安", TGateFieldKind::ReadOnly, "", "@user"},
    {"BZ", "备注", TGateFieldKind::Memo},
};
// The count stands under SY, three columns after its label, unlike the other lists where it
// follows directly. GLS, the distance used, is totalled in the footer, while the two odometer
// readings are not, as a sum of readings would mean nothing.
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

// Du has no visible input, yet each new run carries it with the default 3, and the list shows it.
// The stop time, the oil levels and the output have no field here, so starting a run does not ask
// for them.
constexpr TGateField RunFields[] = {
    {"SRQTime", "开始发电日期", TGateFieldKind::Date, "", "@now"},
    {"JX", "机型", TGateFieldKind::Combo, "380KW|220KW"},
    {"SY", "发电事由", TGateFieldKind::Combo, "错锋用油|其它事由"},
    {"CZR", "操作员", TGateFieldKind::Text, "", "电工"},
    {"PL", "频率", TGateFieldKind::Number},
    {"A", "电流(A)", TGateFieldKind::Number},
    {"Du", "度/升", TGateFieldKind::Hidden, "", "3"},
    {"BAOAN", "值班保安(Str)", TGateFieldKind::ReadOnly, "", "@user"},
    {"bz", "备注", TGateFieldKind::Memo},
};
// Only the oil used (WCNU) and the output (DuSHL) are totalled; the levels before and after a run
// are readings of one tank and do not add up across rows.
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

// JE is read-only because the total follows from other input: TFDDJA declares ComputeAmount() for
// it. LeiXing and Comp offer short lists, with 无 as the one company given.
constexpr TGateField RefuelFields[] = {
    {"LeiXing", "加入对象", TGateFieldKind::Combo, "F1|D1"},
    {"JRQTime", "加油日期", TGateFieldKind::Date, "", "@now"},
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
// Quantity and amount are totalled, but the unit price is not. The count label sits under the
// second column here, with the count itself under the third.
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

// The dates YB_ChuBRQ and YB_JhRQ have no default, so they stay open on a new notice, while the
// arrival date starts as today.
constexpr TGateField NoticeFields[] = {
    {"YB_NO", "流水号", TGateFieldKind::ReadOnly},
    {"YB_DH", "档案号码", TGateFieldKind::Text},
    {"YB_LaiRQ", "来单日期", TGateFieldKind::Date, "", "@today"},
    {"YB_YS", "颜色", TGateFieldKind::Text},
    {"YB_NAME", "样板型号", TGateFieldKind::Text},
    {"YB_SY", "机身丝印", TGateFieldKind::Text},
    {"YB_GG", "型号规格(IC、LCD等)", TGateFieldKind::Text},
    {"YB_BZH", "包装方式", TGateFieldKind::Text},
    {"YB_SHL", "数量", TGateFieldKind::Text},
    {"YB_DW", "单位", TGateFieldKind::Unit},
    {"YB_ChuBRQ", "要求样板日期", TGateFieldKind::Date},
    {"YB_JhRQ", "实际完成日期", TGateFieldKind::Date},
    {"YB_JY", "检验结果", TGateFieldKind::Combo, "合格|不合格"},
    {"YB_QC", "QC签名", TGateFieldKind::Combo, "品管主管"},
    {"YB_ZhiBiao", "制表", TGateFieldKind::Combo, "工程文员|工程主管"},
    {"YB_ShenPi", "批准", TGateFieldKind::Combo, "工程经理|总经理"},
    {"jbr", "录入员", TGateFieldKind::ReadOnly, "", "@user"},
    {"YB_BZ", "备注：", TGateFieldKind::Memo},
};
// YB_ChuBRQ is the date asked for and YB_JhRQ the date of actual completion. SampleColumns uses
// the same two names with other meanings, so a column copied between the tables needs its caption
// checked.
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

// The chain follows the order of NoticeFields and leaves out the two read-only ones, YB_NO and
// jbr. A field added to the form needs two pairs, one leading in and one leading out, or Enter
// will pass it by or stop on it.
constexpr TGateEnter NoticeEnter[] = {
    {"YB_DH", "YB_LaiRQ"},      {"YB_LaiRQ", "YB_YS"},   {"YB_YS", "YB_NAME"},     {"YB_NAME", "YB_SY"},
    {"YB_SY", "YB_GG"},         {"YB_GG", "YB_BZH"},     {"YB_BZH", "YB_SHL"},     {"YB_SHL", "YB_DW"},
    {"YB_DW", "YB_ChuBRQ"},     {"YB_ChuBRQ", "YB_JhRQ"}, {"YB_JhRQ", "YB_JY"},    {"YB_JY", "YB_QC"},
    {"YB_QC", "YB_ZhiBiao"},    {"YB_ZhiBiao", "YB_ShenPi"}, {"YB_ShenPi", "YB_BZ"},
};

// The six read-only fields from YB_DH to YB_YeWu belong to the notice named in YB_NO_T;
// CopyNotice() is declared to fill six such columns, so they are not typed here. Only quantity,
// dates, person in charge and remarks are the sample's own input.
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
    {"YB_JhRQ", "计划完成日期", TGateFieldKind::Date},
    {"YB_ChuBRQ", "出板日期", TGateFieldKind::Date},
    {"YB_FZ", "负责跟进", TGateFieldKind::Combo, "工程主管"},
    {"jbr", "录入员", TGateFieldKind::ReadOnly, "", "@user"},
    {"YB_BZ", "备注：", TGateFieldKind::Memo},
};
// Here YB_JhRQ is the planned completion date and YB_ChuBRQ the date the sample came out, whereas
// in the notices they are the actual and the requested dates.
constexpr TGateColumn SampleColumns[] = {
    {"YB_DH", "样板单号", 90, "记录数："}, {"YB_NAME", "样板型号", 100, "#count"}, {"YB_GG", "型号规格", 100},
    {"YB_SHL", "数量", 60, "#sum"}, {"YB_DW", "单位", 50}, {"YB_LaiRQ", "来单日期", 90},
    {"YB_JhRQ", "计划完成日期", 90}, {"YB_YeWu", "业务员", 70}, {"YB_ChuBRQ", "出板日期", 90},
    {"YB_FZ", "负责跟进", 70}, {"YB_BZ", "备注", 120},
};
// The find and pick actions come from TE_YangBTong's enum; TE_YBJCHDJ derives from it and adds no
// numbers of its own, so both classes read them alike.
constexpr TGateButton SampleButtons[] = {
    {"增加", ActAdd}, {"编辑", ActEdit}, {"作废", ActVoid}, {"删除", ActDelete}, {"保存", ActSave, true},
    {"取消", ActCancel, true}, {"选择通知单", TE_YangBTong::ActPickNotice, true},
    {"查找", TE_YangBTong::ActFindDialog}, {"前单", ActPrev}, {"后单", ActNext}, {"审核", ActAudit}, {"退出", ActClose},
};

} // namespace

namespace GateForms {

// The address of this object matters, not just its contents: TB_FXTiao compares &consts with
// &GateForms::Pass to choose font, grid and size. Pass it by reference, since a copy would be
// treated as the panel. The extern declarations in the header give these const objects the
// external linkage other files need.
const TGateFormConsts Pass{"TB_FXTiao", "车辆放行单编号", 8009, 8009, "DP_Bao_tiao", "Open", "", "B_NO", true,
                           " 车辆放行单编号", NoRightB, PassFields, PassColumns, PassButtons, 2, "",
                           "数据保存成功！", "提示信息"};
// Same fields and columns as Pass, but another provider and the statements OfEntry and All, the
// ones TB_CLJC loads the panel with. It carries the register's number 8011 beside the pass's 8009.
const TGateFormConsts PassPanel{"TB_FXTiao_Panel", "车辆放行单", 8011, 8009, "DP_Bao_tiao_Entry", "OfEntry", "All",
                                "B_NO", true, " 放行单编号", NoRightA, PassFields, PassColumns, PassPanelButtons, 3, "",
                                "数据保存成功！", "提示信息"};
// The key BB_NO is what ties passes to an entry: TB_CLJC::LoadPasses() sends it as bb, and
// PickVehicle() writes it into the pass.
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
// Like the passes and the samples, notices have the flag true together with a number caption; the
// other registers have false and an empty caption.
const TGateFormConsts Notices{"TE_YangBTong", "样板通知单", 8015, 8015, "DP_E_YangBanT", "Open", "", "YB_NO", true,
                              " 样板通知单编号", NoRightA, NoticeFields, NoticeColumns, NoticeButtons, 4, "",
                              "数据保存成功！", "提示信息", NoticeEnter};
const TGateFormConsts Samples{"TE_YBJCHDJ", "样板出板登记", 8014, 8014, "DP_E_YangBan", "Open", "", "YB_NO", true,
                              " 样板单编号", NoRightA, SampleFields, SampleColumns, SampleButtons, 4, "",
                              "数据保存成功！", "提示信息"};

// Built at each call because CompanyName() is not a constant that the tables above could hold.
QString PassHeading() { return CompanyName() + u"车辆放行单"_s; }

QString SamplePrintTitle(const QStringList &dates)
{
    // A set, so many rows of one year count once.
    QSet<int> years;
    for (const QString &d : dates) {
        const QDate day = TypedDate::DayOfStored(d.trimmed());
        // Dates that do not give a valid day are skipped, so one blank or odd row does not spoil
        // the title.
        if (day.isValid())
            years.insert(day.year());
    }
    QString year;
    // With no usable date at all, the title falls back to the current year of this machine's
    // clock.
    if (years.isEmpty()) {
        year = QString::number(QDate::currentDate().year());
    } else {
        // QSet has no order, so the years must be sorted before first and last can serve as the
        // range's ends.
        QList<int> list(years.begin(), years.end());
        std::sort(list.begin(), list.end());
        // Rows from 2023, 2021 and 2023 give the list 2021, 2023 and so the text 2021-2023; a year
        // missing in between is not shown. Rows from 2023 alone give 2023.
        year = list.size() == 1 ? QString::number(list.first())
                                : QString::number(list.first()) + u'-' + QString::number(list.last());
    }
    // The space between the brackets stays blank for the month, which the rows' dates are not used
    // for.
    return u"工程部"_s + year + u"年（ ）月样板出板明细表"_s;
}

} // namespace GateForms

// ================================================================ registration

void RegisterGateForms()
{
    // The pass window keeps its own size, matching the designedGeometry its constructor sets. The
    // pass panel needs no entry, as TB_CLJC builds it directly.
    RegisterFormClass<TB_FXTiao>(TFormKind::MdiOwnSize);
    RegisterFormClass<TB_CLJC>(TFormKind::MdiMax);
    RegisterFormClass<TB_CHLGL>(TFormKind::MdiMax);
    RegisterFormClass<Tw_qtg_wai>(TFormKind::MdiMax);
    RegisterFormClass<TCCJC>(TFormKind::MdiMax);
    RegisterFormClass<TFDDJ>(TFormKind::MdiMax);
    // Refuelling is the one modal window of this group.
    RegisterFormClass<TFDDJA>(TFormKind::Modal);
    RegisterFormClass<TE_YangBTong>(TFormKind::MdiMax);
    RegisterFormClass<TE_YBJCHDJ>(TFormKind::MdiMax);
    // The factory makes a new dialog at each call and gives it no parent, so no parent object will
    // delete it; that is left to whoever calls the factory.
    RegisterPickKind({u"GetYangBanChuBanDengJi"_s, u"转入数据"_s, true, []() -> QDialog * { return new TE_F_Sel; }});
}
