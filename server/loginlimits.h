#pragma once
// TLoginLimits: what one server counts of its logins against guessing and
// against floods of good ones.
//
// Per user code, as the users table compares it (exactly), across every
// address, the wrong passwords within LockoutWindowMinutes: once a code has
// LockoutFailures of them, a hello for it without a valid login token is
// refused at once and its password is not checked. Hellos whose check is
// still running count as well, so however many come at once, no more than
// LockoutFailures wrong passwords of a code are checked in a window without a
// token. A code the users table holds has an entry of its own, never shared,
// never dropped while it counts anything (however many other codes fail);
// codes the table does not hold share a fixed number of buckets, chosen by a
// hash keyed with a secret of this process (nobody outside can aim at the
// bucket of a chosen code), so an unknown code never counts on a real code's
// entry.
// Per client address (an IPv6 one by its /64), for hellos without a valid
// token: a failure sets a moment before which the address's next attempt is
// refused at once (LoginDelayMs, doubled for each failure of the address
// within the window, up to LoginDelayMaxMs), and at most ChecksPerAddress of
// its attempts are checked at a time. When that table is full, the entries
// counting least (no check running, the oldest activity) make room: a new
// address is never refused because other addresses filled it.
// A valid token's hello passes these; the token allows TokenFailures wrong
// passwords within the window (its checks running counted as well: past
// them its next hello is refused as too frequent, never taken as one
// without the token), and is void after that.
// Good logins are counted too, never as failures: a code has at most
// GoodLoginsPerCode of them a minute and an address GoodLoginsPerAddress (the
// checks running with a valid token counted as well); past them, the next
// hello of that code or from that address is refused at once, in words.
// The addresses that had a good login are known: their checks go before
// those of addresses never seen (TPasswordChecks).
// A place taken at Admit (TPlace) is given back to the entry it was taken from.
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
#include <vector>

// A login token: 128 random bits a workstation carries from one login to its
// next; the server keeps only its hash (the table wwl_login_token).
namespace LoginToken {
QString New();                         // 32 hex digits
QString Hash(const QString &token);    // SHA-256 in hex; empty when the text is no token
QString Moment(const QDateTime &utc);  // as the table keeps its moments
QString Issued(const QDateTime &utc);  // the same with its milliseconds: the order tokens were issued in
} // namespace LoginToken

class TLoginLimits {
public:
    static constexpr int ChecksPerAddress = 4;
    // Entries of the addresses' and the tokens' tables (the bound the settings' test hook may lower).
    static constexpr int MostEntries = 20000;
    // The buckets the codes the users table does not hold share.
    static constexpr int UnknownBuckets = 1024;
    // The window of the good logins' rates.
    static constexpr qint64 GoodWindowMs = 60 * 1000;

    explicit TLoginLimits(const TServerConfig &config);

    enum class TVerdict {
        Check,         // checked (a place is taken)
        CodeLocked,    // the code is over its wrong passwords (no token)
        TooFrequent,   // the address is put off, or has its checks running; or the token has its checks running
        CodeRate,      // the code has had its good logins of the minute
        AddressRate,   // the address has
        TokenVoid,     // the token has used up its wrong passwords (taken as none)
    };

    // Where a check's place was taken (for Done).
    struct TPlace {
        QByteArray code;      // the key of a known code's entry; empty: the bucket
        int bucket = -1;
        QByteArray address;
        QByteArray token;     // a token's place (AdmitToken)
    };

    // Before anything of a hello is read: CodeRate or AddressRate when its
    // code or its address has had its good logins of the minute, TooFrequent
    // when it carries no token seen valid (TokenSeenValid) and its address is
    // put off or has its checks running; else Check (nothing is taken).
    TVerdict Screen(const QString &code, const QString &address, bool validToken) const;
    // A hello without a valid token: whether its password is checked; known
    // says whether the users table holds the code. A checked one holds a place
    // among its code's and its address's checks until Done (TCheckPlace).
    TVerdict Admit(const QString &code, bool known, const QString &address, TPlace *place);
    // A hello with a valid token of the code: Check when the token may have its
    // password checked (its failures and its running checks below
    // TokenFailures, the code's and the address's good logins below their
    // rates); a checked one holds a place until Done.
    TVerdict AdmitToken(const QString &tokenHash, const QString &code, const QString &address, TPlace *place);
    void Done(const TPlace &place);

    // The outcome of a checked password; for a wrong one, what followed.
    struct TFailure {
        bool codeLocked = false;   // the code has just reached its limit
        bool tokenVoid = false;    // the token has just used up its failures
    };
    TFailure Failed(const QString &code, bool known, const QString &address, const QString &tokenHash);
    // A right password: a good login of the code from the address (counted in their rates; the address is known).
    void Passed(const QString &code, const QString &address);
    // A hello carried a token the database does not hold as valid for its
    // code: its address's next attempt without one seen valid is put off, as
    // after a wrong password (no failure of a code).
    void TokenRefused(const QString &address);
    // Passwords checked so far (right and wrong) and the wrong ones.
    qint64 Checked() const { return m_checked; }
    qint64 Wrong() const { return m_wrong; }

    // Whether a token was voided by its failures here.
    bool TokenVoid(const QString &hash) const;
    // The tokens the database was last seen to hold as valid (at a login that
    // carried one, when one was issued), MostEntries at most: a hello that
    // carries one of them is answered before any other. A token found
    // invalid, or voided, is no longer one of them.
    void TokenValid(const QString &hash);
    void TokenInvalid(const QString &hash);
    bool TokenSeenValid(const QString &hash) const;
    int TokensSeenValid() const;   // how many
    // Whether a good login came from the address (as long as this server runs, the latest MostEntries).
    bool Known(const QString &address) const;

    // The key of a client address: itself, an IPv6 address its /64.
    static QString AddressKey(const QString &address);

private:
    struct TCode {
        QList<qint64> failures;   // the latest ones (steady ms), at most LockoutFailures
        QList<qint64> good;       // the good logins within GoodWindowMs, at most GoodLoginsPerCode
        int checking = 0;         // checks running without a valid token
        int tokenChecking = 0;    // with one
        bool Busy() const { return checking > 0 || tokenChecking > 0; }
    };
    struct TAddress {
        QList<qint64> failures;   // within the window, at most as many as double the delay to its top
        QList<qint64> good;       // as the code's
        qint64 nextAllowed = 0;
        quint64 last = 0;         // its latest attempt (m_tick then)
        int checking = 0;
        int tokenChecking = 0;
        bool Busy() const { return checking > 0 || tokenChecking > 0; }
    };
    struct TToken {
        QList<qint64> failures;
        quint64 last = 0;         // its latest attempt (m_tick then)
        int checking = 0;
        bool Busy() const { return checking > 0; }
    };
    qint64 windowStart(qint64 now) const;
    static int within(const QList<qint64> &times, qint64 since);
    static void keep(QList<qint64> &times, qint64 now, qint64 since, int most);
    QByteArray codeKey(const QString &code) const;
    int bucketOf(const QString &code) const;
    TCode &code(const QString &code, bool known, qint64 now);
    TAddress &address(const QByteArray &key, qint64 now);
    // A failure of the address: its next attempt put off (with m_mutex held).
    void putOff(const QString &address, qint64 now);
    TToken &token(const QByteArray &key, qint64 now);
    // Room for a new entry in a full table: the entries no longer counting go,
    // then the quietest ones with no check running.
    template <typename T, typename Live>
    void makeRoom(QHash<QByteArray, T> &table, qint64 now, Live live);
    int most() const;

    const TServerConfig &m_config;
    QByteArray m_secret;   // the buckets' hash key, new in every process
    mutable QMutex m_mutex;
    QHash<QByteArray, TCode> m_codes;         // known codes, by a hash of the code as it is
    std::vector<TCode> m_unknown;             // the buckets of the unknown codes
    qint64 m_codesPurged = 0;
    QHash<QByteArray, TAddress> m_addresses;  // by AddressKey
    QHash<QByteArray, TToken> m_tokens;       // by the token's hash
    QHash<QByteArray, quint64> m_known;       // addresses with a good login (AddressKey), their latest (m_tick)
    QSet<QString> m_voided;
    QSet<QString> m_valid;   // (TokenValid)
    quint64 m_tick = 0;   // counts the attempts: the order of the entries' activity
    std::atomic<qint64> m_checked{0};
    std::atomic<qint64> m_wrong{0};
};

// A place among the checks, given back when it goes.
class TCheckPlace {
public:
    TCheckPlace(TLoginLimits &limits, TLoginLimits::TPlace place) : m_limits(limits), m_place(std::move(place)) {}
    ~TCheckPlace() { m_limits.Done(m_place); }
    TCheckPlace(const TCheckPlace &) = delete;
    TCheckPlace &operator=(const TCheckPlace &) = delete;

private:
    TLoginLimits &m_limits;
    TLoginLimits::TPlace m_place;
};
