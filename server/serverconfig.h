#pragma once
// TServerConfig: the settings of the application server, from the AppServer
// section of ServerConfig.ini (keys as below), with the defaults given here.
// Every limit that protects the server from a client is one of them.

#include <QString>

struct TServerConfig {
    QString address = QStringLiteral("127.0.0.1");   // Address
    int port = 52110;                                // Port
    QString supervisorCode = QStringLiteral("MG417"); // [System] SupervisorCode
    // [System] privileged users of the production documents besides the supervisor
    QString orderCloseOutCode = QStringLiteral("MA-603");   // OrderCloseOutCode
    QString planCloseOutCode = QStringLiteral("MA-917");    // PlanCloseOutCode
    QString orderRemarkCode = QStringLiteral("MA-603");     // OrderRemarkCode
    QString viewCloseOutCode = QStringLiteral("GM742");     // ViewCloseOutCode
    QString viewRemarkCode = QStringLiteral("MG386");       // ViewRemarkCode
    QString deductionCode = QStringLiteral("MA-284");  // [System] DeductionEditCode: edits deductions of audited utilities documents
    QString vehicleEntryDeleter = QStringLiteral("MA-539");   // [Gate] VehicleEntryDeleter: the one code that deletes vehicle entries
    QString switchboardUsers = QStringLiteral("话务,qupel");   // [Gate] SwitchboardUsers: user names that record call end times

    int maxFrameBeforeLogin = 64 * 1024;             // MaxFrameBeforeLogin (bytes)
    int maxFrameAfterLogin = 64 * 1024 * 1024;       // MaxFrameAfterLogin (bytes)
    int loginWithinSeconds = 10;                     // LoginWithinSeconds
    int maxConnections = 200;                        // MaxConnections
    int idleSessionMinutes = 30;                     // IdleSessionMinutes
    int statementSeconds = 30;                       // StatementSeconds
    int bracketMinutes = 5;                          // BracketMinutes

    int loginDelayMs = 500;                          // LoginDelayMs: the first failure's delay, doubled per failure
    int loginDelayMaxMs = 4000;                      // LoginDelayMaxMs
    int lockoutFailures = 5;                         // LockoutFailures
    int lockoutWindowMinutes = 15;                   // LockoutWindowMinutes
    int lockoutMinutes = 15;                         // LockoutMinutes

    int pendingGoodsCodes = 10;                      // PendingGoodsCodes: handed out, not stored, per session

    // Test hooks in milliseconds; 0 means "use the minutes/seconds above".
    int idleSessionMs = 0;
    int bracketMs = 0;
    int statementMs = 0;
    int loginWithinMs = 0;

    int IdleMs() const { return idleSessionMs > 0 ? idleSessionMs : idleSessionMinutes * 60 * 1000; }
    int BracketMs() const { return bracketMs > 0 ? bracketMs : bracketMinutes * 60 * 1000; }
    int StatementMs() const { return statementMs > 0 ? statementMs : statementSeconds * 1000; }
    int LoginWithinMs() const { return loginWithinMs > 0 ? loginWithinMs : loginWithinSeconds * 1000; }

    // Reads the settings of an ini file; a missing file or key keeps the default.
    static TServerConfig FromIni(const QString &iniFile);
};
