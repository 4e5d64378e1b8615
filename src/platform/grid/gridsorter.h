#pragma once
// TGridSorter: the sorting and filtering proxy a TGridProxyModel puts over
// the dataset while something is sorted or filtered. Which rows pass and
// their order are the grid's model's own (its column caches).

#include "platform/grid/gridproxy.h"

#include <QSortFilterProxyModel>

class TGridSorter : public QSortFilterProxyModel {
public:
    explicit TGridSorter(TGridProxyModel *owner) : QSortFilterProxyModel(owner), m_owner(owner)
    {
        setDynamicSortFilter(true);
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override
    {
        return m_owner->filterAcceptsRow(sourceRow, sourceParent);
    }
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        return m_owner->lessThan(left, right);
    }

private:
    TGridProxyModel *m_owner;
};
