// The purchasing windows that the main menu and other windows open by class name.

#include "core/formfamilies.h"
#include "core/formregistry.h"

// Each window group registers its own classes.
void RegisterPurchaseChainForms();     // docwindow: receipt, return, order
void RegisterPurchaseOrderForms();     // po: three-tier purchase order
void RegisterRequisitionForms();       // requisition: purchase requisition

void RegisterPurchasingForms()
{
    RegisterPurchaseChainForms();
    RegisterPurchaseOrderForms();
    RegisterRequisitionForms();
}
