// The login limits' tables on their own (TLoginLimits): filled by a
// stranger's failures on 20,000 unknown codes and as many addresses, a code
// that never failed and a new address are let in, a real code's guesses stay
// within its limit, a place goes back where it was taken, and a token's
// checks running at once count against its failures.

#include "loginlimits.h"

#include <QtTest>

namespace {
using TVerdict = TLoginLimits::TVerdict;
constexpr int kFlood = 20000;

QString floodAddress(int i)
{
    return QStringLiteral("10.%1.%2.1").arg(i / 250).arg(i % 250);
}
} // namespace

class TestLoginLimits : public QObject {
    Q_OBJECT
private slots:
    void codesThatNeverFailed_data();
    void codesThatNeverFailed();
    void newAddressesBesideFullTable();
    void placesGoBackWhereTaken();
    void tokenChecksAtOnce();
};

void TestLoginLimits::codesThatNeverFailed_data()
{
    QTest::addColumn<int>("entries");   // the tables' bound (0: as delivered)
    QTest::newRow("as delivered") << 0;
    QTest::newRow("tables of 200 entries") << 200;
}

// 20,000 unknown codes fail once each, from as many addresses; a real code's
// guesses come between them.
void TestLoginLimits::codesThatNeverFailed()
{
    QFETCH(int, entries);
    TServerConfig config;   // (10 wrong passwords of a code within 15 minutes)
    config.loginDelayMs = 0;
    config.loginDelayMaxMs = 0;
    config.loginEntries = entries;
    TLoginLimits limits(config);
    int guessed = 0;
    for (int i = 0; i < kFlood; ++i) {
        const QString code = QStringLiteral("X%1").arg(i);
        TLoginLimits::TPlace place;
        if (limits.Admit(code, false, floodAddress(i), &place) == TVerdict::Check) {
            limits.Done(place);
            limits.Failed(code, false, floodAddress(i), QString());
        }
        if (i % 100 == 50 && limits.Admit(QStringLiteral("MG417"), true, floodAddress(i), &place) == TVerdict::Check) {
            limits.Done(place);
            limits.Failed(QStringLiteral("MG417"), true, floodAddress(i), QString());
            ++guessed;
        }
    }
    qInfo("the stranger's passwords checked: %lld, %d of them on MG417", limits.Wrong(), guessed);
    QCOMPARE(guessed, config.lockoutFailures);
    // The real code guessed at is locked for new workstations (its own ten failures) ...
    TLoginLimits::TPlace place;
    QVERIFY(limits.Admit(QStringLiteral("MG417"), true, QStringLiteral("192.168.9.9"), &place) == TVerdict::CodeLocked);
    QVERIFY(limits.Admit(QStringLiteral("mg417"), true, QStringLiteral("192.168.9.9"), &place) == TVerdict::CodeLocked);
    // ... the codes that never failed are not, from a new address, whatever the flood did.
    for (const char *code : {"U002", "U004", "K005"}) {
        QVERIFY2(limits.Admit(QLatin1String(code), true, QStringLiteral("192.168.9.%1").arg(code[3]), &place)
                     == TVerdict::Check,
                 code);
        limits.Done(place);
    }
    // An unknown code's failures never count on a real code: the real ones still take their ten.
    for (int i = 0; i < config.lockoutFailures; ++i) {
        QVERIFY(limits.Admit(QStringLiteral("U002"), true, QStringLiteral("192.168.8.%1").arg(i), &place) == TVerdict::Check);
        limits.Done(place);
        QCOMPARE(limits.Failed(QStringLiteral("U002"), true, QStringLiteral("192.168.8.%1").arg(i), QString()).codeLocked,
                 i == config.lockoutFailures - 1);
    }
    QVERIFY(limits.Admit(QStringLiteral("U002"), true, QStringLiteral("192.168.7.1"), &place) == TVerdict::CodeLocked);
    QVERIFY(limits.Admit(QStringLiteral("U004"), true, QStringLiteral("192.168.7.1"), &place) == TVerdict::Check);
    limits.Done(place);
}

// Addresses put off by their failures fill the table: a new one is never
// refused because of them, and the latest failing ones are still put off.
void TestLoginLimits::newAddressesBesideFullTable()
{
    TServerConfig config;
    config.loginDelayMs = 60000;
    config.loginDelayMaxMs = 60000;
    config.lockoutFailures = 1000;
    TLoginLimits limits(config);
    TLoginLimits::TPlace place;
    for (int i = 0; i < kFlood + 500; ++i) {
        const QString code = QStringLiteral("X%1").arg(i);
        QVERIFY(limits.Admit(code, false, floodAddress(i), &place) == TVerdict::Check);
        limits.Done(place);
        limits.Failed(code, false, floodAddress(i), QString());
    }
    for (int k = 1; k <= 20; ++k) {
        QVERIFY(limits.Admit(QStringLiteral("U004"), true, QStringLiteral("192.168.1.%1").arg(k), &place) == TVerdict::Check);
        limits.Done(place);
    }
    QVERIFY(limits.Admit(QStringLiteral("U004"), true, floodAddress(kFlood + 499), &place) == TVerdict::TooFrequent);
    // An IPv6 host's addresses count as its /64.
    QVERIFY(limits.Admit(QStringLiteral("U004"), true, QStringLiteral("2001:db8::1"), &place) == TVerdict::Check);
    limits.Done(place);
    limits.Failed(QStringLiteral("U004"), true, QStringLiteral("2001:db8::1"), QString());
    QVERIFY(limits.Admit(QStringLiteral("U004"), true, QStringLiteral("2001:db8::2"), &place) == TVerdict::TooFrequent);
}

// A check's place taken before the tables filled goes back to the entry it was
// taken from: the code takes all its places again afterwards.
void TestLoginLimits::placesGoBackWhereTaken()
{
    TServerConfig config;
    config.loginDelayMs = 0;
    config.loginDelayMaxMs = 0;
    config.loginEntries = 100;
    TLoginLimits limits(config);
    TLoginLimits::TPlace first, unknown;
    QVERIFY(limits.Admit(QStringLiteral("K005"), true, QStringLiteral("192.168.2.1"), &first) == TVerdict::Check);
    QVERIFY(limits.Admit(QStringLiteral("NOSUCH"), false, QStringLiteral("192.168.2.2"), &unknown) == TVerdict::Check);
    for (int i = 0; i < 1000; ++i) {
        const QString code = QStringLiteral("X%1").arg(i);
        TLoginLimits::TPlace place;
        if (limits.Admit(code, false, floodAddress(i), &place) == TVerdict::Check) {
            limits.Done(place);
            limits.Failed(code, false, floodAddress(i), QString());
        }
    }
    limits.Done(first);
    limits.Done(unknown);
    QList<TLoginLimits::TPlace> held;
    for (int i = 0; i < config.lockoutFailures; ++i) {
        TLoginLimits::TPlace place;
        QVERIFY2(limits.Admit(QStringLiteral("K005"), true, QStringLiteral("192.168.3.%1").arg(i), &place) == TVerdict::Check,
                 qPrintable(QString::number(i)));
        held << place;
    }
    TLoginLimits::TPlace place;
    QVERIFY(limits.Admit(QStringLiteral("K005"), true, QStringLiteral("192.168.4.1"), &place) == TVerdict::CodeLocked);
    for (const TLoginLimits::TPlace &p : held)
        limits.Done(p);
}

// Checks of one token running at once count against its failures: no more
// than TokenFailures of them, then none until they end; after five wrong
// passwords it is void.
void TestLoginLimits::tokenChecksAtOnce()
{
    TServerConfig config;
    TLoginLimits limits(config);
    const QString token = LoginToken::Hash(LoginToken::New());
    QList<TLoginLimits::TPlace> held;
    for (int i = 0; i < 30; ++i) {
        TLoginLimits::TPlace place;
        if (limits.AdmitToken(token, &place))
            held << place;
    }
    QCOMPARE(held.size(), config.tokenFailures);
    for (int i = 0; i < held.size(); ++i) {
        QVERIFY(!limits.TokenVoid(token));
        QCOMPARE(limits.Failed(QStringLiteral("X7"), true, QStringLiteral("10.0.7.1"), token).tokenVoid,
                 i == config.tokenFailures - 1);
        limits.Done(held[i]);
    }
    QVERIFY(limits.TokenVoid(token));
    TLoginLimits::TPlace place;
    QVERIFY(!limits.AdmitToken(token, &place));
    // Another token of the same code is not touched.
    const QString other = LoginToken::Hash(LoginToken::New());
    QVERIFY(limits.AdmitToken(other, &place));
    limits.Done(place);
}

QTEST_GUILESS_MAIN(TestLoginLimits)
#include "tst_loginlimits.moc"
