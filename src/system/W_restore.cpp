/*
 * Replaces the current data with that of a chosen backup file and then ends the program, because a
 * new login is needed. The path in Edit1 is typed or picked through BitBtn2Click, and each change
 * of it runs updateRestoreButton, which wants both a path and the right read in FormShow.
 * BitBtn1Click keeps a fixed order: check the file, ask, restore, report, close, terminate. A
 * refused file, a No or a failed restore returns early and leaves the dialog open.
 */
#include "W_restore.h"

#include "backuprestore.h"
#include "syscommon.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/saveresult.h"
#include "platform/shell/filedialogs.h"
#include "platform/shell/shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
std::function<void()> &terminator()
{
    // One static function shared by all Tw_hf dialogs and created on first use, so SetTerminator
    // works before a dialog exists. Setting an empty function brings back the default quit.
    static std::function<void()> t;
    return t;
}
} // namespace

void Tw_hf::SetTerminator(std::function<void()> t)
{
    terminator() = std::move(t);
}

Tw_hf::Tw_hf(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("w_hf"));
    setWindowTitle(QStringLiteral("系统数据恢复"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(360);
    BitBtn2 = new QPushButton(QStringLiteral("选择文件"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn1 = new QPushButton(QStringLiteral("恢 复 &R"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setEnabled(false);
    for (QPushButton *b : {BitBtn1, BitBtn2})
        b->setAutoDefault(false);

    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("选择文件存放路径："), this));
    pathRow->addWidget(Edit1, 1);
    pathRow->addWidget(BitBtn2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addLayout(buttons);

    connect(BitBtn2, &QPushButton::clicked, this, &Tw_hf::BitBtn2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &Tw_hf::BitBtn1Click);
    connect(Edit1, &QLineEdit::textChanged, this, &Tw_hf::updateRestoreButton);
}

// "恢 复 &R" takes a file: without one in the box it is not offered (a click
// would do nothing).
void Tw_hf::updateRestoreButton()
{
    // A missing right is named before a missing file, since choosing a file would not help then. A
    // path of spaces counts as none, and m_mayRestore stays false until FormShow has run.
    Shell::EnableWithReason(BitBtn1, m_mayRestore && !Edit1->text().trimmed().isEmpty(),
                            m_mayRestore ? QStringLiteral("请先选择备份文件")
                                         : Shell::NoRightReason(QStringLiteral("增加或编辑")));
}

void Tw_hf::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tw_hf::FormShow()
{
    setWindowTitle(SysCommon::Caption(Title, FuncId));
    m_mayRestore = SysCommon::ReadWindowRights(FuncId).AddOrEdit();
    // The text of Edit1 has not changed here, so no textChanged comes; the button has to be
    // refreshed directly once the right is known.
    updateRestoreButton();
}

void Tw_hf::BitBtn2Click()
{
    const QString file = Shell::OpenFileName(this, QStringLiteral("选择备份文件"), Backup::DefaultFolder(),
                                             QStringLiteral("数据库文件(*.db);;所有文件(*)"));
    // Cancelling gives an empty name and keeps the path already in the box. Setting a new one
    // fires textChanged, which refreshes the restore button.
    if (!file.isEmpty())
        Edit1->setText(QDir::toNativeSeparators(file));
}

void Tw_hf::BitBtn1Click()
{
    if (!BitBtn1->isEnabled() || !fm_data)
        return;
    // Reverses toNativeSeparators from BitBtn2Click: on Windows D:\bak\a.db becomes D:/bak/a.db
    // again.
    const QString file = QDir::fromNativeSeparators(Edit1->text().trimmed());
    if (file.isEmpty())
        return;
    // The file is checked first; a refusal names the reason in the system's own
    // words, never the database driver's.
    const QString refused = QStringLiteral("数据文件恢复不成功！\n");
    try {
        const Backup::TRestoreCheck check = Backup::CheckBackupFile(fm_data->ADOMain, file);
        if (check != Backup::TRestoreCheck::Ok) {
            Shell::Message(this, refused + Backup::RefusalMessage(check, QString()), QStringLiteral("系统提示"),
                           QMessageBox::Critical);
            return;
        }
    } catch (const TDbError &e) {
        // An unreachable database gets its own text without the refused prefix, because the file
        // itself was not judged.
        const QString text =
            e.Unreached() != TUnreached::None ? Answer::UnreachedText(e.Unreached()) : refused + FailedText;
        Shell::MessageWithDetails(this, text, QStringLiteral("系统提示"), QMessageBox::Critical, e.Message());
        return;
    }
    // Every row of the current data is replaced: the user says so first.
    if (Shell::Message(this, ConfirmText, QStringLiteral("系统提示"), QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    QString savedCopy, why;
    TUnreached unreached = TUnreached::None;
    if (!Backup::RestoreDatabase(fm_data->ADOMain, file, &savedCopy, &why, &unreached)) {
        // The program's reason (if it gave one) is said; the database's words go
        // under the details. A database that cannot be reached is said as such.
        const TSaveResult r = TSaveResult::FromWire(why);
        // The first that applies is shown: the unreachable text alone, then refused with the
        // reason from Said(), then refused with FailedText when Said() is empty.
        const QString text = unreached != TUnreached::None ? Answer::UnreachedText(unreached)
                                                           : refused + (r.Said().isEmpty() ? FailedText : r.Said());
        Shell::MessageWithDetails(this, text, QStringLiteral("系统提示"), QMessageBox::Critical, r.Cause());
        return;
    }
    Shell::Message(this, QStringLiteral("数据文件恢复成功！软件需要重新登陆。按《确定》按扭，软件将退出。"),
                   QStringLiteral("系统提示"), QMessageBox::Information);
    // The dialog is closed with its result set before the terminator runs.
    accept();
    if (terminator())
        terminator()();
    else
        QCoreApplication::quit();
}
