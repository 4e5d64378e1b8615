#pragma once
// TConnectionGuard: what every database connection of the server runs under.
// An SQLite authorizer refuses ATTACH and DETACH, every schema change,
// pragmas that set something, file functions, and writes to the users and
// rights tables unless the server itself opened them for its own statement
// (login's password upgrade). A progress handler ends a statement that runs
// past its deadline.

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
    void EndStatement() { deadline = 0; }

    static qint64 Now();   // the steady clock, in ms

    // How long a statement waits for another connection's lock (ms).
    void SetBusyTimeout(int ms);
    static constexpr int DefaultBusyTimeout = 15000;

private:
    void *m_handle = nullptr;   // sqlite3 *
};

class TAccountWrites {
public:
    explicit TAccountWrites(TConnectionGuard &g) : m_guard(g) { m_guard.accountWrites = true; }
    ~TAccountWrites() { m_guard.accountWrites = false; }
    TAccountWrites(const TAccountWrites &) = delete;
    TAccountWrites &operator=(const TAccountWrites &) = delete;

private:
    TConnectionGuard &m_guard;
};

// True when a typed statement of the console would compact or copy the
// database (VACUUM). The authorizer refuses it too (SQLite asks it as an
// ATTACH); this check answers in the system's words before SQLite is asked.
bool IsVacuum(const QString &sql);
