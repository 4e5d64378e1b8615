#pragma once
// The application-server protocol. A frame is a 4-byte big-endian length and
// then one UTF-8 JSON object. Every request carries an "id" and an "op"; the
// answer carries the same "id" and either the op's fields or {"error": text}.
//
//   hello   {version, user, password}      -> {ok, message, database}
//   open    {provider, statement, params}  -> {fields, chunked} {rows}... {end}  (see below)
//   execute {provider, statement, params}  -> {rowsAffected}
//   apply   {provider, delta, maxErrors}   -> {errorCount, messages, failed, rolledBack}
//   call    {method, args: [...]}          -> {args: [...]}   (every argument by reference)
//   call    {method, args, bracket, doneAt} -> {args, committed}: the call inside a
//           bracket of its own (bracket: the bracket method), opened before it and
//           committed after it when args[doneAt] holds a value, else rolled back
//   ping    {}                             -> {}   (also before a hello)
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
#include <functional>

namespace Protocol {

constexpr int Version = 2;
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
// Answered by the server itself, at once and without asking its database,
// also on a connection not logged in yet: whether the server is alive.
inline const QString Ping = QStringLiteral("ping");
} // namespace Op

// The file in the program's folder (with its trailing '/') in which the
// application server listening on port writes its process id while it runs,
// for the administrator (a program ends only a server it started itself,
// known by the handle it opened then, never a process found by its port).
QString ServerProcessFile(const QString &programDir, int port);

// The file in which the application server process pid keeps its heartbeat
// while it runs, in the user's own runtime folder (Shell::RuntimeDir; empty
// where there is none): one file per server process, read by the program that
// started it without a request. The heartbeat says what the server's clients
// suffer: the requests it is answering now (how many, and when the oldest of
// them came whole), when it last sent an answer or a part of one, and the
// longest wait it allows itself on a request (its own bound on the database:
// past it a request is answered). One line of fixed width, written over in
// place as those change; the moments are the system's steady clock
// (BeatClockMs), shared by every process of the machine.
QString ServerHeartbeatFile(qint64 pid);
// Milliseconds of the clock the heartbeat's moments are read on.
qint64 BeatClockMs();
struct THeartbeat {
    qint64 pid = 0;
    qint64 longestWaitMs = 0;
    qint64 inFlight = 0;        // requests being answered
    qint64 oldestStartMs = 0;   // when the oldest of them came (0: none)
    qint64 lastAnswerMs = 0;    // when the server last answered, whole or in part (0: never)
    // Hung at nowMs: a request has been in flight for longer than the
    // longest wait, and nothing was answered meanwhile. A server whose
    // listener alone stops is not hung by this, nor one that answers other
    // requests while one of its own waits.
    bool HungAt(qint64 nowMs) const;
};
QByteArray HeartbeatLine(const THeartbeat &beat);
// The heartbeat a line holds (pid 0: none).
THeartbeat HeartbeatOf(const QByteArray &line);
// The heartbeat of the server process pid as its file holds it now (pid 0:
// none, unreadable or not that process's), read without waiting: a file that
// is no regular file (a pipe, a device) is refused unread.
THeartbeat ReadHeartbeat(qint64 pid);

// The methods that open (1), commit (2) and roll back (3) a save's bracket on the server.
bool IsBracketMethod(const QString &method);
// True for a server method that only reads (a pick list, a check, the display
// settings): a call of it that went without its answer changed nothing. Every
// other method may write.
bool IsReadingMethod(const QString &method);

// --- the JSON codec ---
void AppendJson(QByteArray &out, const QVariant &value);
// Parses one JSON text. Throws TDbError "通讯数据格式错误" when it is not JSON
// or nests deeper than MaxNesting. A lone half of a surrogate pair reads as U+FFFD.
QVariant ParseJson(const QByteArray &text);
// The same within limits: nesting at most maxDepth (never past MaxNesting) and
// at most maxValues values in all, counted while parsing. Too many values
// throw TDbError with the code "too-many-values".
QVariant ParseJson(const QByteArray &text, int maxDepth, qint64 maxValues);
// The refusal of a message of more than maxValues values.
QString TooManyValuesText(qint64 maxValues);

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

// --- the answer to an open, in chunks ---
// The server writes the rows straight from its query: first a head frame
// {"id", "fields", "chunked": true}, then frames {"rows": [[...], ...]} of
// about ChunkBytes each, then a closing frame {"id", "end": row count}. A
// statement that fails on the way closes with {"id", "error"} instead, and the
// client keeps none of the rows.
constexpr qsizetype ChunkBytes = 32 * 1024;

QByteArray EncodeResultHead(const QVariant &id, const QStringList &fields);

// Gathers rows into chunk frames and hands each full one to send.
class TRowChunks {
public:
    explicit TRowChunks(std::function<void(QByteArray &&)> send, qsizetype chunkBytes = ChunkBytes);
    void BeginRow();
    void Cell(const QVariant &value);
    void EndRow();
    void Flush();   // hands over what is gathered (nothing when empty)
    qint64 Rows() const { return m_rows; }
    qsizetype Pending() const { return m_out.capacity(); }   // the memory of what is gathered

private:
    std::function<void(QByteArray &&)> m_send;
    qsizetype m_chunkBytes;
    QByteArray m_out;
    bool m_firstRow = true;
    bool m_firstCell = true;
    qint64 m_rows = 0;
};

// Whether a frame body is a chunk of rows.
bool IsRowsChunk(const char *body, qsizetype size);
// Appends the rows of a chunk frame body to rows, each made as long as columns.
// Throws TDbError when the body is no chunk of rows.
void ParseRowsChunk(const char *body, qsizetype size, QVector<TRow> &rows, int columns);
// The length of the frame at the front of buffer, or -1 while it is incomplete.
// Throws TDbError as TakeFrame does.
qsizetype FrameLength(const QByteArray &buffer, quint32 maxFrame = MaxFrameSize);

} // namespace Protocol
