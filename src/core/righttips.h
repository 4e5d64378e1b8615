#pragma once
// A clerk short of a right is told why before she clicks: a control (a
// button, a menu item) whose action the user's rights refuse carries the
// reason as its tip, «您没有<right>权限，请联系管理员。»; the control stays as its
// window has it (greyed only where the window greys it), and a click gets
// the window's own refusal. With the right, the control's own tip is back.
// One rule for every family: the document windows' toolbars, the lists' and
// reports' buttons, the grid's export.

#include <QString>

class QAction;
class QWidget;

namespace RightTips {

// refused: the user's rights refuse the action named by `right` ("增加",
// "导出", ...).
void Say(QWidget *control, bool refused, const QString &right);
void Say(QAction *action, bool refused, const QString &right);
// The same from a rights flag as the windows read it ('N' refuses: RightRefuses).
void SayFlag(QWidget *control, const QString &flag, const QString &right);
void SayFlag(QAction *action, const QString &flag, const QString &right);

} // namespace RightTips
