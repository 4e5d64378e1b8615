#pragma once
// What the three-tier purchase order takes from the purchase orders of the
// chain (采购订货单): a line that 转入 brought over names its order line
// (lldNo, BM, LDNo) and takes its quantity from that line's open quantity, as
// a receipt does. The order's save counts its takes on the order lines in its
// own transaction (their carried quantity JHSHL, their flag LLFalt and the
// header's flag Falt, shared with the receipts), and a new take goes in only
// while the order line's open quantity is the one the clerk saw at the pick:
// of two documents that take the last open quantity of one line, the second
// is refused.

#include "platform/dataset/batch.h"
#include "platform/dataset/rowmark.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class TADOConnection;

namespace PoTakes {

// One line's take: the order line (document, goods code, line number) and
// the quantity.
struct TTake {
    QString src, bm, ldno;
    double qty = 0;
};

// The takes of a stored three-tier order's lines (only those that name an
// order line), read inside the saving transaction; and that read alone.
TBatchStatement StoredRead(const QString &number);
QList<TTake> Stored(TADOConnection &conn, const QString &number);

// The take of a line of the save (its lldNo, BM, LDNo and shl as stored);
// none when it names no order line.
std::optional<TTake> TakeOf(const QVariant &src, const QVariant &bm, const QVariant &ldno, double qty);

// Inside the saving transaction: the refusal («来源单据<号>已被其他用户修改，
// 请重新选取。») of the new takes (order lines the stored order did not take
// from) unless each order is audited, not void and holds the mark taken, and
// each order line taken still has the quantity other documents had taken of
// it at the pick (taken). Empty when they do. Throws TDbError.
QString Refusal(TADOConnection &conn, const QList<TTake> &now, const QList<TTake> &stored,
                const RowMark::TTaken &taken);
// The reads Refusal makes, for a save that sends them with its start.
QList<TBatchStatement> Reads(const QList<TTake> &now, const QList<TTake> &stored);

// Inside the saving transaction: the order lines take the change from was to
// now (an add: was empty; a void: now empty): their carried quantity, their
// flag, and for a line the save takes from the order's number and date
// (number, date); then each order's flag. Throws TDbError.
void Count(TADOConnection &conn, const QList<TTake> &was, const QList<TTake> &now, const QString &number,
           const QVariant &date);

} // namespace PoTakes
