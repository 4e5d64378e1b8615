#pragma once
// The statements of the direct-database stock document windows (lending,
// return-in, returns, outsourcing notes, the stocktake and its adjustments),
// built from their kinds' descriptors with the document family's select
// builder (purchasing/docstatements.h): a window asks for its header, its
// lines, its browse list, a document's state and the names beside a picked id,
// and holds no SQL text of its own. Table and column names come only from the
// descriptors and constants; every value is bound (`:no`, `:id`, `:ck`).

#include "stock/stockdockinds.h"

#include <QString>

namespace StockDocSql {
// The stored header of one document (`:no`), or the newest one.
QString Header(const TStockDocConsts &kind, bool newest);
// Its lines (`:no`) in line order, with the columns the window calculates
// read empty.
QString Lines(const TStockDocConsts &kind);
// The browse list: the newest 30 documents, newest first.
QString BrowseList(const TStockDocConsts &kind);
// A document's state (`:no`): zt, zf.
QString State(const TStockDocConsts &kind);

// The warehouse's name beside its id (`:id`); the handler's, the tax's and
// the currency's are the document family's (DocSql).
QString WarehouseName();   // ck

// The stocktake selection's choices: every warehouse by id, the categories
// of one warehouse (`:ck`).
QString Warehouses();      // ck
QString Categories();      // leibie
} // namespace StockDocSql
