#include "writelock.h"

#include <chrono>

qint64 TWriteQueue::Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TWriteQueue::placeWaiters()
{
    // A user keeps one place: its first writer in the line, unless its writer holds the lock.
    for (TWaiter *w : m_line) {
        if (w->place != 0 || (m_held && w->user == m_holder))
            continue;
        bool ahead = false;
        for (const TWaiter *o : m_line) {
            if (o == w)
                break;
            if (o->user == w->user) {
                ahead = true;
                break;
            }
        }
        if (!ahead)
            w->place = ++m_nextPlace;
    }
}

bool TWriteQueue::mayTake(const TWaiter *w, qint64 now) const
{
    if (m_held || w->place == 0 || w->notBefore > now)
        return false;
    // The earliest place among those that may start now.
    for (const TWaiter *o : m_line)
        if (o != w && o->place != 0 && o->place < w->place && o->notBefore <= now)
            return false;
    return true;
}

qint64 TWriteQueue::nextStart(qint64 now) const
{
    qint64 next = 0;
    for (const TWaiter *o : m_line)
        if (o->notBefore > now && (next == 0 || o->notBefore < next))
            next = o->notBefore;
    return next;
}

bool TWriteQueue::Enter(const QString &user, qint64 notBefore, qint64 waitMs, const std::atomic<bool> *stop)
{
    std::unique_lock lock(m_mutex);
    TWaiter me;
    me.user = user;
    me.notBefore = notBefore;
    m_line.push_back(&me);
    placeWaiters();
    const qint64 giveUp = Now() + qMax<qint64>(0, waitMs);
    for (;;) {
        const qint64 now = Now();
        if (mayTake(&me, now)) {
            m_line.remove(&me);
            m_held = true;
            m_holder = user;
            return true;
        }
        if (now >= giveUp || (stop && stop->load())) {
            m_line.remove(&me);
            placeWaiters();
            lock.unlock();
            m_changed.notify_all();   // a writer behind it may start now
            return false;
        }
        // Woken when the lock is left or the line changes; else at the next moment a rest ends.
        qint64 until = giveUp;
        if (const qint64 start = nextStart(now); start > 0 && start < until)
            until = start;
        m_changed.wait_for(lock, std::chrono::milliseconds(until - now));
    }
}

void TWriteQueue::Leave()
{
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_holder.clear();
        // The holder's next writer goes to the end of the line.
        placeWaiters();
    }
    m_changed.notify_all();
}

void TWriteQueue::Interrupt()
{
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

int TWriteQueue::Waiting() const
{
    std::lock_guard lock(m_mutex);
    return int(m_line.size());
}
