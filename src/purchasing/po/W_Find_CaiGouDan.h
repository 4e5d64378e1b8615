#pragma once
// TW_F_C: the purchase-order find dialog, a member of the server-path find
// family (serverfindform.h). Searches the orders by state (settled too), by
// order date or by the text of one column through the application server,
// puts the result into the window's browse list (CDDJFindMtoD) and loads its
// first order into the window; a click on a row loads that order. Its own
// rules: the search kind, dates and field are kept for the program's run; an
// empty text box lists every order; a search that found nothing leaves the
// order behind as it is. Owned by the purchase-order window, shown without
// waiting, on top, released when it closes. Each click on "查找 &F" makes
// another one.

#include "docwindow/serverfindform.h"

class TW_PO;

class TW_F_C : public TServerFindForm {
    Q_OBJECT
public:
    explicit TW_F_C(TW_PO *window);

    // The search kind kept for the program's run (a TMode).
    static int ListMode();

    QRadioButton *RadioButton1 = nullptr;   // "已审核"
    QRadioButton *RadioButton2 = nullptr;   // "未审核"
    QRadioButton *RadioButton3 = nullptr;   // "已作废"
    QRadioButton *RadioButton4 = nullptr;   // "全部"
    QRadioButton *RadioButton5 = nullptr;   // "已结清"

    bool RunMode(int mode) override;

public slots:
    // Runs the kept search kind again.
    void RunListQuery();
    void RadioClick(int mode);
    void BtnDateClick();
    void BtnFieldClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool runList();

    QPointer<TW_PO> m_window;
    bool m_shown = false;
};
