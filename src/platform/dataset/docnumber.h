#pragma once
// The rule of document numbers and goods codes, shared by the program and the
// application server.
//
// A number is a head (a prefix such as "HH" or "PO" and the "yymm" of a date)
// followed by a sequence of at least four digits ("0001" first). The next number
// is one more than the highest well-formed sequence stored for that head; after
// 9999 the sequence grows to five digits (10000, 10001, ...) and keeps counting.
// Stored values of another form (another prefix, another letter case, blanks or
// letters in the sequence) are ignored.

#include <QDate>
#include <QString>
#include <functional>

class TADOConnection;
struct TBatchStatement;   // batch.h

namespace DocNumber {

// The "yymm" of a date ("2412" for 2024-12-31).
QString Month(const QDate &date);

// Prefix followed by the "yymm" of date.
QString Head(const QString &prefix, const QDate &date);

// The sequence of a stored number of head, or -1 when the number (blanks around
// it aside) is not head followed by digits only.
qint64 SequenceOf(const QString &head, const QString &stored);

// head + the sequence n, padded to four digits.
QString Compose(const QString &head, qint64 n);

// The number that follows highest among the numbers of head: head + "0001" when
// highest is empty; empty when highest is not a number of head.
QString NextAfter(const QString &head, const QString &highest);

// Extra numbers a caller treats as taken though no row holds them yet.
using TTakenFn = std::function<bool(const QString &number)>;

// The highest sequence of head stored in table.field (0 when there is none).
// table and field must be constants or checked names. Throws TDbError.
qint64 HighestStored(TADOConnection &conn, const QString &table, const QString &field, const QString &head);
// The one read HighestStored makes, for a save that reads it ahead.
TBatchStatement HighestRead(const QString &table, const QString &field, const QString &head);

// The first number of head from sequence `from` on that no row of table.field
// holds (the very text may be stored already with other zeros ahead of it) and
// that taken, when given, does not claim. Throws TDbError.
QString FirstFree(TADOConnection &conn, const QString &table, const QString &field, const QString &head, qint64 from,
                  const TTakenFn &taken = {});

// The next free number of head in table.field: FirstFree after HighestStored.
// Run it inside the saving transaction (it holds the write lock from the draw to
// the commit). Throws TDbError.
QString Draw(TADOConnection &conn, const QString &table, const QString &field, const QString &head,
             const TTakenFn &taken = {});

} // namespace DocNumber
