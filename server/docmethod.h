#pragma once
// What every server document method shares (the consumables, the purchase
// requisition, the facility documents, the purchase order, the production
// documents, the gate and engineering records): the actions by
// number, the rights each needs, the refusal of a call made while the
// client's own bracket is open, the state read inside the saving transaction
// and its refusals, the maker-or-supervisor rule, the number drawn inside the
// transaction, the maker stamped on a new document, the plain state changes
// (void, delete, audit, un-audit) and the answer as one TSaveResult.
//
// A method's work runs inside Guarded: a TDocRefusal thrown anywhere in it
// comes back as Refused with its reason; a database error (after the
// transaction guard has rolled back) as Failed with the database's words;
// either way nothing is written. The method answers the reason as Wire()
// gives it, so the client tells the two apart. Table and column
// names come only from the methods' constants; every value is bound.

#include "servercontext.h"

#include "platform/dataset/batch.h"
#include "platform/dataset/saveresult.h"
#include "platform/dataset/textcheck.h"
#include "platform/shell/typednumber.h"

#include <QVariantMap>
#include <cstddef>
#include <limits>
#include <functional>

class TADOConnection;
namespace LineRules {
struct TRules;
struct TLine;
}

// A refusal inside a document method: its reason is what the client shows.
struct TDocRefusal {
    QString reason;
};

// The actions of a document method, as the clients number them. Action 7 is
// the facilities' audited edit and production's close-out; 8 production's remark.
namespace DocAction {
enum : int {
    Add = 1, Edit = 2, Void = 3, Delete = 4, Audit = 5, Unaudit = 6, EditAudited = 7, CloseOut = 7, Remark = 8
};
}

// A document's tables, as its method names them.
struct TDocTables {
    QString header;        // "P_QGD_TOP"
    QString lines;         // "P_QGD_Main"
    QString key;           // the number column of both: "SQ_NO"
    QString numberLabel;   // " 请购单号", as the refusals say it
    QString makerCode;     // the maker's user code column: "zdr_bh"
};

// Who may delete a void document.
enum class TVoidDelete {
    Anyone,           // unaudited and void documents are deleted alike
    SupervisorOnly,   // a void document only by the supervisor
    VoidOnly,         // only a void document is deleted ("请先作废，后删除。谢谢！")
};

// Where a kind's state rules differ.
struct TDocRules {
    TVoidDelete voidDelete = TVoidDelete::Anyone;
    QString closedField;   // non-empty: an audited document is un-audited only while it reads 'F'
};

// The columns a plain state change writes, where a kind names them its own way.
struct TStateColumns {
    QString audit = QStringLiteral("zt");   // the audit flag
    QString isVoid = QStringLiteral("zf");  // the void flag
    QString voidAlso;   // a second flag set with the void one ("B_ZF"); empty: none
    QString auditor;    // the auditor's name, stamped on audit and blanked on un-audit; empty: none
    QString param = QStringLiteral("no");   // the key's parameter name
};

// A document's state as the database holds it inside the transaction.
struct TDocState {
    bool exists = false;
    QString zt, zf, makerCode, closed;
    QString mark;   // its change mark (platform/dataset/rowmark.h)
};

namespace DocMethod {
// A value as text, trimmed; null is empty.
QString TextOf(const QVariant &v);
// A value as text as it stands; null is empty.
QString PlainTextOf(const QVariant &v);
// The moment as the registers store it: "yyyy-MM-dd HH:mm:ss".
QString NowText();
// The session's user as a register names it: the user name, else the code.
QString UserLabel(const TServerContext &ctx);
// Whether the session's user made a row: by user code (names are not unique);
// a row stored before its maker's code was recorded is known by the name alone.
bool IsMaker(const TServerContext &ctx, const QString &makerCode, const QString &makerName);
// A whole number a method's argument gives (an action, a function ID), read
// by the program's one reader ("１" and "1.0" are 1); 0 when it gives none
// (no action and no function ID is 0).
inline int WholeArg(const QVariant &value)
{
    const qint64 n = TypedNumber::Whole(value).value_or(0);
    return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? int(n) : 0;
}

// The row of a method's kind table whose funcId is the value given (the
// function ID as text); null when none.
template <class TKindRow, std::size_t N>
const TKindRow *KindOf(const TKindRow (&kinds)[N], const QVariant &funcId)
{
    const int id = WholeArg(funcId);
    for (const TKindRow &k : kinds)
        if (k.funcId == id)
            return &k;
    return nullptr;
}
// The verb of an action in the refusals: "编辑", "作废", ...
QString VerbOf(int action);
// The right an action needs (actions 7 and 8, the audited edit, the close-out
// and the remark, need the view right: their privileged code is checked by
// their method).
TNeed NeedOf(int action);

// Runs a method's work: Done with the number it answers, Refused with the
// reason of a TDocRefusal, or Failed with the database's words.
TSaveResult Guarded(const std::function<QString()> &work);
// Puts an answer into the method's out values: the number at noAt; or none and
// the reason (as Wire gives it) at reasonAt.
void Answer(QVariantList &args, int noAt, int reasonAt, const TSaveResult &r);
// Refuses unless the session's user has the action's right on funcId.
void RequireRight(const TServerContext &ctx, int funcId, int action);
// Refuses (with refusal, else NoRightText) unless the user has need on funcId.
void RequireNeed(const TServerContext &ctx, int funcId, TNeed need, const QString &refusal = {});
// Refuses while a bracket of this client is open: the work would run inside
// the client's transaction, and a later roll back of it would undo it. The
// refusal's words are the kind's own when given.
void RequireNoOpenBracket(const TServerContext &ctx, const QString &refusal = {});
// The checks of a save's input that need no database read, made before the
// write lock is asked for: every text of every value given may be stored
// (TextCheck; a line's text is named with its row), and the list of lines at
// linesAt (-1: none) holds at most the MaxDocumentLines setting's number of
// lines. caption names a field as the window titles it (empty: its name).
// A text longer than its column takes (TextCheck::MaxLength, a memo of
// headerTable or lineTable any) is refused, named by its caption.
void CheckInput(const TServerContext &ctx, const QVariantList &args, int linesAt,
                const TextCheck::TCaption &caption = {}, const QString &headerTable = {},
                const QString &lineTable = {});
// Refuses with the line rules' first refusal that needs no database read
// (their count is CheckInput's, against the server's setting).
void CheckLineForm(const LineRules::TRules &rules, const QVector<LineRules::TLine> &lines);

// Refuses an empty number with "<label>不能为空".
void RequireNumber(const QString &number, const QString &label);

// The day whose yymm heads a new number: the ISO date text given, or today.
QDate NumberDay(const QVariant &v);
// The next free number of the header for prefix and day; drawn inside the
// caller's transaction, which holds the write lock. Refuses with
// emptyRefusal when none could be drawn.
QString DrawNumber(TADOConnection &conn, const TDocTables &t, const QString &prefix, const QDate &day,
                   const QString &emptyRefusal);
// Stamps a new header: number, maker code and name from the session,
// unaudited and not void (in the kind's own flag columns).
void StampNew(const TServerContext &ctx, const TDocTables &t, const QString &makerName, const QString &number,
              QVariantMap &header, const TStateColumns &cols = {});

// The document's state; closedField (if any) read beside it. StateRead: its
// one read, for a save that reads it ahead with its transaction's start.
TBatchStatement StateRead(const TDocTables &t, const QString &number, const QString &closedField = {});
TDocState ReadState(TADOConnection &conn, const TDocTables &t, const QString &number,
                    const QString &closedField = {});
// The refusals of an action on what the database holds: the document, its
// state, then the maker (only the maker or the supervisor edits, voids or
// deletes).
void CheckState(const TServerContext &ctx, const TDocTables &t, const TDocRules &rules, int action,
                const QString &number, const TDocState &s);

// ---- two users on one document (platform/dataset/rowmark.h)
// The change mark the client read the document with: the header value
// RowVer ("0" when it names none).
QString ReadMarkOf(const QVariant &header);
// Refuses (RowMark::NoMarkText) a change of a stored row whose values name no
// mark it was read with in the mark's own form (RowMark::IsMark; "-", the
// client's word for none read, is left to CheckMark): as the providers refuse
// it, never read as a row never changed. Every method that writes a stored document
// asks it before anything is written.
void RequireMark(const QVariant &header);
// The refusal of an action on a document changed since the client read it:
// RowMark's words, unless the stored mark is the one read. A document that is
// gone is left to CheckState's refusal. Looking is no claim: the action's
// write still claims the mark (ClaimMark).
void CheckMark(const TDocState &s, const QString &readMark);
// A document the client read (its header names a mark, "-" being none) and
// that is gone now: another user deleted it, said as that (never as a
// document that is not there, which reads as the clerk's own mistake).
void RefuseDeleted(bool exists, const QVariant &header);
// The same for a row whose stored mark was read with it (empty: gone);
// listRow: a list's row, said with RowMark::ListChangedText.
void CheckMark(const QString &stored, const QString &readMark, bool listRow = false);
// The same for an action that writes: a mark moved on by an earlier send of
// this very action (the request's token is stored, platform/dataset/
// savetoken.h) is no other user's change; the action was done, and
// SaveToken::TStoredAlready is thrown instead (Guarded answers it as done).
void CheckMark(const TServerContext &ctx, const QString &stored, const QString &readMark, bool listRow = false);
// The stored row's mark moved on by the session's user (RowMark::Claim, the
// one check every writer makes); the claim refuses (RowMark's words) when
// another connection moved it meanwhile.
// (next: the mark made already by RowMark::Next, for a claim sent ahead.)
void ClaimMark(const TServerContext &ctx, const QString &table, const QString &keyColumn, const QVariant &key,
               const QString &readMark, bool listRow = false, const QString &next = {});
// The whole check of an action on a stored document, inside the transaction:
// its state read (with closedField), the mark the client read (CheckMark), the
// state's refusals (CheckState), then the save's own reads (reads: the goods
// of its lines, ...), then the mark claimed (a delete's too, before the
// document goes): every read and refusal comes before the first write.
// claimNext: the mark ClaimAhead made for a claim sent with the transaction's
// start (its answer is read here); empty: the claim is made here.
TDocState CheckAndClaim(const TServerContext &ctx, const TDocTables &t, const TDocRules &rules, int action,
                        const QString &number, const QVariant &header, const std::function<void()> &reads = {},
                        const QString &claimNext = {});

// ---- a save's reads sent with its transaction's start
// (TADOConnection::BeginTransReadingAhead: on a database server they go with
// the start and the write lock in one round trip; the same read made later
// inside the transaction takes its answer from there.)
// The reads DrawNumber makes first: the highest number of the head, and the
// request's save token.
QList<TBatchStatement> NumberReads(const TADOConnection &conn, const TDocTables &t, const QString &prefix,
                                   const QDate &day);
// The claim CheckAndClaim makes of the document's mark as the client read it
// (header), moved on by the session's user: the mark it gives in *next, for
// CheckAndClaim. Sent after the document's other reads (its state first).
TBatchStatement ClaimAhead(const TServerContext &ctx, const TDocTables &t, const QString &number,
                           const QVariant &header, QString *next);
// Every read a document method sends with its transaction's start: an add's
// own reads (own: its lines' goods, ...) and the number's (NumberReads, of
// prefix and day); any other action's state first (with closedField), its own
// reads, then the claim of its mark (ClaimAhead, the next mark in *claimNext).
QList<TBatchStatement> ReadsAhead(const TServerContext &ctx, const TDocTables &t, int action, const QString &number,
                                  const QString &closedField, const QList<TBatchStatement> &own,
                                  const QString &prefix, const QDate &day, const QVariant &header,
                                  QString *claimNext);

// The writes below go with the transaction's next statement or its commit
// (TADOConnection::ExecuteLater: nothing reads their counts; a failure is
// said by the statement it went with).
// The values as table's columns store them: a column the schema marks a day
// or a moment is read by the program's one date reader (TypedDate) and
// given in its stored form ("2026/02/03" is '2026-02-03'); a text that is no
// date is refused (TDocRefusal: «<caption> 不是有效的日期，请重新输入。»,
// the caption the windows give the column). InsertRow and UpdateRow store
// through it: no server method writes a date column around the reader.
QVariantMap StoredDates(const QString &table, QVariantMap values);
// Leaves out of values a day or moment column given back the text it holds
// that is no date (an older row's, shown marked and left as it was): it stays
// as stored. The row (keyColumn = key) is read only for such a text.
// UpdateRow does it first.
void DropKeptDates(TADOConnection &conn, const QString &table, const QString &keyColumn, const QVariant &key,
                   QVariantMap &values);
// Whether table.column is checked as a day or moment (StoredDates reads it).
bool IsDateColumn(const QString &table, const QString &column);
// "INSERT INTO table (...) VALUES (...)" of the values given.
void InsertRow(TADOConnection &conn, const QString &table, const QVariantMap &values);
// "UPDATE table SET c = :c, ... WHERE keyColumn = :<keyParam>" of the values given.
void UpdateRow(TADOConnection &conn, const QString &table, const QString &keyColumn, const QVariant &key,
               QVariantMap values, const QString &keyParam = QStringLiteral("key_no"));
// Updates the header's columns given on the document's row.
void UpdateHeader(TADOConnection &conn, const TDocTables &t, const QString &number, const QVariantMap &values);
// One row per document in table: updated when present, else inserted with its key.
void PutRow(TADOConnection &conn, const QString &table, const QString &keyColumn, const QString &number,
            QVariantMap values);
// Removes the document's lines.
void DeleteLines(TADOConnection &conn, const TDocTables &t, const QString &number);
// Void, delete (lines, then header), audit or un-audit: the plain state changes.
void ApplyStateChange(TADOConnection &conn, const TDocTables &t, int action, const QString &number);
// Void, audit or un-audit of one row of table by its key, in the kind's own
// columns; who (when given) is bound as the auditor's name on audit.
void SetState(TADOConnection &conn, const QString &table, const QString &keyColumn, const QVariant &key,
              const TStateColumns &cols, int action, const QVariant &who = {});
} // namespace DocMethod
