#pragma once
// The methods of the application server, called by name with every argument
// by reference: a method reads and replaces the argument list. The table
// itself is in methods.cpp; errors are thrown as TDbError.

#include "servercontext.h"

#include <QVariantList>

using TServerMethod = void (*)(TServerContext &ctx, QVariantList &args);

// A method and the right a user needs to call it (a method may check more itself).
struct TServerMethodDef {
    const char *name;
    TServerMethod method;
    int funcId;
    TNeed need;
};

namespace ServerMethods {
// A method by name (case ignored); null when there is none.
const TServerMethodDef *Find(const QString &name);
QStringList Names();
} // namespace ServerMethods
