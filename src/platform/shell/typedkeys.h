#pragma once
// Where a typed key goes: outside a wait's notice (inputgate.h), a key typed
// lands in the control that has the focus, or is refused in words. One event
// filter on the application watches the printable keys (a character, with no
// Ctrl, Alt or Meta: shortcuts, navigation, Enter, Tab and Esc pass as
// before) that reach the focused control and would go nowhere:
//
//   a read-only box (line edit, text box, date or number box)
//       its tip says why at the box (QToolTip), or, with no tip,
//       «这里只显示，不能输入。»;
//   a grid whose current cell takes no typing
//       the words its window gave it (SetTypingRefusal: a document browsed,
//       audited or void), else, in a grid whose cells take typing, the
//       grid's own words for the cell (its invokable KeyRefusal():
//       «金额 不能在这里输入。»).
//
// The key is then used up. Boxes and cells that take typing, drop-down
// lists, buttons, menus and lists that search as typed get every key as before.

#include <QString>

class QWidget;

namespace Shell {

// Installs the filter once; later calls do nothing. The program installs it at
// its start; the document windows ask for it too, so that a window made
// outside the program (a test, a tool) behaves the same.
void InstallTypingRefusal();

// The words a grid (or any control) refuses a typed key with while it takes
// none (empty: none of its own).
void SetTypingRefusal(QWidget *control, const QString &why);
QString TypingRefusal(const QWidget *control);

// The words a typed key reaching w now is refused with, or empty when w takes
// it (or is no control the filter answers for).
QString RefusedKeyWords(const QWidget *w);

} // namespace Shell
