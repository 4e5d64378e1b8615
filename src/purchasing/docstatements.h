#pragma once
// The statements of the document windows, built from their kinds'
// descriptors (as the goods list and the posting engine build theirs): a
// window asks for its header with the names its ids point at, its lines with
// their goods, its browse list and the names beside a picked id, and holds no
// SQL text of its own. Table and column names come only from constants; every
// value is bound (`:no`, `:id`, `:bm`).

#include "purchasing/docwindow/dockindconsts.h"

#include <QString>
#include <span>

// One joined table of a select: "left join <table> <alias> on <on>".
struct TDocJoin {
    const char *table;
    const char *alias;
    const char *on;
};

// A select over one document table and the tables it joins.
struct TDocSelect {
    QString fields;                   // the select list, as the dataset names its fields
    QString table;                    // the document table
    const char *alias;                // its alias in fields, joins and conditions
    std::span<const TDocJoin> joins;  // in order
};

namespace DocSql {
// "Select <fields> from <table> <alias> left join ..." (no condition).
QString Select(const TDocSelect &s);
// The select limited to one document: "... where <alias>.<key> = :no".
QString ByNumber(const TDocSelect &s, const QString &key);
// The newest document: "... order by <alias>.<key> DESC limit 1".
QString Newest(const TDocSelect &s, const QString &key);

// The names a header shows beside its ids (`:id`).
QString HandlerName();     // name
QString TaxOf();           // sbmc, sblv
QString CurrencyOf();      // bbcnname, bbru
} // namespace DocSql

namespace PurchaseDocSql {
// The header of a purchase-chain document with its handler, maker, supplier,
// currency, tax, payment and shipping names: by number (`:no`) or the newest.
QString Header(const TDocKindConsts &kind, bool newest);
// Its lines with their goods' name, 规格 (gg) and unit, in stored order (`:no`),
// with the calculated columns empty; the tracked columns when the kind's
// lines are tracked.
QString Lines(const TDocKindConsts &kind);
// The browse list: number, date, state, original number, handler and
// supplier names, newest first.
QString BrowseList(const TDocKindConsts &kind);

// A supplier's terms (`:bm`); the names beside the ids are DocSql's.
QString SupplierTerms();   // fkbz, fkid, shid, shbz, sbid, sblv, sbmc
} // namespace PurchaseDocSql
