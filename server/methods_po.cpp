// Placeholder until the purchase-order methods are built.
#include "methods_docs.h"
#include "platform/dataset/dberror.h"

void DanJuDataSaveEditDelZuoFeiTop(TServerContext &, QVariantList &) { throw TDbError(QStringLiteral("Top")); }
void DanJuDataSaveEditDelZuoFeiMainCGD(TServerContext &, QVariantList &) { throw TDbError(QStringLiteral("MainCGD")); }
