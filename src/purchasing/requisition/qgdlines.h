#pragma once
// TQgdLineDataSet: the requisition's line dataset CD_QGD_main. A client
// dataset of the server provider DP_QGD_Main whose rows also carry five
// calculated fields, kept current as lines arrive and values change:
//   SJSHLJS  actual usage, sqshljs requested quantity, jejs amount without tax,
//   HSjejs   amount with tax, Jshljs base-unit quantity (requisitioncalc.h).
// The production quantity and the tax rate are the header's boxes; an empty
// box counts as 0. A line whose own numbers, or a header box, are no number
// shows no amounts (the save says which value is wrong). Calculated values
// alone never mark a line as changed.

#include "purchasing/calclinedataset.h"

#include <functional>

class TQgdLineDataSet : public TCalcLineDataSet {
    Q_OBJECT
public:
    explicit TQgdLineDataSet(QObject *parent = nullptr);

    static const QStringList &CalcFields();
    // The typed numbers of a line, with the caption a message names them by.
    static const QList<QPair<QString, QString>> &NumberFields();

    // Where the production quantity and the tax rate come from.
    void SetHeaderSource(std::function<QString()> prodQty, std::function<QString()> taxRate);

protected:
    const QStringList &calcFieldList() const override { return CalcFields(); }
    bool isSourceColumn(int column) const override;
    void recalcRows(int first, int last) override;

private:
    void recalcRow(int row);

    std::function<QString()> m_prodQty;
    std::function<QString()> m_taxRate;
};
