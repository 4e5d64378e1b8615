#pragma once
// The vehicle in/out report (TB_CheLiang_View, 8013) and the visitor report
// (TB_laiF, 8012): members of the report window's server-summary variant
// (providers DP_CheLiang_view_ms and DP_wl_lai, statement "Summary"), for the
// entries or visits that came in during the period, its whole last day
// included. They print their grid. Visitors not yet gone are drawn in red; the
// pass columns of the vehicle report are check boxes.

#include "reports/serversummary.h"

namespace GateReports {
extern const TReportConsts Vehicles;   // TB_CheLiang_View, 8013
extern const TReportConsts Visitors;   // TB_laiF, 8012
} // namespace GateReports

class TGateReportWindow : public TServerSummaryWindow {
    Q_OBJECT
public:
    explicit TGateReportWindow(const TReportConsts &consts, QWidget *parent = nullptr);
};

void RegisterGateReports();
