#include "platform/dataset/password.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <dlfcn.h>
#include <openssl/evp.h>


// The library file found at configuration (empty: the usual names only).
#ifndef ZUVO_CRYPTO_LIBRARY
#define ZUVO_CRYPTO_LIBRARY ""
#endif

namespace Password {

namespace {
constexpr int kIterations = 20000;
const QString kPrefix = QStringLiteral("pbkdf2$");

QAtomicInt g_derivations;

// OpenSSL's library is loaded at the first key derived, not at the program's
// start (a login through the application server derives none here).
struct TCrypto {
    decltype(&::PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;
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
            t.pbkdf2 = reinterpret_cast<decltype(t.pbkdf2)>(dlsym(lib, "PKCS5_PBKDF2_HMAC"));
            t.sha256 = reinterpret_cast<decltype(t.sha256)>(dlsym(lib, "EVP_sha256"));
        }
        if (!t.pbkdf2 || !t.sha256)
            t = TCrypto{};
        return t;
    }();
    return c;
}

QByteArray derive(const QString &plain, const QByteArray &salt, int iterations)
{
    g_derivations.fetchAndAddRelaxed(1);
    // OpenSSL's PBKDF2 gives the same key as QPasswordDigestor's in a fraction
    // of the time (a login waits for it); Qt's stays as the fallback.
    const QByteArray utf8 = plain.toUtf8();
    QByteArray key(32, Qt::Uninitialized);
    const TCrypto &c = crypto();
    if (c.pbkdf2
        && c.pbkdf2(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                    int(salt.size()), iterations, c.sha256(), int(key.size()),
                    reinterpret_cast<unsigned char *>(key.data()))
            == 1)
        return key;
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, utf8, salt, iterations, 32);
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
