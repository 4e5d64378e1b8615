/*
 * Makes text-only toolbars whose buttons are children of the bar and carry an object name, and
 * opens menus at a button's lower left corner, converted to screen coordinates.
 */
#include "docwindow/doctoolbar.h"

#include <QMenu>
#include <QToolBar>

namespace DocToolbar {

QToolBar *NewToolBar(QWidget *parent)
{
    auto *bar = new QToolBar(parent);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return bar;
}

QToolButton *AddButton(QToolBar *bar, const QString &name, const QString &text)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(text);
    b->setAutoRaise(true);
    bar->addWidget(b);
    return b;
}

void PopupBelow(QMenu *menu, QWidget *button)
{
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

} // namespace DocToolbar
