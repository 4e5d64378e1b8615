// TDBGridEh: a cell that holds a text that is no date or no number keeps its
// editor open (platform/grid/typedinput.h).

#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridparts.h"
#include "platform/grid/typedinput.h"

#include <QFocusEvent>
#include <QMouseEvent>

namespace {

// The open editor of the grid when its text is refused (marked now), or null.
QWidget *refusingEditor(const TGridDelegate *delegate)
{
    QWidget *editor = delegate ? delegate->OpenEditor() : nullptr;
    TTypedInput *input = editor ? TypedInput::Of(editor) : nullptr;
    return input && !input->Settle() ? editor : nullptr;
}

} // namespace

void TDBGridEh::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Esc puts the stored value back; anything else leaves a refused text where it is.
    if (hint != QAbstractItemDelegate::RevertModelCache)
        if (TTypedInput *input = TypedInput::Of(editor); input && !input->Settle())
            return;
    TGridTableView::closeEditor(editor, hint);
}

void TDBGridEh::mousePressEvent(QMouseEvent *event)
{
    if (QWidget *editor = refusingEditor(m_delegate)) {
        // Another cell is not taken while the open one holds a text that is no date or number.
        event->accept();
        editor->setFocus(Qt::MouseFocusReason);
        return;
    }
    TGridTableView::mousePressEvent(event);
}

QString TDBGridEh::KeyRefusal() const
{
    const QModelIndex current = currentIndex();
    if (!Editing() || !current.isValid() || current.flags().testFlag(Qt::ItemIsEditable))
        return {};
    const int col = GridColumn(current.column());
    const QString caption = col >= 0 ? ColumnCaption(col) : QString();
    return (caption.isEmpty() ? QStringLiteral("这一格") : caption) + QStringLiteral(" 不能在这里输入。");
}

QWidget *TDBGridEh::RefusedCellEditor() const
{
    return refusingEditor(m_delegate);
}

void TDBGridEh::focusInEvent(QFocusEvent *event)
{
    // A key typed next lands in the cell that still holds the refused text,
    // never nowhere (not while the editor is being closed: Esc put the value back).
    if (QWidget *editor = state() == EditingState ? refusingEditor(m_delegate) : nullptr) {
        editor->setFocus(event->reason());
        return;
    }
    TGridTableView::focusInEvent(event);
}
