#pragma once
// Engineering goods: the goods records of wwl_main kept through the application
// server in the mode where goods entry requires audit. The statements, rules and
// server calls of the list "货品资料管理(带审核与反审核功能)" (WmainEngGL.h) and of
// its add and edit dialogs (WmainEngGLa.h, WmainEngGLe.h); the windows only show
// and ask. Every value goes to the server as a bound parameter.

#include "masterdata/goods.h"
#include "masterdata/mdcommon.h"
#include "platform/dataset/clientdataset.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <span>

namespace EngGoods {

inline constexpr int ListFuncId = Goods::ListFuncId;   // one view right and one rights row with the goods list
inline constexpr int AddFuncId = Goods::AddFuncId;
inline constexpr int EditFuncId = Goods::EditFuncId;
inline const QString ListTitle = QStringLiteral("货品资料管理(带审核与反审核功能)");
inline const QString ListProvider = QStringLiteral("DPWLEngGL");
inline const QString AuditProvider = QStringLiteral("DP_shenhe2");
// The index name of title-click sorting.
inline const QString SortIndexName = QStringLiteral("bm");
inline const QString AuditedText = QStringLiteral("已审核");
inline const QString UnauditedText = QStringLiteral("未审核");

inline const QString EntryNotOpenedText = QStringLiteral("还没有开通货品资料录入需要审核权限。");
inline const QString DuplicateCodeText = QStringLiteral("货品编码已重复,请重新输入,谢谢！");
inline const QString DuplicateFeatureText = QStringLiteral("货品特性代码已重复,请重新输入,谢谢！");
inline const QString NoCodeText = QStringLiteral("请填写货品编码,谢谢");
inline const QString OpeningStockText = QStringLiteral("期初库存量不能为空，至少要为0，谢谢");

struct TColumn {
    const char *field;
    const char *caption;
};
// The grid columns of the list, in order.
std::span<const TColumn> ListColumns();

// ------------------------------------------------------------ list

enum class TListMode {
    Unset = 0,       // not yet chosen: the list shows what it showed at opening
    Audited = 1,     // "&A 显示审核 ": audited within the date range
    Unaudited = 2,   // "&B 显示未审核"
    All = 3,         // "&C 显示全部"
};

// The server statement of the list (of ListProvider) for a mode (Unset reads as
// Unaudited), and its values: mode 1 takes the goods whose last audit time, as
// text, lies from the start day at 00:00:00 up to the end day at 23:59:59.
QString ListStatement(TListMode mode, const QDate &from, const QDate &to, QVariantMap &params);

// "已审核" for 'Y', "未审核" for 'N', nothing for anything else.
QVariant AuditStateText(const QVariant &flag);

// ------------------------------------------------------------ the audit rule

// The first extra right of function 2000. 'N': goods entry requires audit, so
// this list adds, edits, deletes, audits and un-audits; any other value: goods
// are entered in the ordinary goods list and this list refuses.
QString GoodsEntryWithoutAudit();
// Where the flag comes from (tests put another source in place; empty: the rights).
void SetGoodsEntryWithoutAuditSource(std::function<QString()> source);
inline bool EntryRequiresAudit(const QString &withoutAudit) { return withoutAudit == QLatin1String("N"); }
// "审核" and "反审核" are enabled (and the grid selects several rows) only with
// the audit right while entry requires audit.
inline bool AuditAllowed(const QString &auditRight, const QString &withoutAudit)
{
    return auditRight == QLatin1String("Y") && EntryRequiresAudit(withoutAudit);
}

// Sets the audit flag of each goods record ('Y' audit, 'N' un-audit), one
// statement per code through the command dataset (a client dataset of
// AuditProvider); the server stamps the moment and the user's name and checks
// the audit right. marks (parallel to codes) are the change marks the list read
// the goods with: a goods another user changed or deleted since is not audited
// (TDbError with RowMark's ListChangedText). Throws TDbError; the codes before a
// failure keep their new state.
void SetAuditState(TClientDataSet &command, const QStringList &codes, const QStringList &marks, bool audited);

// ------------------------------------------------------------ server methods (throw TDbError)

bool CodeExists(const QString &code);             // CheckBM2
bool FeatureCodeExists(const QString &feature);   // CheckBM
QString IssueCode();                              // HPCheckBM; empty when none was issued
QStringList WarehouseNames();                     // GetCKName
QStringList CategoryNames(const QString &warehouse);   // GetLeiBieName

// ------------------------------------------------------------ the dialogs' values

struct TField {
    const char *name;
    enum Kind { Text, Number, Integer } kind;
};
// The fields the dialogs show and write.
std::span<const TField> DialogFields();

// The checks of the save before any server call (texts as typed): name, model,
// purchase unit, conversion, base unit and opening stock (a whole number of at
// least 0).
TMdResult CheckEntry(const QVariantMap &texts);

// The values to store from the texts of the boxes: texts as typed and numbers
// read, NULL for an empty box. A field whose text is the stored value's text
// keeps the stored value; a field missing from texts is not written. Refuses a
// number box whose text does not read as a number.
TMdResult StoredValues(const QVariantMap &texts, const QVariantMap &stored, QVariantMap &values);

// The text a box shows for a stored value (numbers without trailing zeros).
QString ShownText(const QVariant &value);

// The average price shown when both prices are given: (in + out) / 2; empty when
// either is empty or not a number.
QString AveragePrice(const QString &inPrice, const QString &outPrice);

} // namespace EngGoods

// The list's client dataset: shows the audit flag as "已审核"/"未审核" in the grid
// (the rows keep 'Y'/'N').
class TEngGoodsDataSet : public TClientDataSet {
    Q_OBJECT
public:
    using TClientDataSet::TClientDataSet;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
