#pragma once
// The back-office goods (table H_Main, codes "HQ" + five digits): the list
// TH_HPZL (8008) and its add and edit dialogs TH_M_add and TH_M_edi.
//
// The list reads through the server's provider DP_H_Main and never takes
// typing; every change is one call of the server method HQHuoPin, which draws
// a new record's code inside its transaction (the add dialog shows the code
// that will most likely be drawn, and the one actually drawn after the save),
// checks the rights of 8008 and lets only the creator or the supervisor delete.
// An edit or delete sends the record's change mark as the list read it, so a
// record another user changed since is refused. A refused save is said as
// refused, and the dialog keeps what was typed.
//
// While a back-office entry window is open it is the list's pick target: a
// double click appends the chosen goods as a new line of the entry (quantity
// 1, price 0.00) and takes the row out of the list shown.

#include "core/closeguard.h"
#include "platform/dataset/saveresult.h"

#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TClientDataSet;
class TDBGridEh;
class TFacilityDocWindow;

namespace BackOfficeGoods {
inline const QString Method = QStringLiteral("HQHuoPin");
enum TAction { Add = 1, Edit = 2, Delete = 3 };
// The entry window whose lines the list appends to (null: none open).
void SetPickTarget(TFacilityDocWindow *window);
TFacilityDocWindow *PickTarget();
// The warehouse (GetCKName) or unit (GetDWName) names: every element the server returns.
QStringList ServerNames(const QString &method);
// One call of HQHuoPin.
TSaveResult Call(int action, const QString &code, const QVariantMap &values);
} // namespace BackOfficeGoods

// A drop-down that refills itself from the server each time it opens.
class TServerListCombo : public QComboBox {
    Q_OBJECT
public:
    TServerListCombo(const QString &method, bool editable, QWidget *parent = nullptr);
    void Refill();
    void showPopup() override;

private:
    QString m_method;
};

// The fields both dialogs show.
class TBackOfficeGoodsDialog : public QDialog, public TUnsavedInput {
    Q_OBJECT
public:
    TBackOfficeGoodsDialog(bool adding, TClientDataSet *list, QWidget *parent);

    QLineEdit *DBEdit1 = nullptr;         // BM
    QLineEdit *DBEdit2 = nullptr;         // mcxh
    QLineEdit *DBEdit3 = nullptr;         // gg
    TServerListCombo *DBComboBox4 = nullptr;   // dw (drop-down list)
    QLineEdit *DBEdit5 = nullptr;         // SHL
    QComboBox *DBComboBox3 = nullptr;     // ZuBie
    TServerListCombo *DBComboBox1 = nullptr;   // ck
    QPlainTextEdit *DBMemo1 = nullptr;    // bz
    QLineEdit *DBEdit6 = nullptr;         // user_name_bh
    QLineEdit *DBEdit7 = nullptr;         // Datime (add only)
    QPushButton *BitBtn1 = nullptr;       // 保  存 &S
    QPushButton *BitBtn2 = nullptr;       // 取 消 &C (edit only)
    QPushButton *BitBtn3 = nullptr;       // 退  出 &Q

    QVariantMap Values() const;
    void SetValues(const QVariantMap &values);
    virtual TSaveResult Save() = 0;

    // ---- TUnsavedInput
    bool HasUnsavedInput() const override { return Values() != m_saved; }
    bool SaveUnsavedInput() override { return Save().IsDone(); }
    void DiscardUnsavedInput() override { SetValues(m_saved); }

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;
    void refreshList(const QString &code);

    TClientDataSet *m_list;
    QVariantMap m_saved;   // what the boxes held when last loaded or saved
};

class TH_M_add : public TBackOfficeGoodsDialog {
    Q_OBJECT
public:
    explicit TH_M_add(TClientDataSet *list, QWidget *parent = nullptr);
    TSaveResult Save() override;
    // Ready for a new record: the next code and the defaults.
    void NewRecord();
    int SavedCount() const { return m_savedCount; }

private:
    int m_savedCount = 0;
};

class TH_M_edi : public TBackOfficeGoodsDialog {
    Q_OBJECT
public:
    TH_M_edi(TClientDataSet *list, QWidget *parent = nullptr);
    TSaveResult Save() override;

private:
    QString m_mark = QStringLiteral("0");   // the record's change mark as the list read it
};

class TH_HPZL : public QDialog {
    Q_OBJECT
public:
    explicit TH_HPZL(QWidget *parent = nullptr);

    QToolButton *SpeedButton4 = nullptr;   // 增加货品 &A
    QToolButton *SpeedButton5 = nullptr;   // 修改货品 &E
    QToolButton *SpeedButton6 = nullptr;   // 删除货品 &D
    QToolButton *SpeedButton2 = nullptr;   // 选定资料 &X (hidden)
    QToolButton *SpeedButton1 = nullptr;   // 退 出 &Q
    QComboBox *ComboBox1 = nullptr;        // 选择条件
    QLineEdit *Edit2 = nullptr;            // 输入查询内容
    QPushButton *BitBtn1 = nullptr;        // 刷 新 &R
    TDBGridEh *DBGridEh1 = nullptr;
    TClientDataSet *CD_H_Main = nullptr;

    // Tests and the menu reach the dialogs through these; a test may replace
    // how a dialog is run (its exec()).
    using TDialogRunner = std::function<void(TBackOfficeGoodsDialog *)>;
    static void SetDialogRunner(TDialogRunner runner);

public slots:
    void FormShow();
    void SpeedButton4Click();   // add
    void SpeedButton5Click();   // edit
    void SpeedButton6Click();   // delete
    void SpeedButton2Click();   // choose the current row
    void BitBtn1Click();        // search
    bool LoadList();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_add, m_edit, m_delete, m_supervisor, m_userName, m_userCode;
    bool m_shown = false;
    bool m_picking = false;
};
