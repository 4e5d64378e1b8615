#pragma once
// TCalcLineDataSet: a line dataset of a purchasing document whose rows also
// carry calculated fields. The fields are added to those read, computed again
// as lines arrive and source values change, and never alone mark a line as
// changed. A derived dataset names its fields and computes a range of rows.

#include "platform/dataset/clientdataset.h"

#include <QVariantMap>

class TCalcLineDataSet : public TClientDataSet {
public:
    explicit TCalcLineDataSet(QObject *parent = nullptr);

    // Opens the command text with these bound values through the provider, with
    // the calculated fields added to the fields read. Throws TDbError.
    void OpenLines(const QVariantMap &params);

    // Computes every line again (after a header value changed).
    void Recalculate();

protected:
    virtual const QStringList &calcFieldList() const = 0;
    // Whether a change in this column changes the calculated fields.
    virtual bool isSourceColumn(int column) const = 0;
    // Computes rows first..last, setting the calculated cells with setCalc().
    virtual void recalcRows(int first, int last) = 0;

    void setCalc(int row, int column, const QVariant &value);
    bool isField(int column, std::initializer_list<const char *> names) const;

private:
    bool m_calculating = false;
};
