#pragma once
// Checking a user code and password against wwl_user.

#include <QString>

#include <functional>

class TADOConnection;

enum class TLoginCheck {
    Ok,
    Refused,   // no such user, a wrong password or a disabled user
    Later,     // the application server checks no password of the code now (its sentence says why)
};

// Compares code and password for equality only (bound values). An old
// plain-text password is replaced by its hash at this good login. A disabled
// user (Flat = 'Y') is refused. Throws TDbError when the table cannot be read.
TLoginCheck CheckUserPassword(TADOConnection &conn, const QString &userCode, const QString &password,
                              QString &userName);

class Tfm_data;

// The password the built-in supervisor is delivered with; a login with it asks
// for a new password before the main window opens.
QString DeliveredPassword();

// The one check of the password at a login. When an application server answers,
// its hello checks the password and that logged-in session is kept for the
// calls that follow; only when none answers is the password checked here on
// the local database. `meanwhile` runs while a server checks the password
// (never when none answers). Later, with the server's sentence in *why, when
// the server takes no login of the code without a login token now (too many
// failed logins of the code, or too many attempts from this address): the
// password is not checked here either. Throws TDbError when the local table
// cannot be read.
TLoginCheck CheckLogin(Tfm_data &dm, const QString &userCode, const QString &password, QString &userName,
                       const std::function<void()> &meanwhile = {}, QString *why = nullptr);
