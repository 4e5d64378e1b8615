#pragma once
// TConnectionGuard: what every database connection of the server runs under.
// On SQLite an authorizer refuses ATTACH and DETACH, every schema change,
// pragmas that set something, file functions, and writes to the users and
// rights tables unless the server itself opened them for its own statement
// (login's password upgrade). A progress handler ends a statement that runs
// past its deadline.
// On PostgreSQL the same holds by other means: every statement is prepared
// (PostgreSQL prepares only queries and row changes: no schema change, no
// setting, no COPY, one statement at a time); triggers of the schema refuse
// writes to the users and rights tables on a guarded connection unless the
// server opened them; statement_timeout ends a statement past its deadline;
// the console's typed queries run in read-only transactions, and typed
// statements that name the server's own functions and catalogs are refused.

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
    // A statement still running at this moment (ms since the epoch of a
    // steady clock; 0: none) is interrupted and timedOut is set.
    qint64 deadline = 0;
    bool timedOut = false;

    void StartStatement(int limitMs);
    void EndStatement();

    static qint64 Now();   // the steady clock, in ms

    // How long a statement waits for another connection's lock (ms). The
    // time waited does not count as the request's statement time.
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
    // Runs a typed query so that it cannot write (PostgreSQL: a read-only transaction).
    template <typename Fn>
    auto ReadOnly(Fn &&fn) -> decltype(fn())
    {
        if (!beginReadOnly())
            return fn();
        try {
            auto r = fn();
            endReadOnly(true);
            return r;
        } catch (...) {
            endReadOnly(false);
            throw;
        }
    }

private:
    bool beginReadOnly();
    void endReadOnly(bool ok);

    void *m_handle = nullptr;   // sqlite3 *
    TADOConnection *m_pg = nullptr;   // the guarded PostgreSQL connection
    int m_pgStatementMs = -1;   // the statement_timeout set on it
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
