/*
 * Serves a statement's rows in one of two states: live, where next() and value() pass through to
 * the query, or held, where they walk m_rows by the index m_at. ReadAll() turns the first state
 * into the second, and TakeRows() goes through it before handing rows over. Whether m_live is set
 * decides the state, so release() also ends live reading.
 */
#include "platform/dataset/sqlrows.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"

#include <QSqlError>
#include <QSqlQuery>

TSqlRows::TSqlRows() = default;

TSqlRows::~TSqlRows()
{
    release();
}

TSqlRows::TSqlRows(TSqlRows &&other) noexcept
{
    *this = std::move(other);
}

TSqlRows &TSqlRows::operator=(TSqlRows &&other) noexcept
{
    if (this == &other)
        return *this;
    release();
    m_conn = std::exchange(other.m_conn, nullptr);
    m_live = std::move(other.m_live);
    m_record = std::move(other.m_record);
    m_recordRead = std::exchange(other.m_recordRead, false);
    m_affected = std::exchange(other.m_affected, -1);
    m_rows = std::move(other.m_rows);
    m_at = std::exchange(other.m_at, -1);
    return *this;
}

void TSqlRows::release()
{
    if (m_live)
        m_live->finish();   // a kept statement stays prepared; its rows go
    m_live.reset();
}

TSqlRows TSqlRows::Live(TADOConnection *conn, std::shared_ptr<QSqlQuery> statement)
{
    TSqlRows r;
    r.m_conn = conn;
    // Asked before the next line moves the statement away.
    r.m_affected = statement->numRowsAffected();
    r.m_live = std::move(statement);
    return r;
}

const QSqlRecord &TSqlRows::record() const
{
    if (!m_recordRead && m_live) {
        m_record = m_live->record();
        m_recordRead = true;
    }
    return m_record;
}

bool TSqlRows::next()
{
    if (!m_live) {
        // The index stops at the row count, so further calls past the end keep answering false.
        if (m_at < m_rows.size())
            ++m_at;
        return m_at < m_rows.size();
    }
    if (m_live->next())
        return true;
    // Past the last row, or a row that could not be read.
    const QSqlError e = m_live->lastError();
    if (e.type() == QSqlError::NoError)
        return false;
    // The error is already copied into e, so the statement can go before anything throws.
    release();
    if (m_conn)
        m_conn->Fail(e);
    throw TDbError(e.databaseText().isEmpty() ? e.text() : e.databaseText());
}

QVariant TSqlRows::value(int column) const
{
    if (m_live)
        return m_live->value(column);
    if (m_at < 0 || m_at >= m_rows.size())
        return {};
    return m_rows[m_at].value(column);
}

void TSqlRows::ReadAll()
{
    if (!m_live)
        return;
    // The columns must be fetched while the statement lives; release() below drops it, and
    // record() then answers from this copy.
    record();
    const int n = m_record.count();
    QVector<TRow> rows;
    while (next()) {
        TRow row(n);
        for (int i = 0; i < n; ++i)
            row[i] = m_live->value(i);
        rows.append(std::move(row));
    }
    release();
    m_rows = std::move(rows);
    m_at = -1;
}

QVector<TRow> TSqlRows::TakeRows()
{
    if (m_live)
        ReadAll();
    QVector<TRow> out;
    if (m_at < 0)
        out = std::move(m_rows);
    else
        out = m_rows.mid(m_at + 1);
    m_rows.clear();
    m_at = -1;
    return out;
}
