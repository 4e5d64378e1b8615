#pragma once
// How every date box of the program behaves, whoever built it. A box that can
// hold "no date" (its minimum shown as the blank special text) opens its
// calendar on today's month while it holds none, and on the stored date
// otherwise; typing into an empty box starts from today's date, so a date
// typed in the shown form (2026/12/30) is taken as typed; a box emptied by the
// user holds no date again when it is left or Enter is pressed. No box opens
// its calendar on a placeholder day (1899-12-30, 1900-01-01).

class QCoreApplication;
class QDateTimeEdit;

namespace DateBoxes {

// The rules for every date box of the application, from now on.
void Install(QCoreApplication *app);

// Whether the box holds no date (its minimum, shown blank).
bool HoldsNoDate(const QDateTimeEdit *box);

} // namespace DateBoxes
