#include "platform/dataset/dbsettings.h"

#include "platform/dataset/dialect.h"
#include "platform/shell/inifile.h"

#include <algorithm>
#include <atomic>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// The first line of the password file; false when the file cannot be read.
bool readPasswordFile(const QString &file, QString *password)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray line = f.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (password)
        *password = QString::fromUtf8(line);
    return true;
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

QString PasswordFile(const QString &iniFile, const QString &programDir)
{
    const QString name = read(TIniFile(iniFile), QStringLiteral("PasswordFile"), QString());
    if (name.isEmpty())
        return QString();
    if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(QDir::homePath() + name.mid(1));
    if (QDir::isAbsolutePath(name))
        return QDir::cleanPath(name);
    return QDir::cleanPath(programDir + name);
}

bool ReadableByOthers(const QString &file)
{
    const QFileDevice::Permissions p = QFileInfo(file).permissions();
    return p & (QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

QString PasswordWarning(const QString &iniFile, const QString &programDir)
{
    if (!UsesPostgres(iniFile))
        return QString();
    QString holder = PasswordFile(iniFile, programDir);
    if (!holder.isEmpty()) {
        if (!readPasswordFile(holder, nullptr))
            return QStringLiteral("无法读取数据库密码文件 %1。\n请检查 ServerConfig.ini 中 Database 节的 PasswordFile 设置。")
                .arg(QDir::toNativeSeparators(holder));
    } else if (!read(TIniFile(iniFile), QStringLiteral("Password"), QString()).isEmpty()) {
        holder = iniFile;
    } else {
        return QString();
    }
    if (!ReadableByOthers(holder))
        return QString();
    return QStringLiteral("保存数据库密码的文件 %1 其他用户也可以读取。\n请执行 chmod 600 %1，只让本机的这个用户读取。")
        .arg(QDir::toNativeSeparators(holder));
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
    const QString passwordFile = PasswordFile(iniFile, programDir);
    QString password;
    if (passwordFile.isEmpty())
        password = read(ini, QStringLiteral("Password"), SystemPassword(iniFile));
    else
        readPasswordFile(passwordFile, &password);   // unreadable: no password (PasswordWarning says why)
    Dialect::SetPgPassword(password);
    return Dialect::PgLocation(a);
}

} // namespace DbSettings
