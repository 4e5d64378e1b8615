// The stock document windows that the main menu and other windows open by class name.

#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "stock/wdanju_stock.h"

void RegisterStockForms()
{
    RegisterFormClass<Twdj_jiechu>(TFormKind::MdiMax);
    RegisterFormClass<Twdj_hairu>(TFormKind::MdiMax);
    RegisterFormClass<Twdj_cfd>(TFormKind::MdiMax);
    RegisterFormClass<Twdj_chuku>(TFormKind::MdiMax);
    RegisterFormClass<Twdj_ruku>(TFormKind::MdiMax);
}
