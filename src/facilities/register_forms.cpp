// The back-office, gate and engineering windows that the main menu and other windows open by class name.

#include "core/formfamilies.h"
#include "core/formregistry.h"

void RegisterUtilitiesForms();      // register_utilities.cpp
void RegisterFacilitiesGateForms();  // register_gate.cpp

void RegisterFacilitiesForms()
{
    RegisterUtilitiesForms();
    RegisterFacilitiesGateForms();
    // One line per window class as it is built, e.g.
    //     RegisterFormClass<TSomeWindow>(TFormKind::MdiMax);
}
