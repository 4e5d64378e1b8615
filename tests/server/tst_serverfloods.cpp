// Logins against a server started as a process of its own, on both
// databases, beside floods: a stranger's failures on many unknown codes fill
// the server's tables (bound lowered here) and a code that never failed still
// logs in; every good login gets its login token beside busy savers; one
// token's wrong passwords sent at once, and a code's without it beside them,
// are checked no more than their limits; sockets that stall before a whole
// hello cost the server no thread and no database connection.

#include "processfixture.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/password.h"
#include "platform/remote/socketconnection.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "suitehelpers.h"
#include "testsupport.h"
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
const QString kSupervisor = QStringLiteral("T01");
const QString kPassword = QStringLiteral("secret");
const QString kBadLogin = QStringLiteral("用户名或密码不正确");
const QString kCodeLocked = QStringLiteral("该用户登录失败次数过多，请稍后再试。");


bool ok(const QVariantMap &answer)
{
    return answer.value(QStringLiteral("ok")).toBool();
}

QString said(const QVariantMap &answer)
{
    return answer.value(QStringLiteral("error")).toString();
}

// The hellos sent at once from raw sockets (address, user, password, token), and their answers.
struct THello {
    QString from, user, password, token;
};
QList<QVariantMap> burst(quint16 port, const QList<THello> &hellos)
{
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (const THello &h : hellos) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(QHostAddress(h.from), 0);
        s->connectToHost(QStringLiteral("127.0.0.1"), port);
        sockets.push_back(std::move(s));
    }
    for (size_t i = 0; i < sockets.size(); ++i) {
        if (!sockets[i]->waitForConnected(10000))
            continue;
        const THello &h = hellos[qsizetype(i)];
        sockets[i]->write(helloFrame(h.user, h.password, 1, h.token));
        sockets[i]->flush();
    }
    QList<QVariantMap> answers;
    for (const auto &s : sockets)
        answers << rawAnswer(*s, 30000);
    return answers;
}

// Lines of the server's log that say a wrong password of the code was checked (with a token: those only).
int checkedOf(const QString &log, const QString &code, bool withToken)
{
    const QRegularExpression line(QStringLiteral("登录失败：用户代码「%1」，地址 [^（，]*(，带登录令牌)?（").arg(code));
    int n = 0;
    for (auto it = line.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        n += !withToken || !m.captured(1).isEmpty();
    }
    return n;
}
} // namespace

class TestServerFloods : public QObject, protected TServerFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void codeThatNeverFailedBesideAFullTable();
    void everyGoodLoginGetsItsToken();
    void tokenGuessesAtOnce_data();
    void tokenGuessesAtOnce();
    void tokenAndTokenlessGuessesAtOnce();
    void stalledHellosCostNoThread();

private:
    void start(const QStringList &ini = {}, const QStringList &ms = {});

};

void TestServerFloods::init()
{
    static int n = 0;
    MakeDatabase(QStringLiteral("tst_serverfloods_%1").arg(++n), Password::Hash(kPassword));
}

void TestServerFloods::start(const QStringList &ini, const QStringList &ms)
{
    StartServer(kSupervisor, ini, ms);
}

void TestServerFloods::cleanup()
{
    ClearServer();
}

// The server's tables bound to 100 entries: 400 unknown codes fail from 400
// addresses, with guesses on T03 between them; T04, which never failed, logs
// in from a new address without a token, and T03's guesses checked stay
// within its limit. (The strangers' checks take what they need of the
// processor here: the tables are the subject.)
void TestServerFloods::codeThatNeverFailedBesideAFullTable()
{
    start({QStringLiteral("[AppServer]"), QStringLiteral("StrangerChecksPercent=100")}, {QStringLiteral("loginEntries=100")});
    const quint16 port = m_server->Port();
    for (int round = 0; round < 4; ++round) {
        QList<THello> hellos;
        for (int a = 0; a < 100; ++a) {
            const QString from = QStringLiteral("127.0.%1.%2").arg(30 + round).arg(1 + a);
            hellos << THello{from, QStringLiteral("NX%1").arg(round * 100 + a), QStringLiteral("guess"), {}};
            if (a % 20 == 0)
                hellos << THello{from, QStringLiteral("T03"), QStringLiteral("guess%1").arg(a), {}};
        }
        for (const QVariantMap &a : burst(port, hellos))
            QVERIFY2(!ok(a), qPrintable(said(a)));
    }
    const QString log = m_server->Log();
    const int guessed = checkedOf(log, QStringLiteral("T03"), false);
    qInfo("the flood: %lld wrong passwords checked, %d of them T03's", m_server->WrongPasswords(), guessed);
    QVERIFY2(guessed > 0 && guessed <= 10, qPrintable(QString::number(guessed)));
    qint64 ms = 0;
    const QVariantMap answer = loginFrom(port, QStringLiteral("127.0.4.1"), QStringLiteral("T04"), kPassword, &ms);
    QVERIFY2(ok(answer), qPrintable(said(answer)));
    QVERIFY(!answer.value(QStringLiteral("token")).toString().isEmpty());
}

// Two savers take the write lock in turns while 40 good logins without a
// token come one after the other: each gets its token, and the next login
// with it passes; the code keeps TokensPerCode of them.
void TestServerFloods::everyGoodLoginGetsItsToken()
{
    // (One code's 80 good logins within a minute: its rate raised for them.)
    start({QStringLiteral("[AppServer]"), QStringLiteral("TokensPerCode=30"), QStringLiteral("GoodLoginsPerCode=1000"),
           QStringLiteral("GoodLoginsPerAddress=1000")});
    const quint16 port = m_server->Port();
    std::atomic<bool> stop{false};
    std::atomic<int> saved{0};
    QStringList failures;
    QMutex failuresMutex;
    std::vector<std::jthread> savers;
    for (int k = 0; k < 2; ++k) {
        savers.emplace_back([&, k] {
            auto saver = clientOf(port, QStringLiteral("T02"), kPassword);
            for (int i = 0; !stop && saver->LoggedIn(); ++i) {
                QString why;
                if (saveGoods(*saver, QStringLiteral("S%1-%2").arg(k).arg(i), &why)) {
                    ++saved;
                } else {
                    QMutexLocker lock(&failuresMutex);
                    failures << why;
                }
            }
        });
    }
    // (The savers at work first.)
    QTRY_VERIFY_WITH_TIMEOUT(saved > 0 || [&] {
        QMutexLocker lock(&failuresMutex);
        return !failures.isEmpty();
    }(), 10000);
    int tokens = 0, passed = 0;
    for (int i = 0; i < 40; ++i) {
        qint64 ms = 0;
        const QString from = QStringLiteral("127.0.5.%1").arg(1 + i);
        const QVariantMap first = loginFrom(port, from, QStringLiteral("T05"), kPassword, &ms);
        QVERIFY2(ok(first), qPrintable(said(first)));
        const QString token = first.value(QStringLiteral("token")).toString();
        tokens += !token.isEmpty();
        const QVariantMap next = loginFrom(port, from, QStringLiteral("T05"), kPassword, &ms, token);
        passed += ok(next) && !next.contains(QStringLiteral("token"));   // its token was valid: none new
    }
    stop = true;
    for (std::jthread &t : savers)
        t.join();
    qInfo("40 good logins beside two savers (%d saves): %d got a token, %d passed with it", int(saved), tokens, passed);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QVERIFY(saved > 0);
    QCOMPARE(tokens, 40);
    QCOMPARE(passed, 40);
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT count(*) FROM wwl_login_token WHERE bm = 'T05'")).toInt(), 30);
}

void TestServerFloods::tokenGuessesAtOnce_data()
{
    QTest::addColumn<bool>("beside");   // 30 wrong passwords without the token sent with them
    QTest::newRow("one token's 30 at once") << false;
    QTest::newRow("beside 30 without the token, from 30 more addresses") << true;
}

// 30 wrong passwords with one valid token at once (and, beside them, 30
// without it): five are checked as the token's, then it is void (and gone
// from the database); of those without it, no more than the code's ten,
// whatever runs beside them.
void TestServerFloods::tokenGuessesAtOnce()
{
    QFETCH(bool, beside);
    start();
    const quint16 port = m_server->Port();
    qint64 ms = 0;
    const QString token = loginFrom(port, QStringLiteral("127.0.0.5"), QStringLiteral("T05"), kPassword, &ms)
                              .value(QStringLiteral("token"))
                              .toString();
    QVERIFY(!token.isEmpty());
    QList<THello> hellos;
    for (int i = 0; i < 30; ++i) {
        hellos << THello{QStringLiteral("127.0.6.%1").arg(1 + i), QStringLiteral("T05"), QStringLiteral("wrong%1").arg(i), token};
        if (beside)
            hellos << THello{QStringLiteral("127.0.7.%1").arg(1 + i), QStringLiteral("T05"), QStringLiteral("guess%1").arg(i), {}};
    }
    for (const QVariantMap &a : burst(port, hellos))
        QVERIFY2(!ok(a) && !said(a).isEmpty(), qPrintable(said(a)));
    const QString log = m_server->Log();
    const int withToken = checkedOf(log, QStringLiteral("T05"), true);
    const int without = checkedOf(log, QStringLiteral("T05"), false) - withToken;
    qInfo("30 wrong passwords with one token at once%s: %d checked as the token's, %d without it",
          beside ? " beside 30 without it" : "", withToken, without);
    QCOMPARE(withToken, 5);
    // (Once void, the token is none: its hellos count as ones without it.)
    QVERIFY2(without <= 10, qPrintable(QString::number(without)));
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT count(*) FROM wwl_login_token WHERE bm = 'T05'")).toInt(), 0);
}

// Five wrong passwords with one valid token and 25 without it, for one code,
// sent at once from as many addresses: no more than the code's ten without
// the token and the token's five are checked, ten and five in all at most.
void TestServerFloods::tokenAndTokenlessGuessesAtOnce()
{
    start();
    const quint16 port = m_server->Port();
    qint64 ms = 0;
    const QString token = loginFrom(port, QStringLiteral("127.0.0.5"), QStringLiteral("T05"), kPassword, &ms)
                              .value(QStringLiteral("token"))
                              .toString();
    QVERIFY(!token.isEmpty());
    QList<THello> hellos;
    for (int i = 0; i < 30; ++i) {
        // (The token's hellos among the others: 2nd, 8th, 14th, ...)
        const bool withToken = i % 6 == 1;
        hellos << THello{QStringLiteral("127.0.8.%1").arg(1 + i), QStringLiteral("T05"), QStringLiteral("wrong%1").arg(i),
                         withToken ? token : QString()};
    }
    for (const QVariantMap &a : burst(port, hellos))
        QVERIFY2(!ok(a) && !said(a).isEmpty(), qPrintable(said(a)));
    const QString log = m_server->Log();
    const int withToken = checkedOf(log, QStringLiteral("T05"), true);
    const int without = checkedOf(log, QStringLiteral("T05"), false) - withToken;
    qInfo("5 wrong passwords with a token and 25 without, at once: %d checked with it, %d without", withToken, without);
    QVERIFY2(withToken <= 5, qPrintable(QString::number(withToken)));
    QVERIFY2(without <= 10, qPrintable(QString::number(without)));
    QVERIFY2(withToken + without <= 10 + 5, qPrintable(QString::number(withToken + without)));
    QCOMPARE(m_server->WrongPasswords(), qint64(withToken + without));
}

// 200 sockets from as many addresses stall before a whole hello: the server
// runs no thread and opens no database connection for them.
void TestServerFloods::stalledHellosCostNoThread()
{
    start();
    const quint16 port = m_server->Port();
    auto threads = [&] { return m_server->Status("Threads") / 1024; };
    auto connections = [&] {
        return TestDb::Postgres()
            ? m_db->Scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                          "AND pid <> pg_backend_pid()"))
                  .toInt()
            : m_server->OpenFiles(m_file);
    };
    const qint64 idle = threads();
    const int idleConnections = connections();
    const QByteArray hello = helloFrame(QStringLiteral("T09"), QStringLiteral("x"));
    std::vector<int> fds;
    for (int i = 0; i < 200; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        fds.push_back(fd);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl((127u << 24) | (7u << 8) | quint32(1 + i % 250) | (quint32(i / 250) << 16));
        ::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QVERIFY(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0);
        // Two bytes of the length, or half a hello.
        ::send(fd, hello.constData(), i % 2 == 0 ? 2 : size_t(hello.size() / 2), MSG_NOSIGNAL);
    }
    // The server holds them, as many as its places for sockets without a user
    // (180 of the 200 delivered: the oldest make room).
    QTRY_VERIFY_WITH_TIMEOUT(m_server->Clients() >= 180, 10000);
    const qint64 during = threads();
    const int open = connections();
    qInfo("200 stalled hellos: the server's threads %lld (idle %lld), its database connections %d (idle %d)", during,
          idle, open, idleConnections);
    for (int fd : fds)
        ::close(fd);
    QVERIFY2(during <= idle + 2, qPrintable(QStringLiteral("%1 of %2").arg(during).arg(idle)));
    QVERIFY2(open <= idleConnections, qPrintable(QString::number(open)));
    // The server goes on: a login from a new address.
    qint64 ms = 0;
    const QVariantMap answer = loginFrom(port, QStringLiteral("127.0.8.1"), QStringLiteral("T04"), kPassword, &ms);
    QVERIFY2(ok(answer), qPrintable(said(answer)));
}

QTEST_MAIN(TestServerFloods)
#include "tst_serverfloods.moc"
