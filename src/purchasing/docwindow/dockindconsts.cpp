/*
 * Fills in one constant descriptor for each of the five purchase-chain kinds and hands a dataset's
 * changes to the engine's form. The window code reads titles, flags and routine pointers from the
 * descriptor, while tables, key and function ID come through its Engine value. Members not named
 * in an initializer keep the defaults of TDocKindConsts, so a changed default there reaches each
 * kind that does not set it. Designated initializers must stay in the order in which the struct
 * declares its members.
 */
#include "purchasing/docwindow/dockindconsts.h"

#include "purchasing/engine/postingengine.h"

#include <type_traits>

// DocChanges() returns the engine's change set as it is, and the routine pointers below take it as
// TDocChanges; if the two types drift apart, the build stops here with a clear message.
static_assert(std::is_same_v<TDocChanges, TEngineChanges>, "the windows hand the engine its own change sets");

using T = TDocTransfer;
using K = TPurchaseDocKind;

// The receipt names no SettledFlag, so its check box works on the default "Falt", and the bottom
// panel and the copying of partner terms stay on.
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

// The null TrackedQtyTitle does more than hide a title: LinesTracked() becomes false, and
// PurchaseDocSql::Lines() then leaves out JHSHL, JONO and JHDateTime.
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

// The order's routines take two more strings than those of the other kinds, so they sit in
// OrderSave and OrderVoidDelete. Save and VoidDelete stay null here, and the order pair is null in
// the other four kinds; a caller must choose the pair by kind before calling through it.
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

// The plan is the one kind with two settled flags: "Falt" for being used up by inquiries and
// "Falt2" for being used up by orders. Both must be named here, since Settled2Flag is null by
// default. With Transfer None there is no source to take lines from, which is why both source
// titles are null, yet its own lines are tracked.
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

// The single check box of an inquiry shows "Falt2", not the default "Falt", so code that handles
// the settled state has to read SettledFlag instead of assuming a column. DefaultsFallback holds
// the plan's function ID as text.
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

// Lets the windows get a change set through this header alone, without including the engine's.
TDocChanges DocChanges(const TClientDataSet *dataSet)
{
    return EngineChanges(dataSet);
}
