#include "platform/dataset/savetoken.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUuid>
#include <optional>

namespace {
// Whether the token is stored already, and for which document.
const QString kStoredRead = QStringLiteral("SELECT tbl, docno FROM wwl_save_token WHERE token = :token");
} // namespace

namespace SaveToken {

namespace {
// A token a connection carries, and the commits the connection had counted
// when a save of this scope wrote it (none yet: no value).
struct TCarried {
    QString token;
    QString user;   // the user code of the save (empty: not named)
    std::optional<quint64> notedAt;
};

// The tokens the connections carry (the server's sessions run on threads of their own).
QMutex g_mutex;
QHash<const TADOConnection *, TCarried> &carried()
{
    static QHash<const TADOConnection *, TCarried> tokens;
    return tokens;
}
} // namespace

namespace {
const QString kNoToken = QStringLiteral("保存的标记无效（应为 36 个字符的 UUID），没有保存。");
} // namespace

QString Refusal(const QString &token)
{
    const QString t = token.trimmed();
    if (t.isEmpty())
        return {};
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (t.size() == 36 && uuid.match(t).hasMatch())
        return {};
    return kNoToken;
}

QString Refusal(const QVariant &sent)
{
    return sent.typeId() == QMetaType::QString ? Refusal(sent.toString()) : kNoToken;
}

QString Draw()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TScope::TScope(TADOConnection &conn, const QString &token, const QString &user)
    : m_conn(&conn), m_set(!token.trimmed().isEmpty())
{
    if (!m_set)
        return;
    if (const QString refusal = Refusal(token); !refusal.isEmpty())
        throw TDbError(refusal);
    QMutexLocker lock(&g_mutex);
    if (auto it = carried().constFind(m_conn); it != carried().cend())
        m_hidden.emplace(it->token, it->user);
    carried().insert(m_conn, {token.trimmed().toLower(), user.trimmed(), std::nullopt});
}

TScope::~TScope()
{
    if (!m_set)
        return;
    QMutexLocker lock(&g_mutex);
    if (m_hidden)
        carried().insert(m_conn, {m_hidden->first, m_hidden->second, std::nullopt});
    else
        carried().remove(m_conn);
}

TStoredAlready::TStoredAlready(const QString &number)
    : TDbError(QStringLiteral("这张单据已经保存过（单号 %1），没有再保存一次。").arg(number)), m_number(number)
{
}

QString Carried(const TADOConnection &conn)
{
    QMutexLocker lock(&g_mutex);
    return carried().value(&conn).token;
}

std::optional<TBatchStatement> NoteReadAhead(const TADOConnection &conn)
{
    QMutexLocker lock(&g_mutex);
    auto it = carried().find(&conn);
    if (it == carried().end() || it->token.isEmpty())
        return std::nullopt;
    return TBatchStatement{kStoredRead, {{QStringLiteral("token"), it->token}}, {}};
}

void Note(TADOConnection &conn, const QString &table, const QString &number)
{
    QString token;
    QString user;
    std::optional<quint64> notedAt;
    {
        QMutexLocker lock(&g_mutex);
        auto it = carried().find(&conn);
        if (it == carried().end() || it->token.isEmpty())
            return;
        token = it->token;
        user = it->user;
        notedAt = it->notedAt;
    }
    // Stored already: by this transaction (one document per save), or by an earlier save.
    const TResultSet stored = TADOQuery::Fetch(conn, kStoredRead, {{QStringLiteral("token"), token}});
    if (!stored.rows.isEmpty()) {
        if (notedAt && *notedAt == conn.CommitCount()) {
            // Written by this transaction's claim of another document (a
            // source it takes from): the token names the new document.
            if (stored.rows.first().value(0).toString().trimmed().compare(table.trimmed(), Qt::CaseInsensitive) != 0
                || stored.rows.first().value(1).toString().trimmed() != number.trimmed())
                conn.ExecuteLater(QStringLiteral("UPDATE wwl_save_token SET tbl = :tbl, docno = :no WHERE token = :token"),
                                  {{QStringLiteral("token"), token},
                                   {QStringLiteral("tbl"), table.trimmed().toLower()},
                                   {QStringLiteral("no"), number.trimmed()}});
            return;
        }
        const QString storedTable = stored.rows.first().value(0).toString().trimmed();
        if (storedTable.compare(table.trimmed(), Qt::CaseInsensitive) != 0)
            throw TDbError(QStringLiteral("这个保存的标记已经用于另一张单据，没有保存。请关闭窗口后重新新增。"));
        throw TStoredAlready(stored.rows.first().value(1).toString().trimmed());
    }
    // (Sent with the save's next statements or its commit: nothing reads its count.)
    conn.ExecuteLater(QStringLiteral("INSERT INTO wwl_save_token (token, tbl, docno, at, usr) VALUES (:token, :tbl, :no, :at, :usr)"),
                 {{QStringLiteral("usr"), user.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(user)},
                  {QStringLiteral("token"), token},
                  {QStringLiteral("tbl"), table.trimmed().toLower()},
                  {QStringLiteral("no"), number.trimmed()},
                  {QStringLiteral("at"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}});
    QMutexLocker lock(&g_mutex);
    if (auto it = carried().find(&conn); it != carried().end())
        it->notedAt = conn.CommitCount();
}

namespace {
// The token's row, written with the transaction's next statement or its
// commit (the reads the save made ahead stay answered: it changes none of
// them); a token stored already (by an earlier claim of the same action, in
// this transaction or before) is left as it is.
const QString kClaimNote = QStringLiteral(
    "INSERT INTO wwl_save_token (token, tbl, docno, at, usr) VALUES (:token, :tbl, :no, :at, :usr) "
    "ON CONFLICT (token) DO NOTHING");
} // namespace

void NoteClaim(TADOConnection &conn, const QString &table, const QString &number)
{
    QString token;
    QString user;
    {
        QMutexLocker lock(&g_mutex);
        auto it = carried().constFind(&conn);
        if (it == carried().cend() || it->token.isEmpty())
            return;
        token = it->token;
        user = it->user;
    }
    conn.ExecuteAside(kClaimNote,
                      {{QStringLiteral("usr"), user.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(user)},
                       {QStringLiteral("token"), token},
                       {QStringLiteral("tbl"), table.trimmed().toLower()},
                       {QStringLiteral("no"), number.trimmed()},
                       {QStringLiteral("at"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}});
    QMutexLocker lock(&g_mutex);
    if (auto it = carried().find(&conn); it != carried().end())
        it->notedAt = conn.CommitCount();
}

namespace {
// True when the token conn carries was written by its scope in the
// transaction open on conn now (Note or NoteClaim): stored by this very
// send, not by an earlier one.
bool notedHere(const TADOConnection &conn)
{
    QMutexLocker lock(&g_mutex);
    const auto it = carried().constFind(&conn);
    return it != carried().cend() && it->notedAt && *it->notedAt == conn.CommitCount() && conn.InTransaction();
}
} // namespace

TClaimed ReadClaimed(TADOConnection &conn, const QString &table, const QString &keyColumn, const QVariant &key)
{
    const QString token = Carried(conn);
    // (A row that is there reads as its mark, NULL as "": the subquery is NULL only when it is gone.)
    const QString mark = QStringLiteral("(SELECT MAX(COALESCE(RowVer, '')) FROM %1 WHERE %2 = :key)").arg(table, keyColumn);
    QVariantMap params{{QStringLiteral("key"), key}};
    QString sql = QStringLiteral("SELECT ") + mark;
    if (!token.isEmpty()) {
        sql += QStringLiteral(", (SELECT MAX(docno) FROM wwl_save_token WHERE token = :token)");
        params.insert(QStringLiteral("token"), token);
    }
    TSqlRows q = conn.Query(sql, params);
    TClaimed claimed;
    if (!q.next())
        return claimed;
    if (!q.value(0).isNull())
        claimed.stored = RowMark::Of(q.value(0));
    // (Stored by this transaction's own earlier claim: this send's, said as the mark says.)
    if (!token.isEmpty() && !q.value(1).isNull() && !notedHere(conn))
        claimed.tokenNo = q.value(1).toString().trimmed();
    return claimed;
}

QString Find(TADOConnection &conn, const QString &token, const QString &table, const QString &user)
{
    if (token.trimmed().isEmpty())
        return {};
    if (const QString refusal = Refusal(token); !refusal.isEmpty())
        throw TDbError(refusal);
    QVariantMap params{{QStringLiteral("token"), token.trimmed().toLower()}};
    QString sql = QStringLiteral("SELECT docno FROM wwl_save_token WHERE token = :token");
    if (!table.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND tbl = :tbl");
        params.insert(QStringLiteral("tbl"), table.trimmed().toLower());
    }
    if (!user.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND usr = :usr");
        params.insert(QStringLiteral("usr"), user.trimmed());
    }
    const TResultSet rs = TADOQuery::Fetch(conn, sql, params);
    return rs.rows.isEmpty() ? QString() : rs.rows.first().value(0).toString().trimmed();
}

} // namespace SaveToken
