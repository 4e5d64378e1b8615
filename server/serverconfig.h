#pragma once
// TServerConfig: the settings of the application server, from the AppServer
// section of ServerConfig.ini (keys as below), with the defaults given here.
// Every limit that protects the server from a client is one of them. A number
// outside its allowed range is taken as the nearest allowed value, and the
// server's log says so (Notes).

#include "platform/dataset/pgwatch.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TADOConnection;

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
    int maxFrameAfterLogin = 8 * 1024 * 1024;        // MaxFrameAfterLogin (bytes)
    int maxElements = 1000000;                       // MaxElements: values in one message, counted while parsing
    int maxDepth = 64;                               // MaxDepth: nesting of arrays and objects in one message
    qint64 maxBacklogBytes = 16 * 1024 * 1024;       // MaxBacklogMB: unsent answers past which a client is not read
    qint64 memoryBudgetBytes = 1024LL * 1024 * 1024; // MemoryBudgetMB: what clients may make the whole server hold
    qint64 maxClientMemoryBytes = 64LL * 1024 * 1024; // MaxClientMemoryMB: the share of one client, past which it is ended
    int loginWithinSeconds = 10;                     // LoginWithinSeconds
    int maxConnections = 200;                        // MaxConnections
    int reservedPercent = 10;                        // LoggedInReservePercent: connections only logged-in clients may use
    int maxSessionsPerUser = 20;                     // MaxSessionsPerUser
    int idleSessionMinutes = 30;                     // IdleSessionMinutes
    int statementSeconds = 30;                       // StatementSeconds
    // WriteHoldSeconds: the longest any client's work holds the database's
    // write lock (a bracket, a save, a typed statement), committed or not;
    // past it the work is rolled back.
    int writeHoldSeconds = 10;
    int bracketIdleSeconds = 5;                      // BracketIdleSeconds: a bracket with no request this long is rolled back
    int bracketCooldownSeconds = 60;                 // BracketCooldownSeconds: no new bracket for that user code after a roll back

    // Logins against guessing (TLoginLimits): a failure from an address
    // without a valid login token puts off that address's next such attempt
    // by LoginDelayMs, doubled per failure of the address within the window,
    // up to LoginDelayMaxMs; a user code with LockoutFailures wrong passwords
    // (from any address) within LockoutWindowMinutes takes no login without a
    // valid token; a token allows TokenFailures of them within the window and
    // lasts LoginTokenDays from its user's last login with it.
    int loginDelayMs = 500;                          // LoginDelayMs
    int loginDelayMaxMs = 4000;                      // LoginDelayMaxMs
    int lockoutFailures = 10;                        // LockoutFailures
    int lockoutWindowMinutes = 15;                   // LockoutWindowMinutes
    int tokenFailures = 5;                           // TokenFailures
    int loginTokenDays = 90;                         // LoginTokenDays
    // TokensPerCode: the login tokens kept per user code (many workstations of
    // a terminal server may share one code); a new one past it deletes the oldest.
    int tokensPerCode = 50;
    // PasswordChecks: the passwords (PBKDF2) checked at once, whatever the
    // number of hellos (a login with a valid token has one place more).
    int passwordChecks = 2;
    // FirstFramesPercent: the share of one processor's time that answering
    // the clients' first frames takes at most, together (a hello up to its
    // password's check, any other request before a login; those from
    // addresses that logged in before first).
    int firstFramesPercent = 10;
    // StrangerChecksPercent: the share of one processor's time that the
    // password checks of hellos without a valid token take at most, together
    // (one at a time; those from addresses that logged in before go first).
    int strangerChecksPercent = 10;
    // Good logins, never counted as failures: GoodLoginsPerCode of one user
    // code and GoodLoginsPerAddress from one address within a minute; past
    // them a hello is refused at once, in words, till the minute has passed.
    int goodLoginsPerCode = 10;
    int goodLoginsPerAddress = 30;

    int pendingGoodsCodes = 10;                      // PendingGoodsCodes: handed out, not stored, per session
    // MaxDocumentLines: the most lines one save may carry (a document's lines,
    // a change set's rows); more are refused before anything is written.
    int maxDocumentLines = 20000;

    // [Database] ConsoleUser, ConsolePassword, ConsolePasswordFile: on PostgreSQL
    // the supervisor's console runs its typed statements as this database
    // account, one the installer grants no writes on the users and rights
    // tables (README), so that the database's rights refuse them whatever the
    // text. Unset: the console only queries, in read-only transactions. The
    // password file is read as the database's PasswordFile is (a regular file only).
    QString consoleUser;
    QString consolePassword;

    // Test hooks in milliseconds; 0 means "use the minutes/seconds above".
    int idleSessionMs = 0;
    int writeHoldMs = 0;
    int bracketIdleMs = 0;
    int bracketCooldownMs = 0;
    int statementMs = 0;
    int loginWithinMs = 0;
    int loginEntries = 0;     // the entries of the login limits' tables (0: TLoginLimits::MostEntries)
    int releasePauseMs = 0;   // a pause before the write lock's release (the hold's timer may fire in it)

    // The ranges are kept small enough that none of these overflows.
    int IdleMs() const { return idleSessionMs > 0 ? idleSessionMs : idleSessionMinutes * 60 * 1000; }
    int WriteHoldMs() const { return writeHoldMs > 0 ? writeHoldMs : writeHoldSeconds * 1000; }
    int BracketIdleMs() const { return bracketIdleMs > 0 ? bracketIdleMs : bracketIdleSeconds * 1000; }
    int BracketCooldownMs() const { return bracketCooldownMs > 0 ? bracketCooldownMs : bracketCooldownSeconds * 1000; }
    int StatementMs() const { return statementMs > 0 ? statementMs : statementSeconds * 1000; }
    int LoginWithinMs() const { return loginWithinMs > 0 ? loginWithinMs : loginWithinSeconds * 1000; }
    // How long a save waits for the write lock another client holds: the
    // longest hold and 5 s more, so nobody's save fails because of one other user.
    int LockWaitMs() const { return WriteHoldMs() + 5000; }
    // The deadlines of the server's own waits for a PostgreSQL database, kept
    // on the server's side (TDbLimits, PgWatch): an answer to a read within
    // the statement's time and GraceMs more, to a write (the write lock, a
    // statement inside a transaction, the commit) within the longer of the
    // lock wait and the statement's time, and GraceMs more; past it the
    // connection is closed from this side and the request fails as one whose
    // database cannot be reached (opened anew at the next request). The
    // longest of them stays below the program's wait for the server's answer
    // (StatementSeconds + WriteHoldSeconds + 10 s), so that the clerk hears
    // the server's answer. The rows of an answer are read as they are sent
    // (within the server's memory budget), after the query's own wait.
    // On SQLite nothing changes.
    static constexpr int GraceMs = 5000;
    void LimitWaits(TADOConnection &conn) const;
    int LongestWaitMs() const { return qMax(LockWaitMs(), StatementMs()) + GraceMs; }
    // How long a session of the server's may stay idle inside a transaction
    // before the database ends it: above the longest pause the server makes
    // there (a bracket waiting for its client's next request, within its idle
    // limit and the write hold; an answer waiting for its client to take it,
    // within the hold), and never below the program's own limit
    // (PgWatch::IdleInTransactionMs).
    int IdleInTransactionMs() const
    {
        return qMax(PgWatch::IdleInTransactionMs, qMax(WriteHoldMs(), BracketIdleMs()) + GraceMs);
    }
    // Connections a client that has not logged in yet may take.
    int PreLoginConnections() const { return qMax(1, maxConnections - (maxConnections * reservedPercent + 99) / 100); }

    // The lines for the server's log about values taken as the nearest allowed one.
    QStringList notes;
    // What the start tells about the files of the settings: the console's
    // password file that is not a regular file, cannot be read or can be read
    // by others (DbSettings' wording; the server's log says each as a warning).
    QStringList warnings;

    // Why a server with these settings does not start on the database (an
    // empty text: it does): the console's account may not be the one of
    // [Database] itself, whose rights are the application's own.
    QString ConsoleAccountRefusal(const QString &database) const;

    // Reads the settings of an ini file; a missing file or key keeps the default.
    static TServerConfig FromIni(const QString &iniFile);
};
