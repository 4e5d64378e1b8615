/*
 * Provides small helpers for windows: numbered captions, rights lookup, a database error box,
 * Enter-key focus moves and access to server providers. Most calls forward to the core or shell
 * functions. Two pieces keep something alive after the call: the event filter, owned by its source
 * widget, and one process-wide provider source that takes precedence over the data module.
 */
#include "syscommon.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "core/rights.h"
#include "core/systemlog.h"
#include "platform/dataset/rowmark.h"
#include "platform/shell/shell.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace SysCommon {

QString FuncIdCaptionSuffix(int funcId)
{
    return QStringLiteral("(ID.") + QString::number(funcId) + ')';
}

QString Caption(const QString &title, int funcId)
{
    // Nothing is put between title and suffix: "Users" with 12 gives "Users(ID.12)".
    return title + FuncIdCaptionSuffix(funcId);
}

bool TWindowRights::AddOrEdit() const
{
    return Add == QLatin1String("Y") || Edit == QLatin1String("Y");
}

TWindowRights ReadWindowRights(int funcId)
{
    TWindowRights r;
    // All seven outputs are QStrings, so a swapped argument would still compile and silently mix
    // up two rights.
    GetFormRights(funcId, r.Add, r.Edit, r.Void, r.Delete, r.Audit, r.Print, r.Supervisor);
    return r;
}

bool LoginIsSupervisor()
{
    return IsSupervisor();
}

QString SupervisorCode()
{
    QString supervisor, user;
    GetSupervisorCode(supervisor, user);
    return supervisor;
}

QString NowText()
{
    return LogMoment();
}

void ShowDbError(QWidget *parent, const QString &message)
{
    // Another user changed the row meanwhile: the program's sentence, alone.
    if (RowMark::IsChangedText(message)) {
        Answer::ShowChanged(parent, message.trimmed());
        return;
    }
    // The database's own words go under the details, never into the message.
    Shell::MessageWithDetails(parent, QStringLiteral("数据处理不成功！"), QStringLiteral("系统提示"),
                              QMessageBox::Critical, message);
}

namespace {
class TEnterFilter : public QObject {
public:
    // Parented to `from`, so the filter is deleted together with the widget it watches.
    TEnterFilter(QWidget *from, QWidget *to) : QObject(from), m_to(to) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        if (m_to)
            m_to->setFocus();
        // Returning true consumes the key press, so `from` does not handle Enter itself, even when
        // the target is null.
        return true;
    }

private:
    QWidget *m_to;
};
} // namespace

void EnterMovesTo(QWidget *from, QWidget *to)
{
    from->installEventFilter(new TEnterFilter(from, to));
}

namespace {
std::function<TProvider *(const QString &)> &providerSource()
{
    static std::function<TProvider *(const QString &)> source;
    return source;
}
} // namespace

TProvider *ServerProvider(const QString &name)
{
    // Setting an empty function makes this test false again and brings back the data module.
    if (providerSource())
        return providerSource()(name);
    return fm_data ? fm_data->RemoteProvider(name) : nullptr;
}

void SetServerProviderSource(std::function<TProvider *(const QString &name)> source)
{
    providerSource() = std::move(source);
}

} // namespace SysCommon
