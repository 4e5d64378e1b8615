/*
 * Runs the year-end carry-over from one button, after a yes/no question. FormShow, run on the
 * first show, sets the button by the user's rights and puts today's date into the hidden date box,
 * and BitBtn1Click passes that date to YearEndCarryOver. During the call a busy bar and the wait
 * cursor show and an InputGate hold is in place. The hold and the cursor end before the result
 * message, the bar goes after it.
 */
#include "W_n_zhuanjie.h"

#include "syscommon.h"
#include "yearend.h"

#include "core/datamodule.h"
#include "platform/dataset/dberror.h"
#include "platform/shell/inputgate.h"
#include "platform/shell/shell.h"
#include "platform/grid/datebox.h"

#include <QApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QProgressBar>
#include <QPushButton>

Tw_n_zhj::Tw_n_zhj(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("w_n_zhj"));
    setWindowTitle(Title);
    Label1 = new QLabel(QStringLiteral("注意：本操作将删除所有单据，执行本操作前请先备份数据库。"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: red"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // The note's lines end between clauses, never inside a word («该货品»),
    // and the box is wide enough that none wraps.
    const QStringList note{QStringLiteral("注意："),
                           QString(),
                           QStringLiteral("库存结转将先统计货品的最新的库存数量，"),
                           QStringLiteral("然后把每个货品的库存数量转入该货品的期初库存量，"),
                           QStringLiteral("然后删除所有单据。"),
                           QString(),
                           QStringLiteral("再次提醒,该操作将删除所有的单据。")};
    Memo1->setPlainText(note.join('\n'));
    int widest = 0;
    for (const QString &line : note)
        widest = qMax(widest, Memo1->fontMetrics().horizontalAdvance(line));
    const QMargins m = Memo1->contentsMargins();
    // Adds to the widest line whatever else takes width inside the box; leaving a part out could
    // make that line wrap. With a line of 300 pixels, a document margin of 4, contents margins of
    // 1 and 1 and a scroll bar of 17, the minimum is 300 + 8 + 2 + 17 = 327.
    Memo1->setMinimumWidth(widest + 2 * int(Memo1->document()->documentMargin()) + m.left() + m.right()
                           + Memo1->verticalScrollBar()->sizeHint().width());
    DateTimePicker1 = new TDateBox(this);
    DateBox::MarkRange(DateTimePicker1);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    // Hidden, disabled and in no layout: the box only holds the cut-off day for BitBtn1Click.
    DateTimePicker1->setVisible(false);
    DateTimePicker1->setEnabled(false);
    Animate1 = new QProgressBar(this);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    // A range of 0 to 0 makes QProgressBar a busy indicator, which needs no progress figure.
    Animate1->setRange(0, 0);
    Animate1->setTextVisible(false);
    Animate1->setVisible(false);
    BitBtn1 = new QPushButton(QStringLiteral("转  接"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setEnabled(false);
    BitBtn2 = new QPushButton(QStringLiteral("关  闭 &Q"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton *b : {BitBtn1, BitBtn2})
        b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Animate1, 1);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Memo1);
    layout->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, &Tw_n_zhj::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tw_n_zhj::BitBtn2Click);
}

void Tw_n_zhj::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tw_n_zhj::FormShow()
{
    setWindowTitle(SysCommon::Caption(Title, FuncId));
    Shell::EnableWithReason(BitBtn1, SysCommon::ReadWindowRights(FuncId).AddOrEdit(),
                            Shell::NoRightReason(QStringLiteral("增加或编辑")));
    // Set at the first show, so the cut-off is the day the window came up and not the day of the
    // click.
    DateTimePicker1->setDate(QDate::currentDate());
}

void Tw_n_zhj::BitBtn1Click()
{
    if (!BitBtn1->isEnabled() || !fm_data)
        return;
    if (Shell::Message(this, QStringLiteral("请先做好备份,此操作可能要几分钟时间，是否要执行？"), QStringLiteral("提示"),
                       QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    Animate1->setVisible(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = true;
    QString cause, said;
    {
        // The progress shows; what the user clicks or types meanwhile is dropped.
        InputGate::THold hold;
        try {
            YearEndCarryOver(fm_data->ADOMain, DateTimePicker1->date());
        } catch (const TDbError &e) {
            ok = false;
            said = e.Said();       // a value refused, in the program's words
            cause = e.Message();   // under the box's details only
        }
    }
    // The hold has ended with the block above, so the message box that follows can take the user's
    // click.
    QApplication::restoreOverrideCursor();
    // There are three outcomes. Success shows its text alone. A refusal with words from Said()
    // adds them on a second line and leaves the details empty. A failure without such words keeps
    // the plain text and puts e.Message() under the details.
    Shell::MessageWithDetails(this,
                              ok ? QStringLiteral("转结完毕!")
                                 : QStringLiteral("转结不成功!") + (said.isEmpty() ? QString() : QLatin1Char('\n') + said),
                              QStringLiteral("提示"), QMessageBox::NoIcon, said.isEmpty() ? cause : QString());
    Animate1->setVisible(false);
}

void Tw_n_zhj::BitBtn2Click()
{
    close();
}
