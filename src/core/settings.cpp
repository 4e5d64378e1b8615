/*
 * Reads the program's settings from ServerConfig.ini in the program's folder and turns them into
 * bounded, ready-to-use values. The text getters go through read(), which puts a default in place
 * of a blank entry; the numeric ones pass that text on to TypedNumber and then check its range. No
 * value read is kept here between calls except in MenuShows, which holds one parsed section in
 * static variables behind a mutex. The two database getters leave the interpretation of the file
 * to DbSettings.
 */
#include "core/settings.h"

#include "platform/dataset/dbsettings.h"
#include "platform/dataset/dialect.h"
#include "platform/shell/inifile.h"
#include "platform/shell/shell.h"
#include "platform/shell/typednumber.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <sys/stat.h>
#include <algorithm>
#include <utility>

namespace Settings {

namespace {
// A blank entry counts as absent, so a setting cannot be emptied in the file: "SupervisorCode="
// still gives MG417.
QString read(const QString &section, const QString &key, const QString &def)
{
    const QString v = TIniFile(Shell::ProgramDir() + QStringLiteral("ServerConfig.ini")).ReadString(section, key);
    return v.trimmed().isEmpty() ? def : v.trimmed();
}
} // namespace

QString SupervisorCode() { return read(QStringLiteral("System"), QStringLiteral("SupervisorCode"), QStringLiteral("MG417")); }

QString DeductionEditCode()
{
    return read(QStringLiteral("System"), QStringLiteral("DeductionEditCode"), QStringLiteral("MA-284"));
}

QString DatabasePassword()
{
    return DbSettings::SystemPassword(Shell::ProgramDir() + QStringLiteral("ServerConfig.ini"));
}

QString ProductionCode(const QString &key)
{
    // A key outside this table has an empty default, so without an entry in the file the result is
    // an empty code.
    static const QHash<QString, QString> delivered{
        {QStringLiteral("OrderCloseOutCode"), QStringLiteral("MA-603")},
        {QStringLiteral("PlanCloseOutCode"), QStringLiteral("MA-917")},
        {QStringLiteral("OrderRemarkCode"), QStringLiteral("MA-603")},
        {QStringLiteral("ViewCloseOutCode"), QStringLiteral("GM742")},
        {QStringLiteral("ViewRemarkCode"), QStringLiteral("MG386")},
    };
    return read(QStringLiteral("System"), key, delivered.value(key));
}

QString PhotoServerAddress()
{
    QString a = read(QStringLiteral("Production"), QStringLiteral("PhotoServer"), QStringLiteral("http://127.0.0.1"));
    // The page path added to this address starts with a slash, so trailing ones are dropped here,
    // however many there are.
    while (a.endsWith(QLatin1Char('/')))
        a.chop(1);
    return a;
}

QString DatabaseFile()
{
    return DbSettings::Location(Shell::ProgramDir() + QStringLiteral("ServerConfig.ini"), Shell::ProgramDir());
}

QString DatabaseDisplayPath() { return Dialect::Display(DatabaseFile()); }

QString ServerAddress() { return read(QStringLiteral("AppServer"), QStringLiteral("Address"), QStringLiteral("127.0.0.1")); }

int ServerPort()
{
    const qint64 p = TypedNumber::Whole(read(QStringLiteral("AppServer"), QStringLiteral("Port"), QStringLiteral("52110")))
                         .value_or(0);
    // Out of range means the default, not the nearest port: 70000 gives 52110. The check is made
    // in 64 bits, before the cast could wrap a large number.
    return p > 0 && p < 65536 ? int(p) : 52110;
}

int MaxDocumentLines()
{
    const qint64 n =
        TypedNumber::Whole(read(QStringLiteral("AppServer"), QStringLiteral("MaxDocumentLines"), QStringLiteral("20000")))
            .value_or(0);
    // Zero, a negative number or unreadable text gives 20000, while 5000000 is cut to 1000000.
    return n > 0 ? int(std::min<qint64>(n, 1000000)) : 20000;
}

namespace {
// Read as the server reads them: a value outside its range is the nearest allowed one.
int seconds(const QString &section, const QString &key, int def, int low, int high)
{
    // The default goes in as text, so a missing entry takes the same path as a typed one. For
    // StatementSeconds, 0 becomes 1 and 9999 becomes 3600; text that is no whole number gives def.
    const std::optional<qint64> v = TypedNumber::Whole(read(section, key, QString::number(def)));
    return v ? int(std::clamp<qint64>(*v, low, high)) : def;
}
} // namespace

int ServerReplyTimeoutMs()
{
    const int statement = seconds(QStringLiteral("AppServer"), QStringLiteral("StatementSeconds"), 30, 1, 3600);
    const int writeHold = seconds(QStringLiteral("AppServer"), QStringLiteral("WriteHoldSeconds"), 10, 1, 600);
    // With the defaults (30 + 10 + 5 + 5) * 1000 = 50000. The upper limits give 4210000, well
    // within an int.
    return (statement + writeHold + 5 + 5) * 1000;
}

TDbLimits DatabaseLimits()
{
    TDbLimits l;
    // Key, default and range are the same as in ServerReplyTimeoutMs; change them together, or the
    // two waits rest on different statement bounds.
    l.statementMs = seconds(QStringLiteral("AppServer"), QStringLiteral("StatementSeconds"), 30, 1, 3600) * 1000;
    l.lockWaitMs = seconds(QStringLiteral("Database"), QStringLiteral("LockWaitSeconds"), 70, 1, 3600) * 1000;
    l.graceMs = 5000;
    return l;
}

bool AutoStartServer()
{
    // Only "0" turns it off: "no" or "false" leaves it on, unlike the flags MenuShows reads.
    return read(QStringLiteral("AppServer"), QStringLiteral("AutoStart"), QStringLiteral("1")) != QLatin1String("0");
}

bool MenuShows(const QString &itemName)
{
    auto on = [](const QString &v) {
        const QString t = v.trimmed();
        return t == QLatin1String("1") || t.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
            || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    };
    // The menu asks for every hidden item as it is built: the section is read
    // once, and again only when the file changes.
    static QMutex mutex;
    static QString file;
    static std::pair<qint64, qint64> stamp{-1, -1};   // the change time in nanoseconds
    // No file gives -2 (a missing one counts as -1), so the first call always loads the section.
    static qint64 size = -2;
    static QSet<QString> shown;   // lower case; "showhidden" shows every item
    const QString path = Shell::ProgramDir() + QStringLiteral("ServerConfig.ini");
    // (A plain stat: the file's time as a local date would cost more than the rest.)
    struct stat st {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    const std::pair<qint64, qint64> t = exists ? std::pair<qint64, qint64>{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}
                                               : std::pair<qint64, qint64>{-1, -1};
    const qint64 n = exists ? qint64(st.st_size) : -1;
    // Guards the static variables up to the lookup in the return; what comes before works on
    // locals.
    QMutexLocker lock(&mutex);
    if (path != file || t != stamp || n != size) {
        // The stamp was taken before the file is read. If the file changes in between, the next
        // call sees another stamp and reads it again.
        file = path;
        stamp = t;
        size = n;
        shown.clear();
        if (n >= 0) {
            const TIniFile ini(path);
            for (const QString &key : ini.ReadSection(QStringLiteral("Menu")))
                if (on(ini.ReadString(QStringLiteral("Menu"), key)))
                    shown.insert(key.trimmed().toLower());
        }
    }
    // Both sides are in lower case, so "ZUVOD00=1" in the file shows the item ZuvoD00.
    return shown.contains(QStringLiteral("showhidden")) || shown.contains(itemName.toLower());
}

QString VehicleEntryDeleter() { return read(QStringLiteral("Gate"), QStringLiteral("VehicleEntryDeleter"), QStringLiteral("MA-539")); }

QString SwitchboardDeskUser() { return read(QStringLiteral("Gate"), QStringLiteral("SwitchboardDeskUser"), QStringLiteral("话务")); }

QStringList SwitchboardUsers()
{
    QStringList names;
    // A blank entry gives the default names, but a lone comma passes read() and leaves the list
    // empty, so no user is named.
    for (const QString &n : read(QStringLiteral("Gate"), QStringLiteral("SwitchboardUsers"), QStringLiteral("话务,qupel"))
                                .split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            names << n.trimmed();
    return names;
}

} // namespace Settings
