// Two releases on one database, on SQLite and (as tst_generations_pg) on
// PostgreSQL: a database of a newer generation than this program's is left
// exactly as it is, said in words; a database this release upgraded and a
// release before generations then upgraded again (f5c207f's schema and
// checks) is upgraded once more, and the log says so; a start on a database
// of this generation reads its mark alone. The upgrade is whole or not at
// all: a database of f5c207f's form held by another program past the lock
// wait is left as it was; on PostgreSQL the connection of an upgrade ended
// by the server in its middle leaves nothing of it, and the next start does
// it all. A check dropped by hand is made again by the next start.

#include "statementwatch.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/schema.h"
#include "platform/dataset/schemachecks.h"
#include "platform/dataset/upgradewaits.h"
#include "testsupport.h"

#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
QString newName(const char *what)
{
    return QString::fromLatin1(what) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A database this program made and marked (its start on an empty location).
class TMarkedDb {
public:
    TMarkedDb()
    {
        location = TestDb::Postgres() ? TestDb::CreatePg(false) : dir.filePath(u"ZuvoMD.db"_s);
        Schema::EnsureDatabase(location, newName("first"));
    }
    ~TMarkedDb()
    {
        if (TestDb::Postgres())
            TestDb::DropPg(location);
    }
    // A start on it: its notice; a start that may not go on throws.
    QString Start()
    {
        QString notice;
        Schema::EnsureDatabase(location, newName("start"), &notice);
        return notice;
    }
    QVariant Scalar(const QString &sql)
    {
        TADOConnection c(newName("read"), location);
        return c.Scalar(sql);
    }
    Schema::TMark Mark()
    {
        TADOConnection c(newName("mark"), location);
        return Schema::ReadMark(c);
    }
    bool HasTable(const QString &table)
    {
        return Scalar(TestDb::Postgres()
                          ? u"SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                            "AND lower(table_name) = lower('%1')"_s.arg(table)
                          : u"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND lower(name) = lower('%1')"_s.arg(table))
                   .toInt()
            > 0;
    }
    QTemporaryDir dir;
    QString location;
};

// The statements every connection is given while it lives.
class TStatements {
public:
    TStatements()
    {
        TADOConnection::SetAnyStatementHook([this](const TADOConnection &, const QString &sql, quint64) {
            QMutexLocker lock(&m_mutex);
            m_ran << sql.simplified();
        });
    }
    ~TStatements() { StatementWatch::Resume(); }
    QStringList Ran()
    {
        QMutexLocker lock(&m_mutex);
        return m_ran;
    }
    void Clear()
    {
        QMutexLocker lock(&m_mutex);
        m_ran.clear();
    }
    int Count(const QString &startingWith)
    {
        int n = 0;
        for (const QString &s : Ran())
            n += s.startsWith(startingWith, Qt::CaseInsensitive) ? 1 : 0;
        return n;
    }

private:
    QMutex m_mutex;
    QStringList m_ran;
};

int loggedUpgrades(TMarkedDb &db)
{
    TADOConnection c(newName("log"), db.location);
    return c.Scalar(u"SELECT count(*) FROM wwl_xtrj_log WHERE caidan = :w"_s, {{u"w"_s, Schema::LogWindow}}).toInt();
}
} // namespace

class TestGenerations : public QObject {
    Q_OBJECT
private slots:
    void newerDatabaseIsLeftAsItIs();
    void sameGenerationReadsItsMarkAlone();
    void upgradedAgainByAnOlderReleaseIsUpgradedOnce();
    void connectionLostBetweenStepsStopsTheUpgrade();
    void olderFormHeldIsUpgradedWholeOrNotAtAll();
    void droppedCheckIsMadeAgain_data();
    void droppedCheckIsMadeAgain();
};

// A database a newer release upgraded (its generation past this program's),
// whose schema this program would change (a table it lacks, a check gone,
// another stamp): the start changes nothing, and says why in words.
void TestGenerations::newerDatabaseIsLeftAsItIs()
{
    TMarkedDb db;
    {
        TADOConnection c(newName("newer"), db.location);
        c.Execute(u"INSERT INTO wwl_dw (dwid, dw) VALUES (901, '新单位九')"_s);
        c.Execute(u"DROP TABLE wwl_save_token"_s);
        TTransaction trans(c);
        Schema::WriteMark(c, Schema::TMark{Schema::Generation() + 1, 4242});
        trans.Commit();
    }
    const QString before = TestDb::Dump(db.location);
    QVERIFY(before.contains(u"新单位九"_s));
    TStatements statements;
    for (int start = 0; start < 2; ++start) {
        try {
            db.Start();
            QFAIL("the start went on with a newer release's database");
        } catch (const Schema::TNotUpgraded &e) {
            QCOMPARE(e.Why(), Schema::TNotUpgraded::TWhy::Newer);
            QCOMPARE(e.Said(), u"数据库已由较新版本的程序更新，请先更新本程序。"_s);
        }
    }
    // It read the mark, and nothing else.
    const QStringList ran = statements.Ran();
    QVERIFY2(ran.size() == 2, qPrintable(ran.join(u'\n')));
    QCOMPARE(TestDb::Dump(db.location), before);
    QVERIFY(!db.HasTable(u"wwl_save_token"_s));
    QCOMPARE(db.Mark().generation, Schema::Generation() + 1);
}

// A start on a database marked by this program reads one value (the mark)
// and runs no upgrade statement; one marked by an older generation is
// upgraded once and marked, and the start after it reads the mark alone.
void TestGenerations::sameGenerationReadsItsMarkAlone()
{
    TMarkedDb db;
    QCOMPARE(db.Mark(), Schema::ProgramMark());
    TStatements statements;
    QCOMPARE(db.Start(), QString());
    QCOMPARE(statements.Ran().size(), 1);
    {
        TADOConnection c(newName("older"), db.location);
        TTransaction trans(c);
        Schema::WriteMark(c, Schema::TMark{Schema::Generation() - 1, 777});
        trans.Commit();
    }
    statements.Clear();
    QCOMPARE(db.Start(), QString());
    QVERIFY(statements.Ran().size() > 1);
    QCOMPARE(db.Mark(), Schema::ProgramMark());
    QCOMPARE(loggedUpgrades(db), 0);   // an older generation is upgraded without a word
    statements.Clear();
    QCOMPARE(db.Start(), QString());
    QCOMPARE(statements.Ran().size(), 1);
}

// f5c207f's start on a database this release upgraded (that release knows no
// generation: it takes the other stamp for one it must upgrade): its table
// W_DocNoIssued back, its checks of the earlier form, its stamp. The next
// start of this release finds the generation its own and the stamp another's:
// it says so in the log, upgrades once (the table this release dropped goes
// again, the checks are this release's), and the start after it reads the
// mark alone.
void TestGenerations::upgradedAgainByAnOlderReleaseIsUpgradedOnce()
{
    TMarkedDb db;
    const QString older = QFINDTESTDATA("fixtures/schemas/20261217-084605-f5c207f.sql");
    QVERIFY(!older.isEmpty());
    TestDb::UpgradeAsOlderRelease(db.location, older, 424242);
    QVERIFY(db.HasTable(u"W_DocNoIssued"_s));
    {
        TADOConnection c(newName("older"), db.location);
        QVERIFY(!SchemaChecks::Present(c));
        QCOMPARE(Schema::ReadMark(c), (Schema::TMark{Schema::Generation(), 424242}));
    }
    TStatements statements;
    QCOMPARE(db.Start(), QString());
    // The checks made once: SQLite's, which that release replaced with its
    // own; on PostgreSQL it added its constraints beside this release's
    // triggers, which stay as they are (only the constraints go).
    int triggers = 0;
    for (const QString &s : SchemaChecks::Statements(!TestDb::Postgres()))
        triggers += s.trimmed().startsWith(u"CREATE TRIGGER"_s, Qt::CaseInsensitive) ? 1 : 0;
    QVERIFY(triggers > 0);
    QCOMPARE(statements.Count(u"CREATE TRIGGER"_s), TestDb::Postgres() ? 0 : triggers);
    QVERIFY(!db.HasTable(u"W_DocNoIssued"_s));
    {
        TADOConnection c(newName("after"), db.location);
        QVERIFY(SchemaChecks::Present(c));
        QCOMPARE(Schema::ReadMark(c), Schema::ProgramMark());
        if (TestDb::Postgres())
            QCOMPARE(c.Scalar(u"SELECT count(*) FROM pg_constraint WHERE conname LIKE 'zuvo\\_date\\_%'"_s).toInt(), 0);
        const QString said = c.Scalar(u"SELECT jl FROM wwl_xtrj_log WHERE caidan = :w"_s, {{u"w"_s, Schema::LogWindow}})
                                 .toString();
        QVERIFY2(said.contains(u"较早版本的程序"_s) && said.contains(u"424242"_s), qPrintable(said));
    }
    QCOMPARE(loggedUpgrades(db), 1);
    statements.Clear();
    QCOMPARE(db.Start(), QString());
    QCOMPARE(statements.Ran().size(), 1);
    QCOMPARE(loggedUpgrades(db), 1);
}

// PostgreSQL: the server ends the upgrading session in the middle of its
// upgrade (after the first missing table was made, before the second): the
// upgrade is one transaction, so nothing of it stays, and it does not go on
// without its lock on a session opened anew. It stops unmarked and says so.
// The next start does it all.
void TestGenerations::connectionLostBetweenStepsStopsTheUpgrade()
{
    if (!TestDb::Postgres())
        QSKIP("a database server's session");
    TMarkedDb db;
    {
        TADOConnection c(newName("older"), db.location);
        c.Execute(u"DROP TABLE wwl_login_token"_s);
        c.Execute(u"DROP TABLE wwl_save_token"_s);
        c.Execute(u"DROP FUNCTION zuvo_schema_generation()"_s);
    }
    const QString before = TestDb::Dump(db.location);
    // The seam: the second table's statement, on the upgrading session.
    std::optional<TADOConnection> admin;
    admin.emplace(newName("admin"), db.location);
    admin->Open();
    int made = 0, ended = 0;
    TADOConnection::SetAnyStatementHook([&](const TADOConnection &conn, const QString &sql, quint64) {
        if (ended > 0 || !conn.ConnectionName().startsWith(u"start-"_s))
            return;
        const QString s = sql.simplified();
        if (!s.startsWith(u"CREATE TABLE wwl_login_token"_s, Qt::CaseInsensitive)
            && !s.startsWith(u"CREATE TABLE wwl_save_token"_s, Qt::CaseInsensitive))
            return;
        if (++made < 2)
            return;
        ended = admin->Scalar(u"SELECT count(pg_terminate_backend(l.pid, 10000)) FROM pg_locks l "
                              "WHERE l.locktype = 'advisory' AND l.objid = 7719240 AND l.granted AND l.pid <> pg_backend_pid() "
                              "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database())"_s)
                    .toInt();
    });
    struct TUnhook {
        ~TUnhook() { StatementWatch::Resume(); }
    } unhook;
    try {
        db.Start();
        QFAIL("the upgrade went on after its session was ended");
    } catch (const Schema::TNotUpgraded &e) {
        QCOMPARE(e.Why(), Schema::TNotUpgraded::TWhy::Lost);
        QVERIFY2(e.Said().startsWith(u"与数据库服务器的连接在数据库更新途中断开"_s), qPrintable(e.Said()));
    }
    StatementWatch::Resume();
    QCOMPARE(ended, 1);
    // Nothing of it stayed: the first table made is gone with the rest.
    QVERIFY(!db.HasTable(u"wwl_login_token"_s));
    QVERIFY(!db.HasTable(u"wwl_save_token"_s));
    QCOMPARE(db.Mark().generation, 0);
    // The lock went with the session.
    // (this database's: the other suites' databases on the cluster take the same lock)
    QCOMPARE(admin->Scalar(u"SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 7719240 "
                           "AND database = (SELECT oid FROM pg_database WHERE datname = current_database())"_s)
                 .toInt(),
             0);
    admin.reset();
    QCOMPARE(TestDb::Dump(db.location), before);
    // The next start does it all.
    QCOMPARE(db.Start(), QString());
    QVERIFY(db.HasTable(u"wwl_login_token"_s));
    QVERIFY(db.HasTable(u"wwl_save_token"_s));
    QCOMPARE(db.Mark(), Schema::ProgramMark());
    TADOConnection c(newName("after"), db.location);
    QVERIFY(SchemaChecks::Present(c));
}

// A database of f5c207f's form (its checks of the earlier form: on
// PostgreSQL the date constraints that test the whole row, none of this
// release's triggers; on SQLite its triggers; its stamp, no generation)
// while another program holds what the upgrade needs past the start's lock
// wait (PostgreSQL: a reader with wwl_main open in a transaction; SQLite: the
// file's write lock): the start fails in words, and the database is exactly
// as it was (every old constraint there, no new trigger, nothing half).
// Once the holder goes, one start upgrades it; the next reads its look alone.
void TestGenerations::olderFormHeldIsUpgradedWholeOrNotAtAll()
{
    TMarkedDb db;
    const QString older = QFINDTESTDATA("fixtures/schemas/20261217-084605-f5c207f.sql");
    QVERIFY(!older.isEmpty());
    TestDb::UpgradeAsOlderRelease(db.location, older, 424242);
    const bool pg = TestDb::Postgres();
    int constraints = 0;
    {
        TADOConnection c(newName("older-form"), db.location);
        if (pg) {
            // That release made no triggers: this one's go, with their functions and the generation.
            QStringList drops;
            TSqlRows q = c.Query(u"SELECT t.tgname, c.relname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                 "WHERE NOT t.tgisinternal AND t.tgname LIKE 'zuvo\\_check\\_%'"_s);
            while (q.next())
                drops << u"DROP TRIGGER %1 ON %2"_s.arg(q.value(0).toString(), q.value(1).toString())
                      << u"DROP FUNCTION %1()"_s.arg(q.value(0).toString());
            drops << u"DROP FUNCTION zuvo_schema_generation()"_s;
            for (const QString &d : std::as_const(drops))
                c.Execute(d);
            constraints = c.Scalar(u"SELECT count(*) FROM pg_constraint WHERE conname LIKE 'zuvo\\_date\\_%'"_s).toInt();
            QVERIFY2(constraints > 20, qPrintable(QString::number(constraints)));
        } else {
            c.Execute(u"PRAGMA application_id = 0"_s);   // no generation either
        }
        QVERIFY(!SchemaChecks::Present(c));
    }
    const QString before = TestDb::Dump(db.location);
    const TDbLimits limits = TADOConnection::DefaultLimits();
    TDbLimits shorter = limits;
    shorter.lockWaitMs = 3 * UpgradeWaits::kTryMs;
    QStringList said;
    QMutex saidMutex;
    UpgradeWaits::SetNotice([&](const QString &s) {
        QMutexLocker lock(&saidMutex);
        said << s;
    });
    struct TUnset {
        const TDbLimits &limits;
        ~TUnset()
        {
            UpgradeWaits::SetNotice({});
            TADOConnection::SetDefaultLimits(limits);
        }
    } unset{limits};
    {
        TADOConnection holder(newName("holder"), db.location);
        QSqlQuery q(holder.Database());
        QVERIFY(q.exec(pg ? u"BEGIN"_s : u"BEGIN IMMEDIATE"_s));
        if (pg)
            QVERIFY2(q.exec(u"SELECT count(*) FROM wwl_main"_s) && q.next(), qPrintable(q.lastError().text()));
        TADOConnection::SetDefaultLimits(shorter);
        try {
            db.Start();
            QFAIL("the start went on with the older schema");
        } catch (const Schema::TNotUpgraded &e) {
            QCOMPARE(e.Why(), Schema::TNotUpgraded::TWhy::Busy);
            QVERIFY2(e.Said().startsWith(u"数据库需要更新，但已等待 "_s), qPrintable(e.Said()));
        }
        TADOConnection::SetDefaultLimits(limits);
        QSqlQuery(holder.Database()).exec(u"ROLLBACK"_s);
    }
    {
        QMutexLocker lock(&saidMutex);
        const QString held = pg ? u"数据表 wwl_main 正被其他程序使用"_s : u"数据库正被其他程序使用"_s;
        QVERIFY2(!said.isEmpty() && said.constLast().contains(held), qPrintable(said.join(u'\n')));
    }
    QCOMPARE(TestDb::Dump(db.location), before);
    // Once the holder goes: one upgrade, said once in the log.
    TStatements statements;
    QCOMPARE(db.Start(), QString());
    int triggers = 0;
    for (const QString &s : SchemaChecks::Statements(!pg))
        triggers += s.trimmed().startsWith(u"CREATE TRIGGER"_s, Qt::CaseInsensitive) ? 1 : 0;
    QCOMPARE(statements.Count(u"CREATE TRIGGER"_s), triggers);
    TADOConnection c(newName("after"), db.location);
    QVERIFY(SchemaChecks::Present(c));
    QCOMPARE(Schema::ReadMark(c), Schema::ProgramMark());
    if (pg)
        QCOMPARE(c.Scalar(u"SELECT count(*) FROM pg_constraint WHERE conname LIKE 'zuvo\\_date\\_%'"_s).toInt(), 0);
    QVERIFY(!db.HasTable(u"W_DocNoIssued"_s));
    // Once: the next start reads its one statement.
    statements.Clear();
    QCOMPARE(db.Start(), QString());
    QCOMPARE(statements.Ran().size(), 1);
}

// A check's trigger dropped by hand (or disabled, on PostgreSQL) on a
// database this program marked: the next start finds it missing in the
// same one read as the mark, says so in the logs, and makes it again (the
// check refuses again); the start after it reads that one statement alone.
void TestGenerations::droppedCheckIsMadeAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("dropped") << (TestDb::Postgres() ? u"DROP TRIGGER zuvo_check_wwl_lld_top ON wwl_lld_top"_s
                                                    : u"DROP TRIGGER zuvo_check_ins_wwl_lld_top"_s);
    if (TestDb::Postgres())
        QTest::newRow("disabled") << u"ALTER TABLE wwl_lld_top DISABLE TRIGGER zuvo_check_wwl_lld_top"_s;
}

void TestGenerations::droppedCheckIsMadeAgain()
{
    QFETCH(QString, how);
    TMarkedDb db;
    {
        TADOConnection c(newName("by-hand"), db.location);
        c.Execute(how);
        c.Execute(u"INSERT INTO wwl_lld_top (jhbh, rq) VALUES ('DH26020001', '2026-02-30')"_s);
        const Schema::TLook look = Schema::Look(c);
        QCOMPARE(look.mark, Schema::ProgramMark());
        QVERIFY(!look.checksThere);
        QVERIFY(!look.UpToDate());
        QVERIFY2(!look.missing.isEmpty() && look.missing.constFirst().startsWith(u"wwl_lld_top.zuvo_check_"_s),
                 qPrintable(look.missing.join(u' ')));
    }
    TStatements statements;
    QCOMPARE(db.Start(), QString());
    TADOConnection c(newName("after"), db.location);
    QVERIFY(Schema::Look(c).UpToDate());
    QVERIFY(SchemaChecks::Present(c));
    QCOMPARE(Schema::ReadMark(c), Schema::ProgramMark());
    bool refused = false;
    try {
        c.Execute(u"INSERT INTO wwl_lld_top (jhbh, rq) VALUES ('DH26020002', '2026-02-31')"_s);
    } catch (const TDbError &) {
        refused = true;
    }
    QVERIFY(refused);
    // Said once; the value written meanwhile is kept and logged as an upgrade keeps one.
    QCOMPARE(c.Scalar(u"SELECT count(*) FROM wwl_xtrj_log WHERE caidan = :w AND jl LIKE '%数据检查缺少%'"_s,
                      {{u"w"_s, Schema::LogWindow}})
                 .toInt(),
             1);
    QVERIFY(c.Scalar(u"SELECT count(*) FROM wwl_xtrj_log WHERE caidan = :w AND jl LIKE '%2026-02-30%'"_s,
                     {{u"w"_s, SchemaChecks::LogWindow}})
                .toInt()
            == 1);
    statements.Clear();
    QCOMPARE(db.Start(), QString());
    QCOMPARE(statements.Ran().size(), 1);
}

QTEST_GUILESS_MAIN(TestGenerations)
#include "tst_generations.moc"
