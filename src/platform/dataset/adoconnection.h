#pragma once
// TADOConnection: the connection to the database and the carrier of local
// transactions. Opens itself on first use. The database is an SQLite file or a
// PostgreSQL address ("postgresql://user@host:port/name", see dialect.h).
// Writers take the write lock at BeginTrans and wait for other writers
// (SQLite: BEGIN IMMEDIATE and a busy timeout; PostgreSQL: an advisory lock
// with a lock timeout). A failed statement inside a transaction is undone
// alone on SQLite; on PostgreSQL only under a hold of statement savepoints
// (statementsavepoints.h), otherwise it spoils the whole transaction.
// A PostgreSQL connection that the server has closed (the server stopped or
// restarted meanwhile) is noticed before a statement runs on it after a pause
// and opened anew; a statement that fails because the connection broke under
// it is never run again here (it may have written): it fails as "unreachable".
// Under limits (TDbLimits) every wait for a PostgreSQL server has a deadline
// kept here: past it the connection is closed from this side (pgwatch.h) and
// the statement fails as unreachable; and the connection may live on a thread
// of its own (ownerthread.h), so that the thread that calls it (the window
// thread) never blocks on the database: it waits, redrawing, for the answer.

#include "platform/dataset/batch.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/sqlrows.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Dialect {
enum class Kind;   // dialect.h
}
namespace PgWatch {
class TArm;
struct TKeepalive;
}
class TOwnerThread;

// How long the waits of a connection may last. On PostgreSQL: the limits the
// database keeps itself (a statement's time, the write lock's wait), and how
// much longer the waiting side waits for an answer before it closes the
// connection: a read within statementMs + graceMs, a write (the write lock, a
// statement inside a transaction, the commit) within the longer of lockWaitMs
// and statementMs, + graceMs. On SQLite only the lock wait counts (its busy
// timeout); a local file needs no deadline.
struct TDbLimits {
    int statementMs = 0;      // 0: none (statement_timeout)
    int lockWaitMs = 70000;   // lock_timeout; SQLite's busy timeout
    int graceMs = 0;          // 0: no deadline kept on this side
    // Under a deadline on the calling thread, the rows of a query are still
    // read as next() asks for them, past the call's deadline, instead of
    // whole inside it (the application server streams large answers in
    // pieces: held whole they would cost its memory budget).
    bool liveRows = false;
    // PostgreSQL: further settings ("name=value") the connection starts with,
    // after the ones above (a later one of the same name wins).
    QStringList settings;
    // Every call runs on a thread of the connection's own (PostgreSQL only);
    // the calling thread waits, calling waitHook (see TOwnerThread).
    bool ownThread = false;
    std::function<bool(qint64 waitedMs)> waitHook;
};

class TADOConnection {
public:
    // connectionName must be unique in the process. Without a thread of its
    // own a connection is used from one thread at a time (the one that opened it).
    TADOConnection(QString connectionName, QString databaseFile);
    ~TADOConnection();
    TADOConnection(const TADOConnection &) = delete;
    TADOConnection &operator=(const TADOConnection &) = delete;

    const QString &DatabaseFile() const { return m_file; }
    void SetDatabaseFile(const QString &file);   // closes first
    const QString &ConnectionName() const { return m_name; }

    // PostgreSQL: the password this connection logs in with (from its next
    // opening), in place of the one the address or the process gives: an
    // account's own, such as the console's; any character goes to the server as it is.
    void SetPassword(const QString &password) { m_password = password; }
    // The limits of this connection's waits (from its next opening; a thread
    // of its own from the next call). A connection takes the process's
    // default limits when it is made.
    void SetLimits(TDbLimits limits);
    const TDbLimits &Limits() const { return m_limits; }
    static void SetDefaultLimits(TDbLimits limits);
    static TDbLimits DefaultLimits();
    // The program is ending: from now on every call ends within ms (and after
    // that fails at once as unreachable); the close at the end closes the
    // connection from this side without waiting for the database.
    void EndWithin(int ms);

    // Opens when closed; throws TDbError when the database cannot be opened
    // (unreachable, TDbError::Unreached, when its server cannot be reached).
    // An open PostgreSQL connection that the server has closed meanwhile (it
    // stopped or restarted) is opened anew, outside a transaction: found from
    // what came in on it (PgWatch::ClosedByServer), without a round trip; one
    // unused for a while is also asked whether the server still holds it.
    void Open();
    void Close();
    bool Connected() const { return m_open.load(); }
    // The connection itself, opened: only on a connection without a thread
    // of its own (the application server's, a tool's); throws TDbError otherwise.
    QSqlDatabase Database();

    void BeginTrans();
    // BeginTrans and the transaction's first statements: on PostgreSQL
    // through the program's own driver the transaction's start, its settings,
    // the write lock and the statements go as one pipeline (one round trip);
    // elsewhere one after another. Their answers in order. A statement that
    // fails rolls the transaction back (none after it ran) and throws TDbError
    // as Execute would; no transaction is open then.
    QList<TBatchAnswer> BeginTrans(const QList<TBatchStatement> &first);
    // BeginTrans with reads the transaction is about to make, sent with its
    // start (on PostgreSQL in the pipeline of the start and the write lock):
    // the same read later in the transaction (the same text and values, by
    // Query, RunKept or RunKeptInOrder) takes its answer from here, once,
    // until the transaction writes anything. A claim of a change mark
    // (RowMark::ClaimStatement) may go with them: the claim made later with
    // the same values, before any other write, reads its count from here.
    // On SQLite, where a statement is a call and not a round trip, nothing is
    // sent ahead: each read runs where it is made, under the write lock.
    void BeginTransReadingAhead(const QList<TBatchStatement> &reads);
    // The reads an action is about to make outside a transaction, sent
    // together while the guard is made (on PostgreSQL through the program's
    // own driver one pipeline: one round trip whatever their number). Each
    // read made later with the same text and values (Query, Scalar, RunKept,
    // RunKeptInOrder) takes its answer from here, once, until the connection
    // runs anything but a read, a transaction begins, or the guard ends. On
    // SQLite, in a transaction or under statement savepoints nothing is sent
    // ahead: each read runs where it is made. A read ahead that fails (and
    // those after it) runs again where it is made, and fails there. The
    // statement hook is asked for each read as it goes ahead (not again when
    // it is answered); one it refuses sends nothing ahead.
    class TReadsAhead {
    public:
        TReadsAhead(TADOConnection &conn, const QList<TBatchStatement> &reads);
        ~TReadsAhead();
        TReadsAhead(const TReadsAhead &) = delete;
        TReadsAhead &operator=(const TReadsAhead &) = delete;

    private:
        TADOConnection &m_conn;
        QStringList m_kept;   // the reads kept ahead
    };
    // Reads to send with the commit of the transaction about to be made (or
    // the one open), after the COMMIT in its pipeline: no round trip of their
    // own. Their answers are kept as a TReadsAhead's for the guard's life
    // (what the action reads again once its write is done). On SQLite, under
    // statement savepoints, and when no commit comes while the guard lives,
    // nothing is sent: each read runs where it is made. A read there that
    // fails never touches the commit before it.
    class TReadsAfterCommit {
    public:
        TReadsAfterCommit(TADOConnection &conn, const QList<TBatchStatement> &reads);
        ~TReadsAfterCommit();
        TReadsAfterCommit(const TReadsAfterCommit &) = delete;
        TReadsAfterCommit &operator=(const TReadsAfterCommit &) = delete;

    private:
        TADOConnection &m_conn;
    };
    void CommitTrans();
    void RollbackTrans();   // accepted with nothing open
    bool InTransaction() const { return m_inTrans; }

    // Runs a statement with bound values; returns the rows affected. Throws TDbError.
    int Execute(const QString &sql, const QVariantMap &params = {});
    // Runs a query; the first column of the first row, or an invalid QVariant.
    QVariant Scalar(const QString &sql, const QVariantMap &params = {});
    // Runs a query and answers its rows. Throws TDbError.
    TSqlRows Query(const QString &sql, const QVariantMap &params = {});
    // Statements prepared once and run many times (the statement text is the
    // program's), kept on the connection while it stays open: the values
    // bound by name (":name"), or in order to '?' places. The answer of one
    // run must be gone before the same statement runs again. Throw TDbError.
    TSqlRows RunKept(const QString &sql, const QVariantMap &params);
    TSqlRows RunKeptInOrder(const QString &sql, const QVariantList &values);
    // Runs the statements of a batch in order and answers each one's rows and
    // count. On PostgreSQL through the program's own driver they go together
    // as one pipeline: one round trip whatever their number (inside a
    // transaction held under statement savepoints, and on SQLite or Qt's
    // driver, one after another). Inside a transaction: the first that fails
    // throws TDbError as Execute would, and none after it runs. Outside one
    // the batch is a write transaction of its own, all or nothing (on
    // PostgreSQL its start, the write lock, the statements and the commit in
    // one pipeline); a failure rolls it back and throws. Throws TDbError.
    QList<TBatchAnswer> RunBatch(const QList<TBatchStatement> &batch);
    // A write inside a transaction whose count nobody reads: on PostgreSQL
    // through the program's own driver (no statement savepoints held) it goes
    // with the next statement of the transaction, or in one pipeline with the
    // writes after it and the commit; elsewhere it runs now. Its failure is
    // said by the statement or the commit it went with (TDbError, as Execute
    // says it; the transaction is undone). Kept prepared where it runs now
    // (RunKept). Throws TDbError.
    void ExecuteLater(const QString &sql, const QVariantMap &params);
    void ExecuteLaterInOrder(const QString &sql, const QVariantList &values);
    // ExecuteLater for a write that changes nothing the transaction reads (a
    // row of a table of its own, such as an action's token): the reads
    // answered ahead stay answered (BeginTransReadingAhead), so it costs the
    // save no round trip wherever it stands among them.
    void ExecuteAside(const QString &sql, const QVariantMap &params);
    // The round trips of the last transaction on the program's own driver,
    // from its start to its end (0 elsewhere).
    quint64 LastTransactionRoundTrips() const { return m_lastTransactionTrips; }
    // What the database says of a table: its columns (as the driver reads
    // them; empty when there is none), its primary key; the names of its
    // tables (or views). Throw TDbError.
    QSqlRecord Record(const QString &table);
    QSqlIndex PrimaryIndex(const QString &table);
    QStringList Tables(QSql::TableType type = QSql::Tables);

    bool IsSqlite() const;
    Dialect::Kind Kind() const { return m_kind; }
    // SQLite: whether the file's path names another file now than the one the
    // connection opened (a file put in its place, or none there); false on
    // PostgreSQL and while closed. The path is looked at before the file is
    // opened, so a file put in its place meanwhile reads as another too.
    bool FileReplaced() const;
    // PostgreSQL: the keepalive settings of the open connection's socket as
    // the system holds them (none while closed or on a local socket).
    std::optional<PgWatch::TKeepalive> Keepalive();
    // PostgreSQL on the program's own driver: how often the open connection
    // has sent a request and waited for the server's answer since it was
    // opened (0 otherwise).
    quint64 RoundTrips();

    // Every statement is prepared, also one without parameters: on PostgreSQL
    // only queries and row changes can be prepared, never schema changes or
    // settings (the application server's connections run so).
    void SetPreparedOnly(bool on) { m_preparedOnly = on; }
    // Runs after every open (also one anew after the server closed the
    // connection): what the connection must hold for its user (settings of
    // the session). A hook that throws closes the connection again.
    // (The hooks of a connection with a thread of its own run on the thread
    // that waits for the call.)
    void SetOpenHook(std::function<void()> hook) { m_openHook = std::move(hook); }
    // How many times a statement or an open of this connection failed because
    // the database server could not be reached.
    quint64 UnreachedCount() const { return m_unreachedCount; }
    // The action found the database unreachable another way (the application
    // server said so, or could not be reached itself): counted as above, so
    // that no statement of the same action waits for the database again.
    void NoteUnreached(TUnreached what = TUnreached::Database)
    {
        m_noted = what;
        m_notedAt = ++m_unreachedCount;
    }
    // What the last outage counted was: the application server when it was
    // the last noted that way, else the database.
    TUnreached LastUnreached() const
    {
        return m_notedAt == m_unreachedCount && m_noted != TUnreached::None ? m_noted : TUnreached::Database;
    }
    // Whether the running action (TActionScope) has found an outage already.
    bool ActionUnreached() const { return m_actionDepth.load() > 0 && m_unreachedCount > m_actionUnreached.load(); }
    // One user action (a click): once a wait of it found the database server
    // unreachable (the wait was cut at its deadline, the connection broke, or
    // no connection could be made), every later statement of the same action
    // fails at once with that, instead of waiting out another deadline (a
    // window that says a failure and then shows the document's state again
    // waits once). The next action tries the server again. Scopes nest: the
    // outermost one counts. (Made and ended on the thread that uses the
    // connection's calls.)
    class TActionScope {
    public:
        explicit TActionScope(TADOConnection &conn);
        ~TActionScope();
        TActionScope(const TActionScope &) = delete;
        TActionScope &operator=(const TActionScope &) = delete;

    private:
        TADOConnection &m_conn;
    };
    // What the connection holds of its session on the database server (a
    // session-level lock): while a hold lives, a connection that the server
    // closed or that broke is not opened anew; every call fails as
    // unreachable instead, so that no work meant under the session's lock
    // runs without it. (Made and ended on the thread that uses the
    // connection's calls.)
    class TSessionHold {
    public:
        explicit TSessionHold(TADOConnection &conn);
        ~TSessionHold();
        TSessionHold(const TSessionHold &) = delete;
        TSessionHold &operator=(const TSessionHold &) = delete;

    private:
        TADOConnection &m_conn;
    };
    // How many times a commit went out and the connection broke before its
    // answer (whether it was done is not known; a test's committed hook that
    // takes the answer away counts too).
    quint64 UnknownCommits() const { return m_unknownCommits; }
    // How many times a call of this connection failed because the database
    // ended it at its own limit (a lock waited for past its lock wait, a
    // statement past its time, the writers' lock not had within its wait):
    // such a failure is marked TUnreached::DatabaseBusy.
    quint64 BusyCount() const { return m_busyCount; }
    // How many commits the database confirmed on this connection.
    quint64 CommitCount() const { return m_commits; }
    // Asks the database whether it answers now, with a statement of its own
    // (PostgreSQL: a connection the server closed meanwhile is opened anew;
    // SQLite: the file is opened). The program's actions never ask first.
    // Throws TDbError (unreachable when the server cannot be reached).
    void Ping();
    // The database's code of the last failed statement (SQLSTATE on PostgreSQL).
    const QString &LastErrorCode() const { return m_lastErrorCode; }
    void ClearLastErrorCode() { m_lastErrorCode.clear(); }
    // Called before every statement; may throw TDbError to refuse it.
    void SetStatementHook(std::function<void()> hook) { m_hook = std::move(hook); }
    // Tests: called after a commit the database has done; may throw TDbError
    // (a commit whose answer was lost).
    void SetCommittedHook(std::function<void()> hook) { m_committedHook = std::move(hook); }
    // Tests: called after a commit the database has done on any connection of
    // the process (an application server's in-process sessions' too), on the
    // thread that committed, before that connection's own hook; none: empty.
    static void SetAnyCommittedHook(std::function<void(TADOConnection &)> hook);
    // Tests: called with the text of every statement any connection of the
    // process is given (a query, a write, a kept statement, a batch's or a
    // transaction's first statements, a write left for later), on the thread
    // that gives it, with the transaction it goes in (the connection's count
    // of transactions begun; 0 outside one); none: empty.
    using TStatementHook = std::function<void(const TADOConnection &, const QString &sql, quint64 transaction)>;
    static void SetAnyStatementHook(TStatementHook hook);
    // Who takes the write lock may be told about it: before() runs before
    // BeginTrans asks the database for the lock (it may wait its turn, or
    // refuse by throwing TDbError), taken() once the database has granted it,
    // released() once the transaction has ended (committed, rolled back, or
    // gone with the connection). taken() may refuse as well (throwing
    // TDbError): the transaction is rolled back, nothing written. The
    // application server queues its clients' writers this way, bounds how long
    // each holds the lock and refuses to write a file that is not its own.
    struct TWriteLockHooks {
        std::function<void()> before;
        std::function<void()> taken;
        std::function<void()> released;
    };
    void SetWriteLockHooks(TWriteLockHooks hooks) { m_lockHooks = std::move(hooks); }

    // A statement's failure as a TDbError: a broken connection (PostgreSQL)
    // closes it and is unreachable; a failure inside a PostgreSQL transaction
    // is undone to the statement's savepoint or spoils the transaction.
    [[noreturn]] void Fail(const QSqlError &e);

private:
    enum class TWait { Read, Write, Close };
    // Runs a call's body where the connection lives, under its deadline.
    template <typename F>
    auto call(TWait wait, F &&body) -> decltype(body());
    // A failure that is the database's own limit marked busy (and counted);
    // markBusy: one the caller knows to be that.
    void noteBusy(TDbError &e);
    void markBusy(TDbError &e);
    void runArmed(TWait wait, const std::function<void()> &body);
    qint64 deadlineMs(TWait wait) const;
    // A hook of the connection's user, on the thread that waits for the call.
    void runHook(const std::function<void()> &hook);

    void openHere(bool ask = false);
    void closeHere();
    void closeDb();   // the driver's connection closed (nothing kept of it)
    void beginHere();
    // The transaction's start with first statements (none: nothing more), and
    // with commit its end too: one pipeline where the driver sends them so.
    QList<TBatchAnswer> beginWith(const QList<TBatchStatement> &first, bool commit);
    // Whether statements may go as one pipeline now (PostgreSQL on the
    // program's driver, no statement savepoints held).
    bool pipelines();
    // The statements one after another, on this connection as Query runs them.
    QList<TBatchAnswer> runInTurn(const QList<TBatchStatement> &batch);
    QList<TBatchAnswer> runBatchHere(const QList<TBatchStatement> &batch);
    // The pipeline of statements; false (nothing done) where there is none.
    QList<TBatchAnswer> pipeline(const QList<TBatchStatement> &batch);
    // The statements sent as one pipeline on the driver: false with the
    // error and the failed statement's index when one failed.
    bool sendPipeline(const QList<TBatchStatement> &batch, QList<TBatchAnswer> *got, QSqlError *e, int *failedAt);
    // A commit sent whose answer never came: the connection is closed and the
    // result is said as not known.
    [[noreturn]] void lostCommit(const QSqlError &e);
    // The writes left for later, sent now (before another statement).
    void sendLater();
    // A read answered ahead for sql and its values (taken once), or none.
    std::optional<TSqlRows> readAhead(const QString &sql, const QVariantMap *byName, const QVariantList *inOrder);
    // The same, and a write left for later (true when left), done on the
    // calling thread while no call runs; none / false where that cannot be.
    std::optional<TSqlRows> readAheadOnCaller(const QString &sql, const QVariantMap *byName,
                                              const QVariantList *inOrder);
    bool leaveForLaterOnCaller(const TBatchStatement &st, bool keepReads = false);
    bool onCallerThread(const std::function<bool()> &work);
    void committedHooks();
    // The statement hook (SetAnyStatementHook), for statements of the
    // transaction begun now (next) or of the one that runs.
    void noteStatement(const QString &sql, bool next = false) const;
    void noteStatements(const QList<TBatchStatement> &batch, bool next = false) const;
    quint64 m_transSerial = 0;   // transactions begun
    void keepReadsAhead(const QList<TBatchStatement> &reads, const QList<TBatchAnswer> &answers);
    // The writes left for later and st sent as one pipeline (one round trip),
    // st's rows; none when no write waits or there is no pipeline.
    std::optional<TSqlRows> withLater(const TBatchStatement &st);
    // A statement's answer of a pipeline as the rows a query hands over.
    static TSqlRows answerRows(const TBatchAnswer &answer);
    void countTrips(bool begin);
    void commitHere();
    void commitWithLater();
    void rollbackHere();
    TSqlRows queryHere(const QString &sql, const QVariantMap &params);
    TSqlRows runKeptHere(const QString &sql, const QVariantMap *byName, const QVariantList *inOrder);
    QSqlDatabase db() const;   // the driver's connection (on the connection's thread)
    void before();
    void opened();   // runs the open hook
    // PostgreSQL: an open connection that the server has closed is closed here
    // too (with ask, also one that does not answer a statement).
    void checkLive(bool ask = false);
    void command(const QString &sql);
    void openPostgres(QSqlDatabase &db);
    // PostgreSQL: the settings a connection starts with (libpq's "options").
    QString sessionOptions() const;
    void ended();   // the transaction is over: the write lock is free again
    bool cut() const;   // the running call's wait was cut (its deadline passed)
    [[noreturn]] void lost(const QString &text, const QString &code);

    QString m_name;
    QString m_file;
    QString m_password;   // (SetPassword)
    Dialect::Kind m_kind;
    TDbLimits m_limits;
    std::unique_ptr<TOwnerThread> m_owner;
    PgWatch::TArm *m_arm = nullptr;   // the running call's deadline (on the connection's thread)
    int m_depth = 0;                  // calls running on the connection's thread, nested
    std::atomic<qint64> m_endBy{0};   // EndWithin's moment (steady ms; 0: none)
    std::atomic<bool> m_open{false};
    int m_socket = -1;   // PostgreSQL: the open connection's socket
    bool m_inTrans = false;
    bool m_pipelining = false;   // the running transaction began on a driver with pipelines
    bool m_stmtSavepoint = false;   // PostgreSQL: the savepoint of the running statement is set
    bool m_preparedOnly = false;
    std::function<void()> m_hook;
    TWriteLockHooks m_lockHooks;
    bool m_lockAnnounced = false;   // before() ran and released() is still due
    // SQLite: the device and inode of the file as it was opened (0, 0: not opened).
    quint64 m_fileDevice = 0;
    quint64 m_fileInode = 0;
    QString m_lastErrorCode;
    std::function<void()> m_openHook;
    std::function<void()> m_committedHook;
    quint64 m_unreachedCount = 0;
    quint64 m_notedAt = 0;                  // m_unreachedCount at the last NoteUnreached
    TUnreached m_noted = TUnreached::None;  // what it noted
    std::atomic<int> m_actionDepth{0};           // TActionScope's nesting
    std::atomic<int> m_sessionHolds{0};          // TSessionHold's nesting
    std::atomic<quint64> m_actionUnreached{0};   // m_unreachedCount when the outermost scope began
    quint64 m_unknownCommits = 0;
    quint64 m_busyCount = 0;
    quint64 m_commits = 0;
    QList<TBatchStatement> m_later;                   // writes left for later (ExecuteLater)
    QHash<QString, TBatchAnswer> m_readAhead;         // reads answered ahead (BeginTransReadingAhead, TReadsAhead)
    QList<TBatchStatement> m_readsAfterCommit;        // TReadsAfterCommit's reads, not sent yet
    QStringList m_keptAfterCommit;                    // the keys of those its commit answered
    // The reads sent together for a TReadsAhead, kept; their keys.
    QStringList readTogether(const QList<TBatchStatement> &reads);
    QStringList readTogetherHere(const QList<TBatchStatement> &reads);
    // The reads ahead of those keys dropped (outside a transaction).
    void dropReadsAheadOf(const QStringList &keys);
    bool dropReadsAhead(const QStringList &keys);
    quint64 m_tripsAtBegin = 0;
    quint64 m_lastTransactionTrips = 0;
};

// Which file a path names now: its device and inode (0, 0 when there is none).
std::pair<quint64, quint64> FileIdentity(const QString &path);

// Transaction guard: begins at construction, rolls back in the destructor
// unless Commit() was called.
class TTransaction {
public:
    explicit TTransaction(TADOConnection &conn) : m_conn(conn) { m_conn.BeginTrans(); }
    // Begins with the transaction's first statements (TADOConnection::BeginTrans): their answers in *answers.
    TTransaction(TADOConnection &conn, const QList<TBatchStatement> &first, QList<TBatchAnswer> *answers)
        : m_conn(conn)
    {
        *answers = m_conn.BeginTrans(first);
    }
    ~TTransaction()
    {
        if (!m_done) {
            try { m_conn.RollbackTrans(); } catch (...) {}
        }
    }
    // Begins with the reads the transaction is about to make (TADOConnection::BeginTransReadingAhead).
    TTransaction(TADOConnection &conn, const QList<TBatchStatement> &readsAhead) : m_conn(conn)
    {
        m_conn.BeginTransReadingAhead(readsAhead);
    }
    void Commit()
    {
        m_conn.CommitTrans();
        m_done = true;
    }
    TTransaction(const TTransaction &) = delete;
    TTransaction &operator=(const TTransaction &) = delete;

private:
    TADOConnection &m_conn;
    bool m_done = false;
};
