#pragma once
// The number boxes of the master-data dialogs at their save. Typing is filtered
// by the boxes' key filters (mdcommon.h's ApplyKeyFilter); what a filter cannot
// see (a paste, a drop, an input method's commit) is read here, by the
// program's one number reader, before anything is written.

#include "masterdata/mdcommon.h"

// A number box's value as TypedNumber::ForColumn reads it: Done with the value
// its column stores in stored (NULL for an empty box), or the refusal naming
// the box by caption, with the box to go to; nothing is stored as another value.
TMdResult ReadNumberBox(const QString &field, const QString &caption, const QVariant &typed, QVariant &stored,
                        bool whole = false, bool notNegative = false);
