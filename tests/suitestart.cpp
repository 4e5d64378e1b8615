// Built into every suite: the statement watch (support/statementwatch.h) is
// installed as the suite's application starts, before any of its tests runs.

#include "statementwatch.h"

#include <QCoreApplication>

namespace {
void startWatch()
{
    StatementWatch::Install();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(startWatch)
