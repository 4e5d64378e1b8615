#pragma once
// How every date box of the program behaves, whoever built it: the header
// boxes, the line grids' date cells and the find dialogs' ranges.
//
// Typing: a date is typed in the form the box shows (2026/12/30; a month or a
// day may have one digit: 2027/2/5), and the box takes exactly that date,
// whatever it held before. What is typed stays as typed while the clerk types
// (the box does not put its own sections over it); typing that starts at the
// beginning of the box (the whole text selected, after Home, in an empty box,
// in a grid cell just opened) replaces the whole text. Whether the text is a
// date is Qt's to say (QDate/QDateTime read in the box's own form).
//
// A text that is no date (2026/13/40, 2026/02/30, letters) or lies outside the
// box's range is never taken as another date: when the clerk leaves the box or
// presses Enter the box keeps the text, marks it and says why in a tip, and
// holds the value it had before the typing began; a save asks RefuseSave()
// first and is refused while such a text stands. Esc puts the box's value back.
//
// No date: a box that can hold "no date" (its minimum shown as the blank
// special text) opens its calendar on today's month while it holds none, and
// on the stored date otherwise; a box emptied by the clerk holds no date. No
// box opens its calendar on a placeholder day (1899-12-30, 1900-01-01).
// Picking from the calendar works as ever.

#include <QString>

class QCoreApplication;
class QDateTimeEdit;
class QWidget;

namespace DateBoxes {

// The rules for every date box of the application, from now on.
void Install(QCoreApplication *app);

// Whether the box holds no date (its minimum, shown blank).
bool HoldsNoDate(const QDateTimeEdit *box);

// Why the box's text is not taken: a text that is no date in the box's form,
// one outside its range, or nothing where the box needs a date. Empty when the
// box shows its value (or a text that means it).
QString Refusal(const QDateTimeEdit *box);

// The first date box under root (grid cell editors included) whose text is
// refused, or null; why goes to *why.
QDateTimeEdit *FirstRefused(const QWidget *root, QString *why = nullptr);

// For a save or a search: when a date box under window holds a refused text,
// says why ("系统提示"), puts the focus into that box and answers true.
bool RefuseSave(QWidget *window);

} // namespace DateBoxes
