// Providers and statements of gate passes, the registers, calls, factory car, generator and samples.
// A family with rows defines them here as const arrays and returns them.
#include "providertables.h"

namespace ProviderTables {
std::span<const ProviderRow> Gate() { return {}; }
std::span<const StatementRow> GateStatements() { return {}; }
} // namespace ProviderTables
