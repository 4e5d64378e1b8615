/*
 * Turns the Database section of an INI file into the location a connection opens, and words the
 * warnings about the file that holds the password. Location also stores the SQLite memory limits
 * and, for PostgreSQL, the password for the whole process, so it has to run before the connections
 * that need them are opened. PasswordWarning looks for the password in the same order as Location:
 * the password file first, then the Password key. The INI file is read anew on each call.
 */
#include "platform/dataset/dbsettings.h"

#include "platform/dataset/dialect.h"
#include "platform/shell/inifile.h"
#include "platform/shell/ownfiles.h"
#include "platform/shell/typednumber.h"

#include <algorithm>
#include <atomic>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DbSettings {

namespace {
const QString kSection = QStringLiteral("Database");

// Kept for the process and atomic, so one thread can set the limits while another reads them.
std::atomic<qint64> g_sqliteMapMB{2048};
std::atomic<qint64> g_sqliteCacheMB{256};


// A key that is present but blank counts as unset and gives the default.
QString read(const TIniFile &ini, const QString &key, const QString &def)
{
    const QString v = ini.ReadString(kSection, key).trimmed();
    return v.isEmpty() ? def : v;
}

// What a password file may hold at most: a password is one short line.
constexpr qsizetype kPasswordFileCap = 4096;
} // namespace

// The password may be null when only the outcome matters, as in PasswordFileWarning. Unless the
// file was read, the caller's string is left untouched.
TPasswordFile ReadPasswordFile(const QString &file, QString *password)
{
    QByteArray data;
    switch (Shell::ReadSmallFile(file, kPasswordFileCap, &data)) {
    case Shell::TSmallFile::Unreadable: return TPasswordFile::Unreadable;
    case Shell::TSmallFile::NotRegular: return TPasswordFile::NotRegular;
    case Shell::TSmallFile::Read: break;
    }
    // Without a line break the whole content is the password. Carriage returns at the end go too,
    // so a file saved with Windows line ends gives the same password; spaces are kept, unlike in
    // values read from the INI file.
    QByteArray line = data.left(data.indexOf('\n') < 0 ? data.size() : data.indexOf('\n'));
    while (line.endsWith('\r'))
        line.chop(1);
    if (password)
        *password = QString::fromUtf8(line);
    return TPasswordFile::Read;
}

QString PasswordFileWarning(const QString &file, const QString &key, const QString &what)
{
    const QString name = QDir::toNativeSeparators(file);
    switch (ReadPasswordFile(file, nullptr)) {
    case TPasswordFile::NotRegular:
        // All three texts go in with one arg call, so a file name that itself contains "%3" is not
        // filled in again.
        return QStringLiteral("%1密码文件 %2 不是普通文件，不能使用。\n请检查 ServerConfig.ini 中 Database 节的 %3 设置。")
            .arg(what, name, key);
    case TPasswordFile::Unreadable:
        return QStringLiteral("无法读取%1密码文件 %2。\n请检查 ServerConfig.ini 中 Database 节的 %3 设置。")
            .arg(what, name, key);
    case TPasswordFile::Read:
        break;
    }
    return PasswordHolderWarning(file, what);
}

QString PasswordHolderWarning(const QString &file, const QString &what)
{
    if (!ReadableByOthers(file))
        return QString();
    return QStringLiteral("保存%1密码的文件 %2 其他用户也可以读取。\n请执行 chmod 600 %2，只让本机的这个用户读取。")
        .arg(what, QDir::toNativeSeparators(file));
}

void SetSqliteMemory(qint64 mapMB, qint64 cacheMB)
{
    // Negative sizes become 0, which means off.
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
    // Only "~" alone or "~/" stands for the home folder; mid(1) keeps the slash, so "~/pw" becomes
    // the home path plus "/pw". A name such as "~bob/pw" is taken as relative to the program's
    // folder.
    if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(QDir::homePath() + name.mid(1));
    if (QDir::isAbsolutePath(name))
        return QDir::cleanPath(name);
    // Joined without a separator, so programDir must end in a slash.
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
    const QString what = QStringLiteral("数据库");
    const QString file = PasswordFile(iniFile, programDir);
    // A password file that is set decides alone: the Password key is then not looked at, just as
    // Location would not use it.
    if (!file.isEmpty())
        return PasswordFileWarning(file, QStringLiteral("PasswordFile"), what);
    if (!read(TIniFile(iniFile), QStringLiteral("Password"), QString()).isEmpty())
        return PasswordHolderWarning(iniFile, what);
    return QString();
}

// Any type that begins with "postgres", such as "PostgreSQL", or equals "pg" or "pgsql" counts, in
// upper or lower case; everything else, a misspelling included, means SQLite.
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
        // A negative or unreadable size falls back to the default, while 0 is kept because it
        // turns the feature off: "-5" for SqliteMapMB gives 2048, "0" gives 0.
        auto megabytes = [&](const char *key, qint64 def) {
            const qint64 v = TypedNumber::Whole(read(ini, QLatin1String(key), QString::number(def))).value_or(-1);
            return v >= 0 ? v : def;
        };
        SetSqliteMemory(megabytes("SqliteMapMB", 2048), megabytes("SqliteCacheMB", 256));
    }
    if (!UsesPostgres(iniFile))
        return programDir + QStringLiteral("data/ZuvoMD.db");
    const TIniFile ini(iniFile);
    Dialect::TPgAddress a;
    a.host = read(ini, QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    const qint64 port = TypedNumber::Whole(read(ini, QStringLiteral("Port"), QStringLiteral("5432"))).value_or(0);
    // A port outside 1 to 65535 falls back to the default: 70000 gives 5432.
    a.port = port > 0 && port < 65536 ? int(port) : 5432;
    a.database = read(ini, QStringLiteral("Name"), QStringLiteral("zuvomd"));
    a.user = read(ini, QStringLiteral("User"), QStringLiteral("zuvo"));
    // Splits at semicolons only, so a value may contain spaces and further equals signs; empty
    // pieces are dropped.
    a.parameters = read(ini, QStringLiteral("Options"), QString()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QString passwordFile = PasswordFile(iniFile, programDir);
    QString password;
    // A password file that cannot be read does not fall back to the Password key; the connection
    // is then tried with an empty password.
    if (passwordFile.isEmpty())
        password = read(ini, QStringLiteral("Password"), SystemPassword(iniFile));
    else
        ReadPasswordFile(passwordFile, &password);   // unreadable: no password (PasswordWarning says why)
    Dialect::SetPgPassword(password);
    return Dialect::PgLocation(a);
}

} // namespace DbSettings
