#pragma once
// The steps that bring an existing database up to a schema's tables,
// columns, indexes and storage settings, and drop what the schema retires
// (Schema::Upgrade, the start's upgrade).

#include "platform/dataset/upgradewaits.h"

#include <QStringList>

class TADOConnection;
namespace SchemaModel {
class TModel;
}

namespace SchemaSteps {
// One step: its statement, the table it is about (named in the words of a
// wait), and the lock it takes on a table that is there (none for a table
// it makes).
struct TStep {
    QString ddl;
    QString table;
    UpgradeWaits::TLock lock;
};
// The steps a database needs to come up to a schema, read from its catalog.
struct TPlan {
    QList<TStep> steps;
    // Their locks, one a table (UpgradeWaits::Merged): what the upgrade's
    // transaction takes first on PostgreSQL.
    QList<UpgradeWaits::TLock> Locks() const;
};
TPlan Plan(TADOConnection &conn, const SchemaModel::TModel &model);
// The steps of plan, as Run below.
int Run(TADOConnection &conn, const TPlan &plan, QStringList *failures, UpgradeWaits::TWaits &waits);

// Each step in a transaction of its own, or inside the caller's (the start's
// upgrade: a step that fails is undone alone; a lock waited for past its try
// throws, for the caller to try it all again); outside one, on PostgreSQL
// its table's lock waited for a try at a time (waits). A step that cannot be made is left out
// and named in failures; answers how many were made. Throws TDbError when
// the database cannot be read, and when the database server cannot be
// reached (a connection lost stops the upgrade: nothing after it runs).
int Run(TADOConnection &conn, const SchemaModel::TModel &model, QStringList *failures, UpgradeWaits::TWaits &waits);
} // namespace SchemaSteps
