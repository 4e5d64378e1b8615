#pragma once
// The purchase-chain document windows (plan 5003, inquiry 5004, order 3000,
// receipt 4003, return 4004) as data: each kind's engine kind (which holds its
// title, function ID, tables, number prefix and key), labels, grid titles,
// receiving code and posting routines, and the texts the kinds share. The
// window family (purchasedocwindow.h) works from these descriptors only, and
// its statements come from docstatements.h, so every table and column name it
// puts into a statement is one of these constants.

#include "platform/dataset/changeset.h"
#include "platform/dataset/saveresult.h"
#include "purchasing/engine/dockinds.h"

#include <QByteArray>
#include <QMessageBox>
#include <QString>
#include <QVariant>
#include <optional>

class TClientDataSet;

// A change set as the engine takes it: none when the dataset holds no change.
using TDocChanges = std::optional<TChangeSet>;
TDocChanges DocChanges(const TClientDataSet *dataSet);

// The pending action of a document window (`TDocAction`).
enum TDocAction { DocAdd = 1, DocEdit = 2, DocVoid = 3, DocDelete = 4 };

// The engine routines of a kind, each answering a TSaveResult. The order's
// take its source tables as well.
using TSaveRoutine = TSaveResult (*)(const TDocChanges &, const TDocChanges &, const QString &, const QString &,
                                     const QString &, const QString &, const QString &, const QString &,
                                     const QString &, const QString &, const QVariant &, int);
using TVoidDeleteRoutine = TSaveResult (*)(const QString &, const QString &, const QString &, const QString &,
                                           const QString &, int);
using TOrderSaveRoutine = TSaveResult (*)(const TDocChanges &, const TDocChanges &, const QString &,
                                          const QString &, const QString &, const QString &, const QString &,
                                          const QString &, const QString &, const QString &, const QVariant &,
                                          const QString &, const QString &, int);
using TOrderVoidDeleteRoutine = TSaveResult (*)(const QString &, const QString &, const QString &, const QString &,
                                                const QString &, const QString &, const QString &, int);

// Where "..." beside "转入单号" takes its lines from (a plan has no source).
enum class TDocTransfer { FromOrder, FromReceipt, FromPlanOrInquiry, FromPlan, None };

struct TDocKindConsts {
    const char *ClassName;        // "Twdj_jhd"
    TPurchaseDocKind Engine;      // the engine's kind: title, function ID, tables, prefix, key
    const char *DateLabel;        // label of `rq`: "收货日期"
    const char *QtyTitle;         // grid title of `shl`
    const char *SourceNoTitle;    // grid title of `lldNO`; null: no source columns (order)
    const char *SourceQtyTitle;   // grid title of `lldshl`
    const char *TrackedQtyTitle;  // grid title of `JHSHL`; null: the lines are nobody's source (return)
    int ReceivingCode;            // of the goods picker
    bool ShowSettled;             // the check box "已结清" (`Falt`)
    TDocTransfer Transfer;        // what "..." beside "转入单号" offers (the order: a menu)
    TSaveRoutine Save = nullptr;  // plan, inquiry, receipt and return
    TVoidDeleteRoutine VoidDelete = nullptr;
    TOrderSaveRoutine OrderSave = nullptr;  // order
    TOrderVoidDeleteRoutine OrderVoidDelete = nullptr;
    // The header's check boxes: the flag each shows ('T' checked) and its caption.
    const char *SettledFlag = "Falt";
    const char *SettledCaption = "已结清";
    const char *Settled2Flag = nullptr;      // a second check box (the plan's)
    const char *Settled2Caption = nullptr;
    bool ShowBottomPanel = true;             // deposit, payment and shipping
    bool CopyPartnerTerms = true;            // a picked supplier brings its payment and shipping too
    bool TintGrid = false;                   // quantity title in yellow, source and tracking columns tinted
    bool DateOnly = false;                   // a new document's `rq` is today without the time of day;
                                             // the date editor shows it as yyyy/MM/dd
    // Where a new document finds no remembered currency, tax or handler of its
    // own kind yet, it takes those of this kind (the inquiry: the plan's).
    const char *DefaultsFallback = nullptr;
    // The lines are checked before they go to the engine: a goods code, and a
    // quantity that is a number and not negative.
    bool CheckLines = false;

    // The engine's descriptor of the kind, and what the windows take from it.
    const TPurchaseDocDesc &Doc() const { return PurchaseDoc(Engine); }
    const char *Title() const { return Doc().title; }               // "采购收货单"
    int FuncId() const { return QByteArray(Doc().funcId).toInt(); }  // 4003
    const char *MasterTable() const { return Doc().headerTable; }   // "wwl_jhd_top"
    const char *DetailTable() const { return Doc().lineTable; }     // "wwl_jhd_main"
    const char *Prefix() const { return Doc().prefix; }             // "SH"
    const char *KeyField() const { return Doc().key; }              // "jhbh"

    QString TitleText() const { return QString::fromUtf8(Title()); }
    QString FuncIdText() const { return QString::fromLatin1(Doc().funcId); }
    // Data-module style names: "CD4003T", "CD4003M", "DP4003T", ...
    QString DataSetName(const char *role, char part) const
    {
        return QLatin1String(role) + FuncIdText() + QLatin1Char(part);
    }
    // A return's lines carry no tracking of their own.
    bool LinesTracked() const { return TrackedQtyTitle != nullptr; }
};

extern const TDocKindConsts ReceiptDocConsts;   // Twdj_jhd
extern const TDocKindConsts ReturnDocConsts;    // Twdj_thd
extern const TDocKindConsts OrderDocConsts;     // Twdj_lld
extern const TDocKindConsts PlanDocConsts;      // Twdj_xsd
extern const TDocKindConsts InquiryDocConsts;   // Twdj_xsthd

// ---------------------------------------------------------------- texts shared by the three kinds

namespace DocTexts {
inline const QString NoPlaceholder = QStringLiteral("自动编号");
inline const QString NoRightMsg = QStringLiteral("对不起！您没有这个权限,请联系管理员。");
inline const QString NumberLabel = QStringLiteral(" 单据编号");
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

inline const QString StatusAudited = QStringLiteral("已审核");
inline const QString StatusUnaudited = QStringLiteral("未审核");
inline const QString StatusVoid = QStringLiteral("已作废");
} // namespace DocTexts

// ---------------------------------------------------------------- refusal messages

// The action a refusal names.
enum class TDocVerb { Edit, Void, Delete, Audit };
QString DocVerbText(TDocVerb verb);

// A message box as the window shows it.
struct TDocMessage {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

namespace DocMessages {
TDocMessage NoRight();
// "没有您要编辑的记录"; for delete "没有您要删除记录" (without "的").
TDocMessage NoRecord(TDocVerb verb);
// numberLabel: how the kind names its number (" 单据编号", " 出库单编号", ...).
TDocMessage AuditedRefusal(TDocVerb verb, const QString &no, const QString &numberLabel = DocTexts::NumberLabel);
TDocMessage VoidRefusal(TDocVerb verb, const QString &no, const QString &numberLabel = DocTexts::NumberLabel);
TDocMessage OwnerRefusal(TDocVerb verb, const QString &no, const QString &numberLabel = DocTexts::NumberLabel);
TDocMessage Confirm(TDocVerb verb, const QString &no, const QString &numberLabel = DocTexts::NumberLabel);
// Save checks: " 单据编号 不能为空", "供应厂商 不能为空", ...
TDocMessage Required(const QString &label);
// A line cell that is not a number: "第 2 行的 数量 不是有效的数字，请重新输入。"
TDocMessage NotANumber(int line, const QString &label);
// "此单已转入采购询价单, 单据编号为 JH..0001 不能编辑。": later documents hold its lines.
TDocMessage TakenOverRefusal(TDocVerb verb, const QString &no, const QString &takenBy);
// A line quantity that is no number, or a negative one: "计划数量 必须是数字" ...
TDocMessage BadQuantity(const QString &qtyTitle, bool negative);
} // namespace DocMessages
