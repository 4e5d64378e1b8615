// The two utilities documents as members of the facility document shell:
// dormitory water and electricity (TW_SShe_SDian, 8005) and factory-building
// water and electricity (TW_ChFDSh_GL, 8006).

#include "core/settings.h"
#include "facilities/utilities/facilitydoc.h"

using namespace Qt::StringLiterals;

namespace {

using H = THeaderKind;
using C = TLineKind;

// Split at the commas into the drop-down's items; being a Combo, the box also accepts a building
// that is not listed.
constexpr const char *Buildings = "宿舍A栋,宿舍B栋,宿舍C栋,宿舍D栋,出租小房";

// Dian and Shui sit in the header because one pair of prices applies to every room of the
// document, so changing one changes the amounts of all lines. The two ZhiBiao fields have no box,
// but a new document still gets their defaults, 30 and 3.
constexpr THeaderField DormitoryHeader[] = {
    {"H_NO", "录入单号", H::Fixed},
    {"RQ", "录入日期", H::Moment, "@now"},
    {"Dong", "栋别", H::Combo, "", Buildings},
    {"@state", "状态", H::Fixed},
    {"JBR", "录入员", H::TypedPick, "", "GetJbrUserName", "JBR", 1, "BitBtn2"},
    {"Dian", "电单价/度", H::Number, "1.3"},
    {"Shui", "水单价/方", H::Number, "1.5"},
    {"ZDR", "制单人", H::Fixed, "@user"},
    {"BZ", "单据备注", H::Text, "", "", "", 4},
    {"zdr_bh", "", H::Hidden, "@usercode"},
    {"ZhiBiao_D", "电定额指标/人", H::Hidden, "30"},
    {"ZhiBiao_S", "水定额指标/人", H::Hidden, "3"},
};

// Calc columns follow from the readings and the header's prices. Power readings of 1000 and 2420
// give a use of 1420 and, at 1.3, an amount of 1846.00; a use of zero or less leaves the amount
// empty. Only Falt and wxf carry the deduction flag, which keeps them closed in the ordinary edit.
constexpr TLineColumn DormitoryLines[] = {
    {"F_Hao", "房号", C::Text, 70},
    {"Renshu", "人数", C::Number, 45},
    {"bd_sf", "水费|上月抄表", C::Number, 70, false, "", false, false, "qty"},
    {"sj_sf", "水费|本月抄表", C::Number, 70, false, "", false, false, "qty"},
    {"chayi_sf_js", "水费|实际用水", C::Calc, 70, true, "", false, false, "qty"},
    {"ChaoChu_S_JE", "水费|用水金额", C::Calc, 75, true, "", false, false, "amount"},
    {"bd_df", "电费|上月抄表", C::Number, 70, false, "", false, false, "qty"},
    {"sj_df", "电费|本月抄表", C::Number, 70, false, "", false, false, "qty"},
    {"chayi_df_js", "电费|实际用电", C::Calc, 70, true, "", false, false, "qty"},
    {"ChaoChu_D_JE", "电费|用电金额", C::Calc, 75, true, "", false, false, "amount"},
    {"qtfy", "住宿人员", C::Text, 140},
    {"Falt", "扣款", C::Check, 40, false, "", true},
    {"wxf", "扣款人员名单", C::Text, 120, false, "", true},
    {"bz", "备注", C::Text, 120},
};

// The order decides which message the user meets first. The maker's name and code share one text,
// as the code has no visible box here.
constexpr TRequiredField DormitoryRequired[] = {
    {"JBR", "录入员不能为空"}, {"ZDR", "制单人不能为空"}, {"zdr_bh", "制单人不能为空"}, {"Dong", "栋别不能为空"},
};

// No prices here, unlike the dormitory header: each meter line brings its own.
constexpr THeaderField FactoryHeader[] = {
    {"H_NO", "录入单号", H::Fixed},
    {"RQ", "录入日期", H::Moment, "@now"},
    {"@state", "状态", H::Fixed},
    {"ZDR", "制单人", H::Fixed, "@user"},
    {"JBR", "录入员", H::TypedPick, "", "GetJbrUserName", "JBR", 1, "BitBtn2"},
    {"zdr_bh", "制单人代码", H::Fixed, "@usercode"},
    {"BZ", "单据备注", H::Text, "", "", "", 2},
};

// Dian and Shui are line prices here, and an amount is charged even on a negative use: readings of
// 500 and then 480 at a price of 1.2 give -20 and -24.00. The fields wxf and qtfy hold the meter
// reader and the witness, not the deduction names and residents they hold in the dormitory lines.
constexpr TLineColumn FactoryLines[] = {
    {"F_Hao", "表区类", C::Text, 100, false, "厂房A栋总表,厂房B栋总表,宿舍E栋总表,宿舍F栋总表"},
    {"Dian", "电费|电单价", C::Number, 60, false, "", false, false, "price"},
    {"bd_df", "电费|上月抄表", C::Number, 70, false, "", false, false, "qty"},
    {"sj_df", "电费|本月抄表", C::Number, 70, false, "", false, false, "qty"},
    {"chayi_df_js", "电费|实际用电", C::Calc, 70, true, "", false, false, "qty"},
    {"Dian_Je", "电费|电金额", C::Calc, 75, true, "", false, false, "amount"},
    {"Shui", "水费|水单价", C::Number, 60, false, "", false, false, "price"},
    {"bd_sf", "水费|上月抄表", C::Number, 70, false, "", false, false, "qty"},
    {"sj_sf", "水费|本月抄表", C::Number, 70, false, "", false, false, "qty"},
    {"chayi_sf_js", "水费|实际用水", C::Calc, 70, true, "", false, false, "qty"},
    {"Shui_Je", "水费|水金额", C::Calc, 75, true, "", false, false, "amount"},
    {"wxf", "抄表人", C::Text, 70},
    {"qtfy", "监抄人", C::Text, 70},
    {"bz", "备注", C::Text, 120},
};

constexpr TRequiredField FactoryRequired[] = {{"JBR", "经办人不能为空"}, {"ZDR", "制单人不能为空"}};

} // namespace

namespace FacilityDocs {

// The find fields and titles pair by position, as do the search ones, so edit them together. The
// building is shown in the find list but is not offered as a search column.
const TFacilityDocConsts Dormitory{
    .ClassName = "TW_SShe_SDian", .FindClassName = "TH_SShe_GL_List", .FindCaption = "查找",
    .Title = "宿舍电水录入单", .FuncId = 8005, .MasterTable = "H_SShe_SDian_Top", .DetailTable = "H_SShe_SDian_Main",
    .Prefix = "SS", .KeyField = "H_NO", .NumberLabel = " 宿舍电水录入单编号", .NumberCaption = "录入单号",
    .Provider = "DP_SShe_SDian", .DateField = "RQ", .MakerField = "ZDR", .MakerCodeField = "zdr_bh",
    .MakerCodeShown = false, .Header = DormitoryHeader, .Lines = DormitoryLines, .Required = DormitoryRequired,
    .Calc = TFacilityCalc::Dormitory, .FindFields = "H_NO,RQ,JBR,Dong", .FindTitles = "录入单号,录入日期,录入员,栋别",
    .SearchFields = "H_NO,RQ,JBR", .SearchTitles = "录入单号,录入日期,录入员", .GridPrintTitle = "宿 舍 电 水 管 理",
    .LinesFromGoodsList = false};

// The maker code is shown here, matching its Fixed box in the header table; the dormitory keeps it
// Hidden.
const TFacilityDocConsts Factory{
    .ClassName = "TW_ChFDSh_GL", .FindClassName = "TH_ChF_GL_List", .FindCaption = "查找", .Title = "厂房电水录入单",
    .FuncId = 8006, .MasterTable = "H_ChangFang_DSH_GL_Top", .DetailTable = "H_ChangFang_DSH_GL_Main",
    .Prefix = "DD", .KeyField = "H_NO", .NumberLabel = " 厂房电水录入单编号", .NumberCaption = "录入单号",
    .Provider = "DP_ChangFang", .DateField = "RQ", .MakerField = "ZDR", .MakerCodeField = "zdr_bh",
    .MakerCodeShown = true, .Header = FactoryHeader, .Lines = FactoryLines, .Required = FactoryRequired,
    .Calc = TFacilityCalc::Factory, .FindFields = "H_NO,RQ,JBR", .FindTitles = "录入单号,录入日期,录入员",
    .SearchFields = "H_NO,RQ,JBR", .SearchTitles = "录入单号,录入日期,录入员", .GridPrintTitle = "厂 房 电 水 管 理",
    .LinesFromGoodsList = false};

} // namespace FacilityDocs

// The window keeps a reference to these constants, not a copy, so they must outlive it; at
// namespace scope they do.
TW_ChFDSh_GL::TW_ChFDSh_GL(QWidget *parent) : TFacilityDocWindow(FacilityDocs::Factory, parent) {}

TW_SShe_SDian::TW_SShe_SDian(QWidget *parent) : TFacilityDocWindow(FacilityDocs::Dormitory, parent) {}

// The privileged user code edits the deduction columns of an audited document:
// the header and every other column stay as they are, lines are neither added
// nor removed, and the server stores nothing else. Anyone else, and the same
// user on an unaudited document, gets the ordinary edit.
void TW_SShe_SDian::SpeedButton2Click()
{
    // A second click while editing must not restart the edit or replace its action.
    if (m_editing)
        return;
    // An empty setting turns the privilege off; without that test, a user with an empty code would
    // match it.
    const QString privileged = Settings::DeductionEditCode();
    if (!privileged.isEmpty() && m_rights.UserCode == privileged && !DocNo().isEmpty()) {
        // The state box is brought up to date first, because its text decides the branch below.
        ShowDocStatus();
        UpdateAuditMenu();
        if (DBEdit10->text().trimmed() == u"已审核"_s) {
            // A refusal ends the click here and does not fall through to the ordinary edit.
            if (!ShownDocUnchanged())
                return;
            // The action is set before edit mode comes on, and the edit is then narrowed to the
            // deduction columns.
            m_action = FacilityDocs::Edit;
            ToggleEditMode();
            setDeductionEdit(true);
            return;
        }
    }
    // Every other case lands here, including the privileged user with no document shown or one
    // that is not audited.
    TFacilityDocWindow::SpeedButton2Click();
}
