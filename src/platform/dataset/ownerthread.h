#pragma once
// TOwnerThread: the thread a database connection lives on. Qt's rule is that
// a connection is used only on the thread that opened it; the connection's
// calls are handed to this thread, and the calling thread (the window thread)
// waits for their end without blocking: every few hundredths of a second it
// calls its wait hook, which shows a notice and keeps the windows redrawing
// (the program's wait notice), and it runs whatever the call needs done on
// the caller's side (hooks of the connection's users) in between.
// One call at a time: a call made while another waits (from inside the wait
// hook) is refused.

#include <QString>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

class QThread;

class TOwnerThread {
public:
    explicit TOwnerThread(const QString &name);
    ~TOwnerThread();   // no call may be running
    TOwnerThread(const TOwnerThread &) = delete;
    TOwnerThread &operator=(const TOwnerThread &) = delete;

    bool IsCurrent() const;

    // Called while a call waits: with the milliseconds waited, and with -1 at
    // the end (when it was called at all). False: the wait is to end now (the
    // program is ending): stop() runs once, which makes the call end soon.
    using TWaitHook = std::function<bool(qint64 waitedMs)>;
    // Runs task on the thread and waits for its end; rethrows what it threw.
    // Throws TDbError when another call still waits.
    void Run(const std::function<void()> &task, const TWaitHook &hook, const std::function<void()> &stop);
    // From inside a task: runs fn on the thread that waits for the task and
    // returns once it has run there; rethrows what it threw.
    void OnCaller(const std::function<void()> &fn);
    // The connection held by the calling thread, as a call holds it, for work
    // done where it is asked (nothing sent or awaited): false, and nothing
    // held, when a call is running or waiting. Release() ends the hold.
    bool TryHold();
    void Release();

private:
    void loop();

    QThread *m_thread = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_toOwner;    // a task, a callback's end, the stop
    std::condition_variable m_toCaller;   // a task's end, a callback
    bool m_stop = false;
    bool m_busy = false;   // a caller waits for a call
    const std::function<void()> *m_task = nullptr;
    bool m_taskDone = false;
    std::exception_ptr m_taskError;
    const std::function<void()> *m_callback = nullptr;
    bool m_callbackDone = false;
    std::exception_ptr m_callbackError;
};
