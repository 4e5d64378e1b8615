/*
 * Runs modal pick lists by kind and carries their values back through one static state.
 * PickBasicData looks up the registered factory, clears the results, runs the dialog and copies
 * out what SetPickResult stored meanwhile. The column-select pair travels through the same state
 * but is left untouched by picks.
 */
#include "core/pickdispatch.h"

#include <QDialog>
#include <QHash>
#include <memory>

namespace {
struct PickState {
    QString results[3];
    QString context;
    QString colSelectRight;
    QString colSelectMode;
    QHash<QString, TPickKind> kinds;
};
// Built on first use, so a registration made during static initialisation already finds the table.
PickState &state()
{
    static PickState s;
    return s;
}
} // namespace

void RegisterPickKind(const TPickKind &kind)
{
    // A second registration of the same kind replaces the first.
    state().kinds.insert(kind.kind, kind);
}

bool PickKindRegistered(const QString &kind)
{
    return state().kinds.contains(kind);
}

QStringList RegisteredPickKinds()
{
    QStringList kinds = state().kinds.keys();
    // QHash keys come in no fixed order.
    kinds.sort();
    return kinds;
}

void PickBasicData(const QString &Context, const QString &Kind, QString &Result1, QString &Result2,
                   QString &Result3, QString &Result4)
{
    PickState &s = state();
    // Kinds compare exactly (case-sensitive).
    const auto it = s.kinds.constFind(Kind);
    if (it != s.kinds.cend() && it->create) {
        for (QString &r : s.results)
            r.clear();
        // A copy, because a registration made while the dialog runs could invalidate the iterator.
        const TPickKind kind = *it;
        // Declared before dlg and so destroyed after it: the context stays readable until the
        // dialog is gone, and is cleared even on an exception.
        struct ContextGuard {
            bool on;
            ~ContextGuard()
            {
                if (on)
                    state().context.clear();
            }
        } guard{kind.withContext};
        if (kind.withContext)
            s.context = Context;
        std::unique_ptr<QDialog> dlg(kind.create());
        if (dlg) {
            if (!kind.caption.isEmpty() && dlg->windowTitle().isEmpty())
                dlg->setWindowTitle(kind.caption);
            dlg->exec();
        }
    }
    Result1 = s.results[0];
    Result2 = s.results[1];
    Result3 = s.results[2];
    Result4 = s.results[2];
}

void PickBasicData(const QString &Context, const QString &Kind, QString &Result1, QString &Result2,
                   QString &Result3)
{
    QString unused;
    PickBasicData(Context, Kind, Result1, Result2, Result3, unused);
}

void SetPickResult(const QString &Value1, const QString &Value2, const QString &Value3)
{
    PickState &s = state();
    s.results[0] = Value1;
    s.results[1] = Value2;
    s.results[2] = Value3;
}

void GetPickContext(QString &Context)
{
    Context = state().context;
}

void SetColSelectContext(const QString &Right, const QString &Mode)
{
    state().colSelectRight = Right;
    state().colSelectMode = Mode;
}

void GetColSelectContext(QString &Right, QString &Mode)
{
    Right = state().colSelectRight;
    Mode = state().colSelectMode;
}
