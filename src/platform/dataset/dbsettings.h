#pragma once
// The Database section of ServerConfig.ini, read alike by the program and the
// application server:
//
//   [Database]
//   Type=PostgreSQL        ; SQLite (the default: data/ZuvoMD.db in the program's folder) or PostgreSQL
//   Host=192.168.1.10      ; default 127.0.0.1
//   Port=5432              ; default 5432
//   Name=zuvomd            ; the database, default zuvomd
//   User=zuvo              ; default zuvo
//   Password=...           ; default: the database password of the System section
//   Options=sslmode=require;options=-c search_path=zuvo
//                          ; further libpq connection keywords, key=value;...
//                          ; (the program's own settings and bounds win; the
//                          ; server's settings of "options" are kept beside its own)
//   SqliteMapMB=2048       ; SQLite: memory-mapped reading of the file, up to this size (0: off)
//   SqliteCacheMB=256      ; SQLite: page cache of the file's size, up to this size (least 2 MB)
//   PasswordFile=~/.zuvomd-dbpassword
//                          ; the password on the first line of a regular file of its own
//                          ; (it wins over Password); "~/" is the user's home folder,
//                          ; a relative name is taken in the program's folder
//
// The answer is a location as TADOConnection takes it; for PostgreSQL the
// password is handed to the connections of this process (Dialect::SetPgPassword),
// and the SQLite memory settings too (SetSqliteMemory).
// A password file kept outside a shared program folder, readable by its user
// only (chmod 600), keeps the password away from the other users of the folder;
// PasswordWarning() says at start when it is not.

#include <QString>
#include <QtGlobal>

namespace DbSettings {
// programDir with its trailing '/'.
QString Location(const QString &iniFile, const QString &programDir);
// The database password of the System section (the delivered value when unset).
QString SystemPassword(const QString &iniFile);
// Whether the section chooses PostgreSQL.
bool UsesPostgres(const QString &iniFile);
// SQLite reads its file through memory-mapped I/O of up to mapMB and keeps a
// page cache of the file's size, at least 2 MB and at most cacheMB, on every
// connection the process opens after the call (0 turns either off; the
// defaults: 2048 and 256; SQLite caps the map at what it was built for).
void SetSqliteMemory(qint64 mapMB, qint64 cacheMB);
qint64 SqliteMapMB();
qint64 SqliteCacheMB();
// The PasswordFile setting as a full path; empty when unset.
QString PasswordFile(const QString &iniFile, const QString &programDir);
// Whether users other than the file's owner may read it (group or others).
bool ReadableByOthers(const QString &file);

// A password kept in a file of its own: the first line of a regular file
// (at most its first 4 KiB are read). A folder, a pipe or a device is refused
// without being read: a pipe that nobody writes would keep the start waiting.
enum class TPasswordFile { Read, Unreadable, NotRegular };
TPasswordFile ReadPasswordFile(const QString &file, QString *password);
// What to tell the user at start about the file named by the Database
// section's `key` that holds the password of `what` ("数据库", "控制台"):
// that it is not a regular file, that it cannot be read, or that others can
// read it. Empty when all is well.
QString PasswordFileWarning(const QString &file, const QString &key, const QString &what);
// The same for an INI file that holds such a password itself: others can read it.
QString PasswordHolderWarning(const QString &file, const QString &what);
// What to tell the user at start about the file that holds the PostgreSQL
// password in plain text (the password file, else the INI file when its
// Database section holds Password): that others can read it, or that the
// password file cannot be read. Empty when all is well, and on SQLite.
QString PasswordWarning(const QString &iniFile, const QString &programDir);
} // namespace DbSettings
