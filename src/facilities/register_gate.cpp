// The gate and engineering record windows (src/facilities/gate).

#include "facilities/gate/gateforms.h"
#include "facilities/gate/gatereports.h"

void RegisterFacilitiesGateForms()
{
    RegisterGateForms();
    RegisterGateReports();
}
