#pragma once
// Passwords are kept as salted PBKDF2-SHA256 hashes. Rows that still hold a
// plain-text password are accepted once and then upgraded by the caller.

#include <QByteArray>
#include <QString>

namespace Password {
QString Hash(const QString &plain);
bool IsHashed(const QString &stored);
// True when plain matches stored (a hash, or an old plain-text value).
// needsUpgrade is set when stored is plain text and should be replaced by Hash(plain).
bool Verify(const QString &plain, const QString &stored, bool *needsUpgrade = nullptr);
// How many keys were derived in this process (each Hash and each Verify against
// a hash derives one): the slow part of a login, counted by the tests.
int DerivationCount();
// PBKDF2-HMAC-SHA256 in Qt's own hashing: the keys where OpenSSL's library is missing.
QByteArray Pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length);
} // namespace Password
