#pragma once
// The five document kinds of the purchase chain as data: their tables, number
// prefix, function ID and what their lines track on the documents they were
// transferred from. The posting engine works from these descriptors only, so
// every table and column name it puts into a statement is one of these constants.

#include <QList>
#include <QString>
#include <span>

enum class TPurchaseDocKind { Plan, Inquiry, Order, Receipt, Return };

// How lines of one kind are tracked on one kind of source document: a line
// points at a source line by its own `lldNo` (source document number), `bm`
// and `LDNo` (the source line's `DNo`).
struct TSourceLink {
    TPurchaseDocKind source;
    const char *lineFlag;     // on the source line: '1' complete, '0' open
    const char *headerFlag;   // on the source header: 'T' when no line has '0'
};

struct TPurchaseDocDesc {
    TPurchaseDocKind kind;
    const char *funcId;        // also the document type `djlx`
    const char *title;
    const char *prefix;        // document number: prefix + yymm + sequence
    const char *headerTable;
    const char *lineTable;
    const char *key;           // header and line key (the document number)
    bool hasDJID;              // orders keep their source kind in `DJID`
    bool emptyPriceFails;      // an inserted or edited line with an empty price fails the save
    int sourceCount;
    TSourceLink sources[2];
    // Plans and inquiries: the stored amounts carry the discount as the window
    // shows it (zk is the percentage of the price paid; 0 or empty pays in full),
    // and a negative quantity fails the save.
    bool discountInAmounts = false;
    bool negativeQtyFails = false;
    // Plans: a document that non-void later documents have taken lines from
    // cannot be edited, voided or un-audited.
    bool guardTakenOver = false;

    std::span<const TSourceLink> Sources() const { return {sources, static_cast<size_t>(sourceCount)}; }
};

// Tracked on every source line: the quantity carried into the next kinds, and
// the number and date of the last document saved against the line.
inline constexpr const char *TrackedQtyField = "JHSHL";
inline constexpr const char *TrackedDocNoField = "JONO";
inline constexpr const char *TrackedDateField = "JHDateTime";

// The extra table that the plan and inquiry windows name at delete (deleted
// from only when they ask for it with flag 1).
inline constexpr const char *ExtraDeleteTable = "CGDHuoKuan";
inline constexpr const char *ExtraDeleteKey = "DanHNo";

// Who keeps taken quantities on a kind's lines: each engine kind that tracks
// on it, and a kind outside the engine whose lines take from it as the
// engine's do (the three-tier purchase order, saved by the application
// server, takes from the orders: server/potakes.h). A taker's line points at
// a source line by lldNo, bm and LDNo and counts with its shl while its
// header (joined on key) is not void; it keeps lineFlag on the source line
// (takers that keep one flag complete a line together) and headerFlag on the
// source header.
struct TSourceTaker {
    const char *lineTable;
    const char *headerTable;
    const char *key;
    const char *lineFlag;
    const char *headerFlag;
    const TPurchaseDocDesc *kind;   // the engine's kind; null for one outside it
};
QList<TSourceTaker> SourceTakers(TPurchaseDocKind source);

const TPurchaseDocDesc &PurchaseDoc(TPurchaseDocKind kind);
std::span<const TPurchaseDocDesc> EnginePurchaseKinds();
// The kind whose header table has this name (any letter case), or null.
const TPurchaseDocDesc *PurchaseDocByHeaderTable(const QString &table);
