#pragma once
// The rows of the server's provider and statement tables. The first half's
// rows live in providers.cpp; each later window family keeps its own in
// providers_<family>.cpp, so a family adds its providers and statements
// without touching another's.

#include "servercontext.h"

#include <span>

enum Access { ReadOnly, Writable };

struct ProviderRow {
    const char *name;
    const char *table;     // base table that change sets are written to ("" for none)
    const char *keys;      // key fields, comma-separated
    Access access;         // ReadOnly: change sets are refused
    int funcId;            // rights of change sets
    const char *columns;   // columns a change set may write, comma-separated
    const char *maker = "";
    const char *created = "";
    const char *edited = "";
};

struct StatementRow {
    const char *provider;
    const char *name;
    int funcId;
    TNeed need;
    const char *sql;
    const char *choices = "";   // "param:value=expression,value=expression"; a value alone is its own expression
};

namespace ProviderTables {
std::span<const ProviderRow> Requisition();
std::span<const StatementRow> RequisitionStatements();
std::span<const ProviderRow> Consumables();
std::span<const StatementRow> ConsumablesStatements();
std::span<const ProviderRow> Production();
std::span<const StatementRow> ProductionStatements();
std::span<const ProviderRow> Facilities();
std::span<const StatementRow> FacilitiesStatements();
std::span<const ProviderRow> Gate();
std::span<const StatementRow> GateStatements();
} // namespace ProviderTables
