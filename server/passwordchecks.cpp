#include "passwordchecks.h"

#include "guard.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

// A thread waiting in Enter: given its place, or told its time is over.
struct TPasswordChecks::TSync {
    bool given = false;
    bool over = false;
};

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

double TPasswordChecks::share(qint64 now)
{
    if (now > m_shareAt) {
        const double most = m_percent * double(SavedMs) / 100.0;
        m_share = std::min(most, m_share + double(now - m_shareAt) * m_percent / 100.0);
        m_shareAt = now;
    }
    return m_share;
}

bool TPasswordChecks::mayStart(TLane lane, qint64 now)
{
    if (!counted(lane))
        return m_taken < m_most + 1;
    // A stranger's check: one at a time, a place left for the tokens, and within the share.
    return m_taken < m_most && m_strangers == 0 && share(now) > 0;
}

bool TPasswordChecks::Submit(TLane lane, qint64 deadline, TWork work)
{
    std::vector<std::function<void()>> start;
    {
        std::lock_guard lock(m_mutex);
        std::deque<TWaiting> &line = m_lines[int(lane)];
        if (int(line.size()) >= MostWaiting)
            return false;
        line.push_back({deadline, std::move(work), nullptr});
        start = dispatch();
    }
    for (auto &s : start)
        m_run(std::move(s));
    return true;
}

bool TPasswordChecks::Enter(TLane lane, const TLoginWait &wait)
{
    auto sync = std::make_shared<TSync>();
    std::unique_lock lock(m_mutex);
    m_lines[int(lane)].push_back({wait.deadline, {}, sync});
    for (;;) {
        std::vector<std::function<void()>> start = dispatch();
        if (!start.empty()) {
            lock.unlock();
            for (auto &s : start)
                m_run(std::move(s));
            lock.lock();
        }
        if (sync->given || sync->over)
            return sync->given;
        const int slice = wait.SliceMs();
        if (slice <= 0) {
            std::deque<TWaiting> &line = m_lines[int(lane)];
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
            share(TConnectionGuard::Now());
            m_share -= std::max(0.0, cpuMs);
        }
        start = dispatch();
    }
    for (auto &s : start)
        m_run(std::move(s));
}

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

std::vector<std::function<void()>> TPasswordChecks::dispatch(bool all)
{
    std::vector<std::function<void()>> start;
    const qint64 now = TConnectionGuard::Now();
    bool woken = false;
    // The lanes in their order: a later one's check starts only when no earlier one's may.
    for (int l = 0; l < 3; ++l) {
        const TLane lane = TLane(l);
        std::deque<TWaiting> &line = m_lines[l];
        for (auto it = line.begin(); it != line.end();) {
            if (!all && it->deadline > now) {
                ++it;
                continue;
            }
            if (it->sync) {
                it->sync->over = true;
                woken = true;
            } else {
                start.push_back([work = std::move(it->work)] { work(false); });
            }
            it = line.erase(it);
        }
        while (!line.empty() && mayStart(lane, now)) {
            TWaiting w = std::move(line.front());
            line.pop_front();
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
    }
    if (woken)
        m_given.notify_all();
    return start;
}
