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
// A failure to reach the database server or the application server (the
// server stopped, the connection broken, no answer in time) is said by what
// cannot be reached instead of the window's sentence: the program could not
// read what its rules decide on, so it never answers with a rule's refusal
// then. A write that went without its answer says that its result is not known.
// Such a box has the program's usual caption (UnreachedCaption).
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

// What cannot be reached, in the program's words.
inline const QString DatabaseUnreachedText = QStringLiteral("无法连接数据库服务器，请稍后再试。");
inline const QString AppServerUnreachedText = QStringLiteral("无法连接应用服务器，请稍后再试。");
// A read the database ended at its own time, lock or resource limit.
inline const QString DatabaseBusyText = QStringLiteral("数据库服务器正忙，请稍后再试。");
// The line after it when a write went without its answer.
inline const QString UnknownResultText =
    QStringLiteral("本次操作是否已经完成不能确定；连接恢复后，下一个操作会显示数据库中保存的内容。");
// After a save whose answer was lost, the next 保存 or 取消 finds it stored
// (said so where the window says nothing after a done save), or 取消 finds
// it was not stored.
inline const QString LostSaveStoredText = QStringLiteral("上次保存已经完成，显示的是保存后的内容。");
inline const QString LostSaveNotStoredText = QStringLiteral("上次保存没有完成，录入的内容还在，请重新保存。");
// After another action whose answer was lost (作废, 删除, 审核, ...), the next
// click finds it done (its own token is stored) and shows the document as stored.
inline const QString LostActionDoneText = QStringLiteral("上次的操作已经完成，显示的是数据库中保存的内容。");
QString UnreachedText(TUnreached what);
// The caption of a box that says what cannot be reached, in every window.
inline const QString UnreachedCaption = QStringLiteral("系统提示");

// The main text of a failure: what cannot be reached (and, for a write
// without its answer, that its result is not known), else failedText.
QString FailureText(const TSaveResult &failed, const QString &failedText);
QString FailureText(const TDbError &error, const QString &failedText);

void Say(QWidget *parent, const TSaveResult &result, const QString &failedText, const QString &caption,
         QMessageBox::Icon icon = QMessageBox::Warning, const QString &lead = {});

// The text a box shows for the answer (empty: no box), as Say shows it.
QString Text(const TSaveResult &result, const QString &failedText, const QString &lead = {});

// Says a failure caught as an error: FailureText of it, the error's own
// words under the details.
void SayFailure(QWidget *parent, const TDbError &error, const QString &failedText, const QString &caption,
                QMessageBox::Icon icon = QMessageBox::Critical);

// One user action (a click, a window opened from the menu): what cannot be
// reached is said once in it, however many of its steps find it so (a window
// being opened reads several tables; a window that says a failure shows the
// document's state again). Scopes nest; the outermost one counts. (On the
// window thread.)
class TClickScope {
public:
    TClickScope();
    ~TClickScope();
    TClickScope(const TClickScope &) = delete;
    TClickScope &operator=(const TClickScope &) = delete;
    // Whether the running action has said that something cannot be reached.
    static bool SaidUnreached();
    // What the running action found it could not reach first (None: nothing).
    static void Found(TUnreached what);
    static TUnreached FoundUnreached();
};

// Says that another user changed what the window read (RowMark's words).
void ShowChanged(QWidget *parent, const QString &text);

} // namespace Answer
