#pragma once
// Checking a user code and password against wwl_user.

#include <QString>

class TADOConnection;

enum class TLoginCheck {
    Ok,
    Refused,   // no such user, a wrong password or a disabled user
};

// Compares code and password for equality only (bound values). An old
// plain-text password is replaced by its hash at this good login. A disabled
// user (Flat = 'Y') is refused. Throws TDbError when the table cannot be read.
TLoginCheck CheckUserPassword(TADOConnection &conn, const QString &userCode, const QString &password,
                              QString &userName);
