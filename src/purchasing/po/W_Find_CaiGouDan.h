#pragma once
// TW_F_C: the purchase-order find dialog. Searches the orders by state, by
// order date or by the text of one column through the application server,
// puts the result into the window's browse list (CDDJFindMtoD) and loads its
// first order into the window; a click on a row loads that order. Owned by
// the purchase-order window, shown without waiting, on top, released when it
// closes. Each click on "查找 &F" makes another one.

#include <QDialog>
#include <QPointer>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDBGridEh;
class TW_PO;

class TW_F_C : public QDialog {
    Q_OBJECT
public:
    explicit TW_F_C(TW_PO *window);

    // The search kinds (kept for the program's run, like the last dates and field).
    enum TListMode { Audited = 1, Unaudited = 2, Void = 3, All = 4, Settled = 5, DateRange = 10, FieldSearch = 11 };
    static int ListMode();

    TDBGridEh *DBGridEh1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;   // "已审核"
    QRadioButton *RadioButton2 = nullptr;   // "未审核"
    QRadioButton *RadioButton3 = nullptr;   // "已作废"
    QRadioButton *RadioButton4 = nullptr;   // "全部"
    QRadioButton *RadioButton5 = nullptr;   // "已结清"
    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QPushButton *BtnDate = nullptr;          // "刷  新"
    QComboBox *ComTitle6 = nullptr;          // column titles
    QComboBox *ComField6 = nullptr;          // hidden: their field names
    QLineEdit *Edit1 = nullptr;              // "内容"
    QPushButton *BtnField = nullptr;         // "刷  新 &R"
    QPushButton *BtnSelect = nullptr;        // "选 定 &X"
    QPushButton *BtnQuit = nullptr;          // "退 出 &Q"

public slots:
    void RunListQuery();
    void ShowListCount();
    void FillFieldChoices();
    void RadioClick(int mode);
    void BtnDateClick();
    void BtnFieldClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<TW_PO> m_window;
    bool m_shown = false;
};
