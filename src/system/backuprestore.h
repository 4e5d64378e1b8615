#pragma once
// Backup and restore of the database, without any window.
//
// A backup is a consistent copy of the live database taken while the program
// (and other workstations) keep working: SQLite writes it with VACUUM INTO
// into a hidden file next to the target, which takes the target's name only
// once it is complete, so a failed backup never leaves a partial file.
//
// A restore first checks that the chosen file is a database of this program
// (an SQLite file whose tables and columns are those of the live database),
// keeps a copy of the current database in the data folder, and then replaces
// the content of every table in one transaction: either everything comes from
// the backup or nothing has changed. Other connections to the file (the
// application server, other workstations) stay valid throughout.
//
// On PostgreSQL the backup is the very same SQLite file (made from the schema
// and filled from one read-only snapshot of the live database), so a backup
// moves between the two; a restore copies its rows back in one transaction
// with the same checks, and identity keys continue after the highest restored
// key. The copy kept before a restore is such a file in the data folder.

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
// Checks `file` against the live database of `conn`. `detail` names what differs.
// Throws TDbError when the live database itself cannot be read.
TRestoreCheck CheckBackupFile(TADOConnection &conn, const QString &file, QString *detail = nullptr);
// The message the restore window shows for a refused file.
QString RefusalMessage(TRestoreCheck check, const QString &detail);

// The copy of the current database that a restore keeps: data/ZuvoMD_before_restore_<stamp>.db
// next to the live file.
QString SafetyCopyName(const QString &liveFile, const QDateTime &when);

// Restores `file` into the database of `conn` (see above). `savedCopy` receives the
// name of the copy of the database as it was. On failure nothing has changed and
// `error` says why as BackupDatabase does (a refused file gives its RefusalMessage).
// Triggers and views the schema does not make go, inside the restore's transaction.
bool RestoreDatabase(TADOConnection &conn, const QString &file, QString *savedCopy, QString *error,
                     TUnreached *unreached = nullptr);

} // namespace Backup
