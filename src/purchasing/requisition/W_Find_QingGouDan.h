#pragma once
// TW_F_Q: the requisition find dialog "查找", a member of the server-path find
// family (serverfindform.h). Lists the requisitions by state, by requisition
// date (the whole last day counts) or by the text of one column through the
// application server into the window's browse list, and shows the first one
// found in the window; a click on a row shows that one. Owned by the
// requisition window, shown without waiting and on top, released when it
// closes. Each click on "查找 &F" makes another one.

#include "docwindow/serverfindform.h"

class TW_QG;

class TW_F_Q : public TServerFindForm {
    Q_OBJECT
public:
    explicit TW_F_Q(TW_QG *window);

    QRadioButton *RadioButton1 = nullptr;   // "已审核"
    QRadioButton *RadioButton2 = nullptr;   // "未审核"
    QRadioButton *RadioButton3 = nullptr;   // "已作废"
    QRadioButton *RadioButton5 = nullptr;   // "已结清"
    QRadioButton *RadioButton4 = nullptr;   // "全部"

    bool RunMode(int mode) override;

public slots:
    void RunListQuery(int mode);
    void BtnDateClick();
    void BtnFieldClick();

private:
    QPointer<TW_QG> m_window;
};
