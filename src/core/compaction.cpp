/*
 * Compacts the database by VACUUM and, at the end of a run, first judges whether that pays.
 * CompactOnExit reads the page counts, tests the share of free pages and only then calls
 * CompactAndRepairDb, which takes a PostgreSQL or an SQLite path. The work runs on short-lived
 * connections with unique names, apart from ADOMain.
 */
#include "core/compaction.h"

#include "core/datamodule.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace {
// PostgreSQL: VACUUM (ANALYZE) on a connection of its own (it cannot run in a
// transaction; it never blocks the other workstations' reads and writes).
bool compactPostgres(const QString &location)
{
    TADOConnection conn(QStringLiteral("compact-") + QUuid::createUuid().toString(QUuid::WithoutBraces), location);
    try {
        // The timeout belongs to the session, so it must be set on this connection before VACUUM.
        // A table lock waited for longer than 200 ms raises an error, which ends below as false.
        conn.Execute(QStringLiteral("SET lock_timeout = '200ms'"));
        conn.Execute(QStringLiteral("VACUUM (ANALYZE)"));
        return true;
    } catch (const TDbError &) {
        return false;
    }
}
} // namespace

bool CompactAndRepairDb(const QString &DbFile, const QString &Password)
{
    Q_UNUSED(Password)   // SQLite files carry no password; PostgreSQL's is a setting
    if (Dialect::IsPostgres(DbFile))
        return compactPostgres(DbFile);
    if (!QFileInfo::exists(DbFile))
        return false;
    // A read or transaction still open on ADOMain could hold a lock that makes VACUUM fail as
    // busy. A missing file has returned already and leaves ADOMain open.
    if (fm_data)
        fm_data->ADOMain.Close();
    const QString name = QStringLiteral("compact-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(DbFile);
        // Do not wait for another writer: compaction is simply skipped then.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
        if (db.open()) {
            QSqlQuery q(db);
            // A sound file gives the single row "ok"; any other answer skips VACUUM, so a damaged
            // file is not rewritten.
            ok = q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next()
                && q.value(0).toString() == QLatin1String("ok");
            // VACUUM fails while another statement is active on its connection, so the check's
            // result is released first.
            q.finish();
            ok = ok && q.exec(QStringLiteral("VACUUM"));
            q.finish();
            // In WAL mode the file shrinks only once the log is written back. The result stays out
            // of ok, which speaks for VACUUM alone.
            if (ok)
                q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            db.close();
        }
    }
    // The block above has destroyed db and q; Qt wants no object using the connection when it is
    // removed.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool ReadFilePages(const QString &DbFile, TFilePages &pages)
{
    pages = TFilePages{};
    if (!QFileInfo::exists(DbFile))
        return false;
    const QString name = QStringLiteral("pages-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(DbFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA freelist_count")) && q.next()) {
                pages.free = q.value(0).toLongLong();
                q.finish();
                if (q.exec(QStringLiteral("PRAGMA page_count")) && q.next()) {
                    pages.total = q.value(0).toLongLong();
                    // A file without pages counts as not read.
                    ok = pages.total > 0;
                }
            }
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool CompactionWorthwhile(const TFilePages &pages)
{
    // Multiplying avoids a rounded division: of 100 pages, 20 free give 100 >= 100 and pass, 19
    // give 95 and do not. Without the test of total, 0 of 0 would pass.
    return pages.total > 0 && pages.free * 5 >= pages.total;
}

bool CompactOnExit(const QString &DbFile, const QString &Password)
{
    TFilePages pages;
    // A PostgreSQL address names no existing file, so it stops here with false and is not vacuumed
    // at exit.
    if (!ReadFilePages(DbFile, pages) || !CompactionWorthwhile(pages))
        return false;
    return CompactAndRepairDb(DbFile, Password);
}
