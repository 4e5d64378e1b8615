#pragma once
// Closing a window that still holds typed input.
//
// A window that edits (a document being added or edited, a list row being
// typed) implements TUnsavedInput. Whatever closes it (the title-bar X, Esc,
// its own "退出" button, the window menu, the program's exit) first calls
// MayCloseWindow(), which asks to save, discard or stay:
//   save    runs the window's own save; a refused or failed save keeps it open
//   discard cancels the edit and lets it close
//   stay    keeps it open, the input untouched
// The MDI frame asks on its own; modal dialogs and windows with an exit
// button of their own call MayCloseWindow() before they close.

#include <QString>

class QWidget;

class TUnsavedInput {
public:
    virtual ~TUnsavedInput() = default;
    // True while the window holds input that is not stored yet.
    virtual bool HasUnsavedInput() const = 0;
    // Stores it through the window's own save; false when the save was refused
    // or failed (the window has said why and keeps the input).
    virtual bool SaveUnsavedInput() = 0;
    // Drops the input and leaves the editing state.
    virtual void DiscardUnsavedInput() = 0;
};

enum class TCloseAnswer { Save, Discard, Stay };

// The question itself: "数据已修改但尚未保存，是否保存？" with 是/否/取消.
TCloseAnswer AskSaveBeforeClose(QWidget *parent);

// True when the window may close now. A window without unsaved input (or one
// that is not a TUnsavedInput) closes at once; otherwise the user is asked.
bool MayCloseWindow(QWidget *window);

// Closes the window that shows `content`: its MDI frame (which asks on its
// own), or the widget itself after asking.
void CloseFormWindow(QWidget *content);
