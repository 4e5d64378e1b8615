// Logins while the places of the connections without a user are full of
// sockets that stall before a whole hello, from many addresses, new ones
// coming all the while (each closes an older one to be admitted): an honest
// client whose hello comes a moment after its connection is never the one
// closed, whether it logs in through the program's client or sends its hello
// on a raw socket only after many stalled sockets have come since. Against a
// server started as a process of its own (its places lowered), on both
// databases. Sockets whose hello was refused keep no thread of the server.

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

// Sockets from 60 loopback addresses (127.0.9.x) that send two bytes of a
// frame's length and stall; two threads open them one after another as fast
// as they can, each closing its oldest when it has 40 open.
class TChurn {
public:
    explicit TChurn(quint16 port) : m_port(port)
    {
        for (int k = 0; k < 2; ++k)
            m_threads.emplace_back([this, k] { run(k); });
    }
    ~TChurn()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
    }
    int Opened() const { return m_opened; }
    // Waits till n more have been opened (false: not within 20 s).
    bool WaitFor(int n) const
    {
        const int till = m_opened + n;
        for (int i = 0; i < 2000 && m_opened < till; ++i)
            QThread::msleep(10);
        return m_opened >= till;
    }

private:
    void run(int k)
    {
        std::deque<int> open;
        const QByteArray hello = helloFrame(QStringLiteral("T09"), QStringLiteral("x"));
        for (int i = 0; !m_stop; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl((127u << 24) | (9u << 8) | quint32(1 + (k + 2 * i) % 60));
            ::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(m_port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) {
                ::send(fd, hello.constData(), 2, MSG_NOSIGNAL);
                ++m_opened;
            }
            open.push_back(fd);
            while (open.size() > 40) {
                ::close(open.front());
                open.pop_front();
            }
        }
        for (int fd : open)
            ::close(fd);
    }

    quint16 m_port;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_opened{0};
    std::vector<std::thread> m_threads;
};
} // namespace

class TestAppServerLogins : public QObject, protected TServerFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void honestClientBesideFullPlaces_data();
    void honestClientBesideFullPlaces();
    void refusedHellosKeepNoThread();

private:
};

void TestAppServerLogins::init()
{
    static int n = 0;
    MakeDatabase(QStringLiteral("tst_appserver_logins_%1").arg(++n), Password::Hash(kPassword));
    if (!QTest::currentTestFailed())
        StartServer(kSupervisor, {QStringLiteral("[AppServer]"), QStringLiteral("MaxConnections=%1").arg(kMaxConnections),
                                  QStringLiteral("LoggedInReservePercent=10")});
}

void TestAppServerLogins::cleanup()
{
    ClearServer();
}

void TestAppServerLogins::honestClientBesideFullPlaces_data()
{
    QTest::addColumn<bool>("late");
    QTest::newRow("the program's client, 8 logins one after another") << false;
    QTest::newRow("a raw socket whose hello comes after 10 times the places of stalled sockets") << true;
}

void TestAppServerLogins::honestClientBesideFullPlaces()
{
    QFETCH(bool, late);
    const quint16 port = m_server->Port();
    TChurn churn(port);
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
    // next hello has another made beside it): those sockets then close.
    refuse(12);
    refused.clear();
    QTest::qWait(300);
    refuse(4);
    QTest::qWait(300);
    const qint64 before = m_server->Status("Threads") / 1024;
    refuse(12);   // (within the places of connections without a user: 18)
    QTest::qWait(300);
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

QTEST_MAIN(TestAppServerLogins)
#include "tst_appserver_logins.moc"
