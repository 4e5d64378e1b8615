/*
 * Stores one purchase receipt after another with bare SQL, either the inserts alone or with the
 * work of a posting around them: the number's reads, the order's recount and its flag. The
 * constructor prepares the statements once and Write picks the path by the kind of work and the
 * database. On SQLite the statements run one by one on the caller's connection. On PostgreSQL the
 * writer opens a connection of its own, queues a transaction's statements in libpq's pipeline and
 * then reads the answers up to the sync. After a refused statement it sends ROLLBACK, so that the
 * next receipt can begin, and throws TDbError.
 */
#include "rawreceipt.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/docnumber.h"
#include "platform/dataset/pgvalues.h"
#include "purchasing/engine/dockinds.h"
#include "purchasing/engine/postingengine.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <libpq-fe.h>
#include <vector>

namespace {
// The receipt's number fills the first place and the caller's header values the other nine in this
// order, so index 1 of those values is ZRDH, the order that the recount and the flag work on.
const char *const kHeader = "INSERT INTO wwl_jhd_top (jhbh, rq, djlx, ZRDH, gy_bh, ygid, user_name_bh, bbid, sbid, bz, "
                            "JianDanRQ) VALUES (%1, %2, '4003', %3, %4, %5, %6, %7, %8, %9, %10)";
// The number comes first here too, so a line brings fourteen values, bm to begin with DNo and LDNo
// before it.
const char *const kLine = "INSERT INTO wwl_jhd_main (jhbh, DNo, LDNo, bm, shl, jj, jj2, jj3, je, je2, je3, bz, zk, "
                          "lldNo, lldshl) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12, %13, %14, %15)";

// The order's lines the receipt takes from: their received quantities
// recounted from every non-void receipt's lines that take from them, their
// completion flags with them; then the order header's flag.
const char *const kRecount =
    "UPDATE wwl_lld_main SET JHSHL = t.shl, LLFalt = CASE WHEN t.shl >= wwl_lld_main.shl THEN '1' ELSE '0' END "
    "FROM (SELECT d.lldNo, d.LDNo, d.bm, SUM(d.shl) AS shl FROM wwl_jhd_main d JOIN wwl_jhd_top h ON h.jhbh = d.jhbh "
    "WHERE COALESCE(h.zf, '') <> 'Y' AND d.lldNo = :o AND EXISTS (SELECT 1 FROM wwl_jhd_main n WHERE n.jhbh = :n "
    "AND n.LDNo = d.LDNo AND n.bm = d.bm) GROUP BY d.lldNo, d.LDNo, d.bm) t "
    "WHERE wwl_lld_main.jhbh = t.lldNo AND wwl_lld_main.DNo = t.LDNo AND wwl_lld_main.bm = t.bm";
// A line without a flag counts as open. An order with no open line gets 'T', and so does one with
// no lines at all.
const char *const kFlag = "UPDATE wwl_lld_top SET Falt = CASE WHEN EXISTS (SELECT 1 FROM wwl_lld_main WHERE jhbh = :o "
                          "AND COALESCE(LLFalt, '0') <> '1') THEN 'F' ELSE 'T' END WHERE jhbh = :o";

// The receipt numbers of this month as the engine draws them: its reads, and
// the next number from the highest they answer (gap-free: the highest + 1).
QString numberBase()
{
    // In March 2025 this gives SH2503; a new month has a new base, so its numbers start again at
    // 0001.
    return QStringLiteral("SH") + QDate::currentDate().toString(QStringLiteral("yyMM"));
}

QList<TBatchStatement> numberReads(const TADOConnection &conn)
{
    return DocNumber::HighestReads(conn, QStringLiteral("wwl_jhd_top"), QStringLiteral("jhbh"), numberBase());
}

// Takes the first entry that fits the pattern and stops, so the rows must come highest first. With
// the base SH2503, SH25030041 gives 41 and so SH25030042; an empty list gives SH25030001.
QString nextNumber(const QStringList &highest)
{
    const QString base = numberBase();
    int seq = 0;
    for (const QString &no : highest) {
        bool ok = false;
        const int n = no.mid(base.size()).toInt(&ok);
        // Another base, another length or a tail that is no number is passed over, and the next
        // entry is tried.
        if (no.startsWith(base) && no.size() == base.size() + 4 && ok) {
            seq = n;
            break;
        }
    }
    return base + QStringLiteral("%1").arg(seq + 1, 4, 10, QChar('0'));
}

// QString::arg fills the lowest marker left, so each round turns the next one into $1, $2 and so
// on, or into a question mark. The count must equal the markers in the text.
QString placeholders(const char *sql, int count, bool numbered)
{
    QString s = QString::fromLatin1(sql);
    for (int i = 1; i <= count; ++i)
        s = s.arg(numbered ? QStringLiteral("$%1").arg(i) : QStringLiteral("?"));
    return s;
}

// A value as PostgreSQL reads a parameter sent as text (NULL as no text).
QByteArray pgText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    // 17 significant digits bring a double back unchanged; fewer could alter a price or a quantity
    // on its way.
    case QMetaType::Double: return QByteArray::number(v.toDouble(), 'g', 17);
    default: return v.toString().toUtf8();
    }
}
} // namespace

// The connection is held by reference and must outlive the writer. A null pg means SQLite, and
// Write, Session and the destructor go by that.
struct TRawWriter::Private {
    TADOConnection &conn;
    TRawWork work;
    PGconn *pg = nullptr;
    QSqlQuery header, line, recount, flag;
    // PostgreSQL: the statements beside the inserts, prepared under names of
    // their own ("raw_s<i>"): the number's reads, the recount, the flag.
    struct TPrepared {
        QByteArray name;
        PgValues::TNumbered numbered;
    };
    // Kept in the order numberReads gives them: sendStart pairs entry i with read i of a fresh
    // call.
    std::vector<TPrepared> numberStatements;
    TPrepared recountPg, flagPg;

    Private(TADOConnection &c, TRawWork w)
        : conn(c), work(w), header(c.Database()), line(c.Database()), recount(c.Database()), flag(c.Database())
    {
    }

    [[noreturn]] void fail(const QString &what)
    {
        throw TDbError(QStringLiteral("raw inserts: ") + what);
    }

    // This is a second session beside conn, opened with the same login: it does not see what conn
    // has not committed, and settings made on conn do not reach it.
    void openPg()
    {
        const QSqlDatabase db = conn.Database();
        // These arrays must live until the connect call returns, as the values array below only
        // points into them.
        const QByteArray host = db.hostName().toUtf8(), port = QByteArray::number(db.port()),
                         name = db.databaseName().toUtf8(), user = db.userName().toUtf8(),
                         password = db.password().toUtf8();
        const char *keys[] = {"host", "port", "dbname", "user", "password", "client_encoding", nullptr};
        const char *values[] = {host.constData(), port.constData(), name.constData(), user.constData(),
                                password.constData(), "UTF8", nullptr};
        pg = PQconnectdbParams(keys, values, 0);
        if (PQstatus(pg) != CONNECTION_OK)
            fail(QString::fromUtf8(PQerrorMessage(pg)));
        prepare("raw_header", placeholders(kHeader, 10, true));
        prepare("raw_line", placeholders(kLine, 15, true));
        if (work != TRawWork::Inserts) {
            int n = 0;
            // The counter runs on over the reads, the recount and the flag: with two reads the
            // recount is raw_s2 and the flag raw_s3.
            auto kept = [&](const QString &sql) {
                TPrepared p{"raw_s" + QByteArray::number(n++), PgValues::Numbered(sql)};
                prepare(p.name.constData(), p.numbered.text);
                return p;
            };
            for (const TBatchStatement &read : numberReads(conn))
                numberStatements.push_back(kept(read.sql));
            recountPg = kept(QString::fromLatin1(kRecount));
            flagPg = kept(QString::fromLatin1(kFlag));
        }
        // This must follow every prepare, because PQprepare waits for its answer and libpq refuses
        // such calls in pipeline mode.
        if (PQenterPipelineMode(pg) != 1)
            fail(QStringLiteral("libpq has no pipeline mode"));
    }

    void prepare(const char *name, const QString &sql)
    {
        // No parameter types are given, so the server infers them from the columns and reads the
        // text values accordingly.
        PGresult *r = PQprepare(pg, name, sql.toUtf8().constData(), 0, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok)
            fail(QString::fromUtf8(PQerrorMessage(pg)));
    }

    // A prepared statement of the writer's own with its values by name and in order.
    void sendKept(const TPrepared &p, const QVariantMap &byName, const QVariantList &inOrder)
    {
        QList<QByteArray> texts;
        QVariantList values;
        for (const PgValues::TPlace &place : p.numbered.places) {
            // A place without a name takes its value by position. A named one is looked up without
            // its first character, so :o finds the key o. A value that is missing goes out as
            // NULL.
            values << (place.name.isEmpty() ? inOrder.value(place.position) : byName.value(place.name.mid(1)));
            texts << pgText(values.last());
        }
        send(p.name.constData(), texts, values);
    }

    // Queues one statement without waiting for its answer; an error of the server shows up when
    // the results are read.
    void sendText(const char *sql)
    {
        if (PQsendQueryParams(pg, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
            fail(QString::fromUtf8(PQerrorMessage(pg)));
    }

    // The start, the writers' lock and the number's reads.
    int sendStart()
    {
        // Under READ COMMITTED each statement sees what was committed before it began. The reads
        // after the lock therefore see the receipt of the writer they waited for; with one
        // snapshot for the whole transaction they could miss it and draw its number again.
        sendText("BEGIN ISOLATION LEVEL READ COMMITTED");
        // The lock belongs to the transaction, so COMMIT or ROLLBACK frees it and no unlock is
        // sent.
        sendText("SELECT pg_advisory_xact_lock(7719240)");
        const QList<TBatchStatement> reads = numberReads(conn);
        int highest = -1;
        for (qsizetype i = 0; i < reads.size(); ++i) {
            sendKept(numberStatements[size_t(i)], reads[i].params, reads[i].values);
            // BEGIN is statement 0 and the lock statement 1, so read i stands at 2 + i: a SELECT
            // that is the second read is at 3. If no read qualifies, the result stays -1 and no
            // rows are collected.
            if (reads[i].sql.startsWith(QLatin1String("SELECT")) && reads[i].values.size() == 2)
                highest = 2 + int(i);   // (the statement's place in the pipeline)
        }
        return highest;
    }

    // The order of sending matters: the recount sums the lines just inserted, and the flag reads
    // the completion marks the recount has just set.
    void sendWrites(const QString &no, const TRawReceipt &r)
    {
        QVariantList header{no};
        header += r.header;
        QList<QByteArray> texts;
        for (const QVariant &v : header)
            texts << pgText(v);
        send("raw_header", texts, header);
        for (const QVariantList &l : r.lines) {
            QVariantList values{no};
            values += l;
            texts.clear();
            for (const QVariant &v : values)
                texts << pgText(v);
            send("raw_line", texts, values);
        }
        const QVariantMap names{{QStringLiteral("o"), r.header.value(1)}, {QStringLiteral("n"), no}};
        sendKept(recountPg, names, {});
        sendKept(flagPg, names, {});
    }

    // Reads every result up to the pipeline's sync: the first error's text,
    // and the rows' first values of the statement at index rowsOf.
    QString readStatements(int rowsOf, QStringList *rows)
    {
        QString error;
        // Counts statements from 0 since the last sync, to match the place sendStart returned.
        int at = 0;
        for (;;) {
            PGresult *res = PQgetResult(pg);
            if (!res) {
                // A null result normally ends one statement's results, but a lost connection gives
                // null as well; without this test the loop would never end.
                if (PQstatus(pg) != CONNECTION_OK)
                    return QString::fromUtf8(PQerrorMessage(pg));
                ++at;   // the end of one statement's results
                continue;
            }
            const ExecStatusType st = PQresultStatus(res);
            // After the first error the server skips the statements up to the sync, and they come
            // back as aborted, so the first text is the one that tells the cause.
            if (st == PGRES_FATAL_ERROR && error.isEmpty())
                error = QString::fromUtf8(PQresultErrorMessage(res));
            if (st == PGRES_TUPLES_OK && at == rowsOf && rows)
                for (int i = 0; i < PQntuples(res); ++i)
                    *rows << QString::fromUtf8(PQgetvalue(res, i, 0));
            PQclear(res);
            if (st == PGRES_PIPELINE_SYNC)
                return error;
        }
    }

    // Posting trusts the number given in r.no and sends everything in one round trip; the number
    // it reads is compared once the answers are in, after the commit. PostingConcurrent needs a
    // second round trip, because the number must be known before the inserts can be sent.
    QString writePostingPg(const TRawReceipt &r)
    {
        const int highestAt = sendStart();
        QStringList highest;
        QString no = r.no;
        if (work == TRawWork::PostingConcurrent) {
            // The number drawn under the lock: its reads answered first.
            if (PQpipelineSync(pg) != 1)
                fail(QString::fromUtf8(PQerrorMessage(pg)));
            if (const QString error = readStatements(highestAt, &highest); !error.isEmpty()) {
                // The sync ends the pipeline's aborted state but not the transaction opened by
                // BEGIN. The rollback ends that and frees the lock; its own error is ignored in
                // favour of the first one.
                sendAndSync("ROLLBACK");
                fail(error);
            }
            no = nextNumber(highest);
            highest.clear();
        }
        sendWrites(no, r);
        sendText("COMMIT");
        if (PQpipelineSync(pg) != 1)
            fail(QString::fromUtf8(PQerrorMessage(pg)));
        // In the concurrent case the reads were answered in the first round trip, so -1 collects
        // nothing here.
        const QString error = readStatements(work == TRawWork::Posting ? highestAt : -1, &highest);
        if (!error.isEmpty()) {
            // The failed statement made the server skip the COMMIT too, so nothing is stored and
            // the transaction is still open.
            sendAndSync("ROLLBACK");
            fail(error);
        }
        if (work == TRawWork::Posting && nextNumber(highest) != no)
            fail(QStringLiteral("the number drawn is not the one given: ") + no);
        return no;
    }

    // Does the work of a posting statement by statement. The number is drawn inside the
    // transaction and r.no is not used, so the caller must go by the number returned.
    QString writePostingSqlite(const TRawReceipt &r)
    {
        TTransaction tx(conn);
        QStringList highest;
        for (const TBatchStatement &read : numberReads(conn)) {
            TSqlRows rows = conn.RunKeptInOrder(read.sql, read.values);
            while (rows.next())
                highest << rows.value(0).toString();
        }
        const QString no = nextNumber(highest);
        // Values are bound by position, the number first; executing the query sets the position
        // back, so the same prepared query serves the next receipt.
        header.addBindValue(no);
        for (const QVariant &v : r.header)
            header.addBindValue(v);
        must(header);
        for (const QVariantList &l : r.lines) {
            line.addBindValue(no);
            for (const QVariant &v : l)
                line.addBindValue(v);
            must(line);
        }
        // The recount must run before the flag, which reads its result. The recount alone has the
        // place :n.
        for (QSqlQuery *q : {&recount, &flag}) {
            q->bindValue(QStringLiteral(":o"), r.header.value(1));
            if (q == &recount)
                q->bindValue(QStringLiteral(":n"), no);
            must(*q);
        }
        tx.Commit();
        return no;
    }

    // Reads through conn without a lock and reserves nothing: the answer holds until another
    // receipt of the month is stored.
    QString nextNumberNow()
    {
        QStringList highest;
        for (const TBatchStatement &read : numberReads(conn)) {
            // (Outside a transaction: the plan's settings for one have no place.)
            if (read.sql.startsWith(QLatin1String("SET LOCAL")))
                continue;
            TSqlRows rows = conn.RunKeptInOrder(read.sql, read.values);
            while (rows.next())
                highest << rows.value(0).toString();
        }
        return nextNumber(highest);
    }

    // Texts and values run in parallel, one text for each value.
    void send(const char *statement, const QList<QByteArray> &texts, const QVariantList &values)
    {
        std::vector<const char *> params;
        // NULL is decided by the value and not by its text, since constData of an empty QByteArray
        // points to an empty string, which would be sent as such.
        for (int i = 0; i < values.size(); ++i)
            params.push_back(values[i].isNull() ? nullptr : texts[i].constData());
        if (PQsendQueryPrepared(pg, statement, int(params.size()), params.data(), nullptr, nullptr, 0) != 1)
            fail(QString::fromUtf8(PQerrorMessage(pg)));
    }

    // The inserts alone: r.no is stored as given, with no lock and no reads, in one round trip for
    // the whole receipt.
    void writePg(const TRawReceipt &r)
    {
        if (PQsendQueryParams(pg, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
            fail(QString::fromUtf8(PQerrorMessage(pg)));
        QVariantList header{r.no};
        header += r.header;
        QList<QByteArray> texts;
        for (const QVariant &v : header)
            texts << pgText(v);
        send("raw_header", texts, header);
        for (const QVariantList &l : r.lines) {
            QVariantList values{r.no};
            values += l;
            texts.clear();
            for (const QVariant &v : values)
                texts << pgText(v);
            send("raw_line", texts, values);
        }
        if (PQsendQueryParams(pg, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) != 1 || PQpipelineSync(pg) != 1)
            fail(QString::fromUtf8(PQerrorMessage(pg)));
        // Every statement's result, then the sync; a refused statement aborts the rest.
        const QString error = readToSync();
        if (!error.isEmpty()) {
            sendAndSync("ROLLBACK");
            fail(error);
        }
    }

    // Reads every result of the pipeline up to its sync; the first error's text.
    QString readToSync()
    {
        QString error;
        for (;;) {
            PGresult *res = PQgetResult(pg);
            if (!res) {
                // As in readStatements, this keeps a lost connection from looping for ever.
                if (PQstatus(pg) != CONNECTION_OK)
                    return QString::fromUtf8(PQerrorMessage(pg));
                continue;   // the end of one statement's results
            }
            const ExecStatusType st = PQresultStatus(res);
            if (st == PGRES_FATAL_ERROR && error.isEmpty())
                error = QString::fromUtf8(PQresultErrorMessage(res));
            PQclear(res);
            if (st == PGRES_PIPELINE_SYNC)
                return error;
        }
    }

    // Returns the error instead of throwing it, so that a caller rolling back can still report the
    // error that came first.
    QString sendAndSync(const char *sql)
    {
        if (PQsendQueryParams(pg, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1 || PQpipelineSync(pg) != 1)
            return QString::fromUtf8(PQerrorMessage(pg));
        return readToSync();
    }

    void writeSqlite(const TRawReceipt &r)
    {
        TTransaction tx(conn);
        header.addBindValue(r.no);
        for (const QVariant &v : r.header)
            header.addBindValue(v);
        must(header);
        for (const QVariantList &l : r.lines) {
            line.addBindValue(r.no);
            for (const QVariant &v : l)
                line.addBindValue(v);
            must(line);
        }
        tx.Commit();
    }

    // Throwing here leaves the calling function before its Commit.
    void must(QSqlQuery &q)
    {
        if (!q.exec())
            fail(q.lastError().text());
    }
};

TRawWriter::TRawWriter(TADOConnection &conn, TRawWork work) : d(std::make_unique<Private>(conn, work))
{
    // On PostgreSQL the four Qt queries stay unprepared, as the writing goes through libpq.
    if (!conn.IsSqlite()) {
        d->openPg();
        return;
    }
    d->header.prepare(placeholders(kHeader, 10, false));
    d->line.prepare(placeholders(kLine, 15, false));
    d->recount.prepare(QString::fromLatin1(kRecount));
    d->flag.prepare(QString::fromLatin1(kFlag));
}

TRawWriter::~TRawWriter()
{
    if (d->pg)
        PQfinish(d->pg);
}

// Returns the number under which the receipt was stored. It can differ from r.no when the writer
// draws the number itself: in concurrent posting, and in any posting on SQLite.
QString TRawWriter::Write(const TRawReceipt &r)
{
    if (d->work != TRawWork::Inserts)
        return d->pg ? d->writePostingPg(r) : d->writePostingSqlite(r);
    if (d->pg)
        d->writePg(r);
    else
        d->writeSqlite(r);
    return r.no;
}

QString TRawWriter::NextNumber()
{
    return d->nextNumberNow();
}

// Runs one statement, such as a SET, on the writer's own PostgreSQL session, which settings made
// on the caller's connection do not reach. On SQLite it does nothing.
void TRawWriter::Session(const char *sql)
{
    if (!d->pg)
        return;
    if (const QString error = d->sendAndSync(sql); !error.isEmpty())
        d->fail(error);
}
