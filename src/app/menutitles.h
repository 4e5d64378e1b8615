#pragma once
// Every title of the main menu stays in view. A window maximised inside the
// main window puts its buttons in the menu bar's corners, and a panel at the
// side of the screen leaves the window narrower: where the bar then holds
// more than its width, its titles draw closer together, each giving up as
// few pixels of its padding as that needs (a few at most), rather than the
// last going behind the bar's «»». With room enough they keep their usual
// padding.

class QMenuBar;

namespace MenuTitles {

// Watches the bar from now on (its width, corners and titles).
void KeepInView(QMenuBar *bar);

} // namespace MenuTitles
