/*
 * Runs named transactions that may overlap inside one database transaction, giving each a
 * savepoint. m_stack holds them in opening order, with a flag on those confirmed; the first Begin
 * starts the transaction if none is open. Commit only sets the flag, and settle makes the work
 * final once no unconfirmed bracket remains. A database error while settling or rolling back ends
 * the whole transaction.
 */
#include "brackets.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/statementsavepoints.h"

namespace {
QString savepoint(int bracket)
{
    return QStringLiteral("zuvo_bracket_%1").arg(bracket);
}
} // namespace

int TBrackets::IndexOf(const QString &method)
{
    static const char *const names[Count] = {"AppBCR", "AppBCRMRP", "AppBCRMRPZhou", "AppBCRMRP2"};
    for (int i = 0; i < Count; ++i)
        if (method.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Confirmed entries are passed over, so a bracket whose commit still waits counts as closed: a
// second Commit throws, a Rollback does nothing.
int TBrackets::position(int bracket) const
{
    for (int i = 0; i < m_stack.size(); ++i)
        if (m_stack[i].bracket == bracket && !m_stack[i].committed)
            return i;
    return -1;
}

bool TBrackets::IsOpen(int bracket) const
{
    return position(bracket) >= 0;
}

void TBrackets::Begin(int bracket)
{
    // Beginning a bracket that is still open discards its earlier work first.
    if (IsOpen(bracket))
        Rollback(bracket);
    const bool first = m_stack.isEmpty();
    if (first && !m_conn.InTransaction())
        m_conn.BeginTrans();
    try {
        m_conn.Execute(QStringLiteral("SAVEPOINT ") + savepoint(bracket));
    } catch (const TDbError &) {
        if (first)
            m_conn.RollbackTrans();
        throw;
    }
    m_stack.append({bracket, false});
    holdSavepoints(true);
}

void TBrackets::holdSavepoints(bool on)
{
    // Keeps Hold and Release paired however often this is called.
    if (on == m_holding)
        return;
    m_holding = on;
    if (on)
        StatementSavepoints::Hold(m_conn);
    else
        StatementSavepoints::Release(m_conn);
}

void TBrackets::Commit(int bracket)
{
    const int i = position(bracket);
    if (i < 0)
        throw TDbError(QStringLiteral("没有可提交的事务"));
    // Begin 0, Begin 1, Commit 0 releases nothing, as 1 lies above; Commit 1 then releases 1 and 0
    // and commits.
    m_stack[i].committed = true;
    settle();
}

void TBrackets::Rollback(int bracket)
{
    const int i = position(bracket);
    if (i < 0)
        return;
    try {
        // Undoes the bracket's work (and whatever was done inside it after it opened).
        m_conn.Execute(QStringLiteral("ROLLBACK TO ") + savepoint(bracket));
        // ROLLBACK TO leaves the savepoint itself in place, so it has to be released as well.
        m_conn.Execute(QStringLiteral("RELEASE ") + savepoint(bracket));
        // Brackets opened after it lost their savepoints with it: those still open
        // get theirs again, confirmed ones are gone with the work they confirmed.
        QVector<Entry> above = m_stack.mid(i + 1);
        m_stack.resize(i);
        for (const Entry &e : above) {
            if (e.committed)
                continue;
            m_conn.Execute(QStringLiteral("SAVEPOINT ") + savepoint(e.bracket));
            m_stack.append(e);
        }
    } catch (const TDbError &) {
        abandon();
        return;
    }
    if (m_stack.isEmpty()) {
        m_conn.RollbackTrans();   // nothing is left to keep; the write lock goes
        holdSavepoints(false);
        return;
    }
    settle();
}

void TBrackets::settle()
{
    try {
        // Only from the top down: releasing a lower savepoint would also release the open ones
        // above it.
        while (!m_stack.isEmpty() && m_stack.last().committed) {
            m_conn.Execute(QStringLiteral("RELEASE ") + savepoint(m_stack.last().bracket));
            m_stack.removeLast();
        }
        if (m_stack.isEmpty()) {
            holdSavepoints(false);
            if (m_conn.InTransaction())
                m_conn.CommitTrans();
        }
    } catch (const TDbError &) {
        abandon();
        throw;
    }
}

void TBrackets::RollbackAll()
{
    abandon();
}

void TBrackets::abandon()
{
    // Cleared first, so no bracket counts as open even if the rollback fails.
    m_stack.clear();
    try {
        m_conn.RollbackTrans();
    } catch (const TDbError &) {
    }
    holdSavepoints(false);
}
