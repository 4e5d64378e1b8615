#pragma once
// TW_F_Q: the requisition find dialog "查找". Lists the requisitions by state,
// by requisition date (the whole last day counts) or by the text of one column
// through the application server into the window's browse list, and shows the
// first one found in the window; a click on a row shows that one. Owned by the
// requisition window, shown without waiting and on top, released when it
// closes. Each click on "查找 &F" makes another one.

#include <QDialog>
#include <QPointer>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDBGridEh;
class TW_QG;

class TW_F_Q : public QDialog {
    Q_OBJECT
public:
    explicit TW_F_Q(TW_QG *window);

    enum TListMode { Audited = 1, Unaudited = 2, Void = 3, All = 4, Settled = 5, DateRange = 10, FieldSearch = 11 };

    TDBGridEh *DBGridEh1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;   // "已审核"
    QRadioButton *RadioButton2 = nullptr;   // "未审核"
    QRadioButton *RadioButton3 = nullptr;   // "已作废"
    QRadioButton *RadioButton5 = nullptr;   // "已结清"
    QRadioButton *RadioButton4 = nullptr;   // "全部"
    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QPushButton *BtnDate = nullptr;          // "刷  新"
    QComboBox *ComTitle6 = nullptr;          // "查询条件": column titles
    QComboBox *ComField6 = nullptr;          // hidden: their field names
    QLineEdit *Edit1 = nullptr;              // "内容"
    QPushButton *BtnField = nullptr;         // "刷  新 &R"
    QPushButton *BtnSelect = nullptr;        // "选 定 &X"
    QPushButton *BtnQuit = nullptr;          // "退 出 &Q"

public slots:
    void RunListQuery(int mode);
    void ShowListCount();
    void BtnDateClick();
    void BtnFieldClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<TW_QG> m_window;
};
