/*
 * Turns typed and received values into dates through one strict text parser, and formats them for
 * storage and for refusal messages. The variant overload of Read passes strings and byte arrays to
 * the text overload and converts date types itself; IsDateOrEmpty, DayOf and Stored build on it.
 * OfStored checks a string's exact layout before it uses the same parser. No state is kept between
 * calls, and a read that fails leaves the output date invalid.
 */
#include "platform/shell/typeddate.h"

#include "platform/shell/typednumber.h"

using namespace Qt::StringLiterals;

namespace TypedDate {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads 1..max digits at i; -1 when there are none or more than max.
int digits(QStringView t, qsizetype &i, int min, int max)
{
    int n = 0, count = 0;
    while (i < t.size() && isDigit(t[i])) {
        n = n * 10 + (t[i].unicode() - u'0');
        ++i;
        // One digit too many fails the whole number: with max 4, "20270" gives -1 and not 2027
        // with a rest.
        if (++count > max)
            return -1;
    }
    // i has moved past the digits even when this fails, so a caller gives up on -1 and does not
    // try again from i.
    return count < min ? -1 : n;
}

// The text as ASCII: what TypedNumber::Ascii reads in a date, and the full-width colon.
QString ascii(QStringView text)
{
    QString t = TypedNumber::Ascii(text, true);
    t.replace(QChar(0xFF1A), u':');
    return t;
}

} // namespace

TRead Read(QStringView text, QDateTime &value, bool *hasTime)
{
    value = {};
    if (hasTime)
        *hasTime = false;
    const QString t = ascii(text.trimmed());
    if (t.isEmpty())
        return TRead::Empty;
    qsizetype i = 0;
    const int year = digits(t, i, 4, 4);
    if (year < 0 || i >= t.size() || (t[i] != u'-' && t[i] != u'/'))
        return TRead::NotADate;
    // The first separator must come back after the month: "2027/02-05" is refused.
    const QChar sep = t[i++];
    const int month = digits(t, i, 1, 2);
    if (month < 0 || i >= t.size() || t[i] != sep)
        return TRead::NotADate;
    ++i;
    const int day = digits(t, i, 1, 2);
    if (day < 0)
        return TRead::NotADate;
    // The digits alone let 2026/02/30 through; QDate's own calendar check refuses it.
    const QDate d(year, month, day);
    if (!d.isValid())
        return TRead::NotADate;
    QTime time(0, 0);
    bool timed = false;
    if (i < t.size()) {
        if (t[i] != u' ' && t[i] != u'T')
            return TRead::NotADate;
        // Any number of blanks may stand before the time, and a "T" may follow them, so
        // "2027-02-05  8:30" and "2027-02-05T08:30" both read as 08:30.
        while (i < t.size() && t[i] == u' ')
            ++i;
        if (i < t.size() && t[i] == u'T')
            ++i;
        const int h = digits(t, i, 1, 2);
        if (h < 0 || i >= t.size() || t[i] != u':')
            return TRead::NotADate;
        ++i;
        const int m = digits(t, i, 2, 2);
        int s = 0;
        if (m >= 0 && i < t.size() && t[i] == u':') {
            ++i;
            s = digits(t, i, 2, 2);
            if (s >= 0 && i < t.size() && t[i] == u'.') {
                ++i;
                // The fraction must be one to nine digits, but its value is not kept:
                // "08:30:15.250" gives 08:30:15.
                if (digits(t, i, 1, 9) < 0)
                    return TRead::NotADate;
            }
        }
        // Failed minutes and seconds are caught here together with leftovers: in "08:30Z" the
        // minutes stop at "Z", i is short of the end, and the text is refused.
        if (m < 0 || s < 0 || i != t.size() || !QTime::isValid(h, m, s))
            return TRead::NotADate;
        time = QTime(h, m, s);
        timed = true;
    }
    value = QDateTime(d, time);
    if (hasTime)
        *hasTime = timed;
    return TRead::Date;
}

TRead Read(const QVariant &value, QDateTime &out, bool *hasTime)
{
    out = {};
    if (hasTime)
        *hasTime = false;
    if (!value.isValid() || value.isNull())
        return TRead::Empty;
    switch (value.typeId()) {
    case QMetaType::QString:
        return Read(QStringView(*static_cast<const QString *>(value.constData())), out, hasTime);
    case QMetaType::QByteArray:
        return Read(QString::fromUtf8(value.toByteArray()), out, hasTime);
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        if (!d.isValid())
            return TRead::NotADate;
        out = QDateTime(d, QTime(0, 0));
        return TRead::Date;
    }
    case QMetaType::QDateTime: {
        const QDateTime m = value.toDateTime();
        if (!m.isValid())
            return TRead::NotADate;
        // Rebuilt from its clock reading: milliseconds and the value's time zone are dropped, and
        // the hour is not converted.
        out = QDateTime(m.date(), QTime(m.time().hour(), m.time().minute(), m.time().second()));
        if (hasTime)
            *hasTime = true;
        return TRead::Date;
    }
    default:
        break;
    }
    // Numbers, truth values, lists and the like: no dates.
    return TRead::NotADate;
}

bool IsDateOrEmpty(const QVariant &value)
{
    QDateTime m;
    return Read(value, m) != TRead::NotADate;
}

QDate DayOf(const QVariant &value)
{
    QDateTime m;
    return Read(value, m) == TRead::Date ? m.date() : QDate();
}

std::optional<QString> Stored(const QVariant &value, TStore store)
{
    QDateTime m;
    switch (Read(value, m)) {
    case TRead::Empty:
        return QString();
    case TRead::Date:
        // "2027/2/5 8:05" becomes "2027-02-05" as a day and "2027-02-05 08:05:00" as a moment.
        return store == TStore::Day ? m.date().toString(u"yyyy-MM-dd"_s) : m.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    case TRead::NotADate:
        break;
    }
    return std::nullopt;
}

QDateTime OfStored(const QVariant &value, bool *hasTime)
{
    if (hasTime)
        *hasTime = false;
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().isValid() ? QDateTime(value.toDate(), QTime(0, 0)) : QDateTime();
    case QMetaType::QDateTime: {
        const QDateTime m = value.toDateTime();
        // Unlike Read, this hands the moment back unchanged, milliseconds and time zone included.
        if (hasTime && m.isValid())
            *hasTime = true;
        return m;
    }
    case QMetaType::QString:
        break;
    default:
        return {};
    }
    const QString t = value.toString();
    // The stored forms only, position by position.
    static constexpr char dayForm[] = "dddd-dd-dd", momentForm[] = "dddd-dd-dd dd:dd:dd";
    // The length picks the form: "2027/2/5" has 8 characters and is refused here, though Read
    // takes it.
    const char *form = t.size() == 10 ? dayForm : t.size() == 19 ? momentForm : nullptr;
    if (!form)
        return {};
    for (qsizetype i = 0; i < t.size(); ++i) {
        // A 'd' stands for one ASCII digit, any other character for itself: "2027/02/05" fails at
        // index 4, where '-' is expected.
        if (form[i] == 'd' ? !isDigit(t[i]) : t[i] != QLatin1Char(form[i]))
            return {};
    }
    QDateTime m;
    bool timed = false;
    // The layout check passes "2027-02-30"; Read refuses it as no calendar day.
    if (Read(QStringView(t), m, &timed) != TRead::Date)
        return {};
    if (hasTime)
        *hasTime = timed;
    return m;
}

QDate DayOfStored(const QVariant &value)
{
    return OfStored(value).date();
}

QString BoxRefusal(const QString &caption)
{
    return caption + u" 不是有效的日期，请重新输入。"_s;
}

QString DocRefusal(const QString &docNo, const QString &caption, const QString &value)
{
    // Both markers are filled in one arg() call, so a "%2" inside the caption stays plain text.
    // The value is cut to 40 units to keep the message short.
    const QString what = u"%1“%2”不是有效的日期，请改正后再保存。"_s.arg(caption, value.left(40));
    return docNo.trimmed().isEmpty() ? what : u"单据 %1 的"_s.arg(docNo.trimmed()) + what;
}

QString CellRefusal(int row, const QString &caption)
{
    return u"第 %1 行的 "_s.arg(row) + BoxRefusal(caption);
}

} // namespace TypedDate
