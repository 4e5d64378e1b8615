#pragma once
// A receipt written in plain statements: the baseline of the posting figures,
// into the same tables with the same database checks.
//
// TRawWork::Inserts: its header and lines alone, one transaction, no
// numbering, no source check, no tracking (the start-up and other figures).
// TRawWork::Posting and PostingConcurrent: the same work as the posting
// engine's save of a receipt taken from an order, and no more: the writers'
// lock taken as the program takes it (PostgreSQL: the advisory lock under
// READ COMMITTED; SQLite: BEGIN IMMEDIATE), the month's highest numbers read
// as the engine reads them and the next one drawn (gap-free: the highest + 1),
// the header and the lines inserted, the order lines' received quantities and
// completion flags recounted from the receipts that take from them and the
// order header's flag set (not done: the goods prices, the source check, the
// save token, which the engine adds).
//
// On SQLite through the benchmark's own connection, one statement after
// another in one transaction; on PostgreSQL on a libpq connection of its own
// to the same database, as pipelines of prepared statements: Inserts and
// Posting one pipeline a receipt (Posting's writer is the only one: the number
// it draws is the one it is given, and its reads in the pipeline check so),
// PostingConcurrent two (the start, the lock and the number's reads; then the
// writes and the commit), as writers at once must draw it.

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

enum class TRawWork { Inserts, Posting, PostingConcurrent };

class TRawWriter {
public:
    explicit TRawWriter(TADOConnection &conn, TRawWork work = TRawWork::Inserts);
    ~TRawWriter();
    TRawWriter(const TRawWriter &) = delete;
    TRawWriter &operator=(const TRawWriter &) = delete;

    // Throws TDbError when the database refuses it (nothing is written then).
    // Posting: r.no is the number the writer draws (NextNumber); PostingConcurrent:
    // the number is drawn under the lock and r.no ignored. The number written.
    QString Write(const TRawReceipt &r);
    // Posting: the number the next receipt draws, read as the engine reads it
    // (for the caller to put in r.no before a timed Write).
    QString NextNumber();
    // A session setting made on the benchmark's connection, made on the
    // writer's own too (PostgreSQL; on SQLite they are the same connection).
    void Session(const char *sql);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
