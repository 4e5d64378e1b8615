#pragma once
// The columns of the goods list as the windows caption them. Header-only: the
// application server names a goods field the way the windows do (its batch
// update's statements), and the goods list shows them in this order.

namespace Goods {

struct TColumn {
    const char *field;
    const char *caption;
    bool number = false;        // holds a number (an empty box stores NULL)
    bool notNegative = false;   // a price, a stock limit or the opening stock: never below 0
};

inline constexpr TColumn ListColumnTable[] = {
    {"bm", "货品编码"},          {"bm2", "特性代码"},        {"mcxh", "货品名称"},          {"gg", "货品规格"},
    {"tidai", "替代品"},         {"dw", "单位"},             {"startnu", "期初数量", true, true},
    {"inprice", "单价1", true, true},     {"outprice", "单价2", true, true},   {"price", "单价3", true, true},
    {"depotup", "存量上限", true, true},  {"depotdown", "存量下限", true, true},
    {"leibie", "货品类别"},      {"user_name_bh", "创建人"}, {"dtime", "创建时间"},         {"bz", "货品备注"},
    {"EditTime", "修改时间"},
};

} // namespace Goods
