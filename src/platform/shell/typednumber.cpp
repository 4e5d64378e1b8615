/*
 * Turns typed text and variant values into numbers, and words the refusals when they are none.
 * Text is changed to its ASCII form, checked character by character by a small scanner, and only
 * then converted, so the conversion never decides what counts as a number. The variant reader
 * sends strings and byte arrays down that same path and takes numeric types directly. The other
 * readers build on the two Read overloads and differ in what they make of empty and of refused
 * input. ForColumn adds the column's limits on top. Nothing here keeps state between calls.
 */
#include "platform/shell/typednumber.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace TypedNumber {

namespace {

// Accepts ASCII digits only. QChar::isDigit would also take the digits of other scripts, which the
// conversion to ASCII does not change.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Whether t (ASCII, trimmed) is a number in the C form with thousands
// separators that group three digits; the digits without the separators go
// to plain.
bool wellFormed(QStringView t, QString &plain)
{
    // One index walks the text once: sign, whole part, fraction. For "1,234.5" the comma closes a
    // run of 1, the next run is 3, one fraction digit follows, and plain becomes "1234.5".
    qsizetype i = 0;
    const qsizetype n = t.size();
    plain.clear();
    plain.reserve(n);
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        plain += t[i++];
    // The whole part: digits, grouped by commas in threes or not at all.
    qsizetype run = 0, groups = 0, whole = 0;
    bool grouped = false;
    for (; i < n; ++i) {
        if (isDigit(t[i])) {
            plain += t[i];
            ++run;
            ++whole;
        } else if (t[i] == u',') {
            // The first group has one to three digits, every later one three.
            if (run == 0 || (groups == 0 ? run > 3 : run != 3))
                return false;
            grouped = true;
            ++groups;
            run = 0;
        } else {
            break;
        }
    }
    // The last group has no comma after it to check it, so it is checked here: "1,2" ends with a
    // run of 1 and is refused.
    if (grouped && run != 3)
        return false;
    qsizetype fraction = 0;
    if (i < n && t[i] == u'.') {
        plain += u'.';
        for (++i; i < n && isDigit(t[i]); ++i, ++fraction)
            plain += t[i];
    }
    // At least one digit is needed on either side of the point: ".5" and "5." pass, while "." and
    // a lone sign do not.
    if (whole + fraction == 0)
        return false;
    // Characters left over, such as the "e3" of "1e3" or a second point, make the text no number.
    return i == n;
}

} // namespace

// Replaces characters one for one, so length and positions stay the same. U+FF13, for example,
// lies 3 above U+FF10 and becomes "3".
QString Ascii(QStringView text, bool inDate)
{
    QString out = text.toString();
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= 0xFF10 && u <= 0xFF19)
            c = QChar(u'0' + (u - 0xFF10));
        else if (u == 0xFF0E)
            c = u'.';
        else if (u == 0xFF0D)
            c = u'-';
        else if (u == 0xFF0B)
            c = u'+';
        else if (u == 0xFF0C)
            c = u',';
        else if (inDate && u == 0xFF0F)
            c = u'/';
    }
    return out;
}

TRead Read(QStringView text, double &number)
{
    number = 0;
    const QString t = Ascii(text.trimmed());
    if (t.isEmpty())
        return TRead::Empty;
    QString plain;
    if (!wellFormed(t, plain))
        return TRead::NotANumber;
    // A well-formed text can still be too large for a double, so both the conversion flag and
    // finiteness are checked before number is set.
    bool ok = false;
    const double d = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(d))
        return TRead::NotANumber;
    number = d;
    return TRead::Number;
}

TRead Read(const QVariant &value, double &number)
{
    number = 0;
    if (!value.isValid() || value.isNull())
        return TRead::Empty;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return TRead::NotANumber;   // true converts to 1, but is no number
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return TRead::NotANumber;
        number = d;
        return TRead::Number;
    }
    case QMetaType::QString:
        return Read(QStringView(*static_cast<const QString *>(value.constData())), number);
    case QMetaType::QByteArray:
        return Read(QString::fromUtf8(value.toByteArray()), number);
    default:
        break;
    }
    // Dates, lists and the like: no numbers.
    return TRead::NotANumber;
}

std::optional<double> Of(const QVariant &value)
{
    double d = 0;
    return Read(value, d) == TRead::Number ? std::optional<double>(d) : std::nullopt;
}

namespace {

// The limit is checked before the cast because converting a double outside the range of qint64 is
// undefined. 2.0 gives 2, 2.5 gives nothing.
std::optional<qint64> wholeOf(TRead read, double d)
{
    if (read != TRead::Number || d != std::trunc(d) || std::fabs(d) > MaxMagnitude)
        return std::nullopt;
    return qint64(d);
}

} // namespace

std::optional<qint64> Whole(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // Signed integers are compared as integers and skip the double. The other types go through
    // Read; the limit lies far below 2^53, so whole numbers within it are exact there too.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long: {
        const qint64 n = value.toLongLong();
        return n >= -qint64(MaxMagnitude) && n <= qint64(MaxMagnitude) ? std::optional<qint64>(n) : std::nullopt;
    }
    default:
        break;
    }
    double d = 0;
    const TRead read = Read(value, d);
    return wholeOf(read, d);
}

std::optional<qint64> Whole(QStringView text)
{
    double d = 0;
    const TRead read = Read(text, d);
    return wholeOf(read, d);
}

// Relies on Read setting d to 0 for an empty value, so Empty and Number can share one return.
std::optional<double> OrZero(const QVariant &value)
{
    double d = 0;
    return Read(value, d) == TRead::NotANumber ? std::nullopt : std::optional<double>(d);
}

double OfStored(const QVariant &value)
{
    double d = 0;
    return Read(value, d) == TRead::Number ? d : 0.0;
}

bool IsNumberOrEmpty(QStringView text)
{
    double d = 0;
    return Read(text, d) != TRead::NotANumber;
}

QString CellRefusal(int row, const QString &caption)
{
    return u"第 %1 行的 "_s.arg(row) + BoxRefusal(caption);
}

QString BoxRefusal(const QString &caption)
{
    return caption + u" 不是有效的数字，请重新输入。"_s;
}

QString DocRefusal(const QString &docNo, const QString &caption, const QString &value)
{
    // Both arguments are filled in one call, so a "%2" inside the caption is not taken for a
    // placeholder. The document number is likewise added to its own piece before the join. A long
    // value is cut to 40 characters.
    const QString what = u"%1“%2”不是有效的数字，请改正后再保存。"_s.arg(caption, value.left(40));
    return docNo.trimmed().isEmpty() ? what : u"单据 %1 的"_s.arg(docNo.trimmed()) + what;
}

QString ForColumn(const QVariant &value, const QString &caption, QVariant &stored, TColumnRule rule)
{
    stored = QVariant();
    double d = 0;
    switch (Read(value, d)) {
    case TRead::Empty:
        return {};
    case TRead::NotANumber:
        return BoxRefusal(caption);
    case TRead::Number:
        break;
    }
    // The range is checked first, which also keeps the later cast to qlonglong within bounds.
    if (std::fabs(d) > MaxMagnitude)
        return caption + u" 超出了可以保存的范围。"_s;
    if (rule.notNegative && d < 0)
        return caption + u" 不能为负数。"_s;
    if (rule.whole) {
        if (d != std::trunc(d))
            return caption + u" 只能填写整数。"_s;
        stored = qlonglong(d);
    } else {
        stored = d == 0 ? 0.0 : d;   // no "-0" stored
    }
    return {};
}

} // namespace TypedNumber
