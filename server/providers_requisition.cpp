// Providers and statements of the purchase requisition (4001) and its reports.
// A family with rows defines them here as const arrays and returns them.
#include "providertables.h"

namespace ProviderTables {
std::span<const ProviderRow> Requisition() { return {}; }
std::span<const StatementRow> RequisitionStatements() { return {}; }
} // namespace ProviderTables
