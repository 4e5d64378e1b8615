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

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <utility>

namespace Dialect {
enum class Kind;   // dialect.h
}

class TADOConnection {
public:
    // connectionName must be unique in the process (and used from one thread).
    TADOConnection(QString connectionName, QString databaseFile);
    ~TADOConnection();
    TADOConnection(const TADOConnection &) = delete;
    TADOConnection &operator=(const TADOConnection &) = delete;

    const QString &DatabaseFile() const { return m_file; }
    void SetDatabaseFile(const QString &file);   // closes first
    const QString &ConnectionName() const { return m_name; }

    // Opens when closed; throws TDbError when the database cannot be opened
    // (unreachable, TDbError::Unreached, when its server cannot be reached).
    // An open PostgreSQL connection unused for a while is asked first whether
    // the server still holds it (outside a transaction): one the server has
    // closed is opened anew.
    void Open();
    void Close();
    bool Connected() const;
    QSqlDatabase Database();   // opened

    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();   // accepted with nothing open
    bool InTransaction() const { return m_inTrans; }

    // Runs a statement with bound values; returns the rows affected. Throws TDbError.
    int Execute(const QString &sql, const QVariantMap &params = {});
    // Runs a query; the first column of the first row, or an invalid QVariant.
    QVariant Scalar(const QString &sql, const QVariantMap &params = {});

    bool IsSqlite() const;
    Dialect::Kind Kind() const { return m_kind; }
    // SQLite: whether the file's path names another file now than the one the
    // connection opened (a file put in its place, or none there); false on
    // PostgreSQL and while closed. The path is looked at before the file is
    // opened, so a file put in its place meanwhile reads as another too.
    bool FileReplaced() const;

    // Statements prepared once and run many times (the statement text is the
    // program's; values are bound by the caller). Throw TDbError.
    QSqlQuery Prepare(const QString &sql);
    // Runs a query and answers it positioned before its first row.
    QSqlQuery Query(const QString &sql, const QVariantMap &params = {});
    void Exec(QSqlQuery &prepared);

    // Every statement is prepared, also one without parameters: on PostgreSQL
    // only queries and row changes can be prepared, never schema changes or
    // settings (the application server's connections run so).
    void SetPreparedOnly(bool on) { m_preparedOnly = on; }
    // Runs after every open (also one anew after the server closed the
    // connection): what the connection must hold for its user (settings of
    // the session). A hook that throws closes the connection again.
    void SetOpenHook(std::function<void()> hook) { m_openHook = std::move(hook); }
    // How many times a statement or an open of this connection failed because
    // the database server could not be reached.
    quint64 UnreachedCount() const { return m_unreachedCount; }
    // How many times a commit went out and the connection broke before its
    // answer (whether it was done is not known).
    quint64 UnknownCommits() const { return m_unknownCommits; }
    // Asks the database whether it answers now (PostgreSQL: a connection the
    // server closed meanwhile is opened anew; SQLite: the file is opened).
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
    void before();
    void used() { m_used.start(); }
    void opened();   // runs the open hook
    // PostgreSQL: an open connection unused for a while that the server has closed is closed here too.
    void checkLive();
    void command(const QString &sql);
    void openPostgres(QSqlDatabase &db);
    void ended();   // the transaction is over: the write lock is free again

    QString m_name;
    QString m_file;
    Dialect::Kind m_kind;
    bool m_inTrans = false;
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
    QElapsedTimer m_used;   // since the last statement began (invalid: not opened)
    quint64 m_unreachedCount = 0;
    quint64 m_unknownCommits = 0;
};

// Which file a path names now: its device and inode (0, 0 when there is none).
std::pair<quint64, quint64> FileIdentity(const QString &path);

// Transaction guard: begins at construction, rolls back in the destructor
// unless Commit() was called.
class TTransaction {
public:
    explicit TTransaction(TADOConnection &conn) : m_conn(conn) { m_conn.BeginTrans(); }
    ~TTransaction()
    {
        if (!m_done) {
            try { m_conn.RollbackTrans(); } catch (...) {}
        }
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
