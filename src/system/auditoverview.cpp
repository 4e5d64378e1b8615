/*
 * Supplies the fixed tab and table lists of the audit overview and turns a pair of days into
 * statement parameters; nothing here touches a database.
 */
#include "auditoverview.h"

#include <QStringList>

namespace AuditOverview {

const QList<TPageDef> &Pages()
{
    // Built at the first call and never changed afterwards, so the returned reference stays valid
    // for the whole run.
    static const QList<TPageDef> pages = {
        {TPage::Unaudited, QStringLiteral("未审核"), QStringLiteral("CD_shenhe_n"), QStringLiteral("DP_shenhe_n")},
        {TPage::Audited, QStringLiteral("已审核"), QStringLiteral("CD_shenhe_y"), QStringLiteral("DP_shenhe_y")},
        {TPage::Void, QStringLiteral("已作废"), QStringLiteral("CD_shenhe_zf"), QStringLiteral("DP_shenhe_zf")},
    };
    return pages;
}

const QList<QPair<QString, QString>> &DocumentTables()
{
    // (line table, header table)
    static const QList<QPair<QString, QString>> tables = {
        {QStringLiteral("wwl_lld_main"), QStringLiteral("wwl_lld_top")},
        {QStringLiteral("wwl_tld_main"), QStringLiteral("wwl_tld_top")},
        {QStringLiteral("wwl_jhd_main"), QStringLiteral("wwl_jhd_top")},
        {QStringLiteral("wwl_thd_main"), QStringLiteral("wwl_thd_top")},
        {QStringLiteral("wwl_xsd_main"), QStringLiteral("wwl_xsd_top")},
        {QStringLiteral("wwl_xsthd_main"), QStringLiteral("wwl_xsthd_top")},
        {QStringLiteral("wwl_jcd_main"), QStringLiteral("wwl_jcd_top")},
        {QStringLiteral("Wwl_hairu_main"), QStringLiteral("wwl_hairu_top")},
        {QStringLiteral("Wwl_jiechu_main"), QStringLiteral("wwl_jiechu_top")},
        {QStringLiteral("Wwl_cfd_main"), QStringLiteral("wwl_cfd_top")},
    };
    return tables;
}

QVariantMap RangeParams(const QDate &from, const QDate &to)
{
    // d2 is meant as an exclusive bound: for 2024-03-01 to 2024-03-31 it becomes 2024-04-01, so a
    // document stamped 2024-03-31 15:00 still sorts below it. An invalid QDate gives an empty
    // string.
    return {{QStringLiteral("d1"), from.toString(QStringLiteral("yyyy-MM-dd"))},
            {QStringLiteral("d2"), to.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))}};
}

} // namespace AuditOverview

