#include "platform/dataset/sqlitewait.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <sqlite3.h>
#include <thread>

namespace SqliteWait {

namespace {

using Clock = std::chrono::steady_clock;

// The connection's lock wait travels as the handler's argument itself.
int shortSleeps(void *arg, int count)
{
    thread_local Clock::time_point started;
    const auto now = Clock::now();
    if (count == 0)
        started = now;
    const auto limit = std::chrono::milliseconds(reinterpret_cast<std::intptr_t>(arg));
    if (now - started >= limit)
        return 0;
    // A writer's turn is a millisecond or two: look again soon, then less often.
    const auto pause = count < 20 ? std::chrono::microseconds(200)
                       : count < 200 ? std::chrono::microseconds(1000)
                                     : std::chrono::microseconds(5000);
    std::this_thread::sleep_for(pause);
    return 1;
}

} // namespace

void Install(const QSqlDatabase &db, int waitMs)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || std::strcmp(v.typeName(), "sqlite3*") != 0)
        return;
    auto *handle = *static_cast<sqlite3 *const *>(v.data());
    if (handle && waitMs > 0)
        sqlite3_busy_handler(handle, shortSleeps, reinterpret_cast<void *>(std::intptr_t(waitMs)));
}

} // namespace SqliteWait
