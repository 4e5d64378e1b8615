/*
 * Runs a report from its conditions to grid, export and print, in a window shaped by its
 * TReportConsts. The constructor builds the controls; the first show event calls FormShow, which
 * reads the rights, binds the result set and restores the view state. 显示数据 then passes through
 * CurrentQuery and RunReportQuery and marks the state as shown, which export and the print menu
 * wait for. That state sits in a static hash by class name, so windows of one class share it after
 * closing. Server summaries branch off: their state is reset at opening and their buttons depend
 * on rights alone.
 */
#include "reports/reportwindow.h"
#include "platform/shell/typeddate.h"
#include "core/answerbox.h"

#include "core/datamodule.h"
#include "core/dateboxes.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "core/reportbridge.h"
#include "core/rights.h"
#include "core/tablehelpers.h"
#include "masterdata/mdcommon.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridexport.h"
#include "platform/grid/gridformat.h"
#include "platform/grid/gridprint.h"
#include "platform/shell/shell.h"
#include "platform/grid/datebox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString Hint = u"提示"_s;

QString pricedTemplate(const TReportConsts &c)
{
    // A template named in the consts is looked up in the Report folder under the program
    // directory; an empty name falls back to the template derived from the function ID.
    return *c.PricedTemplate ? Shell::ProgramDir() + u"Report/"_s + QString::fromUtf8(c.PricedTemplate)
                             : PricedTemplateName(c.FuncId);
}

QHash<QString, TReportViewState> &states()
{
    static QHash<QString, TReportViewState> s;
    return s;
}

} // namespace

TReportViewState &ReportViewState(const QString &className)
{
    // operator[] adds a default state for a class not seen before, so the first window of a class
    // starts with nothing shown. Inserting another class may move the entries, and a reset removes
    // them, so a returned reference is for short use and the window keeps none as a member.
    return states()[className];
}

void ResetReportViewStates()
{
    states().clear();
}

QString PrintRouteRefusal(TPrintRoute route, const TReportRights &rights)
{
    // PRP is tested before the route, so without it all five routes give the same refusal,
    // whatever the other rights say.
    if (RightRefuses(rights.PRP))
        return u"您没有这个打印权限，请联系管理员。"_s;
    switch (route) {
    case TPrintRoute::Priced:
        // Either missing right is enough to refuse, since the priced template may show both unit
        // prices and amounts.
        if (RightRefuses(rights.JJ) || RightRefuses(rights.JE))
            return u"您没有这个打印权限(含有单价或金额)，请联系管理员。"_s;
        break;
    case TPrintRoute::Design:
        if (!rights.Supervisor)
            return u"您没有这个报表设计权限，请联系管理员。"_s;
        break;
    case TPrintRoute::Unpriced:
    case TPrintRoute::Direct:
    case TPrintRoute::Grid:
        break;
    }
    return {};
}

QString ExportRefusal(const TReportRights &rights)
{
    return RightRefuses(rights.EXE) ? u"您没有这个导出权限，请联系管理员。"_s : QString();
}

// ============================================================== the window

TReportWindow::TReportWindow(const TReportConsts &consts, QWidget *parent) : QWidget(parent), m_consts(consts)
{
    // The object name is the class name, and buildGrid later uses it as the key of the stored grid
    // layout, so it has to be set before the build calls. m_consts is a reference, so the consts
    // must outlive the window.
    setObjectName(QLatin1String(consts.ClassName));
    setWindowTitle(consts.Caption());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The top panel, the grid and the status bar each append themselves to the layout, so the
    // order of these calls is their order from top to bottom. buildGrid also connects to
    // CheckBoxFilter, which buildTopPanel creates.
    buildTopPanel();
    buildGrid();
    buildStatusBar();
    buildPrintMenu();
    // This needs the buttons built above. The rights are not read yet; FormShow calls it again
    // once they are.
    setResultReady(false);
}

TReportWindow::~TReportWindow() = default;

TReportViewState &TReportWindow::State() const
{
    return ReportViewState(QLatin1String(m_consts.ClassName));
}

TDataSet *TReportWindow::ResultSet() const
{
    // Without a data module there is no result set. Callers test for null, and RunReportQuery
    // turns it into an error that the user sees.
    return fm_data ? fm_data->Query(u"QView"_s + m_consts.FuncIdText()) : nullptr;
}

void TReportWindow::buildTopPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(u"Panel1"_s);
    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(6, 4, 6, 4);
    rows->setSpacing(4);

    auto *row1 = new QHBoxLayout;
    row1->setSpacing(4);
    auto date = [&](const char *name) {
        auto *d = new TDateBox(panel);
        DateBox::MarkRange(d);
        d->setObjectName(QLatin1String(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"yyyy/MM/dd"_s);
        d->setMinimumWidth(104);
        return d;
    };
    TopRow1 = row1;
    LabelTime = new QLabel(u"时间"_s, panel);
    row1->addWidget(LabelTime);
    DateTimePicker1 = date("DateTimePicker1");
    row1->addWidget(DateTimePicker1);
    LabelTo = new QLabel(u"至"_s, panel);
    row1->addWidget(LabelTo);
    DateTimePicker2 = date("DateTimePicker2");
    row1->addWidget(DateTimePicker2);
    row1->addSpacing(8);

    Label3 = new QLabel(QString::fromUtf8(m_consts.PartyLabel), panel);
    Label3->setObjectName(u"Label3"_s);
    Edit1 = new QLineEdit(panel);
    Edit1->setObjectName(u"Edit1"_s);
    Edit1->setMinimumWidth(110);
    Edit1->setMaximumWidth(220);
    Edit1->installEventFilter(this);
    Edit2 = new QLineEdit(panel);
    // A name given in the consts wins. Otherwise detail lists call the box Edit2 and the other
    // reports EditID.
    Edit2->setObjectName(*m_consts.CodeEditName ? QLatin1String(m_consts.CodeEditName)
                                                : (m_consts.IsDetail() ? u"Edit2"_s : u"EditID"_s));
    Edit2->setReadOnly(true);
    Edit2->setVisible(false);
    BitBtn4 = new QPushButton(u"..."_s, panel);
    BitBtn4->setObjectName(u"BitBtn4"_s);
    BitBtn4->setFixedWidth(28);
    row1->addWidget(Label3);
    row1->addWidget(Edit1, 1);
    row1->addWidget(Edit2);
    row1->addWidget(BitBtn4);
    // The partner controls are created even for a report without a partner and are merely hidden,
    // so code that touches them needs no null check.
    const bool party = m_consts.Party != nullptr;
    for (QWidget *w : {static_cast<QWidget *>(Label3), static_cast<QWidget *>(Edit1), static_cast<QWidget *>(BitBtn4)})
        w->setVisible(party);
    row1->addSpacing(8);

    // Each call also appends the button to the row, so the order of the calls below is the order
    // from left to right.
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, panel);
        b->setObjectName(QLatin1String(name));
        row1->addWidget(b);
        return b;
    };
    BitBtn1 = button("BitBtn1", u"显示数据"_s);
    BitBtn1->setToolTip(u"单击鼠标左键显示数据"_s);
    // This caption also decides the export type: BitBtn5Click looks for "Excel" in it and
    // otherwise offers text first. Changing the wording can change the format.
    BitBtn5 = button("BitBtn5", m_consts.StatisticsCaptions() && !m_consts.IsServerSummary() ? u"导出资料"_s
                                                                                            : u"导出Excel"_s);
    BitBtn2 = button("BitBtn2", *m_consts.PrintCaption ? QString::fromUtf8(m_consts.PrintCaption) : u"打 印 &P"_s);
    BitBtn3 = button("BitBtn3", *m_consts.CloseCaption ? QString::fromUtf8(m_consts.CloseCaption) : u"退 出 &Q"_s);
    CheckBoxPrint = new QCheckBox(u"打印"_s, panel);
    CheckBoxPrint->setObjectName(u"CheckBoxPrint"_s);
    // The user never sees this box, but PrintRoute passes its state to PrintReportFile on the
    // direct route.
    CheckBoxPrint->setChecked(true);
    CheckBoxPrint->setVisible(false);
    row1->addStretch(1);
    rows->addLayout(row1);

    auto *row2 = new QHBoxLayout;
    row2->setSpacing(12);
    CheckBoxShenHe = new QCheckBox(u"清除已作废数据"_s, panel);
    CheckBoxShenHe->setObjectName(u"CheckBoxShenHe"_s);
    CheckBoxShenHe->setStyleSheet(u"color: red;"_s);
    CheckBoxShenHe->setToolTip(u"点选次按扭后再按显示数据按扭"_s);
    CheckBoxShenHe->setVisible(m_consts.IsDetail());
    CheckBoxFilter = new QCheckBox(u"是否要进行数据筛选?"_s, panel);
    CheckBoxFilter->setObjectName(u"CheckBoxFilter"_s);
    CheckBoxFilter->setStyleSheet(u"color: blue;"_s);
    CheckBoxFilter->setVisible(false);
    CheckBoxClear = new QCheckBox(u"清除所有筛选条件"_s, panel);
    CheckBoxClear->setObjectName(u"CheckBoxClear"_s);
    CheckBoxClear->setVisible(false);
    LabelAct = new QLabel(u"温馨提示：用鼠标单击每个单元格的小三角符号,选择您要的数据即可。"_s, panel);
    LabelAct->setObjectName(u"LabelAct"_s);
    LabelAct->setVisible(false);
    row2->addWidget(CheckBoxShenHe);
    row2->addWidget(CheckBoxFilter);
    row2->addWidget(CheckBoxClear);
    row2->addWidget(LabelAct);
    row2->addStretch(1);
    rows->addLayout(row2);
    static_cast<QVBoxLayout *>(layout())->addWidget(panel);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, &TReportWindow::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TReportWindow::BitBtn5Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TReportWindow::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TReportWindow::BitBtn3Click);
    // textChanged also fires when code sets the text, so a pick that empties the box goes through
    // Edit1Change just as typing does.
    connect(Edit1, &QLineEdit::textChanged, this, &TReportWindow::Edit1Change);
    // clicked answers the user alone, so restoring the box in FormShow does not write the state
    // back. The filter box below uses toggled instead, because setChecked from the pop-up menu or
    // from FormShow must also update the grid.
    connect(CheckBoxShenHe, &QCheckBox::clicked, this, &TReportWindow::CheckBoxShenHeClick);
    connect(CheckBoxFilter, &QCheckBox::toggled, this, &TReportWindow::CheckBoxFilterClick);
    connect(CheckBoxClear, &QCheckBox::clicked, this, &TReportWindow::CheckBoxClearClick);
}

void TReportWindow::buildGrid()
{
    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    QVector<TColumnEh> cols;
    for (const TReportColumn &c : m_consts.Columns) {
        // The role sets how a column is drawn here and which right can withhold it later in
        // applyRights. One grid column is appended for each entry, in order, and applyRights
        // relies on the equal indexes.
        TColumnEh col(QString::fromUtf8(c.Field), QString::fromUtf8(c.Title), c.Width);
        switch (c.Role) {
        case TColRole::Void:
            col.CheckValues = {u"Y"_s, u"N"_s};
            col.Alignment = Qt::AlignCenter;
            break;
        case TColRole::Qty:
            col.TitleColor = QColor(Qt::yellow);
            col.Kind = TColumnKind::Number;
            break;
        case TColRole::Price:
        case TColRole::Amount:
        case TColRole::Rate:
            col.Kind = TColumnKind::Number;
            break;
        case TColRole::Date:
            col.Kind = TColumnKind::Date;
            col.DisplayFormat = u"yyyy/mm/dd"_s;
            break;
        case TColRole::Text:
            break;
        }
        if (c.Shaded)
            col.Color = QColor(0xFF, 0xFF, 0xE1);   // the info background
        switch (c.Foot) {
        case TColFoot::Caption: {
            TColumnFooter f = FooterText(u"记录数:"_s);
            f.Alignment = Qt::AlignRight | Qt::AlignVCenter;
            col.FooterRef() = f;
            break;
        }
        case TColFoot::Count:
            col.FooterRef() = FooterCount();
            break;
        case TColFoot::Total:
            col.FooterRef() = FooterText(u"合计"_s);
            break;
        case TColFoot::Sum:
            // Sums add quantities and amounts only: a sum of unit prices or rates means nothing.
            if (c.Role == TColRole::Qty || c.Role == TColRole::Amount) {
                TColumnFooter f = FooterSum();
                // Totals are centred in statistics and summaries; detail lists keep the default
                // alignment of a sum footer.
                if (!m_consts.IsDetail())
                    f.Alignment = Qt::AlignCenter;
                col.FooterRef() = f;
            }
            break;
        case TColFoot::None:
            break;
        }
        cols << col;
    }
    DBGridEh1->SetColumns(cols);
    DBGridEh1->SetFooterRowCount(1);
    DBGridEh1->SetFooterColor(QColor(Qt::yellow));
    DBGridEh1->SetFrozenCols(m_consts.Frozen());
    DBGridEh1->SetOddRowColor(QColor(0xFF, 0xFB, 0xF0));
    DBGridEh1->SetRowHeight(20);
    // Server summaries keep the statement's order: no title-click sorting.
    DBGridEh1->SetOptions(m_consts.IsServerSummary() && !m_consts.SortAndStore
                              ? TGridOptions(goMultiSelect | goRowSelect)
                              : TGridOptions(goMultiSelect | goRowSelect | goAutoSortMarking | goMultiSortMarking
                                             | goSortLocal));
    // The result is for reading: copy and select all, never cut or delete.
    DBGridEh1->SetAllowedActions(geaCopy | geaSelectAll);
    DBGridEh1->SetEditing(false);
    if (m_consts.IsDetail()) {
        // The hook passes the row number of the data set, which RowTextColor uses to read zf
        // directly.
        DBGridEh1->SetCellParamsHook([this](int sourceRow, int, TCellParams &params) {
            if (const QColor c = RowTextColor(sourceRow); c.isValid())
                params.TextColor = c;
        });
    }
    // ResultSet() is virtual, but during construction the call reaches this class's own version,
    // even for a subclass. FormShow asks again and rebinds the grid if the answer differs.
    if (TDataSet *ds = ResultSet()) {
        ds->SetReadOnly(true);
        DBGridEh1->SetDataSet(ds);
    }
    // A server summary opens in its designed state every time.
    if (!m_consts.IsServerSummary() || m_consts.SortAndStore)
        DBGridEh1->SetLayoutStorage(objectName(), m_consts.IsDetail() ? spAllProps : (spAllProps & ~spPage));


    PopupMenu1 = new TGridPopupMenu(DBGridEh1, this);
    // A server summary proposes a fixed file name, the same one BitBtn5Click uses; other reports
    // propose their title.
    PopupMenu1->SetExportName(m_consts.IsServerSummary() ? u"file1"_s : m_consts.TitleText());
    PopupMenu1->SetPrintTitle(*m_consts.PrintHeader ? QString::fromUtf8(m_consts.PrintHeader) : m_consts.TitleText());
    // A server summary has no filter row.
    PopupMenu1->NGridDataFilter->setVisible(!m_consts.IsServerSummary());
    // The menu item and CheckBoxFilter mirror each other. The comparison avoids a needless call,
    // and setChecked leads through toggled to CheckBoxFilterClick, which does the actual work.
    connect(PopupMenu1, &TGridPopupMenu::DataFilterToggled, this, [this](bool on) {
        if (CheckBoxFilter->isChecked() != on)
            CheckBoxFilter->setChecked(on);
    });
    static_cast<QVBoxLayout *>(layout())->addWidget(DBGridEh1, 1);
}

void TReportWindow::buildStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel0->setMinimumWidth(235);
    StatusPanel0->setStyleSheet(u"color: red;"_s);
    if (m_consts.IsDetail())
        StatusPanel0->setText(u"**提示：在网格内红色字体为已作废数据。"_s);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1, 1);
    static_cast<QVBoxLayout *>(layout())->addWidget(StatusBar1);
}

void TReportWindow::buildPrintMenu()
{
    PopupMenuPr = new QMenu(this);
    PopupMenuPr->setObjectName(u"PopupMenuPr"_s);
    // The flag changes the wording only. NPrA prints on the priced template and NPrB on the
    // unpriced one in both cases.
    const bool stat = m_consts.StatisticsCaptions();
    NPrA = PopupMenuPr->addAction(stat ? u"&A 打印预览(有预览) "_s : u"&A 打印预览(有单价金额) "_s, this,
                                  &TReportWindow::NPrAClick);
    NPrB = PopupMenuPr->addAction(stat ? u"&B 打印预览(不打印单价)"_s : u"&B 打印预览(无单价金额) "_s, this,
                                  &TReportWindow::NPrBClick);
    NPrC = PopupMenuPr->addAction(u"&C 直接打印(无预览)"_s, this, &TReportWindow::NPrCClick);
    NPrD = PopupMenuPr->addAction(u"&D 网格打印(全部网格数据)"_s, this, &TReportWindow::NPrDClick);
    NPrE = PopupMenuPr->addAction(u"&E 打印报表设计"_s, this, &TReportWindow::NPrEClick);
    NPrA->setObjectName(u"NPrA"_s);
    NPrB->setObjectName(u"NPrB"_s);
    NPrC->setObjectName(u"NPrC"_s);
    NPrD->setObjectName(u"NPrD"_s);
    NPrE->setObjectName(u"NPrE"_s);
}

void TReportWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event again when a hidden or minimised window comes back. The flag keeps
    // FormShow from resetting the dates and the other controls then.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TReportWindow::FormShow()
{
    // The window's own rights row (a missing row or a failed read refuses).
    TFuncRights row = TFuncRights::Refused();
    try {
        row = ReadFuncRights(LoginState().LoginUserCode, m_consts.FuncId);
    } catch (const TDbError &) {
    }
    // The order must follow the fields of TReportRights. The first four are all strings, so two
    // swapped values would still compile and would apply the wrong right.
    m_rights = {row.JJ, row.JE, row.PRP, row.EXE, IsSupervisor()};

    // A subclass's own result set is known only now, after its construction.
    if (TDataSet *ds = ResultSet(); ds && DBGridEh1->DataSet() != ds) {
        ds->SetReadOnly(true);
        DBGridEh1->SetDataSet(ds);
    }
    TReportViewState &st = State();
    if (m_consts.IsServerSummary())
        st = TReportViewState{};   // no view state: every opening starts from the designed state
    // This comes after the rights are read because a server summary enables its buttons from
    // m_rights. For other reports ShownOnce brings export and print back at once when an earlier
    // window already ran the query.
    setResultReady(st.ShownOnce);
    // The box means "leave void rows out", the opposite of the stored flag. A fresh state has
    // VoidRowsShown = false, so the box starts checked and void rows are excluded.
    CheckBoxShenHe->setChecked(!st.VoidRowsShown);
    CheckBoxFilter->setChecked(st.FilterRowOn);
    // setChecked emits toggled only on a change. The direct call brings the label, the clear box
    // and the filter row into line when the box already had the right value.
    CheckBoxFilterClick();
    setWindowTitle(m_consts.Caption());

    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    DateTimePicker1->setDate(first);
    // Detail lists, and server summaries without MonthPeriod, end today; the rest end on the last
    // day of the month. On 2024-02-10 first is 02-01, a month later is 03-01, and one day back
    // gives 02-29.
    DateTimePicker2->setDate(m_consts.IsDetail() || (m_consts.IsServerSummary() && !m_consts.MonthPeriod) ? today
                                                                              : first.addMonths(1).addDays(-1));
    StatusPanel1->clear();
    applyRights();
    // isVisible() is false for a child of a window that is not shown yet, so this choice works
    // only from the show event onwards. Reports without a partner have BitBtn4 hidden and focus
    // 显示数据.
    if (!m_consts.IsDetail())
        (BitBtn4->isVisible() ? BitBtn4 : BitBtn1)->setFocus();
}

void TReportWindow::applyRights()
{
    const TLoginState &ls = LoginState();
    for (int col = 0; col < DBGridEh1->ColumnCount(); ++col) {
        // col indexes both the grid and the consts, so a column added to the grid alone would
        // shift the rights onto the wrong columns.
        const TReportColumn &c = m_consts.Columns[col];
        switch (c.Role) {
        case TColRole::Qty:
            DBGridEh1->SetColumnDisplayFormat(col, ls.QtyFormat);
            break;
        case TColRole::Price:
            DBGridEh1->SetColumnDisplayFormat(col, ls.PriceFormat);
            // AlsoAmount marks a price column that gives away amounts too, so losing either JJ or
            // JE withholds it.
            DBGridEh1->SetColumnWithheld(col, RightRefuses(m_rights.JJ) || (c.AlsoAmount && RightRefuses(m_rights.JE)));
            break;
        case TColRole::Amount:
            DBGridEh1->SetColumnDisplayFormat(col, ls.AmountFormat);
            DBGridEh1->SetColumnWithheld(col, RightRefuses(m_rights.JE));
            break;
        default:
            break;
        }
    }
    // The pop-up menu offers print and export of its own, so it gets the same two rights as the
    // buttons.
    PopupMenu1->SetRights(m_rights.PRP, m_rights.EXE);
}

void TReportWindow::setResultReady(bool ready)
{
    // The argument has no effect for a server summary, which returns before it is used.
    if (m_consts.IsServerSummary()) {
        // Enabled from the start; only the rights disable export and print.
        Shell::EnableWithReason(BitBtn5, !RightRefuses(m_rights.EXE), Shell::NoRightReason(u"导出"_s));
        Shell::EnableWithReason(BitBtn2, !RightRefuses(m_rights.PRP), Shell::NoRightReason(u"打印"_s));
        CheckBoxFilter->setVisible(false);
        return;
    }
    BitBtn5->setEnabled(ready);
    BitBtn2->setEnabled(ready);
    CheckBoxFilter->setVisible(ready);
}

QColor TReportWindow::RowTextColor(int sourceRow) const
{
    const TDataSet *ds = ResultSet();
    // The range check covers a row number that no longer exists in the data set. Only an exact "Y"
    // counts as void; a null or any other value leaves the normal colour.
    if (m_consts.IsDetail() && ds && sourceRow >= 0 && sourceRow < ds->RecordCount()
        && ds->Value(sourceRow, u"zf"_s).toString() == QLatin1String("Y"))
        return QColor(Qt::red);
    return {};
}

TReportQuery TReportWindow::CurrentQuery() const
{
    TReportQuery q;
    q.From = DateTimePicker1->date();
    q.To = DateTimePicker2->date();
    // The box excludes void rows, hence the negation. It is hidden outside detail lists, and there
    // the flag stays false whatever the box holds.
    q.IncludeVoid = m_consts.IsDetail() && !CheckBoxShenHe->isChecked();
    // Without a partner in the consts the filter keeps its default kind None, and no partner
    // condition is written.
    if (m_consts.Party)
        q.Party = DecidePartyFilter(Edit1->text(), Edit2->text(), m_pickedName);
    return q;
}

void TReportWindow::RunReportQuery(const TReportQuery &query)
{
    // The cast is unchecked. A subclass whose ResultSet() returns something other than a TADOQuery
    // must also replace this method.
    auto *q = static_cast<TADOQuery *>(ResultSet());
    // Throwing, rather than returning, lets BitBtn1Click show its failure message and keeps it
    // from marking the report as shown.
    if (!q)
        throw TDbError(u"没有数据模块"_s);
    const TReportStatement st = BuildReportStatement(m_consts, query);
    q->Close();
    q->Open(st.Sql, st.Params);
}

// Under the title: the company, the period of the shown result (of the date
// boxes before the first run) and the moment of printing.
TPrintDBGridEh *TReportWindow::SummaryGridPrinter() const
{
    TPrintDBGridEh *printer = DBGridEh1->GridPrinter();
    printer->PageHeader.Center = *m_consts.PrintHeader ? QString::fromUtf8(m_consts.PrintHeader) : m_consts.TitleText();
    QString company;
    // A company name that cannot be read is logged and left blank; the print goes on without it.
    try {
        OpenPrintComp();
        if (fm_data->QueryPrintComp)
            company = fm_data->QueryPrintComp->FieldByName(u"comp"_s).toString().trimmed();
    } catch (const TDbError &e) {
        qWarning("report %d: %s", m_consts.FuncId, qPrintable(e.Message()));
    }
    const TReportViewState &st = State();
    // An empty date stands for "no run yet" and falls back to the box. Once a query has run, the
    // stored dates win, so moving the boxes afterwards does not change the printed period.
    auto shown = [](const QString &iso, const QDate &box) {
        const QDate d = iso.isEmpty() ? box : TypedDate::DayOfStored(iso);
        return d.toString(GridFormat::ShownDateFormat);
    };
    printer->SubHeader.Left = company;
    printer->SubHeader.Center = u"期间："_s + shown(st.ShownOnce ? st.DateFrom : QString(), DateTimePicker1->date())
        + u" 至 "_s + shown(st.ShownOnce ? st.DateTo : QString(), DateTimePicker2->date());
    printer->SubHeader.Right = u"打印日期：&[Date] &[Time]"_s;
    printer->PageFooter.Left.clear();   // the print date stands under the title
    return printer;
}

// The conditions of the result, for the header of a print: [period], [party], [user].
QStringList TReportWindow::printVariables() const
{
    const TReportViewState &st = State();
    // Each entry is name=value. The values come from the view state and not from the boxes, so
    // editing a box after the run leaves the header alone.
    return {u"period="_s + GridFormat::ShownDateText(st.DateFrom) + u" 至 "_s + GridFormat::ShownDateText(st.DateTo),
            u"party="_s + st.PartyText,
            u"user="_s + LoginState().LoginUserName};
}

QString TReportWindow::statusText(int rows) const
{
    const TReportViewState &st = State();
    // The period as a clerk reads dates (the statistics once showed their SQL date literals here).
    auto day = [](const QString &iso) {
        const QDate d = TypedDate::DayOfStored(iso);
        // "2024-01-05" becomes "2024/01/05"; text that does not read as a date is shown as it
        // stands.
        return d.isValid() ? d.toString(u"yyyy/MM/dd"_s) : iso;
    };
    return u"从 "_s + day(st.DateFrom) + u" 到 "_s + day(st.DateTo) + u" 这个时间内总共找到的数据："_s + QString::number(rows)
        + u"条"_s;
}

// The checks run from cheap to costly: unfinished date boxes, a reversed period, the member's own
// MayRunReport, then the query. True is returned only after the query has opened; on a failed
// check or a TDbError the result is false.
bool TReportWindow::BitBtn1Click()
{
    if (DateBoxes::RefuseSave(this))
        return false;
    const TReportQuery query = CurrentQuery();
    // Equal dates pass and cover one whole day, because the statement's end bound is the day after
    // To.
    if (query.From > query.To) {
        Shell::Message(this, ReversedPeriodText, Hint, QMessageBox::Information);
        DateTimePicker1->setFocus();
        return false;
    }
    TReportViewState &st = State();
    st.DateFrom = query.From.toString(u"yyyy-MM-dd"_s);
    st.DateTo = query.To.toString(u"yyyy-MM-dd"_s);
    st.Party = query.Party;
    // The text comes from the box because the filter may hold the partner's code, while a print
    // has to show the name.
    st.PartyText = query.Party.kind == TPartyFilter::None ? u"全部"_s : Edit1->text().trimmed();
    if (!MayRunReport())
        return false;
    try {
        // A server summary shows no wait box and writes no count.
        std::optional<TWaitMessage> wait;
        // The wait box belongs to the try block, so it is gone before the catch below opens its
        // message, and it does not stay over the finished grid either.
        if (!m_consts.IsServerSummary())
            wait.emplace(ReportWaitText);
        RunReportQuery(query);
    } catch (const TDbError &e) {
        qWarning("report %d: %s", m_consts.FuncId, qPrintable(e.Message()));
        Shell::Message(this, Answer::FailureText(e, ReportFailedText), u"系统提示"_s, QMessageBox::Critical);
        return false;
    }
    const TDataSet *ds = ResultSet();
    if (!m_consts.IsServerSummary())
        StatusPanel1->setText(statusText(ds ? ds->RecordCount() : 0));
    // This is reached only when no error was thrown, so a failed first run leaves export and print
    // disabled.
    st.ShownOnce = true;
    setResultReady(true);
    return true;
}

void TReportWindow::BitBtn4Click()
{
    // A double click on the name box also leads here, so the test does not rely on the button
    // being hidden.
    if (!m_consts.Party)
        return;
    QString name, code, extra;
    PickBasicData(m_consts.FuncIdText(), QLatin1String(m_consts.Party->PickKind), name, code, extra);
    // A list left without a choice hands back nothing: both boxes empty.
    m_pickedName = name;
    Edit1->setText(name);
    // With an empty name the line above can fire Edit1Change, which clears Edit2 and m_pickedName.
    // With a name it leaves both, and the code set here belongs to m_pickedName.
    Edit2->setText(code);
}

// Only an emptied box drops the code. After picking "ABC" with code 12, typing "ABCD" keeps 12 in
// Edit2, but DecidePartyFilter sees a different name and filters by "ABCD"; going back to "ABC"
// brings code 12 into use again.
void TReportWindow::Edit1Change(const QString &text)
{
    if (text.isEmpty()) {
        Edit2->clear();
        m_pickedName.clear();
    }
}

bool TReportWindow::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == Edit1 || watched == Edit2) && event->type() == QEvent::MouseButtonDblClick) {
        BitBtn4Click();
        // Returning true consumes the double click, so the line edit does not also select a word.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TReportWindow::BitBtn5Click()
{
    if (m_consts.IsServerSummary()) {
        // The button is disabled without the export right; the grid refuses too.
        if (ExportRefusal(m_rights).isEmpty())
            ExportGridWithDialog(DBGridEh1, this, u"file1"_s, false, TExportFormat::Xlsx);
        return;
    }
    // The button is disabled before the first run; this covers a direct call of the handler.
    if (!State().ShownOnce)
        return;
    if (const QString refusal = ExportRefusal(m_rights); !refusal.isEmpty()) {
        Shell::Message(this, refusal, Hint, QMessageBox::Information);
        return;
    }
    // "导出Excel" offers the workbook first; "导出资料" names no type.
    ExportGridWithDialog(DBGridEh1, this, m_consts.TitleText(), false,
                         BitBtn5->text().contains(u"Excel"_s) ? TExportFormat::Xlsx : TExportFormat::Text);
}

void TReportWindow::BitBtn2Click()
{
    if (m_consts.IsServerSummary()) {
        // Server summaries print their grid only, at once, under the designed page header.
        if (RightRefuses(m_rights.PRP))
            return;
        SummaryGridPrinter()->Preview(this);
        return;
    }
    if (!State().ShownOnce)
        return;
    if (RightRefuses(m_rights.PRP)) {
        // Any route would give this text, since PrintRouteRefusal tests PRP first. Unpriced has no
        // further condition of its own.
        Shell::Message(this, PrintRouteRefusal(TPrintRoute::Unpriced, m_rights), Hint, QMessageBox::Information);
        return;
    }
    // popup() returns at once, and the chosen action then calls PrintRoute, which checks the
    // rights of that route.
    PopupMenuPr->popup(BitBtn2->mapToGlobal(QPoint(0, BitBtn2->height())));
}

void TReportWindow::BitBtn3Click()
{
    CloseFormWindow(this);
}

void TReportWindow::CheckBoxShenHeClick()
{
    if (!m_consts.IsDetail())
        return;
    // Only the choice is stored. The grid keeps its rows until 显示数据 runs the query again.
    State().VoidRowsShown = !CheckBoxShenHe->isChecked();
}

// The one place that applies the filter switch: it writes the state, shows or hides the helper
// controls and the filter row, and brings the menu item into line. The menu and FormShow both come
// through here.
void TReportWindow::CheckBoxFilterClick()
{
    const bool on = CheckBoxFilter->isChecked();
    State().FilterRowOn = on;
    LabelAct->setVisible(on);
    CheckBoxClear->setVisible(on);
    DBGridEh1->SetFilterRowVisible(on);
    if (PopupMenu1->NGridDataFilter->isChecked() != on) {
        // Without the blocker the menu item would report the change back to the window while it is
        // still being applied.
        const QSignalBlocker block(PopupMenu1->NGridDataFilter);
        PopupMenu1->NGridDataFilter->setChecked(on);
    }
}

void TReportWindow::CheckBoxClearClick()
{
    // Both kinds of filter are removed, the custom one and those picked in the titles. The filter
    // row itself stays on, so new values can be chosen.
    DBGridEh1->SetCustomFilterActive(false);
    DBGridEh1->SetCustomFilter({});
    DBGridEh1->ClearTitleFilters();
}

QString TReportWindow::RouteRefusal(TPrintRoute route) const
{
    return PrintRouteRefusal(route, m_rights);
}

QString TReportWindow::RouteTemplate(TPrintRoute route) const
{
    // Design opens the priced template, and the direct print uses the unpriced one. Grid has no
    // template, and PrintRoute never asks for one there.
    return route == TPrintRoute::Priced || route == TPrintRoute::Design ? pricedTemplate(m_consts)
                                                                        : UnpricedTemplateName(m_consts.FuncId);
}

// Refuses without a result or without the right, prints the grid on its own, and sends the other
// routes through a template with the result and the company record. For preview and design, true
// means the route was started, not that paper came out.
bool TReportWindow::PrintRoute(TPrintRoute route)
{
    if (!State().ShownOnce)
        return false;
    if (const QString refusal = RouteRefusal(route); !refusal.isEmpty()) {
        Shell::Message(this, refusal, Hint, QMessageBox::Information);
        return false;
    }
    // The grid route leaves before OpenPrintComp because it needs no company record, so a database
    // failure there cannot stop it.
    if (route == TPrintRoute::Grid) {
        TPrintDBGridEh *p = DBGridEh1->GridPrinter();
        p->PageHeader.Center = *m_consts.PrintHeader ? QString::fromUtf8(m_consts.PrintHeader) : m_consts.TitleText();
        p->Preview(this);
        return true;
    }
    try {
        OpenPrintComp();
    } catch (const TDbError &e) {
        qWarning("report %d: %s", m_consts.FuncId, qPrintable(e.Message()));
        Shell::Message(this, Answer::FailureText(e, ReportFailedText), u"系统提示"_s, QMessageBox::Critical);
        return false;
    }
    // Data sets and names are paired by position: the result goes with ResultAlias and the company
    // record with CompanyAlias. Both lists must keep the same order.
    const QList<QAbstractItemModel *> data{ResultSet(), fm_data->QueryPrintComp};
    const QStringList names{m_consts.ResultAlias(), m_consts.CompanyAlias()};
    switch (route) {
    case TPrintRoute::Priced:
    case TPrintRoute::Unpriced:
        RunReportFile(RouteTemplate(route), data, names, printVariables(), false, true, this);
        break;
    case TPrintRoute::Design:
        // Design differs from the preview call above only in its fifth argument, which is true
        // here.
        RunReportFile(RouteTemplate(route), data, names, printVariables(), true, true, this);
        break;
    case TPrintRoute::Direct: {
        // The empty check comes before the wait cursor is set, so this early return has no cursor
        // to restore.
        if (SaysNothingToPrint(data, names, this))
            return false;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QString info;
        const bool ok = PrintReportFile(RouteTemplate(route), data, names, printVariables(),
                                       CheckBoxPrint->isChecked(), false, info, this);
        // Override cursors stack, so each one set needs its restore. It happens before the
        // message, which would otherwise open under the wait cursor.
        QApplication::restoreOverrideCursor();
        // A plain box: the program's title, no icon.
        Shell::Message(this, ok ? u"打印成功！"_s : u"打印失败！请检查是否安装打印机或把打印机设为默认。"_s,
                       QApplication::applicationDisplayName(), QMessageBox::NoIcon);
        return ok;
    }
    // Already handled above; the case is listed so that the switch names all the routes.
    case TPrintRoute::Grid:
        break;
    }
    return true;
}
