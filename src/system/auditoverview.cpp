#include "auditoverview.h"

#include <QStringList>

namespace AuditOverview {

const QList<TPageDef> &Pages()
{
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

QString PageSql(TPage page)
{
    const QString state = page == TPage::Void ? QStringLiteral("zf") : QStringLiteral("zt");
    QString condition;
    switch (page) {
    case TPage::Audited:
        condition = QStringLiteral("%1.zt='Y'");
        break;
    case TPage::Unaudited:
        condition = QStringLiteral("%1.zt='N' and coalesce(%1.zf,'')<>'Y'");
        break;
    case TPage::Void:
        condition = QStringLiteral("%1.zf='Y'");
        break;
    }
    QStringList members;
    char letter = 'a';
    for (const auto &t : DocumentTables()) {
        const QString l = QString(QChar::fromLatin1(letter)) + '1';
        const QString h = QString(QChar::fromLatin1(letter)) + '2';
        members << QStringLiteral("select %1.jhbh,%1.jhd_name,%2.zdr,%2.jbr,%2.rq,%2.ck,%2.%3,%2.bz from %4 %1,%5 %2"
                                  " where %1.jhbh=%2.jhbh and %6 and %2.rq>=:d1 and %2.rq<:d2")
                       .arg(l, h, state, t.first, t.second, condition.arg(h));
        ++letter;
    }
    return QStringLiteral("select z1.jhbh,z1.jhd_name,z1.zdr,z1.jbr,z1.rq,z1.ck,z1.%1,z1.bz from (")
               .arg(state)
        + members.join(QStringLiteral(" union ")) + QStringLiteral(") z1 order by z1.rq desc");
}

QVariantMap RangeParams(const QDate &from, const QDate &to)
{
    return {{QStringLiteral("d1"), from.toString(QStringLiteral("yyyy-MM-dd"))},
            {QStringLiteral("d2"), to.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))}};
}

} // namespace AuditOverview

