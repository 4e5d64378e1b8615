#include "masterdata/Find_SHCH_List.h"

#include "platform/dataset/clientdataset.h"

namespace {

#define SHCH_SELECT                                                                                      \
    "select a.Top_RQ,a.Top_NO,a.Top_LuRuYuan,b.ShChDHao,b.A_ShL from M_ShChZhiZao_Top a,M_ShChZhiZao_Main b " \
    "where a.Top_NO=b.Top_NO"
#define SHCH_OPEN " and a.Y_ZF<>'Y' and a.Y_ZT<>'N' and a.B_ZT<>'Y'"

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
    SHCH_SELECT SHCH_OPEN,
    SHCH_SELECT SHCH_OPEN " and ",
    "",
    // Top_RQ holds the entry time: the last day counts whole.
    SHCH_SELECT " and a.Top_RQ>=:dateFrom and a.Top_RQ<:dateTo" SHCH_OPEN,
    "刷  新 &R",
    "选 定 &X",
    "系统提示",
    "对不起，没您要的信息，请重新选择，谢谢！",
    "系统提示",
    QMessageBox::NoIcon,
    {"ShChDHao", "A_ShL", nullptr},
    TPickExit::ClearResults,
    true,
    false,
    nullptr,
    nullptr,
    nullptr,
};

#undef SHCH_SELECT
#undef SHCH_OPEN

TFind_SHCH::TFind_SHCH(QWidget *parent) : TSmallPickList(PickConsts, parent)
{
    CD_SHCH_List = qobject_cast<TClientDataSet *>(DataSet());
}
