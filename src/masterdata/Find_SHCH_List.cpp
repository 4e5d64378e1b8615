#include "masterdata/Find_SHCH_List.h"

#include "platform/dataset/clientdataset.h"

namespace {

constexpr TPickCondition Conditions[] = {
    {"生产单号", "b.ShChDHao"},  {"生产数量", "b.A_ShL"},          {"录入日期", "a.Top_RQ"},
    {"生产单流水号", "a.Top_NO"}, {"录入员", "a.Top_LuRuYuan"},
};

constexpr TPickColumn Columns[] = {
    {"ShChDHao", "生产单号", 120},    {"A_ShL", "生产数量", 80}, {"Top_RQ", "录入日期", 140},
    {"Top_NO", "生产单流水号", 120}, {"Top_LuRuYuan", "录入员", 90},
};

} // namespace

const TSmallPickConsts TFind_SHCH::PickConsts{
    "TFind_SHCH",
    "生产单查询",
    "查询条件",
    "内容",
    Conditions,
    0,   // 生产单号
    Columns,
    "CD_SHCH_List",
    "DP_SHCH_List",
    // statements of DP_SHCH_List on the server; Top_RQ holds the entry time: the last day counts whole
    "Open",
    "Search",
    "",
    "Dates",
    "刷  新 &R",
    "选 定 &X",
    "系统提示",
    "对不起，没您要的信息，请重新选择，谢谢！",
    "系统提示",
    QMessageBox::NoIcon,
    {"ShChDHao", "A_ShL", "RowVer"},   // the order's change mark: a requisition takes it only while it stands
    TPickExit::ClearResults,
    true,
    false,
    nullptr,
    nullptr,
    nullptr,
};


TFind_SHCH::TFind_SHCH(QWidget *parent) : TSmallPickList(PickConsts, parent)
{
    CD_SHCH_List = qobject_cast<TClientDataSet *>(DataSet());
}
