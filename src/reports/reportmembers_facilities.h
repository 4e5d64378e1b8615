#pragma once
// The facility reports: the dormitory utilities report (TH_SShe_SuiDian_BB,
// 8007, over the view H_SShe_SDian_View, optionally one building) and the
// back-office entry detail report (TH_view_hqlu, 8003, over the view
// H_view_hqlu, optionally one supplier picked from the partner list). Members
// of the report-window family's detail variant whose rows come from the
// application server (providers DP_SShe_SuiDian_BB and DP_view_hqlu). Both
// views leave void documents out, and a period includes its whole last day.

#include "reports/reportwindow.h"

#include <span>

class QComboBox;
class TClientDataSet;

namespace FacilityReports {
extern const TReportConsts TH_SShe_SuiDian_BB;
extern const TReportConsts TH_view_hqlu;
std::span<const TReportConsts *const> Members();
} // namespace FacilityReports

class TFacilityReportWindow : public TReportWindow {
    Q_OBJECT
public:
    explicit TFacilityReportWindow(const TReportConsts &consts, QWidget *parent = nullptr);

    TDataSet *ResultSet() const override;
    QComboBox *ComboBox1 = nullptr;   // 栋别 (8007)

protected:
    void RunReportQuery(const TReportQuery &query) override;
    QStringList printVariables() const override;

private:
    TClientDataSet *result() const;
};

void RegisterFacilityReportForms();
