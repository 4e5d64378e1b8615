/*
 * Keeps a small record per connection in one process-wide map, keyed by the connection's address
 * and guarded by one mutex. The savepoint and write holds are plain counters that all go through
 * ConnectionStates::Change, while Held reads a copy through Of. Holds nest: two calls of Hold need
 * two of Release before Held turns false.
 */
#include "platform/dataset/connectionstates.h"

#include "platform/dataset/statementsavepoints.h"
#include "platform/dataset/writewaits.h"

#include <QMutex>
#include <unordered_map>

namespace {

struct TStates {
    QMutex mutex;
    std::unordered_map<const TADOConnection *, TConnectionState> byConnection;
};

TStates &states()
{
    static TStates s;
    return s;
}

} // namespace

namespace ConnectionStates {

TConnectionState Of(const TADOConnection *conn)
{
    TStates &s = states();
    QMutexLocker lock(&s.mutex);
    const auto it = s.byConnection.find(conn);
    return it == s.byConnection.end() ? TConnectionState{} : it->second;
}

// The callback runs with the lock held and the mutex is not recursive, so calling Of, Change or
// Forget from inside it would deadlock.
void Change(const TADOConnection *conn, const std::function<void(TConnectionState &)> &change)
{
    TStates &s = states();
    QMutexLocker lock(&s.mutex);
    TConnectionState &st = s.byConnection[conn];
    change(st);
    if (st.savepointHolds == 0 && !st.spoiled && st.writeHolds == 0)
        s.byConnection.erase(conn);
}

void SetSpoiled(const TADOConnection *conn, bool spoiled)
{
    Change(conn, [spoiled](TConnectionState &st) { st.spoiled = spoiled; });
}

// The key is only an address: without this, a later connection created at the same address would
// start with the old one's holds.
void Forget(const TADOConnection *conn)
{
    TStates &s = states();
    QMutexLocker lock(&s.mutex);
    s.byConnection.erase(conn);
}

} // namespace ConnectionStates

namespace StatementSavepoints {

void Hold(TADOConnection &conn)
{
    ConnectionStates::Change(&conn, [](TConnectionState &st) { ++st.savepointHolds; });
}

void Release(TADOConnection &conn)
{
    // The last statement's savepoint is released before the next statement runs.
    ConnectionStates::Change(&conn, [](TConnectionState &st) {
        if (st.savepointHolds > 0)
            --st.savepointHolds;
    });
}

bool Held(const TADOConnection &conn)
{
    return ConnectionStates::Of(&conn).savepointHolds > 0;
}

} // namespace StatementSavepoints

namespace WriteWaits {

void Hold(TADOConnection &conn)
{
    ConnectionStates::Change(&conn, [](TConnectionState &st) { ++st.writeHolds; });
}

void Release(TADOConnection &conn)
{
    // A Release without a Hold changes nothing. A count of -1 would make the next Hold reach only
    // 0, and Held would miss it.
    ConnectionStates::Change(&conn, [](TConnectionState &st) {
        if (st.writeHolds > 0)
            --st.writeHolds;
    });
}

bool Held(const TADOConnection &conn)
{
    return ConnectionStates::Of(&conn).writeHolds > 0;
}

} // namespace WriteWaits
