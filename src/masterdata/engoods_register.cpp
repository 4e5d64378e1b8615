// The engineering goods list; its add and edit dialogs are opened by the list only.

#include "core/formregistry.h"
#include "masterdata/WmainEngGL.h"

void RegisterEngineeringGoodsForms()
{
    RegisterFormClass<TWmainEgGL>(TFormKind::MdiMax);
}
