#pragma once
// TYHPFindForm: the find dialog of a consumables window (TwdjYHPSQF,
// TwdjYHPRuKuF, TwdjYHPChuKuF), a member of the server-path find family
// (purchasing/serverfindform.h): refills the window's browse list by state,
// date range or the text of one column, and has the window load the listed
// document. One per window: "选 定" and "退 出" hide it, the window shows it
// again; the first showing lists every document of the kind.

#include "docwindow/serverfindform.h"

class TYHPDocWindow;

class TYHPFindForm : public TServerFindForm {
    Q_OBJECT
public:
    explicit TYHPFindForm(TYHPDocWindow *window);

    QPushButton *BitBtn3 = nullptr;          // "刷  新": the date range
    QPushButton *BitBtn4 = nullptr;          // "刷  新 &R": the column's text
    QRadioButton *RadioButton1 = nullptr;    // "已审核"
    QRadioButton *RadioButton2 = nullptr;    // "未审核"
    QRadioButton *RadioButton3 = nullptr;    // "已作废"
    QRadioButton *RadioButton4 = nullptr;    // "显示全部数据"

    // Runs a mode; false when it ran nothing (refused, or the server failed).
    bool RunMode(int mode) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<TYHPDocWindow> m_window;
    bool m_shown = false;
};
