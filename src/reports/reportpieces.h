#pragma once
// Statement and column pieces that several member files of the report-window
// family build their descriptors from (defined in reportmembers.cpp). Each
// takes the table prefix of a document kind ("wwl_thd" for wwl_thd_top and
// wwl_thd_main); the statements carry the {{t}} / {{a}} filter places.

#include "reports/reportconsts.h"

#include <QString>
#include <initializer_list>
#include <vector>

namespace ReportPieces {

// Lines of a partner document (receipt, return, plan, inquiry, order) with
// goods, people, currency, tax, payment and shipping by name; header alias t.
QString PartnerDetailSql(const char *prefix);
// Lines of a department register (lending, return-in, scrap) with the names,
// currency and rate saved on the header; header alias t.
QString RegisterDetailSql(const char *prefix);
// One row per line of a partner document kind: quantity, prices, amounts,
// supplier and goods by name; header alias a.
QString LineDetailSql(const char *prefix);
// Sums per goods and supplier over one document kind, as a derived table.
QString PairSums(const char *prefix, const char *qty, const char *amt, bool threeAmounts);
// The pairs of the first kind with the second kind's sums beside them.
QString PairStatisticsSql(const char *first, const char *second, bool threeAmounts);
// One row per supplier of a document kind.
QString SupplierSummarySql(const char *prefix);
// The goods columns a statistics row shows (bm, bm2, mcxh, gg, dw, hplb, hpck, hpabc).
QString GoodsColumns();

// The detail columns of a partner document, the number, date and partner
// retitled, the named fields left out.
std::vector<TReportColumn> PartnerDetailColumns(const char *noTitle, const char *dateTitle, const char *partyTitle,
                                                std::initializer_list<const char *> without);

} // namespace ReportPieces
