#pragma once
// A result of libpq's, cleared with its holder (the logins' reader and the
// console's statements on PostgreSQL).

#include <libpq-fe.h>

class TADOConnection;

// The libpq connection under an open PostgreSQL connection of Qt's (nullptr when there is none).
PGconn *PgHandle(TADOConnection &conn);

struct TPgResult {
    PGresult *r;
    explicit TPgResult(PGresult *result) : r(result) {}
    ~TPgResult() { PQclear(r); }
    TPgResult(const TPgResult &) = delete;
    TPgResult &operator=(const TPgResult &) = delete;
};
