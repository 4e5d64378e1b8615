#pragma once
// The company profile window "公司概况" (function 2007): the one row of wwl_comp.

#include "core/closeguard.h"
#include "core/inputsnapshot.h"

#include <QDialog>
#include <QPushButton>
#include <QVariantMap>

class QGroupBox;
class QLineEdit;
class QPushButton;

class Twgs : public QDialog, public TUnsavedInput {
    Q_OBJECT
public:
    // ---- TUnsavedInput: changed boxes ask before the window closes (X, Esc);
    // "取  消" itself drops them without a question.
    bool HasUnsavedInput() const override { return BitBtn1->isEnabled() && m_inputAtShow.Differs(); }
    bool SaveUnsavedInput() override;
    void DiscardUnsavedInput() override {}
    void reject() override;

    explicit Twgs(QWidget *parent = nullptr);
    ~Twgs() override;

    QGroupBox *GroupBox1 = nullptr;   // "请您如实填写以下信息"
    QLineEdit *DBEdit1 = nullptr;     // comp
    QLineEdit *DBEdit2 = nullptr;     // lxr
    QLineEdit *DBEdit3 = nullptr;     // lxadd
    QLineEdit *DBEdit4 = nullptr;     // lxtel
    QLineEdit *DBEdit5 = nullptr;     // lxfax
    QLineEdit *DBEdit6 = nullptr;     // lx_email
    QPushButton *BitBtn1 = nullptr;   // "确  定 &O"
    QPushButton *BitBtn2 = nullptr;   // "取  消 &C"

public slots:
    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QLineEdit *> boxes() const;
    QVariantMap m_original;
    TInputSnapshot m_inputAtShow;
    bool m_shown = false;
};
