/*
 * Decides whether a user code and password may log in, and yields the user's name when they may.
 * CheckLogin() asks the application server first and takes its refusal as final; without a server
 * connection, or on a TDbError from it, CheckUserPassword() compares with the wwl_user table. The
 * credentials are put into the data module before either check and emptied again when the login is
 * refused or put off.
 */
#include "core/logincheck.h"

#include "core/datamodule.h"
#include "platform/remote/socketconnection.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/password.h"

TLoginCheck CheckUserPassword(TADOConnection &conn, const QString &userCode, const QString &password,
                              QString &userName)
{
    userName.clear();
    if (userCode.isEmpty())
        return TLoginCheck::Refused;
    const TResultSet rs = TADOQuery::Fetch(
        conn, QStringLiteral("select bm, name, pass, Flat from wwl_user where bm = :bm"), {{QStringLiteral("bm"), userCode}});
    // Under a collation that ignores case, a query for "ab" may also return "AB", so each row is
    // tested and a mismatch moves on to the next.
    for (const TRow &row : rs.rows) {
        // Codes compare exactly, whatever the column's collation.
        if (row.value(0).toString() != userCode)
            continue;
        bool upgrade = false;
        if (!Password::Verify(password, row.value(2).toString(), &upgrade))
            continue;
        // Looked at only after the password matched; " y " counts as disabled too.
        if (row.value(3).toString().trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0)
            return TLoginCheck::Refused;
        if (upgrade) {
            try {
                // The old value in the condition keeps a password changed since the select from
                // being overwritten: the update then matches no row.
                conn.Execute(QStringLiteral("update wwl_user set pass = :pass where bm = :bm and pass = :old"),
                             {{QStringLiteral("pass"), Password::Hash(password)},
                              {QStringLiteral("bm"), userCode},
                              {QStringLiteral("old"), row.value(2).toString()}});
            } catch (const TDbError &) {
                // The hash is written at a later login; this one still succeeds.
            }
        }
        userName = row.value(1).toString();
        return TLoginCheck::Ok;
    }
    return TLoginCheck::Refused;
}

QString DeliveredPassword()
{
    return QStringLiteral("qupel");
}

TLoginCheck CheckLogin(Tfm_data &dm, const QString &userCode, const QString &password, QString &userName,
                       const std::function<void()> &meanwhile, QString *why)
{
    userName.clear();
    if (userCode.isEmpty())
        return TLoginCheck::Refused;
    // A new login is checked anew, never taken from an earlier session.
    if (dm.Socket && dm.Socket->Connected())
        dm.Socket->Close();
    dm.SetServerCredentials(userCode, password);
    if (dm.Socket) {
        try {
            dm.EnsureServer(meanwhile);
            userName = dm.Socket->ServerUserName();
            return TLoginCheck::Ok;
        } catch (const TLoginRefused &e) {
            // A refusal returns from here without trying the local table, so a server's no cannot
            // turn into a local yes.
            dm.SetServerCredentials(QString(), QString());
            if (e.Later()) {
                if (why)
                    *why = e.Message();
                return TLoginCheck::Later;
            }
            return TLoginCheck::Refused;
        } catch (const TDbError &) {
            // No server answers (or it serves another database): checked here instead.
        }
    }
    const TLoginCheck local = CheckUserPassword(dm.ADOMain, userCode, password, userName);
    // After a good local check the credentials stay set in dm.
    if (local != TLoginCheck::Ok)
        dm.SetServerCredentials(QString(), QString());
    return local;
}
