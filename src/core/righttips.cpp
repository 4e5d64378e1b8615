/*
 * Turns a refused right into a control's tip: the flag forms reduce their flag to a bool and pass
 * it to Say, which adds the reason text.
 */
#include "core/righttips.h"

#include "core/rights.h"
#include "platform/shell/shell.h"

namespace RightTips {

void Say(QWidget *control, bool refused, const QString &right)
{
    Shell::TipWithReason(control, refused, Shell::NoRightReason(right));
}

void Say(QAction *action, bool refused, const QString &right)
{
    Shell::TipWithReason(action, refused, Shell::NoRightReason(right));
}

void SayFlag(QWidget *control, const QString &flag, const QString &right)
{
    // An empty flag does not refuse.
    Say(control, RightRefuses(flag), right);
}

void SayFlag(QAction *action, const QString &flag, const QString &right)
{
    Say(action, RightRefuses(flag), right);
}

} // namespace RightTips
