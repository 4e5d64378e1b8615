#include "masterdata/company.h"

#include "core/datamodule.h"
#include "core/tablehelpers.h"
#include "platform/dataset/dberror.h"

using namespace Qt::StringLiterals;

namespace Company {

QStringList Fields()
{
    return {u"comp"_s, u"lxr"_s, u"lxadd"_s, u"lxtel"_s, u"lxfax"_s, u"lx_email"_s};
}

QStringList Captions()
{
    return {u"公司名称："_s, u"联系人："_s, u"联系地址："_s, u"联系电话："_s, u"传真："_s, u"电子邮箱："_s};
}

TMdResult Save(const QVariantMap &values, const QVariantMap &original)
{
    TADOConnection &db = fm_data->ADOMain;
    QVariantMap params;
    QStringList cols;
    int n = 0;
    for (const QString &f : Fields()) {
        params.insert(u"v"_s + QString::number(n++), values.value(f).toString());
        cols << f;
    }
    try {
        TTransaction trans(db);
        if (original.isEmpty()) {
            QStringList marks;
            for (int i = 0; i < n; ++i)
                marks << u":v"_s + QString::number(i);
            db.Execute(u"insert into wwl_comp("_s + cols.join(',') + u") values("_s + marks.join(',') + ')', params);
        } else {
            // The row read is found again by the values it was read with.
            QStringList sets, where;
            for (int i = 0; i < n; ++i)
                sets << cols.at(i) + u" = :v"_s + QString::number(i);
            int k = 0;
            for (auto it = original.cbegin(); it != original.cend(); ++it) {
                if (!IsSafeSqlName(it.key()))
                    continue;
                const QString p = u"o"_s + QString::number(k++);
                if (it.value().isNull()) {
                    where << it.key() + u" is null"_s;
                } else {
                    where << it.key() + u" = :"_s + p;
                    params.insert(p, it.value());
                }
            }
            if (db.Execute(u"update wwl_comp set "_s + sets.join(',') + u" where "_s + where.join(u" and "_s), params)
                == 0)
                return TMdResult::FailSaying(u"公司资料已被其他用户修改，请重新打开。"_s);
        }
        trans.Commit();
    } catch (const TDbError &e) {
        return TMdResult::Fail(e.Message());
    }
    return TMdResult::Done();
}

} // namespace Company
