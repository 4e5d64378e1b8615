// The goods-code methods of the engineering goods dialogs: CheckBM2 (does a goods
// record with this code exist), CheckBM (does one with this feature code exist)
// and HPCheckBM (a new goods code).
//
// Goods codes are "HP", the yymm of the server's date and a sequence of four
// digits (growing to five after 9999), one more than the highest of that month
// (the program's one numbering function, platform/dataset/docnumber.h).
// A code is issued before the client stores its record, so the server remembers
// the codes it handed out: while the record is not stored yet, no other client
// gets the same code. A session may hold only a few codes not stored yet, and
// its codes go back when it ends. Issuing runs inside a transaction with the write lock, one
// issuer at a time, so the highest stored code is read consistently.

#include "methods_docs.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/docnumber.h"

#include <QDate>
#include <QHash>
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

// A goods code's sequence is four to six digits: a code the program's one
// numbering function would make longer than that is refused ("used up").
constexpr int kMaxSequenceDigits = 6;

bool wellFormed(const QString &head, const QString &code)
{
    const qsizetype digits = code.trimmed().size() - head.size();
    return digits >= 4 && digits <= kMaxSequenceDigits && DocNumber::SequenceOf(head, code) >= 0;
}

// The next goods code of head: above every stored and every handed-out code.
// Runs with the shared mutex held; the sets are the codes of every session.
QString issueCode(TServerContext &ctx, const QString &head, QHash<QString, QSet<QString>> &bySession)
{
    const QString table = QStringLiteral("wwl_main"), field = QStringLiteral("bm");
    const qint64 highest = DocNumber::Highest(ctx.conn, table, field, head);
    // Codes of another month, or at or below the highest stored one, are stored
    // or overtaken: they can never be issued again, so they need no keeping.
    for (QSet<QString> &handedOut : bySession) {
        for (auto it = handedOut.begin(); it != handedOut.end();) {
            const qint64 n = DocNumber::SequenceOf(head, *it);
            if (n < 0 || n <= highest)
                it = handedOut.erase(it);
            else
                ++it;
        }
    }
    QSet<QString> all;
    for (const QSet<QString> &handedOut : std::as_const(bySession))
        all.unite(handedOut);
    const QSet<QString> &mine = bySession.value(ctx.sessionId);
    if (mine.size() >= ctx.shared.config.pendingGoodsCodes)
        throw TDbError(QStringLiteral("已领取的货品编码尚未保存，请先保存已填写的货品"));
    const QString code = DocNumber::After(head, highest, [&all](const QString &code) { return all.contains(code); });
    if (!wellFormed(head, code))
        throw TDbError(QStringLiteral("本月的货品编码已经用完，请联系管理员"));
    return code;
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
    const QString head = DocNumber::Head(GoodsCodePrefix, QDate::currentDate());
    QString code;
    // The write lock first (it may be waited for), then the shared state: a wait
    // for another client's save never holds up the logins and brackets of others.
    if (ctx.conn.InTransaction()) {
        // A bracket of this client is open: its transaction already holds the write lock.
        QMutexLocker lock(&ctx.shared.mutex);
        code = issueCode(ctx, head, ctx.shared.goodsCodes);
        ctx.shared.goodsCodes[ctx.sessionId].insert(code);
    } else {
        TTransaction t(ctx.conn);
        QMutexLocker lock(&ctx.shared.mutex);
        code = issueCode(ctx, head, ctx.shared.goodsCodes);
        ctx.shared.goodsCodes[ctx.sessionId].insert(code);
        lock.unlock();
        t.Commit();
    }
    args[0] = code;
}
