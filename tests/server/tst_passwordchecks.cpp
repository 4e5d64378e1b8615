// The password checks' places on their own (TPasswordChecks): hellos with a
// valid token first; then addresses that logged in before and strangers take
// turns; within a lane the address placed longest ago goes first, so one
// address (or many of an insider's) cannot hold the places while an honest
// one waits; a full line takes a newcomer in place of the latest hello of the
// address with the most waiting, and refuses it when none has more than its own.

#include "passwordchecks.h"

#include <QtTest>

#include <deque>

namespace {
using TLane = TPasswordChecks::TLane;

// The checks' work held, to be run one at a time: the order places were given in.
struct TQueue {
    std::deque<std::function<void()>> work;
    QStringList placed;     // the labels given a place, in order
    QStringList unplaced;   // those told they have none
};

TPasswordChecks::TWork labelled(TQueue &q, const QString &label)
{
    return [&q, label](bool placed) { (placed ? q.placed : q.unplaced) << label; };
}

// Runs the held work till none is left, each placed check giving its place back at once.
void runAll(TPasswordChecks &checks, TQueue &q, const QHash<QString, TLane> &lanes)
{
    while (!q.work.empty()) {
        const auto w = std::move(q.work.front());
        q.work.pop_front();
        const qsizetype before = q.placed.size();
        w();
        if (q.placed.size() > before)
            checks.Leave(lanes.value(q.placed.last()), 0.0);
    }
}
} // namespace

class TestPasswordChecks : public QObject {
    Q_OBJECT
private slots:
    void lanesTakeTurns();
    void addressPlacedLongestAgoFirst();
    void fullLineTakesTheNewcomer();
};

// Hellos of known addresses and strangers waiting at once are placed in
// turn; a valid token's goes before both.
void TestPasswordChecks::lanesTakeTurns()
{
    TQueue q;
    TPasswordChecks checks(2, 100, [&q](std::function<void()> w) { q.work.push_back(std::move(w)); });
    QHash<QString, TLane> lanes;
    const qint64 deadline = std::numeric_limits<qint64>::max();
    // (A first stranger takes the one place of the counted lanes: the others wait.)
    lanes.insert(QStringLiteral("s0"), TLane::Stranger);
    QVERIFY(checks.Submit(TLane::Stranger, "10.0.0.100", deadline, labelled(q, QStringLiteral("s0"))));
    for (int i = 1; i <= 3; ++i) {
        for (const auto &[lane, prefix] : {std::pair{TLane::Known, "k"}, std::pair{TLane::Stranger, "s"}}) {
            const QString label = QLatin1String(prefix) + QString::number(i);
            lanes.insert(label, lane);
            QVERIFY(checks.Submit(lane, label.toUtf8(), deadline, labelled(q, label)));
        }
    }
    lanes.insert(QStringLiteral("t1"), TLane::Token);
    QVERIFY(checks.Submit(TLane::Token, "10.0.0.200", deadline, labelled(q, QStringLiteral("t1"))));
    runAll(checks, q, lanes);
    QCOMPARE(q.placed, (QStringList{"s0", "t1", "k1", "s1", "k2", "s2", "k3", "s3"}));
    QVERIFY(q.unplaced.isEmpty());
}

// One address sends many hellos, another one: the other is placed next
// after the first of the many, never behind them all.
void TestPasswordChecks::addressPlacedLongestAgoFirst()
{
    TQueue q;
    TPasswordChecks checks(2, 100, [&q](std::function<void()> w) { q.work.push_back(std::move(w)); });
    QHash<QString, TLane> lanes;
    const qint64 deadline = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 4; ++i) {
        const QString label = QStringLiteral("a%1").arg(i);
        lanes.insert(label, TLane::Known);
        QVERIFY(checks.Submit(TLane::Known, "insider", deadline, labelled(q, label)));
    }
    lanes.insert(QStringLiteral("b"), TLane::Known);
    QVERIFY(checks.Submit(TLane::Known, "honest", deadline, labelled(q, QStringLiteral("b"))));
    runAll(checks, q, lanes);
    QCOMPARE(q.placed, (QStringList{"a0", "b", "a1", "a2", "a3"}));
}

// A full line of one lane: a hello of an address with fewer waiting takes the
// place of the latest of the address with the most (that one told it has no
// place); one from an address with as many as any other is refused.
void TestPasswordChecks::fullLineTakesTheNewcomer()
{
    TQueue q;
    TPasswordChecks checks(2, 100, [&q](std::function<void()> w) { q.work.push_back(std::move(w)); });
    const qint64 deadline = std::numeric_limits<qint64>::max();
    // (The first is placed at once; the line then holds MostWaiting more.)
    QVERIFY(checks.Submit(TLane::Stranger, "first", deadline, labelled(q, QStringLiteral("first"))));
    // flood0 has the most waiting, the three others as many each.
    const int per = TPasswordChecks::MostWaiting / 4 - 1;
    const int most = TPasswordChecks::MostWaiting - 3 * per;
    for (int a = 0; a < 4; ++a)
        for (int i = 0; i < (a == 0 ? most : per); ++i)
            QVERIFY(checks.Submit(TLane::Stranger, QByteArray("flood") + QByteArray::number(a), deadline,
                                  labelled(q, QStringLiteral("f%1-%2").arg(a).arg(i))));
    QCOMPARE(checks.Waiting(), TPasswordChecks::MostWaiting);
    QVERIFY(checks.Submit(TLane::Stranger, "newcomer", deadline, labelled(q, QStringLiteral("n"))));
    QCOMPARE(checks.Waiting(), TPasswordChecks::MostWaiting);
    // (Told at once, through the work handed over.)
    for (auto &w : q.work)
        w();
    q.work.clear();
    QCOMPARE(q.unplaced, QStringList{QStringLiteral("f0-%1").arg(most - 1)});
    // An address with as many waiting as any: no room for it.
    QVERIFY(!checks.Submit(TLane::Stranger, "flood0", deadline, labelled(q, QStringLiteral("x"))));
    // The tokens' line is another.
    QVERIFY(checks.Submit(TLane::Token, "flood1", deadline, labelled(q, QStringLiteral("t"))));
    checks.Drain();
}

QTEST_GUILESS_MAIN(TestPasswordChecks)
#include "tst_passwordchecks.moc"
