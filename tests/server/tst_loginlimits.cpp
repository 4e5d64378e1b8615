// The login limits' tables on their own (TLoginLimits): filled by a
// stranger's failures on 20,000 unknown codes and as many addresses, a code
// that never failed and a new address are let in, a real code's guesses stay
// within its limit, a place goes back where it was taken, a token's checks
// running at once count against its failures, codes are counted as the users
// table compares them, and good logins are limited in rate without counting
// as failures.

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
    void codesCountedAsCompared();
    void goodLoginsLimitedInRate_data();
    void goodLoginsLimitedInRate();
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
// than TokenFailures of them, then the next is refused as too frequent
// (never taken as a hello without the token) until they end; after five
// wrong passwords it is void.
void TestLoginLimits::tokenChecksAtOnce()
{
    TServerConfig config;
    TLoginLimits limits(config);
    const QString token = LoginToken::Hash(LoginToken::New());
    QList<TLoginLimits::TPlace> held;
    int busy = 0;
    for (int i = 0; i < 30; ++i) {
        TLoginLimits::TPlace place;
        const TVerdict v = limits.AdmitToken(token, QStringLiteral("X7"), QStringLiteral("10.0.7.1"), &place);
        if (v == TVerdict::Check)
            held << place;
        busy += v == TVerdict::TooFrequent;
    }
    QCOMPARE(held.size(), config.tokenFailures);
    QCOMPARE(busy, 30 - config.tokenFailures);
    for (int i = 0; i < held.size(); ++i) {
        QVERIFY(!limits.TokenVoid(token));
        QCOMPARE(limits.Failed(QStringLiteral("X7"), true, QStringLiteral("10.0.7.1"), token).tokenVoid,
                 i == config.tokenFailures - 1);
        limits.Done(held[i]);
    }
    QVERIFY(limits.TokenVoid(token));
    TLoginLimits::TPlace place;
    QVERIFY(limits.AdmitToken(token, QStringLiteral("X7"), QStringLiteral("10.0.7.1"), &place) == TVerdict::TokenVoid);
    // Another token of the same code is not touched.
    const QString other = LoginToken::Hash(LoginToken::New());
    QVERIFY(limits.AdmitToken(other, QStringLiteral("X7"), QStringLiteral("10.0.7.1"), &place) == TVerdict::Check);
    limits.Done(place);
}

// Two codes of the users table that differ only in case are two codes, as the
// table compares them: one's wrong passwords never lock the other.
void TestLoginLimits::codesCountedAsCompared()
{
    TServerConfig config;
    config.loginDelayMs = 0;
    config.loginDelayMaxMs = 0;
    TLoginLimits limits(config);
    for (int i = 0; i < config.lockoutFailures; ++i) {
        TLoginLimits::TPlace place;
        QVERIFY(limits.Admit(QStringLiteral("Ab1"), true, QStringLiteral("10.0.8.%1").arg(i), &place) == TVerdict::Check);
        limits.Failed(QStringLiteral("Ab1"), true, QStringLiteral("10.0.8.%1").arg(i), QString());
        limits.Done(place);
    }
    TLoginLimits::TPlace place;
    QVERIFY(limits.Admit(QStringLiteral("Ab1"), true, QStringLiteral("10.0.9.1"), &place) == TVerdict::CodeLocked);
    for (const char *code : {"AB1", "ab1"}) {
        QVERIFY2(limits.Admit(QLatin1String(code), true, QStringLiteral("10.0.9.1"), &place) == TVerdict::Check, code);
        limits.Done(place);
    }
}

void TestLoginLimits::goodLoginsLimitedInRate_data()
{
    QTest::addColumn<bool>("sameAddress");   // every good login from one address (else the code's from many)
    QTest::newRow("one code from many addresses") << false;
    QTest::newRow("many codes from one address") << true;
}

// Good logins of one code, or from one address, past their rate: the next
// hello is refused before anything is read, with or without a token, and
// said as the rate; none of them counts as a failure (the code is not locked,
// the address not put off), and other codes and addresses go on.
void TestLoginLimits::goodLoginsLimitedInRate()
{
    QFETCH(bool, sameAddress);
    TServerConfig config;
    TLoginLimits limits(config);
    const int most = sameAddress ? config.goodLoginsPerAddress : config.goodLoginsPerCode;
    auto codeOf = [&](int i) { return sameAddress ? QStringLiteral("C%1").arg(i) : QStringLiteral("K01"); };
    auto addressOf = [&](int i) { return sameAddress ? QStringLiteral("10.1.0.1") : QStringLiteral("10.1.1.%1").arg(i); };
    const TVerdict rate = sameAddress ? TVerdict::AddressRate : TVerdict::CodeRate;
    for (int i = 0; i < most; ++i) {
        QVERIFY(limits.Screen(codeOf(i), addressOf(i), false) == TVerdict::Check);
        TLoginLimits::TPlace place;
        QVERIFY2(limits.Admit(codeOf(i), true, addressOf(i), &place) == TVerdict::Check, qPrintable(QString::number(i)));
        limits.Passed(codeOf(i), addressOf(i));
        limits.Done(place);
    }
    const QString code = codeOf(most), address = sameAddress ? addressOf(0) : QStringLiteral("10.1.1.250");
    const QString rateCode = codeOf(0), rateAddress = addressOf(0);
    QVERIFY(limits.Screen(rateCode, sameAddress ? rateAddress : address, false) == rate);
    QVERIFY(limits.Screen(rateCode, sameAddress ? rateAddress : address, true) == rate);
    TLoginLimits::TPlace place;
    QVERIFY(limits.Admit(sameAddress ? code : rateCode, true, address, &place) == rate);
    const QString token = LoginToken::Hash(LoginToken::New());
    QVERIFY(limits.AdmitToken(token, sameAddress ? code : rateCode, address, &place) == rate);
    QCOMPARE(limits.Wrong(), qint64(0));
    QVERIFY(!limits.TokenVoid(token));
    // Elsewhere logins go on: another code from another address.
    QVERIFY(limits.Screen(QStringLiteral("Z9"), QStringLiteral("10.2.0.1"), false) == TVerdict::Check);
    QVERIFY(limits.Admit(QStringLiteral("Z9"), true, QStringLiteral("10.2.0.1"), &place) == TVerdict::Check);
    limits.Done(place);
    QVERIFY(limits.Known(rateAddress));
    QVERIFY(!limits.Known(QStringLiteral("10.2.0.1")));
}

QTEST_GUILESS_MAIN(TestLoginLimits)
#include "tst_loginlimits.moc"
