#pragma once
// TConnectionGuard: what every database connection of the server runs under.
// On SQLite an authorizer refuses ATTACH and DETACH, every schema change,
// pragmas that set something, file functions, and writes to the users and
// rights tables unless the server itself opened them for its own statement
// (login's password upgrade). A progress handler ends a statement that runs
// past its deadline, and no statement starts (nor is a transaction
// committed) past it.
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

#include <QString>
#include <atomic>

class TADOConnection;

class TConnectionGuard {
public:
    // Installs the guard on the connection (opening it first). Throws TDbError
    // when the connection is not an SQLite one or cannot be opened.
    void Install(TADOConnection &conn);
    void Remove();

    // While an TAccountWrites lives, the server's own statements may write the account tables.
    bool accountWrites = false;
    // While a typed statement of the console is prepared and run: it may not
    // begin, end or mark transactions.
    bool typed = false;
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
    // (PostgreSQL: lock_timeout, under which the writers' advisory lock is waited for.)
    void SetBusyTimeout(int ms);
    static constexpr int DefaultBusyTimeout = 15000;
    int busyTimeout = DefaultBusyTimeout;
    // Moves the deadline on by a wait for another connection's lock.
    void Waited(qint64 ms)
    {
        if (deadline > 0)
            deadline += ms;
    }

    void SetAccountWrites(bool on);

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
    int m_pgHoldMs = 0;         // the statement_timeout set for the hold's transaction (0: none)
    bool m_holdLapsed = false;  // the hold ended past its deadline during the request's statement
    bool m_inHook = false;      // the statement hook runs a statement of its own
    void pgHoldTimeout(int ms); // statement_timeout for the rest of the transaction
    void pgReopened();          // the settings of a connection opened anew
};

class TAccountWrites {
public:
    explicit TAccountWrites(TConnectionGuard &g) : m_guard(g) { m_guard.SetAccountWrites(true); }
    ~TAccountWrites() { m_guard.SetAccountWrites(false); }
    TAccountWrites(const TAccountWrites &) = delete;
    TAccountWrites &operator=(const TAccountWrites &) = delete;

private:
    TConnectionGuard &m_guard;
};

// True when a typed statement of the console would compact or copy the
// database (VACUUM). The authorizer refuses it too (SQLite asks it as an
// ATTACH); this check answers in the system's words before SQLite is asked.
bool IsVacuum(const QString &sql);
