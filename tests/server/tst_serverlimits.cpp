// The application server as a process of its own against strangers and the
// console, on both databases: logins that no guessing delays, the rate at
// which one address hears its failures, the lockout; the console's typed
// text kept to one statement by PostgreSQL itself and ended from outside at
// its limits; the console's account that may not be the application's own.

#include "serverclients.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/password.h"
#include "platform/dataset/schema.h"
#include "platform/remote/protocol.h"
#include "platform/remote/socketconnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include "suitehelpers.h"
#include "testsupport.h"
#include <QtTest>
#include <memory>
#include <thread>

namespace {
const QString kSupervisor = QStringLiteral("T01");   // the console's user here
const QString kPassword = QStringLiteral("secret");
const QString kBadLogin = QStringLiteral("用户名或密码不正确");
const QString kLocked = QStringLiteral("锁定");
const QString kOneStatement = QStringLiteral("控制台每次只能执行一条语句。");
// How long the right password may take beside the guesses (the bound users are promised).
constexpr qint64 kLoginBoundMs = 5000;
// The failures' delays here: 100 ms, doubled per failure of the address, up to 800 ms.
constexpr int kDelayMs = 100;
constexpr int kDelayMaxMs = 800;

// A login from the given local address on a raw socket: its answer and how long it took.
QVariantMap loginFrom(quint16 port, const QString &from, const QString &user, const QString &password, qint64 *ms)
{
    QElapsedTimer t;
    t.start();
    QTcpSocket s;
    s.bind(QHostAddress(from), 0);
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(10000))
        return {};
    s.write(helloFrame(user, password));
    s.flush();
    const QVariantMap answer = rawAnswer(s, 60000);
    *ms = t.elapsed();
    return answer;
}
} // namespace

class TestServerLimits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginsBesideGuesses_data();
    void loginsBesideGuesses();
    void consoleChainsRefused_data();
    void consoleChainsRefused();
    void consoleEndedFromOutside_data();
    void consoleEndedFromOutside();
    void consoleAccountOfTheApplicationRefused();

private:
    std::unique_ptr<TServerProcess> start(const QStringList &more = {}, const QStringList &ms = {});
    QStringList consoleAccount();   // PostgreSQL: makes the console's account; its lines of the ini file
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
    if (TestDb::Postgres()) {
        m_file = TestDb::CreatePg(true);
    } else {
        m_file = m_dir->filePath(QStringLiteral("ZuvoMD.db"));
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        TADOConnection conn(QStringLiteral("tst_serverlimits_schema"), m_file);
        Schema::Create(conn);
        conn.Close();
    }
    static int n = 0;
    m_db = std::make_unique<TADOConnection>(QStringLiteral("tst_serverlimits_%1").arg(++n), m_file);
    // T01 is the supervisor; T02 saves goods; T03 to T30 may look at them.
    m_db->BeginTrans();
    for (int i = 1; i <= 30; ++i) {
        const QString code = QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0'));
        m_db->Execute(QStringLiteral("INSERT INTO wwl_user (bm, name, pass, Flat) VALUES (:bm, :bm, :h, 'N')"),
                      {{QStringLiteral("bm"), code}, {QStringLiteral("h"), m_hash}});
        const QString write = i == 2 ? QStringLiteral("Y") : QStringLiteral("N");
        m_db->Execute(QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE) "
                                     "VALUES (:bm, '2000', 'Y', :w, :w, 'N','N','N','N','N','N','N')"),
                      {{QStringLiteral("bm"), code}, {QStringLiteral("w"), write}});
    }
    m_db->Execute(QStringLiteral("INSERT INTO wwl_main (bm, mcxh, HPZTai, dtime) VALUES ('HP0', '样品', 'N', '2024-01-01')"));
    m_db->CommitTrans();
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
                    QStringLiteral("[AppServer]"), QStringLiteral("MaxConnections=150"),
                    QStringLiteral("LoginDelayMs=%1").arg(kDelayMs), QStringLiteral("LoginDelayMaxMs=%1").arg(kDelayMaxMs)};
    return std::make_unique<TServerProcess>(m_file, m_dir->path(), ini + more, ms);
}

QStringList TestServerLimits::consoleAccount()
{
    m_role = QStringLiteral("zuvo_console_%1").arg(QCoreApplication::applicationPid());
    CreateConsoleRole(*m_db, m_role, QStringLiteral("console-pw"));
    return {QStringLiteral("[Database]"), QStringLiteral("ConsoleUser=") + m_role, QStringLiteral("ConsolePassword=console-pw")};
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

// ------------------------------------------------------------ logins beside guesses

void TestServerLimits::loginsBesideGuesses_data()
{
    QTest::addColumn<QString>("attack");
    QTest::newRow("150 wrong passwords for the supervisor from one address") << "oneAddress";
    QTest::newRow("150 wrong passwords for the supervisor from 150 addresses") << "manyAddresses";
    QTest::newRow("one password tried across 12 codes from one address") << "spray";
    QTest::newRow("the lockout holds at the failing address only") << "lockout";
}

// Whatever guesses come, and from wherever, the right password from another
// address is answered within the bound, and no guess's wait counts as a
// statement's time (here 2 s); one address hears its failures no faster than
// the README says: one every LoginDelayMaxMs once it has failed three times.
void TestServerLimits::loginsBesideGuesses()
{
    QFETCH(QString, attack);
    auto server = start({}, {QStringLiteral("statement=2000"), QStringLiteral("loginWithin=60000")});
    QVERIFY2(server->Port() != 0, "the server process did not start");
    const quint16 port = server->Port();
    std::vector<std::unique_ptr<QTcpSocket>> guesses;
    auto guess = [&](const QString &from) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(QHostAddress(from), 0);
        s->connectToHost(QStringLiteral("127.0.0.1"), port);
        guesses.push_back(std::move(s));
        return guesses.back().get();
    };
    auto send = [&](QTcpSocket *s, const QString &user, const QString &password) {
        if (!s->waitForConnected(10000))
            return false;
        s->write(helloFrame(user, password));
        s->flush();
        return true;
    };
    qint64 ms = 0;

    if (attack == "oneAddress" || attack == "manyAddresses") {
        for (int i = 0; i < 150; ++i)
            guess(attack == "oneAddress" ? QStringLiteral("127.0.0.2") : QStringLiteral("127.0.0.%1").arg(10 + i));
        for (int i = 0; i < 150; ++i)
            QVERIFY(send(guesses[size_t(i)].get(), kSupervisor, QStringLiteral("guess%1").arg(i)));
        const QVariantMap answer = loginFrom(port, QStringLiteral("127.0.0.3"), kSupervisor, kPassword, &ms);
        qInfo("the right password beside %s: answered after %lld ms", qPrintable(attack), ms);
        QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
        QVERIFY2(ms <= kLoginBoundMs, qPrintable(QString::number(ms)));
        // No guess got in; they heard the refusal (from one address the code is
        // soon locked out there), none a statement's timeout. (The oldest were
        // closed to admit newer connections.)
        int refused = 0;
        for (const auto &s : guesses) {
            const QVariantMap reply = rawAnswer(*s, 30000);
            QVERIFY(!reply.value(QStringLiteral("ok")).toBool());
            const QString why = reply.value(QStringLiteral("error")).toString();
            QVERIFY2(!why.contains(QStringLiteral("超时")), qPrintable(why));
            if (why == kBadLogin || why.contains(kLocked))
                ++refused;
        }
        QVERIFY2(refused >= 100, qPrintable(QString::number(refused)));
    } else if (attack == "spray") {
        // Twelve codes, one password, at once from one address: answered one
        // at a time, each failure later than the one before by its delay.
        QElapsedTimer t;
        t.start();
        for (int i = 10; i < 22; ++i)
            QVERIFY(send(guess(QStringLiteral("127.0.0.2")), QStringLiteral("T%1").arg(i), QStringLiteral("winter2024")));
        const QVariantMap answer = loginFrom(port, QStringLiteral("127.0.0.3"), kSupervisor, kPassword, &ms);
        qInfo("the right password beside the spray: answered after %lld ms", ms);
        QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
        QVERIFY2(ms <= kLoginBoundMs, qPrintable(QString::number(ms)));
        qint64 least = 0;
        for (int k = 0; k < int(guesses.size()); ++k)
            least += qMin(kDelayMs << k, kDelayMaxMs);
        for (const auto &s : guesses) {
            const QVariantMap reply = rawAnswer(*s, 60000);
            QCOMPARE(reply.value(QStringLiteral("error")).toString(), kBadLogin);
        }
        qInfo("twelve failures from one address answered within %lld ms (at least %lld)", t.elapsed(), least);
        QVERIFY2(t.elapsed() >= least, qPrintable(QString::number(t.elapsed())));
    } else if (attack == "lockout") {
        // Five failures for T04 from 127.0.0.2 lock T04 out there, and there only.
        QTcpSocket *s = guess(QStringLiteral("127.0.0.2"));
        for (int i = 0; i < 5; ++i) {
            QVERIFY(send(s, QStringLiteral("T04"), QStringLiteral("wrong%1").arg(i)));
            QCOMPARE(rawAnswer(*s, 30000).value(QStringLiteral("error")).toString(), kBadLogin);
        }
        QVERIFY(send(s, QStringLiteral("T04"), kPassword));
        const QString locked = rawAnswer(*s, 30000).value(QStringLiteral("error")).toString();
        QVERIFY2(locked.contains(kLocked), qPrintable(locked));
        QVariantMap answer = loginFrom(port, QStringLiteral("127.0.0.3"), QStringLiteral("T04"), kPassword, &ms);
        QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
        QVERIFY2(ms <= kLoginBoundMs, qPrintable(QString::number(ms)));
        // Another code from the same address is not locked out.
        answer = loginFrom(port, QStringLiteral("127.0.0.2"), QStringLiteral("T05"), kPassword, &ms);
        QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
    }
    QVERIFY(server->Running());
    // Users log in and save as before.
    auto other = clientOf(port, QStringLiteral("T02"), kPassword);
    QVERIFY(other->LoggedIn());
    QString why;
    QVERIFY2(saveGoods(*other, QStringLiteral("SQ9"), &why), qPrintable(why));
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
        QSKIP("SQLite's parser keeps the console to one statement (tst_appserver's consoleChain)");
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
    // The console's account may run a text as a statement: one that lifts
    // its own time limit is ended all the same.
    QTest::newRow("a query that lifts its own limit, with the console's account")
        << false << true
        << QStringLiteral("SELECT query_to_xml('select count(*) from (select set_con'||'fig(''statement_timeout'', ''0'', false)) s, "
                          "generate_series(1, 1000000000)', true, false, '')")
        << timedOut;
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
    auto server = start(more, {QStringLiteral("writeHold=%1").arg(kHoldMs), QStringLiteral("statement=%1").arg(bracket ? kStatementMs : 1500)});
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
    std::thread run([&] { heard = typedAnswer(*console, sql, true); });
    QThread::msleep(100);
    // Another user's save goes on.
    auto other = clientOf(server->Port(), QStringLiteral("T02"), kPassword);
    QString why;
    QVERIFY2(saveGoods(*other, QStringLiteral("SQ9"), &why), qPrintable(why));
    run.join();
    qInfo("the console's statement ended after %lld ms", t.elapsed());
    QCOMPARE(heard, answer);
    if (bracket)   // ended by the hold, long before the statement's own limit
        QVERIFY2(t.elapsed() < kStatementMs, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(typedAnswer(*console, QStringLiteral("select count(*) from wwl_main"), true), QString());
}

// The console's account may not be the application's own: its statements
// would have every right of the application's (the users and rights tables
// among them). The server says so and does not start.
void TestServerLimits::consoleAccountOfTheApplicationRefused()
{
    if (!TestDb::Postgres())
        QSKIP("the console's account is PostgreSQL's");
    const QString own = Dialect::ParsePg(m_file).user;
    QFile f(m_dir->filePath(QStringLiteral("ServerConfig-own.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Database]\nConsoleUser=" + own.toUtf8() + "\n");
    f.close();
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zuvo_serverprocess"),
            {QStringLiteral("--database"), m_file, QStringLiteral("--settings"), f.fileName()});
    QVERIFY(p.waitForStarted(10000));
    QVERIFY(p.waitForFinished(60000));
    const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    QVERIFY2(p.exitCode() != 0, qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("PORT ")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("ConsoleUser")) && said.contains(own), qPrintable(said));
}

QTEST_MAIN(TestServerLimits)
#include "tst_serverlimits.moc"
