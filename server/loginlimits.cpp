/*
 * Counts good and wrong logins by user code, by address and by workstation token, and decides
 * whether a hello may have its password checked. Screen gives a first answer without taking a
 * place; Admit or AdmitToken judges again and takes a place for the running check, which Done
 * gives back. Passed and Failed record the outcome, from which the locks, the rates and the
 * growing delays follow. The tables lie in memory under one mutex, which the public methods take
 * and the private helpers expect to be held.
 */
#include "loginlimits.h"

#include "guard.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QMessageAuthenticationCode>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTimeZone>
#include <algorithm>

QString LoginToken::New()
{
    quint32 bits[4];
    QRandomGenerator::system()->fillRange(bits);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bits), sizeof bits).toHex());
}

// The 16 bytes behind the 32 digits of New are hashed, not their text, so upper and lower case
// give one hash. Text of another length or with other characters gives an empty string, which
// Screen takes as no token.
QString LoginToken::Hash(const QString &token)
{
    if (token.size() != 32)
        return {};
    const QByteArray text = token.toLatin1();
    if (!std::all_of(text.cbegin(), text.cend(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromHex(text), QCryptographicHash::Sha256).toHex());
}

QString LoginToken::Moment(const QDateTime &utc)
{
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString LoginToken::Issued(const QDateTime &utc)
{
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Text that is no IPv6 address comes back unchanged. An IPv4 address mapped into IPv6 becomes its
// plain form, so a client seen both ways has one set of counts.
QString TLoginLimits::AddressKey(const QString &address)
{
    const QHostAddress a(address);
    if (a.protocol() != QAbstractSocket::IPv6Protocol)
        return address;
    bool v4 = false;
    const quint32 mapped = a.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(mapped).toString();
    // One host of IPv6 has a /64 to itself: its addresses count as one.
    Q_IPV6ADDR bytes = a.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

TLoginLimits::TLoginLimits(const TServerConfig &config, TClock clock)
    : m_config(config), m_clock(clock ? std::move(clock) : TClock([] { return TConnectionGuard::Now(); })),
      m_unknown(size_t(UnknownBuckets))
{
    quint32 bits[8];
    QRandomGenerator::system()->fillRange(bits);
    m_secret = QByteArray(reinterpret_cast<const char *>(bits), sizeof bits);
}

int TLoginLimits::most() const
{
    return m_config.loginEntries > 0 ? m_config.loginEntries : MostEntries;
}

QByteArray TLoginLimits::codeKey(const QString &code) const
{
    // A code of any length takes 16 bytes here; as the users table compares it (exactly).
    return QCryptographicHash::hash(code.toUtf8(), QCryptographicHash::Sha256).left(16);
}

// Codes the users table lacks share a fixed number of counters, so made-up codes take no new
// entries. The secret keeps a client from working out which codes meet in one bucket. MAC bytes 0,
// 0, 1, 2 give 258, taken modulo UnknownBuckets.
int TLoginLimits::bucketOf(const QString &code) const
{
    const QByteArray mac =
        QMessageAuthenticationCode::hash(code.toUtf8(), m_secret, QCryptographicHash::Sha256);
    quint32 n = 0;
    for (int i = 0; i < 4; ++i)
        n = (n << 8) | quint8(mac[i]);
    return int(n % quint32(UnknownBuckets));
}

qint64 TLoginLimits::windowStart(qint64 now) const
{
    return now - qint64(m_config.lockoutWindowMinutes) * 60 * 1000;
}

int TLoginLimits::within(const QList<qint64> &times, qint64 since)
{
    return int(std::count_if(times.cbegin(), times.cend(), [since](qint64 t) { return t >= since; }));
}

// Leaves the times oldest first and cuts from the front, so a list cannot grow with the tries
// made: with most 3 and 10, 20, 30 in the window, adding 40 leaves 20, 30, 40.
void TLoginLimits::keep(QList<qint64> &times, qint64 now, qint64 since, int most)
{
    times.removeIf([since](qint64 t) { return t < since; });
    times.append(now);
    while (times.size() > most)
        times.removeFirst();
}

// The wait until the oldest counted time leaves the window: with a window of 60000 ms, times 10000
// and 40000 and now 50000, it is 20000 ms. The answer is at least a second, and the whole window
// when no time counts.
qint64 TLoginLimits::freedIn(const QList<qint64> &times, qint64 since, qint64 windowMs, qint64 now)
{
    qint64 oldest = now;
    for (qint64 t : times)
        if (t >= since)
            oldest = qMin(oldest, t);
    return qMax<qint64>(1000, oldest + windowMs - now);
}

// Running checks count as if they had failed, so checks started together cannot try more passwords
// than the limit: with lockoutFailures 5, three failures and two checks running lock the code
// until one of those ends well.
bool TLoginLimits::locked(const TCode &c, qint64 now) const
{
    // (A token's wrong passwords count on its code once they are known; its
    // checks running do not: those are its holder's own, bounded by the
    // token's TokenFailures, and a shift of token holders logging in at once
    // must not show their colleagues without a token a locked code.)
    return within(c.failures, windowStart(now)) + c.checking >= m_config.lockoutFailures;
}

// Unknown codes from one address share one delay, so a new made-up code each time does not escape
// it. A known code is delayed per address: wrong tries elsewhere do not put this one off.
QByteArray TLoginLimits::delayKey(const QByteArray &addressKey, const QString &code, bool known) const
{
    return addressKey + '\n' + (known ? codeKey(code) : QByteArray("?"));
}

// Runs before an insert. Idle entries that live no longer vouches for go first, then the quietest
// by tick: with most() at 800, up to 100 of them. If all are busy none goes and the table grows
// past most(), since dropping one would lose its running check.
template <typename T, typename Live>
void TLoginLimits::makeRoom(QHash<QByteArray, T> &table, qint64 now, Live live)
{
    if (table.size() < most())
        return;
    table.removeIf([&](const auto &e) { return !e.value().Busy() && !live(e.value(), now); });
    if (table.size() < most())
        return;
    // Still full: an eighth of it, the quietest entries with no check running.
    std::vector<std::pair<quint64, QByteArray>> quiet;
    quiet.reserve(size_t(table.size()));
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        if (!it->Busy())
            quiet.emplace_back(it->last, it.key());
    const size_t n = std::min(quiet.size(), size_t(qMax(1, most() / 8)));
    std::nth_element(quiet.begin(), quiet.begin() + std::ptrdiff_t(n), quiet.end());
    for (size_t i = 0; i < n; ++i)
        table.remove(quiet[i].second);
}

// The reference holds until m_codes next changes, so it must not be kept across another insert
// there. An unknown code gets its shared bucket.
TLoginLimits::TCode &TLoginLimits::code(const QString &code, bool known, qint64 now)
{
    if (!known)
        return m_unknown[size_t(bucketOf(code))];
    const QByteArray key = codeKey(code);
    auto it = m_codes.find(key);
    if (it != m_codes.end())
        return *it;
    // Codes of the users table only: as many as it holds. Those counting nothing go (once a second at most).
    if (m_codes.size() >= most() && now - m_codesPurged >= 1000) {
        // The scan walks the whole table under the mutex, hence the pause between two. When
        // nothing can go, the code is still entered, past most(), as its failures need a place to
        // be counted.
        m_codesPurged = now;
        const qint64 since = windowStart(now);
        const qint64 goodSince = now - GoodWindowMs;
        m_codes.removeIf([&](const auto &e) {
            return !e.value().Busy() && within(e.value().failures, since) == 0 && within(e.value().good, goodSince) == 0;
        });
    }
    return m_codes[key];
}

TLoginLimits::TAddress &TLoginLimits::address(const QByteArray &key, qint64 now)
{
    auto it = m_addresses.find(key);
    if (it != m_addresses.end())
        return *it;
    makeRoom(m_addresses, now, [](const TAddress &e, qint64 at) { return within(e.good, at - GoodWindowMs) > 0; });
    return m_addresses[key];
}

TLoginLimits::TToken &TLoginLimits::token(const QByteArray &key, qint64 now)
{
    auto it = m_tokens.find(key);
    if (it != m_tokens.end())
        return *it;
    const qint64 since = windowStart(now);
    makeRoom(m_tokens, now, [since](const TToken &e, qint64 at) {
        return within(e.failures, since) > 0 || within(e.good, at - GoodWindowMs) > 0;
    });
    return m_tokens[key];
}

void TLoginLimits::KnownCodes(const QStringList &codes)
{
    QMutexLocker lock(&m_mutex);
    const qint64 at = now();
    for (const QString &c : codes)
        if (!c.isEmpty() && m_codes.size() < most())
            code(c, true, at);
}

// Takes no place and enters no code: Check means that nothing counted so far speaks against going
// on to Admit or AdmitToken. A code missing from m_codes is treated as unknown here, even if the
// users table has it.
TLoginLimits::TVerdict TLoginLimits::Screen(const QString &codeText, const QString &addressText,
                                            const QString &tokenHash, qint64 *retryMs)
{
    QMutexLocker lock(&m_mutex);
    const qint64 at = now();
    const qint64 goodSince = at - GoodWindowMs;
    qint64 retry = 0;
    auto refuse = [&](TVerdict v) {
        if (retryMs)
            *retryMs = retry;
        return v;
    };
    // A workstation's own token: its own rate alone.
    if (!tokenHash.isEmpty() && m_valid.value(tokenHash) == codeKey(codeText)) {
        // The code's lock is passed over, so wrong passwords typed elsewhere do not shut this
        // workstation out. A hash missing from m_valid yields an empty value, which equals no
        // 16-byte code key.
        const auto t = m_tokens.constFind(tokenHash.toLatin1());
        if (t != m_tokens.cend() && within(t->good, goodSince) + t->checking >= m_config.goodLoginsPerCode) {
            retry = freedIn(t->good, goodSince, GoodWindowMs, at);
            return refuse(TVerdict::TokenRate);
        }
        return TVerdict::Check;
    }
    const QByteArray addressKey = AddressKey(addressText).toUtf8();
    const auto c = m_codes.constFind(codeKey(codeText));
    const bool known = c != m_codes.cend();
    const QByteArray delay = delayKey(addressKey, codeText, known);
    const auto d = m_delays.constFind(delay);
    // Worked out before putOff is called, since an insert there may move the entry d points to.
    const bool putOffNow = d != m_delays.cend() && d->nextAllowed > at;
    if (known && locked(*c, at)) {
        // The lock is what the hello is told, the longer wait, also where its
        // address is put off for the code besides. (A token this server has not
        // seen may be one of the code's: read once in a while, never for an
        // address put off.)
        if (!putOffNow && !tokenHash.isEmpty() && (c->tokensRead < 0 || at - c->tokensRead >= TokenReadMs))
            return TVerdict::Check;
        // The refusal itself counts as a failure for the delay, but not while a delay runs, so
        // repeated hellos do not lengthen it here.
        if (!putOffNow)
            putOff(delay, at);
        retry = freedIn(c->failures, windowStart(at), qint64(m_config.lockoutWindowMinutes) * 60 * 1000, at);
        return refuse(TVerdict::CodeLocked);
    }
    if (known && within(c->good, goodSince) >= m_config.goodLoginsPerCode) {
        retry = freedIn(c->good, goodSince, GoodWindowMs, at);
        return refuse(TVerdict::CodeRate);
    }
    if (const auto a = m_addresses.constFind(addressKey); a != m_addresses.cend()) {
        if (within(a->good, goodSince) >= m_config.goodLoginsPerAddress) {
            retry = freedIn(a->good, goodSince, GoodWindowMs, at);
            return refuse(TVerdict::AddressRate);
        }
        if (a->checking >= ChecksPerAddress) {
            retry = 1000;
            return refuse(TVerdict::TooFrequent);
        }
    }
    if (putOffNow) {
        retry = d->nextAllowed - at;
        return refuse(TVerdict::TooFrequent);
    }
    return TVerdict::Check;
}

// Tests and counts under one hold of the mutex, so two threads cannot both take the last place.
// The place is filled in on Check alone; after another verdict there is nothing to give back.
TLoginLimits::TVerdict TLoginLimits::Admit(const QString &codeText, bool known, const QString &addressText,
                                           TPlace *place, qint64 *retryMs)
{
    QMutexLocker lock(&m_mutex);
    const qint64 at = now();
    const qint64 goodSince = at - GoodWindowMs;
    qint64 retry = 0;
    auto refuse = [&](TVerdict v) {
        if (retryMs)
            *retryMs = retry;
        return v;
    };
    const QByteArray addressKey = AddressKey(addressText).toUtf8();
    const QByteArray delay = delayKey(addressKey, codeText, known);
    TCode &c = code(codeText, known, at);
    if (locked(c, at)) {
        putOff(delay, at);
        retry = freedIn(c.failures, windowStart(at), qint64(m_config.lockoutWindowMinutes) * 60 * 1000, at);
        return refuse(TVerdict::CodeLocked);
    }
    // The good logins of a minute, and the checks running that may be some:
    // exact under any concurrency (while those run, the next waits a moment).
    const int codeGood = within(c.good, goodSince);
    if (known && codeGood >= m_config.goodLoginsPerCode) {
        retry = freedIn(c.good, goodSince, GoodWindowMs, at);
        return refuse(TVerdict::CodeRate);
    }
    // With goodLoginsPerCode 10, eight good logins and two checks running make the next one wait a
    // second; if either check fails, there is room again.
    if (known && codeGood + c.checking >= m_config.goodLoginsPerCode) {
        retry = 1000;
        return refuse(TVerdict::TooFrequent);
    }
    // This may drop entries of other addresses but touches no codes, so c stays valid.
    TAddress &a = address(addressKey, at);
    a.last = ++m_tick;
    if (const auto d = m_delays.constFind(delay); d != m_delays.cend() && d->nextAllowed > at) {
        retry = d->nextAllowed - at;
        return refuse(TVerdict::TooFrequent);
    }
    if (a.checking >= ChecksPerAddress) {
        retry = 1000;
        return refuse(TVerdict::TooFrequent);
    }
    const int addressGood = within(a.good, goodSince);
    if (addressGood >= m_config.goodLoginsPerAddress) {
        retry = freedIn(a.good, goodSince, GoodWindowMs, at);
        return refuse(TVerdict::AddressRate);
    }
    if (addressGood + a.checking >= m_config.goodLoginsPerAddress) {
        retry = 1000;
        return refuse(TVerdict::TooFrequent);
    }
    ++c.checking;
    ++a.checking;
    *place = {};
    if (known)
        place->code = codeKey(codeText);
    else
        place->bucket = bucketOf(codeText);
    place->address = addressKey;
    return TVerdict::Check;
}

// Counts on the token and the code: the address is not used and place->address stays empty, so
// Done passes over it. A lock of the code is not tested here.
TLoginLimits::TVerdict TLoginLimits::AdmitToken(const QString &tokenHash, const QString &codeText, const QString &,
                                                TPlace *place, qint64 *retryMs)
{
    QMutexLocker lock(&m_mutex);
    if (m_voided.contains(tokenHash))
        return TVerdict::TokenVoid;
    const qint64 at = now();
    const qint64 since = windowStart(at);
    const qint64 goodSince = at - GoodWindowMs;
    const QByteArray key = tokenHash.toLatin1();
    TToken &t = token(key, at);
    t.last = ++m_tick;
    const int failures = within(t.failures, since);
    if (failures >= m_config.tokenFailures)
        return TVerdict::TokenVoid;
    // Its checks running up to its failures: the next waits for them (never taken as a hello without the token).
    if (failures + t.checking >= m_config.tokenFailures) {
        // With tokenFailures 3, two wrong passwords and one check running, the next waits. If the
        // running one fails the token is void; otherwise one more may try.
        if (retryMs)
            *retryMs = 1000;
        return TVerdict::TooFrequent;
    }
    // Its own good logins of the minute (the code's and the address's are not its).
    const int tokenGood = within(t.good, goodSince);
    if (tokenGood + t.checking >= m_config.goodLoginsPerCode) {
        if (retryMs)
            *retryMs = tokenGood >= m_config.goodLoginsPerCode ? freedIn(t.good, goodSince, GoodWindowMs, at) : 1000;
        return tokenGood >= m_config.goodLoginsPerCode ? TVerdict::TokenRate : TVerdict::TooFrequent;
    }
    TCode &c = code(codeText, true, at);
    ++t.checking;
    ++c.tokenChecking;
    *place = {};
    place->token = key;
    place->code = codeKey(codeText);
    return TVerdict::Check;
}

// Must be called once for each place taken, whatever the outcome: Passed and Failed do not lower
// the running counts, so a place not given back would go on narrowing the limits.
void TLoginLimits::Done(const TPlace &place)
{
    QMutexLocker lock(&m_mutex);
    // (An entry with a check running is never dropped: the place goes back where it was taken.)
    const bool withToken = !place.token.isEmpty();
    if (withToken) {
        if (auto it = m_tokens.find(place.token); it != m_tokens.end())
            it->checking = qMax(0, it->checking - 1);
    }
    if (!place.code.isEmpty()) {
        if (auto it = m_codes.find(place.code); it != m_codes.end()) {
            int &n = withToken ? it->tokenChecking : it->checking;
            n = qMax(0, n - 1);
        }
    } else if (place.bucket >= 0 && place.bucket < UnknownBuckets) {
        TCode &b = m_unknown[size_t(place.bucket)];
        b.checking = qMax(0, b.checking - 1);
    }
    if (!place.address.isEmpty())
        if (auto it = m_addresses.find(place.address); it != m_addresses.end())
            it->checking = qMax(0, it->checking - 1);
}

bool TLoginLimits::Locked(const QString &codeText) const
{
    QMutexLocker lock(&m_mutex);
    const auto c = m_codes.constFind(codeKey(codeText));
    return c != m_codes.cend() && locked(*c, now());
}

// Asking is claiming: the moment is noted at once, so of several hellos for one code a single one
// gets true per TokenReadMs. Screen tests the same moment without noting it. A code with no entry
// gives false.
bool TLoginLimits::TokenReadDue(const QString &codeText)
{
    QMutexLocker lock(&m_mutex);
    const qint64 at = now();
    const auto c = m_codes.find(codeKey(codeText));
    if (c == m_codes.end() || (c->tokensRead >= 0 && at - c->tokensRead < TokenReadMs))
        return false;
    c->tokensRead = at;
    return true;
}

// A login with a token fills that token's rate and leaves the code's and the address's alone.
// Earlier failures and delays are not cleared; they run out with time.
void TLoginLimits::Passed(const QString &codeText, const QString &addressText, const QString &tokenHash)
{
    ++m_checked;
    QMutexLocker lock(&m_mutex);
    const qint64 at = now();
    const qint64 goodSince = at - GoodWindowMs;
    const QByteArray addressKey = AddressKey(addressText).toUtf8();
    if (!tokenHash.isEmpty()) {
        TToken &t = token(tokenHash.toLatin1(), at);
        t.last = ++m_tick;
        keep(t.good, at, goodSince, qMax(1, m_config.goodLoginsPerCode));
    } else {
        TCode &c = code(codeText, true, at);
        keep(c.good, at, goodSince, qMax(1, m_config.goodLoginsPerCode));
        TAddress &a = address(addressKey, at);
        a.last = ++m_tick;
        keep(a.good, at, goodSince, qMax(1, m_config.goodLoginsPerAddress));
    }
    if (!m_known.contains(addressKey) && m_known.size() >= most()) {
        // Full: the eighth whose latest good login is the oldest goes.
        std::vector<std::pair<quint64, QByteArray>> oldest;
        oldest.reserve(size_t(m_known.size()));
        for (auto it = m_known.cbegin(); it != m_known.cend(); ++it)
            oldest.emplace_back(it.value(), it.key());
        const size_t n = std::min(oldest.size(), size_t(qMax(1, most() / 8)));
        std::nth_element(oldest.begin(), oldest.begin() + std::ptrdiff_t(n), oldest.end());
        for (size_t i = 0; i < n; ++i)
            m_known.remove(oldest[i].second);
    }
    m_known[addressKey] = ++m_tick;
}

bool TLoginLimits::Known(const QString &addressText) const
{
    QMutexLocker lock(&m_mutex);
    return m_known.contains(AddressKey(addressText).toUtf8());
}

// With a token the wrong password counts on both the code and the token, and the address is not
// put off: the token's own limit, which voids it, takes the place of the delay.
TLoginLimits::TFailure TLoginLimits::Failed(const QString &codeText, bool known, const QString &addressText,
                                            const QString &tokenHash)
{
    TFailure f;
    QMutexLocker lock(&m_mutex);
    ++m_checked;
    ++m_wrong;
    const qint64 at = now();
    const qint64 since = windowStart(at);
    const int limit = m_config.lockoutFailures;
    TCode &c = code(codeText, known, at);
    keep(c.failures, at, since, limit);
    // keep cuts the list to the limit, so equality holds when the limit is reached and at further
    // failures while it stays full. An unknown code's bucket can lock too, but is not reported.
    f.codeLocked = known && c.failures.size() == limit;
    if (!tokenHash.isEmpty()) {
        TToken &t = token(tokenHash.toLatin1(), at);
        keep(t.failures, at, since, m_config.tokenFailures);
        if (t.failures.size() >= m_config.tokenFailures && !m_voided.contains(tokenHash)) {
            if (m_voided.size() >= most())
                m_voided.clear();   // (the database no longer holds those: each was deleted there when it could be)
            m_voided.insert(tokenHash);
            // Otherwise Screen would go on letting the token past the code's lock.
            m_valid.remove(tokenHash);
            f.tokenVoid = true;
        }
        return f;
    }
    putOff(delayKey(AddressKey(addressText).toUtf8(), codeText, known), at);
    return f;
}

// The delay doubles with each failure in the window: with loginDelayMs 1000 and loginDelayMaxMs
// 30000, the first gives 1000, the third 4000, and the sixth 32000, cut to 30000.
void TLoginLimits::putOff(const QByteArray &key, qint64 at)
{
    auto it = m_delays.find(key);
    if (it == m_delays.end()) {
        const qint64 since = windowStart(at);
        makeRoom(m_delays, at, [since](const TDelay &e, qint64 when) {
            return e.nextAllowed > when || within(e.failures, since) > 0;
        });
        it = m_delays.insert(key, TDelay());
    }
    TDelay &d = *it;
    d.last = ++m_tick;
    keep(d.failures, at, windowStart(at), 16);
    qint64 delay = m_config.loginDelayMs;
    for (qsizetype i = 1; i < d.failures.size() && delay < m_config.loginDelayMaxMs; ++i)
        delay *= 2;
    delay = qMin<qint64>(delay, m_config.loginDelayMaxMs);
    // An end already set is never brought nearer, as could happen when older failures have left
    // the window and the new delay is short.
    d.nextAllowed = qMax(d.nextAllowed, at + delay);
}

// Lengthens the delay without adding to the failures of the code or the token, so it cannot lock
// the one or void the other.
void TLoginLimits::TokenRefused(const QString &codeText, bool known, const QString &addressText)
{
    QMutexLocker lock(&m_mutex);
    putOff(delayKey(AddressKey(addressText).toUtf8(), codeText, known), now());
}

bool TLoginLimits::TokenVoid(const QString &hash) const
{
    QMutexLocker lock(&m_mutex);
    return m_voided.contains(hash);
}

// A voided hash is not taken back. When m_valid is full a new hash is left out and its hellos meet
// the ordinary tests of Screen, while one already there can still be updated.
void TLoginLimits::TokenValid(const QString &hash, const QString &code)
{
    QMutexLocker lock(&m_mutex);
    if (!m_voided.contains(hash) && (m_valid.size() < most() || m_valid.contains(hash)))
        m_valid.insert(hash, codeKey(code));
}

// Forgets the token without voiding it, so TokenValid may enter it again.
void TLoginLimits::TokenInvalid(const QString &hash)
{
    QMutexLocker lock(&m_mutex);
    m_valid.remove(hash);
}

bool TLoginLimits::TokenSeenValid(const QString &hash, const QString &code) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_valid.constFind(hash);
    return it != m_valid.cend() && *it == codeKey(code);
}

int TLoginLimits::TokensSeenValid() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_valid.size());
}
