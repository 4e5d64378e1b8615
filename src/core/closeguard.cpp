/*
 * Decides whether a window may close while it holds unsaved input. CloseFormWindow looks for an
 * MDI frame and closes that, or else goes through MayCloseWindow, which asks the user and acts on
 * the answer.
 */
#include "core/closeguard.h"

#include "platform/shell/shell.h"

#include <QMdiSubWindow>
#include <QMessageBox>
#include <QWidget>

TCloseAnswer AskSaveBeforeClose(QWidget *parent)
{
    const auto answer = Shell::Message(parent, QStringLiteral("数据已修改但尚未保存，是否保存？"),
                                       QStringLiteral("系统提示"), QMessageBox::Question,
                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                       QMessageBox::Yes);
    switch (answer) {
    case QMessageBox::Yes:
        return TCloseAnswer::Save;
    case QMessageBox::No:
        return TCloseAnswer::Discard;
    // Any answer but Yes or No keeps the window open, so no input is lost.
    default:
        return TCloseAnswer::Stay;
    }
}

bool MayCloseWindow(QWidget *window)
{
    // The cast finds the interface on the widget's actual class; a null window also gives null and
    // may close.
    auto *input = dynamic_cast<TUnsavedInput *>(window);
    if (!input || !input->HasUnsavedInput())
        return true;
    switch (AskSaveBeforeClose(window)) {
    case TCloseAnswer::Save:
        return input->SaveUnsavedInput();
    case TCloseAnswer::Discard:
        input->DiscardUnsavedInput();
        return true;
    case TCloseAnswer::Stay:
        return false;
    }
    return false;
}

void CloseFormWindow(QWidget *content)
{
    for (QWidget *w = content->parentWidget(); w; w = w->parentWidget()) {
        if (auto *frame = qobject_cast<QMdiSubWindow *>(w)) {
            // The frame puts the question itself, so asking here would ask twice.
            frame->close();
            return;
        }
    }
    if (MayCloseWindow(content))
        content->close();
}
