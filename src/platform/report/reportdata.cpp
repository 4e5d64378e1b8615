/*
 * Reads the datasets of a print and turns single values into printed text. Input finds a dataset
 * by alias, Table reads rows and fields from its model, and FormatValue gives the text for a
 * value. A Table takes the row count and field names once, when it is built, but fetches values
 * from the model at each call, so the model must outlive it and keep its shape meanwhile. Numbers
 * in texts are read through TypedNumber and dates through TypedDate, so sums and formatted output
 * follow the same reading rules.
 */
#include "platform/report/reportdata.h"

#include "platform/shell/decimal.h"
#include "platform/shell/typeddate.h"
#include "platform/shell/typednumber.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QRegularExpression>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace Report {

// The first match wins when an alias occurs twice. The pointer goes into the sources list, so
// adding a source can leave it dangling.
const Source *Input::Find(const QString &alias) const
{
    for (const Source &s : sources) {
        if (s.alias.compare(alias, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

void Input::Add(const QString &alias, QAbstractItemModel *model, int currentRow)
{
    sources.append(Source{alias, model, currentRow, {}});
}

// A null source or model leaves the table invalid but usable: no rows, no fields, and every lookup
// gives -1, 0 or an empty value.
Table::Table(const Source *source)
{
    if (!source || !source->model)
        return;
    m_model = source->model;
    // Models that load lazily count only the rows fetched so far, so all are fetched before
    // rowCount() is taken; otherwise long lists would print cut off.
    while (m_model->canFetchMore(QModelIndex()))
        m_model->fetchMore(QModelIndex());
    m_rows = m_model->rowCount();
    const int columns = m_model->columnCount();
    for (int c = 0; c < columns; ++c)
        m_fields << m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    m_current = source->currentRow;
}

int Table::CurrentRow() const
{
    if (m_rows == 0)
        return -1;
    // A current row out of range falls back to the first: row 5 of a table with 3 rows gives 0.
    return m_current >= 0 && m_current < m_rows ? m_current : 0;
}

int Table::FieldIndex(const QString &field) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant Table::Value(int row, int column) const
{
    // An index out of range gives an invalid value, which also covers the -1 that FieldIndex
    // returns for an unknown name in the overload below.
    if (!m_model || row < 0 || row >= m_rows || column < 0 || column >= m_fields.size())
        return {};
    const QModelIndex index = m_model->index(row, column);
    // EditRole comes first because DisplayRole may already be formatted text, which would not sum
    // or format as a number.
    QVariant v = m_model->data(index, Qt::EditRole);
    if (!v.isValid())
        v = m_model->data(index, Qt::DisplayRole);
    return v;
}

QVariant Table::Value(int row, const QString &field) const
{
    return Value(row, FieldIndex(field));
}

double Table::Sum(const QString &field) const
{
    const int column = FieldIndex(field);
    if (column < 0)
        return 0;
    double total = 0;
    for (int r = 0; r < m_rows; ++r) {
        // The program's one reader: a stored "1,234.00" counts as 1234; a text that is no number, not at all.
        if (const std::optional<double> d = TypedNumber::Of(Value(r, column)))
            total += *d;
    }
    return total;
}

int Table::LeftOut(const QString &field) const
{
    const int column = FieldIndex(field);
    int n = 0;
    double d = 0;
    // The column test sits in the loop condition, so an unknown field counts 0 rows, matching the
    // 0 that Sum gives for it.
    for (int r = 0; column >= 0 && r < m_rows; ++r)
        n += TypedNumber::Read(Value(r, column), d) == TypedNumber::TRead::NotANumber ? 1 : 0;
    return n;
}

// Looks at the first sampleRows rows only, so a text further down goes unnoticed. Nulls and empty
// texts are skipped, and a column with nothing filled is not numeric.
bool Table::IsNumeric(int column, int sampleRows) const
{
    bool any = false;
    const int n = qMin(m_rows, sampleRows);
    for (int r = 0; r < n; ++r) {
        const QVariant v = Value(r, column);
        if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
            continue;
        if (!IsNumber(v))
            return false;
        any = true;
    }
    return any;
}

// Judges the stored type, not the content: the text "12" and a bool are no numbers, a NaN held as
// a double is one.
bool IsNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return !value.isNull();
    default:
        return false;
    }
}

namespace {

QString plainNumber(double v)
{
    if (!std::isfinite(v))
        return QString();
    QString s = Decimal::Fixed(v, 6);
    // Zeros are cut only behind a decimal point, or "100" would shrink to "1". So 12.500000 gives
    // "12.5" and 3.000000 gives "3".
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

bool isNumberPattern(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.');
}

// "0.00", "#,##0.00", "0.##", "¥#,##0.00元".
QString formatNumber(double v, const QString &format)
{
    // The caller must pass a format with at least one 0 or #, else first and last stay -1. In
    // "¥#,##0.00元" they end on the outer placeholders, leaving "¥" as prefix and "元" as suffix.
    int first = -1, last = -1;
    for (int i = 0; i < format.size(); ++i) {
        if (format.at(i) == QLatin1Char('0') || format.at(i) == QLatin1Char('#')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // Widen to the separators that touch the digits.
    while (first > 0 && isNumberPattern(format.at(first - 1)))
        --first;
    while (last + 1 < format.size() && isNumberPattern(format.at(last + 1)))
        ++last;
    const QString prefix = format.left(first);
    const QString suffix = format.mid(last + 1);
    const QString pattern = format.mid(first, last - first + 1);
    const int dot = pattern.indexOf(QLatin1Char('.'));
    int maxDecimals = 0, minDecimals = 0;
    if (dot >= 0) {
        const QString decimals = pattern.mid(dot + 1);
        maxDecimals = decimals.count(QLatin1Char('0')) + decimals.count(QLatin1Char('#'));
        minDecimals = decimals.count(QLatin1Char('0'));
    }
    // Only a comma before the decimal point turns grouping on; its place does not matter, as
    // groups always have three digits.
    const bool grouping = pattern.left(dot < 0 ? pattern.size() : dot).contains(QLatin1Char(','));
    QString s = Decimal::Fixed(v, maxDecimals);
    if (maxDecimals > minDecimals) {
        // Only the optional decimals (#) may go. With "0.0#", 2.00 has 4 characters and keeps 3,
        // giving "2.0"; with "0.##" it is cut to "2." and then loses the point.
        int keep = s.size() - (maxDecimals - minDecimals);
        while (s.size() > keep && s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (grouping) {
        const int point = s.indexOf(QLatin1Char('.'));
        const int intEnd = point < 0 ? s.size() : point;
        const int intStart = s.startsWith(QLatin1Char('-')) ? 1 : 0;
        // Goes from right to left so that an insertion does not shift the places still to come:
        // 1234567.89 becomes 1234,567.89, then 1,234,567.89. Stopping at intStart keeps "-123456"
        // from becoming "-,123,456".
        for (int i = intEnd - 3; i > intStart; i -= 3)
            s.insert(i, QLatin1Char(','));
    }
    // No "-0" printed: a minus before digits that are all 0 goes.
    if (s.startsWith(QLatin1Char('-')) && std::none_of(s.cbegin(), s.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; }))
        s.remove(0, 1);
    // The sign stays with the digits, behind the prefix: -5 with "¥0.00" prints "¥-5.00".
    return prefix + s + suffix;
}

// A value as a date: as a column stores it (TypedDate::OfStored), else as
// the server or a window handed it over (TypedDate::Read: an ISO moment with
// its "T"), else none.
QDateTime toMoment(const QVariant &value, bool *hasTime)
{
    QDateTime dt = TypedDate::OfStored(value, hasTime);
    if (!dt.isValid() && value.typeId() == QMetaType::QString)
        TypedDate::Read(value, dt, hasTime);
    return dt;
}

} // namespace

// Tries the word list, then the number or date pattern, then the default for the type. A value
// that does not fit its pattern falls through, so the text "待定" under "0.00" still prints as it
// is.
QString FormatValue(const QVariant &value, const QString &format)
{
    if (!value.isValid() || value.isNull())
        return QString();
    // Must come before the number test: "0=否,1=是" contains a 0 and would otherwise be taken for a
    // number pattern.
    if (format.contains(QLatin1Char('='))) {
        // A flag's words: "Y=是,N=否" prints 是 for Y; an unlisted value prints as it is.
        const QString v = value.toString().trimmed();
        for (const QString &pair : format.split(QLatin1Char(','))) {
            const int eq = pair.indexOf(QLatin1Char('='));
            // The pair is split at its first "=", and the first matching key wins. "N=" prints
            // nothing for N, while a pair with no key is passed over.
            if (eq > 0 && pair.left(eq).trimmed().compare(v, Qt::CaseInsensitive) == 0)
                return pair.mid(eq + 1).trimmed();
        }
        return value.toString();
    }
    if (!format.isEmpty()) {
        const bool numeric = format.contains(QLatin1Char('0')) || format.contains(QLatin1Char('#'));
        if (numeric) {
            if (const std::optional<double> d = TypedNumber::Of(value))
                return formatNumber(*d, format);
        } else {
            bool hasTime = false;
            const QDateTime dt = toMoment(value, &hasTime);
            // The C locale keeps month and day names in English, whatever language the system
            // uses.
            if (dt.isValid())
                return QLocale::c().toString(dt, format);
        }
    }
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        if (const std::optional<double> d = TypedNumber::Of(value))
            return plainNumber(*d);
        return value.toString();   // NaN, an infinity: printed as they stand, not as a number
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QString: {
        // Dates kept as ISO texts print as the screen shows them.
        static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}( \\d{2}:\\d{2}(:\\d{2})?)?$"));
        const QString s = value.toString();
        // The pattern checks the shape only; a text that fits it but is no real date prints
        // unchanged below.
        if (iso.match(s.trimmed()).hasMatch()) {
            bool hasTime = false;
            const QDateTime dt = toMoment(value, &hasTime);
            if (dt.isValid())
                return dt.toString(hasTime ? QStringLiteral("yyyy/MM/dd HH:mm:ss") : QStringLiteral("yyyy/MM/dd"));
        }
        return s;
    }
    default:
        return value.toString();
    }
}

} // namespace Report
