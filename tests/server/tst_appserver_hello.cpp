// The application server's logins, in-process on a free loopback port: the
// hello gate (nothing served before it, and no session made but by a good
// login, whatever the first frame), the hello's answers (none with the
// database's words), an unreachable or vanished server, a code locked by
// wrong passwords, plain-text passwords upgraded, the login's time and
// connection limits, the database named.

#include "appserversuite.h"
#include "loginlimits.h"
#include "serverclients.h"

#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/password.h"
#include "platform/remote/protocol.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QTcpSocket>
#include <QFile>
#include <QtTest>
#include <memory>

class TestAppServerHello : public TAppServerSuite {
    Q_OBJECT
private slots:
    void initTestCase() { prepareTemplate(); }
    void init() { startServer(); }
    void cleanup() { stopServer(); }

    void nothingServedBeforeHello_data();
    void nothingServedBeforeHello();
    void noSessionBeforeAGoodLogin_data();
    void noSessionBeforeAGoodLogin();
    void loginAnswersCarryNoDatabaseText_data();
    void loginAnswersCarryNoDatabaseText();
    void hello_data();
    void hello();
    void unreachableServerIsAnError();
    void serverGoneMidSessionIsAnError();
    void codeLockedForLoginsWithoutAToken();
    void plainTextUpgradedAtLogin();
    void loginWithinTimeAndConnectionLimit();
    void helloNamesTheDatabase();
    void loginReachesTheFileAsItIs();
    void validTokensKnownFromTheStart();
};

void TestAppServerHello::nothingServedBeforeHello_data()
{
    QTest::addColumn<QString>("op");
    QTest::newRow("open") << "open";
    QTest::newRow("execute") << "execute";
    QTest::newRow("apply") << "apply";
    QTest::newRow("call") << "call";
}

void TestAppServerHello::nothingServedBeforeHello()
{
    QFETCH(QString, op);
    auto c = connect(QString());
    // Also after a refused hello.
    QVERIFY_THROWS_EXCEPTION(TDbError, c->Hello(kUser, QStringLiteral("wrong")));
    QVERIFY(c->Connected());
    try {
        if (op == "open") {
            c->OpenProvider(QStringLiteral("DP_test"), QStringLiteral("Typed"),
                            {{QStringLiteral("sql"), QStringLiteral("SELECT * FROM wwl_user")}});
        } else if (op == "execute") {
            c->ExecuteProvider(QStringLiteral("DP_test"), QStringLiteral("Typed"),
                               {{QStringLiteral("sql"), QStringLiteral("DELETE FROM wwl_user")}});
        } else if (op == "apply") {
            TChangeSet cs;
            TChange ch;
            ch.kind = TChange::Insert;
            ch.values = {{QStringLiteral("bm"), QStringLiteral("HP9")}};
            cs.changes << ch;
            c->ApplyProvider(QStringLiteral("DPWLEngGL"), cs, 0);
        } else {
            call(*c, QStringLiteral("AppBCR"), 1);
        }
        QFAIL("served before a good hello");
    } catch (const TDbError &e) {
        QCOMPARE(e.Message(), QStringLiteral("请先登录应用服务器"));
    }
    QCOMPARE(count(QStringLiteral("wwl_user"), QStringLiteral("bm LIKE 'T0%'")), 3);
    QCOMPARE(count(QStringLiteral("wwl_main")), 1);
}

void TestAppServerHello::noSessionBeforeAGoodLogin_data()
{
    QTest::addColumn<QVariantMap>("frame");
    QTest::addColumn<QString>("refusal");   // what it is answered (empty: no error)
    const QString first = QStringLiteral("请先登录应用服务器");
    QTest::newRow("a ping") << QVariantMap{{"op", "ping"}} << QString();
    QTest::newRow("an open") << QVariantMap{{"op", "open"}, {"provider", "DPWLEngGL"}, {"statement", "All"}} << first;
    QTest::newRow("an apply") << QVariantMap{{"op", "apply"}, {"provider", "DPWLEngGL"}} << first;
    QTest::newRow("a call") << QVariantMap{{"op", "call"}, {"method", "GetCKName"}, {"args", QVariantList{QVariant()}}}
                            << first;
    QTest::newRow("no op") << QVariantMap{{"user", kUser}} << first;
    QTest::newRow("a wrong password")
        << QVariantMap{{"op", "hello"}, {"version", Protocol::Version}, {"user", kUser}, {"password", "wrong"}}
        << QStringLiteral("用户名或密码不正确");
    QTest::newRow("another version")
        << QVariantMap{{"op", "hello"}, {"version", Protocol::Version - 1}, {"user", kUser}, {"password", kPassword}}
        << QStringLiteral("应用服务器版本不符");
}

// A first frame that is no good login is answered as one before a login
// (a ping as alive) and makes no session: the socket stays one without a
// user, read again by the server for its next frame, and its good hello
// then makes the one session.
void TestAppServerHello::noSessionBeforeAGoodLogin()
{
    QFETCH(QVariantMap, frame);
    QFETCH(QString, refusal);
    // (No delay after a failure here: the same socket logs in next.)
    TServerConfig config = m_server->Config();
    config.loginDelayMs = 0;
    restart(config);
    const int served = m_server->SessionsServed();
    QTcpSocket raw;
    raw.connectToHost(QStringLiteral("127.0.0.1"), m_server->Port());
    QVERIFY(raw.waitForConnected(5000));
    frame.insert(QStringLiteral("id"), 7);
    raw.write(Protocol::Encode(frame));
    raw.flush();
    const QVariantMap answer = rawAnswer(raw);
    QCOMPARE(answer.value(QStringLiteral("id")).toInt(), 7);
    QCOMPARE(answer.value(QStringLiteral("error")).toString(), refusal);
    QCOMPARE(m_server->SessionsServed(), served);
    QVERIFY(raw.state() == QAbstractSocket::ConnectedState);
    raw.write(helloFrame(kUser, kPassword, 8));
    raw.flush();
    const QVariantMap hello = rawAnswer(raw);
    QVERIFY2(hello.value(QStringLiteral("ok")).toBool(), qPrintable(hello.value(QStringLiteral("error")).toString()));
    QCOMPARE(m_server->SessionsServed(), served + 1);
}

void TestAppServerHello::loginAnswersCarryNoDatabaseText_data()
{
    QTest::addColumn<QString>("table");   // the table that cannot be read
    QTest::addColumn<bool>("token");      // the hello carries a login token
    QTest::newRow("the tokens' table, a hello with a token") << "wwl_login_token" << true;
    QTest::newRow("the users' table") << "wwl_user" << false;
}

// A hello whose reads fail in the database is answered that the database
// cannot be reached, in the program's words alone: never the database's
// own text, nor a statement or a table's name (the client has not logged in).
void TestAppServerHello::loginAnswersCarryNoDatabaseText()
{
    QFETCH(QString, table);
    QFETCH(bool, token);
    m_db->Execute(QStringLiteral("ALTER TABLE %1 RENAME TO zz_away").arg(table));
    QTcpSocket raw;
    raw.connectToHost(QStringLiteral("127.0.0.1"), m_server->Port());
    QVERIFY(raw.waitForConnected(5000));
    raw.write(helloFrame(kUser, kPassword, 1, token ? LoginToken::New() : QString()));
    raw.flush();
    const QVariantMap answer = rawAnswer(raw);
    m_db->Execute(QStringLiteral("ALTER TABLE zz_away RENAME TO %1").arg(table));
    QVERIFY(!answer.value(QStringLiteral("ok")).toBool());
    QCOMPARE(answer.value(QStringLiteral("error")).toString(), QStringLiteral("应用服务器无法连接数据库"));
    QCOMPARE(answer.value(QStringLiteral("unreachable")).toString(), QStringLiteral("database"));
    // Once it can be read again, the same hello logs in.
    raw.write(helloFrame(kUser, kPassword, 2, token ? LoginToken::New() : QString()));
    raw.flush();
    QVERIFY(rawAnswer(raw).value(QStringLiteral("ok")).toBool());
}

void TestAppServerHello::hello_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("hashed password") << "T01" << "secret" << QString();
    QTest::newRow("plain-text row") << "T02" << "plain" << QString();
    QTest::newRow("wrong password") << "T01" << "secreT" << QStringLiteral("用户名或密码不正确");
    QTest::newRow("unknown user") << "T09" << "secret" << QStringLiteral("用户名或密码不正确");
    QTest::newRow("empty user") << "" << "" << QStringLiteral("用户名或密码不正确");
    QTest::newRow("quote in user") << "T01' OR '1'='1" << "secret" << QStringLiteral("用户名或密码不正确");
    QTest::newRow("disabled user") << "T03" << "secret" << QStringLiteral("该用户已被停用");
}

void TestAppServerHello::hello()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, refusal);
    auto c = connect(QString());
    if (refusal.isEmpty()) {
        c->Hello(user, password);
        QVERIFY(c->LoggedIn());
        QCOMPARE(c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 1);
        return;
    }
    try {
        c->Hello(user, password);
        QFAIL("hello accepted");
    } catch (const TDbError &e) {
        QCOMPARE(e.Message(), refusal);
    }
    QVERIFY(!c->LoggedIn());
    QVERIFY(c->Connected());   // the connection stays, unauthenticated
}

void TestAppServerHello::unreachableServerIsAnError()
{
    const quint16 port = m_server->Port();
    m_server->Close();
    TSocketConnection c;
    c.SetPort(port);
    c.SetConnectTimeout(2000);
    try {
        c.Open();
        QFAIL("connected to nothing");
    } catch (const TDbError &e) {
        QVERIFY2(e.Message().startsWith(QStringLiteral("无法连接应用服务器")), qPrintable(e.Message()));
        // The system's reason is named.
        QVERIFY2(!e.Message().contains(QStringLiteral("（）")), qPrintable(e.Message()));
    }
    QVERIFY(!c.Connected());
    QVariantList args{QString(), QString(), QString()};
    QVERIFY_THROWS_EXCEPTION(TDbError, c.Call(QStringLiteral("SetPriceMoneyNumber"), args));
}

void TestAppServerHello::serverGoneMidSessionIsAnError()
{
    auto c = connect();
    m_server->Close();
    QVariantList args{QString(), QString(), QString()};
    try {
        c->Call(QStringLiteral("SetPriceMoneyNumber"), args);
        QFAIL("an answer from a server that is gone");
    } catch (const TDbError &e) {
        QCOMPARE(e.Message(), QStringLiteral("应用服务器已断开"));
    }
    QCOMPARE(args, (QVariantList{QString(), QString(), QString()}));   // no made-up answer
    QVERIFY(!c->Connected());
}

// A code's wrong passwords, from any address, keep logins of it without a
// login token out (their password is not checked); an unknown code is counted
// alike. The workstation that logged in before carries its token and is let
// in; other codes are not held up.
void TestAppServerHello::codeLockedForLoginsWithoutAToken()
{
    const QString locked = QStringLiteral("该用户登录失败次数过多，请稍后再试。");
    TServerConfig config = m_server->Config();
    config.lockoutFailures = 3;
    restart(config);
    QString token;
    {
        auto before = connect();
        token = before->IssuedLoginToken();
        QVERIFY(!token.isEmpty());
    }
    auto c = connect(QString());
    // (Each attempt after the address's failure waits out its delay, here a few ms.)
    auto attempt = [&](const QString &user, const QString &password) {
        QThread::msleep(60);
        c->Hello(user, password);
    };
    for (const QString &user : {kUser, QStringLiteral("T99")}) {
        for (int i = 0; i < 3; ++i) {
            try {
                attempt(user, QStringLiteral("wrong"));
                QFAIL("a wrong password logged in");
            } catch (const TLoginRefused &e) {
                QCOMPARE(e.Message(), QStringLiteral("用户名或密码不正确"));
            }
        }
        const int derived = Password::DerivationCount();
        try {
            attempt(user, kPassword);
            QFAIL("a login without a token while its code is over the limit");
        } catch (const TLoginRefused &e) {
            QCOMPARE(e.Message(), locked);
            QVERIFY(e.Later());
        }
        QCOMPARE(Password::DerivationCount(), derived);   // its password was not checked
    }
    // With its token, the code's own workstation is let in.
    auto own = connect(kUser, kPassword, token);
    QVERIFY(own->LoggedIn());
    QVERIFY(own->IssuedLoginToken().isEmpty());   // the token it carries stays good
    // Other users are not held up.
    attempt(QStringLiteral("T02"), QStringLiteral("plain"));
    QVERIFY(c->LoggedIn());
}

void TestAppServerHello::plainTextUpgradedAtLogin()
{
    auto c = connect(QStringLiteral("T02"), QStringLiteral("plain"));
    const QString stored = m_db->Scalar(QStringLiteral("SELECT pass FROM wwl_user WHERE bm = 'T02'")).toString();
    QVERIFY(Password::IsHashed(stored));
    QVERIFY(Password::Verify(QStringLiteral("plain"), stored));
}

void TestAppServerHello::loginWithinTimeAndConnectionLimit()
{
    TServerConfig config = m_server->Config();
    config.loginWithinMs = 300;
    config.maxConnections = 2;
    restart(config);
    auto a = connect();
    QTcpSocket idle;   // connects and never says hello
    idle.connectToHost(QStringLiteral("127.0.0.1"), m_server->Port());
    QVERIFY(idle.waitForConnected(5000));
    QTRY_COMPARE(m_server->SessionCount(), 2);
    // A third is turned away while two are served.
    QTcpSocket third;
    third.connectToHost(QStringLiteral("127.0.0.1"), m_server->Port());
    QVERIFY(third.waitForConnected(5000));
    QVERIFY(third.state() == QAbstractSocket::UnconnectedState || third.waitForDisconnected(5000));
    // The silent one is dropped once its time to log in has passed; the logged-in one stays.
    QVERIFY(idle.state() == QAbstractSocket::UnconnectedState || idle.waitForDisconnected(5000));
    QCOMPARE(a->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 1);
}

void TestAppServerHello::helloNamesTheDatabase()
{
    auto c = connect();
    QCOMPARE(c->ServerDatabase(), TestDb::Postgres() ? Dialect::Display(m_file) : QFileInfo(m_file).canonicalFilePath());
}

// A client reaches the database file as it is when it logs in: a file put in
// the old one's place, or one that was missing when the server began.
void TestAppServerHello::loginReachesTheFileAsItIs()
{
    if (TestDb::Postgres())
        QSKIP("a database file is SQLite's");
    // (Without a write-ahead log, so the file alone is the database.)
    m_server.reset();
    m_db->Execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
    restart(TServerConfig());
    QVERIFY(connect()->LoggedIn());
    QTest::qWait(100);

    const QString other = m_dir->filePath(QStringLiteral("other.db"));
    m_db->Execute(QStringLiteral("VACUUM INTO :file"), {{QStringLiteral("file"), other}});
    {
        TADOConnection conn(QStringLiteral("tst_appserver_other"), other);
        conn.Execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
        conn.Execute(QStringLiteral("INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('T04', '赵六', :h, 'N')"),
                     {{QStringLiteral("h"), m_hash}});
        conn.Close();
    }
    QVERIFY(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(m_file).constData()) == 0);
    auto c = connect(QStringLiteral("T04"), kPassword);
    QVERIFY(c->LoggedIn());
    c.reset();

    // The file missing while the server starts, back before the client comes.
    m_server.reset();
    const QString away = m_dir->filePath(QStringLiteral("away.db"));
    QVERIFY(QFile::rename(m_file, away));
    restart(TServerConfig());
    QTest::qWait(100);
    QVERIFY(QFile::rename(away, m_file));
    QVERIFY(connect()->LoggedIn());
}

QTEST_GUILESS_MAIN(TestAppServerHello)
// The tokens the database holds unexpired are known as valid as soon as
// the server listens (their hellos are answered before strangers' from the
// start, a flood that meets a restart never puts them behind), never one
// expired; a token issued at a login is known from then on.
void TestAppServerHello::validTokensKnownFromTheStart()
{
    QCOMPARE(m_server->LoginTokensKnown(), 0);
    QStringList issued;
    for (const QString &user : {kUser, QStringLiteral("T02")}) {
        const auto c = connect(user, user == kUser ? kPassword : QStringLiteral("plain"));
        QVERIFY(c->LoggedIn());
        issued << c->IssuedLoginToken();
        QVERIFY(!issued.last().isEmpty());
    }
    QCOMPARE(m_server->LoginTokensKnown(), 2);
    // One of them expired a second ago; and one that expired long ago.
    m_db->Execute(QStringLiteral("UPDATE wwl_login_token SET expires = :e WHERE hash = :h"),
                  {{QStringLiteral("e"), LoginToken::Moment(QDateTime::currentDateTimeUtc().addSecs(-1))},
                   {QStringLiteral("h"), LoginToken::Hash(issued.at(1))}});
    m_db->Execute(QStringLiteral("INSERT INTO wwl_login_token (hash, bm, expires) VALUES (:h, :b, :e)"),
                  {{QStringLiteral("h"), LoginToken::Hash(LoginToken::New())}, {QStringLiteral("b"), kUser},
                   {QStringLiteral("e"), QStringLiteral("2001-01-01 00:00:00")}});
    restart(m_server->Config());
    QCOMPARE(m_server->LoginTokensKnown(), 1);
    // The one known logs in with its token, and stays known.
    const auto again = connect(kUser, kPassword, issued.at(0));
    QVERIFY(again->LoggedIn());
    QVERIFY(again->IssuedLoginToken().isEmpty());   // (its token was valid: none new)
    QCOMPARE(m_server->LoginTokensKnown(), 1);
}

#include "tst_appserver_hello.moc"
