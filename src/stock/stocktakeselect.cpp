/*
 * Runs the dialog that picks goods for a stocktake. The constructor builds the controls, and the
 * first show loads the rights, the warehouse list, the remembered filters and the default period.
 * Showing data turns the boxes into one filter, runs it through runQuery and puts the rows into
 * Q300600. The grid, the tidy step, the hand-over to the stocktake, the export and the prints all
 * work on that one dataset, so rows dropped by tidying are gone from each of them until the data
 * is shown again.
 */
#include "stock/stocktakeselect.h"
#include "platform/shell/typednumber.h"
#include "core/answerbox.h"

#include "core/baobiaoconfig.h"
#include "core/datamodule.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "masterdata/mdcommon.h"
#include "core/reportbridge.h"
#include "core/righttips.h"
#include "core/rights.h"
#include "core/tablehelpers.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridexport.h"
#include "platform/grid/gridformat.h"
#include "platform/shell/shell.h"
#include "core/docrules.h"
#include "docwindow/doctoolbar.h"
#include "stock/stockdocstatements.h"
#include "stock/stocktakerules.h"
#include "stock/stocktakewindow.h"
#include "platform/grid/datebox.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Appears in the window caption and chooses the report template in the print handlers.
constexpr int FuncId = 300600;
const QString Title = u"货品资料盘点筛选"_s;
// runQuery writes the filters under this section and FormShow reads them back, so both must use
// the same name.
const QString IniSection = u"ConfigPanDianZiLiao2"_s;
const QString Hint = u"提示"_s;

// Kept for the whole run: once shown, a second opening offers the buttons at once.
bool g_shownData = false;

} // namespace

// Without a parent the stocktake window becomes the owner. The stocktake may be null: loans are
// then not counted and selecting imports nothing.
Tw_pdzy_zl::Tw_pdzy_zl(Tw_pdzy *stocktake, QWidget *parent)
    : QDialog(parent ? parent : stocktake), m_stocktake(stocktake)
{
    // Must be set before SetLayoutStorage below, which takes objectName() as its key.
    setObjectName(u"Tw_pdzy_zl"_s);
    setWindowTitle(FuncIdCaption(Title, FuncId));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QGridLayout;
    top->addWidget(new QLabel(u"时间"_s, this), 0, 0);
    DateTimePicker1 = new TDateBox(this);
    DateBox::MarkRange(DateTimePicker1);
    DateTimePicker1->setObjectName(u"DateTimePicker1"_s);
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(u"yyyy/MM/dd"_s);
    top->addWidget(DateTimePicker1, 0, 1);
    top->addWidget(new QLabel(u"至"_s, this), 0, 2);
    DateTimePicker2 = new TDateBox(this);
    DateBox::MarkRange(DateTimePicker2);
    DateTimePicker2->setObjectName(u"DateTimePicker2"_s);
    DateTimePicker2->setCalendarPopup(true);
    DateTimePicker2->setDisplayFormat(u"yyyy/MM/dd"_s);
    top->addWidget(DateTimePicker2, 0, 3);
    top->addWidget(new QLabel(u"盘点仓库"_s, this), 1, 0);
    ComboBoxCK = new QComboBox(this);
    ComboBoxCK->setObjectName(u"ComboBoxCK"_s);
    ComboBoxCK->setEditable(true);
    ComboBoxCK->setMinimumWidth(140);
    top->addWidget(ComboBoxCK, 1, 1);
    top->addWidget(new QLabel(u"中分类"_s, this), 1, 2);
    ComboBoxLB = new QComboBox(this);
    ComboBoxLB->setObjectName(u"ComboBoxLB"_s);
    ComboBoxLB->setEditable(true);
    ComboBoxLB->setMinimumWidth(140);
    top->addWidget(ComboBoxLB, 1, 3);
    // Never put into the layout: it only holds the code that ReceiveGoodsCode delivers, for
    // BtnShowClick to read.
    EditBM = new QLineEdit(this);
    EditBM->setObjectName(u"EditBM"_s);
    EditBM->hide();
    auto button = [this](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        return b;
    };
    BtnShow = button(u"BtnShow"_s, u"显示数据"_s);
    BtnShow->setToolTip(u"单击鼠标左键显示数据"_s);
    BtnSelect = button(u"BtnSelect"_s, u"选定资料"_s);
    BtnExport = button(u"BtnExport"_s, u"导出资料"_s);
    BtnTidy = button(u"BtnTidy"_s, u"数据整理本月有动过数据"_s);
    BtnPrint = button(u"BtnPrint"_s, u"打  印 &P"_s);
    BtnExit = button(u"BtnExit"_s, u"退  出 &Q"_s);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BtnShow, BtnSelect, BtnExport, BtnTidy, BtnPrint, BtnExit})
        buttons->addWidget(b);
    buttons->addStretch(1);
    top->addLayout(buttons, 0, 4, 2, 1);
    top->setColumnStretch(4, 1);
    layout->addLayout(top);
    // BtnShowClick enables these four; FormShow enables export and select earlier when data was
    // already shown in this run.
    for (QPushButton *b : {BtnSelect, BtnExport, BtnTidy, BtnPrint})
        b->setEnabled(false);

    Q300600 = new TClientDataSet(this);
    Q300600->setObjectName(u"Q300600"_s);
    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    QVector<TColumnEh> cols;
    // The returned reference points into cols and may dangle after the next append, so each call
    // sets its footer in the same statement.
    auto col = [&cols](const QString &field, const QString &title, int width) -> TColumnEh & {
        TColumnEh c(field, title, width);
        c.ReadOnly = true;
        cols << c;
        return cols.last();
    };
    col(u"ck"_s, u"仓库名称"_s, 90);
    col(u"bm"_s, u"货品编码"_s, 100).FooterRef() = FooterText(u"记录数:"_s);
    col(u"mcxh"_s, u"货品名称"_s, 160).FooterRef() = FooterCount();
    col(u"gg"_s, u"货品规格"_s, 120);
    col(u"dw"_s, u"单位"_s, 50);
    col(u"bqshr_shl"_s, u"本月|收入"_s, 90).FooterRef() = FooterSum();
    col(u"bqfch_shl"_s, u"本月|发出"_s, 90).FooterRef() = FooterSum();
    // Catches the two quantity columns, bqshr_shl and bqfch_shl, by their prefix; a new column
    // whose field starts with "bq" would become numeric too.
    for (TColumnEh &c : cols)
        if (c.FieldName.startsWith(u"bq"_s))
            c.Kind = TColumnKind::Number;
    DBGridEh1->SetColumns(cols);
    DBGridEh1->SetFooterRowCount(1);
    DBGridEh1->SetFooterColor(QColor(0xFF, 0xFF, 0x80));
    DBGridEh1->SetOddRowColor(QColor(0xFF, 0xFB, 0xF0));
    DBGridEh1->SetDataSet(Q300600);
    DBGridEh1->SetLayoutStorage(objectName());
    layout->addWidget(DBGridEh1, 1);
    GridMenu = new TGridPopupMenu(DBGridEh1, this);
    GridMenu->SetExportName(Title);
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The rights are passed at each popup because m_prp and m_exe are still empty while the
    // constructor runs; FormShow fills them.
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        GridMenu->SetRights(m_prp, m_exe);
        GridMenu->Menu()->popup(DBGridEh1->viewport()->mapToGlobal(pos));
    });

    PrintMenu = new QMenu(this);
    PrintMenu->addAction(u"&A 打印预览(有预览) "_s, this, &Tw_pdzy_zl::NPrAClick);
    PrintMenu->addAction(u"&B 直接打印(无预览)"_s, this, &Tw_pdzy_zl::NPrBClick);
    PrintMenu->addAction(u"&C 网格打印(全部网格数据)"_s, this, &Tw_pdzy_zl::NPrCClick);
    PrintMenu->addAction(u"&D 打印报表设计"_s, this, &Tw_pdzy_zl::NPrDClick);

    // The box is editable, so this fires while the user types as well as on a pick from the list.
    connect(ComboBoxCK, &QComboBox::currentTextChanged, this, &Tw_pdzy_zl::ComboBoxCKChange);
    connect(BtnShow, &QPushButton::clicked, this, &Tw_pdzy_zl::BtnShowClick);
    connect(BtnTidy, &QPushButton::clicked, this, &Tw_pdzy_zl::BtnTidyClick);
    connect(BtnSelect, &QPushButton::clicked, this, &Tw_pdzy_zl::BtnSelectClick);
    connect(BtnExport, &QPushButton::clicked, this, &Tw_pdzy_zl::BtnExportClick);
    connect(BtnPrint, &QPushButton::clicked, this, &Tw_pdzy_zl::BtnPrintClick);
    connect(BtnExit, &QPushButton::clicked, this, &QDialog::reject);
    resize(860, 520);
}

// FormShow registers this object with the goods picker; taking it out here keeps the picker from
// calling a destroyed dialog.
Tw_pdzy_zl::~Tw_pdzy_zl()
{
    GoodsPick::Unregister(GoodsPick::StocktakeFilter, this);
}

void Tw_pdzy_zl::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events recur whenever the window is hidden and shown again; the flag keeps a later one
    // from resetting the filters and period the user has set.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tw_pdzy_zl::FormShow()
{
    QString pf, af, qf, jj, je;
    // Only the print and export rights are kept; the other five answers are dropped with the
    // locals.
    GetDisplayRights(pf, af, qf, jj, je, m_prp, m_exe);
    RightTips::SayFlag(BtnExport, m_exe, u"导出"_s);
    RightTips::SayFlag(BtnPrint, m_prp, u"打印"_s);
    if (g_shownData) {
        BtnExport->setEnabled(true);
        BtnSelect->setEnabled(true);
    }
    // Keeps clear, addItem and setCurrentText from triggering ComboBoxCKChange, which would query
    // the categories at each step; fillCategories is called once below instead.
    const QSignalBlocker block(ComboBoxCK);
    ComboBoxCK->clear();
    // A failed read leaves the list empty and the dialog still opens; a warehouse can be typed
    // because the box is editable.
    try {
        const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, StockDocSql::Warehouses(), {});
        for (const TRow &r : rs.rows)
            ComboBoxCK->addItem(r.value(0).toString());
    } catch (const TDbError &) {
    }
    QString v1, v2, v3;
    // The values come back in the order runQuery wrote them: warehouse, category, goods code. The
    // code is not put back into EditBM.
    ReadBaoBiaoConfig(v1, v2, v3, IniSection);
    // A remembered warehouse wins over the first list entry, even when the list no longer contains
    // it, since an editable box accepts any text.
    if (!v1.isEmpty())
        ComboBoxCK->setCurrentText(v1);
    else if (ComboBoxCK->count() > 0)
        ComboBoxCK->setCurrentIndex(0);
    else
        ComboBoxCK->setCurrentText(QString());
    fillCategories();
    // Has to follow fillCategories, which ends by blanking the category.
    ComboBoxLB->setCurrentText(v2);
    GetSupervisorCode(m_supervisor, m_user);
    GoodsPick::Register(GoodsPick::StocktakeFilter, this);
    // The period starts as the whole current month: on 10 February of a leap year it runs from the
    // 1st to the 29th.
    const QDate today = QDate::currentDate();
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    DateTimePicker2->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
}

// Replaces the earlier code. It takes effect at the next BtnShowClick, where a non-blank code
// overrides warehouse and category; a blank one brings those two back into use.
void Tw_pdzy_zl::ReceiveGoodsCode(const QString &bm)
{
    EditBM->setText(bm);
}

// Rebuilds the categories for the warehouse now in the box and leaves none chosen. With a blank
// warehouse, or after a failed read, the list stays empty.
void Tw_pdzy_zl::fillCategories()
{
    ComboBoxLB->clear();
    ComboBoxLB->setCurrentText(QString());
    const QString ck = ComboBoxCK->currentText().trimmed();
    if (ck.isEmpty())
        return;
    try {
        const TResultSet rs = TADOQuery::Fetch(
            fm_data->ADOMain, StockDocSql::Categories(), {{u"ck"_s, ck}});
        for (const TRow &r : rs.rows)
            ComboBoxLB->addItem(r.value(0).toString());
    } catch (const TDbError &) {
    }
    // Qt makes the first item added to an empty box current, so without this the first category
    // would silently become a filter.
    ComboBoxLB->setCurrentText(QString());
}

void Tw_pdzy_zl::ComboBoxCKChange()
{
    fillCategories();
}

// Loads the matching goods into Q300600 and returns false, after telling the user, when the
// database read fails. A non-empty code makes the other two arguments irrelevant.
bool Tw_pdzy_zl::runQuery(const QString &warehouse, const QString &category, const QString &code)
{
    Stocktaking::TSelectionFilter f;
    if (!code.isEmpty()) {
        f.Code = code;
    } else {
        // An empty text leaves its optional unset, meaning no restriction, instead of asking for
        // goods whose warehouse is blank.
        if (!warehouse.isEmpty())
            f.Warehouse = warehouse;
        if (!category.isEmpty())
            f.Category = category;
    }
    try {
        // Scoped to the try block, so it is already destroyed when the catch below shows its
        // message.
        TWaitMessage wait(u"正在查找数据，请等候..."_s);
        const QVector<QVariantMap> rows = Stocktaking::SelectionRows(
            f, DateTimePicker1->date(), DateTimePicker2->date(), m_stocktake && m_stocktake->CountLoans());
        // Rows are filled by position, so this one list serves as both the field names and the
        // order of the values.
        const QStringList fields{u"ck"_s, u"bm"_s, u"mcxh"_s, u"gg"_s, u"dw"_s, u"bqshr_shl"_s, u"bqfch_shl"_s};
        TResultSet rs;
        rs.fields = fields;
        for (const QVariantMap &r : rows) {
            TRow row;
            for (const QString &field : fields)
                row << r.value(field);
            rs.rows << row;
        }
        Q300600->LoadResult(rs);
        Q300600->MergeChangeLog();
    } catch (const TDbError &e) {
        // Drops the previous result, so that goods of an earlier filter cannot be taken for the
        // answer to this one.
        Q300600->Close();
        Answer::SayFailure(this, e, DocTexts::Failed, DocTexts::Caption, QMessageBox::Critical);
        return false;
    }
    // Reached only after a successful load. It stores the box texts, not the arguments, so a
    // search by code still remembers warehouse and category. A failed write is ignored because the
    // rows are already there.
    try {
        WriteBaoBiaoConfig(ComboBoxCK->currentText(), ComboBoxLB->currentText(), EditBM->text(), IniSection);
    } catch (...) {
    }
    return true;
}

void Tw_pdzy_zl::BtnShowClick()
{
    g_shownData = true;
    // Trimmed, so a box holding only spaces counts as empty.
    const QString w = ComboBoxCK->currentText().trimmed();
    const QString c = ComboBoxLB->currentText().trimmed();
    const QString code = EditBM->text().trimmed();
    // A category needs its warehouse; a goods code decides alone.
    if (!code.isEmpty())
        runQuery(QString(), QString(), code);
    else if (!(c.isEmpty() == false && w.isEmpty()))
        runQuery(w, c, QString());
    for (QPushButton *b : {BtnSelect, BtnExport, BtnTidy, BtnPrint})
        b->setEnabled(true);
}

void Tw_pdzy_zl::BtnTidyClick()
{
    TWaitMessage wait(u"正在整理数据，请等候..."_s);
    // Goes from the last row to the first because a deletion moves later rows up: deleting row 2
    // of 0 to 3 turns row 3 into row 2, which has already been tested. Both quantities must be
    // zero, so goods with 5 received and 5 issued stay.
    for (int r = Q300600->RecordCount() - 1; r >= 0; --r)
        if (TypedNumber::OfStored(Q300600->Value(r, u"bqshr_shl"_s)) == 0 && TypedNumber::OfStored(Q300600->Value(r, u"bqfch_shl"_s)) == 0)
            Q300600->DeleteRow(r);
}

void Tw_pdzy_zl::BtnSelectClick()
{
    QVector<QVariantMap> rows;
    for (int r = 0; r < Q300600->RecordCount(); ++r) {
        QVariantMap row;
        // The period's receipts and issues are left out; the stocktake gets only what identifies
        // and describes the goods.
        for (const QString &f : {u"ck"_s, u"bm"_s, u"mcxh"_s, u"gg"_s, u"dw"_s})
            row.insert(f, Q300600->Value(r, f));
        rows << row;
    }
    if (m_stocktake)
        m_stocktake->ImportGoodsLines(rows);
    accept();
}

// BtnShowClick enables the button without looking at the rights, so the export right is tested
// here at the click.
void Tw_pdzy_zl::BtnExportClick()
{
    if (RightRefuses(m_exe)) {
        Shell::Message(this, u"您没有这个导出权限，请联系管理员。"_s, Hint, QMessageBox::Information);
        return;
    }
    ExportGridWithDialog(DBGridEh1, this, Title, false, TExportFormat::Text);
}

void Tw_pdzy_zl::BtnPrintClick()
{
    if (RightRefuses(m_prp)) {
        Shell::Message(this, u"您没有这个打印权限，请联系管理员。"_s, Hint, QMessageBox::Information);
        return;
    }
    DocToolbar::PopupBelow(PrintMenu, BtnPrint);
}

// The conditions shown on the print.
QStringList Tw_pdzy_zl::printConditions() const
{
    // Name=value pairs, read from the boxes as they stand at the moment of printing.
    return {u"period="_s + DateTimePicker1->date().toString(GridFormat::ShownDateFormat) + u" 至 "_s
                + DateTimePicker2->date().toString(GridFormat::ShownDateFormat),
            u"warehouse="_s + ComboBoxCK->currentText().trimmed(), u"category="_s + ComboBoxLB->currentText().trimmed()};
}

// Called before each report that takes fm_data->QueryPrintComp as its second dataset; on false the
// user has already been told and the caller just stops.
bool Tw_pdzy_zl::openCompany()
{
    try {
        OpenPrintComp();
        return true;
    } catch (const std::exception &) {
        Shell::Message(this, DocTexts::Failed, DocTexts::Caption, QMessageBox::Critical);
        return false;
    }
}

void Tw_pdzy_zl::NPrAClick()
{
    // Datasets and names pair up by position: Q300600 is TOP, the company data is
    // OtherDanJuNameComp. Both lists must keep the same order.
    if (openCompany())
        RunReportFile(PricedTemplateName(FuncId), {Q300600, fm_data->QueryPrintComp},
                      {u"TOP"_s, u"OtherDanJuNameComp"_s}, printConditions(), false, true, this);
}

void Tw_pdzy_zl::NPrBClick()
{
    // The empty check comes first, so with nothing to print the company data is not opened.
    if (SaysNothingToPrint({Q300600}, {u"TOP"_s}, this) || !openCompany())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString info;
    bool ok = false;
    // Everything is caught so that the override cursor is restored on each path; otherwise the
    // wait cursor would stay on for the whole application.
    try {
        ok = PrintReportFile(PricedTemplateName(FuncId), {Q300600, fm_data->QueryPrintComp},
                             {u"TOP"_s, u"OtherDanJuNameComp"_s}, printConditions(), true, false, info, this);
    } catch (...) {
        ok = false;
    }
    QApplication::restoreOverrideCursor();
    Shell::Message(this, ok ? DocTexts::Printed : DocTexts::PrintFailed, ProductTitle, QMessageBox::NoIcon);
}

void Tw_pdzy_zl::NPrCClick()
{
    // Title and rights are set again here because the grid's own popup, which also passes the
    // rights, may not have been opened yet.
    GridMenu->SetPrintTitle(Title);
    GridMenu->SetRights(m_prp, m_exe);
    GridMenu->NGridPrint->trigger();
}

// Design is open only to the supervisor, judged by the two codes FormShow obtained. Apart from
// this check, it differs from the preview in the first flag passed to RunReportFile.
void Tw_pdzy_zl::NPrDClick()
{
    if (m_user != m_supervisor) {
        Shell::Message(this, u"您没有这个报表设计权限，请联系管理员。"_s, Hint, QMessageBox::Information);
        return;
    }
    if (openCompany())
        RunReportFile(PricedTemplateName(FuncId), {Q300600, fm_data->QueryPrintComp},
                      {u"TOP"_s, u"OtherDanJuNameComp"_s}, printConditions(), true, true, this);
}
