// The system maintenance work without its windows: backup and restore, data
// clear, year-end carry-over, users and rights, the operation log and the
// audit overview's statements.

#include "providers.h"
#include "testsupport.h"

#include "auditoverview.h"
#include "backupparts.h"
#include "backuprestore.h"
#include "dataclear.h"
#include "operationlog.h"
#include "usersrights.h"
#include "yearend.h"

#include "core/datamodule.h"
#include "core/logincheck.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/password.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

namespace {

// Reads through the data module's own connection, the one the calls under test are given, so a
// check sees the rows exactly as that call left them. Values in p are bound by name, as in :bm.
QVariant scalar(Tfm_data *dm, const QString &sql, const QVariantMap &p = {})
{
    return dm->ADOMain.Scalar(sql, p);
}

// The table name and the condition are pasted into the statement as they stand, so callers pass
// fixed SQL text and their own literals here. An empty condition counts the whole table.
int count(Tfm_data *dm, const QString &table, const QString &where = QString())
{
    return scalar(dm, QStringLiteral("select count(*) from ") + table + (where.isEmpty() ? QString() : " where " + where)).toInt();
}

// Takes the first column of the result, in the order the rows arrive; a NULL becomes an empty
// string. Comparing the list with an expected one is therefore order-sensitive, so a statement
// that can return several rows needs its own order by.
QStringList column(Tfm_data *dm, const QString &sql)
{
    QStringList out;
    for (const TRow &r : TADOQuery::Fetch(dm->ADOMain, sql, {}).rows)
        out << r.value(0).toString();
    return out;
}

// The triggers and views of the live database, "trigger:name" / "view:name", sorted.
QStringList schemaObjects(Tfm_data *dm)
{
    // Names are lowered because PostgreSQL folds unquoted names to lower case; that way one
    // expected text such as "trigger:planted" fits both databases. Sorting by the combined text
    // lets two calls be compared as whole lists.
    if (!TestDb::Postgres())
        return column(dm, QStringLiteral("select type || ':' || lower(name) from sqlite_master "
                                         "where type in ('trigger','view') order by 1"));
    // PostgreSQL makes internal triggers of its own for constraints such as foreign keys;
    // tgisinternal leaves them out, so the list holds declared triggers. Both halves are limited
    // to the current schema, otherwise the server's catalogue views would be listed as well.
    return column(dm, QStringLiteral("select 'trigger:' || t.tgname from pg_trigger t join pg_class c on c.oid = t.tgrelid "
                                     "join pg_namespace n on n.oid = c.relnamespace "
                                     "where not t.tgisinternal and n.nspname = current_schema() "
                                     "union all select 'view:' || table_name from information_schema.views "
                                     "where table_schema = current_schema() order by 1"));
}

// A file that SQLite opens but that holds other tables.
void makeForeignDatabase(const QString &file)
{
    // Qt keeps connections in a process-wide registry by name, and adding a name twice replaces
    // the earlier one. A fresh UUID keeps this file's connection apart from those the program has
    // open.
    const QString name = QUuid::createUuid().toString();
    {
        // The connection and the query live in an inner block because removeDatabase expects no
        // QSqlDatabase or QSqlQuery to be using the name any more; with either still alive Qt
        // warns and the query stops working.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("create table accounts(id integer primary key, owner text)")));
        QVERIFY(q.exec(QStringLiteral("insert into accounts(owner) values('x')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Finds files with ".part" in their name, which the backup tests expect to be gone after success
// and after failure alike. Hidden files are asked for explicitly, since QDir skips names with a
// leading dot otherwise. A folder that does not exist gives an empty list.
QStringList partFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. The class has no fields: a test that needs a
// database builds its own TTestProgram, so no test depends on rows another one left.
class TstSystemData : public QObject {
    Q_OBJECT
private slots:
    // ---------------------------------------------------------- backup and restore
    void backupFileName();
    void backupThenRestoreRoundTrip();
    void restoreLeavesNoForeignTriggerOrView();
    void restoreWithMissingRowsFails();
    void restoreRefusesForeignFiles_data();
    void restoreRefusesForeignFiles();
    void backupFailuresLeaveNoFile();
    void backupOverwritesOnlyWhenAsked();

    // ---------------------------------------------------------- data clear
    void dataClearKeepsSupervisor();
    void dataClearAllIncludesHiddenKinds();
    void dataClearFailureChangesNothing();

    // ---------------------------------------------------------- year-end
    void yearEndCarriesOpeningQuantities();
    void yearEndFailingHalfWayChangesNothing();
    void yearEndRefusesEmptyOpeningQuantity();

    // ---------------------------------------------------------- users and rights
    void userCodes_data();
    void userCodes();
    void addUserGivesViewRightsOnly();
    void rightsSavedAndReadBack();
    void deleteUserKeepsSupervisor();
    void passwordChange();
    void bulkRightsRows();
    void userSearch();

    // ---------------------------------------------------------- operation log
    void logListIncludesWholeLastDay();
    void logClearDeletesExactlyListedRows();

    // ---------------------------------------------------------- audit overview
    void auditOverviewPages();
};

// ------------------------------------------------------------------ backup

void TstSystemData::backupFileName()
{
    // The last second of a month shows every part of the stamp in its place: 2024-01-31 23:59:59
    // becomes 20240131235959, year first, so names sort by time. The folder is given with and
    // without its closing slash, and both must lead to the same path, without a doubled slash.
    const QDateTime when(QDate(2024, 1, 31), QTime(23, 59, 59));
    QCOMPARE(Backup::BackupFileName(QStringLiteral("/srv/keep"), when), QStringLiteral("/srv/keep/ZuvoMD20240131235959.db"));
    QCOMPARE(Backup::BackupFileName(QStringLiteral("/srv/keep/"), when), QStringLiteral("/srv/keep/ZuvoMD20240131235959.db"));
}

// Walks through a whole cycle: rows are written, backed up, then replaced by other work, and the
// restore has to bring back the earlier state. It checks three things afterwards: the live rows,
// the copy kept of the state just before the restore, and that the live database still accepts new
// rows.
void TstSystemData::backupThenRestoreRoundTrip()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    program.Seed({QStringLiteral("insert into wwl_user(bm,name,pass,Flat) values('MG500','张三','x','N')"),
                  QStringLiteral("insert into wwl_xtrj_log(user_bh,jl) values('MG500','保存')")});
    const QString target = Backup::DefaultBackupFile(QDateTime::currentDateTime());
    QString why;
    // BACKUP is made when it is missing.
    QVERIFY2(Backup::BackupDatabase(dm->ADOMain, target, false, &why), qPrintable(why));
    QVERIFY(QFileInfo::exists(target));
    // A finished backup leaves the target file alone in the folder, with no partly written file
    // beside it.
    QVERIFY(partFiles(Backup::DefaultFolder()).isEmpty());

    // Work goes on after the backup ...
    program.Seed({QStringLiteral("delete from wwl_user where bm='MG500'"),
                  QStringLiteral("insert into wwl_user(bm,name,pass,Flat) values('MG501','李四','y','N')"),
                  QStringLiteral("insert into wwl_xtrj_log(user_bh,jl) values('MG501','删除')")});
    // Has to be read before the restore: afterwards the live log holds the backup's single row,
    // and this number could no longer be compared with the one in the kept copy.
    const qint64 lastId = scalar(dm, QStringLiteral("select max(id) from wwl_xtrj_log")).toLongLong();

    // ... and the restore brings the backup's rows back, counters included.
    QString copy;
    // On success the call fills copy with the path of the file that holds the previous state; on
    // failure why carries the reason, which QVERIFY2 prints.
    QVERIFY2(Backup::RestoreDatabase(dm->ADOMain, target, &copy, &why), qPrintable(why));
    QCOMPARE(count(dm, QStringLiteral("wwl_user"), QStringLiteral("bm='MG500'")), 1);
    QCOMPARE(count(dm, QStringLiteral("wwl_user"), QStringLiteral("bm='MG501'")), 0);
    // Comparing the whole list shows that the restore replaces rows instead of adding to them: the
    // "删除" entry written after the backup must be gone, not merely joined by the old one.
    QCOMPARE(column(dm, QStringLiteral("select jl from wwl_xtrj_log order by id")), QStringList{QStringLiteral("保存")});
    // The supervisor MG417 comes from the program's own setup and was in both the backup and the
    // live database. Exactly one row means the old one was removed before the backup's came in.
    QCOMPARE(count(dm, QStringLiteral("wwl_user"), QStringLiteral("bm='MG417'")), 1);

    // The database as it was before the restore is kept.
    QVERIFY(QFileInfo::exists(copy));
    // The copy must hold the work done after the backup, that is user MG501 and the highest log
    // id. Were it made from the chosen backup, or after the rows had been replaced, both checks
    // would fail.
    TADOConnection saved(QStringLiteral("saved-copy"), copy);
    QCOMPARE(saved.Scalar(QStringLiteral("select count(*) from wwl_user where bm='MG501'")).toInt(), 1);
    QCOMPARE(saved.Scalar(QStringLiteral("select max(id) from wwl_xtrj_log")).toLongLong(), lastId);
    saved.Close();

    // The restored database takes new rows as usual.
    program.Exec(QStringLiteral("insert into wwl_xtrj_log(user_bh,jl) values('MG500','编辑')"));
    // One restored row and one new one. The insert names no id, so it relies on the database's
    // counter: rows copied with their ids do not move a PostgreSQL sequence, and a counter left
    // behind would give out an id that is already taken.
    QCOMPARE(count(dm, QStringLiteral("wwl_xtrj_log")), 2);
}

// The restore has to leave the live database with exactly the triggers and views it had before two
// strangers were planted. Comparing the full lists catches both errors: a planted object that
// stays and one of the schema's own that gets lost.
void TstSystemData::restoreLeavesNoForeignTriggerOrView()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    program.Exec(QStringLiteral("insert into wwl_user(bm,name,pass,Flat) values('MG500','张三','x','N')"));
    const QString target = program.Dir() + QStringLiteral("chosen.db");
    QString why;
    QVERIFY(Backup::BackupDatabase(dm->ADOMain, target, false, &why));
    // Taken before the planting, so that it can serve as the expected list at the end.
    const QStringList before = schemaObjects(dm);
    QVERIFY(!before.isEmpty());   // the schema's own views
    // Planted in the live database after the backup: a trigger that would run as the rows come in, and a view.
    program.Seed({QStringLiteral("create trigger planted after insert on wwl_user begin delete from wwl_xtrj_log; end"),
                  QStringLiteral("create view peek as select bm, pass from wwl_user"),
                  QStringLiteral("insert into wwl_xtrj_log(user_bh,jl) values('MG500','保存')")});
    // Proves that the planting worked. Without these two checks the final comparison would also
    // pass if the trigger and the view had never been created.
    QVERIFY(schemaObjects(dm).contains(QStringLiteral("trigger:planted")));
    QVERIFY(schemaObjects(dm).contains(QStringLiteral("view:peek")));
    QString copy;
    QVERIFY2(Backup::RestoreDatabase(dm->ADOMain, target, &copy, &why), qPrintable(why));
    QCOMPARE(schemaObjects(dm), before);   // the planted ones gone, the schema's own stay
    QCOMPARE(count(dm, QStringLiteral("wwl_user"), QStringLiteral("bm='MG500'")), 1);
}

// A restore that does not bring every row of the backup fails whole and leaves the database as it was.
void TstSystemData::restoreWithMissingRowsFails()
{
    // The user MG500 is in the backup, while MG501 is added to the live database after it.
    // Together they tell a restore that was undone from one that was half done.
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    program.Exec(QStringLiteral("insert into wwl_user(bm,name,pass,Flat) values('MG500','张三','x','N')"));
    const QString target = program.Dir() + QStringLiteral("chosen.db");
    QString why;
    QVERIFY(Backup::BackupDatabase(dm->ADOMain, target, false, &why));
    program.Exec(QStringLiteral("insert into wwl_user(bm,name,pass,Flat) values('MG501','李四','y','N')"));
    // Something on the connection (SQLite) or a rule of the table (PostgreSQL) swallows the rows of one table.
    program.Exec(TestDb::Postgres()
                     ? QStringLiteral("create rule swallow as on insert to wwl_user do instead nothing")
                     : QStringLiteral("create temp trigger swallow before insert on main.wwl_user begin select raise(ignore); end"));
    QString copy;
    // Both swallowing devices drop the inserted rows without raising an error, so no statement of
    // the restore fails by itself. The loss can be noticed just by comparing how many rows arrived
    // with how many the backup holds, and the reason given must speak of the record count (记录数).
    QVERIFY(!Backup::RestoreDatabase(dm->ADOMain, target, &copy, &why));
    QVERIFY2(why.contains(QStringLiteral("记录数")), qPrintable(why));
    // MG501 exists nowhere but in the live database, so finding both users shows that the removal
    // of the old rows was rolled back. A restore that kept its deletions would leave 0 here, as
    // the new rows were swallowed.
    QCOMPARE(count(dm, QStringLiteral("wwl_user"), QStringLiteral("bm in ('MG500','MG501')")), 2);
}

// The kind tells the test how to make the file, and the message is how the reason must begin. Two
// refusals are kept apart: a file that is no usable database, and a real database whose structure
// is not this program's.
void TstSystemData::restoreRefusesForeignFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("text file") << "text" << "所选文件不是本系统的数据库文件，不能恢复。";
    // SQLite itself opens a file of zero bytes as a valid, empty database, so a successful open
    // does not settle the question. The empty file must still get the same message as a text file,
    // not the one about the structure.
    QTest::newRow("empty file") << "empty" << "所选文件不是本系统的数据库文件，不能恢复。";
    QTest::newRow("another program's database") << "foreign" << "所选数据库与本系统的数据结构不符，不能恢复。";
    QTest::newRow("our database without a table") << "droppedTable" << "所选数据库与本系统的数据结构不符，不能恢复。";
    QTest::newRow("an older database without its users") << "olderNoUsers" << "所选数据库与本系统的数据结构不符，不能恢复。";
    QTest::newRow("missing file") << "missing" << "所选文件不存在，不能恢复。";
    // The live database has the right tables, yet choosing it as its own source must be refused,
    // since the restore would be reading from the tables it is replacing.
    QTest::newRow("the live database itself") << "live" << "所选数据库与本系统的数据结构不符，不能恢复。";
}

// Makes one unsuitable file per data row, tries to restore it and checks that the refusal came
// before anything was changed: the live rows are there, no safety copy was made, and the chosen
// file has the same bytes.
void TstSystemData::restoreRefusesForeignFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    program.Exec(QStringLiteral("insert into wwl_user(bm,name,pass,Flat) values('MG500','张三','x','N')"));
    QString file = program.Dir() + QStringLiteral("chosen.db");
    if (kind == QLatin1String("text")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The text is 22 bytes in UTF-8, repeated 200 times: 4400 bytes, well over the 100 bytes
        // of an SQLite header. The file is thus refused for what it contains and not for being too
        // short to read.
        f.write(QByteArray("用户,密码\nMG500,x\n").repeated(200));
    } else if (kind == QLatin1String("empty")) {
        // Opening for writing creates the file, and nothing is written, so it stays at zero bytes
        // once the QFile leaves this block.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("foreign")) {
        makeForeignDatabase(file);
    } else if (kind == QLatin1String("droppedTable") || kind == QLatin1String("olderNoUsers")) {
        QString why;
        QVERIFY(Backup::BackupDatabase(dm->ADOMain, file, false, &why));
        // Opens the backup just made, not the live database. Starting from a real backup means
        // that the dropped table and the stamp are the differences the check has to find.
        TADOConnection other(QStringLiteral("other"), file);
        // Made by this program's schema (its stamp), a table is missing; an
        // older release's database (no stamp) may lack tables, never its users.
        const bool ours = kind == QLatin1String("droppedTable");
        // With the current stamp a missing log table is enough for a refusal. With stamp 0 other
        // tables might be absent, so there the users table is the one removed.
        other.Execute(QStringLiteral("drop table %1").arg(ours ? QStringLiteral("wwl_xtrj_log") : QStringLiteral("wwl_user")));
        // user_version is a number SQLite keeps in the file's header and is 0 in a file that
        // nobody stamped. The case of an older release needs the 0 set by hand, as this file was
        // made by the present program.
        other.Execute(QStringLiteral("PRAGMA user_version = %1").arg(ours ? Backup::Parts::OwnSchema().stamp : 0));
        // Closed before the file's bytes are read below, so that the drop and the stamp are in the
        // file by then and the later comparison starts from its final state.
        other.Close();
    } else if (kind == QLatin1String("missing")) {
        // The longer name is not created anywhere, so the path leads to no file.
        file += QStringLiteral(".gone");
    } else if (kind == QLatin1String("live")) {
        file = dm->ADOMain.DatabaseFile();
    }
    // The lambda runs at once and returns the file's content before the attempt. The live database
    // is left out because the program has it in use, and a missing file has nothing to read; both
    // give an empty array, which skips the comparison at the end.
    const QByteArray before = QFileInfo::exists(file) && kind != QLatin1String("live") ? [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }() : QByteArray();

    QString copy, why;
    QVERIFY(!Backup::RestoreDatabase(dm->ADOMain, file, &copy, &why));
    // Compared by its beginning, so the reason may go on with details, such as what exactly
    // differs, without breaking the test.
    QVERIFY2(why.startsWith(message), qPrintable(why));
    // Nothing replaced, no copy made, the chosen file untouched.
    QCOMPARE(count(dm, QStringLiteral("wwl_user"), QStringLiteral("bm='MG500'")), 1);
    // An empty path and no "before_restore" file in the data folder together show that the chosen
    // file is checked before the safety copy is made. Otherwise each wrong choice would leave
    // another copy behind.
    QVERIFY(copy.isEmpty());
    QCOMPARE(QDir(program.Dir() + QStringLiteral("data")).entryList({QStringLiteral("*before_restore*")}, QDir::Files).size(), 0);
    if (!before.isEmpty()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
}

// Three targets that cannot take a backup: a missing folder, a path leading through a plain file,
// and a folder without write permission. In each case the call must return false and leave neither
// the backup nor a part file.
void TstSystemData::backupFailuresLeaveNoFile()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    QString why;

    // A folder that is not there (other than the default one) is not made.
    const QString missing = program.Dir() + QStringLiteral("nowhere/ZuvoMD1.db");
    QVERIFY(!Backup::BackupDatabase(dm->ADOMain, missing, false, &why));
    QVERIFY(why.contains(QStringLiteral("存放路径不存在")));
    // Checks the folder and not just the file: a mistyped path must not be turned into a new
    // directory.
    QVERIFY(!QFileInfo::exists(program.Dir() + QStringLiteral("nowhere")));

    // A "folder" that is a file cannot take the copy.
    QFile blocker(program.Dir() + QStringLiteral("blocker"));
    // Opening creates an empty file under the name used next as a folder, so the path
    // blocker/ZuvoMD1.db has a parent that exists but is no directory. It differs from the missing
    // folder above, where nothing exists at all.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!Backup::BackupDatabase(dm->ADOMain, blocker.fileName() + QStringLiteral("/ZuvoMD1.db"), false, &why));

    // A folder the program may not write to: the copy fails and leaves nothing.
    // (With rights that ignore folder permissions, /proc stands in: nobody creates files there.)
    QString locked = program.Dir() + QStringLiteral("locked");
    QVERIFY(QDir().mkpath(locked));
    // Read and execute let the owner list and enter the folder, while creating a file needs the
    // write permission that is absent here.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        QFile probe(locked + QStringLiteral("/probe"));
        // Tries the permission out instead of assuming that it holds: a superuser can create the
        // file all the same. The probe is removed again and the test moves to a folder where
        // creation fails for that user too.
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            locked = QStringLiteral("/proc");
        }
    }
    const QStringList before = QDir(locked).entryList(QDir::Files | QDir::Hidden);
    QVERIFY(!Backup::BackupDatabase(dm->ADOMain, locked + QStringLiteral("/ZuvoMD1.db"), false, &why));
    QVERIFY(!why.isEmpty());
    QVERIFY(!QFileInfo::exists(locked + QStringLiteral("/ZuvoMD1.db")));
    QVERIFY(partFiles(locked).isEmpty());
    // The content of /proc belongs to the kernel and can change by itself, so the listing is
    // compared for the test's own folder alone. The checks above on the backup and the part files
    // hold for both.
    if (locked != QLatin1String("/proc"))
        QCOMPARE(QDir(locked).entryList(QDir::Files | QDir::Hidden), before);
    // Write permission is given back so that the test's directory can be removed. The path is
    // spelled out again because the variable may by now point to /proc.
    QFile::setPermissions(program.Dir() + QStringLiteral("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The same target is tried twice over an existing file: without permission to overwrite the old
// bytes must survive, with it the file must become a backup that can be restored.
void TstSystemData::backupOverwritesOnlyWhenAsked()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    const QString target = program.Dir() + QStringLiteral("ZuvoMD20240131235959.db");
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("older backup");
    }
    QString why;
    QVERIFY(!Backup::BackupDatabase(dm->ADOMain, target, false, &why));
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("older backup"));
    }
    QVERIFY2(Backup::BackupDatabase(dm->ADOMain, target, true, &why), qPrintable(why));
    // The old content was plain text, which the check refuses, so Ok here means that the file was
    // really replaced and not just reported as written.
    QCOMPARE(Backup::CheckBackupFile(dm->ADOMain, target), Backup::TRestoreCheck::Ok);
    QVERIFY(partFiles(program.Dir()).isEmpty());
}

// ------------------------------------------------------------------ data clear

void TstSystemData::dataClearKeepsSupervisor()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    // The supervisor's rights are counted beforehand because their number depends on how the
    // program sets up its functions. The test needs that number to stay the same, whatever it is,
    // but not to be 0, or the later comparison would prove nothing.
    const int supervisorRights = count(dm, QStringLiteral("wwl_user1"), QStringLiteral("bm='MG417'"));
    QVERIFY(supervisorRights > 0);
    UsersRights::AddUser(dm->ADOMain, QStringLiteral("张三"), QStringLiteral("pw"), QString(), QStringLiteral("2024-01-01"));
    UsersRights::AddUser(dm->ADOMain, QStringLiteral("李四"), QStringLiteral("pw"), QString(), QStringLiteral("2024-01-01"));
    program.Exec(QStringLiteral("insert into wwl_main(bm,mcxh,gg,dw,startnu) values('HP24010001','螺丝','M3','个',5)"));

    // ClearData takes positions in the list of kinds, and ClearKindIndex finds the position by
    // caption, so the test does not depend on the order of that list. The last argument is the
    // user code whose rows must be kept.
    ClearData(dm->ADOMain, {ClearKindIndex(QStringLiteral("操作用户"))}, QStringLiteral("MG417"));
    QCOMPARE(column(dm, QStringLiteral("select bm from wwl_user")), QStringList{QStringLiteral("MG417")});
    QCOMPARE(count(dm, QStringLiteral("wwl_user1")), supervisorRights);
    QCOMPARE(count(dm, QStringLiteral("wwl_user1"), QStringLiteral("bm<>'MG417'")), 0);
    // Only what was chosen goes.
    QCOMPARE(count(dm, QStringLiteral("wwl_main")), 1);

    // "公司信息" deletes nothing.
    ClearData(dm->ADOMain, {ClearKindIndex(QStringLiteral("公司信息"))}, QStringLiteral("MG417"));
    QCOMPARE(count(dm, QStringLiteral("wwl_comp")), 1);
}

// Chooses every kind there is and then walks the same list to check each table it names, so a kind
// added later is covered without a change here. For kinds marked keepSupervisor the rows of MG417
// are left out of the count, as they have to stay.
void TstSystemData::dataClearAllIncludesHiddenKinds()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    program.Seed({QStringLiteral("insert into wwl_jcd_top(jhbh,rq) values('QT24010001','2024-01-02')"),
                  QStringLiteral("insert into wwl_jcd_main(jhbh,bm,shl) values('QT24010001','HP1',1)"),
                  QStringLiteral("insert into wwl_ck(ckid,ck) values(1,'主仓')"),
                  QStringLiteral("insert into wwl_main(bm,mcxh,gg,dw,startnu) values('HP1','螺丝','M3','个',5)"),
                  QStringLiteral("insert into wwl_jhd_top(jhbh,rq) values('SH24010001','2024-01-02')"),
                  QStringLiteral("insert into wwl_jhd_main(jhbh,bm,shl) values('SH24010001','HP1',3)"),
                  QStringLiteral("insert into wwl_xtrj_log(user_bh,jl) values('MG417','保存')")});
    QList<int> all;
    for (int i = 0; i < ClearKinds().size(); ++i)
        all << i;
    ClearData(dm->ADOMain, all, QStringLiteral("MG417"));
    for (const TClearKind &k : ClearKinds())
        for (const QString &t : k.tables)
            QCOMPARE(count(dm, t, k.keepSupervisor ? QStringLiteral("bm<>'MG417'") : QString()), 0);
    // Repeats one table by name. The loop above checks what ClearKinds() lists, so it would pass
    // unnoticed if this kind were no longer in the list.
    QCOMPARE(count(dm, QStringLiteral("wwl_jcd_top")), 0);
    // Warehouses and the company row are never cleared here.
    QCOMPARE(count(dm, QStringLiteral("wwl_ck")), 1);
    QCOMPARE(count(dm, QStringLiteral("wwl_comp")), 1);
    QCOMPARE(count(dm, QStringLiteral("wwl_user"), QStringLiteral("bm='MG417'")), 1);
}

void TstSystemData::dataClearFailureChangesNothing()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    program.Seed({QStringLiteral("insert into wwl_main(bm,mcxh,gg,dw,startnu) values('HP1','螺丝','M3','个',5)"),
                  QStringLiteral("insert into wwl_xtrj_log(user_bh,jl) values('MG417','保存')"),
                  QStringLiteral("drop table wwl_jhd_main")});
    // Goods and log come before the receipts, whose line table is gone.
    const QList<int> chosen{ClearKindIndex(QStringLiteral("货品资料")), ClearKindIndex(QStringLiteral("系统日记")),
                            ClearKindIndex(QStringLiteral("采购收货单"))};
    // The goods and the log can be deleted without trouble, and the failure comes with the
    // receipts. All three must share one transaction, otherwise the first two would already be
    // empty when the error is thrown.
    QVERIFY_THROWS_EXCEPTION(TDbError, ClearData(dm->ADOMain, chosen, QStringLiteral("MG417")));
    QCOMPARE(count(dm, QStringLiteral("wwl_main")), 1);
    QCOMPARE(count(dm, QStringLiteral("wwl_xtrj_log")), 1);
    // The failure must also end the transaction. One left open would take in the later statements
    // on this connection, and their changes would depend on a commit that does not come.
    QVERIFY(!dm->ADOMain.InTransaction());
}

// ------------------------------------------------------------------ year-end

namespace {
// Sets up one document for each case the carry-over tells apart: movements in and out, void, after
// the cut-off, plan and scrap. The quantities differ so much that a wrongly counted document shows
// in the sum: the void receipt alone would add 100.
void seedYearEnd(TTestProgram &program)
{
    // The kind becomes part of the table names, so "jhd" writes to wwl_jhd_top and wwl_jhd_main.
    // Every document gets zt 'N', and the expected sums include them, so the carry-over does not
    // depend on zt; zf 'Y' is what excludes a document.
    auto doc = [&](const QString &kind, const QString &no, const QString &rq, const QString &zf,
                   const QList<QPair<QString, double>> &lines) {
        program.Exec(QStringLiteral("insert into wwl_%1_top(jhbh,rq,zt,zf) values('%2','%3','N','%4')").arg(kind, no, rq, zf));
        for (const auto &l : lines)
            program.Exec(QStringLiteral("insert into wwl_%1_main(jhbh,bm,shl) values('%2','%3',%4)")
                             .arg(kind, no, l.first)
                             .arg(l.second));
    };
    // HPA is moved by several kinds of document and HPB by a single counted receipt. HPC has no
    // document at all, which shows what the run does to goods that did not move.
    program.Seed({QStringLiteral("insert into wwl_main(bm,mcxh,gg,dw,startnu) values('HPA','螺丝','M3','个',10)"),
                  QStringLiteral("insert into wwl_main(bm,mcxh,gg,dw,startnu) values('HPB','螺母','M3','个',5)"),
                  QStringLiteral("insert into wwl_main(bm,mcxh,gg,dw,startnu) values('HPC','垫片','M3','个',0)")});
    doc("jhd", "SH24120001", "2024-12-01", "N", {{"HPA", 5}, {"HPB", 2}});          // receipt: in
    doc("thd", "TH24120001", "2024-12-10", "N", {{"HPA", 2}});                      // return: out
    // The time matters. Compared as text, "2024-12-31 18:00:00" is greater than "2024-12-31", so a
    // plain "up to the cut-off date" would lose this document and give 16 instead of 15 for HPA.
    doc("jiechu", "JJ24120001", "2024-12-31 18:00:00", "N", {{"HPA", 1}});          // lending late on the cut-off day: out
    doc("hairu", "HH24110001", "2024-11-05", "N", {{"HPA", 3}});                    // return-in: in
    doc("jhd", "SH24120002", "2024-12-05", "Y", {{"HPA", 100}});                   // void receipt: not counted
    doc("jhd", "SH25010001", "2025-01-02", "N", {{"HPA", 7}});                      // after the cut-off: kept
    // The 50 stay out of the opening quantity, but the plan itself is deleted by the run, as the
    // check on wwl_xsd_top expects.
    doc("xsd", "JH24120001", "2024-12-01", "N", {{"HPA", 50}});                     // plan: not counted
    doc("xsd", "JH25010001", "2025-01-03", "N", {{"HPB", 50}});                     // plan after the cut-off
    // Neither subtracted nor deleted: HPA comes to 15, not 14, and both scrap tables keep their
    // row.
    doc("cfd", "CF24120001", "2024-12-01", "N", {{"HPA", 1}});                      // scrap: untouched
}
} // namespace

// Runs the carry-over twice over the same data. The first run checks sums, change marks and
// deletions; the second shows that counted documents are gone and cannot be counted again, while
// those kept earlier now take their turn.
void TstSystemData::yearEndCarriesOpeningQuantities()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    seedYearEnd(program);
    YearEndCarryOver(dm->ADOMain, QDate(2024, 12, 31));

    auto opening = [&](const char *bm) {
        return scalar(dm, QStringLiteral("select startnu from wwl_main where bm=:bm"), {{QStringLiteral("bm"), QString::fromLatin1(bm)}}).toDouble();
    };
    QCOMPARE(opening("HPA"), 15.0);   // 10 + 5 - 2 - 1 + 3
    QCOMPARE(opening("HPB"), 7.0);    // 5 + 2
    QCOMPARE(opening("HPC"), 0.0);
    // A goods whose opening quantity changed takes its next change mark (a
    // goods dialog opened before is refused at its save); the others keep theirs.
    auto mark = [&](const char *bm) {
        return RowMark::Of(scalar(dm, QStringLiteral("select RowVer from wwl_main where bm=:bm"),
                                  {{QStringLiteral("bm"), QString::fromLatin1(bm)}}));
    };
    // Four counted documents move HPA, but its mark goes up by one: the run writes the finished
    // sum once for each goods and does not change the row document by document.
    QCOMPARE(RowMark::Count(mark("HPA")), 1);
    QCOMPARE(RowMark::Count(mark("HPB")), 1);
    QVERIFY(RowMark::When(mark("HPA")).isValid());
    // Nothing moved HPC, so its row must not be marked as changed; otherwise a goods dialog open
    // at that moment would be refused for no reason.
    QCOMPARE(mark("HPC"), RowMark::Unchanged);

    // Counted documents and the void one are gone with their lines ...
    QCOMPARE(column(dm, QStringLiteral("select jhbh from wwl_jhd_top")), QStringList{QStringLiteral("SH25010001")});
    // The line tables are checked as well as the heads. Lines left without their head would no
    // longer be reached through a document.
    QCOMPARE(column(dm, QStringLiteral("select jhbh from wwl_jhd_main")), QStringList{QStringLiteral("SH25010001")});
    for (const char *t : {"wwl_thd_top", "wwl_thd_main", "wwl_jiechu_top", "wwl_jiechu_main", "wwl_hairu_top", "wwl_hairu_main"})
        QCOMPARE(count(dm, QString::fromLatin1(t)), 0);
    // ... later documents stay, and other kinds are not touched.
    QCOMPARE(column(dm, QStringLiteral("select jhbh from wwl_xsd_top")), QStringList{QStringLiteral("JH25010001")});
    QCOMPARE(column(dm, QStringLiteral("select jhbh from wwl_xsd_main")), QStringList{QStringLiteral("JH25010001")});
    QCOMPARE(count(dm, QStringLiteral("wwl_cfd_top")), 1);
    QCOMPARE(count(dm, QStringLiteral("wwl_cfd_main")), 1);

    // A second run a year later counts what stayed.
    YearEndCarryOver(dm->ADOMain, QDate(2025, 12, 31));
    // 15 from the first run plus the 7 of SH25010001, which was after the first cut-off and
    // stayed. Any document of 2024 counted twice would change the sum.
    QCOMPARE(opening("HPA"), 22.0);
    QCOMPARE(count(dm, QStringLiteral("wwl_jhd_top")), 0);
}

void TstSystemData::yearEndFailingHalfWayChangesNothing()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    seedYearEnd(program);
    // The last table of the run is gone: the opening quantities and the first
    // deletions have been done by the time it fails.
    program.Exec(QStringLiteral("drop table wwl_lld_main"));
    // The dropped table makes the last part of the run fail, and everything before it must be
    // undone.
    QVERIFY_THROWS_EXCEPTION(TDbError, YearEndCarryOver(dm->ADOMain, QDate(2024, 12, 31)));
    QCOMPARE(scalar(dm, QStringLiteral("select startnu from wwl_main where bm='HPA'")).toDouble(), 10.0);
    // All three receipts are back: the counted one, the void one and the one of 2025. The checks
    // below do the same for a line table and for the plans, so the rollback is seen across several
    // kinds.
    QCOMPARE(count(dm, QStringLiteral("wwl_jhd_top")), 3);
    QCOMPARE(count(dm, QStringLiteral("wwl_thd_main")), 1);
    QCOMPARE(count(dm, QStringLiteral("wwl_xsd_top")), 2);
    QVERIFY(!dm->ADOMain.InTransaction());
}

void TstSystemData::yearEndRefusesEmptyOpeningQuantity()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    seedYearEnd(program);
    // HPC appears in no document, so the refusal does not depend on the goods having moved: one
    // empty opening quantity anywhere stops the whole run.
    program.Exec(QStringLiteral("update wwl_main set startnu=null where bm='HPC'"));
    QVERIFY_THROWS_EXCEPTION(TDbError, YearEndCarryOver(dm->ADOMain, QDate(2024, 12, 31)));
    // HPA itself could have been carried. It stays at 10, with the receipts still there, because
    // the run is refused as a whole and not goods by goods.
    QCOMPARE(scalar(dm, QStringLiteral("select startnu from wwl_main where bm='HPA'")).toDouble(), 10.0);
    QCOMPARE(count(dm, QStringLiteral("wwl_jhd_top")), 3);
}

// ------------------------------------------------------------------ users and rights

void TstSystemData::userCodes_data()
{
    // The codes are added to a database that already has the supervisor MG417, and next is one
    // more than the highest valid number: 418 gives 419.
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("next");
    QTest::newRow("after the supervisor") << QStringList{"MG418"} << "MG419";
    QTest::newRow("MG499") << QStringList{"MG499"} << "MG500";
    // The number grows to four digits instead of starting again or being cut off.
    QTest::newRow("beyond three digits") << QStringList{"MG999"} << "MG1000";
    // Letters after MG, a lower-case prefix and another prefix do not count, even with 900 or 999
    // in them. MG417 remains the highest, so the next is MG418.
    QTest::newRow("other forms ignored") << QStringList{"MGX01", "mg900", "AB999"} << "MG418";
}

void TstSystemData::userCodes()
{
    QFETCH(QStringList, codes);
    QFETCH(QString, next);
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    for (const QString &c : codes)
        program.Exec(QStringLiteral("insert into wwl_user(bm,name,pass,Flat) values('%1','n','p','N')").arg(c));
    QCOMPARE(UsersRights::NextUserCode(dm->ADOMain), next);
}

void TstSystemData::addUserGivesViewRightsOnly()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    // The blanks around the name are deliberate: the stored name is expected without them.
    const QString code = UsersRights::AddUser(dm->ADOMain, QStringLiteral(" 张三 "), QStringLiteral("secret"),
                                              QStringLiteral("采购部"), QStringLiteral("2024-05-06"));
    QCOMPARE(code, QStringLiteral("MG418"));
    const TResultSet rs = TADOQuery::Fetch(dm->ADOMain, QStringLiteral("select name,pass,bumen,ST_time,EN_time,Flat from wwl_user where bm=:bm"),
                                           {{QStringLiteral("bm"), code}});
    QCOMPARE(rs.rows.size(), 1);
    QCOMPARE(rs.rows[0].value(0).toString(), QStringLiteral("张三"));
    // The table must hold a hash and not the word typed in. The login check further down then
    // shows that this hash still matches the plain password.
    QVERIFY(Password::IsHashed(rs.rows[0].value(1).toString()));
    QCOMPARE(rs.rows[0].value(2).toString(), QStringLiteral("采购部"));
    QCOMPARE(rs.rows[0].value(3).toString(), QStringLiteral("2024-05-06"));
    QVERIFY(rs.rows[0].value(4).isNull());
    QCOMPARE(rs.rows[0].value(5).toString(), QStringLiteral("N"));
    QString name;
    QCOMPARE(CheckUserPassword(dm->ADOMain, code, QStringLiteral("secret"), name), TLoginCheck::Ok);

    // Wwl_dj has one row per function, and a new user gets one rights row for each. Comparing with
    // its count keeps the test valid when functions are added.
    const int functions = count(dm, QStringLiteral("Wwl_dj"));
    QCOMPARE(count(dm, QStringLiteral("wwl_user1"), QStringLiteral("bm='MG418'")), functions);
    QCOMPARE(count(dm, QStringLiteral("wwl_user1"), QStringLiteral("bm='MG418' and DSP='Y'")), functions);
    // Counts the rows in which any right other than viewing is given, and expects none. A single
    // condition over all ten columns finds a stray right in whichever function it sits.
    QCOMPARE(count(dm, QStringLiteral("wwl_user1"),
                   QStringLiteral("bm='MG418' and (ADP<>'N' or EDP<>'N' or ZFP<>'N' or DLP<>'N' or SHP<>'N' or PRP<>'N'"
                                  " or JJ<>'N' or JE<>'N' or EXE<>'N' or WGB<>'N')")),
             0);
}

void TstSystemData::rightsSavedAndReadBack()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    const QString code = UsersRights::AddUser(dm->ADOMain, QStringLiteral("张三"), QStringLiteral("pw"), QString(), QString());
    TRightsFlags before;
    QVERIFY(UsersRights::LoadRights(dm->ADOMain, code, QStringLiteral("4003"), before));
    QCOMPARE(before.DSP, QStringLiteral("Y"));
    QCOMPARE(before.ADP, QStringLiteral("N"));

    TRightsFlags f = before;
    // The changes go both ways, four rights granted and the viewing right taken away, so a save
    // that can only add rights would fail the comparison.
    f.ADP = f.EDP = f.PRP = f.EXE = QStringLiteral("Y");
    f.DSP = QStringLiteral("N");
    UsersRights::SaveRights(dm->ADOMain, code, QStringLiteral("4003"), f);
    TRightsFlags after;
    QVERIFY(UsersRights::LoadRights(dm->ADOMain, code, QStringLiteral("4003"), after));
    QCOMPARE(after, f);
    // Other functions and other users keep their rows.
    TRightsFlags other;
    QVERIFY(UsersRights::LoadRights(dm->ADOMain, code, QStringLiteral("4004"), other));
    // Function 4004 started with the same rights as 4003. If the save reached all functions of the
    // user, this row would now equal f instead.
    QCOMPARE(other, before);
    // A function without a rights row is reported by the return value, so callers have to look at
    // it before using the flags.
    QVERIFY(!UsersRights::LoadRights(dm->ADOMain, code, QStringLiteral("99999"), other));
    QCOMPARE(count(dm, QStringLiteral("wwl_user1"), QStringLiteral("bm='MG417' and F_ID='4003' and ADP='Y'")), 1);
}

// An ordinary user is deleted together with the rights rows. The same call for the supervisor,
// where the code to delete equals the supervisor's code, has to throw and leave both tables as
// they were.
void TstSystemData::deleteUserKeepsSupervisor()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    const QString code = UsersRights::AddUser(dm->ADOMain, QStringLiteral("张三"), QStringLiteral("pw"), QString(), QString());
    UsersRights::DeleteUser(dm->ADOMain, code, QStringLiteral("MG417"));
    QCOMPARE(count(dm, QStringLiteral("wwl_user"), QStringLiteral("bm='MG418'")), 0);
    QCOMPARE(count(dm, QStringLiteral("wwl_user1"), QStringLiteral("bm='MG418'")), 0);
    const int rights = count(dm, QStringLiteral("wwl_user1"), QStringLiteral("bm='MG417'"));
    QVERIFY_THROWS_EXCEPTION(TDbError, UsersRights::DeleteUser(dm->ADOMain, QStringLiteral("MG417"), QStringLiteral("MG417")));
    QCOMPARE(count(dm, QStringLiteral("wwl_user"), QStringLiteral("bm='MG417'")), 1);
    QCOMPARE(count(dm, QStringLiteral("wwl_user1"), QStringLiteral("bm='MG417'")), rights);
}

void TstSystemData::passwordChange()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    const QString code = UsersRights::AddUser(dm->ADOMain, QStringLiteral("张三"), QStringLiteral("old"), QString(), QString());
    using UsersRights::TPasswordChange;
    // A wrong password and a wrong name give the same answer, so the result does not tell which of
    // the two was wrong.
    QCOMPARE(UsersRights::ChangePassword(dm->ADOMain, code, QStringLiteral("张三"), QStringLiteral("wrong"), QStringLiteral("new")),
             TPasswordChange::WrongOldPassword);
    QCOMPARE(UsersRights::ChangePassword(dm->ADOMain, code, QStringLiteral("李四"), QStringLiteral("old"), QStringLiteral("new")),
             TPasswordChange::WrongOldPassword);
    // Succeeds just because the two refused attempts left the stored password alone: "old" must
    // still be valid at this point.
    QCOMPARE(UsersRights::ChangePassword(dm->ADOMain, code, QStringLiteral("张三"), QStringLiteral("old"), QStringLiteral("new")),
             TPasswordChange::Ok);
    QString name;
    QCOMPARE(CheckUserPassword(dm->ADOMain, code, QStringLiteral("new"), name), TLoginCheck::Ok);
    // The change replaces the password; a login with the earlier one must fail from now on.
    QCOMPARE(CheckUserPassword(dm->ADOMain, code, QStringLiteral("old"), name), TLoginCheck::Refused);
    QVERIFY(Password::IsHashed(scalar(dm, QStringLiteral("select pass from wwl_user where bm=:bm"), {{QStringLiteral("bm"), code}}).toString()));

    // An old row without a password: the empty old password matches.
    program.Exec(QStringLiteral("insert into wwl_user(bm,name,pass,Flat) values('MG600','王五','','N')"));
    QCOMPARE(UsersRights::ChangePassword(dm->ADOMain, QStringLiteral("MG600"), QStringLiteral("王五"), QString(), QStringLiteral("abc")),
             TPasswordChange::Ok);
    QCOMPARE(CheckUserPassword(dm->ADOMain, QStringLiteral("MG600"), QStringLiteral("abc"), name), TLoginCheck::Ok);
}

void TstSystemData::bulkRightsRows()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    UsersRights::AddUser(dm->ADOMain, QStringLiteral("张三"), QStringLiteral("pw"), QString(), QString());
    UsersRights::AddUser(dm->ADOMain, QStringLiteral("李四"), QStringLiteral("pw"), QString(), QString());
    TRightsFlags flags;   // every box as it starts: 'N'
    // The flags are reached through pointers to members, so the loop follows the field list and
    // needs no line per right. WGB is set on its own below it.
    for (const TRightsFlagField &f : RightsFlagFields())
        flags.*f.member = QStringLiteral("N");
    flags.WGB = QStringLiteral("N");
    // The result is the number of rows added: two for 张三 and 李四. The supervisor is passed in so as
    // to be left out and gets a row through a separate call further down.
    QCOMPARE(UsersRights::InsertRightsForAllUsers(dm->ADOMain, QStringLiteral("1234"), flags, QStringLiteral("MG417")), 2);
    QCOMPARE(count(dm, QStringLiteral("wwl_user1"), QStringLiteral("F_ID='1234'")), 2);
    QCOMPARE(count(dm, QStringLiteral("wwl_user1"), QStringLiteral("F_ID='1234' and DSP='N' and WGB='N'")), 2);
    QCOMPARE(count(dm, QStringLiteral("wwl_user1"), QStringLiteral("F_ID='1234' and bm='MG417'")), 0);
    // A second run collides with the rows there and adds none.
    QVERIFY_THROWS_EXCEPTION(TDbError, UsersRights::InsertRightsForAllUsers(dm->ADOMain, QStringLiteral("1234"), flags, QStringLiteral("MG417")));
    QCOMPARE(count(dm, QStringLiteral("wwl_user1"), QStringLiteral("F_ID='1234'")), 2);

    // Unlike the bulk call this takes no flags: the supervisor's row is written with the rights
    // set to 'Y'.
    UsersRights::InsertSupervisorRights(dm->ADOMain, QStringLiteral("1234"), QStringLiteral("MG417"));
    QCOMPARE(count(dm, QStringLiteral("wwl_user1"),
                   QStringLiteral("F_ID='1234' and bm='MG417' and DSP='Y' and ADP='Y' and EXE='Y' and WGB='Y'")),
             1);
}

void TstSystemData::userSearch()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    // The supervisor is renamed so that the name fits the search as well. Being missing from the
    // result then shows that the supervisor is excluded by code and not because the text did not
    // match.
    program.Seed({QStringLiteral("insert into wwl_user(bm,name,pass,bumen,Flat) values('MG418','张三','p','采购部','N')"),
                  QStringLiteral("insert into wwl_user(bm,name,pass,bumen,Flat) values('MG419','李四','p','仓库','N')"),
                  QStringLiteral("insert into wwl_user(bm,name,pass,bumen,Flat) values('MG420','张小','p','仓库','Y')"),
                  QStringLiteral("update wwl_user set name='张总' where bm='MG417'")});
    const QVariantMap p{{QStringLiteral("supervisor"), QStringLiteral("MG417")}, {QStringLiteral("text"), QStringLiteral("张")}};
    QStringList names;
    for (const TRow &r : TADOQuery::Fetch(dm->ADOMain, UsersRights::UserListSql(QStringLiteral("name")), p).rows)
        names << r.value(1).toString();
    // The order of the list is not what this test is about, so both sides are brought into one
    // order.
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("张三"), QStringLiteral("张小")}));
    // Without a column there is no text condition, and the three ordinary users appear, the one
    // with Flat 'Y' among them. The supervisor is left out here too.
    QCOMPARE(TADOQuery::Fetch(dm->ADOMain, UsersRights::UserListSql(), p).rows.size(), 3);
    // An unknown column never reaches the statement.
    QVERIFY(!UsersRights::UserListSql(QStringLiteral("pass")).contains(QStringLiteral("like")));
}

// ------------------------------------------------------------------ log

void TstSystemData::logListIncludesWholeLastDay()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    // Rows a and e lie inside the range and b starts on its very first second. Row c begins a
    // minute before the range although it ends within it, and d begins on the last day but ends at
    // midnight after it.
    program.Seed({
        QStringLiteral("insert into wwl_xtrj_log(user_bh,in_date,out_date,jl) values('MG418','2024-12-31 08:00:00','2024-12-31 09:00:00','a')"),
        QStringLiteral("insert into wwl_xtrj_log(user_bh,in_date,out_date,jl) values('MG418','2024-12-01 00:00:00','2024-12-01 00:00:01','b')"),
        QStringLiteral("insert into wwl_xtrj_log(user_bh,in_date,out_date,jl) values('MG418','2024-11-30 23:59:00','2024-12-01 08:00:00','c')"),
        QStringLiteral("insert into wwl_xtrj_log(user_bh,in_date,out_date,jl) values('MG418','2024-12-31 23:00:00','2025-01-01 00:00:00','d')"),
        QStringLiteral("insert into wwl_xtrj_log(user_bh,in_date,out_date,jl) values('MG417','2024-12-10 08:00:00','2024-12-10 09:00:00','e')"),
    });
    auto list = [&](bool hide) {
        QStringList out;
        for (const TRow &r : TADOQuery::Fetch(dm->ADOMain, OperationLog::ListSql(hide),
                                              OperationLog::ListParams(QDate(2024, 12, 1), QDate(2024, 12, 31),
                                                                       hide ? QStringLiteral("MG417") : QString()))
                                 .rows)
            out << r.value(6).toString();   // jl
        return out;
    };
    // An entry is listed when it starts no earlier than the first day and ends before the day
    // after the last one. Row a at 09:00 on 2024-12-31 is therefore in, while d, ending at
    // 2025-01-01 00:00:00, is just out.
    QCOMPARE(list(false), (QStringList{QStringLiteral("e"), QStringLiteral("b"), QStringLiteral("a")}));
    QCOMPARE(list(true), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
}

void TstSystemData::logClearDeletesExactlyListedRows()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    for (int i = 0; i < 450; ++i)
        program.Exec(QStringLiteral("insert into wwl_xtrj_log(user_bh,in_date,out_date,jl) values('MG418','2024-12-05','2024-12-05 10:00:00','x%1')").arg(i));
    program.Exec(QStringLiteral("insert into wwl_xtrj_log(user_bh,in_date,out_date,jl) values('MG418','2024-11-05','2024-11-05 10:00:00','outside')"));
    TADOQuery q(&dm->ADOMain);
    // Watches the query as an item model for as long as both exist and reports broken model rules
    // as test failures. It is attached before Open, so the loading of the rows is checked too.
    QAbstractItemModelTester check_q{&q, QAbstractItemModelTester::FailureReportingMode::QtTest};
    q.Open(OperationLog::ListSql(false), OperationLog::ListParams(QDate(2024, 12, 1), QDate(2024, 12, 31), QString()));
    QList<qint64> ids;
    for (int r = 0; r < q.RecordCount(); ++r)
        ids << q.Value(r, QStringLiteral("id")).toLongLong();
    QCOMPARE(ids.size(), 450);
    // A row written after the listing is not among the listed ones and stays.
    program.Exec(QStringLiteral("insert into wwl_xtrj_log(user_bh,in_date,out_date,jl) values('MG418','2024-12-06','2024-12-06 10:00:00','later')"));
    // Deletes by the ids collected from the list. The row "later" lies inside the same date range,
    // so deleting by range would have taken it along, and the user would have lost an entry that
    // was never shown.
    QCOMPARE(OperationLog::ClearRows(dm->ADOMain, ids), 450);
    QCOMPARE(column(dm, QStringLiteral("select jl from wwl_xtrj_log order by id")),
             (QStringList{QStringLiteral("outside"), QStringLiteral("later")}));
    // An empty list means nothing to delete, not a deletion without a condition.
    QCOMPARE(OperationLog::ClearRows(dm->ADOMain, {}), 0);
}

// ------------------------------------------------------------------ audit overview

void TstSystemData::auditOverviewPages()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    program.Seed({
        // audited receipt with two business types on its lines
        QStringLiteral("insert into wwl_jhd_top(jhbh,rq,zt,zf,zdr) values('SH1','2024-12-03','Y','N','张三')"),
        QStringLiteral("insert into wwl_jhd_main(jhbh,bm,shl,jhd_name) values('SH1','HP1',1,'采购')"),
        QStringLiteral("insert into wwl_jhd_main(jhbh,bm,shl,jhd_name) values('SH1','HP2',1,'采购')"),
        QStringLiteral("insert into wwl_jhd_main(jhbh,bm,shl,jhd_name) values('SH1','HP3',1,'赠品')"),
        // unaudited lending on the last day of the range, late
        QStringLiteral("insert into wwl_jiechu_top(jhbh,rq,zt,zf) values('JJ1','2024-12-31 18:00:00','N','N')"),
        QStringLiteral("insert into wwl_jiechu_main(jhbh,bm,shl) values('JJ1','HP1',1)"),
        // unaudited void return-in: only on the void page
        QStringLiteral("insert into wwl_hairu_top(jhbh,rq,zt,zf) values('HH1','2024-12-05','N','Y')"),
        QStringLiteral("insert into wwl_hairu_main(jhbh,bm,shl) values('HH1','HP1',1)"),
        // audited void scrap return: audited and void page
        QStringLiteral("insert into wwl_cfd_top(jhbh,rq,zt,zf) values('CF1','2024-12-06','Y','Y')"),
        QStringLiteral("insert into wwl_cfd_main(jhbh,bm,shl) values('CF1','HP1',1)"),
        // a document without lines, and one outside the range
        QStringLiteral("insert into wwl_thd_top(jhbh,rq,zt,zf) values('TH1','2024-12-07','N','N')"),
        QStringLiteral("insert into wwl_lld_top(jhbh,rq,zt,zf) values('DH1','2025-01-01','N','N')"),
        QStringLiteral("insert into wwl_lld_main(jhbh,bm,shl) values('DH1','HP1',1)"),
    });
    // Turns the page into the provider's own enum and reduces each row to document number,
    // business type and state. The last part follows the page: HH1 has zt 'N' and zf 'Y' and shows
    // Y on the void page, while SH1 has zf 'N' and shows the Y of its zt on the audited page.
    auto page = [&](AuditOverview::TPage p) {
        QStringList rows;
        const ServerProviders::TAuditPage serverPage = p == AuditOverview::TPage::Unaudited
            ? ServerProviders::TAuditPage::Unaudited
            : p == AuditOverview::TPage::Audited ? ServerProviders::TAuditPage::Audited
                                                 : ServerProviders::TAuditPage::Void;
        const TResultSet rs = TADOQuery::Fetch(dm->ADOMain, ServerProviders::AuditPageSql(serverPage),
                                               AuditOverview::RangeParams(QDate(2024, 12, 1), QDate(2024, 12, 31)));
        for (const TRow &r : rs.rows)
            rows << r.value(0).toString() + '/' + r.value(1).toString() + '/' + r.value(6).toString();
        return rows;
    };
    using AuditOverview::TPage;
    // JJ1 is in although it is dated 18:00 on the last day. TH1 has no lines and DH1 is a day too
    // late, so neither appears, and HH1 is void and therefore not waiting for audit. The middle
    // part is empty because the line names no business type.
    QCOMPARE(page(TPage::Unaudited), QStringList{QStringLiteral("JJ1//N")});
    QStringList audited = page(TPage::Audited);
    QCOMPARE(audited.first(), QStringLiteral("CF1//Y"));   // newest first
    audited.sort();
    // SH1 has three lines but two business types, so it gives two rows: the two lines with 采购
    // become one. The list was sorted first because these two rows share a date and their order
    // between themselves is not being tested.
    QCOMPARE(audited, (QStringList{QStringLiteral("CF1//Y"), QStringLiteral("SH1/赠品/Y"), QStringLiteral("SH1/采购/Y")}));
    QStringList voided = page(TPage::Void);
    voided.sort();
    // The void page does not ask about the audit: CF1 is audited and HH1 is not, and both are
    // there. CF1 is thus on two pages at once.
    QCOMPARE(voided, (QStringList{QStringLiteral("CF1//Y"), QStringLiteral("HH1//Y")}));
}

// Runs with a QCoreApplication, so the test needs no display; code that creates windows cannot be
// called from here.
QTEST_GUILESS_MAIN(TstSystemData)
#include "tst_system_data.moc"
