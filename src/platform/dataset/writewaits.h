#pragma once
// The waits of one action that writes (a save, a void, a delete, an audit)
// on a connection. Every wait for a PostgreSQL server has its deadline kept
// by the connection (TDbLimits): a read's (the statement's limit and the
// grace) and a write's (the longer of the lock wait and the statement's
// limit, and the grace). While a hold is on (holds nest), every wait of the
// connection is bounded as a write's: the action's reads before and after its
// transaction as the transaction's own statements, so that a save, whatever
// statement of it the database went quiet under, waits for it by one rule.

class TADOConnection;

namespace WriteWaits {
void Hold(TADOConnection &conn);
void Release(TADOConnection &conn);
bool Held(const TADOConnection &conn);
} // namespace WriteWaits

// A hold for the length of a scope (none without a connection).
class TWriteWaits {
public:
    explicit TWriteWaits(TADOConnection *conn) : m_conn(conn)
    {
        if (m_conn)
            WriteWaits::Hold(*m_conn);
    }
    ~TWriteWaits()
    {
        if (m_conn)
            WriteWaits::Release(*m_conn);
    }
    TWriteWaits(const TWriteWaits &) = delete;
    TWriteWaits &operator=(const TWriteWaits &) = delete;

private:
    TADOConnection *m_conn;
};
