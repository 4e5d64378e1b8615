#include "rawreceipt.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <libpq-fe.h>
#include <vector>

namespace {
const char *const kHeader = "INSERT INTO wwl_jhd_top (jhbh, rq, djlx, ZRDH, gy_bh, ygid, user_name_bh, bbid, sbid, bz, "
                            "JianDanRQ) VALUES (%1, %2, '4003', %3, %4, %5, %6, %7, %8, %9, %10)";
const char *const kLine = "INSERT INTO wwl_jhd_main (jhbh, DNo, LDNo, bm, shl, jj, jj2, jj3, je, je2, je3, bz, zk, "
                          "lldNo, lldshl) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12, %13, %14, %15)";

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
    case QMetaType::Double: return QByteArray::number(v.toDouble(), 'g', 17);
    default: return v.toString().toUtf8();
    }
}
} // namespace

struct TRawWriter::Private {
    TADOConnection &conn;
    PGconn *pg = nullptr;
    QSqlQuery header, line;

    explicit Private(TADOConnection &c) : conn(c), header(c.Database()), line(c.Database()) {}

    [[noreturn]] void fail(const QString &what)
    {
        throw TDbError(QStringLiteral("raw inserts: ") + what);
    }

    void openPg()
    {
        const QSqlDatabase db = conn.Database();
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
        if (PQenterPipelineMode(pg) != 1)
            fail(QStringLiteral("libpq has no pipeline mode"));
    }

    void prepare(const char *name, const QString &sql)
    {
        PGresult *r = PQprepare(pg, name, sql.toUtf8().constData(), 0, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok)
            fail(QString::fromUtf8(PQerrorMessage(pg)));
    }

    void send(const char *statement, const QList<QByteArray> &texts, const QVariantList &values)
    {
        std::vector<const char *> params;
        for (int i = 0; i < values.size(); ++i)
            params.push_back(values[i].isNull() ? nullptr : texts[i].constData());
        if (PQsendQueryPrepared(pg, statement, int(params.size()), params.data(), nullptr, nullptr, 0) != 1)
            fail(QString::fromUtf8(PQerrorMessage(pg)));
    }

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

    void must(QSqlQuery &q)
    {
        if (!q.exec())
            fail(q.lastError().text());
    }
};

TRawWriter::TRawWriter(TADOConnection &conn) : d(std::make_unique<Private>(conn))
{
    if (!conn.IsSqlite()) {
        d->openPg();
        return;
    }
    d->header.prepare(placeholders(kHeader, 10, false));
    d->line.prepare(placeholders(kLine, 15, false));
}

TRawWriter::~TRawWriter()
{
    if (d->pg)
        PQfinish(d->pg);
}

void TRawWriter::Write(const TRawReceipt &r)
{
    if (d->pg)
        d->writePg(r);
    else
        d->writeSqlite(r);
}

void TRawWriter::Session(const char *sql)
{
    if (!d->pg)
        return;
    if (const QString error = d->sendAndSync(sql); !error.isEmpty())
        d->fail(error);
}
