// The three-tier purchase order's window class, as the main menu names it.

#include "core/formregistry.h"
#include "purchasing/po/W_CaiGouDan.h"

void RegisterPurchaseOrderForms()
{
    RegisterFormClass<TW_PO>(TFormKind::MdiMax);
}
