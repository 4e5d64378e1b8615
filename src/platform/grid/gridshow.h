#pragma once
// How the program's grids show what their windows give no format for:
// quantities, unit prices and amounts with the settings' decimals (a rule by
// field name, set once the login knows the settings), and a check-box column's
// value as the word it means in exports and prints; a stored value that is
// not what its column holds is marked.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class TDBGridEh;

namespace GridShow {

struct TFieldNumberFormat {
    QString Format;          // empty: the value as it is
    bool UnitPrice = false;  // a unit price: never summed in a footer
};
using TFieldFormatRule = std::function<TFieldNumberFormat(const QString &field)>;

// For every grid of the program; an empty rule formats nothing.
void SetFieldFormatRule(TFieldFormatRule rule);
TFieldNumberFormat FieldNumberFormat(const QString &field);

// Why a value shown under a field is not what the field's column holds (a
// text in a number column that is no number, a text in a date column that is
// no date: older rows kept as they were when the database's checks came); the
// grid marks such a cell as a refused typed one (red, the words as its tip).
// The rule is the program's, set once; without one nothing is marked.
using TStoredValueRule = std::function<QString(const QString &field, const QVariant &value)>;
void SetStoredValueRule(TStoredValueRule rule);
QString StoredValueMark(const QString &field, const QVariant &value);

// The format a column shows with: its own, else the rule's for its field.
QString EffectiveDisplayFormat(const TDBGridEh &grid, int col);

// The word a check-box column means by a value: "是" for its checked value,
// "否" for its unchecked one (or an empty value), the value's text otherwise.
QString CheckWord(const QVariant &value, const QStringList &checkValues);

} // namespace GridShow
