/*
 * Holds the fixed descriptors of the purchase kinds and answers who takes lines from whom. Each
 * descriptor lists its own sources; SourceTakers reads those links backwards to find the later
 * kinds. Lookups return references or pointers into the static table, so they stay valid for the
 * whole run and must not be freed.
 */
#include "purchasing/engine/dockinds.h"

#include <iterator>

namespace {
using K = TPurchaseDocKind;

constexpr TPurchaseDocDesc Kinds[] = {
    {.kind = K::Plan,
     .funcId = "5003",
     .title = "采购计划单",
     .prefix = "JH",
     .headerTable = "wwl_xsd_top",
     .lineTable = "wwl_xsd_main",
     .key = "jhbh",
     .hasDJID = false,
     .emptyPriceFails = true,
     .sourceCount = 0,
     .sources = {},
     .discountInAmounts = true,
     .negativeQtyFails = true,
     .guardTakenOver = true},
    {.kind = K::Inquiry,
     .funcId = "5004",
     .title = "采购询价单",
     .prefix = "XJ",
     .headerTable = "wwl_xsthd_top",
     .lineTable = "wwl_xsthd_main",
     .key = "jhbh",
     .hasDJID = false,
     .emptyPriceFails = false,
     .sourceCount = 1,
     .sources = {{.source = K::Plan, .lineFlag = "LLFalt", .headerFlag = "Falt"}},
     .discountInAmounts = true,
     .negativeQtyFails = true},
    {.kind = K::Order,
     .funcId = "3000",
     .title = "采购订货单",
     .prefix = "DH",
     .headerTable = "wwl_lld_top",
     .lineTable = "wwl_lld_main",
     .key = "jhbh",
     .hasDJID = true,
     .emptyPriceFails = true,
     .sourceCount = 2,
     .sources = {{.source = K::Plan, .lineFlag = "LLFalt2", .headerFlag = "Falt2"},
                 {.source = K::Inquiry, .lineFlag = "LLFalt2", .headerFlag = "Falt2"}}},
    {.kind = K::Receipt,
     .funcId = "4003",
     .title = "采购收货单",
     .prefix = "SH",
     .headerTable = "wwl_jhd_top",
     .lineTable = "wwl_jhd_main",
     .key = "jhbh",
     .hasDJID = false,
     .emptyPriceFails = false,
     .sourceCount = 1,
     .sources = {{.source = K::Order, .lineFlag = "LLFalt", .headerFlag = "Falt"}}},
    {.kind = K::Return,
     .funcId = "4004",
     .title = "采购退货单",
     .prefix = "TH",
     .headerTable = "wwl_thd_top",
     .lineTable = "wwl_thd_main",
     .key = "jhbh",
     .hasDJID = false,
     .emptyPriceFails = true,
     .sourceCount = 1,
     .sources = {{.source = K::Receipt, .lineFlag = "LLFalt", .headerFlag = "Falt"}}},
};
// PurchaseDoc uses the enum value as an index without a range check, so each entry must stand at
// the position of its kind. An entry moved out of place stops the build.
constexpr bool kindsInOrder()
{
    for (int i = 0; i < static_cast<int>(std::size(Kinds)); ++i)
        if (static_cast<int>(Kinds[i].kind) != i)
            return false;
    return true;
}
static_assert(kindsInOrder(), "the descriptors are indexed by their kind");
} // namespace

const TPurchaseDocDesc &PurchaseDoc(TPurchaseDocKind kind)
{
    return Kinds[static_cast<int>(kind)];
}

std::span<const TPurchaseDocDesc> EnginePurchaseKinds()
{
    return Kinds;
}

// Engine kinds come first, in table order, then the outside one. For Plan the result is Inquiry
// with LLFalt/Falt and Order with LLFalt2/Falt2; for Order it is Receipt and then P_CGD_Main, both
// with LLFalt/Falt; for Return it is empty. Callers must expect a null kind on the outside entry.
QList<TSourceTaker> SourceTakers(TPurchaseDocKind source)
{
    // Outside the engine: the three-tier purchase order takes from the orders
    // as a receipt does, completing a line with it (the same flags).
    static constexpr struct {
        TPurchaseDocKind source;
        TSourceTaker taker;
    } outside[] = {
        {K::Order, {"P_CGD_Main", "P_CGD_Top", "PO_NO", "LLFalt", "Falt", nullptr}},
    };
    QList<TSourceTaker> takers;
    for (const auto &k : Kinds)
        for (const auto &l : k.Sources())
            if (l.source == source)
                takers.append({k.lineTable, k.headerTable, k.key, l.lineFlag, l.headerFlag, &k});
    for (const auto &o : outside)
        if (o.source == source)
            takers.append(o.taker);
    return takers;
}

// Spaces around the name are ignored too; a line table's name finds nothing.
const TPurchaseDocDesc *PurchaseDocByHeaderTable(const QString &table)
{
    for (const auto &d : Kinds)
        if (table.trimmed().compare(QLatin1String(d.headerTable), Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}
