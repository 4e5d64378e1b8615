#pragma once
// The program's boxes that take a typed date or number, seen from a window:
// whether a save or a search may go on. The boxes themselves are
// platform/grid/datebox.h (dates: the header boxes, the grids' date cells and
// the find dialogs' ranges) and platform/grid/numberbox.h (numbers: a
// header's number box and the grids' number cells); what every way in does to
// them is said there.

#include <QString>

class QDateTimeEdit;
class QWidget;

namespace DateBoxes {

// Whether the box holds no date (its minimum, shown blank).
bool HoldsNoDate(const QDateTimeEdit *box);

// Why the box's text is not taken: a text that is no date in the box's form,
// one outside its range, or nothing where the box needs a date. Empty when the
// box shows its value (or a text that means it), and for a box that is not
// one of the program's.
QString Refusal(const QDateTimeEdit *box);

// For a save or a search: when a date or number box (or an open grid cell)
// under window holds a text that is refused, marks it, says why
// ("系统提示"), puts the focus into it and answers true.
bool RefuseSave(QWidget *window);

} // namespace DateBoxes
