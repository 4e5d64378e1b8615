/*
 * Turns a save result or a database error into the words and the box a window shows. Text chooses
 * by the kind of result, FailureText words the failures, and Say shows the outcome, handing
 * changed-row refusals to ShowChanged. The click scopes set up state for one user action, which
 * Say uses so as not to repeat that something cannot be reached.
 */
#include "core/answerbox.h"

#include "platform/dataset/rowmark.h"
#include "platform/dataset/schemachecks.h"
#include "platform/shell/shell.h"

namespace Answer {

namespace {
// Counts the live scopes. At 0 no action is running and the two values below hold their defaults.
int g_clickDepth = 0;
bool g_saidUnreached = false;
TUnreached g_found = TUnreached::None;
} // namespace

TClickScope::TClickScope()
{
    // Tests the depth before the increment: 0 to 1 starts a fresh action, while a nested 1 to 2
    // keeps what the outer scope has gathered.
    if (g_clickDepth++ == 0) {
        g_saidUnreached = false;
        g_found = TUnreached::None;
    }
}

TClickScope::~TClickScope()
{
    // Tests the depth after the decrement: 2 to 1 leaves the state to the outer scope, 1 to 0
    // clears it.
    if (--g_clickDepth == 0) {
        g_saidUnreached = false;
        g_found = TUnreached::None;
    }
}

void TClickScope::Found(TUnreached what)
{
    // The first find wins: Database and then AppServer leaves Database. Outside a scope the call
    // has no effect.
    if (g_clickDepth > 0 && g_found == TUnreached::None)
        g_found = what;
}

TUnreached TClickScope::FoundUnreached()
{
    return g_clickDepth > 0 ? g_found : TUnreached::None;
}

bool TClickScope::SaidUnreached()
{
    return g_clickDepth > 0 && g_saidUnreached;
}

QString UnreachedText(TUnreached what)
{
    switch (what) {
    case TUnreached::Database:
        return DatabaseUnreachedText;
    case TUnreached::AppServer:
        return AppServerUnreachedText;
    case TUnreached::DatabaseBusy:
        return DatabaseBusyText;
    case TUnreached::None:
        break;
    }
    return {};
}

QString FailureText(const TSaveResult &failed, const QString &failedText)
{
    // A value the database's own checks refused (on this connection or the
    // server's): the program's words naming the field, the cause under the details.
    if (failed.unreached == TUnreached::None && !failed.unknown) {
        if (const QString said = SchemaChecks::Refusal(failed.reason, {}); !said.isEmpty())
            return said;
    }
    if (failed.unreached == TUnreached::None)
        return failed.unknown ? failedText + QLatin1Char('\n') + UnknownResultText : failedText;
    // A write to the database that lost its answer gives two lines, DatabaseUnreachedText and then
    // UnknownResultText; failedText is not used here.
    const QString said = UnreachedText(failed.unreached);
    return failed.unknown ? said + QLatin1Char('\n') + UnknownResultText : said;
}

QString FailureText(const TDbError &error, const QString &failedText)
{
    return FailureText(TSaveResult::Failure(error), failedText);
}

QString Text(const TSaveResult &result, const QString &failedText, const QString &lead)
{
    switch (result.kind) {
    case TSaveResult::Done:
        return {};
    case TSaveResult::Failed:
        return FailureText(result, failedText);
    case TSaveResult::Busy:
        return result.Said().isEmpty() ? failedText : result.Said();
    case TSaveResult::Refused:
        break;
    }
    const QString said = result.Said();
    if (said.isEmpty())
        return {};
    // Another user's change stands alone: no window's sentence before it.
    if (RowMark::IsChangedText(said))
        return said;
    return lead.isEmpty() ? said : lead + QLatin1Char('\n') + said;
}

void ShowChanged(QWidget *parent, const QString &text)
{
    Shell::Message(parent, text, QStringLiteral("提示"), QMessageBox::Warning);
}

void SayFailure(QWidget *parent, const TDbError &error, const QString &failedText, const QString &caption,
                QMessageBox::Icon icon)
{
    Say(parent, TSaveResult::Failure(error), failedText, caption, icon);
}

void Say(QWidget *parent, const TSaveResult &result, const QString &failedText, const QString &caption,
         QMessageBox::Icon icon, const QString &lead)
{
    const QString text = Text(result, failedText, lead);
    if (text.isEmpty())
        return;
    // Text returns changed-row words without the lead, so they can still be recognised here.
    if (result.IsRefused() && RowMark::IsChangedText(text)) {
        ShowChanged(parent, text);
        return;
    }
    // What cannot be reached is said under the program's usual caption, whatever the window's own.
    const bool unreached = result.IsFailed() && result.unreached != TUnreached::None;
    // The limit is per action, not per cause: after a box about the database, one about the
    // application server is dropped too. Without a scope each call shows its box.
    if (unreached && g_clickDepth > 0) {
        if (g_saidUnreached)
            return;   // said once in this action
        g_saidUnreached = true;
    }
    Shell::MessageWithDetails(parent, text, unreached ? UnreachedCaption : caption, icon, result.Cause());
}

} // namespace Answer
