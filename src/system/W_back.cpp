/*
 * Lets the user settle on a target path and copies the database to it. Both path buttons only
 * write the path box, and the backup reads its target from there, so a typed path counts as much
 * as a chosen one. The backup button stays disabled until the first showing has read the user's
 * rights. An existing file is replaced only after a Yes.
 */
#include "W_back.h"

#include "backuprestore.h"
#include "syscommon.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "platform/dataset/saveresult.h"
#include "platform/shell/filedialogs.h"
#include "platform/shell/shell.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// One picker shared by all dialogs, built at first use. While it is empty the ordinary folder
// dialog is used.
Twbeifen::TFolderPicker &folderPicker()
{
    static Twbeifen::TFolderPicker picker;
    return picker;
}
} // namespace

void Twbeifen::SetFolderPicker(TFolderPicker picker)
{
    folderPicker() = std::move(picker);
}

Twbeifen::Twbeifen(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("wbeifen"));
    setWindowTitle(Title);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(360);
    SpeedButton1 = new QPushButton(QStringLiteral("存放在默认路径"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton2 = new QPushButton(QStringLiteral("或选择存放新位置"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    BitBtn1 = new QPushButton(QStringLiteral("备 份 &B"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // No backup can be started before FormShow has read the rights.
    BitBtn1->setEnabled(false);
    // Push buttons in a QDialog are auto-default, so Enter in the path box would press one of them
    // and could replace the typed path.
    for (QPushButton *b : {SpeedButton1, SpeedButton2, BitBtn1})
        b->setAutoDefault(false);

    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("文件路径："), this));
    pathRow->addWidget(Edit1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addLayout(buttons);

    connect(SpeedButton1, &QPushButton::clicked, this, &Twbeifen::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &Twbeifen::SpeedButton2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &Twbeifen::BitBtn1Click);
}

// A dialog gets a show event each time it reappears; the flag keeps the rights from being read
// again.
void Twbeifen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Twbeifen::FormShow()
{
    setWindowTitle(SysCommon::Caption(Title, FuncId));
    Shell::EnableWithReason(BitBtn1, SysCommon::ReadWindowRights(FuncId).AddOrEdit(),
                            Shell::NoRightReason(QStringLiteral("增加或编辑")));
}

// The time is taken at the click, not when the dialog opened, so pressing again gives a fresh time
// stamp.
void Twbeifen::SpeedButton1Click()
{
    Edit1->setText(QDir::toNativeSeparators(Backup::DefaultBackupFile(QDateTime::currentDateTime())));
}

void Twbeifen::SpeedButton2Click()
{
    QString folder;
    if (folderPicker())
        folder = folderPicker()(this);
    else
        folder = Shell::ExistingFolder(this, QStringLiteral("选择路径"), QString());
    // A cancelled pick leaves the path already in the box.
    if (folder.isEmpty())
        return;
    Edit1->setText(QDir::toNativeSeparators(Backup::BackupFileName(folder, QDateTime::currentDateTime())));
}

void Twbeifen::BitBtn1Click()
{
    // The method is public and can be called without the button, so the right is checked again
    // through the button's state. Without the data module there is no connection to back up.
    if (!BitBtn1->isEnabled() || !fm_data)
        return;
    // The box shows the platform's separators while Qt's file functions work with forward slashes:
    // on Windows D:\a\b becomes D:/a/b. Blanks around a typed path are dropped, so a box of blanks
    // counts as empty.
    const QString target = QDir::fromNativeSeparators(Edit1->text().trimmed());
    if (target.isEmpty()) {
        Shell::Message(this, QStringLiteral("请先选择存放路径"), QStringLiteral("系统提示"), QMessageBox::Information);
        return;
    }
    // Becomes true only after the user's Yes, and tells the backup that an existing target may be
    // replaced.
    bool overwrite = false;
    if (QFileInfo::exists(target)) {
        if (Shell::Message(this, QStringLiteral("数据库文件已经存在，是否要覆盖？"), QStringLiteral("提示"),
                           QMessageBox::Question, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
        overwrite = true;
    }
    QString why;
    TUnreached unreached = TUnreached::None;
    if (!Backup::BackupDatabase(fm_data->ADOMain, target, overwrite, &why, &unreached)) {
        // The program's reason (if it gave one) is said; the database's or the
        // file system's own words go under the details. A database that cannot
        // be reached is said as such, first.
        const TSaveResult r = TSaveResult::FromWire(why);
        // An unreached database takes the place of the general failure text; the reason, if there
        // is one, follows on its own line.
        QString text = unreached != TUnreached::None ? Answer::UnreachedText(unreached)
                                                     : QStringLiteral("数据库文件备份不成功！");
        if (!r.Said().isEmpty())
            text += QStringLiteral("\n") + r.Said();
        Shell::MessageWithDetails(this, text, QStringLiteral("系统提示"), QMessageBox::Critical, r.Cause());
        return;
    }
    Shell::Message(this, QStringLiteral("数据库文件备份成功"), QStringLiteral("确定"), QMessageBox::Information);
}
