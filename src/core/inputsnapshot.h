#pragma once
// What a form's input controls hold at one moment, to tell later whether the
// user has typed or chosen anything since: the dialogs that add or edit a row
// answer TUnsavedInput::HasUnsavedInput() with it, and a document window a
// new document (what 增加 filled in by itself is no input).

#include <QHash>
#include <QPointer>
#include <QString>

class QWidget;

class TInputSnapshot {
public:
    // Records the value of every input control under `root` (line and text
    // boxes, combo boxes, check boxes, date and number boxes) and the lines
    // of every grid under it that takes edits now.
    void Take(QWidget *root);
    void Clear();
    // True when a control recorded by Take() now holds another value.
    bool Differs() const;
    bool IsTaken() const { return m_root != nullptr; }

private:
    static QHash<QWidget *, QString> read(QWidget *root);
    QPointer<QWidget> m_root;
    QHash<QWidget *, QString> m_values;
};
