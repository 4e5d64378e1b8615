#pragma once
// Services of the desktop around the program: the program's folder, message
// boxes spoken the same way everywhere, and the workstation's identity.

#include <QColor>
#include <QMessageBox>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

class QAction;
class QFont;
class QPixmap;

class QWidget;

namespace Shell {

// The program's folder: the folder of the path the program was started by (a
// symbolic link's own folder) unless a test moved it, always with a trailing
// '/'. Data, reports, pictures, backups and the INI files all live under it.
QString ProgramDir();
void SetProgramDir(const QString &dir);

// A window that says the program is busy (a wait notice, a «请等候» box)
// carries this property set true: a message box hides it as it shows, so
// that it never stays over the box that ends the wait.
inline constexpr const char *WaitWindowProperty = "zuvoWaitWindow";
// How many message boxes the program has shown (or given to the message hook) so far.
quint64 BoxesShown();

// One place for every message box of the program. Returns the button pressed.
QMessageBox::StandardButton Message(QWidget *parent, const QString &text, const QString &caption,
                                    QMessageBox::Icon icon = QMessageBox::Information,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// A message box, as every dialog (captionroom.h), is at least as wide as its
// caption in the title font (the window font in bold) plus 100 px, and at
// least 240 px, so that a window manager shows the caption whole.
inline constexpr int LeastMessageWidth = 240;
int MessageWidthFor(const QString &caption, const QFont &windowFont);
// A width MessageWidthFor never exceeds for the caption, measured in the
// window font alone (its bold face left unopened).
int MessageWidthAtMost(const QString &caption, const QFont &windowFont);
// A failure said in the program's words (text) with its cause, as the database
// or the server gave it, folded away under the box's details button.
QMessageBox::StandardButton MessageWithDetails(QWidget *parent, const QString &text, const QString &caption,
                                               QMessageBox::Icon icon, const QString &details);

// Tests (and benchmarks) answer message boxes without showing them: while a
// hook is set, Message() calls it instead of opening a box.
struct MessageRecord {
    QString text;
    QString caption;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QString details;   // the folded-away cause (empty for most boxes)
};
using MessageHook = std::function<QMessageBox::StandardButton(const MessageRecord &)>;
void SetMessageHook(MessageHook hook);
bool HasMessageHook();

// Workstation identity: the host name and the first non-loopback IPv4 address;
// empty texts when they cannot be read.
QString LocalComputerName();
QString LocalIP();

// A widget's text in a colour of its own, set in its palette (a style sheet
// would bring a style of its own into the window, made as the window first shows).
void SetTextColour(QWidget *widget, const QColor &colour);

// A control that a rule keeps from use says why: enabled, it shows its own
// tool tip; disabled, the rule's text (a tool tip shows on a disabled control
// too, and a menu item's in its menu). why empty: the control's own tip only.
void EnableWithReason(QWidget *control, bool enabled, const QString &why);
void EnableWithReason(QAction *action, bool enabled, const QString &why);
// The reason of a control that the user's rights keep from use: "您没有<right>权限，请联系管理员。"
QString NoRightReason(const QString &right);
// A control left as it is (enabled or not) whose action a rule refuses at
// the click: refused, its tip says why; otherwise its own tool tip (the same
// one EnableWithReason keeps).
void TipWithReason(QWidget *control, bool refused, const QString &why);
void TipWithReason(QAction *action, bool refused, const QString &why);

// The room the desktop gives a top-level window: the free part of its screen
// (QScreen::availableGeometry, the desktop's panels left out) and the size a
// window manager's frame adds to the window (title bar and borders).
struct TDesktopRoom {
    QRect available;
    QSize frame;
};
// The room for window: the free part of its screen (or the main screen's) and
// its frame as the window manager drew it, or, before it is framed, a frame of
// the usual size. A test stands a desktop in with SetDesktopRoom (none: the screen's).
TDesktopRoom DesktopRoom(const QWidget *window);
void SetDesktopRoom(std::function<TDesktopRoom()> room);
// The size a top-level window of that design takes: the design, or what the
// free part of its screen holds inside the frame.
QSize FitToDesktop(const QWidget *window, const QSize &designed);

// Reads a picture file into out; false (out as it was) when it cannot be read.
// The kind its suffix names is read at once, without asking every image
// plugin to look at the file; a picture of another kind under that name is
// still read.
bool LoadPicture(const QString &path, QPixmap &out);

// Opens a document, folder or address with the desktop's default program.
// Returns false (and says so to the user) when nothing could open it.
bool OpenWithDesktop(QWidget *parent, const QString &pathOrUrl);

} // namespace Shell
