#pragma once
// Every dialog and box the program opens keeps its caption whole under the
// window manager: it is at least as wide as its caption in the title font plus
// a margin, and at least 240 px (MessageWidthFor). One event filter on the
// application widens a dialog as it shows, and again when its caption changes
// while it shows: message boxes, the login dialog, the windows' own dialogs
// and Qt's dialogs alike.

class QWidget;

namespace Shell {

// Installs the filter once; later calls do nothing. The program installs it
// at its start.
void InstallCaptionRoom();
// Widens one window now as the filter does (a dialog that is a window with a
// frame of its own; anything else is left alone).
void FitCaption(QWidget *window);

} // namespace Shell
