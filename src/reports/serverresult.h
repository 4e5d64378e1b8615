#pragma once
// The pieces the report windows on the application server's providers share:
// the dataset a window shows its result in, the period and partner of a run as
// the server's statements take them, and the run itself.
//
// A result kept on the data module outlives its window, so a window opened
// again shows the last result at once; a window may also own its result.

#include "reports/reportsql.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

class QObject;
class TClientDataSet;

namespace ServerResult {

// The holder of the result a report class keeps on the data module.
QPointer<TClientDataSet> &Kept(const char *className);

// The dataset in held, made when there is none yet or it belongs to another
// owner: named objectName, fed by the named provider of the application
// server. Null without a data module.
TClientDataSet *Provided(QPointer<TClientDataSet> &held, QObject *owner, const QString &objectName,
                         const QString &provider);

// The period of a run: d1 its first day, d2 the day after its last (the whole
// of the last day counts).
QVariantMap PeriodParams(const TReportQuery &query);

// The partner of a run: a picked partner's code bound as codeParam selects
// byCode, a name typed bound as "partyName" selects byName; without a partner
// statement stays as it is.
void ChooseParty(const TReportQuery &query, QString &statement, QVariantMap &params, const QString &byCode,
                 const QString &codeParam, const QString &byName);

// Runs statement on ds afresh (a failed run leaves it closed). Throws TDbError.
void Reopen(TClientDataSet &ds, const QString &statement, const QVariantMap &params);

} // namespace ServerResult
