#pragma once
// libpq's functions as the program's PostgreSQL driver uses them, from the
// library loaded at the first PostgreSQL connection (the program does not
// load libpq at its start: most installations run on SQLite).

#include <libpq-fe.h>

namespace PgLib {

struct TFunctions {
    decltype(&::PQconnectdbParams) connectdbParams;
    decltype(&::PQstatus) status;
    decltype(&::PQerrorMessage) errorMessage;
    decltype(&::PQfinish) finish;
    decltype(&::PQsocket) socket;
    decltype(&::PQsendQuery) sendQuery;
    decltype(&::PQsendQueryParams) sendQueryParams;
    decltype(&::PQsendPrepare) sendPrepare;
    decltype(&::PQsendQueryPrepared) sendQueryPrepared;
    decltype(&::PQsetSingleRowMode) setSingleRowMode;
    decltype(&::PQconsumeInput) consumeInput;
    decltype(&::PQisBusy) isBusy;
    decltype(&::PQgetResult) getResult;
    decltype(&::PQclear) clear;
    decltype(&::PQresultStatus) resultStatus;
    decltype(&::PQresultErrorField) resultErrorField;
    decltype(&::PQresultErrorMessage) resultErrorMessage;
    decltype(&::PQntuples) ntuples;
    decltype(&::PQnfields) nfields;
    decltype(&::PQfname) fname;
    decltype(&::PQftype) ftype;
    decltype(&::PQfmod) fmod;
    decltype(&::PQfsize) fsize;
    decltype(&::PQgetvalue) getvalue;
    decltype(&::PQgetlength) getlength;
    decltype(&::PQgetisnull) getisnull;
    decltype(&::PQcmdTuples) cmdTuples;
    decltype(&::PQcmdStatus) cmdStatus;
    decltype(&::PQoidValue) oidValue;
    decltype(&::PQunescapeBytea) unescapeBytea;
    decltype(&::PQfreemem) freemem;
    decltype(&::PQtransactionStatus) transactionStatus;
    decltype(&::PQserverVersion) serverVersion;
    decltype(&::PQbackendPID) backendPID;
    // Sending without blocking: requests go to libpq's buffer, and flush()
    // sends what it can, the driver waiting for the socket under its deadline.
    decltype(&::PQsetnonblocking) setnonblocking;
    decltype(&::PQflush) flush;
    // A COPY the server began: ended at once (COPY is refused).
    decltype(&::PQputCopyEnd) putCopyEnd;
    decltype(&::PQgetCopyData) getCopyData;
    // Pipeline mode (libpq 14 or later; null with an older library).
    decltype(&::PQenterPipelineMode) enterPipelineMode;
    decltype(&::PQexitPipelineMode) exitPipelineMode;
    decltype(&::PQpipelineSync) pipelineSync;
    decltype(&::PQpipelineStatus) pipelineStatus;
};

// The functions, or nullptr when libpq cannot be loaded on this machine.
const TFunctions *Get();
// Tests: the functions the drivers made after this call use instead (a
// library that refuses a send); nullptr: libpq's own again. The functions
// must outlive the connections made with them.
void SetForTests(const TFunctions *functions);

} // namespace PgLib
