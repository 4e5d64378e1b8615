#pragma once
// What a client's values for a provider's named statement that writes must be
// before the statement runs, checked as the program's windows check them and before
// anything is written (outside a bracket, before the write lock too):
//
//   texts     every text the client sends may be stored (TextCheck): one
//             holding NUL, half a surrogate pair or a noncharacter is refused
//             with «<字段>含有不能保存的字符。», the field named by the
//             window's caption (a goods column by the goods list's)
//   numbers   a value for a goods column that holds a number is a number
//             (TypedNumber): «“<字段>”只能填写数字: <text>» otherwise
//   marks     a statement that claims a row's change mark (platform/dataset/
//             rowmark.h) comes with the mark the client read (:read) or is
//             refused; its next mark is made here from the read mark and the
//             session's user, whatever the client sent as :next
//
// A refusal throws TDbError with the words the client shows.

#include "providers.h"

#include <QVariantMap>

namespace StatementInput {

// Whether the statement writes (an update, insert or delete), and whether it
// claims a change mark.
bool Writes(const TStatementDef &statement);
bool Claims(const TStatementDef &statement);

// Checks the values sent (params) for statement and, for a claim, sets the
// read and next marks among the values bound. Throws TDbError.
void Check(const TStatementDef &statement, const QVariantMap &params, const TServerContext &ctx, QVariantMap &bound);

} // namespace StatementInput
