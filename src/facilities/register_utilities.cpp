// The utilities documents and the back-office windows that the main menu and
// other windows open by class name.

#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "facilities/backoffice/backofficeentry.h"
#include "facilities/backoffice/backofficegoods.h"
#include "facilities/utilities/facilitydoc.h"

void RegisterUtilitiesForms()
{
    RegisterFormClass<TW_SShe_SDian>(TFormKind::MdiMax);
    RegisterFormClass<TW_ChFDSh_GL>(TFormKind::MdiMax);
    RegisterFormClass<TH_dj_lr>(TFormKind::MdiMax);
    RegisterFormClass<TH_HPZL>(TFormKind::Modal);
}
