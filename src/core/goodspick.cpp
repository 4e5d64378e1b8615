#include "goodspick.h"

#include <QHash>
#include <QPointer>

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
    if (it != receivers().end() && it.value() == receiver)
        receivers().erase(it);
}

TGoodsReceiver *Receiver(int code)
{
    return receivers().value(code, nullptr);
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
