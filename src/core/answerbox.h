#pragma once
// Says an answer that is not done, the same way in every window:
// - a refusal (a rule of the program said no) shows the rule's text as it
//   stands, after the window's own sentence when it puts one first (lead);
//   any cause under the box's details;
// - a failure (the database or the server could not do it) shows the
//   window's sentence for the action alone (failedText), the database's or
//   server's own words only under the details.
// Done, and a refusal without words (the window has already said why), say
// nothing. Busy is said by its reason, or failedText without one.
// A refusal because another user changed the document or row since it was
// read (platform/dataset/rowmark.h) is said alike in every window: its words
// alone, under "提示", with the warning icon.

#include "platform/dataset/saveresult.h"

#include <QMessageBox>
#include <QString>

class QWidget;

namespace Answer {

// The sentence of a failed action where the window has none of its own.
inline const QString FailedText = QStringLiteral("数据处理不成功！");

void Say(QWidget *parent, const TSaveResult &result, const QString &failedText, const QString &caption,
         QMessageBox::Icon icon = QMessageBox::Warning, const QString &lead = {});

// The text a box shows for the answer (empty: no box), as Say shows it.
QString Text(const TSaveResult &result, const QString &failedText, const QString &lead = {});

// Says that another user changed what the window read (RowMark's words).
void ShowChanged(QWidget *parent, const QString &text);

} // namespace Answer
