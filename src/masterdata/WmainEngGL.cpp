/*
 * Runs a goods list window whose rows live in one dataset, CDWLEngGL. The constructor builds the
 * widgets with the editing and audit actions disabled; the first show reads login and rights,
 * binds the providers and loads the unaudited goods. Later loads go through ShowList, which builds
 * a statement for a mode, or through Refresh, which reopens the statement already set. Deletes are
 * applied through the list's own dataset, while audit changes travel on CD_shenhe2 and are
 * followed by a Refresh. The click handlers test the stored rights again before they act.
 */
#include "masterdata/WmainEngGL.h"

#include "core/datamodule.h"
#include "core/dateboxes.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "core/rights.h"
#include "core/righttips.h"
#include "core/systemlog.h"
#include "masterdata/WmainEngGLa.h"
#include "masterdata/WmainEngGLe.h"
#include "masterdata/mdcommon.h"
#include "masterdata/mdgrid.h"
#include "masterdata/mdprint.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridexport.h"
#include "platform/shell/shell.h"
#include "platform/grid/datebox.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;
using EngGoods::TListMode;

namespace {
const QString Caption = u"提示"_s;
const QString SearchingText = u"正在查找数据，请等候..."_s;
} // namespace

TWmainEgGL::TWmainEgGL(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"TWmainEgGL"_s);
    setWindowTitle(FuncIdCaption(EngGoods::ListTitle, FuncId));
    CDWLEngGL = new TEngGoodsDataSet(this);
    CDWLEngGL->setObjectName(u"CDWLEngGL"_s);
    CD_shenhe2 = new TClientDataSet(this);
    CD_shenhe2->setObjectName(u"CD_shenhe2"_s);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *bar = NewListToolBar(this);
    BtnAdd = AddBarButton(bar, u"增加货品 &A"_s, this, &TWmainEgGL::BtnAddClick);
    BtnEdit = AddBarButton(bar, u"修改货品 &E"_s, this, &TWmainEgGL::BtnEditClick);
    BtnDelete = AddBarButton(bar, u"删除货品 &D"_s, this, &TWmainEgGL::BtnDeleteClick);
    BtnExcel = AddBarButton(bar, u"导出Excel"_s, this, &TWmainEgGL::BtnExcelClick);
    BtnPrint = AddBarButton(bar, u"打印 &P"_s, this, &TWmainEgGL::BtnPrintClick);
    BtnExit = AddBarButton(bar, u"退 出 &Q"_s, this, &TWmainEgGL::BtnExitClick);
    // The rights are not known before FormShow, so the three buttons start disabled and are
    // released there.
    for (QToolButton *b : {BtnAdd, BtnEdit, BtnDelete})
        b->setEnabled(false);
    layout->addWidget(bar);

    auto *panel = new QHBoxLayout;
    panel->setContentsMargins(4, 0, 4, 0);
    panel->addWidget(new QLabel(u"时间"_s, this));
    DateTimePicker1 = new TDateBox(this);
    DateBox::MarkRange(DateTimePicker1);
    DateTimePicker1->setDate(QDate::currentDate());
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(u"yyyy/MM/dd"_s);
    DateTimePicker1->setMinimumWidth(104);   // the date whole, as the reports' date boxes
    panel->addWidget(DateTimePicker1);
    panel->addWidget(new QLabel(u"至"_s, this));
    DateTimePicker2 = new TDateBox(this);
    DateBox::MarkRange(DateTimePicker2);
    DateTimePicker2->setDate(QDate::currentDate());
    DateTimePicker2->setCalendarPopup(true);
    DateTimePicker2->setDisplayFormat(u"yyyy/MM/dd"_s);
    DateTimePicker2->setMinimumWidth(104);   // the date whole, as the reports' date boxes
    panel->addWidget(DateTimePicker2);
    BtnShow = new QToolButton(this);
    BtnShow->setText(u"显示数据"_s);
    connect(BtnShow, &QToolButton::clicked, this, &TWmainEgGL::BtnShowClick);
    panel->addWidget(BtnShow);
    panel->addStretch(1);
    layout->addLayout(panel);

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    QVector<TColumnEh> cols;
    for (const EngGoods::TColumn &c : EngGoods::ListColumns()) {
        TColumnEh col(QLatin1String(c.field), QString::fromUtf8(c.caption), 90);
        const QString f = col.FieldName;
        // These three fields cannot be typed over in the grid.
        col.ReadOnly = f == QLatin1String("HPZTai") || f == QLatin1String("dtime") || f == QLatin1String("EditTime");
        cols << col;
    }
    // The footer cells are addressed by position in EngGoods::ListColumns(). That list therefore
    // needs at least ten entries, and moving a column in it means adjusting 1, 2 and 9 here, or
    // the label, count and sum land under other columns.
    cols[1].FooterRef() = FooterText(u"找到记录数:"_s);
    cols[2].FooterRef() = FooterCount();
    cols[9].FooterRef() = FooterSum();
    DBGridEh1->SetColumns(cols);
    DBGridEh1->SetFooterRowCount(1);
    SetupSelectableListGrid(DBGridEh1, CDWLEngGL, objectName(),
                            [this](const QVector<int> &rows) { return deleteRows(rows); }, EngGoods::SortIndexName);
    // Selecting several rows serves the audit actions, so it stays off until FormShow knows
    // whether the user may audit.
    DBGridEh1->SetMultiSelect(false);
    layout->addWidget(DBGridEh1, 1);
    OnGridDoubleClick(DBGridEh1, [this] { BtnEditClick(); });

    PopupMenu1 = new TGridPopupMenu(DBGridEh1, this);
    PopupMenu1->SetPrintTitle(windowTitle());
    PopupMenu1->SetExportName(windowTitle());
    QMenu *menu = PopupMenu1->Menu();
    // Taken before anything is inserted: both audit actions and then the separator go in front of
    // this entry, so they end up on top in the order 审核, 反审核, separator. For an empty menu
    // value(0) gives null, and Qt then appends instead.
    QAction *first = menu->actions().value(0);
    NAudit = new QAction(u"审核"_s, this);
    NUnAudit = new QAction(u"反审核"_s, this);
    NAudit->setShortcut(QKeySequence(Qt::Key_F4));
    NUnAudit->setShortcut(QKeySequence(Qt::Key_F5));
    for (QAction *a : {NAudit, NUnAudit}) {
        // With this context F4 and F5 answer while the grid or one of its children has the focus.
        // That depends on the action being added to the grid below, not just to the menu.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        a->setEnabled(false);
        menu->insertAction(first, a);
        DBGridEh1->addAction(a);
    }
    menu->insertSeparator(first);
    connect(NAudit, &QAction::triggered, this, &TWmainEgGL::NAuditClick);
    connect(NUnAudit, &QAction::triggered, this, &TWmainEgGL::NUnAuditClick);

    CheckBoxPrintDialog = new QCheckBox(u"打印"_s, this);
    CheckBoxPrintDialog->setChecked(true);
    CheckBoxPrintDialog->setVisible(false);
    const MdPrint::TListMenu print =
        MdPrint::BuildListMenu(this, CDWLEngGL, DBGridEh1, FuncId, m_jj, m_je, CheckBoxPrintDialog);
    PopupMenu2 = print.menu;
    NPrA = print.priced;
    NPrB = print.unpriced;
    NPrC = print.direct;
    NPrD = print.grid;
    NPrE = print.design;
    PopupMenu3 = new QMenu(this);
    NShowA = PopupMenu3->addAction(u"&A 显示审核 "_s, this, &TWmainEgGL::NShowAClick);
    NShowB = PopupMenu3->addAction(u"&B 显示未审核"_s, this, &TWmainEgGL::NShowBClick);
    NShowC = PopupMenu3->addAction(u"&C 显示全部"_s, this, &TWmainEgGL::NShowCClick);
}

TWmainEgGL::~TWmainEgGL()
{
    // A window that was never shown has not set the column context, so it must not clear what
    // another window may have put there.
    if (m_shown)
        SetColSelectContext(QString(), QString());
}

void TWmainEgGL::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt can send further show events, for instance after the window was hidden. The flag goes up
    // before the call, so a show event arriving while FormShow is still running does not start it
    // a second time.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TWmainEgGL::FormShow()
{
    // The rights and formats are copied into members, and the handlers test these copies. A right
    // changed afterwards has no effect here until FormShow runs again.
    GetDisplayRights(m_priceFmt, m_amountFmt, m_qtyFmt, m_jj, m_je, m_prp, m_exe);
    QString voidRight, print;
    GetFormRights(FuncId, m_rightAdd, m_rightEdit, voidRight, m_rightDelete, m_rightAudit, print, m_supervisor);
    QString loginDate;
    GetLoginUser(m_userName, m_userCode, loginDate);
    // Has to be read before AuditAllowed below, which decides with it; entryRefused uses the same
    // stored value later.
    m_withoutAudit = EngGoods::GoodsEntryWithoutAudit();
    Shell::EnableWithReason(BtnAdd, RightAllows(m_rightAdd), Shell::NoRightReason(u"增加"_s));
    Shell::EnableWithReason(BtnEdit, RightAllows(m_rightEdit), Shell::NoRightReason(u"编辑"_s));
    Shell::EnableWithReason(BtnDelete, RightAllows(m_rightDelete), Shell::NoRightReason(u"删除"_s));
    // Audit and un-audit work on the selected rows.
    const bool audit = EngGoods::AuditAllowed(m_rightAudit, m_withoutAudit);
    Shell::EnableWithReason(NAudit, audit, Shell::NoRightReason(u"审核"_s));
    Shell::EnableWithReason(NUnAudit, audit, Shell::NoRightReason(u"审核"_s));
    DBGridEh1->SetMultiSelect(audit);
    SetColSelectContext(m_rightAudit, u"2"_s);
    PopupMenu1->SetRights(m_prp, m_exe);
    // Export and print are refused at the click: their buttons say why first.
    RightTips::SayFlag(BtnExcel, m_exe, u"导出"_s);
    RightTips::SayFlag(BtnPrint, m_prp, u"打印"_s);

    for (const char *f : {"startnu", "depotup", "depotdown"})
        DBGridEh1->SetColumnDisplayFormat(DBGridEh1->ColumnByField(QLatin1String(f)), m_qtyFmt);
    for (const char *f : {"price", "inprice", "outprice"}) {
        const int col = DBGridEh1->ColumnByField(QLatin1String(f));
        DBGridEh1->SetColumnDisplayFormat(col, m_priceFmt);
        // As in the goods list: no unit-price right, no price columns.
        DBGridEh1->SetColumnWithheld(col, RightRefuses(m_jj));
    }
    DateTimePicker1->setDate(QDate::currentDate());
    DateTimePicker2->setDate(QDate::currentDate());
    // This moment goes into the log entry of each delete made from this window.
    m_openTime = LogMoment();

    CDWLEngGL->SetProvider(fm_data->RemoteProvider(EngGoods::ListProvider));
    CD_shenhe2->SetProvider(fm_data->RemoteProvider(EngGoods::AuditProvider));
    QVariantMap params;
    // The unaudited list is asked for with empty dates. This first load bypasses ShowList, so
    // m_mode, and with it ListMode(), stays Unset until the user picks a view from the show menu.
    const QString statement = EngGoods::ListStatement(TListMode::Unaudited, {}, {}, params);
    openList(statement, params);
}

// Shared by the first load and ShowList. A failed open is reported here and not passed on, so the
// callers carry on as after a success.
void TWmainEgGL::openList(const QString &statement, const QVariantMap &params)
{
    CDWLEngGL->Close();
    CDWLEngGL->SetStatement(statement);
    CDWLEngGL->SetParams(params);
    try {
        CDWLEngGL->Open();
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(this);
    }
}

void TWmainEgGL::ShowList(TListMode mode)
{
    // The audited goods are those of the range: a range typed that is no date searches nothing.
    if (mode == TListMode::Audited && DateBoxes::RefuseSave(this))
        return;
    // Set before the load, so the mode names the view that was asked for even if opening it fails.
    // A refused date range returns above and leaves the earlier mode in place.
    m_mode = mode;
    DBGridEh1->ClearSort();
    QVariantMap params;
    const QString statement = EngGoods::ListStatement(mode, DateTimePicker1->date(), DateTimePicker2->date(), params);
    // Lives until the function returns, so the notice covers the whole load.
    TWaitMessage wait(SearchingText);
    openList(statement, params);
}

void TWmainEgGL::Refresh(const QString &locateCode)
{
    // The position must be noted before the reopen, since it describes the old set of rows.
    const int row = CDWLEngGL->RecNo();
    try {
        CDWLEngGL->Open();   // the same statement with the same values
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(this);
        return;
    }
    // A code that is found settles the cursor. Without a code, or when the row has left the list,
    // the old position is used, capped at the last record: with old row 9 and 9 records left,
    // min(9, 8) gives 8. Positions count from 0; an empty list or a negative old position skips
    // the step.
    if (locateCode.isEmpty() || !CDWLEngGL->Locate(u"bm"_s, locateCode)) {
        if (!CDWLEngGL->IsEmpty() && row >= 0)
            CDWLEngGL->SetRecNo(std::min(row, CDWLEngGL->RecordCount() - 1));
    }
}

void TWmainEgGL::BtnShowClick()
{
    // popup() wants screen coordinates, so the button's lower left corner is converted before the
    // menu is opened there.
    PopupMenu3->popup(BtnShow->mapToGlobal(QPoint(0, BtnShow->height())));
}

void TWmainEgGL::NShowAClick()
{
    ShowList(TListMode::Audited);
}

void TWmainEgGL::NShowBClick()
{
    ShowList(TListMode::Unaudited);
}

void TWmainEgGL::NShowCClick()
{
    ShowList(TListMode::All);
}

// ------------------------------------------------------------ audit

void TWmainEgGL::setAudit(bool audited)
{
    // The audit slots are public and can be called while the menu actions are disabled, so the
    // right is tested here too.
    if (!EngGoods::AuditAllowed(m_rightAudit, m_withoutAudit))
        return;
    // The rows the user selected; none selected, nothing changes.
    QVector<int> rows;
    // The selection model lists cells, not rows: two rows selected across three columns give six
    // indexes but must yield two entries, hence the contains() test. SourceRow turns the grid's
    // row into the dataset's row, which can differ, and a negative result is skipped.
    for (const QModelIndex &i : DBGridEh1->selectionModel()->selectedIndexes()) {
        const int src = DBGridEh1->SourceRow(i.row());
        if (src >= 0 && !rows.contains(src))
            rows << src;
    }
    // Puts the goods in dataset order, whatever order they were selected in.
    std::sort(rows.begin(), rows.end());
    QStringList codes, marks;
    // The two lists run in parallel: entry n of marks belongs to entry n of codes. Both must be
    // appended together, or a mark would be sent for the wrong goods.
    for (int r : std::as_const(rows)) {
        codes << CDWLEngGL->Value(r, u"bm"_s).toString();
        marks << RowMark::Of(CDWLEngGL->Value(r, RowMark::Column));
    }
    // Remembered before the change, so that the reload can return to the same goods.
    const QString current = CDWLEngGL->AsString(u"bm"_s);
    try {
        EngGoods::SetAuditState(*CD_shenhe2, codes, marks, audited);
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(this);
    }
    // Runs after a failure as well, so that the rows and their marks are read afresh before the
    // next attempt. Goods that dropped out of the shown view are handled by the fallback position
    // in Refresh.
    Refresh(current);
}

void TWmainEgGL::NAuditClick()
{
    setAudit(true);
}

void TWmainEgGL::NUnAuditClick()
{
    setAudit(false);
}

// ------------------------------------------------------------ add, edit, delete

// True (after its box) when goods are not entered in this list.
bool TWmainEgGL::entryRefused()
{
    if (EngGoods::EntryRequiresAudit(m_withoutAudit))
        return false;
    Shell::Message(this, EngGoods::EntryNotOpenedText, Caption, QMessageBox::Information);
    return true;
}

void TWmainEgGL::BtnAddClick()
{
    // The right is tested first: without it the click ends silently, and the box of entryRefused
    // does not appear.
    if (!RightAllows(m_rightAdd) || entryRefused())
        return;
    TEngGLa dlg(this);
    dlg.exec();
}

void TWmainEgGL::BtnEditClick()
{
    // A missing right or an empty list ends silently, while a row with a blank code and a closed
    // goods entry are each explained in a box. The dialog edits the list's current row, so these
    // tests must come before it is built.
    if (!RightAllows(m_rightEdit) || CDWLEngGL->IsEmpty())
        return;
    if (CDWLEngGL->AsString(u"bm"_s).trimmed().isEmpty()) {
        Shell::Message(this, u"还没有选择要修改的记录！"_s, Caption, QMessageBox::Critical);
        return;
    }
    if (entryRefused())
        return;
    TEngGLe dlg(this);
    dlg.exec();
}

// Deletes the dataset's current row and returns true only once the delete has been applied and
// logged. It serves both the button and the grid's own delete, so a rule added here holds for
// both. It does not test the delete right; its callers deal with that.
bool TWmainEgGL::deleteCurrent()
{
    if (CDWLEngGL->IsEmpty())
        return false;
    // Kept in a variable because the current row is a different one after Delete(), while the
    // relocation and the log entry still need this code.
    const QString code = CDWLEngGL->AsString(u"bm"_s).trimmed();
    if (code.isEmpty()) {
        Shell::Message(this, u"还没选种要删除的记录！"_s, Caption, QMessageBox::Critical);
        return false;
    }
    if (entryRefused())
        return false;
    const QString ask =
        Goods::ConfirmDeleteText(code, CDWLEngGL->AsString(u"mcxh"_s), CDWLEngGL->AsString(u"gg"_s));
    if (Shell::Message(this, ask, Caption, QMessageBox::Information, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return false;
    // A delete the server refuses is said so, and the row stays in the list.
    QString refusal;
    try {
        // Delete() removes the row in the dataset, and ApplyUpdates sends the change on. A nonzero
        // result counts as a refusal and its messages are joined for the box; an exception
        // supplies its own text instead.
        CDWLEngGL->Delete();
        if (CDWLEngGL->ApplyUpdates(0) != 0)
            refusal = CDWLEngGL->LastApplyMessages().join('\n');
    } catch (const TDbError &e) {
        refusal = e.Message();
    }
    // A change still pending means the delete was not taken. CancelUpdates puts the row back and
    // Locate returns the cursor to it before the refusal is shown; without the cancel, the delete
    // would be sent again with the next ApplyUpdates.
    if (CDWLEngGL->ChangeCount() > 0) {
        CDWLEngGL->CancelUpdates();
        CDWLEngGL->Locate(u"bm"_s, code);
        TMdResult::Fail(refusal).Show(this);
        return false;
    }
    // Reached only when no change is pending any more, so a refused delete leaves no log entry.
    WriteSystemLog(EngGoods::ListTitle, m_openTime, Goods::DeleteCaption, code);
    return true;
}

void TWmainEgGL::BtnDeleteClick()
{
    if (!RightAllows(m_rightDelete))
        return;
    deleteCurrent();
}

// The grid's own delete and cut go through the same rule, confirmation and log.
bool TWmainEgGL::deleteRows(const QVector<int> &sourceRows)
{
    // The right is handed over here because deleteCurrent does not test it.
    DeleteGridRowsByCode(this, CDWLEngGL, sourceRows, m_rightDelete, Caption, [this] { return deleteCurrent(); });
    return false;   // the rows are gone from the dataset already
}

// ------------------------------------------------------------ export, print, exit

void TWmainEgGL::BtnExcelClick()
{
    if (RightRefuses(m_exe)) {
        Shell::Message(this, u"您没有这个导出权限，请联系管理员。"_s, Caption, QMessageBox::Information);
        return;
    }
    ExportGridWithDialog(DBGridEh1, this, windowTitle(), false, TExportFormat::Xlsx);
}

void TWmainEgGL::BtnPrintClick()
{
    MdPrint::DropDown(this, PopupMenu2, BtnPrint, m_prp);
}

void TWmainEgGL::BtnExitClick()
{
    CloseFormWindow(this);
}
