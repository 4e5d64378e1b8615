/*
 * Builds the query of the log viewer, deletes chosen log rows and picks the colour of a row by its
 * action. ListSql and ListParams belong together: the placeholders of the one are filled by the
 * other.
 */
#include "operationlog.h"

#include "platform/dataset/adoconnection.h"

namespace OperationLog {

QString ListSql(bool hideSupervisor)
{
    QString sql = QStringLiteral("select * from wwl_xtrj_log where in_date>=:d1 and out_date<:d2");
    if (hideSupervisor)
        sql += QStringLiteral(" and user_bh<>:supervisor");
    return sql + QStringLiteral(" order by id desc");
}

// A supervisorCode must be given exactly when ListSql was asked to hide. For a last day of
// 2024-01-31 :d2 is "2024-02-01", which as text sorts after every time on the 31st.
QVariantMap ListParams(const QDate &from, const QDate &to, const QString &supervisorCode)
{
    QVariantMap p{{QStringLiteral("d1"), from.toString(QStringLiteral("yyyy-MM-dd"))},
                  {QStringLiteral("d2"), to.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))}};
    if (!supervisorCode.isEmpty())
        p.insert(QStringLiteral("supervisor"), supervisorCode);
    return p;
}

int ClearRows(TADOConnection &conn, const QList<qint64> &ids)
{
    TTransaction trans(conn);
    int n = 0;
    // Bound in groups, so that no statement grows past the engine's limits.
    constexpr int kGroup = 200;
    // 450 ids run as groups of 200, 200 and 50, with the names starting again at i0 in each; an
    // empty list runs no statement and answers 0.
    for (int start = 0; start < ids.size(); start += kGroup) {
        QStringList marks;
        QVariantMap p;
        for (int i = start; i < std::min<int>(ids.size(), start + kGroup); ++i) {
            const QString name = QStringLiteral("i%1").arg(i - start);
            marks << ':' + name;
            p.insert(name, ids[i]);
        }
        n += conn.Execute(QStringLiteral("delete from wwl_xtrj_log where id in (%1)").arg(marks.join(',')), p);
    }
    trans.Commit();
    return n;
}

TRowMark RowMark(const QString &action)
{
    const QString a = action.trimmed();
    if (a == QStringLiteral("作废") || a == QStringLiteral("删除") || a == QStringLiteral("删除货品"))
        return TRowMark::Red;
    if (a == QStringLiteral("反审核") || a == QStringLiteral("修改"))
        return TRowMark::Fuchsia;
    return TRowMark::None;
}

} // namespace OperationLog
