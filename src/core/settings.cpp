#include "core/settings.h"

#include "platform/dataset/dbsettings.h"
#include "platform/dataset/dialect.h"
#include "platform/shell/inifile.h"
#include "platform/shell/shell.h"

#include <QDir>

namespace Settings {

namespace {
QString read(const QString &section, const QString &key, const QString &def)
{
    const QString v = TIniFile(Shell::ProgramDir() + QStringLiteral("ServerConfig.ini")).ReadString(section, key);
    return v.trimmed().isEmpty() ? def : v.trimmed();
}
} // namespace

QString SupervisorCode() { return read(QStringLiteral("System"), QStringLiteral("SupervisorCode"), QStringLiteral("MG417")); }

QString DatabasePassword()
{
    return DbSettings::SystemPassword(Shell::ProgramDir() + QStringLiteral("ServerConfig.ini"));
}

QString DatabaseFile()
{
    return DbSettings::Location(Shell::ProgramDir() + QStringLiteral("ServerConfig.ini"), Shell::ProgramDir());
}

QString DatabaseDisplayPath() { return Dialect::Display(DatabaseFile()); }

QString ServerAddress() { return read(QStringLiteral("AppServer"), QStringLiteral("Address"), QStringLiteral("127.0.0.1")); }

int ServerPort()
{
    bool ok = false;
    const int p = read(QStringLiteral("AppServer"), QStringLiteral("Port"), QStringLiteral("52110")).toInt(&ok);
    return ok && p > 0 && p < 65536 ? p : 52110;
}

bool AutoStartServer()
{
    return read(QStringLiteral("AppServer"), QStringLiteral("AutoStart"), QStringLiteral("1")) != QLatin1String("0");
}

bool MenuShows(const QString &itemName)
{
    auto on = [](const QString &v) {
        return v == QLatin1String("1") || v.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
            || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    };
    return on(read(QStringLiteral("Menu"), QStringLiteral("ShowHidden"), QString()))
        || on(read(QStringLiteral("Menu"), itemName, QString()));
}

} // namespace Settings
