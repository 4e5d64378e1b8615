#include "guard.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"

#include <QRegularExpression>
#include <QtGlobal>
#include <QSqlDriver>
#include <chrono>
#include <cstring>
#include <sqlite3.h>
#include <strings.h>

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
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (is(a1, "wwl_user") || is(a1, "wwl_user1"))
            return g->accountWrites ? SQLITE_OK : SQLITE_DENY;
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

int progress(void *data)
{
    auto *g = static_cast<TConnectionGuard *>(data);
    if (g->deadline > 0 && TConnectionGuard::Now() > g->deadline) {
        g->timedOut = true;
        return 1;   // interrupts the statement
    }
    return 0;
}

// Waits for another connection's write lock in short sleeps, up to the guard's
// busy timeout; the time slept moves the statement's deadline on.
int busy(void *data, int count)
{
    auto *g = static_cast<TConnectionGuard *>(data);
    thread_local qint64 started = 0;
    const qint64 now = TConnectionGuard::Now();
    if (count == 0)
        started = now;
    if (now - started >= g->busyTimeout)
        return 0;
    const int ms = count < 10 ? 2 : count < 50 ? 10 : 25;
    sqlite3_sleep(ms);
    g->Waited(TConnectionGuard::Now() - now);
    return 1;
}

} // namespace

qint64 TConnectionGuard::Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TConnectionGuard::StartStatement(int limitMs)
{
    timedOut = false;
    deadline = limitMs > 0 ? Now() + limitMs : 0;
    if (m_pg) {
        m_pg->ClearLastErrorCode();
        const int ms = qMax(0, limitMs);
        if (ms != m_pgStatementMs) {
            try {
                m_pg->Scalar(QStringLiteral("SELECT set_config('statement_timeout', :v, false)"),
                             {{QStringLiteral("v"), QString::number(ms)}});
                m_pgStatementMs = ms;
            } catch (const TDbError &) {
            }
        }
    }
}

void TConnectionGuard::EndStatement()
{
    deadline = 0;
    // 57014: PostgreSQL cancelled a statement at statement_timeout.
    if (m_pg && m_pg->LastErrorCode() == QLatin1String("57014"))
        timedOut = true;
}

void TConnectionGuard::Install(TADOConnection &conn)
{
    QSqlDatabase db = conn.Database();
    if (conn.Kind() == Dialect::Kind::Postgres) {
        conn.SetPreparedOnly(true);
        // Past the deadline no further statement of the request starts.
        conn.SetStatementHook([this] {
            if (deadline > 0 && Now() > deadline) {
                timedOut = true;
                throw TDbError(QStringLiteral("语句执行超时"));
            }
        });
        conn.Scalar(QStringLiteral("SELECT set_config('zuvo.guarded', 'on', false)"));
        m_pg = &conn;
        m_pgStatementMs = -1;
        SetBusyTimeout(busyTimeout);
        return;
    }
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || std::strcmp(v.typeName(), "sqlite3*") != 0)
        throw TDbError(QStringLiteral("应用服务器只支持 SQLite 数据库"));
    auto *handle = *static_cast<sqlite3 *const *>(v.data());
    if (!handle)
        throw TDbError(QStringLiteral("数据库未打开"));
    sqlite3_set_authorizer(handle, authorize, this);
    sqlite3_progress_handler(handle, 1000, progress, this);
    m_handle = handle;
    SetBusyTimeout(busyTimeout);
}

void TConnectionGuard::SetBusyTimeout(int ms)
{
    busyTimeout = qMax(0, ms);
    if (auto *handle = static_cast<sqlite3 *>(m_handle))
        sqlite3_busy_handler(handle, busy, this);
    if (m_pg) {
        // The write lock in short tries, each within the statement limit.
        m_pg->SetWriteLockWait(busyTimeout, [this](qint64 waited) { Waited(waited); });
        // 0 is "no limit" on PostgreSQL: the shortest wait stands for "do not wait".
        try {
            m_pg->Scalar(QStringLiteral("SELECT set_config('lock_timeout', :v, false)"),
                         {{QStringLiteral("v"), QString::number(qMax(1, ms))}});
        } catch (const TDbError &) {
        }
    }
}

void TConnectionGuard::SetAccountWrites(bool on)
{
    accountWrites = on;
    if (m_pg) {
        try {
            m_pg->Scalar(QStringLiteral("SELECT set_config('zuvo.account_writes', :v, false)"),
                         {{QStringLiteral("v"), on ? QStringLiteral("on") : QStringLiteral("off")}});
        } catch (const TDbError &) {
        }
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
    // files stay out of reach of typed statements, however they are spelt.
    QString text = sql.toLower();
    text.remove(QLatin1Char('"'));
    static const QRegularExpression forbidden(QStringLiteral(
        R"((\b(set_config|current_setting|pg_\w*|lo_\w*|dblink\w*|zuvo_\w*|zuvo|load_extension|readfile|writefile)\b)|\bu&)"));
    if (text.contains(forbidden))
        return refused;
    return {};
}

bool TConnectionGuard::beginReadOnly()
{
    if (!m_pg || m_pg->InTransaction())
        return false;
    m_pg->Execute(QStringLiteral("BEGIN READ ONLY"));
    return true;
}

void TConnectionGuard::endReadOnly(bool ok)
{
    try {
        m_pg->Execute(ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    } catch (const TDbError &) {
        if (ok)
            throw;
    }
}

void TConnectionGuard::Remove()
{
    if (m_pg) {
        m_pg->SetStatementHook({});
        m_pg->SetWriteLockWait(-1);
        m_pg->SetPreparedOnly(false);
        m_pg = nullptr;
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
