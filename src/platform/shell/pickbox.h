#pragma once
// A pick box: a read-only box filled by the "..." button beside it. It says
// how it is filled, in its tip and at a key typed into it (typedkeys.h reads
// the tip): «点 ... 或双击选择，不能直接输入。», and a double click on it clicks
// the button while that is enabled. Every window and dialog marks its pick
// boxes here, or through the header form that does (docwindow/headerform.h).

#include <QString>

class QAbstractButton;
class QLineEdit;

namespace Shell {

inline const QString PickBoxTip = QStringLiteral("点 ... 或双击选择，不能直接输入。");

// Marks box as the pick box of button (a box with a tip of its own keeps it).
void MarkPickBox(QLineEdit *box, QAbstractButton *button);

} // namespace Shell
