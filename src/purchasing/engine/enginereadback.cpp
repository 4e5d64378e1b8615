#include "purchasing/engine/postingengine.h"

// The read-back guard of a save (postingengine.h): the innermost guard on the
// committing connection sends its reads with the commit.

namespace {
thread_local TEngineReadBack *t_readBack = nullptr;
}

TEngineReadBack::TEngineReadBack(TADOConnection &conn,
                                 std::function<QList<TBatchStatement>(const QString &no)> readBack)
    : m_conn(conn), m_readBack(std::move(readBack)), m_outer(t_readBack)
{
    t_readBack = this;
}

TEngineReadBack::~TEngineReadBack()
{
    t_readBack = m_outer;
}

void TEngineReadBack::Committing(TADOConnection &conn, const QString &no)
{
    if (t_readBack && &t_readBack->m_conn == &conn && t_readBack->m_readBack && !t_readBack->m_after)
        t_readBack->m_after.emplace(conn, t_readBack->m_readBack(no));
}
