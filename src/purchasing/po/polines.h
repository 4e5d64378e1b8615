#pragma once
// TPoLineDataSet: the purchase order's line dataset CD_CGD_Main. A client
// dataset of the server provider DP_CGD_Main whose rows also carry three
// calculated fields, kept current as lines arrive and values change:
//   jejs    amount without tax: shl x jj, times zk / 100 when zk is not 0
//   HSjejs  amount with tax: shl x jj plus shl x jj x rate / 100 (no discount)
//   Jshljs  quantity in base units: shl x Jshlh
// The rate is the header's tax-rate box; an empty box is set to "0" first.
// Calculated values alone never mark a line as changed.

#include "purchasing/calclinedataset.h"

#include <functional>

class TPoLineDataSet : public TCalcLineDataSet {
    Q_OBJECT
public:
    explicit TPoLineDataSet(QObject *parent = nullptr);

    static const QStringList &CalcFields();

    // Where the tax rate comes from: the text of the rate box, and how an
    // empty box is set to "0".
    void SetRateSource(std::function<QString()> read, std::function<void(const QString &)> write);

protected:
    const QStringList &calcFieldList() const override { return CalcFields(); }
    bool isSourceColumn(int column) const override;
    void recalcRows(int first, int last) override;

private:
    void recalcRow(int row, double rate);
    double rate();

    std::function<QString()> m_readRate;
    std::function<void(const QString &)> m_writeRate;
};
