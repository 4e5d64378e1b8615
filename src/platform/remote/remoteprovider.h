#pragma once
// TRemoteProvider: a provider of the application server, reached through a
// TSocketConnection. A client dataset works on it as on a local provider,
// except that its command is the name of one of the provider's statements on
// the server (TClientDataSet::SetStatement), never SQL text.

#include "platform/dataset/provider.h"

class TSocketConnection;

class TRemoteProvider : public TProvider {
public:
    TRemoteProvider(QString providerName, TSocketConnection *connection);
    QString Name() const override { return m_name; }
    TSocketConnection *Connection() const { return m_conn; }
    TResultSet Open(const QString &commandText, const QVariantMap &params) override;
    int Execute(const QString &commandText, const QVariantMap &params) override;
    TApplyResult ApplyUpdates(const TChangeSet &delta, int maxErrors) override;

private:
    QString m_name;
    TSocketConnection *m_conn;
};
