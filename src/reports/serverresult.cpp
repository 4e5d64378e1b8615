/*
 * Gives report windows a shared way to hold, parameterise and rerun a provider's dataset. A window
 * gets its dataset from Provided, fills a parameter map, then passes both to Reopen.
 */
#include "reports/serverresult.h"

#include "core/datamodule.h"
#include "platform/dataset/clientdataset.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace ServerResult {

// The map lives as long as the process. An entry turns null when its dataset is deleted, so
// Provided then makes a new one. Use the reference at once: inserting another name can move the
// entries.
QPointer<TClientDataSet> &Kept(const char *className)
{
    static QHash<QString, QPointer<TClientDataSet>> results;
    return results[QLatin1String(className)];
}

TClientDataSet *Provided(QPointer<TClientDataSet> &held, QObject *owner, const QString &objectName,
                         const QString &provider)
{
    if (!fm_data)
        return nullptr;
    if (!held || held->parent() != owner) {
        held = new TClientDataSet(owner);
        held->setObjectName(objectName);
        held->SetProvider(fm_data->RemoteProvider(provider));
    }
    return held;
}

QVariantMap PeriodParams(const TReportQuery &query)
{
    // A last day of 31 January gives d2 as 1 February, in ISO form.
    return {{u"d1"_s, query.From.toString(u"yyyy-MM-dd"_s)}, {u"d2"_s, query.To.addDays(1).toString(u"yyyy-MM-dd"_s)}};
}

void ChooseParty(const TReportQuery &query, QString &statement, QVariantMap &params, const QString &byCode,
                 const QString &codeParam, const QString &byName)
{
    if (query.Party.kind == TPartyFilter::Code) {
        statement = byCode;
        params.insert(codeParam, query.Party.value);
    } else if (query.Party.kind == TPartyFilter::Name) {
        statement = byName;
        params.insert(u"partyName"_s, query.Party.value);
    }
}

void Reopen(TClientDataSet &ds, const QString &statement, const QVariantMap &params)
{
    ds.Close();
    ds.SetStatement(statement);
    ds.SetParams(params);
    ds.Open();
}

} // namespace ServerResult
