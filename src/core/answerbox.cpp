#include "core/answerbox.h"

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
    return lead.isEmpty() ? said : lead + QLatin1Char('\n') + said;
}

void Say(QWidget *parent, const TSaveResult &result, const QString &failedText, const QString &caption,
         QMessageBox::Icon icon, const QString &lead)
{
    const QString text = Text(result, failedText, lead);
    if (text.isEmpty())
        return;
    Shell::MessageWithDetails(parent, text, caption, icon, result.Cause());
}

} // namespace Answer
