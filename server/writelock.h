#pragma once
// TWriteQueue: the clients of one application server take the database's
// write lock in turn, in the order they asked for it, each waiting on a
// condition (no polling) until its turn has come.
//
// One user code has one place in the line at a time: a second writer of the
// same code waits behind the first and takes its place at the end of the
// line only when the first is done. So no user, with however many
// connections, keeps another user's save waiting longer than one hold of the
// lock (which the session bounds by WriteHoldSeconds). A writer may also be
// told to start no sooner than a given moment (a user resting after a long
// bracket); the writers behind it go first meanwhile.
//
// The database's own lock is taken after the turn: SQLite's BEGIN IMMEDIATE
// then waits only for writers outside the server (the program's own windows),
// PostgreSQL's pg_advisory_xact_lock queues with other servers and programs
// in arrival order as well.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>

class TWriteQueue {
public:
    // Waits for the turn of a writer of `user`, at most waitMs, and not before
    // `notBefore` (steady clock, ms; 0: no such moment). False when the turn
    // did not come in time or `stop` was set meanwhile (see Interrupt).
    bool Enter(const QString &user, qint64 notBefore, qint64 waitMs, const std::atomic<bool> *stop);
    // The writer that has the turn is done; the next one takes it.
    void Leave();
    // Wakes every waiting writer to look at its stop flag.
    void Interrupt();
    // Writers waiting now.
    int Waiting() const;

    static qint64 Now();   // the steady clock, in ms

private:
    struct TWaiter {
        QString user;
        quint64 place = 0;     // its place in the line; 0: none yet (its user holds the lock or is ahead)
        qint64 notBefore = 0;
    };
    void placeWaiters();   // gives a place to the first writer of every user that has none in the line
    bool mayTake(const TWaiter *w, qint64 now) const;
    qint64 nextStart(qint64 now) const;   // the nearest notBefore still to come (0: none)

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::list<TWaiter *> m_line;   // in the order they came
    bool m_held = false;
    QString m_holder;              // the user whose writer has the turn
    quint64 m_nextPlace = 0;
};
