/*
 * Supplies the constant descriptor that turns the shared pick window into the substitute goods
 * list; searching, the grid and handing back the chosen bm all run in TSmallPickList.
 */
#include "masterdata/w_main_tidaipin.h"

#include "platform/dataset/clientdataset.h"

namespace {


// The descriptor's preselected value 3 counts from zero into this array and so means 货品规格; an
// entry inserted before it would shift the opening condition.
constexpr TPickCondition Conditions[] = {
    {"货品编码", "bm"},   {"特性代码", "bm2"}, {"货品名称", "mcxh"}, {"货品规格", "gg"},
    {"期初库存量", nullptr}, {"类别", nullptr}, {"单位", "dw"},     {"仓库", nullptr},
    {"中分类", "leibie"}, {"备注", "bz"},
};

constexpr TPickColumn Columns[] = {
    {"bm", "货品编码", 100},   {"bm2", "特性代码", 80}, {"mcxh", "货品名称", 140},
    {"gg", "货品规格", 140},   {"dw", "单位", 50},      {"lb", "ABC类", 50},
    {"leibie", "中分类", 90},  {"user_name_bh", "创建人代码", 80}, {"bz", "备 注", 120},
};

} // namespace

const TSmallPickConsts Tw_main_tdp::PickConsts{
    "Tw_main_tdp",
    "替代品查询",
    "选择条件",
    "输入查询内容",
    Conditions,
    3,   // 货品规格
    Columns,
    "CD_wlmain2",
    "DPWLEngGL",
    // statements of DPWLEngGL on the server
    "SubstituteOpen",
    "SubstituteSearch",
    "",
    nullptr,
    "刷 新 &R",
    "选  择 &X",
    "提示",
    "请选择 货品编号",
    "提示",
    QMessageBox::Information,
    {"bm", nullptr, nullptr},
    TPickExit::Select,
    false,
    false,
    "bm",
    "bm",
    "mcxh",
};


Tw_main_tdp::Tw_main_tdp(QWidget *parent) : TSmallPickList(PickConsts, parent)
{
    // The cast leaves the pointer null if the base window's dataset is of another class.
    CD_wlmain2 = qobject_cast<TClientDataSet *>(DataSet());
}
