#include "purchasing/docwindow/dockindconsts.h"

#include "purchasing/engine/postingengine.h"

#include <type_traits>

static_assert(std::is_same_v<TDocChanges, TEngineChanges>, "the windows hand the engine its own change sets");

using T = TDocTransfer;
using K = TPurchaseDocKind;

const TDocKindConsts ReceiptDocConsts{.ClassName = "Twdj_jhd",
                                      .Engine = K::Receipt,
                                      .DateLabel = "收货日期",
                                      .QtyTitle = "收货数量",
                                      .SourceNoTitle = "订货单号",
                                      .SourceQtyTitle = "订货数量",
                                      .TrackedQtyTitle = "退货数量",
                                      .ReceivingCode = 1,
                                      .ShowSettled = true,
                                      .Transfer = T::FromOrder,
                                      .Save = &SaveReceiptDoc,
                                      .VoidDelete = &VoidDeleteReceiptDoc};

const TDocKindConsts ReturnDocConsts{.ClassName = "Twdj_thd",
                                     .Engine = K::Return,
                                     .DateLabel = "退货日期",
                                     .QtyTitle = "退货数量",
                                     .SourceNoTitle = "收货单号",
                                     .SourceQtyTitle = "收货数量",
                                     .TrackedQtyTitle = nullptr,
                                     .ReceivingCode = 2,
                                     .ShowSettled = false,
                                     .Transfer = T::FromReceipt,
                                     .Save = &SaveReturnDoc,
                                     .VoidDelete = &VoidDeleteReturnDoc};

const TDocKindConsts OrderDocConsts{.ClassName = "Twdj_lld",
                                    .Engine = K::Order,
                                    .DateLabel = "订货日期",
                                    .QtyTitle = "订货数量",
                                    .SourceNoTitle = nullptr,
                                    .SourceQtyTitle = nullptr,
                                    .TrackedQtyTitle = "收货数量",
                                    .ReceivingCode = 3,
                                    .ShowSettled = true,
                                    .Transfer = T::FromPlanOrInquiry,
                                    .OrderSave = &SaveOrderDoc,
                                    .OrderVoidDelete = &VoidDeleteOrderDoc};

const TDocKindConsts PlanDocConsts{.ClassName = "Twdj_xsd",
                                   .Engine = K::Plan,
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
                                      .Engine = K::Inquiry,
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
                                      .SettledFlag = "Falt2",
                                      .SettledCaption = "已结清",
                                      .ShowBottomPanel = false,
                                      .CopyPartnerTerms = false,
                                      .TintGrid = true,
                                      .DateOnly = true,
                                      .DefaultsFallback = "5003",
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
