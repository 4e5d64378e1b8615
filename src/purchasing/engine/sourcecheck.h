#pragma once
// What a save's new lines take from their sources, checked in the save's
// transaction under the write lock: every inserted line that names a source
// document (lldNo) goes in only while
//   - that document is one the kind takes from, not void, and holds the
//     change mark it held when the lines were picked (the window's TTaken
//     entry of the number, platform/dataset/rowmark.h: an audit, un-audit or
//     edit since moves it; the pickers offer audited documents only), and
//   - the source line it names (its goods code and LDNo) has the quantity
//     other documents take from it (JHSHL) that it had at the pick (TTaken's
//     entry of RowMark::LineKey): another document that took from the line,
//     gave some back or was voided since has changed the open quantity the
//     clerk saw.
// Otherwise the save is refused with «来源单据<号>已被其他用户修改，请重新选取。».
// A line whose source the window did not note at a pick is refused the same
// way: nothing says what the clerk saw. So of two saves taking one source
// line's open quantity at the same moment, the first goes in and the second
// is refused; taking more than the open quantity on purpose, from a fresh
// pick, stays allowed.

#include "platform/dataset/batch.h"
#include "platform/dataset/changeset.h"
#include "platform/dataset/rowmark.h"
#include "purchasing/engine/dockinds.h"

class TADOConnection;

namespace SourceCheck {

// The refusal of the inserted lines of lines, or empty when every source is
// as it was picked. Throws TDbError when a read fails.
QString Refusal(TADOConnection &conn, const TPurchaseDocDesc &kind, const TChangeSet &lines,
                const RowMark::TTaken &taken);

// The reads Refusal makes of the sources the inserted lines of lines name
// (each source document's header and its lines, in one statement each), for
// a save that reads them ahead with its transaction's start: on a database
// server the check then costs no round trip of its own.
QList<TBatchStatement> Reads(const TPurchaseDocDesc &kind, const TChangeSet &lines);

} // namespace SourceCheck
