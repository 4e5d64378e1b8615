#include "platform/grid/gridpaste.h"

#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridparts.h"
#include "platform/grid/typedinput.h"
#include "platform/shell/shell.h"
#include "platform/shell/textlength.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>

using namespace Qt::StringLiterals;

namespace GridPaste {

bool EnterText(TDBGridEh *grid, int row, int col, const QString &text)
{
    const int mc = grid->ModelColumn(col);
    if (row < 0 || col < 0 || col >= grid->ColumnCount() || mc < 0 || grid->Column(col).ReadOnly)
        return true;
    const QModelIndex index = grid->model()->index(row, mc);
    if (!index.isValid() || !(grid->model()->flags(index) & Qt::ItemIsEditable))
        return true;
    auto *delegate = qobject_cast<TGridDelegate *>(grid->itemDelegate());
    if (!delegate)
        return true;
    // A cell open with a refused text keeps it: nothing else is entered meanwhile.
    if (QWidget *open = delegate->OpenEditor())
        if (TTypedInput *input = TypedInput::Of(open); input && !input->Settle())
            return false;
    // The cell is opened as typing opens it (moving there ends another cell's entry).
    grid->setCurrentIndex(index);
    grid->edit(index);
    QWidget *editor = delegate->OpenEditor();
    if (!editor)
        return true;
    if (TTypedInput *input = TypedInput::Of(editor)) {
        // Its own way in for a whole text, as a drop: the text replaces the
        // editor's and is settled at once, with the editor's own rules.
        if (!input->Enter(text))
            return false;   // the editor stays open with the text, marked
    } else {
        // A text longer than the cell takes is refused whole, never cut.
        auto *combo = qobject_cast<QComboBox *>(editor);
        QLineEdit *line = combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(editor);
        if (line && Shell::Characters(text) > Shell::TextLimit(line)) {
            const int limit = Shell::TextLimit(line);
            emit delegate->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            Shell::Message(grid->window(),
                           u"第 %1 行的 "_s.arg(row + 1) + Shell::PasteRefusal(grid->ColumnCaption(col), limit),
                           u"系统提示"_s, QMessageBox::Information);
            return false;
        }
        if (combo)
            combo->setCurrentText(text);
        else if (line)
            line->setText(text);
    }
    // Written and closed as Enter ends typing (the delegate's own signals, which the grid takes).
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

} // namespace GridPaste
