/*
 * Turns a table of captions and action numbers into a toolbar and switches its buttons with the
 * edit state. Build must run first, since the other methods look buttons up in the map it fills.
 */
#include "docwindow/actiontoolbar.h"

#include "docwindow/doctoolbar.h"

#include <QAction>
#include <QToolBar>

using namespace Qt::StringLiterals;

QToolBar *TActionToolBar::Build(QWidget *owner, std::span<const TActionButton> buttons,
                                const std::function<void(int)> &run)
{
    m_bar = DocToolbar::NewToolBar(owner);
    for (const TActionButton &b : buttons) {
        QAction *a = m_bar->addAction(QString::fromUtf8(b.Caption));
        a->setObjectName(u"Act"_s + QString::number(b.Act));
        a->setProperty("editMode", b.EditMode);
        const int act = b.Act;
        // run and act are captured by value because the click comes long after Build's arguments
        // are gone.
        QObject::connect(a, &QAction::triggered, owner, [run, act] { run(act); });
        m_buttons.insert(b.Act, a);
    }
    return m_bar;
}

QWidget *TActionToolBar::ButtonWidget(int act) const
{
    QAction *a = Button(act);
    return a && m_bar ? m_bar->widgetForAction(a) : nullptr;
}

void TActionToolBar::ApplyEditState(bool editing, int alwaysAct)
{
    for (QAction *a : std::as_const(m_buttons))
        a->setEnabled(a->property("editMode").toBool() == editing);
    // Must follow the loop, which has just disabled this button in one of the two states.
    if (QAction *always = Button(alwaysAct))
        always->setEnabled(true);
}
