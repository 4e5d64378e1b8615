#pragma once
// TLoginLimits: what one server counts of its logins against guessing.
//
// Per user code, across every address, the wrong passwords within
// LockoutWindowMinutes (a code nobody has counts alike): once a code has
// LockoutFailures of them, a hello for it without a valid login token is
// refused at once and its password is not checked. Hellos whose check is
// still running count as well, so however many come at once, no more than
// LockoutFailures wrong passwords of a code are checked in a window.
// Per client address (an IPv6 one by its /64), for hellos without a valid
// token: a failure sets a moment before which the address's next attempt is
// refused at once (LoginDelayMs, doubled for each failure of the address
// within the window, up to LoginDelayMaxMs), and at most ChecksPerAddress of
// its attempts are checked at a time.
// A valid token's hello passes these; the token allows TokenFailures wrong
// passwords within the window, and is void after that.
// Every table is bounded: when one is full of live entries, the newcomers
// share one entry (they are limited together).
// No attempt waits here: each is let through or refused at once.

#include "serverconfig.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <atomic>

// A login token: 128 random bits a workstation carries from one login to its
// next; the server keeps only its hash (the table wwl_login_token).
namespace LoginToken {
QString New();                         // 32 hex digits
QString Hash(const QString &token);    // SHA-256 in hex; empty when the text is no token
QString Moment(const QDateTime &utc);  // as the table keeps its moments
} // namespace LoginToken

class TLoginLimits {
public:
    static constexpr int ChecksPerAddress = 4;
    // Entries of each table (codes, addresses, tokens).
    static constexpr int MostEntries = 20000;

    explicit TLoginLimits(const TServerConfig &config) : m_config(config) {}

    enum class TVerdict { Check, CodeLocked, TooFrequent };

    // A hello without a valid token: whether its password is checked. A
    // checked one holds a place among its code's and its address's checks
    // until Done (TCheckPlace gives it back).
    TVerdict Admit(const QString &code, const QString &address);
    void Done(const QString &code, const QString &address);

    // The outcome of a checked password; for a wrong one, what followed.
    struct TFailure {
        bool codeLocked = false;   // the code has just reached its limit
        bool tokenVoid = false;    // the token has just used up its failures
    };
    TFailure Failed(const QString &code, const QString &address, const QString &tokenHash);
    void Passed() { ++m_checked; }
    // Passwords checked so far (right and wrong) and the wrong ones.
    qint64 Checked() const { return m_checked; }
    qint64 Wrong() const { return m_wrong; }

    // Whether a token was voided by its failures here.
    bool TokenVoid(const QString &hash) const;

    // The key of a client address: itself, an IPv6 address its /64.
    static QString AddressKey(const QString &address);

private:
    struct TCode {
        QList<qint64> failures;   // the latest ones (steady ms), at most LockoutFailures
        int checking = 0;
    };
    struct TAddress {
        QList<qint64> failures;   // within the window, at most as many as double the delay to its top
        qint64 nextAllowed = 0;
        int checking = 0;
    };
    qint64 windowStart(qint64 now) const;
    static int within(const QList<qint64> &times, qint64 since);
    // The entry of key, made when missing; when the table is full of live entries, the shared one.
    template <typename T, typename Live>
    T &entry(QHash<QByteArray, T> &table, const QByteArray &key, qint64 &lastPurge, qint64 now, Live live);
    template <typename T>
    static T *find(QHash<QByteArray, T> &table, const QByteArray &key);
    static QByteArray codeKey(const QString &code);

    const TServerConfig &m_config;
    mutable QMutex m_mutex;
    QHash<QByteArray, TCode> m_codes;         // by a hash of the lower-case code
    QHash<QByteArray, TAddress> m_addresses;  // by AddressKey
    QHash<QByteArray, QList<qint64>> m_tokenFailures;   // by the token's hash
    qint64 m_codesPurged = 0, m_addressesPurged = 0, m_tokensPurged = 0;
    QSet<QString> m_voided;
    std::atomic<qint64> m_checked{0};
    std::atomic<qint64> m_wrong{0};
};

// A place among the checks, given back when it goes.
class TCheckPlace {
public:
    TCheckPlace(TLoginLimits &limits, QString code, QString address)
        : m_limits(limits), m_code(std::move(code)), m_address(std::move(address))
    {
    }
    ~TCheckPlace() { m_limits.Done(m_code, m_address); }
    TCheckPlace(const TCheckPlace &) = delete;
    TCheckPlace &operator=(const TCheckPlace &) = delete;

private:
    TLoginLimits &m_limits;
    QString m_code;
    QString m_address;
};
