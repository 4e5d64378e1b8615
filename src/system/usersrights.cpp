/*
 * Maintains user accounts in wwl_user and their rights per function in wwl_user1, where a row is
 * found by user code and F_ID. Adding a user also creates a rights row for each non-blank function
 * id. LoadRights hands out the flags with the row's mark, and SaveRights takes that mark back to
 * refuse a write over someone else's change; updating and deleting a user rely on marks in the
 * same way. Each function that writes opens a transaction and commits as its last database step,
 * so an exception on the way leaves before the commit.
 */
#include "usersrights.h"

#include "core/loginstate.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/password.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

// Used for every new rights row. The placeholders must match the keys built in rightsParams, and a
// new flag column has to be added in both places.
const QString kInsertRights = QStringLiteral(
    "insert into wwl_user1(bm,F_ID,DSP,ADP,EDP,DLP,PRP,SHP,ZFP,JJ,JE,EXE,WGB) "
    "values(:bm,:FID,:DSP,:ADP,:EDP,:DLP,:PRP,:SHP,:ZFP,:JJ,:JE,:EXE,:WGB)");

// Only a null string takes the default. An empty but non-null string is passed on as it is.
QString flagOr(const QString &v, const char *def)
{
    return v.isNull() ? QString::fromLatin1(def) : v;
}

// Flags that were never set are written as "N", so a default TRightsFlags grants nothing.
QVariantMap rightsParams(const QString &code, const QString &fid, const TRightsFlags &f)
{
    return {{QStringLiteral("bm"), code},       {QStringLiteral("FID"), fid},
            {QStringLiteral("DSP"), flagOr(f.DSP, "N")}, {QStringLiteral("ADP"), flagOr(f.ADP, "N")},
            {QStringLiteral("EDP"), flagOr(f.EDP, "N")}, {QStringLiteral("DLP"), flagOr(f.DLP, "N")},
            {QStringLiteral("PRP"), flagOr(f.PRP, "N")}, {QStringLiteral("SHP"), flagOr(f.SHP, "N")},
            {QStringLiteral("ZFP"), flagOr(f.ZFP, "N")}, {QStringLiteral("JJ"), flagOr(f.JJ, "N")},
            {QStringLiteral("JE"), flagOr(f.JE, "N")},   {QStringLiteral("EXE"), flagOr(f.EXE, "N")},
            {QStringLiteral("WGB"), flagOr(f.WGB, "N")}};
}

// The mark after read, by the login user.
QString nextMark(const QString &read)
{
    const TLoginState &login = LoginState();
    return RowMark::Next(RowMark::Of(read), login.LoginUserCode, login.LoginUserName);
}

// The user's row claimed (platform/dataset/rowmark.h); read by no window,
// its mark moves on from the stored one.
void claimUser(TADOConnection &conn, const QString &code, const TReadMark &read)
{
    const TLoginState &login = LoginState();
    // A mark passed in is compared as the window read it. Without one, the stored mark is fetched
    // here, so only a change between this read and the claim can make the claim fail.
    const QString held = read ? *read : RowMark::Stored(conn, QStringLiteral("wwl_user"), QStringLiteral("bm"), code);
    if (!read && held.isEmpty())
        return;   // no such user: the caller's own refusal
    // An empty result means the claim did not take the row. Throwing here stops the caller before
    // its own statements and its commit, so this must run inside the caller's transaction.
    if (!RowMark::Claim(conn, QStringLiteral("wwl_user"), QStringLiteral("bm"), code, held, login.LoginUserCode,
                        login.LoginUserName, /*listRow*/ true)
             .isEmpty())
        throw TDbError(RowMark::ListChangedText());
}

TRightsFlags allFlags(const QString &v)
{
    TRightsFlags f;
    for (const TRightsFlagField &field : RightsFlagFields())
        f.*field.member = v;
    // WGB is not in RightsFlagFields, so the loop does not reach it.
    f.WGB = v;
    return f;
}

} // namespace

// Ties each column name to its caption and struct member. LoadRights and SaveRights both loop over
// it, and SaveRights puts the names into SQL as column and parameter names, so they must be exact
// column names.
const QList<TRightsFlagField> &RightsFlagFields()
{
    static const QList<TRightsFlagField> fields = {
        {"DSP", "查看：", &TRightsFlags::DSP}, {"ADP", "增加：", &TRightsFlags::ADP},
        {"EDP", "编辑：", &TRightsFlags::EDP}, {"ZFP", "作废：", &TRightsFlags::ZFP},
        {"DLP", "删除：", &TRightsFlags::DLP}, {"PRP", "打印：", &TRightsFlags::PRP},
        {"JJ", "单价：", &TRightsFlags::JJ},   {"JE", "金额：", &TRightsFlags::JE},
        {"SHP", "审核：", &TRightsFlags::SHP}, {"EXE", "导出Excel：", &TRightsFlags::EXE},
    };
    return fields;
}

namespace UsersRights {

// Takes the highest number in use plus one, padded to at least three digits. With MG007 and MG012
// stored the result is MG013, with no matching code MG001, and after MG999 comes MG1000. Gaps are
// not filled, but the number of a deleted highest user is given out again.
QString NextUserCode(TADOConnection &conn)
{
    const TResultSet rs = TADOQuery::Fetch(conn, QStringLiteral("select bm from wwl_user where bm like 'MG%'"), {});
    static const QRegularExpression form(QStringLiteral("^MG(\\d+)$"));
    qint64 highest = 0;
    for (const TRow &row : rs.rows) {
        // The query also returns codes such as MGA1, which the pattern drops. Comparing numbers
        // instead of text matters from four digits on, because "MG1000" sorts before "MG999".
        const auto m = form.match(row.value(0).toString().trimmed());
        if (m.hasMatch())
            highest = std::max(highest, m.captured(1).toLongLong());
    }
    return QStringLiteral("MG") + QStringLiteral("%1").arg(highest + 1, 3, 10, QLatin1Char('0'));
}

QString AddUser(TADOConnection &conn, const QString &name, const QString &password, const QString &department,
                const QString &created)
{
    TTransaction trans(conn);
    const QString code = NextUserCode(conn);
    // EN_time starts as null and is first filled by UpdateUser. Only the password's hash is
    // stored.
    conn.Execute(QStringLiteral("insert into wwl_user(bm,name,pass,bumen,ST_time,EN_time,Flat) "
                                "values(:bm,:name,:pass,:bumen,:STTime,:ENTime,:Flat)"),
                 {{QStringLiteral("bm"), code},
                  {QStringLiteral("name"), name.trimmed()},
                  {QStringLiteral("pass"), Password::Hash(password)},
                  {QStringLiteral("bumen"), department},
                  {QStringLiteral("STTime"), created},
                  {QStringLiteral("ENTime"), QVariant()},
                  {QStringLiteral("Flat"), QStringLiteral("N")}});
    const TResultSet funcs = TADOQuery::Fetch(conn, QStringLiteral("select distinct F_ID from wwl_dj"), {});
    TRightsFlags flags = allFlags(QStringLiteral("N"));
    // A new user may view every function and do nothing else: DSP is "Y", all other flags stay
    // "N".
    flags.DSP = QStringLiteral("Y");
    for (const TRow &row : funcs.rows) {
        const QString fid = row.value(0).toString().trimmed();
        if (fid.isEmpty())
            continue;
        conn.Execute(kInsertRights, rightsParams(code, fid, flags));
    }
    trans.Commit();
    return code;
}

// An empty newPassword keeps the stored one, because the pass column is then left out of the
// statement. EN_time is set to the current time on each update.
void UpdateUser(TADOConnection &conn, const QString &code, const QString &name, const QString &newPassword,
                const QString &department, const QString &created, const QString &disabled,
                const TReadMark &read)
{
    QVariantMap p{{QStringLiteral("bm"), code},
                  {QStringLiteral("name"), name.trimmed()},
                  {QStringLiteral("bumen"), department},
                  {QStringLiteral("st"), created},
                  {QStringLiteral("en"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                  {QStringLiteral("flat"), disabled}};
    QString sql = QStringLiteral("update wwl_user set name=:name,bumen=:bumen,ST_time=:st,EN_time=:en,Flat=:flat");
    if (!newPassword.isEmpty()) {
        sql += QStringLiteral(",pass=:pass");
        p.insert(QStringLiteral("pass"), Password::Hash(newPassword));
    }
    sql += QStringLiteral(" where bm=:bm");
    TTransaction trans(conn);
    // The claim comes first, so a row changed by someone else is refused before its fields are
    // overwritten.
    claimUser(conn, code, read);
    // Reached with zero rows when no mark was given and the user is missing, since claimUser
    // returns quietly in that case.
    if (conn.Execute(sql, p) != 1)
        throw TDbError(QStringLiteral("用户 %1 不存在").arg(code));
    trans.Commit();
}

void DeleteUser(TADOConnection &conn, const QString &code, const QString &supervisorCode, const TReadMark &read)
{
    // Code and supervisor are compared without regard to case, so "mg001" is refused when the
    // supervisor is "MG001". A blank code is refused too.
    if (code.trimmed().isEmpty() || code.trimmed().compare(supervisorCode, Qt::CaseInsensitive) == 0)
        throw TDbError(QStringLiteral("不能删除该用户"));
    TTransaction trans(conn);
    claimUser(conn, code, read);
    conn.Execute(QStringLiteral("delete From Wwl_user Where bm=:bm"), {{QStringLiteral("bm"), code}});
    // The rights must go with the user. If MG012 was the highest code, the next new user gets
    // MG012 again and would find any rows left behind.
    conn.Execute(QStringLiteral("delete From Wwl_user1 Where bm=:bm"), {{QStringLiteral("bm"), code}});
    trans.Commit();
}

// Returns false when the user has no row for this function, and then leaves `flags` and `mark`
// untouched.
bool LoadRights(TADOConnection &conn, const QString &code, const QString &fid, TRightsFlags &flags, QString *mark)
{
    const TResultSet rs = TADOQuery::Fetch(
        conn, QStringLiteral("select * from wwl_user1 where bm=:bm and F_ID=:fid"),
        {{QStringLiteral("bm"), code}, {QStringLiteral("fid"), fid}});
    if (rs.rows.isEmpty())
        return false;
    const TRow &row = rs.rows.first();
    // Columns are looked up by name, ignoring case, because "select *" fixes no order. A missing
    // column gives a null string, which a later save writes as "N".
    auto value = [&](const QString &field) {
        for (int i = 0; i < rs.fields.size(); ++i)
            if (rs.fields[i].compare(field, Qt::CaseInsensitive) == 0)
                return row.value(i).toString();
        return QString();
    };
    flags = TRightsFlags{};
    for (const TRightsFlagField &f : RightsFlagFields())
        flags.*f.member = value(QString::fromLatin1(f.field));
    flags.WGB = value(QStringLiteral("WGB"));
    if (mark) {
        *mark = RowMark::Unchanged;
        for (int i = 0; i < rs.fields.size(); ++i)
            if (RowMark::IsMarkColumn(rs.fields[i]))
                *mark = RowMark::Of(row.value(i));
    }
    return true;
}

// With a mark, the row is updated only while it still holds that mark; otherwise an exception is
// thrown. Without one, an existing row is updated from its stored mark and a missing row is
// inserted. Returns the row's new mark if one was passed in, else an empty string.
QString SaveRights(TADOConnection &conn, const QString &code, const QString &fid, const TRightsFlags &flags,
                   const TReadMark &read)
{
    QStringList sets;
    QVariantMap p{{QStringLiteral("bm"), code}, {QStringLiteral("fid"), fid}};
    for (const TRightsFlagField &f : RightsFlagFields()) {
        const QString field = QString::fromLatin1(f.field);
        // Builds pieces such as "DSP=:DSP". WGB is not among them, so an update leaves it alone
        // and only the insert below writes it.
        sets << field + QStringLiteral("=:") + field;
        p.insert(field, flagOr(flags.*f.member, "N"));
    }
    const QString where = QStringLiteral("bm=:bm and F_ID=:fid");
    const QString next = read ? nextMark(*read) : QString();
    TTransaction trans(conn);
    // Read with a mark, the row is written by its claim: only while it holds
    // the mark read, which moves on in the same statement. Read by no window,
    // the row's mark moves on from the one stored (none stored: no row yet).
    TReadMark held = read;
    // `held` stays unset when the query finds no row. That skips the claim, leaves n at 0 and
    // leads to the insert.
    if (!held) {
        TSqlRows q = conn.Query(QStringLiteral("select RowVer from wwl_user1 where ") + where,
                                {{QStringLiteral("bm"), code}, {QStringLiteral("fid"), fid}});
        if (q.next())
            held = RowMark::Of(q.value(0));
    }
    const int n = held ? RowMark::ClaimWhere(conn, QStringLiteral("wwl_user1"), where, p, *held,
                                             read ? next : nextMark(*held), sets)
                       : 0;
    if (n == 0) {
        // A caller that read a mark expects the row to exist, so zero rows means it was changed or
        // removed meanwhile. Inserting here would bring a deleted row back.
        if (read)
            throw TDbError(RowMark::ListChangedText());
        conn.Execute(kInsertRights, rightsParams(code, fid, flags));
    }
    trans.Commit();
    return next;
}

QList<TFunctionGroup> LoadFunctionTree(TADOConnection &conn)
{
    QList<TFunctionGroup> groups;
    // Without coalesce, rows whose S_ID is null would drop out, since null<>'F' is not true in
    // SQL. The function query below needs it for the same reason.
    const TResultSet g = TADOQuery::Fetch(
        conn, QStringLiteral("select Y_ID,Y_Name from Wwl_dj_leibie where coalesce(S_ID,'')<>'F'"), {});
    for (const TRow &row : g.rows) {
        TFunctionGroup group{row.value(0).toString(), row.value(1).toString(), {}};
        const TResultSet f = TADOQuery::Fetch(
            conn, QStringLiteral("select DJ_Name,F_ID from Wwl_dj where Y_ID=:a and coalesce(S_ID,'')<>'F'"),
            {{QStringLiteral("a"), row.value(0)}});
        // Prepending reverses the query's order: rows A, B, C become C, B, A. A group without
        // functions is still returned, with an empty list.
        for (const TRow &fr : f.rows)
            group.functions.prepend(TFunctionNode{fr.value(0).toString(), fr.value(1).toString()});
        groups << group;
    }
    return groups;
}

const QList<QPair<QString, QString>> &UserSearchFields()
{
    static const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("用户编号"), QStringLiteral("bm")},
        {QStringLiteral("用户名"), QStringLiteral("name")},
        {QStringLiteral("部门"), QStringLiteral("bumen")},
    };
    return fields;
}

// The caller binds :supervisor in both forms, but :text only when `column` is one of the search
// fields. Any other value gives the unfiltered list.
QString UserListSql(const QString &column)
{
    for (const auto &f : UserSearchFields()) {
        // The column name goes into the SQL text itself, so only an exact match with a known field
        // may pass. The quoted % signs survive arg() because no digit follows them.
        if (f.second == column)
            return QStringLiteral("select * from wwl_user where %1 like '%' || :text || '%' and bm<>:supervisor "
                                  "order by bm")
                .arg(column);
    }
    return QStringLiteral("select * from wwl_user where bm<>:supervisor order by bm");
}

// Gives every user except the supervisor the same flags for one function and returns how many
// users that were. The supervisor's own row comes from InsertSupervisorRights.
int InsertRightsForAllUsers(TADOConnection &conn, const QString &fid, const TRightsFlags &flags,
                            const QString &supervisorCode)
{
    TTransaction trans(conn);
    const TResultSet users = TADOQuery::Fetch(conn, QStringLiteral("select bm from wwl_user where bm<>:supervisor"),
                                              {{QStringLiteral("supervisor"), supervisorCode}});
    for (const TRow &row : users.rows)
        conn.Execute(kInsertRights, rightsParams(row.value(0).toString(), fid, flags));
    trans.Commit();
    return users.rows.size();
}

void InsertSupervisorRights(TADOConnection &conn, const QString &fid, const QString &supervisorCode)
{
    TTransaction trans(conn);
    // Everything is "Y" here, WGB included, because allFlags sets it as well.
    conn.Execute(kInsertRights, rightsParams(supervisorCode, fid, allFlags(QStringLiteral("Y"))));
    trans.Commit();
}

// Code and name must both match a row. An unknown user gets WrongOldPassword as well, so the
// result does not tell the two cases apart.
TPasswordChange ChangePassword(TADOConnection &conn, const QString &code, const QString &name,
                               const QString &oldPassword, const QString &newPassword)
{
    TTransaction trans(conn);
    const TResultSet rs = TADOQuery::Fetch(
        conn, QStringLiteral("select pass from Wwl_user where bm=:bm and name=:name"),
        {{QStringLiteral("bm"), code}, {QStringLiteral("name"), name}});
    for (const TRow &row : rs.rows) {
        const QString stored = row.value(0).toString();
        // The old password is checked here and not in the query, because the column holds what
        // Password::Hash produced and Verify has to compare against it.
        if (!Password::Verify(oldPassword, stored))
            continue;
        conn.Execute(QStringLiteral("update Wwl_user set pass=:pass where bm=:bm and name=:name and "
                                    "coalesce(pass,'')=:old"),
                     {{QStringLiteral("pass"), Password::Hash(newPassword)},
                      {QStringLiteral("bm"), code},
                      {QStringLiteral("name"), name},
                      {QStringLiteral("old"), stored}});
        trans.Commit();
        return TPasswordChange::Ok;
    }
    return TPasswordChange::WrongOldPassword;
}

} // namespace UsersRights
