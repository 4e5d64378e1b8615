/*
 * Reads cell values as numbers, dates or truth values and writes them as text by a display format.
 * Dates and moments pass through one qint64 key, the Julian day times 86400000 plus the
 * milliseconds of the day, which ToDateKey and ParseDateKey build and KeyText and DateTimeFromKey
 * take apart. DisplayText picks the path by column kind: numbers go through ToNumber to
 * FormatFloat, dates through ToDateKey and QtDateFormat to KeyText, and a value that cannot be
 * read so falls back to PlainText. No function keeps state between calls.
 */
#include "platform/grid/gridformat.h"

#include "platform/shell/decimal.h"
#include "platform/shell/typednumber.h"

#include <QLocale>
#include <QStringList>
#include <QTime>
#include <cmath>

namespace GridFormat {

namespace {

bool isPlaceholder(QChar c) { return c == u'0' || c == u'#'; }

// Splits "pos;neg;zero" outside quotes.
QStringList splitSections(const QString &format)
{
    // The quotes stay in the pieces because formatSection still needs them to tell literal text
    // from placeholders. Even an empty format gives one piece, so callers may use the first
    // without a check.
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            cur += c;
        } else if (c == u';') {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

// Literal text of a prefix or suffix: quotes removed.
QString literal(const QString &s)
{
    QString out;
    // Holds the quote that opened the literal; the other kind of quote inside it is ordinary text,
    // so "it's" in double quotes keeps its apostrophe.
    QChar quote;
    for (QChar c : s) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits the section into prefix, number pattern and suffix, rounds the value to the pattern's
// places and then shapes the digits. "¥#,##0.00" turns 1234.5 into "¥1,234.50". With `withSign`
// false the minus is left to the section's own text.
QString formatSection(const QString &section, double value, bool withSign)
{
    // Find the run of placeholders (with ',' and '.') outside quotes.
    int first = -1, last = -1;
    QChar quote;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        // A comma belongs to the number only after a placeholder; one before it stays in the
        // prefix.
        if (isPlaceholder(c) || ((c == u'.' || c == u',') && first >= 0)) {
            if (first < 0)
                first = i;
            last = i;
        } else if (c == u'.' && first < 0) {
            // A pattern may begin with the point, as ".00" does.
            first = last = i;
        }
    }
    // A section without placeholders shows its text alone and the value does not appear, which
    // lets a zero section print a mere dash.
    if (first < 0)
        return literal(section);
    const QString prefix = literal(section.left(first));
    const QString body = section.mid(first, last - first + 1);
    const QString suffix = literal(section.mid(last + 1));

    const int dot = body.indexOf(u'.');
    const QString intPart = dot < 0 ? body : body.left(dot);
    const QString fracPart = dot < 0 ? QString() : body.mid(dot + 1);
    const bool thousands = intPart.contains(u',');
    int minInt = 0;
    for (QChar c : intPart)
        if (c == u'0')
            ++minInt;
    int maxFrac = 0, minFrac = 0;
    for (int i = 0; i < fracPart.size(); ++i) {
        if (isPlaceholder(fracPart[i])) {
            ++maxFrac;
            // The last '0' decides how many places must show, even with a '#' before it: "0.#0#"
            // gives minFrac 2 and maxFrac 3, so 1.5 shows as "1.50".
            if (fracPart[i] == u'0')
                minFrac = maxFrac;
        }
    }

    const bool negative = value < 0;
    // Works on the magnitude; the sign is added at the end, once it is known whether any digit
    // other than zero is left.
    QString digits = Decimal::Fixed(std::fabs(value), maxFrac);
    QString ip = digits, fp;
    if (const int d = digits.indexOf(u'.'); d >= 0) {
        ip = digits.left(d);
        fp = digits.mid(d + 1);
    }
    while (fp.size() > minFrac && fp.endsWith(u'0'))
        fp.chop(1);
    // Without a '0' before the point a lone zero is dropped: "#.##" shows 0.5 as ".5".
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(u'0');
    if (thousands && ip.size() > 3) {
        QString grouped;
        int n = 0;
        for (int i = ip.size() - 1; i >= 0; --i) {
            grouped.prepend(ip[i]);
            // The test i > 0 keeps a comma from standing before the first digit when the length is
            // a multiple of three, as in "123,456".
            if (++n % 3 == 0 && i > 0)
                grouped.prepend(u',');
        }
        ip = grouped;
    }
    QString number = fp.isEmpty() ? ip : ip + u'.' + fp;
    // "#" with the value 0 has lost all its digits by now; one zero is put back so that the cell
    // is not blank.
    if (number.isEmpty())
        number = QStringLiteral("0");
    // A negative value that rounds to nothing gets no minus: -0.004 under "0.00" shows "0.00".
    const bool allZero = ip.count(u'0') + ip.count(u',') == ip.size() && fp.count(u'0') == fp.size();
    if (withSign && negative && !allZero)
        number.prepend(u'-');
    return prefix + number + suffix;
}

// Makes keys that sort as the moments do; an invalid time counts as midnight. 1970-01-01 01:00 is
// 2440588 * 86400000 + 3600000 = 210866806800000.
qint64 keyOf(const QDate &d, const QTime &t)
{
    return d.toJulianDay() * 86400000LL + (t.isValid() ? t.msecsSinceStartOfDay() : 0);
}

} // namespace

QString ShownDateText(const QString &text)
{
    qint64 key;
    bool hasTime = false;
    // Only dates written with '-' are rewritten. Index 4 exists because ParseDateKey accepts
    // nothing but a four-digit year followed by a separator. The parse must therefore come first
    // in this test.
    if (!ParseDateKey(text, key, &hasTime) || text.trimmed().at(4) != u'-')
        return text;
    return KeyText(key, hasTime ? ShownMomentFormat : ShownDateFormat);
}

QString StoredDateText(const QString &text)
{
    qint64 key;
    bool hasTime = false;
    // Full-width digits and slashes, as an input method gives them, read as ASCII.
    const QString t = TypedNumber::Ascii(text.trimmed(), true);
    // The mirror of ShownDateText: only slash dates are rewritten. The separator is looked up in
    // `t`, the text that was parsed, while a refusal returns the caller's text unchanged.
    if (!ParseDateKey(t, key, &hasTime) || t.at(4) != u'/')
        return text;
    return KeyText(key, hasTime ? StoredMomentFormat : StoredDateFormat);
}

QString FormatFloat(const QString &format, double value)
{
    if (format.trimmed().isEmpty()) {
        // Whole values below 1e15 go through qint64 so that they show without an exponent.
        if (value == std::floor(value) && std::fabs(value) < 1e15)
            return QString::number(qint64(value));
        return QString::number(value, 'g', 15);
    }
    const QStringList sections = splitSections(format);
    // With "0.00;(0.00);-", -2.5 shows as "(2.50)" and 0 as "-". The negative section gets the
    // magnitude because it marks the sign itself; if it is absent or empty, the first section is
    // used with a minus.
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return formatSection(sections[1], -value, false);
    if (value == 0 && sections.size() >= 3 && !sections[2].isEmpty())
        return formatSection(sections[2], value, false);
    return formatSection(sections[0], value, true);
}

int FormatDecimals(const QString &format)
{
    // -1 means that no format fixes the places, as distinct from 0 for a format without decimals.
    if (format.trimmed().isEmpty())
        return -1;
    const QString section = splitSections(format).value(0);
    // The placeholders after the point, outside quotes.
    int places = 0;
    bool afterPoint = false;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'.') {
            afterPoint = true;
        } else if (afterPoint && isPlaceholder(c)) {
            ++places;
        } else if (afterPoint && !isPlaceholder(c) && c != u',') {
            // Unquoted text ends the count, so "0.0%" gives 1.
            break;
        }
    }
    return places;
}

// Translates the format letters to Qt's and quotes the rest where needed: "yyyy/mm/dd hh:nn:ss"
// becomes "yyyy/MM/dd HH:mm:ss".
QString QtDateFormat(const QString &format)
{
    QString out;
    // Tells the two meanings of 'm' apart: after an hour it is minutes, otherwise the month. Thus
    // "hh:mm" becomes "HH:mm". Using up the minutes clears it, so a later 'm' is a month again.
    bool afterHour = false;
    int i = 0;
    auto quoteLiteral = [&](const QString &lit) {
        if (lit.isEmpty())
            return;
        bool plain = true;
        // Letters must be quoted or Qt could take them for fields. 年 counts as a letter too, so
        // "yyyy年" becomes "yyyy'年'"; separators such as '/' go out bare.
        for (QChar c : lit)
            if (c.isLetter() || c == u'\'')
                plain = false;
        if (plain)
            out += lit;
        else
            out += u'\'' + QString(lit).replace(u'\'', QLatin1String("''")) + u'\'';
    };
    // Neighbouring literals are gathered and quoted as one. Quoted separately, they would meet as
    // '' and Qt would read that as an apostrophe.
    QString pendingLiteral;
    while (i < format.size()) {
        const QChar c = format[i];
        const QChar lc = c.toLower();
        int n = 1;
        while (i + n < format.size() && format[i + n].toLower() == lc)
            ++n;
        QString token;
        if (lc == u'y') {
            token = QString(n <= 2 ? 2 : 4, u'y');
        } else if (lc == u'm') {
            token = afterHour ? QString(qMin(n, 2), u'm') : QString(qMin(n, 4), u'M');
            afterHour = false;
        } else if (lc == u'd') {
            token = QString(qMin(n, 4), u'd');
        } else if (lc == u'h') {
            token = QString(qMin(n, 2), u'H');
            afterHour = true;
        } else if (lc == u'n') {
            token = QString(qMin(n, 2), u'm');
            afterHour = false;
        } else if (lc == u's') {
            token = QString(qMin(n, 2), u's');
        } else if (lc == u'z') {
            token = QStringLiteral("zzz");
        } else if (c == u'"' || c == u'\'') {
            const int end = format.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the format as literal text.
            const int stop = end < 0 ? format.size() : end;
            pendingLiteral += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        } else {
            pendingLiteral += QString(n, c);
            i += n;
            continue;
        }
        quoteLiteral(pendingLiteral);
        pendingLiteral.clear();
        out += token;
        i += n;
    }
    // Writes the literal after the last field, which no further token would flush.
    quoteLiteral(pendingLiteral);
    return out;
}

bool IsEmptyValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    // Text of blanks alone counts as empty; zero and false do not.
    if (value.typeId() == QMetaType::QString)
        return value.toString().trimmed().isEmpty();
    return false;
}

QString PlainText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const std::optional<double> n = TypedNumber::Of(value);
        if (!n) {
            // NaN, an infinity (older rows, kept): shown as the database
            // keeps them (and marked), never as a number.
            const double d = value.value<double>();
            return std::isnan(d) ? QStringLiteral("NaN") : d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        }
        const double d = *n;
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 shows as "0.3".
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

QString DisplayText(const QVariant &value, TColumnKind kind, const QString &format)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (format.isEmpty()) {
        qint64 key;
        bool hasTime = false;
        if ((kind == TColumnKind::Date || kind == TColumnKind::DateTime) && ToDateKey(value, key, &hasTime))
            // A date or moment without a format of its own: as a clerk reads it;
            // a date column shows the day whatever time the row holds.
            return KeyText(key, kind == TColumnKind::DateTime || (hasTime && kind != TColumnKind::Date)
                                    ? ShownMomentFormat
                                    : ShownDateFormat);
        return PlainText(value);
    }
    switch (kind) {
    case TColumnKind::Number: {
        double d;
        // Text that reads as a number is formatted too; what does not read as one is shown as it
        // stands.
        if (ToNumber(value, d))
            return FormatFloat(format, d);
        return PlainText(value);
    }
    case TColumnKind::Date:
    case TColumnKind::DateTime: {
        qint64 key;
        if (ToDateKey(value, key))
            return KeyText(key, QtDateFormat(format));
        return PlainText(value);
    }
    default: {
        // A format given to a column of another kind still formats numbers and dates.
        const TColumnKind k = KindOfValue(value);
        if (k == TColumnKind::Number)
            return DisplayText(value, TColumnKind::Number, format);
        if (k == TColumnKind::Date || k == TColumnKind::DateTime)
            return DisplayText(value, k, format);
        return PlainText(value);
    }
    }
}

bool ParseNumber(const QString &text, double &number)
{
    return TypedNumber::Read(text, number) == TypedNumber::TRead::Number;
}

bool ToNumber(const QVariant &value, double &number)
{
    // The program's one number reader: a truth value is no number.
    return TypedNumber::Read(value, number) == TypedNumber::TRead::Number;
}

bool ParseDateKey(const QString &text, qint64 &key, bool *hasTime)
{
    const QString t = text.trimmed();
    // Eight characters is the shortest date, as "2024-1-5". `key` and `hasTime` are written only
    // on success.
    if (t.size() < 8)
        return false;
    // y-m-d or y/m/d, optionally followed by a time h:m[:s[.z]] (' ' or 'T').
    int i = 0;
    // Reads up to maxDigits digits at `i` and moves past them; false when there is none.
    auto readInt = [&](int maxDigits, int &v) {
        int n = 0;
        v = 0;
        while (i < t.size() && n < maxDigits && t[i].isDigit()) {
            v = v * 10 + t[i].digitValue();
            ++i;
            ++n;
        }
        return n > 0;
    };
    int y, m, d;
    // The year must have exactly four digits, which callers rely on when they look at the
    // separator at index 4.
    if (!readInt(4, y) || i != 4 || i >= t.size() || (t[i] != u'-' && t[i] != u'/' && t[i] != u'.'))
        return false;
    const QChar sep = t[i++];
    // Both separators must be the same: "2024-01/05" is refused.
    if (!readInt(2, m) || i >= t.size() || t[i] != sep)
        return false;
    ++i;
    if (!readInt(2, d))
        return false;
    const QDate date(y, m, d);
    if (!date.isValid())
        return false;
    QTime time(0, 0);
    bool timed = false;
    if (i < t.size()) {
        if (t[i] != u' ' && t[i] != u'T')
            return false;
        while (i < t.size() && (t[i] == u' ' || t[i] == u'T'))
            ++i;
        int hh, mm, ss = 0, zz = 0;
        if (!readInt(2, hh) || i >= t.size() || t[i] != u':')
            return false;
        ++i;
        if (!readInt(2, mm))
            return false;
        if (i < t.size() && t[i] == u':') {
            ++i;
            if (!readInt(2, ss))
                return false;
            if (i < t.size() && t[i] == u'.') {
                ++i;
                const int start = i;
                readInt(3, zz);
                // Scales a short fraction to milliseconds: ".5" reads 5 and becomes 500. Digits
                // after the third are skipped, not rounded, so ".1239" gives 123.
                for (int k = i - start; k < 3; ++k)
                    zz *= 10;
                while (i < t.size() && t[i].isDigit())
                    ++i;
            }
        }
        // Anything left over, such as a zone mark, makes the whole text no date.
        if (i != t.size())
            return false;
        time = QTime(hh, mm, ss, zz);
        if (!time.isValid())
            return false;
        // Says that a time was written, not that it differs from midnight: "2024-01-05 00:00" is
        // timed.
        timed = true;
    }
    key = keyOf(date, time);
    if (hasTime)
        *hasTime = timed;
    return true;
}

bool ToDateKey(const QVariant &value, qint64 &key, bool *hasTime)
{
    switch (value.typeId()) {
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        if (!d.isValid())
            return false;
        key = keyOf(d, QTime(0, 0));
        if (hasTime)
            *hasTime = false;
        return true;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return false;
        // Takes the value's own day and clock time without converting between zones. A moment
        // counts as timed even at midnight.
        key = keyOf(dt.date(), dt.time());
        if (hasTime)
            *hasTime = true;
        return true;
    }
    case QMetaType::QString:
        return ParseDateKey(value.toString(), key, hasTime);
    default:
        return false;
    }
}

QDateTime DateTimeFromKey(qint64 key)
{
    // Undoes keyOf: the quotient is the day, the remainder the milliseconds. This holds for keys
    // from zero up; a negative one would leave a negative remainder.
    const qint64 day = key / 86400000LL;
    const int ms = int(key % 86400000LL);
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(ms));
}

QString KeyText(qint64 key, const QString &format)
{
    // The day and the time as stored, with no time zone between: a local time
    // would ask the C library for the zone (its file looked at) for every cell.
    const qint64 day = key / 86400000LL;
    const int ms = int(key % 86400000LL);
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(ms), Qt::UTC).toString(format);
}

TColumnKind DateKindOfText(const QString &text)
{
    qint64 key;
    bool timed = false;
    if (!ParseDateKey(text, key, &timed))
        return TColumnKind::Auto;
    // Auto above means that the text is no date; KindOfValue turns that into Text.
    return timed ? TColumnKind::DateTime : TColumnKind::Date;
}

TColumnKind KindOfValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return TColumnKind::Auto;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return TColumnKind::Number;
    case QMetaType::Bool:
        return TColumnKind::Bool;
    case QMetaType::QDate:
        return TColumnKind::Date;
    case QMetaType::QDateTime:
        return TColumnKind::DateTime;
    case QMetaType::QString: {
        const QString s = value.toString();
        // A blank text says nothing about its column's kind.
        if (s.trimmed().isEmpty())
            return TColumnKind::Auto;
        const TColumnKind dk = DateKindOfText(s);
        return dk == TColumnKind::Auto ? TColumnKind::Text : dk;
    }
    default:
        return TColumnKind::Text;
    }
}

bool TruthOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    double d;
    // Text is kept from the number reader and judged by its spelling below: "False" in any case
    // and "0" are false, other text is true, even "0.0".
    if (value.typeId() != QMetaType::QString && ToNumber(value, d))
        return d != 0;
    const QString s = value.toString().trimmed();
    if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
        return false;
    return true;
}

} // namespace GridFormat
