#pragma once
// The production-order list "生产单查询" behind the pick kind
// "GetShengChanDanHaoList": the lines of manufacturing orders that are audited,
// not void and not closed out, read through the application server, searched
// by entry dates or a text; hands back production number and quantity, and
// the order's change mark as listed.

#include "masterdata/smallpicklist.h"

class TFind_SHCH : public TSmallPickList {
    Q_OBJECT
public:
    static const TSmallPickConsts PickConsts;
    explicit TFind_SHCH(QWidget *parent = nullptr);

    TClientDataSet *CD_SHCH_List = nullptr;
};
