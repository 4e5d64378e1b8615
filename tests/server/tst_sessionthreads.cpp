// The server's session threads on their own (TSessionThreads): connections
// one after another are served by a few kept threads, each with a working
// event loop; connections at once each get a thread of their own (none waits behind
// another's), and once they have ended only Keep threads stay.

#include "sessionthreads.h"

#include <QEventLoop>
#include <QSemaphore>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <set>

class TestSessionThreads : public QObject {
    Q_OBJECT
private slots:
    void oneAfterAnotherOnOneThread();
    void manyAtOnceThenFewKept();
};

// 200 short connections, each served with its own event loop and timer, the
// next one given once the last has ended: a few threads serve them all.
void TestSessionThreads::oneAfterAnotherOnOneThread()
{
    TSessionThreads threads;
    std::mutex mutex;
    std::set<Qt::HANDLE> seen;
    QSemaphore done;
    int timersFired = 0;
    for (int i = 0; i < 200; ++i) {
        threads.Run([&] {
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&] {
                ++timersFired;
                loop.quit();
            });
            loop.exec();
            {
                std::lock_guard lock(mutex);
                seen.insert(QThread::currentThreadId());
            }
            done.release();
        });
        QVERIFY(done.tryAcquire(1, 10000));
    }
    QCOMPARE(timersFired, 200);
    // (A thread may still be on its way back to wait when the next comes: one
    // more is made then, and kept; never one per connection.)
    QVERIFY2(int(seen.size()) <= TSessionThreads::Keep + 1, qPrintable(QString::number(seen.size())));
    QVERIFY(threads.Count() <= TSessionThreads::Keep + 1);
}

// 30 connections held open at once: each is served at once on a thread of
// its own; when they end, the threads beyond Keep end too.
void TestSessionThreads::manyAtOnceThenFewKept()
{
    constexpr int kAtOnce = 30;
    TSessionThreads threads;
    std::atomic<int> running{0};
    QSemaphore release;
    QSemaphore ended;
    for (int i = 0; i < kAtOnce; ++i)
        threads.Run([&] {
            ++running;
            release.acquire();
            ended.release();
        });
    QTRY_COMPARE_WITH_TIMEOUT(running.load(), kAtOnce, 10000);
    QCOMPARE(threads.Count(), kAtOnce);
    release.release(kAtOnce);
    QVERIFY(ended.tryAcquire(kAtOnce, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(threads.Count() <= TSessionThreads::Keep, 10000);
    // The kept ones serve the next connections.
    QSemaphore again;
    threads.Run([&] { again.release(); });
    QVERIFY(again.tryAcquire(1, 10000));
    QVERIFY(threads.Count() <= TSessionThreads::Keep);
}

QTEST_GUILESS_MAIN(TestSessionThreads)
#include "tst_sessionthreads.moc"
