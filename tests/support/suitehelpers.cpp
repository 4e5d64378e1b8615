#include "suitehelpers.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"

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

QString DumpTable(TADOConnection &db, const QString &table)
{
    const TResultSet rs = TADOQuery::Fetch(db, u"select * from "_s + table, {});
    QStringList out;
    for (const TRow &r : rs.rows) {
        QStringList cells;
        for (const QVariant &v : r)
            cells << (v.isNull() ? u"<null>"_s : v.toString());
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
