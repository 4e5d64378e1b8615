#pragma once
// The find dialogs of the purchase receipt, return, order, plan and inquiry
// windows (Twfind1, Twfind2, Twfind3, Twfind7, Twfind8): one design, told apart
// by a constant per member. A dialog refills the shared browse list fm_data->QDJFindMtoD3 by state, by date range
// or by the text of one column, and has its window load the listed document
// after every search and on every click on a row. It is shown without waiting,
// stays on top, and several may be open at once.

#include "purchasing/transfer/docsearchform.h"

#include <QPointer>
#include <span>

class QRadioButton;
class TPurchaseDocTarget;

// A column of a find list whose header table carries the names itself.
struct TFindColumn {
    const char *field;   // "bm_name"
    const char *title;   // "借出部门"
    int width;
};

struct TPurchaseFindConsts {
    const char *className;     // "Twfind1"
    const char *funcId;        // the window served: "4003"
    const char *headerTable;   // "wwl_jhd_top"
    const char *dateTitle;     // title of the rq column: "收货日期"
    const char *allCaption;    // the fourth radio button: "全部"
    const char *dateButton;    // the date search's button: "刷  新 "
    // Empty: the supplier list (handler and supplier names joined in). Otherwise
    // the list's columns, read from the header table alone ("rq" takes dateTitle).
    std::span<const TFindColumn> columns = {};
    const char *kindName = ""; // in the caption between "查找" and "(共": "销售单"
    const char *keyField = "jhbh";   // the header's number column ("pddh": the stocktake)
};

namespace PurchaseFind {
extern const TPurchaseFindConsts Twfind1;   // receipts (4003)
extern const TPurchaseFindConsts Twfind2;   // returns (4004)
extern const TPurchaseFindConsts Twfind3;   // orders (3000)
extern const TPurchaseFindConsts Twfind7;   // plans (5003)
extern const TPurchaseFindConsts Twfind8;   // inquiries (5004)
// The member serving a window's function ID; null for any other.
const TPurchaseFindConsts *ByFuncId(const QString &funcId);
} // namespace PurchaseFind

class TPurchaseFindForm : public TDocSearchForm {
    Q_OBJECT
public:
    // window: the document window served; parent: its widget (the owner).
    TPurchaseFindForm(const TPurchaseFindConsts &consts, TPurchaseDocTarget *window, QWidget *parent);

    QRadioButton *RadioButton1 = nullptr;   // "已审核"
    QRadioButton *RadioButton2 = nullptr;   // "未审核"
    QRadioButton *RadioButton3 = nullptr;   // "已作废"
    QRadioButton *RadioButton4 = nullptr;   // "全部" / "显示全部数据"

    const TPurchaseFindConsts &Consts() const { return m_consts; }

public slots:
    void FormShow();
    void RadioClick(TListMode mode);
    // A click on a row: the window loads that row's document.
    void GridCellClick(int sourceRow);

protected:
    void showEvent(QShowEvent *event) override;
    void ListQueryRan() override;
    TSqlStatement ListStatement(const TListSearch &search) const override;

private:
    void loadListedDoc();

    const TPurchaseFindConsts &m_consts;
    TPurchaseDocTarget *m_window;
    QPointer<QWidget> m_windowWidget;   // the served window may go before the dialog
    bool m_shown = false;
};
