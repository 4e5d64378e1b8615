// The application server as a process of its own and the console, on both
// databases: the console's typed text kept to one statement by PostgreSQL
// itself, and ended at its limits whatever it computes (a statement that
// looks at no cancel included): the writers' lock is never held past its
// bound, the others' saves go on; the console's account checked in the
// database at start, or, when the database cannot be asked then, before the
// console's first statement. (Logins beside strangers: tst_serverlogins.)

#include "serverclients.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/password.h"
#include "platform/remote/protocol.h"
#include "platform/remote/socketconnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include "suitehelpers.h"
#include "testsupport.h"
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
const QString kSupervisor = QStringLiteral("T01");   // the console's user here
const QString kPassword = QStringLiteral("secret");
const QString kOneStatement = QStringLiteral("控制台每次只能执行一条语句。");
const QString kHeld = QStringLiteral("事务保持时间过长，已由应用服务器回滚");
const QString kTimedOut = QStringLiteral("语句执行超时，已取消并回滚");
const QString kNotChecked = QStringLiteral("控制台账户尚未通过检查，请稍后再试。");

// A gate before the database's port: closed, it takes each connection and
// closes it at once (a database that cannot be reached); open, it passes the
// bytes both ways.
class TGate {
public:
    explicit TGate(quint16 target) : m_target(target)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_fd, 64);
        socklen_t n = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &n);
        m_port = ntohs(a.sin_port);
        m_accepter = std::thread([this] { accept(); });
    }
    ~TGate()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_accepter.join();
        for (std::thread &t : m_relays)
            t.join();
    }
    quint16 Port() const { return m_port; }
    void Open() { m_open = true; }

private:
    void accept()
    {
        while (!m_stop) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            if (!m_open) {
                ::close(c);
                continue;
            }
            const int d = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(m_target);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(d, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
                ::close(c);
                ::close(d);
                continue;
            }
            m_relays.emplace_back([this, c, d] { relay(c, d); });
        }
    }
    void relay(int a, int b)
    {
        char buf[64 * 1024];
        while (!m_stop) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(p, 2, 100) <= 0)
                continue;
            bool gone = false;
            for (int i = 0; i < 2 && !gone; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
                gone = n <= 0 || ::send(p[1 - i].fd, buf, size_t(n), MSG_NOSIGNAL) != n;
            }
            if (gone)
                break;
        }
        ::close(a);
        ::close(b);
    }

    quint16 m_target;
    quint16 m_port = 0;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_open{false};
    std::thread m_accepter;
    std::vector<std::thread> m_relays;   // (the accepter's alone till it ends)
};
} // namespace

class TestServerLimits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void consoleChainsRefused_data();
    void consoleChainsRefused();
    void consoleEndedFromOutside_data();
    void consoleEndedFromOutside();
    void consoleIgnoringTheCancel_data();
    void consoleIgnoringTheCancel();
    void consoleLongStepRefused();
    void consoleAccountCheckedAtStart_data();
    void consoleAccountCheckedAtStart();
    void consoleWaitsForItsCheck();
    void consolePasswordOfAnyCharacter_data();
    void consolePasswordOfAnyCharacter();
    void consoleAccountThatCannotLogIn();

private:
    std::unique_ptr<TServerProcess> start(const QStringList &more = {}, const QStringList &ms = {});
    // PostgreSQL: makes the console's account; its lines of the ini file
    QStringList consoleAccount(const QString &password = QStringLiteral("console-pw"));
    QString kept();   // what no console statement may change: accounts, rights, goods, the schema and its grants

    QString m_hash;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    std::unique_ptr<TADOConnection> m_db;
    QString m_role;   // PostgreSQL: the console's account, when a case made one
};

void TestServerLimits::initTestCase()
{
    m_hash = Password::Hash(kPassword);
}

void TestServerLimits::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = newServerDatabase(m_dir->path());
    QVERIFY(!m_file.isEmpty());
    static int n = 0;
    m_db = std::make_unique<TADOConnection>(QStringLiteral("tst_serverlimits_%1").arg(++n), m_file);
    seedServerUsers(*m_db, m_hash);
}

void TestServerLimits::cleanup()
{
    if (!m_role.isEmpty())
        DropConsoleRole(*m_db, m_role);
    m_role.clear();
    m_db.reset();
    if (TestDb::Postgres() && !m_file.isEmpty())
        TestDb::DropPg(m_file);
    m_file.clear();
    m_dir.reset();
}

std::unique_ptr<TServerProcess> TestServerLimits::start(const QStringList &more, const QStringList &ms)
{
    QStringList ini{QStringLiteral("[System]"), QStringLiteral("SupervisorCode=") + kSupervisor,
                    QStringLiteral("[AppServer]"), QStringLiteral("MaxConnections=150")};
    return std::make_unique<TServerProcess>(m_file, m_dir->path(), ini + more, ms);
}

QStringList TestServerLimits::consoleAccount(const QString &password)
{
    m_role = QStringLiteral("zuvo_console_%1").arg(QCoreApplication::applicationPid());
    CreateConsoleRole(*m_db, m_role, password);
    return {QStringLiteral("[Database]"), QStringLiteral("ConsoleUser=") + m_role, QStringLiteral("ConsolePassword=") + password};
}

QString TestServerLimits::kept()
{
    QString out;
    for (const char *t : {"wwl_user", "wwl_user1", "wwl_main"})
        out += DumpTable(*m_db, QLatin1String(t)) + QLatin1Char('\n');
    const char *schema = TestDb::Postgres()
        ? "SELECT c.relname || ':' || coalesce(CAST(c.relacl AS text), '') FROM pg_class c "
          "JOIN pg_namespace s ON s.oid = c.relnamespace WHERE s.nspname = current_schema() ORDER BY 1"
        : "SELECT type || ':' || name FROM sqlite_master ORDER BY 1";
    const TResultSet rs = TADOQuery::Fetch(*m_db, QLatin1String(schema), {});
    for (const TRow &r : rs.rows)
        out += r.value(0).toString() + QLatin1Char('\n');
    return out;
}

// ------------------------------------------------------------ the console: one statement, ended from outside

void TestServerLimits::consoleChainsRefused_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("account");   // with the console's own database account
    // Dollar-quote tags that begin with a digit of another script: PostgreSQL
    // reads a quoted text where a reader of ASCII digits saw a string open.
    QTest::newRow("a tag of an Arabic-Indic digit, a commit and a password reset")
        << QStringLiteral("select $١$'$١$; commit; update wwl_user set pass='x' where bm='T02' --'") << false;
    QTest::newRow("a tag of a fullwidth digit, every right on the users table to everyone")
        << QStringLiteral("select $１$'$１$; grant all on wwl_user to public --'") << false;
    QTest::newRow("a tag of a Devanagari digit, a table made")
        << QStringLiteral("select $०$'$०$; create table zz_made (x int) --'") << false;
    QTest::newRow("a commit and a change after a query")
        << QStringLiteral("select 1; commit; update wwl_user set pass = 'x' where bm = 'T02'") << false;
    QTest::newRow("an escaped quote in an E'' text")
        << QStringLiteral("select E'\\''; delete from wwl_user1 --'") << false;
    QTest::newRow("a nested comment")
        << QStringLiteral("select 1 /* /* */ */; delete from wwl_user1") << false;
    QTest::newRow("the console's account: a tag of an Arabic-Indic digit and a change")
        << QStringLiteral("select $١$'$١$; update wwl_main set mcxh = 'x' --'") << true;
    QTest::newRow("the console's account: a lock held while it sleeps")
        << QStringLiteral("select 1; lock table wwl_main in exclusive mode; select count(*) from generate_series(1, 100000000)")
        << true;
}

// Every chain is refused by PostgreSQL itself before any of it runs.
void TestServerLimits::consoleChainsRefused()
{
    if (!TestDb::Postgres())
        QSKIP("SQLite's parser keeps the console to one statement (tst_appserver_limits' consoleChain)");
    QFETCH(QString, sql);
    QFETCH(bool, account);
    const QStringList more = account ? consoleAccount() : QStringList();
    auto server = start(more, {QStringLiteral("writeHold=800")});
    QVERIFY2(server->Port() != 0, "the server process did not start");
    const QString before = kept();
    auto console = clientOf(server->Port(), kSupervisor, kPassword);
    QVERIFY(console->LoggedIn());
    for (bool open : {true, false}) {
        if (!open && !account)
            continue;   // without the account the console only queries
        QCOMPARE(typedAnswer(*console, sql, open), kOneStatement);
    }
    QCOMPARE(kept(), before);
    // The session goes on, and the others' saves too.
    QCOMPARE(typedAnswer(*console, QStringLiteral("select count(*) from wwl_main"), true), QString());
    auto other = clientOf(server->Port(), QStringLiteral("T02"), kPassword);
    QString why;
    QVERIFY2(saveGoods(*other, QStringLiteral("SQ9"), &why), qPrintable(why));
}

void TestServerLimits::consoleEndedFromOutside_data()
{
    QTest::addColumn<bool>("bracket");   // inside a bracket that holds the writers' lock
    QTest::addColumn<bool>("account");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("answer");
    const QString endless = QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n");
    const QString held = QStringLiteral("事务保持时间过长，已由应用服务器回滚");
    const QString timedOut = QStringLiteral("语句执行超时，已取消并回滚");
    QTest::newRow("a query inside a bracket, ended at the hold") << true << false << endless << held;
    QTest::newRow("a query, ended at the statement's limit") << false << false << endless << timedOut;
    // The console's account may not run a text as a statement (one that
    // would lift its own time limit): the database refuses the function.
    QTest::newRow("a query that would lift its own limit, with the console's account")
        << false << true
        << QStringLiteral("SELECT query_to_xml('select count(*) from (select set_con'||'fig(''statement_timeout'', ''0'', false)) s, "
                          "generate_series(1, 1000000000)', true, false, '')")
        << QStringLiteral("permission denied");
}

// A console statement is ended by the server within the hold when it holds
// the writers' lock, within the statement's limit otherwise; the others'
// saves go on.
void TestServerLimits::consoleEndedFromOutside()
{
    QFETCH(bool, bracket);
    QFETCH(bool, account);
    QFETCH(QString, sql);
    QFETCH(QString, answer);
    if (account && !TestDb::Postgres())
        QSKIP("the console's account is PostgreSQL's");
    const QStringList more = account ? consoleAccount() : QStringList();
    constexpr int kHoldMs = 800;
    constexpr int kStatementMs = 10000;
    // (The server checks the console's account within its statement limit, as it
    // starts and before a statement while the check has not passed: with an
    // account, the limit leaves that check room on a loaded machine, and a query
    // that lifted its own limit would be ended at it.)
    const int statementMs = bracket || account ? kStatementMs : 1500;
    auto server = start(more, {QStringLiteral("writeHold=%1").arg(kHoldMs), QStringLiteral("statement=%1").arg(statementMs)});
    QVERIFY2(server->Port() != 0, "the server process did not start");
    auto console = clientOf(server->Port(), kSupervisor, kPassword);
    QVERIFY(console->LoggedIn());
    if (bracket) {
        QVariantList open{1};
        console->Call(QStringLiteral("AppBCR"), open);
    }
    QString heard;
    QElapsedTimer t;
    t.start();
    std::jthread run([&] { heard = typedAnswer(*console, sql, true); });
    QThread::msleep(100);
    // Another user's save goes on.
    auto other = clientOf(server->Port(), QStringLiteral("T02"), kPassword);
    QString why;
    QVERIFY2(saveGoods(*other, QStringLiteral("SQ9"), &why), qPrintable(why));
    run.join();
    qInfo("the console's statement ended after %lld ms", t.elapsed());
    QVERIFY2(heard.contains(answer), qPrintable(heard + QLatin1Char('\n') + server->Log()));
    if (bracket)   // ended by the hold, long before the statement's own limit
        QVERIFY2(t.elapsed() < kStatementMs, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(typedAnswer(*console, QStringLiteral("select count(*) from wwl_main"), true), QString());
}

// ------------------------------------------------------------ the console: a statement that looks at no cancel

namespace {
// A statement that computes long between two looks at its cancel: PostgreSQL's
// md5 over a long text; on SQLite long texts through many functions in one
// step of its program, again for each of a few rows. As a query, or as a
// change of the sample goods' name.
QString ignoringTheCancel(bool write)
{
    if (TestDb::Postgres()) {
        QStringList md5s;
        for (int i = 0; i < 100; ++i)   // (about 7 s of work, past the hold and 5 s)
            md5s << QStringLiteral("md5(s)");
        const QString computed = QStringLiteral("(SELECT left(%1, 8) FROM (SELECT repeat('x', 20000000) s OFFSET 0) a)")
                                     .arg(md5s.join(QStringLiteral("||")));
        return write ? QStringLiteral("UPDATE wwl_main SET mcxh = %1 WHERE bm = 'HP0'").arg(computed)
                     : QStringLiteral("SELECT %1").arg(computed);
    }
    // (Each row's own text, which SQLite computes anew for each; every replace finds what it replaces.)
    QString nested = QStringLiteral("(s || i)");
    for (int i = 0; i < 16; ++i)
        nested = i % 2 == 0 ? QStringLiteral("replace(%1,'x','y')").arg(nested) : QStringLiteral("replace(%1,'y','x')").arg(nested);
    QStringList terms;
    for (int i = 0; i < 12; ++i)
        terms << QStringLiteral("length(%1)").arg(nested);
    const QString computed = QStringLiteral("(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                                            "SELECT max(%1) FROM n, (SELECT printf('%.*c', 60000, 'x') s))")
                                 .arg(terms.join(QLatin1Char('+')));
    return write ? QStringLiteral("UPDATE wwl_main SET mcxh = %1 WHERE bm = 'HP0'").arg(computed)
                 : QStringLiteral("SELECT %1").arg(computed);
}
} // namespace

void TestServerLimits::consoleIgnoringTheCancel_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<bool>("bracket");   // inside a bracket that holds the writers' lock
    QTest::addColumn<bool>("account");   // PostgreSQL: with the console's own account
    QTest::newRow("a query inside a bracket, beside savers") << false << true << false;
    QTest::newRow("a query inside a bracket, with the console's account") << false << true << true;
    QTest::newRow("a change inside a bracket, with the console's account") << true << true << true;
    QTest::newRow("a change in the writers' lock taken for it, with the console's account") << true << false << true;
    QTest::newRow("a change inside a bracket, without a console account") << true << true << false;
    QTest::newRow("a query at the statement's own limit") << false << false << false;
}

// SQLite looks at a statement's time only between the steps of its program:
// a typed statement whose one step would work long (a function over a long
// text) is refused at once, before it holds anything for long.
void TestServerLimits::consoleLongStepRefused()
{
    if (TestDb::Postgres())
        QSKIP("PostgreSQL's statements are awaited only till their time is up (consoleIgnoringTheCancel)");
    auto server = start({}, {QStringLiteral("writeHold=800")});
    QVERIFY2(server->Port() != 0, "the server process did not start");
    auto console = clientOf(server->Port(), kSupervisor, kPassword);
    QVERIFY(console->LoggedIn());
    // (printf stops at the longest value itself; a replace that lengthens it does not.)
    QString nested = QStringLiteral("replace(printf('%.*c', 60000, 'x'), 'x', 'xxxxxxxxxx')");
    for (int i = 0; i < 12; ++i)
        nested = QStringLiteral("replace(%1,'x','x')").arg(nested);
    for (bool write : {false, true}) {
        QElapsedTimer t;
        t.start();
        const QString heard = write ? typedAnswer(*console, QStringLiteral("UPDATE wwl_main SET mcxh = substr(%1, 1, 8)").arg(nested), false)
                                    : typedAnswer(*console, QStringLiteral("SELECT length(%1)").arg(nested), true);
        QVERIFY2(heard.contains(QStringLiteral("too big")), qPrintable(heard));
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    }
    // A statement longer than 4000 bytes is refused too; the session goes on.
    QVERIFY(!typedAnswer(*console, QStringLiteral("SELECT '%1'").arg(QString(5000, u'x')), true).isEmpty());
    QCOMPARE(typedAnswer(*console, QStringLiteral("select count(*) from wwl_main"), true), QString());
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT mcxh FROM wwl_main WHERE bm = 'HP0'")).toString(), QStringLiteral("样品"));
}

// Whatever the statement computes, the server stops waiting for it at its
// bound (the hold's rest inside a bracket or while it writes, else its own
// limit), rolls back what holds the writers' lock and commits nothing of it;
// the savers beside it neither fail nor wait past WriteHoldSeconds and 5 s.
void TestServerLimits::consoleIgnoringTheCancel()
{
    QFETCH(bool, write);
    QFETCH(bool, bracket);
    QFETCH(bool, account);
    if (account && !TestDb::Postgres())
        QSKIP("the console's account is PostgreSQL's");
    const QString sql = ignoringTheCancel(write);
    if (!TestDb::Postgres())
        QVERIFY2(sql.toUtf8().size() < 4000, qPrintable(QString::number(sql.size())));   // within SQLite's typed limits
    constexpr int kHoldMs = 800;
    const int statementMs = bracket || write ? 20000 : 1500;
    auto server = start(account ? consoleAccount() : QStringList(),
                        {QStringLiteral("writeHold=%1").arg(kHoldMs), QStringLiteral("statement=%1").arg(statementMs)});
    QVERIFY2(server->Port() != 0, "the server process did not start");
    const QString before = DumpTable(*m_db, QStringLiteral("wwl_user")) + DumpTable(*m_db, QStringLiteral("wwl_user1"));
    auto console = clientOf(server->Port(), kSupervisor, kPassword);
    QVERIFY(console->LoggedIn());
    auto saver = clientOf(server->Port(), QStringLiteral("T02"), kPassword);
    QVERIFY(saver->LoggedIn());
    if (bracket) {
        QVariantList open{1};
        console->Call(QStringLiteral("AppBCR"), open);
    }
    QString heard;
    QElapsedTimer t;
    t.start();
    qint64 ended = 0;
    std::jthread run([&] {
        heard = typedAnswer(*console, sql, !write);
        ended = t.elapsed();
    });
    QThread::msleep(100);
    // Savers beside it: none fails, none waits past the hold and 5 s.
    qint64 longest = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer s;
        s.start();
        QString why;
        QVERIFY2(saveGoods(*saver, QStringLiteral("SQ%1").arg(i), &why), qPrintable(why));
        longest = qMax(longest, s.elapsed());
    }
    run.join();
    qInfo("the console's statement ended after %lld ms; the longest save beside it took %lld ms", ended, longest);
    QVERIFY2(longest <= kHoldMs + 5000, qPrintable(QString::number(longest)));
    if (write && !account && TestDb::Postgres()) {
        QCOMPARE(heard, QStringLiteral("在 PostgreSQL 上，控制台只能查询：修改数据需要在 ServerConfig.ini 的 "
                                       "[Database] 节设置控制台的数据库账户 ConsoleUser（见 README）。"));
    } else {
        QCOMPARE(heard, bracket || write ? kHeld : kTimedOut);
        // Ended at its bound (and a little), long before it would have been done.
        QVERIFY2(ended <= (bracket || write ? kHoldMs : statementMs) + 2500, qPrintable(QString::number(ended)));
    }
    // Nothing of it was committed; the sessions go on (a bracket the refused
    // change left open is rolled back by its client, or was at its hold).
    if (bracket) {
        try {
            QVariantList rollback{3};
            console->Call(QStringLiteral("AppBCR"), rollback);
        } catch (const TDbError &e) {
            QCOMPARE(e.Message(), kHeld);
        }
    }
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT mcxh FROM wwl_main WHERE bm = 'HP0'")).toString(), QStringLiteral("样品"));
    QCOMPARE(DumpTable(*m_db, QStringLiteral("wwl_user")) + DumpTable(*m_db, QStringLiteral("wwl_user1")), before);
    QCOMPARE(typedAnswer(*console, QStringLiteral("select count(*) from wwl_main"), true), QString());
    QString why;
    QVERIFY2(saveGoods(*saver, QStringLiteral("SQ9"), &why), qPrintable(why));
}

// ------------------------------------------------------------ the console's account, checked at start

void TestServerLimits::consoleAccountCheckedAtStart_data()
{
    QTest::addColumn<QString>("change");   // what is done to the README's account (%1: its name)
    QTest::addColumn<QString>("check");    // the check the server names; empty: it starts
    QTest::newRow("the README's own account") << QString() << QString();
    QTest::newRow("the application's own account") << QStringLiteral("own") << QStringLiteral("应用程序自己的数据库账户");
    QTest::newRow("a superuser") << QStringLiteral("ALTER ROLE %1 SUPERUSER") << QStringLiteral("rolsuper");
    QTest::newRow("an account that makes roles") << QStringLiteral("ALTER ROLE %1 CREATEROLE") << QStringLiteral("rolcreaterole");
    QTest::newRow("a member of the application's account") << QStringLiteral("GRANT %2 TO %1") << QStringLiteral("的成员");
    QTest::newRow("a member of pg_signal_backend") << QStringLiteral("GRANT pg_signal_backend TO %1")
                                                   << QStringLiteral("pg_signal_backend");
    QTest::newRow("an account that may write the users table") << QStringLiteral("GRANT UPDATE ON wwl_user TO %1")
                                                               << QStringLiteral("wwl_user");
    QTest::newRow("an account that may write columns of the users table")
        << QStringLiteral("GRANT UPDATE (pass, flat) ON wwl_user TO %1") << QStringLiteral("UPDATE 表 wwl_user");
    QTest::newRow("an account that may insert a column of the rights table")
        << QStringLiteral("GRANT INSERT (bm) ON wwl_user1 TO %1") << QStringLiteral("INSERT 表 wwl_user1");
    QTest::newRow("a member of pg_read_server_files") << QStringLiteral("GRANT pg_read_server_files TO %1")
                                                      << QStringLiteral("pg_read_server_files");
    QTest::newRow("an account that makes databases") << QStringLiteral("ALTER ROLE %1 CREATEDB")
                                                     << QStringLiteral("rolcreatedb");
    QTest::newRow("an account that may run a text as a statement")
        << QStringLiteral("GRANT EXECUTE ON FUNCTION query_to_xml(text, boolean, boolean, text) TO %1")
        << QStringLiteral("query_to_xml");
}

// The server checks the console's account in the database as it starts: one
// whose rights reach past the firm's rows is refused, the check and the
// account named; the README's own account starts without a word.
void TestServerLimits::consoleAccountCheckedAtStart()
{
    QFETCH(QString, change);
    QFETCH(QString, check);
    if (!TestDb::Postgres())
        QSKIP("the console's account is PostgreSQL's");
    const QString own = Dialect::ParsePg(m_file).user;
    QStringList lines = consoleAccount();
    QString account = m_role;
    if (change == QLatin1String("own")) {
        account = own;
        lines = {QStringLiteral("[Database]"), QStringLiteral("ConsoleUser=") + own};
    } else if (!change.isEmpty()) {
        m_db->Execute(change.contains(QLatin1String("%2")) ? change.arg(m_role, own) : change.arg(m_role));
    }
    lines << QStringLiteral("[System]") << QStringLiteral("SupervisorCode=") + kSupervisor;
    QFile f(m_dir->filePath(QStringLiteral("ServerConfig-console.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    f.close();
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zuvo_serverprocess"),
            {QStringLiteral("--database"), m_file, QStringLiteral("--settings"), f.fileName()});
    QVERIFY(p.waitForStarted(10000));
    if (check.isEmpty()) {
        // It listens, and the console's account writes what it may.
        QVERIFY(p.waitForReadyRead(60000));
        const QString said = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(said.startsWith(QStringLiteral("PORT ")), qPrintable(said + QString::fromUtf8(p.readAllStandardError())));
        auto console = clientOf(quint16(said.mid(5).trimmed().toUInt()), kSupervisor, kPassword);
        QCOMPARE(typedAnswer(*console, QStringLiteral("UPDATE wwl_main SET mcxh = '改' WHERE bm = 'HP0'"), false), QString());
        console.reset();
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        return;
    }
    QVERIFY(p.waitForFinished(60000));
    const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    QVERIFY2(p.exitCode() != 0, qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("PORT ")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("ConsoleUser=") + account) && said.contains(check), qPrintable(said));
}

// A server started while its database cannot be reached starts; the console
// then runs no statement until the database answers and its account has
// passed the check, made before its first statement.
void TestServerLimits::consoleWaitsForItsCheck()
{
    if (!TestDb::Postgres())
        QSKIP("the console's account is PostgreSQL's");
    Dialect::TPgAddress address = Dialect::ParsePg(m_file);
    TGate gate(quint16(address.port));
    address.port = gate.Port();
    const QString gated = Dialect::PgLocation(address);
    const QStringList account = consoleAccount();
    m_db->Execute(QStringLiteral("ALTER ROLE %1 CREATEDB").arg(m_role));
    TServerProcess server(gated, m_dir->path(),
                          QStringList{QStringLiteral("[System]"), QStringLiteral("SupervisorCode=") + kSupervisor} + account,
                          {});
    QVERIFY2(server.Port() != 0, qPrintable(server.Log()));
    QString refusal;
    auto console = clientOf(server.Port(), kSupervisor, kPassword, &refusal);
    QVERIFY2(!console->LoggedIn(), "a login while the database cannot be reached");
    gate.Open();
    console = clientOf(server.Port(), kSupervisor, kPassword, &refusal);
    QVERIFY2(console->LoggedIn(), qPrintable(refusal));
    const QString change = QStringLiteral("UPDATE wwl_main SET mcxh = '改' WHERE bm = 'HP0'");
    // The account makes databases: the check fails, nothing runs.
    QCOMPARE(typedAnswer(*console, change, false), kNotChecked);
    QCOMPARE(typedAnswer(*console, QStringLiteral("select count(*) from wwl_main"), true), kNotChecked);
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT mcxh FROM wwl_main WHERE bm = 'HP0'")).toString(), QStringLiteral("样品"));
    QVERIFY2(server.Log().contains(QStringLiteral("rolcreatedb")), qPrintable(server.Log()));
    // Mended, the check passes at the next statement, which runs.
    m_db->Execute(QStringLiteral("ALTER ROLE %1 NOCREATEDB").arg(m_role));
    QCOMPARE(typedAnswer(*console, change, false), QString());
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT mcxh FROM wwl_main WHERE bm = 'HP0'")).toString(), QStringLiteral("改"));
}

void TestServerLimits::consolePasswordOfAnyCharacter_data()
{
    QTest::addColumn<bool>("file");   // in ConsolePasswordFile (else ConsolePassword)
    QTest::newRow("in ConsolePassword") << false;
    QTest::newRow("in ConsolePasswordFile") << true;
}

// The console's account with a password of a space, a quote and a backslash
// (the guide's own example has a space): its statements run, a change among
// them.
void TestServerLimits::consolePasswordOfAnyCharacter()
{
    QFETCH(bool, file);
    if (!TestDb::Postgres())
        QSKIP("the console's account is PostgreSQL's");
    const QString password = QStringLiteral("another pass'wo\\rd");
    QStringList lines = consoleAccount(password);
    if (file) {
        const QString name = m_dir->filePath(QStringLiteral("console.pw"));
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(password.toUtf8() + '\n');
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        lines.removeLast();
        lines << QStringLiteral("ConsolePasswordFile=") + name;
    }
    auto server = start(lines);
    QVERIFY2(server->Port() != 0, "the server process did not start");
    QVERIFY2(!server->Log().contains(QStringLiteral("无法登录数据库")), qPrintable(server->Log()));
    auto console = clientOf(server->Port(), kSupervisor, kPassword);
    QVERIFY(console->LoggedIn());
    QCOMPARE(typedAnswer(*console, QStringLiteral("select count(*) from wwl_main"), true), QString());
    QCOMPARE(typedAnswer(*console, QStringLiteral("UPDATE wwl_main SET mcxh = '改' WHERE bm = 'HP0'"), false), QString());
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT mcxh FROM wwl_main WHERE bm = 'HP0'")).toString(), QStringLiteral("改"));
}

// A console account whose password the database refuses: the server starts
// and says so in its log; each console statement says it, in the program's
// words, and runs nothing.
void TestServerLimits::consoleAccountThatCannotLogIn()
{
    if (!TestDb::Postgres())
        QSKIP("the console's account is PostgreSQL's");
    QStringList lines = consoleAccount(QStringLiteral("right one"));
    lines.removeLast();
    lines << QStringLiteral("ConsolePassword=wrong one");
    auto server = start(lines);
    QVERIFY2(server->Port() != 0, "the server process did not start");
    const QString said = QStringLiteral("控制台的数据库账户 %1 无法登录数据库").arg(m_role);
    QVERIFY2(server->Log().contains(said), qPrintable(server->Log()));
    auto console = clientOf(server->Port(), kSupervisor, kPassword);
    QVERIFY(console->LoggedIn());
    const QString answer = typedAnswer(*console, QStringLiteral("UPDATE wwl_main SET mcxh = '改' WHERE bm = 'HP0'"), false);
    QVERIFY2(answer.startsWith(said) && answer.contains(QStringLiteral("ConsolePassword")), qPrintable(answer));
    QVERIFY2(!answer.contains(QStringLiteral("password authentication")), qPrintable(answer));
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT mcxh FROM wwl_main WHERE bm = 'HP0'")).toString(), QStringLiteral("样品"));
}

QTEST_MAIN(TestServerLimits)
#include "tst_serverlimits.moc"
