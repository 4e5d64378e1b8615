// The application server in-process on a free loopback port: the hello gate,
// providers, the four transaction brackets, dropped clients and the methods.

#include "appserver.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/password.h"
#include "platform/dataset/schema.h"
#include "platform/remote/remoteprovider.h"
#include "platform/remote/socketconnection.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {
const QString kUser = QStringLiteral("T01");
const QString kPassword = QStringLiteral("secret");

} // namespace

class TestAppServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nothingServedBeforeHello_data();
    void nothingServedBeforeHello();
    void hello_data();
    void hello();
    void unreachableServerIsAnError();
    void serverGoneMidSessionIsAnError();

    void providerOpenExecuteWithBoundValues();
    void unknownProviderAndMethodAreErrors();
    void applyThroughRemoteProvider();
    void refusedSaveIsReportedAsRefused();
    void readOnlyProviderRefusesChangeSets();

    void bracketCommitAndRollback_data();
    void bracketCommitAndRollback();
    void rollbackWithNothingOpenIsAccepted();
    void commitWithNothingOpenIsAnError();
    void nestedDifferentBrackets();
    void outerCommitWaitsForInnerBracket();
    void outerRollbackKeepsInnerBracketOpen();
    void beginAgainDropsUnconfirmedWork();
    void otherClientsReadWhileBracketOpen();
    void droppedClientIsRolledBack();

    void setPriceMoneyNumber_data();
    void setPriceMoneyNumber();
    void nameLists();
    void getLeiBieName_data();
    void getLeiBieName();
    void getAllTables();
    void getFuncs();

private:
    std::unique_ptr<TSocketConnection> connect(const QString &user = kUser, const QString &password = kPassword);
    void call(TSocketConnection &c, const QString &method, int action);
    int count(const QString &table, const QString &where = QString());
    void addRequisition(TSocketConnection &c, const QString &number);

    QTemporaryDir m_templateDir;
    QString m_template;      // an empty database made from the schema once
    QString m_hash;          // the hashed password of the seeded users
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    std::unique_ptr<TADOConnection> m_db;   // the tests' own look at the database
    std::unique_ptr<TAppServer> m_server;
};

void TestAppServer::initTestCase()
{
    QVERIFY(m_templateDir.isValid());
    m_template = m_templateDir.filePath(QStringLiteral("template.db"));
    QFile f(m_template);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(!Schema::Files().isEmpty());
    TADOConnection conn(QStringLiteral("tst_appserver_template"), m_template);
    Schema::Create(conn);
    conn.Close();
    m_hash = Password::Hash(kPassword);
}

void TestAppServer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_file = m_dir->filePath(QStringLiteral("ZuvoMD.db"));
    QVERIFY(QFile::copy(m_template, m_file));
    static int n = 0;
    m_db = std::make_unique<TADOConnection>(QStringLiteral("tst_appserver_%1").arg(++n), m_file);
    const QStringList seed = {
        QStringLiteral("DELETE FROM wwl_user WHERE bm LIKE 'T0%'"),
        QStringLiteral("INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('T01', '张三', :h, 'N')"),
        QStringLiteral("INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('T02', '李四', 'plain', 'N')"),
        QStringLiteral("INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('T03', '王五', :h, 'Y')"),
        QStringLiteral("DELETE FROM W_system"),
        QStringLiteral("INSERT INTO W_system (S_SHL, S_JJ, S_JE) VALUES (3, 2, 0)"),
        QStringLiteral("DELETE FROM wwl_ck"),
        QStringLiteral("INSERT INTO wwl_ck (ckid, ck) VALUES (1001, '成品仓'), (1000, '原料仓')"),
        QStringLiteral("DELETE FROM wwl_dw"),
        QStringLiteral("INSERT INTO wwl_dw (dwid, dw) VALUES (1000, '个'), (1001, '箱')"),
        QStringLiteral("DELETE FROM wwl_leibie"),
        QStringLiteral("INSERT INTO wwl_leibie (leibid, leibie, ck) VALUES (1000, '螺丝', '原料仓'), "
                       "(1002, '纸箱', '成品仓'), (1001, '弹簧', '原料仓')"),
        QStringLiteral("DELETE FROM Wwl_dj"),
        QStringLiteral("INSERT INTO Wwl_dj (Y_ID, DJ_Name, F_ID, S_ID) VALUES (1, '系统设置', '1002', 'T'), "
                       "(4, '请购单', '4001', NULL)"),
    };
    m_db->BeginTrans();
    for (const QString &s : seed)
        m_db->Execute(s, s.contains(QLatin1String(":h")) ? QVariantMap{{QStringLiteral("h"), m_hash}} : QVariantMap{});
    m_db->CommitTrans();

    m_server = std::make_unique<TAppServer>(m_file);
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    QVERIFY(m_server->Port() != 0);
}

void TestAppServer::cleanup()
{
    m_server.reset();
    m_db.reset();
    m_dir.reset();
}

std::unique_ptr<TSocketConnection> TestAppServer::connect(const QString &user, const QString &password)
{
    auto c = std::make_unique<TSocketConnection>();
    c->SetAddress(QStringLiteral("127.0.0.1"));
    c->SetPort(m_server->Port());
    c->Open();
    if (!user.isEmpty())
        c->Hello(user, password);
    return c;
}

void TestAppServer::call(TSocketConnection &c, const QString &method, int action)
{
    QVariantList args{action};
    c.Call(method, args);
}

int TestAppServer::count(const QString &table, const QString &where)
{
    return m_db->Scalar(QStringLiteral("SELECT count(*) FROM ") + table + (where.isEmpty() ? QString() : " WHERE " + where))
        .toInt();
}

void TestAppServer::addRequisition(TSocketConnection &c, const QString &number)
{
    TRemoteProvider provider(QStringLiteral("DP_QGD_TOP"), &c);
    TClientDataSet cds;
    cds.SetProvider(&provider);
    cds.SetCommandText(QStringLiteral("SELECT * FROM P_QGD_TOP WHERE 1 = 0"));
    cds.Open();
    cds.AppendRecord({{QStringLiteral("SQ_NO"), number}, {QStringLiteral("QGDX"), QStringLiteral("供应商")}});
    QCOMPARE(cds.ApplyUpdates(0), 0);
}

// ------------------------------------------------------------ the hello gate

void TestAppServer::nothingServedBeforeHello_data()
{
    QTest::addColumn<QString>("op");
    QTest::newRow("open") << "open";
    QTest::newRow("execute") << "execute";
    QTest::newRow("apply") << "apply";
    QTest::newRow("call") << "call";
}

void TestAppServer::nothingServedBeforeHello()
{
    QFETCH(QString, op);
    auto c = connect(QString());
    // Also after a refused hello.
    QVERIFY_THROWS_EXCEPTION(TDbError, c->Hello(kUser, QStringLiteral("wrong")));
    QVERIFY(c->Connected());
    try {
        if (op == "open") {
            c->OpenProvider(QStringLiteral("DP_test"), QStringLiteral("SELECT * FROM wwl_user"));
        } else if (op == "execute") {
            c->ExecuteProvider(QStringLiteral("DP_test"), QStringLiteral("DELETE FROM wwl_user"));
        } else if (op == "apply") {
            TChangeSet cs;
            TChange ch;
            ch.kind = TChange::Insert;
            ch.values = {{QStringLiteral("SQ_NO"), QStringLiteral("SQ1")}};
            cs.changes << ch;
            c->ApplyProvider(QStringLiteral("DP_QGD_TOP"), cs, 0);
        } else {
            call(*c, QStringLiteral("AppBCR"), 1);
        }
        QFAIL("served before a good hello");
    } catch (const TDbError &e) {
        QCOMPARE(e.Message(), QStringLiteral("请先登录应用服务器"));
    }
    QCOMPARE(count(QStringLiteral("wwl_user"), QStringLiteral("bm LIKE 'T0%'")), 3);
    QCOMPARE(count(QStringLiteral("P_QGD_TOP")), 0);
}

void TestAppServer::hello_data()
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

void TestAppServer::hello()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, refusal);
    auto c = connect(QString());
    if (refusal.isEmpty()) {
        c->Hello(user, password);
        QVERIFY(c->LoggedIn());
        QCOMPARE(c->OpenProvider(QStringLiteral("DP_user1"), QStringLiteral("SELECT name FROM wwl_user WHERE bm = :bm"),
                                 {{QStringLiteral("bm"), user}})
                     .rows.size(),
                 1);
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

void TestAppServer::unreachableServerIsAnError()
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
    }
    QVERIFY(!c.Connected());
    QVariantList args{QString(), QString(), QString()};
    QVERIFY_THROWS_EXCEPTION(TDbError, c.Call(QStringLiteral("SetPriceMoneyNumber"), args));
}

void TestAppServer::serverGoneMidSessionIsAnError()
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

// ------------------------------------------------------------ providers

void TestAppServer::providerOpenExecuteWithBoundValues()
{
    auto c = connect();
    m_db->Execute(QStringLiteral("INSERT INTO P_QGD_Main (SQ_NO, BM, MCXH, sqshl) VALUES ('SQ1', 'HP1', NULL, 2.5)"));
    const TResultSet rs = c->OpenProvider(QStringLiteral("DP_QGD_Main"),
                                          QStringLiteral("SELECT id, BM, MCXH, sqshl, X'00FF' AS b FROM P_QGD_Main "
                                                         "WHERE SQ_NO = :no"),
                                          {{QStringLiteral("no"), QStringLiteral("SQ1")}});
    QCOMPARE(rs.fields, (QStringList{"id", "BM", "MCXH", "sqshl", "b"}));
    QCOMPARE(rs.rows.size(), 1);
    QCOMPARE(rs.rows[0][1].toString(), QStringLiteral("HP1"));
    QVERIFY(rs.rows[0][2].isNull());
    QCOMPARE(rs.rows[0][3].toDouble(), 2.5);
    QCOMPARE(rs.rows[0][4].toByteArray(), QByteArray("\x00\xff", 2));
    QCOMPARE(c->ExecuteProvider(QStringLiteral("DP_shenhe2"), QStringLiteral("UPDATE P_QGD_Main SET MCXH = :m"),
                                {{QStringLiteral("m"), QStringLiteral("名称 'x'")}}),
             1);
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT MCXH FROM P_QGD_Main")).toString(), QStringLiteral("名称 'x'"));
    // A refused statement is an error; the session goes on.
    QVERIFY_THROWS_EXCEPTION(TDbError, c->OpenProvider(QStringLiteral("DP_test"), QStringLiteral("SELECT * FROM nope")));
    QCOMPARE(c->OpenProvider(QStringLiteral("DP_test"), QStringLiteral("SELECT 1")).rows.size(), 1);
}

void TestAppServer::unknownProviderAndMethodAreErrors()
{
    auto c = connect();
    QVERIFY_THROWS_EXCEPTION(TDbError, c->OpenProvider(QStringLiteral("DP_nope"), QStringLiteral("SELECT 1")));
    QVariantList args;
    QVERIFY_THROWS_EXCEPTION(TDbError, c->Call(QStringLiteral("NoSuchMethod"), args));
    QVariantList bad{7};
    QVERIFY_THROWS_EXCEPTION(TDbError, c->Call(QStringLiteral("AppBCR"), bad));
    // Provider names ignore case.
    QCOMPARE(c->OpenProvider(QStringLiteral("dp_TEST"), QStringLiteral("SELECT 1")).rows.size(), 1);
}

void TestAppServer::applyThroughRemoteProvider()
{
    auto c = connect();
    m_db->Execute(QStringLiteral("INSERT INTO P_QGD_Main (SQ_NO, BM, sqshl) VALUES ('SQ1', 'HP1', 1), ('SQ1', 'HP2', 2)"));
    TRemoteProvider provider(QStringLiteral("DP_QGD_Main"), c.get());
    TClientDataSet cds;
    cds.SetProvider(&provider);
    cds.SetCommandText(QStringLiteral("SELECT * FROM P_QGD_Main WHERE SQ_NO = :no ORDER BY BM"));
    cds.BindValue(QStringLiteral("no"), QStringLiteral("SQ1"));
    cds.Open();
    QCOMPARE(cds.RecordCount(), 2);
    cds.SetValue(0, QStringLiteral("sqshl"), 10);
    cds.DeleteRow(1);
    cds.AppendRecord({{QStringLiteral("SQ_NO"), QStringLiteral("SQ1")}, {QStringLiteral("BM"), QStringLiteral("HP3")},
                      {QStringLiteral("sqshl"), 3.25}});
    QCOMPARE(cds.ApplyUpdates(0), 0);
    QCOMPARE(cds.ChangeCount(), 0);
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT sqshl FROM P_QGD_Main WHERE BM='HP1'")).toDouble(), 10.0);
    QCOMPARE(count(QStringLiteral("P_QGD_Main"), QStringLiteral("BM='HP2'")), 0);
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT sqshl FROM P_QGD_Main WHERE BM='HP3'")).toDouble(), 3.25);
}

void TestAppServer::refusedSaveIsReportedAsRefused()
{
    auto c = connect();
    addRequisition(*c, QStringLiteral("SQ1"));
    TRemoteProvider provider(QStringLiteral("DP_QGD_TOP"), c.get());
    TClientDataSet cds;
    cds.SetProvider(&provider);
    cds.SetCommandText(QStringLiteral("SELECT * FROM P_QGD_TOP"));
    cds.Open();
    cds.SetValue(0, QStringLiteral("bz"), QStringLiteral("改"));
    cds.AppendRecord({{QStringLiteral("SQ_NO"), QStringLiteral("SQ2")}});
    m_db->Execute(QStringLiteral("DELETE FROM P_QGD_TOP"));   // another user deletes it meanwhile
    QCOMPARE(cds.ApplyUpdates(0), 1);
    QCOMPARE(cds.LastApplyMessages(), QStringList{QStringLiteral("记录已被其他用户修改或删除")});
    QCOMPARE(cds.ChangeCount(), 2);
    QCOMPARE(count(QStringLiteral("P_QGD_TOP")), 0);   // the good insert went with the failed change
}

void TestAppServer::readOnlyProviderRefusesChangeSets()
{
    auto c = connect();
    TRemoteProvider provider(QStringLiteral("DP_shenhe1"), c.get());
    TClientDataSet cds;
    cds.SetProvider(&provider);
    cds.SetCommandText(QStringLiteral("SELECT * FROM P_QGD_TOP"));
    cds.Open();
    cds.AppendRecord({{QStringLiteral("SQ_NO"), QStringLiteral("SQ9")}});
    QCOMPARE(cds.ApplyUpdates(-1), 1);
    QCOMPARE(count(QStringLiteral("P_QGD_TOP")), 0);
}

// ------------------------------------------------------------ brackets

void TestAppServer::bracketCommitAndRollback_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("end");
    for (const char *m : {"AppBCR", "AppBCRMRP", "AppBCRMRPZhou", "AppBCRMRP2"}) {
        QTest::addRow("%s commit", m) << QString::fromLatin1(m) << 2;
        QTest::addRow("%s roll back", m) << QString::fromLatin1(m) << 3;
    }
}

void TestAppServer::bracketCommitAndRollback()
{
    QFETCH(QString, method);
    QFETCH(int, end);
    auto c = connect();
    call(*c, method, 1);
    addRequisition(*c, QStringLiteral("SQ1"));
    // An execute inside the bracket belongs to it too.
    c->ExecuteProvider(QStringLiteral("DP_shenhe2"), QStringLiteral("UPDATE P_QGD_TOP SET zt = 'Y'"));
    QCOMPARE(count(QStringLiteral("P_QGD_TOP")), 0);   // not visible to others before the end
    call(*c, method, end);
    QCOMPARE(count(QStringLiteral("P_QGD_TOP"), QStringLiteral("zt = 'Y'")), end == 2 ? 1 : 0);
    // The bracket is closed: the next write stands on its own.
    c->ExecuteProvider(QStringLiteral("DP_shenhe2"), QStringLiteral("UPDATE wwl_user SET bumen = 'x' WHERE bm = 'T01'"));
    QCOMPARE(count(QStringLiteral("wwl_user"), QStringLiteral("bumen = 'x'")), 1);
}

void TestAppServer::rollbackWithNothingOpenIsAccepted()
{
    auto c = connect();
    for (const char *m : {"AppBCR", "AppBCRMRP", "AppBCRMRPZhou", "AppBCRMRP2"})
        call(*c, QString::fromLatin1(m), 3);
    call(*c, QStringLiteral("AppBCR"), 1);
    call(*c, QStringLiteral("AppBCR"), 3);
    call(*c, QStringLiteral("AppBCR"), 3);
}

void TestAppServer::commitWithNothingOpenIsAnError()
{
    auto c = connect();
    try {
        call(*c, QStringLiteral("AppBCRMRP"), 2);
        QFAIL("commit of nothing reported as done");
    } catch (const TDbError &e) {
        QCOMPARE(e.Message(), QStringLiteral("没有可提交的事务"));
    }
}

void TestAppServer::nestedDifferentBrackets()
{
    auto c = connect();
    call(*c, QStringLiteral("AppBCR"), 1);
    addRequisition(*c, QStringLiteral("SQ1"));
    call(*c, QStringLiteral("AppBCRMRP"), 1);
    addRequisition(*c, QStringLiteral("SQ2"));
    call(*c, QStringLiteral("AppBCRMRP"), 3);   // only the inner bracket's work goes
    call(*c, QStringLiteral("AppBCRMRPZhou"), 1);
    addRequisition(*c, QStringLiteral("SQ3"));
    call(*c, QStringLiteral("AppBCRMRPZhou"), 2);
    QCOMPARE(count(QStringLiteral("P_QGD_TOP")), 0);   // all of it waits for the outer bracket
    call(*c, QStringLiteral("AppBCR"), 2);
    QCOMPARE(count(QStringLiteral("P_QGD_TOP"), QStringLiteral("SQ_NO = 'SQ1'")), 1);
    QCOMPARE(count(QStringLiteral("P_QGD_TOP"), QStringLiteral("SQ_NO = 'SQ2'")), 0);
    QCOMPARE(count(QStringLiteral("P_QGD_TOP"), QStringLiteral("SQ_NO = 'SQ3'")), 1);
}

void TestAppServer::outerCommitWaitsForInnerBracket()
{
    auto c = connect();
    call(*c, QStringLiteral("AppBCR"), 1);
    addRequisition(*c, QStringLiteral("SQ1"));
    call(*c, QStringLiteral("AppBCRMRP"), 1);
    addRequisition(*c, QStringLiteral("SQ2"));
    call(*c, QStringLiteral("AppBCR"), 2);   // confirmed, but the bracket opened after it is still open
    QCOMPARE(count(QStringLiteral("P_QGD_TOP")), 0);
    call(*c, QStringLiteral("AppBCRMRP"), 3);
    QCOMPARE(count(QStringLiteral("P_QGD_TOP"), QStringLiteral("SQ_NO = 'SQ1'")), 1);
    QCOMPARE(count(QStringLiteral("P_QGD_TOP"), QStringLiteral("SQ_NO = 'SQ2'")), 0);
    // Everything is closed: the write lock is free for others.
    m_db->BeginTrans();
    m_db->RollbackTrans();
}

void TestAppServer::outerRollbackKeepsInnerBracketOpen()
{
    auto c = connect();
    call(*c, QStringLiteral("AppBCR"), 1);
    addRequisition(*c, QStringLiteral("SQ1"));
    call(*c, QStringLiteral("AppBCRMRP"), 1);
    addRequisition(*c, QStringLiteral("SQ2"));
    call(*c, QStringLiteral("AppBCR"), 3);   // undoes everything since it began, SQ2 included
    addRequisition(*c, QStringLiteral("SQ3"));   // the inner bracket is still open ...
    call(*c, QStringLiteral("AppBCRMRP"), 2);    // ... and commits what it holds now
    QCOMPARE(count(QStringLiteral("P_QGD_TOP")), 1);
    QCOMPARE(count(QStringLiteral("P_QGD_TOP"), QStringLiteral("SQ_NO = 'SQ3'")), 1);
}

void TestAppServer::beginAgainDropsUnconfirmedWork()
{
    auto c = connect();
    call(*c, QStringLiteral("AppBCR"), 1);
    addRequisition(*c, QStringLiteral("SQ1"));   // a save that never got its 2 or 3
    call(*c, QStringLiteral("AppBCR"), 1);
    addRequisition(*c, QStringLiteral("SQ2"));
    call(*c, QStringLiteral("AppBCR"), 2);
    QCOMPARE(count(QStringLiteral("P_QGD_TOP"), QStringLiteral("SQ_NO = 'SQ1'")), 0);
    QCOMPARE(count(QStringLiteral("P_QGD_TOP"), QStringLiteral("SQ_NO = 'SQ2'")), 1);
}

void TestAppServer::otherClientsReadWhileBracketOpen()
{
    auto writer = connect();
    auto reader = connect(QStringLiteral("T02"), QStringLiteral("plain"));
    call(*writer, QStringLiteral("AppBCR"), 1);   // holds the write lock
    addRequisition(*writer, QStringLiteral("SQ1"));
    const TResultSet rs = reader->OpenProvider(QStringLiteral("DP_test"), QStringLiteral("SELECT * FROM P_QGD_TOP"));
    QCOMPARE(rs.rows.size(), 0);
    QVariantList args{QVariant()};
    reader->Call(QStringLiteral("GetCKName"), args);
    QCOMPARE(args.value(0).toList().size(), 3);
    call(*writer, QStringLiteral("AppBCR"), 2);
    QCOMPARE(reader->OpenProvider(QStringLiteral("DP_test"), QStringLiteral("SELECT * FROM P_QGD_TOP")).rows.size(), 1);
}

void TestAppServer::droppedClientIsRolledBack()
{
    {
        auto c = connect();
        call(*c, QStringLiteral("AppBCRMRP"), 1);
        addRequisition(*c, QStringLiteral("SQ1"));
        QTRY_COMPARE(m_server->SessionCount(), 1);
        c->Close();   // the client goes away with its bracket open
    }
    QTRY_COMPARE(m_server->SessionCount(), 0);
    // Another connection can write (the lock is gone) and the dropped work is absent.
    m_db->BeginTrans();
    m_db->Execute(QStringLiteral("INSERT INTO P_QGD_TOP (SQ_NO) VALUES ('SQ2')"));
    m_db->CommitTrans();
    QCOMPARE(count(QStringLiteral("P_QGD_TOP"), QStringLiteral("SQ_NO = 'SQ1'")), 0);
    QCOMPARE(count(QStringLiteral("P_QGD_TOP"), QStringLiteral("SQ_NO = 'SQ2'")), 1);
    // A new client of the same user starts clean.
    auto again = connect();
    call(*again, QStringLiteral("AppBCRMRP"), 3);
}

// ------------------------------------------------------------ methods

void TestAppServer::setPriceMoneyNumber_data()
{
    QTest::addColumn<QString>("update");
    QTest::addColumn<QStringList>("formats");   // price, amount, quantity
    QTest::newRow("seeded") << QString() << QStringList{"0.00", "0", "0.000"};
    QTest::newRow("four") << "UPDATE W_system SET S_SHL = 4, S_JJ = 4, S_JE = 1"
                          << QStringList{"0.0000", "0.0", "0.0000"};
    QTest::newRow("out of range") << "UPDATE W_system SET S_SHL = 9, S_JJ = -1, S_JE = NULL"
                                  << QStringList{"0", "0", "0.0000"};
    QTest::newRow("no row") << "DELETE FROM W_system" << QStringList{"0", "0", "0"};
}

void TestAppServer::setPriceMoneyNumber()
{
    QFETCH(QString, update);
    QFETCH(QStringList, formats);
    if (!update.isEmpty())
        m_db->Execute(update);
    auto c = connect();
    QVariantList args{QString(), QString(), QString()};
    c->Call(QStringLiteral("SetPriceMoneyNumber"), args);
    QCOMPARE(args.size(), 3);
    QCOMPARE((QStringList{args[0].toString(), args[1].toString(), args[2].toString()}), formats);
}

void TestAppServer::nameLists()
{
    auto c = connect();
    QVariantList ck{QVariant()};
    c->Call(QStringLiteral("GetCKName"), ck);
    const QVariantList warehouses = ck.value(0).toList();
    QCOMPARE(warehouses.size(), 3);
    QCOMPARE(warehouses[0].toString(), QStringLiteral("原料仓"));
    QCOMPARE(warehouses[1].toString(), QStringLiteral("成品仓"));
    QVERIFY(warehouses[2].isNull());   // the last element is no value

    QVariantList dw{QVariant()};
    c->Call(QStringLiteral("GetDWName"), dw);
    QCOMPARE(dw.value(0).toList(), (QVariantList{QStringLiteral("个"), QStringLiteral("箱"), QVariant()}));

    m_db->Execute(QStringLiteral("DELETE FROM wwl_dw"));
    c->Call(QStringLiteral("GetDWName"), dw);
    QCOMPARE(dw.value(0).toList(), QVariantList{QVariant()});
}

void TestAppServer::getLeiBieName_data()
{
    QTest::addColumn<QString>("warehouse");
    QTest::addColumn<QStringList>("categories");
    QTest::newRow("raw materials") << "原料仓" << QStringList{"螺丝", "弹簧"};
    QTest::newRow("trimmed") << " 成品仓 " << QStringList{"纸箱"};
    QTest::newRow("unknown") << "无此仓" << QStringList();
    QTest::newRow("quote") << "原料仓' OR '1'='1" << QStringList();
}

void TestAppServer::getLeiBieName()
{
    QFETCH(QString, warehouse);
    QFETCH(QStringList, categories);
    auto c = connect();
    QVariantList args{warehouse, QVariant()};
    c->Call(QStringLiteral("GetLeiBieName"), args);
    const QVariantList list = args.value(1).toList();
    QCOMPARE(list.size(), categories.size() + 1);
    for (int i = 0; i < categories.size(); ++i)
        QCOMPARE(list[i].toString(), categories[i]);
    QVERIFY(list.last().isNull());
}

void TestAppServer::getAllTables()
{
    auto c = connect();
    QVariantList args{QVariant()};
    c->Call(QStringLiteral("GetAllTables"), args);
    const QVariantList tables = args.value(0).toList();
    QStringList names;
    for (const QVariant &t : tables) {
        QVERIFY(!t.isNull() && !t.toString().isEmpty());   // every element a value
        names << t.toString();
    }
    QVERIFY(names.contains(QStringLiteral("wwl_user"), Qt::CaseInsensitive));
    QVERIFY(names.contains(QStringLiteral("P_QGD_TOP"), Qt::CaseInsensitive));
    QVERIFY(!names.contains(QStringLiteral("sqlite_master")));
}

void TestAppServer::getFuncs()
{
    auto c = connect();
    QVariantList args(5);
    c->Call(QStringLiteral("GetFuncs"), args);
    QCOMPARE(args.size(), 5);
    QCOMPARE(args[0].toInt(), 2);
    QStringList lines;
    const int n = args[1].toList().size();
    for (int i = 0; i < n; ++i) {
        QStringList parts;
        for (int a = 1; a <= 4; ++a) {
            const QVariant v = args[a].toList().value(i);
            QVERIFY(!v.isNull());   // every element a value
            parts << v.toString();
        }
        lines << parts.join('-');
    }
    QCOMPARE(lines, (QStringList{QStringLiteral("1-系统设置-1002-T"), QStringLiteral("4-请购单-4001-")}));
}

QTEST_GUILESS_MAIN(TestAppServer)
#include "tst_appserver.moc"
