// The goods-code methods of the engineering goods dialogs: CheckBM2 (does a goods
// record with this code exist), CheckBM (does one with this feature code exist)
// and HPCheckBM (a new goods code).
//
// Goods codes are "HP", the yymm of the server's date and a sequence of four
// digits (growing to five after 9999), one more than the highest of that month.
// A code is issued before the client stores its record, so the server remembers
// the codes it handed out: while the record is not stored yet, no other client
// gets the same code. Issuing runs inside a transaction with the write lock, one
// issuer at a time, so the highest stored code is read consistently.

#include "methods_docs.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"

#include <QDate>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <algorithm>

namespace {

const QString GoodsCodePrefix = QStringLiteral("HP");

void ensureSize(QVariantList &args, int n)
{
    while (args.size() < n)
        args.append(QVariant());
}

QString flag(bool exists)
{
    return exists ? QStringLiteral("T") : QStringLiteral("F");
}

// True when a goods record has this value in the column (a constant of this file).
bool goodsValueExists(TServerContext &ctx, const char *column, const QString &value)
{
    const QVariant n = ctx.conn.Scalar(QStringLiteral("SELECT count(*) FROM wwl_main WHERE %1 = :v").arg(QLatin1String(column)),
                                       {{QStringLiteral("v"), value}});
    return n.toLongLong() > 0;
}

// The sequence of a code of head, or -1 when the code is not head followed by digits.
qint64 sequenceOf(const QString &head, const QString &code)
{
    const QString v = code.trimmed();
    if (!v.startsWith(head, Qt::CaseSensitive))
        return -1;
    const QString seq = v.mid(head.size());
    if (seq.isEmpty() || seq.size() > 18)
        return -1;
    for (const QChar c : seq)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    return seq.toLongLong();
}

QString codeText(const QString &head, qint64 n)
{
    QString s = QString::number(n);
    if (s.size() < 4)
        s.prepend(QString(4 - s.size(), QLatin1Char('0')));
    return head + s;
}

// The codes handed out and not yet known to be stored, per database file.
struct TIssuedCodes {
    QMutex mutex;
    QHash<QString, QSet<QString>> byDatabase;
};

TIssuedCodes &issued()
{
    static TIssuedCodes codes;
    return codes;
}

// The next goods code of head: above every stored and every handed-out code.
// Runs with the issuer's lock held.
QString issueCode(TServerContext &ctx, const QString &head, QSet<QString> &handedOut)
{
    const TResultSet rows = TADOQuery::Fetch(ctx.conn, QStringLiteral("SELECT bm FROM wwl_main WHERE bm LIKE :head"),
                                             {{QStringLiteral("head"), head + QLatin1Char('%')}});
    qint64 highest = 0;
    for (const TRow &row : rows.rows)
        highest = std::max(highest, sequenceOf(head, row.value(0).toString()));
    // Codes of another month, or at or below the highest stored one, are stored
    // or overtaken: they can never be issued again, so they need no keeping.
    for (auto it = handedOut.begin(); it != handedOut.end();) {
        const qint64 n = sequenceOf(head, *it);
        if (n < 0 || n <= highest)
            it = handedOut.erase(it);
        else
            ++it;
    }
    for (qint64 n = highest + 1;; ++n) {
        const QString candidate = codeText(head, n);
        // The very text may be stored with other zeros ahead of it, or handed out already.
        if (!handedOut.contains(candidate) && !goodsValueExists(ctx, "bm", candidate))
            return candidate;
    }
}

} // namespace

// in: goods code; out: 'T' when a goods record has that code, otherwise 'F'.
void CheckBM2(TServerContext &ctx, QVariantList &args)
{
    ensureSize(args, 2);
    const QString code = args[0].toString();
    args[1] = flag(!code.isEmpty() && goodsValueExists(ctx, "bm", code));
}

// in: feature code; out: 'T' when a goods record has that feature code, otherwise 'F'.
void CheckBM(TServerContext &ctx, QVariantList &args)
{
    ensureSize(args, 2);
    const QString feature = args[0].toString();
    args[1] = flag(!feature.isEmpty() && goodsValueExists(ctx, "bm2", feature));
}

// out: a new goods code, never handed to another client of this server.
void HPCheckBM(TServerContext &ctx, QVariantList &args)
{
    ensureSize(args, 1);
    const QString head = GoodsCodePrefix + QDate::currentDate().toString(QStringLiteral("yyMM"));
    TIssuedCodes &codes = issued();
    QMutexLocker lock(&codes.mutex);
    QSet<QString> &handedOut = codes.byDatabase[ctx.conn.DatabaseFile()];
    QString code;
    if (ctx.conn.InTransaction()) {
        // A bracket of this client is open: its transaction already holds the write lock.
        code = issueCode(ctx, head, handedOut);
    } else {
        TTransaction t(ctx.conn);
        code = issueCode(ctx, head, handedOut);
        t.Commit();
    }
    handedOut.insert(code);
    args[0] = code;
}
