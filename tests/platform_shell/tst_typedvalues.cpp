// The program's one number reader and one date reader (TypedNumber,
// TypedDate): what a clerk types and what a client sends, and what a column
// may store; the readers of stored values (OfStored); and no other reader of
// a date or a number in the program's sources.

#include "platform/shell/typeddate.h"
#include "platform/shell/typednumber.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <limits>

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
    void readBack_data();
    void readBack();
    void noReaderAroundTheReaders();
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

// What a column holds, read back: the stored forms alone are dates; any
// number a driver hands over is a number, a text only as the reader reads it,
// and nothing that is no finite number counts as one.
void TestTypedValues::readBack_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("moment");   // yyyy-MM-dd HH:mm:ss; empty: no date
    QTest::addColumn<bool>("hasTime");
    QTest::addColumn<double>("number");
    QTest::newRow("day") << QVariant(u"2027-02-05"_s) << u"2027-02-05 00:00:00"_s << false << 0.0;
    QTest::newRow("moment") << QVariant(u"2027-02-05 08:30:15"_s) << u"2027-02-05 08:30:15"_s << true << 0.0;
    QTest::newRow("QDate") << QVariant(QDate(2027, 2, 5)) << u"2027-02-05 00:00:00"_s << false << 0.0;
    QTest::newRow("shown form") << QVariant(u"2027/02/05"_s) << QString() << false << 0.0;
    QTest::newRow("one-digit month") << QVariant(u"2027-2-05"_s) << QString() << false << 0.0;
    QTest::newRow("ISO T") << QVariant(u"2027-02-05T08:30:15"_s) << QString() << false << 0.0;
    QTest::newRow("impossible day") << QVariant(u"2026-02-30"_s) << QString() << false << 0.0;
    QTest::newRow("year 0") << QVariant(u"0000-01-01"_s) << QString() << false << 0.0;
    QTest::newRow("empty") << QVariant(u""_s) << QString() << false << 0.0;
    QTest::newRow("number") << QVariant(12.5) << QString() << false << 12.5;
    QTest::newRow("integer") << QVariant(qlonglong(7)) << QString() << false << 7.0;
    QTest::newRow("text number") << QVariant(u"1,234.5"_s) << QString() << false << 1234.5;
    QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN()) << QString() << false << 0.0;
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << QString() << false << 0.0;
    QTest::newRow("byte string") << QVariant(QByteArray("abc")) << QString() << false << 0.0;
}

void TestTypedValues::readBack()
{
    QFETCH(QVariant, value);
    QFETCH(QString, moment);
    QFETCH(bool, hasTime);
    QFETCH(double, number);
    bool timed = !hasTime;
    const QDateTime m = TypedDate::OfStored(value, &timed);
    QCOMPARE(m.isValid() ? m.toString(u"yyyy-MM-dd HH:mm:ss"_s) : QString(), moment);
    QCOMPARE(timed, hasTime);
    QCOMPARE(TypedDate::DayOfStored(value), m.date());
    QCOMPARE(TypedNumber::OfStored(value), number);
}

// No text becomes a date or a number outside the readers: every
// fromString(, toDouble( and strtod in the program's sources (src/, server/)
// stands in typeddate.cpp or typednumber.cpp, or on this list, each with why.
void TestTypedValues::noReaderAroundTheReaders()
{
    struct TException {
        const char *file;   // under the source folder
        const char *line;   // a part of the line that stands there
        const char *why;
    };
    static const TException exceptions[] = {
        {"src/platform/dataset/pgvalues.cpp", "strtod(text", "PostgreSQL's wire text of a number, read by its driver (its own reader is issue 100's)"},
        {"src/platform/dataset/pgvalues.cpp", "QDate::fromString(QString::fromLatin1(text", "PostgreSQL's wire text of a date, read by its driver"},
        {"src/platform/dataset/pgvalues.cpp", "QTime::fromString(", "PostgreSQL's wire text of a time, read by its driver"},
        {"src/platform/dataset/pgvalues.cpp", "QDateTime::fromString(t, Qt::ISODateWithMs)", "PostgreSQL's wire text of a timestamp, read by its driver"},
        {"src/platform/dataset/pgvalues.cpp", "return strtod_l(text, nullptr, c);", "PostgreSQL's wire text of a number, read in the C locale by its driver"},
        {"src/platform/dataset/pgvalues.cpp", "numberText(value.toDouble())", "a number parameter sent as the number it is (no text read)"},
        {"server/pgconsole.cpp", "raw.toDouble(&ok)", "the console's PostgreSQL wire text of a number, shown as PostgreSQL gives it"},
        {"server/pgconsole.cpp", "QDate::fromString(QString::fromLatin1(raw)", "the console's PostgreSQL wire text of a date"},
        {"server/pgconsole.cpp", "QTime::fromString(", "the console's PostgreSQL wire text of a time"},
        {"server/pgconsole.cpp", "QDateTime::fromString(text, Qt::ISODateWithMs)", "the console's PostgreSQL wire text of a timestamp"},
        {"server/pgconsole.cpp", "QByteArray::number(v.toDouble()", "a number parameter sent as the number it is (no text read)"},
        {"src/platform/remote/protocol.cpp", "text.toDouble(&ok)", "a JSON number of the wire protocol (exponents included), not a typed text"},
        {"src/platform/remote/protocol.cpp", "appendDouble(out, v.toDouble())", "a number value written to the wire as the number it is"},
        {"src/platform/dataset/changeset.cpp", "return v.toDouble();", "a number value written into a change set's JSON as it is"},
        {"src/platform/dataset/changeset.cpp", "const double d = v.toDouble();", "a change set's JSON number read back as it was written"},
        {"src/platform/report/reporttemplate.cpp", ".toDouble()", "a template file's JSON numbers (sizes, margins), numbers in the JSON itself"},
    };
    const QString root = qEnvironmentVariable("ZUVO_SOURCE_DIR", QStringLiteral(ZUVO_SOURCE_DIR_FALLBACK));
    QStringList found;
    int seen = 0;
    for (const char *folder : {"src", "server"}) {
        QDirIterator it(root + u'/' + QLatin1String(folder), {u"*.cpp"_s, u"*.h"_s}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = path.mid(root.size() + 1);
            if (name.endsWith(u"platform/shell/typeddate.cpp"_s) || name.endsWith(u"platform/shell/typednumber.cpp"_s))
                continue;
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            int number = 0;
            for (const QByteArray &raw : f.readAll().split('\n')) {
                ++number;
                const QString line = QString::fromUtf8(raw);
                if (line.trimmed().startsWith(u"//"_s))
                    continue;
                if (!line.contains(u"fromString("_s) && !line.contains(u"toDouble("_s) && !line.contains(u"strtod"_s))
                    continue;
                ++seen;
                const bool excused = std::any_of(std::begin(exceptions), std::end(exceptions), [&](const TException &e) {
                    return name == QLatin1String(e.file) && line.contains(QLatin1String(e.line));
                });
                if (!excused)
                    found << u"%1:%2: %3"_s.arg(name).arg(number).arg(line.trimmed());
            }
        }
    }
    QVERIFY2(seen > 0, "the sources were not found");
    QVERIFY2(found.isEmpty(), qPrintable(u"a reader around TypedDate and TypedNumber:\n"_s + found.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestTypedValues)
#include "tst_typedvalues.moc"
