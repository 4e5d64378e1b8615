#pragma once
// The toolbar of the document windows: text-only buttons named as the
// window's members, each calling one handler of the window, and the menus that
// drop down below a button.

#include <QObject>
#include <QString>
#include <QToolButton>

class QMenu;
class QToolBar;
class QWidget;

namespace DocToolbar {

// A text-only toolbar for parent.
QToolBar *NewToolBar(QWidget *parent);

// A text-only, auto-raised button with this object name and caption, added to bar.
QToolButton *AddButton(QToolBar *bar, const QString &name, const QString &text);

// The same, calling receiver's slot when clicked.
template <class T>
QToolButton *AddButton(QToolBar *bar, T *receiver, const QString &name, const QString &text, void (T::*slot)())
{
    QToolButton *b = AddButton(bar, name, text);
    QObject::connect(b, &QToolButton::clicked, receiver, slot);
    return b;
}

// Opens menu just below button.
void PopupBelow(QMenu *menu, QWidget *button);

} // namespace DocToolbar
