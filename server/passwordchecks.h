#pragma once
// TPasswordChecks: the password checks of the hellos (PBKDF2, the costly part
// of a login), at most Most() at a time and one place more for hellos with a
// valid login token, given in the order of their lanes: valid tokens first,
// then addresses that logged in before, then every other. The checks a
// stranger can cause (those of hellos without a valid token: the two last
// lanes) run one at a time and together take no more than StrangerPercent of
// one processor's time, as the checks themselves measure it: past that share
// they wait for it to come back. A hello waiting for its check holds no
// thread: its check is work handed to the server's threads when its place
// comes. Work past its deadline (the login's), or finding its lane's line
// full, is told it has no place (its hello is answered busy).
//
//   checks.Submit(lane, deadline, [](bool placed) {
//       if (placed) { ... the check ...; checks.Leave(lane, cpuMs); }
//       ... the answer ...
//   });

#include "loginreader.h"

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TPasswordChecks {
public:
    enum class TLane { Token, Known, Stranger };
    // Hellos that may wait in one lane's line.
    static constexpr int MostWaiting = 32;
    // The strangers' share of this many ms may be saved up while none come.
    static constexpr qint64 SavedMs = 1000;

    // Runs work on one of the server's threads.
    using TRun = std::function<void(std::function<void()>)>;
    // A check's work: placed, its place is taken (Leave gives it back); else none came in time.
    using TWork = std::function<void(bool placed)>;

    TPasswordChecks(int most, int strangerPercent, TRun run);
    ~TPasswordChecks();
    TPasswordChecks(const TPasswordChecks &) = delete;
    TPasswordChecks &operator=(const TPasswordChecks &) = delete;

    // Hands a check over: run at once when its place is free, else when it
    // comes (or unplaced at its deadline). False: the lane's line is full, the work is not taken.
    bool Submit(TLane lane, qint64 deadline, TWork work);
    // Waits on the calling thread for a place within the wait (a hello of a
    // session that has its own thread); false when none came in time.
    bool Enter(TLane lane, const TLoginWait &wait);
    // A check is done: its place goes back, with the processor's time it took (ms).
    void Leave(TLane lane, double cpuMs);
    // Work past its deadline is told so, places that came free are given (called now and then).
    void Pump();
    // Whatever waits is told it has no place (the server stops).
    void Drain();

    int Most() const { return m_most; }
    // Checks waiting now, in every lane.
    int Waiting() const;
    // The calling thread's processor time so far (ms): what Leave is told a check took.
    static double ThreadCpuMs();

private:
    struct TSync;   // a thread waiting in Enter
    struct TWaiting {
        qint64 deadline = 0;
        TWork work;
        std::shared_ptr<TSync> sync;
    };
    static bool counted(TLane lane) { return lane != TLane::Token; }
    // The strangers' share now (ms of a processor's time; may be below 0 after a long check).
    double share(qint64 now);
    // Whether a check of the lane may start now.
    bool mayStart(TLane lane, qint64 now);
    // With the mutex held: the places that may be given are given and what is
    // past its deadline (all: everything waiting) is told so; the work to hand
    // to the threads once the mutex is let go.
    std::vector<std::function<void()>> dispatch(bool all = false);

    const int m_most;
    const double m_percent;
    const TRun m_run;
    mutable std::mutex m_mutex;
    std::condition_variable m_given;
    std::deque<TWaiting> m_lines[3];
    int m_taken = 0;            // places taken, every lane
    int m_strangers = 0;        // of them by the two counted lanes
    double m_share = 0;
    qint64 m_shareAt = -1;
};
