/*
 * Free functions that document windows call with their own grid, datasets and callbacks; nothing
 * is kept here between calls. A window builds its columns first and then hands them with the lines
 * dataset to the grid set-up. Refusals of a document action go out through the caller's callback,
 * while line deletion shows its boxes itself.
 */
#include "docwindow/doclines.h"

#include "core/gridenter.h"
#include "core/gridtools.h"
#include "core/pickdispatch.h"
#include "core/rights.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"

#include <QColor>
#include <QMenu>

namespace DocLines {

void SetUpGrid(TDBGridEh *grid, const QVector<TColumnEh> &columns, TClientDataSet *lines)
{
    grid->SetColumns(columns);
    grid->SetOptions(0);   // lines stay in their own order: DNo follows it
    grid->SetFooterRowCount(1);
    grid->SetFooterColor(QColor(0xFF, 0xFF, 0x80));
    grid->SetOddRowColor(QColor(0xFF, 0xFB, 0xF0));
    grid->SetDataSet(lines);
    BindGridCursor(grid, lines);
    EnterActsAsTab(grid);
}

TColumnEh &AddColumn(QVector<TColumnEh> &columns, const QString &field, const QString &title, int width)
{
    TColumnEh c(field, title, width);
    c.ReadOnly = true;
    c.TitleButton = false;
    columns << c;
    // The reference points into the vector, so finish with it before the next column is appended:
    // growth may move the elements.
    return columns.last();
}

void PopupOnRightClick(TDBGridEh *grid, QMenu *menu)
{
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // With menu as the context object, the connection ends when either grid or menu is destroyed.
    QObject::connect(grid, &QWidget::customContextMenuRequested, menu,
                     [grid, menu](const QPoint &pos) { menu->popup(grid->viewport()->mapToGlobal(pos)); });
}

void DeleteCurrentLine(QWidget *parent, TClientDataSet *lines)
{
    if (lines->RecordCount() == 0) {
        Shell::Message(parent, DocTexts::NoLineToDelete, DocTexts::Caption, QMessageBox::Information);
        return;
    }
    // No is the default button, and any answer but Yes keeps the line.
    if (Shell::Message(parent, DocTexts::ConfirmLineDelete, DocTexts::Caption, QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes)
        lines->Delete();
}

bool BeginDocAction(const TDocWindowShell::TRights &rights, TDocVerb verb, int &action, TClientDataSet *header,
                    const QString &no, const std::function<void(const TDocMessage &)> &tell)
{
    const QString &right = verb == TDocVerb::Edit ? rights.Edit : verb == TDocVerb::Void ? rights.Void : rights.Delete;
    if (RightRefuses(right)) {
        tell(DocMessages::NoRight());
        return false;
    }
    // Set before the document check, so action stays changed even when that check returns false;
    // callers must go by the result.
    action = verb == TDocVerb::Edit ? DocEdit : verb == TDocVerb::Void ? DocVoid : DocDelete;
    if (!header->Active() || header->RecordCount() == 0 || no.isEmpty()) {
        tell(DocMessages::NoRecord(verb));
        return false;
    }
    return true;
}

void Pick(const QString &funcId, const QString &kind, const QStringList &fields,
          const std::function<void(const QString &, const QString &)> &set)
{
    QString r[3];
    PickBasicData(funcId, kind, r[0], r[1], r[2]);
    // Results left empty are still passed to set; with two fields, r[2] is dropped.
    for (int i = 0; i < fields.size() && i < 3; ++i)
        set(fields[i], r[i]);
}

} // namespace DocLines
