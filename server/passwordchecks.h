#pragma once
// TPasswordChecks: the password checks of the hellos (PBKDF2, the costly part
// of a login), at most Most() at a time and one place more for hellos with a
// valid login token. Hellos with a valid token go first; then the hellos of
// addresses that logged in before and those of every other take turns, a
// place for one lane and the next for the other while both have hellos
// waiting. In every lane the next place goes to the address that had one
// longest ago (one never placed first), the oldest of its hellos first, and a
// full line takes a newcomer in place of the latest hello of an address that
// has more waiting than the newcomer's: so no address holds more than its
// share, however many hellos it sends. The checks a stranger can cause
// (those of hellos without a valid token: the two last lanes) run one at a
// time and together take no more than StrangerPercent of one processor's
// time, as the checks themselves measure it: past that share they wait for it
// to come back. A hello waiting for its check holds no thread: its check is
// work handed to the server's threads when its place comes. Work past its
// deadline (the login's), or finding no room in its lane's line, is told it
// has no place (its hello is answered busy).
//
//   checks.Submit(lane, address, deadline, [](bool placed) {
//       if (placed) { ... the check ...; checks.Leave(lane, cpuMs); }
//       ... the answer ...
//   });

#include "loginreader.h"

#include <QByteArray>
#include <QHash>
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
    // Hellos that may wait in a line: the two lanes of hellos without a
    // valid token, and that of the valid tokens (only their holders reach it).
    static constexpr int MostWaiting = 32;
    static constexpr int MostWaitingTokens = 256;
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

    // Hands a check of a hello from address (its key) over: run at once when
    // its place is free, else when it comes (or unplaced at its deadline, or
    // when an address with fewer waiting takes its room in the line). False:
    // the lane's line has no room for it, the work is not taken.
    bool Submit(TLane lane, const QByteArray &address, qint64 deadline, TWork work);
    // Waits on the calling thread for a place within the wait (a hello of a
    // session that has its own thread); false when none came in time.
    bool Enter(TLane lane, const QByteArray &address, const TLoginWait &wait);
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
        QByteArray address;
    };
    using TLine = std::deque<TWaiting>;
    static bool counted(TLane lane) { return lane != TLane::Token; }
    // The strangers' share now (ms of a processor's time; may be below 0 after a long check).
    double share(qint64 now);
    // Whether a check of the lane may start now.
    bool mayStart(TLane lane, qint64 now);
    // Room in the lane's line for a hello of address: true when there was
    // some or one was made (the latest of the address with the most waiting,
    // when it has more than address: told it has no place, through *told).
    bool room(TLane lane, const QByteArray &address, std::vector<std::function<void()>> *told, bool *woken);
    // The lane's next to be placed: of the address placed longest ago, its oldest.
    TLine::iterator next(TLine &line);
    // A waiting hello is told it has no place (work to hand over, or a thread to wake).
    static void unplaced(TWaiting &w, std::vector<std::function<void()>> *told, bool *woken);
    // With the mutex held: the places that may be given are given and what is
    // past its deadline (all: everything waiting) is told so; the work to hand
    // to the threads once the mutex is let go.
    std::vector<std::function<void()>> dispatch(bool all = false);
    // The address has its place now (the turns within a lane).
    void placed(const QByteArray &address);

    const int m_most;
    const double m_percent;
    const TRun m_run;
    mutable std::mutex m_mutex;
    std::condition_variable m_given;
    TLine m_lines[3];
    int m_taken = 0;            // places taken, every lane
    int m_strangers = 0;        // of them by the two counted lanes
    double m_share = 0;
    qint64 m_shareAt = -1;
    TLane m_lastCounted = TLane::Stranger;   // the counted lane placed last (the other's turn next)
    QHash<QByteArray, quint64> m_placedAt;   // an address's latest place (m_tick then)
    quint64 m_tick = 0;
};
