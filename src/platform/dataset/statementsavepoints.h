#pragma once
// Statement savepoints on PostgreSQL. A failed statement inside a transaction
// is undone alone on SQLite; on PostgreSQL it spoils the whole transaction
// (everything up to a roll back is refused, and a commit ends as a roll back,
// which TADOConnection::CommitTrans reports as a failure).
//
// Where the work goes on after a failed statement (a change set applied with
// errors allowed, the application server's brackets, which outlive a failed
// request), the caller holds statement savepoints on the connection: while at
// least one hold is on (holds nest), every statement inside a transaction gets
// a savepoint of its own and a failed one is undone alone, as on SQLite.
// Elsewhere (the posting engine, every save that stops at its first failure)
// no statement pays for that extra round trip.

class TADOConnection;

namespace StatementSavepoints {
void Hold(TADOConnection &conn);
void Release(TADOConnection &conn);   // the savepoint of the last statement goes with the last hold
bool Held(const TADOConnection &conn);
} // namespace StatementSavepoints

// A hold for the length of a scope (none when `hold` is false).
class TStatementSavepoints {
public:
    explicit TStatementSavepoints(TADOConnection &conn, bool hold = true) : m_conn(hold ? &conn : nullptr)
    {
        if (m_conn)
            StatementSavepoints::Hold(*m_conn);
    }
    ~TStatementSavepoints()
    {
        if (m_conn)
            StatementSavepoints::Release(*m_conn);
    }
    TStatementSavepoints(const TStatementSavepoints &) = delete;
    TStatementSavepoints &operator=(const TStatementSavepoints &) = delete;

private:
    TADOConnection *m_conn;
};
