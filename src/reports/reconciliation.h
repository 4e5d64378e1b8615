#pragma once
// TCDZhD: the supplier reconciliation statement "进货对帐单" (6000). A server
// summary with two pages in one client area: the suppliers that delivered
// against audited receipts in the period (DBGridEh2, provider DPCWDuiZhMS2),
// and the statement of the chosen supplier (DBGridEh1, provider DPCWDuiZhMS1):
// every line of its non-void receipts of the period beside the order lines of
// the same goods on the order the receipt names as its source.
//
// 显示数据 fills the list (by the picked supplier's code, or by a name typed by
// hand); 对帐单 (or a double click in the list) shows the statement of the
// list's current supplier; 供应商明细 brings the list back. Export and print
// act on the statement grid.

#include "reports/serversummary.h"

class QLabel;
class QStackedWidget;
class QToolButton;

namespace ServerSummaries {
extern const TReportConsts TCDZhD;
}

inline const QString NoSupplierChosenText = QStringLiteral("您还没有选择 供应商，请选择。");

class TCDZhDWindow : public TServerSummaryWindow {
    Q_OBJECT
public:
    explicit TCDZhDWindow(QWidget *parent = nullptr);

    TDataSet *ListSet() const;
    bool ListShown() const { return m_listShown; }
    bool StatementInFront() const;

    QToolButton *SpeedButton1 = nullptr;   // 供应商明细
    QToolButton *SpeedButton2 = nullptr;   // 对帐单
    QStackedWidget *Pages = nullptr;
    TDBGridEh *DBGridEh2 = nullptr;        // the supplier list
    QWidget *Panel2 = nullptr;             // the statement page
    QLabel *LabelCode = nullptr;           // 供应商编号：
    QLabel *LabelName = nullptr;           // 供应商名称：
    QLabel *LabelTerms = nullptr;          // 交易方式：
    QLabel *LabelQty = nullptr;            // 本期数量合计：
    QLabel *LabelAmount = nullptr;         // 本期金额合计：

    void SpeedButton1Click();
    // False when refused (no list yet) or when the statement failed.
    bool SpeedButton2Click();

protected:
    void RunReportQuery(const TReportQuery &query) override;

private:
    TClientDataSet *listSet() const;
    bool m_listShown = false;
};

void RegisterReconciliationForm();
