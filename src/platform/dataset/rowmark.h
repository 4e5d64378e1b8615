#pragma once
// The change mark of a stored row: how two users on one document (or one
// master-list row) find out that the other saved meanwhile.
//
// Every document header and every master-list row keeps a mark in the column
// RowVer: "<n>|<user code>|<yyyy-MM-dd HH:mm:ss>|<user name>", n counting the
// changes of that row. A row stored before the column existed, or by a
// statement that does not name it, holds "0". A window keeps the mark of the
// row it read; every action that writes the row, or a document's lines, claims
// it inside its transaction: the mark moves on to the next one only while the
// stored mark is still the one the window read. Otherwise nothing is written
// and the user reads who changed the row and when.
//
// Counting: the marks of one row only grow, one step per change, under the
// write lock; so after a done action of its own, a window that finds the next
// mark after the one it read stored knows the change is its own, and takes the
// new mark without reading the row again (Follows). Any other mark means
// another user came in between: the window keeps the old one, and its next
// action is refused. After an action whose answer was lost the mark never
// says whose the change was (workstations may share a user code): the
// action's own token does (savetoken.h).
//
// The column is the program's own: no grid, list of columns, export or
// default print layout shows it (IsMarkColumn).

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

class TADOConnection;
struct TBatchStatement;   // batch.h

// The mark a window read a row with, as its action carries it. None: the
// action is not checked (the program's own work outside the windows).
using TReadMark = std::optional<QString>;

namespace RowMark {

inline const QString Column = QStringLiteral("RowVer");
// The mark of a row never changed since the column was added.
inline const QString Unchanged = QStringLiteral("0");

// True for the mark's column, whatever its letter case.
bool IsMarkColumn(const QString &field);

// A stored value as a mark: null or empty is Unchanged.
QString Of(const QVariant &stored);

// The change count n of a mark (0 for Unchanged or anything unreadable).
qint64 Count(const QString &mark);
// Who made the change (the user's name, else the code) and when; empty /
// invalid when the mark does not say (Unchanged).
QString Who(const QString &mark);
QDateTime When(const QString &mark);

// The mark after current, made by the user named now (now invalid: the clock).
QString Next(const QString &current, const QString &userCode, const QString &userName,
             const QDateTime &now = QDateTime());
// The same for many rows changed by one user at one moment: who and when
// made once (MadeBy), each row's next count put before it.
QString MadeBy(const QString &userCode, const QString &userName, const QDateTime &now = QDateTime());
QString Next(const QString &current, const QString &madeBy);

// True when stored is the mark right after read: one change since, a window's
// own after a done action (whose own it is says only the action's token:
// savetoken.h).
bool Follows(const QString &stored, const QString &read);

// "该单据已被<用户>于<时间>修改，请重新打开后再操作。" of the stored mark (the
// clause with who and when only when the mark says it).
QString DocChangedText(const QString &stored);
// "该单据已被其他用户删除，请重新打开后再操作。": the document the window
// read is gone (another user deleted it).
QString DocDeletedText();
// "该资料已被其他用户修改，请刷新后再修改。"
QString ListChangedText();
// "修改资料时没有带上读取时的修改标记，不能保存。": a change of a marked row
// sent without the mark it was read with (or with none: NULL).
QString NoMarkText();
// True when a refusal's words are DocChangedText's, DocDeletedText's,
// ListChangedText's or SourceChangedText's: the window says them under "提示" with the warning icon.
bool IsChangedText(const QString &said);

// ---- the claim: the one check of a change mark, every writer's
//
// A claim moves the stored mark of a row from the mark the writer read to the
// next one in one conditional UPDATE inside the writer's transaction: the
// stored mark is compared by the statement's own WHERE, never read first and
// written after. Of two writers that read the same mark, whatever the order
// their reads and claims interleave in and on either database, only the first
// claim changes the row; the other changes nothing and its writer is refused.
// The program's writers claim through Claim or ClaimWhere; the server's named
// statements that write a row in one statement say it with the two pieces
// below (the values :read and :next). The stored mark is compared as Of reads
// it: trimmed, and NULL or empty (a row another program wrote) as Unchanged.
// The server makes :next itself from :read and the session's user, and
// refuses a claiming statement sent without :read (server/statementinput.h).
#define ZUVO_ROWMARK_CLAIM_SET "RowVer = :next"
#define ZUVO_ROWMARK_STORED "COALESCE(NULLIF(TRIM(RowVer), ''), '0')"
#define ZUVO_ROWMARK_CLAIM_WHERE ZUVO_ROWMARK_STORED " = :read"
// The same with its value bound in order ('?'), for a statement whose values go so.
#define ZUVO_ROWMARK_CLAIM_WHERE_IN_ORDER ZUVO_ROWMARK_STORED " = ?"

// Claims the rows of table that where names (the caller's condition on its
// own columns, its values in params; read and next are the claim's own
// names): their mark moves from read to next, and the caller's sets ("col =
// :v", values in params) are written by the same statement. Answers the rows
// changed: 0 when no such row holds the mark read. Throws TDbError.
int ClaimWhere(TADOConnection &conn, const QString &table, const QString &where, QVariantMap params,
               const QString &read, const QString &next, const QStringList &sets = {});

// The claim of a row by its key inside the caller's transaction: the row's
// mark moves on from read to its next one, by the user given. An empty
// answer when done; otherwise the stored row's mark differs (or it is gone)
// and the answer is DocChangedText of what is stored (listRow:
// ListChangedText). One update, and a read only when the claim fails; a row
// that is gone answers DocDeletedText (listRow: ListChangedText). Throws
// TDbError.
QString Claim(TADOConnection &conn, const QString &table, const QString &keyColumn, const QVariant &key,
              const QString &read, const QString &userCode, const QString &userName, bool listRow = false);

// Claim with the next mark made already (the user's, by Next): the claim's
// statement is ClaimStatement's, so that a save may send it with its
// transaction's start and read its answer here (TADOConnection::
// BeginTransReadingAhead answers the same statement with the same values).
// On a connection that carries an action's token (savetoken.h) a claim that
// is done writes the token with it (SaveToken::NoteClaim); one refused
// because the token is stored already (an earlier send of the same action
// was done and moved the mark on) throws SaveToken::TStoredAlready instead of
// naming a change: the caller answers the action as done.
QString ClaimAs(TADOConnection &conn, const QString &table, const QString &keyColumn, const QVariant &key,
                const QString &read, const QString &next, bool listRow = false);
TBatchStatement ClaimStatement(const QString &table, const QString &keyColumn, const QVariant &key,
                               const QString &read, const QString &next);

// Claim with a read mark that may be none (then nothing is checked or moved on).
QString Claim(TADOConnection &conn, const QString &table, const QString &keyColumn, const QVariant &key,
              const TReadMark &read, const QString &userCode, const QString &userName, bool listRow = false);

// The refusal of an action on a row changed since it was read, for a writer
// that looks before it claims (to say "changed" before its other refusals):
// DocChangedText (listRow: ListChangedText) of stored, empty when stored is the
// mark read or the row is gone (stored empty). Looking is no claim: the write
// still claims the mark.
QString ChangedRefusal(const QString &stored, const QString &read, bool listRow = false);

// ---- what a save takes from another document
//
// Lines (or values) taken over from a source document (a plan, an order, a
// stocktake, a production order, ...) are saved only while the source is as
// it was when they were taken: the picker keeps the source's mark, read with
// what it took, and the save compares it inside its transaction. What the
// posting engine writes into a source (taken quantities, completion flags)
// does not move its mark, so other documents' takings never count.

// The sources of a document's new lines: number -> the mark it held when
// taken; and for each source line taken from (LineKey) the quantity other
// documents had taken from it then (its JHSHL as the picker read it), so that
// a save sees whether the line's open quantity changed since the pick.
using TTaken = QHash<QString, QString>;
// The key of a source line among TTaken's: its document, goods code and line number.
QString LineKey(const QString &no, const QString &goods, const QString &line);
// The name under which a save sent to the server carries them among its
// header values (a map of number -> mark).
inline const QString TakenField = QStringLiteral("RowVerTaken");
// TTaken as a value that travels, and back (anything else: none taken).
QVariantMap TakenValue(const TTaken &taken);
TTaken TakenOf(const QVariant &value);

// "来源单据<no>已被其他用户修改，请重新选取。"
QString SourceChangedText(const QString &no);

// Inside the saving transaction: the refusal (SourceChangedText) of a save
// adding what was taken from document no of table, unless that document
// still meets holds (the caller's condition on its own columns, e.g. audited
// and not void) and still holds the mark taken. Empty when it does. Throws
// TDbError.
QString TakenRefusal(TADOConnection &conn, const QString &table, const QString &keyColumn, const QString &no,
                     const QString &taken, const QString &holds);
// The one read TakenRefusal makes, for a save that reads it ahead.
TBatchStatement TakenRead(const QString &table, const QString &keyColumn, const QString &no, const QString &holds);

// The source lines of document no that taken names (goods code, line
// number), as LineKey made their keys.
QList<QPair<QString, QString>> TakenLines(const TTaken &taken, const QString &no);

// Inside the saving transaction: the refusal (SourceChangedText) of a save
// adding what was taken from the lines given (goods code, line number; a line
// with no number takes from no line) of document no, whose lines are kept in
// lineTable under keyColumn, bm and DNo, unless each of them still has in
// takenColumn what other documents had taken of it when it was picked
// (taken's entry of its LineKey): another document that took from the line,
// gave some back or was voided since changed the open quantity the clerk saw.
// A line without such an entry, or gone since, is refused alike. Empty when
// every line is as it was picked. The document's lines are read in one
// statement, however many of them were taken. Throws TDbError.
// The one read TakenLinesRefusal makes of document no's lines, for a save
// that reads it ahead with its transaction's start.
TBatchStatement TakenLinesRead(const QString &lineTable, const QString &keyColumn, const QString &takenColumn,
                               const QString &no);
QString TakenLinesRefusal(TADOConnection &conn, const QString &lineTable, const QString &keyColumn,
                          const QString &takenColumn, const QString &no,
                          const QList<QPair<QString, QString>> &lines, const TTaken &taken);

// The row's mark as stored now; empty when the row is gone. Throws TDbError.
QString Stored(TADOConnection &conn, const QString &table, const QString &keyColumn, const QVariant &key);

} // namespace RowMark
