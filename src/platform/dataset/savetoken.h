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

#include <QString>

class TADOConnection;

namespace SaveToken {

// The table of the tokens.
inline const QString Table = QStringLiteral("wwl_save_token");

// A new token (a UUID without braces).
QString Draw();

// The token conn carries while it lives (none: empty token).
class TScope {
public:
    TScope(TADOConnection &conn, const QString &token);
    ~TScope();
    TScope(const TScope &) = delete;
    TScope &operator=(const TScope &) = delete;

private:
    TADOConnection *m_conn;
    bool m_set;
};

// The token conn carries now (empty: none).
QString Carried(const TADOConnection &conn);

// Writes the token conn carries with the new document's table and number, in
// the transaction open on conn; the token is taken: a second Note of the same
// save writes nothing. Throws TDbError.
void Note(TADOConnection &conn, const QString &table, const QString &number);

// The number of the document stored under token in table (names of tables
// compare without regard to case; empty: none is). An empty table finds the
// token in whatever table (a window that leaves its tables to the server).
// Throws TDbError (the database cannot be read: the caller says so).
QString Find(TADOConnection &conn, const QString &token, const QString &table);

} // namespace SaveToken
