#pragma once
// The providers of the application server: name -> base table, key fields and
// the operations a change set may carry. The table itself is in providers.cpp.

#include "platform/dataset/provider.h"

#include <QVector>

namespace ServerProviders {
// Every provider, in the order of the table.
const QVector<TProviderDef> &All();
// A provider by name (case ignored); null when there is none.
const TProviderDef *Find(const QString &name);
} // namespace ServerProviders
