/*
 * Saves the firm's profile row in wwl_comp. Save checks that the texts can be stored, numbers the
 * fields as statement parameters, and then inserts or updates inside one transaction, depending on
 * whether a row had been read before. Fields and Captions are parallel lists: a position found in
 * one is used in the other, so both must change together.
 */
#include "masterdata/company.h"

#include "core/datamodule.h"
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
    // Every text may be stored, before the write lock.
    if (const TMdResult texts = CheckTexts(values, [](const QString &field) {
            const qsizetype i = Fields().indexOf(field);
            return i < 0 ? field : Captions().at(i).chopped(1);   // without its "："
        }, u"wwl_comp"_s);
        !texts.IsOk())
        return texts;
    TADOConnection &db = fm_data->ADOMain;
    QVariantMap params;
    QStringList cols;
    int n = 0;
    // Columns and parameters share one counter: comp becomes :v0, lxr becomes :v1, up to lx_email
    // as :v5. The loops below rebuild the markers from the same numbers.
    for (const QString &f : Fields()) {
        params.insert(u"v"_s + QString::number(n++), values.value(f).toString());
        cols << f;
    }
    try {
        TTransaction trans(db);
        if (original.isEmpty()) {
            // Another user may have written the profile since the window found none.
            if (db.Scalar(u"select count(*) from wwl_comp"_s).toLongLong() > 0)
                return TMdResult::Changed();
            QStringList marks;
            for (int i = 0; i < n; ++i)
                marks << u":v"_s + QString::number(i);
            db.Execute(u"insert into wwl_comp("_s + cols.join(',') + u") values("_s + marks.join(',') + ')', params);
        } else {
            QVariant id;
            for (auto it = original.cbegin(); it != original.cend(); ++it)
                if (it.key().compare(u"id"_s, Qt::CaseInsensitive) == 0)
                    id = it.value();
            // Claimed before the update and in the same transaction: when the claim is refused,
            // Save leaves without reaching the update or Commit.
            const TMdResult claim = ClaimRow(db, u"wwl_comp"_s, u"id"_s, id, ReadMark(original));
            if (!claim.IsOk())
                return claim;
            QStringList sets;
            for (int i = 0; i < n; ++i)
                sets << cols.at(i) + u" = :v"_s + QString::number(i);
            params.insert(u"id"_s, id);
            db.Execute(u"update wwl_comp set "_s + sets.join(',') + u" where id = :id"_s, params);
        }
        trans.Commit();
    } catch (const TDbError &e) {
        return TMdResult::Fail(e);
    }
    return TMdResult::Done();
}

} // namespace Company
