// The report and stock query windows that the main menu and other windows open by class name.

#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "reports/reportconsts.h"
#include "reports/reportmembers_consumables.h"
#include "reports/reportmembers_facilities.h"
#include "reports/reportwindow.h"
#include "reports/serversummary.h"
#include "reports/reconciliation.h"
#include "reports/stockreports.h"
#include "reports/stocktakereports.h"

void RegisterReportsForms()
{
    // Every member of the report-window family is its descriptor.
    for (const TReportConsts *consts : ReportMembers())
        RegisterFormClass(QLatin1String(consts->ClassName), TFormKind::MdiMax,
                          [consts](QWidget *parent) -> QWidget * { return new TReportWindow(*consts, parent); });
    // The stock reports: the same family with their stock statement.
    for (const TReportConsts *consts : StockReportMembers())
        RegisterFormClass(QLatin1String(consts->ClassName), TFormKind::MdiMax,
                          [consts](QWidget *parent) -> QWidget * { return new TStockReportWindow(*consts, parent); });
    RegisterMoreReportForms();
    // The consumables detail lists read through the application server.
    RegisterConsumablesReportForms();
    // The department summaries read through the application server.
    RegisterServerSummaryForms();
    RegisterReconciliationForm();
    // The facility reports (8003, 8007), over the application server too.
    RegisterFacilityReportForms();
}
