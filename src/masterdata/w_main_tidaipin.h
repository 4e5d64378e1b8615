#pragma once
// The substitute goods list "替代品查询" behind the pick kind "GetHuoPinTiDaiPin":
// audited goods, newest first, read through the application server; hands back
// the chosen goods code. Its exit button selects too.

#include "masterdata/smallpicklist.h"

class Tw_main_tdp : public TSmallPickList {
    Q_OBJECT
public:
    static const TSmallPickConsts PickConsts;
    explicit Tw_main_tdp(QWidget *parent = nullptr);

    TClientDataSet *CD_wlmain2 = nullptr;
};
