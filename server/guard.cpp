#include "guard.h"

#include "pgcancel.h"
#include "pgresult.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"

#include <QRegularExpression>
#include <QtGlobal>
#include <QSqlDriver>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <sqlite3.h>
#include <strings.h>
#include <thread>

namespace {

bool is(const char *a, const char *b)
{
    return a && strcasecmp(a, b) == 0;
}

// Pragmas that only read; those of the first list take a table or index name.
bool readingPragma(const char *name, const char *arg)
{
    static const char *const withName[] = {"table_info", "table_xinfo", "index_list", "index_info", "index_xinfo",
                                           "foreign_key_list"};
    for (const char *p : withName)
        if (is(name, p))
            return true;
    if (arg)
        return false;   // "PRAGMA x = value" or "PRAGMA x(value)": sets something
    static const char *const plain[] = {"foreign_keys", "user_version", "schema_version", "journal_mode",
                                        "busy_timeout", "encoding", "page_size", "page_count", "database_list",
                                        "table_list", "integrity_check", "quick_check", "foreign_key_check"};
    for (const char *p : plain)
        if (is(name, p))
            return true;
    return false;
}

int authorize(void *data, int action, const char *a1, const char *a2, const char *, const char *)
{
    const auto *g = static_cast<const TConnectionGuard *>(data);
    switch (action) {
    case SQLITE_READ:
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        // The server steers its transactions; a typed statement may not (it
        // would hold the write lock past what the server bounds).
        return g->typed ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (is(a1, "wwl_user") || is(a1, "wwl_user1") || is(a1, "wwl_login_token"))
            return SQLITE_DENY;
        if (a1 && strncasecmp(a1, "sqlite_", 7) == 0)
            return SQLITE_DENY;
        return SQLITE_OK;
    case SQLITE_PRAGMA:
        return readingPragma(a1, a2) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION:
        if (is(a2, "load_extension") || is(a2, "readfile") || is(a2, "writefile") || is(a2, "fts3_tokenizer")
            || is(a2, "edit"))
            return SQLITE_DENY;
        return SQLITE_OK;
    default:
        // ATTACH (VACUUM is asked as one), DETACH, every CREATE, DROP and ALTER,
        // REINDEX, ANALYZE, virtual tables.
        return SQLITE_DENY;
    }
}

// Past the statement's or the hold's deadline, as the guard's timer
// recorded it: says which.
bool pastDeadline(TConnectionGuard *g)
{
    if (g->holdFired.load()) {
        g->holdExpired = true;
        return true;
    }
    if (g->deadline > 0 && g->statementFired.load()) {
        g->timedOut = true;
        return true;
    }
    return false;
}

int progress(void *data)
{
    return pastDeadline(static_cast<TConnectionGuard *>(data)) ? 1 : 0;   // 1 interrupts the statement
}

// Waits for a lock of a connection outside the server (the program's own
// windows; the server's clients take their turns in its write queue) in short
// sleeps, up to the guard's busy timeout and never past the hold's deadline;
// the time slept moves the statement's deadline on.
int busy(void *data, int count)
{
    auto *g = static_cast<TConnectionGuard *>(data);
    thread_local qint64 started = 0;
    const qint64 now = TConnectionGuard::Now();
    if (count == 0)
        started = now;
    if (now - started >= g->busyTimeout)
        return 0;
    if (g->holdFired.load()) {
        g->holdExpired = true;
        return 0;
    }
    const int ms = count < 10 ? 2 : count < 50 ? 10 : 25;
    sqlite3_sleep(ms);
    g->Waited(TConnectionGuard::Now() - now);
    return 1;
}

} // namespace

// The timer of a guard's deadlines, on a thread of its own (made at the first
// deadline): when one is reached, it records which and interrupts what the
// connection runs.
class TConnectionGuard::TAlarm {
public:
    explicit TAlarm(TConnectionGuard &g) : m_guard(g) {}
    ~TAlarm()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    TAlarm(const TAlarm &) = delete;
    TAlarm &operator=(const TAlarm &) = delete;

    // The moments (steady ms; 0: none) at which the statement's and the hold's time are up.
    void Set(qint64 statementAt, qint64 holdAt)
    {
        {
            std::lock_guard lock(m_mutex);
            m_statementAt = statementAt;
            m_holdAt = holdAt;
            if (!m_thread.joinable() && (statementAt > 0 || holdAt > 0))
                m_thread = std::thread([this] { run(); });
        }
        m_changed.notify_all();
    }
    // What interrupts the connection's statement (none: nothing to interrupt);
    // the one before is not running once this returns.
    void SetInterrupt(std::function<void()> interrupt)
    {
        std::lock_guard lock(m_mutex);
        m_interrupt = std::move(interrupt);
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            const qint64 next = m_statementAt == 0 ? m_holdAt
                : m_holdAt == 0                    ? m_statementAt
                                                   : qMin(m_statementAt, m_holdAt);
            if (next == 0) {
                m_changed.wait(lock);
                continue;
            }
            m_changed.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::milliseconds(next)));
            const qint64 now = TConnectionGuard::Now();
            bool fired = false;
            if (m_holdAt > 0 && now >= m_holdAt) {
                m_holdAt = 0;
                m_guard.holdFired = true;
                fired = true;
            }
            if (m_statementAt > 0 && now >= m_statementAt) {
                m_statementAt = 0;
                m_guard.statementFired = true;
                fired = true;
            }
            if (fired && m_interrupt)
                m_interrupt();
        }
    }

    TConnectionGuard &m_guard;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
    qint64 m_statementAt = 0;
    qint64 m_holdAt = 0;
    bool m_quit = false;
    std::function<void()> m_interrupt;
};

TConnectionGuard::TConnectionGuard() : m_alarm(std::make_unique<TAlarm>(*this)) {}

TConnectionGuard::~TConnectionGuard() = default;

void TConnectionGuard::arm()
{
    // (A guard on no connection has nothing to interrupt: its timer's thread is not made for it.)
    if (!m_pg && !m_sqlite)
        m_alarm->Set(0, 0);
    else
        m_alarm->Set(deadline, holdDeadline);
}

void TConnectionGuard::Waited(qint64 ms)
{
    if (deadline <= 0)
        return;
    deadline += ms;
    // The wait for another's lock was no statement time: a limit reached meanwhile is moved on with it.
    if (deadline > Now())
        statementFired = false;
    arm();
}

qint64 TConnectionGuard::SqliteMemory()
{
    return sqlite3_memory_used();
}

void TConnectionGuard::LimitSqliteMemory(qint64 bytes)
{
    sqlite3_soft_heap_limit64(bytes / 3);
    sqlite3_hard_heap_limit64(bytes);
}

qint64 TConnectionGuard::Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TConnectionGuard::StartStatement(int limitMs)
{
    timedOut = false;
    statementFired = false;
    if (holdDeadline == 0)
        holdFired = false;
    deadline = limitMs > 0 ? Now() + limitMs : 0;
    arm();
    if (m_pg) {
        m_pg->ClearLastErrorCode();
        pgLimits(qMax(0, limitMs));
    }
}

int TConnectionGuard::PgLockWaitMs(int statementMs, int busyMs)
{
    // 0 is "no limit" on PostgreSQL: the shortest wait stands for "do not wait".
    const int lockMs = qMax(1, busyMs);
    if (statementMs <= 0)
        return lockMs;
    // A wait for a lock ends at the database's lock_timeout, as the busy
    // database it is, before the statement's deadline would end it as work
    // that ran too long: a quarter of the statement's time (1 s at most) is
    // left for what the request ran before the wait, and the way back.
    return qMin(lockMs, qMax(1, statementMs - qMin(statementMs / 4, 1000)));
}

void TConnectionGuard::pgLimits(int statementMs)
{
    const int lockMs = PgLockWaitMs(statementMs, busyTimeout);
    if (statementMs == m_pgStatementMs && lockMs == m_pgLockMs)
        return;
    try {
        setPgLimits(statementMs, lockMs);
    } catch (const TDbError &) {
    }
}

void TConnectionGuard::setPgLimits(int statementMs, int lockMs)
{
    // (A statement limit not set yet (-1) stays the connection's own.)
    if (statementMs < 0) {
        m_pg->Scalar(QStringLiteral("SELECT set_config('lock_timeout', :l, false)"),
                     {{QStringLiteral("l"), QString::number(lockMs)}});
    } else {
        m_pg->Scalar(QStringLiteral("SELECT set_config('statement_timeout', :s, false), set_config('lock_timeout', :l, false)"),
                     {{QStringLiteral("s"), QString::number(statementMs)}, {QStringLiteral("l"), QString::number(lockMs)}});
    }
    m_pgStatementMs = statementMs;
    m_pgLockMs = lockMs;
}

void TConnectionGuard::EndStatement()
{
    deadline = 0;
    arm();
    // 57014: the statement was cancelled, by the guard's timer or at
    // PostgreSQL's statement_timeout (the statement's own limit, kept there
    // for a cancel that found no statement running). The hold's record stays
    // to the request's end: a transaction rolled back at the hold (its hold
    // ended) still names the hold.
    if (m_pg && m_pg->LastErrorCode() == QLatin1String("57014")) {
        if (holdFired.load())
            holdExpired = true;
        else
            timedOut = true;
    }
    // SQLite: a statement the timer interrupted (between two looks of the
    // progress handler) ended at the limit the timer recorded.
    if (m_sqlite) {
        if (holdFired.load())
            holdExpired = true;
        else if (statementFired.load())
            timedOut = true;
    }
}

void TConnectionGuard::StartHold(int limitMs)
{
    holdExpired = false;
    holdFired = false;
    holdDeadline = Now() + qMax(1, limitMs);
    arm();
}

void TConnectionGuard::EndHold()
{
    holdDeadline = 0;
    arm();
}

void TConnectionGuard::Install(TADOConnection &conn)
{
    if (conn.Kind() == Dialect::Kind::Postgres) {
        conn.SetPreparedOnly(true);
        // Past the deadline no further statement of the request starts; while
        // the write lock is held, each statement's limit shrinks with the hold's rest.
        conn.SetStatementHook([this] {
            if (m_inHook)
                return;
            if (pastDeadline(this))
                throw TDbError(QStringLiteral("语句执行超时"));
        });
        m_pg = &conn;
        if (conn.Connected()) {
            conn.Scalar(QStringLiteral("SELECT set_config('zuvo.guarded', 'on', false)"));
            m_pgStatementMs = -1;
            SetBusyTimeout(busyTimeout);
        } else {
            // Opened here: the session's settings go with the connection's
            // start, no round trip of their own; the limits as its first
            // request sets them (a later one sets its own).
            TDbLimits limits = conn.Limits();
            const int statementMs = qMax(0, limits.statementMs);
            const int lockMs = PgLockWaitMs(statementMs, busyTimeout);
            limits.settings = {QStringLiteral("zuvo.guarded=on"), QStringLiteral("lock_timeout=%1").arg(lockMs),
                               QStringLiteral("statement_timeout=%1").arg(statementMs)};
            conn.SetLimits(std::move(limits));
            conn.Open();
            m_pgStatementMs = statementMs;
            m_pgLockMs = lockMs;
        }
        pgCancelOf(conn);
        arm();
        // Opened anew after the database server closed the connection (it
        // stopped or restarted): the session's settings are made again before
        // any statement runs on it.
        conn.SetOpenHook([this] { pgReopened(); });
        return;
    }
    QSqlDatabase db = conn.Database();
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || std::strcmp(v.typeName(), "sqlite3*") != 0)
        throw TDbError(QStringLiteral("应用服务器只支持 SQLite 数据库"));
    auto *handle = *static_cast<sqlite3 *const *>(v.data());
    if (!handle)
        throw TDbError(QStringLiteral("数据库未打开"));
    // What a client's statement holds stays small: no map of the file (each
    // connection's map would count the file's pages once more in the server's
    // memory) and a page cache of 2 MB, which bounds a sort in memory too (a
    // larger one goes to a temporary file).
    sqlite3_exec(handle, "PRAGMA mmap_size=0; PRAGMA cache_size=-2048", nullptr, nullptr, nullptr);
    sqlite3_set_authorizer(handle, authorize, this);
    sqlite3_progress_handler(handle, 1000, progress, this);
    m_alarm->SetInterrupt([handle] { sqlite3_interrupt(handle); });
    // The progress handler sees long statements only: past the deadline no
    // further statement of the request starts (nor is its work committed),
    // however short each is.
    conn.SetStatementHook([this] {
        if (pastDeadline(this))
            throw TDbError(QStringLiteral("语句执行超时"));
    });
    m_sqlite = &conn;
    m_handle = handle;
    SetBusyTimeout(busyTimeout);
    arm();
}

void TConnectionGuard::SetTypedLimits(bool on)
{
    auto *handle = static_cast<sqlite3 *>(m_handle);
    if (!handle)
        return;
    if (on) {
        m_oldLimits[0] = sqlite3_limit(handle, SQLITE_LIMIT_SQL_LENGTH, TypedTextBytes);
        m_oldLimits[1] = sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, TypedValueBytes);
    } else if (m_oldLimits[0] >= 0) {
        sqlite3_limit(handle, SQLITE_LIMIT_SQL_LENGTH, m_oldLimits[0]);
        sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, m_oldLimits[1]);
        m_oldLimits[0] = m_oldLimits[1] = -1;
    }
}

void TConnectionGuard::SetBusyTimeout(int ms)
{
    busyTimeout = qMax(0, ms);
    if (auto *handle = static_cast<sqlite3 *>(m_handle))
        sqlite3_busy_handler(handle, busy, this);
    if (m_pg) {
        // The writers' advisory lock is waited for in one statement under lock_timeout.
        m_pgLockMs = -1;
        pgLimits(m_pgStatementMs);
    }
}

QString TConnectionGuard::TypedRefusal(const QString &sql) const
{
    if (!m_pg)
        return {};
    // Refused in the words SQLite's authorizer uses, so a client hears the same.
    const QString refused = QStringLiteral("not authorized");
    // Only queries and row changes (PostgreSQL would not prepare anything else either).
    static const QRegularExpression lead(QStringLiteral(R"(^(\s|--[^\n]*\n?|/\*.*?\*/|\()*)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QString body = sql;
    body.remove(lead);
    static const QRegularExpression firstWord(QStringLiteral(R"(^(select|insert|update|delete|with|values)\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (!body.contains(firstWord))
        return refused;
    // The server's own settings and triggers, the catalogs and server-side
    // files stay out of reach of typed statements, however they are spelt;
    // so do the lock and signal functions (pg_advisory_lock and its kin,
    // pg_terminate_backend, pg_cancel_backend).
    QString text = sql.toLower();
    text.remove(QLatin1Char('"'));
    static const QRegularExpression forbidden(QStringLiteral(
        R"((\b(set_config|current_setting|pg_\w*|lo_\w*|dblink\w*|zuvo_\w*|zuvo|load_extension|readfile|writefile)\b)|\bu&)"));
    if (text.contains(forbidden))
        return refused;
    return {};
}

QString TConnectionGuard::RunsTextRefusal(const QString &sql) const
{
    if (!m_pg)
        return {};
    QString text = sql.toLower();
    text.remove(QLatin1Char('"'));
    static const QRegularExpression runsText(QStringLiteral(
        R"(\b(query_to_xml\w*|cursor_to_xml\w*|table_to_xml\w*|schema_to_xml\w*|database_to_xml\w*|ts_stat|ts_rewrite)\b)"));
    return text.contains(runsText) ? QStringLiteral("not authorized") : QString();
}

bool TConnectionGuard::Writes(const QString &sql) const
{
    auto *handle = static_cast<sqlite3 *>(m_handle);
    if (!handle)
        return false;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return false;   // it fails alike when it runs, and says why then
    }
    const bool writes = !sqlite3_stmt_readonly(stmt);
    sqlite3_finalize(stmt);
    return writes;
}

bool TConnectionGuard::OneStatement(const QString &sql) const
{
    auto *handle = static_cast<sqlite3 *>(m_handle);
    if (!handle)
        return true;   // PostgreSQL keeps a typed text to one statement itself (PgConsole)
    const QByteArray text = sql.toUtf8();
    const char *end = text.constData() + text.size();
    const char *tail = nullptr;
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &stmt, &tail);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK || !tail)
        return true;   // it fails alike when it runs, and says why then
    // What follows the first statement is SQLite's to read as well: it must
    // hold no statement (blanks, comments and ";" prepare to none).
    while (tail < end) {
        const char *rest = nullptr;
        stmt = nullptr;
        rc = sqlite3_prepare_v2(handle, tail, int(end - tail), &stmt, &rest);
        const bool more = rc != SQLITE_OK || stmt;
        sqlite3_finalize(stmt);
        if (more)
            return false;
        if (!rest || rest <= tail)
            break;
        tail = rest;
    }
    return true;
}

void TConnectionGuard::pgReopened()
{
    m_inHook = true;
    try {
        m_pg->Scalar(QStringLiteral("SELECT set_config('zuvo.guarded', 'on', false)"));
        setPgLimits(m_pgStatementMs, PgLockWaitMs(m_pgStatementMs, busyTimeout));
    } catch (...) {
        m_inHook = false;
        throw;   // the connection is closed again: nothing runs unguarded
    }
    m_inHook = false;
    pgCancelOf(*m_pg);   // (the backend is another one now)
}

void TConnectionGuard::pgCancelOf(TADOConnection &conn)
{
    // The timer's thread never waits for the cancel: a database that has gone
    // quiet answers none, and the timer must still record the next deadline
    // (the connection's own deadline closes it then).
    m_alarm->SetInterrupt([cancel = PgCancel::Of(PgHandle(conn))] { PgCancel::Send(cancel); });
}

void TConnectionGuard::Remove()
{
    m_alarm->SetInterrupt({});
    deadline = 0;
    holdDeadline = 0;
    arm();
    if (m_pg) {
        m_pg->SetOpenHook({});
        m_pg->SetStatementHook({});
        m_pg->SetPreparedOnly(false);
        m_pg = nullptr;
    }
    if (m_sqlite) {
        m_sqlite->SetStatementHook({});
        m_sqlite = nullptr;
    }
    if (auto *handle = static_cast<sqlite3 *>(m_handle)) {
        sqlite3_busy_timeout(handle, DefaultBusyTimeout);
        sqlite3_set_authorizer(handle, nullptr, nullptr);
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    }
    m_handle = nullptr;
}

bool IsVacuum(const QString &sql)
{
    // Comments and blanks before the first word do not hide it.
    static const QRegularExpression lead(QStringLiteral(R"(^(\s|--[^\n]*\n?|/\*.*?\*/)*)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QString s = sql;
    s.remove(lead);
    return s.startsWith(QLatin1String("vacuum"), Qt::CaseInsensitive);
}
