#include "loginlimits.h"

#include "guard.h"

#include <QCryptographicHash>
#include <QHostAddress>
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

QByteArray TLoginLimits::codeKey(const QString &code)
{
    // A code of any length takes 16 bytes here.
    return QCryptographicHash::hash(code.toLower().toUtf8(), QCryptographicHash::Sha256).left(16);
}

qint64 TLoginLimits::windowStart(qint64 now) const
{
    return now - qint64(m_config.lockoutWindowMinutes) * 60 * 1000;
}

int TLoginLimits::within(const QList<qint64> &times, qint64 since)
{
    return int(std::count_if(times.cbegin(), times.cend(), [since](qint64 t) { return t >= since; }));
}

template <typename T, typename Live>
T &TLoginLimits::entry(QHash<QByteArray, T> &table, const QByteArray &key, qint64 &lastPurge, qint64 now, Live live)
{
    auto it = table.find(key);
    if (it != table.end())
        return *it;
    if (table.size() >= MostEntries && now - lastPurge >= 1000) {
        // Entries that count no longer go (looked for once a second at most).
        lastPurge = now;
        table.removeIf([&](const auto &e) { return !e.key().isEmpty() && !live(e.value()); });
    }
    // Still full of live entries: the newcomers share one.
    return table[table.size() >= MostEntries ? QByteArray() : key];
}

template <typename T>
T *TLoginLimits::find(QHash<QByteArray, T> &table, const QByteArray &key)
{
    auto it = table.find(key);
    if (it == table.end())
        it = table.find(QByteArray());
    return it == table.end() ? nullptr : &*it;
}

TLoginLimits::TVerdict TLoginLimits::Admit(const QString &code, const QString &address)
{
    QMutexLocker lock(&m_mutex);
    const qint64 now = TConnectionGuard::Now();
    const qint64 since = windowStart(now);
    TCode &c = entry(m_codes, codeKey(code), m_codesPurged, now, [&](const TCode &e) {
        return e.checking > 0 || within(e.failures, since) > 0;
    });
    if (within(c.failures, since) + c.checking >= m_config.lockoutFailures)
        return TVerdict::CodeLocked;
    TAddress &a = entry(m_addresses, AddressKey(address).toUtf8(), m_addressesPurged, now, [&](const TAddress &e) {
        return e.checking > 0 || e.nextAllowed > now || within(e.failures, since) > 0;
    });
    if (a.nextAllowed > now || a.checking >= ChecksPerAddress)
        return TVerdict::TooFrequent;
    ++c.checking;
    ++a.checking;
    return TVerdict::Check;
}

void TLoginLimits::Done(const QString &code, const QString &address)
{
    QMutexLocker lock(&m_mutex);
    if (TCode *c = find(m_codes, codeKey(code)))
        c->checking = qMax(0, c->checking - 1);
    if (TAddress *a = find(m_addresses, AddressKey(address).toUtf8()))
        a->checking = qMax(0, a->checking - 1);
}

TLoginLimits::TFailure TLoginLimits::Failed(const QString &code, const QString &address, const QString &tokenHash)
{
    TFailure f;
    QMutexLocker lock(&m_mutex);
    ++m_checked;
    ++m_wrong;
    const qint64 now = TConnectionGuard::Now();
    const qint64 since = windowStart(now);
    auto keep = [&](QList<qint64> &times, int most) {
        times.removeIf([since](qint64 t) { return t < since; });
        times.append(now);
        while (times.size() > most)
            times.removeFirst();
    };
    const int limit = m_config.lockoutFailures;
    TCode &c = entry(m_codes, codeKey(code), m_codesPurged, now, [&](const TCode &e) {
        return e.checking > 0 || within(e.failures, since) > 0;
    });
    keep(c.failures, limit);
    f.codeLocked = c.failures.size() == limit;
    if (!tokenHash.isEmpty()) {
        QList<qint64> &t = entry(m_tokenFailures, tokenHash.toLatin1(), m_tokensPurged, now,
                                 [&](const QList<qint64> &e) { return within(e, since) > 0; });
        keep(t, m_config.tokenFailures);
        if (t.size() >= m_config.tokenFailures && !m_voided.contains(tokenHash)) {
            if (m_voided.size() >= MostEntries)
                m_voided.clear();   // (the database no longer holds those: each was deleted there when it could be)
            m_voided.insert(tokenHash);
            f.tokenVoid = true;
        }
        return f;
    }
    TAddress &a = entry(m_addresses, AddressKey(address).toUtf8(), m_addressesPurged, now, [&](const TAddress &e) {
        return e.checking > 0 || e.nextAllowed > now || within(e.failures, since) > 0;
    });
    keep(a.failures, 16);
    qint64 delay = m_config.loginDelayMs;
    for (qsizetype i = 1; i < a.failures.size() && delay < m_config.loginDelayMaxMs; ++i)
        delay *= 2;
    delay = qMin<qint64>(delay, m_config.loginDelayMaxMs);
    a.nextAllowed = qMax(a.nextAllowed, now + delay);
    return f;
}

bool TLoginLimits::TokenVoid(const QString &hash) const
{
    QMutexLocker lock(&m_mutex);
    return m_voided.contains(hash);
}
