#pragma once
// The vehicle in/out report (TB_CheLiang_View, 8013) and the visitor report
// (TB_laiF, 8012): members of the report-window family whose rows come from the
// application server (providers DP_CheLiang_view_ms and DP_wl_lai), for the
// entries or visits that came in during the period (its whole last day
// included). Visitors not yet gone are drawn in red.

#include "reports/reportwindow.h"

class TClientDataSet;

namespace GateReports {
extern const TReportConsts Vehicles;   // TB_CheLiang_View, 8013
extern const TReportConsts Visitors;   // TB_laiF, 8012
} // namespace GateReports

class TGateReportWindow : public TReportWindow {
    Q_OBJECT
public:
    explicit TGateReportWindow(const TReportConsts &consts, QWidget *parent = nullptr);
    TDataSet *ResultSet() const override;

protected:
    void RunReportQuery(const TReportQuery &query) override;
    QString RouteTemplate(TPrintRoute route) const override;

private:
    TClientDataSet *result() const;
};

void RegisterGateReports();
