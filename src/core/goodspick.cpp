/*
 * Keeps one process-wide table from receiving code to window and one process-wide opener function,
 * each created on first use. A window enters itself under its code, the picker is opened through
 * the installed function, and the target is found by walking up from the owner widget to the
 * nearest ancestor in the table. The table holds plain pointers and owns none, so a receiver must
 * be unregistered before it is destroyed.
 */
#include "goodspick.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace {

QHash<int, TGoodsReceiver *> &receivers()
{
    static QHash<int, TGoodsReceiver *> r;
    return r;
}

std::function<void(QWidget *)> &opener()
{
    static std::function<void(QWidget *)> o;
    return o;
}

} // namespace

namespace GoodsPick {

const QVector<int> &DeliveryOrder()
{
    static const QVector<int> order = {StockSummary, StockAlarm, StockQuery, StocktakeFilter, MonthEnd,
                                       Receipt, Return, Order, 4, Plan, Inquiry, 7,
                                       ScrapReturn, OutsourceIssue, OutsourceReceipt, Requisition,
                                       PurchaseOrder, Stocktake, ConsumablesRequest, Lending, ReturnIn,
                                       ConsumablesReceipt, ConsumablesIssue};
    return order;
}

void Register(int code, TGoodsReceiver *receiver)
{
    if (code != 0 && receiver)
        receivers().insert(code, receiver);
}

void Unregister(int code, TGoodsReceiver *receiver)
{
    auto it = receivers().find(code);
    // The pointer is compared as well as the code: when a second window has taken the code over,
    // the first one's late closing leaves the newer entry in place.
    if (it != receivers().end() && it.value() == receiver)
        receivers().erase(it);
}

TGoodsReceiver *Receiver(int code)
{
    return receivers().value(code, nullptr);
}

int CodeOf(const TGoodsReceiver *receiver)
{
    if (!receiver)
        return 0;
    for (auto it = receivers().cbegin(); it != receivers().cend(); ++it)
        if (it.value() == receiver)
            return it.key();
    return 0;
}

TGoodsReceiver *ReceiverOf(QWidget *owner)
{
    for (QWidget *w = owner; w; w = w->parentWidget())
        if (auto *r = dynamic_cast<TGoodsReceiver *>(w); r && CodeOf(r) != 0)
            return r;
    return nullptr;
}

void SetPickerOpener(std::function<void(QWidget *)> o)
{
    opener() = std::move(o);
}

void OpenGoodsPicker(QWidget *owner)
{
    if (opener())
        opener()(owner);
}

} // namespace GoodsPick
