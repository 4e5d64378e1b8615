/*
 * Fills one constant table with the search fields, grid columns, texts and hand-back fields of a
 * pick list. The constructor gives that table to the shared base class and then keeps a typed
 * pointer to the base's dataset.
 */
#include "masterdata/B_ChePai_List.h"

#include "platform/dataset/clientdataset.h"

namespace {

constexpr TPickCondition Conditions[] = {
    {"进入日期", "rqtime"}, {"车牌号码", "B_ChePaiHao"}, {"驾驶员", "F_YG"}, {"车辆所属单位", "B_Comp"},
};

// The field comes first and the caption second here, the reverse of the order in Conditions.
constexpr TPickColumn Columns[] = {
    {"rqtime", "进入日期", 140}, {"B_ChePaiHao", "车牌号码", 100}, {"F_YG", "驾驶员", 90},
    {"B_Comp", "车辆所属单位", 160},
};

} // namespace

const TSmallPickConsts TB_CP_List::PickConsts{
    "TB_CP_List",
    "查找",
    "查询条件",
    "内容",
    Conditions,
    1,   // 车牌号码
    Columns,
    "CD_ChePai_List",
    "DP_ChePai_List",
    // statements of DP_ChePai_List on the server
    "Open",
    "Search",
    "",
    nullptr,
    "刷  新 &R",
    "选 定 &X",
    "系统提示",
    "请选择 车牌号码",
    "提示",
    QMessageBox::Information,
    {"B_ChePaiHao", "B_Comp", "BB_NO"},
    TPickExit::Close,
    false,
    true,
    nullptr,
    nullptr,
    nullptr,
    "厂内没有未放行的车辆。车辆进厂时先在 其它管理 → 来访登记管理 → 车辆进出登记管理 中登记，"
    "放行单才能选到它。",
};

TB_CP_List::TB_CP_List(QWidget *parent) : TSmallPickList(PickConsts, parent)
{
    // The cast gives null if the base's dataset is not a TClientDataSet.
    CD_ChePai_List = qobject_cast<TClientDataSet *>(DataSet());
}
