// What a session's request asks for: a provider's named statement (its rows
// streamed as they are read), a change set, or a method's call.

#include "serversession.h"

#include "brackets.h"
#include "methods.h"
#include "providers.h"
#include "sessiontexts.h"
#include "statementinput.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/changeset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/savetoken.h"
#include "platform/remote/protocol.h"
#include "platform/shell/typednumber.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlRecord>

#include <algorithm>

using namespace SessionTexts;

namespace {
const TServerProvider &provider(const QVariantMap &request)
{
    const QString name = request.value(QStringLiteral("provider")).toString();
    const TServerProvider *p = ServerProviders::Find(name);
    if (!p)
        throw TDbError(QStringLiteral("应用服务器没有提供者 %1").arg(name));
    return *p;
}

// A value a parameter may take: NULL, a number, a text, a flag or bytes.
bool scalar(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QStringList:
        return false;
    default:
        return true;
    }
}

bool isSessionParam(const QString &name)
{
    return name.startsWith(QLatin1String("session_"), Qt::CaseInsensitive);
}

// The parameters a statement names, with the client's values (NULL when not
// sent) and the session's own; nothing else is bound.
QVariantMap bindings(const QString &sql, const QVariantMap &sent, const TServerContext &ctx)
{
    static const QRegularExpression names(QStringLiteral(R"(:([A-Za-z_][A-Za-z0-9_]*))"));
    QVariantMap out;
    auto it = names.globalMatch(sql);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (out.contains(name))
            continue;
        if (name.compare(QLatin1String("session_user"), Qt::CaseInsensitive) == 0)
            out.insert(name, ctx.userCode);
        else if (name.compare(QLatin1String("session_name"), Qt::CaseInsensitive) == 0)
            out.insert(name, ctx.userName);
        else if (name.compare(QLatin1String("session_now"), Qt::CaseInsensitive) == 0)
            out.insert(name, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        else if (name.compare(QLatin1String("session_today"), Qt::CaseInsensitive) == 0)
            out.insert(name, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        else
            out.insert(name, sent.value(name));
    }
    return out;
}
} // namespace

QVariantMap TServerSession::dispatch(const QString &op, const QVariantMap &request, const TSend &send)
{
    TServerContext ctx{*m_conn, *m_brackets, m_shared, m_user, m_userName, m_sessionId};
    const QVariantMap params = request.value(QStringLiteral("params")).toMap();
    if (op == Protocol::Op::Open || op == Protocol::Op::Execute) {
        const TServerProvider &p = provider(request);
        const QString name = request.value(QStringLiteral("statement")).toString();
        const TStatementDef *s = ServerProviders::Statement(p.def.name, name);
        if (!s)
            throw TDbError(QStringLiteral("提供者 %1 没有语句 %2").arg(p.def.name, name));
        ctx.Require(s->funcId, s->need);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            if (!scalar(it.value()) || isSessionParam(it.key())) {
                // A claim's mark sent as a list or a map names no mark.
                if (it.key() == QLatin1String("read") && StatementInput::Claims(*s))
                    throw TDbError(RowMark::NoMarkText());
                throw TDbError(QStringLiteral("参数无效：%1").arg(it.key()));
            }
        const QString sql = s->SqlFor(params);
        if (s->typed) {
            if (IsVacuum(sql))
                throw TDbError(QStringLiteral("不允许在这里压缩或复制数据库"));
            const QString refusal = m_guard.TypedRefusal(sql);
            if (!refusal.isEmpty())
                throw TDbError(refusal);
            const bool ownAccount = !m_shared.config.consoleUser.isEmpty();
            if (!m_conn->IsSqlite() && op != Protocol::Op::Open && !ownAccount)
                throw TDbError(kConsoleQueriesOnly);
            if (!ownAccount) {
                const QString runsText = m_guard.RunsTextRefusal(sql);
                if (!runsText.isEmpty())
                    throw TDbError(runsText);
            }
            if (!m_guard.OneStatement(sql))
                throw TDbError(kOneStatement);
            QVariantMap values = params;
            values.remove(QStringLiteral("sql"));
            return typedStatement(op, sql, values, request.value(QStringLiteral("id")), send);
        }
        QVariantMap bound = bindings(sql, params, ctx);
        // The values as the windows check them, and a claim's marks, before anything is written.
        StatementInput::Check(*s, params, ctx, bound);
        if (op == Protocol::Op::Open)
            return QVariantMap{
                {QStringLiteral("end"), streamRows(*m_conn, sql, bound, request.value(QStringLiteral("id")), send)}};
        // A statement that writes takes the write lock as every writer does, in its
        // own transaction unless a bracket of the client's holds one already.
        if (m_conn->InTransaction())
            return QVariantMap{{QStringLiteral("rowsAffected"), m_conn->Execute(sql, bound)}};
        TTransaction t(*m_conn);
        const int n = m_conn->Execute(sql, bound);
        t.Commit();
        return QVariantMap{{QStringLiteral("rowsAffected"), n}};
    }
    if (op == Protocol::Op::Apply) {
        const TServerProvider &p = provider(request);
        const TChangeSet delta = TChangeSet::FromVariant(request.value(QStringLiteral("delta")).toMap());
        const int maxErrors =
            int(std::clamp<qint64>(TypedNumber::Whole(request.value(QStringLiteral("maxErrors"))).value_or(0), -1, 1000000));
        return apply(ctx, p, delta, maxErrors).ToVariant();
    }
    if (op == Protocol::Op::Call) {
        const QString name = request.value(QStringLiteral("method")).toString();
        const TServerMethodDef *method = ServerMethods::Find(name);
        if (!method)
            throw TDbError(QStringLiteral("应用服务器没有方法 %1").arg(name));
        ctx.Require(method->funcId, method->need);
        // A window's new document carries its save token: the method's save
        // writes it. A token is a text: any other value (a list, an object,
        // a number, true, null) is refused in words, never taken as none.
        const auto sent = request.constFind(QStringLiteral("saveToken"));
        if (sent != request.constEnd() && sent->typeId() != QMetaType::QString)
            throw TDbError(SaveToken::Refusal(*sent));
        const SaveToken::TScope token(*m_conn, request.value(QStringLiteral("saveToken")).toString(), ctx.userCode);
        QVariantList args = request.value(QStringLiteral("args")).toList();
        if (request.contains(QStringLiteral("bracket")))
            return gatheredCall(ctx, *method, request.value(QStringLiteral("bracket")).toString(),
                                int(std::clamp<qint64>(TypedNumber::Whole(request.value(QStringLiteral("doneAt"))).value_or(0), -1, 1000000)),
                                args);
        // A bracket opened by a request of its own holds the lock across round trips.
        m_loneOpen = TBrackets::IndexOf(name) >= 0 && TypedNumber::Whole(args.value(0)) == 1;
        struct TReset {
            bool &flag;
            ~TReset() { flag = false; }
        } reset{m_loneOpen};
        method->method(ctx, args);
        return QVariantMap{{QStringLiteral("args"), args}};
    }
    throw TDbError(QStringLiteral("应用服务器不认识请求 %1").arg(op));
}

qint64 TServerSession::streamRows(TADOConnection &conn, const QString &sql, const QVariantMap &values,
                                  const QVariant &id, const TSend &send)
{
    // Through the connection: the statement as the database reads it, guarded as every other.
    // Prepared anew for each open: the SQLite driver cannot take a kept "select *"
    // statement whose table has gained a column since (its answer grows).
    // A step that fails (an interrupted statement) ends the answer with its error (next() throws).
    TSqlRows q = conn.Query(sql, values);
    const QSqlRecord record = q.record();
    const int columns = record.count();
    const bool respell = !conn.IsSqlite();   // PostgreSQL answers names in lower case
    QStringList fields;
    fields.reserve(columns);
    for (int i = 0; i < columns; ++i)
        fields << (respell ? Dialect::ColumnSpelling(record.fieldName(i), sql) : record.fieldName(i));
    send(Protocol::EncodeResultHead(id, fields));
    Protocol::TRowChunks chunks(send);
    struct TDone {
        qint64 &bytes;
        ~TDone() { bytes = 0; }
    } done{m_chunkBytes};
    while (q.next()) {
        chunks.BeginRow();
        for (int i = 0; i < columns; ++i)
            chunks.Cell(q.value(i));
        chunks.EndRow();
        rowSent(chunks);
    }
    chunks.Flush();
    return chunks.Rows();
}

void TServerSession::rowSent(const Protocol::TRowChunks &chunks)
{
    m_chunkBytes = chunks.Pending();
    if (m_chunkBytes > m_shared.config.maxClientMemoryBytes / 2)
        throw TDbError(kTooLarge.arg(m_shared.config.maxClientMemoryBytes / (1024 * 1024)));
}
