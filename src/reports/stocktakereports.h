#pragma once
// The stocktake (300602) and adjustment (300701) detail reports: members of
// the report-window family whose result does not outlive the window (a
// reopened window starts with an empty grid), and the adjustment report's
// choice between the increase and the decrease adjustments.

#include "reports/reportwindow.h"

class QCheckBox;

// Lines of the increase ("wwl_dzd") or decrease ("wwl_djd") adjustments.
QString AdjustmentDetailSql(const char *prefix);

// Registers every member of MoreReportMembers() by its class name.
void RegisterMoreReportForms();
// The window of one of those members (its own subclass where it has one).
TReportWindow *CreateMoreReportWindow(const TReportConsts &consts, QWidget *parent);

// The adjustment report's document kind: 1 increases, 2 decreases, 0 while no
// window of the report is open.
int AdjustReportType();

inline const QString NoReportTypeText = QStringLiteral("报表类型不能为空，请选择。");

class TStocktakeReportWindow : public TReportWindow {
    Q_OBJECT
public:
    // A title click only moves the column's sort marker: the rows keep the statement's order.
    explicit TStocktakeReportWindow(const TReportConsts &consts, QWidget *parent = nullptr);
    ~TStocktakeReportWindow() override;   // closes the result
};

class TAdjustReportWindow : public TStocktakeReportWindow {
    Q_OBJECT
public:
    explicit TAdjustReportWindow(const TReportConsts &consts, QWidget *parent = nullptr);
    ~TAdjustReportWindow() override;

    QCheckBox *CheckBox1 = nullptr;   // 调增单报表
    QCheckBox *CheckBox2 = nullptr;   // 调减单报表

    // A mouse button pressed over a report-type box, before the box toggles:
    // the result is closed, the kind chosen, the number and date retitled and
    // the other box unticked.
    void ChooseReportType(int type);
    bool BitBtn1Click() override;

protected:
    void RunReportQuery(const TReportQuery &query) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_typeSet = false;
};
