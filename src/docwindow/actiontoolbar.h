#pragma once
// TActionToolBar: the toolbar of a document window whose buttons are data
// rather than the shell's SpeedButtons (the gate and engineering records):
// each button a caption and the action number it runs, enabled in the browse
// state or, for an edit-mode button (save, cancel), in the edit state; the
// exit in both. Text only, as the shell's toolbar; a menu drops below its
// button (DocToolbar::PopupBelow).

#include <QHash>
#include <functional>
#include <span>

class QAction;
class QToolBar;
class QWidget;

struct TActionButton {
    const char *Caption;
    int Act;
    bool EditMode = false;   // enabled only while editing (save, cancel)
};

class TActionToolBar {
public:
    // The bar for owner, its buttons named "Act<n>"; run(act) when one is pressed.
    QToolBar *Build(QWidget *owner, std::span<const TActionButton> buttons, const std::function<void(int)> &run);
    QToolBar *Bar() const { return m_bar; }
    // The button of an action (null: the bar has none).
    QAction *Button(int act) const { return m_buttons.value(act); }
    // The widget that shows it (it takes the focus on the Enter key's way).
    QWidget *ButtonWidget(int act) const;
    // The buttons by the state; alwaysAct (the exit) enabled in both.
    void ApplyEditState(bool editing, int alwaysAct);

private:
    QToolBar *m_bar = nullptr;
    QHash<int, QAction *> m_buttons;
};
