// The database underneath everything, on SQLite and (as tst_databases_pg) on
// PostgreSQL: the schema made at first start, names compared without regard
// to case, identity keys, statements that fail alone inside a transaction,
// numbers drawn by several workstations at once, two processes on one
// database, and the bad cases of a database server (down, wrong password,
// tables that cannot be made, a connection lost in the middle of a save), and
// the claim of a change mark by two connections that interleave.

#include "statementwatch.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dbsettings.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/docnumber.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/schema.h"
#include "platform/dataset/statementsavepoints.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QSqlDriver>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QtTest>
#include <atomic>
#include <sqlite3.h>
#include <thread>

namespace {
QString newName(const char *what)
{
    return QString::fromLatin1(what) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

int count(TADOConnection &c, const QString &table, const QString &where = {}, const QVariantMap &params = {})
{
    return c.Scalar(QStringLiteral("SELECT count(*) FROM ") + table + (where.isEmpty() ? QString() : " WHERE " + where),
                    params)
        .toInt();
}

// A worker: draws `n` numbers of head in P_CGD_Top and adds one to a source
// quantity for each, each in its own transaction; prints the numbers.
int drawWorker(const QString &location, const QString &head, int n)
{
    TADOConnection conn(newName("worker"), location);
    QTextStream out(stdout);
    for (int i = 0; i < n; ++i) {
        TTransaction t(conn);
        const QString no = DocNumber::Draw(conn, QStringLiteral("P_CGD_Top"), QStringLiteral("PO_NO"), head);
        conn.Execute(QStringLiteral("INSERT INTO P_CGD_Top (PO_NO, zt, zf) VALUES (:no, 'N', 'N')"),
                     {{QStringLiteral("no"), no}});
        // Read, then write what was read plus one: a lost update shows in the total.
        const double q = conn.Scalar(QStringLiteral("SELECT startnu FROM wwl_main WHERE bm = 'SRC'")).toDouble();
        conn.Execute(QStringLiteral("UPDATE wwl_main SET startnu = :q WHERE bm = 'SRC'"), {{QStringLiteral("q"), q + 1}});
        t.Commit();
        out << no << '\n';
    }
    out.flush();
    return 0;
}
} // namespace

class TestDatabases : public QObject {
    Q_OBJECT
private slots:
    void firstStartMakesTheDatabaseOnce();
    void upToDateStartReadsItsStampAlone();
    void namesCompareWithoutCase_data();
    void namesCompareWithoutCase();
    void identityKeysAndColumnSpelling();
    void failedStatementIsUndoneAlone_data();
    void failedStatementIsUndoneAlone();
    void errorsCarryNoStatementNorValues_data();
    void errorsCarryNoStatementNorValues();
    void existingDatabaseGetsMissingIndexes();
    void sqliteMemorySettings();
    void rollbackHitByALateInterrupt();
    void statementTextPerDialect();
    void valuesBoundInOrder();
    void keptQueryRunsAgainWithOtherValues();
    void concurrentWorkstationsDrawDistinctNumbers();
    void highestNumberOfTheMonth_data();
    void highestNumberOfTheMonth();
    void numberDrawReadsItsMonthAlone();
    void twoProcessesSeeEachOthersDocuments();
    void writerWaitsForTheLockWithinItsWait();
    void badServerIsNamedAndNothingIsMade_data();
    void badServerIsNamedAndNothingIsMade();
    void tablesThatCannotBeMadeLeaveNothing();
    void connectionLostMidSaveRollsBack();
    void twoConnectionsClaimOneMark_data();
    void twoConnectionsClaimOneMark();
    void markStoredByAnotherProgram_data();
    void markStoredByAnotherProgram();
};

void TestDatabases::firstStartMakesTheDatabaseOnce()
{
    QTemporaryDir dir;
    const QString location = TestDb::Postgres() ? TestDb::CreatePg(false) : dir.filePath(QStringLiteral("first.db"));
    // What the caller reads next runs on the checked connection, for an SQLite file that was there only.
    int reads = 0, users = -1;
    const auto readUsers = [&](TADOConnection &conn) {
        ++reads;
        users = count(conn, QStringLiteral("wwl_user"), QStringLiteral("bm = 'MG417'"));
    };
    QVERIFY(Schema::EnsureDatabase(location, newName("first"), nullptr, readUsers));
    QCOMPARE(reads, 0);
    QVERIFY(!Schema::EnsureDatabase(location, newName("second"), nullptr, readUsers));
    QCOMPARE(reads, TestDb::Postgres() ? 0 : 1);
    if (!TestDb::Postgres())
        QCOMPARE(users, 1);
    {
        TADOConnection c(newName("check"), location);
        QVERIFY(Schema::Present(c));
        QCOMPARE(count(c, QStringLiteral("wwl_user"), QStringLiteral("bm = 'MG417'")), 1);
        // the starter rows came once
        const int units = count(c, QStringLiteral("Wwl_DW"));
        QVERIFY(units > 0);
        c.Close();
        QVERIFY(!Schema::EnsureDatabase(location, newName("third")));
        QCOMPARE(count(c, QStringLiteral("Wwl_DW")), units);
    }
    if (TestDb::Postgres())
        TestDb::DropPg(location);
}

// A start on a database brought up to this program's schema reads its stamp
// (SQLite: the file's user_version; PostgreSQL: zuvo_schema_stamp()), with
// the names of the checks' triggers, in one statement, and runs nothing
// else: no upgrade statement. A database without the stamp (made before
// stamps) is looked at and stamped once.
void TestDatabases::upToDateStartReadsItsStampAlone()
{
    QTemporaryDir dir;
    const bool pg = TestDb::Postgres();
    const QString location = pg ? TestDb::CreatePg(false) : dir.filePath(QStringLiteral("stamped.db"));
    QVERIFY(Schema::EnsureDatabase(location, newName("first")));
    QStringList ran;
    QMutex mutex;
    TADOConnection::SetAnyStatementHook([&](const TADOConnection &, const QString &sql, quint64) {
        QMutexLocker lock(&mutex);
        ran << sql.simplified();
    });
    auto start = [&] {
        ran.clear();
        QString notice;
        QVERIFY(!Schema::EnsureDatabase(location, newName("again"), &notice));
        QCOMPARE(notice, QString());
    };
    start();
    QCOMPARE(ran.size(), 1);
    QVERIFY2(ran.first().contains(pg ? QStringLiteral("zuvo_schema_stamp") : QStringLiteral("user_version")),
             qPrintable(ran.first()));
    // Without its stamp: looked at, nothing to make, stamped; then one read again.
    {
        TADOConnection c(newName("unstamp"), location);
        c.Execute(pg ? QStringLiteral("DROP FUNCTION zuvo_schema_stamp()") : QStringLiteral("PRAGMA user_version = 0"));
    }
    start();
    QVERIFY2(ran.size() > 1, qPrintable(ran.join(u'\n')));
    start();
    StatementWatch::Resume();
    QCOMPARE(ran.size(), 1);
    if (pg)
        TestDb::DropPg(location);
}

void TestDatabases::namesCompareWithoutCase_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("found");
    QTest::newRow("nocase equal") << "dw = :v" << "kg" << 1;
    QTest::newRow("nocase equal upper") << "dw = :v" << "KG" << 1;
    QTest::newRow("like any case") << "dw LIKE :v" << "k%" << 1;
    QTest::newRow("like finds nothing") << "dw LIKE :v" << "x%" << 0;
}

void TestDatabases::namesCompareWithoutCase()
{
    QFETCH(QString, where);
    QFETCH(QString, value);
    QFETCH(int, found);
    TTestProgram p;
    TADOConnection c(newName("nocase"), p.DatabaseFile());
    c.Execute(QStringLiteral("INSERT INTO Wwl_DW (dwid, dw) VALUES (901, 'Kg')"));
    QCOMPARE(count(c, QStringLiteral("Wwl_DW"), where, {{QStringLiteral("v"), value}}), found);
}

void TestDatabases::identityKeysAndColumnSpelling()
{
    TTestProgram p;
    TADOConnection c(newName("identity"), p.DatabaseFile());
    for (int i = 0; i < 3; ++i)
        c.Execute(QStringLiteral("INSERT INTO wwl_xtrj_log (user_bh, jl) VALUES (:u, 'x')"),
                  {{QStringLiteral("u"), QString::number(i)}});
    TADOQuery q(&c);
    QAbstractItemModelTester tester(&q, QAbstractItemModelTester::FailureReportingMode::QtTest);
    q.Open(QStringLiteral("SELECT id, user_bh AS UserCode, DJ_Name FROM wwl_xtrj_log "
                          "LEFT JOIN Wwl_dj ON 1 = 0 ORDER BY id"));
    QCOMPARE(q.RecordCount(), 3);
    QCOMPARE(q.FieldNames(), (QStringList{QStringLiteral("id"), QStringLiteral("UserCode"), QStringLiteral("DJ_Name")}));
    QSet<int> ids;
    int last = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        const int id = q.FieldByName(QStringLiteral("id")).toInt();
        QVERIFY(id > last);
        last = id;
        ids.insert(id);
    }
    QCOMPARE(ids.size(), 3);
    // A row stored with its own key does not stop the next drawn key.
    c.Execute(QStringLiteral("INSERT INTO wwl_xtrj_log (id, jl) VALUES (1000, 'own')"));
    c.Execute(QStringLiteral("INSERT INTO wwl_xtrj_log (jl) VALUES ('next')"));
    QCOMPARE(count(c, QStringLiteral("wwl_xtrj_log")), 5);
}

void TestDatabases::failedStatementIsUndoneAlone_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("statement savepoints held") << true;
    QTest::newRow("not held") << false;
}

// Where the work goes on after a failed statement (statement savepoints held),
// the failure is undone alone on both databases. Without the hold PostgreSQL
// ends the transaction's work at the failure (nothing of it is committed),
// while SQLite still undoes the statement alone.
void TestDatabases::failedStatementIsUndoneAlone()
{
    QFETCH(bool, held);
    TTestProgram p;
    TADOConnection c(newName("alone"), p.DatabaseFile());
    const bool alone = held || c.IsSqlite();
    {
        TTransaction t(c);
        const TStatementSavepoints hold(c, held);
        c.Execute(QStringLiteral("INSERT INTO wwl_user (bm, name) VALUES ('U1', 'a')"));
        QVERIFY_THROWS_EXCEPTION(TDbError, c.Execute(QStringLiteral("INSERT INTO wwl_user (bm, name) VALUES ('U1', 'b')")));
        if (alone) {
            QVERIFY_THROWS_EXCEPTION(TDbError, c.Scalar(QStringLiteral("SELECT no_such_column FROM wwl_user")));
            c.Execute(QStringLiteral("INSERT INTO wwl_user (bm, name) VALUES ('U2', 'c')"));
            t.Commit();
        } else {
            QVERIFY_THROWS_EXCEPTION(TDbError, c.Execute(QStringLiteral("INSERT INTO wwl_user (bm, name) VALUES ('U2', 'c')")));
            QVERIFY_THROWS_EXCEPTION(TDbError, t.Commit());
        }
    }
    QCOMPARE(count(c, QStringLiteral("wwl_user"), QStringLiteral("bm IN ('U1', 'U2')")), alone ? 2 : 0);
    if (alone)
        QCOMPARE(c.Scalar(QStringLiteral("SELECT name FROM wwl_user WHERE bm = 'U1'")).toString(), QStringLiteral("a"));
    // A transaction that is not committed leaves nothing.
    {
        TTransaction t(c);
        c.Execute(QStringLiteral("INSERT INTO wwl_user (bm, name) VALUES ('U3', 'd')"));
    }
    QCOMPARE(count(c, QStringLiteral("wwl_user"), QStringLiteral("bm = 'U3'")), 0);
    // After a hold ends, a failure rolls back to no earlier statement's savepoint.
    if (held) {
        TTransaction t(c);
        {
            const TStatementSavepoints hold(c);
            c.Execute(QStringLiteral("INSERT INTO wwl_user (bm, name) VALUES ('U4', 'e')"));
        }
        c.Execute(QStringLiteral("INSERT INTO wwl_user (bm, name) VALUES ('U5', 'f')"));
        QVERIFY_THROWS_EXCEPTION(TDbError, c.Execute(QStringLiteral("INSERT INTO wwl_user (bm, name) VALUES ('U5', 'g')")));
        if (c.IsSqlite()) {
            t.Commit();
            QCOMPARE(count(c, QStringLiteral("wwl_user"), QStringLiteral("bm IN ('U4', 'U5')")), 2);
        }
    }
}

void TestDatabases::errorsCarryNoStatementNorValues_data()
{
    QTest::addColumn<QString>("setup");   // (run first, as the test's own statement)
    QTest::addColumn<QString>("sql");     // fails with :v = 'ZZVALUE7'
    QTest::newRow("a key that exists") << QString()
                                       << QStringLiteral("INSERT INTO wwl_main (bm, mcxh) VALUES (:v, 'x')");
    QTest::newRow("a statement inside a trigger")
        << QStringLiteral("CREATE TRIGGER zz_copy BEFORE INSERT ON wwl_ck BEGIN "
                          "INSERT INTO wwl_main (bm, mcxh) VALUES (NEW.ck, 'x'); END")
        << QStringLiteral("INSERT INTO wwl_ck (ck) VALUES (:v)");
    QTest::newRow("a value the column refuses")
        << QString() << QStringLiteral("UPDATE wwl_main SET bm = NULL, gg = :v WHERE mcxh = 'x'");
}

// A failed statement's error, the text a box keeps under its details, holds
// the database's own sentence and its code, never the statement's text (also
// one a trigger ran) nor a value bound to it: PostgreSQL's detail, context
// and statement lines are left out.
void TestDatabases::errorsCarryNoStatementNorValues()
{
    QFETCH(QString, setup);
    QFETCH(QString, sql);
    TTestProgram p;
    TADOConnection c(newName("errors"), p.DatabaseFile());
    const QVariantMap value{{QStringLiteral("v"), QStringLiteral("ZZVALUE7")}};
    c.Execute(QStringLiteral("INSERT INTO wwl_main (bm, mcxh) VALUES (:v, 'x')"), value);
    if (!setup.isEmpty())
        c.Execute(TestDb::Sql(setup));
    try {
        c.Execute(sql, value);
        QFAIL("the statement was done");
    } catch (const TDbError &e) {
        QVERIFY(!e.Message().isEmpty());
        for (const QString &word : {QStringLiteral("ZZVALUE7"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
                                    QStringLiteral("VALUES"), QStringLiteral("NEW.ck"), QStringLiteral("DETAIL"),
                                    QStringLiteral("CONTEXT"), QStringLiteral("LINE")})
            QVERIFY2(!e.Message().contains(word), qPrintable(e.Message()));
        QCOMPARE(e.Unreached(), TUnreached::None);
    }
}

// An existing database gets the tables and indexes the schema files name and
// it lacks (at the next start), once, loses the indexes they retire, and on
// PostgreSQL gets the tables' storage settings; its rows stay as they were.
void TestDatabases::existingDatabaseGetsMissingIndexes()
{
    QTemporaryDir dir;
    const QString location = TestDb::Postgres() ? TestDb::CreatePg(false) : dir.filePath(QStringLiteral("old.db"));
    QVERIFY(Schema::EnsureDatabase(location, newName("first")));
    const QString indexes = TestDb::Postgres()
        ? QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname IN "
                         "('ix_wwl_jhd_main_bm_jhbh_shl', 'ix_wwl_dzd_main_jhbh_bm_shl')")
        : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                         "('ix_wwl_jhd_main_bm_jhbh_shl', 'ix_wwl_dzd_main_jhbh_bm_shl')");
    const QString retired = TestDb::Postgres()
        ? QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname IN "
                         "('ix_wwl_lld_main_lldno', 'ix_wwl_jhd_main_lldno')")
        : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                         "('ix_wwl_lld_main_lldno', 'ix_wwl_jhd_main_lldno')");
    const QString roomy = QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'wwl_lld_main' "
                                         "AND 'fillfactor=50' = ANY (reloptions)");
    {
        TADOConnection c(newName("old"), location);
        QCOMPARE(c.Scalar(indexes).toInt(), 2);
        QCOMPARE(c.Scalar(retired).toInt(), 0);
        if (TestDb::Postgres()) {
            QCOMPARE(c.Scalar(roomy).toInt(), 1);
            c.Execute(QStringLiteral("ALTER TABLE wwl_lld_main RESET (fillfactor)"));
            QCOMPARE(c.Scalar(roomy).toInt(), 0);
        }
        // The indexes on lldNo alone that an older schema made.
        c.Execute(QStringLiteral("CREATE INDEX ix_wwl_lld_main_lldno ON wwl_lld_main (lldNo)"));
        c.Execute(QStringLiteral("CREATE INDEX ix_wwl_jhd_main_lldno ON wwl_jhd_main (lldNo)"));
        // A database made before these indexes came.
        c.Execute(QStringLiteral("DROP INDEX ix_wwl_jhd_main_bm_jhbh_shl"));
        c.Execute(QStringLiteral("DROP INDEX ix_wwl_dzd_main_jhbh_bm_shl"));
        // ... and before the login tokens' and the save tokens' tables came.
        c.Execute(QStringLiteral("DROP TABLE wwl_login_token"));
        c.Execute(QStringLiteral("DROP TABLE wwl_save_token"));
        // (A database of such a program holds no number of its schema files.)
        c.Execute(TestDb::Postgres() ? QStringLiteral("DROP FUNCTION zuvo_schema_stamp()")
                                     : QStringLiteral("PRAGMA user_version = 0"));
        c.Execute(QStringLiteral("INSERT INTO wwl_dzd_main (jhbh, bm, shl) VALUES ('D1', 'HP1', 3)"));
        QCOMPARE(c.Scalar(indexes).toInt(), 0);
    }
    QVERIFY(!Schema::EnsureDatabase(location, newName("second")));
    {
        TADOConnection c(newName("check"), location);
        QCOMPARE(c.Scalar(indexes).toInt(), 2);
        QCOMPARE(c.Scalar(retired).toInt(), 0);
        if (TestDb::Postgres())
            QCOMPARE(c.Scalar(roomy).toInt(), 1);
        QCOMPARE(count(c, QStringLiteral("wwl_dzd_main")), 1);
        QCOMPARE(count(c, QStringLiteral("wwl_save_token")), 0);   // made again, empty
        QCOMPARE(count(c, QStringLiteral("wwl_login_token")), 0);   // the table is there again (with its index)
        c.Execute(QStringLiteral("INSERT INTO wwl_login_token (hash, bm, expires) VALUES ('h', 'MG417', '2099-01-01 00:00:00')"));
        QVERIFY_THROWS_EXCEPTION(TDbError, c.Execute(QStringLiteral("INSERT INTO wwl_login_token (hash, bm, expires) "
                                                                    "VALUES ('h', 'MG418', '2099-01-01 00:00:00')")));
        QCOMPARE(Schema::Upgrade(c), 0);   // nothing left to make
        // Brought up to this program's schema files: the next start reads none.
        QVERIFY(c.Scalar(TestDb::Postgres() ? QStringLiteral("SELECT zuvo_schema_stamp()")
                                            : QStringLiteral("PRAGMA user_version"))
                    .toInt()
                != 0);
    }
    if (TestDb::Postgres())
        TestDb::DropPg(location);
}

// SQLite reads through a memory map and a page cache of the file's size, within
// the settings of the Database section (defaults 2048 MB and 256 MB).
void TestDatabases::sqliteMemorySettings()
{
    if (TestDb::Postgres())
        QSKIP("SQLite settings");
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("ServerConfig.ini"));
    DbSettings::Location(ini, dir.path() + '/');
    QCOMPARE(DbSettings::SqliteMapMB(), 2048);
    QCOMPARE(DbSettings::SqliteCacheMB(), 256);
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Database]\nSqliteMapMB=64\nSqliteCacheMB=3\n");
    }
    DbSettings::Location(ini, dir.path() + '/');
    QCOMPARE(DbSettings::SqliteMapMB(), 64);
    QCOMPARE(DbSettings::SqliteCacheMB(), 3);
    TTestProgram p;
    {
        TADOConnection c(newName("memory"), p.DatabaseFile());
        QCOMPARE(c.Scalar(QStringLiteral("PRAGMA mmap_size")).toLongLong(), 64LL * 1024 * 1024);
        // A small file: the least cache, 2 MB.
        QCOMPARE(c.Scalar(QStringLiteral("PRAGMA cache_size")).toLongLong(), -2048LL);
    }
    DbSettings::SetSqliteMemory(0, 0);
    {
        TADOConnection c(newName("off"), p.DatabaseFile());
        QCOMPARE(c.Scalar(QStringLiteral("PRAGMA mmap_size")).toLongLong(), 0LL);
    }
    DbSettings::SetSqliteMemory(2048, 256);
}

// A deadline's timer interrupts a statement from a thread of its own; when it
// comes late, the interrupt lands on the ROLLBACK that follows the statement
// it was meant for. The transaction still ends: the write lock is free for
// the next writer, and the connection starts its next transaction (while it
// writes, the other is refused in words).
void TestDatabases::rollbackHitByALateInterrupt()
{
    if (TestDb::Postgres())
        QSKIP("SQLite's interrupt");
    TTestProgram p;
    TADOConnection c(newName("interrupted"), p.DatabaseFile());
    QSqlDatabase db = c.Database();
    auto *handle = *static_cast<sqlite3 *const *>(db.driver()->handle().data());
    QVERIFY(handle);
    static int interrupts = 0;
    interrupts = 0;
    sqlite3_trace_v2(
        handle, SQLITE_TRACE_STMT,
        [](unsigned, void *h, void *, void *sql) {
            if (QByteArray(static_cast<const char *>(sql)).startsWith("ROLLBACK") && interrupts++ == 0)
                sqlite3_interrupt(static_cast<sqlite3 *>(h));
            return 0;
        },
        handle);
    c.BeginTrans();
    c.Execute(QStringLiteral("UPDATE wwl_main SET startnu = 1 WHERE 1 = 0"));
    c.RollbackTrans();
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);
    QVERIFY(sqlite3_get_autocommit(handle));
    QVERIFY(interrupts >= 1);   // (the interrupt landed on a ROLLBACK)
    TADOConnection other(newName("next"), p.DatabaseFile());
    TTransaction t(other);
    other.Execute(QStringLiteral("INSERT INTO wwl_main (bm, mcxh) VALUES ('RB1', '螺丝')"));
    t.Commit();
    TTransaction again(c);
    // A writer that waits for the lock past its time is told so in words.
    TADOConnection late(newName("late"), p.DatabaseFile());
    TDbLimits limits;
    limits.lockWaitMs = 100;
    late.SetLimits(limits);
    const quint64 busy = late.BusyCount();
    try {
        late.BeginTrans();
        QFAIL("a transaction began beside another writer's");
    } catch (const TDbError &e) {
        QCOMPARE(e.Message(), QStringLiteral("无法开始事务：其他用户正在保存，等待超时"));
        QCOMPARE(e.Unreached(), TUnreached::DatabaseBusy);   // said as the busy database
    }
    QCOMPARE(late.BusyCount(), busy + 1);
    again.Commit();
    QCOMPARE(count(c, QStringLiteral("wwl_main"), QStringLiteral("bm = 'RB1'")), 1);
}

void TestDatabases::statementTextPerDialect()
{
    using Dialect::Kind;
    const QString sql = QStringLiteral("SELECT cast(a as real), 'like' FROM t WHERE b LIKE :like AND c = ifnull(d, 0)");
    QCOMPARE(Dialect::Translate(Kind::Sqlite, sql), sql);
    QCOMPARE(Dialect::Translate(Kind::Postgres, sql),
             QStringLiteral("SELECT cast(a as DOUBLE PRECISION), 'like' FROM t WHERE b ILIKE :like AND c = COALESCE(d, 0)"));
    QCOMPARE(Dialect::SchemaStatement(Kind::Postgres, QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, n TEXT COLLATE NOCASE)")),
             QStringLiteral("CREATE TABLE t (id INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, n CITEXT)"));
    QVERIFY(Dialect::SchemaStatement(Kind::Postgres, QStringLiteral("PRAGMA journal_mode=WAL")).isEmpty());
    // NULL sorts first ascending and last descending on both.
    QCOMPARE(Dialect::Translate(Kind::Postgres, QStringLiteral("SELECT a FROM t ORDER BY a, t.b DESC LIMIT 5")),
             QStringLiteral("SELECT a FROM t ORDER BY a NULLS FIRST, t.b DESC NULLS LAST LIMIT 5"));
    QCOMPARE(Dialect::Translate(Kind::Postgres,
                                QStringLiteral("SELECT (SELECT max(x) FROM u ORDER BY lower(y) ASC) FROM t ORDER BY 1")),
             QStringLiteral("SELECT (SELECT max(x) FROM u ORDER BY lower(y) ASC NULLS FIRST) FROM t ORDER BY 1 NULLS FIRST"));
    QCOMPARE(Dialect::Translate(Kind::Postgres, QStringLiteral("SELECT a FROM t ORDER BY a NULLS LAST")),
             QStringLiteral("SELECT a FROM t ORDER BY a NULLS LAST"));
    QCOMPARE(Dialect::ColumnSpelling(QStringLiteral("cgno"), QStringLiteral("SELECT CGNo FROM P_CGD_Top")),
             QStringLiteral("CGNo"));
    QCOMPARE(Dialect::Display(QStringLiteral("postgresql://zuvo:secret@db.local:5433/zuvomd")),
             QStringLiteral("postgresql://zuvo@db.local:5433/zuvomd"));
}

// A statement kept prepared with its values bound in order: a '?' inside a
// quoted text is text, a NULL stays NULL, and a statement of more places than
// the names kept for them is bound by place.
void TestDatabases::valuesBoundInOrder()
{
    TTestProgram p;
    TADOConnection conn(newName("inorder"), p.DatabaseFile());
    for (int round = 0; round < 2; ++round) {   // the second run reuses the kept statement
        TSqlRows q = conn.RunKeptInOrder(
            QStringLiteral("SELECT CAST(? AS TEXT) || '?' || CAST(? AS TEXT), CAST(? AS REAL) * 2, COALESCE(?, 'none')"),
            {QStringLiteral("a%1").arg(round), QStringLiteral("b"), 1.25, QVariant()});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("a%1?b").arg(round));
        QCOMPARE(q.value(1).toDouble(), 2.5);
        QCOMPARE(q.value(2).toString(), QStringLiteral("none"));
    }
    QStringList places;
    QVariantList values;
    for (int i = 1; i <= 1100; ++i) {
        places << QStringLiteral("CAST(? AS INTEGER)");
        values << i;
    }
    TSqlRows wide = conn.RunKeptInOrder(QStringLiteral("SELECT ") + places.join(QStringLiteral(", ")), values);
    QVERIFY(wide.next());
    for (int i : {0, 1, 1023, 1024, 1099})
        QCOMPARE(wide.value(i).toInt(), i + 1);
}

// A query kept prepared answers each run with that run's values, in the
// program's spelling; the table it read can be dropped after it, and a
// statement the database cannot take is a TDbError.
void TestDatabases::keptQueryRunsAgainWithOtherValues()
{
    TTestProgram p;
    TADOConnection conn(newName("kept"), p.DatabaseFile());
    conn.Execute(QStringLiteral("CREATE TABLE kept_t (bm TEXT, StartNu NUMERIC)"));
    conn.Execute(QStringLiteral("INSERT INTO kept_t (bm, StartNu) VALUES ('A', 1), ('B', 2.5)"));
    const QString sql = QStringLiteral("SELECT bm, StartNu FROM kept_t WHERE bm = :bm");
    for (const auto &[bm, startnu] : {std::pair{"A", 1.0}, {"B", 2.5}, {"A", 1.0}, {"X", 0.0}}) {
        const TResultSet rs = TADOQuery::FetchKept(conn, sql, {{QStringLiteral("bm"), QString::fromLatin1(bm)}});
        QCOMPARE(rs.fields, (QStringList{QStringLiteral("bm"), QStringLiteral("StartNu")}));
        QCOMPARE(rs.rows.size(), startnu == 0.0 ? 0 : 1);
        if (!rs.rows.isEmpty()) {
            QCOMPARE(rs.rows[0][0].toString(), QString::fromLatin1(bm));
            QCOMPARE(rs.rows[0][1].toDouble(), startnu);
        }
    }
    conn.Execute(QStringLiteral("DROP TABLE kept_t"));
    QVERIFY_THROWS_EXCEPTION(TDbError, TADOQuery::FetchKept(conn, QStringLiteral("SELECT nothing FROM no_such_table"), {}));
    QCOMPARE(conn.Scalar(QStringLiteral("SELECT 1 + 1")).toInt(), 2);
}

// Several workstations save at once: every number is drawn once, and no
// update of a source quantity is lost.
void TestDatabases::concurrentWorkstationsDrawDistinctNumbers()
{
    const int workstations = 4;
    const int perStation = 15;
    TTestProgram p;
    TADOConnection c(newName("main"), p.DatabaseFile());
    c.Execute(QStringLiteral("INSERT INTO wwl_main (bm, startnu) VALUES ('SRC', 0)"));
    const QString head = DocNumber::Head(QStringLiteral("CG"), QDate(2026, 12, 1));
    QList<QProcess *> workers;
    for (int i = 0; i < workstations; ++i) {
        auto *w = new QProcess(this);
        w->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--draw"), p.DatabaseFile(), head, QString::number(perStation)});
        workers << w;
    }
    QStringList numbers;
    for (QProcess *w : workers) {
        QVERIFY(w->waitForFinished(120000));
        QVERIFY2(w->exitCode() == 0, w->readAllStandardError().constData());
        numbers += QString::fromUtf8(w->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    QCOMPARE(numbers.size(), workstations * perStation);
    QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), workstations * perStation);
    QCOMPARE(count(c, QStringLiteral("P_CGD_Top")), workstations * perStation);
    QCOMPARE(c.Scalar(QStringLiteral("SELECT startnu FROM wwl_main WHERE bm = 'SRC'")).toDouble(),
             double(workstations * perStation));
}

// A writer finding the write lock taken waits for it up to its lock wait:
// it takes the lock as soon as the holder commits, and is refused as busy
// when the holder keeps it past the wait (never sooner).
void TestDatabases::writerWaitsForTheLockWithinItsWait()
{
    TTestProgram p;
    const QString location = p.DatabaseFile();
    for (const int holdMs : {150, 5000}) {
        std::atomic<bool> taken{false}, release{false};
        std::jthread holder([&] {
            TADOConnection a(newName("holder"), location);
            TTransaction t(a);
            a.Execute(QStringLiteral("INSERT INTO wwl_main (bm) VALUES (:b)"), {{QStringLiteral("b"), newName("held")}});
            taken = true;
            QElapsedTimer held;
            held.start();
            while (!release && held.elapsed() < holdMs)
                QThread::msleep(5);
            t.Commit();
        });
        while (!taken)
            QThread::msleep(5);
        TADOConnection b(newName("waiter"), location);
        TDbLimits limits = b.Limits();
        limits.lockWaitMs = 1000;
        b.SetLimits(limits);
        QElapsedTimer waited;
        waited.start();
        bool refused = false;
        try {
            TTransaction t(b);
            t.Commit();
        } catch (const TDbError &) {
            refused = true;
        }
        const qint64 ms = waited.elapsed();
        release = true;
        holder.join();
        QCOMPARE(refused, holdMs > 1000);
        if (refused)
            QVERIFY2(ms >= 900, qPrintable(QString::number(ms)));   // the whole wait
        else
            QVERIFY2(ms >= 100, qPrintable(QString::number(ms)));   // it did wait for the holder
    }
}

void TestDatabases::highestNumberOfTheMonth_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("next");
    QTest::newRow("none") << QStringList() << "CG26110001";
    QTest::newRow("by value, not by text") << QStringList{"CG26119999", "CG261110000", "CG26110012"} << "CG261110001";
    // What is not the head and digits of a width in use does not count, nor
    // another month, nor the head in other letters; blanks after a number are
    // dropped.
    QTest::newRow("only numbers of the head")
        << QStringList{"CG26110007", "CG2611", "CG261112A", "CG2611-99", "cg26119000", "CG26129000",
                       "CG26111234567890123456789", "CG26110042  "}
        << "CG26110043";
    QTest::newRow("a blank ahead is not the head") << QStringList{" CG26119000", "CG26110003"} << "CG26110004";
    // A wider sequence counts once its width is in use (its first number, 10000
    // for five digits, is stored): other zeros ahead make no number of the month.
    QTest::newRow("eighteen digits") << QStringList{"CG2611" + QString(17, '0') + '5'} << "CG26110001";
    QTest::newRow("five digits before 10000") << QStringList{"CG26110003", "CG261100009"} << "CG26110004";
}

// The next number of a month is one past the highest stored, read by value
// among the numbers of the widest width in use.
void TestDatabases::highestNumberOfTheMonth()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, next);
    TTestProgram p;
    TADOConnection c(newName("highest"), p.DatabaseFile());
    for (const QString &no : stored)
        c.Execute(QStringLiteral("INSERT INTO P_CGD_Top (PO_NO, zt, zf) VALUES (:no, 'N', 'N')"), {{QStringLiteral("no"), no}});
    TTransaction t(c);
    QCOMPARE(DocNumber::Draw(c, QStringLiteral("P_CGD_Top"), QStringLiteral("PO_NO"), QStringLiteral("CG2611")), next);
}

// A draw reads the numbers of its month, not the table's: on PostgreSQL a
// LIKE compares without regard to case, and was read as no range of the key.
void TestDatabases::numberDrawReadsItsMonthAlone()
{
    if (!TestDb::Postgres())
        QSKIP("the rows a statement reads are counted by PostgreSQL");
    TTestProgram p;
    TADOConnection c(newName("drawmonth"), p.DatabaseFile());
    const QStringList table{QStringLiteral("p_cgd_top")};
    try {
        TestDb::RowsReadPg(c, table);
    } catch (const TDbError &) {
        QSKIP("the server cannot hand over a connection's statistics at once (PostgreSQL before 15)");
    }
    // Ten earlier months of 300 numbers each, three of the draw's month.
    c.Execute(QStringLiteral("INSERT INTO P_CGD_Top (PO_NO, zt, zf) SELECT 'CG26' || lpad(m::text, 2, '0')"
                             " || lpad(n::text, 4, '0'), 'N', 'N' FROM generate_series(1, 10) m, generate_series(1, 300) n"));
    c.Execute(QStringLiteral("INSERT INTO P_CGD_Top (PO_NO, zt, zf) VALUES ('CG26110001', 'N', 'N'),"
                             " ('CG26110002', 'N', 'N'), ('CG26110003', 'N', 'N')"));
    const qint64 before = TestDb::RowsReadPg(c, table);
    QString drawn;
    {
        TTransaction t(c);
        drawn = DocNumber::Draw(c, QStringLiteral("P_CGD_Top"), QStringLiteral("PO_NO"), QStringLiteral("CG2611"));
    }
    const qint64 read = TestDb::RowsReadPg(c, table) - before;
    QCOMPARE(drawn, QStringLiteral("CG26110004"));
    // The month's three and the look whether the next is free.
    QVERIFY2(read <= 8, qPrintable(QString::number(read)));
}

void TestDatabases::twoProcessesSeeEachOthersDocuments()
{
    TTestProgram p;
    TADOConnection c(newName("here"), p.DatabaseFile());
    c.Execute(QStringLiteral("INSERT INTO wwl_main (bm, startnu) VALUES ('SRC', 0)"));
    const QString head = DocNumber::Head(QStringLiteral("CG"), QDate(2026, 11, 1));
    // the other process saves: this one sees it
    QProcess other;
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--draw"), p.DatabaseFile(), head, QStringLiteral("1")});
    QVERIFY(other.waitForFinished(60000));
    QCOMPARE(other.exitCode(), 0);
    const QString theirs = QString::fromUtf8(other.readAllStandardOutput()).trimmed();
    QCOMPARE(theirs, head + QStringLiteral("0001"));
    QCOMPARE(count(c, QStringLiteral("P_CGD_Top"), QStringLiteral("PO_NO = :n"), {{QStringLiteral("n"), theirs}}), 1);
    // this one saves: the next process sees it and numbers after it
    {
        TTransaction t(c);
        const QString no = DocNumber::Draw(c, QStringLiteral("P_CGD_Top"), QStringLiteral("PO_NO"), head);
        QCOMPARE(no, head + QStringLiteral("0002"));
        c.Execute(QStringLiteral("INSERT INTO P_CGD_Top (PO_NO, zt, zf) VALUES (:no, 'N', 'N')"), {{QStringLiteral("no"), no}});
        t.Commit();
    }
    QProcess third;
    third.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--draw"), p.DatabaseFile(), head, QStringLiteral("1")});
    QVERIFY(third.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(third.readAllStandardOutput()).trimmed(), head + QStringLiteral("0003"));
}

void TestDatabases::badServerIsNamedAndNothingIsMade_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("server down") << "down" << "无法连接数据库服务器";
    QTest::newRow("wrong password") << "password" << "请检查数据库用户名和密码";
    QTest::newRow("no such database") << "database" << "数据库服务器上没有数据库";
}

void TestDatabases::badServerIsNamedAndNothingIsMade()
{
    if (!TestDb::Postgres())
        QSKIP("a database server's faults: PostgreSQL run only");
    QFETCH(QString, fault);
    QFETCH(QString, message);
    const QString good = TestDb::CreatePg(false);
    Dialect::TPgAddress a = Dialect::ParsePg(good);
    if (fault == "down") {
        a.port = UnusedPort();   // a port nobody listens on
    } else if (fault == "password") {
        a.password = QStringLiteral("not-the-password");
    } else {
        a.database += QStringLiteral("_missing");
    }
    QString location = Dialect::PgLocation(a);
    if (!a.password.isEmpty())
        location.replace(QStringLiteral("postgresql://") + a.user + '@',
                         QStringLiteral("postgresql://") + a.user + QStringLiteral(":not-the-password@"));
    try {
        Schema::EnsureDatabase(location, newName("bad"));
        QFAIL("no error");
    } catch (const TDbError &e) {
        QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
        QVERIFY(!e.Message().contains(QStringLiteral("not-the-password")));
    }
    // The good database stayed empty.
    TADOConnection c(newName("empty"), good);
    QVERIFY(!Schema::Present(c));
    QCOMPARE(c.Scalar(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'")).toInt(), 0);
    c.Close();
    TestDb::DropPg(good);
}

void TestDatabases::tablesThatCannotBeMadeLeaveNothing()
{
    if (!TestDb::Postgres())
        QSKIP("a shared database with foreign tables: PostgreSQL run only");
    const QString location = TestDb::CreatePg(false);
    {
        // Someone's table of the same name but another shape blocks the schema.
        TADOConnection c(newName("foreign"), location);
        c.Execute(QStringLiteral("CREATE TABLE wwl_main (other INTEGER)"));
    }
    try {
        Schema::EnsureDatabase(location, newName("make"));
        QFAIL("no error");
    } catch (const TDbError &e) {
        QVERIFY2(e.Message().contains(QStringLiteral("数据库没有改变")), qPrintable(e.Message()));
    }
    TADOConnection c(newName("after"), location);
    QCOMPARE(c.Scalar(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'")).toInt(), 1);
    c.Close();
    TestDb::DropPg(location);
}

void TestDatabases::connectionLostMidSaveRollsBack()
{
    if (!TestDb::Postgres())
        QSKIP("a connection to a database server: PostgreSQL run only");
    TTestProgram p;
    TADOConnection c(newName("lost"), p.DatabaseFile());
    TADOConnection admin(newName("admin"), p.DatabaseFile());
    const int pid = c.Scalar(QStringLiteral("SELECT pg_backend_pid()")).toInt();
    bool threw = false;
    try {
        TTransaction t(c);
        c.Execute(QStringLiteral("INSERT INTO wwl_user (bm, name) VALUES ('LOST', 'x')"));
        admin.Scalar(QStringLiteral("SELECT pg_terminate_backend(:pid)"), {{QStringLiteral("pid"), pid}});
        c.Execute(QStringLiteral("INSERT INTO wwl_user (bm, name) VALUES ('LOST2', 'y')"));
        t.Commit();
    } catch (const TDbError &e) {
        threw = true;
        QVERIFY2(e.Message().contains(QStringLiteral("连接已断开")), qPrintable(e.Message()));
    }
    QVERIFY(threw);
    QVERIFY(!c.InTransaction());
    // Nothing of the save is stored; the connection serves again.
    QCOMPARE(count(c, QStringLiteral("wwl_user"), QStringLiteral("bm LIKE 'LOST%'")), 0);
}

void TestDatabases::markStoredByAnotherProgram_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("NULL") << QVariant();
    QTest::newRow("empty") << QVariant(QStringLiteral(""));
    QTest::newRow("blank and 0") << QVariant(QStringLiteral(" 0"));
    QTest::newRow("0 and a blank") << QVariant(QStringLiteral("0 "));
    QTest::newRow("a mark with blanks") << QVariant(QStringLiteral(" 2|MG002|2026-12-01 08:00:00|张三 "));
}

// A mark another program stored (NULL, '', ' 0', or with blanks about it) is
// read as RowMark::Of reads it, and the claim compares it the same way: a
// window that read it claims the row, on both databases; a claim on another
// mark changes nothing.
void TestDatabases::markStoredByAnotherProgram()
{
    QFETCH(QVariant, stored);
    TTestProgram p;
    TADOConnection c(newName("claim"), p.DatabaseFile());
    c.Execute(QStringLiteral("INSERT INTO wwl_jhd_top (jhbh, bz, zt, zf, RowVer) VALUES ('SH26120002', 'x', 'N', 'N', :m)"),
              {{QStringLiteral("m"), stored}});
    const QString table = QStringLiteral("wwl_jhd_top"), key = QStringLiteral("jhbh");
    const QVariant no = QStringLiteral("SH26120002");
    const QString read = RowMark::Stored(c, table, key, no);
    QCOMPARE(read, RowMark::Of(stored));
    // Another mark than the one stored: nothing changes.
    QVERIFY(!RowMark::Claim(c, table, key, no, QStringLiteral("7|MG003|2026-12-02 08:00:00|李四"), QStringLiteral("MG002"),
                            QStringLiteral("张三"))
                 .isEmpty());
    const QVariant untouched =
        c.Scalar(QStringLiteral("SELECT RowVer FROM wwl_jhd_top WHERE jhbh = :no"), {{QStringLiteral("no"), no}});
    QCOMPARE(untouched.isNull(), stored.isNull());
    QCOMPARE(untouched.toString(), stored.toString());
    // The mark as read: claimed, and moved on to the next.
    QCOMPARE(RowMark::Claim(c, table, key, no, read, QStringLiteral("MG002"), QStringLiteral("张三")), QString());
    const QString now = RowMark::Stored(c, table, key, no);
    QCOMPARE(RowMark::Count(now), RowMark::Count(read) + 1);
    QCOMPARE(RowMark::Who(now), QStringLiteral("张三"));
}

void TestDatabases::twoConnectionsClaimOneMark_data()
{
    QTest::addColumn<int>("form");      // 0 by key, 1 by condition with the row's writes, 2 before a delete
    QTest::addColumn<bool>("locked");   // the second claims inside a transaction (the write lock) as writers do
    for (const bool locked : {true, false}) {
        const char *how = locked ? "in its transaction" : "outside the write lock";
        QTest::addRow("by key, %s", how) << 0 << locked;
        QTest::addRow("with the row's writes, %s", how) << 1 << locked;
        QTest::addRow("before a delete, %s", how) << 2 << locked;
    }
}

// Two connections read one document's mark, then both claim it: the first
// holds its claim uncommitted while the second claims from another thread,
// on the mark it read before. Exactly one wins: the second changes nothing,
// also when it claims outside the write lock (the condition of the claim's own
// statement decides, not the order of the writers).
void TestDatabases::twoConnectionsClaimOneMark()
{
    QFETCH(int, form);
    QFETCH(bool, locked);
    TTestProgram p;
    const QString location = p.DatabaseFile();
    TADOConnection a(newName("first"), location);
    a.Execute(QStringLiteral("INSERT INTO wwl_jhd_top (jhbh, bz, zt, zf, RowVer) VALUES ('SH26120001', 'as made', 'N', 'N', "
                             "'3|MG002|2026-12-01 08:00:00|张三')"));
    const QString table = QStringLiteral("wwl_jhd_top"), key = QStringLiteral("jhbh");
    const QVariant no = QStringLiteral("SH26120001");
    // The one claim of either connection: done (true) or refused.
    auto claim = [&](TADOConnection &c, const QString &read, const QString &who) {
        switch (form) {
        case 0: return RowMark::Claim(c, table, key, no, read, who, who).isEmpty();
        case 1:
            return RowMark::ClaimWhere(c, table, QStringLiteral("jhbh = :no"), {{QStringLiteral("no"), no}, {QStringLiteral("bz"), who}},
                                       read, RowMark::Next(read, who, who), {QStringLiteral("bz = :bz")})
                   == 1;
        default:
            if (RowMark::ClaimWhere(c, table, QStringLiteral("jhbh = :no"), {{QStringLiteral("no"), no}}, read,
                                    RowMark::Next(read, who, who))
                == 0)
                return false;
            c.Execute(QStringLiteral("DELETE FROM wwl_jhd_top WHERE jhbh = :no"), {{QStringLiteral("no"), no}});
            return true;
        }
    };

    // Both read the mark.
    const QString readA = RowMark::Stored(a, table, key, no);
    std::atomic<int> stage{0};   // 1: B has read; 2: B may claim; 3: B is done
    std::atomic<bool> bWon{false};
    QString readB, bError;
    QThread *b = QThread::create([&] {
        try {
            TADOConnection c(newName("second"), location);
            readB = RowMark::Stored(c, table, key, no);
            stage = 1;
            while (stage.load() < 2)
                QThread::msleep(5);
            if (locked) {
                TTransaction t(c);
                bWon = claim(c, readB, QStringLiteral("B"));
                if (bWon)
                    t.Commit();
            } else {
                bWon = claim(c, readB, QStringLiteral("B"));
            }
        } catch (const TDbError &e) {
            bError = e.Message();
        }
        stage = 3;
    });
    b->start();
    QTRY_VERIFY_WITH_TIMEOUT(stage.load() >= 1, 30000);
    QCOMPARE(readB, readA);

    // A claims and holds its transaction open while B claims, then commits.
    bool aWon = false;
    {
        TTransaction t(a);
        aWon = claim(a, readA, QStringLiteral("A"));
        stage = 2;
        QThread::msleep(200);   // B is now waiting on A's claim (or still on its way to it)
        QVERIFY(stage.load() != 3 || !bWon);
        t.Commit();
    }
    QVERIFY(b->wait(60000));
    delete b;
    QVERIFY2(bError.isEmpty(), qPrintable(bError));
    QVERIFY(aWon);
    QVERIFY(!bWon);
    // What A's claim left stands; nothing of B's is stored.
    if (form == 2) {
        QCOMPARE(count(a, table), 0);
        return;
    }
    const QString stored = RowMark::Stored(a, table, key, no);
    QCOMPARE(RowMark::Count(stored), RowMark::Count(readA) + 1);
    if (form == 0)
        QCOMPARE(RowMark::Who(stored), QStringLiteral("A"));
    if (form == 1)
        QCOMPARE(a.Scalar(QStringLiteral("SELECT bz FROM wwl_jhd_top WHERE jhbh = :no"), {{QStringLiteral("no"), no}}).toString(),
                 QStringLiteral("A"));
    // B, reading again, claims the mark A left.
    TADOConnection again(newName("again"), location);
    TTransaction t(again);
    QVERIFY(claim(again, RowMark::Stored(again, table, key, no), QStringLiteral("B")));
    t.Commit();
}

int main(int argc, char *argv[])
{
    if (argc >= 5 && qstrcmp(argv[1], "--draw") == 0) {
        QCoreApplication app(argc, argv);
        try {
            return drawWorker(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), atoi(argv[4]));
        } catch (const TDbError &e) {
            QTextStream(stderr) << e.Message() << '\n';
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    TestDatabases t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_databases.moc"
