/*
 * Prepares a database for each case, runs the server on it and hands out socket clients. Requests
 * travel through m_server, while m_db is a separate connection to the same database, through which
 * count and dump read the outcome. m_file ties the two together: startServer sets it, restart
 * reuses it and stopServer clears it. A failed QVERIFY or QCOMPARE returns only from the helper it
 * stands in, so the calling code runs on.
 */
#include "appserversuite.h"

#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/password.h"
#include "platform/dataset/schema.h"
#include "platform/remote/remoteprovider.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QtTest>

void TAppServerSuite::prepareTemplate()
{
    QVERIFY(m_templateDir.isValid());
    // Hashed ahead of the PostgreSQL return, since startServer binds m_hash on both kinds of
    // database.
    m_hash = Password::Hash(kPassword);
    if (TestDb::Postgres())
        return;   // each case gets a database of its own on the cluster
    m_template = m_templateDir.filePath(QStringLiteral("template.db"));
    // A zero-length file is a valid empty SQLite database, so the schema can be created straight
    // into it.
    QFile f(m_template);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(!Schema::Files().isEmpty());
    TADOConnection conn(QStringLiteral("tst_appserver_template"), m_template);
    Schema::Create(conn);
    // Closed before any case copies the file, so that QFile::copy takes a finished database.
    conn.Close();
    m_hash = Password::Hash(kPassword);
}

void TAppServerSuite::startServer()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_file = m_dir->filePath(QStringLiteral("ZuvoMD.db"));
    if (TestDb::Postgres())
        m_file = TestDb::CreatePg(true);
    else
        QVERIFY(QFile::copy(m_template, m_file));
    // Counts on across cases, so connection names differ within the process: tst_appserver_1, then
    // tst_appserver_2.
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
    // Committed before the server is made, so it starts on the complete seed data.
    m_db->BeginTrans();
    // A statement containing :h gets the hash bound, here those for T01 and T03; the others run
    // with an empty map, so T02 keeps the literal 'plain'.
    for (const QString &s : seed)
        m_db->Execute(s, s.contains(QLatin1String(":h")) ? QVariantMap{{QStringLiteral("h"), m_hash}} : QVariantMap{});
    m_db->CommitTrans();

    m_server = std::make_unique<TAppServer>(m_file);
    TServerConfig config;
    config.supervisorCode = kUser;   // the console's user here
    config.loginDelayMs = 1;         // failed logins answer at once in these tests
    m_server->SetConfig(config);
    // Port 0 lets the system pick a free port, which connect then asks the server for.
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    QVERIFY(m_server->Port() != 0);
}

// Replaces the server but keeps the database and its rows. The config is taken whole, so the
// supervisorCode and loginDelayMs from startServer do not carry over. The port is picked anew, so
// clients must connect again.
void TAppServerSuite::restart(const TServerConfig &config)
{
    m_server = std::make_unique<TAppServer>(m_file);
    m_server->SetConfig(config);
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
}

void TAppServerSuite::stopServer()
{
    // Server and connection go first, so neither still holds the database when its folder is
    // deleted or DropPg runs. m_file is cleared last because DropPg needs it; once empty, a second
    // call skips the drop.
    m_server.reset();
    m_db.reset();
    m_dir.reset();
    if (TestDb::Postgres() && !m_file.isEmpty())
        TestDb::DropPg(m_file);
    m_file.clear();
}

// Hides QObject::connect inside the suites, so signal connections there need the qualified name.
std::unique_ptr<TSocketConnection> TAppServerSuite::connect(const QString &user, const QString &password,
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

void TAppServerSuite::call(TSocketConnection &c, const QString &method, int action)
{
    QVariantList args{action};
    c.Call(method, args);
}

// Both arguments are pasted into the SQL as they stand: wwl_main with bm = 'HP0' runs SELECT
// count(*) FROM wwl_main WHERE bm = 'HP0'.
int TAppServerSuite::count(const QString &table, const QString &where)
{
    return m_db->Scalar(QStringLiteral("SELECT count(*) FROM ") + table + (where.isEmpty() ? QString() : " WHERE " + where))
        .toInt();
}

// A goods record added through the goods provider's change set.
void TAppServerSuite::addRequisition(TSocketConnection &c, const QString &number)
{
    // Declared before cds and so destroyed after it, because cds is given its address.
    TRemoteProvider provider(QStringLiteral("DPWLEngGL"), &c);
    TClientDataSet cds;
    QAbstractItemModelTester check_cds{&cds, QAbstractItemModelTester::FailureReportingMode::QtTest};
    cds.SetProvider(&provider);
    cds.SetStatement(QStringLiteral("Unaudited"));
    cds.Open();
    cds.AppendRecord({{QStringLiteral("bm"), number}, {QStringLiteral("mcxh"), QStringLiteral("螺丝")}});
    QCOMPARE(cds.ApplyUpdates(0), 0);
}

QString TAppServerSuite::dump()
{
    QStringList out;
    // The schema itself: SQLite's catalogue, or PostgreSQL's tables, columns and triggers.
    const char *const schema = TestDb::Postgres()
        ? "(SELECT table_name, column_name, data_type FROM information_schema.columns "
          "WHERE table_schema = current_schema() UNION ALL SELECT event_object_table, trigger_name, action_timing "
          "FROM information_schema.triggers) s ORDER BY 1, 2, 3"
        : "sqlite_master";
    // The schema entry is pasted in like a table name, which is why the PostgreSQL one is a
    // bracketed subquery with an alias.
    for (const char *t : {"wwl_user", "wwl_user1", "wwl_main", "P_CGD_Top", schema}) {
        const TResultSet rs = TADOQuery::Fetch(*m_db, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(t)), {});
        for (const TRow &r : rs.rows) {
            QStringList cells;
            // Null has a marker of its own, so two dumps differ when a cell changes between null
            // and an empty string.
            for (const QVariant &v : r)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << QLatin1String(t) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
    }
    return out.join(QLatin1Char('\n'));
}
