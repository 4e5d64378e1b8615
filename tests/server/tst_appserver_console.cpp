// The application server against hostile requests, in-process on a free
// loopback port: statements before the login and without the right, SQL
// where a name is expected, session values sent, and the supervisor's console
// behind the connection's guard (on PostgreSQL, behind the database's rights).

#include "appserversuite.h"

#include "platform/dataset/dberror.h"
#include "platform/remote/protocol.h"
#include "statementwatch.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include <QFile>
#include <QtTest>
#include <memory>
#include <optional>

class TestAppServerConsole : public TAppServerSuite {
    Q_OBJECT
private slots:
    void initTestCase() { prepareTemplate(); }
    void init() { startServer(); }
    void cleanup() { stopServer(); }

    void hostileRequests_data();
    void hostileRequests();
    void consoleOnPostgresRestsOnRights();
};

void TestAppServerConsole::hostileRequests_data()
{
    QTest::addColumn<QString>("user");       // empty: before login
    QTest::addColumn<QString>("op");
    QTest::addColumn<QVariantMap>("body");
    QTest::addColumn<QString>("refusal");    // a text the answer must hold

    auto typed = [](const char *sql) {
        return QVariantMap{{"provider", "DP_test"}, {"statement", "Typed"}, {"params", QVariantMap{{"sql", sql}}}};
    };
    auto insert = [](const QString &provider, const QVariantMap &values) {
        TChangeSet cs;
        TChange ch;
        ch.kind = TChange::Insert;
        ch.values = values;
        cs.changes << ch;
        return QVariantMap{{"provider", provider}, {"delta", cs.ToVariant()}, {"maxErrors", 0}};
    };
    const QString login = QStringLiteral("请先登录应用服务器");
    const QString noRight = QStringLiteral("对不起！您没有这个权限,请联系管理员。");
    const QString denied = QStringLiteral("not authorized");

    QTest::newRow("before login: read passwords") << "" << "open" << typed("SELECT bm, pass FROM wwl_user") << login;
    QTest::newRow("before login: method") << "" << "call"
                                          << QVariantMap{{"method", "GetAllTables"}, {"args", QVariantList{QVariant()}}}
                                          << login;
    QTest::newRow("read passwords") << "T02" << "open" << typed("SELECT bm, pass FROM wwl_user") << noRight;
    QTest::newRow("grant every right") << "T02" << "execute" << typed("UPDATE wwl_user1 SET ADP='Y', EDP='Y', DLP='Y'")
                                       << noRight;
    QTest::newRow("reset the supervisor's password")
        << "T02" << "execute" << typed("UPDATE wwl_user SET pass='x' WHERE bm='T01'") << noRight;
    QTest::newRow("drop a table") << "T02" << "execute" << typed("DROP TABLE wwl_main") << noRight;
    QTest::newRow("SQL as a statement name")
        << "T02" << "open" << QVariantMap{{"provider", "DPWLEngGL"}, {"statement", "SELECT * FROM wwl_user"}}
        << QStringLiteral("没有语句");
    QTest::newRow("SQL as a choice")
        << "T02" << "open"
        << QVariantMap{{"provider", "DPWLEngGL"},
                       {"statement", "SubstituteSearch"},
                       {"params", QVariantMap{{"col", "1=1 union select pass,pass,pass,pass,pass,pass,pass,pass,pass "
                                                       "from wwl_user --"},
                                              {"pattern", "%"}}}}
        << QStringLiteral("查询条件无效");
    QTest::newRow("audit without the right")
        << "T02" << "execute"
        << QVariantMap{{"provider", "DP_shenhe2"}, {"statement", "GoodsAudit"}, {"params", QVariantMap{{"zt", "Y"}, {"bm", "HP0"}}}}
        << noRight;
    QTest::newRow("insert without the right") << "T02" << "apply" << insert("DPWLEngGL", {{"bm", "HP9"}}) << noRight;
    QTest::newRow("new code without the right")
        << "T02" << "call" << QVariantMap{{"method", "HPCheckBM"}, {"args", QVariantList{QString()}}} << noRight;
    QTest::newRow("console method") << "T02" << "call"
                                    << QVariantMap{{"method", "GetAllTables"}, {"args", QVariantList{QVariant()}}} << noRight;
    QTest::newRow("purchase order without the right")
        << "T02" << "call" << QVariantMap{{"method", "DanJuDataSaveEditDelZuoFeiMainCGD"}, {"args", QVariantList{1}}}
        << noRight;
    QTest::newRow("session value sent")
        << "T01" << "execute"
        << QVariantMap{{"provider", "DP_shenhe2"},
                       {"statement", "GoodsAudit"},
                       {"params", QVariantMap{{"zt", "Y"}, {"bm", "HP0"}, {"session_name", "某人"}}}}
        << QStringLiteral("参数无效");
    QTest::newRow("column of no provider") << "T01" << "apply" << insert("DPWLEngGL", {{"bm", "HP9"}, {"HPZTai", "Y"}})
                                           << QStringLiteral("不允许写入字段");
    QTest::newRow("table of no provider") << "T01" << "apply" << insert("DP_shenhe2", {{"bm", "HP9"}})
                                          << QStringLiteral("不允许");
    QTest::newRow("change without its key")
        << "T01" << "apply"
        << [] {
               TChangeSet cs;
               TChange ch;
               ch.kind = TChange::Delete;
               ch.original = {{"mcxh", "样品"}};
               cs.changes << ch;
               return QVariantMap{{"provider", "DPWLEngGL"}, {"delta", cs.ToVariant()}, {"maxErrors", 0}};
           }()
        << QStringLiteral("无法确定要保存的记录");
    // The supervisor's console, behind the connection's guard.
    QTest::newRow("console: attach") << "T01" << "execute" << typed("ATTACH DATABASE 'copy.db' AS x") << denied;
    QTest::newRow("console: vacuum into") << "T01" << "execute" << typed("  VACUUM INTO 'copy.db'")
                                          << QStringLiteral("不允许");
    QTest::newRow("console: vacuum") << "T01" << "execute" << typed("/* x */ vacuum") << QStringLiteral("不允许");
    QTest::newRow("console: trigger") << "T01" << "execute"
                                      << typed("CREATE TRIGGER t AFTER INSERT ON wwl_main BEGIN DELETE FROM wwl_user; END")
                                      << denied;
    QTest::newRow("console: drop") << "T01" << "execute" << typed("DROP TABLE P_CGD_Top") << denied;
    QTest::newRow("console: writable schema") << "T01" << "execute" << typed("PRAGMA writable_schema = 1") << denied;
    // PostgreSQL without the console's own account: the console only queries.
    const QString consoleWrite = TestDb::Postgres() ? QStringLiteral("控制台只能查询") : denied;
    QTest::newRow("console: users table") << "T01" << "execute" << typed("UPDATE wwl_user SET pass = 'x'") << consoleWrite;
    QTest::newRow("console: rights table") << "T01" << "execute" << typed("DELETE FROM wwl_user1") << consoleWrite;
    QTest::newRow("console: file function") << "T01" << "open" << typed("SELECT load_extension('x')") << denied;
    QTest::newRow("console: a transaction of its own") << "T01" << "execute" << typed("BEGIN IMMEDIATE") << denied;
    QTest::newRow("console: a savepoint of its own") << "T01" << "execute" << typed("SAVEPOINT mine") << denied;
}

// On PostgreSQL a typed statement can reach its session's settings through a
// function that runs a query given as text (spelt so that no word of it is
// recognised), so what keeps the console off the users and rights tables is
// the database's rights: typed statements run on a connection of their own,
// as the console's account when one is set, else only as read-only queries.
void TestAppServerConsole::consoleOnPostgresRestsOnRights()
{
    if (!TestDb::Postgres())
        QSKIP("SQLite's authorizer guards the console (hostileRequests)");
    auto accounts = [this] {
        return DumpTable(*m_db, QStringLiteral("wwl_user")) + DumpTable(*m_db, QStringLiteral("wwl_user1"));
    };
    const QString kept = accounts();
    // The session's own settings, turned from inside a query given as text.
    const QString turn = QStringLiteral(
        "SELECT query_to_xml('select set_con'||'fig(''z'||'uvo.account_writes'', ''on'', false), "
        "set_con'||'fig(''z'||'uvo.guarded'', ''off'', false)', true, false, '')");
    const QString write = QStringLiteral("UPDATE wwl_user SET pass = 'x' WHERE (") + turn + QStringLiteral(") IS NOT NULL");
    auto typed = [](TSocketConnection &c, const QString &sql, bool open) {
        const QVariantMap p{{QStringLiteral("sql"), sql}};
        if (open)
            c.OpenProvider(QStringLiteral("DP_test"), QStringLiteral("Typed"), p);
        else
            c.ExecuteProvider(QStringLiteral("DP_test"), QStringLiteral("Typed"), p);
    };
    auto refused = [&](TSocketConnection &c, const QString &sql, bool open) -> QString {
        try {
            typed(c, sql, open);
        } catch (const TDbError &e) {
            return e.Message();
        }
        return {};
    };

    // Without the console's account: queries only, in read-only transactions.
    {
        auto c = connect();
        refused(*c, turn, true);
        QVERIFY(refused(*c, write, false).contains(QStringLiteral("控制台只能查询")));
        QVERIFY(!refused(*c, QStringLiteral("WITH x AS (UPDATE wwl_user SET pass = 'x' RETURNING 1) SELECT * FROM x"), true)
                     .isEmpty());
        // The server's own statements go on as before.
        QCOMPARE(c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 1);
        QCOMPARE(accounts(), kept);
    }

    // With it: what the account may write, and nothing of the accounts.
    const QString role = QStringLiteral("zuvo_console_%1").arg(QCoreApplication::applicationPid());
    CreateConsoleRole(*m_db, role, QStringLiteral("console-pw"));
    TServerConfig config = m_server->Config();
    config.consoleUser = role;
    config.consolePassword = QStringLiteral("console-pw");
    restart(config);
    {
        auto c = connect();
        typed(*c, QStringLiteral("UPDATE wwl_main SET mcxh = '改' WHERE bm = 'HP0'"), false);
        QCOMPARE(m_db->Scalar(QStringLiteral("SELECT mcxh FROM wwl_main WHERE bm = 'HP0'")).toString(), QStringLiteral("改"));
        const QString answer = refused(*c, write, false);
        QVERIFY2(answer.contains(QStringLiteral("permission denied"), Qt::CaseInsensitive)
                     || answer.contains(QStringLiteral("权限")),
                 qPrintable(answer));
        QVERIFY(!refused(*c, QStringLiteral("DELETE FROM wwl_user1"), false).isEmpty());
        QCOMPARE(accounts(), kept);
    }
    m_server.reset();
    DropConsoleRole(*m_db, role);
}

void TestAppServerConsole::hostileRequests()
{
    QFETCH(QString, user);
    QFETCH(QString, op);
    QFETCH(QVariantMap, body);
    QFETCH(QString, refusal);
    auto c = user.isEmpty() ? connect(QString())
                            : connect(user, user == kUser ? kPassword : QStringLiteral("plain"));
    const QString before = dump();   // after the login, which upgrades a plain-text password
    // The console's rows send the supervisor's own typed statements, which the
    // console runs as typed once its guard lets them: no writer of the program's.
    std::optional<StatementWatch::TAside> typed;
    if (QString::fromUtf8(QTest::currentDataTag()).startsWith(QLatin1String("console:")))
        typed.emplace("the supervisor's own statement, run as typed");
    QString answer;
    try {
        const QVariantMap reply = c->Request(op, body);
        QByteArray text;
        Protocol::AppendJson(text, reply);
        answer = QString::fromUtf8(text);
    } catch (const TDbError &e) {
        answer = e.Message();
    }
    QVERIFY2(answer.contains(refusal, Qt::CaseInsensitive), qPrintable(answer));
    QCOMPARE(dump(), before);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("copy.db"))));
    QVERIFY(!QFile::exists(QStringLiteral("copy.db")));
}

QTEST_GUILESS_MAIN(TestAppServerConsole)
#include "tst_appserver_console.moc"
