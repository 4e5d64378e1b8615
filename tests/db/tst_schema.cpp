// The schema files of db/: every statement runs on an empty database, the
// tables carry the columns, defaults and keys the windows rely on, and the
// seed rows give the supervisor every right of every function.

#include "platform/dataset/dialect.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every helper finds the one test connection by this name, so no handle has to be stored:
// initTestCase() registers it and cleanupTestCase() removes it.
const char *const kConnection = "tst_schema";
// Bound as the user code in the checks on wwl_user1. The first query of
// supervisorAndFunctionList() spells the same code inside its SQL text, so the two must change
// together.
const char *const kSupervisor = "MG417";

// The statements of one schema text, split the way the program splits them:
// a statement ends with ';' at the end of a line; lines that start with "--"
// are comments. Whatever follows the last ';' is handed back in rest.
QStringList splitStatements(const QString &text, QString *rest)
{
    QStringList out;
    QString current;
    const QStringList lines = text.split('\n');
    for (QString line : lines) {
        // Splitting at '\n' leaves a '\r' behind in files with Windows line ends; without this it
        // would end up inside multi-line statements.
        if (line.endsWith('\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // A comment line is dropped even in the middle of a statement. A blank line is dropped
        // only between statements; inside one it is kept, as it may belong to a string literal.
        if (trimmed.startsWith(QLatin1String("--")) || (trimmed.isEmpty() && current.isEmpty()))
            continue;
        // The untrimmed line is appended, so indentation and line breaks inside literals reach the
        // database unchanged.
        current += line + '\n';
        // Only the end of a line counts. The three lines "CREATE TABLE t (", "a TEXT" and ");"
        // give one statement, while "A; B;" on one line stays a single entry with its inner
        // semicolon. A line such as "A; -- note" does not end the statement.
        if (trimmed.endsWith(';')) {
            QString stmt = current.trimmed();
            stmt.chop(1);
            // A lone ";" leaves nothing after the chop and adds no empty statement to the list.
            if (!stmt.trimmed().isEmpty())
                out << stmt;
            current.clear();
        }
    }
    *rest = current.trimmed();
    return out;
}

QStringList columnsOf(QSqlDatabase db, const QString &table)
{
    QStringList cols;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        while (q.next())
            cols << q.value(1).toString().toLower();
    return cols;
}

} // namespace

// Qt Test calls initTestCase() first, which builds one database from the schema files. Each slot
// then runs against that same database, once per row if a slot with the suffix _data supplies
// rows. What is committed there is shared by all tests, so a test that writes has to undo its rows
// with begin() and rollback(), or the counts of the others shift.
class TestSchema : public QObject {
    Q_OBJECT

private:
    // Holds the database file and is deleted with the test object, which is after
    // cleanupTestCase() has closed the connection.
    QTemporaryDir m_dir;
    // File names in the order they were executed; everyStatementRuns() checks that order.
    QStringList m_files;
    // Filled while the schema is loaded and reported by everyStatementRuns(), so a single run
    // lists every broken statement instead of stopping at the first.
    QStringList m_failures;
    // Counts the statements handed to SQLite, failed ones included, but not those skipped for this
    // dialect.
    int m_statements = 0;

    // Each call returns another handle to the same connection. That is why a transaction started
    // in begin() also covers the statements of run() and scalar().
    QSqlDatabase db() const { return QSqlDatabase::database(QLatin1String(kConnection)); }

    // Runs one statement; on failure the message names the statement.
    bool run(const QString &sql, const QVariantList &binds = {}, QString *error = nullptr)
    {
        // The query lives only as long as the call, so no statement stays open to get in the way
        // of a later commit or rollback.
        QSqlQuery q(db());
        // SQLite compiles the statement here, so an unknown table or column is already reported by
        // prepare(), before any row is touched.
        if (!q.prepare(sql)) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
        // Values are bound by position: the first one fills the first "?", and a value used twice
        // must be passed twice.
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (!q.exec()) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
        return true;
    }

    // Returns the first column of the first row. If the statement fails or finds no row, the
    // result is an invalid QVariant, which callers see as 0 through toInt() and as an empty string
    // through toString().
    QVariant scalar(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(db());
        if (!q.prepare(sql))
            return {};
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (!q.exec() || !q.next())
            return {};
        return q.value(0);
    }

    // Each data row works inside a transaction that is rolled back, so the
    // rows stay independent of each other and of the seed checks.
    void begin() { QVERIFY(db().transaction()); }
    // The tests that write read their results into local variables, roll back and only then
    // compare them: a failed QCOMPARE leaves the function at once and would skip a rollback placed
    // after it.
    void rollback() { db().rollback(); }

private slots:
    // If a check in here fails, Qt Test does not run the remaining tests, so they can rely on an
    // open database and a loaded file list.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The variable must name the directory that contains db/; the schema is read from there,
        // not from a copy next to the test program.
        const QByteArray source = qgetenv("ZUVO_SOURCE_DIR");
        QVERIFY2(!source.isEmpty(), "ZUVO_SOURCE_DIR is not set");
        QDir dbDir(QString::fromLocal8Bit(source) + QStringLiteral("/db"));
        // Sorting by name makes the numeric prefix the order of execution: 01_system.sql comes
        // before 02_masterdata.sql, and 90_seed.sql after them. A new file needs a prefix that
        // places it behind the tables it uses.
        m_files = dbDir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
        QVERIFY2(!m_files.isEmpty(), qPrintable(dbDir.path()));

        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kConnection));
        d.setDatabaseName(m_dir.filePath(QStringLiteral("ZuvoMD.db")));
        QVERIFY2(d.open(), qPrintable(d.lastError().text()));

        // As the program does: every file in one transaction.
        QVERIFY(d.transaction());
        for (const QString &name : std::as_const(m_files)) {
            QFile f(dbDir.filePath(name));
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name));
            QString rest;
            // The text is decoded as UTF-8 because the seed holds Chinese function names, one of
            // which is looked up again in supervisorAndFunctionList().
            const QStringList stmts = splitStatements(QString::fromUtf8(f.readAll()), &rest);
            // A file whose last statement lacks its ';' ends up here: the remainder is reported as
            // a failure and is not executed.
            if (!rest.isEmpty())
                m_failures << QStringLiteral("%1: text after the last statement: %2").arg(name, rest.left(80));
            for (const QString &s : stmts) {
                // Only whether the result is empty matters here; the text that is run is the one
                // from the file.
                if (Dialect::SchemaStatement(Dialect::Kind::Sqlite, s).isEmpty())
                    continue;   // PostgreSQL's alone (a table's storage settings)
                ++m_statements;
                QString error;
                // A failure is noted and the loop goes on. A missing table can therefore also
                // bring up errors from later statements that depend on it, so the first message is
                // the one to look at first.
                if (!run(s, {}, &error))
                    m_failures << QStringLiteral("%1: %2 -- %3").arg(name, s.simplified().left(100), error);
            }
        }
        QVERIFY2(d.commit(), qPrintable(d.lastError().text()));
    }

    // The handle used for close() is a temporary that is gone by the next line. removeDatabase()
    // needs that: a handle still alive at that point would keep the connection in use.
    void cleanupTestCase()
    {
        QSqlDatabase::database(QLatin1String(kConnection)).close();
        QSqlDatabase::removeDatabase(QLatin1String(kConnection));
    }

    void everyStatementRuns()
    {
        QVERIFY2(m_failures.isEmpty(), qPrintable(m_failures.join('\n')));
        // Guards against an empty success: if the splitter or the dialect filter dropped nearly
        // everything, there would be no failures to report either.
        QVERIFY(m_statements > 100);
        // These files must be present, but others may stand beside them; only the last place is
        // fixed, by the check below.
        for (const char *expected : {"01_system.sql", "02_masterdata.sql", "03_purchasing.sql", "04_stock.sql",
                                     "06_production.sql", "07_facilities.sql", "90_seed.sql"})
            QVERIFY2(m_files.contains(QLatin1String(expected)), expected);
        // The seed runs last, after every table it fills exists.
        QCOMPARE(m_files.last(), QStringLiteral("90_seed.sql"));
    }

    // Each row is a table and one column it must have. The spelling may differ in letter case from
    // the schema, since columnExists() compares lowered names.
    void columnExists_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        const char *const rows[][2] = {
            // system
            {"wwl_user", "Flat"}, {"wwl_user", "EN_time"}, {"wwl_user1", "WGB"}, {"wwl_user1", "DJ"},
            {"Wwl_dj", "DJ_Name"}, {"Wwl_dj_leibie", "S_ID"}, {"wwl_xtrj_log", "COMP"}, {"W_system", "S_JE"},
            {"wwl_comp", "lx_email"},
            // master data
            {"wwl_main", "HPZTai"}, {"wwl_main", "Hdw"}, {"wwl_main", "HPShenHeRen"}, {"wwl_main", "DepotDown"},
            {"wwl_leibie", "ck"}, {"wwl_gys_main", "sblv"}, {"wabibiehehuilv", "bbru"}, {"WwlZhangHao", "ZhHao"},
            {"Wwl_huocang", "name1"},
            // purchase chain and engine tracking
            {"wwl_xsd_top", "Falt2"}, {"wwl_lld_top", "DJID"}, {"wwl_jhd_top", "JianDanRQ"}, {"wwl_lld_top", "zdr"},
            {"wwl_xsthd_main", "LLFalt2"}, {"wwl_lld_main", "JHDateTime"}, {"wwl_jhd_main", "lldshl"},
            {"wwl_jhd_main", "mcxh"}, {"wwl_thd_main", "jhd_name"}, {"wwl_tld_main", "jj3"},
            {"wwl_jcd_main", "shchdanhao"}, {"P_QGD_TOP", "SHCH_SHL"}, {"P_QGD_Main", "PODatetime"},
            {"P_CGD_Top", "JiaoYiFangS"}, {"P_CGD_Main", "POFalt"}, {"P_CGD_Main", "MCXH"},
            // stock
            {"wwl_jiechu_top", "bm_bh"}, {"wwl_hairu_main", "je"}, {"wwl_ruku_top", "Falt"},
            {"wwl_chuku_main", "Jshlh"}, {"wwl_pdzy_top", "JSDate"}, {"wwl_pdzy_main", "cyshl"},
            {"wwl_djd_top", "dzyy"}, {"waYiHaoPinSQM", "Mshrid"}, {"waYiHaoPinChuKuM", "DJType3"},
            {"waYiHaoPinRuKuD", "DJE"},
            // production
            {"M_ShChZhiZao_top", "B_ZF"}, {"M_ShChZhiZao_Main", "E_ZhiX_DG_J"}, {"M_ShChZhiZao_IMG", "TOPID"},
            {"M_ZhShChJH_TOP", "TOP_Zhou"}, {"M_ZhShChJH_Main", "M_RQ7"},
            // facilities
            {"H_SShe_SDian_Main", "ChaoChu_S_JE_S"}, {"H_ChangFang_DSH_GL_Main", "Shui_Je_X"},
            {"H_hqlu_main", "YongTu"}, {"B_Fandxingtiao", "F_Tong"}, {"B_CheLiangJinChuGuanLi", "B_LiYaiTime"},
            {"B_BAOAN_LURU", "zdr"}, {"wl_wai", "e_time"}, {"WChuCheGL", "JBAOAN"}, {"WFaDianGL", "DuSHL"},
            {"WFaDianJiaYou", "LeiXing"}, {"E_YangBanT", "YB_JY"}, {"E_YangBan", "YB_NO_T"},
        };
        // The row is named after table and column, as in "wwl_user.Flat", so that a failure shows
        // the pair and a single row can be started by that name.
        for (const auto &r : rows)
            QTest::addRow("%s.%s", r[0], r[1]) << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1]);
    }

    void columnExists()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        // An empty list is checked first, so that a missing table is reported as such and not as a
        // missing column.
        const QStringList cols = columnsOf(db(), table);
        QVERIFY2(!cols.isEmpty(), qPrintable(table + " is missing"));
        QVERIFY2(cols.contains(column.toLower()), qPrintable(table + " lacks " + column));
    }

    // The windows insert headers and lines without the flags; the table gives them.
    void columnDefaults_data()
    {
        // The keyColumn is the only column the insert fills, so it has to differ from the column
        // under test. Every other column of the table must accept being left out.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("keyColumn");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected");
        const char *const rows[][4] = {
            {"wwl_jhd_top", "jhbh", "zt", "N"},       {"wwl_jhd_top", "jhbh", "zf", "N"},
            {"wwl_lld_top", "jhbh", "Falt", "F"},     {"wwl_xsd_top", "jhbh", "Falt2", "F"},
            {"wwl_xsd_main", "jhbh", "LLFalt", "0"},  {"wwl_xsthd_main", "jhbh", "LLFalt2", "0"},
            {"wwl_lld_main", "jhbh", "JHSHL", "0"},   {"wwl_jiechu_top", "jhbh", "zf", "N"},
            {"wwl_ruku_top", "jhbh", "Falt", "F"},    {"wwl_pdzy_top", "pddh", "zt", "N"},
            {"waYiHaoPinSQM", "Mno", "zf", "N"},      {"P_QGD_TOP", "SQ_NO", "Falt", "F"},
            {"P_CGD_Top", "PO_NO", "zt", "N"},        {"wwl_main", "bm", "HPZTai", "N"},
            {"wwl_user", "bm", "Flat", "N"},          {"M_ShChZhiZao_top", "Top_NO", "B_ZT", "N"},
            {"M_ZhShChJH_TOP", "Top_NO", "ZF", "N"},  {"H_SShe_SDian_Top", "H_NO", "ZT", "N"},
            {"H_SShe_SDian_Main", "H_NO", "Falt", "N"}, {"B_Fandxingtiao", "B_NO", "F_Tong", "N"},
            {"B_CheLiangJinChuGuanLi", "B_Name", "F_Fang", "N"}, {"B_BAOAN_LURU", "B_Name", "F_Fang", "N"},
            {"WChuCheGL", "SHR", "Falt", "N"},        {"WFaDianJiaYou", "Comp", "Flat", "N"},
            {"E_YangBanT", "YB_NO", "zt", "N"},       {"H_hqlu_top", "jhbh", "zf", "N"},
        };
        for (const auto &r : rows)
            QTest::addRow("%s.%s", r[0], r[2]) << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1])
                                               << QString::fromLatin1(r[2]) << QString::fromLatin1(r[3]);
    }

    // For wwl_lld_main with jhbh and JHSHL the test inserts a line with jhbh = 'K1' and nothing
    // else, then reads JHSHL back. The value is compared as text, so a numeric 0 matches the
    // expected "0". A column without a default comes back as NULL, which gives an empty string and
    // fails.
    void columnDefaults()
    {
        QFETCH(QString, table);
        QFETCH(QString, keyColumn);
        QFETCH(QString, column);
        QFETCH(QString, expected);
        begin();
        QString error;
        QVERIFY2(run(QStringLiteral("INSERT INTO %1 (%2) VALUES ('K1')").arg(table, keyColumn), {}, &error),
                 qPrintable(error));
        const QVariant v = scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 'K1'").arg(column, table, keyColumn));
        rollback();
        QCOMPARE(v.toString(), expected);
    }

    // Reads only what the seed committed and so needs no transaction of its own. The exact counts
    // hold because the writing tests roll their rows back.
    void supervisorAndFunctionList()
    {
        QSqlQuery q(db());
        QVERIFY(q.exec(QStringLiteral("SELECT name, pass, Flat FROM wwl_user WHERE bm = 'MG417'")));
        QVERIFY2(q.next(), "no supervisor row");
        QCOMPARE(q.value(0).toString(), QStringLiteral("qupel"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("qupel"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("N"));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM wwl_user")).toInt(), 1);

        // Taken from the table and reused below, so the rights checks follow the function list;
        // the literal in the next line has to be raised when the seed gains a function.
        const int functions = scalar(QStringLiteral("SELECT count(*) FROM Wwl_dj")).toInt();
        QCOMPARE(functions, 118);   // the main menu's 114 IDs and 2008, 300600, 801701, and the reconciliation 6000
        // The total alone is not enough: two rows for 1003 and none for 4003 would still add up to
        // 118. The next query therefore counts the functions whose number of rights rows is not 1.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM wwl_user1 WHERE bm = ?"), {kSupervisor}).toInt(),
                 functions);
        // Exactly one row per function, every flag granted.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Wwl_dj d WHERE (SELECT count(*) FROM wwl_user1 r "
                                       "WHERE r.bm = ? AND r.F_ID = d.F_ID) <> 1"),
                        {kSupervisor})
                     .toInt(),
                 0);
        // Counts the rows that are not fully granted; one flag set to 'N' is enough to make the
        // result 1.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM wwl_user1 WHERE bm = ? AND NOT (DSP = 'Y' AND ADP = 'Y' "
                                       "AND EDP = 'Y' AND ZFP = 'Y' AND DLP = 'Y' AND SHP = 'Y' AND PRP = 'Y' "
                                       "AND JJ = 'Y' AND JE = 'Y' AND EXE = 'Y')"),
                        {kSupervisor})
                     .toInt(),
                 0);
        for (const char *id : {"1003", "4003", "2008", "300600", "801701", "802201", "9001"})
            QVERIFY2(scalar(QStringLiteral("SELECT count(*) FROM Wwl_dj WHERE F_ID = ?"), {QString::fromLatin1(id)})
                             .toInt() == 1,
                     id);
        // Every function sits in a shown group and is shown itself.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Wwl_dj d LEFT JOIN Wwl_dj_leibie g ON g.Y_ID = d.Y_ID "
                                       "WHERE g.Y_ID IS NULL OR g.S_ID = 'F' OR d.S_ID = 'F'"))
                     .toInt(),
                 0);
        // The users window finds a node's ID by its name.
        QCOMPARE(scalar(QStringLiteral("SELECT F_ID FROM wwl_dj WHERE DJ_Name = '采购收货单'")).toString(),
                 QStringLiteral("4003"));
        // The table must hold exactly one row, which also makes the query for S_SHL below
        // unambiguous, as it has no WHERE clause.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM W_system")).toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT S_SHL FROM W_system")).toInt(), 2);
        QVERIFY(!scalar(QStringLiteral("SELECT comp FROM wwl_comp")).toString().isEmpty());
        QVERIFY(!scalar(QStringLiteral("SELECT name1 FROM Wwl_huocang")).toString().isEmpty());
    }

    // A number drawn twice (two workstations at the same moment) must not be stored twice.
    void duplicateKeyRefused_data()
    {
        // The insert text is complete, without placeholders, because it is executed twice as it
        // stands. The count query may be narrowed to the new key, as for the rights row, where the
        // seed already fills the table.
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("count");
        // Where a second column is written as NULL, it cannot cause the refusal, since SQLite lets
        // NULLs repeat in a unique index; only the code can. The warehouse row builds its values:
        // on an empty wwl_ck the first run stores 1000 and 'Raw', the second tries 1001 and 'RAW'.
        // The id is new each time, so only the name can collide, and only if letter case is
        // ignored.
        const char *const rows[][3] = {
            {"receipt number", "INSERT INTO wwl_jhd_top (jhbh) VALUES ('SH24050001')",
             "SELECT count(*) FROM wwl_jhd_top"},
            {"plan number", "INSERT INTO wwl_xsd_top (jhbh) VALUES ('JH24050001')", "SELECT count(*) FROM wwl_xsd_top"},
            {"lending number", "INSERT INTO wwl_jiechu_top (jhbh) VALUES ('JJ24050001')",
             "SELECT count(*) FROM wwl_jiechu_top"},
            {"stocktake number", "INSERT INTO wwl_pdzy_top (pddh) VALUES ('PD24050001')",
             "SELECT count(*) FROM wwl_pdzy_top"},
            {"requisition number", "INSERT INTO P_QGD_TOP (SQ_NO) VALUES ('SQ24050001')",
             "SELECT count(*) FROM P_QGD_TOP"},
            {"purchase order number", "INSERT INTO P_CGD_Top (PO_NO) VALUES ('PO24050001')",
             "SELECT count(*) FROM P_CGD_Top"},
            {"consumables number", "INSERT INTO waYiHaoPinRuKuM (Mno) VALUES ('RR24050001')",
             "SELECT count(*) FROM waYiHaoPinRuKuM"},
            {"manufacturing order", "INSERT INTO M_ShChZhiZao_top (Top_NO) VALUES ('MM24050001')",
             "SELECT count(*) FROM M_ShChZhiZao_top"},
            {"gate pass", "INSERT INTO B_Fandxingtiao (B_NO) VALUES ('BH24050001')",
             "SELECT count(*) FROM B_Fandxingtiao"},
            {"sample notice", "INSERT INTO E_YangBanT (YB_NO) VALUES ('TB24050001')", "SELECT count(*) FROM E_YangBanT"},
            {"goods code", "INSERT INTO wwl_main (bm) VALUES ('HP24050001')", "SELECT count(*) FROM wwl_main"},
            {"partner code", "INSERT INTO wwl_gys_main (bm, mc) VALUES ('GG24050001', NULL)",
             "SELECT count(*) FROM wwl_gys_main"},
            {"user code", "INSERT INTO wwl_user (bm) VALUES ('MG418')", "SELECT count(*) FROM wwl_user"},
            {"rights row", "INSERT INTO wwl_user1 (bm, F_ID) VALUES ('MG418', '4003')",
             "SELECT count(*) FROM wwl_user1 WHERE bm = 'MG418'"},
            {"basic-data id", "INSERT INTO wasonghuo (shid, shbz) VALUES (1000, NULL)",
             "SELECT count(*) FROM wasonghuo"},
            {"warehouse name in another letter case", "INSERT INTO wwl_ck (ckid, ck) VALUES ((SELECT "
             "COALESCE(max(ckid), 999) + 1 FROM wwl_ck), CASE WHEN (SELECT count(*) FROM wwl_ck) = 0 "
             "THEN 'Raw' ELSE 'RAW' END)",
             "SELECT count(*) FROM wwl_ck"},
        };
        for (const auto &r : rows)
            QTest::newRow(r[0]) << QString::fromUtf8(r[1]) << QString::fromUtf8(r[2]);
    }

    void duplicateKeyRefused()
    {
        QFETCH(QString, insert);
        QFETCH(QString, count);
        // The tables may hold seed rows, so the result is measured against this count: wwl_user
        // starts with 1 and must end with 2.
        const int before = scalar(count).toInt();
        begin();
        QString error;
        // The first insert has to succeed; otherwise a refused second one would prove nothing
        // about the key.
        QVERIFY2(run(insert, {}, &error), qPrintable(error));
        // A violated key undoes only this one statement in SQLite. The transaction stays open, so
        // the first row can still be counted afterwards.
        const bool second = run(insert);
        const int after = scalar(count).toInt();
        rollback();
        QVERIFY2(!second, "the second row was stored");
        QCOMPARE(after, before + 1);
    }

    // Both stock formulas sum the lines of non-void documents per goods code with
    // unqualified bm and shl; a header column of the same name would make the
    // statement ambiguous, a missing column would make it fail.
    void stockMovementSum_data()
    {
        // Each kind stands for a pair of tables: "jhd" becomes wwl_jhd_top for the headers and
        // wwl_jhd_main for the lines.
        QTest::addColumn<QString>("kind");
        for (const char *k : {"jhd", "thd", "jiechu", "hairu", "xsd", "xsthd", "lld", "tld", "jcd", "dzd", "djd",
                              "chuku", "ruku"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }

    // D1 is a normal document with lines of 2.5 and 4, D2 is void with a line of 100, so the sum
    // for HP1 must be 6.5; with D2 counted it would be 106.5. D1 is inserted without zf on
    // purpose: if the table gave no default, zf<>'Y' would be NULL and D1 would drop out, leaving
    // no row at all.
    void stockMovementSum()
    {
        QFETCH(QString, kind);
        const QString top = QStringLiteral("wwl_%1_top").arg(kind);
        const QString main = QStringLiteral("wwl_%1_main").arg(kind);
        begin();
        QString error;
        QVERIFY2(run(QStringLiteral("INSERT INTO %1 (jhbh, rq) VALUES ('D1', '2024-05-03')").arg(top), {}, &error),
                 qPrintable(error));
        QVERIFY2(run(QStringLiteral("INSERT INTO %1 (jhbh, rq, zf) VALUES ('D2', '2024-05-03', 'Y')").arg(top), {},
                     &error),
                 qPrintable(error));
        QVERIFY2(run(QStringLiteral("INSERT INTO %1 (jhbh, bm, shl) VALUES ('D1', 'HP1', 2.5), ('D1', 'HP1', 4), "
                                    "('D2', 'HP1', 100)")
                         .arg(main),
                     {}, &error),
                 qPrintable(error));
        // scalar() does not serve here: the sum is the second column, and the error text is needed
        // for the message.
        QSqlQuery q(db());
        const bool ok = q.exec(QStringLiteral("select bm,sum(shl) as s from %1 p1,%2 p2 where p1.jhbh=p2.jhbh and "
                                              "p2.zf<>'Y' and p2.rq <= '2024-05-31' group by bm")
                                   .arg(main, top));
        const QString err = q.lastError().text();
        const bool row = ok && q.next();
        // The -1 only fills the variable when there is no row; the check on row fails before the
        // sum is compared.
        const double sum = row ? q.value(1).toDouble() : -1;
        // Only one row was fetched, so the SELECT is still active; it is ended before the
        // transaction is rolled back.
        q.finish();
        rollback();
        QVERIFY2(ok, qPrintable(err));
        QVERIFY(row);
        QCOMPARE(sum, 6.5);
    }

    // The document audit overview reads the same columns from ten kinds.
    void auditOverviewMember_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *k : {"lld", "tld", "jhd", "thd", "xsd", "xsthd", "jcd", "hairu", "jiechu", "cfd"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }

    void auditOverviewMember()
    {
        QFETCH(QString, kind);
        QString error;
        // The kind replaces %1 in both table names. No rows are needed, as the statement fails
        // already when one of the columns is missing from the header or line table it is asked
        // from.
        QVERIFY2(run(QStringLiteral("select a1.jhbh,a1.jhd_name,a2.zdr,a2.jbr,a2.rq,a2.ck,a2.zt,a2.zf,a2.bz from "
                                    "wwl_%1_main a1,wwl_%1_top a2 where a1.jhbh=a2.jhbh and a2.zt='Y'")
                         .arg(kind),
                     {}, &error),
                 qPrintable(error));
    }

    // The report windows declare fixed fields on these views; a missing column fails the report.
    void viewColumns_data()
    {
        // The columns are one comma-separated list that goes into the SELECT unchanged, so a name
        // added to a report can simply be appended here.
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("columns");
        QTest::newRow("WQGDMS") << "WQGDMS"
                                << "Q_Ri,SQ_NO,SHCH_DanHao,SHCH_SHL,QGDX,bm,mcxh,gg,dw,sqshl,jj,je,PO_SHL,bz,bz1,"
                                   "Top_Y_Ri,PO_NO,JBR,QGBM,DJ_SHL,SJSHL,KU_SHL,sqshl_y,HXL";
        QTest::newRow("WCGDMS") << "WCGDMS"
                                << "C_Ri,PO_NO,QGDX,bm,mcxh,gg,dw,shl,jj,zk,je,Jiao_Shl,Yao_Ri,JH_Datetime,jh_NO,"
                                   "ZRDH,JBR,bz,HKPONO";
        QTest::newRow("H_SShe_SDian_View")
            << "H_SShe_SDian_View"
            << "H_NO,RQ,JBR,Dong,F_Hao,Renshu,Dian,bd_df,sj_df,chayi_df,ChaoChu_D_JE_S,shui,bd_sf,sj_sf,chayi_sf,"
               "ChaoChu_S_JE_S,qtfy,Falt,wxf,bz";
        QTest::newRow("H_view_hqlu") << "H_view_hqlu"
                                     << "jhbh,rq,gy_bh,gy_name,jhd_name,jbr,QGBM,bm,mcxh,gg,dw,shl,jj,je,YongTu,bz";
        QTest::newRow("H_BaoAa_CheLiangGuangLi_View")
            << "H_BaoAa_CheLiangGuangLi_View"
            << "rqtime,B_ChePaiHao,B_Comp,F_YeWu,F_YG,B_Tel,S_shenfen,B_LiYaiTime,B_jbr,F_Fang,F_B,kongche,jiaoliao,"
               "gongmao,ChengPin,bz,bumen,jbr";
    }

    void viewColumns()
    {
        QFETCH(QString, view);
        QFETCH(QString, columns);
        QString error;
        // The views may be empty; naming the columns is enough to make SQLite resolve them, and
        // its error text tells which one is unknown.
        QVERIFY2(run(QStringLiteral("select %1 from %2").arg(columns, view), {}, &error), qPrintable(error));
    }

    // SQ1 has lines of 3 and 4, and SQ2, which is void, has one of 5. The view must show 2 lines
    // and a quantity of 7; with the void document it would be 3 and 12. The sum has no WHERE
    // clause and so relies on the table holding no other requisitions.
    void viewsLeaveOutVoidDocuments()
    {
        begin();
        QVERIFY(run(QStringLiteral("INSERT INTO P_QGD_TOP (SQ_NO, Q_Ri) VALUES ('SQ1', '2024-05-02'), "
                                   "('SQ2', '2024-05-02')")));
        QVERIFY(run(QStringLiteral("UPDATE P_QGD_TOP SET zf = 'Y' WHERE SQ_NO = 'SQ2'")));
        QVERIFY(run(QStringLiteral("INSERT INTO P_QGD_Main (SQ_NO, BM, sqshl) VALUES ('SQ1', 'HP1', 3), "
                                   "('SQ1', 'HP2', 4), ('SQ2', 'HP1', 5)")));
        const int lines = scalar(QStringLiteral("SELECT count(*) FROM WQGDMS WHERE Q_Ri >= '2024-05-01'")).toInt();
        const double qty = scalar(QStringLiteral("SELECT sum(sqshl) FROM WQGDMS")).toDouble();
        // A purchase order whose header holds only the supplier code shows the partner's name.
        QVERIFY(run(QStringLiteral("INSERT INTO wwl_gys_main (bm, mc) VALUES ('GG1', '甲厂')")));
        // QGDX is left out of the header, so the name the view returns in that column can only
        // come from the row of wwl_gys_main that has the code GG1.
        QVERIFY(run(QStringLiteral("INSERT INTO P_CGD_Top (PO_NO, QGDX_BH) VALUES ('PO1', 'GG1')")));
        QVERIFY(run(QStringLiteral("INSERT INTO P_CGD_Main (PO_NO, BM, shl) VALUES ('PO1', 'HP1', 2)")));
        const QString supplier = scalar(QStringLiteral("SELECT QGDX FROM WCGDMS WHERE PO_NO = 'PO1'")).toString();
        rollback();
        QCOMPARE(lines, 2);
        QCOMPARE(qty, 7.0);
        QCOMPARE(supplier, QStringLiteral("甲厂"));
    }

    // Two vehicles enter, and the first gets two passes with the same BB_NO. A plain join would
    // list that entry twice and give 3 rows; the view must give 2, the second vehicle staying in
    // although it has no pass.
    void vehicleReportHasOneRowPerEntry()
    {
        begin();
        QVERIFY(run(QStringLiteral("INSERT INTO B_CheLiangJinChuGuanLi (rqtime, B_ChePaiHao) VALUES "
                                   "('2024-05-02 08:00:00', '粤B 12345'), ('2024-05-02 09:00:00', '粤B 67890')")));
        // The insert leaves BB_NO to the table, so the number has to be read back before the
        // passes can refer to it.
        const QVariant first = scalar(QStringLiteral("SELECT min(BB_NO) FROM B_CheLiangJinChuGuanLi"));
        QVERIFY(first.isValid());
        QVERIFY(run(QStringLiteral("INSERT INTO B_Fandxingtiao (B_NO, BB_NO, bumen) VALUES ('BH1', ?, '货仓'), "
                                   "('BH2', ?, '品质部')"),
                    {first, first}));
        const int rows = scalar(QStringLiteral("SELECT count(*) FROM H_BaoAa_CheLiangGuangLi_View")).toInt();
        const QString dept =
            scalar(QStringLiteral("SELECT bumen FROM H_BaoAa_CheLiangGuangLi_View WHERE BB_NO = ?"), {first})
                .toString();
        rollback();
        QCOMPARE(rows, 2);
        QCOMPARE(dept, QStringLiteral("品质部"));   // the latest pass
    }

    // Reports join header and lines over many thousand documents: every line
    // table has an index led by its join column, every goods-line table one on bm.
    void lineTablesIndexed_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        const char *const rows[][2] = {
            {"wwl_xsd_main", "jhbh"},    {"wwl_xsthd_main", "jhbh"},  {"wwl_lld_main", "jhbh"},
            {"wwl_jhd_main", "jhbh"},    {"wwl_thd_main", "jhbh"},    {"wwl_tld_main", "jhbh"},
            {"wwl_jcd_main", "jhbh"},    {"wwl_jiechu_main", "jhbh"}, {"wwl_hairu_main", "jhbh"},
            {"wwl_cfd_main", "jhbh"},    {"wwl_chuku_main", "jhbh"},  {"wwl_ruku_main", "jhbh"},
            {"wwl_dzd_main", "jhbh"},    {"wwl_djd_main", "jhbh"},    {"wwl_pdzy_main", "pddh"},
            {"P_QGD_Main", "SQ_NO"},     {"P_CGD_Main", "PO_NO"},     {"waYiHaoPinSQD", "Mno"},
            {"waYiHaoPinRuKuD", "Mno"},  {"waYiHaoPinChuKuD", "Mno"}, {"M_ZhShChJH_Main", "TOP_NO"},
            {"H_SShe_SDian_Main", "H_NO"}, {"H_hqlu_main", "jhbh"},   {"wwl_jhd_main", "bm"},
            {"wwl_thd_main", "bm"},      {"wwl_jiechu_main", "bm"},   {"wwl_hairu_main", "bm"},
        };
        for (const auto &r : rows)
            QTest::addRow("%s.%s", r[0], r[1]) << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1]);
    }

    void lineTablesIndexed()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        bool found = false;
        QSqlQuery list(db());
        QVERIFY(list.exec(QStringLiteral("PRAGMA index_list(%1)").arg(table)));
        QStringList indexes;
        while (list.next())
            indexes << list.value(1).toString();
        for (const QString &index : std::as_const(indexes)) {
            QSqlQuery info(db());
            QVERIFY(info.exec(QStringLiteral("PRAGMA index_info(%1)").arg(index)));
            // Only the first column of an index counts, because a search by jhbh cannot seek in an
            // index on (bm, jhbh). Further columns may follow, so an index on (jhbh, bm, shl)
            // satisfies the row for jhbh.
            if (info.next() && info.value(0).toInt() == 0
                && info.value(2).toString().compare(column, Qt::CaseInsensitive) == 0)
                found = true;
        }
        QVERIFY2(found, qPrintable(table + " has no index on " + column));
    }

    // The lines the stock formulas count are read from indexes alone: one led
    // by the document number and one led by the goods code, each carrying the
    // goods code, the document number and the quantity.
    void countedLinesCovered_data()
    {
        QTest::addColumn<QString>("table");
        for (const char *t : {"wwl_jhd_main", "wwl_thd_main", "wwl_jiechu_main", "wwl_hairu_main", "wwl_jcd_main",
                              "wwl_dzd_main", "wwl_djd_main", "wwl_chuku_main", "wwl_ruku_main"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }

    // An index that holds all columns a query uses spares SQLite the lookup in the table itself.
    // Two orders are needed because a search by document and one by goods code each need their
    // column in front.
    void countedLinesCovered()
    {
        QFETCH(QString, table);
        bool byDocument = false, byGoods = false;
        QSqlQuery list(db());
        QVERIFY(list.exec(QStringLiteral("PRAGMA index_list(%1)").arg(table)));
        QStringList indexes;
        while (list.next())
            indexes << list.value(1).toString();
        for (const QString &index : std::as_const(indexes)) {
            QSqlQuery info(db());
            QVERIFY(info.exec(QStringLiteral("PRAGMA index_info(%1)").arg(index)));
            QStringList columns;
            while (info.next())
                columns << info.value(2).toString().toLower();
            // All three columns must be in the same index; their order after the first is free,
            // and extra columns do no harm.
            const bool covers = columns.contains(QLatin1String("jhbh")) && columns.contains(QLatin1String("bm"))
                && columns.contains(QLatin1String("shl"));
            // The results add up over the indexes, since one index can lead with only one of the
            // two columns. With value(0) an empty column list gives an empty string instead of an
            // access out of range.
            byDocument = byDocument || (covers && columns.value(0) == QLatin1String("jhbh"));
            byGoods = byGoods || (covers && columns.value(0) == QLatin1String("bm"));
        }
        QVERIFY2(byDocument, qPrintable(table + " has no index on (jhbh, ..., bm, shl)"));
        QVERIFY2(byGoods, qPrintable(table + " has no index on (bm, ..., jhbh, shl)"));
    }
};

// The main function creates a QCoreApplication only, so the test runs without a display. The class
// is declared in this source file, so the moc output has to be included below for its slots to be
// found.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
