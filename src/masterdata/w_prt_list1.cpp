/*
 * Supplies the constant descriptor for the stocktake pick list, which reads through a query of the
 * data module instead of a server provider.
 */
#include "masterdata/w_prt_list1.h"

#include "platform/dataset/adoquery.h"

namespace {

constexpr TPickCondition Conditions[] = {
    {"盘点单号", "PDDH"}, {"日期", "RQ"}, {"盘点人", "PDR"}, {"制单人", "ZDR"},
};

constexpr TPickColumn Columns[] = {
    {"PDDH", "盘点单号", 120}, {"RQ", "日期", 100}, {"PDR", "盘点人", 90}, {"ZDR", "制单人", 90},
};

} // namespace

// Searching PDDH for 12 runs the searchHead text plus "PDDH like :pattern" with the pattern %12%,
// so searchHead must keep its trailing space.
const TSmallPickConsts Tw_prtlist1::PickConsts{
    "Tw_prtlist1",
    "货品列表",
    "查询条件",
    "内容",
    Conditions,
    0,   // 盘点单号
    Columns,
    "QPanDianDanHao",
    nullptr,
    "select * from wwl_pdzy_top where zt='Y' order by PDDH desc",
    // A search lists every stocktake, audited or not.
    "select * from wwl_pdzy_top where ",
    "",
    nullptr,
    "刷  新 &R",
    "选 定 &X",
    "系统提示",
    "请选择 盘点单号",
    "提示",
    QMessageBox::Information,
    {"PDDH", nullptr, nullptr},
    TPickExit::Close,
    true,
    false,
    nullptr,
    nullptr,
    nullptr,
};

Tw_prtlist1::Tw_prtlist1(QWidget *parent) : TSmallPickList(PickConsts, parent)
{
    // Null if the dataset is not a TADOQuery.
    QPanDianDanHao = qobject_cast<TADOQuery *>(DataSet());
}
