/*
 * Holds the fixed wording that the document rules put into their messages, plus a sort clause and
 * the state names they compare with. As inline constants in a header, they are one shared object
 * each across the program.
 */
#pragma once
// The texts every document family shows the same way: captions, answers,
// states and the refusals' common words.

#include <QString>

namespace DocTexts {
inline const QString NoPlaceholder = QStringLiteral("自动编号");
inline const QString NoRightMsg = QStringLiteral("对不起！您没有这个权限,请联系管理员。");
// The leading space separates it from the comma before it when a refusal is put together.
inline const QString NumberLabel = QStringLiteral(" 单据编号");
// Starts with a space so that it can be appended directly to a query.
inline const QString OrderByKey = QStringLiteral(" order by jhbh DESC");

inline const QString Caption = QStringLiteral("系统提示");
inline const QString CaptionShort = QStringLiteral("提示");
inline const QString Done = QStringLiteral("数据处理成功！");
inline const QString Failed = QStringLiteral("数据处理不成功！");
inline const QString Busy = QStringLiteral("服务器正忙，暂时不能为您服务，请稍候再执行！");
inline const QString VoidFirst = QStringLiteral("请先作废，后删除。谢谢！");
inline const QString Settled = QStringLiteral("此单已结清，不能反审核，谢谢！");
inline const QString OrderedNoUnaudit =
    QStringLiteral("此单已做采购订货，不能反审核。(提示：如果要反审核请把采购订货单作废。)");
inline const QString InquiredNoUnaudit =
    QStringLiteral("此单已做采购询价，不能反审核。(提示：如果要反审核请把采购询价单作废。)");
inline const QString NoLineToDelete = QStringLiteral("没有记录可删除");
inline const QString ConfirmLineDelete = QStringLiteral("请确认是否要删除？");
inline const QString NoPriceRight = QStringLiteral("您没有查看单价或金额的权限,");
inline const QString Printed = QStringLiteral("打印成功！");
inline const QString PrintFailed = QStringLiteral("打印失败！请检查是否安装打印机或把打印机设为默认。");
inline const QString GridHint = QStringLiteral("  提示：鼠标单击右键进行网格编辑(如显示或隐藏列)");

// DocStateRefusal tests the audited and void texts by exact equality, so they must match the
// stored state to the character; otherwise an audited document would pass as editable.
inline const QString StatusAudited = QStringLiteral("已审核");
inline const QString StatusUnaudited = QStringLiteral("未审核");
inline const QString StatusVoid = QStringLiteral("已作废");
} // namespace DocTexts
