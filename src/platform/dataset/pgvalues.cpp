/*
 * Rewrites a statement's places as PostgreSQL's $1, $2 and so on, and converts values between
 * QVariant and the server's text. Numbered looks at the SQL alone and lists the places in order,
 * so that entry n - 1 of the list belongs to $n; ToParam converts one value at a time for them. On
 * the way back, FromText has TypeOf choose the Qt type from the column's type number and parses
 * the text accordingly. Calls share nothing but a memo for each thread and one C locale made at
 * first use.
 */
#include "platform/dataset/pgvalues.h"

#include "platform/dataset/textmemo.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <QTimeZone>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace PgValues {

namespace {
// The server's built-in types the driver reads.
enum : TOid {
    kBool = 16,
    kBytea = 17,
    kChar = 18,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kRegproc = 24,
    kOid = 26,
    kXid = 28,
    kCid = 29,
    kFloat4 = 700,
    kFloat8 = 701,
    kAbstime = 702,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestamptz = 1184,
    kTimetz = 1266,
    kNumeric = 1700,
};

// A character of a place's name, as Qt reads one.
bool asciiWord(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

bool identStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

// Where a dollar-quoted text's opening tag at i ends (the index after its
// second '$'), or -1 when no tag starts there.
qsizetype dollarTag(const QString &s, qsizetype i)
{
    // In "a$b$" the first '$' belongs to the name a$b$, so it must not open a quoted text and hide
    // the places after it.
    if (i > 0 && (s[i - 1].isLetterOrNumber() || s[i - 1] == u'_' || s[i - 1] == u'$'))
        return -1;   // part of a name, or $1
    qsizetype j = i + 1;
    if (j < s.size() && s[j] == u'$')
        return j + 1;
    // A tag cannot start with a digit, which keeps "$1" from being read as one.
    if (j >= s.size() || !identStart(s[j]))
        return -1;
    while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == u'_'))
        ++j;
    return j < s.size() && s[j] == u'$' ? j + 1 : -1;
}

QString numberText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    // The shortest digits that read back as the same double: 0.1 goes as "0.1". A float is widened
    // first, so 0.1f goes as "0.10000000149011612".
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// A number as the server writes it ("12.50", "-3", "1e-09", "NaN",
// "Infinity"), read the same whatever locale the program runs under: the C
// library's strtod reads "12.50" as 12 where the decimal mark is a comma
// (LC_NUMERIC=de_DE.UTF-8), so it reads here in the C locale, always. (The
// server's texts end with NUL, as libpq hands them.)
double numberOf(const char *text)
{
    // Made once, on the first call, and kept for the life of the program; the initialization of a
    // local static is thread-safe.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(text, nullptr, c);
}

QString dateTimeText(const QDateTime &dt)
{
    QString t = dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // A local time goes without an offset, so its wall-clock digits reach the server unchanged.
    // Other times name theirs: an offset of -12600 seconds gives 12600 / 3600 = 3 hours and 1800 /
    // 60 = 30 minutes, "-03:30".
    if (dt.timeSpec() != Qt::LocalTime) {
        const int offset = dt.offsetFromUtc();
        t += QStringLiteral("%1%2:%3")
                 .arg(offset < 0 ? u'-' : u'+')
                 .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                 .arg(std::abs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
    }
    return t;
}

// Scans the SQL once, left to right. Quoted texts, quoted names, comments and dollar-quoted texts
// are copied whole, so a '?' or ":name" inside them is no place. For example "a = :x OR b = ? OR c
// = :x" becomes "a = $1 OR b = $2 OR c = $3", with the places ":x", an empty name at position 0,
// and ":x" again.
TNumbered numbered(const QString &sql)
{
    TNumbered result;
    QString &out = result.text;
    out.reserve(sql.size() + 16);
    int questions = 0;
    const qsizetype size = sql.size();
    qsizetype i = 0;
    // Copies from i up to end and moves i there, so the scan resumes just behind the copied part.
    auto copyTo = [&](qsizetype end) {
        out += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < size) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // A quoted text ('' inside it) or a quoted name ("" inside it); an
            // E'' text also takes \' as a quote inside it.
            const bool escapes = c == u'\'' && i > 0 && (sql[i - 1] == u'E' || sql[i - 1] == u'e')
                && (i < 2 || !(sql[i - 2].isLetterOrNumber() || sql[i - 2] == u'_'));
            qsizetype j = i + 1;
            while (j < size) {
                // The backslash and the character after it are skipped together, so \' does not
                // end the text. This can carry j past the end, hence the qMin below; an unclosed
                // text is copied to the end of the SQL.
                if (escapes && sql[j] == u'\\') {
                    j += 2;
                    continue;
                }
                if (sql[j] == c) {
                    if (j + 1 < size && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            copyTo(qMin(size, j + 1));
        } else if (c == u'-' && i + 1 < size && sql[i + 1] == u'-') {
            // The line break itself is left for the next round, which copies it as a plain
            // character.
            const qsizetype end = sql.indexOf(u'\n', i);
            copyTo(end < 0 ? size : end);
        } else if (c == u'/' && i + 1 < size && sql[i + 1] == u'*') {
            // Comments nest on PostgreSQL.
            int depth = 0;
            qsizetype j = i;
            while (j < size) {
                if (j + 1 < size && sql[j] == u'/' && sql[j + 1] == u'*') {
                    ++depth;
                    j += 2;
                } else if (j + 1 < size && sql[j] == u'*' && sql[j + 1] == u'/') {
                    j += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++j;
                }
            }
            copyTo(qMin(size, j));
        } else if (c == u'$' && dollarTag(sql, i) > 0) {
            const qsizetype tagEnd = dollarTag(sql, i);
            const QString tag = sql.mid(i, tagEnd - i);
            // The closing tag must repeat the opening one exactly: "$a$ x $$ y $a$" ends at the
            // second $a$, not at the $$.
            const qsizetype close = sql.indexOf(tag, tagEnd);
            copyTo(close < 0 ? size : close + tag.size());
        } else if (c == u'?') {
            // The position counts the '?' places alone, since it indexes the list of unnamed
            // values, while the $ number counts places of both kinds.
            result.places.append({QString(), questions++});
            out += u'$' + QString::number(result.places.size());
            ++i;
        } else if (c == u':' && i + 1 < size && asciiWord(sql[i + 1]) && (i == 0 || sql[i - 1] != u':')) {
            // A cast such as "x::int" does not get here: its first colon is followed by a colon,
            // its second is preceded by one.
            qsizetype j = i + 1;
            while (j < size && asciiWord(sql[j]))
                ++j;
            // Each place of a name its own parameter, as Qt's drivers bind
            // them: the database infers each one's type from its own place.
            result.places.append({sql.mid(i, j - i), 0});
            out += u'$' + QString::number(result.places.size());
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return result;
}
} // namespace

TNumbered Numbered(const QString &sql)
{
    // Each thread has its own memo, so no lock is needed. Reuse relies on numbered() depending on
    // nothing but the SQL text.
    thread_local TTextMemo<TNumbered> memo(1 << 19);
    return memo.Of(sql, numbered);
}

// Only byte strings set a type and a format here; other values go as text with the defaults of
// TParam. *p is reset first, so after a refusal it holds no data of an earlier value. refusal may
// be null.
bool ToParam(const QVariant &value, TParam *p, QString *refusal)
{
    *p = TParam{};
    if (!value.isValid() || value.isNull()) {
        p->isNull = true;
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString &s = *static_cast<const QString *>(value.constData());
        // libpq reads a parameter in text format up to its first NUL, so such a text would be cut
        // short without an error.
        if (s.contains(QChar(u'\0'))) {
            if (refusal)
                *refusal = QStringLiteral("文本中含有空字符（NUL），数据库不能保存这样的文本");
            return false;
        }
        p->data = s.toUtf8();
        return true;
    }
    case QMetaType::QByteArray:
        // Sent as it is, as a byte string: exactly what it holds, NUL bytes too.
        p->data = value.toByteArray();
        // Format 1 is libpq's binary format, in which the length counts and NUL bytes pass. The
        // type is named so that the server does not read the raw bytes as some other type it
        // inferred.
        p->type = kBytea;
        p->format = 1;
        return true;
    case QMetaType::Bool: p->data = value.toBool() ? "true" : "false"; return true;
    case QMetaType::Double:
    case QMetaType::Float: p->data = numberText(value.toDouble()).toLatin1(); return true;
    case QMetaType::QDate: p->data = value.toDate().toString(Qt::ISODate).toLatin1(); return true;
    case QMetaType::QTime: p->data = value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1(); return true;
    case QMetaType::QDateTime: p->data = dateTimeText(value.toDateTime()).toLatin1(); return true;
    default: break;
    }
    // Integers and the remaining types go as QVariant's own text, 42 as "42".
    const QString s = value.toString();
    if (s.contains(QChar(u'\0'))) {
        if (refusal)
            *refusal = QStringLiteral("文本中含有空字符（NUL），数据库不能保存这样的文本");
        return false;
    }
    p->data = s.toUtf8();
    return true;
}

// FromText parses by this choice, and AnswerOf gives it to NULLs, so a type added here also needs
// a case in FromText unless it maps to a Qt type handled there.
QMetaType TypeOf(TOid type)
{
    switch (type) {
    case kBool: return QMetaType(QMetaType::Bool);
    case kInt8: return QMetaType(QMetaType::LongLong);
    case kInt2:
    case kInt4:
    case kOid:
    case kRegproc:
    case kXid:
    case kCid: return QMetaType(QMetaType::Int);
    case kNumeric:
    case kFloat4:
    case kFloat8: return QMetaType(QMetaType::Double);
    case kAbstime:
    case kDate: return QMetaType(QMetaType::QDate);
    case kTime:
    case kTimetz: return QMetaType(QMetaType::QTime);
    case kTimestamp:
    case kTimestamptz: return QMetaType(QMetaType::QDateTime);
    case kBytea: return QMetaType(QMetaType::QByteArray);
    default: return QMetaType(QMetaType::QString);
    }
}

// The raw-data wrappers below do not copy text, but they last only for the parsing: the returned
// value owns its data and outlives the result it came from.
QVariant FromText(TOid type, const char *text, int length, QSql::NumericalPrecisionPolicy precision)
{
    const QMetaType meta = TypeOf(type);
    switch (meta.id()) {
    case QMetaType::Bool: return QVariant(length > 0 && text[0] == 't');
    case QMetaType::LongLong: return QVariant(QByteArray::fromRawData(text, length).toLongLong());
    case QMetaType::Int:
        // These are unsigned 32-bit numbers: 4294967295 would fail toInt() and give 0, while
        // through toUInt() it keeps its bits and becomes -1.
        if (type == kOid || type == kXid || type == kCid)
            return QVariant(int(QByteArray::fromRawData(text, length).toUInt()));
        return QVariant(QByteArray::fromRawData(text, length).toInt());
    case QMetaType::Double: {
        // Kept as text, a numeric loses no digits and keeps its scale: "12.50" stays "12.50".
        if (type == kNumeric && precision == QSql::HighPrecision)
            return QVariant(QString::fromLatin1(text, length));
        const QByteArrayView t(text, length);
        const double d = t == "NaN" ? std::nan("") : t == "Infinity" ? HUGE_VAL : t == "-Infinity" ? -HUGE_VAL : numberOf(text);
        switch (precision) {
        // The casts cut toward zero: 12.75 gives 12, -12.75 gives -12.
        case QSql::LowPrecisionInt32: return QVariant(int(d));
        case QSql::LowPrecisionInt64: return QVariant(qlonglong(d));
        default: return QVariant(d);
        }
    }
    case QMetaType::QDate:
        return QVariant(QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate));
    case QMetaType::QTime:
        // Twelve characters reach to the milliseconds: "03:04:05.678901" is read as
        // "03:04:05.678".
        return QVariant(QTime::fromString(QString::fromLatin1(text, length).left(12), Qt::ISODateWithMs));
    case QMetaType::QDateTime: {
        QString t = QString::fromLatin1(text, length);
        // "2024-01-02 03:04:05.678+08": Qt reads a 'T' and a zone of hours and minutes.
        if (t.size() > 10 && t[10] == u' ')
            t[10] = u'T';
        // A sign third from the end means a zone of hours only: "+08" becomes "+08:00". In
        // "+05:30" that character is the colon, so nothing is added.
        if (type == kTimestamptz && t.size() > 3 && (t[t.size() - 3] == u'+' || t[t.size() - 3] == u'-'))
            t += QStringLiteral(":00");
        const QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        // A timestamp without a zone was already parsed as local time; one with a zone is the same
        // instant, shown in local time.
        return QVariant(type == kTimestamptz ? dt.toLocalTime() : dt);
    }
    case QMetaType::QByteArray: {
        // Byte strings come as "\x" and hex digits.
        if (length >= 2 && text[0] == '\\' && text[1] == 'x')
            return QVariant(QByteArray::fromHex(QByteArray::fromRawData(text + 2, length - 2)));
        // Without the "\x" prefix the bytes are returned just as they came.
        return QVariant(QByteArray(text, length));
    }
    default: return QVariant(QString::fromUtf8(text, length));
    }
}

} // namespace PgValues
