#pragma once
// The print menu of the goods lists ("打印 &P" drops it down): previews of the
// priced and unpriced templates of the list's function ID, direct print, grid
// print and the template designer. The list goes to the report library as "TOP"
// with the company row as "OtherDanJuNameComp". Every box is captioned "提示".

#include <QString>

class QAbstractItemModel;
class QAction;
class QCheckBox;
class QMenu;
class QWidget;
class TDBGridEh;

namespace MdPrint {

// "打印 &P": refused without the print right (PRP 'N'), otherwise the menu drops
// down under the button.
void DropDown(QWidget *window, QMenu *menu, QWidget *button, const QString &prp);
// "&A 打印预览 ": the priced template; refused unless both JJ and JE are other than 'N'.
void PricedPreview(QWidget *window, QAbstractItemModel *list, int funcId, const QString &jj, const QString &je);
// "&B 打印预览(不打印单价)": the unpriced template.
void UnpricedPreview(QWidget *window, QAbstractItemModel *list, int funcId);
// "&C 直接打印(无预览)": the unpriced template straight to the printer (the print
// dialog first when printDialog), then says whether it printed.
void DirectPrint(QWidget *window, QAbstractItemModel *list, int funcId, bool printDialog);
// "&D 网格打印(全部网格数据)": the grid's preview with the window title as centred page header.
void GridPrint(QWidget *window, TDBGridEh *grid);
// "&E 打印报表设计": the designer on the priced template, for the supervisor only.
void Design(QWidget *window, QAbstractItemModel *list, int funcId);

// The print menu of a goods list with its five entries in order.
struct TListMenu {
    QMenu *menu = nullptr;
    QAction *priced = nullptr;     // "&A 打印预览 "
    QAction *unpriced = nullptr;   // "&B 打印预览(不打印单价)"
    QAction *direct = nullptr;     // "&C 直接打印(无预览)"
    QAction *grid = nullptr;       // "&D 网格打印(全部网格数据)"
    QAction *design = nullptr;     // "&E 打印报表设计"
};
// Builds the menu as a child of window: each entry runs the matching function
// above on list and grid. jj and je are the window's own rights, read when an
// entry is chosen; direct print shows the print dialog when printDialog is ticked.
TListMenu BuildListMenu(QWidget *window, QAbstractItemModel *list, TDBGridEh *grid, int funcId, const QString &jj,
                        const QString &je, const QCheckBox *printDialog);

} // namespace MdPrint
