// The program's one number reader and one date reader (TypedNumber,
// TypedDate): what a clerk types and what a client sends, and what a column
// may store; the readers of stored values (OfStored); and no other reader of
// a date or a number in the program's sources (scripts/readers, tried on a
// copy of the sources with a reader added around them).

#include "platform/shell/decimal.h"
#include "platform/shell/typeddate.h"
#include "platform/shell/typednumber.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

// Feeds tables of values to TypedNumber, TypedDate and Decimal and compares what comes back, then
// checks that the program's sources hold no other date or number reader. Each slot named with
// _data fills a table, and the slot without that ending runs once per row, fetching the columns by
// name. Output variables mostly start at a value the row does not expect, so a reader that leaves
// them untouched is caught. The last slots start a Python script as a child process, on the real
// sources and on a temporary copy. The rows of the last test share that copy, so a row has to put
// its changed file back before the next one runs.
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
    void whole_data();
    void whole();
    void displayDecimals_data();
    void displayDecimals();
    void noReaderAroundTheReaders();
    void readersCheckFindsAnAddedReader_data();
    void readersCheckFindsAnAddedReader();
};

void TestTypedValues::number_data()
{
    // The number column counts for empty and refused rows too: they expect 0, so the reader has to
    // set its output even when it has no number to give.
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
    // Commas count only where they group three digits: "1,234.5" is 1234.5, while "1,5" further
    // down is refused rather than taken as 15 or 1.5.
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
    // The full-width point in "＋１．５" is a decimal point, but the ideographic stop is not, so "1。5"
    // does not become 1.5.
    QTest::newRow("ideographic stop") << QVariant(u"1。5"_s) << bad << 0.0;
    QTest::newRow("two signs") << QVariant(u"+-1"_s) << bad << 0.0;
    QTest::newRow("infinity") << QVariant(u"inf"_s) << bad << 0.0;
    // A client's JSON number stays a number, whatever its size; a truth value is none.
    QTest::newRow("sent number") << QVariant(1e3) << num << 1000.0;
    QTest::newRow("sent integer") << QVariant(qlonglong(42)) << num << 42.0;
    // A QVariant holding true converts to 1.0 and one holding false to 0.0 without complaint, so
    // the reader has to look at the type before it converts.
    QTest::newRow("true") << QVariant(true) << bad << 0.0;
    QTest::newRow("false") << QVariant(false) << bad << 0.0;
    QTest::newRow("a date") << QVariant(QDate(2026, 2, 5)) << bad << 0.0;
}

void TestTypedValues::number()
{
    QFETCH(QVariant, value);
    QFETCH(int, read);
    QFETCH(double, number);
    // No row expects -1, so a reader that returns without writing its output fails the second
    // comparison.
    double d = -1;
    QCOMPARE(int(TypedNumber::Read(value, d)), read);
    // QCOMPARE allows doubles a tiny relative difference. Relative to an expected 0 that is
    // nothing, so the empty and refused rows want exactly 0.
    QCOMPARE(d, number);
}

void TestTypedValues::forColumn_data()
{
    // whole and notNegative are the rules of the column, refusal is the text the clerk gets. A
    // null in stored is expected for an empty entry and beside a refusal alike, so refusal alone
    // tells the two apart: it is empty when the value may be saved.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("notNegative");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("refusal");
    const QString c = u"单价1"_s;
    QTest::newRow("empty is NULL") << QVariant(u""_s) << false << true << QVariant() << QString();
    QTest::newRow("full-width") << QVariant(u"１２"_s) << false << true << QVariant(12.0) << QString();
    QTest::newRow("grouped") << QVariant(u"1,234.5"_s) << false << true << QVariant(1234.5) << QString();
    // 1e12 is still stored and 1e13 is refused, which pins the limit between the two. Both are
    // sent as doubles, because a text with an exponent would be refused as no number before its
    // size mattered.
    QTest::newRow("largest") << QVariant(1e12) << false << false << QVariant(1e12) << QString();
    QTest::newRow("above the largest") << QVariant(1e13) << false << false << QVariant() << c + u" 超出了可以保存的范围。"_s;
    // 1e308 is a finite double, so a test for infinity would let it through and only the range
    // stops it.
    QTest::newRow("far above") << QVariant(1e308) << false << false << QVariant() << c + u" 超出了可以保存的范围。"_s;
    // The same amount of -3 is refused here and stored as -3.0 in the next row; the notNegative
    // flag alone makes the difference.
    QTest::newRow("negative price") << QVariant(-3) << false << true << QVariant() << c + u" 不能为负数。"_s;
    QTest::newRow("negative difference") << QVariant(u"-3"_s) << false << false << QVariant(-3.0) << QString();
    QTest::newRow("letters") << QVariant(u"abc"_s) << false << false << QVariant() << c + u" 不是有效的数字，请重新输入。"_s;
    QTest::newRow("exponent") << QVariant(u"1e3"_s) << false << false << QVariant() << c + u" 不是有效的数字，请重新输入。"_s;
    QTest::newRow("true") << QVariant(true) << false << false << QVariant() << c + u" 不是有效的数字，请重新输入。"_s;
    // A whole column gets a qlonglong, not a double. forColumn() compares the type as well, so a
    // stored 12.0 would fail this row.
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
    // Starts as a text that is not null, so ForColumn has to clear it for empty and for refused
    // input, or the comparison of isNull() fails.
    QVariant out = u"left"_s;
    // The column name has to be the one forColumn_data() builds its refusals from, since the whole
    // sentence is compared.
    QCOMPARE(TypedNumber::ForColumn(value, u"单价1"_s, out, {.whole = whole, .notNegative = notNegative}), refusal);
    QCOMPARE(out.isNull(), stored.isNull());
    if (!stored.isNull()) {
        // QVariant's equality promotes numbers of different types, so 12 and 12.0 would count as
        // equal; the type is therefore compared on its own first.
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
    // A bare day is expected as midnight of that day, so only hasTime tells it from a moment at
    // 00:00:00.
    const QDateTime day(QDate(2027, 2, 5), QTime(0, 0));
    const QDateTime at(QDate(2027, 2, 5), QTime(8, 30, 15));
    QTest::newRow("null") << QVariant() << empty << QDateTime() << false;
    QTest::newRow("blanks") << QVariant(u" "_s) << empty << QDateTime() << false;
    QTest::newRow("stored day") << QVariant(u"2027-02-05"_s) << date << day << false;
    QTest::newRow("shown day") << QVariant(u"2027/02/05"_s) << date << day << false;
    QTest::newRow("short month and day") << QVariant(u"2027/2/5"_s) << date << day << false;
    QTest::newRow("full-width") << QVariant(u"２０２７／０２／０５"_s) << date << day << false;
    QTest::newRow("stored moment") << QVariant(u"2027-02-05 08:30:15"_s) << date << at << true;
    // The T between day and time is accepted and the fraction of a second is dropped: 08:30:15.250
    // has to equal 08:30:15 exactly.
    QTest::newRow("sent ISO moment") << QVariant(u"2027-02-05T08:30:15.250"_s) << date << at << true;
    QTest::newRow("full-width colon") << QVariant(u"2027/02/05 08：30：15"_s) << date << at << true;
    QTest::newRow("minutes only") << QVariant(u"2027/02/05 08:30"_s) << date << QDateTime(day.date(), QTime(8, 30)) << true;
    QTest::newRow("sent QDate") << QVariant(QDate(2027, 2, 5)) << date << day << false;
    QTest::newRow("sent QDateTime") << QVariant(at) << date << at << true;
    // 30 February is refused rather than carried over into March, in the shown and in the stored
    // form.
    QTest::newRow("impossible day") << QVariant(u"2026/02/30"_s) << bad << QDateTime() << false;
    QTest::newRow("impossible stored day") << QVariant(u"2026-02-30"_s) << bad << QDateTime() << false;
    QTest::newRow("thirteenth month") << QVariant(u"2026/13/01"_s) << bad << QDateTime() << false;
    QTest::newRow("impossible hour") << QVariant(u"2026/02/05 25:00"_s) << bad << QDateTime() << false;
    QTest::newRow("mixed separators") << QVariant(u"2026-02/05"_s) << bad << QDateTime() << false;
    QTest::newRow("trailing text") << QVariant(u"2026-02-05x"_s) << bad << QDateTime() << false;
    // A year of two digits is refused, not completed: 26 is not taken for 2026.
    QTest::newRow("two-digit year") << QVariant(u"26/02/05"_s) << bad << QDateTime() << false;
    QTest::newRow("letters") << QVariant(u"abc"_s) << bad << QDateTime() << false;
    // A number whose digits would spell 2027, 02 and 05 is still no date; the reader does not take
    // numbers apart.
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
    // Starts as the opposite of what the row expects, so Read has to write the flag even for empty
    // and refused values.
    bool timed = !hasTime;
    QCOMPARE(int(TypedDate::Read(value, out, &timed)), read);
    // Empty and refused rows expect an invalid QDateTime, which out already is, so here the
    // comparison catches a reader that leaves a half-read date behind.
    QCOMPARE(out, moment);
    QCOMPARE(timed, hasTime);
    // Empty input passes IsDateOrEmpty; of the three outcomes only NotADate makes it false.
    QCOMPARE(TypedDate::IsDateOrEmpty(value), read != int(TypedDate::TRead::NotADate));
}

void TestTypedValues::stored_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("day");      // "!" refused
    QTest::addColumn<QString>("moment");
    // Empty input is not refused: it gives a result that holds an empty text, which the table
    // keeps apart from the "!" of a refusal.
    QTest::newRow("empty") << QVariant(u""_s) << QString() << QString();
    // The same value is stored in two forms. A day kept as a moment gains 00:00:00, and in the
    // next row a moment kept as a day loses its 08:30:15.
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
    // The row number goes into the sentence as it is given: 2 reads as row 2, with nothing added,
    // so a caller that counts from 0 has to add the one itself.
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
    // The number 0 is expected because a stored date text is no number; it must not come back as
    // its leading 2027.
    QTest::newRow("day") << QVariant(u"2027-02-05"_s) << u"2027-02-05 00:00:00"_s << false << 0.0;
    QTest::newRow("moment") << QVariant(u"2027-02-05 08:30:15"_s) << u"2027-02-05 08:30:15"_s << true << 0.0;
    QTest::newRow("QDate") << QVariant(QDate(2027, 2, 5)) << u"2027-02-05 00:00:00"_s << false << 0.0;
    // TypedDate::Read takes this form, the one-digit month with slashes and the ISO T, yet
    // OfStored gives no date for the three rows that start here. Reading a column is stricter than
    // reading what a clerk types.
    QTest::newRow("shown form") << QVariant(u"2027/02/05"_s) << QString() << false << 0.0;
    QTest::newRow("one-digit month") << QVariant(u"2027-2-05"_s) << QString() << false << 0.0;
    QTest::newRow("ISO T") << QVariant(u"2027-02-05T08:30:15"_s) << QString() << false << 0.0;
    QTest::newRow("impossible day") << QVariant(u"2026-02-30"_s) << QString() << false << 0.0;
    // Qt's calendar goes from year -1 to year 1, so a date in year 0 is invalid although the text
    // has the stored form.
    QTest::newRow("year 0") << QVariant(u"0000-01-01"_s) << QString() << false << 0.0;
    QTest::newRow("empty") << QVariant(u""_s) << QString() << false << 0.0;
    QTest::newRow("number") << QVariant(12.5) << QString() << false << 12.5;
    QTest::newRow("integer") << QVariant(qlonglong(7)) << QString() << false << 7.0;
    QTest::newRow("text number") << QVariant(u"1,234.5"_s) << QString() << false << 1234.5;
    // A NaN or an infinity would spread into any total it is added to, so both are expected back
    // as 0.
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
    // DayOfStored has to agree with OfStored on every row; for a value that is no date both sides
    // are a null QDate.
    QCOMPARE(TypedDate::DayOfStored(value), m.date());
    QCOMPARE(TypedNumber::OfStored(value), number);
}

// A whole number (an id, an action, a setting): "2.0" is 2, what a Chinese
// input method gives is its ASCII form, and nothing else is read as a number.
void TestTypedValues::whole_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("isWhole");
    QTest::addColumn<qlonglong>("number");
    QTest::newRow("digits") << QVariant(u"1000"_s) << true << 1000LL;
    QTest::newRow("full-width") << QVariant(u"１０００"_s) << true << 1000LL;
    QTest::newRow("grouped") << QVariant(u"1,000"_s) << true << 1000LL;
    QTest::newRow("point zero") << QVariant(u"2.0"_s) << true << 2LL;
    QTest::newRow("negative") << QVariant(u"-3"_s) << true << -3LL;
    QTest::newRow("integer value") << QVariant(qlonglong(7)) << true << 7LL;
    QTest::newRow("whole double") << QVariant(4.0) << true << 4LL;
    QTest::newRow("fraction") << QVariant(u"1.5"_s) << false << 0LL;
    QTest::newRow("letters") << QVariant(u"12a"_s) << false << 0LL;
    QTest::newRow("blank") << QVariant(u"  "_s) << false << 0LL;
    QTest::newRow("null") << QVariant() << false << 0LL;
    // A null that carries the type int converts to 0, so null has to be asked about before
    // converting, or an absent id would turn into id 0.
    QTest::newRow("typed null") << QVariant(QMetaType::fromType<int>()) << false << 0LL;
    QTest::newRow("truth value") << QVariant(true) << false << 0LL;
    // This is 1e13, which a qint64 holds easily, so the refusal comes from the reader's own range
    // and not from an overflow.
    QTest::newRow("beyond the range") << QVariant(u"10000000000000"_s) << false << 0LL;
    // 1 shifted by 50 is 1125899906842624, about 1.1e15. It is exact as an integer and as a
    // double, so the range has to be applied to integers as well as to text.
    QTest::newRow("integer beyond the range") << QVariant(qlonglong(1) << 50) << false << 0LL;
}

void TestTypedValues::whole()
{
    QFETCH(QVariant, value);
    QFETCH(bool, isWhole);
    QFETCH(qlonglong, number);
    const std::optional<qint64> n = TypedNumber::Whole(value);
    QCOMPARE(n.has_value(), isWhole);
    // Where no whole number is expected the table's 0 is only a filler, and reading an empty
    // optional would be undefined.
    if (isWhole)
        QCOMPARE(*n, number);
    // Text rows are passed a second time as a plain QString, and both ways have to give the same
    // answer, no value included.
    if (value.typeId() == QMetaType::QString)
        QCOMPARE(TypedNumber::Whole(value.toString()), n);
}

// The system settings' decimals as stored: a text that is a whole number,
// however written, gives that many places.
void TestTypedValues::displayDecimals_data()
{
    QTest::addColumn<QString>("decimals");
    QTest::addColumn<QString>("format");
    QTest::newRow("2") << u"2"_s << u"#,##0.00"_s;
    QTest::newRow("2.0") << u"2.0"_s << u"#,##0.00"_s;
    QTest::newRow("full-width 3") << u"３"_s << u"#,##0.000"_s;
    // A blank and a fraction both give a format without decimals: "1.5" is not rounded or cut to 1
    // place.
    QTest::newRow("blank") << u" "_s << u"#,##0"_s;
    QTest::newRow("fraction") << u"1.5"_s << u"#,##0"_s;
    // The number of places stops at four, so 9 gives the same format as 4 would.
    QTest::newRow("above 4") << u"9"_s << u"#,##0.0000"_s;
}

void TestTypedValues::displayDecimals()
{
    QFETCH(QString, decimals);
    QFETCH(QString, format);
    QCOMPARE(Decimal::DisplayFormat(decimals, true), format);
}

namespace {

QString sourceRoot()
{
    // The environment variable wins over the path built in through the macro, so one test program
    // can be pointed at sources in another folder.
    return qEnvironmentVariable("ZUVO_SOURCE_DIR", QStringLiteral(ZUVO_SOURCE_DIR_FALLBACK));
}

// Runs scripts/readers of the sources on root (the sources or a copy); its exit code and what it said.
int runReaders(const QString &root, QString *said)
{
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    // -2 is this function's own answer for a machine without python3, so that callers can skip
    // rather than fail.
    if (python.isEmpty())
        return -2;
    QProcess p;
    // Error output is joined to normal output, so a Python traceback also ends up in said and in
    // the test's failure message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The script is started from the real sources while --root names the tree to look through, so
    // a copy needs the list but not the script.
    p.start(python, {sourceRoot() + u"/scripts/readers"_s, u"--root"_s, root});
    // -1 covers a script that could not be started as well as one still running after 120 seconds;
    // said is not written then.
    if (!p.waitForFinished(120000))
        return -1;
    *said = QString::fromUtf8(p.readAll());
    return p.exitCode();
}

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, {u"*.cpp"_s, u"*.h"_s, u"*.txt"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Cutting off the length of from keeps the leading slash: with from "/a/src", the path
        // "/a/src/x/y.cpp" leaves "/x/y.cpp" to add to the target folder.
        const QString target = to + path.mid(from.size());
        // QFile::copy creates no folders and does not overwrite, so the folder is made first and
        // the target tree has to be new.
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(path, target))
            return false;
    }
    return true;
}

} // namespace

// No text becomes a date or a number outside the readers: scripts/readers
// finds none in the program's sources (src/, server/) that is not on its list
// with its reason (scripts/test runs it too).
void TestTypedValues::noReaderAroundTheReaders()
{
    QString said;
    const int rc = runReaders(sourceRoot(), &said);
    if (rc == -2)
        QSKIP("python3 is not installed");
    QVERIFY2(rc == 0, qPrintable(u"a reader around TypedDate and TypedNumber:\n"_s + said));
}

// The check itself, on a copy of the sources: a reader added to a function
// fails it by file, function and call; so does one more of a listed call in
// its function, and a listed call that is gone.
void TestTypedValues::readersCheckFindsAnAddedReader_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("find");      // a line of the file, replaced by
    QTest::addColumn<QString>("replace");   // this
    QTest::addColumn<QString>("said");      // a part of what the check says
    // The text to find includes its indentation and has to occur exactly once in the file, so
    // whoever edits such a line in the sources has to update its row here. The replacement is only
    // scanned, it is not built.
    QTest::newRow("toInt on a text in src") << u"src/system/w_xitong_shez.cpp"_s << u"        d.amount = places(\"S_JE\");"_s
                                            << u"        d.amount = q->AsString(QStringLiteral(\"S_JE\")).toInt();"_s
                                            << u"src/system/w_xitong_shez.cpp:"_s;
    QTest::newRow("toLongLong in server") << u"server/methods_gate.cpp"_s
                                          << u"    const std::optional<qint64> n = TypedNumber::Whole(key);"_s
                                          << u"    const std::optional<qint64> n = key.toLongLong();"_s
                                          << u"toLongLong( in numberKey"_s;
    // The call itself is on the list once; the second one on the same line shows that the check
    // counts calls in a function and does not stop at finding a listed one.
    QTest::newRow("one more of a listed call") << u"src/platform/dataset/schema.cpp"_s << u"        return n.toInt() == 2;"_s
                                               << u"        return n.toInt() == 2 && n.toInt() > 0;"_s
                                               << u"2 such calls, 1 listed"_s;
    QTest::newRow("strtod in a header") << u"src/platform/shell/decimal.h"_s << u"#pragma once"_s
                                        << u"#pragma once\ninline double DecimalOf(const char *s) { return strtod(s, nullptr); }"_s
                                        << u"strtod( in DecimalOf"_s;
    // The opposite case: the call disappears while its entry stays on the list, so an outdated
    // entry fails the check too.
    QTest::newRow("a listed call gone") << u"src/platform/dataset/schema.cpp"_s << u"        return n.toInt() == 2;"_s
                                        << u"        return n == QVariant(2);"_s << u"the code holds 0"_s;
}

void TestTypedValues::readersCheckFindsAnAddedReader()
{
    QFETCH(QString, file);
    QFETCH(QString, find);
    QFETCH(QString, replace);
    QFETCH(QString, said);
    // One copy of the sources and the list for every row; each row changes one file and puts it back.
    static QTemporaryDir dir;
    static bool copied = false;
    QVERIFY(dir.isValid());
    if (!copied) {
        for (const char *folder : {"src", "server"})
            QVERIFY(copyTree(sourceRoot() + u'/' + QLatin1String(folder), dir.path() + u'/' + QLatin1String(folder)));
        QVERIFY(QDir().mkpath(dir.path() + u"/scripts"_s));
        QVERIFY(QFile::copy(sourceRoot() + u"/scripts/readers-allowed.txt"_s, dir.path() + u"/scripts/readers-allowed.txt"_s));
        QString before;
        // The unchanged copy has to pass first, otherwise a failure further down could come from
        // the copying and not from the planted change.
        const int clean = runReaders(dir.path(), &before);
        if (clean == -2)
            QSKIP("python3 is not installed");
        QVERIFY2(clean == 0, qPrintable(before));
        // Set only after the clean run, so that no row builds on a copy that failed it.
        copied = true;
    }

    QFile f(dir.path() + u'/' + file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The bytes are kept as read and written back as they were; the decoded text serves only for
    // the replacement.
    const QByteArray original = f.readAll();
    f.close();
    QString text = QString::fromUtf8(original);
    QCOMPARE(text.count(find), 1);
    text.replace(find, replace);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    f.close();
    QString after;
    const int rc = runReaders(dir.path(), &after);
    // The file is put back before the result is looked at, because a failed QCOMPARE or QVERIFY2
    // returns at once and would leave the planted call for the next row.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(original);
    f.close();
    // An uncaught Python exception ends with 1 as well, so it is the text compared next that ties
    // the result to the planted change.
    QCOMPARE(rc, 1);
    QVERIFY2(after.contains(said), qPrintable(after));
}

// No window is opened here, so a QCoreApplication is enough. The moc file is included because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestTypedValues)
#include "tst_typedvalues.moc"
