#pragma once
// Tw_mp: the logged-in user changes his own password.

#include "core/closeguard.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>

class QLineEdit;
class QPushButton;

class Tw_mp : public QDialog, public TUnsavedInput {
    Q_OBJECT
public:
    explicit Tw_mp(QWidget *parent = nullptr);

    // ---- TUnsavedInput: typed passwords ask before the window closes (X, Esc, "退 出").
    bool HasUnsavedInput() const override
    {
        return (m_delivered.isEmpty() && !EditOld->text().isEmpty()) || !EditNew->text().isEmpty()
               || !EditConfirm->text().isEmpty();
    }
    bool SaveUnsavedInput() override;
    void DiscardUnsavedInput() override {}
    void reject() override;

    QLineEdit *EditCode = nullptr;      // "用户编号："
    QLineEdit *EditName = nullptr;      // "用户名称："
    QLineEdit *EditOld = nullptr;       // "旧密码："
    QLineEdit *EditNew = nullptr;       // "新密码："
    QLineEdit *EditConfirm = nullptr;   // "确认密码："
    QPushButton *BitBtn1 = nullptr;     // "保 存 &S"
    QPushButton *BitBtn2 = nullptr;     // "取 消 &C"
    QPushButton *BitBtn3 = nullptr;     // "退 出 &Q"

    // At a login with the delivered password: the old password is the one just
    // typed (filled in, not shown), and the new one must be another.
    void SetDeliveredPassword(const QString &password);
    QLabel *LabelHint = nullptr;        // says why the window came up at the login

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_shown = false;
    QString m_delivered;
};
