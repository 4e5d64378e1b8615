// The stock document windows that the main menu and other windows open by class name.

#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "stock/stocktakewindow.h"
#include "stock/wdanju_stock.h"
#include "stock/yhpdocwindow.h"

void RegisterStockForms()
{
    RegisterFormClass<Twdj_jiechu>(TFormKind::MdiMax);
    RegisterFormClass<Twdj_hairu>(TFormKind::MdiMax);
    RegisterFormClass<Twdj_cfd>(TFormKind::MdiMax);
    RegisterFormClass<Twdj_chuku>(TFormKind::MdiMax);
    RegisterFormClass<Twdj_ruku>(TFormKind::MdiMax);
    RegisterFormClass<TwdjYHPSQ>(TFormKind::MdiMax);
    RegisterFormClass<TwdjYHPRuKu>(TFormKind::MdiMax);
    RegisterFormClass<TwdjYHPChuKu>(TFormKind::MdiMax);
    RegisterFormClass<Tw_pdzy>(TFormKind::MdiMax);
    // The menu opens the adjustments like every document window; the
    // stocktake's buttons open them in their own size and position.
    RegisterFormClass<Twdj_dzd>(TFormKind::MdiMax);
    RegisterFormClass<Twdj_djd>(TFormKind::MdiMax);
}
