#pragma once
// TADOConnection: the connection to the database file and the carrier of
// local transactions. Opens itself on first use. SQLite writers take the
// write lock at BeginTrans (BEGIN IMMEDIATE) and wait for other writers.

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantMap>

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

    // Opens when closed; throws TDbError when the file cannot be opened.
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

private:
    QString m_name;
    QString m_file;
    bool m_inTrans = false;
};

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
