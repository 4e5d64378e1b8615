#pragma once
// The server-summary variant of the report window: the department summaries
// of lendings against return-ins (Twhzb_churu, 7102) and of defects and scrap
// (Tw_cfd_hzb, 7151), the requisition and purchase-order reports (400101 ..
// 400207), and any later member whose rows come from a named statement of an
// application-server provider.
//
// The window keeps the frame's layout, caption, period and grid pop-up, with
// these differences: the buttons are enabled from the start (the rights alone
// disable export and print), print is the grid's print preview under the
// member's page header, export proposes "file1", there is no void box, filter
// row, status count, title-click sorting or view state. The result of a
// department summary is a client dataset of the data module, so a reopened
// window shows the last result; the requisition and order reports own theirs
// and reopen with an empty grid.
//
// 显示数据 opens the provider's statement "Summary" with :d1 (the first day)
// and :d2 (the day after the last), or "SummaryParty" with :partyName as well
// when the member has a partner box and a name is in it (untrimmed: a name
// matches exactly). A member with other statements overrides ServerStatement.

#include "reports/reportwindow.h"

#include <QPointer>
#include <span>

class TClientDataSet;

namespace ServerSummaries {
extern const TReportConsts Twhzb_churu;
extern const TReportConsts Tw_cfd_hzb;
// Requisition and purchase-order reports (400101 .. 400207).
extern const TReportConsts TWQGDMS;
extern const TReportConsts TWQGDTJ;
extern const TReportConsts TWCGDMS;
extern const TReportConsts TWCGDTJ;
extern const TReportConsts TWCGDWJ;
extern const TReportConsts TWCGDYJ;
extern const TReportConsts TWQCD;
std::span<const TReportConsts *const> Members();
} // namespace ServerSummaries

class TServerSummaryWindow : public TReportWindow {
    Q_OBJECT
public:
    explicit TServerSummaryWindow(const TReportConsts &consts, QWidget *parent = nullptr);

    TDataSet *ResultSet() const override;

protected:
    void RunReportQuery(const TReportQuery &query) override;
    // The statement to open and its values for the conditions of the window.
    virtual QString ServerStatement(const TReportQuery &query, QVariantMap &params) const;
    TClientDataSet *result() const;

private:
    mutable QPointer<TClientDataSet> m_ownResult;   // OwnResult members
};

void RegisterServerSummaryForms();
