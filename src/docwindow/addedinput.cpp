// What a document window holds as an add or an edit begins: a new document
// holds nothing the clerk typed until something in it differs from what 增加
// filled in by itself, its lines too (core/inputsnapshot.h); closing it
// before then asks nothing.
#include "docwindow/docwindowshell.h"

void TDocWindowShell::InputBegun()
{
    FocusFirstTypedControl();
    if (m_editing && !m_editingShown)
        m_addedInput.Take(this);
    else
        m_addedInput.Clear();
}
