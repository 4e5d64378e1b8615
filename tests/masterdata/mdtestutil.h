#pragma once
// Small helpers of the master-data tests: a logged-in user with rights, and
// reading the database back.

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "platform/dataset/adoquery.h"
#include "testsupport.h"

#include <QString>
#include <QVariant>

namespace MdTest {

// Logs a user in for the tests (no server, no password).
inline void Login(const QString &code, const QString &name = QStringLiteral("测试员"),
                  const QString &date = QStringLiteral("2024-05-15"))
{
    TLoginState &s = LoginState();
    s.LoginUserCode = code;
    s.LoginUserName = name;
    s.LoginDate = date;
}

// One rights row; flags in the order DSP ADP EDP ZFP DLP SHP PRP JJ JE EXE, e.g. "YYYYYYYYYY".
inline void Grant(TTestProgram &p, const QString &user, int funcId, const QString &flags = QStringLiteral("YYYYYYYYYY"))
{
    QStringList v;
    for (QChar c : flags)
        v << QStringLiteral("'%1'").arg(c);
    p.Exec(QStringLiteral("insert into wwl_user1(bm,F_ID,DSP,ADP,EDP,ZFP,DLP,SHP,PRP,JJ,JE,EXE) values('%1','%2',%3)")
               .arg(user)
               .arg(funcId)
               .arg(v.join(',')));
}

inline QVariant Scalar(const QString &sql, const QVariantMap &params = {})
{
    return fm_data->ADOMain.Scalar(sql, params);
}

inline int Count(const QString &sql, const QVariantMap &params = {})
{
    return Scalar(sql, params).toInt();
}

// The whole content of a table as text, to prove that a refusal changed nothing.
inline QString Dump(const QString &table)
{
    const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, QStringLiteral("select * from ") + table, {});
    QStringList lines;
    for (const TRow &r : rs.rows) {
        QStringList cells;
        for (const QVariant &v : r)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        lines << cells.join('|');
    }
    lines.sort();
    return lines.join('\n');
}

// A program folder with its database and data module, and a logged-in user
// (the program folder resets the login state, so the user comes after it).
class TMdProgram : public TTestProgram {
public:
    explicit TMdProgram(const QString &user = QStringLiteral("MG002"), const QString &date = QStringLiteral("2024-05-15"))
    {
        DataModule();
        Login(user, QStringLiteral("测试员"), date);
    }
};

} // namespace MdTest
