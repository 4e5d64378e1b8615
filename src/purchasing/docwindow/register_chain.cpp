// The purchase-chain document windows, opened by the main menu by class name.

#include "core/formregistry.h"
#include "purchasing/docwindow/wdanju.h"
#include "purchasing/docwindow/wdanju_xsd.h"

void RegisterPurchaseChainForms()
{
    RegisterFormClass<Twdj_jhd>(TFormKind::MdiMax);
    RegisterFormClass<Twdj_thd>(TFormKind::MdiMax);
    RegisterFormClass<Twdj_lld>(TFormKind::MdiMax);
    RegisterFormClass<Twdj_xsd>(TFormKind::MdiMax);
    RegisterFormClass<Twdj_xsthd>(TFormKind::MdiMax);
}
