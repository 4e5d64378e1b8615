#pragma once
// The vehicle list "查找" behind the pick kind "GetFangXingTiao": vehicles of
// the vehicle register not yet let out, read through the application server
// and narrowed with every key stroke; hands back plate, company and the entry's
// number.

#include "masterdata/smallpicklist.h"

class TB_CP_List : public TSmallPickList {
    Q_OBJECT
public:
    static const TSmallPickConsts PickConsts;
    explicit TB_CP_List(QWidget *parent = nullptr);

    TClientDataSet *CD_ChePai_List = nullptr;
};
