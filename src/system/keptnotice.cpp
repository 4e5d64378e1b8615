/*
 * Collects the kept values logged since the last telling and turns them into one message for the
 * supervisor. The log itself is the memory: a telling is a row marked with kTold in jhbh, and its
 * id is the boundary from which the next call reads on. Reading and marking share one transaction,
 * and the words are returned only after the mark is committed.
 */
#include "keptnotice.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/schemachecks.h"

#include <QDateTime>
#include <QStringList>

namespace KeptNotice {

namespace {
// The log line of a telling: its jhbh (the lines of kept values hold the
// table and the row there, "wwl_main:HP0001").
const QString kTold = QStringLiteral("已告知");
// How many kept values the words name one by one.
constexpr int kNamed = 10;
} // namespace

QString TakeForSupervisor(TADOConnection &conn, const QString &userCode, const QString &userName)
{
    const QVariantMap params{{QStringLiteral("w"), SchemaChecks::LogWindow}, {QStringLiteral("told"), kTold}};
    TTransaction trans(conn);
    // With no telling in the log yet, COALESCE gives 0 and every kept value counts as new.
    const qint64 last = conn.Scalar(QStringLiteral("SELECT COALESCE(max(id), 0) FROM wwl_xtrj_log "
                                                   "WHERE caidan = :w AND jhbh = :told"),
                                    params)
                            .toLongLong();
    QVariantMap since = params;
    since.insert(QStringLiteral("last"), last);
    QStringList named;
    int count = 0;
    {
        // Lines with an empty or NULL jhbh name no row to mend, so they are neither counted nor
        // shown.
        TSqlRows q = conn.Query(QStringLiteral("SELECT jhbh, jl FROM wwl_xtrj_log WHERE caidan = :w AND id > :last "
                                               "AND COALESCE(jhbh, '') NOT IN ('', :told) ORDER BY id"),
                                since);
        while (q.next()) {
            // All rows are counted but only the first ten named: 25 kept values give ten lines and
            // a closing line for the other 15. The ASCII colon in jhbh becomes a space, "wwl_main
            // HP0001", so that the full-width one alone parts the place from the text.
            if (++count <= kNamed)
                named << QStringLiteral("%1：%2").arg(q.value(0).toString().replace(QLatin1Char(':'), QLatin1Char(' ')),
                                                     q.value(1).toString());
        }
    }
    // Leaves without a commit and without a telling line, as nothing has been written.
    if (count == 0)
        return {};
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    conn.Execute(QStringLiteral("INSERT INTO wwl_xtrj_log (user_bh, user_name, caidan, in_date, out_date, jl, jhbh) "
                                "VALUES (:u, :n, :w, :t, :t, :jl, :told)"),
                 {{QStringLiteral("u"), userCode},
                  {QStringLiteral("n"), userName},
                  {QStringLiteral("w"), SchemaChecks::LogWindow},
                  {QStringLiteral("t"), now},
                  {QStringLiteral("jl"), QStringLiteral("已告知系统管理员：保留了 %1 个值").arg(count)},
                  {QStringLiteral("told"), kTold}});
    trans.Commit();
    QString text = QStringLiteral("数据库更新（或恢复）时，有 %1 个值不是有效的数字或日期，已原样保留。\n"
                                  "它们在窗口中标为红色（提示说明原因），请打开相应的单据或资料改正：\n\n")
                       .arg(count)
        + named.join(QLatin1Char('\n'));
    if (count > kNamed)
        text += QStringLiteral("\n……另有 %1 个").arg(count - kNamed);
    text += QStringLiteral("\n\n完整的清单在 系统日志 的“数据检查”中，命令 ZuvoMD --check 也会逐一列出。");
    return text;
}

} // namespace KeptNotice
