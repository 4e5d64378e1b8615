#include "platform/dataset/adoconnection.h"

#include "platform/dataset/dberror.h"
#include "platform/dataset/preparedstatement.h"

#include <QFileInfo>
#include <QMutex>
#include <map>
#include <memory>
#include <unordered_map>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
QString errorText(const QSqlError &e)
{
    QString t = e.databaseText();
    if (t.isEmpty())
        t = e.text();
    return t;
}

void bindAll(QSqlQuery &q, const QVariantMap &params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString name = it.key().startsWith(':') ? it.key() : ':' + it.key();
        q.bindValue(name, it.value());
    }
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

TADOConnection::TADOConnection(QString connectionName, QString databaseFile)
    : m_name(std::move(connectionName)), m_file(std::move(databaseFile))
{
}

TADOConnection::~TADOConnection()
{
    Close();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

void TADOConnection::SetDatabaseFile(const QString &file)
{
    Close();
    m_file = file;
}

void TADOConnection::Open()
{
    if (Connected())
        return;
    dropPrepared(this);   // statements of an earlier opening are gone with it
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                      : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    // The file must exist: a missing database is an error, never a new empty file.
    if (!QFileInfo::exists(m_file))
        throw TDbError(QStringLiteral("数据库文件不存在：%1").arg(m_file));
    db.setDatabaseName(m_file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
    if (!db.open())
        throw TDbError(QStringLiteral("无法打开数据库：%1").arg(errorText(db.lastError())));
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    // Quick proof that this is a database at all (a text file opens but fails here).
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        const QString msg = errorText(q.lastError());
        q.finish();
        db.close();
        throw TDbError(QStringLiteral("无法打开数据库：%1").arg(msg));
    }
    m_inTrans = false;
}

void TADOConnection::Close()
{
    dropPrepared(this);
    if (!QSqlDatabase::contains(m_name))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen()) {
        if (m_inTrans) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            m_inTrans = false;
        }
        db.close();
    }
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
    return !QSqlDatabase::contains(m_name)
        || QSqlDatabase::database(m_name, false).driverName() == QLatin1String("QSQLITE");
}

void TADOConnection::BeginTrans()
{
    QSqlDatabase db = Database();
    if (m_inTrans)
        throw TDbError(QStringLiteral("事务已经开始"));
    QSqlQuery q(db);
    if (!q.exec(IsSqlite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")))
        throw TDbError(QStringLiteral("无法开始事务：%1").arg(errorText(q.lastError())));
    m_inTrans = true;
}

void TADOConnection::CommitTrans()
{
    if (!m_inTrans)
        throw TDbError(QStringLiteral("没有可提交的事务"));
    QSqlQuery q(Database());
    if (!q.exec(QStringLiteral("COMMIT")))
        throw TDbError(QStringLiteral("无法提交事务：%1").arg(errorText(q.lastError())));
    m_inTrans = false;
}

void TADOConnection::RollbackTrans()
{
    if (!m_inTrans || !Connected()) {
        m_inTrans = false;
        return;
    }
    QSqlQuery q(Database());
    q.exec(QStringLiteral("ROLLBACK"));
    m_inTrans = false;
}

int TADOConnection::Execute(const QString &sql, const QVariantMap &params)
{
    QSqlQuery q(Database());
    if (!q.prepare(sql))
        throw TDbError(errorText(q.lastError()));
    bindAll(q, params);
    if (!q.exec())
        throw TDbError(errorText(q.lastError()));
    return q.numRowsAffected();
}

QVariant TADOConnection::Scalar(const QString &sql, const QVariantMap &params)
{
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw TDbError(errorText(q.lastError()));
    bindAll(q, params);
    if (!q.exec())
        throw TDbError(errorText(q.lastError()));
    if (q.next())
        return q.value(0);
    return {};
}

QSqlQuery &PreparedStatement(TADOConnection &conn, const QString &sql)
{
    QSqlDatabase db = conn.Database();
    TPreparedMap &prepared = preparedOf(&conn);
    auto it = prepared.find(sql);
    if (it != prepared.end())
        return *it->second;
    // Statements built from varying field lists stay few; a runaway set is dropped whole.
    if (prepared.size() >= 512)
        prepared.clear();
    auto q = std::make_unique<QSqlQuery>(db);
    q->setForwardOnly(true);
    if (!q->prepare(sql))
        throw TDbError(errorText(q->lastError()));
    return *prepared.emplace(sql, std::move(q)).first->second;
}
