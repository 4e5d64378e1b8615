#pragma once
// What the database connections (TADOConnection) keep beside their members,
// by connection: the holds of statement savepoints (statementsavepoints.h),
// whether a failure spoiled the running PostgreSQL transaction, and the holds
// of a write's waits (writewaits.h). Private to the connection and to those
// holds; guarded by one lock of its own (a hold may be taken on any thread).

#include <functional>

class TADOConnection;

struct TConnectionState {
    int savepointHolds = 0;
    bool spoiled = false;
    int writeHolds = 0;
};

namespace ConnectionStates {
// The connection's state now (all unset when it keeps none).
TConnectionState Of(const TADOConnection *conn);
// Changes the connection's state (an entry goes once all of it is unset again).
void Change(const TADOConnection *conn, const std::function<void(TConnectionState &)> &change);
void SetSpoiled(const TADOConnection *conn, bool spoiled);
// The connection goes: nothing of it is kept.
void Forget(const TADOConnection *conn);
} // namespace ConnectionStates
