#include "purchasing/engine/dockinds.h"

#include <iterator>

namespace {
using K = TPurchaseDocKind;

// kind, ID, title, prefix, header, lines, key, DJID, empty price fails, sources,
// discount in the stored amounts, negative quantity fails, guarded once taken over
constexpr TPurchaseDocDesc Kinds[] = {
    {K::Plan, "5003", "采购计划单", "JH", "wwl_xsd_top", "wwl_xsd_main", "jhbh", false, true, 0, {}, true, true, true},
    {K::Inquiry, "5004", "采购询价单", "XJ", "wwl_xsthd_top", "wwl_xsthd_main", "jhbh", false, false, 1,
     {{K::Plan, "LLFalt", "Falt"}}, true, true, false},
    {K::Order, "3000", "采购订货单", "DH", "wwl_lld_top", "wwl_lld_main", "jhbh", true, true, 2,
     {{K::Plan, "LLFalt2", "Falt2"}, {K::Inquiry, "LLFalt2", "Falt2"}}, false, false, false},
    {K::Receipt, "4003", "采购收货单", "SH", "wwl_jhd_top", "wwl_jhd_main", "jhbh", false, false, 1,
     {{K::Order, "LLFalt", "Falt"}}, false, false, false},
    {K::Return, "4004", "采购退货单", "TH", "wwl_thd_top", "wwl_thd_main", "jhbh", false, true, 1,
     {{K::Receipt, "LLFalt", "Falt"}}, false, false, false},
};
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

const TPurchaseDocDesc *PurchaseDocByHeaderTable(const QString &table)
{
    for (const auto &d : Kinds)
        if (table.trimmed().compare(QLatin1String(d.headerTable), Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}
