#pragma once
// Backup and restore of the database, without any window.
//
// A backup is a consistent copy of the live database taken while the program
// (and other workstations) keep working: SQLite writes it with VACUUM INTO
// into a hidden file next to the target, which takes the target's name only
// once it is complete, so a failed backup never leaves a partial file. It
// holds the tables of this program's schema: a table an older release left
// in the database (one the schema no longer makes) is left out, and named
// in the program's log.
//
// A restore first checks that the chosen file is a database of this program
// (an SQLite file with the tables and columns of this program's schema, or
// of an older release's), keeps a copy of the current database in the data
// folder, and then replaces the content of every table in one transaction:
// either everything comes from the backup or nothing has changed. A backup
// of an older release (its schema stamp not this program's) is first copied
// and brought up to this program's schema by the program's own upgrade, as a
// start brings up an older database. The database's own checks are put
// aside for the copy and back before the commit (platform/dataset/
// bulkchecks.h): what the backup holds that the checks refuse (an older
// row's impossible date, a text in a number column, NaN) is restored as it
// was, and written once to the operation log as the upgrade writes what it
// keeps. Tables of the backup that the schema does not make are left out,
// named in the operation log. Other connections to the file (the
// application server, other workstations) stay valid throughout.
//
// On PostgreSQL the backup is the very same SQLite file (made from the schema
// and filled from one read-only snapshot of the live database; a NaN stands
// in it as the text NaN, which SQLite keeps), so a backup moves between the
// two; a restore copies its rows back in one transaction with the same
// checks, and identity keys continue after the highest restored key. A text
// in a number column that reads as a number is restored as that number; one
// that is no number cannot be stored in PostgreSQL's number column, and
// refuses the restore, naming the row, the field and the value. The copy
// kept before a restore is such a file in the data folder.

#include "platform/dataset/dberror.h"

#include <QDateTime>
#include <QString>

class TADOConnection;

namespace Backup {

// "ZuvoMD" + yyyyMMddhhmmss + ".db" in the given folder.
QString TimeStamp(const QDateTime &when);
QString BackupFileName(const QString &folder, const QDateTime &when);
// The folder BACKUP in the program's folder, with a trailing '/'.
QString DefaultFolder();
// The default target: DefaultFolder() + the name for `when`.
QString DefaultBackupFile(const QDateTime &when);

// Writes a copy of the database of `conn` to `target`. An existing target is
// replaced only when `overwrite` is set (the copy is complete before it takes
// the name). The default folder is made when it is missing; another folder
// must exist. On failure answers false with the reason in `error` (a reason
// in the program's words on its first line; the database's or the file
// system's own words, if any, on the lines after it: an empty first line
// when there are only those, as TSaveResult::FromWire reads it); no file of
// the target's name is left behind that was not there before.
// `unreached`, when given, says whether it failed because the database could
// not be reached.
bool BackupDatabase(TADOConnection &conn, const QString &target, bool overwrite, QString *error,
                    TUnreached *unreached = nullptr);

// Why a file cannot be restored.
enum class TRestoreCheck {
    Ok,
    Missing,        // no such file
    NotDatabase,    // not an SQLite database (or damaged)
    OtherSchema,    // a database, but not with this program's tables and columns
};
// Checks `file` against this program's schema (and the live database's file).
// `detail` names what differs. Throws TDbError when the program cannot make
// its own schema to compare with (no temporary folder).
TRestoreCheck CheckBackupFile(TADOConnection &conn, const QString &file, QString *detail = nullptr);
// The message the restore window shows for a refused file.
QString RefusalMessage(TRestoreCheck check, const QString &detail);

// The copy of the current database that a restore keeps: data/ZuvoMD_before_restore_<stamp>.db
// next to the live file.
QString SafetyCopyName(const QString &liveFile, const QDateTime &when);

// The restore's copy alone (RestoreDatabase after its checks, the copy it
// keeps and an older backup's upgrade): the rows of file, a backup of this
// program's schema, into the database of conn, in one transaction. Throws
// TDbError (nothing changed then; a refusal in the program's words is
// TDbError::Explained).
void RestoreRows(TADOConnection &conn, const QString &file);

// Restores `file` into the database of `conn` (see above). `savedCopy` receives the
// name of the copy of the database as it was. On failure nothing has changed and
// `error` says why as BackupDatabase does (a refused file gives its RefusalMessage).
// Triggers and views the schema does not make go, inside the restore's transaction.
bool RestoreDatabase(TADOConnection &conn, const QString &file, QString *savedCopy, QString *error,
                     TUnreached *unreached = nullptr);

} // namespace Backup
