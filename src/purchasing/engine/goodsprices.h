#pragma once
// The posting engine's writeback of a save's prices to the goods list (for
// the engine alone: postingengine.cpp): the goods rows of the added lines
// read with their prices and marks, and the prices written back in a few
// statements of fixed sizes, each changed row taking its next mark.

#include "platform/dataset/batch.h"
#include "purchasing/engine/postingparts.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>

namespace PostingParts {

// The prices a save gives the goods of its added lines: per goods code the
// prices of its last line, in the order the codes first came. They are written
// after the lines, in one statement for the document (see flushGoodsPrices).
// A goods row whose prices change takes the change mark after the one it
// holds, by the saving user (the goods dialog that read it before is refused
// at its save), in the statement that writes the prices.
using TGoodsPrices = std::array<double, 3>;
struct TPriceWrites {
    QStringList codes;
    QHash<QString, TGoodsPrices> prices;
    QHash<QString, TGoodsPrices> stored;   // as the goods rows hold them (readStoredGoods)
    QHash<QString, QString> marks;         // the goods rows' marks as read (readStoredGoods)
    QString byCode, byName;                // who saves
    QDateTime now;                         // the save's moment
};

// The goods rows of a save's added lines as the goods list holds them: which
// codes stand in it, their stored prices (a row whose prices are not all
// numbers has none here: it is always written) and their change marks.
struct TStoredGoods {
    QSet<QString> codes;
    QHash<QString, TGoodsPrices> prices;
    QHash<QString, QString> marks;
};

// The reads of the goods rows of codes (the engine sends them ahead with its
// transaction's start), and those rows read.
QList<TBatchStatement> storedGoodsReads(const QStringList &codes);
TStoredGoods readStoredGoods(TStatements &st, const QStringList &codes);

// The goods rows of the codes take their prices and their next marks, in
// statements of a few fixed sizes (the last code repeated to fill one, so few
// statement texts serve every save; a document of up to eighty goods needs
// one, and a statement binds at most 400 values: SQLite's driver looks every
// bound value up by its place), each row only where a price differs: a row
// that holds the prices already is not written, and its mark stays.
void flushGoodsPrices(TStatements &st, const TPriceWrites &writes);

} // namespace PostingParts
