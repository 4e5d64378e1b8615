/*
 * Builds the parts of dialogs and sizes them to the desktop. TFieldRows makes the labelled boxes,
 * AddScrollingBody puts a scroll area into the dialog's layout and returns the widget to fill, and
 * FitDialogToDesktop comes last, since it relies on the size hints of the finished content.
 * TDialogBody reports its content's full size as its hint but a small minimum, which lets a dialog
 * open whole and still shrink.
 */
#include "core/dialogparts.h"

#include "platform/shell/pickbox.h"
#include "platform/shell/shell.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>

QLineEdit *TFieldRows::Line(const QString &field, QWidget *parent) const
{
    auto *e = new QLineEdit(parent ? parent : m_owner);
    e->setObjectName(field);
    // The key is in lower case, so lookups must use lower case too; a name differing only in case
    // replaces the earlier entry.
    m_boxes.insert(field.toLower(), e);
    return e;
}

QLabel *TFieldRows::Label(const QString &text, bool required, QWidget *parent) const
{
    // The markup makes QLabel read the whole string as rich text, so a "<" or "&" in the text of a
    // required field is parsed as well.
    return new QLabel(required ? text + QStringLiteral("<font color=red>*</font>") : text, parent ? parent : m_owner);
}

// The box must exist already; the button is handed back through the reference. The layout has no
// parent until the caller adds it to one.
QHBoxLayout *TFieldRows::Picked(QLineEdit *box, QPushButton *&button) const
{
    button = new QPushButton(QStringLiteral("..."), m_owner);
    button->setFixedWidth(28);
    // Otherwise Enter in a field of the dialog could press this button.
    button->setAutoDefault(false);
    // A box only the button fills says so (its dialog picks on a double click).
    if (box->isReadOnly() && box->toolTip().isEmpty())
        box->setToolTip(Shell::PickBoxTip);
    auto *h = new QHBoxLayout;
    h->addWidget(box, 1);
    h->addWidget(button);
    return h;
}

TDialogBody::TDialogBody(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("DialogBody"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QSize TDialogBody::sizeHint() const
{
    const QWidget *w = widget();
    if (!w)
        return QScrollArea::sizeHint();
    const int f = 2 * frameWidth();
    // QScrollArea limits its own hint to a fixed number of text lines; this one gives the
    // content's full size plus the frame on both sides.
    return w->sizeHint().expandedTo(w->minimumSizeHint()) + QSize(f, f);
}

QSize TDialogBody::minimumSizeHint() const
{
    // Some lines of the body and its scroll bars: the dialog may be made small.
    const int line = fontMetrics().height();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // With a line of 16, a bar of 14 and a hint of 400 x 300 this gives 206 x 78; content smaller
    // than 12 by 4 lines keeps its own size plus the bar.
    return QSize(qMin(sizeHint().width(), 12 * line) + bar, qMin(sizeHint().height(), 4 * line) + bar);
}

QWidget *AddScrollingBody(QDialog *dialog, QBoxLayout *dialogLayout)
{
    auto *area = new TDialogBody(dialog);
    auto *body = new QWidget(area);
    body->setObjectName(QStringLiteral("DialogBodyContent"));
    area->setWidget(body);
    dialogLayout->addWidget(area, 1);
    return body;
}

int BoxWidthFor(const QLineEdit *box, int chineseCharacters)
{
    // One full-width character repeated stands for the count, measured in the box's own font.
    return BoxWidthForText(box, QString(chineseCharacters, QChar(0x56FD)));
}

int BoxWidthForText(const QLineEdit *box, const QString &text)
{
    const QFontMetrics fm = box->fontMetrics();
    const QMargins margins = box->textMargins();
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    // QLineEdit's own inner margin of 2 px at either side.
    const QSize content(fm.horizontalAdvance(text) + margins.left() + margins.right() + 4, fm.height());
    return box->style()->sizeFromContents(QStyle::CT_LineEdit, &option, content, box).width();
}

void FitDialogToDesktop(QDialog *dialog)
{
    // Style and font must be applied and the layout activated before the hints are read, or they
    // may be out of date.
    dialog->ensurePolished();
    if (QLayout *l = dialog->layout())
        l->activate();
    QSize wanted = dialog->sizeHint().expandedTo(dialog->minimumSizeHint());
    const QSize fitted = Shell::FitToDesktop(dialog, wanted);
    // A body cut short in height scrolls: its bar takes width.
    if (fitted.height() < wanted.height())
        wanted.rwidth() += dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Fitted again because the bar's width may pass the desktop's: 600 wide with a bar of 14 asks
    // for 614.
    dialog->resize(Shell::FitToDesktop(dialog, wanted));
}
