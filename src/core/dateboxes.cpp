/*
 * Tells a window whether its typed dates and numbers can be taken, asking the input object
 * attached to each box.
 */
#include "core/dateboxes.h"

#include "platform/grid/datebox.h"
#include "platform/grid/typedinput.h"
#include "platform/shell/shell.h"

#include <QDateTimeEdit>

using namespace Qt::StringLiterals;

namespace DateBoxes {

bool HoldsNoDate(const QDateTimeEdit *box)
{
    // Without a special text the minimum is an ordinary date, so it counts as one.
    return box && !box->specialValueText().isEmpty() && box->dateTime() == box->minimumDateTime();
}

QString Refusal(const QDateTimeEdit *box)
{
    TTypedInput *input = box ? DateBox::Of(const_cast<QDateTimeEdit *>(box)) : nullptr;
    return input ? input->Refusal() : QString();
}

bool RefuseSave(QWidget *window)
{
    QString why;
    // Only the first refused input is reported; another shows at the next try.
    TTypedInput *input = TypedInput::FirstRefused(window, &why);
    if (!input)
        return false;
    input->Settle();   // marked, with its tip
    Shell::Message(window, why, u"系统提示"_s, QMessageBox::Information);
    input->InputWidget()->setFocus(Qt::OtherFocusReason);
    return true;
}

} // namespace DateBoxes
