#pragma once
// Save tokens: a new document is never stored twice because an answer was lost.
//
// When an add begins, the window draws a token (a UUID). The save that stores
// the new document writes the token, in its own transaction, into a table of
// its own (wwl_save_token: token, table, number, moment; the token unique),
// so the token is stored exactly when the document is. After a save whose
// result is not known (the answer lost after the commit went out), the
// window looks the token up before it saves again or discards the input: a
// stored token names the stored document.
//
// The token goes with the save without passing through every routine: the
// caller puts it on the connection that saves (TScope; on the application
// server's path the session does so for the request that carries it), and
// each save path notes the new document's table and number (Note) once it
// has drawn the number, inside its transaction. Note writes nothing when the
// connection carries no token (an edit, a save without a window's add).
// A token is a UUID of 36 characters: any other text is refused in words. A
// token already stored by an earlier save is never stored again: that save
// is rolled back and answered as saved, under the number of the document
// stored then (TStoredAlready), as a lookup after a lost answer finds it.

#include "platform/dataset/dberror.h"

#include "platform/dataset/adoconnection.h"

#include <QString>
#include <QVariant>
#include <optional>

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
