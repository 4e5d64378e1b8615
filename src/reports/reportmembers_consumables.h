#pragma once
// The consumables detail reports: requisition (TwmsYHPSQ, 802001), receipt
// (TwmsYHPRuKu, 802101) and issue (TwmsYHPChuKu, 802201). Members of the
// report-window family's detail variant whose rows come from the application
// server (providers DPYHPSQView, DPYHPRuKuView, DPYHPChuKuView). The receipt
// and issue lists are split by document type with three exclusive type boxes;
// the party column's title follows the type.
//
// Their print templates have names of their own (YHP802001, YHP802101,
// YHP802201 with ".rls" and "01.rls"): the documents' prints without prices
// are 802001.rls, 802101.rls and 802201.rls.

#include "reports/reportwindow.h"

#include <QPointer>
#include <span>

class QCheckBox;
class TClientDataSet;

namespace YHPReports {
extern const TReportConsts TwmsYHPSQ;
extern const TReportConsts TwmsYHPRuKu;
extern const TReportConsts TwmsYHPChuKu;
std::span<const TReportConsts *const> Members();
// The type chosen in a class's window (1..3), 0 while none of its windows is open.
int ReportType(const QString &className);
// A member's print template: Report/YHP<ID>.rls with prices, YHP<ID>01.rls without.
QString TemplateFile(const TReportConsts &consts, bool priced);
} // namespace YHPReports

class TYHPReportWindow : public TReportWindow {
    Q_OBJECT
public:
    explicit TYHPReportWindow(const TReportConsts &consts, QWidget *parent = nullptr);
    ~TYHPReportWindow() override;

    TDataSet *ResultSet() const override;
    bool Typed() const;

    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *CheckBox3 = nullptr;

    // A type box pressed (by mouse or keyboard): the grid empties, the type is
    // chosen, the party column retitled and the other boxes unticked.
    void TypeBoxClick(int type);

protected:
    void RunReportQuery(const TReportQuery &query) override;
    bool MayRunReport() override;
    QString RouteTemplate(TPrintRoute route) const override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setPartyTitle(int type);
    TClientDataSet *result() const;
};

void RegisterConsumablesReportForms();
