// The database's own checks of what a column holds, on SQLite and (as
// tst_dbchecks_pg) on PostgreSQL: a text in a number column and a text that is
// no date in a date column are refused by the database itself, through a plain
// connection, on a new database and on one made by the program before the
// checks came (its fixture in tests/upgrade/fixtures/schemas), upgraded by opening it; what the
// upgrade rewrites, keeps and logs; an upgrade that fails is not stamped and
// is done at the next start; the refusal in the program's words; the
// upgrade's waits for a lock another program holds, a try at a time.

#include "statementwatch.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/provider.h"
#include "platform/dataset/schema.h"
#include "platform/dataset/schemachecks.h"
#include "platform/dataset/upgradewaits.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QMutex>
#include <atomic>
#include <limits>
#include <thread>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
QString newName(const char *what)
{
    return QString::fromLatin1(what) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A database of this run: new (made by the program as it starts), or made
// from the fixture of an older program and then opened by this one.
class TCheckedDb {
public:
    explicit TCheckedDb(bool older, bool open = true)
    {
        if (TestDb::Postgres()) {
            location = TestDb::CreatePg(false);
        } else {
            location = dir.filePath(QStringLiteral("ZuvoMD.db"));
            if (older) {
                QFile f(location);
                f.open(QIODevice::WriteOnly);   // an empty file is an empty SQLite database
            }
        }
        if (older)
            TestDb::LoadOlderDatabase(location, QFINDTESTDATA("../upgrade/fixtures/schemas/20261215-115749-a1f56b2.sql"));
        if (open)
            Start();
    }
    ~TCheckedDb()
    {
        if (TestDb::Postgres())
            TestDb::DropPg(location);
    }
    // The program's start on it: answers the notice of what could not be done.
    QString Start()
    {
        QString notice;
        Schema::EnsureDatabase(location, newName("start"), &notice);
        return notice;
    }
    QTemporaryDir dir;
    QString location;
};

// A statement on a plain connection of the database (no program code in between).
struct TPlainResult {
    bool ok = false;
    QString text;
    QString code;
};

TPlainResult plain(const QString &location, const QString &sql, const QVariantList &values)
{
    TADOConnection owner(newName("plain"), location);
    QSqlQuery q(owner.Database());
    TPlainResult r;
    if (!q.prepare(Dialect::Translate(owner.Kind(), sql))) {
        r.text = q.lastError().text();
        return r;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    r.ok = q.exec();
    r.text = q.lastError().text();
    r.code = q.lastError().nativeErrorCode();
    return r;
}

QVariant scalar(const QString &location, const QString &sql)
{
    TADOConnection c(newName("read"), location);
    return c.Scalar(sql);
}

// The texts the upgrade rewrote as numbers, logged as they were.
int rewritesLogged(const QString &location, const QString &like)
{
    TADOConnection c(newName("log"), location);
    return c.Scalar(QStringLiteral("SELECT count(*) FROM wwl_xtrj_log WHERE caidan = :w AND jl LIKE :j"),
                    {{QStringLiteral("w"), Schema::LogWindow}, {QStringLiteral("j"), like}})
        .toInt();
}

int logged(const QString &location, const QString &like)
{
    TADOConnection c(newName("log"), location);
    return c.Scalar(QStringLiteral("SELECT count(*) FROM wwl_xtrj_log WHERE caidan = :w AND jl LIKE :j"),
                    {{QStringLiteral("w"), SchemaChecks::LogWindow}, {QStringLiteral("j"), like}})
        .toInt();
}
} // namespace

class TestDbChecks : public QObject {
    Q_OBJECT
private slots:
    void schemaMarksDatesAndNumbers();
    void databaseRefuses_data();
    void databaseRefuses();
    void upgradeRewritesKeepsAndLogs();
    void failedUpgradeIsNotStampedAndIsRetried();
    void checksOfAnEarlierFormAreMadeAnew();
    void dateCheckOfAnEarlierFormIsMadeAnew();
    void refusalInTheProgramsWords();
    void refusalNamesDocumentFieldAndValue_data();
    void refusalNamesDocumentFieldAndValue();
    void documentSaveNamesTheRefusedRow();
    void oldBadValuesAreSavedOnOtherColumns();
    void postgresChecksOfTheEarlierFormBecomeTriggers();
    void installedAgainChangesNothing();
    void checksPutAsideAndBack();
    void startsTogetherUpgradeOnce();
    void upgradeWaitsATryAtATime();
    void upgradeGivesUpWithinTheLockWait();
};

void TestDbChecks::schemaMarksDatesAndNumbers()
{
    using SchemaChecks::TKind;
    QCOMPARE(SchemaChecks::KindOf(QStringLiteral("wwl_main"), QStringLiteral("inprice")), TKind::Number);
    QCOMPARE(SchemaChecks::KindOf(QStringLiteral("M_ZhShChJH_Main"), QStringLiteral("M_JiaoH")), TKind::Date);
    QCOMPARE(SchemaChecks::KindOf(QStringLiteral("wwl_main"), QStringLiteral("dtime")), TKind::Moment);
    QCOMPARE(SchemaChecks::KindOf(QStringLiteral("wwl_xsd_top"), QStringLiteral("ygid")), TKind::Integer);
    QVERIFY(!SchemaChecks::KindOf(QStringLiteral("wwl_main"), QStringLiteral("mcxh")));
    QVERIFY(!SchemaChecks::KindOf(QStringLiteral("wwl_xsd_main"), QStringLiteral("id")));   // the row's own number
    // The manufacturing order's 交货日期 and 落单日期 are days; its free-text zones no dates.
    QCOMPARE(SchemaChecks::KindOf(QStringLiteral("M_ShChZhiZao_Main"), QStringLiteral("A_RQ1")), TKind::Date);
    QCOMPARE(SchemaChecks::KindOf(QStringLiteral("M_ShChZhiZao_Main"), QStringLiteral("A_RQ2")), TKind::Date);
    QVERIFY(!SchemaChecks::KindOf(QStringLiteral("M_ShChZhiZao_Main"), QStringLiteral("C_WanNianLi")));
}

void TestDbChecks::databaseRefuses_data()
{
    QTest::addColumn<bool>("older");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("refused");
    const QString goods = QStringLiteral("wwl_main"), plan = QStringLiteral("M_ZhShChJH_Main");
    for (const bool older : {false, true}) {
        for (const bool update : {false, true}) {
            const QByteArray tag = QByteArray(older ? "older " : "new ") + (update ? "update " : "insert ");
            QTest::newRow(tag + "abc price") << older << update << goods << "InPrice" << QVariant("abc") << true;
            QTest::newRow(tag + "empty price") << older << update << goods << "InPrice" << QVariant("") << true;
            QTest::newRow(tag + "number price") << older << update << goods << "InPrice" << QVariant(12.5) << false;
            QTest::newRow(tag + "null price") << older << update << goods << "InPrice" << QVariant() << false;
            QTest::newRow(tag + "2026-02-30") << older << update << plan << "M_JiaoH" << QVariant("2026-02-30") << true;
            QTest::newRow(tag + "2026/02/03") << older << update << plan << "M_JiaoH" << QVariant("2026/02/03") << true;
            QTest::newRow(tag + "moment 24h") << older << update << plan << "M_JiaoH" << QVariant("2026-02-03 24:00:00")
                                              << true;
            QTest::newRow(tag + "2026-02-28") << older << update << plan << "M_JiaoH" << QVariant("2026-02-28") << false;
            QTest::newRow(tag + "moment") << older << update << plan << "M_JiaoH" << QVariant("2026-02-28 23:59:59")
                                          << false;
            QTest::newRow(tag + "empty date") << older << update << plan << "M_JiaoH" << QVariant("") << false;
            QTest::newRow(tag + "null date") << older << update << plan << "M_JiaoH" << QVariant() << false;
            QTest::newRow(tag + "number date") << older << update << plan << "M_JiaoH" << QVariant(20260203) << true;
            QTest::newRow(tag + "fraction date") << older << update << plan << "M_JiaoH" << QVariant(2461075.5)
                                                 << true;
            // What the program's readers never give: NaN and the infinities
            // (as texts, as PostgreSQL reads them, and as numbers), a byte
            // string, a magnitude no double holds, a day before 0001-01-01.
            QTest::newRow(tag + "NaN text") << older << update << goods << "InPrice" << QVariant("NaN") << true;
            QTest::newRow(tag + "Infinity text") << older << update << goods << "InPrice" << QVariant("Infinity") << true;
            QTest::newRow(tag + "-Infinity text") << older << update << goods << "OutPrice" << QVariant("-Infinity")
                                                  << true;
            QTest::newRow(tag + "1e400 text") << older << update << goods << "Price" << QVariant("1e400") << true;
            QTest::newRow(tag + "infinity") << older << update << goods << "InPrice"
                                            << QVariant(std::numeric_limits<double>::infinity()) << true;
            QTest::newRow(tag + "-infinity") << older << update << goods << "DepotUp"
                                             << QVariant(-std::numeric_limits<double>::infinity()) << true;
            QTest::newRow(tag + "blob abc") << older << update << goods << "InPrice" << QVariant(QByteArray("abc"))
                                            << true;
            QTest::newRow(tag + "blob 12") << older << update << goods << "InPrice" << QVariant(QByteArray("12"))
                                           << true;
            QTest::newRow(tag + "blob date") << older << update << plan << "M_JiaoH"
                                             << QVariant(QByteArray("2026-02-03")) << true;
            QTest::newRow(tag + "0000-01-01") << older << update << plan << "M_JiaoH" << QVariant("0000-01-01") << true;
            QTest::newRow(tag + "0000-12-31 moment") << older << update << plan << "M_JiaoH"
                                                     << QVariant("0000-12-31 10:00:00") << true;
            QTest::newRow(tag + "0001-01-01") << older << update << plan << "M_JiaoH" << QVariant("0001-01-01") << false;
            QTest::newRow(tag + "manufacturing 交货日期") << older << update << u"M_ShChZhiZao_Main"_s << "A_RQ1"
                                                        << QVariant("2026-02-30") << true;
        }
    }
}

void TestDbChecks::databaseRefuses()
{
    QFETCH(bool, older);
    QFETCH(bool, update);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, refused);
    TCheckedDb db(older);
    const bool goods = table == QLatin1String("wwl_main");
    const QString key = goods ? QStringLiteral("bm") : QStringLiteral("TOP_NO");
    const QString keyValue = goods ? QStringLiteral("HPNEW") : QStringLiteral("MZNEW");
    if (update) {
        QVERIFY(plain(db.location, QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, key), {keyValue}).ok);
    }
    const TPlainResult r = update
        ? plain(db.location, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(table, column, key), {value, keyValue})
        : plain(db.location, QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(table, key, column),
                {keyValue, value});
    QCOMPARE(r.ok, !refused);
    const QVariant stored = scalar(db.location, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = '%4'")
                                                    .arg(column, table, key, keyValue));
    if (refused) {
        QVERIFY(stored.isNull());   // nothing written
        QVERIFY2(!SchemaChecks::Refusal(r.text, r.code).isEmpty(), qPrintable(r.text));
    } else {
        QVERIFY2(r.ok, qPrintable(r.text));
    }
}

void TestDbChecks::upgradeRewritesKeepsAndLogs()
{
    TCheckedDb db(true);
    const bool pg = TestDb::Postgres();
    if (!pg) {
        // Readable texts are numbers now; "abc" is kept as it was.
        QCOMPARE(scalar(db.location, u"SELECT OutPrice FROM wwl_main WHERE bm = 'HP0001'"_s).toDouble(), 12.0);
        QCOMPARE(scalar(db.location, u"SELECT Price FROM wwl_main WHERE bm = 'HP0001'"_s).toDouble(), 1234.5);
        QCOMPARE(scalar(db.location, u"SELECT DepotDown FROM wwl_main WHERE bm = 'HP0001'"_s).toDouble(), 78.0);
        QVERIFY(scalar(db.location, u"SELECT DepotUp FROM wwl_main WHERE bm = 'HP0001'"_s).isNull());
        QCOMPARE(scalar(db.location, u"SELECT typeof(OutPrice) FROM wwl_main WHERE bm = 'HP0001'"_s).toString(),
                 u"integer"_s);
        QCOMPARE(scalar(db.location, u"SELECT InPrice FROM wwl_main WHERE bm = 'HP0001'"_s).toString(), u"abc"_s);
        QCOMPARE(logged(db.location, u"%单价1%abc%"_s), 1);
        // No copy of the file: each text rewritten stands in the log as it
        // was, with what finds its row again.
        QCOMPARE(QDir(db.dir.path()).entryList({u"*.db"_s}, QDir::Files), QStringList{u"ZuvoMD.db"_s});
        QCOMPARE(rewritesLogged(db.location, u"%"_s), 5);
        QCOMPARE(rewritesLogged(db.location, u"%wwl_main.OutPrice，bm = HP0001）保存的“１２”已改写为数字 12"_s), 1);
        QCOMPARE(rewritesLogged(db.location, u"%wwl_main.Price，bm = HP0001）保存的“1,234.5”已改写为数字 1234.5"_s), 1);
        QCOMPARE(rewritesLogged(db.location, u"%wwl_main.DepotUp，bm = HP0001）保存的“”已改为空值"_s), 1);
        const QString lineId = scalar(db.location, u"SELECT id FROM wwl_lld_main WHERE jhbh = 'DH23020001'"_s).toString();
        QCOMPARE(rewritesLogged(db.location, u"%wwl_lld_main.jj，id = %1）保存的“”已改为空值"_s.arg(lineId)), 1);
        QCOMPARE(scalar(db.location, u"PRAGMA user_version"_s).toInt(), Schema::Stamp());
    }
    // The old bad date is kept and logged.
    QCOMPARE(scalar(db.location, u"SELECT M_JiaoH FROM M_ZhShChJH_Main WHERE M_XH = '1'"_s).toString(),
             u"2026/02/30"_s);
    QCOMPARE(logged(db.location, u"%回复交货期%2026/02/30%"_s), 1);
    QCOMPARE(logged(db.location, u"%创建时间%2024-02-30 08:00:00%"_s), 1);
    // The old rows are saved on their other columns: both databases check
    // only a value that changes.
    const TPlainResult goods =
        plain(db.location, u"UPDATE wwl_main SET mcxh = ? WHERE bm = 'HP0001'"_s, {u"新名称"_s});
    QVERIFY2(goods.ok, qPrintable(goods.text));
    const TPlainResult line = plain(db.location, u"UPDATE M_ZhShChJH_Main SET M_SHL = ? WHERE M_XH = '1'"_s, {11});
    QVERIFY2(line.ok, qPrintable(line.text));
    QCOMPARE(scalar(db.location, u"SELECT M_SHL FROM M_ZhShChJH_Main WHERE M_XH = '1'"_s).toInt(), 11);
    // ... and the checks stand for what changes.
    QVERIFY(!plain(db.location, u"UPDATE wwl_main SET InPrice = ? WHERE bm = 'HP0001'"_s, {u"xyz"_s}).ok);
    QVERIFY(!plain(db.location, u"UPDATE M_ZhShChJH_Main SET M_JiaoH = ? WHERE M_XH = '2'"_s, {u"2026-02-30"_s}).ok);
    // A second start finds nothing more to do.
    QCOMPARE(db.Start(), QString());
    // (And the fixture's audited order of an impossible day.)
    QCOMPARE(logged(db.location, u"%"_s), pg ? 3 : 4);
}

void TestDbChecks::failedUpgradeIsNotStampedAndIsRetried()
{
    TCheckedDb db(true, false);
    // The upgrade cannot write its log: it is undone whole.
    {
        TADOConnection c(newName("block"), db.location);
        c.Execute(TestDb::Sql(u"CREATE TRIGGER block_log BEFORE INSERT ON wwl_xtrj_log "
                              "BEGIN SELECT RAISE(ABORT, 'log closed'); END"_s));
    }
    const QString notice = db.Start();
    QVERIFY2(notice.startsWith(u"数据库的数据检查没有加上"_s), qPrintable(notice));
    {
        TADOConnection c(newName("after"), db.location);
        QVERIFY(!SchemaChecks::Present(c));
        if (!TestDb::Postgres()) {
            QCOMPARE(c.Scalar(u"PRAGMA user_version"_s).toInt(), 0);   // not stamped
            QCOMPARE(c.Scalar(u"SELECT OutPrice FROM wwl_main WHERE bm = 'HP0001'"_s).toString(), u"１２"_s);
        }
        QVERIFY(plain(db.location, u"UPDATE M_ZhShChJH_Main SET M_JiaoH = ? WHERE M_XH = '2'"_s, {u"2026-02-30"_s}).ok);
        c.Execute(TestDb::Sql(u"DROP TRIGGER block_log"_s));
    }
    // The next start does it.
    QCOMPARE(db.Start(), QString());
    TADOConnection c(newName("done"), db.location);
    QVERIFY(SchemaChecks::Present(c));
    if (!TestDb::Postgres())
        QCOMPARE(c.Scalar(u"SELECT OutPrice FROM wwl_main WHERE bm = 'HP0001'"_s).toDouble(), 12.0);
    QVERIFY(!plain(db.location, u"UPDATE M_ZhShChJH_Main SET M_JiaoH = ? WHERE M_XH = '1'"_s, {u"2026-02-31"_s}).ok);
}

// A file whose checks were made in an earlier form (stamped by that program)
// has them made anew at its next start, and they refuse as before.
void TestDbChecks::checksOfAnEarlierFormAreMadeAnew()
{
    if (TestDb::Postgres())
        QSKIP("the form of SQLite's triggers");
    TCheckedDb db(false);
    {
        TADOConnection c(newName("earlier"), db.location);
        c.Execute(u"DROP TRIGGER zuvo_check_ins_wwl_main"_s);
        c.Execute(u"CREATE TRIGGER zuvo_check_ins_wwl_main BEFORE INSERT ON wwl_main WHEN typeof(NEW.InPrice) = 'text' "
                  "BEGIN SELECT RAISE(ABORT, 'zuvo-check:number:wwl_main.InPrice') WHERE typeof(NEW.InPrice) = 'text'; "
                  "END"_s);
        c.Execute(u"PRAGMA user_version = 12345"_s);
        QVERIFY(!SchemaChecks::Present(c));
    }
    QCOMPARE(db.Start(), QString());
    TADOConnection c(newName("anew"), db.location);
    QVERIFY(SchemaChecks::Present(c));
    QVERIFY(c.Scalar(u"PRAGMA user_version"_s).toInt() != 12345);
    QVERIFY(!plain(db.location, u"INSERT INTO wwl_main (bm, OutPrice) VALUES (?, ?)"_s, {u"HPNEW"_s, u"abc"_s}).ok);
    QVERIFY(plain(db.location, u"INSERT INTO wwl_main (bm, OutPrice) VALUES (?, ?)"_s, {u"HPNEW"_s, 12.5}).ok);
}

// A PostgreSQL database whose date check is the function of an earlier form
// (in SQL) has it made anew (in PL/pgSQL) at its next start; its checks refuse
// and take as before, a moment's day and time included.
void TestDbChecks::dateCheckOfAnEarlierFormIsMadeAnew()
{
    if (!TestDb::Postgres())
        QSKIP("the function of PostgreSQL's date checks");
    TCheckedDb db(false);
    const QString language = u"SELECT l.lanname FROM pg_proc p JOIN pg_language l ON l.oid = p.prolang "
                             "WHERE p.proname = 'zuvo_is_moment'"_s;
    QCOMPARE(scalar(db.location, language).toString(), u"plpgsql"_s);
    {
        TADOConnection c(newName("earlier"), db.location);
        c.Execute(u"CREATE OR REPLACE FUNCTION zuvo_is_moment(v text) RETURNS boolean LANGUAGE sql IMMUTABLE AS $$\n"
                  "SELECT CASE\n"
                  "  WHEN v IS NULL OR v = '' THEN true\n"
                  "  WHEN v !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}( [0-9]{2}:[0-9]{2}:[0-9]{2})?$' THEN false\n"
                  "  WHEN substr(v, 1, 4)::int < 1 OR substr(v, 6, 2)::int NOT BETWEEN 1 AND 12 THEN false\n"
                  "  WHEN substr(v, 9, 2)::int NOT BETWEEN 1 AND extract(day FROM make_date(substr(v, 1, 4)::int,\n"
                  "       substr(v, 6, 2)::int, 1) + interval '1 month' - interval '1 day')::int THEN false\n"
                  "  WHEN length(v) = 10 THEN true\n"
                  "  ELSE substr(v, 12, 2)::int <= 23 AND substr(v, 15, 2)::int <= 59 AND substr(v, 18, 2)::int <= 59\n"
                  "END $$"_s);
        QVERIFY(!SchemaChecks::Present(c));
        c.Execute(u"DROP FUNCTION zuvo_schema_stamp()"_s);   // as that program left it: no stamp
    }
    QCOMPARE(db.Start(), QString());
    {
        TADOConnection c(newName("anew"), db.location);
        QVERIFY(SchemaChecks::Present(c));
    }
    QCOMPARE(scalar(db.location, language).toString(), u"plpgsql"_s);
    // The function's answers, value by value.
    const QList<std::pair<QString, bool>> answers{
        {u""_s, true},
        {u"2026-02-28"_s, true},
        {u"2024-02-29"_s, true},
        {u"2026-12-31 23:59:59"_s, true},
        {u"2026-02-29"_s, false},
        {u"2026-13-01"_s, false},
        {u"0000-01-01"_s, false},
        {u"2026-04-31"_s, false},
        {u"2026-12-31 24:00:00"_s, false},
        {u"2026-12-31 23:60:00"_s, false},
        {u"2026-12-31 23:59:60"_s, false},
        {u"2026-1-5"_s, false},
        {u"2026-12-31T10:00:00"_s, false},
        {u"abc"_s, false},
    };
    TADOConnection c(newName("answers"), db.location);
    for (const auto &[value, holds] : answers)
        QVERIFY2(c.Scalar(u"SELECT zuvo_is_moment(:v)"_s, {{u"v"_s, value}}).toBool() == holds, qPrintable(value));
    QVERIFY(c.Scalar(u"SELECT zuvo_is_moment(NULL)"_s).toBool());
    // The checks stand: a plan's delivery date that is no date is refused, a date taken.
    c.Execute(u"INSERT INTO M_ZhShChJH_Main (TOP_NO, M_XH) VALUES ('MZ9', '9')"_s);
    QVERIFY(!plain(db.location, u"UPDATE M_ZhShChJH_Main SET M_JiaoH = ? WHERE M_XH = '9'"_s, {u"2026-02-30"_s}).ok);
    QVERIFY(plain(db.location, u"UPDATE M_ZhShChJH_Main SET M_JiaoH = ? WHERE M_XH = '9'"_s, {u"2026-02-27"_s}).ok);
    // And a goods row's moment.
    QVERIFY(plain(db.location, u"INSERT INTO wwl_main (bm, dtime) VALUES (?, ?)"_s, {u"HPM1"_s, u"2026-12-16 08:30:00"_s}).ok);
    QVERIFY(!plain(db.location, u"UPDATE wwl_main SET dtime = ? WHERE bm = 'HPM1'"_s, {u"2026-12-16 08:61:00"_s}).ok);
}

// Through the program's connection the refusal is a refusal, said with the
// field's caption; the database's text is only its cause.
void TestDbChecks::refusalInTheProgramsWords()
{
    TCheckedDb db(false);
    TADOConnection c(newName("program"), db.location);
    c.Execute(u"INSERT INTO M_ZhShChJH_Main (TOP_NO, M_XH) VALUES ('MZ1', '1')"_s);
    try {
        c.Execute(u"UPDATE M_ZhShChJH_Main SET M_JiaoH = :d WHERE TOP_NO = 'MZ1'"_s, {{u"d"_s, u"2026-02-30"_s}});
        QFAIL("the date was stored");
    } catch (const TDbError &e) {
        QCOMPARE(e.Said(), u"回复交货期 不是有效的日期，请重新输入。"_s);
        QVERIFY(e.Message().contains(e.Said()) && e.Message().size() > e.Said().size());   // the cause follows
    }
    try {
        c.Execute(u"INSERT INTO wwl_main (bm, InPrice) VALUES ('HP9', :p)"_s, {{u"p"_s, u"abc"_s}});
        QFAIL("the text was stored");
    } catch (const TDbError &e) {
        QCOMPARE(e.Said(), TestDb::Postgres() ? u"“abc” 不是有效的数字，请重新输入。"_s : u"单价1 不是有效的数字，请重新输入。"_s);
    }
    QCOMPARE(c.Scalar(u"SELECT count(*) FROM wwl_main WHERE bm = 'HP9'"_s).toInt(), 0);
}

void TestDbChecks::refusalNamesDocumentFieldAndValue_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("modify");     // a stored row changed, or a new one
    QTest::addColumn<QVariantMap>("row");
    QTest::addColumn<QString>("said");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("a document's date") << u"wwl_jhd_top"_s << false
                                       << QVariantMap{{u"jhbh"_s, u"JH26120001"_s}, {u"rq"_s, u"2026-02-30"_s}}
                                       << u"单据 JH26120001 的日期“2026-02-30”不是有效的日期，请改正后再保存。"_s;
    QTest::newRow("a line's number") << u"wwl_jhd_main"_s << false
                                     << QVariantMap{{u"jhbh"_s, u"JH26120001"_s}, {u"bm"_s, u"HP1"_s}, {u"jj"_s, inf}}
                                     << u"单据 JH26120001 的单价“Infinity”不是有效的数字，请改正后再保存。"_s;
    QTest::newRow("a stored line's date") << u"M_ZhShChJH_Main"_s << true
                                          << QVariantMap{{u"M_JiaoH"_s, u"2026-13-01"_s}}
                                          << u"单据 MZ1 的回复交货期“2026-13-01”不是有效的日期，请改正后再保存。"_s;
    // PostgreSQL refuses the text by the column's type; SQLite by its check.
    QTest::newRow("a goods row's text for a number") << u"wwl_main"_s << false
                                                     << QVariantMap{{u"bm"_s, u"HP9"_s}, {u"InPrice"_s, u"abc"_s}}
                                                     << u"编号 HP9 的单价1“abc”不是有效的数字，请改正后再保存。"_s;
}

// A value that slipped past the program's own reading of a change set and is
// refused by the database names the row's document (a code of the master
// data), the field by its caption and the value; the database's text is only
// its cause, and nothing of the set is written.
void TestDbChecks::refusalNamesDocumentFieldAndValue()
{
    QFETCH(QString, table);
    QFETCH(bool, modify);
    QFETCH(QVariantMap, row);
    QFETCH(QString, said);
    TCheckedDb db(false);
    TADOConnection c(newName("writer"), db.location);
    c.Execute(u"INSERT INTO M_ZhShChJH_Main (TOP_NO, M_XH, M_JiaoH) VALUES ('MZ1', '1', '2026-12-01')"_s);
    TChange change;
    change.kind = modify ? TChange::Modify : TChange::Insert;
    change.values = row;
    if (modify) {
        change.original = {{u"id"_s, c.Scalar(u"SELECT id FROM M_ZhShChJH_Main WHERE TOP_NO = 'MZ1'"_s)},
                           {u"TOP_NO"_s, u"MZ1"_s}, {u"M_JiaoH"_s, u"2026-12-01"_s}};
        change.changed = row.keys();
        change.values.insert(change.original);
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            change.values.insert(it.key(), it.value());
    }
    TChangeSet set;
    set.changes << change;
    TProviderDef def;
    def.name = u"checked"_s;
    def.tableName = table;
    ProviderInput::SetUncheckedForTests(true);
    const TApplyResult r = TLocalProvider::ApplyOn(c, def, set, 0);
    ProviderInput::SetUncheckedForTests(false);
    QCOMPARE(r.errorCount, 1);
    QVERIFY(r.rolledBack);
    const QString message = r.messages.value(0);
    QVERIFY2(message.startsWith(said + u"（"_s), qPrintable(message));
    // What a window shows of it, here or from the server's answer: the words alone.
    QCOMPARE(SchemaChecks::Refusal(message, {}), said);
    QCOMPARE(SchemaChecks::Refusal(TDbError::Explained(SchemaChecks::Refusal(message, {}), message).Message(), {}), said);
    if (modify)
        QCOMPARE(c.Scalar(u"SELECT M_JiaoH FROM M_ZhShChJH_Main WHERE TOP_NO = 'MZ1'"_s).toString(), u"2026-12-01"_s);
    else
        QCOMPARE(c.Scalar(u"SELECT count(*) FROM %1 WHERE %2 = :n"_s.arg(table, SchemaChecks::NamingColumn(table)),
                          {{u"n"_s, row.value(SchemaChecks::NamingColumn(table))}})
                     .toInt(),
                 0);
    // Without the row's number the words name the field and the value.
    QVariantMap bare = row;
    bare.remove(SchemaChecks::NamingColumn(table));
    const QString cause = message.mid(said.size() + 1);
    if (!modify)
        QCOMPARE(SchemaChecks::RowRefusal(cause, {}, table, bare), said.mid(said.indexOf(u"的"_s) + 1));
}

// A document's save that writes its rows itself names the document by the
// number it saved under, and the row of its change sets that held the value.
void TestDbChecks::documentSaveNamesTheRefusedRow()
{
    TCheckedDb db(false);
    TADOConnection c(newName("saver"), db.location);
    const double inf = std::numeric_limits<double>::infinity();
    TChangeSet header, lines;
    header.changes << TChange{TChange::Insert, {{u"jhbh"_s, QString()}, {u"rq"_s, u"2026-12-17 09:00:00"_s}}, {}, {}};
    lines.changes << TChange{TChange::Insert, {{u"bm"_s, u"HP1"_s}, {u"jj"_s, 2.5}}, {}, {}}
                  << TChange{TChange::Insert, {{u"bm"_s, u"HP2"_s}, {u"jj"_s, inf}}, {}, {}};
    const QList<std::pair<QString, const TChangeSet *>> written{{u"wwl_jhd_top"_s, &header}, {u"wwl_jhd_main"_s, &lines}};
    try {
        c.Execute(u"INSERT INTO wwl_jhd_main (jhbh, bm, jj) VALUES ('JH26120007', 'HP2', :j)"_s, {{u"j"_s, inf}});
        QFAIL("the infinity was stored");
    } catch (const TDbError &e) {
        const TDbError named = ProviderInput::DocFailure(e, u"JH26120007"_s, written);
        const QString said = u"单据 JH26120007 的单价“Infinity”不是有效的数字，请改正后再保存。"_s;
        QCOMPARE(named.Said(), said);
        QCOMPARE(SchemaChecks::Refusal(named.Message(), {}), said);
        // Rows that hold no refused value: the connection's words stand.
        QCOMPARE(ProviderInput::DocFailure(e, u"JH26120007"_s, {{u"wwl_jhd_top"_s, &header}}).Message(), e.Message());
    }
    try {
        c.Execute(u"INSERT INTO wwl_jhd_top (jhbh, rq) VALUES (NULL, '2026-12-17')"_s);
        QFAIL("a document without its number was stored");
    } catch (const TDbError &e) {
        QCOMPARE(ProviderInput::DocFailure(e, u"JH26120007"_s, written).Message(), e.Message());   // no check of a value
    }
}

// Values that got in before the checks (NaN and an infinity in a number
// column, a day of year 0 and one that does not exist in a date column) are
// kept and logged once; their rows are saved on every other column, and the
// bad value itself may stay as it is; a new bad value is refused.
void TestDbChecks::oldBadValuesAreSavedOnOtherColumns()
{
    TCheckedDb db(true, false);
    const bool pg = TestDb::Postgres();
    {
        TADOConnection c(newName("old"), db.location);
        // SQLite keeps no NaN: an infinity stands for both there.
        c.Execute(pg ? u"INSERT INTO wwl_main (bm, mcxh, InPrice, OutPrice) VALUES ('HPBAD', '坏值', 'NaN', '-Infinity')"_s
                     : u"INSERT INTO wwl_main (bm, mcxh, InPrice, OutPrice) VALUES ('HPBAD', '坏值', 9e999, -9e999)"_s);
        c.Execute(u"INSERT INTO M_ZhShChJH_Main (TOP_NO, M_XH, M_JiaoH, M_SHL) VALUES ('MZOLD', '7', '0000-01-01', 1)"_s);
    }
    QCOMPARE(db.Start(), QString());
    QCOMPARE(logged(db.location, pg ? u"%单价1%NaN%"_s : u"%单价1%Infinity%"_s), 1);
    QCOMPARE(logged(db.location, u"%回复交货期%0000-01-01%"_s), 1);
    // Saved on their other columns, the bad value left as it stands.
    for (const auto &[sql, value] : {std::pair{u"UPDATE wwl_main SET mcxh = ? WHERE bm = 'HPBAD'"_s, QVariant(u"改名"_s)},
                                     std::pair{u"UPDATE wwl_main SET Price = ? WHERE bm = 'HPBAD'"_s, QVariant(3.5)},
                                     std::pair{u"UPDATE M_ZhShChJH_Main SET M_SHL = ? WHERE M_XH = '7'"_s, QVariant(5)},
                                     std::pair{u"UPDATE M_ZhShChJH_Main SET M_JiaoH = M_JiaoH, M_SHL = ? WHERE M_XH = '7'"_s,
                                               QVariant(6)}}) {
        const TPlainResult r = plain(db.location, sql, {value});
        QVERIFY2(r.ok, qPrintable(sql + u": "_s + r.text));
    }
    QCOMPARE(scalar(db.location, u"SELECT mcxh FROM wwl_main WHERE bm = 'HPBAD'"_s).toString(), u"改名"_s);
    QCOMPARE(scalar(db.location, u"SELECT M_SHL FROM M_ZhShChJH_Main WHERE M_XH = '7'"_s).toInt(), 6);
    QCOMPARE(scalar(db.location, u"SELECT M_JiaoH FROM M_ZhShChJH_Main WHERE M_XH = '7'"_s).toString(), u"0000-01-01"_s);
    // A bad value in their place is refused; a good one mends them.
    QVERIFY(!plain(db.location, u"UPDATE M_ZhShChJH_Main SET M_JiaoH = ? WHERE M_XH = '7'"_s, {u"0000-01-02"_s}).ok);
    QVERIFY(!plain(db.location, u"UPDATE wwl_main SET OutPrice = ? WHERE bm = 'HPBAD'"_s, {u"Infinity"_s}).ok);
    QVERIFY(plain(db.location, u"UPDATE wwl_main SET InPrice = ? WHERE bm = 'HPBAD'"_s, {4.25}).ok);
    QCOMPARE(scalar(db.location, u"SELECT InPrice FROM wwl_main WHERE bm = 'HPBAD'"_s).toDouble(), 4.25);
    // The window marks what is left where it stands.
    const QVariant out = scalar(db.location, u"SELECT OutPrice FROM wwl_main WHERE bm = 'HPBAD'"_s);
    QCOMPARE(SchemaChecks::StoredMark(SchemaChecks::TKind::Number, out), u"保存的“-Infinity”不是有效的数字，请改正。"_s);
    QVERIFY(!SchemaChecks::StoredMark(SchemaChecks::TKind::Date, u"0000-01-01"_s).isEmpty());
    QVERIFY(!SchemaChecks::StoredMark(SchemaChecks::TKind::Number, QVariant(QByteArray("12"))).isEmpty());
}

// A PostgreSQL database whose date checks are the constraints of the
// earlier form (NOT VALID: they tested a whole row at every update) has them
// replaced by the triggers at its next start; a row holding an old bad date
// is then saved on its other columns.
void TestDbChecks::postgresChecksOfTheEarlierFormBecomeTriggers()
{
    if (!TestDb::Postgres())
        QSKIP("PostgreSQL's checks of an earlier form");
    TCheckedDb db(false);
    {
        TADOConnection c(newName("earlier"), db.location);
        c.Execute(u"INSERT INTO M_ZhShChJH_Main (TOP_NO, M_XH, M_JiaoH) VALUES ('MZ5', '5', '2026-02-03')"_s);
        c.Execute(u"DROP TRIGGER zuvo_check_m_zhshchjh_main ON M_ZhShChJH_Main"_s);
        c.Execute(u"UPDATE M_ZhShChJH_Main SET M_JiaoH = '2026/02/31' WHERE M_XH = '5'"_s);
        c.Execute(u"ALTER TABLE M_ZhShChJH_Main ADD CONSTRAINT zuvo_date_m_zhshchjh_main_m_jiaoh "
                  "CHECK (zuvo_is_moment(M_JiaoH)) NOT VALID"_s);
        QVERIFY(!SchemaChecks::Present(c));
        c.Execute(u"DROP FUNCTION zuvo_schema_stamp()"_s);   // as that program left it: no stamp
        // What the earlier form did: the row cannot be saved on another column.
        QVERIFY(!plain(db.location, u"UPDATE M_ZhShChJH_Main SET M_SHL = ? WHERE M_XH = '5'"_s, {3}).ok);
    }
    QCOMPARE(db.Start(), QString());
    TADOConnection c(newName("after"), db.location);
    QVERIFY(SchemaChecks::Present(c));
    QCOMPARE(c.Scalar(u"SELECT count(*) FROM pg_constraint WHERE conname LIKE 'zuvo\\_date\\_%'"_s).toInt(), 0);
    const TPlainResult saved = plain(db.location, u"UPDATE M_ZhShChJH_Main SET M_SHL = ? WHERE M_XH = '5'"_s, {3});
    QVERIFY2(saved.ok, qPrintable(saved.text));
    const TPlainResult bad = plain(db.location, u"UPDATE M_ZhShChJH_Main SET M_JiaoH = ? WHERE M_XH = '5'"_s, {u"2026-02-30"_s});
    QVERIFY(!bad.ok);
    QCOMPARE(SchemaChecks::Refusal(bad.text, bad.code), u"回复交货期 不是有效的日期，请重新输入。"_s);
    QCOMPARE(logged(db.location, u"%回复交货期%2026/02/31%"_s), 1);
}

// A copy of many rows puts a table's checks aside inside its transaction and
// back before it commits (SchemaChecks::AsideStatements, BackStatements):
// meanwhile a value the checks refuse is written; once back, the checks are
// this program's and refuse the next one. A transaction that ends without
// them back rolls back, and the checks are there as they were.
void TestDbChecks::checksPutAsideAndBack()
{
    TCheckedDb db(false);
    const bool sqlite = !TestDb::Postgres();
    QVERIFY(!SchemaChecks::AsideStatements(u"wwl_main"_s, sqlite).isEmpty());
    QVERIFY(SchemaChecks::AsideStatements(u"wwl_no_such_table"_s, sqlite).isEmpty());
    {
        TADOConnection c(newName("aside"), db.location);
        TTransaction trans(c);
        for (const QString &s : SchemaChecks::AsideStatements(u"WWL_MAIN"_s, sqlite))
            c.Execute(s);
        QVERIFY(!SchemaChecks::Present(c));
        c.Execute(u"INSERT INTO wwl_main (bm, InPrice) VALUES (:b, :p)"_s, {{u"b"_s, u"HPA"_s}, {u"p"_s, u"NaN"_s}});
        for (const QString &s : SchemaChecks::BackStatements(u"wwl_main"_s, sqlite))
            c.Execute(s);
        QVERIFY(SchemaChecks::Present(c));
        trans.Commit();
    }
    QCOMPARE(scalar(db.location, u"SELECT count(*) FROM wwl_main WHERE bm = 'HPA'"_s).toInt(), 1);
    QVERIFY(!plain(db.location, u"INSERT INTO wwl_main (bm, InPrice) VALUES (?, ?)"_s, {u"HPB"_s, u"NaN"_s}).ok);
    {
        TADOConnection c(newName("aside-only"), db.location);
        TTransaction trans(c);
        for (const QString &s : SchemaChecks::AsideStatements(u"wwl_main"_s, sqlite))
            c.Execute(s);
        QVERIFY(!SchemaChecks::Present(c));
    }
    TADOConnection c(newName("after"), db.location);
    QVERIFY(SchemaChecks::Present(c));
    QVERIFY(!plain(db.location, u"INSERT INTO wwl_main (bm, InPrice) VALUES (?, ?)"_s, {u"HPC"_s, u"NaN"_s}).ok);
}

// The checks made again on a database that has them: the same checks, no
// value logged twice, and the start after finds them there (one read).
void TestDbChecks::installedAgainChangesNothing()
{
    TCheckedDb db(true);
    const int before = logged(db.location, u"%"_s);
    QVERIFY(before > 0);
    TADOConnection c(newName("again"), db.location);
    QVERIFY(SchemaChecks::Present(c));
    const int rewrites = rewritesLogged(db.location, u"%"_s);
    const SchemaChecks::TInstalled again = SchemaChecks::Install(c);
    QVERIFY(again.kept > 0);
    QCOMPARE(again.rewritten, 0);
    QCOMPARE(rewritesLogged(db.location, u"%"_s), rewrites);
    QVERIFY(SchemaChecks::Present(c));
    QCOMPARE(logged(db.location, u"%"_s), before);
    QVERIFY(!plain(db.location, u"UPDATE M_ZhShChJH_Main SET M_JiaoH = ? WHERE M_XH = '2'"_s, {u"2026-02-30"_s}).ok);
    QVERIFY(!plain(db.location, u"INSERT INTO wwl_main (bm, InPrice) VALUES (?, ?)"_s, {u"HPX"_s, u"NaN"_s}).ok);
}

// Four workstations starting at the same moment on an older database (on
// SQLite one whose texts are to be rewritten): one upgrades (under the write
// lock, where it reads what is there), the others wait for it and find it
// done; none is told of a failure, none goes on before the database is this
// program's, the checks are made once and each kept value is logged once;
// no copy of the file is made.
void TestDbChecks::startsTogetherUpgradeOnce()
{
    TCheckedDb db(true, false);
    QMutex mutex;
    int triggersMade = 0;
    TADOConnection::SetAnyStatementHook([&](const TADOConnection &, const QString &sql, quint64) {
        if (sql.trimmed().startsWith(u"CREATE TRIGGER"_s, Qt::CaseInsensitive)) {
            QMutexLocker lock(&mutex);
            ++triggersMade;
        }
    });
    constexpr int kStarts = 4;
    QStringList said(kStarts);
    std::atomic<int> ready{0};
    std::vector<std::thread> starts;
    for (int i = 0; i < kStarts; ++i)
        starts.emplace_back([&, i] {
            ++ready;
            while (ready.load() < kStarts)
                std::this_thread::yield();
            try {
                said[i] = db.Start();
                // What the start went on with: this program's schema.
                TADOConnection c(newName("went-on"), db.location);
                if (!(Schema::ReadMark(c) == Schema::ProgramMark()))
                    said[i] = u"went on with the older schema"_s;
            } catch (const TDbError &e) {
                said[i] = e.Message();
            }
        });
    for (std::thread &t : starts)
        t.join();
    StatementWatch::Resume();
    for (const QString &notice : std::as_const(said))
        QVERIFY2(notice.isEmpty(), qPrintable(notice));
    int oneUpgrade = 0;
    for (const QString &s : SchemaChecks::Statements(!TestDb::Postgres()))
        oneUpgrade += s.trimmed().startsWith(u"CREATE TRIGGER"_s, Qt::CaseInsensitive) ? 1 : 0;
    QVERIFY(oneUpgrade > 0);
    QCOMPARE(triggersMade, oneUpgrade);
    {
        TADOConnection c(newName("after"), db.location);
        QVERIFY(SchemaChecks::Present(c));
    }
    QCOMPARE(logged(db.location, u"%"_s), TestDb::Postgres() ? 3 : 4);
    if (!TestDb::Postgres()) {
        QCOMPARE(QDir(db.dir.path()).entryList({u"*.db"_s}, QDir::Files), QStringList{u"ZuvoMD.db"_s});
        QCOMPARE(rewritesLogged(db.location, u"%"_s), 5);
    }
    QVERIFY(!plain(db.location, u"UPDATE M_ZhShChJH_Main SET M_JiaoH = ? WHERE M_XH = '2'"_s, {u"2026-02-30"_s}).ok);
}

namespace {
// Another program's hold on the database, on a plain connection: on
// PostgreSQL a reader in an open transaction that has locked a table (as a
// long report's read does), on SQLite a writer in an open transaction (the
// file's write lock), beside a reader in an open transaction.
class THolder {
public:
    explicit THolder(const QString &location) : m_conn(newName("holder"), location), m_reader(newName("reader"), location)
    {
        QSqlQuery q(m_conn.Database());
        if (TestDb::Postgres()) {
            QVERIFY(q.exec(u"BEGIN"_s));
            // A table the upgrade changes (its check is made anew).
            QVERIFY2(q.exec(u"LOCK TABLE M_ZhShChJH_Main IN ACCESS SHARE MODE"_s), qPrintable(q.lastError().text()));
        } else {
            QVERIFY(q.exec(u"BEGIN IMMEDIATE"_s));
            QSqlQuery r(m_reader.Database());
            QVERIFY(r.exec(u"BEGIN"_s));
            QVERIFY(r.exec(u"SELECT count(*) FROM M_ZhShChJH_Main"_s) && r.next());
        }
    }
    void LetGo()
    {
        if (std::exchange(m_holding, false))
            QSqlQuery(m_conn.Database()).exec(u"ROLLBACK"_s);
    }
    // The SQLite reader lets go only after the upgrade: it never held it up.
    void ReaderLetsGo()
    {
        if (std::exchange(m_reading, false) && !TestDb::Postgres())
            QSqlQuery(m_reader.Database()).exec(u"ROLLBACK"_s);
    }

private:
    bool m_holding = true;
    bool m_reading = true;
    TADOConnection m_conn;
    TADOConnection m_reader;
};

// What the upgrade says while it waits.
struct TSaid {
    TSaid()
    {
        UpgradeWaits::SetNotice([this](const QString &s) {
            QMutexLocker lock(&mutex);
            said << s;
        });
    }
    ~TSaid() { UpgradeWaits::SetNotice({}); }
    QStringList Said()
    {
        QMutexLocker lock(&mutex);
        return said;
    }
    QMutex mutex;
    QStringList said;
};

// What the program's start waits for: the held table on PostgreSQL, the file on SQLite.
QString heldWords()
{
    return TestDb::Postgres() ? u"数据表 M_ZhShChJH_Main 正被其他程序使用"_s : u"数据库正被其他程序使用"_s;
}

// A database that the new program's start upgrades, as a firm uses it.
// SQLite: the fixture of an earlier program, in write-ahead logging as the
// program makes its files. PostgreSQL: its checks there in an earlier form
// (two tables' functions that let everything through) and no stamp: the
// upgrade makes each table's trigger anew, and dropping a trigger takes a
// lock that the table's readers hold off (and queue behind).
void makeInUse(const QString &location)
{
    TADOConnection c(newName("in-use"), location);
    if (c.IsSqlite()) {
        c.Execute(u"PRAGMA journal_mode=WAL"_s);
        return;
    }
    for (const QString &table : {u"wwl_main"_s, u"m_zhshchjh_main"_s})
        c.Execute(u"CREATE OR REPLACE FUNCTION zuvo_check_%1() RETURNS trigger LANGUAGE plpgsql "
                  "AS $$BEGIN RETURN NEW; END$$"_s.arg(table));
    c.Execute(u"DROP FUNCTION zuvo_schema_stamp()"_s);
}

bool stamped(const QString &location)
{
    TADOConnection c(newName("stamp"), location);
    if (c.IsSqlite())
        return c.Scalar(u"PRAGMA user_version"_s).toInt() != 0;
    return c.Scalar(u"SELECT count(*) FROM pg_proc WHERE proname = 'zuvo_schema_stamp'"_s).toInt() == 1;
}
} // namespace

// A start on an older database while another program holds what the upgrade
// needs (PostgreSQL: a table a reader has locked in an open transaction;
// SQLite: the file's write lock): the upgrade waits a try at a time and lets
// go between tries, saying so; a reader started meanwhile is answered before
// the holder lets go (not held behind the upgrade for the lock wait); the
// upgrade finishes once the holder lets go, nothing reported. On SQLite a
// reader in an open transaction all along holds nothing up.
void TestDbChecks::upgradeWaitsATryAtATime()
{
    TCheckedDb db(true, TestDb::Postgres());
    makeInUse(db.location);
    TSaid said;
    THolder holder(db.location);
    std::atomic<bool> done{false};
    QString notice = u"not started"_s;
    std::thread start([&] {
        try {
            notice = db.Start();
        } catch (const TDbError &e) {
            notice = e.Message();
        }
        done = true;
    });
    // Whatever fails below, the holder lets go and the start ends before the test does.
    struct TJoin {
        THolder &holder;
        std::thread &start;
        ~TJoin()
        {
            holder.LetGo();
            if (start.joinable())
                start.join();
            holder.ReaderLetsGo();
        }
    } join{holder, start};
    auto waited = [&] {
        const QStringList s = said.Said();
        return !s.isEmpty() && s.constFirst().contains(heldWords(), Qt::CaseInsensitive);
    };
    QTRY_VERIFY_WITH_TIMEOUT(waited() || done, 60000);
    QVERIFY2(waited(), qPrintable(said.Said().join(u'\n') + notice));
    // A reader that comes now is answered while the upgrade still waits.
    QCOMPARE(scalar(db.location, u"SELECT count(*) FROM M_ZhShChJH_Main WHERE M_XH = '1'"_s).toInt(), 1);
    QVERIFY(!done);
    holder.LetGo();
    start.join();
    QVERIFY2(notice.isEmpty(), qPrintable(notice));
    holder.ReaderLetsGo();
    QVERIFY(stamped(db.location));
    TADOConnection c(newName("after"), db.location);
    QVERIFY(SchemaChecks::Present(c));
    QVERIFY(!plain(db.location, u"UPDATE M_ZhShChJH_Main SET M_JiaoH = ? WHERE M_XH = '2'"_s, {u"2026-02-30"_s}).ok);
}

// A hold that outlasts the start's lock wait (SQLite: the file's write lock;
// PostgreSQL: a table the upgrade changes): the start gives up at it (not
// later), unstamped, its words said, and goes no further: nothing changed
// (the older checks all there, none of the new ones), and the program ends
// with its words rather than work on the older schema. The next start does
// it all.
void TestDbChecks::upgradeGivesUpWithinTheLockWait()
{
    TCheckedDb db(true, TestDb::Postgres());
    makeInUse(db.location);
    TSaid said;
    const TDbLimits limits = TADOConnection::DefaultLimits();
    TDbLimits shorter = limits;
    shorter.lockWaitMs = 3 * UpgradeWaits::kTryMs;
    QString notice;
    bool busy = false;
    const QString before = TestDb::Dump(db.location);
    {
        THolder holder(db.location);
        TADOConnection::SetDefaultLimits(shorter);
        QElapsedTimer took;
        took.start();
        try {
            notice = db.Start();
        } catch (const Schema::TNotUpgraded &e) {
            notice = e.Said();
            busy = e.Why() == Schema::TNotUpgraded::TWhy::Busy;
        }
        const qint64 ms = took.elapsed();
        TADOConnection::SetDefaultLimits(limits);
        QVERIFY2(ms < 10 * shorter.lockWaitMs, qPrintable(QString::number(ms)));
        QVERIFY(said.Said().size() >= 2);
        holder.LetGo();
        holder.ReaderLetsGo();
    }
    QVERIFY(!stamped(db.location));
    // The start goes no further with the older schema, says why, and changed nothing.
    QVERIFY(busy);
    QVERIFY2(notice.startsWith(u"数据库需要更新，但已等待 "_s), qPrintable(notice));
    QCOMPARE(TestDb::Dump(db.location), before);
    QCOMPARE(db.Start(), QString());
    QVERIFY(stamped(db.location));
    TADOConnection c(newName("after"), db.location);
    QVERIFY(SchemaChecks::Present(c));
    QVERIFY(!plain(db.location, u"UPDATE M_ZhShChJH_Main SET M_JiaoH = ? WHERE M_XH = '1'"_s, {u"2026-02-31"_s}).ok);
}

QTEST_GUILESS_MAIN(TestDbChecks)
#include "tst_dbchecks.moc"
