// Providers and statements of manufacturing orders (9000) and weekly assembly plans (9001).
// A family with rows defines them here as const arrays and returns them.
#include "providertables.h"

namespace ProviderTables {
std::span<const ProviderRow> Production() { return {}; }
std::span<const StatementRow> ProductionStatements() { return {}; }
} // namespace ProviderTables
