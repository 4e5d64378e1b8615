#include "backuprestore.h"

#include "backupparts.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/bulkchecks.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/schema.h"
#include "platform/shell/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

namespace Backup {

using namespace Parts;

namespace {

const QString kBaseName = QStringLiteral("ZuvoMD");

QString sqlError(const QSqlQuery &q)
{
    const QSqlError e = q.lastError();
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

// The rows of a table of the live PostgreSQL database, inside the
// snapshot's transaction: a cursor hands them over a thousand at a time,
// each batch within the connection's bound on a statement. A NaN goes into
// the SQLite file as its name (SQLite keeps no NaN: it would store NULL), as
// an older row's text that is no number stands there; a restore reads it back.
qint64 copyLiveRows(TADOConnection &src, TADOConnection &dst, const TTable &t)
{
    QStringList cols;
    for (const QString &c : t.columns)
        cols << Dialect::Quote(src.Kind(), c);
    src.Execute(QStringLiteral("DECLARE zuvo_copy NO SCROLL CURSOR FOR SELECT %1 FROM %2")
                    .arg(cols.join(','), Dialect::Quote(src.Kind(), t.name)));
    TResultSet batch;
    qsizetype at = 0;
    const qint64 n = CopyRows(
        [&](QVariantList &values) {
            if (at == batch.rows.size()) {
                batch = TADOQuery::Fetch(src, QStringLiteral("FETCH 1000 FROM zuvo_copy"), {});
                at = 0;
                if (batch.rows.isEmpty())
                    return false;
            }
            values = QVariantList(batch.rows[at].cbegin(), batch.rows[at].cend());
            ++at;
            for (QVariant &v : values)
                if (v.typeId() == QMetaType::Double && std::isnan(v.value<double>()))
                    v = QStringLiteral("NaN");
            return true;
        },
        dst, t.name, t.columns);
    src.Execute(QStringLiteral("CLOSE zuvo_copy"));
    return n;
}

// PostgreSQL: the backup file is the same SQLite file as the one SQLite
// writes: made from the schema and stamped as this program stamps its
// databases, then filled with the rows of one consistent moment of the live
// database (a read-only snapshot of its own): the tables of the schema, with
// their checks put aside for the copy and back before it commits. A table
// the schema does not make (one an older release left) is left out, and said
// in the program's log.
void writePortableCopy(TADOConnection &conn, const QString &file)
{
    {
        QFile empty(file);   // an empty file is an empty SQLite database
        if (!empty.open(QIODevice::WriteOnly))
            throw TDbError(QStringLiteral("无法建立备份文件 %1").arg(QDir::toNativeSeparators(file)));
    }
    const TOwnSchema &own = OwnSchema();
    TADOConnection out(QStringLiteral("backup-out-") + QUuid::createUuid().toString(QUuid::WithoutBraces), file);
    TADOConnection snap(QStringLiteral("backup-in-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                        conn.DatabaseFile());
    // The program's bounds and its wait: the notice a second in, the windows redrawn meanwhile.
    snap.SetLimits(conn.Limits());
    Schema::Create(out);
    // Our own number (a pragma takes no bound value).
    out.Execute(QStringLiteral("PRAGMA user_version = %1").arg(own.stamp));
    snap.Execute(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    try {
        const TCatalogue live = ReadCatalogue(snap);
        QList<TTable> tables;
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            const auto made = own.tables.constFind(it.key());
            if (made == own.tables.cend())
                qInfo("数据备份：数据表 %s 不是本程序的数据表，没有备份", qPrintable(it->name));
            else
                tables << TTable{it->name, CommonColumns(it->columns, made->columns)};
        }
        TTransaction trans(out);
        QStringList names;
        for (const TTable &t : std::as_const(tables))
            names << t.name;
        BulkChecks::TAside aside(out, names);
        for (const TTable &t : std::as_const(tables)) {
            out.Execute(QStringLiteral("DELETE FROM %1").arg(Quoted(t.name)));
            copyLiveRows(snap, out, t);
        }
        aside.Back();
        trans.Commit();
        snap.Execute(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            snap.Execute(QStringLiteral("ROLLBACK"));
        } catch (const TDbError &) {
        }
        out.Close();
        throw;
    }
    out.Close();
}

// SQLite: the tables of the copy (VACUUM INTO copies the whole file) that
// the schema does not make (one an older release left) go from it, said in
// the program's log: a backup holds the tables of this program's schema.
void dropForeignTables(const QSqlDatabase &copy)
{
    const TCatalogue &own = OwnSchema().tables;
    const TCatalogue there = ReadCatalogue(copy);
    for (auto it = there.cbegin(); it != there.cend(); ++it) {
        if (own.contains(it.key()))
            continue;
        QSqlQuery q(copy);
        if (!q.exec(QStringLiteral("DROP TABLE %1").arg(Quoted(it->name))))
            throw TDbError(sqlError(q));
        qInfo("数据备份：数据表 %s 不是本程序的数据表，没有备份", qPrintable(it->name));
    }
}

void removeWithCompanions(const QString &file)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

QString cleanFolder(const QString &folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// Makes a freshly written copy a single self-contained file of this
// program's tables and proves that it opens.
bool finishCopy(const QString &file, QString *error)
{
    TSideConnection side(file, false);
    if (!side.IsOpen()) {
        if (error)
            *error = side.Error();
        return false;
    }
    QSqlQuery q(side.Db());
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=DELETE"))) {
        if (error)
            *error = sqlError(q);
        return false;
    }
    q.finish();
    try {
        dropForeignTables(side.Db());
    } catch (const TDbError &e) {
        if (error)
            *error = e.Message();
        return false;
    }
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next() || q.value(0).toString() != QLatin1String("ok")) {
        if (error)
            *error = QStringLiteral("备份文件校验失败");
        return false;
    }
    return true;
}

bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

// What keeps a candidate (its tables and columns, its stamp) from being
// restored; empty when nothing does. A file this program's schema made
// (its stamp) holds the schema's tables and columns (a backup made before
// the change marks or the save tokens came lacks those alone). A file of
// an older release (another stamp, or none) is brought up to the schema
// before the copy, as its start would bring it up: it may lack tables and
// columns, but holds the users and the company row, and no column the
// schema does not know (a newer release's, another program's). Tables the
// schema does not make are left out of any.
QString candidateDifference(const TCatalogue &candidate, int stamp)
{
    const TOwnSchema &own = OwnSchema();
    const bool same = stamp == own.stamp;
    for (const QString &needed : {QStringLiteral("wwl_user"), QStringLiteral("wwl_comp")})
        if (!candidate.contains(needed))
            return QStringLiteral("缺少数据表 %1").arg(needed);
    for (auto it = own.tables.cbegin(); it != own.tables.cend(); ++it) {
        const auto c = candidate.constFind(it.key());
        if (c == candidate.cend()) {
            if (same && !OptionalInBackup(it->name))
                return QStringLiteral("缺少数据表 %1").arg(it->name);
            continue;
        }
        const QStringList common = CommonColumns(it->columns, c->columns);
        if (common.size() != c->columns.size())
            return QStringLiteral("数据表 %1 的字段不同").arg(it->name);
        if (same && common.size() != it->columns.size()
            && !(common.size() + 1 == it->columns.size()
                 && std::any_of(it->columns.cbegin(), it->columns.cend(), [&](const QString &col) {
                        return RowMark::IsMarkColumn(col) && !common.contains(col, Qt::CaseInsensitive);
                    })))
            return QStringLiteral("数据表 %1 的字段不同").arg(it->name);
    }
    return QString();
}

// The backup as the restore copies it: the file itself when this program's
// schema made it; otherwise (an older release's) a copy of it in a folder of
// its own beside the safety copy, brought up to the schema by the program's
// own upgrade, which rewrites what it rewrites at a start and logs what it
// keeps into the copy's operation log (restored with it).
struct TSource {
    QString file;
    std::unique_ptr<QTemporaryDir> dir;
};

TSource sourceOf(const QString &file, const QString &folder)
{
    {
        TSideConnection side(file, true);
        if (!side.IsOpen())
            throw TDbError(side.Error());
        if (StampOf(side.Db()) == OwnSchema().stamp)
            return {file, nullptr};
    }
    auto dir = std::make_unique<QTemporaryDir>(folder + QStringLiteral("/.zuvo-restore-XXXXXX"));
    if (!dir->isValid())
        throw TDbError(QStringLiteral("无法建立临时文件夹 %1").arg(QDir::toNativeSeparators(folder)));
    const QString copy = dir->filePath(QStringLiteral("backup.db"));
    {
        TSideConnection side(file, true);
        QSqlQuery q(side.Db());
        q.prepare(QStringLiteral("VACUUM INTO ?"));
        q.addBindValue(copy);
        if (!q.exec())
            throw TDbError(sqlError(q));
    }
    QString notice;
    Schema::EnsureDatabase(copy, QStringLiteral("restore-upgrade-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                           &notice);
    if (!notice.isEmpty())
        throw TDbError::Explained(QStringLiteral("备份文件不能更新为本程序的数据结构，不能恢复。"),
                                  notice.section(QStringLiteral("\n\n"), 1));
    return {copy, std::move(dir)};
}

} // namespace

QString TimeStamp(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyyMMddhhmmss"));
}

QString BackupFileName(const QString &folder, const QDateTime &when)
{
    QString f = QDir::fromNativeSeparators(folder);
    if (!f.endsWith('/'))
        f += '/';
    return f + kBaseName + TimeStamp(when) + QStringLiteral(".db");
}

QString DefaultFolder()
{
    return Shell::ProgramDir() + QStringLiteral("BACKUP/");
}

QString DefaultBackupFile(const QDateTime &when)
{
    return BackupFileName(DefaultFolder(), when);
}

bool BackupDatabase(TADOConnection &conn, const QString &target, bool overwrite, QString *error, TUnreached *unreached)
{
    if (unreached)
        *unreached = TUnreached::None;
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The database's or the file system's own words: after an empty first line.
    auto failed = [&fail](const QString &cause) { return fail(QLatin1Char('\n') + cause); };
    auto lost = [&failed, unreached](const TDbError &e) {
        if (unreached)
            *unreached = e.Unreached();
        return failed(e.Message());
    };
    if (target.trimmed().isEmpty())
        return fail(QStringLiteral("没有指定备份文件"));
    const QFileInfo info(QDir::fromNativeSeparators(target.trimmed()));
    if (info.fileName().isEmpty())
        return fail(QStringLiteral("没有指定备份文件名"));
    const QString folder = cleanFolder(info.absolutePath());
    if (!QFileInfo(folder).isDir()) {
        // The default folder comes with the program; it is made again when it went missing.
        if (folder != cleanFolder(DefaultFolder()) || !QDir().mkpath(folder))
            return fail(QStringLiteral("存放路径不存在：%1").arg(QDir::toNativeSeparators(folder)));
    }
    const QString finalName = folder + '/' + info.fileName();
    if (QFileInfo(finalName).isDir())
        return fail(QStringLiteral("已有同名的文件夹：%1").arg(QDir::toNativeSeparators(finalName)));
    if (QFileInfo::exists(finalName) && !overwrite)
        return fail(QStringLiteral("数据库文件已经存在"));
    if (sameFile(finalName, conn.DatabaseFile()))
        return fail(QStringLiteral("不能备份到当前数据库文件本身"));
    if (conn.InTransaction())
        return fail(QStringLiteral("数据库正在处理其他事务，请稍候再备份"));

    const QString temp = folder + QStringLiteral("/.") + info.fileName() + '.'
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part");
    try {
        if (conn.IsSqlite())
            conn.Execute(QStringLiteral("VACUUM INTO :file"), {{QStringLiteral("file"), temp}});
        else
            writePortableCopy(conn, temp);
    } catch (const TDbError &e) {
        removeWithCompanions(temp);
        return lost(e);
    }
    QString why;
    if (!finishCopy(temp, &why)) {
        removeWithCompanions(temp);
        return failed(why);
    }
    // The complete copy takes the target's name in one step.
    std::error_code ec;
    std::filesystem::path from(temp.toStdString()), to(finalName.toStdString());
    if (overwrite) {
        std::filesystem::rename(from, to, ec);
    } else if (!QFile::rename(temp, finalName)) {
        ec = std::make_error_code(std::errc::file_exists);
    }
    if (ec) {
        removeWithCompanions(temp);
        return failed(QString::fromLocal8Bit(ec.message().c_str()));
    }
    return true;
}

TRestoreCheck CheckBackupFile(TADOConnection &conn, const QString &file, QString *detail)
{
    auto result = [detail](TRestoreCheck c, const QString &why) {
        if (detail)
            *detail = why;
        return c;
    };
    if (file == conn.DatabaseFile())
        return result(TRestoreCheck::OtherSchema, QStringLiteral("所选文件就是当前使用的数据库"));
    const QFileInfo info(file);
    if (!info.exists() || !info.isFile())
        return result(TRestoreCheck::Missing, QDir::toNativeSeparators(file));
    if (sameFile(file, conn.DatabaseFile()))
        return result(TRestoreCheck::OtherSchema, QStringLiteral("所选文件就是当前使用的数据库"));

    TSideConnection side(file, true);
    if (!side.IsOpen())
        return result(TRestoreCheck::NotDatabase, side.Error());
    {
        QSqlQuery q(side.Db());
        if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next())
            return result(TRestoreCheck::NotDatabase, sqlError(q));
        if (q.value(0).toString() != QLatin1String("ok"))
            return result(TRestoreCheck::NotDatabase, q.value(0).toString());
    }
    TCatalogue candidate;
    int stamp = 0;
    try {
        candidate = ReadCatalogue(side.Db());
        stamp = StampOf(side.Db());
    } catch (const TDbError &e) {
        return result(TRestoreCheck::NotDatabase, e.Message());
    }
    if (candidate.isEmpty())
        return result(TRestoreCheck::NotDatabase, QStringLiteral("文件中没有数据表"));
    const QString diff = candidateDifference(candidate, stamp);
    if (!diff.isEmpty())
        return result(TRestoreCheck::OtherSchema, diff);
    return result(TRestoreCheck::Ok, QString());
}

QString RefusalMessage(TRestoreCheck check, const QString &detail)
{
    QString text;
    switch (check) {
    case TRestoreCheck::Ok:
        return QString();
    case TRestoreCheck::Missing:
        text = QStringLiteral("所选文件不存在，不能恢复。");
        break;
    case TRestoreCheck::NotDatabase:
        text = QStringLiteral("所选文件不是本系统的数据库文件，不能恢复。");
        break;
    case TRestoreCheck::OtherSchema:
        text = QStringLiteral("所选数据库与本系统的数据结构不符，不能恢复。");
        break;
    }
    if (!detail.isEmpty())
        text += '\n' + detail;
    return text;
}

QString SafetyCopyName(const QString &liveFile, const QDateTime &when)
{
    const QFileInfo live(liveFile);
    const QString base = live.absolutePath() + '/' + kBaseName + QStringLiteral("_before_restore_") + TimeStamp(when);
    QString name = base + QStringLiteral(".db");
    for (int n = 1; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral("_%1.db").arg(n);
    return name;
}

bool RestoreDatabase(TADOConnection &conn, const QString &file, QString *savedCopy, QString *error,
                     TUnreached *unreached)
{
    if (unreached)
        *unreached = TUnreached::None;
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The database's own words: after an empty first line.
    auto failed = [&fail](const QString &cause) { return fail(QLatin1Char('\n') + cause); };
    auto lost = [&failed, &fail, unreached](const TDbError &e) {
        if (unreached)
            *unreached = e.Unreached();
        // A refusal in the program's words (a value the database cannot hold)
        // is said as it is; any other failure is the database's.
        if (e.Said().isEmpty())
            return failed(e.Message());
        // (TDbError::Explained: «said（cause）»; the cause on the lines after.)
        const QString cause = e.Message().size() > e.Said().size() + 1
            ? e.Message().mid(e.Said().size() + 1).chopped(1)
            : QString();
        return fail(cause.isEmpty() ? e.Said() : e.Said() + QLatin1Char('\n') + cause);
    };
    if (conn.InTransaction())
        return fail(QStringLiteral("数据库正在处理其他事务，请稍候再恢复"));
    QString detail;
    TRestoreCheck check;
    try {
        check = CheckBackupFile(conn, file, &detail);
    } catch (const TDbError &e) {
        return lost(e);
    }
    if (check != TRestoreCheck::Ok)
        return fail(RefusalMessage(check, detail));

    // Keep the database as it is now.
    // (PostgreSQL: as a backup file in the program's data folder.)
    const QString copy = SafetyCopyName(conn.IsSqlite() ? conn.DatabaseFile()
                                                        : Shell::ProgramDir() + QStringLiteral("data/ZuvoMD.db"),
                                        QDateTime::currentDateTime());
    if (!conn.IsSqlite())
        QDir().mkpath(QFileInfo(copy).absolutePath());
    QString why;
    if (!BackupDatabase(conn, copy, false, &why, unreached))
        return fail(why.startsWith(QLatin1Char('\n')) ? QStringLiteral("无法保存当前数据库的副本。") + why
                                                        : QStringLiteral("无法保存当前数据库的副本：%1").arg(why));
    if (savedCopy)
        *savedCopy = copy;
    try {
        const TSource source = sourceOf(file, QFileInfo(copy).absolutePath());
        RestoreRows(conn, source.file);
    } catch (const TDbError &e) {
        return lost(e);
    }
    return true;
}

} // namespace Backup
