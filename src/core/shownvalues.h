#pragma once
// Values in the boxes of windows and dialogs, shown as the lists show them:
// dates as yyyy/MM/dd and moments as yyyy/MM/dd HH:mm:ss, numbers with the
// display format of their column (the settings' decimals; unit prices and
// amounts grouped in thousands). A box keeps the value it was shown with, so
// what is stored is never changed by showing it: a box whose text is as shown
// gives back the stored value itself (0.12345 shown as 0.1235 stays 0.12345,
// 2026-12-15 10:01 stays as it was). What is typed is stored in the stored
// form: a date or moment typed as shown (2026/12/15, 2026/12/15 10:01:59) as
// the database keeps dates (2026-12-15, 2026-12-15 10:01:59), a number
// without its group separators (1,698.5 as 1698.5); other text as typed.

#include <QString>
#include <QVariant>

class QLineEdit;
class TDBGridEh;

namespace ShownValues {

enum class TKind {
    Text,     // as it is
    Date,     // a date or moment text: shown in the one date form; typed dates read back as stored
    Number,   // a number in a display format
};

// The text a box shows for a stored value: a date or moment text (ISO) in the
// shown form, a number with format (without one: up to 15 significant digits,
// as stored), anything else as it is. A Number that is not a number shows as it is.
QString ShownText(const QVariant &stored, TKind kind, const QString &format = QString());

// Shows the stored value in the box as ShownText does and keeps it with the box.
// A value of field that its column's checks refuse (an older row's "abc" in a
// price, 2026/02/30 in a date: GridShow::StoredValueMark) is marked as a
// refused typed text is (red, the words as the box's tip) until it is changed.
void Show(QLineEdit *box, const QVariant &stored, TKind kind, const QString &format = QString(),
          const QString &field = QString());
// Why the box is marked for its stored value; empty when it is not.
QString StoredMark(const QLineEdit *box);

// The text to store for what the box holds: the stored value it was shown
// with while its text is as shown; otherwise what was typed, in the stored
// form (a box that cannot be typed into gives its text as it is).
QString StoredText(const QLineEdit *box);

// The format a list shows field with: the grid column's own, else the rule
// every grid follows for that field (none when the field is no quantity,
// unit price or amount).
QString ListFormat(const TDBGridEh *grid, const QString &field);

} // namespace ShownValues
