/*
 * Turns a database column name into the Chinese caption the clerk sees. A constant table of UTF-8
 * pairs is loaded into a hash under lower-cased keys by the first call and is not changed after
 * that. Each lookup then asks the hash for "table.column" first and for the bare column second, so
 * a table's own wording overrides the general one.
 */
#include "platform/dataset/fieldcaptions.h"

#include <QHash>

namespace FieldCaptions {

namespace {
// Both pointers refer to string literals, which lets the table be constexpr; nothing here is owned
// or freed.
struct TEntry {
    const char *name;   // "table.column" or "column"
    const char *caption;
};

// As the windows label them: the goods dialogs, the basic-data lists, the
// document windows' headers and lines, the weekly plan's grid.
constexpr TEntry kCaptions[] = {
    // Goods (货品资料, 工程货品).
    {"wwl_main.Hdw", "换算率"}, {"wwl_main.startnu", "期初数量"}, {"wwl_main.InPrice", "单价1"},
    {"wwl_main.OutPrice", "单价2"}, {"wwl_main.Price", "单价3"}, {"wwl_main.DepotUp", "存量上限"},
    {"wwl_main.DepotDown", "存量下限"}, {"wwl_main.dtime", "创建时间"}, {"wwl_main.EditTime", "修改时间"},
    {"wwl_main.HPShenHeTime", "审核时间"}, {"wwl_main.syjc", "上月结存"}, {"wwl_main.qmjc", "期末结存"},
    // Partners and the basic-data lists.
    {"wwl_gys_main.datet", "创建时间"}, {"wahuokuanfk.fktshu", "付款天数"}, {"wabibiehehuilv.bbrq", "调整日期"},
    {"wabibiehehuilv.bbys", "预设汇率"}, {"wabibiehehuilv.bbru", "买入汇率"}, {"wabibiehehuilv.bbchu", "卖出汇率"},
    {"waShuiBie.sblv", "税率(%)"},
    // The weekly plan's lines and header.
    {"M_ZhShChJH_Main.M_SHL", "生产数量"}, {"M_ZhShChJH_Main.M_JiaoH", "回复交货期"},
    {"M_ZhShChJH_Main.M_RQ1", "生产日期1"}, {"M_ZhShChJH_Main.M_RQ2", "生产日期2"},
    {"M_ZhShChJH_Main.M_RQ3", "生产日期3"}, {"M_ZhShChJH_Main.M_RQ4", "生产日期4"},
    {"M_ZhShChJH_Main.M_RQ5", "生产日期5"}, {"M_ZhShChJH_Main.M_RQ6", "生产日期6"},
    {"M_ZhShChJH_Main.M_RQ7", "生产日期7"}, {"M_ZhShChJH_TOP.Top_RQ1", "周(日期)"},
    {"M_ZhShChJH_TOP.X_RQ1", "最后修改时间"}, {"M_ShChZhiZao_top.X_RQ1", "最后修改时间"},
    // The manufacturing order.
    {"M_ShChZhiZao_Main.A_RQ1", "交货日期"}, {"M_ShChZhiZao_Main.A_RQ2", "落单日期"},
    {"M_ShChZhiZao_top.Top_RQ", "录入日期"}, {"M_ZhShChJH_TOP.Top_RQ", "录入日期"},
    // The three-tier purchase documents.
    {"P_CGD_Top.ygid", "采购员"}, {"P_CGD_Top.bm_bh", "采购部门"}, {"P_CGD_Top.SYBMID", "使用部门"},
    {"P_CGD_Top.bbid", "币别"}, {"P_CGD_Top.sbid", "税别"}, {"P_CGD_Top.fkid", "付款方式"}, {"P_CGD_Top.shid", "交货方式"},
    {"P_CGD_Top.Djin_Shl", "预交订金"}, {"P_CGD_Top.Hj_Je", "未税金额合计"}, {"P_CGD_Top.Hj_HSJe", "含税金额合计"},
    {"P_CGD_Top.C_Ri", "采购日期"}, {"P_QGD_TOP.Q_Ri", "请购日期"}, {"Yao_Ri", "要求交货日"},
    // Any document.
    {"jhbh", "单号"}, {"rq", "日期"}, {"shl", "数量"}, {"jj", "单价"}, {"jj2", "单价2"}, {"jj3", "单价3"},
    {"je", "金额"}, {"je2", "金额2"}, {"je3", "金额3"}, {"zk", "折扣(%)"}, {"sblv", "税率(%)"},
    {"JianDanRQ", "建单日期"}, {"DinJin", "定金"}, {"bbru", "汇率"}, {"startnu", "期初数量"},
    {"Top_RQ", "日期"}, {"Mdate", "日期"}, {"JSDate", "截止日期"}, {"RQ", "日期"},
    // Texts, as the windows caption them.
    {"bz", "备注"}, {"P_CGD_Top.bz", "单据备注"}, {"P_QGD_TOP.bz", "单据备注"}, {"MBZ", "单据备注"}, {"DBZ", "备注"}, {"yqdh", "原始单号"}, {"HKPONO", "其它单号"}, {"mcxh", "货品名称"},
    {"gg", "货品规格"}, {"dw", "单位"}, {"bm", "货品编号"}, {"wwl_main.bz", "备注"},
};
} // namespace

QString Of(const QString &table, const QString &column)
{
    static const QHash<QString, QString> captions = [] {
        QHash<QString, QString> out;
        // Lower-casing makes "rq" and "RQ" one key, and a later insert replaces an earlier one.
        // Two entries that differ only in letter case therefore need the same caption, or their
        // order in the table decides.
        for (const TEntry &e : kCaptions)
            out.insert(QString::fromUtf8(e.name).toLower(), QString::fromUtf8(e.caption));
        return out;
    }();
    const QString c = column.toLower();
    // For P_CGD_Top and bz the key is "p_cgd_top.bz", which gives 单据备注; a table without an entry
    // of its own for bz falls through to 备注.
    const auto it = captions.constFind(table.toLower() + QLatin1Char('.') + c);
    if (it != captions.constEnd())
        return *it;
    // An empty table name also ends here, since ".jj" matches no key. A column listed only with
    // its table, such as Hdw, gives an empty text for other tables.
    return captions.value(c);
}

} // namespace FieldCaptions
