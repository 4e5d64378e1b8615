#include "platform/dataset/dbsettings.h"

#include "platform/dataset/dialect.h"
#include "platform/shell/inifile.h"

#include <algorithm>
#include <atomic>

namespace DbSettings {

namespace {
const QString kSection = QStringLiteral("Database");

std::atomic<qint64> g_sqliteMapMB{2048};
std::atomic<qint64> g_sqliteCacheMB{256};

QString read(const TIniFile &ini, const QString &key, const QString &def)
{
    const QString v = ini.ReadString(kSection, key).trimmed();
    return v.isEmpty() ? def : v;
}
} // namespace

void SetSqliteMemory(qint64 mapMB, qint64 cacheMB)
{
    g_sqliteMapMB = std::max<qint64>(0, mapMB);
    g_sqliteCacheMB = std::max<qint64>(0, cacheMB);
}

qint64 SqliteMapMB()
{
    return g_sqliteMapMB.load();
}

qint64 SqliteCacheMB()
{
    return g_sqliteCacheMB.load();
}

bool UsesPostgres(const QString &iniFile)
{
    const QString type = read(TIniFile(iniFile), QStringLiteral("Type"), QStringLiteral("SQLite"));
    return type.startsWith(QLatin1String("postgres"), Qt::CaseInsensitive)
        || type.compare(QLatin1String("pg"), Qt::CaseInsensitive) == 0
        || type.compare(QLatin1String("pgsql"), Qt::CaseInsensitive) == 0;
}

QString SystemPassword(const QString &iniFile)
{
    const QString v = TIniFile(iniFile).ReadString(QStringLiteral("System"), QStringLiteral("DatabasePassword")).trimmed();
    return v.isEmpty() ? QStringLiteral("Tq4mXv8RbN2kLw6Z") : v;
}

QString Location(const QString &iniFile, const QString &programDir)
{
    {
        const TIniFile ini(iniFile);
        auto megabytes = [&](const char *key, qint64 def) {
            bool ok = false;
            const qint64 v = read(ini, QLatin1String(key), QString::number(def)).toLongLong(&ok);
            return ok && v >= 0 ? v : def;
        };
        SetSqliteMemory(megabytes("SqliteMapMB", 2048), megabytes("SqliteCacheMB", 256));
    }
    if (!UsesPostgres(iniFile))
        return programDir + QStringLiteral("data/ZuvoMD.db");
    const TIniFile ini(iniFile);
    Dialect::TPgAddress a;
    a.host = read(ini, QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    bool ok = false;
    const int port = read(ini, QStringLiteral("Port"), QStringLiteral("5432")).toInt(&ok);
    a.port = ok && port > 0 && port < 65536 ? port : 5432;
    a.database = read(ini, QStringLiteral("Name"), QStringLiteral("zuvomd"));
    a.user = read(ini, QStringLiteral("User"), QStringLiteral("zuvo"));
    Dialect::SetPgPassword(read(ini, QStringLiteral("Password"), SystemPassword(iniFile)));
    return Dialect::PgLocation(a);
}

} // namespace DbSettings
