#pragma once
// Users and their rights rows, without any window: the users window, the
// password change and the maintenance console call these. Every write runs in
// one transaction on the connection given; passwords are stored as salted hashes.

#include "platform/dataset/rowmark.h"

#include <QList>
#include <QString>
#include <QStringList>

class TADOConnection;

// One rights row of wwl_user1: a flag per field, 'Y' or 'N' (stored texts pass through).
struct TRightsFlags {
    QString DSP, ADP, EDP, ZFP, DLP, PRP, JJ, JE, SHP, EXE;
    QString WGB;   // no window reads it; written 'N' unless the maintenance console sets it
    bool operator==(const TRightsFlags &) const = default;
};

// The flags the rights panel shows, in the order of its check boxes, with their labels.
struct TRightsFlagField {
    const char *field;
    const char *label;
    QString TRightsFlags::*member;
};
const QList<TRightsFlagField> &RightsFlagFields();

// Function tree of the users window.
struct TFunctionNode {
    QString name;   // DJ_Name
    QString fid;    // F_ID
};
struct TFunctionGroup {
    QString id;     // Y_ID
    QString name;   // Y_Name
    QList<TFunctionNode> functions;   // in the tree's order
};

// Two users at one user row or rights row: the write functions take the row's
// change mark as the window read it (platform/dataset/rowmark.h). With a mark,
// a row another user changed or deleted since is not written: TDbError with
// RowMark's ListChangedText, after rolling back. Without one (the program's
// own work) nothing is checked. Password writes (the user's own change, the
// hash upgrade at login) leave the mark alone, and an edit writes the password
// only when one is typed, so neither overwrites the other.
namespace UsersRights {

// "MG" + three digits, one above the highest numbered code (MG001 for the first).
QString NextUserCode(TADOConnection &conn);

// Adds a user with a rights row for every function (view 'Y', all else 'N').
// One transaction; answers the new code. Throws TDbError after rolling back.
QString AddUser(TADOConnection &conn, const QString &name, const QString &password, const QString &department,
                const QString &created);

// Writes a user's row; EN_time := now. An empty `newPassword` keeps the stored one.
// Throws TDbError.
void UpdateUser(TADOConnection &conn, const QString &code, const QString &name, const QString &newPassword,
                const QString &department, const QString &created, const QString &disabled,
                const TReadMark &read = {});

// Deletes a user and the user's rights rows in one transaction. The supervisor's
// account is never deleted here (TDbError). Throws TDbError after rolling back.
void DeleteUser(TADOConnection &conn, const QString &code, const QString &supervisorCode,
                const TReadMark &read = {});

// The user's rights row for a function; false when there is none. mark (when
// asked) gets the row's change mark.
bool LoadRights(TADOConnection &conn, const QString &code, const QString &fid, TRightsFlags &flags,
                QString *mark = nullptr);
// Stores the flags into the existing row (a missing row is added, unless a
// mark was read: then the row is gone and the save refused). One transaction.
// Answers the row's mark after the save (empty without a read mark). Throws TDbError.
QString SaveRights(TADOConnection &conn, const QString &code, const QString &fid, const TRightsFlags &flags,
                   const TReadMark &read = {});

// The function tree: shown groups in database order, their shown functions in
// the reverse of the query's order (each is put first under its group).
QList<TFunctionGroup> LoadFunctionTree(TADOConnection &conn);

// The conditions of the user search, caption -> column.
const QList<QPair<QString, QString>> &UserSearchFields();
// The statement of the user list ("" condition: every user but the supervisor),
// with the parameters :supervisor and (for a condition) :text.
QString UserListSql(const QString &column = QString());

// Bulk rights rows of the maintenance console, each in one transaction; TDbError after rolling back.
// A rights row for every user but the supervisor; answers how many were added.
int InsertRightsForAllUsers(TADOConnection &conn, const QString &fid, const TRightsFlags &flags,
                            const QString &supervisorCode);
void InsertSupervisorRights(TADOConnection &conn, const QString &fid, const QString &supervisorCode);

// The password change of the logged-in user.
enum class TPasswordChange { Ok, WrongOldPassword };
// Checks the old password of the user with this code and name and stores the new one
// (hashed). Throws TDbError.
TPasswordChange ChangePassword(TADOConnection &conn, const QString &code, const QString &name,
                               const QString &oldPassword, const QString &newPassword);

} // namespace UsersRights
