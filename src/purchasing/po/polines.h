#pragma once
// TPoLineDataSet: the purchase order's line dataset CD_CGD_Main. A client
// dataset of the server provider DP_CGD_Main whose rows also carry three
// calculated fields, kept current as lines arrive and values change:
//   jejs    amount without tax: shl x jj, times zk / 100 when zk is not 0
//   HSjejs  amount with tax: shl x jj plus shl x jj x rate / 100 (no discount)
//   Jshljs  quantity in base units: shl x Jshlh
// The rate is the header's tax-rate box; an empty box is set to "0" first.
// Calculated values alone never mark a line as changed.

#include "platform/dataset/clientdataset.h"

#include <QVariantMap>
#include <functional>

class TPoLineDataSet : public TClientDataSet {
    Q_OBJECT
public:
    explicit TPoLineDataSet(QObject *parent = nullptr);

    static const QStringList &CalcFields();

    // Opens the command text with these bound values through the provider, with
    // the calculated fields added to the fields read. Throws TDbError.
    void OpenLines(const QVariantMap &params);

    // Where the tax rate comes from: the text of the rate box, and how an
    // empty box is set to "0".
    void SetRateSource(std::function<QString()> read, std::function<void(const QString &)> write);

    // Computes every line again (after the rate changed).
    void Recalculate();

private:
    void recalcRow(int row, double rate);
    double rate();
    bool isSourceColumn(int column) const;

    std::function<QString()> m_readRate;
    std::function<void(const QString &)> m_writeRate;
    bool m_calculating = false;
};
