/*
 * Keeps two program-wide rules, one giving a field's number format and one the reason a stored
 * value is wrong, and turns them, with a column's own settings, into what grids show.
 */
#include "platform/grid/gridshow.h"

#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridformat.h"

namespace GridShow {

namespace {
TFieldFormatRule &rule()
{
    static TFieldFormatRule r;
    return r;
}
TStoredValueRule &storedRule()
{
    static TStoredValueRule r;
    return r;
}
} // namespace

void SetStoredValueRule(TStoredValueRule r)
{
    storedRule() = std::move(r);
}

QString StoredValueMark(const QString &field, const QVariant &value)
{
    const TStoredValueRule &r = storedRule();
    // An unset rule tests false and must not be called, as an empty std::function throws.
    return r && !field.isEmpty() && !GridFormat::IsEmptyValue(value) ? r(field, value) : QString();
}

void SetFieldFormatRule(TFieldFormatRule r)
{
    rule() = std::move(r);
}

TFieldNumberFormat FieldNumberFormat(const QString &field)
{
    const TFieldFormatRule &r = rule();
    return r && !field.isEmpty() ? r(field) : TFieldNumberFormat{};
}

QString EffectiveDisplayFormat(const TDBGridEh &grid, int col)
{
    if (col < 0 || col >= grid.ColumnCount())
        return QString();
    const TColumnEh &c = grid.Column(col);
    // A check-box column returns its own format even when empty, so the field's rule does not
    // reach it.
    if (!c.DisplayFormat.isEmpty() || !c.CheckValues.isEmpty())
        return c.DisplayFormat;
    return FieldNumberFormat(c.FieldName).Format;
}

QString CheckWord(const QVariant &value, const QStringList &checkValues)
{
    const QString v = GridFormat::PlainText(value);
    if (!checkValues.isEmpty() && v == checkValues.value(0))
        return QStringLiteral("是");
    // With {"Y","N"}, "N" or an empty value gives "否", while "X" stays "X".
    if (v.isEmpty() || (checkValues.size() > 1 && v == checkValues.value(1)))
        return QStringLiteral("否");
    return v;
}

} // namespace GridShow
