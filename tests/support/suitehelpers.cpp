#include "suitehelpers.h"

#include "platform/dataset/rowmark.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dialect.h"

#include <QWidget>

using namespace Qt::StringLiterals;

void GrantRights(TADOConnection &db, const QString &user, const QStringList &funcIds, const QString &flags)
{
    const QStringList names{u"ADP"_s, u"EDP"_s, u"ZFP"_s, u"DLP"_s, u"SHP"_s,
                            u"PRP"_s, u"JJ"_s,  u"JE"_s,  u"EXE"_s, u"DSP"_s};
    for (const QString &fid : funcIds) {
        QVariantMap p{{u"bm"_s, user}, {u"fid"_s, fid}};
        for (int i = 0; i < names.size(); ++i)
            p.insert(names[i], QString(flags.at(i)));
        db.Execute(u"delete from wwl_user1 where bm = :bm and F_ID = :fid"_s, {{u"bm"_s, user}, {u"fid"_s, fid}});
        db.Execute(u"insert into wwl_user1 (bm, F_ID, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE, DSP) values "
                   "(:bm, :fid, :ADP, :EDP, :ZFP, :DLP, :SHP, :PRP, :JJ, :JE, :EXE, :DSP)"_s,
                   p);
    }
}

QVariantMap WithStoredMark(TADOConnection &db, const QString &table, const QString &keyColumn, const QString &no,
                           QVariantMap values)
{
    if (!no.isEmpty())
        values.insert(RowMark::Column, RowMark::Stored(db, table, keyColumn, no));
    return values;
}

QString DumpTable(TADOConnection &db, const QString &table, bool withMark)
{
    const TResultSet rs = TADOQuery::Fetch(db, u"select * from "_s + table, {});
    QStringList out;
    for (const TRow &r : rs.rows) {
        QStringList cells;
        for (int i = 0; i < r.size(); ++i)
            if (withMark || !RowMark::IsMarkColumn(rs.fields.value(i)))
                cells << (r[i].isNull() ? u"<null>"_s : r[i].toString());
        out << cells.join(u'|');
    }
    out.sort();
    return out.join(u'\n');
}

void Shot(QWidget *w, const QString &name)
{
    if (const QString dir = qEnvironmentVariable("ZUVO_SHOT_DIR"); !dir.isEmpty())
        w->grab().save(dir + u'/' + name + u".png"_s);
}

void CreateConsoleRole(TADOConnection &db, const QString &role, const QString &pw)
{
    const QString database = Dialect::ParsePg(db.DatabaseFile()).database;
    const QString grants[] = {
        u"DROP ROLE IF EXISTS %1"_s,
        u"CREATE ROLE %1 LOGIN PASSWORD '"_s + pw + u"'"_s,
        u"GRANT CONNECT ON DATABASE "_s + database + u" TO %1"_s,
        u"GRANT USAGE ON SCHEMA public TO %1"_s,
        u"GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1"_s,
        u"REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON wwl_user, wwl_user1 FROM %1"_s,
        u"GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO %1"_s,
    };
    for (const QString &sql : grants)
        db.Execute(sql.arg(role));
}

void DropConsoleRole(TADOConnection &db, const QString &role)
{
    db.Execute(u"DROP OWNED BY %1"_s.arg(role));
    db.Execute(u"DROP ROLE %1"_s.arg(role));
}
