/*
 * Runs tasks on one dedicated thread while the calling thread waits for each to finish. Run hands
 * over a pointer to the task, the loop executes it, and any exception travels back to be thrown in
 * the caller. During the wait the caller also serves functions that the task sends back through
 * OnCaller, and calls a hook that can ask for a stop. One mutex guards the shared pointers and
 * flags, and it is released around every call into outside code.
 */
#include "platform/dataset/ownerthread.h"

#include "platform/dataset/dberror.h"

#include <QElapsedTimer>
#include <QThread>

#include <chrono>

namespace {
// How often a waiting caller looks up from its wait (its hook, the deadline).
constexpr auto kSlice = std::chrono::milliseconds(20);
} // namespace

TOwnerThread::TOwnerThread(const QString &name)
{
    m_thread = QThread::create([this] { loop(); });
    m_thread->setObjectName(name);
    m_thread->start();
}

// The flag is set under the lock so that the owner cannot miss it between testing and falling
// asleep. The thread must have ended before it is deleted.
TOwnerThread::~TOwnerThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_toOwner.notify_all();
    m_thread->wait();
    delete m_thread;
}

bool TOwnerThread::IsCurrent() const
{
    return QThread::currentThread() == m_thread;
}

// Each side is woken on a condition of its own and after the lock is let go:
// woken under the lock, a thread only went to sleep again on the lock (a
// statement's hand-over and return cost a dozen system calls instead of four).
void TOwnerThread::loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // m_task stays set until Run clears it, so without the m_taskDone test a finished task
        // would run again.
        m_toOwner.wait(lock, [this] { return m_stop || (m_task && !m_taskDone); });
        // Tested before m_stop, so a task already handed over is still carried out when the object
        // is being destroyed.
        if (m_task && !m_taskDone) {
            const std::function<void()> *task = m_task;
            // The task runs unlocked, because OnCaller, called from inside it, takes the same
            // mutex.
            lock.unlock();
            std::exception_ptr error;
            try {
                (*task)();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            m_taskError = error;
            m_taskDone = true;
            lock.unlock();
            m_toCaller.notify_all();
            lock.lock();
            continue;
        }
        if (m_stop)
            return;
    }
}

void TOwnerThread::Run(const std::function<void()> &task, const TWaitHook &hook, const std::function<void()> &stop)
{
    std::unique_lock lock(m_mutex);
    // A second request is refused, not queued. This also covers a Run made from within a callback,
    // or while TryHold holds the thread.
    if (m_busy)
        throw TDbError(QStringLiteral("数据库服务器正在回答上一个请求，请稍后再试"));
    m_busy = true;
    m_task = &task;
    m_taskDone = false;
    m_taskError = nullptr;
    lock.unlock();
    m_toOwner.notify_all();
    lock.lock();
    QElapsedTimer clock;
    clock.start();
    bool hookCalled = false;
    bool stopped = false;
    while (!m_taskDone) {
        // The task is blocked in OnCaller at this point, so the function has to run here before
        // the task can go on.
        if (m_callback && !m_callbackDone) {
            const std::function<void()> *fn = m_callback;
            lock.unlock();
            std::exception_ptr error;
            try {
                (*fn)();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            m_callbackError = error;
            m_callbackDone = true;
            lock.unlock();
            m_toOwner.notify_all();
            lock.lock();
            continue;
        }
        // Wakes at once for a finished task or a callback, and otherwise after 20 ms to let the
        // hook look at the elapsed time.
        if (m_toCaller.wait_for(lock, kSlice, [this] { return m_taskDone || (m_callback && !m_callbackDone); }))
            continue;
        if (!hook)
            continue;
        lock.unlock();
        bool goOn = true;
        try {
            // Set before the call, so that the closing hook(-1) follows even when the hook throws.
            // A throwing hook leaves goOn true and stops nothing.
            hookCalled = true;
            goOn = hook(clock.elapsed());
        } catch (...) {
        }
        // stop is called at most once and only asks; the loop goes on waiting, because the task
        // may still use objects in the caller's frame.
        if (!goOn && !stopped && stop) {
            stopped = true;
            stop();
        }
        lock.lock();
    }
    // The error is copied and the busy flag cleared before the last hook call, so that the hook
    // already finds the thread free.
    const std::exception_ptr error = m_taskError;
    m_task = nullptr;
    m_taskError = nullptr;
    m_busy = false;
    lock.unlock();
    if (hookCalled) {
        try {
            hook(-1);
        } catch (...) {
        }
    }
    if (error)
        std::rethrow_exception(error);
}

// Takes the same flag as Run without handing over a task. The holder must call Release before the
// next Run, which would otherwise throw.
bool TOwnerThread::TryHold()
{
    std::lock_guard lock(m_mutex);
    if (m_busy)
        return false;
    m_busy = true;
    return true;
}

void TOwnerThread::Release()
{
    std::lock_guard lock(m_mutex);
    m_busy = false;
}

// Meant for code inside a running task: only a caller waiting in Run picks the function up, so
// without one this would wait forever. An exception from fn is thrown again here, inside the task.
void TOwnerThread::OnCaller(const std::function<void()> &fn)
{
    std::unique_lock lock(m_mutex);
    m_callback = &fn;
    m_callbackDone = false;
    m_callbackError = nullptr;
    lock.unlock();
    m_toCaller.notify_all();
    lock.lock();
    m_toOwner.wait(lock, [this] { return m_callbackDone; });
    const std::exception_ptr error = m_callbackError;
    // fn belongs to the task's frame, so the pointer is cleared before returning.
    m_callback = nullptr;
    m_callbackError = nullptr;
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
}
