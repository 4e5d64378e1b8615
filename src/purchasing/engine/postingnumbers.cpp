// The posting engine: a new document's number, drawn inside its transaction.

#include "purchasing/engine/postingengine.h"
#include "purchasing/engine/postingparts.h"

#include <QDate>
#include <algorithm>

using namespace PostingParts;

QString DrawEngineDocNo(TADOConnection &conn, const TPurchaseDocDesc &kind, const QString &prefix, const QDate &date)
{
    const QString base = prefix + date.toString(QStringLiteral("yyMM"));
    const QString table = L(kind.headerTable);
    const QString key = L(kind.key);
    // The sequence has four digits until 9999 and then grows; the first number
    // of each longer width ("10000", "100000", ...) tells that the width is in use.
    int width = 4;
    // Both statements are kept prepared on the connection: every save draws a number.
    for (;;) {
        const bool taken = conn.RunKeptInOrder(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, key),
                                               {base + '1' + QString(width, '0')})
                               .next();
        if (!taken)
            break;
        ++width;
    }
    // The highest number of that width: numbers of one width sort as texts.
    const QString low = base + (width == 4 ? QString(4, '0') : '1' + QString(width - 1, '0'));
    const QString high = base + QString(width, '9');
    // The highest numbers first, a few at a time (a database server hands over
    // every row a statement gives); all of them only when the first few are no
    // plain numbers of the width.
    // (No number in the range is NULL: on PostgreSQL the order is said as a
    // backward scan of the key's index gives it, or the rows would be sorted.)
    const QString order = conn.IsSqlite() ? QStringLiteral(" DESC") : QStringLiteral(" DESC NULLS FIRST");
    qlonglong last = 0;
    for (const QString &limit : {QStringLiteral(" LIMIT 16"), QString()}) {
        TSqlRows q = conn.RunKeptInOrder(
            QStringLiteral("SELECT %2 FROM %1 WHERE %2 >= ? AND %2 <= ? ORDER BY %2").arg(table, key) + order + limit,
            {low, high});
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
