#pragma once
// Server methods of the goods dialogs (methods_goods.cpp) and of the three-tier
// purchase order (methods_po.cpp); listed in the method table of methods.cpp.

#include "methods.h"

// goods codes
void CheckBM(TServerContext &ctx, QVariantList &args);
void CheckBM2(TServerContext &ctx, QVariantList &args);
void HPCheckBM(TServerContext &ctx, QVariantList &args);

// purchase-order saving
void DanJuDataSaveEditDelZuoFeiTop(TServerContext &ctx, QVariantList &args);
void DanJuDataSaveEditDelZuoFeiMainCGD(TServerContext &ctx, QVariantList &args);

// consumables documents (methods_consumables.cpp)
void YHPDanJu(TServerContext &ctx, QVariantList &args);

// purchase requisition (methods_requisition.cpp)
void QingGouDan(TServerContext &ctx, QVariantList &args);
