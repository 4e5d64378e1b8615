#pragma once
// The waits of a start's upgrade for the database's locks.
//
// An upgrade that waited for a lock as long as the program's lock wait
// (LockWaitSeconds, 70 s) would hold up everyone behind it: PostgreSQL queues
// a table's readers behind a statement waiting for that table's exclusive
// lock, and a reader that holds the table in an open transaction would keep
// them all waiting. So the upgrade takes each lock with a short wait (a try,
// kTryMs), and when the try runs out it lets go of what it waited for (the
// readers queued behind it go on), says that it waits, pauses, and tries
// again, until it has waited as long as the start's lock wait in all; then it
// gives up with the busy database's error, and the next start does what is
// left. On PostgreSQL a try is a transaction of its own with its lock_timeout
// set to the try; on SQLite (one lock, the file's, for writers alone) it is
// the start of the upgrade's transaction with the busy timeout set to the try.

#include <QList>
#include <QString>
#include <functional>

class TADOConnection;
class TDbError;

namespace UpgradeWaits {

inline constexpr int kTryMs = 2000;    // one try's wait for a lock
// The first try's: a start that waits says so within a second.
inline constexpr int kFirstTryMs = 500;
inline constexpr int kPauseMs = 200;   // between tries: the queued readers' turn

// Where the upgrade's waits are said (the start's look at the database,
// `ZuvoMD --check`'s output); the program's log when none is set. Process-wide;
// called on the thread that waits.
void SetNotice(std::function<void(const QString &)> say);

// The words for a wait: what is waited for (a table, the database's file, the
// upgrade of another program) and how long it has been waited for.
QString Said(const QString &what, qint64 waitedMs);

// Whether the error is a try's wait for a lock running out (PostgreSQL's
// 55P03, SQLite's busy file).
bool RanOut(const TDbError &e);

// The waits of one upgrade: at most the connection's lock wait in all.
class TWaits {
public:
    explicit TWaits(const TADOConnection &conn);
    // Runs work; when it throws for a try run out, runs it again after a
    // pause, said, until the waits are used up (then the last error is
    // thrown). work must leave nothing behind when it throws (its own
    // transaction rolled back). what: what it waits for, in the words said.
    void Retry(const QString &what, const std::function<void()> &work);
    qint64 WaitedMs() const { return m_waitedMs; }
    int Tries() const { return m_tries; }
    // The wait of the next try for a lock (kFirstTryMs, then kTryMs), at
    // most what is left of the waits (at least a tenth of a second).
    int TryMs() const
    {
        const qint64 most = m_tries == 0 ? kFirstTryMs : kTryMs;
        return int(qBound<qint64>(100, m_budgetMs - m_waitedMs, most));
    }

private:
    qint64 m_budgetMs;
    qint64 m_waitedMs = 0;
    int m_tries = 0;
};

// PostgreSQL: work in a transaction of its own whose locks are taken within a
// try (SET LOCAL lock_timeout), retried by waits. SQLite: work as it is (the
// upgrade's one transaction already holds the file's write lock).
void InTable(TADOConnection &conn, TWaits &waits, const QString &table, const std::function<void()> &work);

// A table's lock that an upgrade's transaction takes before it changes
// anything: the table's name and PostgreSQL's lock mode ("ACCESS
// EXCLUSIVE", "SHARE", ...).
struct TLock {
    QString table;
    QString mode;
};
// The locks of several changes, one a table, in the order of the tables'
// names (so that two upgrades never take them crosswise): of two modes of
// one table, the one that holds what both hold.
QList<TLock> Merged(const QList<TLock> &locks);
// PostgreSQL, inside the transaction of a try (TWaits::Retry's work): the
// try's wait set on it (SET LOCAL lock_timeout, waits.TryMs()), then each
// lock taken in turn; *locking names the table while its lock is waited for
// (the words a try that ran out says), empty once all are held.
void LockFirst(TADOConnection &conn, const TWaits &waits, const QList<TLock> &locks, QString *locking);

} // namespace UpgradeWaits
