#include "pgcancel.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace {
// A quiet server keeps each request's thread till it wakes or the process
// ends: the threads waiting so stay few.
constexpr int kMostPending = 32;
std::atomic<int> g_pending{0};
} // namespace

PgCancel::THandle PgCancel::Of(PGconn *c)
{
    if (!c)
        return {};
    PGcancel *cancel = PQgetCancel(c);
    if (!cancel)
        return {};
    return THandle(cancel, [](PGcancel *p) { PQfreeCancel(p); });
}

void PgCancel::Send(const THandle &cancel)
{
    if (!cancel)
        return;
    if (g_pending.fetch_add(1) >= kMostPending) {
        g_pending.fetch_sub(1);
        return;
    }
    try {
        std::thread([cancel] {
            char why[256];
            PQcancel(cancel.get(), why, int(sizeof why));
            g_pending.fetch_sub(1);
        }).detach();
    } catch (const std::system_error &) {
        g_pending.fetch_sub(1);   // no thread to be had: the deadline ends the wait
    }
}

int PgCancel::Pending()
{
    return g_pending.load();
}
