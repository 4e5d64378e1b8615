/*
 * Maps each function ID to its open window without owning it; a window must clear its entry before
 * it is destroyed, or OpenTarget() returns a dangling pointer.
 */
#include "doctarget.h"

#include <QHash>

namespace PurchaseDocs {

namespace {
QHash<QString, TPurchaseDocTarget *> &targets()
{
    static QHash<QString, TPurchaseDocTarget *> t;
    return t;
}
} // namespace

TPurchaseDocTarget *OpenTarget(const QString &funcId)
{
    return targets().value(funcId, nullptr);
}

void SetOpenTarget(const QString &funcId, TPurchaseDocTarget *target)
{
    if (target)
        targets().insert(funcId, target);
    else
        targets().remove(funcId);
}

} // namespace PurchaseDocs
