/*
 * Passes one typed value to the program's number reader and turns its refusal text, if there is
 * one, into a result pointing at the box.
 */
#include "masterdata/mdnumbers.h"

#include "platform/shell/typednumber.h"

TMdResult ReadNumberBox(const QString &field, const QString &caption, const QVariant &typed, QVariant &stored,
                        bool whole, bool notNegative)
{
    const QString why = TypedNumber::ForColumn(typed, caption, stored, {.whole = whole, .notNegative = notNegative});
    return why.isEmpty() ? TMdResult::Done() : TMdResult::Refuse(why, field);
}
