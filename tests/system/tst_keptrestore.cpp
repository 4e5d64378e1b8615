// Backups and the bulk copies' checks, on SQLite and (as tst_keptrestore_pg)
// on PostgreSQL: a backup holding what the database's checks refuse (an older
// row's impossible date, a text in a number column, NaN) restores it as it
// was, logged once, the checks back after it, and the supervisor is told once;
// a backup an older release made restores and is brought up to this schema;
// a database each older release made, brought up, backs up and restores; a
// table an older release left is left out of the backup; a restore that fails
// midway leaves the database as it was, with every check; the year-end
// refuses to carry into an opening quantity that is no number.

#include "backupparts.h"
#include "backuprestore.h"
#include "keptnotice.h"
#include "suitehelpers.h"
#include "testsupport.h"
#include "yearend.h"

#include "core/datamodule.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/bulkchecks.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/schema.h"
#include "platform/dataset/schemachecks.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kLogged = u"SELECT count(*) FROM wwl_xtrj_log WHERE caidan = '数据检查' AND jhbh <> '已告知'"_s;

// Runs statements on an SQLite file of its own (a backup) as another program
// would: its checks' triggers dropped first.
void writeInto(const QString &file, const QStringList &statements)
{
    Backup::Parts::TSideConnection side(file, false);
    QVERIFY(side.IsOpen());
    QSqlQuery q(side.Db());
    QStringList triggers;
    QVERIFY(q.exec(u"SELECT name FROM sqlite_master WHERE type = 'trigger'"_s));
    while (q.next())
        triggers << q.value(0).toString();
    for (const QString &t : std::as_const(triggers))
        QVERIFY(q.exec(u"DROP TRIGGER \"%1\""_s.arg(t)));
    for (const QString &s : statements)
        QVERIFY2(q.exec(s), qPrintable(s + u": "_s + q.lastError().text()));
}

QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList tablesOf(const QString &sqliteFile)
{
    Backup::Parts::TSideConnection side(sqliteFile, true);
    return Backup::Parts::ReadCatalogue(side.Db()).keys();
}

// A value as the log shows it ("NaN" for a NaN, whatever the driver hands over).
QString shown(TADOConnection &db, const QString &sql)
{
    return SchemaChecks::ShownValue(db.Scalar(sql));
}

QString fixturesDir()
{
    return QFINDTESTDATA("../upgrade/fixtures/schemas");
}

// An older release's schema with a table this schema dropped and the odd
// rows such a program let through: the newest fixture that has one, else the oldest.
QString olderFixture()
{
    const QDir dir(fixturesDir());
    QStringList files = dir.entryList({u"*.sql"_s}, QDir::Files, QDir::Name);
    for (auto it = files.crbegin(); it != files.crend(); ++it)
        if (bytesOf(dir.filePath(*it)).contains("CREATE TABLE w_docnoissued"))
            return dir.filePath(*it);
    return files.isEmpty() ? QString() : dir.filePath(files.first());
}

} // namespace

class TestKeptRestore : public QObject {
    Q_OBJECT
private slots:
    void keptValuesRestore();
    void numberTextsOnPostgres();
    void failingMidwayKeepsEveryCheck();
    void olderBackupRestoredAndUpgraded();
    void leftoverTableLeftOutOfTheBackup();
    void everyOlderDatabaseBacksUpAndRestores_data();
    void everyOlderDatabaseBacksUpAndRestores();
    void everyReleasesBackupRestores_data();
    void everyReleasesBackupRestores();
    void yearEndRefusesAQuantityThatIsNoNumber();
};

// A backup holding an impossible date, NaN and (SQLite) a text in a number
// column: restored as they were, logged once, the checks back, the supervisor
// told once; what is written after is checked again.
void TestKeptRestore::keptValuesRestore()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    TADOConnection &db = dm->ADOMain;
    const bool pg = TestDb::Postgres();
    program.Seed({u"insert into wwl_main(bm,mcxh,InPrice,Price) values('HP0001','旧货品',5,7)"_s,
                  u"insert into wwl_lld_top(jhbh,rq,zt,zf) values('DH23020001','2026-03-01','N','N')"_s});
    const QString backup = program.Dir() + u"kept.db"_s;
    QString why, copy;
    QVERIFY2(Backup::BackupDatabase(db, backup, false, &why), qPrintable(why));
    QStringList odd{u"UPDATE wwl_main SET Price = 'NaN' WHERE bm = 'HP0001'"_s,
                    u"UPDATE wwl_lld_top SET rq = '2026-02-30' WHERE jhbh = 'DH23020001'"_s};
    if (!pg)
        odd << u"UPDATE wwl_main SET InPrice = 'abc' WHERE bm = 'HP0001'"_s;
    writeInto(backup, odd);
    program.Seed({u"delete from wwl_main"_s, u"delete from wwl_lld_top"_s});

    QVERIFY2(Backup::RestoreDatabase(db, backup, &copy, &why), qPrintable(why));
    QCOMPARE(shown(db, u"SELECT Price FROM wwl_main WHERE bm = 'HP0001'"_s), u"NaN"_s);
    QCOMPARE(shown(db, u"SELECT rq FROM wwl_lld_top WHERE jhbh = 'DH23020001'"_s), u"2026-02-30"_s);
    if (!pg)
        QCOMPARE(shown(db, u"SELECT InPrice FROM wwl_main WHERE bm = 'HP0001'"_s), u"abc"_s);
    QVERIFY(SchemaChecks::Present(db));
    const int kept = pg ? 2 : 3;
    QCOMPARE(db.Scalar(kLogged).toInt(), kept);
    QCOMPARE(BulkChecks::Kept(db).size(), kept);

    // The supervisor is told once: how many, and where.
    const QString told = KeptNotice::TakeForSupervisor(db, u"MG417"_s, u"管理员"_s);
    QVERIFY2(told.contains(u"%1 个值"_s.arg(kept)), qPrintable(told));
    QVERIFY2(told.contains(u"HP0001"_s) && told.contains(u"DH23020001"_s) && told.contains(u"“NaN”"_s), qPrintable(told));
    QCOMPARE(KeptNotice::TakeForSupervisor(db, u"MG417"_s, u"管理员"_s), QString());

    // Restored again: the backup's log, each kept value in it once.
    QVERIFY2(Backup::RestoreDatabase(db, backup, &copy, &why), qPrintable(why));
    QCOMPARE(db.Scalar(kLogged).toInt(), kept);

    // What is written after the restore is checked as before.
    QVERIFY_THROWS_EXCEPTION(TDbError, db.Execute(u"UPDATE wwl_main SET OutPrice = 'NaN' WHERE bm = 'HP0001'"_s));
    QVERIFY_THROWS_EXCEPTION(TDbError, db.Execute(u"UPDATE wwl_lld_top SET rq = '2026-02-31' WHERE jhbh = 'DH23020001'"_s));
}

// PostgreSQL's number columns take no text: a backup's text that reads as a
// number is restored as that number, one that is no number refuses the
// restore, named, with nothing changed.
void TestKeptRestore::numberTextsOnPostgres()
{
    if (!TestDb::Postgres())
        QSKIP("SQLite keeps such a text as it was (keptValuesRestore)");
    TTestProgram program;
    TADOConnection &db = program.DataModule()->ADOMain;
    program.Seed({u"insert into wwl_main(bm,mcxh,InPrice,OutPrice) values('HP0001','旧货品',5,6)"_s});
    const QString backup = program.Dir() + u"texts.db"_s;
    QString why, copy;
    QVERIFY2(Backup::BackupDatabase(db, backup, false, &why), qPrintable(why));
    writeInto(backup, {u"UPDATE wwl_main SET InPrice = 'abc', OutPrice = '１２' WHERE bm = 'HP0001'"_s});
    program.Exec(u"update wwl_main set mcxh = '改过' where bm = 'HP0001'"_s);
    const QString before = DumpTable(db, u"wwl_main"_s) + DumpTable(db, u"wwl_user"_s);

    QVERIFY(!Backup::RestoreDatabase(db, backup, &copy, &why));
    const QString refusal =
        SchemaChecks::ValueRefusal({u"wwl_main"_s, u"InPrice"_s, u"HP0001"_s, u"abc"_s, SchemaChecks::TKind::Number});
    QVERIFY2(refusal.contains(u"HP0001"_s) && refusal.contains(u"“abc”"_s), qPrintable(refusal));
    QCOMPARE(why, refusal);
    QCOMPARE(DumpTable(db, u"wwl_main"_s) + DumpTable(db, u"wwl_user"_s), before);
    QVERIFY(SchemaChecks::Present(db));

    writeInto(backup, {u"UPDATE wwl_main SET InPrice = '1,234.5' WHERE bm = 'HP0001'"_s});
    QVERIFY2(Backup::RestoreDatabase(db, backup, &copy, &why), qPrintable(why));
    QCOMPARE(db.Scalar(u"SELECT InPrice FROM wwl_main WHERE bm = 'HP0001'"_s).toDouble(), 1234.5);
    QCOMPARE(db.Scalar(u"SELECT OutPrice FROM wwl_main WHERE bm = 'HP0001'"_s).toDouble(), 12.0);
    QCOMPARE(db.Scalar(u"SELECT mcxh FROM wwl_main WHERE bm = 'HP0001'"_s).toString(), u"旧货品"_s);
}

// A restore that fails after many tables were copied with their checks put
// aside (a user's code twice, where the live database's index takes it once):
// the database as it was, every check there.
void TestKeptRestore::failingMidwayKeepsEveryCheck()
{
    TTestProgram program;
    TADOConnection &db = program.DataModule()->ADOMain;
    program.Seed({u"insert into wwl_main(bm,mcxh,InPrice) values('HP0001','货品',5)"_s,
                  u"insert into wwl_user(bm,name,pass,Flat) values('MG500','张三','x','N')"_s});
    const QString backup = program.Dir() + u"twice.db"_s;
    QString why, copy;
    QVERIFY2(Backup::BackupDatabase(db, backup, false, &why), qPrintable(why));
    writeInto(backup, {u"UPDATE wwl_main SET InPrice = 'NaN'"_s, u"DROP INDEX ux_wwl_user_bm"_s,
                       u"INSERT INTO wwl_user(bm,name,pass,Flat) SELECT bm,name,pass,Flat FROM wwl_user WHERE bm = 'MG500'"_s});
    program.Seed({u"update wwl_main set InPrice = 6"_s,
                  u"insert into wwl_user(bm,name,pass,Flat) values('MG501','李四','y','N')"_s});
    const QStringList tables{u"wwl_main"_s, u"wwl_user"_s, u"wwl_xtrj_log"_s, u"wwl_lld_top"_s};
    QString before;
    for (const QString &t : tables)
        before += DumpTable(db, t);

    QVERIFY(!Backup::RestoreDatabase(db, backup, &copy, &why));
    QVERIFY(!why.isEmpty());
    QString after;
    for (const QString &t : tables)
        after += DumpTable(db, t);
    QCOMPARE(after, before);
    QVERIFY(SchemaChecks::Present(db));
    QVERIFY_THROWS_EXCEPTION(TDbError, db.Execute(u"UPDATE wwl_main SET InPrice = 'NaN'"_s));
    // Nothing of the copy holds the tables: another connection writes them at once.
    TADOConnection other(u"after-failure"_s, program.DatabaseFile());
    QCOMPARE(other.Execute(u"UPDATE wwl_main SET InPrice = 7"_s), 1);
}

// A backup an older release made (an SQLite file of an earlier schema, with
// a table this schema dropped and the odd rows such a program let through):
// restored and brought up to this schema, as a start brings up the database
// itself: readable texts in number columns are numbers, the rest kept and
// logged, the dropped table left out; the file chosen is left as it was.
void TestKeptRestore::olderBackupRestoredAndUpgraded()
{
    const QString fixture = olderFixture();
    QVERIFY(!fixture.isEmpty());
    TTestProgram program;
    TADOConnection &db = program.DataModule()->ADOMain;
    const bool pg = TestDb::Postgres();
    const QString backup = program.Dir() + u"older.db"_s;
    {
        QFile empty(backup);
        QVERIFY(empty.open(QIODevice::WriteOnly));   // an empty file is an empty SQLite database
    }
    TestDb::LoadOlderDatabase(backup, fixture);
    const QByteArray chosen = bytesOf(backup);
    QCOMPARE(Backup::CheckBackupFile(db, backup), Backup::TRestoreCheck::Ok);
    QString why, copy;
    if (pg) {
        // A text that is no number has no place in PostgreSQL's number column: named, nothing restored.
        QVERIFY(!Backup::RestoreDatabase(db, backup, &copy, &why));
        QVERIFY2(why.contains(u"HP0001"_s) && why.contains(u"“abc”"_s), qPrintable(why));
        QVERIFY(SchemaChecks::Present(db));
        QCOMPARE(db.Scalar(u"SELECT count(*) FROM wwl_main"_s).toInt(), 0);
        writeInto(backup, {u"UPDATE wwl_main SET InPrice = 5 WHERE InPrice = 'abc'"_s});
    }
    QVERIFY2(Backup::RestoreDatabase(db, backup, &copy, &why), qPrintable(why));
    if (!pg)
        QCOMPARE(bytesOf(backup), chosen);
    QVERIFY(SchemaChecks::Present(db));
    // As the upgrade leaves an older database's rows.
    QCOMPARE(shown(db, u"SELECT dtime FROM wwl_main WHERE bm = 'HP0002'"_s), u"2024-02-30 08:00:00"_s);
    QCOMPARE(shown(db, u"SELECT rq FROM wwl_lld_top WHERE jhbh = 'DH23020001'"_s), u"2026-02-30"_s);
    QCOMPARE(db.Scalar(u"SELECT OutPrice FROM wwl_main WHERE bm = 'HP0001'"_s).toDouble(), 12.0);
    QCOMPARE(db.Scalar(u"SELECT Price FROM wwl_main WHERE bm = 'HP0001'"_s).toDouble(), 1234.5);
    QVERIFY(db.Scalar(u"SELECT DepotUp FROM wwl_main WHERE bm = 'HP0001'"_s).isNull());
    QCOMPARE(shown(db, u"SELECT InPrice FROM wwl_main WHERE bm = 'HP0001'"_s), pg ? u"5"_s : u"abc"_s);
    // Each kept value is in the log once.
    const int kept = int(BulkChecks::Kept(db).size());
    QVERIFY(kept >= (pg ? 2 : 3));
    QCOMPARE(db.Scalar(u"SELECT count(DISTINCT jl) FROM wwl_xtrj_log WHERE caidan = '数据检查'"_s).toInt(),
             db.Scalar(kLogged).toInt());
    QVERIFY(db.Scalar(kLogged).toInt() >= kept);
    // The older release's table stays out of the live database; nothing of the upgrade's copy stays.
    QVERIFY(!Backup::Parts::ReadCatalogue(db).contains(u"w_docnoissued"_s));
    QVERIFY(QDir(QFileInfo(copy).absolutePath()).entryList({u".zuvo-restore-*"_s}, QDir::Dirs | QDir::Hidden).isEmpty());
}

// A table an older release left in the database (one this schema dropped):
// the backup holds the schema's tables alone, and restores.
void TestKeptRestore::leftoverTableLeftOutOfTheBackup()
{
    TTestProgram program;
    TADOConnection &db = program.DataModule()->ADOMain;
    program.Seed({u"CREATE TABLE w_docnoissued (jhbh TEXT)"_s,
                  u"INSERT INTO w_docnoissued (jhbh) VALUES ('SH26010001')"_s,
                  u"insert into wwl_user(bm,name,pass,Flat) values('MG500','张三','x','N')"_s});
    const QString backup = program.Dir() + u"leftover.db"_s;
    QString why, copy;
    QVERIFY2(Backup::BackupDatabase(db, backup, false, &why), qPrintable(why));
    QVERIFY(!tablesOf(backup).contains(u"w_docnoissued"_s));
    QVERIFY(tablesOf(backup).contains(u"wwl_user"_s));
    program.Exec(u"delete from wwl_user where bm = 'MG500'"_s);
    QVERIFY2(Backup::RestoreDatabase(db, backup, &copy, &why), qPrintable(why));
    QCOMPARE(db.Scalar(u"SELECT count(*) FROM wwl_user WHERE bm = 'MG500'"_s).toInt(), 1);
    // The live database's own leftover is not the restore's to touch.
    QCOMPARE(db.Scalar(u"SELECT count(*) FROM w_docnoissued"_s).toInt(), 1);
}

void TestKeptRestore::everyOlderDatabaseBacksUpAndRestores_data()
{
    QTest::addColumn<QString>("file");
    const QDir dir(fixturesDir());
    for (const QString &f : dir.entryList({u"*.sql"_s}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(f.chopped(4))) << dir.filePath(f);
}

// A database each older release made, brought up by this program's start,
// backs up (the schema's tables alone) and restores.
void TestKeptRestore::everyOlderDatabaseBacksUpAndRestores()
{
    QFETCH(QString, file);
    TTestProgram program(false);
    if (!TestDb::Postgres()) {
        QFile empty(program.DatabaseFile());
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    TestDb::LoadOlderDatabase(program.DatabaseFile(), file);
    QString notice;
    Schema::EnsureDatabase(program.DatabaseFile(), u"older-start"_s, &notice);
    QVERIFY2(notice.isEmpty(), qPrintable(notice));
    TADOConnection &db = program.DataModule()->ADOMain;
    const QString before = DumpTable(db, u"wwl_main"_s) + DumpTable(db, u"wwl_lld_top"_s);
    const QString backup = program.Dir() + u"after-update.db"_s;
    QString why, copy;
    QVERIFY2(Backup::BackupDatabase(db, backup, false, &why), qPrintable(why));
    for (const QString &t : tablesOf(backup))
        QVERIFY2(Backup::Parts::OwnSchema().tables.contains(t), qPrintable(t));
    program.Exec(u"delete from wwl_main"_s);
    QVERIFY2(Backup::RestoreDatabase(db, backup, &copy, &why), qPrintable(why));
    QCOMPARE(DumpTable(db, u"wwl_main"_s) + DumpTable(db, u"wwl_lld_top"_s), before);
    QVERIFY(SchemaChecks::Present(db));
}

void TestKeptRestore::everyReleasesBackupRestores_data()
{
    everyOlderDatabaseBacksUpAndRestores_data();
}

// A backup each earlier release made (an SQLite file of its schema with the
// odd rows such a program let through, as its 数据备份 wrote it from either
// database) restores into this release and is brought up with it: the
// check accepts it, the restore succeeds, the rows are there, the database
// is this release's with every check. On PostgreSQL a text that is no number
// has no place in a number column (the restore names it): it is mended in
// the backup first.
void TestKeptRestore::everyReleasesBackupRestores()
{
    QFETCH(QString, file);
    TTestProgram program;
    TADOConnection &db = program.DataModule()->ADOMain;
    const QString backup = program.Dir() + u"release-backup.db"_s;
    {
        QFile empty(backup);
        QVERIFY(empty.open(QIODevice::WriteOnly));   // an empty file is an empty SQLite database
    }
    TestDb::LoadOlderDatabase(backup, file);
    if (TestDb::Postgres())
        writeInto(backup, {u"UPDATE wwl_main SET InPrice = 5 WHERE InPrice = 'abc'"_s});
    int goods = 0;
    {
        Backup::Parts::TSideConnection side(backup, true);
        QSqlQuery q(side.Db());
        QVERIFY(q.exec(u"SELECT count(*) FROM wwl_main"_s) && q.next());
        goods = q.value(0).toInt();
    }
    QVERIFY(goods > 0);
    QString detail;
    QCOMPARE(Backup::CheckBackupFile(db, backup, &detail), Backup::TRestoreCheck::Ok);
    QString why, copy;
    QVERIFY2(Backup::RestoreDatabase(db, backup, &copy, &why), qPrintable(why));
    QCOMPARE(db.Scalar(u"SELECT count(*) FROM wwl_main"_s).toInt(), goods);
    QVERIFY(SchemaChecks::Present(db));
    QVERIFY(Schema::Look(db).checksThere);
}

// The year-end carries into no opening quantity that is no number (kept by
// an upgrade): SQLite would write the change alone over it. Refused, named,
// nothing changed, the checks there; such a quantity of goods that did not
// move stops nothing.
void TestKeptRestore::yearEndRefusesAQuantityThatIsNoNumber()
{
    TTestProgram program;
    TADOConnection &db = program.DataModule()->ADOMain;
    const QString odd = TestDb::Postgres() ? u"'NaN'"_s : u"'abc'"_s;
    program.Seed({u"insert into wwl_main(bm,mcxh,startnu) values('HPA','甲',10),('HPB','乙',20)"_s,
                  u"insert into wwl_jhd_top(jhbh,rq,zf) values('SH24120001','2024-12-01','N')"_s,
                  u"insert into wwl_jhd_main(jhbh,bm,shl) values('SH24120001','HPA',5)"_s});
    TestDb::KeepOlderValue(u"wwl_main"_s, u"update wwl_main set startnu = %1 where bm = 'HPB'"_s.arg(odd));
    YearEndCarryOver(db, QDate(2024, 12, 31));   // HPB did not move
    QCOMPARE(db.Scalar(u"SELECT startnu FROM wwl_main WHERE bm = 'HPA'"_s).toDouble(), 15.0);
    QCOMPARE(shown(db, u"SELECT startnu FROM wwl_main WHERE bm = 'HPB'"_s), TestDb::Postgres() ? u"NaN"_s : u"abc"_s);

    program.Seed({u"insert into wwl_jhd_top(jhbh,rq,zf) values('SH24120002','2024-12-02','N')"_s,
                  u"insert into wwl_jhd_main(jhbh,bm,shl) values('SH24120002','HPB',5)"_s});
    const QString before = DumpTable(db, u"wwl_main"_s) + DumpTable(db, u"wwl_jhd_main"_s);
    try {
        YearEndCarryOver(db, QDate(2024, 12, 31));
        QFAIL("carried into a quantity that is no number");
    } catch (const TDbError &e) {
        QVERIFY2(e.Said().contains(u"HPB"_s) && e.Said().contains(u"“%1”"_s.arg(QString(odd).remove(u'\''))),
                 qPrintable(e.Message()));
    }
    QCOMPARE(DumpTable(db, u"wwl_main"_s) + DumpTable(db, u"wwl_jhd_main"_s), before);
    QVERIFY(SchemaChecks::Present(db));
}

QTEST_MAIN(TestKeptRestore)
#include "tst_keptrestore.moc"
