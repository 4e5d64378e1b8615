// The purchase requisition's window class, as the main menu names it.

#include "core/formregistry.h"
#include "purchasing/requisition/W_QingGouDan.h"

void RegisterRequisitionForms()
{
    RegisterFormClass<TW_QG>(TFormKind::MdiMax);
}
