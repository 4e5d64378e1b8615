#include "consolecheck.h"

#include "serverconfig.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"

#include <QAtomicInt>
#include <QStringList>

namespace {
// The roles whose members may signal other sessions or reach the server's programs and files.
const char *const kRoles[] = {"pg_signal_backend", "pg_execute_server_program", "pg_write_server_files"};
// The tables only the server writes.
const char *const kTables[] = {"wwl_user", "wwl_user1", "wwl_login_token"};
const char *const kWrites[] = {"INSERT", "UPDATE", "DELETE", "TRUNCATE"};

QStringList failedChecks(TADOConnection &conn, const QString &account, const QString &own)
{
    QStringList failed;
    const QVariantMap who{{QStringLiteral("r"), account}};
    const TResultSet role = TADOQuery::Fetch(
        conn, QStringLiteral("SELECT CASE WHEN rolsuper THEN 'Y' ELSE 'N' END, CASE WHEN rolcreaterole THEN 'Y' ELSE 'N' END "
                             "FROM pg_roles WHERE rolname = CAST(:r AS name)"),
        who);
    if (role.rows.isEmpty())
        return {QStringLiteral("数据库中没有这个账户")};
    if (role.rows.first().value(0).toString() == QLatin1String("Y"))
        failed << QStringLiteral("是超级用户（rolsuper）");
    if (role.rows.first().value(1).toString() == QLatin1String("Y"))
        failed << QStringLiteral("可以建立角色（rolcreaterole）");
    QStringList roles{own};
    for (const char *r : kRoles)
        roles << QLatin1String(r);
    for (const QString &r : roles) {
        const QVariant member = conn.Scalar(
            QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM pg_roles WHERE rolname = CAST(:g AS name)) "
                           "AND pg_has_role(CAST(:r AS name), CAST(:g AS name), 'MEMBER') THEN 'Y' ELSE 'N' END"),
            {{QStringLiteral("r"), account}, {QStringLiteral("g"), r}});
        if (member.toString() == QLatin1String("Y"))
            failed << QStringLiteral("是 %1 的成员（pg_has_role … MEMBER）").arg(r);
    }
    for (const char *t : kTables) {
        QStringList may;
        for (const char *w : kWrites) {
            const QVariant granted = conn.Scalar(
                QStringLiteral("SELECT CASE WHEN to_regclass(CAST(:t AS text)) IS NOT NULL "
                               "AND has_table_privilege(CAST(:r AS name), CAST(:t AS text), CAST(:w AS text)) "
                               "THEN 'Y' ELSE 'N' END"),
                {{QStringLiteral("r"), account}, {QStringLiteral("t"), QLatin1String(t)}, {QStringLiteral("w"), QLatin1String(w)}});
            if (granted.toString() == QLatin1String("Y"))
                may << QLatin1String(w);
        }
        if (!may.isEmpty())
            failed << QStringLiteral("可以 %1 表 %2").arg(may.join(QLatin1Char('/')), QLatin1String(t));
    }
    const TResultSet functions = TADOQuery::Fetch(
        conn,
        QStringLiteral("SELECT CAST(CAST(p.oid AS regprocedure) AS text) FROM pg_proc p "
                       "WHERE ((left(p.proname, 3) = 'pg_' AND p.proname LIKE '%advisory%') "
                       "OR p.proname IN ('pg_terminate_backend', 'pg_cancel_backend', 'query_to_xml', 'query_to_xmlschema', "
                       "'query_to_xml_and_xmlschema', 'cursor_to_xml', 'ts_stat', 'ts_rewrite')) "
                       "AND has_function_privilege(CAST(:r AS name), p.oid, 'EXECUTE') ORDER BY 1"),
        who);
    QStringList runs;
    for (const TRow &r : functions.rows)
        runs << r.value(0).toString();
    if (!runs.isEmpty())
        failed << QStringLiteral("可以执行 %1").arg(runs.join(QStringLiteral("、")));
    return failed;
}
} // namespace

QString ConsoleAccountCheck(const TServerConfig &config, const QString &database)
{
    if (config.consoleUser.isEmpty() || !Dialect::IsPostgres(database))
        return {};
    static QAtomicInt n;
    TADOConnection conn(QStringLiteral("AppServerConsoleCheck-%1").arg(n.fetchAndAddRelaxed(1)), database);
    config.LimitWaits(conn);
    QStringList failed;
    QString own;
    try {
        own = Dialect::ParsePg(database).user;
        failed = failedChecks(conn, config.consoleUser, own);
    } catch (const TDbError &) {
        conn.Close();
        return {};   // not reachable now: the sessions say so
    }
    conn.Close();
    if (failed.isEmpty())
        return {};
    return QStringLiteral("ServerConfig.ini 的 [Database] 节中控制台的数据库账户 ConsoleUser=%1 不合要求：%2。"
                          "控制台的语句以这个账户运行，它只应能读写业务数据（见 README 中建立这个账户的命令）；"
                          "请改正这个账户的权限，或删去 ConsoleUser。")
        .arg(config.consoleUser, failed.join(QStringLiteral("；")));
}
