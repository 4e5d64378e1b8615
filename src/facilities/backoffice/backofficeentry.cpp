/*
 * Sets up the back-office entry as a set of constant tables plus a thin window class over the
 * shared facility document window. The tables describe the header fields, the line columns and the
 * fields that must be filled, and the descriptor ties them to the database tables, the provider
 * and the find dialog. The window adds the link with the goods list: it registers itself as the
 * pick target when shown, the list appends lines to that target, and an accepted close or the
 * destructor withdraws it.
 */
#include "facilities/backoffice/backofficeentry.h"

#include "core/datamodule.h"
#include "core/tablehelpers.h"
#include "facilities/backoffice/backofficegoods.h"
#include "platform/dataset/clientdataset.h"
#include "platform/shell/shell.h"

#include <QCloseEvent>

using namespace Qt::StringLiterals;

namespace {

using H = THeaderKind;
using C = TLineKind;

// gy_name, gy_bh and Tel are named together in the supplier's pick; gy_bh is kept as a hidden
// field because openPrintData reads the supplier's code from it.
constexpr THeaderField EntryHeader[] = {
    {"jhbh", "录入单编号", H::Fixed},
    {"rq", "单据日期", H::Moment, "@now"},
    {"ck", "进入仓库", H::Fixed, "后勤货仓"},
    {"@state", "状态", H::Fixed},
    {"gy_name", "供应厂商", H::Pick, "", "GetGYSName", "gy_name,gy_bh,Tel", 1, "BitBtn1"},
    {"Tel", "电话", H::Text},
    {"jbr", "采购人", H::TypedPick, "@user", "GetJbrUserName", "jbr", 1, "BitBtn2"},
    {"QGBM", "请购部门", H::Fixed, "后勤部"},
    {"zdr", "制单人", H::Fixed, "@user"},
    {"J_rq", "建立日期", H::Fixed, "@now"},
    {"bz", "单据备注", H::Text, "", "", "", 2},
    {"gy_bh", "", H::Hidden},
    {"user_name_bh", "", H::Hidden, "@usercode"},
    {"yqdh", "原始单号", H::Hidden},
};

// TH_HPZL::SpeedButton2Click fills bm, mcxh, gg, dw, shl, jj and jhd_name by these names, so a
// column renamed here must be renamed there too.
constexpr TLineColumn EntryLines[] = {
    {"bm", "货品编码", C::Text, 80, false, "", false, true},
    {"mcxh", "货品名称", C::Text, 130, false, "", false, true},
    {"gg", "货品规格", C::Text, 110, false, "", false, true},
    {"dw", "单位", C::Text, 45, false, "", false, true},
    {"shl", "数 量", C::Number, 70, true, "", false, false, "qty"},
    {"jj", "单 价", C::Number, 70, false, "", false, false, "price"},
    {"jejs", "合计金额", C::Calc, 90, true, "", false, false, "amount"},
    {"YongTu", "电话", C::Text, 100},
    {"bz", "备 注", C::Text, 140},
    {"jhd_name", "业务种类", C::Hidden},
};

// user_name_bh is hidden from the user, so its message speaks of the maker, as zdr's does.
constexpr TRequiredField EntryRequired[] = {
    {"jbr", "采购人不能为空"},
    {"QGBM", "请购部门不能为空"},
    {"zdr", "制单人不能为空"},
    {"user_name_bh", "制单人不能为空"},
};

TH_dj_lr::TListRunner &listRunner()
{
    static TH_dj_lr::TListRunner runner;
    return runner;
}

} // namespace

namespace FacilityDocs {

// Designated initialisers must keep the order in which TFacilityDocConsts declares its members.
// Field and title lists correspond by position: six each for the find grid, seven each for the
// search.
const TFacilityDocConsts BackOfficeEntry{
    .ClassName = "TH_dj_lr", .FindClassName = "TH_F_lr", .FindCaption = "查找 前 300 条", .Title = "后勤单据录入",
    .FuncId = 8002, .MasterTable = "H_hqlu_top", .DetailTable = "H_hqlu_main", .Prefix = "HL", .KeyField = "jhbh",
    .NumberLabel = " 后勤单据编号", .NumberCaption = "录入单编号", .Provider = "DP_hqlu", .DateField = "rq",
    .MakerField = "zdr", .MakerCodeField = "user_name_bh", .MakerCodeShown = false, .Header = EntryHeader,
    .Lines = EntryLines, .Required = EntryRequired, .Calc = TFacilityCalc::Entry,
    .FindFields = "jhbh,rq,QGBM,gy_name,jbr,ck", .FindTitles = "录入单编号,录入日期,请购部门,供应厂商,采购人,仓库",
    .SearchFields = "jhbh,rq,QGBM,gy_name,jbr,yqdh,ck",
    .SearchTitles = "录入单编号,录入日期,请购部门,供应厂商,采购人,原始单号,仓库", .GridPrintTitle = "后 勤 单 据 录 入",
    .LinesFromGoodsList = true};

} // namespace FacilityDocs

TH_dj_lr::TH_dj_lr(QWidget *parent) : TFacilityDocWindow(FacilityDocs::BackOfficeEntry, parent) {}

// Another entry may have registered since, so the target is cleared only when it is still this
// window.
TH_dj_lr::~TH_dj_lr()
{
    if (BackOfficeGoods::PickTarget() == this)
        BackOfficeGoods::SetPickTarget(nullptr);
}

void TH_dj_lr::SetListRunner(TListRunner runner)
{
    listRunner() = std::move(runner);
}

void TH_dj_lr::showEvent(QShowEvent *event)
{
    // While the entry is open the goods list appends to it.
    BackOfficeGoods::SetPickTarget(this);
    TFacilityDocWindow::showEvent(event);
}

// The base class decides first: an entry whose close was refused stays open and must remain the
// target.
void TH_dj_lr::closeEvent(QCloseEvent *event)
{
    TFacilityDocWindow::closeEvent(event);
    if (event->isAccepted() && BackOfficeGoods::PickTarget() == this)
        BackOfficeGoods::SetPickTarget(nullptr);
}

void TH_dj_lr::SpeedButton13Click()
{
    if (!m_editing || m_deductionEdit)
        return;
    // Must come before the list runs: its FormShow reads the target to choose its statement, and
    // another entry may hold it by now.
    BackOfficeGoods::SetPickTarget(this);
    TH_HPZL list(this);
    if (listRunner())
        listRunner()(&list);
    else
        list.exec();
}

bool TH_dj_lr::openPrintData()
{
    // the supplier's row, from the list it was picked from
    return OpenPrintRows(HeaderText(u"gy_bh"_s).trimmed(), u"bm"_s, u"wwl_gys_main"_s, false);
}

QList<QAbstractItemModel *> TH_dj_lr::printDataSets() const
{
    return {CDT, CDM, fm_data->QueryPrintOther, fm_data->QueryPrintComp};
}

QStringList TH_dj_lr::printAliases() const
{
    return {u"TOP"_s, u"Main"_s, u"OtherDanJuName"_s, u"OtherDanJuNameComp"_s};
}
