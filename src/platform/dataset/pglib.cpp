/*
 * Opens libpq at run time and resolves the functions the driver needs into one table of pointers,
 * so the program starts even where the library is absent. The first Get() does the loading, and
 * its outcome, a table or null, is kept for the life of the process. A table set through
 * SetForTests takes precedence over the loaded one for as long as it is set.
 */
#include "platform/dataset/pglib.h"

#include <atomic>

#include <dlfcn.h>

namespace PgLib {

namespace {
template <typename F>
bool load(void *lib, const char *name, F &f)
{
    // dlsym returns an untyped address; F, deduced from the table's field, gives it its signature,
    // which nothing checks against the library.
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

const TFunctions *loadAll()
{
    void *lib = nullptr;
    // The versioned name comes first; plain "libpq.so" is tried only if that fails to open, not if
    // it opens but lacks a function.
    for (const char *name : {"libpq.so.5", "libpq.so"}) {
        if ((lib = dlopen(name, RTLD_LAZY | RTLD_LOCAL)))
            break;
    }
    if (!lib)
        return nullptr;
    static TFunctions f;
    // The && chain stops at the first missing name, leaving later fields null, so a partly filled
    // table must not be handed out.
    const bool all = load(lib, "PQconnectdbParams", f.connectdbParams) && load(lib, "PQstatus", f.status)
        && load(lib, "PQerrorMessage", f.errorMessage) && load(lib, "PQfinish", f.finish)
        && load(lib, "PQsocket", f.socket) && load(lib, "PQsendQuery", f.sendQuery)
        && load(lib, "PQsendQueryParams", f.sendQueryParams) && load(lib, "PQsendPrepare", f.sendPrepare)
        && load(lib, "PQsendQueryPrepared", f.sendQueryPrepared) && load(lib, "PQsetSingleRowMode", f.setSingleRowMode)
        && load(lib, "PQconsumeInput", f.consumeInput) && load(lib, "PQisBusy", f.isBusy)
        && load(lib, "PQgetResult", f.getResult) && load(lib, "PQclear", f.clear)
        && load(lib, "PQresultStatus", f.resultStatus) && load(lib, "PQresultErrorField", f.resultErrorField)
        && load(lib, "PQresultErrorMessage", f.resultErrorMessage) && load(lib, "PQntuples", f.ntuples)
        && load(lib, "PQnfields", f.nfields) && load(lib, "PQfname", f.fname) && load(lib, "PQftype", f.ftype)
        && load(lib, "PQfmod", f.fmod) && load(lib, "PQfsize", f.fsize) && load(lib, "PQgetvalue", f.getvalue)
        && load(lib, "PQgetlength", f.getlength) && load(lib, "PQgetisnull", f.getisnull)
        && load(lib, "PQcmdTuples", f.cmdTuples) && load(lib, "PQcmdStatus", f.cmdStatus)
        && load(lib, "PQoidValue", f.oidValue) && load(lib, "PQunescapeBytea", f.unescapeBytea)
        && load(lib, "PQfreemem", f.freemem) && load(lib, "PQtransactionStatus", f.transactionStatus)
        && load(lib, "PQserverVersion", f.serverVersion) && load(lib, "PQbackendPID", f.backendPID)
        && load(lib, "PQsetnonblocking", f.setnonblocking) && load(lib, "PQflush", f.flush)
        && load(lib, "PQputCopyEnd", f.putCopyEnd) && load(lib, "PQgetCopyData", f.getCopyData);
    // Pipeline mode is used where the library offers it (libpq 14 or later).
    if (all && !(load(lib, "PQenterPipelineMode", f.enterPipelineMode)
                 && load(lib, "PQexitPipelineMode", f.exitPipelineMode) && load(lib, "PQpipelineSync", f.pipelineSync)
                 && load(lib, "PQpipelineStatus", f.pipelineStatus)))
        f.enterPipelineMode = nullptr;
    // The library is never closed, since these pointers lead into it.
    return all ? &f : nullptr;
}
} // namespace

namespace {
std::atomic<const TFunctions *> g_forTests{nullptr};
}

const TFunctions *Get()
{
    // Initialisation of a function's static is thread-safe and runs once, so a failed load is not
    // retried.
    static const TFunctions *const f = loadAll();
    const TFunctions *replaced = g_forTests.load();
    return replaced ? replaced : f;
}

void SetForTests(const TFunctions *functions)
{
    // Only the pointer is kept: the table must outlive its use, and null brings the loaded one
    // back.
    g_forTests = functions;
}

} // namespace PgLib
