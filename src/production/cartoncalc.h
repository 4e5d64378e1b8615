#pragma once
// The carton calculator of the manufacturing order (group "纸箱相关计算"):
// carton volumes, carton counts and weights from the sizes, the pieces per
// carton and the order quantity. It works on the texts of the body columns
// (keyed by column name) and writes its results back as texts in the general
// number format (up to 15 significant digits, no grouping). Each routine is
// the Enter key of one box; a refused calculation writes nothing.

#include <QHash>
#include <QString>

namespace Carton {

using TValues = QHash<QString, QString>;   // column -> text as shown

enum class TSize { Inner, Outer };     // 内箱规格 (_N, E_Nei, E_Ke_E) / 外箱规格 (_W, E_Wai, E_Ke_F)
enum class TWeight { Gross, Net };     // 外箱毛重 (_M) / 外箱净重 (_J); both count outer cartons

struct TResult {
    bool ok = true;
    QString message;   // shown with the error icon and "系统提示" when !ok
};

inline const QString EmptyQuantityText = QStringLiteral("数量不能为空");
inline const QString NotNumberText = QStringLiteral("%1必须是数字");
inline const QString ZeroPerCartonText = QStringLiteral("每箱数量不能为0");

// The number format of every result.
QString Format(double value);

// Enter in 高: CBM/箱, the size text and 总CBM.
TResult EnterHeight(TValues &v, TSize row);
// Enter in 数量(PCS): the carton count (order quantity / pieces per carton) and 总CBM.
TResult EnterCount(TValues &v, TSize row);
// Enter in 单个重量: clears 总箱数 and 总重量 (the focus moves to 总箱数).
TResult EnterUnitWeight(TValues &v, TWeight row);
// Enter in 总箱数: the outer carton count and the total weight.
TResult EnterTotalCartons(TValues &v, TWeight row);

} // namespace Carton
