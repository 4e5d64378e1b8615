#pragma once
// TADOQuery: a statement on a TADOConnection whose result is held as a dataset.
// Values from outside always go in as bound parameters (":name" placeholders).

#include "platform/dataset/dataset.h"
#include <QVariantMap>

class TADOConnection;

class TADOQuery : public TDataSet {
    Q_OBJECT
public:
    explicit TADOQuery(TADOConnection *connection = nullptr, QObject *parent = nullptr);

    void SetConnection(TADOConnection *c) { m_conn = c; }
    TADOConnection *Connection() const { return m_conn; }

    void SetSQL(const QString &sql);           // clears the parameters
    const QString &SQL() const { return m_sql; }
    void BindValue(const QString &name, const QVariant &value);   // name with or without ':'
    void SetParams(const QVariantMap &params);
    const QVariantMap &Params() const { return m_params; }

    // Runs the statement and holds its rows. Throws TDbError; the dataset is closed then.
    void Open();
    void Open(const QString &sql, const QVariantMap &params = {});
    // Runs a statement that returns no rows; the rows affected. Throws TDbError.
    int ExecSQL();
    int ExecSQL(const QString &sql, const QVariantMap &params = {});
    // Runs the same statement again (keeps the cursor on the same row number where possible).
    void Requery();

    // Runs a query on a connection and answers its rows (helpers share this).
    static TResultSet Fetch(TADOConnection &conn, const QString &sql, const QVariantMap &params);
    // The same for a statement run again and again with other values: it stays
    // prepared on the connection, so a database server plans it once, not at
    // every run.
    static TResultSet FetchKept(TADOConnection &conn, const QString &sql, const QVariantMap &params);

private:
    TADOConnection *m_conn = nullptr;
    QString m_sql;
    QVariantMap m_params;
};
