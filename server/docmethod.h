#pragma once
// What every server document method shares (the consumables, the purchase
// requisition, the facility documents, the purchase order): the actions by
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

#include "platform/dataset/saveresult.h"

#include <QVariantMap>
#include <functional>

class TADOConnection;

// A refusal inside a document method: its reason is what the client shows.
struct TDocRefusal {
    QString reason;
};

// The actions of a document method, as the clients number them.
namespace DocAction {
enum : int { Add = 1, Edit = 2, Void = 3, Delete = 4, Audit = 5, Unaudit = 6, EditAudited = 7 };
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

// A document's state as the database holds it inside the transaction.
struct TDocState {
    bool exists = false;
    QString zt, zf, makerCode, closed;
};

namespace DocMethod {
// A value as text, trimmed; null is empty.
QString TextOf(const QVariant &v);
// The verb of an action in the refusals: "编辑", "作废", ...
QString VerbOf(int action);
// The right an action needs (the audited edit needs the view right: its
// privileged code is checked by its method).
TNeed NeedOf(int action);

// Runs a method's work: Done with the number it answers, Refused with the
// reason of a TDocRefusal, or Failed with the database's words.
TSaveResult Guarded(const std::function<QString()> &work);
// Refuses unless the session's user has the action's right on funcId.
void RequireRight(const TServerContext &ctx, int funcId, int action);
// Refuses while a bracket of this client is open: the work would run inside
// the client's transaction, and a later roll back of it would undo it.
void RequireNoOpenBracket(const TServerContext &ctx);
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
// unaudited and not void.
void StampNew(const TServerContext &ctx, const TDocTables &t, const QString &makerName, const QString &number,
              QVariantMap &header);

// The document's state; closedField (if any) read beside it.
TDocState ReadState(TADOConnection &conn, const TDocTables &t, const QString &number,
                    const QString &closedField = {});
// The refusals of an action on what the database holds: the document, its
// state, then the maker (only the maker or the supervisor edits, voids or
// deletes).
void CheckState(const TServerContext &ctx, const TDocTables &t, const TDocRules &rules, int action,
                const QString &number, const TDocState &s);

// "INSERT INTO table (...) VALUES (...)" of the values given.
void InsertRow(TADOConnection &conn, const QString &table, const QVariantMap &values);
// Updates the header's columns given on the document's row.
void UpdateHeader(TADOConnection &conn, const TDocTables &t, const QString &number, const QVariantMap &values);
// Removes the document's lines.
void DeleteLines(TADOConnection &conn, const TDocTables &t, const QString &number);
// Void, delete (lines, then header), audit or un-audit: the plain state changes.
void ApplyStateChange(TADOConnection &conn, const TDocTables &t, int action, const QString &number);
} // namespace DocMethod
