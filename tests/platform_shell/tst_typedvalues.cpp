// The program's one number reader and one date reader (TypedNumber,
// TypedDate): what a clerk types and what a client sends, and what a column
// may store.

#include "platform/shell/typeddate.h"
#include "platform/shell/typednumber.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTypedValues : public QObject {
    Q_OBJECT
private slots:
    void number_data();
    void number();
    void forColumn_data();
    void forColumn();
    void date_data();
    void date();
    void stored_data();
    void stored();
};

void TestTypedValues::number_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("read");   // TypedNumber::TRead
    QTest::addColumn<double>("number");
    const int empty = int(TypedNumber::TRead::Empty), num = int(TypedNumber::TRead::Number),
              bad = int(TypedNumber::TRead::NotANumber);
    QTest::newRow("null") << QVariant() << empty << 0.0;
    QTest::newRow("blanks") << QVariant(u"  "_s) << empty << 0.0;
    QTest::newRow("plain") << QVariant(u" 12.5 "_s) << num << 12.5;
    QTest::newRow("plus sign") << QVariant(u"+5"_s) << num << 5.0;
    QTest::newRow("minus sign") << QVariant(u"-3"_s) << num << -3.0;
    QTest::newRow("thousands") << QVariant(u"1,234.5"_s) << num << 1234.5;
    QTest::newRow("stored thousands") << QVariant(u"1,234.00"_s) << num << 1234.0;
    QTest::newRow("full-width digits") << QVariant(u"１２"_s) << num << 12.0;
    QTest::newRow("full-width point and signs") << QVariant(u"＋１．５"_s) << num << 1.5;
    QTest::newRow("full-width minus") << QVariant(u"－７８"_s) << num << -78.0;
    QTest::newRow("exponent") << QVariant(u"1e3"_s) << bad << 0.0;
    QTest::newRow("exponent with sign") << QVariant(u"2.5E-2"_s) << bad << 0.0;
    QTest::newRow("full-width exponent") << QVariant(u"１e３"_s) << bad << 0.0;
    QTest::newRow("letters") << QVariant(u"abc"_s) << bad << 0.0;
    QTest::newRow("bad grouping") << QVariant(u"1,5"_s) << bad << 0.0;
    QTest::newRow("ideographic stop") << QVariant(u"1。5"_s) << bad << 0.0;
    QTest::newRow("two signs") << QVariant(u"+-1"_s) << bad << 0.0;
    QTest::newRow("infinity") << QVariant(u"inf"_s) << bad << 0.0;
    // A client's JSON number stays a number, whatever its size; a truth value is none.
    QTest::newRow("sent number") << QVariant(1e3) << num << 1000.0;
    QTest::newRow("sent integer") << QVariant(qlonglong(42)) << num << 42.0;
    QTest::newRow("true") << QVariant(true) << bad << 0.0;
    QTest::newRow("false") << QVariant(false) << bad << 0.0;
    QTest::newRow("a date") << QVariant(QDate(2026, 2, 5)) << bad << 0.0;
}

void TestTypedValues::number()
{
    QFETCH(QVariant, value);
    QFETCH(int, read);
    QFETCH(double, number);
    double d = -1;
    QCOMPARE(int(TypedNumber::Read(value, d)), read);
    QCOMPARE(d, number);
}

void TestTypedValues::forColumn_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("notNegative");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("refusal");
    const QString c = u"单价1"_s;
    QTest::newRow("empty is NULL") << QVariant(u""_s) << false << true << QVariant() << QString();
    QTest::newRow("full-width") << QVariant(u"１２"_s) << false << true << QVariant(12.0) << QString();
    QTest::newRow("grouped") << QVariant(u"1,234.5"_s) << false << true << QVariant(1234.5) << QString();
    QTest::newRow("largest") << QVariant(1e12) << false << false << QVariant(1e12) << QString();
    QTest::newRow("above the largest") << QVariant(1e13) << false << false << QVariant() << c + u" 超出了可以保存的范围。"_s;
    QTest::newRow("far above") << QVariant(1e308) << false << false << QVariant() << c + u" 超出了可以保存的范围。"_s;
    QTest::newRow("negative price") << QVariant(-3) << false << true << QVariant() << c + u" 不能为负数。"_s;
    QTest::newRow("negative difference") << QVariant(u"-3"_s) << false << false << QVariant(-3.0) << QString();
    QTest::newRow("letters") << QVariant(u"abc"_s) << false << false << QVariant() << c + u" 不是有效的数字，请重新输入。"_s;
    QTest::newRow("exponent") << QVariant(u"1e3"_s) << false << false << QVariant() << c + u" 不是有效的数字，请重新输入。"_s;
    QTest::newRow("true") << QVariant(true) << false << false << QVariant() << c + u" 不是有效的数字，请重新输入。"_s;
    QTest::newRow("whole") << QVariant(u"１２"_s) << true << false << QVariant(qlonglong(12)) << QString();
    QTest::newRow("fraction in a whole column") << QVariant(u"1.5"_s) << true << false << QVariant()
                                                << c + u" 只能填写整数。"_s;
}

void TestTypedValues::forColumn()
{
    QFETCH(QVariant, value);
    QFETCH(bool, whole);
    QFETCH(bool, notNegative);
    QFETCH(QVariant, stored);
    QFETCH(QString, refusal);
    QVariant out = u"left"_s;
    QCOMPARE(TypedNumber::ForColumn(value, u"单价1"_s, out, {.whole = whole, .notNegative = notNegative}), refusal);
    QCOMPARE(out.isNull(), stored.isNull());
    if (!stored.isNull()) {
        QCOMPARE(out.typeId(), stored.typeId());
        QCOMPARE(out, stored);
    }
}

void TestTypedValues::date_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("read");   // TypedDate::TRead
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<bool>("hasTime");
    const int empty = int(TypedDate::TRead::Empty), date = int(TypedDate::TRead::Date),
              bad = int(TypedDate::TRead::NotADate);
    const QDateTime day(QDate(2027, 2, 5), QTime(0, 0));
    const QDateTime at(QDate(2027, 2, 5), QTime(8, 30, 15));
    QTest::newRow("null") << QVariant() << empty << QDateTime() << false;
    QTest::newRow("blanks") << QVariant(u" "_s) << empty << QDateTime() << false;
    QTest::newRow("stored day") << QVariant(u"2027-02-05"_s) << date << day << false;
    QTest::newRow("shown day") << QVariant(u"2027/02/05"_s) << date << day << false;
    QTest::newRow("short month and day") << QVariant(u"2027/2/5"_s) << date << day << false;
    QTest::newRow("full-width") << QVariant(u"２０２７／０２／０５"_s) << date << day << false;
    QTest::newRow("stored moment") << QVariant(u"2027-02-05 08:30:15"_s) << date << at << true;
    QTest::newRow("sent ISO moment") << QVariant(u"2027-02-05T08:30:15.250"_s) << date << at << true;
    QTest::newRow("full-width colon") << QVariant(u"2027/02/05 08：30：15"_s) << date << at << true;
    QTest::newRow("minutes only") << QVariant(u"2027/02/05 08:30"_s) << date << QDateTime(day.date(), QTime(8, 30)) << true;
    QTest::newRow("sent QDate") << QVariant(QDate(2027, 2, 5)) << date << day << false;
    QTest::newRow("sent QDateTime") << QVariant(at) << date << at << true;
    QTest::newRow("impossible day") << QVariant(u"2026/02/30"_s) << bad << QDateTime() << false;
    QTest::newRow("impossible stored day") << QVariant(u"2026-02-30"_s) << bad << QDateTime() << false;
    QTest::newRow("thirteenth month") << QVariant(u"2026/13/01"_s) << bad << QDateTime() << false;
    QTest::newRow("impossible hour") << QVariant(u"2026/02/05 25:00"_s) << bad << QDateTime() << false;
    QTest::newRow("mixed separators") << QVariant(u"2026-02/05"_s) << bad << QDateTime() << false;
    QTest::newRow("trailing text") << QVariant(u"2026-02-05x"_s) << bad << QDateTime() << false;
    QTest::newRow("two-digit year") << QVariant(u"26/02/05"_s) << bad << QDateTime() << false;
    QTest::newRow("letters") << QVariant(u"abc"_s) << bad << QDateTime() << false;
    QTest::newRow("number") << QVariant(20270205) << bad << QDateTime() << false;
    QTest::newRow("true") << QVariant(true) << bad << QDateTime() << false;
}

void TestTypedValues::date()
{
    QFETCH(QVariant, value);
    QFETCH(int, read);
    QFETCH(QDateTime, moment);
    QFETCH(bool, hasTime);
    QDateTime out;
    bool timed = !hasTime;
    QCOMPARE(int(TypedDate::Read(value, out, &timed)), read);
    QCOMPARE(out, moment);
    QCOMPARE(timed, hasTime);
    QCOMPARE(TypedDate::IsDateOrEmpty(value), read != int(TypedDate::TRead::NotADate));
}

void TestTypedValues::stored_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("day");      // "!" refused
    QTest::addColumn<QString>("moment");
    QTest::newRow("empty") << QVariant(u""_s) << QString() << QString();
    QTest::newRow("shown day") << QVariant(u"2027/2/5"_s) << u"2027-02-05"_s << u"2027-02-05 00:00:00"_s;
    QTest::newRow("moment") << QVariant(u"2027-02-05T08:30:15"_s) << u"2027-02-05"_s << u"2027-02-05 08:30:15"_s;
    QTest::newRow("impossible") << QVariant(u"2026/02/30"_s) << u"!"_s << u"!"_s;
}

void TestTypedValues::stored()
{
    QFETCH(QVariant, value);
    QFETCH(QString, day);
    QFETCH(QString, moment);
    const auto d = TypedDate::Stored(value, TypedDate::TStore::Day);
    const auto m = TypedDate::Stored(value, TypedDate::TStore::Moment);
    QCOMPARE(d.value_or(u"!"_s), day);
    QCOMPARE(m.value_or(u"!"_s), moment);
    QCOMPARE(TypedDate::BoxRefusal(u"回复交货期"_s), u"回复交货期 不是有效的日期，请重新输入。"_s);
    QCOMPARE(TypedDate::CellRefusal(2, u"回复交货期"_s), u"第 2 行的 回复交货期 不是有效的日期，请重新输入。"_s);
}

QTEST_GUILESS_MAIN(TestTypedValues)
#include "tst_typedvalues.moc"
