// Providers and statements of the utilities documents, back-office goods and entries.
// A family with rows defines them here as const arrays and returns them.
#include "providertables.h"

namespace ProviderTables {
std::span<const ProviderRow> Facilities() { return {}; }
std::span<const StatementRow> FacilitiesStatements() { return {}; }
} // namespace ProviderTables
