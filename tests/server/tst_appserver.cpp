// The application server in-process on a free loopback port: the hello gate,
// named statements, rights, hostile clients and the limits, the four
// transaction brackets, dropped clients and the methods.

#include "appserver.h"

#include "platform/dataset/rowmark.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/password.h"
#include "platform/dataset/pgwatch.h"
#include "platform/dataset/schema.h"
#include "platform/remote/remoteprovider.h"
#include "platform/remote/socketconnection.h"
#include "platform/remote/protocol.h"
#include "platform/dataset/adoquery.h"
#include "serverconfig.h"
#include "servercontext.h"

#include <QAbstractItemModelTester>
#include <QProcess>
#include <QFileInfo>
#include <QTcpSocket>
#include <QtEndian>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "serverclients.h"
#include "suitehelpers.h"
#include "testsupport.h"
#include <QtTest>
#include <cstdio>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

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
    void chunkedOpen_data();
    void chunkedOpen();
    void statementFailingMidAnswer();
    void unknownProviderAndMethodAreErrors();
    void rightChangedBetweenRequests_data();
    void rightChangedBetweenRequests();
    void openAgainAfterColumnAdded();
    void applyThroughRemoteProvider();
    void refusedSaveIsReportedAsRefused();
    void readOnlyProviderRefusesChangeSets();
    void makerAndMomentsComeFromTheSession();

    void hostileRequests_data();
    void hostileRequests();
    void consoleOnPostgresRestsOnRights();
    void nestingAndFrameLimits_data();
    void nestingAndFrameLimits();
    void codeLockedForLoginsWithoutAToken();
    void plainTextUpgradedAtLogin();
    void loginWithinTimeAndConnectionLimit();
    void idleSessionEnds();
    void statementTimeLimit();
    void bracketHeldTooLongIsRolledBack();
    void writingEndsWithinTheHold_data();
    void writingEndsWithinTheHold();
    void commitJustBeforeTheHoldEnds();
    void serverConnectionsKeepAlive();
    void helloNamesTheDatabase();
    void loginReachesTheFileAsItIs();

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

    void noUserStallsOrExhaustsTheServer_data();
    void noUserStallsOrExhaustsTheServer();
    void noUserStallsLocksOutOrExhaustsAServerProcess_data();
    void noUserStallsLocksOutOrExhaustsAServerProcess();
    void savesWaitInTurn();
    void gatheredBracketEndsInItsRequest();
    void settingsOutOfRangeAreClamped();

    void setPriceMoneyNumber_data();
    void setPriceMoneyNumber();
    void nameLists();
    void getLeiBieName_data();
    void getLeiBieName();
    void getAllTables();
    void getFuncs();

private:
    // A client logged in as user (none: only connected), carrying a login token when given.
    std::unique_ptr<TSocketConnection> connect(const QString &user = kUser, const QString &password = kPassword,
                                               const QString &token = QString());
    void call(TSocketConnection &c, const QString &method, int action);
    int count(const QString &table, const QString &where = QString());
    void addRequisition(TSocketConnection &c, const QString &number);
    QString dump();   // the tables a hostile client aims at, and the schema
    void restart(const TServerConfig &config);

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
    m_hash = Password::Hash(kPassword);
    if (TestDb::Postgres())
        return;   // each case gets a database of its own on the cluster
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
    if (TestDb::Postgres())
        m_file = TestDb::CreatePg(true);
    else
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
        // T01 may do everything with goods; T02 may only look at them.
        QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE) VALUES "
                       "('T01', '2000', 'Y','Y','Y','Y','Y','Y','Y','Y','Y','Y'), "
                       "('T02', '2000', 'Y','N','N','N','N','N','N','N','N','N')"),
        QStringLiteral("INSERT INTO wwl_main (bm, mcxh, HPZTai, dtime) VALUES ('HP0', '样品', 'N', '2024-01-01')"),
        QStringLiteral("DELETE FROM Wwl_dj"),
        QStringLiteral("INSERT INTO Wwl_dj (Y_ID, DJ_Name, F_ID, S_ID) VALUES (1, '系统设置', '1002', 'T'), "
                       "(4, '请购单', '4001', NULL)"),
    };
    m_db->BeginTrans();
    for (const QString &s : seed)
        m_db->Execute(s, s.contains(QLatin1String(":h")) ? QVariantMap{{QStringLiteral("h"), m_hash}} : QVariantMap{});
    m_db->CommitTrans();

    m_server = std::make_unique<TAppServer>(m_file);
    TServerConfig config;
    config.supervisorCode = kUser;   // the console's user here
    config.loginDelayMs = 1;         // failed logins answer at once in these tests
    m_server->SetConfig(config);
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    QVERIFY(m_server->Port() != 0);
}

void TestAppServer::restart(const TServerConfig &config)
{
    m_server = std::make_unique<TAppServer>(m_file);
    m_server->SetConfig(config);
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
}

void TestAppServer::cleanup()
{
    m_server.reset();
    m_db.reset();
    m_dir.reset();
    if (TestDb::Postgres() && !m_file.isEmpty())
        TestDb::DropPg(m_file);
    m_file.clear();
}

std::unique_ptr<TSocketConnection> TestAppServer::connect(const QString &user, const QString &password,
                                                          const QString &token)
{
    auto c = std::make_unique<TSocketConnection>();
    c->SetAddress(QStringLiteral("127.0.0.1"));
    c->SetPort(m_server->Port());
    c->SetLoginToken(token);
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

// A goods record added through the goods provider's change set.
void TestAppServer::addRequisition(TSocketConnection &c, const QString &number)
{
    TRemoteProvider provider(QStringLiteral("DPWLEngGL"), &c);
    TClientDataSet cds;
    QAbstractItemModelTester check_cds{&cds, QAbstractItemModelTester::FailureReportingMode::QtTest};
    cds.SetProvider(&provider);
    cds.SetStatement(QStringLiteral("Unaudited"));
    cds.Open();
    cds.AppendRecord({{QStringLiteral("bm"), number}, {QStringLiteral("mcxh"), QStringLiteral("螺丝")}});
    QCOMPARE(cds.ApplyUpdates(0), 0);
}

QString TestAppServer::dump()
{
    QStringList out;
    // The schema itself: SQLite's catalogue, or PostgreSQL's tables, columns and triggers.
    const char *const schema = TestDb::Postgres()
        ? "(SELECT table_name, column_name, data_type FROM information_schema.columns "
          "WHERE table_schema = current_schema() UNION ALL SELECT event_object_table, trigger_name, action_timing "
          "FROM information_schema.triggers) s ORDER BY 1, 2, 3"
        : "sqlite_master";
    for (const char *t : {"wwl_user", "wwl_user1", "wwl_main", "P_CGD_Top", schema}) {
        const TResultSet rs = TADOQuery::Fetch(*m_db, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(t)), {});
        for (const TRow &r : rs.rows) {
            QStringList cells;
            for (const QVariant &v : r)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << QLatin1String(t) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
    }
    return out.join(QLatin1Char('\n'));
}

// ------------------------------------------------------------ the rows of an open, in chunks

void TestAppServer::chunkedOpen_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("empty result") << 0;
    QTest::newRow("one row") << 1;
    QTest::newRow("a result bigger than one chunk") << 30000;
}

// The rows come straight from the query in chunks: every row, every value
// (NULLs, bytes, Chinese and escaped texts, whole and broken numbers) as stored.
void TestAppServer::chunkedOpen()
{
    QFETCH(int, rows);
    auto c = connect();
    const QByteArray bytes("\x00\x01\xfe\xff\"", 5);
    const QString text = QStringLiteral("螺丝 M3×8 \"不锈钢\"\\\n第二行\t𝄞");
    const TResultSet rs = c->OpenProvider(
        QStringLiteral("DP_test"), QStringLiteral("Typed"),
        {{QStringLiteral("sql"),
          QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :last) "
                         "SELECT i, '货品' || i AS name, i * 0.25 AS price, "
                         "CASE WHEN i % 7 = 0 THEN NULL ELSE :text END AS note, CAST(:bytes AS BLOB) AS raw, :big AS big "
                         "FROM n WHERE :last > 0")},
         {QStringLiteral("last"), rows},
         {QStringLiteral("text"), text},
         {QStringLiteral("bytes"), bytes},
         {QStringLiteral("big"), qint64(9007199254740993)}});
    QCOMPARE(rs.fields, (QStringList{"i", "name", "price", "note", "raw", "big"}));
    QCOMPARE(rs.rows.size(), rows);
    for (int r = 0; r < rows; ++r) {
        const TRow &row = rs.rows[r];
        const int i = r + 1;
        QCOMPARE(row.size(), 6);
        QCOMPARE(row[0].toInt(), i);
        QCOMPARE(row[1].toString(), QStringLiteral("货品%1").arg(i));
        QCOMPARE(row[2].toDouble(), i * 0.25);
        if (i % 7 == 0)
            QVERIFY(row[3].isNull());
        else
            QCOMPARE(row[3].toString(), text);
        QCOMPARE(row[4].toByteArray(), bytes);
        QCOMPARE(row[5].toLongLong(), qint64(9007199254740993));
    }
    // The session goes on: the next answer is read from where this one ended.
    QCOMPARE(c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 1);

    // Through a client dataset, with the model checked.
    TRemoteProvider provider(QStringLiteral("DP_test"), c.get());
    TClientDataSet cds;
    QAbstractItemModelTester tester(&cds, QAbstractItemModelTester::FailureReportingMode::QtTest);
    cds.SetProvider(&provider);
    cds.SetStatement(QStringLiteral("Typed"));
    cds.BindValue(QStringLiteral("sql"), QStringLiteral("SELECT bm, mcxh FROM wwl_main"));
    cds.Open();
    QCOMPARE(cds.RecordCount(), 1);
    QCOMPARE(cds.AsString(QStringLiteral("mcxh")), QStringLiteral("样品"));
}

// A statement that fails after rows were sent: the client keeps none of them,
// hears the error, and the session serves the next request.
void TestAppServer::statementFailingMidAnswer()
{
    auto c = connect();
    try {
        c->OpenProvider(QStringLiteral("DP_test"), QStringLiteral("Typed"),
                        {{QStringLiteral("sql"),
                          QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                                         "SELECT i, '货品名称货品名称' || i, "
                                         "CASE WHEN i = 30000 THEN abs(-9223372036854775807 - 1) ELSE i END FROM n")}});
        QFAIL("a failed statement gave rows");
    } catch (const TDbError &e) {
        // SQLite: "integer overflow"; PostgreSQL: "bigint out of range"
        QVERIFY2(e.Message().contains(QStringLiteral("overflow"), Qt::CaseInsensitive)
                     || e.Message().contains(QStringLiteral("out of range"), Qt::CaseInsensitive),
                 qPrintable(e.Message()));
    }
    QVERIFY(c->LoggedIn());
    QCOMPARE(c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 1);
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
        // The system's reason is named.
        QVERIFY2(!e.Message().contains(QStringLiteral("（）")), qPrintable(e.Message()));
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
    m_db->Execute(QStringLiteral("UPDATE wwl_main SET HPZTai = 'Y', HPShenHeTime = '2024-05-10 09:00:00'"));
    const TResultSet rs = c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("Audited"),
                                          {{QStringLiteral("t1"), QStringLiteral("2024-05-10 00:00:00")},
                                           {QStringLiteral("t2"), QStringLiteral("2024-05-10 23:59:59")}});
    QCOMPARE(rs.rows.size(), 1);
    QCOMPARE(rs.rows[0][rs.fields.indexOf(QStringLiteral("bm"))].toString(), QStringLiteral("HP0"));
    // A value that looks like SQL is only a value. (The audit claims the goods'
    // change mark: the mark read is sent with it.)
    QCOMPARE(c->ExecuteProvider(QStringLiteral("DP_shenhe2"), QStringLiteral("GoodsAudit"),
                                {{QStringLiteral("zt"), QStringLiteral("N")},
                                 {QStringLiteral("bm"), QStringLiteral("HP0' OR '1'='1")},
                                 {QStringLiteral("read"), QStringLiteral("0")}}),
             0);
    QCOMPARE(c->ExecuteProvider(QStringLiteral("DP_shenhe2"), QStringLiteral("GoodsAudit"),
                                {{QStringLiteral("zt"), QStringLiteral("N")}, {QStringLiteral("bm"), QStringLiteral("HP0")},
                                 {QStringLiteral("read"), QStringLiteral("0")}}),
             1);
    // The auditor is the session's user.
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT HPZTai || '|' || HPShenHeRen FROM wwl_main")).toString(),
             QStringLiteral("N|张三"));
    // An unknown statement is an error; the session goes on.
    QVERIFY_THROWS_EXCEPTION(TDbError, c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("Nope")));
    QCOMPARE(c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 1);
}

// The statements of an open and of the rights check stay prepared on the
// session's connection; the right itself is read again at every request.
void TestAppServer::rightChangedBetweenRequests_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("allowedAfter");
    QTest::newRow("view right taken away") << "UPDATE wwl_user1 SET DSP = 'N' WHERE bm = 'T01' AND F_ID = '2000'" << false;
    QTest::newRow("rights row removed") << "DELETE FROM wwl_user1 WHERE bm = 'T01' AND F_ID = '2000'" << false;
    QTest::newRow("another user's right taken away") << "UPDATE wwl_user1 SET DSP = 'N' WHERE bm = 'T02'" << true;
    QTest::newRow("another function's row") << "INSERT INTO wwl_user1 (bm, F_ID, DSP) VALUES ('T01', '2001', 'N')"
                                            << true;
}

void TestAppServer::rightChangedBetweenRequests()
{
    QFETCH(QString, change);
    QFETCH(bool, allowedAfter);
    auto c = connect();
    m_db->Execute(QStringLiteral("INSERT INTO wwl_main (bm, mcxh, HPZTai, HPShenHeTime, dtime) VALUES "
                                 "('HP1', '样品1', 'Y', '2024-05-10 09:00:00', '2024-01-02'), "
                                 "('HP2', '样品2', 'Y', '2024-05-12 09:00:00', '2024-01-03')"));
    auto audited = [&](const QString &from, const QString &to) {
        const TResultSet rs = c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("Audited"),
                                              {{QStringLiteral("t1"), from}, {QStringLiteral("t2"), to}});
        QStringList codes;
        for (const TRow &r : rs.rows)
            codes << r[rs.fields.indexOf(QStringLiteral("bm"))].toString();
        codes.sort();
        return codes;
    };
    // The same statement again with other values answers for those values.
    QCOMPARE(audited(QStringLiteral("2024-05-10 00:00:00"), QStringLiteral("2024-05-10 23:59:59")),
             QStringList{QStringLiteral("HP1")});
    QCOMPARE(audited(QStringLiteral("2024-05-12 00:00:00"), QStringLiteral("2024-05-12 23:59:59")),
             QStringList{QStringLiteral("HP2")});
    QCOMPARE(audited(QStringLiteral("2024-05-01 00:00:00"), QStringLiteral("2024-05-31 23:59:59")),
             (QStringList{QStringLiteral("HP1"), QStringLiteral("HP2")}));

    m_db->Execute(change);
    if (allowedAfter) {
        QCOMPARE(c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 3);
        return;
    }
    try {
        c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All"));
        QFAIL("an open without the view right was served");
    } catch (const TDbError &e) {
        QCOMPARE(e.Message(), NoRightText());
    }
    // Given back, the right counts at the next request on the same session.
    m_db->Execute(QStringLiteral("DELETE FROM wwl_user1 WHERE bm = 'T01' AND F_ID = '2000'"));
    m_db->Execute(QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP) VALUES ('T01', '2000', 'Y')"));
    QCOMPARE(c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 3);
}

// A statement kept prepared on the session answers with the table as it is now.
void TestAppServer::openAgainAfterColumnAdded()
{
    auto c = connect();
    const TResultSet before = c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All"));
    QVERIFY(!before.fields.contains(QStringLiteral("zz_added")));
    m_db->Execute(QStringLiteral("ALTER TABLE wwl_main ADD COLUMN zz_added TEXT"));
    m_db->Execute(QStringLiteral("UPDATE wwl_main SET zz_added = 'new'"));
    const TResultSet after = c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All"));
    QCOMPARE(after.fields.size(), before.fields.size() + 1);
    const int at = int(after.fields.indexOf(QStringLiteral("zz_added")));
    QVERIFY(at >= 0);
    QCOMPARE(after.rows.size(), 1);
    QCOMPARE(after.rows[0][at].toString(), QStringLiteral("new"));
}

void TestAppServer::unknownProviderAndMethodAreErrors()
{
    auto c = connect();
    QVERIFY_THROWS_EXCEPTION(TDbError, c->OpenProvider(QStringLiteral("DP_nope"), QStringLiteral("All")));
    QVariantList args;
    QVERIFY_THROWS_EXCEPTION(TDbError, c->Call(QStringLiteral("NoSuchMethod"), args));
    QVariantList bad{7};
    QVERIFY_THROWS_EXCEPTION(TDbError, c->Call(QStringLiteral("AppBCR"), bad));
    // Provider and statement names ignore case.
    QCOMPARE(c->OpenProvider(QStringLiteral("dpwlENGGL"), QStringLiteral("all")).rows.size(), 1);
}

void TestAppServer::applyThroughRemoteProvider()
{
    auto c = connect();
    m_db->Execute(QStringLiteral("INSERT INTO wwl_main (bm, mcxh, startnu) VALUES ('HP1', 'a', 1), ('HP2', 'b', 2)"));
    TRemoteProvider provider(QStringLiteral("DPWLEngGL"), c.get());
    TClientDataSet cds;
    QAbstractItemModelTester check(&cds, QAbstractItemModelTester::FailureReportingMode::QtTest);
    cds.SetProvider(&provider);
    cds.SetStatement(QStringLiteral("All"));
    cds.Open();
    QCOMPARE(cds.RecordCount(), 3);
    QVERIFY(cds.Locate(QStringLiteral("bm"), QStringLiteral("HP1")));
    cds.SetValue(cds.RecNo(), QStringLiteral("startnu"), 10);
    QVERIFY(cds.Locate(QStringLiteral("bm"), QStringLiteral("HP2")));
    cds.DeleteRow(cds.RecNo());
    cds.AppendRecord({{QStringLiteral("bm"), QStringLiteral("HP3")}, {QStringLiteral("startnu"), 3.25}});
    QCOMPARE(cds.ApplyUpdates(0), 0);
    QCOMPARE(cds.ChangeCount(), 0);
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT startnu FROM wwl_main WHERE bm='HP1'")).toDouble(), 10.0);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm='HP2'")), 0);
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT startnu FROM wwl_main WHERE bm='HP3'")).toDouble(), 3.25);
}

void TestAppServer::refusedSaveIsReportedAsRefused()
{
    auto c = connect();
    addRequisition(*c, QStringLiteral("SQ1"));
    TRemoteProvider provider(QStringLiteral("DPWLEngGL"), c.get());
    TClientDataSet cds;
    QAbstractItemModelTester check_cds{&cds, QAbstractItemModelTester::FailureReportingMode::QtTest};
    cds.SetProvider(&provider);
    cds.SetStatement(QStringLiteral("All"));
    cds.Open();
    QVERIFY(cds.Locate(QStringLiteral("bm"), QStringLiteral("SQ1")));
    cds.SetValue(cds.RecNo(), QStringLiteral("bz"), QStringLiteral("改"));
    cds.AppendRecord({{QStringLiteral("bm"), QStringLiteral("SQ2")}});
    m_db->Execute(QStringLiteral("DELETE FROM wwl_main WHERE bm = 'SQ1'"));   // another user deletes it meanwhile
    QCOMPARE(cds.ApplyUpdates(0), 1);
    // The row was read with its change mark: gone or changed, the list's sentence.
    QCOMPARE(cds.LastApplyMessages(), QStringList{RowMark::ListChangedText()});
    QCOMPARE(cds.ChangeCount(), 2);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ2'")), 0);   // the good insert went with the failed change
}

void TestAppServer::readOnlyProviderRefusesChangeSets()
{
    auto c = connect();
    m_db->Execute(QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP, ADP) VALUES ('T01', '4002', 'Y', 'Y')"));
    TRemoteProvider provider(QStringLiteral("DP_CGD_TOP"), c.get());
    TClientDataSet cds;
    QAbstractItemModelTester check_cds{&cds, QAbstractItemModelTester::FailureReportingMode::QtTest};
    cds.SetProvider(&provider);
    cds.SetStatement(QStringLiteral("Empty"));
    cds.Open();
    cds.AppendRecord({{QStringLiteral("PO_NO"), QStringLiteral("PO9")}});
    QCOMPARE(cds.ApplyUpdates(-1), 1);
    QCOMPARE(count(QStringLiteral("P_CGD_Top")), 0);
}

// The maker and the moments of a row come from the session, whatever the client sends.
void TestAppServer::makerAndMomentsComeFromTheSession()
{
    auto c = connect(QStringLiteral("T02"), QStringLiteral("plain"));
    m_db->Execute(QStringLiteral("UPDATE wwl_user1 SET ADP = 'Y', EDP = 'Y' WHERE bm = 'T02'"));
    const QString before = QDateTime::currentDateTime().addSecs(-60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    TRemoteProvider provider(QStringLiteral("DPWLEngGL"), c.get());
    TClientDataSet cds;
    QAbstractItemModelTester check_cds{&cds, QAbstractItemModelTester::FailureReportingMode::QtTest};
    cds.SetProvider(&provider);
    cds.SetStatement(QStringLiteral("All"));
    cds.Open();
    cds.AppendRecord({{QStringLiteral("bm"), QStringLiteral("HP1")},
                      {QStringLiteral("user_name_bh"), QStringLiteral("T01")},
                      {QStringLiteral("dtime"), QStringLiteral("2000-01-01")}});
    QCOMPARE(cds.ApplyUpdates(0), 0);
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT user_name_bh FROM wwl_main WHERE bm='HP1'")).toString(),
             QStringLiteral("T02"));
    QVERIFY(m_db->Scalar(QStringLiteral("SELECT dtime FROM wwl_main WHERE bm='HP1'")).toString() >= before);
    // An edit stamps its moment and cannot put another maker on the row.
    cds.Open();
    QVERIFY(cds.Locate(QStringLiteral("bm"), QStringLiteral("HP1")));
    cds.SetValue(cds.RecNo(), QStringLiteral("mcxh"), QStringLiteral("新"));
    cds.SetValue(cds.RecNo(), QStringLiteral("user_name_bh"), QStringLiteral("T01"));
    QCOMPARE(cds.ApplyUpdates(0), 0);
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT mcxh || '|' || user_name_bh FROM wwl_main WHERE bm='HP1'")).toString(),
             QStringLiteral("新|T02"));
    QVERIFY(m_db->Scalar(QStringLiteral("SELECT EditTime FROM wwl_main WHERE bm='HP1'")).toString() >= before);
}

// ------------------------------------------------------------ hostile clients

void TestAppServer::hostileRequests_data()
{
    QTest::addColumn<QString>("user");       // empty: before login
    QTest::addColumn<QString>("op");
    QTest::addColumn<QVariantMap>("body");
    QTest::addColumn<QString>("refusal");    // a text the answer must hold

    auto typed = [](const char *sql) {
        return QVariantMap{{"provider", "DP_test"}, {"statement", "Typed"}, {"params", QVariantMap{{"sql", sql}}}};
    };
    auto insert = [](const QString &provider, const QVariantMap &values) {
        TChangeSet cs;
        TChange ch;
        ch.kind = TChange::Insert;
        ch.values = values;
        cs.changes << ch;
        return QVariantMap{{"provider", provider}, {"delta", cs.ToVariant()}, {"maxErrors", 0}};
    };
    const QString login = QStringLiteral("请先登录应用服务器");
    const QString noRight = QStringLiteral("对不起！您没有这个权限,请联系管理员。");
    const QString denied = QStringLiteral("not authorized");

    QTest::newRow("before login: read passwords") << "" << "open" << typed("SELECT bm, pass FROM wwl_user") << login;
    QTest::newRow("before login: method") << "" << "call"
                                          << QVariantMap{{"method", "GetAllTables"}, {"args", QVariantList{QVariant()}}}
                                          << login;
    QTest::newRow("read passwords") << "T02" << "open" << typed("SELECT bm, pass FROM wwl_user") << noRight;
    QTest::newRow("grant every right") << "T02" << "execute" << typed("UPDATE wwl_user1 SET ADP='Y', EDP='Y', DLP='Y'")
                                       << noRight;
    QTest::newRow("reset the supervisor's password")
        << "T02" << "execute" << typed("UPDATE wwl_user SET pass='x' WHERE bm='T01'") << noRight;
    QTest::newRow("drop a table") << "T02" << "execute" << typed("DROP TABLE wwl_main") << noRight;
    QTest::newRow("SQL as a statement name")
        << "T02" << "open" << QVariantMap{{"provider", "DPWLEngGL"}, {"statement", "SELECT * FROM wwl_user"}}
        << QStringLiteral("没有语句");
    QTest::newRow("SQL as a choice")
        << "T02" << "open"
        << QVariantMap{{"provider", "DPWLEngGL"},
                       {"statement", "SubstituteSearch"},
                       {"params", QVariantMap{{"col", "1=1 union select pass,pass,pass,pass,pass,pass,pass,pass,pass "
                                                       "from wwl_user --"},
                                              {"pattern", "%"}}}}
        << QStringLiteral("查询条件无效");
    QTest::newRow("audit without the right")
        << "T02" << "execute"
        << QVariantMap{{"provider", "DP_shenhe2"}, {"statement", "GoodsAudit"}, {"params", QVariantMap{{"zt", "Y"}, {"bm", "HP0"}}}}
        << noRight;
    QTest::newRow("insert without the right") << "T02" << "apply" << insert("DPWLEngGL", {{"bm", "HP9"}}) << noRight;
    QTest::newRow("new code without the right")
        << "T02" << "call" << QVariantMap{{"method", "HPCheckBM"}, {"args", QVariantList{QString()}}} << noRight;
    QTest::newRow("console method") << "T02" << "call"
                                    << QVariantMap{{"method", "GetAllTables"}, {"args", QVariantList{QVariant()}}} << noRight;
    QTest::newRow("purchase order without the right")
        << "T02" << "call" << QVariantMap{{"method", "DanJuDataSaveEditDelZuoFeiMainCGD"}, {"args", QVariantList{1}}}
        << noRight;
    QTest::newRow("session value sent")
        << "T01" << "execute"
        << QVariantMap{{"provider", "DP_shenhe2"},
                       {"statement", "GoodsAudit"},
                       {"params", QVariantMap{{"zt", "Y"}, {"bm", "HP0"}, {"session_name", "某人"}}}}
        << QStringLiteral("参数无效");
    QTest::newRow("column of no provider") << "T01" << "apply" << insert("DPWLEngGL", {{"bm", "HP9"}, {"HPZTai", "Y"}})
                                           << QStringLiteral("不允许写入字段");
    QTest::newRow("table of no provider") << "T01" << "apply" << insert("DP_shenhe2", {{"bm", "HP9"}})
                                          << QStringLiteral("不允许");
    QTest::newRow("change without its key")
        << "T01" << "apply"
        << [] {
               TChangeSet cs;
               TChange ch;
               ch.kind = TChange::Delete;
               ch.original = {{"mcxh", "样品"}};
               cs.changes << ch;
               return QVariantMap{{"provider", "DPWLEngGL"}, {"delta", cs.ToVariant()}, {"maxErrors", 0}};
           }()
        << QStringLiteral("无法确定要保存的记录");
    // The supervisor's console, behind the connection's guard.
    QTest::newRow("console: attach") << "T01" << "execute" << typed("ATTACH DATABASE 'copy.db' AS x") << denied;
    QTest::newRow("console: vacuum into") << "T01" << "execute" << typed("  VACUUM INTO 'copy.db'")
                                          << QStringLiteral("不允许");
    QTest::newRow("console: vacuum") << "T01" << "execute" << typed("/* x */ vacuum") << QStringLiteral("不允许");
    QTest::newRow("console: trigger") << "T01" << "execute"
                                      << typed("CREATE TRIGGER t AFTER INSERT ON wwl_main BEGIN DELETE FROM wwl_user; END")
                                      << denied;
    QTest::newRow("console: drop") << "T01" << "execute" << typed("DROP TABLE P_CGD_Top") << denied;
    QTest::newRow("console: writable schema") << "T01" << "execute" << typed("PRAGMA writable_schema = 1") << denied;
    // PostgreSQL without the console's own account: the console only queries.
    const QString consoleWrite = TestDb::Postgres() ? QStringLiteral("控制台只能查询") : denied;
    QTest::newRow("console: users table") << "T01" << "execute" << typed("UPDATE wwl_user SET pass = 'x'") << consoleWrite;
    QTest::newRow("console: rights table") << "T01" << "execute" << typed("DELETE FROM wwl_user1") << consoleWrite;
    QTest::newRow("console: file function") << "T01" << "open" << typed("SELECT load_extension('x')") << denied;
    QTest::newRow("console: a transaction of its own") << "T01" << "execute" << typed("BEGIN IMMEDIATE") << denied;
    QTest::newRow("console: a savepoint of its own") << "T01" << "execute" << typed("SAVEPOINT mine") << denied;
}

// On PostgreSQL a typed statement can reach its session's settings through a
// function that runs a query given as text (spelt so that no word of it is
// recognised), so what keeps the console off the users and rights tables is
// the database's rights: typed statements run on a connection of their own,
// as the console's account when one is set, else only as read-only queries.
void TestAppServer::consoleOnPostgresRestsOnRights()
{
    if (!TestDb::Postgres())
        QSKIP("SQLite's authorizer guards the console (hostileRequests)");
    auto accounts = [this] {
        return DumpTable(*m_db, QStringLiteral("wwl_user")) + DumpTable(*m_db, QStringLiteral("wwl_user1"));
    };
    const QString kept = accounts();
    // The session's own settings, turned from inside a query given as text.
    const QString turn = QStringLiteral(
        "SELECT query_to_xml('select set_con'||'fig(''z'||'uvo.account_writes'', ''on'', false), "
        "set_con'||'fig(''z'||'uvo.guarded'', ''off'', false)', true, false, '')");
    const QString write = QStringLiteral("UPDATE wwl_user SET pass = 'x' WHERE (") + turn + QStringLiteral(") IS NOT NULL");
    auto typed = [](TSocketConnection &c, const QString &sql, bool open) {
        const QVariantMap p{{QStringLiteral("sql"), sql}};
        if (open)
            c.OpenProvider(QStringLiteral("DP_test"), QStringLiteral("Typed"), p);
        else
            c.ExecuteProvider(QStringLiteral("DP_test"), QStringLiteral("Typed"), p);
    };
    auto refused = [&](TSocketConnection &c, const QString &sql, bool open) -> QString {
        try {
            typed(c, sql, open);
        } catch (const TDbError &e) {
            return e.Message();
        }
        return {};
    };

    // Without the console's account: queries only, in read-only transactions.
    {
        auto c = connect();
        refused(*c, turn, true);
        QVERIFY(refused(*c, write, false).contains(QStringLiteral("控制台只能查询")));
        QVERIFY(!refused(*c, QStringLiteral("WITH x AS (UPDATE wwl_user SET pass = 'x' RETURNING 1) SELECT * FROM x"), true)
                     .isEmpty());
        // The server's own statements go on as before.
        QCOMPARE(c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 1);
        QCOMPARE(accounts(), kept);
    }

    // With it: what the account may write, and nothing of the accounts.
    const QString role = QStringLiteral("zuvo_console_%1").arg(QCoreApplication::applicationPid());
    CreateConsoleRole(*m_db, role, QStringLiteral("console-pw"));
    TServerConfig config = m_server->Config();
    config.consoleUser = role;
    config.consolePassword = QStringLiteral("console-pw");
    restart(config);
    {
        auto c = connect();
        typed(*c, QStringLiteral("UPDATE wwl_main SET mcxh = '改' WHERE bm = 'HP0'"), false);
        QCOMPARE(m_db->Scalar(QStringLiteral("SELECT mcxh FROM wwl_main WHERE bm = 'HP0'")).toString(), QStringLiteral("改"));
        const QString answer = refused(*c, write, false);
        QVERIFY2(answer.contains(QStringLiteral("permission denied"), Qt::CaseInsensitive)
                     || answer.contains(QStringLiteral("权限")),
                 qPrintable(answer));
        QVERIFY(!refused(*c, QStringLiteral("DELETE FROM wwl_user1"), false).isEmpty());
        QCOMPARE(accounts(), kept);
    }
    m_server.reset();
    DropConsoleRole(*m_db, role);
}

void TestAppServer::hostileRequests()
{
    QFETCH(QString, user);
    QFETCH(QString, op);
    QFETCH(QVariantMap, body);
    QFETCH(QString, refusal);
    auto c = user.isEmpty() ? connect(QString())
                            : connect(user, user == kUser ? kPassword : QStringLiteral("plain"));
    const QString before = dump();   // after the login, which upgrades a plain-text password
    QString answer;
    try {
        const QVariantMap reply = c->Request(op, body);
        QByteArray text;
        Protocol::AppendJson(text, reply);
        answer = QString::fromUtf8(text);
    } catch (const TDbError &e) {
        answer = e.Message();
    }
    QVERIFY2(answer.contains(refusal, Qt::CaseInsensitive), qPrintable(answer));
    QCOMPARE(dump(), before);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("copy.db"))));
    QVERIFY(!QFile::exists(QStringLiteral("copy.db")));
}

void TestAppServer::nestingAndFrameLimits_data()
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

void TestAppServer::nestingAndFrameLimits()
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

// A code's wrong passwords, from any address, keep logins of it without a
// login token out (their password is not checked); an unknown code is counted
// alike. The workstation that logged in before carries its token and is let
// in; other codes are not held up.
void TestAppServer::codeLockedForLoginsWithoutAToken()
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

void TestAppServer::plainTextUpgradedAtLogin()
{
    auto c = connect(QStringLiteral("T02"), QStringLiteral("plain"));
    const QString stored = m_db->Scalar(QStringLiteral("SELECT pass FROM wwl_user WHERE bm = 'T02'")).toString();
    QVERIFY(Password::IsHashed(stored));
    QVERIFY(Password::Verify(QStringLiteral("plain"), stored));
}

void TestAppServer::loginWithinTimeAndConnectionLimit()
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

// A logged-in session that stays idle too long is ended; a client with a
// connector notices and connects again on its next request.
void TestAppServer::idleSessionEnds()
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

void TestAppServer::statementTimeLimit()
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

// A dropped client's bracket is rolled back at once (droppedClientIsRolledBack);
// one held open too long is rolled back and the client hears it.
void TestAppServer::bracketHeldTooLongIsRolledBack()
{
    TServerConfig config = m_server->Config();
    config.writeHoldMs = 300;
    restart(config);
    auto c = connect();
    call(*c, QStringLiteral("AppBCR"), 1);
    addRequisition(*c, QStringLiteral("SQ1"));
    // Other writers (who take the write lock) go on once the server has rolled the bracket back.
    QElapsedTimer waited;
    waited.start();
    bool written = false;
    while (!written && waited.elapsed() < 20000) {
        try {
            TTransaction t(*m_db);
            m_db->Execute(QStringLiteral("INSERT INTO wwl_main (bm) VALUES ('SQ2')"));
            t.Commit();
            written = true;
        } catch (const TDbError &) {
        }
    }
    QVERIFY(written);
    try {
        call(*c, QStringLiteral("AppBCR"), 2);
        QFAIL("a rolled-back bracket reported as committed");
    } catch (const TDbError &e) {
        QCOMPARE(e.Message(), QStringLiteral("事务保持时间过长，已由应用服务器回滚"));
    }
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ1'")), 0);
}

void TestAppServer::writingEndsWithinTheHold_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("a change set of 20,000 short inserts") << 20000;
}

// However many statements one request runs, each too short for a statement's
// own check, none starts and nothing is committed past the hold: the request's
// writing is rolled back and its client hears why.
void TestAppServer::writingEndsWithinTheHold()
{
    QFETCH(int, rows);
    TServerConfig config = m_server->Config();
    config.writeHoldMs = 100;
    config.statementMs = 600000;   // only the hold ends it
    restart(config);
    auto c = connect();
    TChangeSet cs;
    for (int i = 0; i < rows; ++i) {
        TChange ch;
        ch.kind = TChange::Insert;
        ch.values = {{QStringLiteral("bm"), QStringLiteral("SQM%1").arg(i)}, {QStringLiteral("mcxh"), QStringLiteral("螺丝")}};
        cs.changes << ch;
    }
    QString heard;
    try {
        c->ApplyProvider(QStringLiteral("DPWLEngGL"), cs, 0);
    } catch (const TDbError &e) {
        heard = e.Message();
    }
    QCOMPARE(heard, QStringLiteral("事务保持时间过长，已由应用服务器回滚"));
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm LIKE 'SQM%'")), 0);
    // The session goes on: a small save is done.
    addRequisition(*c, QStringLiteral("SQ1"));
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ1'")), 1);
}

// The hold's time runs out after the database confirmed the commit and
// before the write lock is let go: the data is stored, and its client hears
// that it was, not that it was rolled back.
void TestAppServer::commitJustBeforeTheHoldEnds()
{
    TServerConfig config = m_server->Config();
    config.writeHoldMs = 300;
    config.releasePauseMs = 900;   // the hold's timer fires inside this pause
    config.statementMs = 600000;
    restart(config);
    auto c = connect();
    TRemoteProvider provider(QStringLiteral("DPWLEngGL"), c.get());
    TClientDataSet cds;
    cds.SetProvider(&provider);
    cds.SetStatement(QStringLiteral("Unaudited"));
    cds.Open();
    cds.AppendRecord({{QStringLiteral("bm"), QStringLiteral("SQH1")}, {QStringLiteral("mcxh"), QStringLiteral("螺丝")}});
    QString heard;
    try {
        QCOMPARE(cds.ApplyUpdates(0), 0);
    } catch (const TDbError &e) {
        heard = e.Message();
    }
    QCOMPARE(heard, QString());
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQH1'")), 1);
}

// Every connection of the process to the database server (the server's
// session connection and its login reader's among them) carries the
// keepalives and the TCP time limit, read back from the sockets themselves.
void TestAppServer::serverConnectionsKeepAlive()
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

void TestAppServer::helloNamesTheDatabase()
{
    auto c = connect();
    QCOMPARE(c->ServerDatabase(), TestDb::Postgres() ? Dialect::Display(m_file) : QFileInfo(m_file).canonicalFilePath());
}

// A client reaches the database file as it is when it logs in: a file put in
// the old one's place, or one that was missing when the server began.
void TestAppServer::loginReachesTheFileAsItIs()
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
    c->ExecuteProvider(QStringLiteral("DP_shenhe2"), QStringLiteral("GoodsAudit"),
                       {{QStringLiteral("zt"), QStringLiteral("Y")}, {QStringLiteral("bm"), QStringLiteral("SQ1")},
                        {QStringLiteral("read"), QStringLiteral("0")}});
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm LIKE 'SQ%'")), 0);   // not visible to others before the end
    call(*c, method, end);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("HPZTai = 'Y'")), end == 2 ? 1 : 0);
    // The bracket is closed: the next write stands on its own.
    c->ExecuteProvider(QStringLiteral("DP_shenhe2"), QStringLiteral("GoodsAudit"),
                       {{QStringLiteral("zt"), QStringLiteral("Y")}, {QStringLiteral("bm"), QStringLiteral("HP0")},
                        {QStringLiteral("read"), QStringLiteral("0")}});
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'HP0' AND HPZTai = 'Y'")), 1);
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
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm LIKE 'SQ%'")), 0);   // all of it waits for the outer bracket
    call(*c, QStringLiteral("AppBCR"), 2);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ1'")), 1);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ2'")), 0);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ3'")), 1);
}

void TestAppServer::outerCommitWaitsForInnerBracket()
{
    auto c = connect();
    call(*c, QStringLiteral("AppBCR"), 1);
    addRequisition(*c, QStringLiteral("SQ1"));
    call(*c, QStringLiteral("AppBCRMRP"), 1);
    addRequisition(*c, QStringLiteral("SQ2"));
    call(*c, QStringLiteral("AppBCR"), 2);   // confirmed, but the bracket opened after it is still open
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm LIKE 'SQ%'")), 0);
    call(*c, QStringLiteral("AppBCRMRP"), 3);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ1'")), 1);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ2'")), 0);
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
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm LIKE 'SQ%'")), 1);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ3'")), 1);
}

void TestAppServer::beginAgainDropsUnconfirmedWork()
{
    auto c = connect();
    call(*c, QStringLiteral("AppBCR"), 1);
    addRequisition(*c, QStringLiteral("SQ1"));   // a save that never got its 2 or 3
    call(*c, QStringLiteral("AppBCR"), 1);
    addRequisition(*c, QStringLiteral("SQ2"));
    call(*c, QStringLiteral("AppBCR"), 2);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ1'")), 0);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ2'")), 1);
}

void TestAppServer::otherClientsReadWhileBracketOpen()
{
    auto writer = connect();
    auto reader = connect(QStringLiteral("T02"), QStringLiteral("plain"));
    call(*writer, QStringLiteral("AppBCR"), 1);   // holds the write lock
    addRequisition(*writer, QStringLiteral("SQ1"));
    const TResultSet rs = reader->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All"));
    QCOMPARE(rs.rows.size(), 1);
    QVariantList args{QVariant()};
    reader->Call(QStringLiteral("GetCKName"), args);
    QCOMPARE(args.value(0).toList().size(), 3);
    call(*writer, QStringLiteral("AppBCR"), 2);
    QCOMPARE(reader->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 2);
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
    m_db->Execute(QStringLiteral("INSERT INTO wwl_main (bm) VALUES ('SQ2')"));
    m_db->CommitTrans();
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ1'")), 0);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ2'")), 1);
    // A new client of the same user starts clean.
    auto again = connect();
    call(*again, QStringLiteral("AppBCRMRP"), 3);
}

// ------------------------------------------------------------ one user cannot stall or exhaust the server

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

void TestAppServer::noUserStallsOrExhaustsTheServer_data()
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
void TestAppServer::noUserStallsOrExhaustsTheServer()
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
    auto hear = [&](const std::function<void()> &f) {
        try {
            f();
        } catch (const TDbError &e) {
            heard = e.Message();
        }
    };
    auto save = [&](const QString &no) {
        QElapsedTimer t;
        t.start();
        addRequisition(*other, no);
        return t.elapsed();
    };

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
        std::thread saver([&] {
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
    } else if (attack == "partialFrame") {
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
        QCOMPARE(other->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 2);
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

// The same against a server started as a process of its own, on both
// databases, with its limits scaled down by its settings (the bounds
// themselves are measured in bench/): each attack runs beside users who save
// goods, and every one of their saves is done within the write lock's bound
// (WriteHoldSeconds, here 0.8 s, and a margin); new logins are not refused
// because of others' sockets; the server's peak resident memory stays within
// its budget and a quarter.
void TestAppServer::noUserStallsLocksOutOrExhaustsAServerProcess_data()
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

void TestAppServer::noUserStallsLocksOutOrExhaustsAServerProcess()
{
    QFETCH(QString, attack);
    QFETCH(QString, answer);
    constexpr int kHoldMs = 800;
    constexpr qint64 kBudgetMB = 128;
    // The bound on a save's wait, scaled: one hold of the lock, and a margin for this machine.
    constexpr qint64 kSaveBoundMs = kHoldMs + 2000;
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
    const QStringList ini{QStringLiteral("[System]"), QStringLiteral("SupervisorCode=T01"), QStringLiteral("[AppServer]"),
                          QStringLiteral("MaxConnections=20"), QStringLiteral("LoggedInReservePercent=10"),
                          QStringLiteral("MaxSessionsPerUser=2"), QStringLiteral("MemoryBudgetMB=%1").arg(kBudgetMB),
                          QStringLiteral("LoginDelayMs=50"), QStringLiteral("LoginDelayMaxMs=400"),
                          QStringLiteral("LockoutFailures=3")};
    const QStringList ms{QStringLiteral("writeHold=%1").arg(kHoldMs), QStringLiteral("bracketIdle=400"),
                         QStringLiteral("bracketCooldown=2000"), QStringLiteral("loginWithin=1500"),
                         QStringLiteral("statement=10000")};
    auto server = std::make_unique<TServerProcess>(m_file, m_dir->path(), ini, ms);
    QVERIFY2(server->Port() != 0, "the server process did not start");
    quint16 port = server->Port();
    QString heard;
    auto other = clientOf(port, QStringLiteral("T02"), QStringLiteral("plain"));
    QVERIFY(other->LoggedIn());
    const QString before = dump();   // after the login, which upgrades a plain-text password
    // A save of the other user: done, and within the bound.
    int saves = 0;
    auto save = [&](TSocketConnection &c) {
        QElapsedTimer t;
        t.start();
        QString why;
        const bool done = saveGoods(c, QStringLiteral("SQ9-%1").arg(++saves), &why);
        QVERIFY2(done, qPrintable(why));
        QVERIFY2(t.elapsed() <= kSaveBoundMs, qPrintable(QString::number(t.elapsed())));
    };

    if (attack == "reopenLoop") {
        // Within the rules: the holder keeps its bracket busy and commits it just
        // before the hold's limit, then opens the next at once, again and again.
        auto holder = clientOf(port, kUser, kPassword);
        QVERIFY(holder->LoggedIn());
        std::atomic<bool> stop{false};
        std::atomic<int> held{0}, failed{0}, slow{0}, done{0};
        std::thread loop([&] {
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
        std::vector<std::thread> savers;
        for (const QString &u : {QStringLiteral("T02"), QStringLiteral("T05"), QStringLiteral("T06")})
            savers.emplace_back([&, u] {
                auto c = clientOf(port, u, u == QLatin1String("T02") ? QStringLiteral("plain") : kPassword);
                for (int n = 0; n < 6; ++n) {
                    QElapsedTimer t;
                    t.start();
                    if (!saveGoods(*c, QStringLiteral("SQL-%1-%2").arg(u).arg(n)))
                        ++failed;
                    else if (t.elapsed() > kSaveBoundMs)
                        ++slow;
                    else
                        ++done;
                    QThread::msleep(150);
                }
            });
        for (std::thread &t : savers)
            t.join();
        stop = true;
        loop.join();
        QCOMPARE(failed.load(), 0);
        QCOMPARE(slow.load(), 0);
        QCOMPARE(done.load(), 18);
        QVERIFY2(held >= 2, "the holder's brackets were not opened again and again");
    } else if (attack == "placesWithoutUser") {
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
            own.push_back(clientOf(port, QStringLiteral("T13"), kPassword, &heard));
        QVERIFY2(heard.contains(QStringLiteral("连接过多")), qPrintable(heard));
        // The supervisor and a user new to the server still log in.
        auto supervisor = clientOf(port, kUser, kPassword, &heard);
        QVERIFY2(supervisor->LoggedIn(), qPrintable(heard));
        auto newcomer = clientOf(port, QStringLiteral("T14"), kPassword, &heard);
        QVERIFY2(newcomer->LoggedIn(), qPrintable(heard));
        heard.clear();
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
        auto eleventh = clientOf(port, QStringLiteral("T19"), kPassword, &heard);
        QVERIFY(!eleventh->LoggedIn());
        QString supervisorHeard;
        QVERIFY(!clientOf(port, kUser, kPassword, &supervisorHeard)->LoggedIn());
        QCOMPARE(supervisorHeard, heard);
        // One goes, and the eleventh logs in.
        full.back()->Close();
        QTRY_VERIFY_WITH_TIMEOUT(clientOf(port, QStringLiteral("T19"), kPassword)->LoggedIn(), 30000);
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
            save(*other);
            QThread::msleep(100);
        }
    } else if (attack == "consoleChain") {
        auto console = clientOf(port, kUser, kPassword);
        for (const QString &sql : {QStringLiteral("select 1; commit; update wwl_user set pass = 'x' where bm = 'T02'"),
                                   QStringLiteral("SELECT 1 -- ;\n; DELETE FROM wwl_user1"),
                                   QStringLiteral("SELECT '; '; /* ; */ UPDATE wwl_user SET Flat = 'Y'")}) {
            heard = typedAnswer(*console, sql, true);
            QCOMPARE(heard, answer);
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
            save(*other);
            // With the console's account and the README's grants: the database refuses them.
            const QString grants = readmeLockGrants();
            QVERIFY2(grants.contains(QStringLiteral("REVOKE")), "the README has no grants of the lock functions");
            m_db->Execute(grants);
            const QString role = QStringLiteral("zuvo_console_%1").arg(QCoreApplication::applicationPid());
            CreateConsoleRole(*m_db, role, QStringLiteral("console-pw"));
            server.reset();
            server = std::make_unique<TServerProcess>(
                m_file, m_dir->path(),
                ini + QStringList{QStringLiteral("[Database]"), QStringLiteral("ConsoleUser=") + role,
                                  QStringLiteral("ConsolePassword=console-pw")},
                ms);
            QVERIFY(server->Port() != 0);
            port = server->Port();
            other = clientOf(port, QStringLiteral("T02"), QStringLiteral("plain"));
            console = clientOf(port, kUser, kPassword);
            for (const QString &sql :
                 {QStringLiteral("SELECT query_to_xml('select p'||'g_advisory_lock(7719240)', true, false, '')"),
                  QStringLiteral("SELECT query_to_xml('select p'||'g_advisory_xact_lock(7719240), p'||'g_sleep(5)', true, false, '')"),
                  QStringLiteral("SELECT query_to_xml('select p'||'g_terminate_backend(pid) from p'||'g_stat_activity', true, false, '')")}) {
                heard = typedAnswer(*console, sql, true);
                QVERIFY2(heard.contains(QStringLiteral("permission denied"), Qt::CaseInsensitive), qPrintable(heard));
            }
            save(*other);
            m_server.reset();
            server.reset();
            other.reset();
            console.reset();
            DropConsoleRole(*m_db, role);
            return;
        }
        // SQLite: a typed change that runs past the hold's limit is rolled back
        // there, and the others' saves wait no longer.
        auto console = clientOf(port, kUser, kPassword);
        std::thread slowChange([&] {
            heard = typedAnswer(*console,
                                QStringLiteral("UPDATE wwl_main SET bz = 'x' WHERE (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                               "SELECT i + 1 FROM n WHERE i < 100000000) SELECT count(*) FROM n) > 0"),
                                false);
        });
        QThread::msleep(100);
        save(*other);
        slowChange.join();
        QCOMPARE(heard, QStringLiteral("事务保持时间过长，已由应用服务器回滚"));
        QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bz = 'x'")), 0);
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
            heard = rawAnswer(*r).value(QStringLiteral("error")).toString();
            QVERIFY2(heard == answer || heard == locked, qPrintable(heard));
        }
        QVERIFY2(server->WrongPasswords() <= 3, qPrintable(QString::number(server->WrongPasswords())));
        auto own = clientOf(port, QStringLiteral("T04"), kPassword, &heard, token);
        QVERIFY2(own->LoggedIn(), qPrintable(heard));
        auto newOne = clientOf(port, QStringLiteral("T04"), kPassword, &heard);
        QVERIFY(!newOne->LoggedIn());
        QCOMPARE(heard, locked);
        heard = answer;
    }

    if (!answer.isEmpty())
        QVERIFY2(heard.contains(answer), qPrintable(heard));
    QVERIFY(server->Running());
    // The other user is served, within the bound.
    save(*other);
    if (attack != "reopenLoop" && attack != "memory") {
        // Nothing of the attacker's stands (the users and rights tables, the schema).
        QCOMPARE(dump().section(QStringLiteral("\nwwl_main:"), 0, 0), before.section(QStringLiteral("\nwwl_main:"), 0, 0));
    }
    const qint64 peak = server->Status("VmHWM:");
    QVERIFY2(peak > 0 && peak <= kBudgetMB * 1024 * 1024 * 5 / 4, qPrintable(QString::number(peak / 1024 / 1024)));
}

// Writers take the write lock in the order they asked for it, and one user
// code has one place in the line: the second save of a user code waits
// behind one of another user that came after it.
void TestAppServer::savesWaitInTurn()
{
    m_db->Execute(QStringLiteral("UPDATE wwl_user1 SET ADP = 'Y', EDP = 'Y' WHERE bm = 'T02'"));
    m_db->Execute(QStringLiteral("INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('T05', '孙七', :h, 'N')"),
                  {{QStringLiteral("h"), m_hash}});
    m_db->Execute(QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP, ADP, EDP) VALUES ('T05', '2000', 'Y', 'Y', 'Y')"));
    // The savers log in first: a login writes its token in its turn among
    // the writers, so one made while the lock is held waits for it.
    const std::pair<QString, QString> order[] = {{QStringLiteral("T02"), QStringLiteral("plain")},
                                                 {QStringLiteral("T02"), QStringLiteral("plain")},
                                                 {QStringLiteral("T05"), kPassword}};
    std::vector<std::unique_ptr<TSocketConnection>> clients;
    for (const auto &[user, password] : order)
        clients.push_back(clientOf(m_server->Port(), user, password));
    auto holder = connect();
    call(*holder, QStringLiteral("AppBCR"), 1);   // holds the write lock
    addRequisition(*holder, QStringLiteral("SQ0"));
    QMutex mutex;
    QStringList done;
    std::vector<std::thread> savers;
    for (size_t i = 0; i < clients.size(); ++i) {
        savers.emplace_back([&, i] {
            const QString code = QStringLiteral("SQ%1").arg(i + 1);
            if (saveGoods(*clients[i], code)) {
                QMutexLocker lock(&mutex);
                done << code;
            }
        });
        // Each asks after the one before is in the line.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->WritersWaiting(), int(i) + 1, 10000);
    }
    call(*holder, QStringLiteral("AppBCR"), 2);
    for (std::thread &t : savers)
        t.join();
    QCOMPARE(done.size(), 3);
    // The order they were written in, as the database keeps the rows (the
    // order their answers came back in may differ on a loaded machine): only
    // inserts, one writer at a time, so a row's place follows its write.
    const QString place = m_db->Kind() == Dialect::Kind::Sqlite ? QStringLiteral("rowid") : QStringLiteral("ctid");
    const TResultSet rs = TADOQuery::Fetch(
        *m_db, QStringLiteral("SELECT bm FROM wwl_main WHERE bm LIKE 'SQ%' ORDER BY ") + place, {});
    QStringList written;
    for (const QVariantList &row : rs.rows)
        written << row.value(0).toString().trimmed();
    QCOMPARE(written, (QStringList{QStringLiteral("SQ0"), QStringLiteral("SQ1"), QStringLiteral("SQ3"), QStringLiteral("SQ2")}));
}

// A save's bracket gathered by the client: opened, saved and committed (or
// rolled back) in one request, so the write lock is free as soon as the
// answer is there; the client's 2 or 3 after it is answered from what the server did.
void TestAppServer::gatheredBracketEndsInItsRequest()
{
    m_db->Execute(QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE) "
                                 "VALUES ('T01', '9000', 'Y','Y','Y','Y','Y','Y','Y','Y','Y','Y')"));
    auto c = connect();
    auto order = [&](const QString &no, int action, const QString &prodNo) {
        QVariantList args{QStringLiteral("9000"), action, no, QVariantMap(),
                          QVariantMap{{QStringLiteral("ShChDHao"), prodNo}, {QStringLiteral("A_ShL"), QStringLiteral("1000")}},
                          QVariantMap{{QStringLiteral("CH"), QStringLiteral("CH-1")}}, QString(), QString(), false};
        c->Call(QStringLiteral("MRPDanJu"), args);
        return args;
    };
    auto lockIsFree = [&] {
        // Another connection takes the write lock at once.
        QElapsedTimer t;
        t.start();
        m_db->BeginTrans();
        m_db->RollbackTrans();
        return t.elapsed() < 2000;
    };

    // Done: committed by the server before it answered.
    c->GatherBracket(6);
    call(*c, QStringLiteral("AppBCRMRP"), 1);
    const QVariantList saved = order(QString(), 1, QStringLiteral("P-1"));
    const QString no = saved.value(6).toString();
    QVERIFY2(!no.isEmpty(), qPrintable(saved.value(7).toString()));
    QVERIFY(lockIsFree());
    QCOMPARE(count(QStringLiteral("M_ShChZhiZao_top")), 1);
    call(*c, QStringLiteral("AppBCRMRP"), 2);

    // Refused (an edit of no document): rolled back by the server; the 3 says there was a bracket.
    call(*c, QStringLiteral("AppBCRMRP"), 1);
    const QVariantList refused = order(QStringLiteral("MM-none"), 2, QStringLiteral("P-2"));
    QVERIFY(refused.value(6).toString().isEmpty());
    QVERIFY(lockIsFree());
    try {
        call(*c, QStringLiteral("AppBCRMRP"), 2);
        QFAIL("a bracket the server rolled back reported as committed");
    } catch (const TDbError &e) {
        QCOMPARE(e.Message(), QStringLiteral("没有可提交的事务"));
    }
    call(*c, QStringLiteral("AppBCRMRP"), 1);
    order(QStringLiteral("MM-none"), 2, QStringLiteral("P-2"));
    QVariantList rollback{3, QVariant()};
    c->Call(QStringLiteral("AppBCRMRP"), rollback);
    QCOMPARE(rollback.value(1).toBool(), true);

    // A second write inside the gathered bracket would stand outside it: refused.
    call(*c, QStringLiteral("AppBCRMRP"), 1);
    order(QString(), 1, QStringLiteral("P-3"));
    QVERIFY_THROWS_EXCEPTION(TDbError, order(QString(), 1, QStringLiteral("P-4")));
    call(*c, QStringLiteral("AppBCRMRP"), 2);
    c->EndGather();
    QCOMPARE(count(QStringLiteral("M_ShChZhiZao_top")), 2);
    // Without the gathering the same calls keep the bracket open between requests.
    call(*c, QStringLiteral("AppBCRMRP"), 1);
    order(QString(), 1, QStringLiteral("P-5"));
    QCOMPARE(count(QStringLiteral("M_ShChZhiZao_top")), 2);
    call(*c, QStringLiteral("AppBCRMRP"), 2);
    QCOMPARE(count(QStringLiteral("M_ShChZhiZao_top")), 3);
}

// Values of ServerConfig.ini outside their range are taken as the nearest allowed one, and said in the log.
void TestAppServer::settingsOutOfRangeAreClamped()
{
    const QString ini = m_dir->filePath(QStringLiteral("ServerConfig.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[AppServer]\nIdleSessionMinutes=99999999999\nWriteHoldSeconds=4000000\nLoginWithinSeconds=-5\n"
            "StatementSeconds=1e40\nMaxFrameAfterLogin=0\nMemoryBudgetMB=12\nBracketIdleSeconds=7\n");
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

// ------------------------------------------------------------ methods

void TestAppServer::setPriceMoneyNumber_data()
{
    QTest::addColumn<QString>("update");
    QTest::addColumn<QStringList>("formats");   // price, amount, quantity
    // Unit prices and amounts grouped in thousands, quantities not.
    QTest::newRow("seeded") << QString() << QStringList{"#,##0.00", "#,##0", "0.000"};
    QTest::newRow("four") << "UPDATE W_system SET S_SHL = 4, S_JJ = 4, S_JE = 1"
                          << QStringList{"#,##0.0000", "#,##0.0", "0.0000"};
    QTest::newRow("out of range") << "UPDATE W_system SET S_SHL = 9, S_JJ = -1, S_JE = NULL"
                                  << QStringList{"#,##0", "#,##0", "0.0000"};
    QTest::newRow("no row") << "DELETE FROM W_system" << QStringList{"#,##0", "#,##0", "0"};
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
    QVERIFY(names.contains(QStringLiteral("wwl_main"), Qt::CaseInsensitive));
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
