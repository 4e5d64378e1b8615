/*
 * Builds the list anew on each call, mixing values of the wrong type with texts of the wrong form.
 */
#include "notmarks.h"

QList<std::pair<const char *, QVariant>> NotMarks()
{
    // The number 0 is an int and 0.0 a double, so both variant types are covered.
    return {{"an empty text", QVariant(QStringLiteral(""))},
            {"a blank text", QVariant(QStringLiteral("   "))},
            {"a list", QVariant(QVariantList{})},
            {"a map", QVariant(QVariantMap{})},
            {"the number 0", QVariant(0)},
            {"the number 0.0", QVariant(0.0)},
            {"the number 1", QVariant(1)},
            {"a text with no count", QVariant(QStringLiteral("|MG003|2024-05-15 08:00:00|李四"))},
            {"a count with a leading zero", QVariant(QStringLiteral("01|MG003|2024-05-15 08:00:00|李四"))},
            {"another text", QVariant(QStringLiteral("x"))}};
}
