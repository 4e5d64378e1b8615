#pragma once
// How a box shows whether it takes typing: a box that takes none in the
// window's current state (a read-only line edit, text box, date or number box,
// or one disabled with its panel) is drawn on the background colour of the
// window it sits in, a box that takes typing on the usual white. One event filter on the application follows every
// box's read-only state (Qt says each change with QEvent::ReadOnlyChange); a
// box whose window gave it a ground of its own (the state box's pale yellow)
// keeps that.

class QWidget;

namespace Shell {

// Installs the filter once; later calls do nothing. The program installs it at
// its start; the windows' shared header form asks for it too, so a window made
// outside the program (a test, a tool) looks the same.
void InstallBoxLook();
// True when the box is drawn as one that takes no typing.
bool ShowsAsReadOnly(const QWidget *box);

} // namespace Shell
