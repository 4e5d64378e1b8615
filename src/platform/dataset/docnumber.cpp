#include "platform/dataset/docnumber.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"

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

TBatchStatement HighestRead(const QString &table, const QString &field, const QString &head)
{
    // The month's numbers alone, on the key's index: every head followed by
    // a digit lies between head + "0" and head + nineteen nines, in any order
    // the database compares texts in. (A LIKE was no range for PostgreSQL,
    // where it compares without regard to case: every save read every number
    // the table holds.) What starts otherwise is left out as it is read.
    return {QStringLiteral("SELECT %1 FROM %2 WHERE %1 >= :low AND %1 <= :high").arg(field, table),
            {{QStringLiteral("low"), head + QLatin1Char('0')},
             {QStringLiteral("high"), head + QString(19, QLatin1Char('9'))}}};
}

qint64 HighestStored(TADOConnection &conn, const QString &table, const QString &field, const QString &head)
{
    const TBatchStatement read = HighestRead(table, field, head);
    const TResultSet rows = TADOQuery::Fetch(conn, read.sql, read.params);
    qint64 highest = 0;
    for (const TRow &row : rows.rows) {
        // The head as it is, first (a blank ahead of it is no number of it).
        const QString stored = row.value(0).toString();
        if (stored.startsWith(head, Qt::CaseSensitive))
            highest = std::max(highest, SequenceOf(head, stored));
    }
    return highest;
}

QString FirstFree(TADOConnection &conn, const QString &table, const QString &field, const QString &head, qint64 from,
                  const TTakenFn &taken)
{
    const QString exists = QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = :v").arg(table, field);
    for (qint64 n = from;; ++n) {
        const QString candidate = Compose(head, n);
        if (taken && taken(candidate))
            continue;
        if (conn.Scalar(exists, {{QStringLiteral("v"), candidate}}).toLongLong() <= 0)
            return candidate;
    }
}

QString Draw(TADOConnection &conn, const QString &table, const QString &field, const QString &head,
             const TTakenFn &taken)
{
    return FirstFree(conn, table, field, head, HighestStored(conn, table, field, head) + 1, taken);
}

} // namespace DocNumber
