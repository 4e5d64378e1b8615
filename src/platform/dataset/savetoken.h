#pragma once
// Save tokens: a save or an action whose answer was lost is found by a token
// of its own, never by who made the change.
//
// Each add, each edit's save and each click that may write a document (作废,
// 删除, 审核, 反审核, a window's own actions) carries a token (a UUID) drawn by
// the window. Whatever the action writes, in its own transaction, it writes
// the token with into a table of its own (wwl_save_token: token, table,
// number, moment, user; the token unique), so the token is stored exactly
// when the action's change is. After an action whose result is not known
// (the answer lost after the commit went out), the window looks the token up
// before it acts again: a stored token says the action was done, and names
// its document; none says it was not, whoever changed the document since (a
// second workstation of the same user code among them).
//
// The token goes with the action without passing through every routine: the
// caller puts it on the connection that writes (TScope; on the application
// server's path the session does so for the request that carries it). An add
// notes its new document's table and number (Note) once it has drawn the
// number; a change of a stored document notes it with the claim of its
// change mark (rowmark.h: the claim is the one check every writer of a
// document makes), the first claim of a transaction naming the document.
// Nothing is written when the connection carries no token (the program's own
// work outside the windows).
// A token is a UUID of 36 characters: any other text is refused in words. A
// token already stored by an earlier save is never stored again: that save
// is rolled back and answered as saved, under the number of the document
// stored then (TStoredAlready), as a lookup after a lost answer finds it.

#include "platform/dataset/dberror.h"

#include "platform/dataset/adoconnection.h"

#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

namespace SaveToken {

// The table of the tokens.
inline const QString Table = QStringLiteral("wwl_save_token");

// A new token (a UUID without braces).
QString Draw();

// Why a token sent from outside is no save token (an empty text: it is one,
// or there is none).
QString Refusal(const QString &token);
// The same for a value of a request: a text as above; anything else (a list,
// an object, a number, a truth value, null) is no token.
QString Refusal(const QVariant &sent);

// The token conn carries while it lives (none: empty token), with the code
// of the user who saves (stored with it: only that user finds it again).
// Scopes nest: the one made last counts while it lives, and the one it hid
// counts again after it (a click's token, and inside it the save's own).
// Throws TDbError (Refusal) for a text that is no token.
class TScope {
public:
    TScope(TADOConnection &conn, const QString &token, const QString &user = QString());
    ~TScope();
    TScope(const TScope &) = delete;
    TScope &operator=(const TScope &) = delete;

private:
    TADOConnection *m_conn;
    bool m_set;
    std::optional<std::pair<QString, QString>> m_hidden;   // the token and user of the scope this one hides
};

// Thrown by Note when an earlier save stored the token for a document of the
// same table: the caller rolls its save back and answers it as saved, under
// Number() (its message, for a caller that does not, names that document).
class TStoredAlready : public TDbError {
public:
    explicit TStoredAlready(const QString &number);
    const QString &Number() const { return m_number; }

private:
    QString m_number;
};

// The token conn carries now (empty: none).
QString Carried(const TADOConnection &conn);

// Writes the token conn carries with the new document's table and number, in
// the transaction open on conn; a second Note in the same transaction writes
// nothing (one document per save), and one after a rolled-back transaction
// writes it again: the token stays the connection's while its scope lives.
// Throws TDbError; TStoredAlready when an earlier save stored the token with
// a document of this table (in words when it was another table's).
void Note(TADOConnection &conn, const QString &table, const QString &number);
// Writes the token conn carries with the document whose change mark the
// transaction open on conn has just claimed (table, its number), unless the
// token is stored already (by this transaction's first claim, or by an
// earlier one of the same action): nothing is read, the row goes with the
// transaction's next statement or its commit. Nothing when conn carries no
// token. Throws TDbError.
void NoteClaim(TADOConnection &conn, const QString &table, const QString &number);
// The one read of a claim refused by a mark that moved on: the row's mark as
// stored (empty: the row is gone) and the number stored under the token conn
// carries, when the token is stored by an earlier send of the action (it was
// done: its claim moved the mark; a token written by this transaction's own
// earlier claim or add counts as none). Without a token: the mark alone.
struct TClaimed {
    QString stored;   // the row's mark (empty: gone)
    QString tokenNo;  // the number the carried token is stored with (empty: none)
};
TClaimed ReadClaimed(TADOConnection &conn, const QString &table, const QString &keyColumn, const QVariant &key);
// The read Note makes first, for a transaction that reads it ahead with its
// start (TADOConnection::BeginTransReadingAhead); none when conn carries no token.
std::optional<TBatchStatement> NoteReadAhead(const TADOConnection &conn);

// The number of the document stored under token in table (names of tables
// compare without regard to case; empty: none is). An empty table finds the
// token in whatever table (a window that leaves its tables to the server).
// user given: only a token that user's save stored (the application server
// answers no one for another user's document).
// Throws TDbError (the database cannot be read: the caller says so; a text
// that is no token: Refusal).
QString Find(TADOConnection &conn, const QString &token, const QString &table, const QString &user = QString());

} // namespace SaveToken
