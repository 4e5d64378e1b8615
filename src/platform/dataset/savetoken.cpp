#include "platform/dataset/savetoken.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QUuid>

namespace SaveToken {

namespace {
// The tokens the connections carry (the server's sessions run on threads of their own).
QMutex g_mutex;
QHash<const TADOConnection *, QString> &carried()
{
    static QHash<const TADOConnection *, QString> tokens;
    return tokens;
}
} // namespace

QString Draw()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TScope::TScope(TADOConnection &conn, const QString &token) : m_conn(&conn), m_set(!token.trimmed().isEmpty())
{
    if (!m_set)
        return;
    QMutexLocker lock(&g_mutex);
    carried().insert(m_conn, token.trimmed());
}

TScope::~TScope()
{
    if (!m_set)
        return;
    QMutexLocker lock(&g_mutex);
    carried().remove(m_conn);
}

QString Carried(const TADOConnection &conn)
{
    QMutexLocker lock(&g_mutex);
    return carried().value(&conn);
}

void Note(TADOConnection &conn, const QString &table, const QString &number)
{
    QString token;
    {
        QMutexLocker lock(&g_mutex);
        auto it = carried().find(&conn);
        if (it == carried().end() || it->isEmpty())
            return;
        token = *it;
        it->clear();   // one document per save
    }
    conn.Execute(QStringLiteral("INSERT INTO wwl_save_token (token, tbl, docno, at) VALUES (:token, :tbl, :no, :at)"),
                 {{QStringLiteral("token"), token},
                  {QStringLiteral("tbl"), table.trimmed().toLower()},
                  {QStringLiteral("no"), number.trimmed()},
                  {QStringLiteral("at"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}});
}

QString Find(TADOConnection &conn, const QString &token, const QString &table)
{
    if (token.trimmed().isEmpty())
        return {};
    QVariantMap params{{QStringLiteral("token"), token.trimmed()}};
    QString sql = QStringLiteral("SELECT docno FROM wwl_save_token WHERE token = :token");
    if (!table.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND tbl = :tbl");
        params.insert(QStringLiteral("tbl"), table.trimmed().toLower());
    }
    const TResultSet rs = TADOQuery::Fetch(conn, sql, params);
    return rs.rows.isEmpty() ? QString() : rs.rows.first().value(0).toString().trimmed();
}

} // namespace SaveToken
