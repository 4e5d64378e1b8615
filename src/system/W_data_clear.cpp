/*
 * Lets the user tick kinds of data and empties the ticked ones after a yes/no question. The
 * constructor builds one check box per ClearKinds() entry, in the same order, so a position in
 * Boxes is also the position of its kind, and BitBtn1Click hands those positions to ClearData. The
 * confirm button starts disabled; FormShow, run on the first show, sets it by the user's add or
 * edit right for FuncId.
 */
#include "W_data_clear.h"

#include "dataclear.h"
#include "syscommon.h"

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "platform/dataset/dberror.h"
#include "platform/shell/shell.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>

Tw_data_cl::Tw_data_cl(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("w_data_cl"));
    setWindowTitle(Title);
    GroupBox1 = new QGroupBox(QStringLiteral("清除数据     注：执行本操作前先备份数据库"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *grid = new QGridLayout(GroupBox1);
    const QList<TClearKind> &kinds = ClearKinds();
    // Counts the visible boxes apart from i, so hidden kinds leave no gap in the three-column
    // grid: the fifth visible box finds shown = 4 and lands at row 1, column 1.
    int shown = 0;
    for (int i = 0; i < kinds.size(); ++i) {
        auto *box = new QCheckBox(kinds[i].caption, GroupBox1);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        box->setVisible(kinds[i].visible);
        if (kinds[i].visible) {
            grid->addWidget(box, shown / 3, shown % 3);
            ++shown;
        } else if (kinds[i].caption == QStringLiteral("采购付款单")) {
            // The second box of that caption is hidden and disabled as well.
            box->setEnabled(false);
        }
        // Hidden boxes are appended too; leaving one out would shift the later indexes against
        // ClearKinds().
        Boxes << box;
    }
    CheckBoxAll = new QCheckBox(QStringLiteral("全部选择"), this);
    CheckBoxAll->setObjectName(QStringLiteral("CheckBoxAll"));
    BitBtn1 = new QPushButton(QStringLiteral("确  定 &O"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setEnabled(false);
    BitBtn2 = new QPushButton(QStringLiteral("关  闭 &Q"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton *b : {BitBtn1, BitBtn2})
        b->setAutoDefault(false);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(CheckBoxAll);
    bottom->addStretch();
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(bottom);

    // clicked comes from the user's click and not from setChecked, so ticking CheckBoxAll from
    // code leaves the group as it is.
    connect(CheckBoxAll, &QCheckBox::clicked, this, &Tw_data_cl::CheckBoxAllClick);
    connect(BitBtn1, &QPushButton::clicked, this, &Tw_data_cl::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tw_data_cl::BitBtn2Click);
}

QCheckBox *Tw_data_cl::Box(const QString &caption) const
{
    // A caption that is not found gives a negative index and so nullptr, which callers have to
    // test for.
    const int i = ClearKindIndex(caption);
    return i < 0 ? nullptr : Boxes.value(i);
}

void Tw_data_cl::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show event comes again when the window is hidden and shown once more; the flag keeps the
    // title and rights setup to the first one.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tw_data_cl::FormShow()
{
    setWindowTitle(SysCommon::Caption(Title, FuncId));
    Shell::EnableWithReason(BitBtn1, SysCommon::ReadWindowRights(FuncId).AddOrEdit(),
                            Shell::NoRightReason(QStringLiteral("增加或编辑")));
}

void Tw_data_cl::CheckBoxAllClick()
{
    // Every box of the group follows, the hidden ones too.
    for (QCheckBox *box : std::as_const(Boxes))
        box->setChecked(CheckBoxAll->isChecked());
}

void Tw_data_cl::BitBtn1Click()
{
    // The method is public and can run without a click, so the button's state is tested again
    // here.
    if (!BitBtn1->isEnabled() || !fm_data)
        return;
    if (Shell::Message(this, QStringLiteral("确定要清空数据吗？"), QStringLiteral("提示"), QMessageBox::NoIcon,
                       QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    QList<int> chosen;
    for (int i = 0; i < Boxes.size(); ++i)
        if (Boxes[i]->isChecked())
            chosen << i;
    try {
        ClearData(fm_data->ADOMain, chosen, SysCommon::SupervisorCode());
    } catch (const TDbError &e) {
        Shell::MessageWithDetails(this, QStringLiteral("数据库连接出错"), ProductTitle, QMessageBox::NoIcon,
                                  e.Message());
        return;
    }
    Shell::Message(this, QStringLiteral("清空完毕，请重新录入数据，谢谢！"), QStringLiteral("提示"),
                   QMessageBox::Information);
}

void Tw_data_cl::BitBtn2Click()
{
    close();
}
