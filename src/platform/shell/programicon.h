#pragma once
// The program's own icon: the mark every window of the program carries in its
// title bar (the main window, the MDI children, the dialogs), drawn at the
// size asked for, so it needs neither a picture file nor a font.

#include <QIcon>

namespace Shell {
QIcon ProgramIcon();
}
