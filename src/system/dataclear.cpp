/*
 * Turns the check boxes of the data clear into delete statements and runs those of the chosen
 * boxes. One fixed table, built once, ties each caption to its tables, and a box is known to
 * callers by its position there, so ClearKindIndex and ClearData count in the same list. ClearData
 * takes the SQL of each chosen kind from ClearStatements and runs it all inside one transaction.
 */
#include "dataclear.h"

#include "platform/dataset/adoconnection.h"

namespace {
TClearKind kind(const char *caption, bool visible, QStringList tables, bool keepSupervisor = false)
{
    return TClearKind{QString::fromUtf8(caption), visible, std::move(tables), keepSupervisor};
}
} // namespace

const QList<TClearKind> &ClearKinds()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid. A new entry placed between others shifts the positions after it and the order of the
    // deletes.
    static const QList<TClearKind> kinds = {
        kind("供应商\\客户信息", true, {"wwl_gys_main"}),
        kind("部门信息", true, {"wwl_bm"}),
        kind("货款付款条件维护", true, {"wahuokuanfk"}),
        kind("运送方式数据维护", true, {"wasonghuo"}),
        kind("币别与汇率资料", true, {"wabibiehehuilv"}),
        kind("税别数据维护", true, {"waShuiBie"}),
        kind("员工资料", true, {"wwl_yuangong"}),
        kind("公司信息", true, {}),
        kind("货品类别", true, {"wwl_leibie"}),
        kind("货品单位", true, {"wwl_dw"}),
        kind("货品资料", true, {"wwl_main"}),
        kind("操作用户", true, {"wwl_user", "wwl_user1"}, true),
        kind("系统日记", true, {"wwl_xtrj_log"}),
        kind("采购收货单", true, {"wwl_jhd_top", "wwl_jhd_main"}),
        kind("采购退货单", true, {"wwl_thd_top", "wwl_thd_main"}),
        kind("采购计划单", true, {"wwl_xsd_top", "wwl_xsd_main"}),
        kind("采购询价单", true, {"wwl_xsthd_top", "wwl_xsthd_main"}),
        kind("采购付款单", true, {"wwl_tld_top", "wwl_tld_main"}),
        kind("次品(废品)单", true, {"wwl_cfd_top", "wwl_cfd_main"}),
        kind("借出登记", true, {"wwl_jiechu_top", "wwl_jiechu_main"}),
        kind("还入登记", true, {"wwl_hairu_top", "wwl_hairu_main"}),
        kind("采购订货单", true, {"wwl_lld_top", "wwl_lld_main"}),
        kind("其他付款单", false, {"wwl_jcd_top", "wwl_jcd_main"}),
        kind("现金银行资料", true, {"WwlZhangHao"}),
        // Boxes of the group that delete nothing.
        kind("仓库信息", false, {}),
        kind("采购付款单", false, {}),
        kind("请购单", false, {}),
        kind("采购单", false, {}),
        kind("生产制造单", false, {}),
        kind("周生产计划单", false, {}),
        kind("总机转外线到分机", false, {}),
        kind("后勤货品资料", false, {}),
        kind("后勤单据录入", false, {}),
        kind("宿舍电水管理", false, {}),
        kind("厂房电水管理", false, {}),
        kind("来访登记表管理", false, {}),
        kind("车辆放行单录入", false, {}),
        kind("车辆进出登记管理", false, {}),
        kind("样板通知单", false, {}),
        kind("工程出板登记", false, {}),
        kind("厂车进出管理", false, {}),
    };
    return kinds;
}

QStringList ClearStatements(const TClearKind &kind)
{
    QStringList out;
    for (const QString &table : kind.tables) {
        QString sql = QStringLiteral("delete from ") + table;
        // Each table of such a kind needs a column bm. A row whose bm is NULL stays too, because
        // the comparison is then not true.
        if (kind.keepSupervisor)
            sql += QStringLiteral(" where bm<>:supervisor");
        out << sql;
    }
    return out;
}

// The match is exact. "采购付款单" stands in the table twice, at 17 with tables and at 25 without: the
// answer is 17.
int ClearKindIndex(const QString &caption)
{
    const QList<TClearKind> &kinds = ClearKinds();
    for (int i = 0; i < kinds.size(); ++i)
        if (kinds[i].caption == caption)
            return i;
    return -1;
}

void ClearData(TADOConnection &conn, const QList<int> &chosen, const QString &supervisorCode)
{
    const QList<TClearKind> &kinds = ClearKinds();
    TTransaction trans(conn);
    // Walking the table instead of the choice fixes the order of the deletes, runs a position
    // given twice only once and passes over one outside the table.
    for (int i = 0; i < kinds.size(); ++i) {
        const TClearKind &kind = kinds[i];
        if (!chosen.contains(i))
            continue;
        for (const QString &sql : ClearStatements(kind)) {
            // The code is bound only where ClearStatements wrote :supervisor into the statement.
            if (kind.keepSupervisor)
                conn.Execute(sql, {{QStringLiteral("supervisor"), supervisorCode}});
            else
                conn.Execute(sql);
        }
    }
    trans.Commit();
}
