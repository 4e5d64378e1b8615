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
//   SqliteMapMB=2048       ; SQLite: memory-mapped reading of the file, up to this size (0: off)
//   SqliteCacheMB=256      ; SQLite: page cache of the file's size, up to this size (least 2 MB)
//
// The answer is a location as TADOConnection takes it; for PostgreSQL the
// password is handed to the connections of this process (Dialect::SetPgPassword),
// and the SQLite memory settings too (SetSqliteMemory).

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
} // namespace DbSettings
