// The maintenance console's typed statements: on SQLite on the session's own
// connection under its authorizer, on PostgreSQL on a connection of their own.

#include "serversession.h"

#include "sessiontexts.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/remote/protocol.h"

#include <QUrl>
#include <optional>

using namespace SessionTexts;

QVariantMap TServerSession::typedStatement(const QString &op, const QString &sql, const QVariantMap &values,
                                           const QVariant &id, const TSend &send)
{
    const bool open = op == Protocol::Op::Open;
    if (m_conn->IsSqlite()) {
        // SQLite's authorizer refuses what the console may not do, whatever the
        // text. A statement that writes takes the write lock as every writer does.
        auto run = [&] {
            // (Only the statement itself is typed: the server's own transaction around it is not.)
            struct TTyped {
                TConnectionGuard &g;
                ~TTyped() { g.typed = false; }
            } typed{m_guard};
            m_guard.typed = true;
            if (open)
                return QVariantMap{{QStringLiteral("end"), streamRows(*m_conn, sql, values, id, send)}};
            return QVariantMap{{QStringLiteral("rowsAffected"), m_conn->Execute(sql, values)}};
        };
        if (m_conn->InTransaction() || !m_guard.Writes(sql))
            return run();
        TTransaction t(*m_conn);
        QVariantMap answer = run();
        t.Commit();
        return answer;
    }
    // PostgreSQL: a typed statement can reach its session's settings (through
    // functions that run a query given as text), so it never runs on the
    // connection of the server's own statements, and its connection ends with
    // it: nothing it set or took outlasts it. A query runs in a read-only
    // transaction it cannot leave (it is one statement). A change runs only as
    // the console's account, whose rights the database checks, while this
    // session holds the writers' lock for it, within the hold's limit.
    const bool ownAccount = !m_shared.config.consoleUser.isEmpty();
    if (!open && !ownAccount)
        throw TDbError(kConsoleQueriesOnly);
    struct TDone {
        TServerSession *s;
        ~TDone() { s->closeConsole(); }
    } done{this};
    TADOConnection &console = consoleConnection();
    if (open) {
        m_consoleGuard.StartStatement(m_shared.config.StatementMs());
        struct TEnd {
            TConnectionGuard &g;
            ~TEnd() { g.EndStatement(); }
        } end{m_consoleGuard};
        return QVariantMap{
            {QStringLiteral("end"), m_consoleGuard.ReadOnly([&] { return streamRows(console, sql, values, id, send); })}};
    }
    std::optional<TTransaction> lock;
    if (!m_conn->InTransaction())
        lock.emplace(*m_conn);   // the writers' lock, in this session's turn
    const qint64 rest = m_guard.holdDeadline > 0 ? m_guard.holdDeadline - TConnectionGuard::Now() : m_shared.config.StatementMs();
    const bool byHold = rest < m_shared.config.StatementMs();
    m_consoleGuard.StartStatement(int(qBound<qint64>(1, rest, qint64(m_shared.config.StatementMs()))));
    int rows = 0;
    try {
        rows = console.Execute(sql, values);
    } catch (const TDbError &) {
        m_consoleGuard.EndStatement();
        if (byHold && m_consoleGuard.timedOut) {
            m_consoleGuard.timedOut = false;
            m_consoleGuard.holdExpired = true;
        }
        throw;
    }
    m_consoleGuard.EndStatement();
    if (lock)
        lock->Commit();
    return QVariantMap{{QStringLiteral("rowsAffected"), rows}};
}

void TServerSession::closeConsole()
{
    if (!m_console)
        return;
    m_consoleGuard.Remove();
    m_console->Close();
    m_console.reset();
}

TADOConnection &TServerSession::consoleConnection()
{
    if (!m_console) {
        const TServerConfig &config = m_shared.config;
        QString location = m_shared.databaseFile;
        if (!config.consoleUser.isEmpty()) {
            QUrl url(Dialect::PgLocation(Dialect::ParsePg(location)));
            url.setUserName(config.consoleUser);
            if (!config.consolePassword.isEmpty())   // else the database password
                url.setPassword(config.consolePassword);
            location = url.toString();
        }
        auto console = std::make_unique<TADOConnection>(QStringLiteral("AppServerConsole-%1").arg(m_sessionId), location);
        try {
            m_consoleGuard.busyTimeout = config.LockWaitMs();
            m_consoleGuard.Install(*console);
        } catch (const TDbError &e) {
            console->Close();
            throw TDbError::Explained(QStringLiteral("控制台无法连接数据库"), e.Message());
        }
        m_console = std::move(console);
    }
    return *m_console;
}
