// The login limits' tables on their own (TLoginLimits): filled by a
// stranger's failures on 20,000 unknown codes and as many addresses, a code
// that never failed and a new address are let in, a real code's guesses stay
// within its limit, a place goes back where it was taken, a token's checks
// running at once count against its failures (not against its code's
// logins without it), codes are
// counted as the users table compares them, a wrong password puts off its
// address for its code alone, a locked code is refused before anything is
// read, and good logins without a token are limited in rate, exactly, without
// counting as failures, while those with a valid token are each token's own
// (the limits' clock injected).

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
    void tokenAndTokenlessChecksAtOnce_data();
    void tokenAndTokenlessChecksAtOnce();
    void codesCountedAsCompared();
    void goodLoginsLimitedInRate_data();
    void goodLoginsLimitedInRate();
    void tokenLoginsAreTheirOwn();
    void tokenChecksLockNoColleague();
    void goodLoginsExactAtOnce();
    void wrongPasswordPutsOffItsCodeAlone();
    void lockedCodeRefusedUnread();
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
    // The latest failing address is still put off for the unknown codes it tried (a real code's colleague is not).
    QVERIFY(limits.Admit(QStringLiteral("Y1"), false, floodAddress(kFlood + 499), &place) == TVerdict::TooFrequent);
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

void TestLoginLimits::tokenAndTokenlessChecksAtOnce_data()
{
    QTest::addColumn<bool>("tokensFirst");   // the token's hellos come before those without one
    QTest::newRow("the token's five first, then 25 without") << true;
    QTest::newRow("25 without first, then the token's five") << false;
}

// Five hellos with one valid token and 25 without, for one code, all at once
// (no check done before the last is admitted): whatever the order, no more
// than LockoutFailures of them without the token and TokenFailures with it
// are checked; and once their wrong passwords are in, none more of either.
void TestLoginLimits::tokenAndTokenlessChecksAtOnce()
{
    QFETCH(bool, tokensFirst);
    TServerConfig config;
    config.loginDelayMs = 0;
    config.loginDelayMaxMs = 0;
    TLoginLimits limits(config);
    const QString token = LoginToken::Hash(LoginToken::New());
    QList<std::pair<TLoginLimits::TPlace, bool>> held;   // (place, with the token)
    auto withToken = [&] {
        for (int i = 0; i < 5; ++i) {
            TLoginLimits::TPlace place;
            if (limits.AdmitToken(token, QStringLiteral("K7"), QStringLiteral("10.3.0.1"), &place) == TVerdict::Check)
                held.append({place, true});
        }
    };
    auto without = [&] {
        for (int i = 0; i < 25; ++i) {
            TLoginLimits::TPlace place;
            if (limits.Admit(QStringLiteral("K7"), true, QStringLiteral("10.3.1.%1").arg(i), &place) == TVerdict::Check)
                held.append({place, false});
        }
    };
    if (tokensFirst) {
        withToken();
        without();
    } else {
        without();
        withToken();
    }
    const int tokenChecks = int(std::count_if(held.cbegin(), held.cend(), [](const auto &h) { return h.second; }));
    const int others = int(held.size()) - tokenChecks;
    qInfo("at once: %d checked with the token, %d without", tokenChecks, others);
    QVERIFY2(tokenChecks <= config.tokenFailures, qPrintable(QString::number(tokenChecks)));
    QVERIFY2(others <= config.lockoutFailures, qPrintable(QString::number(others)));
    QVERIFY(held.size() <= config.lockoutFailures + config.tokenFailures);
    // Their wrong passwords: the code is locked for hellos without a token, the token void.
    for (const auto &[place, withIt] : held) {
        limits.Failed(QStringLiteral("K7"), true, withIt ? QStringLiteral("10.3.0.1") : QStringLiteral("10.3.1.0"),
                      withIt ? token : QString());
        limits.Done(place);
    }
    TLoginLimits::TPlace place;
    QVERIFY(limits.Admit(QStringLiteral("K7"), true, QStringLiteral("10.3.2.1"), &place) == TVerdict::CodeLocked);
    if (tokenChecks == config.tokenFailures)
        QVERIFY(limits.AdmitToken(token, QStringLiteral("K7"), QStringLiteral("10.3.0.1"), &place) == TVerdict::TokenVoid);
}

void TestLoginLimits::goodLoginsLimitedInRate_data()
{
    QTest::addColumn<bool>("sameAddress");   // every good login from one address (else the code's from many)
    QTest::newRow("one code from many addresses") << false;
    QTest::newRow("many codes from one address") << true;
}

// Good logins without a token of one code, or from one address, past their
// rate: the next such hello is refused before anything is read, said as the
// rate with when to try again; none of them counts as a failure (the code is
// not locked, the address not put off), a hello with a valid token is not
// refused by them, and other codes and addresses go on.
void TestLoginLimits::goodLoginsLimitedInRate()
{
    QFETCH(bool, sameAddress);
    TServerConfig config;
    qint64 clock = 1000000;
    TLoginLimits limits(config, [&clock] { return clock; });
    const int most = sameAddress ? config.goodLoginsPerAddress : config.goodLoginsPerCode;
    auto codeOf = [&](int i) { return sameAddress ? QStringLiteral("C%1").arg(i) : QStringLiteral("K01"); };
    auto addressOf = [&](int i) { return sameAddress ? QStringLiteral("10.1.0.1") : QStringLiteral("10.1.1.%1").arg(i); };
    const TVerdict rate = sameAddress ? TVerdict::AddressRate : TVerdict::CodeRate;
    for (int i = 0; i < most; ++i) {
        QVERIFY(limits.Screen(codeOf(i), addressOf(i), QString()) == TVerdict::Check);
        TLoginLimits::TPlace place;
        QVERIFY2(limits.Admit(codeOf(i), true, addressOf(i), &place) == TVerdict::Check, qPrintable(QString::number(i)));
        limits.Passed(codeOf(i), addressOf(i));
        limits.Done(place);
        clock += 1000;
    }
    const QString code = codeOf(most), address = sameAddress ? addressOf(0) : QStringLiteral("10.1.1.250");
    const QString rateCode = codeOf(0), rateAddress = addressOf(0);
    qint64 retry = 0;
    QVERIFY(limits.Screen(rateCode, sameAddress ? rateAddress : address, QString(), &retry) == rate);
    // (The oldest of them leaves the minute in 60 - most seconds.)
    QCOMPARE(retry, qint64(60 - most) * 1000);
    TLoginLimits::TPlace place;
    QVERIFY(limits.Admit(sameAddress ? code : rateCode, true, address, &place) == rate);
    // A valid token's hello passes them.
    const QString token = LoginToken::Hash(LoginToken::New());
    limits.TokenValid(token, sameAddress ? code : rateCode);
    QVERIFY(limits.Screen(sameAddress ? code : rateCode, address, token) == TVerdict::Check);
    QVERIFY(limits.AdmitToken(token, sameAddress ? code : rateCode, address, &place) == TVerdict::Check);
    limits.Done(place);
    QCOMPARE(limits.Wrong(), qint64(0));
    QVERIFY(!limits.TokenVoid(token));
    // Elsewhere logins go on: another code from another address.
    QVERIFY(limits.Screen(QStringLiteral("Z9"), QStringLiteral("10.2.0.1"), QString()) == TVerdict::Check);
    QVERIFY(limits.Admit(QStringLiteral("Z9"), true, QStringLiteral("10.2.0.1"), &place) == TVerdict::Check);
    limits.Done(place);
    QVERIFY(limits.Known(rateAddress));
    QVERIFY(!limits.Known(QStringLiteral("10.2.0.1")));
    // The minute passes on the limits' clock: the rate lets the next in.
    clock += 60 * 1000;
    QVERIFY(limits.Screen(rateCode, sameAddress ? rateAddress : address, QString()) == TVerdict::Check);
}

// With the limits' clock held within one minute: 40 logins with 40 valid
// tokens of one code from one address all pass (a token is its
// workstation's own: neither the code's rate nor the address's counts them),
// and of 11 without a token, the 11th is refused for the code's rate; one
// token's own logins are limited at the code's rate, for that token alone.
void TestLoginLimits::tokenLoginsAreTheirOwn()
{
    TServerConfig config;
    const qint64 clock = 5000000;
    TLoginLimits limits(config, [clock] { return clock; });
    const QString code = QStringLiteral("K40"), address = QStringLiteral("10.4.0.1");
    QStringList tokens;
    for (int i = 0; i < 40; ++i) {
        tokens << LoginToken::Hash(LoginToken::New());
        limits.TokenValid(tokens.last(), code);
    }
    for (const QString &t : std::as_const(tokens)) {
        TLoginLimits::TPlace place;
        QVERIFY(limits.Screen(code, address, t) == TVerdict::Check);
        QVERIFY(limits.AdmitToken(t, code, address, &place) == TVerdict::Check);
        limits.Passed(code, address, t);
        limits.Done(place);
    }
    for (int i = 0; i < config.goodLoginsPerCode + 1; ++i) {
        TLoginLimits::TPlace place;
        const TVerdict screened = limits.Screen(code, address, QString());
        const TVerdict admitted = screened == TVerdict::Check ? limits.Admit(code, true, address, &place) : screened;
        if (i < config.goodLoginsPerCode) {
            QVERIFY2(admitted == TVerdict::Check, qPrintable(QString::number(i)));
            limits.Passed(code, address);
            limits.Done(place);
        } else {
            QVERIFY(admitted == TVerdict::CodeRate);
        }
    }
    // One token's own: GoodLoginsPerCode of them, then TokenRate; another token of the code goes on.
    const QString own = tokens.first();
    for (int i = 1; i < config.goodLoginsPerCode; ++i) {
        TLoginLimits::TPlace place;
        QVERIFY2(limits.AdmitToken(own, code, address, &place) == TVerdict::Check, qPrintable(QString::number(i)));
        limits.Passed(code, address, own);
        limits.Done(place);
    }
    TLoginLimits::TPlace place;
    QVERIFY(limits.Screen(code, address, own) == TVerdict::TokenRate);
    QVERIFY(limits.AdmitToken(own, code, address, &place) == TVerdict::TokenRate);
    QVERIFY(limits.AdmitToken(tokens.last(), code, address, &place) == TVerdict::Check);
    limits.Done(place);
}

// Twelve workstations of one code log in with their tokens at once (their
// checks all running, more than the code's LockoutFailures): a colleague of
// the code without a token is checked, never told the code is locked, and
// its address is not put off.
void TestLoginLimits::tokenChecksLockNoColleague()
{
    TServerConfig config;
    TLoginLimits limits(config);
    const QString code = QStringLiteral("K12");
    QList<TLoginLimits::TPlace> held;
    for (int i = 0; i < config.lockoutFailures + 2; ++i) {
        const QString token = LoginToken::Hash(LoginToken::New());
        limits.TokenValid(token, code);
        TLoginLimits::TPlace place;
        QVERIFY(limits.AdmitToken(token, code, QStringLiteral("10.8.0.1"), &place) == TVerdict::Check);
        held << place;
    }
    QVERIFY(!limits.Locked(code));
    QVERIFY(limits.Screen(code, QStringLiteral("10.8.0.1"), QString()) == TVerdict::Check);
    TLoginLimits::TPlace place;
    QVERIFY(limits.Admit(code, true, QStringLiteral("10.8.0.1"), &place) == TVerdict::Check);
    limits.Done(place);
    for (const TLoginLimits::TPlace &p : held)
        limits.Done(p);
}

// Good logins without a token admitted at once, none done yet: no more than
// the code's rate get a place (the checks running count; the next are told
// to try again in a moment), from as many addresses as they come; once they
// are in, the next is refused for the rate.
void TestLoginLimits::goodLoginsExactAtOnce()
{
    TServerConfig config;
    config.lockoutFailures = 1000;
    TLoginLimits limits(config);
    QList<TLoginLimits::TPlace> held;
    int rate = 0;
    for (int i = 0; i < 40; ++i) {
        TLoginLimits::TPlace place;
        const TVerdict v = limits.Admit(QStringLiteral("K9"), true, QStringLiteral("10.5.0.%1").arg(i), &place);
        if (v == TVerdict::Check)
            held << place;
        else
            QVERIFY(v == TVerdict::TooFrequent);
        rate += v == TVerdict::CodeRate;
    }
    // (Those past the checks running wait a moment; past the good logins done, the minute.)
    QCOMPARE(held.size(), config.goodLoginsPerCode);
    QCOMPARE(rate, 0);
    for (const TLoginLimits::TPlace &p : held) {
        limits.Passed(QStringLiteral("K9"), QStringLiteral("10.5.0.1"));
        limits.Done(p);
    }
    TLoginLimits::TPlace place;
    QVERIFY(limits.Admit(QStringLiteral("K9"), true, QStringLiteral("10.5.1.1"), &place) == TVerdict::CodeRate);
}

// A wrong password puts off its address's next attempts for its code, not a
// colleague's code at the same address; the codes the users table does not
// hold count as one code of the address.
void TestLoginLimits::wrongPasswordPutsOffItsCodeAlone()
{
    TServerConfig config;   // (500 ms, doubled per failure)
    qint64 clock = 7000000;
    TLoginLimits limits(config, [&clock] { return clock; });
    limits.KnownCodes({QStringLiteral("A1"), QStringLiteral("A2")});
    const QString office = QStringLiteral("10.6.0.1");
    TLoginLimits::TPlace place;
    QVERIFY(limits.Admit(QStringLiteral("A1"), true, office, &place) == TVerdict::Check);
    limits.Done(place);
    limits.Failed(QStringLiteral("A1"), true, office, QString());
    qint64 retry = 0;
    QVERIFY(limits.Screen(QStringLiteral("A1"), office, QString(), &retry) == TVerdict::TooFrequent);
    QCOMPARE(retry, qint64(config.loginDelayMs));
    QVERIFY(limits.Admit(QStringLiteral("A1"), true, office, &place) == TVerdict::TooFrequent);
    // The colleague at the same address.
    QVERIFY(limits.Screen(QStringLiteral("A2"), office, QString()) == TVerdict::Check);
    QVERIFY(limits.Admit(QStringLiteral("A2"), true, office, &place) == TVerdict::Check);
    limits.Done(place);
    // An unknown code's failure puts off every unknown code of the address, and no real one.
    QVERIFY(limits.Admit(QStringLiteral("NOPE1"), false, office, &place) == TVerdict::Check);
    limits.Done(place);
    limits.Failed(QStringLiteral("NOPE1"), false, office, QString());
    QVERIFY(limits.Screen(QStringLiteral("NOPE2"), office, QString()) == TVerdict::TooFrequent);
    QVERIFY(limits.Admit(QStringLiteral("NOPE2"), false, office, &place) == TVerdict::TooFrequent);
    QVERIFY(limits.Screen(QStringLiteral("A2"), office, QString()) == TVerdict::Check);
    // The delay passes.
    clock += config.loginDelayMs;
    QVERIFY(limits.Screen(QStringLiteral("A1"), office, QString()) == TVerdict::Check);
}

// A locked code's hello without a token is refused before anything is read,
// and puts its address off for the code; one with a token this server has not
// seen is let on to have the code's tokens read, once in TokenReadMs.
void TestLoginLimits::lockedCodeRefusedUnread()
{
    TServerConfig config;
    qint64 clock = 9000000;
    TLoginLimits limits(config, [&clock] { return clock; });
    for (int i = 0; i < config.lockoutFailures; ++i) {
        TLoginLimits::TPlace place;
        QVERIFY(limits.Admit(QStringLiteral("L1"), true, QStringLiteral("10.7.1.%1").arg(i), &place) == TVerdict::Check);
        limits.Done(place);
        limits.Failed(QStringLiteral("L1"), true, QStringLiteral("10.7.1.%1").arg(i), QString());
    }
    QVERIFY(limits.Locked(QStringLiteral("L1")));
    const QString attacker = QStringLiteral("10.7.2.1");
    QVERIFY(limits.Screen(QStringLiteral("L1"), attacker, QString()) == TVerdict::CodeLocked);
    // Put off for the code, the address is told the lock all the same (the longer wait, when the
    // window lets the oldest failure go), and a token this server has not seen is refused from it
    // unread, though the code's tokens are due to be read: the put-off holds. A colleague's code
    // at the address is checked.
    qint64 retry = 0;
    QVERIFY(limits.Screen(QStringLiteral("L1"), attacker, QString(), &retry) == TVerdict::CodeLocked);
    QCOMPARE(retry, qint64(config.lockoutWindowMinutes) * 60 * 1000);
    const QString random = LoginToken::Hash(LoginToken::New());
    QVERIFY(limits.Screen(QStringLiteral("L1"), attacker, random) == TVerdict::CodeLocked);
    QVERIFY(limits.Screen(QStringLiteral("L2"), attacker, QString()) == TVerdict::Check);
    // A random token from elsewhere: let on once to have the code's tokens read, then refused
    // unread till TokenReadMs has passed.
    const QString elsewhere = QStringLiteral("10.7.3.1");
    QVERIFY(limits.Screen(QStringLiteral("L1"), elsewhere, random) == TVerdict::Check);
    QVERIFY(limits.TokenReadDue(QStringLiteral("L1")));
    QVERIFY(!limits.TokenReadDue(QStringLiteral("L1")));
    QVERIFY(limits.Screen(QStringLiteral("L1"), elsewhere, random) == TVerdict::CodeLocked);
    clock += TLoginLimits::TokenReadMs;
    QVERIFY(limits.Screen(QStringLiteral("L1"), QStringLiteral("10.7.4.1"), random) == TVerdict::Check);
    // A token seen valid passes.
    const QString valid = LoginToken::Hash(LoginToken::New());
    limits.TokenValid(valid, QStringLiteral("L1"));
    QVERIFY(limits.Screen(QStringLiteral("L1"), attacker, valid) == TVerdict::Check);
    // (Seen valid for another code, it is none of this one's.)
    QVERIFY(!limits.TokenSeenValid(valid, QStringLiteral("L2")));
}

QTEST_GUILESS_MAIN(TestLoginLimits)
#include "tst_loginlimits.moc"
