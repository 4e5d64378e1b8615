// A session's change sets, through its providers.

#include "serversession.h"

#include "providers.h"

#include "platform/dataset/changeset.h"
#include "platform/dataset/dberror.h"

#include <QDateTime>

namespace {
bool listed(const QStringList &columns, const QString &field)
{
    return columns.contains(field, Qt::CaseInsensitive);
}

void setField(QVariantMap &m, const QString &field, const QVariant &v)
{
    for (auto it = m.begin(); it != m.end(); ++it)
        if (it.key().compare(field, Qt::CaseInsensitive) == 0) {
            it.value() = v;
            return;
        }
    m.insert(field, v);
}

bool hasValue(const QVariantMap &m, const QString &field)
{
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        if (it.key().compare(field, Qt::CaseInsensitive) == 0)
            return !it.value().isNull();
    return false;
}

TApplyResult refusedWhole(const TChangeSet &delta, const QString &message)
{
    TApplyResult r;
    r.errorCount = int(delta.changes.size());
    for (int i = 0; i < delta.changes.size(); ++i) {
        r.messages << message;
        r.failed << i;
    }
    r.rolledBack = true;
    return r;
}
} // namespace

// A change set is written only when every change is the provider's to make
// and the user's right: its own table, its own columns, rows found by its key.
TApplyResult TServerSession::apply(TServerContext &ctx, const TServerProvider &p, TChangeSet delta, int maxErrors)
{
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (TChange &c : delta.changes) {
        const TNeed need = c.kind == TChange::Insert ? TNeed::Add : c.kind == TChange::Modify ? TNeed::Edit : TNeed::Delete;
        const bool allowed = c.kind == TChange::Insert ? p.def.allowInsert
            : c.kind == TChange::Modify                ? p.def.allowModify
                                                       : p.def.allowDelete;
        if (!allowed || p.columns.isEmpty())
            return refusedWhole(delta, QStringLiteral("不允许通过 %1 保存").arg(p.def.name));
        if (!ctx.Has(p.funcId, need))
            return refusedWhole(delta, NoRightText());
        if (c.kind != TChange::Insert)
            for (const QString &k : p.def.keyFields)
                if (!hasValue(c.original, k))
                    return refusedWhole(delta, QStringLiteral("无法确定要保存的记录"));
        // The session stamps maker and moments; the client's own values for them do not count.
        if (c.kind == TChange::Insert) {
            for (auto it = c.values.cbegin(); it != c.values.cend(); ++it)
                if (!it.value().isNull() && !listed(p.columns, it.key()))
                    return refusedWhole(delta, QStringLiteral("不允许写入字段 %1").arg(it.key()));
            if (!p.makerColumn.isEmpty())
                setField(c.values, p.makerColumn, ctx.userCode);
            if (!p.createdColumn.isEmpty())
                setField(c.values, p.createdColumn, now);
        } else if (c.kind == TChange::Modify) {
            QStringList changed;
            for (const QString &f : c.changed) {
                if (!listed(p.columns, f))
                    return refusedWhole(delta, QStringLiteral("不允许修改字段 %1").arg(f));
                // Only the supervisor may put another maker on a stored row.
                const bool stamp = f.compare(p.createdColumn, Qt::CaseInsensitive) == 0
                    || f.compare(p.editedColumn, Qt::CaseInsensitive) == 0
                    || (f.compare(p.makerColumn, Qt::CaseInsensitive) == 0 && !ctx.IsSupervisor());
                if (!stamp)
                    changed << f;
            }
            if (!p.editedColumn.isEmpty() && !changed.isEmpty()) {
                setField(c.values, p.editedColumn, now);
                changed << p.editedColumn;
            }
            c.changed = changed;
        }
    }
    // A written row's change mark names the session's user.
    return TLocalProvider::ApplyOn(*m_conn, p.def, delta, maxErrors, ctx.shared.config.maxDocumentLines,
                                   {ctx.userCode, ctx.userName});
}
