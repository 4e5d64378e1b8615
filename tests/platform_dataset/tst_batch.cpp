// Statements sent together (TADOConnection::RunBatch, BeginTrans with the
// transaction's first statements) on both databases: the answers in order,
// stored and read back exactly; one that fails stops the batch and leaves
// nothing of it; a value that cannot be sent goes nowhere. On PostgreSQL, by
// the driver's own count, a batch is one round trip whatever its length, and
// a transaction begun with its first statements one more than its commit;
// writes left for later go with the statement after them or with the commit
// (on plans kept for that transaction alone), and a claim sent
// with the transaction's start is answered from there; all of it the same on
// a connection with a thread of its own (the program's), where that work is
// done on the calling thread.

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/statementsavepoints.h"
#include "testsupport.h"

#include <QtTest>
#include <optional>

namespace {

const QString kTable = QStringLiteral("CREATE TABLE zt_batch (id INTEGER PRIMARY KEY, t TEXT, n NUMERIC)");

TBatchStatement insertRow(int id, const QVariant &text)
{
    return {QStringLiteral("INSERT INTO zt_batch (id, t, n) VALUES (:id, :t, :n)"),
            {{QStringLiteral("id"), id}, {QStringLiteral("t"), text}, {QStringLiteral("n"), id * 1.5}}};
}

QList<TBatchStatement> rows(int from, int count)
{
    QList<TBatchStatement> out;
    for (int id = from; id < from + count; ++id)
        out << insertRow(id, QStringLiteral("行%1 '\\?:t").arg(id));
    return out;
}

int stored(TADOConnection &conn)
{
    return conn.Scalar(QStringLiteral("SELECT count(*) FROM zt_batch")).toInt();
}

} // namespace

class TestBatch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void answersInOrder();
    void oneRoundTripABatch_data();
    void oneRoundTripABatch();
    void failureLeavesNothing_data();
    void failureLeavesNothing();
    void textWithNulGoesNowhere();
    void laterWritesGoWithTheNextRead_data();
    void laterWritesGoWithTheNextRead();
    void claimSentWithTheStart_data();
    void claimSentWithTheStart();
    void laterWriteWhileACallWaitsIsRefused();
    void laterWriteUnderAStatementSavepointRunsAtOnce_data();
    void laterWriteUnderAStatementSavepointRunsAtOnce();
    void laterWritesGoWithTheCommit_data();
    void laterWritesGoWithTheCommit();

private:
    // The connection of the test's row: the plain one, or (ownThread) one
    // with a thread of its own, made on first use.
    TADOConnection &connection(bool ownThread);
    std::unique_ptr<TTestProgram> m_program;
    std::unique_ptr<TADOConnection> m_conn;
    std::unique_ptr<TADOConnection> m_own;
};

void TestBatch::init()
{
    m_program = std::make_unique<TTestProgram>();
    m_conn = std::make_unique<TADOConnection>(QStringLiteral("tst_batch"), m_program->DatabaseFile());
    m_conn->Execute(kTable);
}

TADOConnection &TestBatch::connection(bool ownThread)
{
    if (!ownThread)
        return *m_conn;
    if (!m_own) {
        m_own = std::make_unique<TADOConnection>(QStringLiteral("tst_batch_own"), m_program->DatabaseFile());
        TDbLimits limits;
        limits.ownThread = true;
        m_own->SetLimits(limits);
    }
    return *m_own;
}

void TestBatch::cleanup()
{
    m_own.reset();
    m_conn.reset();
    m_program.reset();
}

// Each statement's answer in its place: the rows a query read, the rows a
// change wrote; the transaction's first statements see one another.
void TestBatch::answersInOrder()
{
    TADOConnection &conn = *m_conn;
    QList<TBatchAnswer> first;
    {
        TTransaction tx(conn,
                        {insertRow(1, QStringLiteral("甲")), insertRow(2, QStringLiteral("乙")),
                         {QStringLiteral("SELECT count(*) AS c FROM zt_batch WHERE id <= :most"),
                          {{QStringLiteral("most"), 2}}}},
                        &first);
        QCOMPARE(first.size(), 3);
        QCOMPARE(first[0].affected, 1);
        QCOMPARE(first[1].affected, 1);
        QCOMPARE(first[2].fields, QStringList{QStringLiteral("c")});
        QCOMPARE(first[2].rows.size(), 1);
        QCOMPARE(first[2].rows[0][0].toInt(), 2);
        QList<TBatchStatement> more = rows(3, 10);
        more << TBatchStatement{QStringLiteral("UPDATE zt_batch SET t = :t WHERE id < :id"),
                                {{QStringLiteral("t"), QStringLiteral("改")}, {QStringLiteral("id"), 3}}}
             << TBatchStatement{QStringLiteral("SELECT id, t, n FROM zt_batch ORDER BY id"), {}};
        const QList<TBatchAnswer> answers = conn.RunBatch(more);
        QCOMPARE(answers.size(), 12);
        QCOMPARE(answers[10].affected, 2);
        const TBatchAnswer &read = answers[11];
        QCOMPARE(read.rows.size(), 12);
        QCOMPARE(read.rows[0][1].toString(), QStringLiteral("改"));
        QCOMPARE(read.rows[11][0].toInt(), 12);
        QCOMPARE(read.rows[11][1].toString(), QStringLiteral("行12 '\\?:t"));
        QCOMPARE(read.rows[11][2].toDouble(), 18.0);
        tx.Commit();
    }
    QCOMPARE(stored(conn), 12);
    QCOMPARE(conn.Scalar(QStringLiteral("SELECT t FROM zt_batch WHERE id = :id"), {{QStringLiteral("id"), 7}}).toString(),
             QStringLiteral("行7 '\\?:t"));
}

void TestBatch::oneRoundTripABatch_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("1 statement") << 1;
    QTest::newRow("10 statements") << 10;
    QTest::newRow("500 statements") << 500;
}

// On PostgreSQL: a batch inside a transaction is one round trip, a
// transaction begun with its first statements and committed two, a batch
// outside a transaction (a transaction of its own) one, whatever their length.
void TestBatch::oneRoundTripABatch()
{
    QFETCH(int, lines);
    TADOConnection &conn = *m_conn;
    const bool counted = TestDb::Postgres();
    quint64 before = conn.RoundTrips();
    {
        QList<TBatchAnswer> first;
        TTransaction tx(conn, rows(1, lines), &first);
        QCOMPARE(first.size(), lines);
        conn.RunBatch(rows(10000, lines));
        tx.Commit();
    }
    if (counted)
        QCOMPARE(conn.RoundTrips() - before, quint64(3));
    before = conn.RoundTrips();
    const QList<TBatchAnswer> own = conn.RunBatch(rows(20000, lines));
    QCOMPARE(own.size(), lines);
    if (counted)
        QCOMPARE(conn.RoundTrips() - before, quint64(1));
    QVERIFY(!conn.InTransaction());
    QCOMPARE(stored(conn), 3 * lines);
}

void TestBatch::failureLeavesNothing_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("among the first statements") << QStringLiteral("first");
    QTest::newRow("a batch inside a transaction") << QStringLiteral("inside");
    QTest::newRow("a batch of its own") << QStringLiteral("own");
}

// A duplicate key in the middle: the database's code, no statement after it
// ran, nothing of the transaction stored, and the connection goes on.
void TestBatch::failureLeavesNothing()
{
    QFETCH(QString, where);
    TADOConnection &conn = *m_conn;
    conn.Execute(QStringLiteral("INSERT INTO zt_batch (id, t) VALUES (:id, :t)"),
                 {{QStringLiteral("id"), 5}, {QStringLiteral("t"), QStringLiteral("在")}});
    QList<TBatchStatement> batch = rows(1, 8);   // the fifth is a duplicate
    batch << TBatchStatement{QStringLiteral("UPDATE zt_batch SET t = :t"), {{QStringLiteral("t"), QStringLiteral("后")}}};
    try {
        if (where == u"first") {
            QList<TBatchAnswer> answers;
            TTransaction tx(conn, batch, &answers);
            QFAIL("a duplicate key was stored");
        } else if (where == u"inside") {
            TTransaction tx(conn);
            conn.Execute(QStringLiteral("INSERT INTO zt_batch (id, t) VALUES (:id, :t)"),
                         {{QStringLiteral("id"), 100}, {QStringLiteral("t"), QStringLiteral("前")}});
            try {
                conn.RunBatch(batch);
            } catch (const TDbError &) {
                QVERIFY(conn.InTransaction());
                throw;
            }
            QFAIL("a duplicate key was stored");
        } else {
            conn.RunBatch(batch);
            QFAIL("a duplicate key was stored");
        }
    } catch (const TDbError &e) {
        QCOMPARE(e.Unreached(), TUnreached::None);
        if (TestDb::Postgres())
            QCOMPARE(e.Code(), QStringLiteral("23505"));
    }
    QVERIFY(!conn.InTransaction());
    QCOMPARE(stored(conn), 1);
    QCOMPARE(conn.Scalar(QStringLiteral("SELECT t FROM zt_batch")).toString(), QStringLiteral("在"));
    // The connection goes on.
    conn.RunBatch(rows(1, 2));
    QCOMPARE(stored(conn), 3);
}

// A text holding NUL: refused in words (on PostgreSQL before anything is sent).
void TestBatch::textWithNulGoesNowhere()
{
    if (!TestDb::Postgres())
        QSKIP("SQLite takes a NUL as a character; the write path refuses it before");
    TADOConnection &conn = *m_conn;
    const quint64 before = conn.RoundTrips();
    QList<TBatchStatement> batch = rows(1, 3);
    batch << insertRow(4, QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"));
    QVERIFY_THROWS_EXCEPTION(TDbError, conn.RunBatch(batch));
    QCOMPARE(conn.RoundTrips(), before);
    QVERIFY(!conn.InTransaction());
    QCOMPARE(stored(conn), 0);
}

void TestBatch::laterWritesGoWithTheNextRead_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<bool>("duplicate");
    QTest::addColumn<bool>("ownThread");
    for (bool own : {false, true})
        for (const char *read : {"Query", "RunKept", "RunKeptInOrder"}) {
            const char *thread = own ? ", own thread" : "";
            QTest::addRow("%s%s", read, thread) << QString::fromLatin1(read) << false << own;
            QTest::addRow("%s after a duplicate key%s", read, thread) << QString::fromLatin1(read) << true << own;
        }
}

// Writes left for later inside a transaction, then a read: the read sees
// them, and on PostgreSQL they and the read are one round trip. A write that
// fails is said by the read it went with, as its own statement would say it,
// and nothing of the transaction stays.
void TestBatch::laterWritesGoWithTheNextRead()
{
    QFETCH(QString, read);
    QFETCH(bool, duplicate);
    QFETCH(bool, ownThread);
    TADOConnection &conn = connection(ownThread);
    conn.Execute(QStringLiteral("INSERT INTO zt_batch (id, t) VALUES (:id, :t)"),
                 {{QStringLiteral("id"), 9}, {QStringLiteral("t"), QStringLiteral("在")}});
    const QString count = QStringLiteral("SELECT count(*) FROM zt_batch WHERE id < :most");
    const QString countInOrder = QStringLiteral("SELECT count(*) FROM zt_batch WHERE id < ?");
    std::optional<TTransaction> tx(std::in_place, conn);
    quint64 before = 0;
    // (On SQLite a write left for later runs at once.)
    auto readCount = [&] {
        for (int id = 1; id <= 3; ++id)
            conn.ExecuteLater(QStringLiteral("INSERT INTO zt_batch (id, t) VALUES (:id, :t)"),
                              {{QStringLiteral("id"), duplicate && id == 2 ? 9 : id}, {QStringLiteral("t"), QStringLiteral("后")}});
        before = conn.RoundTrips();
        TSqlRows q = read == u"Query"     ? conn.Query(count, {{QStringLiteral("most"), 100}})
                     : read == u"RunKept" ? conn.RunKept(count, {{QStringLiteral("most"), 100}})
                                          : conn.RunKeptInOrder(countInOrder, {100});
        return q.next() ? q.value(0).toInt() : -1;
    };
    if (duplicate) {
        try {
            readCount();
            QFAIL("a duplicate key was stored");
        } catch (const TDbError &e) {
            if (TestDb::Postgres())
                QCOMPARE(e.Code(), QStringLiteral("23505"));
        }
        tx.reset();
        QVERIFY(!conn.InTransaction());
        QCOMPARE(stored(conn), 1);
        return;
    }
    QCOMPARE(readCount(), 4);
    if (TestDb::Postgres())
        QCOMPARE(conn.RoundTrips() - before, quint64(1));
    tx->Commit();
    QCOMPARE(stored(conn), 4);
}

void TestBatch::claimSentWithTheStart_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("claimed");
    QTest::addColumn<bool>("ownThread");
    for (bool own : {false, true}) {
        const char *thread = own ? ", own thread" : "";
        QTest::addRow("the mark read%s", thread) << QStringLiteral("3|MG002|2024-05-15 08:00:00|张三") << true << own;
        QTest::addRow("another user's since%s", thread)
            << QStringLiteral("4|MG417|2024-05-15 09:00:00|主管") << false << own;
    }
}

// A claim sent with the transaction's start and the reads: answered from
// there (no round trip of its own on PostgreSQL); refused with the words of
// the mark another user stored, and nothing written after the roll back.
void TestBatch::claimSentWithTheStart()
{
    QFETCH(QString, stored);
    QFETCH(bool, claimed);
    QFETCH(bool, ownThread);
    TADOConnection &conn = connection(ownThread);
    conn.Execute(QStringLiteral("CREATE TABLE zt_marked (no TEXT, RowVer TEXT)"));
    conn.Execute(QStringLiteral("INSERT INTO zt_marked (no, RowVer) VALUES ('D1', :mark)"),
                 {{QStringLiteral("mark"), stored}});
    const QString read = QStringLiteral("3|MG002|2024-05-15 08:00:00|张三");
    const QString next = RowMark::Next(read, QStringLiteral("MG002"), QStringLiteral("张三"));
    const TBatchStatement state{QStringLiteral("SELECT count(*) FROM zt_marked WHERE no = :no"),
                                {{QStringLiteral("no"), QStringLiteral("D1")}}};
    {
        TTransaction tx(conn, {state, RowMark::ClaimStatement(QStringLiteral("zt_marked"), QStringLiteral("no"),
                                                              QStringLiteral("D1"), read, next)});
        const quint64 before = conn.RoundTrips();
        QCOMPARE(conn.Scalar(state.sql, state.params).toInt(), 1);
        const QString refusal = RowMark::ClaimAs(conn, QStringLiteral("zt_marked"), QStringLiteral("no"),
                                                 QStringLiteral("D1"), read, next);
        if (claimed) {
            QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
            if (TestDb::Postgres())
                QCOMPARE(conn.RoundTrips(), before);
            tx.Commit();
        } else {
            QCOMPARE(refusal, RowMark::DocChangedText(stored));
        }
    }
    QCOMPARE(RowMark::Stored(conn, QStringLiteral("zt_marked"), QStringLiteral("no"), QStringLiteral("D1")),
             claimed ? next : stored);
}

// A write left for later asked while a call of the same connection waits (from
// the wait's hook, as a window's timer might): refused as a second call is,
// and nothing of it is sent with the transaction's next statements.
void TestBatch::laterWriteWhileACallWaitsIsRefused()
{
    if (!TestDb::Postgres())
        QSKIP("a thread of the connection's own is PostgreSQL's");
    TADOConnection &conn = connection(true);
    QString refused;
    TDbLimits limits;
    limits.ownThread = true;
    limits.waitHook = [&](qint64 waited) {
        if (waited >= 0 && refused.isEmpty()) {
            try {
                conn.ExecuteLater(QStringLiteral("INSERT INTO zt_batch (id, t) VALUES (:id, :t)"),
                                  {{QStringLiteral("id"), 99}, {QStringLiteral("t"), QStringLiteral("插")}});
                refused = QStringLiteral("left for later");
            } catch (const TDbError &e) {
                refused = e.Message();
            }
        }
        return true;
    };
    conn.SetLimits(limits);
    {
        TTransaction tx(conn);
        conn.ExecuteLater(QStringLiteral("INSERT INTO zt_batch (id, t) VALUES (:id, :t)"),
                          {{QStringLiteral("id"), 1}, {QStringLiteral("t"), QStringLiteral("前")}});
        conn.Execute(QStringLiteral("SELECT pg_sleep(0.2)"));
        tx.Commit();
    }
    QCOMPARE(refused, QStringLiteral("数据库服务器正在回答上一个请求，请稍后再试"));
    QCOMPARE(stored(conn), 1);
    QCOMPARE(conn.Scalar(QStringLiteral("SELECT count(*) FROM zt_batch WHERE id = 99")).toInt(), 0);
}

// Under a hold of statement savepoints (a bracket's statements, each undone
// alone when it fails) a write is not left for later: it fails by itself at
// once, and the transaction goes on with what came before and after it.
void TestBatch::laterWriteUnderAStatementSavepointRunsAtOnce_data()
{
    QTest::addColumn<bool>("ownThread");
    QTest::newRow("plain") << false;
    QTest::newRow("own thread") << true;
}

void TestBatch::laterWriteUnderAStatementSavepointRunsAtOnce()
{
    QFETCH(bool, ownThread);
    TADOConnection &conn = connection(ownThread);
    const QString insert = QStringLiteral("INSERT INTO zt_batch (id, t) VALUES (:id, :t)");
    auto row = [](int id) { return QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("t"), QStringLiteral("行")}}; };
    conn.Execute(insert, row(9));
    {
        TTransaction tx(conn);
        const TStatementSavepoints apart(conn);
        conn.ExecuteLater(insert, row(1));
        QVERIFY_THROWS_EXCEPTION(TDbError, conn.ExecuteLater(insert, row(9)));
        conn.ExecuteLater(insert, row(2));
        tx.Commit();
    }
    QCOMPARE(stored(conn), 3);
}


void TestBatch::laterWritesGoWithTheCommit_data()
{
    QTest::addColumn<bool>("duplicate");
    QTest::addColumn<bool>("ownThread");
    for (bool own : {false, true}) {
        const char *thread = own ? ", own thread" : "";
        QTest::addRow("stored%s", thread) << false << own;
        QTest::addRow("a duplicate key%s", thread) << true << own;
    }
}

// Writes left for later and the commit: on PostgreSQL one round trip, the
// writes on the plans kept for their texts within that transaction only (the
// connection's next statements plan as before); a write refused there is
// said in its own words and nothing of the transaction stays.
void TestBatch::laterWritesGoWithTheCommit()
{
    QFETCH(bool, duplicate);
    QFETCH(bool, ownThread);
    TADOConnection &conn = connection(ownThread);
    conn.Execute(QStringLiteral("INSERT INTO zt_batch (id, t) VALUES (9, 'x')"));
    const QString planning = QStringLiteral("SHOW plan_cache_mode");
    const QString before = TestDb::Postgres() ? conn.Scalar(planning).toString() : QString();
    {
        TTransaction tx(conn);
        // (On SQLite a write left for later runs at once, and fails there.)
        try {
            for (int id = 1; id <= 3; ++id)
                conn.ExecuteLater(QStringLiteral("INSERT INTO zt_batch (id, t) VALUES (:id, :t)"),
                                  {{QStringLiteral("id"), duplicate && id == 3 ? 9 : id}, {QStringLiteral("t"), QStringLiteral("后")}});
            const quint64 trips = conn.RoundTrips();
            tx.Commit();
            QVERIFY2(!duplicate, "a duplicate key was stored");
            if (TestDb::Postgres())
                QCOMPARE(conn.RoundTrips() - trips, quint64(1));
        } catch (const TDbError &e) {
            QVERIFY2(duplicate, qPrintable(e.Message()));
            if (TestDb::Postgres())
                QCOMPARE(e.Code(), QStringLiteral("23505"));
        }
    }
    QVERIFY(!conn.InTransaction());
    QCOMPARE(stored(conn), duplicate ? 1 : 4);
    if (TestDb::Postgres()) {
        QCOMPARE(before, QStringLiteral("auto"));
        QCOMPARE(conn.Scalar(planning).toString(), before);
    }
}

QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
