#include "purchasing/docwindow/dockindconsts.h"

#include "purchasing/engine/postingengine.h"

#include <type_traits>

static_assert(std::is_same_v<TDocChanges, TEngineChanges>, "the windows hand the engine its own change sets");

using T = TDocTransfer;

// class, title, ID, lines, header, prefix, key, date label, quantity title,
// source number / quantity titles, tracked quantity title, receiving code,
// "已结清" shown, transfer, engine routines
const TDocKindConsts ReceiptDocConsts{"Twdj_jhd", "采购收货单", 4003, "wwl_jhd_main", "wwl_jhd_top",
                                      "SH", "jhbh", "收货日期", "收货数量", "订货单号", "订货数量", "退货数量",
                                      1, true, T::FromOrder, &SaveReceiptDoc, &VoidDeleteReceiptDoc, nullptr, nullptr};

const TDocKindConsts ReturnDocConsts{"Twdj_thd", "采购退货单", 4004, "wwl_thd_main", "wwl_thd_top",
                                     "TH", "jhbh", "退货日期", "退货数量", "收货单号", "收货数量", nullptr,
                                     2, false, T::FromReceipt, &SaveReturnDoc, &VoidDeleteReturnDoc, nullptr, nullptr};

const TDocKindConsts OrderDocConsts{"Twdj_lld", "采购订货单", 3000, "wwl_lld_main", "wwl_lld_top",
                                    "DH", "jhbh", "订货日期", "订货数量", nullptr, nullptr, "收货数量",
                                    3, true, T::FromPlanOrInquiry, nullptr, nullptr, &SaveOrderDoc,
                                    &VoidDeleteOrderDoc};

const TDocKindConsts PlanDocConsts{.ClassName = "Twdj_xsd",
                                   .Title = "采购计划单",
                                   .FuncId = 5003,
                                   .DetailTable = "wwl_xsd_main",
                                   .MasterTable = "wwl_xsd_top",
                                   .Prefix = "JH",
                                   .KeyField = "jhbh",
                                   .DateLabel = "计划日期",
                                   .QtyTitle = "计划数量",
                                   .SourceNoTitle = nullptr,
                                   .SourceQtyTitle = nullptr,
                                   .TrackedQtyTitle = "订货数量",
                                   .ReceivingCode = 5,
                                   .ShowSettled = true,
                                   .Transfer = T::None,
                                   .Save = &SavePlanDoc,
                                   .VoidDelete = &VoidDeletePlanDoc,
                                   .OrderSave = nullptr,
                                   .OrderVoidDelete = nullptr,
                                   .SettledFlag = "Falt",
                                   .SettledCaption = "已做清采购询价",
                                   .Settled2Flag = "Falt2",
                                   .Settled2Caption = "已做清采购订货",
                                   .ShowBottomPanel = false,
                                   .CopyPartnerTerms = false,
                                   .TintGrid = true,
                                   .DateOnly = true,
                                   .CheckLines = true};

const TDocKindConsts InquiryDocConsts{.ClassName = "Twdj_xsthd",
                                      .Title = "采购询价单",
                                      .FuncId = 5004,
                                      .DetailTable = "wwl_xsthd_main",
                                      .MasterTable = "wwl_xsthd_top",
                                      .Prefix = "XJ",
                                      .KeyField = "jhbh",
                                      .DateLabel = "询价日期",
                                      .QtyTitle = "数量",
                                      .SourceNoTitle = "计划单号",
                                      .SourceQtyTitle = "计划数量",
                                      .TrackedQtyTitle = "订货数量",
                                      .ReceivingCode = 6,
                                      .ShowSettled = true,
                                      .Transfer = T::FromPlan,
                                      .Save = &SaveInquiryDoc,
                                      .VoidDelete = &VoidDeleteInquiryDoc,
                                      .OrderSave = nullptr,
                                      .OrderVoidDelete = nullptr,
                                      .SettledFlag = "Falt2",
                                      .SettledCaption = "已结清",
                                      .ShowBottomPanel = false,
                                      .CopyPartnerTerms = false,
                                      .TintGrid = true,
                                      .DateOnly = true,
                                      .CheckLines = true};

TDocChanges DocChanges(const TClientDataSet *dataSet)
{
    return EngineChanges(dataSet);
}

QString DocVerbText(TDocVerb verb)
{
    switch (verb) {
    case TDocVerb::Edit:
        return QStringLiteral("编辑");
    case TDocVerb::Void:
        return QStringLiteral("作废");
    case TDocVerb::Delete:
        return QStringLiteral("删除");
    case TDocVerb::Audit:
        return QStringLiteral("审核");
    }
    return {};
}

namespace DocMessages {

TDocMessage NoRight()
{
    return {DocTexts::NoRightMsg, DocTexts::Caption, QMessageBox::Critical};
}

TDocMessage NoRecord(TDocVerb verb)
{
    const QString tail = verb == TDocVerb::Delete ? QStringLiteral("记录") : QStringLiteral("的记录");
    return {QStringLiteral("没有您要") + DocVerbText(verb) + tail, DocTexts::Caption, QMessageBox::Information};
}

namespace {
QString stateRefusal(const QString &head, TDocVerb verb, const QString &no, const QString &numberLabel)
{
    return head + numberLabel + QStringLiteral("为 ") + no + QStringLiteral(" 不能") + DocVerbText(verb)
           + QStringLiteral("。");
}
} // namespace

TDocMessage AuditedRefusal(TDocVerb verb, const QString &no, const QString &numberLabel)
{
    return {stateRefusal(QStringLiteral("此单已审核,"), verb, no, numberLabel), DocTexts::Caption, QMessageBox::Warning};
}

TDocMessage VoidRefusal(TDocVerb verb, const QString &no, const QString &numberLabel)
{
    return {stateRefusal(QStringLiteral("此单已作废,"), verb, no, numberLabel), DocTexts::Caption, QMessageBox::Warning};
}

TDocMessage OwnerRefusal(TDocVerb verb, const QString &no, const QString &numberLabel)
{
    return {QStringLiteral("您没有权限") + DocVerbText(verb) + QStringLiteral(",") + numberLabel
                + QStringLiteral("为 ") + no + QStringLiteral("。"),
            verb == TDocVerb::Delete ? DocTexts::CaptionShort : DocTexts::Caption, QMessageBox::Warning};
}

TDocMessage Confirm(TDocVerb verb, const QString &no, const QString &numberLabel)
{
    const QString v = DocVerbText(verb);
    return {QStringLiteral("确定要") + v + QStringLiteral(",") + numberLabel + QStringLiteral("为 ") + no
                + QStringLiteral(" 这条记录吗？一旦") + v + QStringLiteral("将无法恢复。"),
            DocTexts::CaptionShort, QMessageBox::Question};
}

TDocMessage Required(const QString &label)
{
    return {label + QStringLiteral(" 不能为空"), DocTexts::Caption, QMessageBox::Information};
}

TDocMessage NotANumber(int line, const QString &label)
{
    return {QStringLiteral("第 %1 行的 %2 不是有效的数字，请重新输入。").arg(line).arg(label), DocTexts::Caption,
            QMessageBox::Information};
}

TDocMessage TakenOverRefusal(TDocVerb verb, const QString &no, const QString &takenBy)
{
    return {stateRefusal(QStringLiteral("此单已转入") + takenBy + QStringLiteral(","), verb, no, DocTexts::NumberLabel),
            DocTexts::Caption, QMessageBox::Warning};
}

TDocMessage BadQuantity(const QString &qtyTitle, bool negative)
{
    return {qtyTitle + (negative ? QStringLiteral(" 不能为负数") : QStringLiteral(" 必须是数字")), DocTexts::Caption,
            QMessageBox::Information};
}

} // namespace DocMessages
