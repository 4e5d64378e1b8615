// TADOConnection's failures that are no statement's own (adoconnection.h):
// the database server gone, and the database's own limits (a lock waited for
// past its wait, a statement past its time) said as the busy database; and
// the hold of a session, under which a connection gone is not made anew.

#include "platform/dataset/adoconnection.h"

#include "platform/dataset/dialect.h"
#include "platform/dataset/keptstatements.h"

void TADOConnection::lost(const QString &text, const QString &code)
{
    // The server is gone (or its wait was cut here): whatever the transaction
    // held is undone there; the next use connects anew.
    ended();
    KeptStatements::Drop(this);
    closeDb();
    ++m_unreachedCount;
    throw TDbError::Unreachable(TUnreached::Database,
                                QStringLiteral("与数据库服务器的连接已断开（%1）").arg(text), code);
}

void TADOConnection::noteBusy(TDbError &e)
{
    if (e.Unreached() != TUnreached::None || !e.Said().isEmpty())
        return;
    if (Dialect::IsOverLimit(e.Code(), e.Message()) || Dialect::IsBusyError(e.Code(), e.Message()))
        markBusy(e);
}

void TADOConnection::markBusy(TDbError &e)
{
    if (e.Unreached() != TUnreached::None)
        return;
    e.SetUnreached(TUnreached::DatabaseBusy);
    ++m_busyCount;
}

TADOConnection::TSessionHold::TSessionHold(TADOConnection &conn) : m_conn(conn)
{
    m_conn.m_sessionHolds.fetch_add(1);
}

TADOConnection::TSessionHold::~TSessionHold()
{
    m_conn.m_sessionHolds.fetch_sub(1);
}
