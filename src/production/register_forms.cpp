// The production windows that the main menu and other windows open by class name.

#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "production/M_ZhiZaoDan.h"
#include "production/M_ZhiZaoDanView.h"
#include "production/M_ZhouShengChangJiHua.h"

void RegisterProductionForms()
{
    RegisterFormClass<TM_ZhiZDan>(TFormKind::MdiMax);
    RegisterFormClass<TM_ZhShChJH>(TFormKind::MdiMax);
    RegisterFormClass<TM_ZhiZDanView>(TFormKind::MdiMax);
}
