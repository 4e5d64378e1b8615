#pragma once
// How the program's grids show what their windows give no format for:
// quantities, unit prices and amounts with the settings' decimals (a rule by
// field name, set once the login knows the settings), and a check-box column's
// value as the word it means in exports and prints.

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

// The format a column shows with: its own, else the rule's for its field.
QString EffectiveDisplayFormat(const TDBGridEh &grid, int col);

// The word a check-box column means by a value: "是" for its checked value,
// "否" for its unchecked one (or an empty value), the value's text otherwise.
QString CheckWord(const QVariant &value, const QStringList &checkValues);

} // namespace GridShow
