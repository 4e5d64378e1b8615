#include "backuprestore.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/savetoken.h"
#include "platform/dataset/schema.h"
#include "platform/dataset/schemachecks.h"
#include "platform/shell/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include <filesystem>
#include <functional>
#include <system_error>

namespace Backup {

namespace {

const QString kBaseName = QStringLiteral("ZuvoMD");
const QString kRestoreSchema = QStringLiteral("zuvo_restore");

// Table name (lower case) -> its name as stored and its columns in order.
struct TTable {
    QString name;
    QStringList columns;
};
using TCatalogue = QMap<QString, TTable>;

QString quoted(const QString &identifier)
{
    QString s = identifier;
    s.replace('"', QStringLiteral("\"\""));
    return '"' + s + '"';
}

QString sqlError(const QSqlQuery &q)
{
    const QSqlError e = q.lastError();
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

// A connection of its own on another file, closed and removed when it goes.
class TSideConnection {
public:
    TSideConnection(const QString &file, bool readOnly)
        : m_name(QStringLiteral("backup-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        m_open = db.open();
        if (!m_open)
            m_error = db.lastError().text();
    }
    ~TSideConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool IsOpen() const { return m_open; }
    const QString &Error() const { return m_error; }
    QSqlDatabase Db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    bool m_open = false;
    QString m_error;
};

// A query's rows on one side of a backup or restore (throws TDbError): the
// live database through its connection, or a file of its own.
using TFetch = std::function<TResultSet(const QString &sql)>;

TFetch fetchOn(TADOConnection &conn)
{
    return [&conn](const QString &sql) { return TADOQuery::Fetch(conn, sql, {}); };
}

TFetch fetchOn(const QSqlDatabase &db)
{
    return [db](const QString &sql) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(sql))
            throw TDbError(sqlError(q));
        TResultSet rs;
        const int n = q.record().count();
        while (q.next()) {
            TRow row(n);
            for (int i = 0; i < n; ++i)
                row[i] = q.value(i);
            rs.rows << row;
        }
        return rs;
    };
}

// Reads the tables and columns of a database (without SQLite's own tables).
bool readCatalogue(const TFetch &fetch, bool postgres, TCatalogue &out, QString *error)
{
    out.clear();
    try {
        if (postgres) {
            // PostgreSQL: the tables of the database's schema, names as the schema spells them.
            const TResultSet rs = fetch(QStringLiteral("SELECT c.table_name, c.column_name FROM information_schema.columns c "
                                                       "JOIN information_schema.tables t ON t.table_schema = c.table_schema "
                                                       "AND t.table_name = c.table_name AND t.table_type = 'BASE TABLE' "
                                                       "WHERE c.table_schema = current_schema() "
                                                       "ORDER BY c.table_name, c.ordinal_position"));
            for (const TRow &r : rs.rows) {
                const QString table = r.value(0).toString();
                TTable &t = out[table.toLower()];
                if (t.name.isEmpty())
                    t.name = Dialect::ColumnSpelling(table, QString());
                t.columns << Dialect::ColumnSpelling(r.value(1).toString(), QString());
            }
            return true;
        }
        const TResultSet names = fetch(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
        for (const TRow &n : names.rows) {
            const QString name = n.value(0).toString();
            TTable t{name, {}};
            for (const TRow &c : fetch(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(name))).rows)
                t.columns << c.value(1).toString();
            out.insert(name.toLower(), t);
        }
    } catch (const TDbError &e) {
        if (error)
            *error = e.Message();
        return false;
    }
    return true;
}

bool readCatalogue(TADOConnection &conn, TCatalogue &out, QString *error)
{
    return readCatalogue(fetchOn(conn), !conn.IsSqlite(), out, error);
}

// A file of its own is always an SQLite file.
bool readCatalogue(const QSqlDatabase &db, TCatalogue &out, QString *error)
{
    return readCatalogue(fetchOn(db), false, out, error);
}

QStringList lowered(const QStringList &l)
{
    QStringList out;
    for (const QString &s : l)
        out << s.toLower();
    out.sort();
    return out;
}

// The live table's columns that a backup made before the change marks
// existed lacks: the mark column alone. Its rows come back with the column's
// default (unchanged).
QStringList withoutMissingMark(const QStringList &live, const QStringList &candidate)
{
    const QStringList have = lowered(candidate);
    QStringList out;
    for (const QString &c : live)
        if (!RowMark::IsMarkColumn(c) || have.contains(c.toLower()))
            out << c;
    return out;
}

// The statement that reads a table's columns on a database of that kind.
QString selectAll(Dialect::Kind kind, const TTable &t)
{
    QStringList cols;
    for (const QString &c : t.columns)
        cols << Dialect::Quote(kind, c);
    return QStringLiteral("SELECT %1 FROM %2").arg(cols.join(','), Dialect::Quote(kind, t.name));
}

// A table a backup made before it came may lack: the save tokens (they
// stand for saves of the data being replaced, and are emptied then).
bool optionalInBackup(const QString &table)
{
    return table.compare(SaveToken::Table, Qt::CaseInsensitive) == 0;
}

// Copies every row a source hands over (false past the last) into the same
// table of another database (dst inside its transaction); answers the rows copied.
qint64 copyRows(const std::function<bool(QVariantList &)> &nextRow, TADOConnection &dst, const TTable &t)
{
    QStringList dstCols, marks;
    for (const QString &c : t.columns) {
        dstCols << Dialect::Quote(dst.Kind(), c);
        marks << QStringLiteral("?");
    }
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(Dialect::Quote(dst.Kind(), t.name), dstCols.join(','), marks.join(','));
    qint64 n = 0;
    QVariantList values;
    while (nextRow(values)) {
        dst.RunKeptInOrder(insert, values);
        ++n;
    }
    return n;
}

// The rows of a table of an SQLite file of its own, read as they are copied.
qint64 copyRows(const QSqlDatabase &src, TADOConnection &dst, const TTable &t)
{
    QSqlQuery read(src);
    read.setForwardOnly(true);
    if (!read.exec(selectAll(Dialect::Kind::Sqlite, t)))
        throw TDbError(sqlError(read));
    const int count = int(t.columns.size());
    return copyRows(
        [&](QVariantList &values) {
            if (!read.next())
                return false;
            values.clear();
            for (int i = 0; i < count; ++i)
                values << read.value(i);
            return true;
        },
        dst, t);
}

// The rows of a table of the live PostgreSQL database, inside the
// snapshot's transaction: a cursor hands them over a thousand at a time,
// each batch within the connection's bound on a statement.
qint64 copyRows(TADOConnection &src, TADOConnection &dst, const TTable &t)
{
    src.Execute(QStringLiteral("DECLARE zuvo_copy NO SCROLL CURSOR FOR ") + selectAll(src.Kind(), t));
    TResultSet batch;
    qsizetype at = 0;
    const qint64 n = copyRows(
        [&](QVariantList &values) {
            if (at == batch.rows.size()) {
                batch = TADOQuery::Fetch(src, QStringLiteral("FETCH 1000 FROM zuvo_copy"), {});
                at = 0;
                if (batch.rows.isEmpty())
                    return false;
            }
            values = QVariantList(batch.rows[at].cbegin(), batch.rows[at].cend());
            ++at;
            return true;
        },
        dst, t);
    src.Execute(QStringLiteral("CLOSE zuvo_copy"));
    return n;
}

// PostgreSQL: the backup file is the same SQLite file as the one SQLite
// writes: made from the schema, then filled with the rows of one consistent
// moment of the live database (a read-only snapshot of its own).
void writePortableCopy(TADOConnection &conn, const QString &file)
{
    {
        QFile empty(file);   // an empty file is an empty SQLite database
        if (!empty.open(QIODevice::WriteOnly))
            throw TDbError(QStringLiteral("无法建立备份文件 %1").arg(QDir::toNativeSeparators(file)));
    }
    TADOConnection out(QStringLiteral("backup-out-") + QUuid::createUuid().toString(QUuid::WithoutBraces), file);
    TADOConnection snap(QStringLiteral("backup-in-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                        conn.DatabaseFile());
    // The program's bounds and its wait: the notice a second in, the windows redrawn meanwhile.
    snap.SetLimits(conn.Limits());
    Schema::Create(out);
    snap.Execute(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    try {
        TCatalogue live;
        QString why;
        if (!readCatalogue(snap, live, &why))
            throw TDbError(why);
        TTransaction trans(out);
        for (const TTable &t : std::as_const(live)) {
            out.Execute(QStringLiteral("DELETE FROM %1").arg(quoted(t.name)));
            copyRows(snap, out, t);
        }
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

// PostgreSQL: the triggers and views the schema makes ("trigger:name",
// "view:name", lower case), read from the schema's own statements.
const QSet<QString> &pgSchemaObjects()
{
    static const QSet<QString> objects = [] {
        static const QRegularExpression made(
            QStringLiteral(R"(^\s*CREATE\s+(?:OR\s+REPLACE\s+)?(TRIGGER|VIEW)\s+(?:IF\s+NOT\s+EXISTS\s+)?"?(\w+))"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
        QStringList statements = Dialect::SchemaEpilogue(Dialect::Kind::Postgres);
        // The database's own checks are the schema's too.
        statements += SchemaChecks::Statements(false);
        for (const QString &f : Schema::Files()) {
            QFile file(f);
            if (file.open(QIODevice::ReadOnly))
                statements += Schema::Statements(QString::fromUtf8(file.readAll()));
        }
        QSet<QString> out;
        for (const QString &st : std::as_const(statements)) {
            const QRegularExpressionMatch m = made.match(st);
            if (m.hasMatch())
                out.insert(m.captured(1).toLower() + ':' + m.captured(2).toLower());
        }
        return out;
    }();
    return objects;
}

// PostgreSQL: drops every trigger and view of the live database that the
// schema does not make (in the restoring transaction), so nothing planted in
// it runs while the rows come in or stays after.
void dropForeignObjectsPostgres(TADOConnection &conn)
{
    const QSet<QString> &known = pgSchemaObjects();
    QStringList drops;
    const TResultSet triggers = TADOQuery::Fetch(
        conn,
        QStringLiteral("SELECT t.tgname, c.relname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                       "JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE NOT t.tgisinternal AND n.nspname = current_schema()"),
        {});
    for (const TRow &r : triggers.rows) {
        const QString name = r.value(0).toString();
        if (!known.contains(QStringLiteral("trigger:") + name.toLower()))
            drops << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2")
                         .arg(Dialect::Quote(conn.Kind(), name), Dialect::Quote(conn.Kind(), r.value(1).toString()));
    }
    const TResultSet views = TADOQuery::Fetch(
        conn, QStringLiteral("SELECT table_name FROM information_schema.views WHERE table_schema = current_schema()"), {});
    for (const TRow &r : views.rows) {
        const QString name = r.value(0).toString();
        if (!known.contains(QStringLiteral("view:") + name.toLower()))
            drops << QStringLiteral("DROP VIEW IF EXISTS %1 CASCADE").arg(Dialect::Quote(conn.Kind(), name));
    }
    for (const QString &d : std::as_const(drops))
        conn.Execute(d);
}

// PostgreSQL: restores the rows of an SQLite backup file into the live
// database in one transaction, every table's count checked; identity keys go
// on after the highest restored key.
void restorePostgres(TADOConnection &conn, const QString &file)
{
    TSideConnection side(file, true);
    if (!side.IsOpen())
        throw TDbError(side.Error());
    TCatalogue live, backup;
    QString why;
    if (!readCatalogue(conn, live, &why) || !readCatalogue(side.Db(), backup, &why))
        throw TDbError(why);
    TTransaction trans(conn);
    dropForeignObjectsPostgres(conn);
    for (const TTable &t : std::as_const(live)) {
        const QString table = Dialect::Quote(conn.Kind(), t.name);
        conn.Execute(QStringLiteral("DELETE FROM %1").arg(table));
        if (!backup.contains(t.name.toLower()) && optionalInBackup(t.name))
            continue;
        const TTable fromBackup = {t.name, withoutMissingMark(t.columns, backup.value(t.name.toLower()).columns)};
        const qint64 copied = copyRows(side.Db(), conn, fromBackup);
        QSqlQuery c(side.Db());
        const qint64 inBackup = c.exec(QStringLiteral("SELECT count(*) FROM %1").arg(quoted(t.name))) && c.next()
            ? c.value(0).toLongLong()
            : -1;
        const qint64 stored = conn.Scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong();
        if (copied != inBackup || stored != inBackup)
            throw TDbError(QStringLiteral("数据表 %1 恢复的记录数（%2）与备份（%3）不符")
                               .arg(t.name).arg(stored).arg(inBackup));
    }
    // Identity keys continue after the highest key restored.
    const TResultSet ids = TADOQuery::Fetch(
        conn,
        QStringLiteral("SELECT table_name, column_name FROM information_schema.columns "
                       "WHERE table_schema = current_schema() AND is_identity = 'YES'"),
        {});
    for (const TRow &r : ids.rows) {
        const QString table = Dialect::Quote(conn.Kind(), r.value(0).toString());
        const QString column = Dialect::Quote(conn.Kind(), r.value(1).toString());
        conn.Scalar(QStringLiteral("SELECT setval(pg_get_serial_sequence(:t, :c), "
                                   "COALESCE((SELECT max(%2) FROM %1), 0) + 1, false)")
                        .arg(table, column),
                    {{QStringLiteral("t"), table}, {QStringLiteral("c"), r.value(1).toString().toLower()}});
    }
    trans.Commit();
}

// Compares a candidate's catalogue with the live one; empty when they agree
// (a backup made before the change marks, without their column, agrees).
QString catalogueDifference(const TCatalogue &live, const TCatalogue &candidate)
{
    for (auto it = live.cbegin(); it != live.cend(); ++it) {
        auto c = candidate.constFind(it.key());
        if (c == candidate.cend() && optionalInBackup(it->name))
            continue;
        if (c == candidate.cend())
            return QStringLiteral("缺少数据表 %1").arg(it->name);
        if (lowered(withoutMissingMark(it->columns, c->columns)) != lowered(c->columns))
            return QStringLiteral("数据表 %1 的字段不同").arg(it->name);
    }
    for (auto it = candidate.cbegin(); it != candidate.cend(); ++it) {
        if (!live.contains(it.key()))
            return QStringLiteral("多出数据表 %1").arg(it->name);
    }
    return QString();
}

// The triggers and views the schema makes ("trigger:name", "view:name", lower
// case), read once from a database made from the schema files.
const QSet<QString> &schemaObjects()
{
    static const QSet<QString> objects = [] {
        QSet<QString> out;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("schema.db"));
        {
            QFile empty(file);   // an empty file is an empty database
            if (!empty.open(QIODevice::WriteOnly))
                throw TDbError(QStringLiteral("无法建立临时数据库"));
        }
        const QString name = QStringLiteral("schema-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            TADOConnection conn(name, file);
            Schema::Create(conn);
            const TResultSet rs = TADOQuery::Fetch(
                conn, QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('trigger','view')"), {});
            for (const TRow &r : rs.rows)
                out.insert(r.value(0).toString() + ':' + r.value(1).toString().toLower());
            conn.Close();
        }
        return out;
    }();
    return objects;
}

// Drops every trigger and view of the live database that the schema does not
// make, so nothing planted in it runs while the rows come in or stays after.
void dropForeignObjects(TADOConnection &conn)
{
    const QSet<QString> &known = schemaObjects();
    QStringList drops;
    {
        // Triggers first; a view's INSTEAD OF trigger also goes with its view,
        // so every drop tolerates an object already gone.
        const TResultSet rs = TADOQuery::Fetch(
            conn,
            QStringLiteral("SELECT type, name FROM main.sqlite_master WHERE type IN ('trigger','view') "
                           "ORDER BY CASE type WHEN 'trigger' THEN 0 ELSE 1 END, name"),
            {});
        for (const TRow &r : rs.rows) {
            const QString type = r.value(0).toString();
            const QString name = r.value(1).toString();
            if (!known.contains(type + ':' + name.toLower()))
                drops << (type == QLatin1String("trigger") ? QStringLiteral("DROP TRIGGER IF EXISTS main.%1")
                                                           : QStringLiteral("DROP VIEW IF EXISTS main.%1"))
                             .arg(quoted(name));
        }
    }
    for (const QString &d : drops)
        conn.Execute(d);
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

// Makes a freshly written copy a single self-contained file and proves that it opens.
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

    TCatalogue live;
    QString why;
    if (!readCatalogue(conn, live, &why))
        throw TDbError(why);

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
    if (!readCatalogue(side.Db(), candidate, &why))
        return result(TRestoreCheck::NotDatabase, why);
    if (candidate.isEmpty())
        return result(TRestoreCheck::NotDatabase, QStringLiteral("文件中没有数据表"));
    const QString diff = catalogueDifference(live, candidate);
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
    auto lost = [&failed, unreached](const TDbError &e) {
        if (unreached)
            *unreached = e.Unreached();
        return failed(e.Message());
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

    if (!conn.IsSqlite()) {
        try {
            restorePostgres(conn, file);
        } catch (const TDbError &e) {
            return lost(e);
        }
        return true;
    }

    try {
        conn.Execute(QStringLiteral("ATTACH DATABASE :file AS %1").arg(kRestoreSchema), {{QStringLiteral("file"), file}});
    } catch (const TDbError &e) {
        return lost(e);
    }
    bool ok = true;
    try {
        TCatalogue live, backup;
        if (!readCatalogue(conn, live, &why))
            throw TDbError(why);
        {
            TSideConnection side(file, true);
            if (!side.IsOpen() || !readCatalogue(side.Db(), backup, &why))
                throw TDbError(side.IsOpen() ? why : side.Error());
        }
        TTransaction trans(conn);
        conn.Execute(QStringLiteral("PRAGMA defer_foreign_keys=ON"));
        dropForeignObjects(conn);
        for (const TTable &t : std::as_const(live)) {
            QStringList cols;
            for (const QString &c : withoutMissingMark(t.columns, backup.value(t.name.toLower()).columns))
                cols << quoted(c);
            const QString list = cols.join(',');
            conn.Execute(QStringLiteral("DELETE FROM main.%1").arg(quoted(t.name)));
            if (!backup.contains(t.name.toLower()) && optionalInBackup(t.name))
                continue;
            conn.Execute(QStringLiteral("INSERT INTO main.%1(%2) SELECT %2 FROM %3.%1")
                             .arg(quoted(t.name), list, kRestoreSchema));
            // Every row of the backup came, and nothing else: otherwise the restore fails whole.
            const qint64 copied = conn.Scalar(QStringLiteral("SELECT count(*) FROM main.%1").arg(quoted(t.name))).toLongLong();
            const qint64 inBackup =
                conn.Scalar(QStringLiteral("SELECT count(*) FROM %2.%1").arg(quoted(t.name), kRestoreSchema)).toLongLong();
            if (copied != inBackup)
                throw TDbError(QStringLiteral("数据表 %1 恢复的记录数（%2）与备份（%3）不符")
                                   .arg(t.name).arg(copied).arg(inBackup));
        }
        // The counters of AUTOINCREMENT keys come along.
        const bool liveSeq = conn.Scalar(QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE name='sqlite_sequence'")).toInt() > 0;
        const bool backupSeq = conn.Scalar(QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE name='sqlite_sequence'").arg(kRestoreSchema)).toInt() > 0;
        if (liveSeq) {
            conn.Execute(QStringLiteral("DELETE FROM main.sqlite_sequence"));
            if (backupSeq)
                conn.Execute(QStringLiteral("INSERT INTO main.sqlite_sequence(name,seq) SELECT name,seq FROM %1.sqlite_sequence").arg(kRestoreSchema));
        }
        trans.Commit();
    } catch (const TDbError &e) {
        ok = false;
        why = e.Message();
        if (unreached)
            *unreached = e.Unreached();
    }
    try {
        conn.Execute(QStringLiteral("DETACH DATABASE %1").arg(kRestoreSchema));
    } catch (const TDbError &) {
        // Closing the connection lets the file go in any case.
        conn.Close();
    }
    if (!ok)
        return failed(why);
    return true;
}

} // namespace Backup
