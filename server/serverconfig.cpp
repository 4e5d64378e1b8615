#include "serverconfig.h"

#include "platform/shell/inifile.h"

#include <QFileInfo>

TServerConfig TServerConfig::FromIni(const QString &iniFile)
{
    TServerConfig c;
    if (!QFileInfo::exists(iniFile))
        return c;
    const TIniFile ini(iniFile);
    const QString s = QStringLiteral("AppServer");
    auto text = [&](const QString &section, const char *key, QString &value) {
        const QString v = ini.ReadString(section, QLatin1String(key)).trimmed();
        if (!v.isEmpty())
            value = v;
    };
    // A number that is missing, not a number or not above zero keeps the default.
    auto number = [&](const char *key, int &value) {
        bool ok = false;
        const int v = ini.ReadString(s, QLatin1String(key)).trimmed().toInt(&ok);
        if (ok && v > 0)
            value = v;
    };
    text(s, "Address", c.address);
    text(QStringLiteral("System"), "SupervisorCode", c.supervisorCode);
    text(QStringLiteral("System"), "OrderCloseOutCode", c.orderCloseOutCode);
    text(QStringLiteral("System"), "PlanCloseOutCode", c.planCloseOutCode);
    text(QStringLiteral("System"), "OrderRemarkCode", c.orderRemarkCode);
    text(QStringLiteral("System"), "ViewCloseOutCode", c.viewCloseOutCode);
    text(QStringLiteral("System"), "ViewRemarkCode", c.viewRemarkCode);
    text(QStringLiteral("System"), "DeductionEditCode", c.deductionCode);
    text(QStringLiteral("Gate"), "VehicleEntryDeleter", c.vehicleEntryDeleter);
    text(QStringLiteral("Gate"), "SwitchboardUsers", c.switchboardUsers);
    number("Port", c.port);
    if (c.port > 65535)
        c.port = 52110;
    number("MaxFrameBeforeLogin", c.maxFrameBeforeLogin);
    number("MaxFrameAfterLogin", c.maxFrameAfterLogin);
    number("LoginWithinSeconds", c.loginWithinSeconds);
    number("MaxConnections", c.maxConnections);
    number("IdleSessionMinutes", c.idleSessionMinutes);
    number("StatementSeconds", c.statementSeconds);
    number("BracketMinutes", c.bracketMinutes);
    number("LoginDelayMs", c.loginDelayMs);
    number("LoginDelayMaxMs", c.loginDelayMaxMs);
    number("LockoutFailures", c.lockoutFailures);
    number("LockoutWindowMinutes", c.lockoutWindowMinutes);
    number("LockoutMinutes", c.lockoutMinutes);
    number("PendingGoodsCodes", c.pendingGoodsCodes);
    return c;
}
