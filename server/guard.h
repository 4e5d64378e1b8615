#pragma once
// TConnectionGuard: what every database connection of the server runs under.
// On SQLite an authorizer refuses ATTACH and DETACH, every schema change,
// pragmas that set something, file functions, and writes to the users,
// rights and login tokens' tables (the server writes those through its login
// reader). A progress handler ends a statement that runs past its deadline,
// and no statement starts (nor is a transaction committed) past it.
// On PostgreSQL the same holds by other means: every statement is prepared
// (PostgreSQL prepares only queries and row changes: no schema change, no
// setting, no COPY); triggers of the schema refuse writes to the users and
// rights tables on a guarded connection unless the server opened them;
// statement_timeout ends a statement past its deadline, and no statement
// starts past it; typed statements that name the server's own functions, the
// catalogs, the lock and signal functions or functions that run a text as a
// statement are refused (PgConsole runs the console's statements themselves).
// While the connection holds the write lock, the hold's deadline counts as
// well: no work of a client keeps the lock longer than WriteHoldSeconds.
// The deadlines are kept by the guard's own timer (a thread of its own while
// the connection is guarded): when one is reached it records which one it
// was and interrupts the statement running (SQLite's interrupt, PostgreSQL's
// cancel). Which limit ended a statement is read from that record, never
// from the clock.

#include <QString>
#include <atomic>
#include <memory>

class TADOConnection;

class TConnectionGuard {
public:
    TConnectionGuard();
    ~TConnectionGuard();
    TConnectionGuard(const TConnectionGuard &) = delete;
    TConnectionGuard &operator=(const TConnectionGuard &) = delete;

    // Installs the guard on the connection (opening it first). Throws TDbError
    // when the connection is not an SQLite one or cannot be opened.
    void Install(TADOConnection &conn);
    void Remove();

    // While a typed statement of the console is prepared and run: it may not
    // begin, end or mark transactions.
    bool typed = false;
    // SQLite, while a typed statement is prepared and run: SQLite looks at
    // the deadlines only between the steps of its program, and a single step
    // (a function over a long text) does not stop; no text of the statement
    // may pass TypedTextBytes and no value it makes TypedValueBytes, so that
    // each step's work stays short.
    void SetTypedLimits(bool on);
    static constexpr int TypedTextBytes = 4000;
    static constexpr int TypedValueBytes = 65536;
    // A statement still running at this moment (ms since the epoch of a
    // steady clock; 0: none) is interrupted and timedOut is set.
    qint64 deadline = 0;
    bool timedOut = false;

    void StartStatement(int limitMs);
    void EndStatement();

    // The write lock is held from now on for at most limitMs: a statement
    // still running then is interrupted (holdExpired set), none starts after.
    void StartHold(int limitMs);
    void EndHold();
    qint64 holdDeadline = 0;   // 0: the lock is not held
    bool holdExpired = false;

    // What the guard's timer recorded: the statement's time is up (reset
    // when the next statement begins), the hold's time is up (reset when the
    // next hold begins, or the next request begins with none held).
    std::atomic<bool> statementFired{false};
    std::atomic<bool> holdFired{false};
    // The nearer of the statement's and the hold's deadline (0: none).
    qint64 Deadline() const
    {
        if (holdDeadline > 0 && (deadline == 0 || holdDeadline < deadline))
            return holdDeadline;
        return deadline;
    }

    static qint64 Now();   // the steady clock, in ms
    // What SQLite holds in this process (page caches, sorts, statements), in bytes.
    static qint64 SqliteMemory();
    // For a process that is a server only: SQLite gives back cache when it
    // holds a third of bytes, and a statement that would take more than bytes fails.
    static void LimitSqliteMemory(qint64 bytes);

    // How long a statement waits for another connection's lock (ms). The
    // time waited does not count as the request's statement time.
    // (PostgreSQL: lock_timeout, under which the writers' advisory lock is waited
    // for; within a statement's limit, see PgLockWaitMs.)
    void SetBusyTimeout(int ms);
    static constexpr int DefaultBusyTimeout = 15000;
    int busyTimeout = DefaultBusyTimeout;
    // Moves the deadline on by a wait for another connection's lock.
    void Waited(qint64 ms);
    // PostgreSQL's lock_timeout on a guarded connection under a statement
    // limit (0: none) and a busy timeout: the busy timeout, shortened to end
    // within the statement's limit, so that a wait for a lock (a table another
    // session locked) ends as the database's own lock limit (55P03, busy)
    // rather than at the server's statement deadline.
    static int PgLockWaitMs(int statementMs, int busyMs);

    // The refusal of a typed statement of the console, or an empty text.
    QString TypedRefusal(const QString &sql) const;
    // PostgreSQL, when the console runs on the application's own account: the
    // refusal of a statement that names a function running a text as a
    // statement (a text the checks above never see), or an empty text. An
    // account of the console's own is held back by the database's rights instead.
    QString RunsTextRefusal(const QString &sql) const;
    // SQLite: whether a typed statement would write (it is prepared to see).
    bool Writes(const QString &sql) const;
    // SQLite: whether a typed text holds one statement only, as SQLite's parser
    // reads it (PostgreSQL refuses more itself: PgConsole).
    bool OneStatement(const QString &sql) const;

private:
    void *m_handle = nullptr;   // sqlite3 *
    TADOConnection *m_sqlite = nullptr;   // the guarded SQLite connection
    TADOConnection *m_pg = nullptr;   // the guarded PostgreSQL connection
    int m_pgStatementMs = -1;   // the statement_timeout set on it
    int m_pgLockMs = -1;        // the lock_timeout set on it
    void pgLimits(int statementMs);   // both set for a statement limit, when they change
    void setPgLimits(int statementMs, int lockMs);   // (throws TDbError)
    int m_oldLimits[2] = {-1, -1};   // SQLite's limits before SetTypedLimits(true)
    bool m_inHook = false;      // the statement hook runs a statement of its own
    void pgReopened();          // the settings of a connection opened anew
    void pgCancelOf(TADOConnection &conn);   // the timer cancels what conn's backend runs
    class TAlarm;               // the timer of the deadlines
    std::unique_ptr<TAlarm> m_alarm;
    void arm();                 // the timer set to the deadlines as they are now
};

// True when a typed statement of the console would compact or copy the
// database (VACUUM). The authorizer refuses it too (SQLite asks it as an
// ATTACH); this check answers in the system's words before SQLite is asked.
bool IsVacuum(const QString &sql);
