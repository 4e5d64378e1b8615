#pragma once
// Which goods a window takes by their warehouse, in the words the goods
// picker and the application server share (header-only: the server refuses
// a consumables document's goods as the picker does). The consumables windows
// (易耗品请购单, 入库单, 出库单) take only the goods of the warehouse
// 易耗品仓; the other document windows take every other goods.

#include <QString>

namespace Goods {

inline const QString ConsumablesWarehouseName = QStringLiteral("易耗品仓");

// "货品 <bm> 不属于易耗品仓，不能加入易耗品单据。请在货品资料中给它所属的仓库（货品批量更新）。"
inline QString NotConsumablesText(const QString &bm, const QString &consumables = ConsumablesWarehouseName)
{
    return QStringLiteral("货品 %1 不属于%2，不能加入易耗品单据。请在货品资料中给它所属的仓库（货品批量更新）。")
        .arg(bm, consumables);
}

// "货品 <bm> 属于易耗品仓，只能在易耗品单据中选取。"
inline QString OnlyConsumablesText(const QString &bm, const QString &consumables = ConsumablesWarehouseName)
{
    return QStringLiteral("货品 %1 属于%2，只能在易耗品单据中选取。").arg(bm, consumables);
}

} // namespace Goods
