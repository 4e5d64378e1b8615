/*
 * The registered dialog opens nothing: its exec() looks up the answers for its kind at that
 * moment, passes them to SetPickResult and returns Accepted.
 */
#include "fakepick.h"

#include "core/pickdispatch.h"

#include <QDialog>

namespace {

class TFakePick : public QDialog {
public:
    explicit TFakePick(QString kind) : m_kind(std::move(kind)) {}
    int exec() override
    {
        // Three null strings are appended, so v[0] to v[2] exist even for a kind without answers.
        const QStringList v = FakePickAnswers().value(m_kind) + QStringList{QString(), QString(), QString()};
        SetPickResult(v[0], v[1], v[2]);
        return Accepted;
    }

private:
    QString m_kind;
};

} // namespace

QHash<QString, QStringList> &FakePickAnswers()
{
    static QHash<QString, QStringList> a;
    return a;
}

void RegisterFakePick(const QString &kind)
{
    RegisterPickKind({kind, QString(), false, [kind]() -> QDialog * { return new TFakePick(kind); }});
}
