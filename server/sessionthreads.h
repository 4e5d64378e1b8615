#pragma once
// TSessionThreads: the threads that serve the clients' connections, one
// connection at a time each. A thread whose connection has ended waits for
// the next one; a thread is made only when none is waiting, and a few are
// kept waiting (Keep), the others end. So a flood of short connections (hellos
// refused, pings) costs the server no thread made and ended per connection.

#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

class TSessionThreads {
public:
    // The threads kept waiting for a connection at most.
    static constexpr int Keep = 8;

    TSessionThreads() = default;
    // The waiting threads end; the serving ones end once their work has
    // (the caller ends that first).
    ~TSessionThreads();
    TSessionThreads(const TSessionThreads &) = delete;
    TSessionThreads &operator=(const TSessionThreads &) = delete;

    // Runs work on a waiting thread, or on a new one when none waits.
    void Run(std::function<void()> work);
    // Run on each thread as it ends, on it (what the thread kept of its own
    // goes while Qt's data of the thread is still there). Set before any Run.
    void SetThreadEnd(std::function<void()> end) { m_threadEnd = std::move(end); }
    // Threads now (serving or waiting).
    int Count() const;
    // Every thread ends once its work is done, the waiting ones now (what
    // they hold goes with them, on their own threads); work run later makes
    // threads anew. For the server's stop.
    void EndAll();

private:
    class TThread : public QThread {
    public:
        explicit TThread(TSessionThreads &owner) : m_owner(owner) {}

    protected:
        void run() override
        {
            m_owner.serve();
            if (m_owner.m_threadEnd)
                m_owner.m_threadEnd();
        }

    private:
        TSessionThreads &m_owner;
    };
    void serve();   // a thread's life: work after work till it is not kept

    mutable std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<std::function<void()>> m_work;
    std::list<std::unique_ptr<TThread>> m_threads;
    int m_waiting = 0;
    std::function<void()> m_threadEnd;
    bool m_ending = false;
};
