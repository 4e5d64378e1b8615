// The application server's providers and methods, in-process on a free
// loopback port: named statements with bound values, answers in chunks,
// rights read at each request, change sets, the maker and moments from the
// session, and the methods (number forms, name lists, tables, functions).

#include "appserversuite.h"

#include "platform/dataset/rowmark.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/remote/remoteprovider.h"
#include "servercontext.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QtTest>
#include <memory>

// Drives a running server through a logged-in client session and compares what comes back with the
// database itself. The tests take a session from connect(), send requests through it with
// OpenProvider, ExecuteProvider, Call or a client dataset on a remote provider, and use m_db
// beside the session to prepare rows, to play another user and to read what was stored. Order
// matters in many of them: a change made through m_db after the session's first request shows
// whether the server answers from old state. Expected row counts include the one goods row the
// database starts with.
class TestAppServerMethods : public TAppServerSuite {
    Q_OBJECT
private slots:
    void initTestCase() { prepareTemplate(); }
    // Qt Test runs init and cleanup around each data row as well as each plain test. The rows that
    // delete or alter tables rely on this, since the next row expects the starting data again.
    void init() { startServer(); }
    void cleanup() { stopServer(); }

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
    void setPriceMoneyNumber_data();
    void setPriceMoneyNumber();
    void nameLists();
    void getLeiBieName_data();
    void getLeiBieName();
    void getAllTables();
    void getFuncs();
};

void TestAppServerMethods::chunkedOpen_data()
{
    // The column's name and type must match the QFETCH in chunkedOpen, or the test aborts when it
    // fetches the value.
    QTest::addColumn<int>("rows");
    QTest::newRow("empty result") << 0;
    QTest::newRow("one row") << 1;
    QTest::newRow("a result bigger than one chunk") << 30000;
}

// The rows come straight from the query in chunks: every row, every value
// (NULLs, bytes, Chinese and escaped texts, whole and broken numbers) as stored.
void TestAppServerMethods::chunkedOpen()
{
    QFETCH(int, rows);
    auto c = connect();
    // The length is given because the first byte is zero: without it the constructor would stop
    // there and make an empty array. The bytes 0xfe and 0xff cannot occur in UTF-8, so handling
    // the blob as text would damage it.
    const QByteArray bytes("\x00\x01\xfe\xff\"", 5);
    // Besides Chinese text this holds quotes, a backslash, a line break, a tab and a character
    // outside the 16-bit range, which QString keeps as two units.
    const QString text = QStringLiteral("螺丝 M3×8 \"不锈钢\"\\\n第二行\t𝄞");
    // The recursion yields its first row, 1, before it looks at :last. With last = 0 that row
    // would still come out, so the outer WHERE :last > 0 is what makes the answer empty. With last
    // = 3, the rows 1 and 2 pass i < 3 and give 2 and 3, so three rows come.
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
    // Checked for the empty result too: the column names must arrive even when no row does.
    QCOMPARE(rs.fields, (QStringList{"i", "name", "price", "note", "raw", "big"}));
    // A failed comparison leaves the test here, so the loop below cannot index past the rows
    // received.
    QCOMPARE(rs.rows.size(), rows);
    for (int r = 0; r < rows; ++r) {
        const TRow &row = rs.rows[r];
        const int i = r + 1;
        QCOMPARE(row.size(), 6);
        QCOMPARE(row[0].toInt(), i);
        QCOMPARE(row[1].toString(), QStringLiteral("货品%1").arg(i));
        // Multiples of 0.25 have an exact binary form: row 3 gives 0.75, and row 4 gives the whole
        // number 1.
        QCOMPARE(row[2].toDouble(), i * 0.25);
        // Rows 7, 14, 21 and so on carry NULL, which must come back as null and not as an empty
        // text.
        if (i % 7 == 0)
            QVERIFY(row[3].isNull());
        else
            QCOMPARE(row[3].toString(), text);
        QCOMPARE(row[4].toByteArray(), bytes);
        // This is 2^53 + 1, which a double cannot hold: a number passed through one on the way
        // would come back as 9007199254740992.
        QCOMPARE(row[5].toLongLong(), qint64(9007199254740993));
    }
    // The session goes on: the next answer is read from where this one ended.
    QCOMPARE(c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 1);

    // Through a client dataset, with the model checked.
    TRemoteProvider provider(QStringLiteral("DP_test"), c.get());
    // The dataset is given a bare pointer to the provider, and the provider one to the session.
    // Locals are destroyed in reverse order, so declaring them as session, provider, dataset,
    // tester keeps each pointer good until its user is gone.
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
void TestAppServerMethods::statementFailingMidAnswer()
{
    auto c = connect();
    try {
        // Row 30000 asks for abs of the smallest 64-bit integer, which has no positive
        // counterpart, so the statement fails with 29,999 rows before it. The number is written as
        // a subtraction because 9223372036854775808 itself does not fit in 64 bits.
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
    // The error belongs to the statement, not the connection: the session must still be logged in,
    // and the open after this must not meet leftover rows of the broken answer.
    QVERIFY(c->LoggedIn());
    QCOMPARE(c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 1);
}

void TestAppServerMethods::providerOpenExecuteWithBoundValues()
{
    auto c = connect();
    // Puts the goods row inside the day asked for below, so that the Audited statement finds it
    // between t1 and t2.
    m_db->Execute(QStringLiteral("UPDATE wwl_main SET HPZTai = 'Y', HPShenHeTime = '2024-05-10 09:00:00'"));
    const TResultSet rs = c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("Audited"),
                                          {{QStringLiteral("t1"), QStringLiteral("2024-05-10 00:00:00")},
                                           {QStringLiteral("t2"), QStringLiteral("2024-05-10 23:59:59")}});
    QCOMPARE(rs.rows.size(), 1);
    // The column is found by its name, so the test does not depend on the order of the columns.
    QCOMPARE(rs.rows[0][rs.fields.indexOf(QStringLiteral("bm"))].toString(), QStringLiteral("HP0"));
    // A value that looks like SQL is only a value. (The audit claims the goods'
    // change mark: the mark read is sent with it.)
    QCOMPARE(c->ExecuteProvider(QStringLiteral("DP_shenhe2"), QStringLiteral("GoodsAudit"),
                                {{QStringLiteral("zt"), QStringLiteral("N")},
                                 {QStringLiteral("bm"), QStringLiteral("HP0' OR '1'='1")},
                                 {QStringLiteral("read"), QStringLiteral("0")}}),
             0);
    // Differs from the call before in the code alone, so the step from 0 to 1 changed rows is due
    // to the code matching. That first call must leave the row and its mark untouched for this one
    // to succeed.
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
void TestAppServerMethods::rightChangedBetweenRequests_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("allowedAfter");
    QTest::newRow("view right taken away") << "UPDATE wwl_user1 SET DSP = 'N' WHERE bm = 'T01' AND F_ID = '2000'" << false;
    // A missing row must count as no right, just like a row that says 'N'.
    QTest::newRow("rights row removed") << "DELETE FROM wwl_user1 WHERE bm = 'T01' AND F_ID = '2000'" << false;
    // This row and the next are the counter-checks: a rights query that matched the function
    // without the user, or the user without the function, would wrongly refuse T01 here.
    QTest::newRow("another user's right taken away") << "UPDATE wwl_user1 SET DSP = 'N' WHERE bm = 'T02'" << true;
    QTest::newRow("another function's row") << "INSERT INTO wwl_user1 (bm, F_ID, DSP) VALUES ('T01', '2001', 'N')"
                                            << true;
}

void TestAppServerMethods::rightChangedBetweenRequests()
{
    QFETCH(QString, change);
    QFETCH(bool, allowedAfter);
    auto c = connect();
    // Two audited goods on different days, beside the starting row HP0, which is not audited: the
    // date ranges below can find two at most, while the All statement gives 1 + 2 = 3.
    m_db->Execute(QStringLiteral("INSERT INTO wwl_main (bm, mcxh, HPZTai, HPShenHeTime, dtime) VALUES "
                                 "('HP1', '样品1', 'Y', '2024-05-10 09:00:00', '2024-01-02'), "
                                 "('HP2', '样品2', 'Y', '2024-05-12 09:00:00', '2024-01-03')"));
    auto audited = [&](const QString &from, const QString &to) {
        const TResultSet rs = c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("Audited"),
                                              {{QStringLiteral("t1"), from}, {QStringLiteral("t2"), to}});
        QStringList codes;
        for (const TRow &r : rs.rows)
            codes << r[rs.fields.indexOf(QStringLiteral("bm"))].toString();
        // Sorted so that the comparisons do not depend on the order in which the rows arrive.
        codes.sort();
        return codes;
    };
    // The same statement again with other values answers for those values.
    QCOMPARE(audited(QStringLiteral("2024-05-10 00:00:00"), QStringLiteral("2024-05-10 23:59:59")),
             QStringList{QStringLiteral("HP1")});
    // Had the prepared statement kept its earlier values, this would answer HP1 again.
    QCOMPARE(audited(QStringLiteral("2024-05-12 00:00:00"), QStringLiteral("2024-05-12 23:59:59")),
             QStringList{QStringLiteral("HP2")});
    QCOMPARE(audited(QStringLiteral("2024-05-01 00:00:00"), QStringLiteral("2024-05-31 23:59:59")),
             (QStringList{QStringLiteral("HP1"), QStringLiteral("HP2")}));

    // The change comes after the session has been served several times, so a right remembered from
    // those requests would show up as a wrong answer below.
    m_db->Execute(change);
    if (allowedAfter) {
        QCOMPARE(c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 3);
        return;
    }
    // Written out rather than with QVERIFY_THROWS_EXCEPTION because the message matters: another
    // error, such as a failed statement, must not pass for a refusal.
    try {
        c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All"));
        QFAIL("an open without the view right was served");
    } catch (const TDbError &e) {
        QCOMPARE(e.Message(), NoRightText());
    }
    // Given back, the right counts at the next request on the same session.
    m_db->Execute(QStringLiteral("DELETE FROM wwl_user1 WHERE bm = 'T01' AND F_ID = '2000'"));
    // The delete before this serves both refused cases: it takes away the row saying 'N' and does
    // nothing where the row is already gone, so a single rights row stands either way.
    m_db->Execute(QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP) VALUES ('T01', '2000', 'Y')"));
    QCOMPARE(c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 3);
}

// A statement kept prepared on the session answers with the table as it is now.
void TestAppServerMethods::openAgainAfterColumnAdded()
{
    auto c = connect();
    // This first open is needed: it has the statement prepared while the table still has its old
    // columns.
    const TResultSet before = c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All"));
    QVERIFY(!before.fields.contains(QStringLiteral("zz_added")));
    m_db->Execute(QStringLiteral("ALTER TABLE wwl_main ADD COLUMN zz_added TEXT"));
    m_db->Execute(QStringLiteral("UPDATE wwl_main SET zz_added = 'new'"));
    const TResultSet after = c->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All"));
    // An answer built on the old column list would have the old size here.
    QCOMPARE(after.fields.size(), before.fields.size() + 1);
    const int at = int(after.fields.indexOf(QStringLiteral("zz_added")));
    // indexOf gives -1 for a missing name, so this must hold before the value is used as an index
    // below.
    QVERIFY(at >= 0);
    QCOMPARE(after.rows.size(), 1);
    QCOMPARE(after.rows[0][at].toString(), QStringLiteral("new"));
}

void TestAppServerMethods::unknownProviderAndMethodAreErrors()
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

void TestAppServerMethods::applyThroughRemoteProvider()
{
    auto c = connect();
    // With the starting row these make the three records expected after the open: one to edit, one
    // to delete and one to leave alone.
    m_db->Execute(QStringLiteral("INSERT INTO wwl_main (bm, mcxh, startnu) VALUES ('HP1', 'a', 1), ('HP2', 'b', 2)"));
    TRemoteProvider provider(QStringLiteral("DPWLEngGL"), c.get());
    TClientDataSet cds;
    QAbstractItemModelTester check(&cds, QAbstractItemModelTester::FailureReportingMode::QtTest);
    cds.SetProvider(&provider);
    cds.SetStatement(QStringLiteral("All"));
    cds.Open();
    QCOMPARE(cds.RecordCount(), 3);
    // Locate moves the current record, and the edit below takes its row from RecNo. An unchecked
    // miss would let the change fall on another row.
    QVERIFY(cds.Locate(QStringLiteral("bm"), QStringLiteral("HP1")));
    cds.SetValue(cds.RecNo(), QStringLiteral("startnu"), 10);
    QVERIFY(cds.Locate(QStringLiteral("bm"), QStringLiteral("HP2")));
    cds.DeleteRow(cds.RecNo());
    cds.AppendRecord({{QStringLiteral("bm"), QStringLiteral("HP3")}, {QStringLiteral("startnu"), 3.25}});
    // The edit, the delete and the insert go in one change set, and 0 means that none was refused.
    // The stored values are then read through m_db, since the dataset would show its own edits
    // whether saved or not.
    QCOMPARE(cds.ApplyUpdates(0), 0);
    QCOMPARE(cds.ChangeCount(), 0);
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT startnu FROM wwl_main WHERE bm='HP1'")).toDouble(), 10.0);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm='HP2'")), 0);
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT startnu FROM wwl_main WHERE bm='HP3'")).toDouble(), 3.25);
}

void TestAppServerMethods::refusedSaveIsReportedAsRefused()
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
    // Must come after the open: the dataset still holds SQ1, and its pending edit is aimed at a
    // row that no longer exists.
    m_db->Execute(QStringLiteral("DELETE FROM wwl_main WHERE bm = 'SQ1'"));   // another user deletes it meanwhile
    QCOMPARE(cds.ApplyUpdates(0), 1);
    // The row was read with its change mark: gone or changed, the list's sentence.
    QCOMPARE(cds.LastApplyMessages(), QStringList{RowMark::ListChangedText()});
    // Nothing was saved, so both changes stay pending: the edit of SQ1 and the insert of SQ2,
    // though one of them was reported as refused.
    QCOMPARE(cds.ChangeCount(), 2);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ2'")), 0);   // the good insert went with the failed change
}

void TestAppServerMethods::readOnlyProviderRefusesChangeSets()
{
    auto c = connect();
    // The rights are granted first so that the refusal below does not come from a missing right.
    m_db->Execute(QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP, ADP) VALUES ('T01', '4002', 'Y', 'Y')"));
    TRemoteProvider provider(QStringLiteral("DP_CGD_TOP"), c.get());
    TClientDataSet cds;
    QAbstractItemModelTester check_cds{&cds, QAbstractItemModelTester::FailureReportingMode::QtTest};
    cds.SetProvider(&provider);
    cds.SetStatement(QStringLiteral("Empty"));
    cds.Open();
    cds.AppendRecord({{QStringLiteral("PO_NO"), QStringLiteral("PO9")}});
    // One change sent, one refused. The table is counted as well, since the reported number alone
    // would not show that nothing was stored.
    QCOMPARE(cds.ApplyUpdates(-1), 1);
    QCOMPARE(count(QStringLiteral("P_CGD_Top")), 0);
}

// The maker and the moments of a row come from the session, whatever the client sends.
void TestAppServerMethods::makerAndMomentsComeFromTheSession()
{
    // Logs in as T02 so that the session's user differs from the T01 written into the rows below;
    // with the same user the test could not tell which one was stored.
    auto c = connect(QStringLiteral("T02"), QStringLiteral("plain"));
    m_db->Execute(QStringLiteral("UPDATE wwl_user1 SET ADP = 'Y', EDP = 'Y' WHERE bm = 'T02'"));
    // Moments are compared as text, which works because this format sorts in order of time. The
    // sixty seconds of slack absorb rounding, while the client's 2000-01-01 still falls far below
    // the bound.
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
    // The stored row now says T02, so this is a real change and not a value the row already had.
    cds.SetValue(cds.RecNo(), QStringLiteral("user_name_bh"), QStringLiteral("T01"));
    // The save is accepted rather than refused: the new mcxh is stored and the foreign maker is
    // dropped from it without an error.
    QCOMPARE(cds.ApplyUpdates(0), 0);
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT mcxh || '|' || user_name_bh FROM wwl_main WHERE bm='HP1'")).toString(),
             QStringLiteral("新|T02"));
    QVERIFY(m_db->Scalar(QStringLiteral("SELECT EditTime FROM wwl_main WHERE bm='HP1'")).toString() >= before);
}

void TestAppServerMethods::setPriceMoneyNumber_data()
{
    QTest::addColumn<QString>("update");
    QTest::addColumn<QStringList>("formats");   // price, amount, quantity
    // Unit prices and amounts grouped in thousands, quantities not.
    QTest::newRow("seeded") << QString() << QStringList{"#,##0.00", "#,##0", "0.000"};
    // The formats stand in another order than the columns set here: S_JJ = 4 gives the price four
    // decimals, S_JE = 1 the amount one, and S_SHL = 4 the quantity four.
    QTest::newRow("four") << "UPDATE W_system SET S_SHL = 4, S_JJ = 4, S_JE = 1"
                          << QStringList{"#,##0.0000", "#,##0.0", "0.0000"};
    // Values outside the range are drawn to its ends: 9 gives four decimals and -1 gives none.
    // NULL counts as none too.
    QTest::newRow("out of range") << "UPDATE W_system SET S_SHL = 9, S_JJ = -1, S_JE = NULL"
                                  << QStringList{"#,##0", "#,##0", "0.0000"};
    QTest::newRow("no row") << "DELETE FROM W_system" << QStringList{"#,##0", "#,##0", "0"};
}

void TestAppServerMethods::setPriceMoneyNumber()
{
    QFETCH(QString, update);
    QFETCH(QStringList, formats);
    if (!update.isEmpty())
        m_db->Execute(update);
    auto c = connect();
    // Three places for the method to fill: Call writes its answers back into the list it is given,
    // so the list has to be a variable.
    QVariantList args{QString(), QString(), QString()};
    c->Call(QStringLiteral("SetPriceMoneyNumber"), args);
    QCOMPARE(args.size(), 3);
    QCOMPARE((QStringList{args[0].toString(), args[1].toString(), args[2].toString()}), formats);
}

void TestAppServerMethods::nameLists()
{
    auto c = connect();
    QVariantList ck{QVariant()};
    c->Call(QStringLiteral("GetCKName"), ck);
    // value(0) gives an empty variant when the element is missing, so a wrong answer fails the
    // size check below instead of breaking the test off.
    const QVariantList warehouses = ck.value(0).toList();
    // Two names and the closing null make three.
    QCOMPARE(warehouses.size(), 3);
    QCOMPARE(warehouses[0].toString(), QStringLiteral("原料仓"));
    QCOMPARE(warehouses[1].toString(), QStringLiteral("成品仓"));
    QVERIFY(warehouses[2].isNull());   // the last element is no value

    QVariantList dw{QVariant()};
    c->Call(QStringLiteral("GetDWName"), dw);
    QCOMPARE(dw.value(0).toList(), (QVariantList{QStringLiteral("个"), QStringLiteral("箱"), QVariant()}));

    m_db->Execute(QStringLiteral("DELETE FROM wwl_dw"));
    // The list still holds the previous answer, so this also shows that the method replaces it
    // instead of adding to it.
    c->Call(QStringLiteral("GetDWName"), dw);
    QCOMPARE(dw.value(0).toList(), QVariantList{QVariant()});
}

void TestAppServerMethods::getLeiBieName_data()
{
    QTest::addColumn<QString>("warehouse");
    QTest::addColumn<QStringList>("categories");
    QTest::newRow("raw materials") << "原料仓" << QStringList{"螺丝", "弹簧"};
    QTest::newRow("trimmed") << " 成品仓 " << QStringList{"纸箱"};
    QTest::newRow("unknown") << "无此仓" << QStringList();
    // Pasted into the statement, this text would make its condition true for all rows and bring
    // categories back. As a plain value it names no warehouse.
    QTest::newRow("quote") << "原料仓' OR '1'='1" << QStringList();
}

void TestAppServerMethods::getLeiBieName()
{
    QFETCH(QString, warehouse);
    QFETCH(QStringList, categories);
    auto c = connect();
    QVariantList args{warehouse, QVariant()};
    c->Call(QStringLiteral("GetLeiBieName"), args);
    const QVariantList list = args.value(1).toList();
    // An unknown warehouse gives 0 + 1 = 1 element, the closing null alone. This also makes sure
    // that last() below has an element to return.
    QCOMPARE(list.size(), categories.size() + 1);
    for (int i = 0; i < categories.size(); ++i)
        QCOMPARE(list[i].toString(), categories[i]);
    QVERIFY(list.last().isNull());
}

void TestAppServerMethods::getAllTables()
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
    // Case is ignored because databases differ in how they report unquoted names; PostgreSQL, for
    // one, folds them to lower case.
    QVERIFY(names.contains(QStringLiteral("wwl_user"), Qt::CaseInsensitive));
    QVERIFY(names.contains(QStringLiteral("wwl_main"), Qt::CaseInsensitive));
    QVERIFY(!names.contains(QStringLiteral("sqlite_master")));
}

void TestAppServerMethods::getFuncs()
{
    auto c = connect();
    // Parentheses make five null elements, where braces would make one element holding 5. The
    // first receives the number of functions, the other four receive lists that run side by side,
    // one entry per function.
    QVariantList args(5);
    c->Call(QStringLiteral("GetFuncs"), args);
    QCOMPARE(args.size(), 5);
    QCOMPARE(args[0].toInt(), 2);
    QStringList lines;
    const int n = args[1].toList().size();
    for (int i = 0; i < n; ++i) {
        QStringList parts;
        for (int a = 1; a <= 4; ++a) {
            // Past the end of a list value(i) gives a null variant, so a list shorter than the
            // first fails the check below.
            const QVariant v = args[a].toList().value(i);
            QVERIFY(!v.isNull());   // every element a value
            parts << v.toString();
        }
        lines << parts.join('-');
    }
    // The second line ends in a dash because its fourth part is an empty text, which is not null
    // and so passes the check above. The order of the functions is compared too.
    QCOMPARE(lines, (QStringList{QStringLiteral("1-系统设置-1002-T"), QStringLiteral("4-请购单-4001-")}));
}

// Runs the tests with a core application and its event loop but no display. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAppServerMethods)
#include "tst_appserver_methods.moc"
