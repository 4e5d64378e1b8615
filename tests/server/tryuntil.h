#pragma once
// Attempts with effects made again until one does what was wanted.

#include <QElapsedTimer>
#include <QTest>

// An attempt with effects (a login) made until done(its result) holds or ms
// have passed, the events served between tries: its last result. (A QTRY_
// macro evaluates its expression again after it held: a login made twice,
// the second perhaps refused while the first one's place is still counted.)
template <typename Attempt, typename Done>
auto tryUntil(int ms, Attempt attempt, Done done) -> decltype(attempt())
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        auto result = attempt();
        if (done(result) || t.elapsed() >= ms)
            return result;
        QTest::qWait(50);
    }
}
