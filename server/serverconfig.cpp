/*
 * Builds the server's settings from an ini file and applies those that concern its database.
 * FromIni starts from the header's defaults, lets usable keys replace them and gathers remarks in
 * notes and warnings, which the program prints before going on. ConsoleAccountRefusal is then
 * asked about the chosen database, ahead of any schema work, and LimitWaits turns the time
 * settings into limits on a PostgreSQL connection.
 */
#include "serverconfig.h"
#include "platform/shell/typednumber.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dbsettings.h"
#include "platform/dataset/dialect.h"
#include "platform/shell/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Test hooks such as statementMs have no key here, so they stay 0 and the accessors compute from
// the minutes and seconds read. RunServerProgram may replace address and port from the command
// line afterwards.
TServerConfig TServerConfig::FromIni(const QString &iniFile)
{
    TServerConfig c;
    if (!QFileInfo::exists(iniFile))
        return c;
    const TIniFile ini(iniFile);
    const QString s = QStringLiteral("AppServer");
    // A blank entry counts as missing, so a key cannot clear a default: an empty SwitchboardUsers
    // keeps the built-in names.
    auto text = [&](const QString &section, const char *key, QString &value) {
        const QString v = ini.ReadString(section, QLatin1String(key)).trimmed();
        if (!v.isEmpty())
            value = v;
    };
    // A number that is missing or not a number keeps the default; one outside
    // its range is taken as the nearest allowed value, with a line in the log.
    auto number = [&](const char *key, auto &value, qint64 low, qint64 high, qint64 unit = 1) {
        const QString raw = ini.ReadString(s, QLatin1String(key)).trimmed();
        if (raw.isEmpty())
            return;
        bool whole = true;
        const std::optional<qint64> read = TypedNumber::Whole(raw);
        qint64 v = read.value_or(0);
        if (!read) {
            // Beyond any whole number (or not whole): the nearest end of the range.
            double d = 0;
            if (TypedNumber::Read(raw, d) != TypedNumber::TRead::Number)
                return;
            // Compared as doubles before the cast, because converting a double outside qint64's
            // range is undefined. A 12.5 arriving here is cut to 12, and clearing whole gets it a
            // note although 12 may lie within the range.
            v = d < double(low) ? low : d > double(high) ? high : qint64(d);
            whole = false;
        }
        const qint64 kept = qBound(low, v, high);
        if (kept != v || !whole)
            c.notes << QStringLiteral("ServerConfig.ini [AppServer] %1=%2 超出允许范围 %3..%4，按 %5 使用")
                           .arg(QLatin1String(key), raw)
                           .arg(low)
                           .arg(high)
                           .arg(kept);
        // Bounded in the key's own unit and only then scaled, so the product cannot overflow:
        // MaxBacklogMB=2000 is noted, kept as 1024 and stored as 1073741824 bytes. For an int
        // field, high * unit must fit an int, as the cast would not report a loss.
        value = static_cast<std::remove_reference_t<decltype(value)>>(kept * unit);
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
    constexpr qint64 MB = 1024 * 1024;
    // A 0 in the file is raised to 1, though the command line accepts port 0.
    number("Port", c.port, 1, 65535);
    number("MaxFrameBeforeLogin", c.maxFrameBeforeLogin, 1024, 1024 * 1024);
    number("MaxFrameAfterLogin", c.maxFrameAfterLogin, 64 * 1024, 256 * MB);
    number("MaxElements", c.maxElements, 1000, 100000000);
    number("MaxDepth", c.maxDepth, 4, 64);
    number("MaxBacklogMB", c.maxBacklogBytes, 1, 1024, MB);
    number("MemoryBudgetMB", c.memoryBudgetBytes, 64, 1024 * 1024, MB);
    number("MaxClientMemoryMB", c.maxClientMemoryBytes, 16, 1024 * 1024, MB);
    number("LoginWithinSeconds", c.loginWithinSeconds, 1, 600);
    number("MaxConnections", c.maxConnections, 1, 10000);
    // PreLoginConnections rounds the reserve up: with the defaults (200 * 10 + 99) / 100 gives 20,
    // leaving 180 for clients not yet logged in.
    number("LoggedInReservePercent", c.reservedPercent, 0, 50);
    number("MaxSessionsPerUser", c.maxSessionsPerUser, 1, 10000);
    number("IdleSessionMinutes", c.idleSessionMinutes, 1, 24 * 60);
    number("StatementSeconds", c.statementSeconds, 1, 3600);
    number("BracketIdleSeconds", c.bracketIdleSeconds, 1, 600);
    number("WriteHoldSeconds", c.writeHoldSeconds, 1, 600);
    number("BracketCooldownSeconds", c.bracketCooldownSeconds, 0, 3600);
    number("LoginDelayMs", c.loginDelayMs, 0, 10000);
    number("LoginDelayMaxMs", c.loginDelayMaxMs, 0, 60000);
    number("LockoutFailures", c.lockoutFailures, 1, 1000);
    number("LockoutWindowMinutes", c.lockoutWindowMinutes, 1, 24 * 60);
    number("TokenFailures", c.tokenFailures, 1, 1000);
    number("LoginTokenDays", c.loginTokenDays, 1, 3650);
    number("TokensPerCode", c.tokensPerCode, 1, 10000);
    number("PasswordChecks", c.passwordChecks, 1, 64);
    number("FirstFramesPercent", c.firstFramesPercent, 1, 100);
    number("StrangerChecksPercent", c.strangerChecksPercent, 1, 100);
    number("GoodLoginsPerCode", c.goodLoginsPerCode, 1, 100000);
    number("GoodLoginsPerAddress", c.goodLoginsPerAddress, 1, 100000);
    number("PendingGoodsCodes", c.pendingGoodsCodes, 1, 1000);
    number("MaxDocumentLines", c.maxDocumentLines, 1, 1000000);
    const QString db = QStringLiteral("Database");
    text(db, "ConsoleUser", c.consoleUser);
    c.consolePassword = ini.ReadString(db, QStringLiteral("ConsolePassword"));
    const QString what = QStringLiteral("控制台");
    QString file;
    text(db, "ConsolePasswordFile", file);
    if (!file.isEmpty()) {
        // As PasswordFile: "~/" is the home folder, a relative name the program's folder.
        if (file.startsWith(QLatin1String("~/")))
            file = QDir::homePath() + file.mid(1);
        else if (QFileInfo(file).isRelative())
            file = QFileInfo(iniFile).absolutePath() + QLatin1Char('/') + file;
        // Relative names were joined to the folder of iniFile, not the working directory, so a
        // settings file elsewhere looks for its password file beside itself.
        file = QDir::cleanPath(file);
        QString password;
        // On any other result the ConsolePassword read above stays in force.
        if (DbSettings::ReadPasswordFile(file, &password) == DbSettings::TPasswordFile::Read)
            c.consolePassword = password.trimmed();
        // Asked whether or not the read succeeded, so an unreadable file can be reported too.
        const QString warning = DbSettings::PasswordFileWarning(file, QStringLiteral("ConsolePasswordFile"), what);
        if (!warning.isEmpty())
            c.warnings << warning;
    } else if (!c.consolePassword.isEmpty()) {
        // With no password file named, the ini file itself holds the password, so the check is on
        // that file.
        const QString warning = DbSettings::PasswordHolderWarning(QFileInfo(iniFile).absoluteFilePath(), what);
        if (!warning.isEmpty())
            c.warnings << warning;
    }
    return c;
}

// An empty result lets the start go on; RunServerProgram ends with code 1 on any other.
QString TServerConfig::ConsoleAccountRefusal(const QString &database) const
{
    if (consoleUser.isEmpty() || !Dialect::IsPostgres(database))
        return {};
    QString own;
    try {
        own = Dialect::ParsePg(database).user;
    } catch (const TDbError &) {
        return {};   // the connection says why
    }
    // The comparison is exact, case included.
    if (consoleUser != own)
        return {};
    return QStringLiteral("ServerConfig.ini 的 [Database] 节中 ConsoleUser=%1 是应用程序自己的数据库账户：控制台的语句将拥有"
                          "它的全部权限（用户和权限表也在内）。请为控制台另建一个账户（见 README），或删去 ConsoleUser。")
        .arg(consoleUser);
}

void TServerConfig::LimitWaits(TADOConnection &conn) const
{
    if (conn.Kind() != Dialect::Kind::Postgres)
        return;
    TDbLimits limits;
    // With the defaults this gives 30000 ms per statement and 15000 ms for the lock, the 10 s hold
    // plus 5 s.
    limits.statementMs = StatementMs();
    limits.lockWaitMs = LockWaitMs();
    limits.graceMs = GraceMs;
    limits.liveRows = true;   // a large answer goes to the client in pieces as it is read
    // (After the program's own limit on a session idle inside a transaction: this one wins.)
    limits.settings << QStringLiteral("idle_in_transaction_session_timeout=%1").arg(IdleInTransactionMs());
    conn.SetLimits(std::move(limits));
}
