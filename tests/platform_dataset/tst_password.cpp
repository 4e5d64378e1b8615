// Password hashes: the keys derived for a login are the standard PBKDF2-SHA256
// keys, so hashes stored by any earlier build (or written by Qt's own
// digestor) keep verifying.

#include "platform/dataset/password.h"

#include <QPasswordDigestor>
#include <QtTest>

// Checks the password hashing against Qt's own PBKDF2 as an independent reference. Each data row
// gives a password and an iteration count; one test builds the stored text from Qt's key and has
// Verify accept it, another compares the raw bytes of Pbkdf2Sha256 with Qt's. The last test goes
// the other way, from Hash to Verify, and covers rows still stored as plain text. The tests share
// no state.
class TestPassword : public QObject {
    Q_OBJECT
private slots:
    void sameKeysAsTheStandard_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<int>("iterations");
        QTest::newRow("ascii") << QStringLiteral("secret") << 20000;
        QTest::newRow("chinese") << QStringLiteral("采购员密码") << 20000;
        QTest::newRow("empty") << QString() << 20000;
        // One iteration is a single HMAC per block, with no later rounds to XOR in.
        QTest::newRow("few iterations") << QStringLiteral("qupel") << 1;
        // Longer than a hash block: HMAC hashes the key first.
        QTest::newRow("long") << QString(70, QLatin1Char('k')) << 3;
    }

    void sameKeysAsTheStandard()
    {
        QFETCH(QString, plain);
        QFETCH(int, iterations);
        const QByteArray salt = QByteArrayLiteral("0123456789abcdef");
        const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, plain.toUtf8(), salt,
                                                                  iterations, 32);
        const QString stored = QStringLiteral("pbkdf2$%1$%2$%3")
                                   .arg(iterations)
                                   .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
        // Starts true, so the check below passes only if Verify itself clears it.
        bool upgrade = true;
        QVERIFY(Password::Verify(plain, stored, &upgrade));
        // Holds for the row of one iteration too: a low count alone asks for no upgrade.
        QVERIFY(!upgrade);
        QVERIFY(!Password::Verify(plain + QStringLiteral("x"), stored));
    }

    // Where OpenSSL's library is missing, Qt's hashing derives the same keys.
    void fallbackKeysAreTheStandard_data() { sameKeysAsTheStandard_data(); }
    void fallbackKeysAreTheStandard()
    {
        QFETCH(QString, plain);
        QFETCH(int, iterations);
        const QByteArray salt = QByteArrayLiteral("0123456789abcdef");
        // SHA-256 gives 32 bytes a block: 20 cuts the first short, 32 fills it exactly, 45 takes
        // 13 bytes of a second.
        for (int length : {20, 32, 45})
            QCOMPARE(Password::Pbkdf2Sha256(plain.toUtf8(), salt, iterations, length),
                     QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, plain.toUtf8(), salt, iterations,
                                                        length));
    }

    void hashVerifiesAndOldRowsUpgrade()
    {
        const QString stored = Password::Hash(QStringLiteral("secret"));
        QVERIFY(Password::IsHashed(stored));
        QVERIFY(Password::Verify(QStringLiteral("secret"), stored));
        QVERIFY(!Password::Verify(QStringLiteral("Secret"), stored));
        // Starts false here, since a plain-text match must set it.
        bool upgrade = false;
        QVERIFY(Password::Verify(QStringLiteral("plain"), QStringLiteral("plain"), &upgrade));
        QVERIFY(upgrade);
    }
};

QTEST_GUILESS_MAIN(TestPassword)
#include "tst_password.moc"
