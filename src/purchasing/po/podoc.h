#pragma once
// The three-tier purchase order "采购单" (4002) as data: its constants, the
// statements its window and find dialog send to the application server, the
// 43 values of the server's save method and how its answer reads, and the
// amounts of a line.
//
// Saving goes through two server methods: the busy question
// (DanJuDataSaveEditDelZuoFeiTop, second value 'T' while another save runs)
// and the save itself (DanJuDataSaveEditDelZuoFeiMainCGD), which adds, edits,
// voids or deletes the whole order in one server transaction and answers the
// order's number in value 42 (empty: refused). Value 43 goes out empty and
// comes back empty after a save, 'T' when another client's save was running
// (nothing done), or the server's reason for a refusal.

#include "platform/dataset/saveresult.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

class TClientDataSet;
class TDataSet;

namespace PurchaseOrder {

// ------------------------------------------------------------ kind constants
inline const QString Title = QStringLiteral("采购单");
inline constexpr int FuncId = 4002;
inline const QString FuncIdText = QStringLiteral("4002");
inline const QString SecondSection = QStringLiteral("400200");   // BaoBiaoConfig.Ini, payment and shipping
inline const QString Placeholder = QStringLiteral("自动编号");
inline const QString DetailTable = QStringLiteral("P_CGD_Main");
inline const QString MasterTable = QStringLiteral("P_CGD_Top");
inline const QString Prefix = QStringLiteral("PO");
inline const QString KeyField = QStringLiteral("PO_NO");
inline const QString NoRightMsg = QStringLiteral("对不起！您没有这个权限,请联系管理员。");
inline const QString NumberLabel = QStringLiteral(" 采购单编号");
inline const QString ListFields = QStringLiteral("a.PO_NO,a.C_Ri,a.zt,a.zf,b.name,e.mc ");

// Server methods and providers.
inline const QString BusyMethod = QStringLiteral("DanJuDataSaveEditDelZuoFeiTop");
inline const QString SaveMethod = QStringLiteral("DanJuDataSaveEditDelZuoFeiMainCGD");
inline const QString HeaderProvider = QStringLiteral("DP_CGD_TOP");
inline const QString LineProvider = QStringLiteral("DP_CGD_Main");
inline const QString ListProvider = QStringLiteral("DPDJFindMtoD");
inline const QString LookupProvider = QStringLiteral("DP_find2");

// The window's pending action.
enum class TDocAction { None = 0, Add = 1, Edit = 2, Void = 3, Delete = 4 };
// The caption of the toolbar button of an action ("增加 &A" ...), as the log records it.
QString ActionCaption(TDocAction action);
// "编辑", "作废", "删除".
QString ActionVerb(TDocAction action);

// ------------------------------------------------------------ messages
// "此单已审核," / "此单已作废," + " 采购单编号" + "为 " + No + " 不能" + Verb + "。"
QString AuditedRefusal(const QString &verb, const QString &number);
QString VoidRefusal(const QString &verb, const QString &number);
// "您没有权限" + Verb + "," + " 采购单编号" + "为 " + No + "。"
QString OwnerRefusal(const QString &verb, const QString &number);
// "确定要" + Verb + "," + " 采购单编号" + "为 " + No + " 这条记录吗？一旦" + Verb + "将无法恢复。"
QString ConfirmText(const QString &verb, const QString &number);
// "没有您要" + Verb + "的记录" ("没有您要删除记录" for delete).
QString NoRecordText(TDocAction action);

inline const QString BusyText = QStringLiteral("服务器正忙，请稍候！谢谢。");
inline const QString RefusedText = QStringLiteral("您提交的数据无法处理，请核对！");
// The message after a successful save, void or delete.
QString DoneText(TDocAction action);

// ------------------------------------------------------------ statements
// The names of the server statements the window and its find dialog open; the
// server holds their SQL and checks the view right of 4002.
// Header (HeaderProvider), with its display names:
inline const QString FirstDocStatement = QStringLiteral("First");   // the server's first order
inline const QString DocStatement = QStringLiteral("Doc");          // the order "no"
inline const QString EmptyHeaderStatement = QStringLiteral("Empty"); // no row, every field
// The lines of order "no", name, model and unit from the goods record (LineProvider).
inline const QString LinesStatement = QStringLiteral("Lines");
// The browse list (ListProvider): up to 30 orders in the server's order.
inline const QString BrowseListStatement = QStringLiteral("POBrowse");
// A goods' purchase-unit factor (Hdw) for a line taken from a requisition,
// read on the program's own database (`:bm`).
inline const QString GoodsFactorSql = QStringLiteral("select Hdw from wwl_main where bm = :bm");

// ------------------------------------------------------------ the save method's values
inline constexpr int SaveArgCount = 47;

// The line fields sent as arrays, by value number (1-based), in the order of the values.
struct TLineValue {
    int number;
    const char *field;
};
const QVector<TLineValue> &LineValues();

// The header values, by value number (1-based) and field name of the window's
// controls. "C_Ri" is a date (QDate); every other value a trimmed text.
struct THeaderValue {
    int number;
    const char *field;
};
const QVector<THeaderValue> &HeaderValues();

// The 45 values of the save. Header: field name -> value (see HeaderValues;
// "PO_NO" the number field, "SBFalt" "T"/"F"). Lines: one array per line
// field with one element per line in the dataset's order and an empty last
// element. Value 44: the change mark the order was read with (an edit, void
// or delete of an order changed since is refused). Value 45: the documents
// lines were taken from in this edit, number -> their change mark as taken
// (a save whose source has changed since is refused); empty when none.
// Delete fills only values 1 to 4, 23 and 44.
QVariantList PackSaveArgs(TDocAction action, const QHash<QString, QVariant> &header, const TDataSet *lines,
                          const QString &readMark = {}, const QHash<QString, QString> &taken = {});

// The save's answer in values 42 and 43: Done with the order's number, Busy
// ("T"), or Refused with what the server said (may be empty). A reason whose
// first line is empty carries the database's or the connection's words only
// (a cause for the details, not the server's word).
TSaveResult ReadSaveAnswer(const QVariantList &args);
// Sends the save values through `call` (the window: the data module's
// CallServer) and reads the answer. A call that gets no answer (the connection
// lost, the server gone, a broken reply) is Refused: nothing is taken as saved,
// and the reason is the connection's words after an empty first line.
using TServerCall = std::function<void(const QString &method, QVariantList &args)>;
TSaveResult SendSave(QVariantList args, const TServerCall &call);
// The busy question's answer: true when the server is saving another order.
bool IsBusyAnswer(const QVariantList &topArgs);

// ------------------------------------------------------------ line amounts
struct TLineAmounts {
    double jejs = 0;     // without tax, after the discount
    double HSjejs = 0;   // with tax, without the discount
    double Jshljs = 0;   // quantity in base units
};
// zk is the percentage paid (0: none); rate the tax rate in percent.
TLineAmounts CalcLine(double shl, double jj, double zk, double rate, double Jshlh);

// ------------------------------------------------------------ shared datasets
// The data module's server datasets of the server-path windows, made on first
// use: the purchase-order header CD_CGD_top and the browse list CDDJFindMtoD
// (which the consumables windows share).
TClientDataSet *HeaderDataSet();
TClientDataSet *BrowseList();

} // namespace PurchaseOrder
