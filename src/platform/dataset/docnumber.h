#pragma once
// The one numbering function of the program: every document number and goods
// code is drawn here, by the posting engine, the windows' table helpers and
// the application server's methods alike.
//
// A number is a head (a prefix such as "HH" or "PO" and the "yymm" of a date,
// the login date or the current date as each kind has it) followed by a
// sequence of four digits ("0001" first). The next number is one more than the
// highest stored sequence of that head (a deleted highest number is issued
// again); after 9999 the sequence grows to five digits (10000, 10001, ...) and
// keeps counting. A width is in use once the first number of that width is
// stored ("10000" for five digits): the highest is read among the numbers of
// the widest width in use, backwards on the key's index, a few rows at most
// however many the month holds. Stored values of another form (another prefix,
// the head in other letters or behind a blank, blanks or letters in the
// sequence, another width) do not count; blanks after a number are dropped.

#include "platform/dataset/batch.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

class TADOConnection;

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

// The highest stored sequence of head in table.field by the rule above (0
// when there is none). table and field must be constants or checked names.
// Both statements are kept prepared on the connection. Throws TDbError.
qint64 Highest(TADOConnection &conn, const QString &table, const QString &field, const QString &head);
// The reads Highest makes for a month whose numbers have four digits, for a
// save that sends them with its transaction's start (on PostgreSQL with a
// sort kept out of the highest's plan: only the index read backwards).
QList<TBatchStatement> HighestReads(const TADOConnection &conn, const QString &table, const QString &field,
                                    const QString &head);

// The first number of head after the sequence highest that taken, when
// given, does not claim.
QString After(const QString &head, qint64 highest, const TTakenFn &taken = {});

// The next number of head in table.field: After(Highest). Run it inside the
// saving transaction (it holds the write lock from the draw to the commit).
// Throws TDbError.
QString Draw(TADOConnection &conn, const QString &table, const QString &field, const QString &head,
             const TTakenFn &taken = {});

} // namespace DocNumber
