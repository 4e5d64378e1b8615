// The application server's limits: frames and nesting, idle sessions,
// statements' time, kept-alive connections, the settings' ranges, and
// attackers without a user's work beside users who save, against the server
// in-process and as a process of its own.

#include "appserversuite.h"

#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/pgwatch.h"
#include "platform/remote/remoteprovider.h"
#include "platform/remote/protocol.h"
#include "servercontext.h"
#include "serverclients.h"
#include "tryuntil.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include <QTcpSocket>
#include <QtEndian>
#include <QDir>
#include <QFile>
#include <QtTest>
#include <memory>
#include <thread>
#include <netinet/in.h>

namespace {
constexpr int kHoldMs = 800;
constexpr qint64 kBudgetMB = 128;

// An attack on the server as a process of its own: the server and its
// settings (to start it again), the user beside the attacker who saves goods,
// what the attacker heard.
struct TProcessAttack {
    std::unique_ptr<TServerProcess> server;
    QStringList ini;
    QStringList ms;
    std::unique_ptr<TSocketConnection> other;
    QString heard;
    int saves = 0;
    bool ended = false;   // all there was to check is checked
};
} // namespace

class TestAppServerLimits : public TAppServerSuite {
    Q_OBJECT
private slots:
    void initTestCase() { prepareTemplate(); }
    void init() { startServer(); }
    void cleanup() { stopServer(); }

    void nestingAndFrameLimits_data();
    void nestingAndFrameLimits();
    void idleSessionEnds();
    void statementTimeLimit();
    void serverConnectionsKeepAlive();
    void noUserStallsOrExhaustsTheServer_data();
    void noUserStallsOrExhaustsTheServer();
    void noUserStallsLocksOutOrExhaustsAServerProcess_data();
    void noUserStallsLocksOutOrExhaustsAServerProcess();
    void settingsOutOfRangeAreClamped();

private:
    void bracketAttack(const QString &attack, TSocketConnection &other, QString &heard);
    void requestAttack(const QString &attack, TSocketConnection &other, QString &heard);
    void saveDone(TProcessAttack &a);
    void loadAttack(const QString &attack, TProcessAttack &a);
    void placesAttack(const QString &attack, const QString &answer, TProcessAttack &a);
    void consoleAttack(const QString &attack, const QString &answer, TProcessAttack &a);
};

void TestAppServerLimits::nestingAndFrameLimits_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QByteArray>("frame");
    auto frame = [](const QByteArray &body, quint32 announced = 0) {
        QByteArray f(4, '\0');
        qToBigEndian<quint32>(announced ? announced : quint32(body.size()), f.data());
        return f + body;
    };
    QTest::newRow("nested brackets before login") << false << frame(QByteArray(20 * 1024, '['));
    QTest::newRow("nested objects after login")
        << true << frame(QByteArray("{\"id\":1,\"op\":\"call\",\"args\":") + QByteArray(5000, '[') + QByteArray(5000, ']') + "}");
    QTest::newRow("500 MB announced before login") << false << frame("{", 500u * 1024 * 1024);
    QTest::newRow("100 KB before login") << false << frame(QByteArray(100 * 1024, ' ') + "{}");
    QTest::newRow("frame past the limit after login") << true << frame("{", 65u * 1024 * 1024);
}

void TestAppServerLimits::nestingAndFrameLimits()
{
    QFETCH(bool, loggedIn);
    QFETCH(QByteArray, frame);
    auto c = connect(loggedIn ? kUser : QString(), kPassword);
    QTRY_COMPARE(m_server->SessionCount(), 1);
    QTcpSocket raw;
    // The same socket the client uses is not reachable; a second connection stands for the attacker.
    raw.connectToHost(QStringLiteral("127.0.0.1"), m_server->Port());
    QVERIFY(raw.waitForConnected(5000));
    if (loggedIn) {
        raw.write(Protocol::Encode({{QStringLiteral("id"), 1},
                                    {QStringLiteral("op"), Protocol::Op::Hello},
                                    {QStringLiteral("version"), Protocol::Version},
                                    {QStringLiteral("user"), kUser},
                                    {QStringLiteral("password"), kPassword}}));
        QVERIFY(raw.waitForReadyRead(5000));
        raw.readAll();
    }
    raw.write(frame);
    raw.flush();
    // The connection is dropped; the server goes on serving the others.
    QVERIFY(raw.state() == QAbstractSocket::UnconnectedState || raw.waitForDisconnected(5000));
    if (loggedIn)
        QCOMPARE(c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 1);
    else
        QVERIFY_THROWS_NO_EXCEPTION(c->Hello(kUser, kPassword));
}

// A logged-in session that stays idle too long is ended; a client with a
// connector notices and connects again on its next request.
void TestAppServerLimits::idleSessionEnds()
{
    TServerConfig config = m_server->Config();
    config.idleSessionMs = 300;
    restart(config);
    auto c = connect();
    call(*c, QStringLiteral("AppBCR"), 1);
    addRequisition(*c, QStringLiteral("SQ1"));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->SessionCount(), 0, 10000);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ1'")), 0);   // its bracket went with it
    int reconnects = 0;
    c->SetConnector([&] {
        ++reconnects;
        c->Open();
        c->Hello(kUser, kPassword);
    });
    QCOMPARE(c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 1);
    QCOMPARE(reconnects, 1);
}

void TestAppServerLimits::statementTimeLimit()
{
    TServerConfig config = m_server->Config();
    // Short enough for the endless statement, long enough for the login and
    // the next small query on a loaded machine.
    config.statementMs = 1500;
    restart(config);
    auto c = connect();
    try {
        c->OpenProvider(QStringLiteral("DP_test"), QStringLiteral("Typed"),
                        {{QStringLiteral("sql"),
                          QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                                         "SELECT count(*) FROM n")}});
        QFAIL("an endless statement answered");
    } catch (const TDbError &e) {
        QCOMPARE(e.Message(), QStringLiteral("语句执行超时，已取消并回滚"));
    }
    QCOMPARE(c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 1);
}

// Every connection of the process to the database server (the server's
// session connection and its login reader's among them) carries the
// keepalives and the TCP time limit, read back from the sockets themselves.
void TestAppServerLimits::serverConnectionsKeepAlive()
{
    if (!TestDb::Postgres())
        QSKIP("only PostgreSQL is reached over TCP");
    auto c = connect();
    addRequisition(*c, QStringLiteral("SQK1"));
    const int port = Dialect::ParsePg(m_file).port;
    int found = 0;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &name : fds) {
        const int fd = name.toInt();
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0)
            continue;
        int peerPort = -1;
        if (peer.ss_family == AF_INET)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in &>(peer).sin_port);
        else if (peer.ss_family == AF_INET6)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in6 &>(peer).sin6_port);
        if (peerPort != port)
            continue;
        const auto k = PgWatch::KeepaliveOf(fd);
        QVERIFY(k.has_value());
        QVERIFY2(k->on, qPrintable(name));
        QCOMPARE(k->idleSeconds, 5);
        QCOMPARE(k->intervalSeconds, 2);
        QCOMPARE(k->count, 3);
        QCOMPARE(k->userTimeoutMs, 15000);
        ++found;
    }
    // The tests' own look, the login reader's and the session's at least.
    QVERIFY2(found >= 3, qPrintable(QString::number(found)));
}

namespace {
// The resident memory of this process (the server runs in it), in bytes.
qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}
} // namespace

void TestAppServerLimits::noUserStallsOrExhaustsTheServer_data()
{
    QTest::addColumn<QString>("attack");
    QTest::addColumn<QString>("answer");   // a text the attacker hears (empty: nothing to check)
    QTest::newRow("bracket held by a user without a write right") << "bracketNoRight" << NoRightText();
    QTest::newRow("bracket left idle by a user with the right") << "bracketIdle"
                                                               << QStringLiteral("事务保持时间过长，已由应用服务器回滚");
    QTest::newRow("bracket kept busy past its limit, then opened again") << "bracketBusy"
                                                                         << QStringLiteral("请稍后再保存");
    QTest::newRow("a second bracket of the same user code") << "bracketTwice" << QStringLiteral("未完成的保存");
    QTest::newRow("partial frame of a huge announced size") << "partialFrame" << QString();
    QTest::newRow("frame past the server's budget") << "overBudget" << QStringLiteral("应用服务器正忙");
    QTest::newRow("array of too many values") << "hugeArray" << QStringLiteral("请求的数据过多");
    QTest::newRow("nesting past the limit") << "deepNesting" << QString();
    QTest::newRow("client that never reads its answers") << "neverReads" << QString();
    QTest::newRow("one user code opening many sessions") << "manySessions" << QStringLiteral("连接过多");
    QTest::newRow("wrong passwords from another address") << "lockoutElsewhere"
                                                          << QStringLiteral("该用户登录失败次数过多，请稍后再试。");
}

// Each attack runs while another user works: that user is served (a save
// waits for the attacker's bracket and succeeds), the server's memory stays
// within its budget, and the database holds nothing of the attacker's.
void TestAppServerLimits::noUserStallsOrExhaustsTheServer()
{
    QFETCH(QString, attack);
    QFETCH(QString, answer);
    TServerConfig config = m_server->Config();
    config.bracketIdleMs = 400;
    config.writeHoldMs = 1200;
    config.bracketCooldownMs = 60000;
    config.statementMs = 3000;
    config.maxElements = 10000;
    config.maxDepth = 16;
    config.maxBacklogBytes = 256 * 1024;
    config.memoryBudgetBytes = 8 * 1024 * 1024;
    config.maxSessionsPerUser = 3;
    config.lockoutFailures = 3;
    restart(config);
    // T02 saves goods; T01 (the supervisor here) is the attacker unless the attack needs few rights.
    m_db->Execute(QStringLiteral("UPDATE wwl_user1 SET ADP = 'Y', EDP = 'Y' WHERE bm = 'T02'"));
    m_db->Execute(QStringLiteral("INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('T04', '赵六', :h, 'N')"),
                  {{QStringLiteral("h"), m_hash}});
    m_db->Execute(QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE) "
                                 "VALUES ('T04', '2000', 'Y','N','N','N','N','N','N','N','N','N')"));
    auto other = connect(QStringLiteral("T02"), QStringLiteral("plain"));
    const qint64 rssBefore = residentBytes();
    QString heard;
    if (attack.startsWith(QLatin1String("bracket")))
        bracketAttack(attack, *other, heard);
    else
        requestAttack(attack, *other, heard);
    if (QTest::currentTestFailed())
        return;

    if (!answer.isEmpty())
        QVERIFY2(heard.contains(answer), qPrintable(heard));
    // The other user was served, the attacker's work is not in the database.
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ9'")), attack == "neverReads" ? 1 : 1);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ1'")), 0);
    QCOMPARE(other->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 2);
    // The server's memory stayed within its budget (and what a test process needs besides).
    const qint64 grown = residentBytes() - rssBefore;
    QVERIFY2(grown < config.memoryBudgetBytes + 64 * 1024 * 1024, qPrintable(QString::number(grown)));
}

// The attacks of noUserStallsOrExhaustsTheServer with a bracket, beside other
// saving goods; heard: what the attacker heard.
void TestAppServerLimits::bracketAttack(const QString &attack, TSocketConnection &other, QString &heard)
{
    auto hear = [&](const std::function<void()> &f) {
        try {
            f();
        } catch (const TDbError &e) {
            heard = e.Message();
        }
    };
    auto save = [&](const QString &no) { addRequisition(other, no); };

    if (attack == "bracketNoRight") {
        auto c = connect(QStringLiteral("T04"), kPassword);
        hear([&] { call(*c, QStringLiteral("AppBCR"), 1); });
        save(QStringLiteral("SQ9"));
    } else if (attack == "bracketIdle") {
        auto c = connect();
        call(*c, QStringLiteral("AppBCR"), 1);
        addRequisition(*c, QStringLiteral("SQ1"));
        // The save waits for the bracket, which is rolled back once idle, and succeeds.
        save(QStringLiteral("SQ9"));
        hear([&] { call(*c, QStringLiteral("AppBCR"), 2); });
    } else if (attack == "bracketBusy") {
        auto c = connect();
        call(*c, QStringLiteral("AppBCR"), 1);
        addRequisition(*c, QStringLiteral("SQ1"));
        // The holder keeps asking, so the bracket is never idle; it ends at its limit.
        std::jthread saver([&] {
            auto o = std::make_unique<TSocketConnection>();
            o->SetAddress(QStringLiteral("127.0.0.1"));
            o->SetPort(m_server->Port());
            o->Open();
            o->Hello(QStringLiteral("T02"), QStringLiteral("plain"));
            TRemoteProvider provider(QStringLiteral("DPWLEngGL"), o.get());
            TClientDataSet cds;
            cds.SetProvider(&provider);
            cds.SetStatement(QStringLiteral("Unaudited"));
            cds.Open();
            cds.AppendRecord({{QStringLiteral("bm"), QStringLiteral("SQ9")}, {QStringLiteral("mcxh"), QStringLiteral("螺丝")}});
            cds.ApplyUpdates(0);
        });
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 2500) {
            try {
                c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All"));
            } catch (const TDbError &) {
                break;   // the server rolled the bracket back
            }
            QThread::msleep(100);
        }
        // Its user code may not open the next one at once (asked before the
        // other user's save is awaited: the pause lasts as long as the hold did).
        hear([&] { call(*c, QStringLiteral("AppBCR"), 1); });
        saver.join();
    } else if (attack == "bracketTwice") {
        auto a = connect();
        auto b = connect();
        call(*a, QStringLiteral("AppBCR"), 1);
        hear([&] { call(*b, QStringLiteral("AppBCR"), 1); });
        call(*a, QStringLiteral("AppBCR"), 3);
        save(QStringLiteral("SQ9"));
        call(*b, QStringLiteral("AppBCR"), 1);   // free again once the first has ended
        call(*b, QStringLiteral("AppBCR"), 3);
    }
}

// Its attacks with frames, requests and sessions.
void TestAppServerLimits::requestAttack(const QString &attack, TSocketConnection &other, QString &heard)
{
    auto hear = [&](const std::function<void()> &f) {
        try {
            f();
        } catch (const TDbError &e) {
            heard = e.Message();
        }
    };
    auto save = [&](const QString &no) { addRequisition(other, no); };

    if (attack == "partialFrame") {
        std::vector<std::unique_ptr<QTcpSocket>> raws;
        for (int i = 0; i < 3; ++i) {
            raws.push_back(rawClient(m_server->Port(), kUser, kPassword));
            raws.back()->write(rawFrame(QByteArray(), 7 * 1024 * 1024) + QByteArray(600 * 1024, ' '));
            raws.back()->flush();
        }
        save(QStringLiteral("SQ9"));
    } else if (attack == "overBudget") {
        auto raw = rawClient(m_server->Port(), kUser, kPassword);
        QByteArray body = "{\"args\":[\"" + QByteArray(3 * 1024 * 1024, 'x') + "\"],\"id\":7,\"method\":\"GetCKName\",\"op\":\"call\"}";
        raw->write(rawFrame(body));
        const QVariantMap reply = rawAnswer(*raw);
        heard = reply.value(QStringLiteral("error")).toString();
        QCOMPARE(reply.value(QStringLiteral("id")).toInt(), 7);
        // The connection goes on serving small requests.
        raw->write(Protocol::Encode({{QStringLiteral("id"), 8}, {QStringLiteral("op"), Protocol::Op::Call},
                                     {QStringLiteral("method"), QStringLiteral("GetCKName")},
                                     {QStringLiteral("args"), QVariantList{QVariant()}}}));
        QCOMPARE(rawAnswer(*raw).value(QStringLiteral("id")).toInt(), 8);
        save(QStringLiteral("SQ9"));
    } else if (attack == "hugeArray") {
        auto c = connect();
        QVariantList big;
        for (int i = 0; i < 50000; ++i)
            big << i;
        QVariantList args{big};
        hear([&] { c->Call(QStringLiteral("GetCKName"), args); });
        save(QStringLiteral("SQ9"));
    } else if (attack == "deepNesting") {
        auto raw = rawClient(m_server->Port(), kUser, kPassword);
        raw->write(rawFrame("{\"id\":1,\"op\":\"call\",\"args\":" + QByteArray(40, '[') + QByteArray(40, ']') + "}"));
        raw->flush();
        QVERIFY(raw->state() == QAbstractSocket::UnconnectedState || raw->waitForDisconnected(5000));
        save(QStringLiteral("SQ9"));
    } else if (attack == "neverReads") {
        auto raw = rawClient(m_server->Port(), kUser, kPassword);
        raw->setReadBufferSize(1);   // takes nothing the server sends
        for (int i = 0; i < 20; ++i)
            raw->write(Protocol::Encode(
                {{QStringLiteral("id"), 10 + i},
                 {QStringLiteral("op"), Protocol::Op::Open},
                 {QStringLiteral("provider"), QStringLiteral("DP_test")},
                 {QStringLiteral("statement"), QStringLiteral("Typed")},
                 {QStringLiteral("params"),
                  QVariantMap{{QStringLiteral("sql"),
                               QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                                              "SELECT i, '货品名称货品名称货品名称' || i FROM n")}}}}));
        raw->flush();
        QThread::msleep(300);
        save(QStringLiteral("SQ9"));
        QCOMPARE(other.OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 2);
    } else if (attack == "manySessions") {
        std::vector<std::unique_ptr<TSocketConnection>> mine;
        for (int i = 0; i < 3; ++i)
            mine.push_back(connect());
        auto fourth = connect(QString());
        hear([&] { fourth->Hello(kUser, kPassword); });
        // Another user logs in; one of the first goes and its code may log in again.
        auto another = connect(QStringLiteral("T04"), kPassword);
        QVERIFY(another->LoggedIn());
        mine.front()->Close();
        mine.erase(mine.begin());
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            try {
                fourth->Hello(kUser, kPassword);
                return true;
            } catch (const TDbError &) {
                return false;
            }
        }(), 5000);
        save(QStringLiteral("SQ9"));
    } else if (attack == "lockoutElsewhere") {
        // Wrong passwords for the supervisor from 127.0.0.2 keep its logins
        // without a token out, there and elsewhere; its own workstation
        // (127.0.0.1), which logged in before, carries its token.
        const QString token = connect()->IssuedLoginToken();
        QVERIFY(!token.isEmpty());
        for (int i = 0; i < 4; ++i) {
            QThread::msleep(40);   // (the address's next attempt after its delay)
            auto raw = rawClient(m_server->Port(), kUser, QStringLiteral("wrong"), QStringLiteral("127.0.0.2"));
            QVERIFY(raw->state() == QAbstractSocket::ConnectedState);
        }
        auto raw = rawClient(m_server->Port(), kUser, QStringLiteral("wrong"), QStringLiteral("127.0.0.2"));
        raw->write(Protocol::Encode({{QStringLiteral("id"), 2},
                                     {QStringLiteral("op"), Protocol::Op::Hello},
                                     {QStringLiteral("version"), Protocol::Version},
                                     {QStringLiteral("user"), kUser},
                                     {QStringLiteral("password"), kPassword}}));
        heard = rawAnswer(*raw).value(QStringLiteral("error")).toString();
        auto own = connect(kUser, kPassword, token);   // from 127.0.0.1
        QVERIFY(own->LoggedIn());
        save(QStringLiteral("SQ9"));
    }
}

// The same against a server started as a process of its own, on both
// databases, with its limits scaled down by its settings (how long a save
// waits beside them is measured in bench/, bench_floods): each attack runs
// beside users who save goods, and every one of their saves is done; new
// logins are not refused because of others' sockets; the server's peak
// resident memory stays within its budget and a quarter.
void TestAppServerLimits::noUserStallsLocksOutOrExhaustsAServerProcess_data()
{
    QTest::addColumn<QString>("attack");
    QTest::addColumn<QString>("answer");   // a text the attacker hears (empty: nothing to check)
    QTest::newRow("commit-and-reopen bracket loop beside three savers") << "reopenLoop" << QString();
    QTest::newRow("sockets logged out, refused or never logged in fill the places") << "placesWithoutUser" << QString();
    QTest::newRow("ten users with full sessions") << "placesFull" << QStringLiteral("应用服务器的连接已满");
    QTest::newRow("clients that do not read and large requests at once") << "memory" << QString();
    QTest::newRow("console: statements after a ;") << "consoleChain" << QStringLiteral("控制台每次只能执行一条语句。");
    QTest::newRow("console: lock and signal functions, a change past the hold") << "consoleLocks" << QString();
    QTest::newRow("guesses from many loopback addresses") << "guesses" << QStringLiteral("用户名或密码不正确");
}

void TestAppServerLimits::noUserStallsLocksOutOrExhaustsAServerProcess()
{
    QFETCH(QString, attack);
    QFETCH(QString, answer);
    m_server.reset();
    // T01 (the supervisor here) attacks unless the attack needs few rights; T02,
    // T05 and T06 save goods; T10 to T20 may only look at them.
    m_db->Execute(QStringLiteral("UPDATE wwl_user1 SET ADP = 'Y', EDP = 'Y' WHERE bm = 'T02'"));
    QStringList users;
    for (int i : {4, 5, 6})
        users << QStringLiteral("T0%1").arg(i);
    for (int i = 10; i <= 20; ++i)
        users << QStringLiteral("T%1").arg(i);
    for (const QString &u : users) {
        m_db->Execute(QStringLiteral("INSERT INTO wwl_user (bm, name, pass, Flat) VALUES (:bm, :bm, :h, 'N')"),
                      {{QStringLiteral("bm"), u}, {QStringLiteral("h"), m_hash}});
        const QString add = u == QLatin1String("T05") || u == QLatin1String("T06") ? QStringLiteral("Y") : QStringLiteral("N");
        m_db->Execute(QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE) "
                                     "VALUES (:bm, '2000', 'Y', :a, :a, 'N','N','N','N','N','N','N')"),
                      {{QStringLiteral("bm"), u}, {QStringLiteral("a"), add}});
    }
    TProcessAttack a;
    a.ini = QStringList{QStringLiteral("[System]"), QStringLiteral("SupervisorCode=T01"), QStringLiteral("[AppServer]"),
                        QStringLiteral("MaxConnections=20"), QStringLiteral("LoggedInReservePercent=10"),
                        QStringLiteral("MaxSessionsPerUser=2"), QStringLiteral("MemoryBudgetMB=%1").arg(kBudgetMB),
                        QStringLiteral("LoginDelayMs=50"), QStringLiteral("LoginDelayMaxMs=400"),
                        QStringLiteral("LockoutFailures=3")};
    a.ms = QStringList{QStringLiteral("writeHold=%1").arg(kHoldMs), QStringLiteral("bracketIdle=400"),
                       QStringLiteral("bracketCooldown=2000"), QStringLiteral("loginWithin=1500"),
                       QStringLiteral("statement=10000")};
    a.server = std::make_unique<TServerProcess>(m_file, m_dir->path(), a.ini, a.ms);
    QVERIFY2(a.server->Port() != 0, "the server process did not start");
    a.other = clientOf(a.server->Port(), QStringLiteral("T02"), QStringLiteral("plain"));
    QVERIFY(a.other->LoggedIn());
    const QString before = dump();   // after the login, which upgrades a plain-text password
    if (attack == "reopenLoop" || attack == "memory")
        loadAttack(attack, a);
    else if (attack.startsWith(QLatin1String("console")))
        consoleAttack(attack, answer, a);
    else
        placesAttack(attack, answer, a);
    if (QTest::currentTestFailed() || a.ended)
        return;

    if (!answer.isEmpty())
        QVERIFY2(a.heard.contains(answer), qPrintable(a.heard));
    QVERIFY(a.server->Running());
    // The other user is served, within the bound.
    saveDone(a);
    if (attack != "reopenLoop" && attack != "memory") {
        // Nothing of the attacker's stands (the users and rights tables, the schema).
        QCOMPARE(dump().section(QStringLiteral("\nwwl_main:"), 0, 0), before.section(QStringLiteral("\nwwl_main:"), 0, 0));
    }
    const qint64 peak = a.server->Status("VmHWM:");
    QVERIFY2(peak > 0 && peak <= kBudgetMB * 1024 * 1024 * 5 / 4, qPrintable(QString::number(peak / 1024 / 1024)));
}

// A save of the other user beside an attack on a server process: done.
void TestAppServerLimits::saveDone(TProcessAttack &a)
{
    QString why;
    const bool done = saveGoods(*a.other, QStringLiteral("SQ9-%1").arg(++a.saves), &why);
    QVERIFY2(done, qPrintable(why));
}

// The attacks on a server process that load it: brackets held within the
// rules again and again, and clients that do not read beside large requests.
void TestAppServerLimits::loadAttack(const QString &attack, TProcessAttack &a)
{
    const quint16 port = a.server->Port();
    if (attack == "reopenLoop") {
        // Within the rules: the holder keeps its bracket busy and commits it just
        // before the hold's limit, then opens the next at once, again and again.
        auto holder = clientOf(port, kUser, kPassword);
        QVERIFY(holder->LoggedIn());
        std::atomic<bool> stop{false};
        std::atomic<int> held{0}, failed{0}, done{0};
        std::jthread loop([&] {
            while (!stop) {
                try {
                    QVariantList open{1};
                    holder->Call(QStringLiteral("AppBCR"), open);
                    QElapsedTimer t;
                    t.start();
                    while (t.elapsed() < kHoldMs - 250) {
                        QVariantList args{QVariant()};
                        holder->Call(QStringLiteral("GetCKName"), args);
                        QThread::msleep(20);
                    }
                    QVariantList commit{2};
                    holder->Call(QStringLiteral("AppBCR"), commit);
                    ++held;
                } catch (const TDbError &) {
                    QThread::msleep(10);
                }
            }
        });
        std::vector<std::jthread> savers;
        for (const QString &u : {QStringLiteral("T02"), QStringLiteral("T05"), QStringLiteral("T06")})
            savers.emplace_back([&, u] {
                auto c = clientOf(port, u, u == QLatin1String("T02") ? QStringLiteral("plain") : kPassword);
                for (int n = 0; n < 6; ++n) {
                    if (!saveGoods(*c, QStringLiteral("SQL-%1-%2").arg(u).arg(n)))
                        ++failed;
                    else
                        ++done;
                    QThread::msleep(150);
                }
            });
        for (std::jthread &t : savers)
            t.join();
        stop = true;
        loop.join();
        QCOMPARE(failed.load(), 0);
        QCOMPARE(done.load(), 18);
        QVERIFY2(held >= 2, "the holder's brackets were not opened again and again");
    } else if (attack == "memory") {
        // A goods list a few megabytes long.
        m_db->Execute(TestDb::Postgres()
                          ? QStringLiteral("INSERT INTO wwl_main (bm, mcxh, bz) SELECT 'HPM' || i, '货品名称货品名称' || i, "
                                           "repeat('备注', 40) FROM generate_series(1, 60000) AS i")
                          : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                                           "INSERT INTO wwl_main (bm, mcxh, bz) SELECT 'HPM' || i, '货品名称货品名称' || i, "
                                           "replace(hex(zeroblob(40)), '00', '备注') FROM n"));
        // Eight clients of four clerks open it again and again and never read.
        std::vector<std::unique_ptr<QTcpSocket>> raws;
        for (int i = 10; i <= 13; ++i)
            for (int k = 0; k < 2; ++k) {
                raws.push_back(rawClient(port, QStringLiteral("T%1").arg(i), kPassword));
                raws.back()->setReadBufferSize(1);
                for (int n = 0; n < 3; ++n)
                    raws.back()->write(Protocol::Encode({{QStringLiteral("id"), 10 + n},
                                                         {QStringLiteral("op"), Protocol::Op::Open},
                                                         {QStringLiteral("provider"), QStringLiteral("DPWLEngGL")},
                                                         {QStringLiteral("statement"), QStringLiteral("All")}}));
                raws.back()->flush();
            }
        // Eight more of four other clerks send large requests at once: a text of
        // 7 MB, and a list of many small values (a parse dearer than its bytes).
        QByteArray text = "{\"args\":[\"" + QByteArray(7 * 1024 * 1024, 'x') + "\"],\"id\":7,\"method\":\"GetCKName\",\"op\":\"call\"}";
        QByteArray values = "{\"args\":[[0";
        for (int i = 0; i < 500000; ++i)
            values += ",1";
        values += "]],\"id\":7,\"method\":\"GetCKName\",\"op\":\"call\"}";
        for (int i = 14; i <= 17; ++i)
            for (int k = 0; k < 2; ++k) {
                raws.push_back(rawClient(port, QStringLiteral("T%1").arg(i), kPassword));
                raws.back()->write(rawFrame(k == 0 ? text : values));
            }
        for (const auto &r : raws)
            r->flush();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 3000) {
            for (const auto &r : raws)
                r->waitForBytesWritten(10);
            saveDone(a);
            QThread::msleep(100);
        }
    }
}

// The attacks on a server process that take its places or guess passwords.
void TestAppServerLimits::placesAttack(const QString &attack, const QString &answer, TProcessAttack &a)
{
    const quint16 port = a.server->Port();
    if (attack == "placesWithoutUser") {
        // 18 sockets that never log in (the share open to them), three that
        // logged in and then sent a hello the server refuses (they have no user
        // again), two refused for too many sessions of their user code.
        std::vector<std::unique_ptr<QTcpSocket>> raws;
        for (int i = 0; i < 18; ++i) {
            raws.push_back(std::make_unique<QTcpSocket>());
            raws.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
            QVERIFY(raws.back()->waitForConnected(5000));
        }
        std::vector<std::unique_ptr<TSocketConnection>> refused;
        for (const QString &u : {QStringLiteral("T10"), QStringLiteral("T11"), QStringLiteral("T12")}) {
            auto c = clientOf(port, u, kPassword);
            QVERIFY(c->LoggedIn());
            try {
                c->Request(Protocol::Op::Hello, {{QStringLiteral("version"), Protocol::Version - 1},
                                                 {QStringLiteral("user"), u}, {QStringLiteral("password"), kPassword}});
            } catch (const TDbError &) {
            }
            refused.push_back(std::move(c));
        }
        std::vector<std::unique_ptr<TSocketConnection>> own;
        for (int i = 0; i < 4; ++i)
            own.push_back(clientOf(port, QStringLiteral("T13"), kPassword, &a.heard));
        QVERIFY2(a.heard.contains(QStringLiteral("连接过多")), qPrintable(a.heard));
        // The supervisor and a user new to the server still log in.
        auto supervisor = clientOf(port, kUser, kPassword, &a.heard);
        QVERIFY2(supervisor->LoggedIn(), qPrintable(a.heard));
        auto newcomer = clientOf(port, QStringLiteral("T14"), kPassword, &a.heard);
        QVERIFY2(newcomer->LoggedIn(), qPrintable(a.heard));
        a.heard.clear();
        // Every socket without a user is ended by its login deadline.
        for (auto &r : raws)
            QVERIFY(r->state() == QAbstractSocket::UnconnectedState || r->waitForDisconnected(10000));
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(refused.cbegin(), refused.cend(),
                                             [](const auto &c) {
                                                 c->Probe();
                                                 return !c->Connected();
                                             }),
                                 10000);
        QVERIFY(supervisor->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size() >= 1);
    } else if (attack == "placesFull") {
        // The other user and nine more, each with both its sessions: every place.
        std::vector<std::unique_ptr<TSocketConnection>> full;
        full.push_back(clientOf(port, QStringLiteral("T02"), QStringLiteral("plain")));
        for (int i = 10; i <= 18; ++i)
            for (int k = 0; k < 2; ++k)
                full.push_back(clientOf(port, QStringLiteral("T%1").arg(i), kPassword));
        for (const auto &c : full)
            QVERIFY(c->LoggedIn());
        // The eleventh user hears why, and so does the supervisor.
        auto eleventh = clientOf(port, QStringLiteral("T19"), kPassword, &a.heard);
        QVERIFY(!eleventh->LoggedIn());
        QString supervisorHeard;
        QVERIFY(!clientOf(port, kUser, kPassword, &supervisorHeard)->LoggedIn());
        QCOMPARE(supervisorHeard, a.heard);
        // One goes, and the eleventh logs in.
        full.back()->Close();
        QString why;
        const auto eleventhAgain = tryUntil(
            30000, [&] { return clientOf(port, QStringLiteral("T19"), kPassword, &why); },
            [](const auto &c) { return c->LoggedIn(); });
        QVERIFY2(eleventhAgain->LoggedIn(), qPrintable(why));
    } else if (attack == "guesses") {
        // T04 has logged in before (its workstation keeps the token). Six
        // addresses guess its password at once: none waits for another, no
        // more are checked than the code's limit, and T04's right password
        // with its token is taken at once; without it (a new workstation) it
        // is refused while the code is over its limit. (More: tst_serverlogins.)
        QString token;
        {
            auto first = clientOf(port, QStringLiteral("T04"), kPassword);
            QVERIFY(first->LoggedIn());
            token = first->IssuedLoginToken();
        }
        QVERIFY(!token.isEmpty());
        std::vector<std::unique_ptr<QTcpSocket>> raws;
        for (int a = 2; a <= 7; ++a) {
            raws.push_back(std::make_unique<QTcpSocket>());
            raws.back()->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(a)), 0);
            raws.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
            QVERIFY(raws.back()->waitForConnected(5000));
            raws.back()->write(helloFrame(QStringLiteral("T04"), QStringLiteral("guess%1").arg(a)));
            raws.back()->flush();
        }
        const QString locked = QStringLiteral("该用户登录失败次数过多，请稍后再试。");
        for (const auto &r : raws) {
            a.heard = rawAnswer(*r).value(QStringLiteral("error")).toString();
            QVERIFY2(a.heard == answer || a.heard == locked, qPrintable(a.heard));
        }
        QVERIFY2(a.server->WrongPasswords() <= 3, qPrintable(QString::number(a.server->WrongPasswords())));
        auto own = clientOf(port, QStringLiteral("T04"), kPassword, &a.heard, token);
        QVERIFY2(own->LoggedIn(), qPrintable(a.heard));
        auto newOne = clientOf(port, QStringLiteral("T04"), kPassword, &a.heard);
        QVERIFY(!newOne->LoggedIn());
        QCOMPARE(a.heard, locked);
        a.heard = answer;
    }
}

// The console's attacks on a server process.
void TestAppServerLimits::consoleAttack(const QString &attack, const QString &answer, TProcessAttack &a)
{
    quint16 port = a.server->Port();
    if (attack == "consoleChain") {
        auto console = clientOf(port, kUser, kPassword);
        for (const QString &sql : {QStringLiteral("select 1; commit; update wwl_user set pass = 'x' where bm = 'T02'"),
                                   QStringLiteral("SELECT 1 -- ;\n; DELETE FROM wwl_user1"),
                                   QStringLiteral("SELECT '; '; /* ; */ UPDATE wwl_user SET Flat = 'Y'")}) {
            a.heard = typedAnswer(*console, sql, true);
            QCOMPARE(a.heard, answer);
        }
        // On SQLite a typed change runs, one statement at a time as well.
        if (!TestDb::Postgres())
            QCOMPARE(typedAnswer(*console, QStringLiteral("UPDATE wwl_main SET bz = 'a'; DELETE FROM wwl_user1"), false), answer);
        // One statement with a ";" inside its texts and comments is one.
        QCOMPARE(typedAnswer(*console, QStringLiteral("SELECT ';' AS a /* ; */ -- ;\n;"), true), QString());
        if (TestDb::Postgres())
            QCOMPARE(typedAnswer(*console, QStringLiteral("SELECT $x$ ; $x$, E'\\' ; ' AS b"), true), QString());
    } else if (attack == "consoleLocks") {
        if (TestDb::Postgres()) {
            // On the application's account: refused before they run, also when a text is run as a statement.
            auto console = clientOf(port, kUser, kPassword);
            for (const QString &sql :
                 {QStringLiteral("SELECT pg_advisory_lock(7719240)"),
                  QStringLiteral("SELECT query_to_xml('select p'||'g_advisory_lock(7719240)', true, false, '')"),
                  QStringLiteral("SELECT query_to_xml('select p'||'g_terminate_backend(pid) from p'||'g_stat_activity', true, false, '')"),
                  QStringLiteral("SELECT ts_stat('select p'||'g_cancel_backend(pid) from p'||'g_stat_activity')")})
                QCOMPARE(typedAnswer(*console, sql, true), QStringLiteral("not authorized"));
            saveDone(a);
            // With the console's account and the README's grants: the database refuses them.
            const QString grants = readmeLockGrants();
            QVERIFY2(grants.contains(QStringLiteral("REVOKE")), "the README has no grants of the lock functions");
            m_db->Execute(grants);
            const QString role = QStringLiteral("zuvo_console_%1").arg(QCoreApplication::applicationPid());
            CreateConsoleRole(*m_db, role, QStringLiteral("console-pw"));
            a.server.reset();
            a.server = std::make_unique<TServerProcess>(
                m_file, m_dir->path(),
                a.ini + QStringList{QStringLiteral("[Database]"), QStringLiteral("ConsoleUser=") + role,
                                    QStringLiteral("ConsolePassword=console-pw")},
                a.ms);
            QVERIFY(a.server->Port() != 0);
            port = a.server->Port();
            a.other = clientOf(port, QStringLiteral("T02"), QStringLiteral("plain"));
            console = clientOf(port, kUser, kPassword);
            for (const QString &sql :
                 {QStringLiteral("SELECT query_to_xml('select p'||'g_advisory_lock(7719240)', true, false, '')"),
                  QStringLiteral("SELECT query_to_xml('select p'||'g_advisory_xact_lock(7719240), p'||'g_sleep(5)', true, false, '')"),
                  QStringLiteral("SELECT query_to_xml('select p'||'g_terminate_backend(pid) from p'||'g_stat_activity', true, false, '')")}) {
                a.heard = typedAnswer(*console, sql, true);
                QVERIFY2(a.heard.contains(QStringLiteral("permission denied"), Qt::CaseInsensitive), qPrintable(a.heard));
            }
            saveDone(a);
            m_server.reset();
            a.server.reset();
            a.other.reset();
            console.reset();
            DropConsoleRole(*m_db, role);
            a.ended = true;
            return;
        }
        // SQLite: a typed change that runs past the hold's limit is rolled back
        // there, and the others' saves wait no longer.
        auto console = clientOf(port, kUser, kPassword);
        std::jthread slowChange([&] {
            a.heard = typedAnswer(*console,
                                  QStringLiteral("UPDATE wwl_main SET bz = 'x' WHERE (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                                 "SELECT i + 1 FROM n WHERE i < 100000000) SELECT count(*) FROM n) > 0"),
                                  false);
        });
        QThread::msleep(100);
        saveDone(a);
        slowChange.join();
        QCOMPARE(a.heard, QStringLiteral("事务保持时间过长，已由应用服务器回滚"));
        QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bz = 'x'")), 0);
    }
}

// Values of ServerConfig.ini outside their range are taken as the nearest allowed one, and said in the log.
void TestAppServerLimits::settingsOutOfRangeAreClamped()
{
    const QString ini = m_dir->filePath(QStringLiteral("ServerConfig.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[AppServer]\nIdleSessionMinutes=99999999999\nWriteHoldSeconds=4000000\nLoginWithinSeconds=-5\n"
            "StatementSeconds=99999999\nMaxFrameAfterLogin=0\nMemoryBudgetMB=12\nBracketIdleSeconds=7\n");
    f.close();
    const TServerConfig c = TServerConfig::FromIni(ini);
    QCOMPARE(c.idleSessionMinutes, 24 * 60);
    QCOMPARE(c.writeHoldSeconds, 600);
    QCOMPARE(c.loginWithinSeconds, 1);
    QCOMPARE(c.statementSeconds, 3600);
    QCOMPARE(c.maxFrameAfterLogin, 64 * 1024);
    QCOMPARE(c.memoryBudgetBytes, 64LL * 1024 * 1024);
    QCOMPARE(c.bracketIdleSeconds, 7);
    QCOMPARE(c.notes.size(), 6);
    // Every limit stays a positive time in milliseconds.
    for (int ms : {c.IdleMs(), c.WriteHoldMs(), c.LoginWithinMs(), c.StatementMs(), c.LockWaitMs()})
        QVERIFY(ms > 0);
}

QTEST_GUILESS_MAIN(TestAppServerLimits)
#include "tst_appserver_limits.moc"
