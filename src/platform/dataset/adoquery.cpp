/*
 * Keeps a statement and its parameters, runs them on a connection and turns the answer into
 * dataset rows. Open goes through Fetch to readAll and loads the result, while ExecSQL hands the
 * statement straight to the connection and leaves the held rows alone. The overloads taking SQL
 * set the text first and the parameters second, because setting the text empties them.
 */
#include "platform/dataset/adoquery.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"

#include <QSqlRecord>

TADOQuery::TADOQuery(TADOConnection *connection, QObject *parent) : TDataSet(parent), m_conn(connection) {}

void TADOQuery::SetSQL(const QString &sql)
{
    m_sql = sql;
    m_params.clear();
}

void TADOQuery::BindValue(const QString &name, const QVariant &value)
{
    // Stored without its leading colon, so ":id" and "id" are one parameter and the later value
    // replaces the earlier.
    m_params.insert(name.startsWith(':') ? name.mid(1) : name, value);
}

void TADOQuery::SetParams(const QVariantMap &params)
{
    m_params.clear();
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        BindValue(it.key(), it.value());
}

namespace {
TResultSet readAll(TADOConnection &conn, TSqlRows &&q, const QString &sql)
{
    TResultSet rs;
    const QSqlRecord &rec = q.record();
    // The columns are counted once, so a statement answering no rows still gives its field names.
    const int n = rec.count();
    // PostgreSQL hands column names back in lower case: the program's spelling is kept.
    const bool respell = conn.Kind() == Dialect::Kind::Postgres;
    for (int i = 0; i < n; ++i)
        rs.fields << (respell ? Dialect::ColumnSpelling(rec.fieldName(i), sql) : rec.fieldName(i));
    rs.rows = q.TakeRows();
    return rs;
}
} // namespace

TResultSet TADOQuery::Fetch(TADOConnection &conn, const QString &sql, const QVariantMap &params)
{
    return readAll(conn, conn.Query(sql, params), sql);
}

TResultSet TADOQuery::FetchKept(TADOConnection &conn, const QString &sql, const QVariantMap &params)
{
    // The rows it handed over go with the answer; the statement stays.
    return readAll(conn, conn.RunKept(sql, params), sql);
}

void TADOQuery::Open()
{
    if (!m_conn)
        throw TDbError(QStringLiteral("查询没有数据库连接"));
    TResultSet rs;
    try {
        rs = Fetch(*m_conn, m_sql, m_params);
    } catch (...) {
        // Rows of an earlier run must not stand as the answer to this statement; the caller still
        // gets the same exception.
        Close();
        throw;
    }
    LoadResult(std::move(rs));
}

void TADOQuery::Open(const QString &sql, const QVariantMap &params)
{
    SetSQL(sql);
    SetParams(params);
    Open();
}

int TADOQuery::ExecSQL()
{
    if (!m_conn)
        throw TDbError(QStringLiteral("查询没有数据库连接"));
    return m_conn->Execute(m_sql, m_params);
}

int TADOQuery::ExecSQL(const QString &sql, const QVariantMap &params)
{
    SetSQL(sql);
    SetParams(params);
    return ExecSQL();
}

void TADOQuery::Requery()
{
    // Read before Open, which replaces the rows the number belongs to.
    const int rec = RecNo();
    Open();
    if (rec >= 0 && !IsEmpty())
        SetRecNo(rec);
}
