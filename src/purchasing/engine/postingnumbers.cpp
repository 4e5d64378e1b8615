// The posting engine: a new document's number, drawn inside its transaction.

#include "purchasing/engine/postingengine.h"
#include "purchasing/engine/postingparts.h"

#include <QDate>
#include <algorithm>

using namespace PostingParts;

namespace {
// Whether the sequence of base is wider than width digits: the first number
// of the next width ("10000", "100000", ...) tells that that width is in use.
TBatchStatement widthRead(const TPurchaseDocDesc &kind, const QString &base, int width)
{
    return {QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(L(kind.headerTable), L(kind.key)), {},
            {base + '1' + QString(width, '0')}};
}

// The highest numbers of base of width digits first (numbers of one width
// sort as texts), a few at a time (a database server hands over every row a
// statement gives); all of them (limit empty) only when the first few are no
// plain numbers of the width.
// (No number in the range is NULL: on PostgreSQL the order is said as a
// backward scan of the key's index gives it, or the rows would be sorted.)
TBatchStatement highestRead(const TADOConnection &conn, const TPurchaseDocDesc &kind, const QString &base, int width,
                            const QString &limit)
{
    const QString order = conn.IsSqlite() ? QStringLiteral(" DESC") : QStringLiteral(" DESC NULLS FIRST");
    const QString low = base + (width == 4 ? QString(4, '0') : '1' + QString(width - 1, '0'));
    const QString high = base + QString(width, '9');
    return {QStringLiteral("SELECT %2 FROM %1 WHERE %2 >= ? AND %2 <= ? ORDER BY %2").arg(L(kind.headerTable), L(kind.key))
                + order + limit,
            {},
            {low, high}};
}

const QString kFirstFew = QStringLiteral(" LIMIT 16");
} // namespace

QList<TBatchStatement> EngineDocNoReads(const TADOConnection &conn, const TPurchaseDocDesc &kind,
                                        const QString &prefix, const QDate &date)
{
    const QString base = prefix + date.toString(QStringLiteral("yyMM"));
    // The first few highest are read backwards on the key's index, whatever
    // the statistics say: planned on statistics older than the month's
    // numbers (a table analyzed while nearly empty, a month begun since), a
    // plan read every number of the month and sorted them, a save longer with
    // each number drawn. A sort is kept out of this read's plan alone.
    const TBatchStatement indexOnly{QStringLiteral("SET LOCAL enable_sort = off"), {}, {}};
    const TBatchStatement usual{QStringLiteral("SET LOCAL enable_sort TO DEFAULT"), {}, {}};
    if (conn.IsSqlite())
        return {widthRead(kind, base, 4), highestRead(conn, kind, base, 4, kFirstFew)};
    return {widthRead(kind, base, 4), indexOnly, highestRead(conn, kind, base, 4, kFirstFew), usual};
}

QString DrawEngineDocNo(TADOConnection &conn, const TPurchaseDocDesc &kind, const QString &prefix, const QDate &date)
{
    const QString base = prefix + date.toString(QStringLiteral("yyMM"));
    // The sequence has four digits until 9999 and then grows.
    int width = 4;
    // Both statements are kept prepared on the connection: every save draws a number.
    for (;;) {
        const TBatchStatement read = widthRead(kind, base, width);
        if (!conn.RunKeptInOrder(read.sql, read.values).next())
            break;
        ++width;
    }
    qlonglong last = 0;
    for (const QString &limit : {kFirstFew, QString()}) {
        const TBatchStatement read = highestRead(conn, kind, base, width, limit);
        TSqlRows q = conn.RunKeptInOrder(read.sql, read.values);
        int rows = 0;
        bool found = false;
        while (!found && q.next()) {
            ++rows;
            const QString no = q.value(0).toString().trimmed();
            if (no.size() != base.size() + width)
                continue;   // another width, or trailing text
            bool ok = false;
            const QString seq = no.mid(base.size());
            const qlonglong n = seq.toLongLong(&ok);
            if (ok && std::all_of(seq.cbegin(), seq.cend(), [](QChar ch) { return ch >= '0' && ch <= '9'; })) {
                last = n;
                found = true;
            }
        }
        if (found || rows < 16)
            break;
    }
    return base + QString::number(last + 1).rightJustified(4, '0');
}
