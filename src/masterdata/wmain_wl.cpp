/*
 * Shows the goods list with its category tree, two search bars and a tool bar for adding, editing,
 * deleting, exporting and printing. The constructor builds the widgets with the changing actions
 * disabled; the first show reads the user's rights, unlocks what they allow, withholds price
 * columns and loads the tree and the first rows. Tree and searches each build a statement and pass
 * it to OpenList, which fills the one dataset behind the grid. Edit and delete both work on that
 * dataset's current row and first pass ownerRule. Batch update is delegated to a hook installed
 * from outside.
 */
#include "masterdata/wmain_wl.h"

#include "core/datamodule.h"
#include "core/gridtools.h"
#include "core/rights.h"
#include "core/righttips.h"
#include "core/systemlog.h"
#include "core/tablehelpers.h"
#include "masterdata/mdcommon.h"
#include "masterdata/mdgrid.h"
#include "masterdata/mdsearchbars.h"
#include "masterdata/mdprint.h"
#include "masterdata/wbasicdata.h"
#include "masterdata/wgoodsdlg.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridexport.h"
#include "platform/shell/shell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
Twlmain::TBatchUpdateHook &batchUpdateHook()
{
    // A function-local static is built at its first use, so the hook can be installed at any point
    // of start-up, whatever the order in which other static objects are initialised.
    static Twlmain::TBatchUpdateHook hook;
    return hook;
}

const QString SearchingText = u"正在查找数据，请等候..."_s;
} // namespace

void Twlmain::SetBatchUpdateHook(TBatchUpdateHook hook)
{
    // One hook serves all windows of this class, and a later call replaces the earlier one.
    batchUpdateHook() = std::move(hook);
}

// The dataset comes from the data module and is held by a QPointer, so the destructor can tell
// whether it still exists.
Twlmain::Twlmain(QWidget *parent) : QWidget(parent), m_query(fm_data->QueryHP)
{
    setObjectName(u"Twlmain"_s);
    setWindowTitle(FuncIdCaption(Goods::ListTitle, FuncId));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto *bar = NewListToolBar(this);
    BtnCatalog = AddBarButton(bar, u"隐藏目录 &M"_s, this, &Twlmain::BtnCatalogClick);
    BtnAdd = AddBarButton(bar, u"增加货品 &A"_s, this, &Twlmain::BtnAddClick);
    BtnEdit = AddBarButton(bar, u"修改货品 &E"_s, this, &Twlmain::BtnEditClick);
    BtnDelete = AddBarButton(bar, u"删除货品 &D"_s, this, &Twlmain::BtnDeleteClick);
    BtnSwitch = AddBarButton(bar, u"定位模糊查询"_s, this, &Twlmain::BtnSwitchClick);
    BtnExcel = AddBarButton(bar, u"导出Excel"_s, this, &Twlmain::BtnExcelClick);
    BtnPrint = AddBarButton(bar, u"打印 &P"_s, this, &Twlmain::BtnPrintClick);
    BtnShowAll = AddBarButton(bar, u"显示数据 &O"_s, this, &Twlmain::BtnShowAllClick);
    BtnShowAll->setToolTip(u"显示全部数据"_s);
    BtnExit = AddBarButton(bar, u"退 出 &Q"_s, this, &Twlmain::BtnExitClick);
    BtnGroup = new QToolButton(this);
    BtnGroup->setText(u"增加组"_s);
    BtnGroup->setVisible(false);
    connect(BtnGroup, &QToolButton::clicked, this, &Twlmain::BtnGroupClick);
    // These stay off until FormShow has read the rights; otherwise they would be open to a user
    // before it is known what he may do.
    BtnAdd->setEnabled(false);
    BtnEdit->setEnabled(false);
    BtnDelete->setEnabled(false);
    layout->addWidget(bar);

    // The two search bars; the quick one is in front at first.
    SearchBars = new TSearchBars(this);
    // The boxes belong to TSearchBars; these members are shortcuts to them, used by the search
    // slots below.
    ComboBoxQuickField = SearchBars->ComboBoxQuickField;
    EditQuick = SearchBars->EditQuick;
    BtnQuickRefresh = SearchBars->BtnQuickRefresh;
    ComboBoxField = SearchBars->ComboBoxField;
    ComboBoxOp = SearchBars->ComboBoxOp;
    EditCondition = SearchBars->EditCondition;
    BtnConditionRefresh = SearchBars->BtnConditionRefresh;
    layout->addWidget(SearchBars);
    connect(BtnQuickRefresh, &QPushButton::clicked, this, &Twlmain::BtnQuickRefreshClick);
    connect(BtnConditionRefresh, &QPushButton::clicked, this, &Twlmain::BtnConditionRefreshClick);

    auto *split = new QSplitter(this);
    PanelTree = new QWidget(split);
    auto *tv = new QVBoxLayout(PanelTree);
    tv->setContentsMargins(0, 0, 0, 0);
    auto *title = new QHBoxLayout;
    title->addWidget(new QLabel(u"树 型 目 录"_s, PanelTree), 1);
    auto *closeTree = new QToolButton(PanelTree);
    closeTree->setText(u"x"_s);
    closeTree->setAutoRaise(true);
    // Goes through the catalog button and does not hide the panel itself, so the button's text
    // stays in step with the panel.
    connect(closeTree, &QToolButton::clicked, BtnCatalog, &QToolButton::click);
    title->addWidget(closeTree);
    tv->addLayout(title);
    TreeView1 = new QTreeWidget(PanelTree);
    TreeView1->setHeaderHidden(true);
    TreeView1->setToolTip(u"鼠标双击 仓库或类别将显示数据"_s);
    // A double click on a node loads its goods; without this it would also fold or unfold the
    // node.
    TreeView1->setExpandsOnDoubleClick(false);
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView1DblClick(); });
    tv->addWidget(TreeView1);
    split->addWidget(PanelTree);

    DBGridEh1 = new TDBGridEh(split);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    QVector<TColumnEh> cols;
    for (const Goods::TColumn &c : Goods::ListColumns())
        cols << TColumnEh(QLatin1String(c.field), QString::fromUtf8(c.caption), 90);
    // The footers go by position: a label in the first column, the row count in the second and a
    // sum in the seventh. Goods::ListColumns() must therefore return at least seven columns, and a
    // change of their order has to be followed here.
    cols[0].FooterRef() = FooterText(u"找到记录数:"_s);
    cols[1].FooterRef() = FooterCount();
    cols[6].FooterRef() = FooterSum();
    DBGridEh1->SetColumns(cols);
    DBGridEh1->SetFooterRowCount(1);
    // Deletions started from the grid itself are routed to deleteRows, so they meet the same
    // checks as the tool bar button.
    SetupSelectableListGrid(DBGridEh1, m_query, objectName(),
                            [this](const QVector<int> &rows) { return deleteRows(rows); });
    split->addWidget(DBGridEh1);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    OnGridDoubleClick(DBGridEh1, [this] {
        // Asks the button, which carries the outcome of the rights check, so a double click does
        // nothing for a user who may not edit.
        if (BtnEdit->isEnabled())
            BtnEditClick();
    });

    PopupMenu1 = new TGridPopupMenu(DBGridEh1, this);
    PopupMenu1->SetPrintTitle(windowTitle());
    PopupMenu1->SetExportName(Goods::ListTitle);
    NBatchUpdate = PopupMenu1->Menu()->addAction(u"数据批量更新"_s);
    NBatchUpdate->setShortcut(QKeySequence(u"Ctrl+U"_s));
    // With this context the shortcut works while the grid or one of its children has the focus,
    // and for that the action must also be added to the grid, as below; being in the pop-up menu
    // alone would not be enough.
    NBatchUpdate->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    NBatchUpdate->setEnabled(false);
    DBGridEh1->addAction(NBatchUpdate);
    connect(NBatchUpdate, &QAction::triggered, this, &Twlmain::BatchUpdateClick);
    // Created before the print menu because BuildListMenu takes it as an argument. It is not shown
    // and starts checked.
    CheckBoxPrintDialog = new QCheckBox(u"显示打印窗口"_s, this);
    CheckBoxPrintDialog->setChecked(true);
    CheckBoxPrintDialog->setVisible(false);
    const MdPrint::TListMenu print =
        MdPrint::BuildListMenu(this, m_query, DBGridEh1, FuncId, m_jj, m_je, CheckBoxPrintDialog);
    PopupMenu2 = print.menu;
    NPrA = print.priced;
    NPrB = print.unpriced;
    NPrC = print.direct;
    NPrD = print.grid;
    NPrE = print.design;
}

Twlmain::~Twlmain()
{
    // The dataset outlives this window, so it is closed here and does not stay open with the last
    // list.
    if (m_query)
        m_query->Close();
}

void Twlmain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Rights and the first rows are loaded once; showing the window again keeps the current search
    // and row.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Twlmain::FormShow()
{
    // Comes first because the formats and flags it fills are used by everything below: the menu
    // rights, the button hints and the price columns.
    GetDisplayRights(m_priceFmt, m_amountFmt, m_qtyFmt, m_jj, m_je, m_prp, m_exe);
    SearchBars->FillFields(DBGridEh1);
    setWindowTitle(FuncIdCaption(Goods::ListTitle, FuncId));
    m_openTime = LogMoment();
    QString voidRight, audit, print;
    GetFormRights(FuncId, m_rightAdd, m_rightEdit, voidRight, m_rightDelete, audit, print, m_supervisor);
    // When goods entry requires audit, goods are added and deleted in the engineering goods list only.
    QString withoutAudit, b, c, d;
    GetExtraRights(QString::number(FuncId), withoutAudit, b, c, d);
    const QString viaAudit = u"货品须经审核：请在“货品资料(带审核与反审核功能)”中增加和删除货品。"_s;
    // A refused "without audit" right means goods must be audited. Adding and deleting are then
    // closed here even to a user who holds those rights, and the button's hint gives the audit as
    // the reason instead of a missing right.
    const bool auditFirst = RightRefuses(withoutAudit);
    Shell::EnableWithReason(BtnAdd, RightAllows(m_rightAdd) && !auditFirst,
                            auditFirst ? viaAudit : Shell::NoRightReason(u"增加"_s));
    Shell::EnableWithReason(BtnEdit, RightAllows(m_rightEdit), Shell::NoRightReason(u"编辑"_s));
    Shell::EnableWithReason(BtnDelete, RightAllows(m_rightDelete) && !auditFirst,
                            auditFirst ? viaAudit : Shell::NoRightReason(u"删除"_s));
    // Disabling the buttons is not enough, since the grid's own delete does not pass through them.
    // With m_rightDelete "Y" and audit required it becomes "N" here, which is the value
    // BtnDeleteClick and deleteRows test.
    if (auditFirst)
        m_rightAdd = m_rightDelete = u"N"_s;
    PopupMenu1->SetRights(m_prp, m_exe);
    // Export and print are refused at the click: their buttons say why first.
    RightTips::SayFlag(BtnExcel, m_exe, u"导出"_s);
    RightTips::SayFlag(BtnPrint, m_prp, u"打印"_s);
    Shell::EnableWithReason(NBatchUpdate, IsSupervisor(), u"只有系统管理员可以批量更新货品资料。"_s);

    // Quantities and prices have separate display formats. The columns are found by field name, so
    // this part does not depend on their order.
    for (const char *f : {"startnu", "depotup", "depotdown"})
        DBGridEh1->SetColumnDisplayFormat(DBGridEh1->ColumnByField(QLatin1String(f)), m_qtyFmt);
    for (const char *f : {"price", "inprice", "outprice"}) {
        const int col = DBGridEh1->ColumnByField(QLatin1String(f));
        DBGridEh1->SetColumnDisplayFormat(col, m_priceFmt);
        DBGridEh1->SetColumnWithheld(col, RightRefuses(m_jj));
    }
    // Searching by a withheld price would still reveal it through the rows found, so the fields
    // leave the search bars too. This has to follow FillFields, which puts them there.
    if (RightRefuses(m_jj))
        SearchBars->RemoveFields({u"price"_s, u"inprice"_s, u"outprice"_s});
    // When the tree has already failed because the database was not reached, the list is not
    // tried, which spares the user a second message about the same failure.
    if (FillGoodsTree(TreeView1, this))
        OpenList(Goods::FirstRowsSql());
}

bool FillGoodsTree(QTreeWidget *tree, QWidget *messageParent)
{
    tree->clear();
    auto *root = new QTreeWidgetItem(tree, {Goods::RootLabel()});
    // The result answers whether the database was reached, not whether the categories were read.
    // An error of another kind is shown too, but still returns true, so the caller goes on to load
    // the list.
    bool reached = true;
    try {
        // Each category goes in as the first child, so they stand in reverse order.
        for (const QString &name : Goods::CategoryNames())
            root->insertChild(0, new QTreeWidgetItem({name}));
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(messageParent);
        reached = e.Unreached() == TUnreached::None;
    }
    // Runs after a failure as well: the tree then holds just the root, which is still selected.
    tree->expandAll();
    tree->setCurrentItem(root);
    return reached;
}

void Twlmain::OpenList(const QString &sql, const QVariantMap &params)
{
    // The wait message lives as long as this object, that is, until the function returns, whether
    // the query succeeds or fails.
    TWaitMessage wait(SearchingText);
    try {
        m_query->Open(sql, params);
    } catch (const TDbError &e) {
        // Closes the dataset before the message, so rows of an earlier search do not stand under
        // conditions they do not match.
        m_query->Close();
        TMdResult::Fail(e).Show(this);
        return;
    }
}

void Twlmain::Refresh(const QString &locateCode)
{
    RequeryKeepingRow(this, m_query, Goods::FirstRowsSql(), locateCode);
}

void Twlmain::TreeView1DblClick()
{
    QTreeWidgetItem *item = TreeView1->currentItem();
    if (!item)
        return;
    QVariantMap params;
    // The node's text is all that is passed on; TreeSql gets the root label as well, to tell the
    // root from a category.
    const QString sql = Goods::TreeSql(item->text(0), Goods::RootLabel(), params);
    OpenList(sql, params);
}

void Twlmain::BtnQuickRefreshClick()
{
    // Without a field currentData() is empty and no column could be searched, so the user is asked
    // to choose one first.
    if (ComboBoxQuickField->currentIndex() < 0) {
        Shell::Message(this, u"请先选择条件"_s, u"提示"_s, QMessageBox::Information);
        return;
    }
    QString sql;
    QVariantMap params;
    // A false result means there is nothing to run, and the present list stays as it is.
    if (Goods::QuickSearchSql(ComboBoxQuickField->currentData().toString(), EditQuick->text(), sql, params))
        OpenList(sql, params);
}

void Twlmain::BtnConditionRefreshClick()
{
    if (ComboBoxField->currentIndex() < 0 || ComboBoxOp->currentIndex() < 0)
        return;
    QString sql;
    QVariantMap params;
    // The list position is cast straight to TMatchOp, so the entries of ComboBoxOp must stand in
    // the order of that enumeration.
    if (Goods::ConditionSearchSql(ComboBoxField->currentData().toString(), TMatchOp(ComboBoxOp->currentIndex()),
                                  EditCondition->text(), sql, params))
        OpenList(sql, params);
}

void Twlmain::BtnShowAllClick()
{
    // The normal opening loads the first rows; this one has no such limit, hence the question
    // beforehand.
    if (Shell::Message(this, u"执行该操作要的时间可能会长一些，是否要继续？"_s, u"提示"_s, QMessageBox::Information,
                       QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        OpenList(Goods::AllSql());
}

void Twlmain::BtnCatalogClick()
{
    // The new state is computed once and drives both panel and text. The text names what the next
    // click will do: "hide" while the tree is visible.
    const bool show = !PanelTree->isVisible();
    PanelTree->setVisible(show);
    BtnCatalog->setText(show ? u"隐藏目录 &M"_s : u"显示目录 &M"_s);
}

void Twlmain::BtnSwitchClick()
{
    SearchBars->Toggle();
    // Quick bar in front gives the same text as the constructor sets, so the button is right from
    // the start and after every toggle.
    BtnSwitch->setText(SearchBars->QuickInFront() ? u"定位模糊查询"_s : u"动态模糊查询"_s);
}

// The owner rule of edit and delete; true when the action may go on.
bool Twlmain::ownerRule(bool edit)
{
    // An empty list ends the action without a message; a row with a blank code gets one, because
    // the rights check and the deletion both go by the code.
    if (m_query->IsEmpty())
        return false;
    const QString code = m_query->AsString(u"bm"_s).trimmed();
    if (code.isEmpty()) {
        Shell::Message(this, edit ? u"还没有选择要修改的记录！"_s : u"还没选种要删除的记录！"_s, u"提示"_s,
                       QMessageBox::Critical);
        return false;
    }
    const QString name = m_query->AsString(u"mcxh"_s);
    const QString specText = m_query->AsString(u"gg"_s);
    // Three outcomes: a supervisor edits at once but must confirm a deletion; the creator confirms
    // both; anyone else, including a user whose name differs in case, is refused with a text that
    // gives the reason.
    const Goods::TAccess access = Goods::GoodsAccess(code);
    switch (access) {
    case Goods::TAccess::Supervisor:
        if (edit)
            return true;
        break;
    case Goods::TAccess::NotCreator:
    case Goods::TAccess::CaseDiffers:
        Shell::Message(this, Goods::RefuseText(edit, access, code, name, specText), u"提示"_s, QMessageBox::Critical);
        return false;
    case Goods::TAccess::Creator:
        break;
    }
    const QString ask = edit ? Goods::ConfirmEditText(code, name, specText) : Goods::ConfirmDeleteText(code, name, specText);
    return Shell::Message(this, ask, u"提示"_s, QMessageBox::Information, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void Twlmain::BtnAddClick()
{
    // The slot can be called without the button, so the right is tested again. After an audit
    // requirement it has been set to "N" and the call ends here.
    if (!RightAllows(m_rightAdd))
        return;
    Twladd dlg(this);
    dlg.exec();
}

void Twlmain::BtnEditClick()
{
    // The right is tested before ownerRule, so a user without it sees no confirmation question.
    if (!RightAllows(m_rightEdit) || !ownerRule(true))
        return;
    Twledit dlg(this);
    dlg.exec();
}

bool Twlmain::deleteCurrent()
{
    if (!ownerRule(false))
        return false;
    // The opening time and the row's mark go along with the code, so DeleteGoods can judge the row
    // as this list loaded it.
    const TMdResult r = Goods::DeleteGoods(m_query->AsString(u"bm"_s), m_openTime, ReadMark(m_query));
    // The result is shown for success and failure alike; the caller gets true just for a deletion
    // that went through.
    r.Show(this);
    return r.IsOk();
}

void Twlmain::BtnDeleteClick()
{
    if (!RightAllows(m_rightDelete))
        return;
    // A refused, cancelled or failed deletion leaves list and cursor untouched.
    if (deleteCurrent())
        Refresh();
}

// The grid's own delete and cut go through the same rule, confirmation and log.
bool Twlmain::deleteRows(const QVector<int> &sourceRows)
{
    // deleteCurrent runs for the rows through the helper, each with its own owner check and
    // question, and the list is read again once at the end rather than after every row.
    if (DeleteGridRowsByCode(this, m_query, sourceRows, m_rightDelete, u"系统提示"_s,
                             [this] { return deleteCurrent(); }))
        Refresh();
    // False is returned in every case: the rows have already been dealt with here, and the grid
    // has nothing left to remove itself.
    return false;
}

void Twlmain::BtnExcelClick()
{
    // The button is left enabled with a hint, so the refusal takes place here.
    if (RightRefuses(m_exe)) {
        Shell::Message(this, u"您没有这个导出权限，请联系管理员。"_s, u"提示"_s, QMessageBox::Information);
        return;
    }
    ExportGridWithDialog(DBGridEh1, this, Goods::ListTitle, false, TExportFormat::Xlsx);
}

void Twlmain::BtnPrintClick()
{
    MdPrint::DropDown(this, PopupMenu2, BtnPrint, m_prp);
}

void Twlmain::BatchUpdateClick()
{
    // The action is disabled for other users, and this repeats the rule for a call that does not
    // come through it.
    if (!IsSupervisor())
        return;
    QStringList codes, marks;
    for (int row : DBGridEh1->SelectedRows()) {
        // codes and marks are parallel: with two rows selected each has two entries, and entry i
        // of both describes the same goods. Codes are cut to 30 characters.
        codes << DBGridEh1->Value(row, DBGridEh1->ColumnByField(u"bm"_s)).toString().left(30);
        const int source = DBGridEh1->SourceRow(row);
        // SourceRow translates the grid's row into the dataset's, as the two can differ. A row
        // without a source still adds a mark, made from an empty value, so that the lists stay
        // aligned.
        marks << RowMark::Of(source < 0 ? QVariant() : m_query->Value(source, RowMark::Column));
    }
    if (codes.isEmpty())
        return;
    QList<QPair<QString, QString>> columns;
    for (int c = 0; c < DBGridEh1->ColumnCount(); ++c)
        columns << qMakePair(DBGridEh1->Column(c).FieldName, DBGridEh1->Column(c).Caption());
    // With no hook installed the click ends here without effect.
    if (batchUpdateHook())
        batchUpdateHook()(this, codes, marks, columns);
}

void Twlmain::BtnGroupClick()
{
    Twck dlg(this);
    dlg.exec();
}

void Twlmain::BtnExitClick()
{
    CloseFormWindow(this);
}

void Twlmain::keyPressEvent(QKeyEvent *event)
{
    // Escape arrives here when the focused child has not used it itself; it then closes the window
    // just as the exit button does.
    if (event->key() == Qt::Key_Escape) {
        CloseFormWindow(this);
        return;
    }
    QWidget::keyPressEvent(event);
}
