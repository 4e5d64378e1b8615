#pragma once
// The stocktake list "货品列表" behind the pick kind "GetPanDianHuoPin": audited
// stocktakes, newest number first, from the data module's QPanDianDanHao; hands
// back the chosen stocktake number.

#include "masterdata/smallpicklist.h"

class TADOQuery;

class Tw_prtlist1 : public TSmallPickList {
    Q_OBJECT
public:
    static const TSmallPickConsts PickConsts;
    explicit Tw_prtlist1(QWidget *parent = nullptr);

    TADOQuery *QPanDianDanHao = nullptr;
};
