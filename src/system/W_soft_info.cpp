/*
 * Shows the product name, the version and a picture in a small dialog. exec calls FormShow first,
 * which fills the version label and loads the picture; if that fails, the dialog does not open and
 * the caller gets Rejected.
 */
#include "W_soft_info.h"

#include "core/loginstate.h"
#include "platform/shell/shell.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

Tw_soft_i::Tw_soft_i(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("w_soft_i"));
    setWindowTitle(QStringLiteral("软件信息"));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    LabelV = new QLabel(this);
    LabelV->setObjectName(QStringLiteral("LabelV"));
    auto *name = new QLabel(ProductTitle, this);
    QFont f = name->font();
    // Counted from the label's own font, so the title stays 4 points above the normal text: 9
    // points give 13.
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    name->setFont(f);
    auto *version = new QHBoxLayout;
    version->addWidget(new QLabel(QStringLiteral("软件版本："), this));
    version->addWidget(LabelV);
    version->addStretch();
    auto *supplier = new QLabel(QStringLiteral("采购、库存与后勤管理\n本软件受著作权法保护，未经许可不得复制或传播。"), this);
    auto *ok = new QPushButton(QStringLiteral("确  定 &O"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Image1);
    layout->addWidget(name);
    layout->addLayout(version);
    layout->addWidget(supplier);
    layout->addLayout(buttons);
}

QString Tw_soft_i::PictureFile()
{
    // The folder is joined without a separator, so ProgramDir() has to end with one.
    return Shell::ProgramDir() + QStringLiteral("Images/soft_info1.bmp");
}

bool Tw_soft_i::FormShow()
{
    // A later call returns the first outcome without loading again, so a failed picture is
    // reported once per dialog and not retried.
    if (m_shown)
        return m_loaded;
    m_shown = true;
    LabelV->setText(AppVersion + QStringLiteral("单机版"));
    QPixmap picture;
    if (!Shell::LoadPicture(PictureFile(), picture)) {
        Shell::Message(this, QStringLiteral("无法加载图片文件：%1").arg(QDir::toNativeSeparators(PictureFile())),
                       QStringLiteral("系统提示"), QMessageBox::Critical);
        m_loaded = false;
        return false;
    }
    Image1->setPixmap(picture);
    m_loaded = true;
    return true;
}

int Tw_soft_i::exec()
{
    if (!FormShow())
        return QDialog::Rejected;
    return QDialog::exec();
}
