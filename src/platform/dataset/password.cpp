#include "platform/dataset/password.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <openssl/evp.h>

namespace Password {

namespace {
constexpr int kIterations = 20000;
const QString kPrefix = QStringLiteral("pbkdf2$");

QAtomicInt g_derivations;

QByteArray derive(const QString &plain, const QByteArray &salt, int iterations)
{
    g_derivations.fetchAndAddRelaxed(1);
    // OpenSSL's PBKDF2 gives the same key as QPasswordDigestor's in a fraction
    // of the time (a login waits for it); Qt's stays as the fallback.
    const QByteArray utf8 = plain.toUtf8();
    QByteArray key(32, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), int(key.size()),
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
