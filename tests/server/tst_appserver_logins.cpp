// Logins while the places of the connections without a user are full of
// sockets that stall before a whole hello, from many addresses, new ones
// coming all the while (each closes an older one to be admitted): an honest
// client whose hello comes a moment after its connection is never the one
// closed, whether it logs in through the program's client or sends its hello
// on a raw socket only after many stalled sockets have come since. Against a
// server started as a process of its own (its places lowered), on both
// databases. Sockets whose hello was refused keep no thread of the server.
// An office of 50 workstations behind one address, logging in at once as the
// program does (a ping, then the hello), all get in with their tokens beside
// a flood of stalled sockets or of pings from 200 addresses; without tokens,
// those past the address's limits are told in words when to try again, and
// no hello is closed unanswered.

#include "processfixture.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/password.h"
#include "platform/remote/socketconnection.h"

#include <QTemporaryDir>
#include "suitehelpers.h"
#include "testsupport.h"
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <deque>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
const QString kSupervisor = QStringLiteral("T01");
const QString kPassword = QStringLiteral("secret");
// The server's places: MaxConnections 20, of which 18 (less 10 %) for connections without a user.
constexpr int kMaxConnections = 20;
constexpr int kPreLogin = 18;

} // namespace

class TestAppServerLogins : public QObject, protected TServerFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void honestClientBesideFullPlaces_data();
    void honestClientBesideFullPlaces();
    void refusedHellosKeepNoThread();
    void officeBehindOneAddress_data();
    void officeBehindOneAddress();

private:
};

void TestAppServerLogins::init()
{
    static int n = 0;
    MakeDatabase(QStringLiteral("tst_appserver_logins_%1").arg(++n), Password::Hash(kPassword));
    if (!QTest::currentTestFailed())
        // (An address's next login is not put off after a failure here: the refused hellos' sockets log in next.)
        StartServer(kSupervisor, {QStringLiteral("[AppServer]"), QStringLiteral("MaxConnections=%1").arg(kMaxConnections),
                                  QStringLiteral("LoggedInReservePercent=10"), QStringLiteral("LoginDelayMs=0")});
}

void TestAppServerLogins::cleanup()
{
    ClearServer();
}

void TestAppServerLogins::honestClientBesideFullPlaces_data()
{
    QTest::addColumn<bool>("late");
    QTest::addColumn<bool>("pings");   // the attacker's sockets send a whole ping first (else stall before a hello)
    QTest::newRow("the program's client, 8 logins one after another") << false << false;
    QTest::newRow("a raw socket whose hello comes after 10 times the places of stalled sockets") << true << false;
    QTest::newRow("a raw socket whose hello comes after 10 times the places of sockets that sent a ping")
        << true << true;
}

void TestAppServerLogins::honestClientBesideFullPlaces()
{
    QFETCH(bool, late);
    QFETCH(bool, pings);
    const quint16 port = m_server->Port();
    // Sockets from 60 loopback addresses (127.0.9.x) that stall (or, pings,
    // that keep the socket after their ping is answered), 40 at a time from
    // each of two threads, each closing its oldest as it opens a new one.
    TStaller churn(port, 9, 60, 80, 2, pings ? TStaller::Ping : TStaller::Stall);
    // The places are full, and every stalling address has had sockets closed.
    QVERIFY(churn.WaitFor(10 * kPreLogin));
    for (int i = 0; i < 8; ++i) {
        const QString user = QStringLiteral("T%1").arg(3 + i, 2, 10, QLatin1Char('0'));
        if (!late) {
            QString refusal;
            const auto c = clientOf(port, user, kPassword, &refusal);
            QVERIFY2(c->LoggedIn(), qPrintable(QStringLiteral("login %1: %2").arg(i).arg(refusal)));
            continue;
        }
        QTcpSocket s;
        s.bind(QHostAddress(QStringLiteral("127.0.0.5")), 0);
        s.connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(s.waitForConnected(10000));
        // Many stalled sockets are admitted while this one has sent nothing.
        QVERIFY(churn.WaitFor(10 * kPreLogin));
        s.write(helloFrame(user, kPassword));
        s.flush();
        const QVariantMap answer = rawAnswer(s, 30000);
        QVERIFY2(answer.value(QStringLiteral("ok")).toBool(),
                 qPrintable(QStringLiteral("login %1: %2").arg(i).arg(answer.isEmpty() ? QStringLiteral("closed without an answer")
                                                                                       : answer.value(QStringLiteral("error")).toString())));
    }
    qInfo("stalled sockets opened beside the logins: %d", churn.Opened());
}

// Sockets whose hello was refused and that stay open keep no thread of the
// server (each is read by the listener's loop again), and one of them logs in
// with its next hello.
void TestAppServerLogins::refusedHellosKeepNoThread()
{
    const quint16 port = m_server->Port();
    std::vector<std::unique_ptr<QTcpSocket>> refused;
    int sent = 0;   // each from an address of its own
    auto refuse = [&](int n) {
        for (int i = 0; i < n; ++i, ++sent) {
            auto s = std::make_unique<QTcpSocket>();
            s->bind(QHostAddress(QStringLiteral("127.0.10.%1").arg(1 + sent)), 0);
            s->connectToHost(QStringLiteral("127.0.0.1"), port);
            QVERIFY(s->waitForConnected(10000));
            s->write(helloFrame(QStringLiteral("T0%1").arg(3 + sent % 6), QStringLiteral("wrong")));
            s->flush();
            const QVariantMap answer = rawAnswer(*s, 30000);
            QVERIFY2(answer.value(QStringLiteral("refused")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
            refused.push_back(std::move(s));
        }
    };
    // The server's kept threads as many as answering these hellos one after
    // another needs on a loaded machine (a thread not back in time for the
    // next hello has another made beside it): those sockets then close, and
    // the server lets them go.
    refuse(12);
    refused.clear();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->Clients(), 0, 10000);
    // (Each answer is sent by the thread that made it, which then waits for the next.)
    refuse(4);
    const qint64 before = m_server->Status("Threads") / 1024;
    refuse(12);   // (within the places of connections without a user: 18)
    const qint64 after = m_server->Status("Threads") / 1024;
    qInfo("the server's threads with 4 refused sockets open: %lld; with 16: %lld", before, after);
    QVERIFY2(after <= before + 2, qPrintable(QStringLiteral("%1 of %2").arg(after).arg(before)));
    // An open socket's next hello, with the right password.
    QTcpSocket &first = *refused.front();
    first.write(helloFrame(QStringLiteral("T09"), kPassword, 2));
    first.flush();
    const QVariantMap answer = rawAnswer(first, 30000);
    QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
}

void TestAppServerLogins::officeBehindOneAddress_data()
{
    QTest::addColumn<int>("flood");   // -1: none; else the TStaller kind from 200 addresses
    QTest::newRow("no flood") << -1;
    QTest::newRow("beside stalled hellos from 200 addresses") << int(TStaller::Stall);
    QTest::newRow("beside pings from 200 addresses") << int(TStaller::Ping);
}

void TestAppServerLogins::officeBehindOneAddress()
{
    QFETCH(int, flood);
    // The places as delivered (200, of which 180 for connections without a user).
    m_server.reset();
    StartServer(kSupervisor, {});
    const quint16 port = m_server->Port();
    auto ok = [](const QVariantMap &a) { return a.value(QStringLiteral("ok")).toBool(); };
    // The office's 50 workstations (20 user codes) had their tokens from their first logins.
    QList<TWorkstation> office;
    for (int i = 0; i < 50; ++i) {
        const QString user = QStringLiteral("T%1").arg(11 + i % 20);
        qint64 ms = 0;
        const QVariantMap a = loginFrom(port, QStringLiteral("127.0.41.%1").arg(1 + i), user, kPassword, &ms);
        QVERIFY2(ok(a), qPrintable(a.value(QStringLiteral("error")).toString()));
        office << TWorkstation{user, kPassword, a.value(QStringLiteral("token")).toString()};
    }
    std::unique_ptr<TStaller> attack;
    if (flood >= 0) {
        attack = std::make_unique<TStaller>(port, 1, 200, 400, 4, TStaller::TKind(flood));
        QVERIFY(attack->WaitFor(1000));   // (the places without a user full of them)
    }
    int pinged = 0;
    QList<QVariantMap> answers = officeLogins(port, 40, 1, office, &pinged);
    const int in = int(std::count_if(answers.cbegin(), answers.cend(), ok));
    QStringList refused;
    for (const QVariantMap &a : answers)
        if (!ok(a))
            refused << (a.isEmpty() ? QStringLiteral("closed without an answer") : a.value(QStringLiteral("error")).toString());
    qInfo("50 workstations behind one address with their tokens: %d pings answered, %d logged in%s", pinged, in,
          attack ? qPrintable(QStringLiteral(" (%1 sockets of the flood opened)").arg(attack->Opened())) : "");
    QVERIFY2(in == 50, qPrintable(refused.join(QLatin1Char('\n'))));
    // 35 new workstations there, without tokens: each answered; those past the
    // address's limits are told in words when to try again.
    QList<TWorkstation> fresh;
    for (int i = 0; i < 35; ++i)
        fresh << TWorkstation{QStringLiteral("T%1").arg(11 + i % 20), kPassword, QString()};
    answers = officeLogins(port, 42, 1, fresh, &pinged);
    int freshIn = 0;
    for (const QVariantMap &a : answers) {
        QVERIFY2(!a.isEmpty(), "a hello closed without an answer");
        if (ok(a)) {
            ++freshIn;
            continue;
        }
        const QString why = a.value(QStringLiteral("error")).toString();
        const int seconds = a.value(QStringLiteral("retryAfter")).toInt();
        QVERIFY2(a.value(QStringLiteral("later")).toBool() && seconds > 0
                     && why.contains(QStringLiteral("请在 %1 秒后再试").arg(seconds)),
                 qPrintable(why));
    }
    qInfo("35 new workstations there without tokens: %d logged in, the others told when to try again", freshIn);
    QVERIFY(freshIn >= 1 && freshIn <= 30);
}

QTEST_MAIN(TestAppServerLogins)
#include "tst_appserver_logins.moc"
