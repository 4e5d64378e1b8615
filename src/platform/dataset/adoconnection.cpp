#include "platform/dataset/adoconnection.h"

#include "platform/dataset/connectionstates.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dbsettings.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/keptstatements.h"
#include "platform/dataset/ownerthread.h"
#include "platform/dataset/pgdriver.h"
#include "platform/dataset/pgwatch.h"
#include "platform/dataset/schemachecks.h"
#include "platform/dataset/writewaits.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <chrono>
#include <optional>
#include <type_traits>

#include <sys/stat.h>

namespace {
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString errorText(const QSqlError &e)
{
    QString t = e.databaseText();
    if (t.isEmpty())
        t = e.text();
    return t.trimmed();
}

// The statements that steer the transaction itself.
bool transactionControl(const QString &sql)
{
    const QString s = sql.trimmed();
    for (const char *w : {"BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE", "END"}) {
        const QLatin1String word(w);
        if (s.startsWith(word, Qt::CaseInsensitive) && (s.size() == word.size() || !s[word.size()].isLetterOrNumber()))
            return true;
    }
    return false;
}

const QString kStmtSavepoint = QStringLiteral("zuvo_stmt");

// Ends the transaction. On SQLite a deadline's interrupt, late for the statement
// before, may land on the ROLLBACK: tried again (an interrupt lasts while statements
// run), so no write transaction stays open, with the lock, once the writers' turn goes.
void rollback(const QSqlDatabase &db, bool sqlite)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("ROLLBACK")) || !sqlite || q.lastError().databaseText().contains(QLatin1String("no transaction")))
            return;
    }
}

QMutex g_defaultsMutex;
TDbLimits g_defaults;

} // namespace

std::pair<quint64, quint64> FileIdentity(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {0, 0};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

TADOConnection::TADOConnection(QString connectionName, QString databaseFile)
    : m_name(std::move(connectionName)), m_file(std::move(databaseFile)), m_kind(Dialect::KindOf(m_file)),
      m_limits(DefaultLimits())
{
}

TADOConnection::~TADOConnection()
{
    try {
        call(TWait::Close, [this] {
            closeHere();
            if (QSqlDatabase::contains(m_name))
                QSqlDatabase::removeDatabase(m_name);
        });
    } catch (...) {
    }
    m_owner.reset();
    ConnectionStates::Forget(this);
}

// ---------------------------------------------------------------- limits and calls

void TADOConnection::SetDefaultLimits(TDbLimits limits)
{
    QMutexLocker lock(&g_defaultsMutex);
    g_defaults = std::move(limits);
}

TDbLimits TADOConnection::DefaultLimits()
{
    QMutexLocker lock(&g_defaultsMutex);
    return g_defaults;
}

void TADOConnection::SetLimits(TDbLimits limits)
{
    m_limits = std::move(limits);
}

void TADOConnection::EndWithin(int ms)
{
    // A local file needs no bound: its close folds its log back in.
    if (m_kind == Dialect::Kind::Postgres)
        m_endBy = steadyMs() + qMax(1, ms);
}

qint64 TADOConnection::deadlineMs(TWait wait) const
{
    qint64 d = 0;
    if (m_kind == Dialect::Kind::Postgres && m_limits.graceMs > 0) {
        const bool write = wait == TWait::Write || m_inTrans || WriteWaits::Held(*this);
        const qint64 limit = write ? qMax(m_limits.lockWaitMs, m_limits.statementMs) : m_limits.statementMs;
        if (limit > 0)
            d = limit + m_limits.graceMs;
    }
    if (const qint64 endBy = m_endBy.load(); endBy > 0) {
        const qint64 left = qMax<qint64>(1, endBy - steadyMs());
        d = d > 0 ? qMin(d, left) : left;
    }
    return d;
}

template <typename F>
auto TADOConnection::call(TWait wait, F &&body) -> decltype(body())
{
    // A failure the database's own limits ended (a lock it waited for, its
    // statement time) leaves the call said as the busy database it is.
    try {
        using R = decltype(body());
        const bool here = !m_owner || m_owner->IsCurrent();
        if (here && m_depth > 0)
            return body();   // inside a call already: under its deadline
        // A local file, or a connection without limits: on the calling thread, as it is.
        if (!m_owner && (m_kind != Dialect::Kind::Postgres
                         || (!m_limits.ownThread && m_limits.graceMs <= 0 && m_endBy.load() == 0))) {
            struct TDepth {
                int &depth;
                explicit TDepth(int &d) : depth(d) { ++depth; }
                ~TDepth() { --depth; }
            } depth(m_depth);
            return body();
        }
        if constexpr (std::is_void_v<R>) {
            runArmed(wait, [&] { body(); });
        } else {
            // Read whole where it ran: an answer that goes to the waiting thread,
            // or one whose reading must stay under the deadline.
            const bool readAll = m_kind == Dialect::Kind::Postgres
                && ((m_limits.ownThread && !(m_owner && m_owner->IsCurrent()))
                    || (m_limits.graceMs > 0 && !m_limits.liveRows) || m_endBy.load() > 0);
            std::optional<R> result;
            runArmed(wait, [&] {
                result.emplace(body());
                if constexpr (std::is_same_v<R, TSqlRows>) {   // (rows: read here; anything else goes as it is)
                    if (readAll)
                        result->ReadAll();
                }
            });
            return std::move(*result);
        }
    } catch (TDbError &e) {
        noteBusy(e);
        throw;
    }
}

void TADOConnection::runArmed(TWait wait, const std::function<void()> &body)
{
    const bool ending = m_endBy.load() > 0;
    if (ending && wait != TWait::Close && steadyMs() >= m_endBy.load())
        throw TDbError::Unreachable(TUnreached::Database, QStringLiteral("程序正在退出，不再等待数据库服务器"));
    if (m_limits.ownThread && m_kind == Dialect::Kind::Postgres && !m_owner && wait != TWait::Close)
        m_owner = std::make_unique<TOwnerThread>(m_name);
    std::atomic<quint64> armed{0};
    // A stop asked before the deadline is armed is kept, and ends the wait as it is armed.
    std::atomic<bool> stopAsked{false};
    const std::function<void()> work = [&] {
        const qint64 deadline = deadlineMs(wait);
        std::optional<PgWatch::TArm> arm;
        if (m_kind == Dialect::Kind::Postgres && (deadline > 0 || m_owner)) {
            arm.emplace(deadline);
            armed = arm->Id();
            if (stopAsked.load())
                arm->CutNow();
            if (m_open.load())
                arm->Attach(m_socket);
        }
        m_arm = arm ? &*arm : nullptr;
        ++m_depth;
        struct TLeave {
            TADOConnection *c;
            ~TLeave()
            {
                --c->m_depth;
                c->m_arm = nullptr;
            }
        } leave{this};
        body();
    };
    if (!m_owner || m_owner->IsCurrent()) {
        work();
        return;
    }
    // The window thread waits for the answer; a program that is ending cuts the wait short.
    m_owner->Run(work, m_limits.waitHook, [&armed, &stopAsked] {
        stopAsked = true;
        if (const quint64 id = armed.load())
            PgWatch::Cut(id);
    });
}

void TADOConnection::runHook(const std::function<void()> &hook)
{
    if (!hook)
        return;
    // Time in the caller's hook is not the database's.
    if (m_arm)
        m_arm->Pause();
    struct TResume {
        PgWatch::TArm *arm;
        ~TResume()
        {
            if (arm)
                arm->Resume();
        }
    } resume{m_arm};
    if (m_owner && m_owner->IsCurrent())
        m_owner->OnCaller(hook);
    else
        hook();
}

bool TADOConnection::cut() const
{
    return m_arm && m_arm->Fired();
}

// ---------------------------------------------------------------- open and close

void TADOConnection::SetDatabaseFile(const QString &file)
{
    call(TWait::Close, [&] {
        closeHere();
        if (QSqlDatabase::contains(m_name) && Dialect::KindOf(file) != m_kind)
            QSqlDatabase::removeDatabase(m_name);
    });
    m_file = file;
    m_kind = Dialect::KindOf(file);
}

QSqlDatabase TADOConnection::db() const
{
    return QSqlDatabase::database(m_name, false);
}

QString TADOConnection::sessionOptions() const
{
    // Writers wait for each other as long as the lock wait; a statement runs
    // at most its limit: settings the connection starts with (libpq's
    // "options"), no round trip of their own. The driver adds its own (dates
    // as ISO texts), and the address may add the administrator's.
    // The database's side of the connection keeps its own bounds on a
    // workstation that vanished (PgWatch::DatabaseSideOptions).
    QString settings = QStringLiteral("-c lock_timeout=%1 -c client_min_messages=warning ").arg(m_limits.lockWaitMs)
        + PgWatch::DatabaseSideOptions(PgWatch::IdleInTransactionMs);
    if (m_limits.statementMs > 0)
        settings += QStringLiteral(" -c statement_timeout=%1").arg(m_limits.statementMs);
    for (const QString &s : m_limits.settings)
        settings += QStringLiteral(" -c ") + s;
    return settings;
}

void TADOConnection::openPostgres(QSqlDatabase &db)
{
    const Dialect::TPgAddress a = Dialect::ParsePg(m_file);
    db.setHostName(a.host);
    db.setPort(a.port);
    db.setDatabaseName(a.database);
    db.setUserName(a.user);
    db.setPassword(!m_password.isEmpty() ? m_password : a.password.isEmpty() ? Dialect::PgPassword() : a.password);
    // The administrator's keywords first; the program's own after them win,
    // except the server's settings ("options"), which the driver keeps together.
    QStringList options = a.parameters;
    options << PgWatch::ConnectOptionsText() << QStringLiteral("options=") + sessionOptions();
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        const QString t = errorText(db.lastError());
        QString msg;
        bool unreached = false;
        if (t.contains(QLatin1String("password"), Qt::CaseInsensitive)
            || t.contains(QLatin1String("authentication"), Qt::CaseInsensitive)) {
            msg = QStringLiteral("数据库服务器拒绝了用户 %1 的登录，请检查数据库用户名和密码").arg(a.user);
        } else if (t.contains(QLatin1String("parameter"), Qt::CaseInsensitive)
                   || t.contains(QLatin1String("invalid connection option"), Qt::CaseInsensitive)) {
            msg = QStringLiteral("数据库服务器不接受连接的设置，请检查 ServerConfig.ini 中 Database 节的 Options 设置");
        } else if (t.contains(QLatin1String("does not exist"), Qt::CaseInsensitive)) {
            msg = QStringLiteral("数据库服务器上没有数据库 %1").arg(a.database);
        } else {
            // Not running, starting or stopping, or not reachable over the network.
            msg = QStringLiteral("无法连接数据库服务器 %1:%2，请检查服务器是否已启动").arg(a.host).arg(a.port);
            unreached = true;
            ++m_unreachedCount;
        }
        TDbError e = TDbError::Explained(msg, t);
        if (unreached)
            e.SetUnreached(TUnreached::Database);
        throw e;
    }
    m_open = true;
    // The program's own driver bounds each of its waits for the server itself,
    // the rows of an answer read after the call included.
    if (m_limits.graceMs > 0 && m_limits.statementMs > 0)
        PgDriver::SetWaits(db, qMax(m_limits.lockWaitMs, m_limits.statementMs) + m_limits.graceMs,
                           qint64(m_limits.statementMs) + m_limits.graceMs);
    m_socket = PgWatch::SocketOf(db);
    if (m_arm)
        m_arm->Attach(m_socket);
}

void TADOConnection::Open()
{
    call(TWait::Read, [this] { openHere(); });
}

void TADOConnection::openHere(bool ask)
{
    if (m_open.load()) {
        checkLive(ask);
        if (m_open.load())
            return;
    }
    // What the session held is gone with it: no session is made anew under a hold.
    if (m_sessionHolds.load() > 0)
        lost(QStringLiteral("会话的锁随连接失去"), QString());
    // The call's deadline has passed already (its check above was cut): no
    // connection is tried anew under it, the call fails now.
    if (cut())
        lost(QStringLiteral("等待数据库服务器的回答超时"), QString());
    // This action found the server unreachable already: it is not waited for again.
    if (ActionUnreached()) {
        ++m_unreachedCount;
        throw TDbError::Unreachable(TUnreached::Database, QStringLiteral("数据库服务器在本次操作中没有回答"));
    }
    // The program is ending: no connection is made anew.
    if (m_endBy.load() > 0)
        throw TDbError::Unreachable(TUnreached::Database, QStringLiteral("程序正在退出，不再连接数据库服务器"));
    const QString driver = m_kind == Dialect::Kind::Postgres ? PgDriver::Name() : QStringLiteral("QSQLITE");
    if (driver == PgDriver::Name())
        PgDriver::Register();
    KeptStatements::Drop(this);   // statements of an earlier opening are gone with it
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                      : QSqlDatabase::addDatabase(driver, m_name);
    ended();
    if (m_kind == Dialect::Kind::Postgres) {
        if (!db.isValid())
            throw TDbError(QStringLiteral("本机没有 PostgreSQL 数据库驱动（%1）").arg(driver));
        openPostgres(db);
        opened();
        return;
    }
    // The file must exist: a missing database is an error, never a new empty file.
    if (!QFileInfo::exists(m_file))
        throw TDbError(QStringLiteral("数据库文件不存在：%1").arg(m_file));
    db.setDatabaseName(m_file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_limits.lockWaitMs));
    // Looked at before the open: a file put in its place meanwhile reads as another.
    const auto identity = FileIdentity(m_file);
    if (!db.open())
        throw TDbError(QStringLiteral("无法打开数据库：%1").arg(errorText(db.lastError())));
    m_open = true;
    m_fileDevice = identity.first;
    m_fileInode = identity.second;
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    // Reads go straight to the mapped file; the page cache holds the file, within its limits.
    const qint64 mapMB = DbSettings::SqliteMapMB();
    q.exec(QStringLiteral("PRAGMA mmap_size=%1").arg(mapMB * 1024 * 1024));
    const qint64 cacheMB = DbSettings::SqliteCacheMB();
    if (cacheMB > 0) {
        const qint64 fileKiB = QFileInfo(m_file).size() / 1024;
        q.exec(QStringLiteral("PRAGMA cache_size=-%1").arg(std::clamp<qint64>(fileKiB, 2048, cacheMB * 1024)));
    }
    // Quick proof that this is a database at all (a text file opens but fails here).
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        const QString msg = errorText(q.lastError());
        q.finish();
        closeDb();
        throw TDbError(QStringLiteral("无法打开数据库：%1").arg(msg));
    }
    opened();
}

TADOConnection::TActionScope::TActionScope(TADOConnection &conn) : m_conn(conn)
{
    if (m_conn.m_actionDepth.fetch_add(1) == 0)
        m_conn.m_actionUnreached = m_conn.m_unreachedCount;
}

TADOConnection::TActionScope::~TActionScope()
{
    m_conn.m_actionDepth.fetch_sub(1);
}

void TADOConnection::opened()
{
    if (!m_openHook)
        return;
    try {
        runHook(m_openHook);
    } catch (...) {
        closeHere();
        throw;
    }
}

void TADOConnection::checkLive(bool ask)
{
    // Between transactions only: inside one, a broken connection fails the
    // statement (the transaction is gone with it either way).
    if (m_kind != Dialect::Kind::Postgres || m_inTrans)
        return;
    auto drop = [this] {
        ended();
        KeptStatements::Drop(this);
        closeDb();
    };
    // Closed by the server meanwhile (it stopped or restarted): nothing of this
    // connection is left there, and the statement about to run has not run.
    // Found from what came in on the connection, without a round trip.
    if (PgWatch::ClosedByServer(db())) {
        drop();
        return;
    }
    // Nothing more is sent before a statement: a server that stopped answering
    // without closing fails the statement itself, at its deadline. Only a
    // Ping asks the server.
    if (!ask)
        return;
    QSqlQuery q(db());
    if (q.exec(QStringLiteral("SELECT 1")))
        return;
    const QSqlError e = q.lastError();
    q.finish();
    // (A wait cut at its deadline: no open anew under the same call.)
    if (cut() || Dialect::IsConnectionLost(e.nativeErrorCode(), errorText(e)))
        drop();
}

void TADOConnection::Ping()
{
    call(TWait::Read, [this] { openHere(true); });
}

void TADOConnection::Close()
{
    call(TWait::Close, [this] { closeHere(); });
}

void TADOConnection::closeDb()
{
    m_open = false;
    m_socket = -1;
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::database(m_name, false).close();
}

void TADOConnection::closeHere()
{
    KeptStatements::Drop(this);
    if (!QSqlDatabase::contains(m_name))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen()) {
        if (m_inTrans)
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        // SQLite leaves the write-ahead log of a file that was moved or
        // replaced as it is at the close, where the file now in its place
        // would take it for its own: the log goes back into this file first
        // and is emptied (waiting a little for a reader of another process).
        if (FileReplaced()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA busy_timeout=2000"));
            q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            q.finish();
        }
        closeDb();
    }
    m_open = false;
    ended();
}

QSqlDatabase TADOConnection::Database()
{
    if (m_owner || (m_limits.ownThread && m_kind == Dialect::Kind::Postgres))
        throw TDbError(QStringLiteral("数据库连接在它自己的线程上，不能直接使用"));
    openHere();
    return db();
}

bool TADOConnection::IsSqlite() const
{
    return m_kind == Dialect::Kind::Sqlite;
}

bool TADOConnection::FileReplaced() const
{
    if (m_kind != Dialect::Kind::Sqlite || !m_open.load())
        return false;
    return FileIdentity(m_file) != std::pair<quint64, quint64>(m_fileDevice, m_fileInode);
}

std::optional<PgWatch::TKeepalive> TADOConnection::Keepalive()
{
    return call(TWait::Read, [this]() -> std::optional<PgWatch::TKeepalive> {
        if (m_kind != Dialect::Kind::Postgres || !m_open.load())
            return std::nullopt;
        return PgWatch::KeepaliveOf(m_socket);
    });
}

quint64 TADOConnection::RoundTrips()
{
    return call(TWait::Read, [this]() -> quint64 {
        if (m_kind != Dialect::Kind::Postgres || !m_open.load())
            return 0;
        return PgDriver::RoundTrips(db());
    });
}

// ---------------------------------------------------------------- failures

void TADOConnection::Fail(const QSqlError &e)
{
    const QString text = cut() ? QStringLiteral("等待数据库服务器的回答超时：%1").arg(errorText(e)) : errorText(e);
    const QString code = e.nativeErrorCode();
    m_lastErrorCode = code;
    if (m_kind == Dialect::Kind::Postgres && (cut() || Dialect::IsConnectionLost(code, text)))
        lost(text, code);
    if (m_kind == Dialect::Kind::Postgres && m_inTrans) {
        bool undone = false;
        if (m_stmtSavepoint) {
            QSqlQuery undo(db());
            undone = undo.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kStmtSavepoint);
            if (!undone)
                m_stmtSavepoint = false;
        }
        // The server refuses everything up to a roll back now; a commit would end as one.
        if (!undone)
            ConnectionStates::SetSpoiled(this, true);
    }
    // A value the database's own checks refused: said in the program's words
    // (Said()), the database's text its cause.
    if (const QString said = SchemaChecks::Refusal(text, code); !said.isEmpty())
        throw TDbError::Explained(said, text);
    TDbError failed(text, code);
    noteBusy(failed);
    throw failed;
}

// ---------------------------------------------------------------- statements

void TADOConnection::before()
{
    runHook(m_hook);
    if (m_kind != Dialect::Kind::Postgres || !m_inTrans)
        return;
    QSqlQuery q(db());
    if (ConnectionStates::Of(this).savepointHolds <= 0) {
        // The savepoint of a statement run under a hold that has ended goes:
        // a later failure must not roll back to it.
        if (m_stmtSavepoint) {
            m_stmtSavepoint = false;
            if (!q.exec(QStringLiteral("RELEASE SAVEPOINT ") + kStmtSavepoint))
                Fail(q.lastError());
        }
        return;
    }
    const QString sql = m_stmtSavepoint
        ? QStringLiteral("RELEASE SAVEPOINT %1; SAVEPOINT %1").arg(kStmtSavepoint)
        : QStringLiteral("SAVEPOINT ") + kStmtSavepoint;
    if (!q.exec(sql)) {
        m_stmtSavepoint = false;
        Fail(q.lastError());
    }
    m_stmtSavepoint = true;
}

void TADOConnection::command(const QString &sql)
{
    openHere();
    m_readAhead.clear();
    sendLater();
    QSqlQuery q(db());
    if (m_kind == Dialect::Kind::Postgres && m_stmtSavepoint) {
        // The statement savepoint must not lie under the caller's own savepoints.
        m_stmtSavepoint = false;
        if (!q.exec(QStringLiteral("RELEASE SAVEPOINT ") + kStmtSavepoint))
            Fail(q.lastError());
    }
    if (!q.exec(sql))
        Fail(q.lastError());
    // A roll back (to a savepoint of the caller's) undoes the failure too.
    if (sql.trimmed().startsWith(QLatin1String("ROLLBACK"), Qt::CaseInsensitive))
        ConnectionStates::SetSpoiled(this, false);
}

TSqlRows TADOConnection::Query(const QString &sql, const QVariantMap &params)
{
    noteStatement(sql);
    if (std::optional<TSqlRows> ahead = readAheadOnCaller(sql, &params, nullptr))
        return std::move(*ahead);
    return call(TWait::Read, [&] { return queryHere(sql, params); });
}

TSqlRows TADOConnection::queryHere(const QString &sql, const QVariantMap &params)
{
    openHere();
    if (std::optional<TSqlRows> ahead = readAhead(sql, &params, nullptr))
        return std::move(*ahead);
    if (!params.isEmpty())
        if (std::optional<TSqlRows> rows = withLater(TBatchStatement{sql, params, {}}))
            return std::move(*rows);
    sendLater();
    auto q = std::make_shared<QSqlQuery>(db());
    q->setForwardOnly(true);
    const QString text = Dialect::Translate(m_kind, sql);
    // On PostgreSQL a statement without values runs as it is (schema changes,
    // settings cannot be prepared there), unless every statement must be prepared.
    if (m_kind == Dialect::Kind::Postgres && params.isEmpty() && !m_preparedOnly) {
        before();
        if (!q->exec(text))
            Fail(q->lastError());
        return TSqlRows::Live(this, std::move(q));
    }
    if (!q->prepare(text))
        Fail(q->lastError());
    KeptStatements::BindByName(*q, params);
    before();
    if (!q->exec()) {
        const QSqlError e = q->lastError();
        q->finish();
        Fail(e);
    }
    return TSqlRows::Live(this, std::move(q));
}

TSqlRows TADOConnection::RunKept(const QString &sql, const QVariantMap &params)
{
    noteStatement(sql);
    if (std::optional<TSqlRows> ahead = readAheadOnCaller(sql, &params, nullptr))
        return std::move(*ahead);
    return call(TWait::Read, [&] { return runKeptHere(sql, &params, nullptr); });
}

TSqlRows TADOConnection::RunKeptInOrder(const QString &sql, const QVariantList &values)
{
    noteStatement(sql);
    if (std::optional<TSqlRows> ahead = readAheadOnCaller(sql, nullptr, &values))
        return std::move(*ahead);
    return call(TWait::Read, [&] { return runKeptHere(sql, nullptr, &values); });
}

TSqlRows TADOConnection::runKeptHere(const QString &sql, const QVariantMap *byName, const QVariantList *inOrder)
{
    // A connection the server closed meanwhile is opened anew before a kept statement is used.
    openHere();
    if (std::optional<TSqlRows> ahead = readAhead(sql, byName, inOrder))
        return std::move(*ahead);
    if (std::optional<TSqlRows> rows =
            withLater(inOrder ? TBatchStatement{sql, {}, *inOrder} : TBatchStatement{sql, *byName, {}}))
        return std::move(*rows);
    sendLater();
    std::shared_ptr<QSqlQuery> q = KeptStatements::Find(this, sql, inOrder != nullptr);
    if (!q) {
        auto made = std::make_unique<QSqlQuery>(db());
        made->setForwardOnly(true);
        if (!made->prepare(KeptStatements::Text(*this, sql, inOrder != nullptr))) {
            const QSqlError e = made->lastError();
            made.reset();
            if (m_kind == Dialect::Kind::Postgres && (cut() || Dialect::IsConnectionLost(e.nativeErrorCode(), errorText(e))))
                Fail(e);
            TDbError failed(errorText(e), e.nativeErrorCode());
            noteBusy(failed);
            throw failed;
        }
        q = KeptStatements::Keep(this, sql, inOrder != nullptr, std::move(made));
    }
    if (inOrder)
        KeptStatements::BindInOrder(*this, *q, *inOrder);
    else
        KeptStatements::BindByName(*q, *byName);
    before();
    if (!q->exec()) {
        const QSqlError e = q->lastError();
        q->finish();   // a lost connection drops the statement in Fail
        Fail(e);
    }
    return TSqlRows::Live(this, std::move(q));
}

int TADOConnection::Execute(const QString &sql, const QVariantMap &params)
{
    noteStatement(sql);
    return call(TWait::Read, [&] {
        if (transactionControl(sql)) {
            if (m_preparedOnly && sql.trimmed().chopped(sql.trimmed().endsWith(';') ? 1 : 0).contains(';'))
                throw TDbError(QStringLiteral("一次只能执行一条语句"));
            // Steering the transaction is never refused (a roll back must always run).
            command(sql);
            return 0;
        }
        return queryHere(sql, params).numRowsAffected();
    });
}

QVariant TADOConnection::Scalar(const QString &sql, const QVariantMap &params)
{
    noteStatement(sql);
    if (std::optional<TSqlRows> ahead = readAheadOnCaller(sql, &params, nullptr))
        return ahead->next() ? ahead->value(0) : QVariant();
    return call(TWait::Read, [&] {
        TSqlRows q = queryHere(sql, params);
        return q.next() ? q.value(0) : QVariant();
    });
}

QSqlRecord TADOConnection::Record(const QString &table)
{
    return call(TWait::Read, [&] {
        openHere();
        return db().record(table);
    });
}

QSqlIndex TADOConnection::PrimaryIndex(const QString &table)
{
    return call(TWait::Read, [&] {
        openHere();
        return db().primaryIndex(table);
    });
}

QStringList TADOConnection::Tables(QSql::TableType type)
{
    return call(TWait::Read, [&] {
        openHere();
        return db().tables(type);
    });
}

// ---------------------------------------------------------------- transactions

void TADOConnection::BeginTrans()
{
    call(TWait::Write, [this] { beginHere(); });
}

QList<TBatchAnswer> TADOConnection::BeginTrans(const QList<TBatchStatement> &first)
{
    noteStatements(first, true);
    return call(TWait::Write, [&] { return beginWith(first, false); });
}

void TADOConnection::beginHere()
{
    beginWith({}, false);
}

bool TADOConnection::pipelines()
{
    return m_kind == Dialect::Kind::Postgres && PgDriver::CanPipeline(db()) && ConnectionStates::Of(this).savepointHolds <= 0;
}

QList<TBatchAnswer> TADOConnection::beginWith(const QList<TBatchStatement> &first, bool commit)
{
    openHere();
    QSqlDatabase db = this->db();
    if (m_inTrans)
        throw TDbError(QStringLiteral("事务已经开始"));
    const bool pg = m_kind == Dialect::Kind::Postgres;
    const bool pipe = pipelines();
    // One pipeline: the start, the lock, the statements, and the commit when
    // nothing is to approve the lock taken before it. Each statement passes
    // the statement hook before the lock is asked for.
    const bool commitSent = pipe && commit && !m_lockHooks.taken;
    if (pipe)
        for (qsizetype i = 0; i < first.size() + (commitSent ? 1 : 0); ++i)
            runHook(m_hook);
    if (m_lockHooks.before) {
        runHook(m_lockHooks.before);   // may wait its turn, or refuse
        m_lockAnnounced = true;
    }
    countTrips(true);
    QStringList statements = Dialect::BeginWrite(m_kind);
    // A write waits for the lock as long as the lock wait, and each of its
    // statements may take that long too (the session's statement limit may
    // be shorter): a statement of its own right after the start in a
    // pipeline (one statement a text), in the start's text otherwise.
    if (pg && m_limits.statementMs > 0 && m_limits.lockWaitMs > m_limits.statementMs && !statements.isEmpty()) {
        const QString limit = QStringLiteral("SET LOCAL statement_timeout = %1").arg(m_limits.lockWaitMs);
        if (pipe)
            statements.insert(1, limit);
        else
            statements.first() += QStringLiteral("; ") + limit;
    }
    auto startFailed = [&](const QSqlError &e) {
        const bool broke = pg && (cut() || Dialect::IsConnectionLost(e.nativeErrorCode(), errorText(e)));
        if (pg && !broke)
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        ended();
        if (broke)
            Fail(e);
        // 55P03: PostgreSQL waited for the lock past lock_timeout; SQLite's
        // "database is locked": its wait for the lock ran out.
        if (e.nativeErrorCode() == QLatin1String("55P03") || (!pg && Dialect::IsBusyError(e.nativeErrorCode(), errorText(e)))) {
            TDbError busy(QStringLiteral("无法开始事务：其他用户正在保存，等待超时"), e.nativeErrorCode());
            markBusy(busy);
            throw busy;
        }
        throw TDbError(QStringLiteral("无法开始事务：%1").arg(errorText(e)), e.nativeErrorCode());
    };
    auto began = [&] {
        ++m_transSerial;
        m_inTrans = true;
        m_pipelining = pipe;
        m_stmtSavepoint = false;
        ConnectionStates::SetSpoiled(this, false);
    };
    auto lockTaken = [&] {
        if (!m_lockHooks.taken)
            return;
        try {
            runHook(m_lockHooks.taken);
        } catch (...) {
            rollbackHere();   // refused: the lock goes back before anything is kept
            throw;
        }
    };
    if (!pipe) {
        QSqlQuery q(db);
        for (const QString &st : std::as_const(statements))
            if (!q.exec(st))
                startFailed(q.lastError());
        q.finish();
        began();
        lockTaken();
        QList<TBatchAnswer> answers;
        if (!first.isEmpty()) {
            try {
                answers = runInTurn(first);
            } catch (...) {
                rollbackHere();
                throw;
            }
        }
        if (commit)
            commitHere();
        return answers;
    }
    QStringList sql = statements;
    QList<QVariantMap> params;
    QList<QVariantList> inOrder;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        params << QVariantMap();
        inOrder << QVariantList();
    }
    for (const TBatchStatement &st : first) {
        sql << Dialect::Translate(m_kind, st.sql);
        params << st.params;
        inOrder << st.values;
    }
    if (commitSent) {
        sql << QStringLiteral("COMMIT");
        params << QVariantMap();
        inOrder << QVariantList();
    }
    QList<PgDriver::TPipelineAnswer> got;
    QSqlError e;
    int failedAt = -1;
    if (!PgDriver::RunPipeline(db, sql, params, inOrder, &got, &e, &failedAt)) {
        const bool broke = cut() || Dialect::IsConnectionLost(e.nativeErrorCode(), errorText(e));
        if (failedAt < 0 && !broke) {
            ended();   // nothing was sent (a value that cannot be)
            Fail(e);
        }
        // The commit may have gone before the connection broke: not known,
        // unless a statement before it failed or was not sent (then it never ran).
        if (broke && commitSent && (failedAt < 0 || failedAt == sql.size() - 1))
            lostCommit(e);
        if (broke || failedAt < statements.size())
            startFailed(e);
        // A statement of the transaction (or its commit) failed: all of it is undone.
        began();
        rollbackHere();
        if (commitSent && failedAt == sql.size() - 1)
            throw TDbError(QStringLiteral("无法提交事务：%1").arg(errorText(e)), e.nativeErrorCode());
        Fail(e);
    }
    began();
    const QList<TBatchAnswer> answers = got.mid(statements.size(), first.size());
    if (commitSent) {
        ++m_commits;
        countTrips(false);
        ended();
        committedHooks();
        return answers;
    }
    lockTaken();
    if (commit)
        commitHere();
    return answers;
}

QList<TBatchAnswer> TADOConnection::RunBatch(const QList<TBatchStatement> &batch)
{
    noteStatements(batch, !m_inTrans);
    return call(TWait::Write, [&] { return runBatchHere(batch); });
}

void TADOConnection::ExecuteLater(const QString &sql, const QVariantMap &params)
{
    noteStatement(sql);
    if (leaveForLaterOnCaller(TBatchStatement{sql, params, {}}))
        return;
    call(TWait::Read, [&] {
        if (!m_inTrans || !pipelines()) {
            runKeptHere(sql, &params, nullptr);   // kept prepared, as the writes it stands for
            return;
        }
        runHook(m_hook);
        m_readAhead.clear();
        m_later << TBatchStatement{sql, params, {}};
    });
}

void TADOConnection::ExecuteAside(const QString &sql, const QVariantMap &params)
{
    noteStatement(sql);
    if (leaveForLaterOnCaller(TBatchStatement{sql, params, {}}, true))
        return;
    call(TWait::Read, [&] {
        if (!m_inTrans || !pipelines()) {
            runKeptHere(sql, &params, nullptr);
            return;
        }
        runHook(m_hook);
        m_later << TBatchStatement{sql, params, {}};
    });
}

void TADOConnection::ExecuteLaterInOrder(const QString &sql, const QVariantList &values)
{
    noteStatement(sql);
    if (leaveForLaterOnCaller(TBatchStatement{sql, {}, values}))
        return;
    call(TWait::Read, [&] {
        if (!m_inTrans || !pipelines()) {
            runKeptHere(sql, nullptr, &values);
            return;
        }
        runHook(m_hook);
        m_readAhead.clear();
        m_later << TBatchStatement{sql, {}, values};
    });
}

void TADOConnection::BeginTransReadingAhead(const QList<TBatchStatement> &reads)
{
    noteStatements(reads, true);
    // On SQLite, where a statement is a call and not a round trip, each read
    // runs where the transaction makes it (kept prepared there): read ahead it
    // would only be run, copied and looked up besides.
    if (m_kind == Dialect::Kind::Sqlite) {
        call(TWait::Write, [&] { beginWith({}, false); });
        return;
    }
    call(TWait::Write, [&] { keepReadsAhead(reads, beginWith(reads, false)); });
}

void TADOConnection::ended()
{
    if (m_inTrans)
        countTrips(false);   // (a rolled-back one's too)
    m_later.clear();
    m_readAhead.clear();
    m_inTrans = false;
    m_stmtSavepoint = false;
    if (m_lockAnnounced) {
        m_lockAnnounced = false;
        if (m_lockHooks.released)
            runHook(m_lockHooks.released);
    }
}

void TADOConnection::CommitTrans()
{
    call(TWait::Write, [this] { commitHere(); });
}

void TADOConnection::commitHere()
{
    if (!m_inTrans)
        throw TDbError(QStringLiteral("没有可提交的事务"));
    if (m_hook) {
        // The statement hook may refuse the commit as it refuses a statement
        // (past the work's time): then nothing of it is kept.
        try {
            runHook(m_hook);
        } catch (...) {
            rollbackHere();
            throw;
        }
    }
    if ((!m_later.isEmpty() || !m_readsAfterCommit.isEmpty()) && !ConnectionStates::Of(this).spoiled) {
        if (pipelines()) {
            commitWithLater();
            return;
        }
        const QList<TBatchStatement> later = std::exchange(m_later, {});
        try {
            runInTurn(later);
        } catch (...) {
            rollbackHere();
            throw;
        }
    }
    QSqlQuery q(db());
    if (ConnectionStates::Of(this).spoiled) {
        // PostgreSQL would answer the commit with a roll back: say so.
        q.exec(QStringLiteral("ROLLBACK"));
        ended();
        ConnectionStates::SetSpoiled(this, false);
        throw TDbError(QStringLiteral("无法提交事务：事务中有语句失败，已全部撤消"));
    }
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const QSqlError e = q.lastError();
        if (m_kind == Dialect::Kind::Postgres && (cut() || Dialect::IsConnectionLost(e.nativeErrorCode(), errorText(e)))) {
            // The commit went out and the connection broke (or its answer did
            // not come in time): whether the server committed is not known here.
            q.finish();
            lostCommit(e);
        }
        if (m_kind == Dialect::Kind::Postgres) {
            // A refused commit ends the transaction there; nothing was written.
            QSqlQuery(db()).exec(QStringLiteral("ROLLBACK"));
            ended();
        }
        throw TDbError(QStringLiteral("无法提交事务：%1").arg(errorText(e)), e.nativeErrorCode());
    }
    ++m_commits;   // (before the lock's release: a request that sees the release sees the commit)
    countTrips(false);
    ended();
    committedHooks();
}

void TADOConnection::RollbackTrans()
{
    call(TWait::Write, [this] { rollbackHere(); });
}

void TADOConnection::rollbackHere()
{
    if (m_inTrans && m_open.load())
        rollback(db(), m_kind == Dialect::Kind::Sqlite);
    ended();
}

QStringList TADOConnection::readTogether(const QList<TBatchStatement> &reads)
{
    return call(TWait::Read, [&] { return readTogetherHere(reads); });
}

TADOConnection::TReadsAfterCommit::TReadsAfterCommit(TADOConnection &conn, const QList<TBatchStatement> &reads)
    : m_conn(conn)
{
    if (m_conn.m_kind != Dialect::Kind::Postgres)
        return;
    auto keep = [&] {
        m_conn.m_readsAfterCommit = reads;
        m_conn.m_keptAfterCommit.clear();
        return true;
    };
    if (!m_conn.onCallerThread(keep))
        m_conn.call(TWait::Read, keep);
}

TADOConnection::TReadsAfterCommit::~TReadsAfterCommit()
{
    if (m_conn.m_kind != Dialect::Kind::Postgres)
        return;
    auto drop = [&] {
        m_conn.m_readsAfterCommit.clear();
        m_conn.dropReadsAhead(std::exchange(m_conn.m_keptAfterCommit, {}));
        return true;
    };
    try {
        if (!m_conn.onCallerThread(drop))
            m_conn.call(TWait::Read, drop);
    } catch (...) {
    }
}

void TADOConnection::dropReadsAheadOf(const QStringList &keys)
{
    if (!onCallerThread([&] { return dropReadsAhead(keys); }))
        call(TWait::Read, [&] { return dropReadsAhead(keys); });
}
