#include "suitehelpers.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"

#include <QWidget>

using namespace Qt::StringLiterals;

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
