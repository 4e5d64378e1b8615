#pragma once
// The partner add dialog "增加厂商\客户" (200201) and edit dialog "厂商\客户修改"
// (200202) of the partner list: the same two tab pages of fields; the add
// dialog draws the GG code at save, the edit dialog checks the name only when
// it was changed.

#include "masterdata/partners.h"

#include "core/closeguard.h"
#include "core/inputsnapshot.h"

#include <QDialog>
#include <QHash>
#include <QVariantMap>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class TPartnerDialog : public QDialog, public TUnsavedInput {
    Q_OBJECT
public:
    // ---- TUnsavedInput: typed input asks before the dialog closes (X, Esc, "退出").
    bool HasUnsavedInput() const override { return m_inputAtShow.Differs(); }
    bool SaveUnsavedInput() override;
    void DiscardUnsavedInput() override {}
    void reject() override;

    QTabWidget *PageControl1 = nullptr;
    QLineEdit *EditCode = nullptr;         // "自动编号：" (bm), not editable
    QComboBox *ComboBoxType = nullptr;     // "类别：" (lb)
    QPlainTextEdit *MemoProfile = nullptr; // "公司简介：" (bz1)
    QPlainTextEdit *MemoRemark = nullptr;  // "备注：" (bz)
    QPushButton *BtnPayment = nullptr;     // "..." beside "付款方式："
    QPushButton *BtnShipping = nullptr;    // "..." beside "交货方式："
    QPushButton *BtnTax = nullptr;         // "..." beside "税别："
    QPushButton *BitBtn1 = nullptr;        // "保 存 &S"
    QPushButton *BitBtn2 = nullptr;        // "退 出 &Q"

    // The box of a column (line boxes only).
    QLineEdit *Box(const QString &field) const { return m_boxes.value(field.toLower()); }
    // Sets a column's box (line box, type list or memo).
    void SetValue(const QString &field, const QString &value);
    QString Value(const QString &field) const;
    QVariantMap Values() const;
    const QString &OpenTime() const { return m_openTime; }

public slots:
    void BtnPaymentClick();
    void BtnShippingClick();
    void BtnTaxClick();
    virtual void BitBtn1Click() = 0;

protected:
    TPartnerDialog(int funcId, QWidget *parent);
    void showEvent(QShowEvent *event) override;
    // What the boxes hold once shown (and after each row saved), to tell typed input.
    void TakeInputSnapshot() { m_inputAtShow.Take(this); }
    TInputSnapshot m_inputAtShow;
    virtual void FormShow() = 0;

    int m_funcId;
    QString m_openTime;
    QString m_userName, m_userCode, m_loginDate;
    QHash<QString, QLineEdit *> m_boxes;

private:
    void pick(const QString &kind, const QString &f1, const QString &f2, const QString &f3);
    bool m_shown = false;
};

class Twmain_gysadd : public TPartnerDialog {
    Q_OBJECT
public:
    explicit Twmain_gysadd(QWidget *parent = nullptr);
    // The code of the last partner this dialog saved (empty when none).
    const QString &LastSavedCode() const { return m_lastCode; }

public slots:
    void FormShow() override;
    void BitBtn1Click() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void newRow();
    QString m_lastCode;
};

class Twmain_gysedit : public TPartnerDialog {
    Q_OBJECT
public:
    // row: the partner list's current row.
    explicit Twmain_gysedit(const QVariantMap &row, QWidget *parent = nullptr);

public slots:
    void FormShow() override;
    void BitBtn1Click() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QVariantMap m_row;
    QString m_originalName;
};
