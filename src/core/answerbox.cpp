#include "core/answerbox.h"

#include "platform/dataset/rowmark.h"
#include "platform/shell/shell.h"

namespace Answer {

QString Text(const TSaveResult &result, const QString &failedText, const QString &lead)
{
    switch (result.kind) {
    case TSaveResult::Done:
        return {};
    case TSaveResult::Failed:
        return failedText;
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

void Say(QWidget *parent, const TSaveResult &result, const QString &failedText, const QString &caption,
         QMessageBox::Icon icon, const QString &lead)
{
    const QString text = Text(result, failedText, lead);
    if (text.isEmpty())
        return;
    if (result.IsRefused() && RowMark::IsChangedText(text)) {
        ShowChanged(parent, text);
        return;
    }
    Shell::MessageWithDetails(parent, text, caption, icon, result.Cause());
}

} // namespace Answer
