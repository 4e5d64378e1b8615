// Placeholder until the goods-code methods are built.
#include "methods_docs.h"
#include "platform/dataset/dberror.h"

void CheckBM(TServerContext &, QVariantList &) { throw TDbError(QStringLiteral("CheckBM")); }
void CheckBM2(TServerContext &, QVariantList &) { throw TDbError(QStringLiteral("CheckBM2")); }
void HPCheckBM(TServerContext &, QVariantList &) { throw TDbError(QStringLiteral("HPCheckBM")); }
