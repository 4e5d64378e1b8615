#pragma once
// TPgDriver: the connection of the program's own PostgreSQL driver
// (pgdriver.h) as its results (pgdriver.cpp) and its pipelines
// (pgpipeline.cpp) use it. Private to the driver.

#include "platform/dataset/batch.h"
#include "platform/dataset/pglib.h"
#include "platform/dataset/pgprepared.h"
#include "platform/dataset/pgstatement.h"

#include "platform/dataset/pgdriver.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

// libpq's connection, under the name Qt's drivers give it.
Q_DECLARE_OPAQUE_POINTER(PGconn *)
Q_DECLARE_METATYPE(PGconn *)

class TPgResult;

// The most values libpq sends with one statement.
constexpr size_t PgMostValues = 65535;

class TPgDriver final : public QSqlDriver {
public:
    TPgDriver() : m_pq(PgLib::Get()) {}
    ~TPgDriver() override { close(); }

    bool hasFeature(DriverFeature f) const override
    {
        switch (f) {
        case Transactions:
        case QuerySize:
        case BLOB:
        case Unicode:
        case PreparedQueries:
        case NamedPlaceholders:
        case PositionalPlaceholders:
        case LowPrecisionNumbers:
        case FinishQuery: return true;
        default: return false;
        }
    }

    bool open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
              const QString &options) override;
    void close() override;
    QSqlResult *createResult() const override;
    QVariant handle() const override { return QVariant::fromValue(m_conn); }
    bool beginTransaction() override { return control("BEGIN"); }
    bool commitTransaction() override { return control("COMMIT"); }
    bool rollbackTransaction() override { return control("ROLLBACK"); }
    QStringList tables(QSql::TableType type) const override;
    QSqlRecord record(const QString &table) const override;
    QSqlIndex primaryIndex(const QString &table) const override;
    QString escapeIdentifier(const QString &identifier, IdentifierType) const override
    {
        if (isIdentifierEscaped(identifier, TableName))
            return identifier;
        QString s = identifier;
        s.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    }

    // ---- used by the results
    const PgLib::TFunctions &pq() const { return *m_pq; }
    PGconn *conn() const { return m_conn; }
    // Another result's rows still coming are read to their end first (one
    // request at a time on a connection).
    void StartRequest(TPgResult *who);
    void Streaming(TPgResult *who) { m_streaming = who; }
    void StreamEnded(TPgResult *who)
    {
        if (m_streaming == who)
            m_streaming = nullptr;
    }
    // The next result of the request under way; first: the request's first
    // answer (else a further row or result). nullptr: no more results, or the
    // wait passed its deadline (*timedOut). A COPY met on the way is ended
    // and refused (RefuseCopy, TakeRefusedCopy), never handed over.
    PGresult *NextResult(bool first, bool *timedOut);
    // A request was handed to libpq (sent: libpq took it whole): counted as
    // a round trip, and sent on (Flush). An invalid error when it all went;
    // else what the request fails with, the connection given up.
    QSqlError AfterSend(bool sent);
    // Sends what libpq holds for the server without ever blocking in the
    // socket: the socket is waited for under the deadline of a statement's
    // first answer, and what comes in meanwhile is read (libpq's way for
    // pipelines: a server that answers while the request still goes never
    // waits for a reader). False: the connection broke or the wait passed
    // its deadline (*timedOut); the connection is given up then.
    bool Flush(bool *timedOut);
    // The connection cannot go on in its order (a send libpq refused, a wait
    // past its deadline, an answer out of its order): its socket is shut, its
    // names forgotten, and every request after fails at once as one whose
    // connection broke (08006), with nothing sent, until it is opened anew.
    void GiveUp();
    bool GivenUp() const { return m_givenUp; }
    QSqlError GivenUpError() const;
    // A request refused before anything goes: a statement text holding NUL
    // (libpq would cut it there and run what stands before), or more values
    // than one statement can carry. An invalid error when it can go.
    static QSqlError Unsendable(const QByteArray &text, size_t values);
    // r, a COPY the server began (the program sends and takes no COPY data):
    // ended at once (COPY FROM refused to the server, COPY TO read to its end
    // and dropped, a copy both ways ends the connection). The statement fails
    // with the error answered.
    QSqlError RefuseCopy(PGresult *r);
    // The refusal of a COPY NextResult met since last asked (invalid: none).
    QSqlError TakeRefusedCopy() { return std::exchange(m_copyRefused, QSqlError()); }
    // How a single statement with values whose text is key goes: by the name
    // it is kept prepared under (returned), prepared under a new one with its
    // run (*prepare: the connection sends the text the second time and has
    // room for it), or unnamed; idle: outside a transaction.
    QByteArray KeptName(const QByteArray &key, bool idle, bool *prepare);
    // Reads the sync that ends a single statement's pipeline and leaves
    // pipeline mode. False: the connection broke or is given up (its wait
    // passed its deadline, or the answer was not the sync), its names with it.
    bool EndPipeline();
    // A statement failed with e: the names of a connection that broke are
    // forgotten; kept: it went by a kept name (or was prepared under one)
    // and the server no longer knows that name (26000: every name is
    // forgotten) or no longer takes its plan (0A000: every name is dropped).
    void Refused(const QSqlError &e, bool kept);
    QSqlError ErrorOf(const PGresult *r, const QString &what) const;
    QSqlError TimeoutError() const;
    QSqlError ConnectionError(const QString &what) const;

    qint64 resultWaitMs = 0;
    qint64 rowWaitMs = 0;
    quint64 m_roundTrips = 0;
    // The statements kept prepared on this connection.
    TPgPrepared prepared{PgDriver::KeptMost};

private:
    bool control(const char *sql);
    // Waits for events on the socket until limit ms (0: none) after started:
    // 1 ready (*revents), 0 past the limit, -1 a failure.
    int WaitForSocket(short events, qint64 limit, qint64 started, short *revents) const;

    const PgLib::TFunctions *m_pq;
    PGconn *m_conn = nullptr;
    TPgResult *m_streaming = nullptr;
    bool m_givenUp = false;
    QSqlError m_copyRefused;
};


namespace PgPipeline {

// Hands count statements to libpq as one pipeline (see pgdriver.h); *steps:
// the answers to read, in order. False: libpq did not take it (nothing more
// can be read in its order: AfterSend gives the connection up), *refusedAt
// the statement it refused (-1: none of them, or the sync after them all).
bool Send(TPgDriver *d, const TPgStatement *statements, size_t count, std::vector<TPgStep> *steps,
          int *refusedAt = nullptr);
// Reads the answers of count steps of a pipeline. False: the wait passed its
// deadline.
bool Read(TPgDriver *d, const TPgStep *steps, size_t count, QList<TBatchAnswer> *answers, QSqlError *failed,
          int *failedAt);
// PgDriver::RunPipeline on d.
bool Run(TPgDriver *d, const QStringList &sql, const QList<QVariantMap> &params, const QList<QVariantList> &inOrder,
         QList<PgDriver::TPipelineAnswer> *answers, QSqlError *error, int *failedAt);

} // namespace PgPipeline
