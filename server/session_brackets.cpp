// A session's brackets and its writes: the turn in the server's write queue,
// the hold's limit, the user's rest after a bracket held across round trips,
// and a call gathered into a bracket of its own.

#include "serversession.h"

#include "brackets.h"
#include "methods.h"
#include "serverlog.h"
#include "sessiontexts.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"

#include <QMutexLocker>
#include <QTimer>

using namespace SessionTexts;

namespace {
const QString kWriteBusy = QStringLiteral("无法开始事务：其他用户正在保存，等待超时");
} // namespace

void TServerSession::beforeWrite()
{
    const TServerConfig &config = m_shared.config;
    m_lockAsked = TConnectionGuard::Now();
    qint64 notBefore = 0;
    if (m_loneOpen && !m_user.isEmpty()) {
        // A bracket that will hold the lock across round trips: not before its user has rested.
        QMutexLocker lock(&m_shared.mutex);
        notBefore = m_shared.bracketRest.value(m_user);
    }
    // Clients not logged in never write; each session is its own writer then.
    const QString writer = m_user.isEmpty() ? QLatin1Char('#') + m_sessionId : m_user;
    if (!m_shared.writers.Enter(writer, notBefore, config.LockWaitMs(), &m_stop))
        throw TDbError(kWriteBusy, QStringLiteral("55P03"));
    m_holdStart = TConnectionGuard::Now();
    m_holdSpanned = false;
}

void TServerSession::writeTaken()
{
    // The wait for the lock is no statement time; the hold begins.
    m_guard.Waited(TConnectionGuard::Now() - m_lockAsked);
    m_holdStart = TConnectionGuard::Now();
    m_guard.StartHold(m_shared.config.WriteHoldMs());
    // A file put in the database's place (a restore by hand, a copy) while
    // the server runs is written neither through the old file's connections
    // nor through a connection opened on it since (which would meet the old
    // file's write-ahead log): the write is refused (the connection rolls
    // back) until the server is started again.
    if (databaseReplaced()) {
        ServerLog(QStringLiteral("数据库文件 %1 已被替换（不是本服务器打开的文件），用户 %2 的保存被拒绝；请重新启动服务器。")
                      .arg(m_shared.databaseFile, m_user.isEmpty() ? QStringLiteral("-") : m_user));
        throw TDbError(SessionTexts::kFileReplaced);
    }
}

bool TServerSession::databaseReplaced() const
{
    if (!m_conn || !m_conn->IsSqlite())
        return false;
    if (m_conn->FileReplaced())
        return true;
    const auto served = m_shared.databaseIdentity;
    return served != std::pair<quint64, quint64>(0, 0) && FileIdentity(m_shared.databaseFile) != served;
}

void TServerSession::writeReleased()
{
    const qint64 now = TConnectionGuard::Now();
    m_guard.EndHold();
    if (m_holdTimer)
        m_holdTimer->stop();
    if (m_holdSpanned && !m_user.isEmpty()) {
        // A user whose bracket held the lock across round trips waits as long
        // before its next such bracket: it holds the lock half the time at most.
        QMutexLocker lock(&m_shared.mutex);
        m_shared.bracketRest.insert(m_user, now + (now - m_holdStart));
    }
    m_holdSpanned = false;
    m_shared.writers.Leave();
}

void TServerSession::releaseBracket()
{
    if (m_user.isEmpty())
        return;
    QMutexLocker lock(&m_shared.mutex);
    const auto it = m_shared.bracketHolders.constFind(m_user);
    if (it != m_shared.bracketHolders.constEnd() && *it == m_sessionId)
        m_shared.bracketHolders.erase(it);
}

QVariantMap TServerSession::gatheredCall(TServerContext &ctx, const TServerMethodDef &method, const QString &bracket,
                                         int doneAt, QVariantList &args)
{
    const TServerMethodDef *steer = ServerMethods::Find(bracket);
    if (!steer || TBrackets::IndexOf(bracket) < 0 || TBrackets::IndexOf(QString::fromUtf8(method.name)) >= 0
        || doneAt < 0 || doneAt >= 64)
        throw TDbError(QStringLiteral("事务参数无效：%1").arg(bracket));
    ctx.Require(steer->funcId, steer->need);
    QVariantList open{1};
    steer->method(ctx, open);
    try {
        method.method(ctx, args);
    } catch (...) {
        QVariantList rollback{3};
        steer->method(ctx, rollback);
        throw;
    }
    // Committed only when the call's answer says done; its work rolled back otherwise.
    const bool done = !args.value(doneAt).toString().trimmed().isEmpty();
    QVariantList end{done ? 2 : 3};
    try {
        steer->method(ctx, end);
    } catch (...) {
        QVariantList rollback{3};
        steer->method(ctx, rollback);
        throw;
    }
    return QVariantMap{{QStringLiteral("args"), args}, {QStringLiteral("committed"), done}};
}

void TServerSession::expireBracket()
{
    if (m_brackets->AnyOpen()) {
        m_brackets->RollbackAll();
        m_notice = kBracketExpired;
        restAfterHold();
    }
    releaseBracket();
}

void TServerSession::restAfterHold()
{
    QMutexLocker lock(&m_shared.mutex);
    if (m_shared.config.BracketCooldownMs() > 0)
        m_shared.bracketCooldown.insert(m_user, TConnectionGuard::Now() + m_shared.config.BracketCooldownMs());
}
