/*
 * Carries out the print entries of a list window, handing a template, the list and the company row
 * to the report functions, or printing the grid itself. The previews and the designer share
 * preview(), while DirectPrint runs separately because it ends by telling whether it worked. The
 * company row is read through the shared fm_data, so OpenPrintComp has to run before each report.
 * BuildListMenu ties the menu entries to these functions.
 */
#include "masterdata/mdprint.h"

#include "core/datamodule.h"
#include "core/reportbridge.h"
#include "core/rights.h"
#include "core/tablehelpers.h"
#include "masterdata/mdcommon.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridprint.h"
#include "platform/shell/shell.h"

#include <QApplication>
#include <QCheckBox>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace MdPrint {

namespace {
const QString Caption = u"提示"_s;

void preview(QWidget *window, QAbstractItemModel *list, const QString &templateName, bool design)
{
    try {
        OpenPrintComp();
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(window);
        return;
    }
    // Data and names pair by position: list is "TOP" and the company row "OtherDanJuNameComp".
    // Both lists must keep the same order, here and in DirectPrint.
    RunReportFile(templateName, {list, fm_data->QueryPrintComp}, {u"TOP"_s, u"OtherDanJuNameComp"_s}, {}, design, true,
                  window);
}
} // namespace

void DropDown(QWidget *window, QMenu *menu, QWidget *button, const QString &prp)
{
    if (RightRefuses(prp)) {
        Shell::Message(window, u"您没有这个打印权限，请联系管理员。"_s, Caption, QMessageBox::Information);
        return;
    }
    // The point (0, height) is the button's lower left corner. popup returns at once; the choice
    // arrives through the action's own connection.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void PricedPreview(QWidget *window, QAbstractItemModel *list, int funcId, const QString &jj, const QString &je)
{
    if (RightRefuses(jj) || RightRefuses(je)) {
        Shell::Message(window, u"您没有这个打印权限(含有单价或金额)，请联系管理员。"_s, Caption,
                       QMessageBox::Information);
        return;
    }
    preview(window, list, PricedTemplateName(funcId), false);
}

void UnpricedPreview(QWidget *window, QAbstractItemModel *list, int funcId)
{
    preview(window, list, UnpricedTemplateName(funcId), false);
}

void DirectPrint(QWidget *window, QAbstractItemModel *list, int funcId, bool printDialog)
{
    // A true answer ends the call before the wait cursor is set and before the success or failure
    // box.
    if (SaysNothingToPrint({list}, {u"TOP"_s}, window))
        return;
    bool ok = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        OpenPrintComp();
        QString info;
        ok = PrintReportFile(UnpricedTemplateName(funcId), {list, fm_data->QueryPrintComp},
                             {u"TOP"_s, u"OtherDanJuNameComp"_s}, {}, printDialog, false, info, window);
    } catch (const TDbError &) {
        // A company row that cannot be opened ends in the same box as a failed print.
        ok = false;
    }
    // Qt stacks override cursors, so the one set above must be taken off exactly once, after an
    // error too. It happens before the box, which would otherwise appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (ok)
        Shell::Message(window, u"打印成功！"_s, Caption, QMessageBox::Information);
    else
        Shell::Message(window, u"打印失败！请检查是否安装打印机或把打印机设为默认。"_s, Caption,
                       QMessageBox::Information);
}

void GridPrint(QWidget *window, TDBGridEh *grid)
{
    TPrintDBGridEh *p = grid->GridPrinter();
    p->PageHeader.Center = window->windowTitle();
    p->Preview(window);
}

void Design(QWidget *window, QAbstractItemModel *list, int funcId)
{
    if (!IsSupervisor()) {
        Shell::Message(window, u"您没有这个报表设计权限，请联系管理员。"_s, Caption, QMessageBox::Information);
        return;
    }
    preview(window, list, PricedTemplateName(funcId), true);
}

TListMenu BuildListMenu(QWidget *window, QAbstractItemModel *list, TDBGridEh *grid, int funcId, const QString &jj,
                        const QString &je, const QCheckBox *printDialog)
{
    TListMenu m;
    m.menu = new QMenu(window);
    // jj and je are captured by reference so that the rights count as they stand at the click.
    // Both strings must therefore live as long as the menu; a temporary passed in would dangle.
    m.priced = m.menu->addAction(u"&A 打印预览 "_s, window,
                                 [=, &jj, &je] { PricedPreview(window, list, funcId, jj, je); });
    m.unpriced = m.menu->addAction(u"&B 打印预览(不打印单价)"_s, window, [=] { UnpricedPreview(window, list, funcId); });
    // The pointer is copied but the tick is read at the click, so the check box too must live as
    // long as this entry.
    m.direct = m.menu->addAction(u"&C 直接打印(无预览)"_s, window,
                                 [=] { DirectPrint(window, list, funcId, printDialog->isChecked()); });
    m.grid = m.menu->addAction(u"&D 网格打印(全部网格数据)"_s, window, [=] { GridPrint(window, grid); });
    m.design = m.menu->addAction(u"&E 打印报表设计"_s, window, [=] { Design(window, list, funcId); });
    return m;
}

} // namespace MdPrint
