#pragma once
// TLoginLimits: what one server counts of its logins against guessing and
// against floods of good ones.
//
// Per user code, as the users table compares it (exactly), across every
// address, the wrong passwords within LockoutWindowMinutes: once a code has
// LockoutFailures of them, a hello for it without a valid login token is
// refused at once and its password is not checked. Hellos without a token
// whose check is still running count as well (a token's wrong passwords count
// on its code too, once checked; its checks running are bounded by the
// token's own TokenFailures), so however many come at once, in whatever mix,
// no more than LockoutFailures wrong passwords of a code are checked in a
// window without a token, and TokenFailures with each valid token. A code
// the users table holds has an entry of its own, never shared,
// never dropped while it counts anything (however many other codes fail); the
// server names them at its start (KnownCodes) and adds each it reads later;
// codes the table does not hold share a fixed number of buckets, chosen by a
// hash keyed with a secret of this process (nobody outside can aim at the
// bucket of a chosen code), so an unknown code never counts on a real code's
// entry.
// Per client address (an IPv6 one by its /64) and user code, for hellos
// without a valid token: a failure sets a moment before which that address's
// next attempt for that code is refused at once (LoginDelayMs, doubled for
// each failure of the two within the window, up to LoginDelayMaxMs); a
// colleague's code at the same address is not put off by it. Codes the users
// table does not hold count as one code of the address. A hello refused for a
// locked code puts its address's next attempts for it off alike (those are
// told the lock while it lasts, the longer wait). At most
// ChecksPerAddress attempts of an address are checked at a time. When a table
// is full, the entries counting least (no check running, the oldest
// activity) make room: a new address is never refused because other addresses
// filled it.
// A valid token's hello passes these; the token allows TokenFailures wrong
// passwords within the window (its checks running counted as well: past
// them its next hello is refused as too frequent, never taken as one
// without the token), and is void after that.
// Good logins are counted too, never as failures. Those without a valid
// token: a code has at most GoodLoginsPerCode of them a minute and an address
// GoodLoginsPerAddress, the checks running counted as well (so exactly, under
// any concurrency); past them, the next such hello of that code or from that
// address is refused at once, in words, with when to try again. A login with
// a valid token is a workstation's own: it counts against neither, only
// against its own token, which has at most GoodLoginsPerCode good logins a
// minute.
// The addresses that had a good login are known: their checks take turns
// with those of addresses never seen (TPasswordChecks).
// A place taken at Admit (TPlace) is given back to the entry it was taken from.
// No attempt waits here: each is let through or refused at once.
// The limits' clock (steady ms) is TConnectionGuard::Now unless the
// constructor is given another (the tests' own).

#include "serverconfig.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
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
    // A locked code's valid tokens are read again at most this often, for a
    // hello that carries a token this server has not seen (TokenReadDue).
    static constexpr qint64 TokenReadMs = 5000;

    // The moment now, in steady ms.
    using TClock = std::function<qint64()>;
    explicit TLoginLimits(const TServerConfig &config, TClock clock = {});

    enum class TVerdict {
        Check,         // checked (a place is taken)
        CodeLocked,    // the code is over its wrong passwords (no token)
        TooFrequent,   // the address is put off for the code, or has its checks running; or the token has its checks running
        CodeRate,      // the code has had its good logins of the minute (without a token)
        AddressRate,   // the address has
        TokenRate,     // the token has had its own
        TokenVoid,     // the token has used up its wrong passwords (taken as none)
    };

    // Where a check's place was taken (for Done).
    struct TPlace {
        QByteArray code;      // the key of a known code's entry; empty: the bucket
        int bucket = -1;
        QByteArray address;   // (none for a token's)
        QByteArray token;     // a token's place (AdmitToken)
    };

    // The codes the users table holds (read as the server starts): each has an entry of its own.
    void KnownCodes(const QStringList &codes);
    // Before anything of a hello is read. With a token seen valid
    // (TokenSeenValid): TokenRate when the token has had its good logins of
    // the minute, else Check. Without one: CodeLocked when the code is over
    // its wrong passwords, whatever else holds the hello back (the address
    // put off for the code, unless it is already; but Check when the hello
    // carries a token, the address is not put off and the code's tokens are
    // due to be read again: TokenReadDue); CodeRate or AddressRate when the
    // code or the address has had its good logins of the minute; TooFrequent
    // when the address is put off for the code (the codes the users table
    // does not hold: for all of them) or has its checks running. Nothing is
    // taken. *retryMs (when given): when a refused one may be tried again.
    TVerdict Screen(const QString &code, const QString &address, const QString &tokenHash, qint64 *retryMs = nullptr);
    // A hello without a valid token: whether its password is checked; known
    // says whether the users table holds the code. A checked one holds a place
    // among its code's and its address's checks until Done (TCheckPlace). A
    // locked code's puts the address off for the code.
    TVerdict Admit(const QString &code, bool known, const QString &address, TPlace *place, qint64 *retryMs = nullptr);
    // A hello with a valid token of the code: Check when the token may have its
    // password checked (its failures and its running checks below
    // TokenFailures, its own good logins below their rate); a checked one
    // holds a place until Done.
    TVerdict AdmitToken(const QString &tokenHash, const QString &code, const QString &address, TPlace *place,
                        qint64 *retryMs = nullptr);
    void Done(const TPlace &place);

    // Whether the code (of the users table) is over its wrong passwords now.
    bool Locked(const QString &code) const;
    // A hello carries a token this server has not seen, for a locked code:
    // true (once in TokenReadMs for the code) when the code's valid tokens
    // are to be read now; else the hello is refused as the code's, unread.
    bool TokenReadDue(const QString &code);

    // The outcome of a checked password; for a wrong one, what followed.
    struct TFailure {
        bool codeLocked = false;   // the code has just reached its limit
        bool tokenVoid = false;    // the token has just used up its failures
    };
    TFailure Failed(const QString &code, bool known, const QString &address, const QString &tokenHash);
    // A right password: a good login of the code from the address, with the
    // valid token it carried (none: empty). Counted in the rates of the code
    // and the address, or of the token alone; the address is known from now on.
    void Passed(const QString &code, const QString &address, const QString &tokenHash = QString());
    // A hello carried a token the database does not hold as valid for its
    // code: the address's next attempt for that code without one seen valid
    // is put off, as after a wrong password (no failure of a code).
    void TokenRefused(const QString &code, bool known, const QString &address);
    // Passwords checked so far (right and wrong) and the wrong ones.
    qint64 Checked() const { return m_checked; }
    qint64 Wrong() const { return m_wrong; }

    // Whether a token was voided by its failures here.
    bool TokenVoid(const QString &hash) const;
    // The tokens the database was last seen to hold as valid, with their
    // codes (at a login that carried one, when one was issued), MostEntries at
    // most: a hello that carries one of them for its code is answered before
    // any other. A token found invalid, or voided, is no longer one of them.
    void TokenValid(const QString &hash, const QString &code);
    void TokenInvalid(const QString &hash);
    bool TokenSeenValid(const QString &hash, const QString &code) const;
    int TokensSeenValid() const;   // how many
    // Whether a good login came from the address (as long as this server runs, the latest MostEntries).
    bool Known(const QString &address) const;

    // The key of a client address: itself, an IPv6 address its /64.
    static QString AddressKey(const QString &address);

private:
    struct TCode {
        QList<qint64> failures;   // the latest ones, at most LockoutFailures
        QList<qint64> good;       // the good logins without a token within GoodWindowMs, at most GoodLoginsPerCode
        int checking = 0;         // checks running without a valid token
        int tokenChecking = 0;    // with one
        qint64 tokensRead = -1;   // when its valid tokens were last read (TokenReadDue)
        bool Busy() const { return checking > 0 || tokenChecking > 0; }
    };
    struct TAddress {
        QList<qint64> good;       // as the code's
        quint64 last = 0;         // its latest attempt (m_tick then)
        int checking = 0;
        bool Busy() const { return checking > 0; }
    };
    // An address's attempts for one code (or for the unknown codes) put off.
    struct TDelay {
        QList<qint64> failures;   // within the window, at most as many as double the delay to its top
        qint64 nextAllowed = 0;
        quint64 last = 0;
        bool Busy() const { return false; }
    };
    struct TToken {
        QList<qint64> failures;
        QList<qint64> good;       // its good logins within GoodWindowMs
        quint64 last = 0;         // its latest attempt (m_tick then)
        int checking = 0;
        bool Busy() const { return checking > 0; }
    };
    qint64 now() const { return m_clock(); }
    qint64 windowStart(qint64 now) const;
    static int within(const QList<qint64> &times, qint64 since);
    static void keep(QList<qint64> &times, qint64 now, qint64 since, int most);
    // When the oldest of the times since `since` leaves a window of windowMs (ms from now, 1 s at least).
    static qint64 freedIn(const QList<qint64> &times, qint64 since, qint64 windowMs, qint64 now);
    QByteArray codeKey(const QString &code) const;
    int bucketOf(const QString &code) const;
    bool locked(const TCode &c, qint64 now) const;
    TCode &code(const QString &code, bool known, qint64 now);
    TAddress &address(const QByteArray &key, qint64 now);
    // The key of an address's delays for a code: the code's own, or one for every unknown code.
    QByteArray delayKey(const QByteArray &addressKey, const QString &code, bool known) const;
    // A failure for the delay's address and code: its next attempt put off (with m_mutex held).
    void putOff(const QByteArray &delay, qint64 now);
    TToken &token(const QByteArray &key, qint64 now);
    // Room for a new entry in a full table: the entries no longer counting go,
    // then the quietest ones with no check running.
    template <typename T, typename Live>
    void makeRoom(QHash<QByteArray, T> &table, qint64 now, Live live);
    int most() const;

    const TServerConfig &m_config;
    const TClock m_clock;
    QByteArray m_secret;   // the buckets' hash key, new in every process
    mutable QMutex m_mutex;
    QHash<QByteArray, TCode> m_codes;         // known codes, by a hash of the code as it is
    std::vector<TCode> m_unknown;             // the buckets of the unknown codes
    qint64 m_codesPurged = 0;
    QHash<QByteArray, TAddress> m_addresses;  // by AddressKey
    QHash<QByteArray, TDelay> m_delays;       // by delayKey
    QHash<QByteArray, TToken> m_tokens;       // by the token's hash
    QHash<QByteArray, quint64> m_known;       // addresses with a good login (AddressKey), their latest (m_tick)
    QSet<QString> m_voided;
    QHash<QString, QByteArray> m_valid;   // (TokenValid) the key of its code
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
