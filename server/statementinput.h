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
//             (TypedNumber): «“<字段>”只能填写数字: <text>» otherwise; one
//             the column may not hold (above TypedNumber::MaxMagnitude, a
//             negative price or stock limit) in TypedNumber::ForColumn's words
//   kinds     a truth value is no text and no number: «“<字段>”只能填写文字: true»
//   lengths   a text longer than the window's box takes (a one-line box
//             takes MaxTextLength characters; a remark's memo box any) is
//             refused: «<字段>的内容超过了<n>个字符，不能保存。»
//   marks     a statement that claims a row's change mark (platform/dataset/
//             rowmark.h) comes with the mark the client read (:read) or is
//             refused; its next mark is made here from the read mark and the
//             session's user, whatever the client sent as :next
//
// A refusal throws TDbError with the words the client shows.

#include "providers.h"

#include <QVariantMap>

namespace StatementInput {

// The longest text a one-line box of the windows takes (a QLineEdit's maxLength).
inline constexpr qsizetype MaxTextLength = 32767;
QString LengthRefusal(const QString &caption);

// Whether the statement writes (an update, insert or delete), and whether it
// claims a change mark.
bool Writes(const TStatementDef &statement);
bool Claims(const TStatementDef &statement);

// Checks the values sent (params) for statement and, for a claim, sets the
// read and next marks among the values bound. Throws TDbError.
void Check(const TStatementDef &statement, const QVariantMap &params, const TServerContext &ctx, QVariantMap &bound);

} // namespace StatementInput
