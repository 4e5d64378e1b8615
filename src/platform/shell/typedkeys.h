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
//
// A click on a box that takes nothing (read-only, or greyed: disabled itself
// or on a panel the window's state switches off) says why at the box, in the
// same words, and the keys typed next go to that box, never to the box that
// had the focus before: a read-only box takes the focus; a greyed one, which
// Qt gives no focus, leaves it with the nearest control around it that may
// hold it, and the keys that reach it are refused with the greyed box's words.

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

// The box a click on w lands in (w itself, or the date, number, text or
// drop-down box w is part of), when that box takes no typing; else null.
QWidget *BoxTakingNothing(QWidget *w);
// Why box takes no typing: its own words, its tip, or «这里只显示，不能输入。».
QString WhyBoxTakesNothing(const QWidget *box);

} // namespace Shell
