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
//
// The answer is a location as TADOConnection takes it; for PostgreSQL the
// password is handed to the connections of this process (Dialect::SetPgPassword).

#include <QString>

namespace DbSettings {
// programDir with its trailing '/'.
QString Location(const QString &iniFile, const QString &programDir);
// The database password of the System section (the delivered value when unset).
QString SystemPassword(const QString &iniFile);
// Whether the section chooses PostgreSQL.
bool UsesPostgres(const QString &iniFile);
} // namespace DbSettings
