#pragma once
// The four transaction brackets of a client connection (AppBCR, AppBCRMRP,
// AppBCRMRPZhou, AppBCRMRP2). They share one database transaction, begun with
// the write lock (BEGIN IMMEDIATE) when the first bracket opens; each bracket
// is a savepoint inside it, so committing or rolling back one bracket keeps
// the work of the others. The transaction commits when no bracket is left open.
//
// A bracket committed while a bracket opened before it is still open becomes
// final with that outer bracket: a later roll back of the outer one undoes it.
//
// While a bracket is open the client may go on after a failed request, so the
// connection keeps every statement apart (statement savepoints, see
// statementsavepoints.h): a failure spoils no bracket.

#include <QVector>

class TADOConnection;

class TBrackets {
public:
    static constexpr int Count = 4;
    // The bracket a method opens and ends (0..3: AppBCR, AppBCRMRP,
    // AppBCRMRPZhou, AppBCRMRP2), -1 for any other method; case ignored.
    static int IndexOf(const QString &method);

    explicit TBrackets(TADOConnection &conn) : m_conn(conn) {}
    ~TBrackets() { holdSavepoints(false); }
    TBrackets(const TBrackets &) = delete;
    TBrackets &operator=(const TBrackets &) = delete;

    // Opening a bracket that is still open from an earlier, failed save rolls
    // that earlier work back first: it was never confirmed and must not be
    // committed with the new save. Throws TDbError (the database is locked).
    void Begin(int bracket);
    // Throws TDbError when the bracket is not open or the commit fails.
    void Commit(int bracket);
    // Accepted with nothing open.
    void Rollback(int bracket);
    // The client went away: whatever it left open is undone.
    void RollbackAll();

    bool IsOpen(int bracket) const;
    bool AnyOpen() const { return !m_stack.isEmpty(); }

private:
    struct Entry {
        int bracket;
        bool committed;   // confirmed, waiting for the brackets opened after it
    };
    int position(int bracket) const;
    void settle();        // releases confirmed savepoints on top; commits when none is left
    void abandon();       // the database dropped the transaction: forget every bracket
    void holdSavepoints(bool on);

    TADOConnection &m_conn;
    QVector<Entry> m_stack;   // in the order the brackets were opened
    bool m_holding = false;   // statement savepoints held on the connection
};
