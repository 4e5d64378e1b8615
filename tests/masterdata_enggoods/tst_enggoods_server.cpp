// The goods-code methods of the application server, called over a real
// connection to an in-process server: CheckBM2 and CheckBM with bound values,
// and HPCheckBM issuing codes that no two clients share.

#include "appserver.h"
#include "testsupport.h"

#include "core/datamodule.h"
#include "platform/dataset/dberror.h"
#include "platform/remote/socketconnection.h"

#include <QSemaphore>
#include <QDate>
#include <QSet>
#include <QThread>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
QString head()
{
    return u"HP"_s + QDate::currentDate().toString(u"yyMM"_s);
}
} // namespace

class TestEngGoodsServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void checkBM2_data();
    void checkBM2();
    void checkBM_data();
    void checkBM();
    void issuedCodesFollowTheHighest_data();
    void issuedCodesFollowTheHighest();
    void codeIssuedButNotStoredIsNotIssuedAgain();
    void concurrentClientsGetDistinctCodes();
    void issuedInsideAnOpenBracket();
    void unstoredCodesAreBoundedPerSession();

private:
    std::unique_ptr<TSocketConnection> connect();
    QString call(TSocketConnection &c, const QString &method, const QString &in = QString());

    std::unique_ptr<TTestProgram> m_program;
    std::unique_ptr<TAppServer> m_server;
};

void TestEngGoodsServer::init()
{
    m_program = std::make_unique<TTestProgram>();
    m_program->Seed({u"insert into wwl_main(bm,bm2,mcxh) values('HP24050001','F-01','螺丝'),"
                     "('HP24050002','','螺母'),('X''Y','A''B','引号')"_s});
    m_server = std::make_unique<TAppServer>(m_program->DatabaseFile());
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
}

void TestEngGoodsServer::cleanup()
{
    m_server.reset();
    m_program.reset();
}

std::unique_ptr<TSocketConnection> TestEngGoodsServer::connect()
{
    auto c = std::make_unique<TSocketConnection>();
    c->SetAddress(u"127.0.0.1"_s);
    c->SetPort(m_server->Port());
    c->Open();
    c->Hello(u"MG417"_s, u"qupel"_s);
    return c;
}

// One method: with an input it answers the second argument, without one the first.
QString TestEngGoodsServer::call(TSocketConnection &c, const QString &method, const QString &in)
{
    QVariantList args;
    if (method == QLatin1String("HPCheckBM")) {
        args = {QString()};
        c.Call(method, args);
        return args.value(0).toString();
    }
    args = {in, QString()};
    c.Call(method, args);
    return args.value(1).toString();
}

void TestEngGoodsServer::checkBM2_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("flag");
    QTest::newRow("stored") << u"HP24050001"_s << u"T"_s;
    QTest::newRow("not stored") << u"HP24050009"_s << u"F"_s;
    QTest::newRow("other letter case") << u"hp24050001"_s << u"F"_s;
    QTest::newRow("quote in the code") << u"X'Y"_s << u"T"_s;
    QTest::newRow("hostile text") << u"x' or '1'='1"_s << u"F"_s;
    QTest::newRow("placeholder") << u"自动编号"_s << u"F"_s;
    QTest::newRow("empty") << QString() << u"F"_s;
}

void TestEngGoodsServer::checkBM2()
{
    QFETCH(QString, code);
    QFETCH(QString, flag);
    auto c = connect();
    QCOMPARE(call(*c, u"CheckBM2"_s, code), flag);
}

void TestEngGoodsServer::checkBM_data()
{
    QTest::addColumn<QString>("feature");
    QTest::addColumn<QString>("flag");
    QTest::newRow("stored") << u"F-01"_s << u"T"_s;
    QTest::newRow("not stored") << u"F-02"_s << u"F"_s;
    QTest::newRow("quote in the code") << u"A'B"_s << u"T"_s;
    QTest::newRow("hostile text") << u"x' or bm2 <> '"_s << u"F"_s;
    // A record with an empty feature code does not make every empty one a duplicate.
    QTest::newRow("empty") << QString() << u"F"_s;
    // A goods code is not a feature code.
    QTest::newRow("goods code") << u"HP24050001"_s << u"F"_s;
}

void TestEngGoodsServer::checkBM()
{
    QFETCH(QString, feature);
    QFETCH(QString, flag);
    auto c = connect();
    QCOMPARE(call(*c, u"CheckBM"_s, feature), flag);
}

void TestEngGoodsServer::issuedCodesFollowTheHighest_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("first");
    QTest::newRow("none this month") << QStringList{} << head() + u"0001"_s;
    QTest::newRow("after the highest") << QStringList{head() + u"0007"_s, head() + u"0003"_s} << head() + u"0008"_s;
    QTest::newRow("odd codes ignored")
        << QStringList{head() + u"0002"_s, head() + u"00X9"_s, u"hp"_s + head().mid(2) + u"0050"_s, u"GG"_s + head().mid(2) + u"0090"_s}
        << head() + u"0003"_s;
    QTest::newRow("five digits after 9999") << QStringList{head() + u"9999"_s} << head() + u"10000"_s;
    QTest::newRow("six digits at most")
        << QStringList{head() + u"10000"_s, head() + u"100000"_s, head() + u"123456"_s} << head() + u"123457"_s;
    // Each width is in use from its first number on (10000, 100000): a lone longer code is none of the month's.
    QTest::newRow("six digits without 100000") << QStringList{head() + u"123456"_s} << head() + u"0001"_s;
    // A malformed stored code never makes the next one longer.
    QTest::newRow("eighteen nines ignored")
        << QStringList{head() + u"0004"_s, head() + QString(18, u'9')} << head() + u"0005"_s;
    QTest::newRow("seven digits ignored") << QStringList{head() + u"1000000"_s} << head() + u"0001"_s;
    QTest::newRow("three digits ignored") << QStringList{head() + u"999"_s} << head() + u"0001"_s;
}

void TestEngGoodsServer::issuedCodesFollowTheHighest()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, first);
    for (const QString &code : stored)
        fm_data->ADOMain.Execute(u"insert into wwl_main(bm,mcxh) values(:bm,'x')"_s, {{u"bm"_s, code}});
    auto c = connect();
    QCOMPARE(call(*c, u"HPCheckBM"_s), first);
}

// The code goes to the client before its record is stored: meanwhile nobody else
// gets it, and once stored the next code follows it.
void TestEngGoodsServer::codeIssuedButNotStoredIsNotIssuedAgain()
{
    auto a = connect();
    auto b = connect();
    const QString first = call(*a, u"HPCheckBM"_s);
    QCOMPARE(first, head() + u"0001"_s);
    QCOMPARE(call(*b, u"HPCheckBM"_s), head() + u"0002"_s);
    // The first client stores its record; the second never does.
    fm_data->ADOMain.Execute(u"insert into wwl_main(bm,mcxh) values(:bm,'x')"_s, {{u"bm"_s, first}});
    QCOMPARE(call(*a, u"HPCheckBM"_s), head() + u"0003"_s);
    // The first client goes away without storing its second code: that code is free again.
    a.reset();
    QTRY_COMPARE(m_server->SessionCount(), 1);
    auto c = connect();
    QCOMPARE(call(*c, u"HPCheckBM"_s), head() + u"0003"_s);
    QCOMPARE(call(*b, u"HPCheckBM"_s), head() + u"0004"_s);
}

void TestEngGoodsServer::concurrentClientsGetDistinctCodes()
{
    constexpr int Clients = 4;
    constexpr int Calls = 15;
    TServerConfig config = m_server->Config();
    config.pendingGoodsCodes = Calls;   // every code of this test stays unstored
    m_server->SetConfig(config);
    const quint16 port = m_server->Port();
    QVector<QStringList> codes(Clients);
    QVector<QString> errors(Clients);
    std::vector<std::unique_ptr<QThread>> threads;
    QSemaphore done, leave;
    for (int i = 0; i < Clients; ++i) {
        threads.emplace_back(QThread::create([i, port, &codes, &errors, &done, &leave] {
            try {
                TSocketConnection c;
                c.SetAddress(u"127.0.0.1"_s);
                c.SetPort(port);
                c.Open();
                c.Hello(u"MG417"_s, u"qupel"_s);
                for (int n = 0; n < Calls; ++n) {
                    QVariantList args{QString()};
                    c.Call(u"HPCheckBM"_s, args);
                    codes[i] << args.value(0).toString();
                }
                // Stays connected until every client is done: a session's unstored codes go back when it ends.
                done.release();
                leave.acquire();
            } catch (const TDbError &e) {
                errors[i] = e.Message();
                done.release();
            }
        }));
    }
    for (auto &t : threads)
        t->start();
    for (int i = 0; i < Clients; ++i)
        if (!done.tryAcquire(1, 60000))
            break;
    leave.release(Clients);
    for (auto &t : threads)
        QVERIFY(t->wait(60000));
    QSet<QString> all;
    for (int i = 0; i < Clients; ++i) {
        QVERIFY2(errors[i].isEmpty(), qPrintable(errors[i]));
        QCOMPARE(codes[i].size(), Calls);
        for (const QString &code : std::as_const(codes[i])) {
            QVERIFY2(code.startsWith(head()), qPrintable(code));
            all.insert(code);
        }
    }
    QCOMPARE(all.size(), Clients * Calls);
}

void TestEngGoodsServer::issuedInsideAnOpenBracket()
{
    auto c = connect();
    QVariantList begin{1};
    c->Call(u"AppBCR"_s, begin);
    QCOMPARE(call(*c, u"HPCheckBM"_s), head() + u"0001"_s);
    QVariantList rollback{3};
    c->Call(u"AppBCR"_s, rollback);
    // Still handed out: the client may store it after its bracket.
    QCOMPARE(call(*c, u"HPCheckBM"_s), head() + u"0002"_s);
}


// A session holds only a few codes it has not stored; storing one frees room.
void TestEngGoodsServer::unstoredCodesAreBoundedPerSession()
{
    TServerConfig config = m_server->Config();
    config.pendingGoodsCodes = 2;
    m_server->SetConfig(config);
    auto a = connect();
    auto b = connect();
    const QString first = call(*a, u"HPCheckBM"_s);
    call(*a, u"HPCheckBM"_s);
    QVariantList args{QString()};
    QVERIFY_THROWS_EXCEPTION(TDbError, a->Call(u"HPCheckBM"_s, args));
    QCOMPARE(call(*b, u"HPCheckBM"_s), head() + u"0003"_s);   // the others are not held up
    fm_data->ADOMain.Execute(u"insert into wwl_main(bm,mcxh) values(:bm,'x')"_s, {{u"bm"_s, first}});
    QCOMPARE(call(*a, u"HPCheckBM"_s), head() + u"0004"_s);
}

QTEST_GUILESS_MAIN(TestEngGoodsServer)
#include "tst_enggoods_server.moc"
