#pragma once
// TLoginReader: what a login reads and writes of the database, through a few
// connections that every session shares (at most Most at once), so that a
// client without an account makes the server open no database connection for
// it: the users table's rows of a code, a login token's row (its hash, user
// code and expiry), and the server's own writes at a login (a token issued,
// renewed or voided, a plain-text password replaced by its hash). On SQLite
// through SQLite's own library, on PostgreSQL through libpq's (a Qt
// connection belongs to its thread).
//
// Every wait (for a free connection, for one being opened, for an answer)
// ends at the caller's deadline and within a tenth of a second of its stop
// flag: the call throws TDbError then, and a connection whose answer is not
// awaited is dropped. A connection whose settings cannot be set is dropped
// too. A write waits for the database's write lock within the caller's
// deadline (on SQLite the caller has taken its turn among the clients'
// writers first, so it waits only for writers outside the server); one that
// cannot have it in time is not done (false).

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

struct TAccountRow {
    QString pass;
    QString flat;
    QString name;
    QString code;
};

struct TTokenRow {
    QString code;
    QDateTime expires;   // UTC
};

// How long a login's database work may wait: till the deadline (steady ms,
// TConnectionGuard::Now), and no longer than the server runs.
struct TLoginWait {
    qint64 deadline = 0;
    const std::atomic<bool> *stop = nullptr;

    bool Over() const;
    // The next slice of a wait: at most 100 ms, never past the deadline (0: over).
    int SliceMs() const;
};

class TLoginReader {
public:
    // The server's own writes at a login, with the values they take.
    enum class TWrite {
        IssueToken,       // hash, user code, expiry, now with its ms (its issue; tokens expired by then go), TokensPerCode
        RenewToken,       // hash, expiry
        VoidToken,        // hash
        UpgradePassword,  // new hash, user code, the plain text it replaces
    };

    // For the database the server serves; on SQLite the file the server began
    // with (device and inode: a file put in its place while the old one's
    // write-ahead log still lies beside it is not opened).
    static std::unique_ptr<TLoginReader> For(const QString &database, std::pair<quint64, quint64> identity);
    virtual ~TLoginReader();
    TLoginReader(const TLoginReader &) = delete;
    TLoginReader &operator=(const TLoginReader &) = delete;

    // The rows whose code is code (as the column compares). Throws TDbError.
    QList<TAccountRow> Rows(const QString &code, const TLoginWait &wait);
    // The token with this hash, when the database holds one, and the rows
    // whose code is code, read in one statement (one round trip). Throws TDbError.
    std::optional<TTokenRow> TokenAndRows(const QString &hash, const QString &code, QList<TAccountRow> *rows,
                                          const TLoginWait &wait);
    // The hashes of the tokens not expired at now (as the table keeps its
    // moments) with their user codes, most of them at most, those used last
    // first (by the index on expires). Throws TDbError.
    QList<std::pair<QString, QString>> ValidTokens(const QString &now, int most, const TLoginWait &wait);
    // The hashes of one code's tokens not expired at now, most of them at most (by the index on bm). Throws TDbError.
    QStringList CodeTokens(const QString &code, const QString &now, int most, const TLoginWait &wait);
    // The users table's codes, most of them at most. Throws TDbError.
    QStringList Codes(int most, const TLoginWait &wait);
    // False when it was not done (the write lock taken, the database
    // refusing it); throws TDbError when the database cannot be reached.
    bool Write(TWrite what, const QStringList &values, const TLoginWait &wait);

    // The most connections open at once.
    static constexpr int Most = 4;

    // Tests: called with the text of every write the readers give (before
    // its values are bound), on the thread that gives it; none: nullptr.
    using TWriteHook = void (*)(const char *sql);
    static void SetWriteHook(TWriteHook hook);

protected:
    TLoginReader() = default;

    // One connection of a kind's own.
    struct TLink {
        virtual ~TLink() = default;
    };
    struct TAnswer {
        QList<QStringList> rows;
        bool busy = false;     // the write lock (or a row's lock) is taken: nothing was done
        bool failed = false;   // the statement failed (the connection is good)
        QString why;
    };
    // Opens a connection with its settings set; throws TDbError.
    virtual std::unique_ptr<TLink> open(const TLoginWait &wait) = 0;
    // Runs one statement ($1, $2, ... for its values); throws TDbError when the
    // connection broke or the wait ended (the connection is dropped then).
    virtual TAnswer run(TLink &link, const char *sql, const QStringList &values, bool write, const TLoginWait &wait) = 0;
    // Whether the connection may still be used for the next statement.
    virtual bool usable(TLink &link) = 0;

private:
    // A connection of the pool and whether it was used before (one that was
    // may have been closed by the database meanwhile: tried once more anew).
    std::unique_ptr<TLink> take(const TLoginWait &wait, bool *reused);
    void give(std::unique_ptr<TLink> link);
    void dropped();   // a taken connection is gone
    TAnswer statement(const char *sql, const QStringList &values, bool write, const TLoginWait &wait);
    // A write, tried again while a lock it needs is taken, till the wait ends.
    TAnswer written(const char *sql, const QStringList &values, const TLoginWait &wait);

    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<TLink>> m_free;
    int m_open = 0;   // taken or free
    std::atomic<qint64> m_purged{-1};   // when expired tokens were last deleted (steady ms)
};
