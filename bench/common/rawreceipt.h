#pragma once
// A receipt's header and lines written plainly: one transaction, no
// numbering, no source check, no tracking. The baseline of the posting
// figures, into the same tables with the same database checks.
//
// On SQLite through the benchmark's own connection, each statement prepared
// once; on PostgreSQL on a libpq connection of its own to the same database,
// the whole receipt (BEGIN, header, lines, COMMIT) sent as one pipeline of
// prepared statements and its results read once.

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

class TADOConnection;

struct TRawReceipt {
    QString no;
    // rq, ZRDH, gy_bh, ygid, user_name_bh, bbid, sbid, bz, JianDanRQ
    QVariantList header;
    // DNo, LDNo, bm, shl, jj, jj2, jj3, je, je2, je3, bz, zk, lldNo, lldshl
    QList<QVariantList> lines;
};

class TRawWriter {
public:
    explicit TRawWriter(TADOConnection &conn);
    ~TRawWriter();
    TRawWriter(const TRawWriter &) = delete;
    TRawWriter &operator=(const TRawWriter &) = delete;

    // Throws TDbError when the database refuses it (nothing is written then).
    void Write(const TRawReceipt &r);
    // A session setting made on the benchmark's connection, made on the
    // writer's own too (PostgreSQL; on SQLite they are the same connection).
    void Session(const char *sql);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
