#pragma once
// TTokenWrites: the login tokens that good logins were given but could not
// write within their deadline (the tokens' table locked, the database quiet
// or gone for a moment). A thread of its own writes each as soon as the table
// takes it, trying again while it cannot (every wait bounded, and ended when
// the server stops); meanwhile a hello that carries one for its code is taken
// as carrying a valid token. A token voided meanwhile is never written. At
// most Most wait; past them the oldest is given up (the server's log says so:
// its workstation logs in with its password next time and gets another).
//
//   TTokenWrites writes(writeRow, deleteRow);   // each: bool(const TTokenIssue &, const TLoginWait &)
//   writes.Add(issue);   // the login is answered with the token at once

#include "loginreader.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// A token issued at a good login, and what its row holds.
struct TTokenIssue {
    QString hash;
    QString code;
    QDateTime expires;   // UTC
    QDateTime issued;    // UTC, with its milliseconds
    int tokensPerCode = 0;
    // The values of TLoginReader::TWrite::IssueToken.
    QStringList Values() const;
};

class TTokenWrites {
public:
    static constexpr int Most = 1000;
    // Writes one (true: written; false: not now); may throw TDbError.
    using TWriter = std::function<bool(const TTokenIssue &, const TLoginWait &)>;

    // write writes a token's row, erase deletes it (a token voided while its row was being written).
    TTokenWrites(TWriter write, TWriter erase);
    ~TTokenWrites();   // Stop
    TTokenWrites(const TTokenWrites &) = delete;
    TTokenWrites &operator=(const TTokenWrites &) = delete;

    // A token to write as soon as the table takes it.
    void Add(TTokenIssue issue);
    // The token with this hash still waiting to be written.
    std::optional<TTokenIssue> Find(const QString &hash) const;
    // A voided token: never written.
    void Drop(const QString &hash);
    // How many wait.
    int Waiting() const;
    // The thread ends (within a tenth of a second of a wait); what still waits is given up, and said.
    void Stop();

private:
    void run();

    const TWriter m_write;
    const TWriter m_erase;
    mutable std::mutex m_mutex;
    QString m_writing;         // the hash being written now
    bool m_voidedMeanwhile = false;   // it was voided while it was
    std::condition_variable m_wake;
    std::deque<TTokenIssue> m_waiting;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
