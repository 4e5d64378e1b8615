#pragma once
// The login tokens this workstation's operating-system user carries from one
// login to the next: one per database and user code. The application server
// gives one at a good login; the next hello for that code carries it, and a
// login that carries a valid token is checked even while strangers' wrong
// passwords keep that code from logins without one. They are kept in the
// user's own settings ($XDG_CONFIG_HOME/ZuvoMD/logintokens.ini, by default
// under ~/.config), never in the program's folder, which other users of the
// machine may share or read; the file and its folder are the user's alone.

#include <QString>

namespace LoginTokens {
QString FileName();
// The token for the code on the database (its location as the program names it); empty: none.
QString Read(const QString &database, const QString &userCode);
// Keeps the token the server gave (the one before goes). Written at once when
// no other program of the user is writing the file; otherwise kept, read from
// here, and written by a thread of its own as soon as the other is done (the
// login never waits for it), at the latest when the program ends. A file that
// cannot be written loses nothing but the token: the login stands.
void Write(const QString &database, const QString &userCode, const QString &token);
// Writes what Write kept, waiting for the file's lock (a minute at most). Done
// by itself as the application object goes, and when the program ends.
void FinishWrites();
} // namespace LoginTokens
