/*
 * Runs the supplier list: a grid over one query, with search while typing, add, edit, delete and
 * print. The first show reads the user's rights, fills the search fields and opens the full list.
 * Grid, buttons and report share m_query, so its current row is the one that edit and delete act
 * on, and a search changes what the report receives. Edit and delete check the user's right first
 * and then the access to the single partner. After an add, an edit or a successful delete, Refresh
 * loads the full list again.
 */
#include "masterdata/wmain_gys.h"

#include "core/datamodule.h"
#include "core/gridtools.h"
#include "core/reportbridge.h"
#include "core/rights.h"
#include "core/systemlog.h"
#include "core/tablehelpers.h"
#include "masterdata/mdcommon.h"
#include "masterdata/mdgrid.h"
#include "masterdata/partners.h"
#include "masterdata/wmain_gys_dlg.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridprint.h"
#include "platform/shell/shell.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The query is taken from fm_data, so the data module has to exist before this window is built.
Twgongyingshang::Twgongyingshang(QWidget *parent) : QWidget(parent), m_query(fm_data->QueryGYS)
{
    setObjectName(u"Twgongyingshang"_s);
    setWindowTitle(FuncIdCaption(Partners::ListTitle, FuncId));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    GroupBox1 = new QGroupBox(u"查询条件"_s, this);
    auto *search = new QHBoxLayout(GroupBox1);
    search->addWidget(new QLabel(u"选择条件"_s, GroupBox1));
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setObjectName(u"ComboBox1"_s);
    search->addWidget(ComboBox1);
    search->addWidget(new QLabel(u"输入查询内容"_s, GroupBox1));
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(u"Edit1"_s);
    search->addWidget(Edit1, 1);
    layout->addWidget(GroupBox1);

    auto *bar = NewListToolBar(this);
    BtnPrior = AddBarButton(bar, u"上一个"_s, this, &Twgongyingshang::BtnPriorClick);
    BtnNext = AddBarButton(bar, u"下一个"_s, this, &Twgongyingshang::BtnNextClick);
    BtnAdd = AddBarButton(bar, u"添  加"_s, this, &Twgongyingshang::BtnAddClick);
    BtnEdit = AddBarButton(bar, u"修  改"_s, this, &Twgongyingshang::BtnEditClick);
    BtnDelete = AddBarButton(bar, u"删  除"_s, this, &Twgongyingshang::BtnDeleteClick);
    BtnPrint = AddBarButton(bar, u"打  印"_s, this, &Twgongyingshang::BtnPrintClick);
    BtnReturn = AddBarButton(bar, u"返  回"_s, this, &Twgongyingshang::BtnReturnClick);
    // These three stay disabled until FormShow has read the rights.
    BtnAdd->setEnabled(false);
    BtnEdit->setEnabled(false);
    BtnDelete->setEnabled(false);
    layout->addWidget(bar);

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    QVector<TColumnEh> cols;
    for (const Partners::TColumn &c : Partners::ListColumns())
        cols << TColumnEh(QLatin1String(c.field), QString::fromUtf8(c.caption), 90);
    // The first column's footer holds the caption and the second the record count, so
    // ListColumns() has to supply at least two columns.
    cols[0].FooterRef() = FooterText(u"记录数："_s);
    cols[1].FooterRef() = FooterCount();
    DBGridEh1->SetColumns(cols);
    DBGridEh1->SetFooterRowCount(1);
    // objectName() is passed on here, so the name has to be set before this call. The callback
    // sends the grid's own deletions through deleteRows.
    SetupSelectableListGrid(DBGridEh1, m_query, objectName(),
                            [this](const QVector<int> &rows) { return deleteRows(rows); });
    layout->addWidget(DBGridEh1, 1);
    OnGridDoubleClick(DBGridEh1, [this] {
        // A double click does not pass through the button, so its state is tested here to keep a
        // user without the edit right out.
        if (BtnEdit->isEnabled())
            BtnEditClick();
    });

    PopupMenu1 = new TGridPopupMenu(DBGridEh1, this);
    PopupMenu1->NGridDataFilter->setVisible(false);   // this list has no title filter row
    PopupMenu1->SetPrintTitle(windowTitle());
    PopupMenu1->SetExportName(Partners::ListTitle);
    PopupMenu2 = new QMenu(this);
    NPrA = PopupMenu2->addAction(u"&A 打印预览 "_s, this, &Twgongyingshang::NPrAClick);
    NPrD = PopupMenu2->addAction(u"&D 网格打印(全部网格数据)"_s, this, &Twgongyingshang::NPrDClick);
    NPrE = PopupMenu2->addAction(u"&E 打印报表设计"_s, this, &Twgongyingshang::NPrEClick);

    connect(Edit1, &QLineEdit::textChanged, this, &Twgongyingshang::Edit1Change);
}

// The query comes from fm_data, so it is closed here and not deleted.
Twgongyingshang::~Twgongyingshang()
{
    if (m_query)
        m_query->Close();
}

void Twgongyingshang::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later show events must not run FormShow again, as that would reset the search field and
    // reopen the full list.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Twgongyingshang::FormShow()
{
    QString priceFmt, amountFmt, qtyFmt, jj, je;
    // Of these values the print and export rights are kept; the formats and price rights are not
    // used in this list.
    GetDisplayRights(priceFmt, amountFmt, qtyFmt, jj, je, m_prp, m_exe);
    setWindowTitle(FuncIdCaption(Partners::ListTitle, FuncId));
    // Handed to Partners::DeletePartner with each deletion, so it marks when the list was opened
    // and not when a row was deleted.
    m_openTime = LogMoment();
    QString voidRight, audit, print, supervisor;
    GetFormRights(FuncId, m_rightAdd, m_rightEdit, voidRight, m_rightDelete, audit, print, supervisor);
    // The rights stay in members because the handlers test them again. Add, edit and delete need
    // RightAllows, while print asks only that RightRefuses is false; each handler uses the same
    // test as its button.
    Shell::EnableWithReason(BtnAdd, RightAllows(m_rightAdd), Shell::NoRightReason(u"增加"_s));
    Shell::EnableWithReason(BtnEdit, RightAllows(m_rightEdit), Shell::NoRightReason(u"编辑"_s));
    Shell::EnableWithReason(BtnDelete, RightAllows(m_rightDelete), Shell::NoRightReason(u"删除"_s));
    PopupMenu1->SetRights(m_prp, m_exe);
    Shell::EnableWithReason(BtnPrint, !RightRefuses(m_prp), Shell::NoRightReason(u"打印"_s));

    // Holds back the box's signals until the method ends, so that clearing and refilling it is not
    // taken for a choice by the user.
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    // The user sees the caption, while the field name travels as item data, which runSearch reads
    // back to build the SQL.
    for (const Partners::TColumn &c : Partners::ListColumns())
        ComboBox1->addItem(QString::fromUtf8(c.caption), QLatin1String(c.field));
    // A selected entry is what Edit1Change needs; with index -1 it would ask for a field instead
    // of searching.
    ComboBox1->setCurrentIndex(0);
    try {
        m_query->Open(u"select * from "_s + Partners::Table + u" order by bm"_s);
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(this);
    }
    Edit1->setFocus();
}

void Twgongyingshang::runSearch()
{
    QString sql;
    QVariantMap params;
    // When no search can be built from the field and text, the rows now in the grid stay as they
    // are.
    if (!Partners::SearchSql(ComboBox1->currentData().toString(), Edit1->text().trimmed(), sql, params))
        return;
    try {
        m_query->Open(sql, params);
    } catch (const TDbError &e) {
        // Closing the query keeps the rows of an earlier search from standing under a text they do
        // not answer.
        m_query->Close();
        TMdResult::Fail(e).Show(this);
    }
}

// Called on each change of the text. Choosing another field does not search by itself; the new
// field takes effect with the next change.
void Twgongyingshang::Edit1Change()
{
    if (ComboBox1->currentIndex() < 0) {
        Shell::Message(this, u"请选择条件"_s, u"系统提示"_s, QMessageBox::Information);
        return;
    }
    runSearch();
}

// Passes the full-list SQL and not the last search, so a new row is found even when it does not
// match the text in Edit1.
void Twgongyingshang::Refresh(const QString &locateCode)
{
    RequeryKeepingRow(this, m_query, u"select * from "_s + Partners::Table + u" order by bm"_s, locateCode);
}

void Twgongyingshang::BtnPriorClick()
{
    m_query->Prior();
}

void Twgongyingshang::BtnNextClick()
{
    m_query->Next();
}

void Twgongyingshang::BtnAddClick()
{
    if (!RightAllows(m_rightAdd))
        return;
    QString lastCode;
    {
        Twmain_gysadd dlg(this);
        dlg.exec();
        // Read while the dialog still exists; the inner block then destroys it before the list is
        // loaded again. The refresh also runs when the user saved nothing.
        lastCode = dlg.LastSavedCode();
    }
    Refresh(lastCode);
}

void Twgongyingshang::BtnEditClick()
{
    if (!RightAllows(m_rightEdit))
        return;
    const QString code = m_query->AsString(u"bm"_s).trimmed();
    // An empty list and a row without a code are told apart, so that each gets its own message.
    // Both have to be ruled out before the code is used to look up the access.
    if (m_query->IsEmpty()) {
        Shell::Message(this, u"还没有数据！"_s, u"提示"_s, QMessageBox::Critical);
        return;
    }
    if (code.isEmpty()) {
        Shell::Message(this, u"还没有选择要修改的记录！"_s, u"提示"_s, QMessageBox::Critical);
        return;
    }
    const QString name = m_query->AsString(u"mc"_s);
    const QString contact = m_query->AsString(u"lx"_s);
    // A supervisor goes straight to the dialog, the creator has to confirm first, and anyone else
    // is refused.
    switch (Partners::PartnerAccess(code)) {
    case Partners::TAccess::Supervisor:
        break;
    case Partners::TAccess::Creator:
        if (Shell::Message(this, Partners::ConfirmEditText(code, name, contact), u"提示"_s,
                           QMessageBox::Information, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
        break;
    case Partners::TAccess::Refused:
        Shell::Message(this, Partners::RefuseEditText(code, name, contact), u"提示"_s, QMessageBox::Critical);
        return;
    }
    {
        // The dialog gets the values of the current row rather than the query, and the block ends
        // it before Refresh reloads the data.
        Twmain_gysedit dlg(CurrentRowValues(m_query), this);
        dlg.exec();
    }
    Refresh(code);
}

// Shared by the delete button and the grid's own deletion. With ask false the question is skipped,
// but the access check still applies. The result is true only when the row was deleted, which
// tells the caller whether to refresh.
bool Twgongyingshang::deleteCurrent(bool ask)
{
    const QString code = m_query->AsString(u"bm"_s).trimmed();
    if (m_query->IsEmpty()) {
        Shell::Message(this, u"还没有数据！"_s, u"提示"_s, QMessageBox::Critical);
        return false;
    }
    if (code.isEmpty()) {
        Shell::Message(this, u"还没选种要删除的记录！"_s, u"提示"_s, QMessageBox::Critical);
        return false;
    }
    const QString name = m_query->AsString(u"mc"_s);
    const QString contact = m_query->AsString(u"lx"_s);
    // Unlike editing, deleting makes no difference between supervisor and creator: whoever is not
    // refused gets the same question.
    if (Partners::PartnerAccess(code) == Partners::TAccess::Refused) {
        Shell::Message(this, Partners::RefuseDeleteText(code, name, contact), u"提示"_s, QMessageBox::Critical);
        return false;
    }
    if (ask
        && Shell::Message(this, Partners::ConfirmDeleteText(code, name, contact), u"提示"_s, QMessageBox::Information,
                          QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return false;
    // The mark is read from the current row just before the call, so m_query must not be moved
    // between reading the code and this line.
    const TMdResult r = Partners::DeletePartner(code, m_openTime, ReadMark(m_query));
    r.Show(this);
    return r.IsOk();
}

void Twgongyingshang::BtnDeleteClick()
{
    if (!RightAllows(m_rightDelete))
        return;
    if (deleteCurrent(true))
        Refresh();
}

// The grid's own delete and cut go through the same rule, confirmation and log.
bool Twgongyingshang::deleteRows(const QVector<int> &sourceRows)
{
    // The callback gets no row number: deleteCurrent works on the row where m_query stands when it
    // is called, and asks for each one.
    if (DeleteGridRowsByCode(this, m_query, sourceRows, m_rightDelete, u"系统提示"_s,
                             [this] { return deleteCurrent(true); }))
        Refresh();
    return false;   // the list was reloaded; the grid removes nothing itself
}

void Twgongyingshang::BtnPrintClick()
{
    if (RightRefuses(m_prp)) {
        Shell::Message(this, u"您没有这个打印权限，请联系管理员。"_s, u"提示"_s, QMessageBox::Information);
        return;
    }
    // The button's lower left corner is turned into screen coordinates, so that the menu opens
    // right below it.
    PopupMenu2->popup(BtnPrint->mapToGlobal(QPoint(0, BtnPrint->height())));
}

void Twgongyingshang::preview(bool design)
{
    try {
        // The company data must be open before the report takes it as its second data set. If that
        // fails, the error is shown and no report is started.
        OpenPrintComp();
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(this);
        return;
    }
    // Queries and names are paired by position: m_query goes with the first name and
    // QueryPrintComp with the second. Changing the order of one list means changing the other.
    RunReportFile(PricedTemplateName(FuncId), {m_query, fm_data->QueryPrintComp}, {u"供应商资料"_s, u"公司信息"_s}, {},
                  design, true, this);
}

void Twgongyingshang::NPrAClick()
{
    preview(false);
}

void Twgongyingshang::NPrDClick()
{
    TPrintDBGridEh *p = DBGridEh1->GridPrinter();
    p->PageHeader.Center = windowTitle();
    p->PageFooter.Center = u"第 &[Page] 页, 共 &[Pages] 页"_s;
    p->Preview(this);
}

void Twgongyingshang::NPrEClick()
{
    // Designing a report depends on being a supervisor, apart from the print right that
    // BtnPrintClick tests before the menu opens.
    if (!IsSupervisor()) {
        Shell::Message(this, u"您没有这个报表设计权限，请联系管理员。"_s, u"提示"_s, QMessageBox::Information);
        return;
    }
    preview(true);
}

void Twgongyingshang::BtnReturnClick()
{
    CloseFormWindow(this);
}

void Twgongyingshang::keyPressEvent(QKeyEvent *event)
{
    // A plain widget does not close on Esc as a dialog does, so the key is handled here and takes
    // the same way out as the return button.
    if (event->key() == Qt::Key_Escape) {
        CloseFormWindow(this);
        return;
    }
    QWidget::keyPressEvent(event);
}
