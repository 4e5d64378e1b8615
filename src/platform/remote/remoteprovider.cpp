/*
 * Forwards each provider operation to the application-server connection, adding the stored
 * provider name so that the server knows which provider is meant. The connection is not owned
 * here; every operation tests the pointer first and throws a TDbError when it is null, before
 * anything is sent.
 */
#include "platform/remote/remoteprovider.h"

#include "platform/dataset/dberror.h"
#include "platform/remote/socketconnection.h"

TRemoteProvider::TRemoteProvider(QString providerName, TSocketConnection *connection)
    : m_name(std::move(providerName)), m_conn(connection)
{
}

TResultSet TRemoteProvider::Open(const QString &commandText, const QVariantMap &params)
{
    if (!m_conn)
        throw TDbError(QStringLiteral("未连接应用服务器"));
    return m_conn->OpenProvider(m_name, commandText, params);
}

int TRemoteProvider::Execute(const QString &commandText, const QVariantMap &params)
{
    if (!m_conn)
        throw TDbError(QStringLiteral("未连接应用服务器"));
    return m_conn->ExecuteProvider(m_name, commandText, params);
}

TApplyResult TRemoteProvider::ApplyUpdates(const TChangeSet &delta, int maxErrors)
{
    if (!m_conn)
        throw TDbError(QStringLiteral("未连接应用服务器"));
    return m_conn->ApplyProvider(m_name, delta, maxErrors);
}
