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

TLoginLimits::TLoginLimits(const TServerConfig &config)
    : m_config(config), m_unknown(size_t(UnknownBuckets))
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

void TLoginLimits::keep(QList<qint64> &times, qint64 now, qint64 since, int most)
{
    times.removeIf([since](qint64 t) { return t < since; });
    times.append(now);
    while (times.size() > most)
        times.removeFirst();
}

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
    const qint64 since = windowStart(now);
    makeRoom(m_addresses, now, [since](const TAddress &e, qint64 at) {
        return e.nextAllowed > at || within(e.failures, since) > 0 || within(e.good, at - GoodWindowMs) > 0;
    });
    return m_addresses[key];
}

TLoginLimits::TToken &TLoginLimits::token(const QByteArray &key, qint64 now)
{
    auto it = m_tokens.find(key);
    if (it != m_tokens.end())
        return *it;
    const qint64 since = windowStart(now);
    makeRoom(m_tokens, now, [since](const TToken &e, qint64) { return within(e.failures, since) > 0; });
    return m_tokens[key];
}

TLoginLimits::TVerdict TLoginLimits::Screen(const QString &codeText, const QString &addressText, bool validToken) const
{
    QMutexLocker lock(&m_mutex);
    const qint64 now = TConnectionGuard::Now();
    const qint64 goodSince = now - GoodWindowMs;
    if (auto c = m_codes.constFind(codeKey(codeText)); c != m_codes.cend()
        && within(c->good, goodSince) >= m_config.goodLoginsPerCode)
        return TVerdict::CodeRate;
    const auto a = m_addresses.constFind(AddressKey(addressText).toUtf8());
    if (a == m_addresses.cend())
        return TVerdict::Check;
    if (within(a->good, goodSince) >= m_config.goodLoginsPerAddress)
        return TVerdict::AddressRate;
    if (!validToken && (a->nextAllowed > now || a->checking >= ChecksPerAddress))
        return TVerdict::TooFrequent;
    return TVerdict::Check;
}

TLoginLimits::TVerdict TLoginLimits::Admit(const QString &codeText, bool known, const QString &addressText, TPlace *place)
{
    QMutexLocker lock(&m_mutex);
    const qint64 now = TConnectionGuard::Now();
    const qint64 since = windowStart(now);
    const qint64 goodSince = now - GoodWindowMs;
    TCode &c = code(codeText, known, now);
    if (within(c.failures, since) + c.checking >= m_config.lockoutFailures)
        return TVerdict::CodeLocked;
    // (The good logins of a minute count those running with a valid token: only its holder has it.)
    if (known && within(c.good, goodSince) + c.tokenChecking >= m_config.goodLoginsPerCode)
        return TVerdict::CodeRate;
    const QByteArray addressKey = AddressKey(addressText).toUtf8();
    TAddress &a = address(addressKey, now);
    a.last = ++m_tick;
    if (a.nextAllowed > now || a.checking >= ChecksPerAddress)
        return TVerdict::TooFrequent;
    if (within(a.good, goodSince) + a.tokenChecking >= m_config.goodLoginsPerAddress)
        return TVerdict::AddressRate;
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

TLoginLimits::TVerdict TLoginLimits::AdmitToken(const QString &tokenHash, const QString &codeText,
                                                const QString &addressText, TPlace *place)
{
    QMutexLocker lock(&m_mutex);
    if (m_voided.contains(tokenHash))
        return TVerdict::TokenVoid;
    const qint64 now = TConnectionGuard::Now();
    const qint64 since = windowStart(now);
    const qint64 goodSince = now - GoodWindowMs;
    const QByteArray key = tokenHash.toLatin1();
    TToken &t = token(key, now);
    t.last = ++m_tick;
    const int failures = within(t.failures, since);
    if (failures >= m_config.tokenFailures)
        return TVerdict::TokenVoid;
    // Its checks running up to its failures: the next waits for them (never taken as a hello without the token).
    if (failures + t.checking >= m_config.tokenFailures)
        return TVerdict::TooFrequent;
    TCode &c = code(codeText, true, now);
    if (within(c.good, goodSince) + c.tokenChecking >= m_config.goodLoginsPerCode)
        return TVerdict::CodeRate;
    const QByteArray addressKey = AddressKey(addressText).toUtf8();
    TAddress &a = address(addressKey, now);
    a.last = m_tick;
    if (within(a.good, goodSince) + a.tokenChecking >= m_config.goodLoginsPerAddress)
        return TVerdict::AddressRate;
    ++t.checking;
    ++c.tokenChecking;
    ++a.tokenChecking;
    *place = {};
    place->token = key;
    place->code = codeKey(codeText);
    place->address = addressKey;
    return TVerdict::Check;
}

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
    if (auto it = m_addresses.find(place.address); it != m_addresses.end()) {
        int &n = withToken ? it->tokenChecking : it->checking;
        n = qMax(0, n - 1);
    }
}

void TLoginLimits::Passed(const QString &codeText, const QString &addressText)
{
    ++m_checked;
    QMutexLocker lock(&m_mutex);
    const qint64 now = TConnectionGuard::Now();
    const qint64 goodSince = now - GoodWindowMs;
    TCode &c = code(codeText, true, now);
    keep(c.good, now, goodSince, qMax(1, m_config.goodLoginsPerCode));
    const QByteArray addressKey = AddressKey(addressText).toUtf8();
    TAddress &a = address(addressKey, now);
    a.last = ++m_tick;
    keep(a.good, now, goodSince, qMax(1, m_config.goodLoginsPerAddress));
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
    m_known[addressKey] = m_tick;
}

bool TLoginLimits::Known(const QString &addressText) const
{
    QMutexLocker lock(&m_mutex);
    return m_known.contains(AddressKey(addressText).toUtf8());
}

TLoginLimits::TFailure TLoginLimits::Failed(const QString &codeText, bool known, const QString &addressText,
                                            const QString &tokenHash)
{
    TFailure f;
    QMutexLocker lock(&m_mutex);
    ++m_checked;
    ++m_wrong;
    const qint64 now = TConnectionGuard::Now();
    const qint64 since = windowStart(now);
    const int limit = m_config.lockoutFailures;
    TCode &c = code(codeText, known, now);
    keep(c.failures, now, since, limit);
    f.codeLocked = known && c.failures.size() == limit;
    if (!tokenHash.isEmpty()) {
        TToken &t = token(tokenHash.toLatin1(), now);
        keep(t.failures, now, since, m_config.tokenFailures);
        if (t.failures.size() >= m_config.tokenFailures && !m_voided.contains(tokenHash)) {
            if (m_voided.size() >= most())
                m_voided.clear();   // (the database no longer holds those: each was deleted there when it could be)
            m_voided.insert(tokenHash);
            m_valid.remove(tokenHash);
            f.tokenVoid = true;
        }
        return f;
    }
    putOff(addressText, now);
    return f;
}

void TLoginLimits::putOff(const QString &addressText, qint64 now)
{
    TAddress &a = address(AddressKey(addressText).toUtf8(), now);
    a.last = ++m_tick;
    keep(a.failures, now, windowStart(now), 16);
    qint64 delay = m_config.loginDelayMs;
    for (qsizetype i = 1; i < a.failures.size() && delay < m_config.loginDelayMaxMs; ++i)
        delay *= 2;
    delay = qMin<qint64>(delay, m_config.loginDelayMaxMs);
    a.nextAllowed = qMax(a.nextAllowed, now + delay);
}

void TLoginLimits::TokenRefused(const QString &addressText)
{
    QMutexLocker lock(&m_mutex);
    putOff(addressText, TConnectionGuard::Now());
}

bool TLoginLimits::TokenVoid(const QString &hash) const
{
    QMutexLocker lock(&m_mutex);
    return m_voided.contains(hash);
}

void TLoginLimits::TokenValid(const QString &hash)
{
    QMutexLocker lock(&m_mutex);
    if (!m_voided.contains(hash) && m_valid.size() < most())
        m_valid.insert(hash);
}

void TLoginLimits::TokenInvalid(const QString &hash)
{
    QMutexLocker lock(&m_mutex);
    m_valid.remove(hash);
}

bool TLoginLimits::TokenSeenValid(const QString &hash) const
{
    QMutexLocker lock(&m_mutex);
    return m_valid.contains(hash);
}

int TLoginLimits::TokensSeenValid() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_valid.size());
}
