// Document numbering and the table helpers: the number sequence, numbers drawn
// by two processes at once, and every helper with values that would break a
// spliced statement.

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "core/tablehelpers.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "statementwatch.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

namespace {

// First argument that makes this executable act as a number-drawing worker instead of running the
// tests; main looks for it.
const char *const WorkerFlag = "--draw-numbers";

// Returns the first column of each row as text, with NULL as an empty text. The order is that of
// the query, so comparing several rows needs an order by.
QStringList column(TTestProgram &p, const QString &sql)
{
    QStringList values;
    const TResultSet rows = TADOQuery::Fetch(p.DataModule()->ADOMain, sql, {});
    for (const TRow &r : rows.rows)
        values << r.value(0).toString();
    return values;
}

void insertNumbers(TTestProgram &p, const QStringList &numbers)
{
    for (const QString &n : numbers)
        p.DataModule()->ADOMain.Execute("insert into wwl_hairu_top (jhbh) values (:n)", {{"n", n}});
}

// The child process of concurrentProcessesDrawDistinctNumbers: draws `count`
// numbers into wwl_hairu_top, each drawn and saved in one transaction.
int drawWorker(const QString &databaseFile, int count, const QString &tag, const QString &goFile)
{
    // The worker has its own data module on the shared database file. fm_data points at this local
    // object, which outlives every call made below.
    Tfm_data data(databaseFile);
    fm_data = &data;
    LoginState().LoginDate = "2024-12-15";
    QElapsedTimer waited;
    waited.start();
    // Both workers wait for the same file so that they start drawing together, however long each
    // took to start. After 20 seconds a worker goes on without it.
    while (!QFile::exists(goFile) && waited.elapsed() < 20000)
        QThread::msleep(2);
    try {
        for (int i = 0; i < count; ++i) {
            // Opened before the number is drawn, so that drawing and inserting form one unit. If
            // drawing came first, the other process could read the same highest number before this
            // one is stored.
            TTransaction t(data.ADOMain);
            QString no = AutoNumberText;
            // Odd rounds use GetNextDocNo and even rounds ConfirmDocNo, so with 80 rounds each way
            // is used 40 times and both compete with the other process.
            if (i % 2)
                GetNextDocNo("wwl_hairu_top", "jhbh", "HH", no);   // inside the saving transaction
            else
                ConfirmDocNo("wwl_hairu_top", "jhbh", "HH", no);
            // GetNextDocNo reports failure by an empty number, not by an exception. Exit code 3
            // tells this apart from the database error below, which returns 2; the open
            // transaction is rolled back on the way out.
            if (no.isEmpty())
                return 3;
            QThread::usleep(2000);   // the rest of a save: header fields, lines
            // The tag goes into bz so that the parent can count how many rows each worker saved.
            data.ADOMain.Execute("insert into wwl_hairu_top (jhbh, bz) values (:n, :tag)",
                                 {{"n", no}, {"tag", tag}});
            t.Commit();
            QThread::usleep(1000);   // until the next save: the other workstation gets its turn
        }
    } catch (const TDbError &e) {
        fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 2;
    }
    return 0;
}

} // namespace

// The numbering tests go from the bare rule in NextDocNoAfter, through numbers stored in a table,
// to two processes drawing at once. The others cover the remaining helpers, mostly with the same
// three kinds of input: a normal value, a value or name carrying SQL, and a missing table. Each
// test that touches the database builds its own program and logs in after that.
class TestTableHelpers : public QObject {
    Q_OBJECT

    // The login of every test (a new test program starts with an empty login state).
    static void login()
    {
        // The maker tests compare these values with the user columns of the stored documents, and
        // the login date gives the 2412 in the expected numbers.
        LoginState().LoginUserCode = "MG002";
        LoginState().LoginUserName = "张三";
        LoginState().LoginDate = "2024-12-15";
    }

private slots:

    void sequenceRule_data()
    {
        // The highest number stored under the head HH2412, empty if there is none. An empty "next"
        // means that no number can be derived from it.
        QTest::addColumn<QString>("highest");
        QTest::addColumn<QString>("next");
        QTest::newRow("none") << "" << "HH24120001";
        QTest::newRow("0009") << "HH24120009" << "HH24120010";
        QTest::newRow("0099") << "HH24120099" << "HH24120100";
        QTest::newRow("0999") << "HH24120999" << "HH24121000";
        QTest::newRow("1000") << "HH24121000" << "HH24121001";
        // Four digits are a minimum width, not a limit: 9999 plus 1 becomes 10000 and the number
        // gets one character longer.
        QTest::newRow("9999 grows") << "HH24129999" << "HH241210000";
        QTest::newRow("10000") << "HH241210000" << "HH241210001";
        // Blanks at the end are ignored, but a blank or a letter within the digits makes the
        // number unusable, as the rows below show.
        QTest::newRow("trailing blanks") << "HH24120007  " << "HH24120008";
        QTest::newRow("letters") << "HH2412ABCD" << "";
        QTest::newRow("blank inside") << "HH2412 0007" << "";
        QTest::newRow("other head") << "JJ24120007" << "";
    }

    void sequenceRule()
    {
        QFETCH(QString, highest);
        QFETCH(QString, next);
        QCOMPARE(NextDocNoAfter("HH2412", highest), next);
    }

    void numbering_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("loginDate");
        QTest::addColumn<QString>("expected");

        // Only November numbers are stored, so December starts again at 0001.
        QTest::newRow("first of month") << QStringList{"HH24110057", "HH24110058"} << "2024-12-01" << "HH24120001";
        QTest::newRow("empty table") << QStringList{} << "2024-12-15" << "HH24120001";
        QTest::newRow("0009 to 0010") << QStringList{"HH24120001", "HH24120009"} << "2024-12-15" << "HH24120010";
        QTest::newRow("0099 to 0100") << QStringList{"HH24120099", "HH24120098"} << "2024-12-15" << "HH24120100";
        QTest::newRow("0999 to 1000") << QStringList{"HH24120999"} << "2024-12-15" << "HH24121000";
        QTest::newRow("1000 to 1001") << QStringList{"HH24121000", "HH24120999"} << "2024-12-15" << "HH24121001";
        QTest::newRow("9999 to 10000") << QStringList{"HH24129999", "HH24129998"} << "2024-12-15" << "HH241210000";
        // Compared as text, HH24129999 sorts after HH241210000 because 9 is greater than 1. Taking
        // the plain text maximum would give 10000 a second time; the longer number has to win.
        QTest::newRow("10000 onwards") << QStringList{"HH24129999", "HH241210000"} << "2024-12-15" << "HH241210001";
        // Stored out of order on purpose: the result has to follow the value 10009, not the row
        // inserted last.
        QTest::newRow("10009 onwards") << QStringList{"HH241210009", "HH24129999", "HH241210000", "HH241210008"}
                                       << "2024-12-15" << "HH241210010";
        // Five digits are in use from 10000 on: without it stored, the month
        // goes on from 9999, and no stored number is handed out again.
        QTest::newRow("five digits without 10000") << QStringList{"HH241210009", "HH24129999", "HH241210008"}
                                                   << "2024-12-15" << "HH241210000";
        // The login day decides the month, whatever the clock says at save.
        QTest::newRow("login date past midnight") << QStringList{"HH24120003", "HH25010001"} << "2024-12-31"
                                                  << "HH24120004";
        // Passed over are another head, lower-case letters, letters in place of digits, another
        // month and a longer head. Only HH24120002 counts, so 0003 is next.
        QTest::newRow("foreign prefix") << QStringList{"JJ24120050", "hh24120070", "HH2412ABCD", "HH2411 0099",
                                                       "HH24120002", "XHH24120090"}
                                        << "2024-12-15" << "HH24120003";
        // A number stored with an extra leading zero is still not handed out twice.
        QTest::newRow("odd width") << QStringList{"HH2412005", "HH24120005"} << "2024-12-15" << "HH24120006";
    }

    void numbering()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, loginDate);
        QFETCH(QString, expected);
        TTestProgram p;
        login();
        p.DataModule();
        insertNumbers(p, stored);
        // Has to follow login(), which sets a fixed date of its own.
        LoginState().LoginDate = loginDate;

        QString no = "x";
        GetNextDocNo("wwl_hairu_top", "jhbh", "HH", no);
        QCOMPARE(no, expected);
        // Called outside a transaction, GetNextDocNo must not leave one open, or the TTransaction
        // below would not be the outermost.
        QVERIFY(!p.DataModule()->ADOMain.InTransaction());

        // The same number drawn at save, inside the saving transaction.
        TTransaction t(p.DataModule()->ADOMain);
        QString atSave = AutoNumberText;
        // True means that the text passed in was replaced by a new number. The number drawn above
        // was never stored, so the same one comes out again.
        QVERIFY(ConfirmDocNo("wwl_hairu_top", "jhbh", "HH", atSave));
        QCOMPARE(atSave, expected);
    }

    void numberingFailures_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("loginDate");
        QTest::newRow("missing table") << "no_such_table" << "jhbh" << "2024-12-15";
        // Spliced in as it stands, this name would still form a statement the database accepts, so
        // it has to be refused by the check on names.
        QTest::newRow("spliced table") << "wwl_hairu_top where 1=1; --" << "jhbh" << "2024-12-15";
        QTest::newRow("spliced field") << "wwl_hairu_top" << "jhbh) from wwl_user --" << "2024-12-15";
        // The month part comes from the login date, so without one there is no head to number
        // under.
        QTest::newRow("no login date") << "wwl_hairu_top" << "jhbh" << "";
    }

    void numberingFailures()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, loginDate);
        TTestProgram p;
        login();
        p.DataModule();
        LoginState().LoginDate = loginDate;
        QString no = "x";
        // Outside a save, failure is reported only by clearing the caller's text; nothing is
        // thrown, so callers have to test for an empty number.
        GetNextDocNo(table, field, "HH", no);
        QCOMPARE(no, QString());
        // At save a failure is an error, never an empty number.
        TTransaction t(p.DataModule()->ADOMain);
        QString atSave = AutoNumberText;
        QVERIFY_THROWS_EXCEPTION(TDbError, ConfirmDocNo(table, field, "HH", atSave));
    }

    void numberShownEarlyIsCheckedAtSave()
    {
        TTestProgram p;
        login();
        p.DataModule();
        insertNumbers(p, {"HH24120004"});
        QString early;
        GetNextDocNo("wwl_hairu_top", "jhbh", "HH", early);
        QCOMPARE(early, QString("HH24120005"));

        {   // Still free at save: kept.
            // This transaction ends with the block, without a commit, so the rows inserted next do
            // not become part of it.
            TTransaction t(p.DataModule()->ADOMain);
            QString no = early;
            // False means that the number was still free and is unchanged, so the user saves under
            // the number already shown.
            QVERIFY(!ConfirmDocNo("wwl_hairu_top", "jhbh", "HH", no));
            QCOMPARE(no, early);
        }
        // Another workstation saves HH24120005 and HH24120006 meanwhile: replaced by the next free one.
        insertNumbers(p, {"HH24120005", "HH24120006"});
        TTransaction t(p.DataModule()->ADOMain);
        QString no = early;
        QVERIFY(ConfirmDocNo("wwl_hairu_top", "jhbh", "HH", no));
        QCOMPARE(no, QString("HH24120007"));
        // Empty is never kept.
        QString empty;
        // The 0007 drawn just before has not been inserted, so the highest stored number is still
        // 0006 and 0007 comes out again. Drawing alone reserves nothing; the row has to be
        // inserted in the same transaction.
        QVERIFY(ConfirmDocNo("wwl_hairu_top", "jhbh", "HH", empty));
        QCOMPARE(empty, QString("HH24120007"));
        t.Commit();
    }

    void confirmNeedsTheSavingTransaction()
    {
        TTestProgram p;
        login();
        p.DataModule();
        QString no = AutoNumberText;
        // Without an open transaction, another process could take the number between the check and
        // the insert. The call therefore throws and leaves the caller's text as it was.
        QVERIFY_THROWS_EXCEPTION(TDbError, ConfirmDocNo("wwl_hairu_top", "jhbh", "HH", no));
        QCOMPARE(no, AutoNumberText);
    }

    // Two processes draw and save numbers at the same moment: every number is
    // saved once, none is lost, and the sequence has no gap.
    void concurrentProcessesDrawDistinctNumbers()
    {
        TTestProgram p;
        login();
        // The parent gives up its own connection before the workers open the same database.
        p.DataModule()->ADOMain.Close();
        const int perProcess = 80;
        const QString goFile = p.Dir() + "go";
        QProcess a, b;
        for (auto [proc, tag] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
            proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Starts this same executable. The arguments arrive as argv[1] to argv[5] in just this
            // order, and main relies on it.
            proc->start(QCoreApplication::applicationFilePath(),
                        {WorkerFlag, p.DatabaseFile(), QString::number(perProcess), tag, goFile});
            QVERIFY(proc->waitForStarted());
        }
        // Created only after both processes have started. Its existence is the signal, so it stays
        // empty.
        QFile go(goFile);
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        QVERIFY(a.waitForFinished(120000));
        QVERIFY(b.waitForFinished(120000));
        // A worker returns 0 only after all its rounds. Its error text has already gone to this
        // test's error output through the forwarded channel.
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);

        const QStringList numbers = column(p, "select jhbh from wwl_hairu_top order by jhbh");
        QCOMPARE(numbers.size(), 2 * perProcess);
        QStringList expected;
        // Two times 80 gives HH24120001 to HH24120160. All have four digits, so the text order of
        // the query is also the numeric order, and one comparison shows duplicates, losses and
        // gaps.
        for (int i = 1; i <= 2 * perProcess; ++i)
            expected << QString("HH2412%1").arg(i, 4, 10, QChar('0'));
        QCOMPARE(numbers, expected);
        // Both really drew numbers.
        for (const char *tag : {"A", "B"})
            QCOMPARE(column(p, QString("select count(*) from wwl_hairu_top where bz = '%1'").arg(tag)),
                     QStringList{QString::number(perProcess)});
    }

    void goodsCodes()
    {
        TTestProgram p;
        login();
        p.DataModule();
        // Goods codes take their month from today's clock, unlike document numbers, which follow
        // the login date.
        const QString head = "HP" + QDate::currentDate().toString("yyMM");
        QString code;
        GetNextGoodsCode(code);
        QCOMPARE(code, head + "0001");
        p.DataModule()->ADOMain.Execute("insert into wwl_main (bm, mcxh) values (:bm, 'x')", {{"bm", head + "0041"}});
        GetNextGoodsCode(code);
        QCOMPARE(code, head + "0042");

        QString exists = "F";
        // The helper only ever writes "T". A caller has to set "F" beforehand, since a "T" from an
        // earlier call would otherwise remain.
        GoodsCodeExists(head + "0042", exists);
        QCOMPARE(exists, QString("F"));   // left as the caller set it
        GoodsCodeExists(head + "0041", exists);
        QCOMPARE(exists, QString("T"));
        exists = "F";
        GoodsCodeExists("x' or '1'='1", exists);
        QCOMPARE(exists, QString("F"));

        p.Exec("drop table wwl_main");
        // Unlike GetNextDocNo, the goods code helpers throw on a failed query, so a missing table
        // is not mistaken for a free code.
        QVERIFY_THROWS_EXCEPTION(TDbError, GetNextGoodsCode(code));
        QVERIFY_THROWS_EXCEPTION(TDbError, GoodsCodeExists("HP", exists));
    }

    void numericCode_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("next");
        QTest::newRow("empty table") << QStringList{} << "1000";
        QTest::newRow("1005") << QStringList{"1000", "1005", "1002"} << "1006";
        // The text "null" counts as no value, so numbering starts at 1000 as in an empty table.
        QTest::newRow("text null") << QStringList{"null"} << "1000";
        // A single value that is not a number spoils the whole column: the result is empty,
        // although 1000 would allow 1001.
        QTest::newRow("A12") << QStringList{"1000", "A12"} << "";
    }

    void numericCode()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, next);
        // Decided before the test program is built. Only data rows with a text such as "A12" are
        // skipped, and the purely numeric ones run on both databases.
        if (TestDb::Postgres())
            for (const QString &v : values) {
                bool isNumber = false;
                v.toLongLong(&isNumber);
                if (!isNumber)
                    QSKIP("a text stored in an integer column exists on SQLite only");
            }
        TTestProgram p;
        login();
        // SQLite turns a bound "1005" into an integer in this column but keeps "A12" as text,
        // which is how such values can occur at all.
        p.Exec("create table t_codes (id INTEGER)");
        for (const QString &v : values)
            p.DataModule()->ADOMain.Execute("insert into t_codes (id) values (:v)", {{"v", v}});
        QString code = "x";
        GetNextNumericCode("t_codes", "id", code);
        QCOMPARE(code, next);
    }

    void numericCodeFailures()
    {
        TTestProgram p;
        login();
        p.DataModule();
        QString code = "x";
        GetNextNumericCode("no_such_table", "id", code);
        QCOMPARE(code, QString());
        code = "x";
        // The name is refused for its semicolon and blanks, and the result is the same empty code
        // as for a missing table.
        GetNextNumericCode("wwl_leibie; drop table wwl_main", "leibid", code);
        QCOMPARE(code, QString());
    }

    void docState()
    {
        TTestProgram p;
        login();
        p.Seed({"insert into wwl_hairu_top (jhbh, zt, zf) values ('HH24120001', 'Y', 'N')",
                "insert into wwl_hairu_top (jhbh, zt, zf) values ('HH24120002', NULL, NULL)"});
        QString zt = "?", zf = "?";
        // The two state fields come first, then table, key field and key. The helper has three
        // outcomes: the stored values, empty texts for NULL or a missing document, and "N" twice
        // on failure.
        GetDocState("zt", "zf", "wwl_hairu_top", "jhbh", "HH24120001", zt, zf);
        QCOMPARE(zt, QString("Y"));
        QCOMPARE(zf, QString("N"));
        GetDocState("zt", "zf", "wwl_hairu_top", "jhbh", "HH24120002", zt, zf);
        QCOMPARE(zt, QString(""));
        QCOMPARE(zf, QString(""));
        // A number that does not exist: two empty texts, not "N".
        zt = zf = "?";
        // A missing document looks just like one with NULL states, so callers cannot use this
        // helper to find out whether a document exists.
        GetDocState("zt", "zf", "wwl_hairu_top", "jhbh", "HH24129999", zt, zf);
        QCOMPARE(zt, QString(""));
        QCOMPARE(zf, QString(""));
        // A value that would widen a spliced statement matches nothing.
        GetDocState("zt", "zf", "wwl_hairu_top", "jhbh", "x' or '1'='1", zt, zf);
        QCOMPARE(zt, QString(""));
        // Failures: "N" twice.
        GetDocState("zt", "zf", "no_such_table", "jhbh", "HH24120001", zt, zf);
        QCOMPARE(zt, QString("N"));
        QCOMPARE(zf, QString("N"));
        zt = zf = "?";
        // Both outputs become "N" even though only the first field name is bad.
        GetDocState("zt", "zf from wwl_user --", "wwl_hairu_top", "jhbh", "HH24120001", zt, zf);
        QCOMPARE(zt + zf, QString("NN"));
    }

    void updateAndDelete()
    {
        TTestProgram p;
        login();
        // The helpers write what their caller names; no writer of the program's
        // calls them on a marked table, so their own test is no writer's.
        const StatementWatch::TAside aside("the table helpers' own test of bound values and checked names");
        p.Seed({"insert into wwl_hairu_top (jhbh, bz) values ('HH24120001', 'a')",
                "insert into wwl_hairu_top (jhbh, bz) values ('HH24120002', 'b')"});
        // The apostrophe would end a quoted literal early; as a bound value it is stored
        // unchanged.
        UpdateField("bz", "O'Brien", "wwl_hairu_top", "jhbh", "HH24120001");
        QCOMPARE(column(p, "select bz from wwl_hairu_top order by jhbh"), QStringList({"O'Brien", "b"}));
        // Values are never part of the statement.
        UpdateField("bz", "z", "wwl_hairu_top", "jhbh", "x' or '1'='1");
        // Spliced in, this key would match every row and empty the table. Bound, it matches none,
        // and matching no row is not an error.
        DeleteRows("wwl_hairu_top", "jhbh", "x' or '1'='1");
        QCOMPARE(column(p, "select bz from wwl_hairu_top order by jhbh"), QStringList({"O'Brien", "b"}));
        // Names from outside the constants are refused; nothing changes.
        QVERIFY_THROWS_EXCEPTION(TDbError, UpdateField("bz = 'z', zt", "Y", "wwl_hairu_top", "jhbh", "HH24120001"));
        QVERIFY_THROWS_EXCEPTION(TDbError, DeleteRows("wwl_hairu_top where 1=1 --", "jhbh", "x"));
        QVERIFY_THROWS_EXCEPTION(TDbError, DeleteRows("no_such_table", "jhbh", "x"));
        // The key matches nothing, yet the call must throw: an unknown field is an error even when
        // no row would change.
        QVERIFY_THROWS_EXCEPTION(TDbError, UpdateField("no_such_field", "x", "wwl_hairu_top", "jhbh", "x"));
        QCOMPARE(column(p, "select count(*) from wwl_hairu_top"), QStringList{"2"});

        DeleteRows("wwl_hairu_top", "jhbh", "HH24120001");
        QCOMPARE(column(p, "select jhbh from wwl_hairu_top"), QStringList{"HH24120002"});
    }

    void writesJoinTheCallersTransaction()
    {
        TTestProgram p;
        login();
        // The helpers write what their caller names; no writer of the program's
        // calls them on a marked table, so their own test is no writer's.
        const StatementWatch::TAside aside("the table helpers' own test of bound values and checked names");
        p.Seed({"insert into wwl_hairu_top (jhbh, zt) values ('HH24120001', 'N')"});
        {
            // Never committed, so leaving the block rolls back both calls. If either helper
            // committed on its own, the row would be changed or gone afterwards.
            TTransaction t(p.DataModule()->ADOMain);
            UpdateField("zt", "Y", "wwl_hairu_top", "jhbh", "HH24120001");
            DeleteRows("wwl_hairu_top", "jhbh", "HH24120001");
            // rolled back
        }
        QCOMPARE(column(p, "select zt from wwl_hairu_top"), QStringList{"N"});
    }

    void uniquenessAndMaker()
    {
        TTestProgram p;
        login();
        p.Seed({"insert into wwl_hairu_top (jhbh, zdr, user_name_bh) values ('HH24120001', '张三', 'MG002')",
                "insert into wwl_hairu_top (jhbh, zdr, user_name_bh) values ('HH24120002', 'O''Neil', 'MG003')"});
        // True means that no row holds the value.
        QVERIFY(IsValueUnique("jhbh", "wwl_hairu_top", "HH24120003"));
        QVERIFY(!IsValueUnique("jhbh", "wwl_hairu_top", "HH24120001"));
        QVERIFY(!IsValueUnique("zdr", "wwl_hairu_top", "O'Neil"));
        QVERIFY(IsValueUnique("jhbh", "wwl_hairu_top", "x' or '1'='1"));
        // A failed query or a refused name counts as not unique, so a caller turns the value down
        // instead of saving a possible duplicate.
        QVERIFY(!IsValueUnique("jhbh", "no_such_table", "HH24120003"));
        QVERIFY(!IsValueUnique("jhbh from wwl_user --", "wwl_hairu_top", "HH24120003"));

        QString maker = "?";
        CheckMakerName("wwl_hairu_top", "zdr", "jhbh", "HH24120001", maker);
        QCOMPARE(maker, QString("张三"));
        // The maker of this document is not the logged-in user, so the name is cleared, also when
        // it still holds the result of an earlier call.
        CheckMakerName("wwl_hairu_top", "zdr", "jhbh", "HH24120002", maker);
        QCOMPARE(maker, QString(""));
        maker = "?";
        CheckMakerName("no_such_table", "zdr", "jhbh", "HH24120001", maker);
        QCOMPARE(maker, QString(""));

        // Compares the stored user code instead of the name and answers directly. An unknown
        // document and a failed query both count as not the maker.
        QVERIFY(CheckMakerCode("wwl_hairu_top", "user_name_bh", "jhbh", "HH24120001"));
        QVERIFY(!CheckMakerCode("wwl_hairu_top", "user_name_bh", "jhbh", "HH24120002"));
        QVERIFY(!CheckMakerCode("wwl_hairu_top", "user_name_bh", "jhbh", "x' or '1'='1"));
        QVERIFY(!CheckMakerCode("no_such_table", "user_name_bh", "jhbh", "HH24120001"));
        // The login code goes into the comparison too, so it gets the same test as the document
        // number: it must not match the row of MG002.
        LoginState().LoginUserCode = "x' or '1'='1";
        QVERIFY(!CheckMakerCode("wwl_hairu_top", "user_name_bh", "jhbh", "HH24120001"));
    }

    void printDatasets()
    {
        TTestProgram p;
        login();
        p.Seed({"insert into wwl_hairu_top (jhbh, bz) values ('HH24120001', 'one')",
                "insert into wwl_hairu_top (jhbh, bz) values ('HH24120002', 'two')"});
        // The result is not returned but left open in the data module's QueryPrintOther, so a
        // second call replaces what the first one loaded.
        OpenPrintOther("HH24120002", "jhbh", "wwl_hairu_top");
        TADOQuery *other = p.DataModule()->QueryPrintOther;
        QVERIFY(other->Active());
        QCOMPARE(other->RecordCount(), 1);
        QCOMPARE(other->AsString("bz"), QString("two"));
        OpenPrintComp();
        QVERIFY(p.DataModule()->QueryPrintComp->Active());
        QCOMPARE(p.DataModule()->QueryPrintComp->RecordCount(), 1);
        QVERIFY(p.DataModule()->QueryPrintComp->HasField("comp"));
        // A list of two tables is refused as a name, while the missing table below has a valid
        // name and fails in the database. Both surface as TDbError.
        QVERIFY_THROWS_EXCEPTION(TDbError, OpenPrintOther("x", "jhbh", "wwl_hairu_top t, wwl_user u"));
        QVERIFY_THROWS_EXCEPTION(TDbError, OpenPrintOther("x", "jhbh", "no_such_table"));
    }

    void smallHelpers()
    {
        QString now;
        GetNowText(now);
        QVERIFY(QDateTime::fromString(now, "yyyy-MM-dd HH:mm:ss").isValid());
        QString warehouse, second = "x";
        GetConsumablesWarehouse(warehouse, second);
        QCOMPARE(warehouse, QString("易耗品仓"));
        // The second output is always cleared, so a value the caller had in it does not survive.
        QCOMPARE(second, QString());
        QVERIFY(IsSafeSqlName("wwl_hairu_top"));
        QVERIFY(IsSafeSqlName("H_SShe_SDian_Top"));
        QVERIFY(!IsSafeSqlName(""));
        QVERIFY(!IsSafeSqlName("a b"));
        QVERIFY(!IsSafeSqlName("a;b"));
        // Even a dot is refused, so table and field have to be passed as separate plain names.
        QVERIFY(!IsSafeSqlName("t.c"));
        // Two digits each for year and month. The two dates are one day apart and show both parts
        // changing at the turn of the year.
        QCOMPARE(DocNoMonth(QDate(2024, 12, 31)), QString("2412"));
        QCOMPARE(DocNoMonth(QDate(2025, 1, 1)), QString("2501"));
    }
};

// Written out instead of using QTEST_MAIN, because the same executable also has to serve as the
// worker process.
int main(int argc, char *argv[])
{
    // Checked before any application object exists, so that a worker gets by with a
    // QCoreApplication and never enters the test run. At least six arguments are needed because
    // argv[5] is read.
    if (argc >= 6 && qstrcmp(argv[1], WorkerFlag) == 0) {
        QCoreApplication app(argc, argv);
        return drawWorker(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(), QString::fromLatin1(argv[4]),
                          QString::fromLocal8Bit(argv[5]));
    }
    QApplication app(argc, argv);
    TestTableHelpers t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_tablehelpers.moc"
