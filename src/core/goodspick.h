#pragma once
// Windows that take goods from the goods picker. Every such window holds a
// receiving code while it is open (set when shown, cleared when closed). The
// picker serves only the window that opened it: a report (codes 50..54) takes
// the goods code into its goods box, a document a new, posted line in its line
// dataset, filled by the picker from the goods record, and only while it is
// being added or edited. Other open windows never change because of a pick,
// and a picker opened by no receiving window delivers nowhere.

#include <QString>
#include <QVector>
#include <functional>

class QWidget;
class TClientDataSet;

class TGoodsReceiver {
public:
    virtual ~TGoodsReceiver() = default;
    // Document receivers: the dataset that takes the new lines (null for reports).
    virtual TClientDataSet *GoodsLineDataSet() { return nullptr; }
    // Document receivers: the text of a header control the line copies
    // ("jhbh", "pddh", "Top_Y_Ri"); empty when the window has no such control.
    virtual QString GoodsHeaderText(const QString &field) const { Q_UNUSED(field); return {}; }
    // Report receivers: the chosen goods code goes into the goods box.
    virtual void ReceiveGoodsCode(const QString &bm) { Q_UNUSED(bm); }
    // Document receivers: why the window takes no goods line now (browse
    // mode, an audited or void document), or empty while it takes them.
    virtual QString GoodsRefusal() const { return {}; }
};

namespace GoodsPick {
// Codes of the report receivers, in the picker's order.
inline constexpr int StockSummary = 50, StockAlarm = 51, StockQuery = 52, StocktakeFilter = 53, MonthEnd = 54;
// Codes of the document receivers.
inline constexpr int Receipt = 1, Return = 2, Order = 3, Plan = 5, Inquiry = 6, ScrapReturn = 10,
                     OutsourceIssue = 11, OutsourceReceipt = 12, Requisition = 4001, PurchaseOrder = 4002,
                     Stocktake = 3006, ConsumablesRequest = 8020, Lending = 8, ReturnIn = 9,
                     ConsumablesReceipt = 8021, ConsumablesIssue = 8022;

// The order in which the picker tests the codes (4 and 7 have no window).
const QVector<int> &DeliveryOrder();

// A window's receiving code: set on show, cleared on close (a window clears
// only its own registration).
void Register(int code, TGoodsReceiver *receiver);
void Unregister(int code, TGoodsReceiver *receiver);
// The window holding the code, or null.
TGoodsReceiver *Receiver(int code);
// The code a receiver holds now (0: none).
int CodeOf(const TGoodsReceiver *receiver);
// The receiving window that owner is or lies in (its nearest ancestor holding
// a code), or null: the window a picker opened over owner delivers to.
TGoodsReceiver *ReceiverOf(QWidget *owner);

// Opens the goods picker modally over owner (the master-data library installs
// the opener at start-up; without one nothing happens).
void SetPickerOpener(std::function<void(QWidget *owner)> opener);
void OpenGoodsPicker(QWidget *owner);
} // namespace GoodsPick
