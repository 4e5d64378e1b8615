// The program's own PostgreSQL driver (ZPSQL), on the test cluster only
// (skipped without one): values stored and read back exactly through bound
// parameters, a text with NUL refused before anything is sent, one round
// trip a statement by the driver's own count, places read outside quotes,
// the database's codes kept, transactions, a server that freezes in the
// middle of a large answer ending the read as a lost connection within its
// deadline, and the pipelines' texts kept prepared on the connection: never
// a name believed prepared that the server does not know (after a pipeline
// that failed in its middle, after the connection was made anew), and no
// more of them than the bound; and so the single statements with values that
// a connection runs again, still one round trip each.

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/pgdriver.h"
#include "platform/dataset/pglib.h"
#include "platform/dataset/pgwatch.h"
#include "platform/dataset/sqlrows.h"
#include "testsupport.h"
#include "wireproxy.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

#include <atomic>
#include <clocale>
#include <thread>
#include <csignal>
#include <cstdlib>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/types.h>

namespace {
QString newName(const char *what)
{
    return QString::fromLatin1(what) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A table of every column type the schema uses, made as the schema's own are.
const char *const kTable = "CREATE TABLE zt_values (id INTEGER PRIMARY KEY, t TEXT, c TEXT COLLATE NOCASE, "
                           "n NUMERIC, i INTEGER, d date, b BLOB)";

QString bigText()
{
    QString s;
    s.reserve(1 << 20);
    const QString piece = QStringLiteral("甲乙丙丁'\\\"?:x$$ ");
    while (s.size() < (1 << 20))
        s += piece;
    return s.left(1 << 20);
}

// A pipeline's statements with their values in order, and what came back.
struct TPipelineRun {
    bool ok = false;
    QList<PgDriver::TPipelineAnswer> answers;
    QSqlError error;
    int failedAt = -1;
};

TPipelineRun pipeline(const QSqlDatabase &db, const QList<std::pair<QString, QVariantList>> &statements)
{
    QStringList sql;
    QList<QVariantList> values;
    for (const auto &[text, v] : statements) {
        sql << text;
        values << v;
    }
    TPipelineRun r;
    r.ok = PgDriver::RunPipeline(db, sql, QList<QVariantMap>(sql.size()), values, &r.answers, &r.error, &r.failedAt);
    return r;
}

// The statements the driver keeps prepared on the connection (the server's count).
int keptOnServer(TADOConnection &conn)
{
    return conn.Scalar(QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE NOT from_sql")).toInt();
}

// A single statement run through a query of its own (values in order): the
// first column of its rows, its size, and how it failed.
struct TSingleRun {
    bool ok = false;
    QVariantList firsts;
    int size = -1;
    QSqlError error;
};

TSingleRun single(const QSqlDatabase &db, const QString &text, const QVariantList &values, bool forwardOnly = true)
{
    QSqlQuery q(db);
    q.setForwardOnly(forwardOnly);
    TSingleRun r;
    if (!q.prepare(text)) {
        r.error = q.lastError();
        return r;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    r.ok = q.exec();
    r.size = q.size();
    while (r.ok && q.next())
        r.firsts << q.value(0);
    r.error = q.lastError();
    r.ok = r.ok && !r.error.isValid();
    return r;
}

// The runs by name of the statement the driver keeps for text (as the server
// has it, places as $1, $2, ...); -1: none is kept for it. Asked without
// values, so that the asking prepares nothing itself.
int keptRuns(const QSqlDatabase &db, const QString &text)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT generic_plans + custom_plans FROM pg_prepared_statements WHERE NOT from_sql "
                               "AND name LIKE 'zp\\_%' AND statement = $zt$") + text + QStringLiteral("$zt$")))
        return -2;
    return q.next() ? q.value(0).toInt() : -1;
}

int keptOnServer(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    return q.exec(QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE NOT from_sql")) && q.next()
               ? q.value(0).toInt()
               : -1;
}

const QString kInsert = QStringLiteral("INSERT INTO zt_values (id, t) VALUES (?, ?)");
const QString kRead = QStringLiteral("SELECT t FROM zt_values WHERE id = ?");
const QString kChange = QStringLiteral("UPDATE zt_values SET t = ? WHERE id = ?");

// A backend stopped for the length of a test, resumed whatever the test found.
struct TStopped {
    qint64 pid = 0;
    void Stop(qint64 p)
    {
        pid = p;
        ::kill(pid_t(pid), SIGSTOP);
    }
    ~TStopped()
    {
        if (pid > 0)
            ::kill(pid_t(pid), SIGCONT);
    }
};

// LC_NUMERIC=de_DE.UTF-8 (a comma as the decimal mark) for the length of a
// test, made by the test itself: localedef into a folder of its own, found
// through LOCPATH (no root, no locale installed on the machine); C again at
// its end. On() says whether the C library now reads "12.5" as 12.
class TGermanNumbers {
public:
    TGermanNumbers()
    {
        static QTemporaryDir dir;
        static const bool made = [] {
            if (!dir.isValid())
                return false;
            QProcess p;
            p.start(QStringLiteral("localedef"),
                    {QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                     QStringLiteral("UTF-8"), dir.filePath(QStringLiteral("de_DE.UTF-8"))});
            return p.waitForFinished(600000) && QFile::exists(dir.filePath(QStringLiteral("de_DE.UTF-8/LC_NUMERIC")));
        }();
        if (!made)
            return;
        qputenv("LOCPATH", QFile::encodeName(dir.path()));
        m_on = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr && std::strtod("12.5", nullptr) == 12.0;
    }
    ~TGermanNumbers()
    {
        std::setlocale(LC_NUMERIC, "C");
        qunsetenv("LOCPATH");
    }
    bool On() const { return m_on; }

private:
    bool m_on = false;
};

// A library that refuses one send: the send after the next `left` ones (a
// statement's preparation, its run by name or with its text), as libpq
// refuses what it cannot take.
std::atomic<int> g_sendsLeft{-1};
const PgLib::TFunctions *g_libpq = nullptr;

bool refuseNow()
{
    return g_sendsLeft.load() >= 0 && g_sendsLeft.fetch_sub(1) == 0;
}

int refusingParams(PGconn *c, const char *command, int n, const Oid *types, const char *const *values,
                   const int *lengths, const int *formats, int resultFormat)
{
    return refuseNow() ? 0 : g_libpq->sendQueryParams(c, command, n, types, values, lengths, formats, resultFormat);
}

int refusingPrepared(PGconn *c, const char *name, int n, const char *const *values, const int *lengths,
                     const int *formats, int resultFormat)
{
    return refuseNow() ? 0 : g_libpq->sendQueryPrepared(c, name, n, values, lengths, formats, resultFormat);
}

int refusingPrepare(PGconn *c, const char *name, const char *query, int n, const Oid *types)
{
    return refuseNow() ? 0 : g_libpq->sendPrepare(c, name, query, n, types);
}

bool sameNumber(const QVariant &v, double expected)
{
    return v.toDouble() == expected;
}
} // namespace

class TestPgDriver : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void valuesStoredExactly_data();
    void valuesStoredExactly();
    void typesAndTypedNulls();
    void textWithNulRefusedBeforeSending();
    void oneRoundTripPerStatement();
    void placesOutsideQuotesAndComments();
    void errorCodesKept();
    void transactionsThroughTheDriver();
    void freezeInTheMiddleOfAnAnswerIsAnOutage();
    void pipelineTextsPreparedOnce();
    void pipelineAfterRowsReadOneByOne();
    void pipelineFailingInItsMiddle_data();
    void pipelineFailingInItsMiddle();
    void pipelineOnAConnectionMadeAnew_data();
    void pipelineOnAConnectionMadeAnew();
    void pipelineTextsBeyondTheBound();
    void pipelineAfterItsTableChanged();
    void singleStatementPreparedTheSecondTime_data();
    void singleStatementPreparedTheSecondTime();
    void singleTextsSentOnceNotKept();
    void singleTextsBeyondTheBound();
    void singleStatementFailingItsPreparation_data();
    void singleStatementFailingItsPreparation();
    void singleStatementAfterItsTableChanged_data();
    void singleStatementAfterItsTableChanged();
    void singleStatementsOnAConnectionMadeAnew_data();
    void singleStatementsOnAConnectionMadeAnew();
    void rowsOneByOneOfAStatementPreparedWithThem();
    void freezeInTheMiddleOfAPreparedStatementsAnswer();
    void shortDeadlineAfterALongOneKeptOnTime();
    void numbersReadAlikeUnderEveryLocale_data();
    void numbersReadAlikeUnderEveryLocale();
    void statementTextWithNulRefused();
    void valuesPastTheLimitRefused();
    void sendRefusedInThePipelinesMiddle();
    void sendingBoundByItsDeadline_data();
    void sendingBoundByItsDeadline();
    void whereAPipelineStopped_data();
    void whereAPipelineStopped();
    void readsAheadAskTheStatementHook();
    void settingsInTheConnectionOptions();
    void databaseSideBoundsWin();
    void idleInTransactionEndedBeforeCommit();
    void primaryTextOfLibpq_data();
    void primaryTextOfLibpq();
    void connectionFailureInOneLine_data();
    void connectionFailureInOneLine();
    void writeTransactionReadCommitted();
    void copyRefused_data();
    void copyRefused();

private:
    QString m_location;
    std::unique_ptr<TADOConnection> m_conn;
};

void TestPgDriver::initTestCase()
{
    if (!TestDb::Postgres())
        QSKIP("the program's PostgreSQL driver is tested on the test cluster only");
    m_location = TestDb::CreatePg(false);
    m_conn = std::make_unique<TADOConnection>(newName("pgdriver"), m_location);
    m_conn->Execute(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"));
    m_conn->Execute(QStringLiteral("DO $$ BEGIN CREATE DOMAIN blob AS bytea; "
                                   "EXCEPTION WHEN duplicate_object THEN NULL; END $$"));
    m_conn->Execute(Dialect::SchemaStatement(Dialect::Kind::Postgres, QString::fromLatin1(kTable)));
    QVERIFY(PgDriver::Uses(m_conn->Database()));
    // libpq's connection, as PgWatch and the cancel take it.
    QVERIFY(PgWatch::SocketOf(m_conn->Database()) >= 0);
}

void TestPgDriver::cleanupTestCase()
{
    m_conn.reset();
    if (!m_location.isEmpty())
        TestDb::DropPg(m_location);
}

void TestPgDriver::valuesStoredExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << QStringLiteral("O'Brien said \"''hi''\" ' -- /* x");
    QTest::newRow("backslashes") << QStringLiteral("C:\\dir\\n\\\\ E'\\x41' \\");
    QTest::newRow("places in the value") << QStringLiteral("? $1 :t :name ?? $$ $a$");
    QTest::newRow("full-width") << QStringLiteral("ＡＢＣ１２３，。：；（）全角　空格");
    QTest::newRow("4-byte characters") << QStringLiteral("𠀀𠮷𝄞😀 and 🀄");
    QTest::newRow("empty") << QString(QLatin1String(""));
    QTest::newRow("1 MB") << bigText();
}

void TestPgDriver::valuesStoredExactly()
{
    QFETCH(QString, text);
    static int id = 0;
    ++id;
    const QByteArray bytes = text.toUtf8() + QByteArray("\0\x01\xff", 3);
    m_conn->Execute(QStringLiteral("INSERT INTO zt_values (id, t, c, b) VALUES (:id, :t, :t, :b)"),
                    {{QStringLiteral("id"), id}, {QStringLiteral("t"), text}, {QStringLiteral("b"), bytes}});
    TSqlRows r = m_conn->Query(QStringLiteral("SELECT t, c, b, length(t) FROM zt_values WHERE id = :id AND t = :t"),
                               {{QStringLiteral("id"), id}, {QStringLiteral("t"), text}});
    QVERIFY(r.next());
    QCOMPARE(r.value(0).toString(), text);
    QCOMPARE(r.value(1).toString(), text);
    QCOMPARE(r.value(2).toByteArray(), bytes);
    QCOMPARE(r.value(3).toLongLong(), qlonglong(text.toUcs4().size()));
    QVERIFY(!r.next());
    // Through a pipeline: prepared the first time, run by its name the second.
    const QByteArray other = bytes + QByteArray("\x80", 1);
    for (int round = 0; round < 2; ++round) {
        const TPipelineRun p = pipeline(m_conn->Database(),
                                        {{QStringLiteral("UPDATE zt_values SET t = ?, c = ?, b = ? WHERE id = ?"),
                                          {text + QString::number(round), text, other, id}},
                                         {QStringLiteral("SELECT t, c, b FROM zt_values WHERE id = ? AND t = ?"),
                                          {id, text + QString::number(round)}}});
        QVERIFY2(p.ok, qPrintable(p.error.text()));
        QCOMPARE(p.answers.value(0).affected, 1);
        const TRow row = p.answers.value(1).rows.value(0);
        QCOMPARE(row.value(0).toString(), text + QString::number(round));
        QCOMPARE(row.value(1).toString(), text);
        QCOMPARE(row.value(2).toByteArray(), other);
    }
}

void TestPgDriver::typesAndTypedNulls()
{
    m_conn->Execute(QStringLiteral("INSERT INTO zt_values (id, t, n, i, d) VALUES (:id, :t, :n, :i, :d)"),
                    {{QStringLiteral("id"), 1000},
                     {QStringLiteral("t"), QStringLiteral("x")},
                     {QStringLiteral("n"), 768.895},
                     {QStringLiteral("i"), -42},
                     {QStringLiteral("d"), QStringLiteral("2024-02-29")}});
    m_conn->Execute(QStringLiteral("INSERT INTO zt_values (id) VALUES (:id)"), {{QStringLiteral("id"), 1001}});
    TSqlRows r = m_conn->Query(QStringLiteral("SELECT id, t, c, n, i, d, b, CAST(id AS bigint), id > 1000, "
                                              "CAST(n AS double precision) FROM zt_values WHERE id IN (:a, :b) ORDER BY 1"),
                               {{QStringLiteral("a"), 1000}, {QStringLiteral("b"), 1001}});
    QVERIFY(r.next());
    QCOMPARE(r.value(0).typeId(), int(QMetaType::Int));
    QCOMPARE(r.value(1), QVariant(QStringLiteral("x")));
    QCOMPARE(r.value(3).typeId(), int(QMetaType::Double));
    QCOMPARE(r.value(3).toDouble(), 768.895);
    QCOMPARE(r.value(4), QVariant(-42));
    QCOMPARE(r.value(5), QVariant(QDate(2024, 2, 29)));
    QCOMPARE(r.value(7), QVariant(qlonglong(1000)));
    QCOMPARE(r.value(8), QVariant(false));
    QCOMPARE(r.value(9).typeId(), int(QMetaType::Double));
    QVERIFY(r.next());
    // NULLs come as null values of their column's type.
    const QList<int> types{QMetaType::QString, QMetaType::QString, QMetaType::Double, QMetaType::Int,
                           QMetaType::QDate, QMetaType::QByteArray};
    for (int i = 1; i <= 6; ++i) {
        QVERIFY2(r.value(i).isNull(), qPrintable(QString::number(i)));
        QCOMPARE(r.value(i).typeId(), types[i - 1]);
    }
    QCOMPARE(r.value(8), QVariant(true));
    QVERIFY(!r.next());
    // The columns as the table's record gives them.
    const QSqlRecord rec = m_conn->Record(QStringLiteral("zt_values"));
    QCOMPARE(rec.count(), 7);
    QCOMPARE(rec.field(QStringLiteral("n")).metaType().id(), int(QMetaType::Double));
    QCOMPARE(rec.field(QStringLiteral("i")).metaType().id(), int(QMetaType::Int));
    QCOMPARE(rec.field(QStringLiteral("d")).metaType().id(), int(QMetaType::QDate));
    QCOMPARE(rec.field(QStringLiteral("b")).metaType().id(), int(QMetaType::QByteArray));
    QCOMPARE(m_conn->PrimaryIndex(QStringLiteral("zt_values")).fieldName(0), QStringLiteral("id"));
    QVERIFY(m_conn->Tables().contains(QStringLiteral("zt_values")));
}

void TestPgDriver::textWithNulRefusedBeforeSending()
{
    const QSqlDatabase db = m_conn->Database();
    const quint64 before = PgDriver::RoundTrips(db);
    const QString withNul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    try {
        m_conn->Execute(QStringLiteral("INSERT INTO zt_values (id, t) VALUES (:id, :t)"),
                        {{QStringLiteral("id"), 2000}, {QStringLiteral("t"), withNul}});
        QFAIL("a text with NUL was sent");
    } catch (const TDbError &e) {
        QVERIFY2(e.Message().contains(QStringLiteral("空字符（NUL）")), qPrintable(e.Message()));
        QCOMPARE(e.Unreached(), TUnreached::None);
    }
    // Nothing went to the server.
    QCOMPARE(PgDriver::RoundTrips(db), before);
    QCOMPARE(m_conn->Scalar(QStringLiteral("SELECT count(*) FROM zt_values WHERE id = :id"), {{QStringLiteral("id"), 2000}})
                 .toInt(),
             0);
}

void TestPgDriver::oneRoundTripPerStatement()
{
    const QSqlDatabase db = m_conn->Database();
    auto trips = [&] { return PgDriver::RoundTrips(db); };
    const int kept = keptOnServer(*m_conn);
    quint64 before = trips();
    m_conn->Execute(QStringLiteral("INSERT INTO zt_values (id, t, c, n, i, d) VALUES (:id, :t, :c, :n, :i, :d)"),
                    {{QStringLiteral("id"), 3000},
                     {QStringLiteral("t"), QStringLiteral("a")},
                     {QStringLiteral("c"), QStringLiteral("B")},
                     {QStringLiteral("n"), 1.5},
                     {QStringLiteral("i"), 7},
                     {QStringLiteral("d"), QStringLiteral("2025-01-01")}});
    QCOMPARE(trips(), before + 1);
    // A kept statement, run again with other values: one each time.
    for (int i = 0; i < 3; ++i) {
        before = trips();
        TSqlRows r = m_conn->RunKeptInOrder(QStringLiteral("SELECT t FROM zt_values WHERE id = ? AND c = ?"),
                                            {3000, QStringLiteral("b")});
        QVERIFY(r.next());
        QCOMPARE(r.value(0).toString(), QStringLiteral("a"));
        QVERIFY(!r.next());
        QCOMPARE(trips(), before + 1);
    }
    before = trips();
    QCOMPARE(m_conn->Scalar(QStringLiteral("SELECT count(*) FROM zt_values")).toInt() > 0, true);
    QCOMPARE(trips(), before + 1);
    // No PREPARE, EXECUTE or DEALLOCATE by statement: the statement run again
    // is kept under a name of the driver's own (prepared with its second
    // run), the statement run once is not.
    QCOMPARE(m_conn->Scalar(QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE from_sql")).toInt(), 0);
    QCOMPARE(keptOnServer(*m_conn), kept + 1);
}

void TestPgDriver::placesOutsideQuotesAndComments()
{
    TSqlRows r = m_conn->Query(QStringLiteral("SELECT ':a', '?', \"t\", $$ ? :a $$, :a /* ? :a */, E'\\':a?', :a -- ? :a\n"
                                              "FROM (SELECT CAST('q' AS TEXT) AS \"t\") x WHERE CAST(:a AS TEXT) IS NOT NULL"),
                               {{QStringLiteral("a"), QStringLiteral("v")}});
    QVERIFY(r.next());
    QCOMPARE(r.value(0).toString(), QStringLiteral(":a"));
    QCOMPARE(r.value(1).toString(), QStringLiteral("?"));
    QCOMPARE(r.value(2).toString(), QStringLiteral("q"));
    QCOMPARE(r.value(3).toString(), QStringLiteral(" ? :a "));
    QCOMPARE(r.value(4).toString(), QStringLiteral("v"));
    QCOMPARE(r.value(5).toString(), QStringLiteral("':a?"));
    QCOMPARE(r.value(6).toString(), QStringLiteral("v"));
    // A value with no place to take its type from needs its cast, as with
    // Qt's driver: the database says so.
    try {
        m_conn->Scalar(QStringLiteral("SELECT 1 WHERE :a IS NULL"), {{QStringLiteral("a"), QStringLiteral("v")}});
        QFAIL("an untyped value was accepted");
    } catch (const TDbError &e) {
        QCOMPARE(e.Code(), QStringLiteral("42P18"));
    }
}

void TestPgDriver::errorCodesKept()
{
    m_conn->Execute(QStringLiteral("INSERT INTO zt_values (id) VALUES (:id)"), {{QStringLiteral("id"), 4000}});
    try {
        m_conn->Execute(QStringLiteral("INSERT INTO zt_values (id) VALUES (:id)"), {{QStringLiteral("id"), 4000}});
        QFAIL("a duplicate key was stored");
    } catch (const TDbError &e) {
        QCOMPARE(e.Code(), QStringLiteral("23505"));
        QCOMPARE(e.Unreached(), TUnreached::None);
    }
    try {
        m_conn->Execute(QStringLiteral("SELEC 1"));
        QFAIL("a wrong statement ran");
    } catch (const TDbError &e) {
        QCOMPARE(e.Code(), QStringLiteral("42601"));
    }
    // The connection goes on after a refusal.
    QCOMPARE(m_conn->Scalar(QStringLiteral("SELECT :v + 1"), {{QStringLiteral("v"), 41}}).toInt(), 42);
}

void TestPgDriver::transactionsThroughTheDriver()
{
    QSqlDatabase db = m_conn->Database();
    QVERIFY(db.transaction());
    QSqlQuery q(db);
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO zt_values (id) VALUES (?)")));
    q.addBindValue(5000);
    QVERIFY(q.exec());
    QCOMPARE(q.numRowsAffected(), 1);
    QVERIFY(db.rollback());
    q.addBindValue(5001);
    QVERIFY(db.transaction());
    QVERIFY(q.exec());
    QVERIFY(db.commit());
    QCOMPARE(m_conn->Scalar(QStringLiteral("SELECT count(*) FROM zt_values WHERE id IN (5000, 5001)")).toInt(), 1);
    // Several statements in one text without values: one request.
    const quint64 before = PgDriver::RoundTrips(db);
    QVERIFY(q.exec(QStringLiteral("SET LOCAL lock_timeout = 1000; SELECT 7")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 7);
    QCOMPARE(PgDriver::RoundTrips(db), before + 1);
    // Prepared, it is refused as one statement at a time.
    QVERIFY(q.prepare(QStringLiteral("SELECT 1; SELECT 2")));
    QVERIFY(!q.exec());
}

void TestPgDriver::freezeInTheMiddleOfAnAnswerIsAnOutage()
{
    // The server's connections: each wait of a statement bounded by its
    // limit and grace, the rows read as the caller asks for them.
    TDbLimits limits;
    limits.statementMs = 2000;
    limits.lockWaitMs = 2000;
    limits.graceMs = 1000;
    limits.liveRows = true;
    TADOConnection conn(newName("frozen"), m_location);
    conn.SetLimits(limits);
    const qint64 backend = conn.Scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    QVERIFY(backend > 0);
    TStopped stopped;
    TSqlRows rows = conn.Query(QStringLiteral("SELECT g, repeat('x', 300) FROM generate_series(1, :n) g"),
                               {{QStringLiteral("n"), 100000}});
    QVERIFY(rows.next());
    QCOMPARE(rows.value(0).toInt(), 1);
    stopped.Stop(backend);
    QElapsedTimer clock;
    clock.start();
    int read = 1;
    try {
        while (rows.next())
            ++read;
        QFAIL("every row came from a stopped server");
    } catch (const TDbError &e) {
        QCOMPARE(e.Unreached(), TUnreached::Database);
        QVERIFY2(Dialect::IsConnectionLost(e.Code(), e.Message()), qPrintable(e.Code() + e.Message()));
    }
    QVERIFY(read < 100000);
    // Within the row's deadline (3 s) and what a loaded machine adds.
    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
}

void TestPgDriver::pipelineTextsPreparedOnce()
{
    TADOConnection conn(newName("kept"), m_location);
    const QSqlDatabase db = conn.Database();
    QCOMPARE(keptOnServer(conn), 0);
    for (int round = 0; round < 3; ++round) {
        const quint64 before = PgDriver::RoundTrips(db);
        const TPipelineRun r = pipeline(db, {{kInsert, {8000 + round, QStringLiteral("v%1").arg(round)}},
                                             {kRead, {8000 + round}},
                                             {kRead, {8000}}});
        QVERIFY2(r.ok, qPrintable(r.error.text()));
        QCOMPARE(PgDriver::RoundTrips(db), before + 1);
        QCOMPARE(r.answers.size(), 3);
        QCOMPARE(r.answers[0].affected, 1);
        QCOMPARE(r.answers[1].rows.value(0).value(0).toString(), QStringLiteral("v%1").arg(round));
        QCOMPARE(r.answers[2].rows.value(0).value(0).toString(), QStringLiteral("v0"));
        // Two texts, each prepared once whatever the rounds.
        QCOMPARE(keptOnServer(conn), 2);
    }
}

void TestPgDriver::pipelineAfterRowsReadOneByOne()
{
    // A single statement's rows come one by one; a pipeline whose first
    // statement answers rows follows it: the rows all come, in order.
    TADOConnection conn(newName("rows"), m_location);
    const QSqlDatabase db = conn.Database();
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(conn.Scalar(QStringLiteral("SELECT count(*) FROM generate_series(1, 3)")).toInt(), 3);
        const TPipelineRun r = pipeline(db, {{QStringLiteral("SELECT g FROM generate_series(1, CAST(? AS INTEGER)) g"), {3}},
                                             {kRead, {-1}}});
        QVERIFY2(r.ok, qPrintable(r.error.text()));
        QCOMPARE(r.answers.size(), 2);
        QCOMPARE(r.answers[0].fields, QStringList{QStringLiteral("g")});
        QCOMPARE(r.answers[0].rows.size(), 3);
        for (int g = 1; g <= 3; ++g)
            QCOMPARE(r.answers[0].rows[g - 1].value(0).toInt(), g);
        QCOMPARE(r.answers[0].affected, 3);
        QVERIFY(r.answers[1].rows.isEmpty());
    }
}

void TestPgDriver::pipelineFailingInItsMiddle_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("inTransaction");
    const QString unknownColumn = QStringLiteral("SELECT nosuch FROM zt_values WHERE id = ? AND t = ?");
    QTest::newRow("a run refused") << kInsert << QStringLiteral("23505") << false;
    QTest::newRow("a text refused") << unknownColumn << QStringLiteral("42703") << false;
    QTest::newRow("a run refused in a transaction") << kInsert << QStringLiteral("23505") << true;
    QTest::newRow("a text refused in a transaction") << unknownColumn << QStringLiteral("42703") << true;
}

void TestPgDriver::pipelineFailingInItsMiddle()
{
    QFETCH(QString, failing);
    QFETCH(QString, code);
    QFETCH(bool, inTransaction);
    static int id = 9000;
    ++id;
    TADOConnection conn(newName("failing"), m_location);
    QSqlDatabase db = conn.Database();
    if (inTransaction)
        QVERIFY(db.transaction());
    // The server runs nothing after the failure: the texts after it are not
    // prepared, whatever was sent.
    const TPipelineRun failed = pipeline(db, {{kInsert, {id, QStringLiteral("a")}},
                                              {failing, {id, QStringLiteral("b")}},
                                              {kRead, {id}},
                                              {kChange, {QStringLiteral("c"), id}}});
    QVERIFY(!failed.ok);
    QCOMPARE(failed.failedAt, 1);
    QCOMPARE(failed.error.nativeErrorCode(), code);
    QCOMPARE(failed.answers.size(), 1);
    if (inTransaction)
        QVERIFY(db.rollback());
    const TPipelineRun again = pipeline(db, {{kInsert, {id, QStringLiteral("a")}},
                                             {kRead, {id}},
                                             {kChange, {QStringLiteral("c"), id}},
                                             {kRead, {id}}});
    QVERIFY2(again.ok, qPrintable(again.error.text()));
    QCOMPARE(again.answers.size(), 4);
    QCOMPARE(again.answers[1].rows.value(0).value(0).toString(), QStringLiteral("a"));
    QCOMPARE(again.answers[2].affected, 1);
    QCOMPARE(again.answers[3].rows.value(0).value(0).toString(), QStringLiteral("c"));
    QCOMPARE(keptOnServer(conn), 3);
}

void TestPgDriver::pipelineOnAConnectionMadeAnew_data()
{
    // What happened to the connection's names: 0 the connection was opened
    // anew; 1 the server ended it, and it was opened anew; 2 a statement of
    // its own dropped them (the pipeline after it fails once, saying so).
    QTest::addColumn<int>("what");
    QTest::newRow("opened anew") << 0;
    QTest::newRow("ended by the server, opened anew") << 1;
    QTest::newRow("names dropped by a statement") << 2;
}

void TestPgDriver::pipelineOnAConnectionMadeAnew()
{
    QFETCH(int, what);
    TADOConnection conn(newName("anew"), m_location);
    QSqlDatabase db = conn.Database();
    const QList<std::pair<QString, QVariantList>> statements{
        {QStringLiteral("SELECT CAST(? AS TEXT) || 'x'"), {QStringLiteral("a")}}, {kRead, {-1}}};
    QVERIFY(pipeline(db, statements).ok);
    QCOMPARE(keptOnServer(conn), 2);
    if (what == 1) {
        const qint64 backend = conn.Scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        QVERIFY(m_conn->Scalar(QStringLiteral("SELECT pg_terminate_backend(:p, 30000)"), {{QStringLiteral("p"), backend}})
                    .toBool());
        const TPipelineRun lost = pipeline(db, statements);
        QVERIFY(!lost.ok);
        QVERIFY2(Dialect::IsConnectionLost(lost.error.nativeErrorCode(), lost.error.databaseText()),
                 qPrintable(lost.error.nativeErrorCode() + lost.error.databaseText()));
    }
    if (what == 2) {
        conn.Execute(QStringLiteral("DEALLOCATE ALL"));
        const TPipelineRun unknown = pipeline(db, statements);
        QVERIFY(!unknown.ok);
        QCOMPARE(unknown.error.nativeErrorCode(), QStringLiteral("26000"));
    } else {
        db.close();
        QVERIFY(db.open());
    }
    QCOMPARE(keptOnServer(conn), 0);
    for (int round = 0; round < 2; ++round) {
        const TPipelineRun r = pipeline(db, statements);
        QVERIFY2(r.ok, qPrintable(r.error.text()));
        QCOMPARE(r.answers.value(0).rows.value(0).value(0).toString(), QStringLiteral("ax"));
        QVERIFY(r.answers.value(1).rows.isEmpty());
        QCOMPARE(keptOnServer(conn), 2);
    }
}

void TestPgDriver::pipelineTextsBeyondTheBound()
{
    TADOConnection conn(newName("bound"), m_location);
    QSqlDatabase db = conn.Database();
    // Texts k = from..to-1, each answering 2k, in pipelines of `each`; an
    // empty text when every answer came right.
    auto run = [&](int from, int to, int each) -> QString {
        for (int k = from; k < to; k += each) {
            QList<std::pair<QString, QVariantList>> statements;
            for (int j = k; j < qMin(to, k + each); ++j)
                statements.append({QStringLiteral("SELECT CAST(? AS INTEGER) + %1").arg(j), {j}});
            const TPipelineRun r = pipeline(db, statements);
            if (!r.ok)
                return QStringLiteral("text %1: %2").arg(k + r.failedAt).arg(r.error.text());
            for (int j = k; j < qMin(to, k + each); ++j)
                if (r.answers.value(j - k).rows.value(0).value(0).toInt() != 2 * j)
                    return QStringLiteral("text %1 answered %2").arg(j).arg(r.answers.value(j - k).rows.value(0).value(0).toString());
        }
        return {};
    };
    const int most = PgDriver::KeptMost;
    const int texts = most + 60;
    // Outside a transaction the least lately used make room.
    QString fault = run(0, texts, 20);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(keptOnServer(conn) <= most);
    QVERIFY(keptOnServer(conn) > most - 20);
    // The first texts again: their names were dropped, they are prepared anew.
    fault = run(0, 40, 20);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(keptOnServer(conn) <= most);
    // Inside a transaction nothing is dropped: the texts without room go unnamed.
    QVERIFY(db.transaction());
    fault = run(texts, 2 * texts, 20);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(keptOnServer(conn) <= most);
    QVERIFY(db.commit());
    // One pipeline of more texts than the bound.
    fault = run(2 * texts, 3 * texts, texts);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(keptOnServer(conn) <= most);
    fault = run(0, texts, 20);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(keptOnServer(conn) <= most);
}

void TestPgDriver::pipelineAfterItsTableChanged()
{
    // A kept statement reading every column of a table that gained one since
    // (a restore of another version, another program's upgrade): the server
    // refuses it once; the texts are then prepared anew and read the new shape.
    m_conn->Execute(QStringLiteral("CREATE TABLE zt_shape (id INTEGER PRIMARY KEY, t TEXT)"));
    m_conn->Execute(QStringLiteral("INSERT INTO zt_shape (id, t) VALUES (1, 'a')"));
    TADOConnection conn(newName("shape"), m_location);
    QSqlDatabase db = conn.Database();
    const QList<std::pair<QString, QVariantList>> statements{
        {QStringLiteral("SELECT * FROM zt_shape WHERE id = ?"), {1}}, {kRead, {-1}}};
    QVERIFY(pipeline(db, statements).ok);
    QCOMPARE(keptOnServer(conn), 2);
    m_conn->Execute(QStringLiteral("ALTER TABLE zt_shape ADD COLUMN extra INTEGER DEFAULT 7"));
    const TPipelineRun stale = pipeline(db, statements);
    QVERIFY(!stale.ok);
    QCOMPARE(stale.error.nativeErrorCode(), QStringLiteral("0A000"));
    for (int round = 0; round < 2; ++round) {
        const TPipelineRun r = pipeline(db, statements);
        QVERIFY2(r.ok, qPrintable(r.error.text()));
        QCOMPARE(r.answers.value(0).fields, (QStringList{QStringLiteral("id"), QStringLiteral("t"), QStringLiteral("extra")}));
        QCOMPARE(r.answers.value(0).rows.value(0).value(2).toInt(), 7);
        // The stale names went from the server too.
        QCOMPARE(keptOnServer(conn), 2);
    }
}

void TestPgDriver::singleStatementPreparedTheSecondTime_data()
{
    QTest::addColumn<bool>("forwardOnly");
    QTest::addColumn<bool>("inTransaction");
    QTest::newRow("rows one by one") << true << false;
    QTest::newRow("rows all at once") << false << false;
    QTest::newRow("rows one by one, in a transaction") << true << true;
    QTest::newRow("rows all at once, in a transaction") << false << true;
}

void TestPgDriver::singleStatementPreparedTheSecondTime()
{
    QFETCH(bool, forwardOnly);
    QFETCH(bool, inTransaction);
    TADOConnection conn(newName("single"), m_location);
    QSqlDatabase db = conn.Database();
    const QString text = QStringLiteral("SELECT g, CAST(? AS TEXT) FROM generate_series(1, CAST(? AS INTEGER)) g");
    const QString sent = QStringLiteral("SELECT g, CAST($1 AS TEXT) FROM generate_series(1, CAST($2 AS INTEGER)) g");
    if (inTransaction)
        QVERIFY(db.transaction());
    for (int round = 0; round < 4; ++round) {
        // A statement without values that reads rows one by one goes between
        // the rounds: the runs do not take its way of answering.
        QCOMPARE(keptOnServer(db), round < 2 ? 0 : 1);
        const quint64 before = PgDriver::RoundTrips(db);
        const TSingleRun r = single(db, text, {QStringLiteral("x"), 5 + round}, forwardOnly);
        QCOMPARE(PgDriver::RoundTrips(db), before + 1);
        QVERIFY2(r.ok, qPrintable(r.error.text()));
        QCOMPARE(r.size, forwardOnly ? -1 : 5 + round);
        QCOMPARE(r.firsts.size(), 5 + round);
        for (int g = 1; g <= 5 + round; ++g)
            QCOMPARE(r.firsts[g - 1].toInt(), g);
        // Prepared with its second run, run by its name since.
        QCOMPARE(keptRuns(db, sent), round == 0 ? -1 : round);
    }
    // Random access into the rows of a kept statement.
    QSqlQuery q(db);
    q.setForwardOnly(false);
    QVERIFY(q.prepare(text));
    q.addBindValue(QStringLiteral("y"));
    q.addBindValue(7);
    QVERIFY(q.exec());
    QCOMPARE(q.size(), 7);
    QVERIFY(q.last());
    QCOMPARE(q.value(0).toInt(), 7);
    QVERIFY(q.first());
    QCOMPARE(q.value(1).toString(), QStringLiteral("y"));
    if (inTransaction)
        QVERIFY(db.commit());
    QCOMPARE(keptOnServer(db), 1);
    QCOMPARE(keptRuns(db, sent), 4);
    QCOMPARE(m_conn->Scalar(QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE from_sql")).toInt(), 0);
}

void TestPgDriver::singleTextsSentOnceNotKept()
{
    TADOConnection conn(newName("once"), m_location);
    QSqlDatabase db = conn.Database();
    for (int k = 0; k < 2 * PgDriver::KeptMost; ++k) {
        const TSingleRun r = single(db, QStringLiteral("SELECT CAST(? AS INTEGER) + %1").arg(k), {k});
        QVERIFY2(r.ok, qPrintable(r.error.text()));
        QCOMPARE(r.firsts.value(0).toInt(), 2 * k);
    }
    QCOMPARE(keptOnServer(db), 0);
    // Nor a statement without values, run twice: it goes as it is.
    for (int round = 0; round < 2; ++round)
        QCOMPARE(conn.Scalar(QStringLiteral("SELECT 42")).toInt(), 42);
    QCOMPARE(keptOnServer(db), 0);
}

void TestPgDriver::singleTextsBeyondTheBound()
{
    TADOConnection conn(newName("singlebound"), m_location);
    QSqlDatabase db = conn.Database();
    const int most = PgDriver::KeptMost;
    const int texts = most + 60;
    // Texts k = from..to-1, each run twice, answering 2k; an empty text when
    // every answer came right and each run took one round trip.
    auto run = [&](int from, int to) -> QString {
        for (int k = from; k < to; ++k)
            for (int round = 0; round < 2; ++round) {
                const quint64 before = PgDriver::RoundTrips(db);
                const TSingleRun r = single(db, QStringLiteral("SELECT CAST(? AS INTEGER) + %1").arg(k), {k});
                if (!r.ok)
                    return QStringLiteral("text %1: %2").arg(k).arg(r.error.text());
                if (r.firsts.value(0).toInt() != 2 * k)
                    return QStringLiteral("text %1 answered %2").arg(k).arg(r.firsts.value(0).toString());
                if (PgDriver::RoundTrips(db) != before + 1)
                    return QStringLiteral("text %1 took %2 round trips").arg(k).arg(PgDriver::RoundTrips(db) - before);
            }
        return {};
    };
    // Outside a transaction the least lately used make room.
    QString fault = run(0, texts);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(keptOnServer(db) <= most);
    QVERIFY(keptOnServer(db) >= most - 1);
    QCOMPARE(keptRuns(db, QStringLiteral("SELECT CAST($1 AS INTEGER) + %1").arg(texts - 1)), 1);
    QCOMPARE(keptRuns(db, QStringLiteral("SELECT CAST($1 AS INTEGER) + 0")), -1);
    // Inside a transaction nothing is dropped: the texts without room go unnamed.
    QVERIFY(db.transaction());
    fault = run(texts, texts + 40);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(keptOnServer(db) <= most);
    QVERIFY(db.commit());
    // And after it, room is made again.
    fault = run(2 * texts, 2 * texts + 20);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(keptOnServer(db) <= most);
    QCOMPARE(keptRuns(db, QStringLiteral("SELECT CAST($1 AS INTEGER) + %1").arg(2 * texts + 19)), 1);
}

void TestPgDriver::singleStatementFailingItsPreparation_data()
{
    QTest::addColumn<bool>("inTransaction");
    QTest::newRow("outside a transaction") << false;
    QTest::newRow("in a transaction") << true;
}

void TestPgDriver::singleStatementFailingItsPreparation()
{
    QFETCH(bool, inTransaction);
    TADOConnection conn(newName("badtext"), m_location);
    QSqlDatabase db = conn.Database();
    const QString wrong = QStringLiteral("SELECT nosuch FROM zt_values WHERE id = ?");
    for (int round = 0; round < 3; ++round) {
        if (inTransaction)
            QVERIFY(db.transaction());
        const quint64 before = PgDriver::RoundTrips(db);
        const TSingleRun r = single(db, wrong, {1});
        QVERIFY(!r.ok);
        QCOMPARE(r.error.nativeErrorCode(), QStringLiteral("42703"));
        QCOMPARE(PgDriver::RoundTrips(db), before + 1);
        if (inTransaction) {
            // The transaction is spoiled, as by any failed statement.
            QCOMPARE(single(db, kRead, {1}).error.nativeErrorCode(), QStringLiteral("25P02"));
            QVERIFY(db.rollback());
        }
        QCOMPARE(keptOnServer(db), 0);
    }
    // A statement prepared, whose run is refused: its name stays.
    static int id = 11000;
    id += 10;
    for (int round = 0; round < 3; ++round) {
        if (inTransaction)
            QVERIFY(db.transaction());
        const TSingleRun r = single(db, kInsert, {id, QStringLiteral("a")});
        QCOMPARE(r.ok, round == 0);
        if (round > 0)
            QCOMPARE(r.error.nativeErrorCode(), QStringLiteral("23505"));
        if (inTransaction)
            QVERIFY(round == 0 ? db.commit() : db.rollback());
        QCOMPARE(keptOnServer(db), round == 0 ? 0 : 1);
    }
    const TSingleRun after = single(db, kRead, {id});
    QVERIFY2(after.ok, qPrintable(after.error.text()));
    QCOMPARE(after.firsts, QVariantList{QStringLiteral("a")});
}

void TestPgDriver::singleStatementAfterItsTableChanged_data()
{
    QTest::addColumn<bool>("inTransaction");
    QTest::newRow("outside a transaction") << false;
    QTest::newRow("in a transaction") << true;
}

void TestPgDriver::singleStatementAfterItsTableChanged()
{
    // A kept statement reading every column of a table that gained one since:
    // outside a transaction it goes once more unnamed and reads the new shape;
    // in one the server's refusal spoils the transaction, as before. Its text
    // is prepared anew after.
    QFETCH(bool, inTransaction);
    const QString table = inTransaction ? QStringLiteral("zt_shape_t") : QStringLiteral("zt_shape_s");
    m_conn->Execute(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, t TEXT)").arg(table));
    m_conn->Execute(QStringLiteral("INSERT INTO %1 (id, t) VALUES (1, 'a')").arg(table));
    TADOConnection conn(newName("singleshape"), m_location);
    QSqlDatabase db = conn.Database();
    const QString text = QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table);
    auto columns = [&](bool *ok) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        *ok = q.prepare(text);
        q.addBindValue(1);
        *ok = *ok && q.exec() && q.next();
        return *ok ? q.record().count() : -1;
    };
    bool ok = false;
    for (int round = 0; round < 2; ++round)
        QCOMPARE(columns(&ok), 2);
    QCOMPARE(keptOnServer(db), 1);
    m_conn->Execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN extra INTEGER DEFAULT 7").arg(table));
    if (inTransaction) {
        QVERIFY(db.transaction());
        QCOMPARE(columns(&ok), -1);
        QVERIFY(db.rollback());
    }
    const quint64 before = PgDriver::RoundTrips(db);
    QCOMPARE(columns(&ok), 3);
    QVERIFY(ok);
    // Outside a transaction: refused by name, then run unnamed.
    QCOMPARE(PgDriver::RoundTrips(db), before + (inTransaction ? 1 : 2));
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(columns(&ok), 3);
        QCOMPARE(keptOnServer(db), 1);
    }
    // In a transaction its first run after was prepared with it; outside one
    // it went unnamed.
    QCOMPARE(keptRuns(db, QStringLiteral("SELECT * FROM %1 WHERE id = $1").arg(table)), inTransaction ? 3 : 2);
}

void TestPgDriver::singleStatementsOnAConnectionMadeAnew_data()
{
    // As pipelineOnAConnectionMadeAnew.
    QTest::addColumn<int>("what");
    QTest::newRow("opened anew") << 0;
    QTest::newRow("ended by the server, opened anew") << 1;
    QTest::newRow("names dropped by a statement") << 2;
}

void TestPgDriver::singleStatementsOnAConnectionMadeAnew()
{
    QFETCH(int, what);
    TADOConnection conn(newName("singleanew"), m_location);
    QSqlDatabase db = conn.Database();
    const QString text = QStringLiteral("SELECT CAST(? AS TEXT) || 'x'");
    for (int round = 0; round < 2; ++round)
        QCOMPARE(single(db, text, {QStringLiteral("a")}).firsts.value(0).toString(), QStringLiteral("ax"));
    QCOMPARE(keptOnServer(db), 1);
    if (what == 1) {
        const qint64 backend = conn.Scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        QVERIFY(m_conn->Scalar(QStringLiteral("SELECT pg_terminate_backend(:p, 30000)"), {{QStringLiteral("p"), backend}})
                    .toBool());
        const TSingleRun lost = single(db, text, {QStringLiteral("a")});
        QVERIFY(!lost.ok);
        QVERIFY2(Dialect::IsConnectionLost(lost.error.nativeErrorCode(), lost.error.databaseText()),
                 qPrintable(lost.error.nativeErrorCode() + lost.error.databaseText()));
    }
    if (what == 2) {
        // Outside a transaction the statement goes again unnamed: no failure.
        conn.Execute(QStringLiteral("DEALLOCATE ALL"));
        QCOMPARE(keptOnServer(db), 0);
        const TSingleRun r = single(db, text, {QStringLiteral("b")});
        QVERIFY2(r.ok, qPrintable(r.error.text()));
        QCOMPARE(r.firsts.value(0).toString(), QStringLiteral("bx"));
    } else {
        db.close();
        QVERIFY(db.open());
    }
    QCOMPARE(keptOnServer(db), 0);
    for (int round = 0; round < 2; ++round) {
        const TSingleRun r = single(db, text, {QStringLiteral("c")});
        QVERIFY2(r.ok, qPrintable(r.error.text()));
        QCOMPARE(r.firsts.value(0).toString(), QStringLiteral("cx"));
        QCOMPARE(keptOnServer(db), 1);
    }
}

void TestPgDriver::rowsOneByOneOfAStatementPreparedWithThem()
{
    // The run that prepares a statement reads its rows one by one: left half
    // read, the next statement (single, pipeline, without values) goes after
    // them and finds the connection as it should.
    TADOConnection conn(newName("halfread"), m_location);
    QSqlDatabase db = conn.Database();
    const QString text = QStringLiteral("SELECT g FROM generate_series(1, CAST(? AS INTEGER)) g");
    for (int next = 0; next < 3; ++next) {
        const QString own = text + QStringLiteral(" WHERE g > %1").arg(-next - 1);
        QCOMPARE(single(db, own, {3}).firsts.size(), 3);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        QVERIFY(q.prepare(own));
        q.addBindValue(1000);
        QVERIFY(q.exec());
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QVERIFY(q.next());
        if (next == 0) {
            QCOMPARE(single(db, kRead, {-1}).ok, true);
        } else if (next == 1) {
            const TPipelineRun p = pipeline(db, {{text, {2}}, {kRead, {-1}}});
            QVERIFY2(p.ok, qPrintable(p.error.text()));
            QCOMPARE(p.answers.value(0).rows.size(), 2);
        } else {
            QCOMPARE(conn.Scalar(QStringLiteral("SELECT 5")).toInt(), 5);
        }
        QVERIFY(!q.next());
        QVERIFY(!q.lastError().isValid());
        // Read to their end.
        QVERIFY(q.exec());
        int rows = 0;
        while (q.next())
            ++rows;
        QCOMPARE(rows, 1000);
        QVERIFY(!q.lastError().isValid());
        QCOMPARE(single(db, own, {4}).firsts.size(), 4);
    }
    // A failure in the middle of the rows ends them, and the connection goes on.
    const QString failing = QStringLiteral("SELECT 10 / (CAST(? AS INTEGER) - g) FROM generate_series(1, 10) g");
    for (int round = 0; round < 2; ++round) {
        const TSingleRun r = single(db, failing, {5});
        QVERIFY(!r.ok);
        QCOMPARE(r.error.nativeErrorCode(), QStringLiteral("22012"));
        QCOMPARE(r.firsts.size(), 4);
        QCOMPARE(single(db, text, {2}).firsts.size(), 2);
    }
    QVERIFY(keptRuns(db, QStringLiteral("SELECT 10 / (CAST($1 AS INTEGER) - g) FROM generate_series(1, 10) g")) == 1);
}

void TestPgDriver::freezeInTheMiddleOfAPreparedStatementsAnswer()
{
    // As freezeInTheMiddleOfAnAnswerIsAnOutage, the statement prepared with
    // its run (the second) and run by its name (the third).
    for (int round = 0; round < 2; ++round) {
        TDbLimits limits;
        limits.statementMs = 2000;
        limits.lockWaitMs = 2000;
        limits.graceMs = 1000;
        limits.liveRows = true;
        TADOConnection conn(newName("frozenkept"), m_location);
        conn.SetLimits(limits);
        const QString text = QStringLiteral("SELECT g, repeat('x', 300) FROM generate_series(1, :n) g");
        for (int before = 0; before < round + 1; ++before)
            QCOMPARE(conn.Scalar(text, {{QStringLiteral("n"), 3}}).toInt(), 1);
        const qint64 backend = conn.Scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        QVERIFY(backend > 0);
        TStopped stopped;
        TSqlRows rows = conn.Query(text, {{QStringLiteral("n"), 100000}});
        QVERIFY(rows.next());
        QCOMPARE(rows.value(0).toInt(), 1);
        stopped.Stop(backend);
        QElapsedTimer clock;
        clock.start();
        int read = 1;
        try {
            while (rows.next())
                ++read;
            QFAIL("every row came from a stopped server");
        } catch (const TDbError &e) {
            QCOMPARE(e.Unreached(), TUnreached::Database);
            QVERIFY2(Dialect::IsConnectionLost(e.Code(), e.Message()), qPrintable(e.Code() + e.Message()));
        }
        QVERIFY(read < 100000);
        QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
    }
}

// The watch sleeps until its nearest deadline: a shorter one armed while it
// sleeps towards a long one (a statement of 20 s limits after a minute-long
// wait) still ends its wait on time, and one resumed after a pause too.
void TestPgDriver::shortDeadlineAfterALongOneKeptOnTime()
{
    PgWatch::TArm longWait(60000);
    QTest::qWait(50);   // the watch asleep towards the minute
    QElapsedTimer t;
    t.start();
    {
        PgWatch::TArm shortWait(150);
        QTRY_VERIFY_WITH_TIMEOUT(shortWait.Fired(), 5000);
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    }
    PgWatch::TArm paused(60000);
    paused.Pause();
    QTest::qWait(50);
    t.restart();
    PgWatch::TArm shortWait(200);
    shortWait.Pause();
    QTest::qWait(100);
    shortWait.Resume();   // due 200 ms after its arming plus the 100 ms paused
    QTRY_VERIFY_WITH_TIMEOUT(shortWait.Fired(), 5000);
    QVERIFY2(t.elapsed() >= 290 && t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(!longWait.Fired());
    QVERIFY(!paused.Fired());
}

void TestPgDriver::numbersReadAlikeUnderEveryLocale_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<double>("value");
    QTest::newRow("12.5") << QStringLiteral("CAST('12.5' AS numeric)") << 12.5;
    QTest::newRow("12.50 of two decimals") << QStringLiteral("CAST('12.50' AS numeric(12, 2))") << 12.5;
    QTest::newRow("1e-9") << QStringLiteral("CAST('1e-9' AS double precision)") << 1e-9;
    QTest::newRow("1e-9 as numeric") << QStringLiteral("CAST('1e-9' AS numeric)") << 1e-9;
    QTest::newRow("123456789012.345") << QStringLiteral("CAST('123456789012.345' AS numeric)") << 123456789012.345;
    QTest::newRow("a negative") << QStringLiteral("CAST('-7.25' AS numeric)") << -7.25;
    QTest::newRow("a negative real") << QStringLiteral("CAST('-0.5' AS real)") << -0.5;
}

// Under a locale whose decimal mark is a comma, a number read from the
// database is the number stored (the C library would read "12.50" as 12):
// through the connection, a query of its own read row by row, a pipeline,
// and a value stored and read back.
void TestPgDriver::numbersReadAlikeUnderEveryLocale()
{
    QFETCH(QString, expression);
    QFETCH(double, value);
    TGermanNumbers german;
    if (!german.On())
        QSKIP("localedef could not make de_DE.UTF-8 here");
    const QString sql = QStringLiteral("SELECT ") + expression;
    const QVariant scalar = m_conn->Scalar(sql);
    QVERIFY2(sameNumber(scalar, value), qPrintable(scalar.toString()));
    QSqlQuery q(m_conn->Database());
    q.setForwardOnly(true);
    QVERIFY(q.exec(sql) && q.next());
    QVERIFY2(sameNumber(q.value(0), value), qPrintable(q.value(0).toString()));
    q.finish();
    const TPipelineRun p = pipeline(m_conn->Database(), {{sql + QStringLiteral(" WHERE ? = 1"), {1}}});
    QVERIFY2(p.ok, qPrintable(p.error.text()));
    QVERIFY(sameNumber(p.answers.value(0).rows.value(0).value(0), value));
    static int id = 47000;
    ++id;
    m_conn->Execute(QStringLiteral("INSERT INTO zt_values (id, n) VALUES (:id, :n)"),
                    {{QStringLiteral("id"), id}, {QStringLiteral("n"), value}});
    const QVariant stored = m_conn->Scalar(QStringLiteral("SELECT n FROM zt_values WHERE id = :id"), {{QStringLiteral("id"), id}});
    QVERIFY2(sameNumber(stored, value), qPrintable(stored.toString()));
}

// A statement text holding NUL, with values or without, alone or in a
// pipeline: refused in words, nothing sent (libpq would cut the text at the
// NUL and run what stands before it), the connection kept.
void TestPgDriver::statementTextWithNulRefused()
{
    const QSqlDatabase db = m_conn->Database();
    const QString nul(QChar(u'\0'));
    m_conn->Execute(QStringLiteral("INSERT INTO zt_values (id, t) VALUES (41100, 'stays')"));
    const QString cut = QStringLiteral("INSERT INTO zt_values (id, t) VALUES (41000, 'a')") + nul
        + QStringLiteral("; DELETE FROM zt_values");
    const QString withValue = QStringLiteral("INSERT INTO zt_values (id, t) VALUES (?, 'a')") + nul
        + QStringLiteral("; DELETE FROM zt_values");
    auto inWords = [](const QSqlError &e) { return e.databaseText().contains(QStringLiteral("空字符（NUL）")); };
    const quint64 before = PgDriver::RoundTrips(db);
    QSqlQuery q(db);
    QVERIFY(!q.exec(cut));
    QVERIFY2(inWords(q.lastError()), qPrintable(q.lastError().text()));
    QVERIFY(q.prepare(withValue));
    q.addBindValue(4001);
    QVERIFY(!q.exec());
    QVERIFY2(inWords(q.lastError()), qPrintable(q.lastError().text()));
    const TPipelineRun p = pipeline(db, {{kRead, {41100}}, {withValue, {41002}}});
    QVERIFY(!p.ok);
    QCOMPARE(p.failedAt, -1);
    QVERIFY2(inWords(p.error), qPrintable(p.error.text()));
    try {
        m_conn->Execute(cut);
        QFAIL("a statement cut at its NUL ran");
    } catch (const TDbError &e) {
        QVERIFY2(e.Message().contains(QStringLiteral("空字符（NUL）")), qPrintable(e.Message()));
        QCOMPARE(e.Unreached(), TUnreached::None);
    }
    QCOMPARE(PgDriver::RoundTrips(db), before);
    QCOMPARE(m_conn->Scalar(QStringLiteral("SELECT count(*) FROM zt_values WHERE id BETWEEN 41000 AND 41002")).toInt(), 0);
    QCOMPARE(m_conn->Scalar(QStringLiteral("SELECT t FROM zt_values WHERE id = 41100")).toString(), QStringLiteral("stays"));
}

// The most values libpq sends with one statement (65,535) go; one more is
// refused in words before anything is sent, alone or in a pipeline, and the
// connection goes on as it was.
void TestPgDriver::valuesPastTheLimitRefused()
{
    const QSqlDatabase db = m_conn->Database();
    auto statement = [](int n) {
        return QStringLiteral("SELECT count(*) FROM (VALUES ") + QStringList(n, QStringLiteral("(?)")).join(u',')
            + QStringLiteral(") v(x)");
    };
    auto values = [](int n) {
        QVariantList v;
        v.reserve(n);
        for (int i = 0; i < n; ++i)
            v << i;
        return v;
    };
    const int most = 65535;
    const TSingleRun one = single(db, statement(most), values(most));
    QVERIFY2(one.ok, qPrintable(one.error.text()));
    QCOMPARE(one.firsts.value(0).toInt(), most);
    TPipelineRun p = pipeline(db, {{statement(most), values(most)}});
    QVERIFY2(p.ok, qPrintable(p.error.text()));
    QCOMPARE(p.answers.value(0).rows.value(0).value(0).toInt(), most);
    const quint64 before = PgDriver::RoundTrips(db);
    const TSingleRun over = single(db, statement(most + 1), values(most + 1));
    QVERIFY(!over.ok);
    QVERIFY2(over.error.databaseText().contains(QStringLiteral("65535")), qPrintable(over.error.text()));
    QCOMPARE(over.error.type(), QSqlError::StatementError);
    p = pipeline(db, {{kRead, {1}}, {statement(most + 1), values(most + 1)}});
    QVERIFY(!p.ok);
    QCOMPARE(p.failedAt, -1);
    QVERIFY2(p.error.databaseText().contains(QStringLiteral("65535")), qPrintable(p.error.text()));
    QCOMPARE(PgDriver::RoundTrips(db), before);
    QCOMPARE(single(db, QStringLiteral("SELECT CAST(? AS integer) + 1"), {41}).firsts.value(0).toInt(), 42);
}

// A send libpq does not take in the middle of a pipeline gives the
// connection up: the pipeline fails as one whose connection broke, at the
// statement not sent; the next statement on the driver answers at once the
// same, with nothing sent. Through the program's connection, in one action:
// a save refused so is said as the database unreachable (not as a result
// unknown: its commit never went), the action's next statement answers at
// once as unreachable, the next action connects anew and reads its own
// answers, and nothing of the save is kept.
void TestPgDriver::sendRefusedInThePipelinesMiddle()
{
    static PgLib::TFunctions refusing;
    g_libpq = PgLib::Get();
    refusing = *g_libpq;
    refusing.sendQueryParams = refusingParams;
    refusing.sendQueryPrepared = refusingPrepared;
    refusing.sendPrepare = refusingPrepare;
    PgLib::SetForTests(&refusing);
    TADOConnection conn(newName("refused"), m_location);
    conn.Open();   // (its driver made with the library that refuses)
    PgLib::SetForTests(nullptr);
    QSqlDatabase db = conn.Database();
    // The insert's preparation and run go; the second insert's run is refused.
    g_sendsLeft = 2;
    const TPipelineRun p = pipeline(db, {{kInsert, {42000, QStringLiteral("a")}},
                                         {kInsert, {42001, QStringLiteral("b")}},
                                         {kRead, {42000}}});
    QCOMPARE(g_sendsLeft.load(), -1);
    QVERIFY(!p.ok);
    QCOMPARE(p.failedAt, 1);
    QCOMPARE(p.error.nativeErrorCode(), QStringLiteral("08006"));
    const quint64 trips = PgDriver::RoundTrips(db);
    QElapsedTimer clock;
    clock.start();
    const TSingleRun next = single(db, kRead, {42000});
    QVERIFY(!next.ok);
    QCOMPARE(next.error.nativeErrorCode(), QStringLiteral("08006"));
    QCOMPARE(PgDriver::RoundTrips(db), trips);
    conn.Close();

    TDbLimits limits;
    limits.statementMs = 30000;
    limits.lockWaitMs = 30000;
    limits.graceMs = 5000;
    conn.SetLimits(limits);
    conn.Open();
    {
        TADOConnection::TActionScope action(conn);
        // The start, the lock and the first insert prepared and run: the second insert's run is refused.
        g_sendsLeft = 6;
        clock.restart();
        try {
            conn.RunBatch({{kInsert, {}, {43000, QStringLiteral("a")}}, {kInsert, {}, {43001, QStringLiteral("b")}},
                           {kInsert, {}, {43002, QStringLiteral("c")}}});
            QFAIL("a save whose write was not sent was kept");
        } catch (const TDbError &e) {
            QCOMPARE(e.Unreached(), TUnreached::Database);
            QVERIFY2(!e.ResultUnknown(), qPrintable(e.Message()));
        }
        QCOMPARE(g_sendsLeft.load(), -1);
        try {
            conn.Scalar(QStringLiteral("SELECT 1"));
            QFAIL("the action's next statement waited for the database again");
        } catch (const TDbError &e) {
            QCOMPARE(e.Unreached(), TUnreached::Database);
        }
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }
    QCOMPARE(conn.Scalar(QStringLiteral("SELECT 42")).toInt(), 42);
    QCOMPARE(conn.Scalar(QStringLiteral("SELECT :v"), {{QStringLiteral("v"), QStringLiteral("own")}}).toString(),
             QStringLiteral("own"));
    QCOMPARE(m_conn->Scalar(QStringLiteral("SELECT count(*) FROM zt_values WHERE id BETWEEN 42000 AND 43002")).toInt(), 0);
}

void TestPgDriver::sendingBoundByItsDeadline_data()
{
    QTest::addColumn<bool>("piped");
    QTest::newRow("one statement") << false;
    QTest::newRow("a pipeline") << true;
}

// A server that stops reading while a large request goes (a proxy that
// stops reading what the client sends): the send waits no longer than the
// deadline of the statement's answer, on the driver with its own waits
// alone (nothing else would end a send that blocks), and the program's
// action answers within its bound as the database unreachable; the next
// one works once the server reads again.
void TestPgDriver::sendingBoundByItsDeadline()
{
    QFETCH(bool, piped);
    TWireProxy proxy(m_location);
    const QString sql = QStringLiteral("INSERT INTO zt_values (id, b) VALUES (?, ?)");
    const QByteArray big(48 << 20, 'z');
    TADOConnection conn(newName("stalled"), proxy.Through(m_location));
    QSqlDatabase db = conn.Database();
    PgDriver::SetWaits(db, 1500, 1500);
    QVERIFY(single(db, QStringLiteral("SELECT 1"), {}).ok);
    proxy.StopReading(true);
    QElapsedTimer clock;
    clock.start();
    QSqlError e;
    if (piped) {
        const TPipelineRun p = pipeline(db, {{sql, {44000, big}}});
        QVERIFY(!p.ok);
        e = p.error;
    } else {
        const TSingleRun r = single(db, sql, {44000, big});
        QVERIFY(!r.ok);
        e = r.error;
    }
    const qint64 took = clock.elapsed();
    QCOMPARE(e.nativeErrorCode(), QStringLiteral("08006"));
    QVERIFY2(took >= 1400 && took < 20000, qPrintable(QString::number(took)));
    QVERIFY(!single(db, QStringLiteral("SELECT 1"), {}).ok);   // given up
    proxy.StopReading(false);
    conn.Close();

    TDbLimits limits;
    limits.statementMs = 1000;
    limits.lockWaitMs = 1000;
    limits.graceMs = 1000;
    TADOConnection bounded(newName("stalled-bounded"), proxy.Through(m_location));
    bounded.SetLimits(limits);
    QCOMPARE(bounded.Scalar(QStringLiteral("SELECT 1")).toInt(), 1);
    proxy.StopReading(true);
    clock.restart();
    try {
        bounded.Execute(QStringLiteral("INSERT INTO zt_values (id, b) VALUES (:id, :b)"),
                        {{QStringLiteral("id"), 44001}, {QStringLiteral("b"), big}});
        QFAIL("a request went to a server that reads nothing");
    } catch (const TDbError &failed) {
        QCOMPARE(failed.Unreached(), TUnreached::Database);
    }
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    proxy.StopReading(false);
    QCOMPARE(bounded.Scalar(QStringLiteral("SELECT 2")).toInt(), 2);
    QCOMPARE(m_conn->Scalar(QStringLiteral("SELECT count(*) FROM zt_values WHERE id IN (44000, 44001)")).toInt(), 0);
}

void TestPgDriver::whereAPipelineStopped_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<int>("failedAt");
    QTest::newRow("the server refuses the statement") << QStringLiteral("SELECT 1 / 0") << false << 1;
    QTest::newRow("the server ends the connection in it")
        << QStringLiteral("SELECT pg_terminate_backend(pg_backend_pid()), pg_sleep(5)") << false << 1;
    QTest::newRow("the connection cut while it runs") << QStringLiteral("SELECT pg_sleep(5)") << true << -1;
}

// Where a pipeline stopped is told only by the server's own answer: a
// statement it answered with an error (an error of the connection's end
// among them) is the one that failed, and what follows it in the pipeline
// never ran. A connection cut while the answers are awaited (as the wait's
// deadline cuts it) tells nothing of what the server did: no statement is
// named, so a commit sent in it stays of unknown outcome.
void TestPgDriver::whereAPipelineStopped()
{
    QFETCH(QString, second);
    QFETCH(bool, cut);
    QFETCH(int, failedAt);
    TADOConnection conn(newName("stopped"), m_location);
    QSqlDatabase db = conn.Database();
    QVERIFY(single(db, QStringLiteral("SELECT 1"), {}).ok);
    const int socket = PgWatch::SocketOf(db);
    QVERIFY(socket >= 0);
    std::thread cutter;
    if (cut)
        cutter = std::thread([socket] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::shutdown(socket, SHUT_RDWR);
        });
    const TPipelineRun p = pipeline(db, {{QStringLiteral("SELECT 1"), {}}, {second, {}}, {QStringLiteral("SELECT 2"), {}}});
    if (cutter.joinable())
        cutter.join();
    QVERIFY(!p.ok);
    QCOMPARE(p.failedAt, failedAt);
    if (cut)
        QCOMPARE(p.error.nativeErrorCode(), QStringLiteral("08006"));
    else
        QCOMPARE(p.answers.size(), 1);   // the first statement's, before the one that failed
}

// Reads sent ahead together are statements like any other: the statement
// hook (an application server's deadline among its users) is asked for each
// as it goes, once; a hook that refuses sends nothing, and the read made
// later meets the refusal itself.
void TestPgDriver::readsAheadAskTheStatementHook()
{
    TADOConnection conn(newName("ahead"), m_location);
    conn.Open();
    const QList<TBatchStatement> reads{{QStringLiteral("SELECT 1 + :a"), {{QStringLiteral("a"), 1}}, {}},
                                       {QStringLiteral("SELECT 2 + :a"), {{QStringLiteral("a"), 1}}, {}}};
    int asked = 0;
    conn.SetStatementHook([&asked] { ++asked; });
    quint64 trips = PgDriver::RoundTrips(conn.Database());
    {
        const TADOConnection::TReadsAhead ahead(conn, reads);
        QCOMPARE(asked, 2);
        QCOMPARE(PgDriver::RoundTrips(conn.Database()), trips + 1);
        QCOMPARE(conn.Scalar(reads[0].sql, reads[0].params).toInt(), 2);
        QCOMPARE(conn.Scalar(reads[1].sql, reads[1].params).toInt(), 3);
        QCOMPARE(asked, 2);
        QCOMPARE(PgDriver::RoundTrips(conn.Database()), trips + 1);
    }
    conn.SetStatementHook([&asked] {
        ++asked;
        throw TDbError(QStringLiteral("语句执行超时"));
    });
    asked = 0;
    trips = PgDriver::RoundTrips(conn.Database());
    {
        const TADOConnection::TReadsAhead ahead(conn, reads);
        QCOMPARE(asked, 1);
        QCOMPARE(PgDriver::RoundTrips(conn.Database()), trips);
        QVERIFY_THROWS_EXCEPTION(TDbError, conn.Scalar(reads[0].sql, reads[0].params));
        QCOMPARE(asked, 2);
        QCOMPARE(PgDriver::RoundTrips(conn.Database()), trips);
    }
    conn.SetStatementHook({});
}

// A new connection's settings go in its connection options: they hold with
// its first statement, which is its first round trip, as a proxy in front
// of the server counts too; the administrator's keywords of the address are
// kept, a setting of the server's among them, beside the driver's own
// (which win where both set one: dates as ISO texts).
void TestPgDriver::settingsInTheConnectionOptions()
{
    TDbLimits limits;
    limits.statementMs = 4000;
    limits.lockWaitMs = 7000;
    Dialect::TPgAddress a = Dialect::ParsePg(m_location);
    a.parameters << QStringLiteral("application_name=zuvo-options")
                 << QStringLiteral("options=-c search_path=public,pg_catalog -c DateStyle=German");
    TWireProxy proxy(m_location);
    TADOConnection conn(newName("options"), proxy.Through(Dialect::PgLocation(a)));
    conn.SetLimits(limits);
    conn.Open();
    const quint64 opening = proxy.RoundTrips();
    TSqlRows r = conn.Query(QStringLiteral(
        "SELECT current_setting('lock_timeout'), current_setting('statement_timeout'), "
        "current_setting('client_min_messages'), current_setting('DateStyle'), current_setting('search_path'), "
        "current_setting('application_name'), CAST('2024-05-06' AS date)"));
    QVERIFY(r.next());
    QCOMPARE(r.value(0).toString(), QStringLiteral("7s"));
    QCOMPARE(r.value(1).toString(), QStringLiteral("4s"));
    QCOMPARE(r.value(2).toString(), QStringLiteral("warning"));
    QCOMPARE(r.value(3).toString(), QStringLiteral("ISO, YMD"));
    QCOMPARE(r.value(4).toString(), QStringLiteral("public,pg_catalog"));
    QCOMPARE(r.value(5).toString(), QStringLiteral("zuvo-options"));
    QCOMPARE(r.value(6).toDate(), QDate(2024, 5, 6));
    QCOMPARE(conn.RoundTrips(), quint64(1));
    QCOMPARE(proxy.RoundTrips(), opening + 1);
    qInfo("opening the connection: %d round trips", int(opening));
}

// The database's side of the connection keeps the program's bounds on a
// workstation that vanished (its keepalives, the time limit on data left
// unacknowledged, the limit on a session idle inside a transaction), whatever
// the administrator's options say of them; a limit the connection's user
// sets (the application server's) is kept too.
void TestPgDriver::databaseSideBoundsWin()
{
    Dialect::TPgAddress a = Dialect::ParsePg(m_location);
    a.parameters << QStringLiteral("options=-c tcp_keepalives_idle=600 -c idle_in_transaction_session_timeout=0");
    for (const int idle : {0, 45000}) {
        TDbLimits limits;
        if (idle > 0)   // (as the application server gives its own)
            limits.settings << QStringLiteral("idle_in_transaction_session_timeout=%1").arg(idle);
        TADOConnection conn(newName("databaseside"), Dialect::PgLocation(a));
        conn.SetLimits(limits);
        TSqlRows r = conn.Query(QStringLiteral(
            "SELECT current_setting('tcp_keepalives_idle'), current_setting('tcp_keepalives_interval'), "
            "current_setting('tcp_keepalives_count'), current_setting('tcp_user_timeout'), "
            "current_setting('idle_in_transaction_session_timeout')"));
        QVERIFY(r.next());
        QCOMPARE(r.value(0).toString(), QStringLiteral("5"));
        QCOMPARE(r.value(1).toString(), QStringLiteral("2"));
        QCOMPARE(r.value(2).toString(), QStringLiteral("3"));
        QCOMPARE(r.value(3).toString(), QStringLiteral("15000"));   // (in ms, as the socket holds it)
        QCOMPARE(r.value(4).toString(), idle > 0 ? QStringLiteral("45s") : QStringLiteral("20s"));
    }
}

// A session the database ended while it sat idle inside its transaction
// (its idle-in-transaction limit, made short here): the commit that comes
// after says the connection lost, its result known (nothing was written,
// never "not known"), and the connection's next statement opens a new one.
void TestPgDriver::idleInTransactionEndedBeforeCommit()
{
    TDbLimits limits;
    limits.settings << QStringLiteral("idle_in_transaction_session_timeout=300");
    TADOConnection conn(newName("idleended"), m_location);
    conn.SetLimits(limits);
    const qint64 backend = conn.Scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    conn.BeginTrans();
    conn.Execute(QStringLiteral("CREATE TEMP TABLE idle_ended(x int)"));
    QTRY_VERIFY(m_conn->Scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = :p"), {{QStringLiteral("p"), backend}})
                    .toInt() == 0);
    try {
        conn.CommitTrans();
        QFAIL("the commit of an ended session went in");
    } catch (const TDbError &e) {
        QCOMPARE(e.Unreached(), TUnreached::Database);
        QVERIFY2(!e.ResultUnknown(), qPrintable(e.Message()));
    }
    QVERIFY(!conn.InTransaction());
    QVERIFY(conn.Scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong() != backend);
}

void TestPgDriver::primaryTextOfLibpq_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("primary");
    QTest::newRow("refused") << QStringLiteral("connection to server at \"127.0.0.1\", port 5433 failed: Connection "
                                               "refused\n\tIs the server running on that host and accepting TCP/IP "
                                               "connections?\n")
                             << QStringLiteral("Connection refused");
    QTest::newRow("the server's refusal")
        << QStringLiteral("connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password authentication "
                          "failed for user \"zuvo\"\n")
        << QStringLiteral("password authentication failed for user \"zuvo\"");
    QTest::newRow("broken") << QStringLiteral("server closed the connection unexpectedly\n\tThis probably means the "
                                              "server terminated abnormally\n\tbefore or while processing the request.\n")
                            << QStringLiteral("server closed the connection unexpectedly");
    QTest::newRow("an error of its own") << QStringLiteral("ERROR:  canceling statement due to statement timeout\n")
                                         << QStringLiteral("canceling statement due to statement timeout");
    QTest::newRow("a keyword") << QStringLiteral("invalid connection option \"foo\"\n")
                               << QStringLiteral("invalid connection option \"foo\"");
    QTest::newRow("nothing") << QString() << QString();
}

// libpq's text of a failure as the details of a box show it: the database's
// own sentence alone, on one line.
void TestPgDriver::primaryTextOfLibpq()
{
    QFETCH(QString, text);
    QFETCH(QString, primary);
    QCOMPARE(PgDriver::PrimaryText(text), primary);
}

void TestPgDriver::connectionFailureInOneLine_data()
{
    QTest::addColumn<bool>("wrongPassword");
    QTest::newRow("no server on the port") << false;
    QTest::newRow("a wrong password") << true;
}

// A connection that cannot be made: the failure holds the database's primary
// sentence and its code on one line (no address, no hints), under the
// program's own words.
void TestPgDriver::connectionFailureInOneLine()
{
    QFETCH(bool, wrongPassword);
    Dialect::TPgAddress a = Dialect::ParsePg(m_location);
    if (wrongPassword) {
        // (The password comes from the program's settings: a user it is wrong for.)
        a.user = QStringLiteral("zuvo_nobody");
    } else {
        // A port bound and let go again at once: nobody listens there.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in here{};
        here.sin_family = AF_INET;
        here.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof here;
        QVERIFY(fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&here), sizeof here) == 0
                && ::getsockname(fd, reinterpret_cast<sockaddr *>(&here), &size) == 0);
        ::close(fd);
        a.port = ntohs(here.sin_port);
    }
    TADOConnection conn(newName("cannotconnect"), Dialect::PgLocation(a));
    try {
        conn.Open();
        QFAIL("a connection was made");
    } catch (const TDbError &e) {
        QVERIFY2(!e.Message().contains(QLatin1Char('\n')) && !e.Message().contains(QLatin1String("connection to server at"))
                     && !e.Message().contains(QLatin1String("Is the server running")),
                 qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(QLatin1String("(08001)")), qPrintable(e.Message()));
        if (wrongPassword)
            QVERIFY2(e.Message().contains(QLatin1String("password authentication failed")), qPrintable(e.Message()));
        else
            QCOMPARE(e.Unreached(), TUnreached::Database);
    }
}

// The writers' transaction is READ COMMITTED whatever the database's
// default: on a database whose transactions are repeatable read, a writer
// that waited for the write lock sees what the writer before it committed
// (under repeatable read its view would be from before that commit).
void TestPgDriver::writeTransactionReadCommitted()
{
    const QString name = Dialect::ParsePg(m_location).database;
    m_conn->Execute(QStringLiteral("ALTER DATABASE \"%1\" SET default_transaction_isolation = 'repeatable read'").arg(name));
    struct TReset {
        TADOConnection &conn;
        QString name;
        ~TReset()
        {
            try {
                conn.Execute(QStringLiteral("ALTER DATABASE \"%1\" RESET default_transaction_isolation").arg(name));
            } catch (...) {
            }
        }
    } reset{*m_conn, name};
    TADOConnection first(newName("committed-1"), m_location);
    QCOMPARE(first.Scalar(QStringLiteral("SHOW default_transaction_isolation")).toString(), QStringLiteral("repeatable read"));
    first.BeginTrans();
    QCOMPARE(first.Scalar(QStringLiteral("SHOW transaction_isolation")).toString(), QStringLiteral("read committed"));
    first.Execute(QStringLiteral("INSERT INTO zt_values (id, t) VALUES (45000, 'first')"));
    std::atomic<int> seen{-1};
    QString failure;
    std::thread second([&] {
        try {
            TADOConnection conn(newName("committed-2"), m_location);
            conn.BeginTrans();   // waits for the first's write lock
            seen = conn.Scalar(QStringLiteral("SELECT count(*) FROM zt_values WHERE id = 45000")).toInt();
            conn.RollbackTrans();
        } catch (const TDbError &e) {
            failure = e.Message();
            seen = -2;
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(m_conn->Scalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                                                           "AND NOT granted")).toInt() == 1 || seen.load() != -1,
                             60000);
    first.CommitTrans();
    second.join();
    QVERIFY2(seen.load() == 1, qPrintable(QString::number(seen.load()) + failure));
    m_conn->Execute(QStringLiteral("DELETE FROM zt_values WHERE id = 45000"));
}

void TestPgDriver::copyRefused_data()
{
    QTest::addColumn<QString>("copy");
    QTest::newRow("to the client") << QStringLiteral("COPY zt_values (id, t) TO STDOUT");
    QTest::newRow("from the client") << QStringLiteral("COPY zt_values (id, t) FROM STDIN");
    QTest::newRow("in a text of several") << QStringLiteral("UPDATE zt_values SET t = t WHERE id = -1; COPY zt_values (id) FROM STDIN; SELECT 2");
}

// A COPY (the program sends and takes no COPY data) is refused in words at
// once: no endless reading of its answer, nothing copied in, the
// connection kept, its next statement answered with its own rows.
void TestPgDriver::copyRefused()
{
    QFETCH(QString, copy);
    m_conn->Execute(QStringLiteral("INSERT INTO zt_values (id, t) VALUES (46000, 'x') ON CONFLICT DO NOTHING"));
    const int rows = m_conn->Scalar(QStringLiteral("SELECT count(*) FROM zt_values")).toInt();
    QElapsedTimer clock;
    clock.start();
    try {
        m_conn->Execute(copy);
        QFAIL("a COPY ran");
    } catch (const TDbError &e) {
        QVERIFY2(e.Message().contains(QStringLiteral("COPY")), qPrintable(e.Message()));
        QCOMPARE(e.Unreached(), TUnreached::None);
    }
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_conn->Scalar(QStringLiteral("SELECT 42")).toInt(), 42);
    QSqlQuery q(m_conn->Database());
    QVERIFY(!q.exec(copy));
    QVERIFY2(q.lastError().text().contains(QStringLiteral("COPY")), qPrintable(q.lastError().text()));
    QCOMPARE(single(m_conn->Database(), QStringLiteral("SELECT CAST(? AS integer)"), {7}).firsts.value(0).toInt(), 7);
    QCOMPARE(m_conn->Scalar(QStringLiteral("SELECT count(*) FROM zt_values")).toInt(), rows);
}

QTEST_GUILESS_MAIN(TestPgDriver)
#include "tst_pgdriver.moc"
