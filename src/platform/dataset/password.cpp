#include "platform/dataset/password.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>
#include <QtEndian>

#include <cstring>
#include <dlfcn.h>
#include <openssl/sha.h>


// The library file found at configuration (empty: the usual names only).
#ifndef ZUVO_CRYPTO_LIBRARY
#define ZUVO_CRYPTO_LIBRARY ""
#endif

namespace Password {

QByteArray Pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    QByteArray key;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    for (quint32 block = 1; key.size() < length; ++block) {
        const quint32 index = qToBigEndian(block);
        mac.reset();
        mac.addData(salt);
        mac.addData(reinterpret_cast<const char *>(&index), sizeof index);
        QByteArray u = mac.result();
        QByteArray t = u;
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype j = 0; j < t.size(); ++j)
                t[j] = char(t[j] ^ u[j]);
        }
        key += t;
    }
    key.truncate(length);
    return key;
}


namespace {
constexpr int kIterations = 20000;
const QString kPrefix = QStringLiteral("pbkdf2$");

QAtomicInt g_derivations;

// OpenSSL's library is loaded at the first key derived, not at the program's
// start (a login through the application server derives none here). Its
// SHA-256 is taken by the block: PBKDF2 repeats one HMAC, whose two keyed
// states are made once and copied for each round, so that a round costs two
// blocks of hashing and nothing else (twice as fast as its own PBKDF2).
struct TCrypto {
    int (*init)(SHA256_CTX *) = nullptr;
    int (*update)(SHA256_CTX *, const void *, size_t) = nullptr;
    int (*final)(unsigned char *, SHA256_CTX *) = nullptr;
};

const TCrypto &crypto()
{
    static const TCrypto c = [] {
        TCrypto t;
        void *lib = nullptr;
        for (const char *name : {ZUVO_CRYPTO_LIBRARY, "libcrypto.so.3", "libcrypto.so"})
            if (*name && (lib = dlopen(name, RTLD_NOW | RTLD_LOCAL)))
                break;
        if (lib) {
            t.init = reinterpret_cast<decltype(t.init)>(dlsym(lib, "SHA256_Init"));
            t.update = reinterpret_cast<decltype(t.update)>(dlsym(lib, "SHA256_Update"));
            t.final = reinterpret_cast<decltype(t.final)>(dlsym(lib, "SHA256_Final"));
        }
        if (!t.init || !t.update || !t.final)
            t = TCrypto{};
        return t;
    }();
    return c;
}

// PBKDF2-HMAC-SHA256 (RFC 8018) on OpenSSL's SHA-256.
QByteArray pbkdf2OpenSsl(const TCrypto &c, const QByteArray &password, const QByteArray &salt, int iterations,
                         int length)
{
    constexpr int kBlock = 64, kDigest = 32;
    unsigned char key[kBlock] = {}, pad[kBlock];
    SHA256_CTX inner, outer, h;
    if (password.size() > kBlock) {
        c.init(&h);
        c.update(&h, password.constData(), size_t(password.size()));
        c.final(key, &h);
    } else {
        std::memcpy(key, password.constData(), size_t(password.size()));
    }
    for (int i = 0; i < kBlock; ++i)
        pad[i] = key[i] ^ 0x36;
    c.init(&inner);
    c.update(&inner, pad, kBlock);
    for (int i = 0; i < kBlock; ++i)
        pad[i] = key[i] ^ 0x5c;
    c.init(&outer);
    c.update(&outer, pad, kBlock);

    QByteArray out;
    for (quint32 block = 1; out.size() < length; ++block) {
        const quint32 index = qToBigEndian(block);
        unsigned char u[kDigest], t[kDigest];
        h = inner;
        c.update(&h, salt.constData(), size_t(salt.size()));
        c.update(&h, &index, sizeof index);
        c.final(u, &h);
        h = outer;
        c.update(&h, u, kDigest);
        c.final(u, &h);
        std::memcpy(t, u, kDigest);
        for (int n = 1; n < iterations; ++n) {
            h = inner;
            c.update(&h, u, kDigest);
            c.final(u, &h);
            h = outer;
            c.update(&h, u, kDigest);
            c.final(u, &h);
            for (int j = 0; j < kDigest; ++j)
                t[j] ^= u[j];
        }
        out.append(reinterpret_cast<const char *>(t), kDigest);
    }
    out.truncate(length);
    return out;
}

QByteArray derive(const QString &plain, const QByteArray &salt, int iterations)
{
    g_derivations.fetchAndAddRelaxed(1);
    // OpenSSL's SHA-256 gives the same key as Qt's hashing in a fraction of
    // the time (a login waits for it); Qt's stays as the fallback.
    const QByteArray utf8 = plain.toUtf8();
    const TCrypto &c = crypto();
    if (c.init)
        return pbkdf2OpenSsl(c, utf8, salt, iterations, 32);
    return Password::Pbkdf2Sha256(utf8, salt, iterations, 32);
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

QString Hash(const QString &plain)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    const QByteArray key = derive(plain, salt, kIterations);
    return kPrefix + QString::number(kIterations) + '$' + QString::fromLatin1(salt.toBase64()) + '$'
        + QString::fromLatin1(key.toBase64());
}

int DerivationCount()
{
    return g_derivations.loadRelaxed();
}

bool IsHashed(const QString &stored)
{
    return stored.startsWith(kPrefix) && stored.count('$') == 3;
}

bool Verify(const QString &plain, const QString &stored, bool *needsUpgrade)
{
    if (needsUpgrade)
        *needsUpgrade = false;
    if (!IsHashed(stored)) {
        // An old row: the password is kept as typed.
        const bool ok = constantTimeEquals(plain.toUtf8(), stored.toUtf8());
        if (ok && needsUpgrade)
            *needsUpgrade = true;
        return ok;
    }
    const QStringList parts = stored.split('$');
    bool okIter = false;
    const int iterations = parts.value(1).toInt(&okIter);
    if (!okIter || iterations <= 0)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.value(2).toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts.value(3).toLatin1());
    return constantTimeEquals(derive(plain, salt, iterations), expected);
}

} // namespace Password
