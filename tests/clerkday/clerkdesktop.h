#pragma once
// The clerk's desktop of the small-screen suites: a 1024×600 screen, a panel
// of 30 pixels along its top and a window manager that frames every top-level
// window. CTest runs the suites on such a desktop of their own (an X display
// and openbox, tests/support/smalldesktop); run on the offscreen platform
// instead, the desktop is stood in (the free part and the frame the program
// is told of) and the rows that need a real window manager skip.

#include "platform/shell/shell.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>

class QDialog;
class QMessageBox;
class QObject;
class QWidget;
class TAppServer;
class TTestProgram;
class TWFmmain;

namespace ClerkDesktop {

// True on a real display with a window manager (not the offscreen platform).
bool Real();
// The stood-in desktop: a 1024×600 screen, its top 32 px a panel (or the
// panel PanelAt put elsewhere), a frame of borders and a title bar.
Shell::TDesktopRoom StoodIn();
// Puts the panel of px pixels along one side of the screen instead (the
// window manager's margins changed and read anew on a real desktop; the
// stood-in room otherwise) and waits until the screen's free part follows.
// False when it did not. PanelAt(Qt::TopEdge, 30) is the usual desktop.
bool PanelAt(Qt::Edge side, int px);
// The room the windows are checked in: the screen's free part as the window
// manager gives it, or the stood-in one.
Shell::TDesktopRoom Room();
// The geometry a window manager gives a maximised window in that room.
QRect MaximisedIn(const Shell::TDesktopRoom &room);
// The main window maximised as the program shows it (by the window manager on
// a real desktop); null when it did not show.
std::unique_ptr<TWFmmain> MaximisedMain();
// Lets the window manager and the window settle after a change (a real
// desktop answers asynchronously).
void Settle(int ms = 300);

// What keeps a top-level window from lying whole in the free part of the
// screen, one line each: its frame reaching out of it, a button cut off by the
// window's edge or the screen's. Empty: the window and every button are whole.
QStringList OutOfTheFreePart(QWidget *window);

// A dialog shown (waited for until the window manager has placed it): what
// keeps it from lying whole in the free part (OutOfTheFreePart), the
// controls its layouts squeezed, its boxes that take no typing but are
// drawn white (WhiteReadOnlyBoxes) and the texts it shows cut (CutTexts); a
// picture of the screen named shot.
QStringList DialogFaults(QDialog *dialog, const QString &shot);

// The boxes of root that take no typing (read-only or disabled line edits,
// text, date and number boxes) but are drawn white as if they took it, one
// line each.
QStringList WhiteReadOnlyBoxes(QWidget *root);

// What root shows cut, one line each: a box's text (a line edit, a date or
// number box, a drop-down list) wider than the room the box gives it, a grid
// cell's value (the rows in sight) wider than its column.
QStringList CutTexts(QWidget *root);

// A picture of the whole screen (window manager's frames included) as
// <name>.png under ZUVO_SHOT_DIR; the widget's own picture off a real desktop.
void ScreenShot(QWidget *fallback, const QString &name);

// A caption as a clerk reads it: without its accelerator ("&C 仓库资料", "基础资料(&B)").
QString Plain(const char *caption);

// The program both suites run: a database with a few rows, the application
// server, the supervisor logged in, every window class registered.
class TProgram {
public:
    TProgram();
    ~TProgram();
    TTestProgram &Program() { return *m_prog; }
    QString Dir() const;

private:
    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
};

// The suites' main(): the offscreen platform's screen is the clerk's 1024×600;
// in CI (ZUVO_CI set) the offscreen platform is refused (exit code 1).
int Main(int argc, char *argv[], QObject &test);

} // namespace ClerkDesktop
