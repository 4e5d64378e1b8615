#pragma once
// Small things the system maintenance windows share.

#include <QString>
#include <functional>

class QWidget;
class TProvider;

namespace SysCommon {

// "(ID." + id + ")", put after a numbered window's title.
QString FuncIdCaptionSuffix(int funcId);
QString Caption(const QString &title, int funcId);

// The action rights of a window, as GetFormRights hands them out.
struct TWindowRights {
    QString Add, Edit, Void, Delete, Audit, Print, Supervisor;
    // The small maintenance windows enable their action when adding or editing is allowed.
    bool AddOrEdit() const;
};
TWindowRights ReadWindowRights(int funcId);

// True when the logged-in user is the built-in supervisor.
bool LoginIsSupervisor();
// The supervisor's code (a setting).
QString SupervisorCode();

// The moment a window was shown, as the operation log keeps it.
QString NowText();

// The box every failing database statement ends in when a window has no message of its own.
// A refusal because another user changed the row since the window read it
// (platform/dataset/rowmark.h) shows its own sentence under "提示".
void ShowDbError(QWidget *parent, const QString &message);

// Enter in `from` moves the focus to `to`.
void EnterMovesTo(QWidget *from, QWidget *to);

// A provider of the application server (the data module's RemoteProvider). Tests
// put another source in place, e.g. local providers on the test database.
TProvider *ServerProvider(const QString &name);
void SetServerProviderSource(std::function<TProvider *(const QString &name)> source);

} // namespace SysCommon
