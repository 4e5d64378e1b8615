// Providers and statements of the consumables requisition, receipt and issue (8020-8022) and their reports.
// A family with rows defines them here as const arrays and returns them.
#include "providertables.h"

namespace ProviderTables {
std::span<const ProviderRow> Consumables() { return {}; }
std::span<const StatementRow> ConsumablesStatements() { return {}; }
} // namespace ProviderTables
