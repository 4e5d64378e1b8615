#include "platform/dataset/upgradewaits.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"

#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QThread>

namespace UpgradeWaits {

namespace {
QMutex &noticeMutex()
{
    static QMutex m;
    return m;
}

std::function<void(const QString &)> &notice()
{
    static std::function<void(const QString &)> say;
    return say;
}

void say(const QString &text)
{
    std::function<void(const QString &)> to;
    {
        QMutexLocker lock(&noticeMutex());
        to = notice();
    }
    if (to)
        to(text);
    else
        qInfo("%s", qPrintable(text));
}
} // namespace

void SetNotice(std::function<void(const QString &)> to)
{
    QMutexLocker lock(&noticeMutex());
    notice() = std::move(to);
}

QString Said(const QString &what, qint64 waitedMs)
{
    return QStringLiteral("数据库更新：%1正被其他程序使用，稍后再试（已等待 %2 秒）。")
        .arg(what.isEmpty() ? QStringLiteral("数据库") : QStringLiteral("数据表 %1 ").arg(what))
        .arg((waitedMs + 500) / 1000);
}

bool RanOut(const TDbError &e)
{
    // PostgreSQL: lock_not_available, the lock_timeout's end. SQLite: the
    // busy timeout ran out on the file's lock (SQLITE_BUSY, SQLITE_LOCKED and
    // their extended codes: a number of up to four digits, where PostgreSQL's
    // codes have five characters).
    if (e.Code() == QLatin1String("55P03"))
        return true;
    bool number = false;
    const int code = e.Code().toInt(&number);
    if (number && e.Code().size() <= 4 && ((code & 0xff) == 5 || (code & 0xff) == 6))
        return true;
    return e.Message().contains(QLatin1String("database is locked"), Qt::CaseInsensitive);
}

TWaits::TWaits(const TADOConnection &conn) : m_budgetMs(qMax(conn.Limits().lockWaitMs, kTryMs)) {}

void TWaits::Retry(const QString &what, const std::function<void()> &work)
{
    for (;;) {
        QElapsedTimer tried;
        tried.start();
        try {
            work();
            return;
        } catch (const TDbError &e) {
            if (!RanOut(e))
                throw;
            m_waitedMs += tried.elapsed();
            ++m_tries;
            if (m_waitedMs + kPauseMs >= m_budgetMs)
                throw;
            say(Said(what, m_waitedMs));
            QThread::msleep(kPauseMs);
            m_waitedMs += kPauseMs;
        }
    }
}

void InTable(TADOConnection &conn, TWaits &waits, const QString &table, const std::function<void()> &work)
{
    if (conn.IsSqlite()) {
        work();
        return;
    }
    waits.Retry(table, [&] {
        TTransaction trans(conn);
        // Our own number, not an outside value (a setting takes no bound value).
        conn.Execute(QStringLiteral("SET LOCAL lock_timeout = %1").arg(waits.TryMs()));
        work();
        trans.Commit();
    });
}

namespace {
// PostgreSQL's table lock modes, weakest first, by what they hold.
int rankOf(const QString &mode)
{
    static const QStringList modes{QStringLiteral("ACCESS SHARE"),     QStringLiteral("ROW SHARE"),
                                   QStringLiteral("ROW EXCLUSIVE"),    QStringLiteral("SHARE UPDATE EXCLUSIVE"),
                                   QStringLiteral("SHARE"),            QStringLiteral("SHARE ROW EXCLUSIVE"),
                                   QStringLiteral("EXCLUSIVE"),        QStringLiteral("ACCESS EXCLUSIVE")};
    return int(modes.indexOf(mode));
}
} // namespace

QList<TLock> Merged(const QList<TLock> &locks)
{
    QMap<QString, TLock> byTable;
    for (const TLock &l : locks) {
        const QString key = l.table.toLower();
        auto it = byTable.find(key);
        if (it == byTable.end()) {
            byTable.insert(key, l);   // as the first names it
            continue;
        }
        const int have = rankOf(it->mode), wanted = rankOf(l.mode);
        // SHARE UPDATE EXCLUSIVE and SHARE: neither holds the other; SHARE ROW EXCLUSIVE holds both.
        if ((have == 3 && wanted == 4) || (have == 4 && wanted == 3))
            it->mode = QStringLiteral("SHARE ROW EXCLUSIVE");
        else if (wanted > have)
            it->mode = l.mode;
    }
    return byTable.values();
}

void LockFirst(TADOConnection &conn, const TWaits &waits, const QList<TLock> &locks, QString *locking)
{
    // Our own number and names, not outside values (a setting takes no bound value).
    conn.Execute(QStringLiteral("SET LOCAL lock_timeout = %1").arg(waits.TryMs()));
    for (const TLock &l : locks) {
        if (locking)
            *locking = l.table;
        conn.Execute(QStringLiteral("LOCK TABLE %1 IN %2 MODE").arg(l.table, l.mode));
    }
    if (locking)
        locking->clear();
}

} // namespace UpgradeWaits
