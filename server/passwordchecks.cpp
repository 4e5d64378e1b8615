/*
 * Limits how many password checks run at once and how much processor time those of the counted
 * lanes may use. A check waits in its lane's line, either as work queued by Submit or as a thread
 * blocked in Enter, until dispatch gives it a place or its deadline passes. The lines, the counts,
 * the share and the placing history are guarded by m_mutex, and the private helpers expect it to
 * be held. Each place given must be returned by one Leave with the same lane, which dispatches
 * again for those still waiting.
 */
#include "passwordchecks.h"

#include "guard.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>
#include <vector>

// A thread waiting in Enter: given its place, or told its time is over.
struct TPasswordChecks::TSync {
    bool given = false;
    bool over = false;
};

// The percentage is kept at 1 or more because at 0 the share would never rise above zero and no
// counted check could start.
TPasswordChecks::TPasswordChecks(int most, int strangerPercent, TRun run)
    : m_most(qMax(1, most)), m_percent(qBound(1, strangerPercent, 100)), m_run(std::move(run))
{
    // The share of a second to begin with: the first strangers after a start are checked at once.
    m_share = m_percent * double(SavedMs) / 100.0;
    m_shareAt = TConnectionGuard::Now();
}

TPasswordChecks::~TPasswordChecks()
{
    Drain();
}

double TPasswordChecks::ThreadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Refills the share for the time since the last call, up to its cap. At 25 percent, 400 ms add 100
// ms; a balance below zero is paid back the same way.
double TPasswordChecks::share(qint64 now)
{
    if (now > m_shareAt) {
        const double most = m_percent * double(SavedMs) / 100.0;
        m_share = std::min(most, m_share + double(now - m_shareAt) * m_percent / 100.0);
        m_shareAt = now;
    }
    return m_share;
}

// With m_most 4, counted lanes start only while fewer than 4 places are taken, so a token can
// still get the fifth.
bool TPasswordChecks::mayStart(TLane lane, qint64 now)
{
    if (!counted(lane))
        return m_taken < m_most + 1;
    // A stranger's check: one at a time, a place left for the tokens, and within the share.
    return m_taken < m_most && m_strangers == 0 && share(now) > 0;
}

// False means the work was not queued and will not be called; after true it is called with true
// when placed, or false when dropped. Callbacks are gathered under the lock and run after it,
// since one run at once by m_run could call back into this class.
bool TPasswordChecks::Submit(TLane lane, const QByteArray &address, qint64 deadline, TWork work)
{
    std::vector<std::function<void()>> start;
    {
        std::lock_guard lock(m_mutex);
        bool woken = false;
        if (!room(lane, address, &start, &woken)) {
            if (woken)
                m_given.notify_all();
            return false;
        }
        m_lines[int(lane)].push_back({deadline, std::move(work), nullptr, address});
        std::vector<std::function<void()>> more = dispatch();
        start.insert(start.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        if (woken)
            m_given.notify_all();
    }
    for (auto &s : start)
        m_run(std::move(s));
    return true;
}

bool TPasswordChecks::Enter(TLane lane, const QByteArray &address, const TLoginWait &wait)
{
    auto sync = std::make_shared<TSync>();
    std::unique_lock lock(m_mutex);
    std::vector<std::function<void()>> told;
    bool woken = false;
    const bool roomMade = room(lane, address, &told, &woken);
    if (woken)
        m_given.notify_all();
    if (!told.empty()) {
        lock.unlock();
        for (auto &s : told)
            m_run(std::move(s));
        lock.lock();
    }
    if (!roomMade)
        return false;
    m_lines[int(lane)].push_back({wait.deadline, {}, sync, address});
    // Each waiting thread dispatches on every pass, so passed deadlines and a regrown share are
    // noticed even when no other call comes.
    for (;;) {
        std::vector<std::function<void()>> start = dispatch();
        if (!start.empty()) {
            lock.unlock();
            for (auto &s : start)
                m_run(std::move(s));
            lock.lock();
        }
        // Looked at before the time left: a place given just as the time runs out must be
        // reported, or nobody would return it.
        if (sync->given || sync->over)
            return sync->given;
        const int slice = wait.SliceMs();
        if (slice <= 0) {
            // The entry has to go with its thread, otherwise a later dispatch would give a place
            // to a caller that has left.
            TLine &line = m_lines[int(lane)];
            line.erase(std::remove_if(line.begin(), line.end(), [&](const TWaiting &w) { return w.sync == sync; }),
                       line.end());
            return false;
        }
        m_given.wait_for(lock, std::chrono::milliseconds(slice));
    }
}

void TPasswordChecks::Leave(TLane lane, double cpuMs)
{
    std::vector<std::function<void()>> start;
    {
        std::lock_guard lock(m_mutex);
        --m_taken;
        if (counted(lane)) {
            --m_strangers;
            // Refilled before the charge, so time already past is held to the cap and doesn't pay
            // for this check. The charge may go below zero: 50 ms less 300 leaves -250, which
            // takes 1000 ms at 25 percent to recover.
            share(TConnectionGuard::Now());
            m_share -= std::max(0.0, cpuMs);
        }
        start = dispatch();
    }
    for (auto &s : start)
        m_run(std::move(s));
}

// Work from Submit has no thread of its own watching the clock, so this call lets deadlines and
// the regrown share take effect when nothing else dispatches.
void TPasswordChecks::Pump()
{
    std::vector<std::function<void()>> start;
    {
        std::lock_guard lock(m_mutex);
        start = dispatch();
    }
    for (auto &s : start)
        m_run(std::move(s));
}

void TPasswordChecks::Drain()
{
    std::vector<std::function<void()>> start;
    {
        std::lock_guard lock(m_mutex);
        start = dispatch(true);
    }
    for (auto &s : start)
        m_run(std::move(s));
}

int TPasswordChecks::Waiting() const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto &line : m_lines)
        n += int(line.size());
    return n;
}

// Moves the work out of the entry, so the caller must erase it afterwards, run what was told once
// unlocked, and notify when woken is set.
void TPasswordChecks::unplaced(TWaiting &w, std::vector<std::function<void()>> *told, bool *woken)
{
    if (w.sync) {
        w.sync->over = true;
        *woken = true;
    } else {
        told->push_back([work = std::move(w.work)] { work(false); });
    }
}

// With a full line where A has 10 waiting and B has 3, a new check from B pushes out A's latest,
// while another from A is refused.
bool TPasswordChecks::room(TLane lane, const QByteArray &address, std::vector<std::function<void()>> *told, bool *woken)
{
    TLine &line = m_lines[int(lane)];
    if (int(line.size()) < (counted(lane) ? MostWaiting : MostWaitingTokens))
        return true;
    // Full: the address with the most waiting gives up its latest, when it has more than this one's.
    QHash<QByteArray, int> waiting;
    for (const TWaiting &w : line)
        ++waiting[w.address];
    const int own = waiting.value(address);
    QByteArray most;
    int mostWaiting = own;
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it)
        if (it.value() > mostWaiting) {
            most = it.key();
            mostWaiting = it.value();
        }
    if (mostWaiting <= own)
        return false;
    for (auto it = line.end(); it != line.begin();) {
        --it;
        if (it->address == most) {
            unplaced(*it, told, woken);
            line.erase(it);
            break;
        }
    }
    return true;
}

// Picks from the address placed longest ago, so one with many waiting can't hold back the rest:
// with A last placed at tick 7 and B at 5, B goes first. The line must not be empty.
TPasswordChecks::TLine::iterator TPasswordChecks::next(TLine &line)
{
    auto best = line.begin();
    quint64 bestAt = ~quint64(0);
    for (auto it = line.begin(); it != line.end(); ++it) {
        const quint64 at = m_placedAt.value(it->address, 0);
        if (at < bestAt) {   // (the line is oldest first: the oldest of equals)
            best = it;
            bestAt = at;
            if (at == 0)
                break;
        }
    }
    return best;
}

void TPasswordChecks::placed(const QByteArray &address)
{
    if (m_placedAt.size() >= 4 * MostWaitingTokens && !m_placedAt.contains(address)) {
        // Full: the half placed longest ago is forgotten (they count as never placed again).
        std::vector<quint64> ticks;
        ticks.reserve(size_t(m_placedAt.size()));
        for (quint64 t : std::as_const(m_placedAt))
            ticks.push_back(t);
        std::nth_element(ticks.begin(), ticks.begin() + std::ptrdiff_t(ticks.size() / 2), ticks.end());
        // Ticks are unique, so this drops the older half: of 1 to 8 the median is 5, and 1 to 4
        // go.
        const quint64 median = ticks[ticks.size() / 2];
        m_placedAt.removeIf([median](const auto &e) { return e.value() < median; });
    }
    m_placedAt[address] = ++m_tick;
}

// Expired entries leave before places are given, so none goes to a check whose time is over; with
// all set, every entry leaves. The caller must run the returned functions after unlocking.
std::vector<std::function<void()>> TPasswordChecks::dispatch(bool all)
{
    std::vector<std::function<void()>> start;
    const qint64 now = TConnectionGuard::Now();
    bool woken = false;
    for (TLine &line : m_lines) {
        for (auto it = line.begin(); it != line.end();) {
            if (!all && it->deadline > now) {
                ++it;
                continue;
            }
            unplaced(*it, &start, &woken);
            it = line.erase(it);
        }
    }
    // The valid tokens first; then the two counted lanes in turn.
    for (;;) {
        TLane lane = TLane::Token;
        if (m_lines[0].empty() || !mayStart(TLane::Token, now)) {
            const TLane other = m_lastCounted == TLane::Known ? TLane::Stranger : TLane::Known;
            if (!m_lines[int(other)].empty() && mayStart(other, now))
                lane = other;
            else if (!m_lines[int(m_lastCounted)].empty() && mayStart(m_lastCounted, now))
                lane = m_lastCounted;
            else
                break;
            m_lastCounted = lane;
        }
        TLine &line = m_lines[int(lane)];
        const auto it = next(line);
        TWaiting w = std::move(*it);
        line.erase(it);
        placed(w.address);
        // Counted here and not when the work begins, so the next mayStart in this loop already
        // sees the place as taken.
        ++m_taken;
        if (counted(lane))
            ++m_strangers;
        if (w.sync) {
            w.sync->given = true;
            woken = true;
        } else {
            start.push_back([work = std::move(w.work)] { work(true); });
        }
    }
    if (woken)
        m_given.notify_all();
    return start;
}
