#pragma once
// The form of a change mark as a change sends it (rowmark.h): what every
// writer that takes a mark from outside asks before anything is written.

#include <QVariant>

namespace RowMark {

// True when sent is a mark in its own form, as a window reads it: a text,
// either Unchanged ("0") or "<n>|..." with n counting from 1. Anything else
// a change says it read (nothing, NULL, an empty or blank text, a number, a
// list, a map, any other text) names no mark: the change is refused with
// NoMarkText, never taken as a row never changed.
bool IsMark(const QVariant &sent);

} // namespace RowMark
