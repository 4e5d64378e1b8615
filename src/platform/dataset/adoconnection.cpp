#include "platform/dataset/adoconnection.h"

#include "platform/dataset/dberror.h"
#include "platform/dataset/dbsettings.h"
#include "platform/dataset/statementsavepoints.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/preparedstatement.h"

#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <map>
#include <memory>
#include <unordered_map>
#include <QSqlError>
#include <QSqlDriver>
#include <QSqlQuery>
#include <vector>
#include <QSqlRecord>

#include <sys/stat.h>

namespace {
// How long a write waits for another connection's lock: far longer than the
// application server lets a client hold it (WriteHoldSeconds, 10 by default),
// so that a clerk's save waits for another user's save instead of failing
// because of it.
constexpr int kLockWaitMs = 70000;
// An open PostgreSQL connection unused this long is asked whether the server
// still holds it before the next statement runs on it.
constexpr int kIdleCheckMs = 1000;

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

// What the connections keep beside their members: the holds of statement
// savepoints, and whether a failure spoiled the running PostgreSQL transaction.
struct TConnectionState {
    int savepointHolds = 0;
    bool spoiled = false;
};

struct TStates {
    QMutex mutex;
    std::unordered_map<const TADOConnection *, TConnectionState> byConnection;
};

TStates &states()
{
    static TStates s;
    return s;
}

TConnectionState stateOf(const TADOConnection *conn)
{
    TStates &s = states();
    QMutexLocker lock(&s.mutex);
    const auto it = s.byConnection.find(conn);
    return it == s.byConnection.end() ? TConnectionState{} : it->second;
}

template <typename F>
void changeState(const TADOConnection *conn, F change)
{
    TStates &s = states();
    QMutexLocker lock(&s.mutex);
    TConnectionState &st = s.byConnection[conn];
    change(st);
    if (st.savepointHolds == 0 && !st.spoiled)
        s.byConnection.erase(conn);
}

void setSpoiled(const TADOConnection *conn, bool spoiled)
{
    changeState(conn, [spoiled](TConnectionState &st) { st.spoiled = spoiled; });
}
// The statements kept prepared, per connection (each used from its own thread).
using TPreparedMap = std::map<QString, std::unique_ptr<QSqlQuery>>;
struct TPreparedCache {
    QMutex mutex;
    std::unordered_map<const TADOConnection *, TPreparedMap> byConnection;   // nodes stay put
};

TPreparedCache &preparedCache()
{
    static TPreparedCache cache;
    return cache;
}

TPreparedMap &preparedOf(const TADOConnection *conn)
{
    TPreparedCache &c = preparedCache();
    QMutexLocker lock(&c.mutex);
    return c.byConnection[conn];
}

void dropPrepared(const TADOConnection *conn)
{
    TPreparedCache &c = preparedCache();
    TPreparedMap gone;
    {
        QMutexLocker lock(&c.mutex);
        const auto it = c.byConnection.find(conn);
        if (it == c.byConnection.end())
            return;
        gone = std::move(it->second);
        c.byConnection.erase(it);
    }
}
} // namespace

std::pair<quint64, quint64> FileIdentity(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {0, 0};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

TADOConnection::TADOConnection(QString connectionName, QString databaseFile)
    : m_name(std::move(connectionName)), m_file(std::move(databaseFile)), m_kind(Dialect::KindOf(m_file))
{
}

TADOConnection::~TADOConnection()
{
    Close();
    {
        TStates &st = states();
        QMutexLocker lock(&st.mutex);
        st.byConnection.erase(this);
    }
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

void TADOConnection::SetDatabaseFile(const QString &file)
{
    Close();
    if (QSqlDatabase::contains(m_name) && Dialect::KindOf(file) != m_kind)
        QSqlDatabase::removeDatabase(m_name);
    m_file = file;
    m_kind = Dialect::KindOf(file);
}

void TADOConnection::openPostgres(QSqlDatabase &db)
{
    const Dialect::TPgAddress a = Dialect::ParsePg(m_file);
    db.setHostName(a.host);
    db.setPort(a.port);
    db.setDatabaseName(a.database);
    db.setUserName(a.user);
    db.setPassword(a.password.isEmpty() ? Dialect::PgPassword() : a.password);
    db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    if (!db.open()) {
        const QString t = errorText(db.lastError());
        QString msg;
        bool unreached = false;
        if (t.contains(QLatin1String("password"), Qt::CaseInsensitive)
            || t.contains(QLatin1String("authentication"), Qt::CaseInsensitive)) {
            msg = QStringLiteral("数据库服务器拒绝了用户 %1 的登录，请检查数据库用户名和密码").arg(a.user);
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
    // Writers wait for each other as long as SQLite's busy timeout; dates as ISO texts.
    QSqlQuery q(db);
    const QByteArray lockTimeout = QByteArrayLiteral("SET lock_timeout = '") + QByteArray::number(kLockWaitMs) + "ms'";
    for (const char *s : {lockTimeout.constData(), "SET client_min_messages = warning", "SET DateStyle = 'ISO, YMD'"})
        if (!q.exec(QLatin1String(s))) {
            const QSqlError e = q.lastError();
            const QString msg = errorText(e);
            q.finish();
            db.close();
            TDbError failed(QStringLiteral("无法打开数据库：%1").arg(msg), e.nativeErrorCode());
            if (Dialect::IsConnectionLost(e.nativeErrorCode(), msg)) {
                failed.SetUnreached(TUnreached::Database);
                ++m_unreachedCount;
            }
            throw failed;
        }
}

void TADOConnection::Open()
{
    if (Connected()) {
        checkLive();
        if (Connected())
            return;
    }
    const QString driver = m_kind == Dialect::Kind::Postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    dropPrepared(this);   // statements of an earlier opening are gone with it
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                      : QSqlDatabase::addDatabase(driver, m_name);
    ended();
    if (m_kind == Dialect::Kind::Postgres) {
        if (!db.isValid())
            throw TDbError(QStringLiteral("本机没有 PostgreSQL 数据库驱动（Qt 的 QPSQL）"));
        openPostgres(db);
        used();
        opened();
        return;
    }
    // The file must exist: a missing database is an error, never a new empty file.
    if (!QFileInfo::exists(m_file))
        throw TDbError(QStringLiteral("数据库文件不存在：%1").arg(m_file));
    db.setDatabaseName(m_file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kLockWaitMs));
    // Looked at before the open: a file put in its place meanwhile reads as another.
    const auto identity = FileIdentity(m_file);
    if (!db.open())
        throw TDbError(QStringLiteral("无法打开数据库：%1").arg(errorText(db.lastError())));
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
        db.close();
        throw TDbError(QStringLiteral("无法打开数据库：%1").arg(msg));
    }
    used();
    opened();
}

void TADOConnection::opened()
{
    if (!m_openHook)
        return;
    try {
        m_openHook();
    } catch (...) {
        Close();
        throw;
    }
}

void TADOConnection::checkLive()
{
    if (m_kind != Dialect::Kind::Postgres || m_inTrans || (m_used.isValid() && m_used.elapsed() < kIdleCheckMs))
        return;
    used();
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT 1")))
        return;
    const QSqlError e = q.lastError();
    q.finish();
    // Closed by the server meanwhile (it stopped or restarted): nothing of this
    // connection is left there, and the statement about to run has not run.
    if (Dialect::IsConnectionLost(e.nativeErrorCode(), errorText(e))) {
        ended();
        dropPrepared(this);
        db.close();
    }
}

void TADOConnection::Ping()
{
    if (Connected() && m_kind == Dialect::Kind::Postgres)
        m_used.invalidate();   // asked now, whenever it was used last
    Open();
}

void TADOConnection::Close()
{
    dropPrepared(this);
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
        db.close();
    }
    ended();
}

bool TADOConnection::Connected() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase TADOConnection::Database()
{
    Open();
    return QSqlDatabase::database(m_name, false);
}

bool TADOConnection::IsSqlite() const
{
    return m_kind == Dialect::Kind::Sqlite;
}

bool TADOConnection::FileReplaced() const
{
    if (m_kind != Dialect::Kind::Sqlite || !Connected())
        return false;
    return FileIdentity(m_file) != std::pair<quint64, quint64>(m_fileDevice, m_fileInode);
}

void TADOConnection::Fail(const QSqlError &e)
{
    const QString text = errorText(e);
    const QString code = e.nativeErrorCode();
    m_lastErrorCode = code;
    if (m_kind == Dialect::Kind::Postgres && Dialect::IsConnectionLost(code, text)) {
        // The server is gone: whatever the transaction held is undone there;
        // the next use connects anew.
        ended();
        dropPrepared(this);
        if (QSqlDatabase::contains(m_name))
            QSqlDatabase::database(m_name, false).close();
        ++m_unreachedCount;
        throw TDbError::Unreachable(TUnreached::Database,
                                    QStringLiteral("与数据库服务器的连接已断开（%1）").arg(text), code);
    }
    if (m_kind == Dialect::Kind::Postgres && m_inTrans) {
        bool undone = false;
        if (m_stmtSavepoint) {
            QSqlQuery undo(QSqlDatabase::database(m_name, false));
            undone = undo.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kStmtSavepoint);
            if (!undone)
                m_stmtSavepoint = false;
        }
        // The server refuses everything up to a roll back now; a commit would end as one.
        if (!undone)
            setSpoiled(this, true);
    }
    throw TDbError(text, code);
}

void TADOConnection::before()
{
    used();
    if (m_hook)
        m_hook();
    if (m_kind != Dialect::Kind::Postgres || !m_inTrans)
        return;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    if (stateOf(this).savepointHolds <= 0) {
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
    QSqlDatabase db = Database();
    QSqlQuery q(db);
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
        setSpoiled(this, false);
}

void TADOConnection::BeginTrans()
{
    QSqlDatabase db = Database();
    if (m_inTrans)
        throw TDbError(QStringLiteral("事务已经开始"));
    if (m_lockHooks.before) {
        m_lockHooks.before();   // may wait its turn, or refuse
        m_lockAnnounced = true;
    }
    QSqlQuery q(db);
    for (const QString &s : Dialect::BeginWrite(m_kind)) {
        if (!q.exec(s)) {
            const QSqlError e = q.lastError();
            if (m_kind == Dialect::Kind::Postgres)
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            ended();
            if (m_kind == Dialect::Kind::Postgres && Dialect::IsConnectionLost(e.nativeErrorCode(), errorText(e)))
                Fail(e);
            // 55P03: PostgreSQL waited for the lock past lock_timeout.
            if (e.nativeErrorCode() == QLatin1String("55P03"))
                throw TDbError(QStringLiteral("无法开始事务：其他用户正在保存，等待超时"), e.nativeErrorCode());
            throw TDbError(QStringLiteral("无法开始事务：%1").arg(errorText(e)), e.nativeErrorCode());
        }
    }
    q.finish();
    m_inTrans = true;
    m_stmtSavepoint = false;
    setSpoiled(this, false);
    if (m_lockHooks.taken) {
        try {
            m_lockHooks.taken();
        } catch (...) {
            RollbackTrans();   // refused: the lock goes back before anything was written
            throw;
        }
    }
}

void TADOConnection::ended()
{
    m_inTrans = false;
    m_stmtSavepoint = false;
    if (m_lockAnnounced) {
        m_lockAnnounced = false;
        if (m_lockHooks.released)
            m_lockHooks.released();
    }
}

void TADOConnection::CommitTrans()
{
    if (!m_inTrans)
        throw TDbError(QStringLiteral("没有可提交的事务"));
    if (m_hook) {
        // The statement hook may refuse the commit as it refuses a statement
        // (past the work's time): then nothing of it is kept.
        try {
            m_hook();
        } catch (...) {
            RollbackTrans();
            throw;
        }
    }
    QSqlQuery q(Database());
    if (stateOf(this).spoiled) {
        // PostgreSQL would answer the commit with a roll back: say so.
        q.exec(QStringLiteral("ROLLBACK"));
        ended();
        setSpoiled(this, false);
        throw TDbError(QStringLiteral("无法提交事务：事务中有语句失败，已全部撤消"));
    }
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const QSqlError e = q.lastError();
        if (m_kind == Dialect::Kind::Postgres && Dialect::IsConnectionLost(e.nativeErrorCode(), errorText(e))) {
            // The commit went out and the connection broke: whether the server
            // committed before it went is not known here.
            ended();
            dropPrepared(this);
            q.finish();
            QSqlDatabase::database(m_name, false).close();
            ++m_unreachedCount;
            ++m_unknownCommits;
            throw TDbError::Unreachable(TUnreached::Database,
                                        QStringLiteral("提交事务时与数据库服务器的连接已断开（%1）").arg(errorText(e)),
                                        e.nativeErrorCode())
                .SetResultUnknown();
        }
        if (m_kind == Dialect::Kind::Postgres) {
            // A refused commit ends the transaction there; nothing was written.
            QSqlQuery(Database()).exec(QStringLiteral("ROLLBACK"));
            ended();
        }
        throw TDbError(QStringLiteral("无法提交事务：%1").arg(errorText(e)), e.nativeErrorCode());
    }
    ended();
    if (m_committedHook)
        m_committedHook();
}

void TADOConnection::RollbackTrans()
{
    if (m_inTrans && Connected()) {
        QSqlQuery q(Database());
        q.exec(QStringLiteral("ROLLBACK"));
    }
    ended();
}

QSqlQuery TADOConnection::Prepare(const QString &sql)
{
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    if (!q.prepare(Dialect::Translate(m_kind, sql)))
        Fail(q.lastError());
    return q;
}

void TADOConnection::Exec(QSqlQuery &prepared)
{
    before();
    if (!prepared.exec()) {
        const QSqlError e = prepared.lastError();
        prepared.finish();
        Fail(e);
    }
}

QSqlQuery TADOConnection::Query(const QString &sql, const QVariantMap &params)
{
    QSqlDatabase db = Database();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString text = Dialect::Translate(m_kind, sql);
    // On PostgreSQL a statement without values runs as it is (schema changes,
    // settings cannot be prepared there), unless every statement must be prepared.
    if (m_kind == Dialect::Kind::Postgres && params.isEmpty() && !m_preparedOnly) {
        before();
        if (!q.exec(text))
            Fail(q.lastError());
        return q;
    }
    if (!q.prepare(text))
        Fail(q.lastError());
    BindByName(q, params);
    Exec(q);
    return q;
}

int TADOConnection::Execute(const QString &sql, const QVariantMap &params)
{
    if (transactionControl(sql)) {
        if (m_preparedOnly && sql.trimmed().chopped(sql.trimmed().endsWith(';') ? 1 : 0).contains(';'))
            throw TDbError(QStringLiteral("一次只能执行一条语句"));
        // Steering the transaction is never refused (a roll back must always run).
        command(sql);
        return 0;
    }
    QSqlQuery q = Query(sql, params);
    return q.numRowsAffected();
}

QVariant TADOConnection::Scalar(const QString &sql, const QVariantMap &params)
{
    QSqlQuery q = Query(sql, params);
    if (q.next())
        return q.value(0);
    return {};
}

QVariant Bindable(const QSqlQuery &q, const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return value;
    const QString &text = *static_cast<const QString *>(value.constData());
    if (text.isEmpty() || (text.front() != QChar(0xFEFF) && text.front() != QChar(0xFFFE)))
        return value;
    if (!q.driver() || q.driver()->dbmsType() != QSqlDriver::SQLite)
        return value;
    return QString(QChar(0xFEFF)) + text;
}

void BindByName(QSqlQuery &q, const QVariantMap &params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString name = it.key().startsWith(':') ? it.key() : ':' + it.key();
        q.bindValue(name, Bindable(q, it.value()));
    }
}

QSqlQuery &PreparedStatement(TADOConnection &conn, const QString &sql)
{
    if (conn.Connected())
        conn.Open();   // a connection the server closed meanwhile is opened anew before a kept statement is used
    // A statement kept is one of the open connection (closing or reopening drops them).
    TPreparedMap &prepared = preparedOf(&conn);
    auto it = prepared.find(sql);
    if (it != prepared.end())
        return *it->second;
    QSqlDatabase db = conn.Database();   // opens the connection if it is not (dropping what was kept)
    TPreparedMap &kept = preparedOf(&conn);
    // Statements built from varying field lists stay few; a runaway set is dropped whole.
    if (kept.size() >= 512)
        kept.clear();
    auto q = std::make_unique<QSqlQuery>(db);
    q->setForwardOnly(true);
    if (!q->prepare(Dialect::Translate(conn.Kind(), sql))) {
        const QSqlError e = q->lastError();
        q.reset();
        if (!conn.IsSqlite() && Dialect::IsConnectionLost(e.nativeErrorCode(), errorText(e)))
            conn.Fail(e);
        throw TDbError(errorText(e));
    }
    return *kept.emplace(sql, std::move(q)).first->second;
}

namespace {
// The i-th name of a statement of PreparedInOrder (0-based: ":v1" first).
const QString &placeName(qsizetype i)
{
    static const std::vector<QString> names = [] {
        std::vector<QString> n;
        n.reserve(1024);
        for (int k = 1; k <= 1024; ++k)
            n.push_back(QStringLiteral(":v%1").arg(k));
        return n;
    }();
    return names[size_t(i)];
}

// '?' outside quotes becomes :v1, :v2, ...; empty when there are more places than names.
QString namedPlaces(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + sql.size() / 4);
    qsizetype n = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            if (n == 1024)
                return {};
            out += placeName(n++);
            continue;
        }
        out += c;
    }
    return out;
}
} // namespace

QSqlQuery &PreparedInOrder(TADOConnection &conn, const QString &sql)
{
    if (!conn.IsSqlite())
        return PreparedStatement(conn, sql);
    const QString named = namedPlaces(sql);
    return PreparedStatement(conn, named.isEmpty() ? sql : named);
}

void BindInOrder(TADOConnection &conn, QSqlQuery &q, const QVariantList &values)
{
    // A statement of more places than names was kept as it was: bound by place.
    const bool byName = conn.IsSqlite() && values.size() <= 1024;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (byName)
            q.bindValue(placeName(i), Bindable(q, values[i]));
        else
            q.bindValue(int(i), Bindable(q, values[i]));
    }
}

namespace StatementSavepoints {

void Hold(TADOConnection &conn)
{
    changeState(&conn, [](TConnectionState &st) { ++st.savepointHolds; });
}

void Release(TADOConnection &conn)
{
    // The last statement's savepoint is released before the next statement runs.
    changeState(&conn, [](TConnectionState &st) {
        if (st.savepointHolds > 0)
            --st.savepointHolds;
    });
}

bool Held(const TADOConnection &conn)
{
    return stateOf(&conn).savepointHolds > 0;
}

} // namespace StatementSavepoints
