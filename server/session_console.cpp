// The maintenance console's typed statements: on SQLite on the session's own
// connection under its authorizer, on PostgreSQL on a connection of their own.

#include "serversession.h"

#include "consolecheck.h"
#include "pgconsole.h"
#include "serverlog.h"
#include "sessiontexts.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/remote/protocol.h"

#include <QMutexLocker>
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
                ~TTyped()
                {
                    g.typed = false;
                    g.SetTypedLimits(false);
                }
            } typed{m_guard};
            m_guard.typed = true;
            m_guard.SetTypedLimits(true);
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
    return pgTypedStatement(open, sql, values, id, send);
}

QVariantMap TServerSession::pgTypedStatement(bool open, const QString &sql, const QVariantMap &values,
                                             const QVariant &id, const TSend &send)
{
    // PostgreSQL: a typed statement can reach its session's settings (through
    // functions that run a query given as text), so it never runs on the
    // connection of the server's own statements, and its connection ends with
    // it: nothing it set or took outlasts it. PostgreSQL itself keeps it to one
    // query or row change (PgConsole). A query runs in a read-only transaction
    // it cannot leave. A change runs only as the console's account, whose
    // rights the database checks, in a transaction of its own, while this
    // session holds the writers' lock for it. The server awaits it only till
    // the statement's limit (the console guard's timer), and while this
    // session holds the writers' lock, till the hold's (this session's
    // guard's timer): then it cancels it, closes its connection (so its
    // transaction is never committed) and rolls back the transaction that
    // holds the lock, whatever the statement computes meanwhile.
    const bool ownAccount = !m_shared.config.consoleUser.isEmpty();
    if (!open && !ownAccount)
        throw TDbError(kConsoleQueriesOnly);
    requireConsoleChecked();
    struct TDone {
        TServerSession *s;
        ~TDone() { s->closeConsole(); }
    } done{this};
    TADOConnection &console = consoleConnection();
    std::optional<TTransaction> lock;
    if (!open && !m_conn->InTransaction())
        lock.emplace(*m_conn);   // the writers' lock, in this session's turn
    TPgTyped typed;
    typed.sql = sql;
    typed.values = values;
    typed.readOnly = open;
    typed.ended = [this] { return m_consoleGuard.statementFired.load() || m_guard.holdFired.load(); };
    // (PostgreSQL's own limit as well, for what the cancel would miss.)
    m_consoleGuard.StartStatement(m_shared.config.StatementMs());
    Protocol::TRowChunks chunks(send);
    struct TChunkDone {
        qint64 &bytes;
        ~TChunkDone() { bytes = 0; }
    } chunkDone{m_chunkBytes};
    bool headSent = false;
    if (open) {
        typed.head = [&](const QStringList &names) {
            headSent = true;
            QStringList fields;
            for (const QString &name : names)
                fields << Dialect::ColumnSpelling(name, sql);   // PostgreSQL answers names in lower case
            send(Protocol::EncodeResultHead(id, fields));
        };
        typed.row = [&](const QVariantList &cells) {
            chunks.BeginRow();
            for (const QVariant &v : cells)
                chunks.Cell(v);
            chunks.EndRow();
            rowSent(chunks);
        };
    }
    bool ended = false;
    qint64 rows = 0;
    try {
        rows = PgConsole::Run(console, typed, &ended);
    } catch (const TDbError &) {
        m_consoleGuard.EndStatement();
        if (ended) {
            // Which limit ended it, as the timers recorded it.
            m_consoleGuard.holdExpired = m_guard.holdFired.load();
            m_consoleGuard.timedOut = !m_consoleGuard.holdExpired;
        }
        throw;
    }
    m_consoleGuard.EndStatement();
    if (!open) {
        // The change is committed in its own transaction; the writers' lock
        // taken for it goes back with a transaction that wrote nothing.
        lock.reset();
        return QVariantMap{{QStringLiteral("rowsAffected"), rows}};
    }
    if (!headSent)
        send(Protocol::EncodeResultHead(id, {}));
    chunks.Flush();
    return QVariantMap{{QStringLiteral("end"), rows}};
}

void TServerSession::requireConsoleChecked()
{
    if (m_shared.consoleChecked)
        return;
    QMutexLocker lock(&m_shared.consoleCheckMutex);
    if (m_shared.consoleChecked)
        return;
    const TConsoleCheck c = CheckConsoleAccount(m_shared.config, m_shared.databaseFile);
    if (c.passed) {
        m_shared.consoleChecked = true;
        ServerLog(QStringLiteral("控制台的数据库账户已通过检查"));
        return;
    }
    // (The failed checks or the database's words go to the server's log.)
    ServerLog(QStringLiteral("控制台的语句未运行：%1").arg(c.refusal.isEmpty() ? QStringLiteral("无法检查控制台的数据库账户（%1）").arg(c.why) : c.refusal));
    throw TDbError(ConsoleNotCheckedText());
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
        // As the console's account, with its own password (else the database password), never in the address.
        auto console = std::make_unique<TADOConnection>(QStringLiteral("AppServerConsole-%1").arg(m_sessionId),
                                                        ConsoleLocation(config, m_shared.databaseFile));
        console->SetPassword(config.consolePassword);
        config.LimitWaits(*console);
        try {
            m_consoleGuard.busyTimeout = config.LockWaitMs();
            m_consoleGuard.Install(*console);
            // Without an account of its own the console only reads: every
            // transaction of its connection is read-only from the start.
            if (config.consoleUser.isEmpty())
                console->Scalar(QStringLiteral("SELECT set_config('default_transaction_read_only', 'on', false)"));
        } catch (const TDbError &e) {
            console->Close();
            // An account the database refuses is said as such, in the program's words (the log has it too).
            if (!config.consoleUser.isEmpty() && e.Unreached() == TUnreached::None) {
                const QString text = ConsoleLoginText(config.consoleUser, e.Said().isEmpty() ? e.Message() : e.Said());
                ServerLog(QStringLiteral("控制台的语句未运行：%1（%2）").arg(text, e.Message()));
                throw TDbError(text);
            }
            throw TDbError::Explained(QStringLiteral("控制台无法连接数据库"), e.Message());
        }
        m_console = std::move(console);
    }
    return *m_console;
}
