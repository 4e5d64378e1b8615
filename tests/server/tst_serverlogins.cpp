// Logins against a server started as a process of its own, on both
// databases, from many loopback addresses (the whole of 127/8 is loopback):
// a stranger's guesses are limited per user code across every address (the
// server's log counts the passwords it checked), a workstation that logged in
// before carries its login token and is let in within the bound whatever the
// strangers do, one without a token is refused while its code is over the
// limit, an address that fails is refused for a while without its attempts
// being checked, and sockets that stall before their first frame take neither
// the honest users' saves nor their logins.

#include "processfixture.h"
#include "tryuntil.h"

#include "appserver.h"
#include "loginlimits.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/password.h"
#include "platform/remote/protocol.h"
#include "platform/remote/socketconnection.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include "suitehelpers.h"
#include "testsupport.h"
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
const QString kSupervisor = QStringLiteral("T01");
const QString kPassword = QStringLiteral("secret");
const QString kBadLogin = QStringLiteral("用户名或密码不正确");
const QString kCodeLocked = QStringLiteral("该用户登录失败次数过多，请稍后再试。");
// An address put off (or with its checks running): said with when to try again.
bool tooFrequent(const QString &said)
{
    static const QRegularExpression text(QStringLiteral("^登录尝试过于频繁，请在 \\d+ 秒后再试。$"));
    return text.match(said).hasMatch();
}
// The rates' refusals, with when to try again (N seconds).
const QRegularExpression kCodeRate(QStringLiteral("^该用户登录过于频繁（每分钟最多 (\\d+) 次），请在 (\\d+) 秒后再试。$"));
const QRegularExpression kAddressRate(
    QStringLiteral("^从本机所在的网络地址登录过于频繁（每分钟最多 (\\d+) 次），请在 (\\d+) 秒后再试。$"));
// The bound a right password with a token is promised is 5 s; asserted with
// room for a machine loaded by other work (the figure is logged).
constexpr qint64 kLoginBoundMs = 15000;
constexpr int kLockoutFailures = 10;

bool ok(const QVariantMap &answer)
{
    return answer.value(QStringLiteral("ok")).toBool();
}

// Whether a rate's refusal names the rate, and when to try again (within the minute).
bool rateSaid(const QRegularExpression &rate, const QVariantMap &answer, int most)
{
    const QRegularExpressionMatch m = rate.match(answer.value(QStringLiteral("error")).toString());
    const int seconds = m.captured(2).toInt();
    return m.hasMatch() && m.captured(1).toInt() == most && seconds >= 1 && seconds <= 60
        && answer.value(QStringLiteral("retryAfter")).toInt() == seconds;
}

QString said(const QVariantMap &answer)
{
    return answer.value(QStringLiteral("error")).toString();
}

} // namespace

class TestServerLogins : public QObject, protected TServerFixture {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginsBesideStrangers_data();
    void loginsBesideStrangers();
    void loginWaitsEndInTime();
    void tokenRenewedAtMostDaily();
    void placesFullKeepTokens();
    void goodLoginsLimitedInRate();
    void tokensKeptBesideAnothersLogins();
    void tokenWriteWaitsForALock();
    void tokenLoginsBesideTheRates();
    void tokenWrittenOnceTheTableTakesIt();

private:
    // A login of the code from the address that gives a token (none: empty).
    QString tokenOf(const QString &user, const QString &from);
    // The hellos sent at once from raw sockets, and their answers.
    QList<QVariantMap> burst(const QList<std::pair<QString, QString>> &fromAndUser, const QString &password);
    // Saves of T02's goods for ms milliseconds: how many a second.
    double saveRate(TSocketConnection &c, int ms, const QString &prefix);
    // The rows of loginsBesideStrangers.
    void guessesFromManyAddresses();
    void guessesAtAColleaguesAddress();
    void unknownCodesFromOneAddress();
    void stalledSockets();

    QString m_hash;
};

void TestServerLogins::initTestCase()
{
    m_hash = Password::Hash(kPassword);
}

void TestServerLogins::init()
{
    static int n = 0;
    MakeDatabase(QStringLiteral("tst_serverlogins_%1").arg(++n), m_hash);
    if (!QTest::currentTestFailed())   // the settings as delivered, but for the supervisor's code
        StartServer(kSupervisor, {});
}

void TestServerLogins::cleanup()
{
    ClearServer();
}

QString TestServerLogins::tokenOf(const QString &user, const QString &from)
{
    qint64 ms = 0;
    const QVariantMap answer = loginFrom(m_server->Port(), from, user, kPassword, &ms);
    return answer.value(QStringLiteral("ok")).toBool() ? answer.value(QStringLiteral("token")).toString() : QString();
}

QList<QVariantMap> TestServerLogins::burst(const QList<std::pair<QString, QString>> &fromAndUser, const QString &password)
{
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (const auto &[from, user] : fromAndUser) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(QHostAddress(from), 0);
        s->connectToHost(QStringLiteral("127.0.0.1"), m_server->Port());
        sockets.push_back(std::move(s));
    }
    for (size_t i = 0; i < sockets.size(); ++i) {
        if (!sockets[i]->waitForConnected(10000))
            continue;
        sockets[i]->write(helloFrame(fromAndUser[qsizetype(i)].second, password + QString::number(i)));
        sockets[i]->flush();
    }
    QList<QVariantMap> answers;
    for (const auto &s : sockets)
        answers << rawAnswer(*s, 30000);
    return answers;
}

double TestServerLogins::saveRate(TSocketConnection &c, int ms, const QString &prefix)
{
    QElapsedTimer t;
    t.start();
    int saved = 0;
    while (t.elapsed() < ms) {
        QString why;
        if (!saveGoods(c, prefix + QString::number(saved), &why)) {
            qWarning("a save failed: %s", qPrintable(why));
            return -1;
        }
        ++saved;
    }
    return saved * 1000.0 / double(t.elapsed());
}

void TestServerLogins::loginsBesideStrangers_data()
{
    QTest::addColumn<QString>("attack");
    QTest::newRow("4 wrong passwords from each of 40 addresses for the supervisor") << "manyAddresses";
    QTest::newRow("wrong passwords for a colleague's code from the colleague's own address") << "colleague";
    QTest::newRow("150 unknown codes from one address") << "unknownCodes";
    QTest::newRow("stalled and half-sent hellos from 200 addresses") << "stalls";
}

void TestServerLogins::loginsBesideStrangers()
{
    QFETCH(QString, attack);
    if (attack == "manyAddresses")
        guessesFromManyAddresses();
    else if (attack == "colleague")
        guessesAtAColleaguesAddress();
    else if (attack == "unknownCodes")
        unknownCodesFromOneAddress();
    else if (attack == "stalls")
        stalledSockets();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_server->Running());
    // Users log in and save as before.
    auto other = clientOf(m_server->Port(), QStringLiteral("T02"), kPassword);
    QVERIFY(other->LoggedIn());
    QString why;
    QVERIFY2(saveGoods(*other, QStringLiteral("SQ9"), &why), qPrintable(why));
}

void TestServerLogins::guessesFromManyAddresses()
{
    const quint16 port = m_server->Port();
    qint64 ms = 0;
    QVariantMap answer;
    // The supervisor has logged in before from 127.0.0.3 and from 127.0.0.10 (an attacker's address later).
    const QString known = tokenOf(kSupervisor, QStringLiteral("127.0.0.3"));
    const QString atAttacker = tokenOf(kSupervisor, QStringLiteral("127.0.0.10"));
    QVERIFY(!known.isEmpty() && !atAttacker.isEmpty() && known != atAttacker);
    QList<std::pair<QString, QString>> guesses;
    for (int a = 0; a < 40; ++a)
        for (int k = 0; k < 4; ++k)
            guesses << std::pair{QStringLiteral("127.0.0.%1").arg(10 + a), kSupervisor};
    std::jthread rightOnes([&] {
        // Beside the guesses: with a token from the known address and from an attacker's own.
        QThread::msleep(100);
        for (const auto &[from, token] : {std::pair{QStringLiteral("127.0.0.3"), known},
                                          std::pair{QStringLiteral("127.0.0.10"), atAttacker}}) {
            qint64 took = 0;
            const QVariantMap a = loginFrom(port, from, kSupervisor, kPassword, &took, token);
            qInfo("the right password with a token from %s beside the guesses: answered after %lld ms",
                  qPrintable(from), took);
            answer = a.value(QStringLiteral("ok")).toBool() ? answer : a;
            ms = qMax(ms, took);
        }
    });
    const QList<QVariantMap> answers = burst(guesses, QStringLiteral("guess"));
    rightOnes.join();
    QVERIFY2(answer.isEmpty(), qPrintable(said(answer)));
    QVERIFY2(ms <= kLoginBoundMs, qPrintable(QString::number(ms)));
    int checked = 0, locked = 0, frequent = 0;
    for (const QVariantMap &a : answers) {
        QVERIFY(!ok(a));
        const QString why = said(a);
        QVERIFY2(why == kBadLogin || why == kCodeLocked || tooFrequent(why), qPrintable(why));
        checked += why == kBadLogin;
        locked += why == kCodeLocked;
        frequent += tooFrequent(why);
    }
    const qint64 wrong = m_server->WrongPasswords();
    qInfo("160 guesses from 40 addresses: %d wrong, %d refused for the code, %d for their address; "
          "the server checked %lld wrong passwords",
          checked, locked, frequent, wrong);
    // However many addresses, no more wrong passwords than the limit were checked.
    QCOMPARE(wrong, qint64(checked));
    QVERIFY2(wrong > 0 && wrong <= kLockoutFailures, qPrintable(QString::number(wrong)));
    // Without a token (a new workstation), the right password is refused while the code is over the limit.
    answer = loginFrom(port, QStringLiteral("127.0.0.4"), kSupervisor, kPassword, &ms);
    QCOMPARE(said(answer), kCodeLocked);
    QVERIFY(answer.value(QStringLiteral("later")).toBool());
    QCOMPARE(m_server->WrongPasswords(), wrong);   // its password was not checked
    // With a token, again from the known address.
    answer = loginFrom(port, QStringLiteral("127.0.0.3"), kSupervisor, kPassword, &ms, known);
    QVERIFY2(ok(answer), qPrintable(said(answer)));
}

void TestServerLogins::guessesAtAColleaguesAddress()
{
    const quint16 port = m_server->Port();
    qint64 ms = 0;
    QVariantMap answer;
    // T05 works at 127.0.0.5; someone there guesses T05's password.
    const QString token = tokenOf(QStringLiteral("T05"), QStringLiteral("127.0.0.5"));
    QVERIFY(!token.isEmpty());
    QList<std::pair<QString, QString>> guesses;
    for (int k = 0; k < 16; ++k)
        guesses << std::pair{QStringLiteral("127.0.0.5"), QStringLiteral("T05")};
    const QList<QVariantMap> answers = burst(guesses, QStringLiteral("guess"));
    for (const QVariantMap &a : answers)
        QVERIFY2(!ok(a) && !said(a).isEmpty(), qPrintable(said(a)));
    answer = loginFrom(port, QStringLiteral("127.0.0.5"), QStringLiteral("T05"), kPassword, &ms, token);
    qInfo("T05's right password with its token beside the guesses at its address: answered after %lld ms", ms);
    QVERIFY2(ok(answer), qPrintable(said(answer)));
    QVERIFY2(ms <= kLoginBoundMs, qPrintable(QString::number(ms)));
    // A valid token gets no new one; the token's own wrong passwords: five
    // within the window, then it is void (and gone from the database).
    QVERIFY(!answer.contains(QStringLiteral("token")));
    auto tokensOfT05 = [&] {
        return m_db->Scalar(QStringLiteral("SELECT count(*) FROM wwl_login_token WHERE bm = 'T05'")).toInt();
    };
    QCOMPARE(tokensOfT05(), 1);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(said(loginFrom(port, QStringLiteral("127.0.0.5"), QStringLiteral("T05"), QStringLiteral("wrong"), &ms,
                                token)),
                 kBadLogin);
    QCOMPARE(tokensOfT05(), 0);
    // The void token is none: the right password from another address is
    // taken as a new workstation's (a new token, or a refusal while the
    // code is over its limit), never as the token's.
    answer = loginFrom(port, QStringLiteral("127.0.0.6"), QStringLiteral("T05"), kPassword, &ms, token);
    if (ok(answer)) {
        const QString renewed = answer.value(QStringLiteral("token")).toString();
        QVERIFY(!renewed.isEmpty() && renewed != token);
        QCOMPARE(tokensOfT05(), 1);
    } else {
        QCOMPARE(said(answer), kCodeLocked);
    }
}

// A login with a valid token writes nothing while the token has all but a
// day of its life left; nearer its end, the login renews it.
void TestServerLogins::tokenRenewedAtMostDaily()
{
    const QString token = tokenOf(QStringLiteral("T03"), QStringLiteral("127.0.0.7"));
    QVERIFY(!token.isEmpty());
    auto expires = [&] {
        return m_db->Scalar(QStringLiteral("SELECT expires FROM wwl_login_token WHERE bm = 'T03'")).toString();
    };
    auto expireIn = [&](qint64 seconds) {
        const QString at = LoginToken::Moment(QDateTime::currentDateTimeUtc().addSecs(seconds));
        m_db->Execute(QStringLiteral("UPDATE wwl_login_token SET expires = :e WHERE bm = 'T03'"),
                      {{QStringLiteral("e"), at}});
        return at;
    };
    // Renewed an hour ago (the delivered life is 90 days).
    const QString lately = expireIn(90 * 86400 - 3600);
    qint64 ms = 0;
    QVERIFY(loginFrom(m_server->Port(), QStringLiteral("127.0.0.7"), QStringLiteral("T03"), kPassword, &ms, token)
                .value(QStringLiteral("ok"))
                .toBool());
    QCOMPARE(expires(), lately);
    const QString soon = expireIn(2 * 86400);
    QVERIFY(loginFrom(m_server->Port(), QStringLiteral("127.0.0.7"), QStringLiteral("T03"), kPassword, &ms, token)
                .value(QStringLiteral("ok"))
                .toBool());
    QVERIFY2(expires() > soon, qPrintable(expires()));
}

// A login refused because every place is taken writes nothing: however often
// it is tried, the tokens that the user's other workstations carry stay valid
// (each try issued a token before, and a code keeps only its latest ones).
void TestServerLogins::placesFullKeepTokens()
{
    m_server.reset();
    StartServer(kSupervisor, {QStringLiteral("[AppServer]"), QStringLiteral("MaxConnections=2"),
                              QStringLiteral("TokensPerCode=2")});
    const quint16 port = m_server->Port();
    const QString first = tokenOf(QStringLiteral("T03"), QStringLiteral("127.0.0.7"));
    const QString second = tokenOf(QStringLiteral("T03"), QStringLiteral("127.0.0.8"));
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    auto tokensOfT03 = [&] {
        return m_db->Scalar(QStringLiteral("SELECT count(*) FROM wwl_login_token WHERE bm = 'T03'")).toInt();
    };
    QCOMPARE(tokensOfT03(), 2);
    // Two colleagues take both places; T03 tries from a third workstation.
    auto colleague = clientOf(port, QStringLiteral("T04"), kPassword);
    auto other = clientOf(port, QStringLiteral("T05"), kPassword);
    QVERIFY(colleague->LoggedIn() && other->LoggedIn());
    qint64 ms = 0;
    auto loginOfT03 = [&](const char *from, const QString &token, auto done) {
        return tryUntil(10000, [&] { return loginFrom(port, QString::fromLatin1(from), QStringLiteral("T03"), kPassword,
                                                      &ms, token); }, done);
    };
    for (int i = 0; i < 3; ++i) {
        // (Tried again at once, a socket may be closed unheard while the
        // server still counts the one refused before; a clerk tries later.)
        const QVariantMap answer = loginOfT03("127.0.0.9", QString(), [](const QVariantMap &a) { return !a.isEmpty(); });
        QVERIFY(!ok(answer));
        QCOMPARE(said(answer), QStringLiteral("应用服务器的连接已满（2 个连接都已登录），请稍后再试"));
    }
    QCOMPARE(tokensOfT03(), 2);
    // A place comes free: both workstations' tokens are taken as they are.
    other.reset();
    QVariantMap answer = loginOfT03("127.0.0.7", first, ok);
    QVERIFY2(ok(answer), qPrintable(said(answer)));
    QVERIFY(!answer.contains(QStringLiteral("token")));   // a valid token gets no new one
    answer = loginOfT03("127.0.0.8", second, ok);
    QVERIFY2(ok(answer), qPrintable(said(answer)));
    QVERIFY(!answer.contains(QStringLiteral("token")));
}

// Good logins without a token of one code, and from one address, limited in
// rate (here 3 and 5 a minute): past them such a hello is refused at once,
// in words and to be tried later, with when; a hello with a valid token is
// not limited by them; none of them counts as a failure, and other codes and
// addresses go on.
void TestServerLogins::goodLoginsLimitedInRate()
{
    m_server.reset();
    StartServer(kSupervisor, {QStringLiteral("[AppServer]"), QStringLiteral("GoodLoginsPerCode=3"),
                              QStringLiteral("GoodLoginsPerAddress=5")});
    const quint16 port = m_server->Port();
    qint64 ms = 0;
    QString token;
    for (int i = 0; i < 3; ++i) {
        const QVariantMap a = loginFrom(port, QStringLiteral("127.0.0.%1").arg(21 + i), QStringLiteral("T05"), kPassword, &ms);
        QVERIFY2(ok(a), qPrintable(said(a)));
        token = a.value(QStringLiteral("token")).toString();
    }
    QVariantMap a = loginFrom(port, QStringLiteral("127.0.0.24"), QStringLiteral("T05"), kPassword, &ms);
    QVERIFY2(rateSaid(kCodeRate, a, 3), qPrintable(said(a)));
    QVERIFY(a.value(QStringLiteral("refused")).toBool() && a.value(QStringLiteral("later")).toBool());
    // The workstation that holds a token is not limited by the code's logins.
    a = loginFrom(port, QStringLiteral("127.0.0.24"), QStringLiteral("T05"), kPassword, &ms, token);
    QVERIFY2(ok(a), qPrintable(said(a)));
    QVERIFY(ok(loginFrom(port, QStringLiteral("127.0.0.24"), QStringLiteral("T06"), kPassword, &ms)));
    for (int i = 0; i < 5; ++i)
        QVERIFY(ok(loginFrom(port, QStringLiteral("127.0.0.30"), QStringLiteral("T%1").arg(10 + i), kPassword, &ms)));
    a = loginFrom(port, QStringLiteral("127.0.0.30"), QStringLiteral("T15"), kPassword, &ms);
    QVERIFY2(rateSaid(kAddressRate, a, 5), qPrintable(said(a)));
    QVERIFY(ok(loginFrom(port, QStringLiteral("127.0.0.31"), QStringLiteral("T15"), kPassword, &ms)));
    // Never a failure: no wrong password was counted, and none was checked for the refused ones.
    QCOMPARE(m_server->WrongPasswords(), qint64(0));
    QVERIFY(!m_server->Log().contains(QStringLiteral("登录失败")));
}

// One holder of a code's password logs in again and again without a token
// (each login gets a new one): the tokens the code's other workstations
// carry stay good, whatever the number (the code keeps 3 here: past them, the
// one issued last before the new one goes).
void TestServerLogins::tokensKeptBesideAnothersLogins()
{
    m_server.reset();
    StartServer(kSupervisor, {QStringLiteral("[AppServer]"), QStringLiteral("TokensPerCode=3"),
                              QStringLiteral("GoodLoginsPerCode=100"), QStringLiteral("GoodLoginsPerAddress=100")});
    const quint16 port = m_server->Port();
    const QString first = tokenOf(QStringLiteral("T07"), QStringLiteral("127.0.0.41"));
    const QString second = tokenOf(QStringLiteral("T07"), QStringLiteral("127.0.0.42"));
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    QString last;
    for (int i = 0; i < 12; ++i) {
        last = tokenOf(QStringLiteral("T07"), QStringLiteral("127.0.0.43"));
        QVERIFY(!last.isEmpty());
    }
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT count(*) FROM wwl_login_token WHERE bm = 'T07'")).toInt(), 3);
    qint64 ms = 0;
    for (const auto &[from, token] : {std::pair{QStringLiteral("127.0.0.41"), first}, std::pair{QStringLiteral("127.0.0.42"), second},
                                      std::pair{QStringLiteral("127.0.0.43"), last}}) {
        const QVariantMap a = loginFrom(port, from, QStringLiteral("T07"), kPassword, &ms, token);
        QVERIFY2(ok(a), qPrintable(said(a)));
        QVERIFY2(!a.contains(QStringLiteral("token")), qPrintable(from));   // its token was good: none new
    }
}

// PostgreSQL: a good login's token is written though the table is locked
// longer than one try of the login's connection waits (lock_timeout): it
// tries again within the login's deadline, and the login gets its token.
void TestServerLogins::tokenWriteWaitsForALock()
{
    if (!TestDb::Postgres())
        QSKIP("the login's connection's lock_timeout is PostgreSQL's");
    TADOConnection watch(QStringLiteral("tst_serverlogins_watch"), m_file);
    auto waiting = [&] {
        // (The moment the login's INSERT of its token, waiting for the lock, was tried.)
        return watch.Scalar(QStringLiteral("SELECT COALESCE(max(query_start)::text, '') FROM pg_stat_activity WHERE "
                                           "datname = current_database() AND application_name = 'ZuvoServer-logins' "
                                           "AND wait_event_type = 'Lock' AND query LIKE 'INSERT INTO wwl_login_token%'"))
            .toString();
    };
    m_db->BeginTrans();
    m_db->Execute(QStringLiteral("LOCK TABLE wwl_login_token IN SHARE MODE"));
    QVariantMap answer;
    std::jthread login([&] {
        qint64 ms = 0;
        answer = loginFrom(m_server->Port(), QStringLiteral("127.0.0.51"), QStringLiteral("T08"), kPassword, &ms);
    });
    // The login's write of its token waits for the lock, and (its first try over) tries again.
    QString first;
    QTRY_VERIFY_WITH_TIMEOUT(!(first = waiting()).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        const QString now = waiting();
        return !now.isEmpty() && now != first;
    }(), 10000);
    m_db->CommitTrans();
    login.join();
    QVERIFY2(ok(answer), qPrintable(said(answer)));
    const QString token = answer.value(QStringLiteral("token")).toString();
    QVERIFY(!token.isEmpty());
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT count(*) FROM wwl_login_token WHERE hash = :h"),
                          {{QStringLiteral("h"), LoginToken::Hash(token)}})
                 .toInt(),
             1);
}

// With the limits' clock held within one minute: 40 workstations of one
// code (a terminal server's users) log in with their tokens from one address
// at a shift's start, all of them; of 11 without a token from that address,
// ten get in and the 11th is refused for the code's rate, in words and with
// when to try again.
void TestServerLogins::tokenLoginsBesideTheRates()
{
    m_server.reset();   // (a server of this process, whose clock the test holds)
    std::atomic<qint64> clock{1000000000};
    TAppServer server(m_file);
    TServerConfig config;
    config.supervisorCode = kSupervisor;
    config.maxSessionsPerUser = 100;   // (the ended sessions of the logins below go at their own pace)
    server.SetConfig(config);
    server.SetLoginClock([&clock] { return clock.load(); });
    QVERIFY2(server.Listen(QHostAddress::LocalHost, 0), qPrintable(server.ErrorString()));
    const quint16 port = server.Port();
    qint64 ms = 0;
    // Their tokens, ten logins a minute of the clock (the code's rate without a token).
    QStringList tokens;
    for (int i = 0; i < 40; ++i) {
        if (i % config.goodLoginsPerCode == 0)
            clock += TLoginLimits::GoodWindowMs + 1000;
        const QVariantMap a = loginFrom(port, QStringLiteral("127.0.70.%1").arg(1 + i), QStringLiteral("T05"), kPassword, &ms);
        QVERIFY2(ok(a), qPrintable(QStringLiteral("%1: %2").arg(i).arg(said(a))));
        tokens << a.value(QStringLiteral("token")).toString();
    }
    clock += TLoginLimits::GoodWindowMs + 1000;
    for (int i = 0; i < tokens.size(); ++i) {
        const QVariantMap a = loginFrom(port, QStringLiteral("127.0.71.1"), QStringLiteral("T05"), kPassword, &ms, tokens[i]);
        QVERIFY2(ok(a), qPrintable(QStringLiteral("with token %1: %2").arg(i).arg(said(a))));
        QVERIFY(!a.contains(QStringLiteral("token")));   // (its token was valid: none new)
    }
    for (int i = 0; i <= config.goodLoginsPerCode; ++i) {
        const QVariantMap a = loginFrom(port, QStringLiteral("127.0.71.1"), QStringLiteral("T05"), kPassword, &ms);
        if (i < config.goodLoginsPerCode) {
            QVERIFY2(ok(a), qPrintable(QStringLiteral("without a token %1: %2").arg(i).arg(said(a))));
        } else {
            QVERIFY2(rateSaid(kCodeRate, a, config.goodLoginsPerCode), qPrintable(said(a)));
            QVERIFY(a.value(QStringLiteral("later")).toBool());
        }
    }
    server.Close();
}

// The tokens' table held by another transaction longer than a login waits:
// the login goes on with its token, the workstation told that it is not
// stored yet (a login carrying it meanwhile is let in as the token's), and
// the server writes it once the table takes it.
void TestServerLogins::tokenWrittenOnceTheTableTakesIt()
{
    TADOConnection holder(QStringLiteral("tst_serverlogins_holder"), m_file);
    holder.BeginTrans();   // (SQLite: the write lock)
    if (TestDb::Postgres())
        holder.Execute(QStringLiteral("LOCK TABLE wwl_login_token IN EXCLUSIVE MODE"));
    QString refusal;
    auto first = clientOf(m_server->Port(), QStringLiteral("T08"), kPassword, &refusal);
    QVERIFY2(first->LoggedIn(), qPrintable(refusal));
    const QString token = first->IssuedLoginToken();
    QVERIFY(!token.isEmpty());
    QVERIFY(first->LoginTokenPending());
    QVERIFY2(m_server->Log().contains(QStringLiteral("登录令牌没能在登录的时限内写入")), qPrintable(m_server->Log()));
    auto stored = [&] {
        return m_db->Scalar(QStringLiteral("SELECT count(*) FROM wwl_login_token WHERE hash = :h"),
                            {{QStringLiteral("h"), LoginToken::Hash(token)}})
            .toInt();
    };
    QCOMPARE(stored(), 0);
    auto meanwhile = clientOf(m_server->Port(), QStringLiteral("T08"), kPassword, &refusal, token);
    QVERIFY2(meanwhile->LoggedIn(), qPrintable(refusal));
    QVERIFY(meanwhile->IssuedLoginToken().isEmpty());   // (taken as the token's: none new)
    QVERIFY(!meanwhile->LoginTokenPending());
    holder.RollbackTrans();
    QTRY_COMPARE_WITH_TIMEOUT(stored(), 1, 20000);
    // (The server's log says so once the row is in.)
    QTRY_VERIFY2_WITH_TIMEOUT(m_server->Log().contains(QStringLiteral("登录令牌已写入")), qPrintable(m_server->Log()), 10000);
    qint64 ms = 0;
    const QVariantMap next = loginFrom(m_server->Port(), QStringLiteral("127.0.0.52"), QStringLiteral("T08"), kPassword, &ms, token);
    QVERIFY2(ok(next), qPrintable(said(next)));
    QVERIFY(!next.contains(QStringLiteral("token")));
}

void TestServerLogins::unknownCodesFromOneAddress()
{
    const quint16 port = m_server->Port();
    qint64 ms = 0;
    QVariantMap answer;
    // A terminal server's address: the supervisor works there too, with its token.
    const QString token = tokenOf(kSupervisor, QStringLiteral("127.0.0.2"));
    QVERIFY(!token.isEmpty());
    QList<std::pair<QString, QString>> guesses;
    for (int k = 0; k < 150; ++k)
        guesses << std::pair{QStringLiteral("127.0.0.2"), QStringLiteral("U%1").arg(k, 3, 10, QLatin1Char('0'))};
    QElapsedTimer t;
    t.start();
    std::jthread right([&] {
        QThread::msleep(100);
        answer = loginFrom(port, QStringLiteral("127.0.0.2"), kSupervisor, kPassword, &ms, token);
    });
    const QList<QVariantMap> answers = burst(guesses, QStringLiteral("guess"));
    right.join();
    qInfo("the supervisor's right password with its token beside 150 unknown codes at its address: "
          "answered after %lld ms",
          ms);
    QVERIFY2(ok(answer), qPrintable(said(answer)));
    QVERIFY2(ms <= kLoginBoundMs, qPrintable(QString::number(ms)));
    int frequent = 0;
    for (const QVariantMap &a : answers) {
        QVERIFY(!ok(a));
        QVERIFY2(said(a) == kBadLogin || tooFrequent(said(a)), qPrintable(said(a)));
        frequent += tooFrequent(said(a));
    }
    const qint64 wrong = m_server->WrongPasswords();
    qInfo("150 unknown codes from one address in %lld ms: %lld checked, %d refused at once", t.elapsed(), wrong,
          frequent);
    // At most four at a time were checked, and after a failure none for a while.
    QVERIFY2(frequent >= 100, qPrintable(QString::number(frequent)));
    // Without a token, the address's next unknown code is refused at once
    // for a while after a failure. On a slow machine the burst's last failure
    // may be older than the delay by now: one more unknown code starts it
    // again, and another sent at once after its answer is refused unchecked.
    bool refused = false;
    for (int attempt = 0; attempt < 3 && !refused; ++attempt) {
        const QVariantMap guess = loginFrom(port, QStringLiteral("127.0.0.2"), QStringLiteral("U999"), kPassword, &ms);
        QVERIFY2(said(guess) == kBadLogin || tooFrequent(said(guess)), qPrintable(said(guess)));
        const qint64 checked = m_server->WrongPasswords();
        answer = loginFrom(port, QStringLiteral("127.0.0.2"), QStringLiteral("U998"), kPassword, &ms);
        refused = tooFrequent(said(answer));
        if (refused)
            QCOMPARE(m_server->WrongPasswords(), checked);   // its password was not checked
        else
            qInfo("U998 checked %lld ms after the failure's answer: the delay had passed, tried again", ms);
    }
    QVERIFY2(refused, qPrintable(said(answer)));
    // A colleague at the same address, without a token, is not put off by them.
    answer = loginFrom(port, QStringLiteral("127.0.0.2"), QStringLiteral("T06"), kPassword, &ms);
    QVERIFY2(ok(answer), qPrintable(said(answer)));
}

void TestServerLogins::stalledSockets()
{
    const quint16 port = m_server->Port();
    auto saver = clientOf(port, QStringLiteral("T02"), kPassword);
    QVERIFY(saver->LoggedIn());
    const QString token = tokenOf(kSupervisor, QStringLiteral("127.0.0.3"));
    QVERIFY(!token.isEmpty());
    const double baseline = saveRate(*saver, 3000, QStringLiteral("SB"));
    QVERIFY(baseline > 0);
    double during = 0;
    int answered = 0;
    qint64 slowest = 0;
    int connections = 0;
    {
        TStaller stalls(port, 1, 200, 400);   // from 127.0.1.x
        QThread::msleep(1000);   // the server's places without a user are full
        // None of the stalled sockets has a database connection: the
        // server's are the login reader's (at most 4) and the saver's.
        connections = TestDb::Postgres()
            ? m_db->Scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                          "AND pid <> pg_backend_pid()"))
                  .toInt()
            : m_server->OpenFiles(m_file);
        std::jthread logins([&] {
            for (int i = 0; i < 6; ++i) {
                qint64 took = 0;
                const QVariantMap a = loginFrom(port, QStringLiteral("127.0.0.3"), kSupervisor, kPassword, &took, token);
                answered += a.value(QStringLiteral("ok")).toBool();
                slowest = qMax(slowest, took);
                QThread::msleep(300);
            }
        });
        during = saveRate(*saver, 3000, QStringLiteral("SD"));
        logins.join();
        qInfo("beside stalled sockets (%d opened): saves %.1f a second (%.1f before); 6 right logins with a "
              "token, %d let in, the slowest after %lld ms; the server's database connections: %d",
              stalls.Opened(), during, baseline, answered, slowest, connections);
    }
    QVERIFY2(connections <= 6, qPrintable(QString::number(connections)));
    // The saves went on beside them, each within its own bound (a failed save says -1); how fast,
    // side by side with a run without stalls, is the benchmarks' to measure.
    QVERIFY2(during > 0, qPrintable(QStringLiteral("%1 (%2 before)").arg(during).arg(baseline)));
    QCOMPARE(answered, 6);
    QVERIFY2(slowest <= kLoginBoundMs, qPrintable(QString::number(slowest)));
}

// A login whose database does not answer is answered at the login's
// deadline, and the server told to stop meanwhile ends within a second.
void TestServerLogins::loginWaitsEndInTime()
{
    // A "database server" that takes the connection and never says a word.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    TAppServer server(QStringLiteral("postgresql://zuvo@127.0.0.1:%1/silent").arg(silent.serverPort()));
    QVERIFY(server.Listen(QHostAddress::LocalHost, 0));
    QElapsedTimer t;
    t.start();
    QString refusal;
    auto c = clientOf(server.Port(), kSupervisor, kPassword, &refusal);
    qInfo("a login while the database does not answer: answered after %lld ms (%s)", t.elapsed(), qPrintable(refusal));
    QVERIFY(!c->LoggedIn());
    QVERIFY2(refusal.contains(QStringLiteral("应用服务器无法连接数据库")), qPrintable(refusal));
    QVERIFY2(t.elapsed() >= 3000 && t.elapsed() < 15000, qPrintable(QString::number(t.elapsed())));
    // The stop does not wait for the waiting login: it is done before that
    // login's own deadline, which the first login above took to come (that
    // login's wait began half a second before the stop).
    const qint64 deadlineMs = t.elapsed();
    std::jthread waiting([&] { clientOf(server.Port(), kSupervisor, kPassword); });
    QThread::msleep(500);
    t.restart();
    server.Close();
    const qint64 stopTook = t.elapsed();
    qInfo("the server stopped beside a waiting login after %lld ms", stopTook);
    waiting.join();
    QVERIFY2(stopTook < deadlineMs - 500, qPrintable(QStringLiteral("%1 of %2").arg(stopTook).arg(deadlineMs)));
}

QTEST_MAIN(TestServerLogins)
#include "tst_serverlogins.moc"
