#pragma once
// The steps that bring an existing database up to a schema's tables,
// columns, indexes and storage settings, and drop what the schema retires
// (Schema::Upgrade, the start's upgrade).

#include <QStringList>

class TADOConnection;
namespace SchemaModel {
class TModel;
}
namespace UpgradeWaits {
class TWaits;
}

namespace SchemaSteps {
// Each step in a transaction of its own (inside the caller's, on SQLite's
// start: a step that fails is undone alone); on PostgreSQL its table's lock
// waited for a try at a time (waits). A step that cannot be made is left out
// and named in failures; answers how many were made. Throws TDbError when
// the database cannot be read, and when the database server cannot be
// reached (a connection lost stops the upgrade: nothing after it runs).
int Run(TADOConnection &conn, const SchemaModel::TModel &model, QStringList *failures, UpgradeWaits::TWaits &waits);
} // namespace SchemaSteps
