#include "loginreader.h"
#include "platform/shell/typeddate.h"

#include "guard.h"
#include "pgcancel.h"
#include "pgresult.h"
#include "serverlog.h"
#include "sessiontexts.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/pgdriver.h"
#include "platform/dataset/pgwatch.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sqlite3.h>
#include <thread>
#include <vector>

namespace {
const QString kNoDatabase = QStringLiteral("应用服务器无法连接数据库");
const QString kBusy = QStringLiteral("应用服务器正忙，请稍后再试");

// The moments of the tokens' table, in UTC.
const QString kMoment = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The database's own words on a failure of a login's read or write: kept
// for the server's log (once a second at most: a flood of hellos against a
// failing database writes no flood of lines), never said to the client, who
// has not logged in. What it hears is the program's sentence alone.
TDbError unreached(const QString &cause)
{
    static std::atomic<qint64> lastLogged{-1};
    const qint64 now = TConnectionGuard::Now();
    qint64 last = lastLogged.load();
    if ((last < 0 || now - last >= 1000) && lastLogged.compare_exchange_strong(last, now))
        ServerLog(QStringLiteral("登录时读写数据库失败：%1").arg(cause));
    return TDbError(kNoDatabase).SetUnreached(TUnreached::Database);
}

// The wait ended: the server stops, or the deadline came while waiting for
// a free connection (busy) or for the database itself (not answering).
TDbError gaveUp(const TLoginWait &wait, bool forDatabase = true)
{
    if (wait.stop && wait.stop->load())
        return TDbError(QStringLiteral("应用服务器正在停止"));
    if (!forDatabase)
        return TDbError(kBusy);
    TDbError e = TDbError::Explained(kNoDatabase, QStringLiteral("数据库没有及时回答"));
    return e.SetUnreached(TUnreached::Database);
}

// ------------------------------------------------------------ SQLite

class TSqliteReader : public TLoginReader {
public:
    TSqliteReader(QString file, std::pair<quint64, quint64> identity) : m_file(std::move(file)), m_identity(identity) {}

private:
    struct TSqliteLink : TLink {
        sqlite3 *db = nullptr;
        std::pair<quint64, quint64> opened;
        const TLoginWait *wait = nullptr;
        // A read waits (within its deadline) for a file being recovered, a write for the write lock.
        bool waitForLocks = false;
        // Its statements, prepared once (the server's statements are texts of their own).
        std::vector<std::pair<const char *, sqlite3_stmt *>> prepared;
        ~TSqliteLink() override
        {
            for (const auto &p : prepared)
                sqlite3_finalize(p.second);
            sqlite3_close_v2(db);
        }
        sqlite3_stmt *statement(const char *sql)
        {
            for (const auto &p : prepared)
                if (p.first == sql)
                    return p.second;
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
                sqlite3_finalize(stmt);
                return nullptr;
            }
            prepared.emplace_back(sql, stmt);
            return stmt;
        }
    };

    static int busy(void *data, int)
    {
        const auto *link = static_cast<const TSqliteLink *>(data);
        if (!link->waitForLocks || !link->wait || link->wait->SliceMs() <= 0)
            return 0;
        sqlite3_sleep(2);
        return 1;
    }

    bool replaced() const
    {
        return m_identity != std::pair<quint64, quint64>(0, 0) && FileIdentity(m_file) != m_identity;
    }

    std::atomic_flag m_replacedLogged;

    std::unique_ptr<TLink> open(const TLoginWait &wait) override
    {
        // As a session's connection: a file put in the place of the server's
        // while the old file's write-ahead log lies beside it is not opened.
        if (replaced() && QFileInfo::exists(m_file + QStringLiteral("-wal"))) {
            // Written to the server's log once: every login is refused alike until the restart.
            if (!m_replacedLogged.test_and_set())
                ServerLog(SessionTexts::kFileReplacedLog.arg(m_file));
            throw TDbError::Explained(kNoDatabase, SessionTexts::kFileReplaced);
        }
        if (!QFileInfo::exists(m_file))
            throw TDbError::Explained(kNoDatabase, QStringLiteral("数据库文件不存在：%1").arg(m_file));
        auto link = std::make_unique<TSqliteLink>();
        link->opened = FileIdentity(m_file);
        const QByteArray path = QFile::encodeName(m_file);
        if (sqlite3_open_v2(path.constData(), &link->db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const QString why = QString::fromUtf8(link->db ? sqlite3_errmsg(link->db) : "out of memory");
            throw unreached(why);
        }
        // Small: no map of the file, a page cache of 256 KB. Setting them
        // reads the schema: a lock taken meanwhile by another connection (one
        // opening the file after the last one closed, a writer) is waited for
        // within the login's deadline, as its statements wait.
        link->wait = &wait;
        link->waitForLocks = true;
        if (sqlite3_busy_handler(link->db, busy, link.get()) != SQLITE_OK
            || sqlite3_exec(link->db, "PRAGMA mmap_size=0; PRAGMA cache_size=-256", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw unreached(QString::fromUtf8(sqlite3_errmsg(link->db)));
        link->wait = nullptr;
        return link;
    }

    bool usable(TLink &link) override
    {
        // Still the file the path names (one put in its place is opened anew).
        return FileIdentity(m_file) == static_cast<TSqliteLink &>(link).opened;
    }

    TAnswer run(TLink &l, const char *sql, const QStringList &values, bool write, const TLoginWait &wait) override
    {
        auto &link = static_cast<TSqliteLink &>(l);
        TAnswer a;
        if (write && replaced()) {
            a.failed = true;   // a file that is not the server's is never written
            return a;
        }
        link.wait = &wait;
        link.waitForLocks = true;
        sqlite3_stmt *stmt = link.statement(sql);
        if (!stmt) {
            a.failed = true;
            a.why = QString::fromUtf8(sqlite3_errmsg(link.db));
            link.wait = nullptr;
            return a;
        }
        std::vector<QByteArray> texts;
        texts.reserve(size_t(values.size()));
        for (qsizetype i = 0; i < values.size(); ++i) {
            texts.push_back(values[i].toUtf8());
            const QByteArray name = "$" + QByteArray::number(i + 1);
            const int at = sqlite3_bind_parameter_index(stmt, name.constData());
            if (at > 0)
                sqlite3_bind_text(stmt, at, texts.back().constData(), int(texts.back().size()), SQLITE_TRANSIENT);
        }
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                QStringList row;
                for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                    row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                                             sqlite3_column_bytes(stmt, c));
                a.rows << row;
                continue;
            }
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                a.busy = true;
            else if (rc != SQLITE_DONE) {
                a.failed = true;
                a.why = QString::fromUtf8(sqlite3_errmsg(link.db));
            }
            break;
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        link.wait = nullptr;
        return a;
    }

    QString m_file;
    std::pair<quint64, quint64> m_identity;
};

// ------------------------------------------------------------ PostgreSQL

class TPgReader : public TLoginReader {
public:
    explicit TPgReader(QString database) : m_database(std::move(database)) {}

private:
    struct TPgLink : TLink {
        PGconn *c = nullptr;
        ~TPgLink() override { PQfinish(c); }
    };

    // Waits for the socket within the wait's slices; false when the wait is over.
    static bool ready(PGconn *c, short events, const TLoginWait &wait)
    {
        for (;;) {
            const int slice = wait.SliceMs();
            if (slice <= 0)
                return false;
            pollfd p{PQsocket(c), events, 0};
            const int n = ::poll(&p, 1, slice);
            if (n > 0)
                return true;
            if (n < 0 && errno != EINTR)
                return true;   // libpq says what is wrong with the socket
        }
    }

    [[noreturn]] static void broken(PGconn *c)
    {
        // The database's own sentence alone (libpq's text holds the address and hints besides).
        throw unreached(PgDriver::PrimaryText(QString::fromUtf8(PQerrorMessage(c))));
    }

    std::unique_ptr<TLink> open(const TLoginWait &wait) override
    {
        const Dialect::TPgAddress a = Dialect::ParsePg(m_database);
        const QByteArray host = a.host.toUtf8(), port = QByteArray::number(a.port), name = a.database.toUtf8(),
                         user = a.user.toUtf8(),
                         password = (a.password.isEmpty() ? Dialect::PgPassword() : a.password).toUtf8();
        // With the keepalives and the TCP time limit of every connection to
        // the database, on both its sides.
        const QByteArray options = PgWatch::DatabaseSideOptions(PgWatch::IdleInTransactionMs).toUtf8();
        std::vector<const char *> keys = {"host", "port", "dbname", "user", "password", "client_encoding",
                                          "application_name", "options"};
        std::vector<const char *> values = {host.constData(), port.constData(), name.constData(), user.constData(),
                                            password.constData(), "UTF8", "ZuvoServer-logins", options.constData()};
        for (const PgWatch::TOption &o : PgWatch::ConnectOptions) {
            keys.push_back(o.key);
            values.push_back(o.value);
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        auto link = std::make_unique<TPgLink>();
        link->c = PQconnectStartParams(keys.data(), values.data(), 0);
        if (!link->c)
            throw TDbError(kNoDatabase);
        if (PQstatus(link->c) == CONNECTION_BAD)
            broken(link->c);
        // Opened without blocking: the wait ends at the deadline, or when the server stops.
        PostgresPollingStatusType state = PGRES_POLLING_WRITING;
        while (state != PGRES_POLLING_OK) {
            if (state == PGRES_POLLING_FAILED)
                broken(link->c);
            if (!ready(link->c, state == PGRES_POLLING_READING ? POLLIN : POLLOUT, wait))
                throw gaveUp(wait);
            state = PQconnectPoll(link->c);
        }
        // A login's statement never runs long, nor waits long for a row another holds.
        for (const char *setting : {"SET statement_timeout = '5s'", "SET lock_timeout = '200ms'"}) {
            const TAnswer set = run(*link, setting, {}, false, wait);
            if (set.failed || set.busy)   // (the connection goes with the link)
                throw unreached(set.why);
        }
        return link;
    }

    bool usable(TLink &link) override
    {
        PGconn *c = static_cast<TPgLink &>(link).c;
        return PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE;
    }

    TAnswer run(TLink &l, const char *sql, const QStringList &values, bool, const TLoginWait &wait) override
    {
        PGconn *c = static_cast<TPgLink &>(l).c;
        std::vector<QByteArray> texts;
        std::vector<const char *> params;
        for (const QString &v : values)
            texts.push_back(v.toUtf8());
        for (const QByteArray &t : texts)
            params.push_back(t.constData());
        if (!PQsendQueryParams(c, sql, int(params.size()), nullptr, params.data(), nullptr, nullptr, 0))
            broken(c);
        TAnswer a;
        for (;;) {
            if (!PQconsumeInput(c))
                broken(c);
            bool done = false;
            while (!PQisBusy(c)) {
                PGresult *next = PQgetResult(c);
                if (!next) {
                    done = true;
                    break;
                }
                TPgResult r(next);
                switch (PQresultStatus(r.r)) {
                case PGRES_TUPLES_OK:
                    for (int i = 0; i < PQntuples(r.r); ++i) {
                        QStringList row;
                        for (int k = 0; k < PQnfields(r.r); ++k)
                            row << QString::fromUtf8(PQgetvalue(r.r, i, k), PQgetlength(r.r, i, k));
                        a.rows << row;
                    }
                    break;
                case PGRES_COMMAND_OK:
                    break;
                default: {
                    const char *state = PQresultErrorField(r.r, PG_DIAG_SQLSTATE);
                    // 55P03: a row another transaction holds (lock_timeout).
                    if (state && qstrcmp(state, "55P03") == 0)
                        a.busy = true;
                    else
                        a.failed = true;
                    a.why = QString::fromUtf8(PQresultErrorMessage(r.r)).trimmed();
                }
                }
            }
            if (done)
                break;
            if (!ready(c, POLLIN, wait)) {
                // Not awaited any longer: the statement is cancelled and the connection dropped.
                // (The cancel is not awaited: a quiet database answers none.)
                PgCancel::Send(PgCancel::Of(c));
                throw gaveUp(wait);
            }
        }
        if (PQstatus(c) != CONNECTION_OK)
            broken(c);
        return a;
    }

    QString m_database;
};
} // namespace

bool TLoginWait::Over() const
{
    return SliceMs() <= 0;
}

int TLoginWait::SliceMs() const
{
    if (stop && stop->load())
        return 0;
    return int(qBound(qint64(0), deadline - TConnectionGuard::Now(), qint64(100)));
}

std::unique_ptr<TLoginReader> TLoginReader::For(const QString &database, std::pair<quint64, quint64> identity)
{
    if (Dialect::IsPostgres(database))
        return std::make_unique<TPgReader>(database);
    return std::make_unique<TSqliteReader>(database, identity);
}

TLoginReader::~TLoginReader() = default;

std::unique_ptr<TLoginReader::TLink> TLoginReader::take(const TLoginWait &wait, bool *reused)
{
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_free.empty()) {
                std::unique_ptr<TLink> link = std::move(m_free.back());
                m_free.pop_back();
                if (usable(*link)) {
                    *reused = true;
                    return link;
                }
                --m_open;   // closed by the database meanwhile, or on a file no longer the database's
                continue;
            }
            if (m_open < Most) {
                ++m_open;
                break;
            }
            const int slice = wait.SliceMs();
            if (slice <= 0)
                throw gaveUp(wait, false);
            m_freed.wait_for(lock, std::chrono::milliseconds(slice));
        }
    }
    // A new one, opened outside the lock (the others are not held up meanwhile).
    *reused = false;
    try {
        return open(wait);
    } catch (...) {
        dropped();
        throw;
    }
}

void TLoginReader::give(std::unique_ptr<TLink> link)
{
    std::lock_guard lock(m_mutex);
    m_free.push_back(std::move(link));
    m_freed.notify_one();
}

void TLoginReader::dropped()
{
    std::lock_guard lock(m_mutex);
    --m_open;
    m_freed.notify_one();
}

TLoginReader::TAnswer TLoginReader::statement(const char *sql, const QStringList &values, bool write,
                                              const TLoginWait &wait)
{
    for (int attempt = 0;; ++attempt) {
        bool reused = false;
        std::unique_ptr<TLink> link = take(wait, &reused);
        try {
            TAnswer a = run(*link, sql, values, write, wait);
            give(std::move(link));
            return a;
        } catch (const TDbError &) {
            link.reset();
            dropped();
            // One kept from before may have been closed by the database meanwhile: once more on a new one.
            if (!reused || attempt > 0 || wait.Over())
                throw;
        }
    }
}

QList<TAccountRow> TLoginReader::Rows(const QString &code, const TLoginWait &wait)
{
    const TAnswer a = statement("SELECT pass, Flat, name, bm FROM wwl_user WHERE bm = $1", {code}, false, wait);
    // A login the database does not answer is said as a database that cannot be reached.
    if (a.failed || a.busy)
        throw unreached(a.why);
    QList<TAccountRow> rows;
    for (const QStringList &r : a.rows)
        rows.append({r.value(0), r.value(1), r.value(2), r.value(3)});
    return rows;
}

std::optional<TTokenRow> TLoginReader::TokenAndRows(const QString &hash, const QString &code,
                                                    QList<TAccountRow> *rows, const TLoginWait &wait)
{
    // Each row tagged with the read it answers ('t': the token, 'u': a user).
    const TAnswer a = statement("SELECT 't', bm, expires, NULL, NULL FROM wwl_login_token WHERE hash = $1 "
                                "UNION ALL SELECT 'u', pass, Flat, name, bm FROM wwl_user WHERE bm = $2",
                                {hash, code}, false, wait);
    if (a.failed || a.busy)
        throw unreached(a.why);
    std::optional<TTokenRow> token;
    rows->clear();
    for (const QStringList &r : a.rows) {
        if (r.value(0) == QLatin1String("u")) {
            rows->append({r.value(1), r.value(2), r.value(3), r.value(4)});
        } else if (!token) {
            QDateTime expires = TypedDate::OfStored(r.value(2));   // as kMoment stored it
            expires.setTimeZone(QTimeZone::utc());
            token = TTokenRow{r.value(1), expires};
        }
    }
    return token;
}

QList<std::pair<QString, QString>> TLoginReader::ValidTokens(const QString &now, int most, const TLoginWait &wait)
{
    const TAnswer a = statement("SELECT hash, bm FROM wwl_login_token WHERE expires > $1 ORDER BY expires DESC "
                                "LIMIT CAST($2 AS INTEGER)",
                                {now, QString::number(most)}, false, wait);
    if (a.failed || a.busy)
        throw unreached(a.why);
    QList<std::pair<QString, QString>> tokens;
    tokens.reserve(a.rows.size());
    for (const QStringList &r : a.rows)
        tokens.append({r.value(0), r.value(1)});
    return tokens;
}

QStringList TLoginReader::CodeTokens(const QString &code, const QString &now, int most, const TLoginWait &wait)
{
    const TAnswer a = statement("SELECT hash FROM wwl_login_token WHERE bm = $1 AND expires > $2 "
                                "LIMIT CAST($3 AS INTEGER)",
                                {code, now, QString::number(most)}, false, wait);
    if (a.failed || a.busy)
        throw unreached(a.why);
    QStringList hashes;
    for (const QStringList &r : a.rows)
        hashes.append(r.value(0));
    return hashes;
}

QStringList TLoginReader::Codes(int most, const TLoginWait &wait)
{
    const TAnswer a = statement("SELECT bm FROM wwl_user LIMIT CAST($1 AS INTEGER)", {QString::number(most)}, false, wait);
    if (a.failed || a.busy)
        throw unreached(a.why);
    QStringList codes;
    for (const QStringList &r : a.rows)
        codes.append(r.value(0));
    return codes;
}

namespace {
std::atomic<TLoginReader::TWriteHook> g_writeHook{nullptr};
} // namespace

void TLoginReader::SetWriteHook(TWriteHook hook)
{
    g_writeHook.store(hook);
}

TLoginReader::TAnswer TLoginReader::written(const char *sql, const QStringList &values, const TLoginWait &wait)
{
    if (const TWriteHook hook = g_writeHook.load())
        hook(sql);
    // A row another transaction holds is waited for within the caller's
    // deadline: on PostgreSQL each try waits the connection's lock_timeout.
    for (;;) {
        TAnswer a = statement(sql, values, true, wait);
        if (!a.busy || wait.Over())
            return a;
        std::this_thread::sleep_for(std::chrono::milliseconds(qMax(1, qMin(20, wait.SliceMs()))));
    }
}

bool TLoginReader::Write(TWrite what, const QStringList &values, const TLoginWait &wait)
{
    switch (what) {
    case TWrite::IssueToken: {
        // Expired tokens go, once a minute at most (by the index on expires;
        // tried once: the next minute's login does it when it could not).
        const qint64 now = TConnectionGuard::Now();
        qint64 last = m_purged.load();
        if ((last < 0 || now - last >= 60000) && m_purged.compare_exchange_strong(last, now)) {
            static const char *const purge = "DELETE FROM wwl_login_token WHERE expires < $1";
            if (const TWriteHook hook = g_writeHook.load())
                hook(purge);
            statement(purge, {values.value(3)}, true, wait);
        }
        const TAnswer a = written("INSERT INTO wwl_login_token (hash, bm, expires, issued) VALUES ($1, $2, $3, $4)",
                                  values.mid(0, 4), wait);
        if (a.failed || a.busy)
            return false;
        // A code keeps TokensPerCode tokens, this one among them: past them,
        // those issued last before it go, never one a workstation has carried
        // longer (the good logins of one holder of the code's password, however
        // many, push out only each other). By the index on bm.
        const int others = qMax(0, values.value(4).toInt() - 1);
        written("DELETE FROM wwl_login_token WHERE bm = $1 AND hash <> $3 AND hash NOT IN (SELECT hash FROM "
                "wwl_login_token WHERE bm = $1 AND hash <> $3 ORDER BY COALESCE(issued, ''), hash "
                "LIMIT CAST($2 AS INTEGER))",
                {values.value(1), QString::number(others), values.value(0)}, wait);
        return true;
    }
    case TWrite::RenewToken: {
        const TAnswer a = written("UPDATE wwl_login_token SET expires = $2 WHERE hash = $1", values, wait);
        return !a.failed && !a.busy;
    }
    case TWrite::VoidToken: {
        const TAnswer a = written("DELETE FROM wwl_login_token WHERE hash = $1", values, wait);
        return !a.failed && !a.busy;
    }
    case TWrite::UpgradePassword: {
        const TAnswer a = written("UPDATE wwl_user SET pass = $1 WHERE bm = $2 AND pass = $3", values, wait);
        return !a.failed && !a.busy;
    }
    }
    return false;
}
