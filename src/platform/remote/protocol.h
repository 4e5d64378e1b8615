#pragma once
// The application-server protocol. A frame is a 4-byte big-endian length and
// then one UTF-8 JSON object. Every request carries an "id" and an "op"; the
// answer carries the same "id" and either the op's fields or {"error": text}.
//
//   hello   {version, user, password}      -> {ok, message, database}
//   open    {provider, statement, params}  -> {fields, rows}
//   execute {provider, statement, params}  -> {rowsAffected}
//   apply   {provider, delta, maxErrors}   -> {errorCount, messages, failed, rolledBack}
//   call    {method, args: [...]}          -> {args: [...]}   (every argument by reference)
//
// Values are written as VariantToJson writes them (platform/dataset/changeset.h):
// NULL as null, numbers, texts, bytes as {"$b": base64}, whole numbers beyond
// 2^53 as {"$i": digits}, lists as arrays. Messages are handled as QVariantMap
// and written and read by the codec below, which is quick enough for result
// sets of thousands of rows.

#include "platform/dataset/dataset.h"

#include <QByteArray>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace Protocol {

constexpr int Version = 1;
// A frame larger than this is a broken stream, not a message.
constexpr quint32 MaxFrameSize = 512u * 1024u * 1024u;
// Arrays and objects nested deeper than this are refused.
constexpr int MaxNesting = 64;

namespace Op {
inline const QString Hello = QStringLiteral("hello");
inline const QString Open = QStringLiteral("open");
inline const QString Execute = QStringLiteral("execute");
inline const QString Apply = QStringLiteral("apply");
inline const QString Call = QStringLiteral("call");
} // namespace Op

// --- the JSON codec ---
void AppendJson(QByteArray &out, const QVariant &value);
// Parses one JSON text. Throws TDbError "通讯数据格式错误" when it is not JSON
// or nests deeper than MaxNesting. A lone half of a surrogate pair reads as U+FFFD.
QVariant ParseJson(const QByteArray &text);

// --- frames ---
QByteArray Encode(const QVariantMap &message);
// The answer to an open: {"id", "fields", "rows"} written straight from the rows.
QByteArray EncodeResultSet(const QVariant &id, const TResultSet &rs);
// Takes one complete frame off the front of buffer. False while the frame is
// incomplete. Throws TDbError when the stream cannot be a frame or announces
// more than maxFrame bytes (checked from its length, before the body comes).
bool TakeFrame(QByteArray &buffer, QVariantMap *message, quint32 maxFrame = MaxFrameSize);

// --- parts of messages ---
TResultSet ResultSetFromMessage(const QVariantMap &message);

} // namespace Protocol
