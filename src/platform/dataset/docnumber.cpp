#include "platform/dataset/docnumber.h"

#include "platform/dataset/adoconnection.h"

#include <algorithm>

namespace DocNumber {

QString Month(const QDate &date)
{
    return date.toString(QStringLiteral("yyMM"));
}

QString Head(const QString &prefix, const QDate &date)
{
    return prefix + Month(date);
}

qint64 SequenceOf(const QString &head, const QString &stored)
{
    const QString v = stored.trimmed();
    if (!v.startsWith(head, Qt::CaseSensitive))
        return -1;
    const QString seq = v.mid(head.size());
    if (seq.isEmpty() || seq.size() > 18)
        return -1;
    for (const QChar c : seq)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    return seq.toLongLong();
}

QString Compose(const QString &head, qint64 n)
{
    QString s = QString::number(n);
    if (s.size() < 4)
        s.prepend(QString(4 - s.size(), QLatin1Char('0')));
    return head + s;
}

QString NextAfter(const QString &head, const QString &highest)
{
    if (highest.trimmed().isEmpty())
        return Compose(head, 1);
    const qint64 n = SequenceOf(head, highest);
    if (n < 0)
        return QString();
    return Compose(head, n + 1);
}

namespace {
// Whether the sequences of head are wider than width digits: the first
// number of the next width ("10000", "100000", ...) tells that that width is
// in use.
TBatchStatement widthRead(const QString &table, const QString &field, const QString &head, int width)
{
    return {QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, field), {},
            {head + QLatin1Char('1') + QString(width, QLatin1Char('0'))}};
}

// The highest numbers of head of width digits first (numbers of one width
// sort as texts, in any order the database compares texts in), a few at a
// time (a database server hands over every row a statement gives); all of
// them (limit empty) only when the first few are no plain numbers of the width.
// (No number in the range is NULL: on PostgreSQL the order is said as a
// backward scan of the key's index gives it, or the rows would be sorted.)
TBatchStatement highestRead(const TADOConnection &conn, const QString &table, const QString &field,
                            const QString &head, int width, const QString &limit)
{
    const QString order = conn.IsSqlite() ? QStringLiteral(" DESC") : QStringLiteral(" DESC NULLS FIRST");
    const QString low = head + (width == 4 ? QString(4, QLatin1Char('0')) : QLatin1Char('1') + QString(width - 1, QLatin1Char('0')));
    const QString high = head + QString(width, QLatin1Char('9'));
    return {QStringLiteral("SELECT %2 FROM %1 WHERE %2 >= ? AND %2 <= ? ORDER BY %2").arg(table, field) + order + limit,
            {},
            {low, high}};
}

const QString kFirstFew = QStringLiteral(" LIMIT 16");
constexpr int kFew = 16;

// The sequence of a stored number of head of width digits: the head as it
// is, first (a blank ahead of it is no number of it), then digits alone
// (blanks after them dropped); -1 otherwise.
qint64 sequenceOfWidth(const QString &head, const QString &stored, int width)
{
    if (!stored.startsWith(head, Qt::CaseSensitive))
        return -1;
    const QString no = stored.trimmed();
    if (no.size() != head.size() + width)
        return -1;   // another width, or trailing text
    return SequenceOf(head, no);
}
} // namespace

QList<TBatchStatement> HighestReads(const TADOConnection &conn, const QString &table, const QString &field,
                                    const QString &head)
{
    // The first few highest are read backwards on the key's index, whatever
    // the statistics say: planned on statistics older than the month's
    // numbers (a table analyzed while nearly empty, a month begun since), a
    // plan read every number of the month and sorted them, a save longer with
    // each number drawn. A sort is kept out of this read's plan alone.
    if (conn.IsSqlite())
        return {widthRead(table, field, head, 4), highestRead(conn, table, field, head, 4, kFirstFew)};
    return {widthRead(table, field, head, 4), {QStringLiteral("SET LOCAL enable_sort = off"), {}, {}},
            highestRead(conn, table, field, head, 4, kFirstFew), {QStringLiteral("SET LOCAL enable_sort TO DEFAULT"), {}, {}}};
}

qint64 Highest(TADOConnection &conn, const QString &table, const QString &field, const QString &head)
{
    // The sequence has four digits until 9999 and then grows.
    int width = 4;
    // Both statements are kept prepared on the connection: every save draws a number.
    for (;;) {
        const TBatchStatement read = widthRead(table, field, head, width);
        if (!conn.RunKeptInOrder(read.sql, read.values).next())
            break;
        ++width;
    }
    for (const QString &limit : {kFirstFew, QString()}) {
        const TBatchStatement read = highestRead(conn, table, field, head, width, limit);
        TSqlRows q = conn.RunKeptInOrder(read.sql, read.values);
        int rows = 0;
        while (q.next()) {
            ++rows;
            if (const qint64 n = sequenceOfWidth(head, q.value(0).toString(), width); n >= 0)
                return n;
        }
        if (rows < kFew)
            break;
    }
    return 0;
}

QString After(const QString &head, qint64 highest, const TTakenFn &taken)
{
    qint64 n = highest + 1;
    while (taken && taken(Compose(head, n)))
        ++n;
    return Compose(head, n);
}

QString Draw(TADOConnection &conn, const QString &table, const QString &field, const QString &head,
             const TTakenFn &taken)
{
    return After(head, Highest(conn, table, field, head), taken);
}

} // namespace DocNumber
