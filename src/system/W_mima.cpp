/*
 * Changes the password of the logged-in user, either on request or at a login with the delivered
 * password, when SetDeliveredPassword fills and locks the old-password box. BitBtn1Click checks
 * the input, passes trimmed values to UsersRights::ChangePassword and closes the dialog only on
 * success. A close by the window frame or BitBtn3 goes through closeEvent to reject, where
 * MayCloseWindow decides whether it may go on. SaveUnsavedInput offers the same save to the close
 * guard.
 */
#include "W_mima.h"

#include "syscommon.h"
#include "usersrights.h"

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "platform/dataset/dberror.h"
#include "platform/shell/shell.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QString kCaption = QStringLiteral("提示");

QLineEdit *passwordBox(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    // The same limit is written in the "* 密码最长12位" label of the constructor; the two have to
    // change together.
    e->setMaxLength(12);
    return e;
}
} // namespace

Tw_mp::Tw_mp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("w_mp"));
    setWindowTitle(QStringLiteral("密码修改"));
    auto *grid = new QGridLayout;
    EditCode = new QLineEdit(this);
    EditCode->setObjectName(QStringLiteral("EditCode"));
    EditCode->setReadOnly(true);
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    EditName->setReadOnly(true);
    EditOld = passwordBox(this);
    EditOld->setObjectName(QStringLiteral("EditOld"));
    EditNew = passwordBox(this);
    EditNew->setObjectName(QStringLiteral("EditNew"));
    EditConfirm = passwordBox(this);
    EditConfirm->setObjectName(QStringLiteral("EditConfirm"));

    int row = 0;
    // Takes row by reference, so each call fills the next grid line and the order of the calls is
    // the order on screen.
    auto addRow = [&](const QString &label, QLineEdit *edit, bool required) {
        grid->addWidget(new QLabel(label, this), row, 0, Qt::AlignRight);
        grid->addWidget(edit, row, 1);
        if (required) {
            auto *mark = new QLabel(QStringLiteral("* 密码最长12位"), this);
            mark->setStyleSheet(QStringLiteral("color: red"));
            grid->addWidget(mark, row, 2);
        }
        ++row;
    };
    addRow(QStringLiteral("用户编号："), EditCode, false);
    addRow(QStringLiteral("用户名称："), EditName, false);
    addRow(QStringLiteral("旧密码："), EditOld, false);
    addRow(QStringLiteral("新密码："), EditNew, true);
    addRow(QStringLiteral("确认密码："), EditConfirm, true);

    BitBtn1 = new QPushButton(QStringLiteral("保 存 &S"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("取 消 &C"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("退 出 &Q"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    // Push buttons in a QDialog are auto-default, and Enter in an edit would press one. With that
    // off, Enter is left to the EnterMovesTo chain below.
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);

    LabelHint = new QLabel(QStringLiteral("您使用的是初始密码，请先修改密码再使用本系统。"), this);
    LabelHint->setObjectName(QStringLiteral("LabelHint"));
    LabelHint->setStyleSheet(QStringLiteral("color: blue"));
    LabelHint->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelHint);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, &Tw_mp::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tw_mp::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tw_mp::BitBtn3Click);
    SysCommon::EnterMovesTo(EditOld, EditNew);
    SysCommon::EnterMovesTo(EditNew, EditConfirm);
    SysCommon::EnterMovesTo(EditConfirm, BitBtn1);
}

void Tw_mp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Has to be called before the first show, because FormShow picks the focus by m_delivered. A value
// set here also makes BitBtn1Click refuse the same password again and keeps the prefilled old
// password from counting as unsaved input.
void Tw_mp::SetDeliveredPassword(const QString &password)
{
    m_delivered = password;
    EditOld->setText(password);
    EditOld->setReadOnly(true);
    LabelHint->show();
}

void Tw_mp::FormShow()
{
    QString name, code, date;
    // The order is name, code, date. All three are QString, so a swapped pair would still compile.
    GetLoginUser(name, code, date);
    EditCode->setText(code);
    EditName->setText(name);
    if (m_delivered.isEmpty())
        EditOld->setFocus();
    else
        EditNew->setFocus();
}

void Tw_mp::BitBtn1Click()
{
    // Spaces count as text here; the stored password is trimmed.
    if (EditNew->text().isEmpty() || EditConfirm->text().isEmpty()) {
        Shell::Message(this, QStringLiteral("密码不能为空"), kCaption, QMessageBox::NoIcon);
        return;
    }
    if (EditNew->text() != EditConfirm->text()) {
        Shell::Message(this, QStringLiteral("新密码和确认密码不一样"), kCaption, QMessageBox::NoIcon);
        return;
    }
    // Both sides are trimmed because the trimmed text is what gets stored; otherwise the delivered
    // password plus a space would pass as a new one.
    if (!m_delivered.isEmpty() && EditNew->text().trimmed() == m_delivered.trimmed()) {
        Shell::Message(this, QStringLiteral("新密码不能与初始密码相同"), kCaption, QMessageBox::NoIcon);
        return;
    }
    if (!fm_data)
        return;
    UsersRights::TPasswordChange result;
    try {
        result = UsersRights::ChangePassword(fm_data->ADOMain, EditCode->text().trimmed(),
                                             EditName->text().trimmed(), EditOld->text().trimmed(),
                                             EditNew->text().trimmed());
    } catch (const TDbError &e) {
        SysCommon::ShowDbError(this, e.Message());
        return;
    }
    // Every result other than Ok is shown as a wrong old password, and the dialog stays open for
    // another try.
    if (result != UsersRights::TPasswordChange::Ok) {
        Shell::Message(this, QStringLiteral("旧密码错误"), kCaption, QMessageBox::NoIcon);
        return;
    }
    // The application server's session logs in again with the new password when next needed.
    if (fm_data->HasServerCredentials())
        fm_data->SetServerCredentials(EditCode->text().trimmed(), EditNew->text().trimmed());
    Shell::Message(this, QStringLiteral("修改密码成功"), kCaption, QMessageBox::NoIcon);
    accept();
}

void Tw_mp::BitBtn2Click()
{
    EditOld->clear();
    EditNew->clear();
    EditConfirm->clear();
}

bool Tw_mp::SaveUnsavedInput()
{
    // accept() in BitBtn1Click hides the dialog, while a failed check or a database error returns
    // with it still open, so visibility tells whether the save went through.
    BitBtn1Click();
    return !isVisible();
}

void Tw_mp::reject()
{
    if (!MayCloseWindow(this))
        return;
    // MayCloseWindow may have saved through SaveUnsavedInput, and accept() has then already hidden
    // the dialog. Rejecting it after that would turn the Accepted result into Rejected.
    if (isVisible())
        QDialog::reject();
}

void Tw_mp::BitBtn3Click()
{
    close();
}

void Tw_mp::closeEvent(QCloseEvent *event)
{
    if (fm_data && fm_data->QueryJChZiLiao)
        fm_data->QueryJChZiLiao->Close();
    // QDialog::closeEvent calls reject() while the dialog is visible and ignores the event if it
    // is still visible afterwards, so a refused close keeps the window open.
    QDialog::closeEvent(event);
}
