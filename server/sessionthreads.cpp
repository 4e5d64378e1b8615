/*
 * Run queues work under the mutex and wakes or starts a thread; serve, the loop on those threads,
 * takes the oldest item and runs it unlocked.
 */
#include "sessionthreads.h"

TSessionThreads::~TSessionThreads()
{
    EndAll();
}

void TSessionThreads::EndAll()
{
    std::list<std::unique_ptr<TThread>> threads;
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
        threads.swap(m_threads);
    }
    m_queued.notify_all();
    // Joined without the mutex, which serve needs to finish.
    for (const auto &t : threads)
        t->wait();
    std::lock_guard lock(m_mutex);
    m_ending = false;
}

void TSessionThreads::Run(std::function<void()> work)
{
    std::unique_lock lock(m_mutex);
    // Threads that were not kept are gone: their objects go too.
    m_threads.remove_if([](const std::unique_ptr<TThread> &t) { return t->isFinished(); });
    m_work.push_back(std::move(work));
    // A woken thread counts as waiting until it has the mutex again, so the whole queue is
    // compared: with one waiting and two items queued, a new thread starts.
    if (m_waiting >= int(m_work.size())) {
        lock.unlock();
        m_queued.notify_one();
        return;
    }
    auto t = std::make_unique<TThread>(*this);
    t->setObjectName(QStringLiteral("TServerSession"));
    t->start();
    m_threads.push_back(std::move(t));
}

int TSessionThreads::Count() const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto &t : m_threads)
        if (!t->isFinished())
            ++n;
    return n;
}

void TSessionThreads::serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (m_work.empty()) {
            // Looked at only when the queue is empty, so queued work still runs during EndAll.
            if (m_ending || m_waiting >= Keep)
                return;
            ++m_waiting;
            m_queued.wait(lock);
            --m_waiting;
        }
        std::function<void()> work = std::move(m_work.front());
        m_work.pop_front();
        lock.unlock();
        work();
        // Frees what the work captured before relocking, not under the mutex.
        work = nullptr;
        lock.lock();
    }
}
