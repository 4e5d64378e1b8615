#pragma once
// The captions the windows show for the columns that the database's own
// checks (schemachecks.h) guard, and for the texts a save refuses
// (textcheck.h): one map, so that a refusal coming from the database or a
// save path that knows no window names the field as the window names it. A column of one table
// (wwl_main.InPrice: 单价1) is looked up first, then the column in any table
// (jj: 单价).

#include <QString>

namespace FieldCaptions {
// The caption of table.column (names compared without regard to case);
// empty when the program knows none.
QString Of(const QString &table, const QString &column);
} // namespace FieldCaptions
