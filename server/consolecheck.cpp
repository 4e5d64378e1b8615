/*
 * Asks PostgreSQL in a single query what the console's database account may do, and turns the
 * answer into a refusal text. CheckConsoleAccount runs checkQuery through failedChecks and sorts
 * the result into passed, refused or not asked. The login half works apart from that:
 * ConsoleLocation builds the account's own address, and ConsoleLoginRefusal opens and closes a
 * connection there to prove the password. With no console account, or a database other than
 * PostgreSQL, there is nothing to check and each entry point lets the caller go on.
 */
#include "consolecheck.h"

#include "serverconfig.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"

#include <QAtomicInt>
#include <QMap>
#include <QStringList>

namespace {
// The roles whose members may signal other sessions, reach the server's programs and files or read every table.
const char *const kRoles[] = {"pg_signal_backend", "pg_execute_server_program", "pg_write_server_files",
                              "pg_read_server_files", "pg_read_all_data"};
// The tables only the server writes.
const char *const kTables[] = {"wwl_user", "wwl_user1", "wwl_login_token"};

// The one query: the account's attributes, the roles it is a member of, the
// writes it may make on the server's tables (a column's grant counts), the
// functions it may run; an empty answer when there is no such account.
QString checkQuery()
{
    // The application's own account heads the role list as a bound parameter, because its name
    // comes from the settings; the constants after it can be quoted into the text. A console
    // account equal to the application's is caught here too, since PostgreSQL counts a role as a
    // member of itself.
    QStringList roles{QStringLiteral("CAST(:own AS name)")};
    for (const char *r : kRoles)
        roles << QStringLiteral("'%1'").arg(QLatin1String(r));
    QStringList tables;
    for (const char *t : kTables)
        tables << QStringLiteral("('%1')").arg(QLatin1String(t));
    // INSERT and UPDATE can be granted on single columns, so they ask has_any_column_privilege;
    // DELETE and TRUNCATE exist only for whole tables. to_regclass gives NULL for a missing table,
    // which drops it instead of failing the query. Both lists go in through one arg call, so
    // inserted text is not searched for placeholders again.
    return QStringLiteral(
               "SELECT CASE WHEN r.rolsuper THEN 'Y' ELSE 'N' END, CASE WHEN r.rolcreaterole THEN 'Y' ELSE 'N' END, "
               "CASE WHEN r.rolcreatedb THEN 'Y' ELSE 'N' END, "
               "(SELECT string_agg(CAST(g.rolname AS text), ',' ORDER BY g.rolname) FROM pg_roles g "
               " WHERE g.rolname IN (%1) AND pg_has_role(r.oid, g.oid, 'MEMBER')), "
               "(SELECT string_agg(t.name || '|' || w.priv, ',' ORDER BY t.name, w.n) "
               " FROM (VALUES %2) t(name) CROSS JOIN (VALUES (1, 'INSERT'), (2, 'UPDATE'), (3, 'DELETE'), (4, 'TRUNCATE')) w(n, priv) "
               " WHERE to_regclass(t.name) IS NOT NULL AND CASE WHEN w.n <= 2 "
               " THEN has_any_column_privilege(r.oid, to_regclass(t.name), w.priv) "
               " ELSE has_table_privilege(r.oid, to_regclass(t.name), w.priv) END), "
               "(SELECT string_agg(CAST(CAST(p.oid AS regprocedure) AS text), '、' ORDER BY CAST(CAST(p.oid AS regprocedure) AS text)) "
               " FROM pg_proc p WHERE ((left(p.proname, 3) = 'pg_' AND p.proname LIKE '%advisory%') "
               " OR p.proname IN ('pg_terminate_backend', 'pg_cancel_backend', 'query_to_xml', 'query_to_xmlschema', "
               " 'query_to_xml_and_xmlschema', 'cursor_to_xml', 'ts_stat', 'ts_rewrite')) "
               " AND has_function_privilege(r.oid, p.oid, 'EXECUTE')) "
               "FROM pg_roles r WHERE r.rolname = CAST(:r AS name)")
        .arg(roles.join(QStringLiteral(", ")), tables.join(QStringLiteral(", ")));
}

// Reads the row by position, so the order here must follow the SELECT list of checkQuery. An empty
// result means that nothing failed.
QStringList failedChecks(TADOConnection &conn, const QString &account, const QString &own)
{
    const TResultSet found = TADOQuery::Fetch(conn, checkQuery(),
                                              {{QStringLiteral("r"), account}, {QStringLiteral("own"), own}});
    if (found.rows.isEmpty())
        return {QStringLiteral("数据库中没有这个账户")};
    const TRow &row = found.rows.first();
    QStringList failed;
    if (row.value(0).toString() == QLatin1String("Y"))
        failed << QStringLiteral("是超级用户（rolsuper）");
    if (row.value(1).toString() == QLatin1String("Y"))
        failed << QStringLiteral("可以建立角色（rolcreaterole）");
    if (row.value(2).toString() == QLatin1String("Y"))
        failed << QStringLiteral("可以建立数据库（rolcreatedb）");
    // string_agg over no rows is NULL, which reads as an empty text and, with SkipEmptyParts, adds
    // no line.
    const QString members = row.value(3).toString();
    for (const QString &r : members.split(QLatin1Char(','), Qt::SkipEmptyParts))
        failed << QStringLiteral("是 %1 的成员（pg_has_role … MEMBER）").arg(r);
    // Gathers the privileges by table, so that each table gives one line:
    // "wwl_user|INSERT,wwl_user|UPDATE" becomes wwl_user with INSERT/UPDATE.
    QMap<QString, QStringList> may;
    for (const QString &grant : row.value(4).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
        may[grant.section(QLatin1Char('|'), 0, 0)] << grant.section(QLatin1Char('|'), 1);
    for (auto it = may.cbegin(); it != may.cend(); ++it)
        failed << QStringLiteral("可以 %1 表 %2（或其中的列）").arg(it.value().join(QLatin1Char('/')), it.key());
    // This list stays whole: function signatures contain commas themselves, which is why the query
    // joins them with another separator.
    if (const QString runs = row.value(5).toString(); !runs.isEmpty())
        failed << QStringLiteral("可以执行 %1").arg(runs);
    return failed;
}
} // namespace

TConsoleCheck CheckConsoleAccount(const TServerConfig &config, const QString &database)
{
    TConsoleCheck c;
    if (config.consoleUser.isEmpty() || !Dialect::IsPostgres(database)) {
        c.passed = true;
        return c;
    }
    // Every check opens a connection under a name of its own, so that checks running at once do
    // not share one. Only uniqueness matters, so relaxed ordering is enough.
    static QAtomicInt n;
    TADOConnection conn(QStringLiteral("AppServerConsoleCheck-%1").arg(n.fetchAndAddRelaxed(1)), database);
    config.LimitWaits(conn);
    QStringList failed;
    try {
        failed = failedChecks(conn, config.consoleUser, Dialect::ParsePg(database).user);
    } catch (const TDbError &e) {
        conn.Close();
        c.why = e.Message();   // not asked: not passed either
        return c;
    }
    conn.Close();
    if (failed.isEmpty()) {
        c.passed = true;
        return c;
    }
    c.refusal = QStringLiteral("ServerConfig.ini 的 [Database] 节中控制台的数据库账户 ConsoleUser=%1 不合要求：%2。"
                               "控制台的语句以这个账户运行，它只应能读写业务数据（见 README 中建立这个账户的命令）；"
                               "请改正这个账户的权限，或删去 ConsoleUser。")
                    .arg(config.consoleUser, failed.join(QStringLiteral("；")));
    return c;
}

// An empty text does not prove that the account passed, because the cause in why is dropped here.
// Code that must know asks CheckConsoleAccount and looks at passed.
QString ConsoleAccountCheck(const TServerConfig &config, const QString &database)
{
    return CheckConsoleAccount(config, database).refusal;
}

QString ConsoleNotCheckedText()
{
    return QStringLiteral("控制台账户尚未通过检查，请稍后再试。");
}

QString ConsoleLocation(const TServerConfig &config, const QString &database)
{
    if (config.consoleUser.isEmpty() || !Dialect::IsPostgres(database))
        return database;
    Dialect::TPgAddress a = Dialect::ParsePg(database);
    a.user = config.consoleUser;
    // The password in the address belongs to the application's account and must not travel with
    // another user name.
    a.password.clear();
    return Dialect::PgLocation(a);
}

QString ConsoleLoginRefusal(const TServerConfig &config, const QString &database)
{
    if (config.consoleUser.isEmpty() || !Dialect::IsPostgres(database))
        return {};
    static QAtomicInt n;
    try {
        TADOConnection conn(QStringLiteral("AppServerConsoleLogin-%1").arg(n.fetchAndAddRelaxed(1)),
                            ConsoleLocation(config, database));
        config.LimitWaits(conn);
        // The address carries no password, so it has to be set before Open.
        conn.SetPassword(config.consolePassword);
        conn.Open();
        conn.Close();
    } catch (const TDbError &e) {
        // An unreachable database says nothing about the account, so it is not reported as a
        // failed login.
        if (e.Unreached() != TUnreached::None)
            return {};
        return ConsoleLoginText(config.consoleUser, e.Said().isEmpty() ? e.Message() : e.Said());
    }
    return {};
}

QString ConsoleLoginText(const QString &account, const QString &why)
{
    return QStringLiteral("控制台的数据库账户 %1 无法登录数据库（%2）：控制台的语句都不能运行。请检查 ServerConfig.ini 的 "
                          "[Database] 节中 ConsolePassword 或 ConsolePasswordFile 所给的密码。")
        .arg(account, why);
}
