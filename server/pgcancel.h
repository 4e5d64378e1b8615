#pragma once
// A cancel sent to PostgreSQL without waiting for it. libpq's PQcancel opens
// a connection to the server, sends the request and waits, without a time
// limit, for the server to close that connection: on a server that has gone
// quiet (a frozen host, a stopped process whose kernel still accepts TCP) it
// never returns. So the request goes from a thread of its own, which the
// caller never waits for: the caller's own deadline ends its wait (the
// connection is closed from this side then), and the thread ends when the
// server answers or the process ends.

#include <libpq-fe.h>

#include <memory>

namespace PgCancel {

// What cancels the statement a connection runs (nullptr when there is none).
using THandle = std::shared_ptr<PGcancel>;
THandle Of(PGconn *c);

// Sends the cancel and returns at once. While too many cancels are still on
// their way (a quiet server answers none), a further one is not sent: the
// waits it would shorten end at their deadlines all the same.
void Send(const THandle &cancel);

// How many cancels are on their way now (tests).
int Pending();

} // namespace PgCancel
