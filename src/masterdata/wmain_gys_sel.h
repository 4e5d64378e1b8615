#pragma once
// The partner select dialog "查询" behind the pick kind "GetGYSName": partners
// by type, creation date or a text condition; hands back name, code and first
// telephone. Its edit button brings up the partner list.

#include "masterdata/partners.h"
#include "platform/dataset/adoquery.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDBGridEh;

class Tw_gys_sel : public QDialog {
    Q_OBJECT
public:
    explicit Tw_gys_sel(QWidget *parent = nullptr);
    ~Tw_gys_sel() override;

    QDateEdit *DateTimePicker1 = nullptr;   // "按时间段"
    QDateEdit *DateTimePicker2 = nullptr;   // "至"
    QPushButton *BtnDateRefresh = nullptr;  // "刷  新"
    QComboBox *ComboBox1 = nullptr;         // "查询条件"
    QLineEdit *Edit1 = nullptr;             // "内容"
    QPushButton *BtnRefresh = nullptr;      // "刷  新 &R"
    QRadioButton *RadioButton1 = nullptr;   // "供应商"
    QRadioButton *RadioButton2 = nullptr;   // "客户"
    QRadioButton *RadioButton3 = nullptr;   // "供应商/客户"
    QRadioButton *RadioButton4 = nullptr;   // "显示全部数据"
    TDBGridEh *DBGridEh1 = nullptr;
    QPushButton *BitBtn1 = nullptr;         // "选 定 &X"
    QPushButton *BitBtn2 = nullptr;         // "退 出 &Q"
    QPushButton *BitBtn3 = nullptr;         // "编  辑 &E"

    TADOQuery *Query() const { return m_query; }
    Partners::TSelectKind LastKind() const { return m_kind; }

public slots:
    void FormShow();
    void RunQuery(Partners::TSelectKind kind);
    void BtnDateRefreshClick();
    void BtnRefreshClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<TADOQuery> m_query;
    Partners::TSelectKind m_kind = Partners::TSelectKind::All;
    bool m_shown = false;
};
