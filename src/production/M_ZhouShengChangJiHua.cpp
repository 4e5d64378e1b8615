/*
 * Builds and runs the weekly production plan window: a header, a list of the plans found for a
 * week, and a lines grid with seven day columns. CDTop feeds both the list and the header, while
 * CD_ZhShChJH_Main holds the lines of the plan shown. LoadRows fills the header, derives the week
 * and then reads the lines. On the way back, SaveRefusal checks the same widgets and lines that
 * FillSaveArgs packs. ComputePlanWeek turns the date in DateRQ1 into m_week, which feeds the
 * column titles, the summary row and the print variables. Adding, pasting or removing lines
 * depends on the window being in Edit mode.
 */
#include "production/M_ZhouShengChangJiHua.h"
#include "platform/shell/typeddate.h"
#include "core/answerbox.h"

#include "core/datamodule.h"
#include "core/gridenter.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/rights.h"
#include "core/settings.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridformat.h"
#include "platform/grid/gridpaste.h"
#include "platform/grid/gridexport.h"
#include "platform/grid/gridprint.h"
#include "platform/shell/shell.h"
#include "production/productionfields.h"
#include "production/productionfind.h"
#include "platform/grid/datebox.h"

#include <QApplication>
#include <QComboBox>
#include <QClipboard>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace Production;

namespace {
const QStringList Departments{u"A车间装配组"_s, u"A车间包装组"_s, u"D车间"_s, u"邦定部"_s};
const QStringList Supervisors{u"黄志明"_s, u"李国华"_s};
const QStringList Categories{u"Game"_s, u"Zuvo"_s, u"跳舞鸭"_s, u"加工单"_s, u"MP3"_s, u"MP4"_s, u"数码相框"_s};
const QStringList Salespeople{u"LW"_s, u"CH"_s, u"ZM"_s, u"YT"_s};
// Also the minimum date of DateRQ1, because Qt shows the special value text only while a date box
// stands at its minimum. ComputePlanWeek and SaveRefusal compare against this same value, so the
// minimum and the constant must change together.
const QDate NoWeekDate(1900, 1, 1);   // the 周(日期) box with no plan shown

// The result may be an invalid date; LoadRows tests isValid() and then hands the stored text
// itself to the date box.
QDate dateOf(const QString &text)
{
    return TypedDate::DayOf(text);   // the program's one date reader
}
} // namespace

TM_ZhShChJH::TM_ZhShChJH(QWidget *parent) : TProductionDocWindow(Plan, parent)
{
    setObjectName(u"TM_ZhShChJH"_s);
    CD_ZhShChJH_Main = new TClientDataSet(this);
    CD_ZhShChJH_Main->setObjectName(u"CD_ZhShChJH_Main"_s);
    if (fm_data)
        CD_ZhShChJH_Main->SetProvider(fm_data->RemoteProvider(u"DP_ZhShChJH_Main"_s));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(BuildToolBar());
    Panel2 = new QFrame(this);
    Panel2->setObjectName(u"Panel2"_s);
    auto *p2 = new QVBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    p2->addWidget(BuildStatusPanel(false));
    buildHeader(Panel2);
    p2->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addWidget(Panel2, 3);
    Panel4 = new QFrame(this);
    Panel4->setObjectName(u"Panel4"_s);
    buildBrowser(Panel4);
    top->addWidget(Panel4, 1);
    layout->addLayout(top);
    buildLines();
    layout->addWidget(DBGridEh1, 1);

    auto *panel3 = new QFrame(this);
    panel3->setObjectName(u"Panel3"_s);
    auto *h3 = new QHBoxLayout(panel3);
    h3->setContentsMargins(4, 0, 4, 0);
    // Edits made through m_header are found again by column name, wherever they sit on the window.
    // That is how jbr and the time stamps down here are filled by the same loops as the fields of
    // the upper panel.
    auto edit = [this](const QString &column, bool readOnly) { return m_header.AddEdit(column, readOnly); };
    h3->addWidget(new QLabel(u"制定："_s));
    h3->addWidget(edit(u"jbr"_s, false));
    h3->addWidget(new QLabel(u"审核："_s));
    h3->addWidget(edit(u"ShenHeRen_2"_s, true));
    auto *note = new QLabel(u"包装部、帮定部特别注意:0 為開始日期。1 為完成日期。"_s);
    note->setStyleSheet(u"color: red;"_s);
    h3->addWidget(note, 1);
    layout->addWidget(panel3);

    // The remark panel on one row, so that the lines keep five whole rows at 1024×600.
    Panel53 = new QFrame(this);
    Panel53->setObjectName(u"Panel53"_s);
    auto *g = new QHBoxLayout(Panel53);
    g->setContentsMargins(4, 0, 4, 2);
    g->addWidget(new QLabel(u"最后修改时间"_s));
    g->addWidget(edit(u"X_RQ1"_s, true));
    g->addWidget(new QLabel(u"建立时间"_s));
    g->addWidget(edit(u"Top_RQ_2"_s, true));
    HeaderEdit(u"X_RQ1"_s)->setMinimumWidth(140);
    HeaderEdit(u"Top_RQ_2"_s)->setMinimumWidth(140);
    g->addWidget(new QLabel(u"特别说明"_s));
    MemoX_BZ = new QPlainTextEdit;
    MemoX_BZ->setObjectName(u"DBX_BZ"_s);
    MemoX_BZ->setFixedHeight(HeaderEdit(u"X_RQ1"_s)->sizeHint().height() + 4);
    g->addWidget(MemoX_BZ, 1);
    layout->addWidget(Panel53);
    buildMenu();
    // Fills the box only. No search hangs on a change of this date; the week is fetched when
    // BitBtn2 is pressed.
    DateBrowse->setDate(QDate::currentDate());
    SetMode(TMode::Browse);
}

// The row heights are set first because the height limit of the list is worked out from them. The
// minimum size hint covers three rows and two more are added: with rows of 20 pixels the list may
// grow 40 pixels beyond its minimum, which makes five rows.
void TM_ZhShChJH::showEvent(QShowEvent *event)
{
    TProductionDocWindow::showEvent(event);
    // Rows as high as the shown font needs (the grids took theirs from the font
    // they were made with): the lines show five whole rows at 1024×600.
    for (TDBGridEh *g : {DBGridEh1, DBGridEh2})
        g->SetRowHeight(g->fontMetrics().height() + 2);
    // The week's list shows five rows where there is room, at least three;
    // the room left goes to the lines.
    DBGridEh2->setMaximumHeight(DBGridEh2->minimumSizeHint().height() + 2 * DBGridEh2->RowHeight());
}

QString TM_ZhShChJH::CloseOutCode() const
{
    return Settings::ProductionCode(u"PlanCloseOutCode"_s);
}

// Callers use the result without a null test, so a column named here must have been given an edit
// with AddEdit during construction. Renaming or dropping such an edit means changing the column
// lists in LoadRows, ClearForNew, SetEditPanels and FillSaveArgs as well.
QLineEdit *TM_ZhShChJH::HeaderEdit(const QString &column) const
{
    return m_header.Edit(column);
}

// Adds its grid to the parent's existing layout, which is cast unchecked and so must be a
// QVBoxLayout. EditCloseState is placed here but not created here; it has to exist before this
// runs.
void TM_ZhShChJH::buildHeader(QWidget *parent)
{
    auto *g = new QGridLayout;
    static_cast<QVBoxLayout *>(parent->layout())->addLayout(g);
    THeaderForm &f = m_header;
    f.Adopt(nullptr, g);   // the labels join the panel as they are placed
    auto edit = [this](const QString &column, bool readOnly) { return m_header.AddEdit(column, readOnly); };
    ComBuMen = new QComboBox;
    ComBuMen->setObjectName(u"DBTOP_BUMEN"_s);
    ComBuMen->setEditable(true);
    ComBuMen->addItems(Departments);
    ComZhuGuan = new QComboBox;
    ComZhuGuan->setObjectName(u"DBTOP_ZHUGUAN"_s);
    ComZhuGuan->setEditable(true);
    ComZhuGuan->addItems(Supervisors);
    DateRQ1 = new TDateBox;
    DateBox::BindColumn(DateRQ1, u"M_ZhShChJH_TOP.Top_RQ1"_s);
    DateRQ1->setObjectName(u"DBTop_RQ1"_s);
    DateRQ1->setDisplayFormat(u"yyyy/MM/dd"_s);
    DateRQ1->setCalendarPopup(true);
    // Makes the "no plan" date the lowest one allowed, so that the blank special text below
    // appears for exactly that date.
    DateRQ1->setMinimumDate(NoWeekDate);
    DateRQ1->setSpecialValueText(u" "_s);   // no plan shown: no week
    BitBtn1 = new QPushButton(u"刷 新"_s);
    BitBtn1->setObjectName(u"BitBtn1"_s);
    connect(BitBtn1, &QPushButton::clicked, this, &TM_ZhShChJH::BitBtn1Click);
    // Connected after the box is set up, since ComputePlanWeek writes to DBGridEh1 and that grid
    // is made later, in buildLines. A date change between this line and buildLines would reach a
    // grid that is not there yet.
    connect(DateRQ1, &QDateEdit::dateChanged, this, [this] { ComputePlanWeek(); });

    f.Place(0, 0, u"呈送(TO)："_s, false, edit(u"TOP_TO"_s, true));
    f.Place(0, 2, u"部门："_s, false, ComBuMen);
    f.Place(0, 4, u"主管："_s, false, ComZhuGuan);
    f.Place(0, 6, u"周(日期)："_s, false, DateRQ1);
    g->addWidget(BitBtn1, 0, 8);
    f.Place(1, 0, u"抄送(CC)："_s, false, edit(u"TOP_CC"_s, false), 5);
    f.Place(1, 6, u"结案状态"_s, false, EditCloseState, 2);
    f.Place(2, 0, u"来自(From)："_s, false, edit(u"TOP_From"_s, false), 5);
    auto *summary = new QHBoxLayout;
    summary->addWidget(edit(u"TOP_BUMEN_2"_s, true));
    summary->addWidget(new QLabel(u"上线人数："_s));
    summary->addWidget(edit(u"TOP_RenShl"_s, false));
    summary->addWidget(new QLabel(u"人"_s));
    summary->addWidget(new QLabel(u"日期："_s));
    summary->addWidget(edit(u"Top_RQ1_2"_s, true));
    // The week number and the date beside it are read-only because ComputePlanWeek derives them
    // from DateRQ1; typing would be overwritten at the next change of date.
    summary->addWidget(new QLabel(u"第"_s));
    auto *week = edit(u"TOP_Zhou"_s, true);
    week->setFixedWidth(40);
    summary->addWidget(week);
    summary->addWidget(new QLabel(u"周"_s));
    g->addLayout(summary, 3, 0, 1, 9);
    g->setColumnStretch(1, 2);
    g->setColumnStretch(3, 1);
    g->setColumnStretch(5, 1);
}

void TM_ZhShChJH::buildBrowser(QWidget *parent)
{
    auto *v = new QVBoxLayout(parent);
    v->setContentsMargins(2, 2, 2, 2);
    auto *h = new QHBoxLayout;
    DateBrowse = new TDateBox;
    DateBox::MarkRange(DateBrowse);
    DateBrowse->setObjectName(u"DateBrowse"_s);
    DateBrowse->setDisplayFormat(u"yyyy/MM/dd"_s);
    DateBrowse->setCalendarPopup(true);
    BitBtn2 = new QPushButton(u"显示本时间所在周"_s);
    BitBtn2->setObjectName(u"BitBtn2"_s);
    connect(BitBtn2, &QPushButton::clicked, this, &TM_ZhShChJH::BitBtn2Click);
    h->addWidget(DateBrowse);
    h->addWidget(BitBtn2);
    v->addLayout(h);
    // The list's caption shares the row of the week's first and last day: the
    // lines grid below keeps the height.
    auto *h2 = new QHBoxLayout;
    EditFirstDay = new QLineEdit;
    EditFirstDay->setObjectName(u"EditFirstDay"_s);
    EditFirstDay->setReadOnly(true);
    EditLastDay = new QLineEdit;
    EditLastDay->setObjectName(u"EditLastDay"_s);
    EditLastDay->setReadOnly(true);
    h2->addWidget(new QLabel(u"查看窗口"_s));
    h2->addWidget(EditFirstDay, 1);
    h2->addWidget(new QLabel(u"至"_s));
    h2->addWidget(EditLastDay, 1);
    v->addLayout(h2);
    DBGridEh2 = new TDBGridEh(parent);
    // At 1024×600 under a window manager the plan keeps its header, the week's
    // list and the lines in view: the list lays out with three rows, the lines
    // with five (the panels under them may need the work area to scroll).
    DBGridEh2->SetLeastShownRows(3);
    DBGridEh2->setObjectName(u"DBGridEh2"_s);
    // The list reads CDTop, the same set LoadRows takes the header from, so list and header share
    // one source and the list needs no copy of its own.
    DBGridEh2->SetDataSet(CDTop);
    QVector<TColumnEh> cols{TColumnEh(u"TOP_BUMEN"_s, u"部门"_s, 110), TColumnEh(u"TOP_Zhou"_s, u"周次"_s, 70)};
    for (TColumnEh &c : cols)
        c.ReadOnly = true;
    DBGridEh2->SetColumns(cols);
    // The row is passed as a row of the data set, not as the row on screen, so a sorted or
    // filtered list still opens the plan that was clicked.
    connect(DBGridEh2, &QAbstractItemView::clicked, this, [this](const QModelIndex &) {
        ShowListRow(DBGridEh2->CurrentSourceRow());
    });
    v->addWidget(DBGridEh2, 1);
}

// Sets up the lines grid on CD_ZhShChJH_Main. A bar in a title splits it into a shared upper part
// and a lower part; ComputePlanWeek later replaces the titles of the workshop and day columns,
// finding them by field name.
void TM_ZhShChJH::buildLines()
{
    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->SetLeastShownRows(5);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    DBGridEh1->SetDataSet(CD_ZhShChJH_Main);
    QStringList items;
    for (int i = 1; i <= 20; ++i)
        items << QString::number(i);
    auto col = [](const QString &f, const QString &t, int w, const QStringList &pick = {}) {
        TColumnEh c(f, t, w);
        c.PickList = pick;
        return c;
    };
    // The order matters, as footers and the date kind are assigned by position below: 3 is the
    // category, 4 the quantity and 6 the delivery date. A column inserted among these ten shifts
    // those numbers and the start of the day columns.
    QVector<TColumnEh> cols{
        col(u"M_XH"_s, u"项号"_s, 40, items),
        col(u"M_DanHao"_s, u"生产单号"_s, 90),
        col(u"M_NAME"_s, u"型号"_s, 90),
        col(u"M_LeiBie"_s, u"类别"_s, 70, Categories),
        col(u"M_SHL"_s, u"生产数量|单位PCS"_s, 70),
        col(u"M_WL"_s, u"物料状态"_s, 50, {u"OK"_s}),
        col(u"M_JiaoH"_s, u"回复交货期"_s, 90),
        col(u"M_YeWu"_s, u"业务员"_s, 50, Salespeople),
        col(u"M_SHCHZ"_s, u"生产状态"_s, 60, {u"装配"_s, u"插件"_s, u"邦定"_s, u"包装"_s}),
        col(u"M_CheJ"_s, u"安排车间|车间"_s, 90, {u"●"_s}),
    };
    // Ten columns stand before these, so M_RQ1 lands at index 10 and M_RQ7 at 16, with the note
    // column after them at 17. The footer loop below counts on this with 10 + d for d from 0 to 6.
    for (int d = 1; d <= 7; ++d)
        cols << col(u"M_RQ"_s + QString::number(d), u"生产日期|"_s + QString::number(d), 42);
    cols << col(u"M_BZ"_s, u"备注"_s, 140);
    cols[3].Footers = {FooterText(u"合计："_s)};
    cols[4].Footers = {FooterSum()};
    for (int d = 0; d < 7; ++d)
        cols[10 + d].Footers = {FooterSum()};
    cols[6].Kind = TColumnKind::Date;
    DBGridEh1->SetColumns(cols);
    DBGridEh1->SetFooterRowCount(1);
    DBGridEh1->SetFooterColor(QColor(Qt::yellow));
    DBGridEh1->SetLayoutStorage(u"TM_ZhShChJH"_s);
    // Routes the grid's key presses through eventFilter, where Arrow Down on the last line adds a
    // new one.
    DBGridEh1->installEventFilter(this);
    // Enter moves on to the next cell; past the last cell of the last line a new line starts.
    EnterActsAsTab(DBGridEh1, [this] {
        // Outside Edit mode the callback reports false and leaves the lines untouched, so walking
        // through a plan with Enter cannot add to it.
        if (Mode() != TMode::Edit)
            return false;
        appendLine();
        return true;
    });
}

void TM_ZhShChJH::buildMenu()
{
    PopupMenu4 = new QMenu(this);
    auto add = [this](const QString &name, const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = PopupMenu4->addAction(text, this, slot);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        return a;
    };
    // Copying, cutting, deleting, selecting all and fitting widths act on the grid that has the
    // focus, and fall back to the lines grid when the focus is elsewhere. The other commands name
    // DBGridEh1 outright.
    auto grid = [this]() -> TDBGridEh * { return qobject_cast<TDBGridEh *>(QApplication::focusWidget()) ?: DBGridEh1; };
    // A new line: typing goes into its first cell the line does not fill itself (生产单号).
    NInsert = add(u"NInsert"_s, u"新增行"_s, QKeySequence(Qt::Key_Insert), [this] {
        if (const int row = appendLine(); row >= 0)
            GoToNewLine(DBGridEh1, row);
    });
    PopupMenu4->addSeparator();
    ppmCopy = add(u"ppmCopy"_s, u"复制"_s, {}, [grid] { grid()->CopyToClipboard(); });
    Patse = add(u"Patse"_s, u"粘贴"_s, {}, [this] { PatseClick(); });
    // The mode is tested again inside the action, besides the enabling done in setGridMenuRights,
    // so a cut cannot change lines that are only being shown.
    CUT1 = add(u"CUT1"_s, u"剪切"_s, QKeySequence(u"Ctrl+V"_s), [this, grid] {
        if (Mode() == TMode::Edit)
            grid()->CutToClipboard();
    });
    DEL1 = add(u"DEL1"_s, u"删除"_s, QKeySequence(u"Ctrl+D"_s), [this, grid] {
        if (Mode() == TMode::Edit)
            grid()->DeleteSelection();
    });
    N7 = add(u"N7"_s, u"选择所有..."_s, QKeySequence(u"Ctrl+A"_s), [grid] { grid()->SelectAllRows(); });
    PopupMenu4->addSeparator();
    N8 = add(u"N8"_s, u"打印"_s, QKeySequence(u"Ctrl+P"_s), &TM_ZhShChJH::N8Click);
    N1 = add(u"N1"_s, u"最佳宽度"_s, QKeySequence(u"Ctrl+Y"_s), [grid] {
        TWaitMessage wait(u"正在处理网格栏位宽度最优化..."_s);   // hidden also when fitting fails
        AutoFitGridColumns(grid());
    });
    N2 = add(u"N2"_s, u"网格编辑"_s, QKeySequence(u"Ctrl+W"_s), [this] { ShowGridSettings(DBGridEh1); });
    N3 = add(u"N3"_s, u"数据查询"_s, QKeySequence(u"Ctrl+F"_s), [this] { FindInGrid(CD_ZhShChJH_Main, DBGridEh1); });
    N4 = add(u"N4"_s, u"数据滤器"_s, QKeySequence(u"Ctrl+X"_s),
             [this] { ShowCustomFilter(CD_ZhShChJH_Main, DBGridEh1); });
    N5 = add(u"N5"_s, u"所选数据另存为"_s, QKeySequence(u"Ctrl+S"_s), &TM_ZhShChJH::N5Click);
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu4->popup(DBGridEh1->viewport()->mapToGlobal(p)); });
    // With this context the shortcuts work only while the focus is in the lines grid or a child of
    // it. At window level, Ctrl+D or Ctrl+A would also fire while a clerk types in a header field
    // or the remark. The actions must be added to the grid as well, because the context refers to
    // the widgets that own them.
    for (QAction *a : PopupMenu4->actions())
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    DBGridEh1->addActions(PopupMenu4->actions());
}

// Combines the user's rights for this function with the current mode, so it has to run again after
// a change of either. The print right governs N8 and the export right governs copying, selecting
// and saving out. Cutting and deleting need the export right and Edit mode together, while pasting
// and inserting need only Edit mode. A user editing without the export right can therefore paste
// but not cut.
void TM_ZhShChJH::setGridMenuRights()
{
    QString priceFormat, amountFormat, qtyFormat, jj, je, prp, exe;
    GetDisplayRights(priceFormat, amountFormat, qtyFormat, jj, je, prp, exe);
    TFuncRights r;
    try {
        r = ReadFuncRights(UserCode(), Kind().funcId);
    } catch (const TDbError &) {
        // If the rights cannot be read, they count as refused, so a database error closes the
        // print and export commands instead of opening them.
        r = TFuncRights::Refused();
    }
    // The window's own row decides (the gate's flags may be another window's).
    const bool mayPrint = !RightRefuses(r.PRP.trimmed());
    const bool mayExport = !RightRefuses(r.EXE.trimmed());
    N8->setEnabled(mayPrint);
    for (QAction *a : {CUT1, ppmCopy, DEL1, N7, N5})
        a->setEnabled(mayExport);
    const bool edit = Mode() == TMode::Edit;
    CUT1->setEnabled(mayExport && edit);
    DEL1->setEnabled(mayExport && edit);
    Patse->setEnabled(edit);
    NInsert->setEnabled(edit);
}

// The key is swallowed once a line has been asked for; passed on, the grid would handle Arrow Down
// a second time, from the new line. In other modes and on other rows the key goes the normal way.
bool TM_ZhShChJH::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGridEh1 && event->type() == QEvent::KeyPress && Mode() == TMode::Edit) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Arrow down on the last line starts a new one, as a clerk expects of a lines grid.
        if (k->key() == Qt::Key_Down && DBGridEh1->CurrentRow() == DBGridEh1->RowCount() - 1) {
            appendLine();
            return true;
        }
    }
    return TProductionDocWindow::eventFilter(watched, event);
}

// Spreads tab-separated clipboard text over the grid and returns true if at least one cell was
// taken. False does not mean nothing changed: when a cell refuses its text, the cells before it
// keep what was pasted.
bool TM_ZhShChJH::PatseClick()
{
    if (Mode() != TMode::Edit || !CD_ZhShChJH_Main->Active())
        return false;
    QString text = QApplication::clipboard()->text();
    text.replace(u"\r\n"_s, u"\n"_s);
    // Spreadsheets end the copied block with a line break. Without the cut, "A\nB\n" would split
    // into three lines, and the empty third would blank a cell in the next line or append one. An
    // empty line inside the text still uses up a row.
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (text.isEmpty())
        return false;
    // From the current cell rightwards over the shown columns, downwards over
    // the lines, new lines after the last; a column that takes no typing is skipped.
    QVector<int> columns;
    // With no current cell the negative index is raised to 0 and the paste starts at the first
    // column. Hidden columns are left out of the list, so the clipboard cells line up with what
    // the user sees.
    const int current = DBGridEh1->GridColumn(DBGridEh1->currentIndex().column());
    for (int g = qMax(0, current); g < DBGridEh1->ColumnCount(); ++g)
        if (DBGridEh1->ColumnShown(g))
            columns << g;
    int sourceRow = DBGridEh1->CurrentSourceRow();
    // appendLine makes the new line current, which is why the row can simply be read again
    // afterwards.
    if (sourceRow < 0) {
        appendLine();
        sourceRow = DBGridEh1->CurrentSourceRow();
    }
    // Each cell takes its text exactly as typing into it does (its date or
    // number rule): a text a cell refuses stays there, marked, the paste
    // stops, and 保存 is refused while it stands.
    bool any = false;
    for (const QString &line : text.split(u'\n')) {
        // With five lines and the paste starting on the last one, the first text line goes to row
        // 4; for the second, row 5 is not below the count of 5, so a line is appended to receive
        // it.
        if (sourceRow >= CD_ZhShChJH_Main->RecordCount())
            appendLine();
        const QStringList cells = line.split(u'\t');
        // Stops at the shorter of the two: surplus clipboard cells beyond the last shown column
        // are dropped, and columns without a clipboard cell keep their content.
        for (int i = 0; i < cells.size() && i < columns.size(); ++i) {
            const TColumnEh &c = DBGridEh1->Column(columns[i]);
            const int viewRow = DBGridEh1->ViewRow(sourceRow);
            // A row the grid does not show at the moment has no view row to type into. Its cells
            // are passed over, yet the text line counts as used.
            if (c.ReadOnly || viewRow < 0)
                continue;
            if (!GridPaste::EnterText(DBGridEh1, viewRow, columns[i], cells[i]))
                return false;
            any = true;
        }
        ++sourceRow;
    }
    return any;
}

// Adds a line at the end, numbers it and makes it current. Returns its row in the data set, or -1
// when the window is not in Edit mode or the set is closed, so callers that use the row must test
// for that.
int TM_ZhShChJH::appendLine()
{
    if (Mode() != TMode::Edit)
        return -1;
    if (!CD_ZhShChJH_Main->Active())
        return -1;
    const int row = CD_ZhShChJH_Main->Append();
    // Rows count from 0 and item numbers from 1, so the line appended at row 4 gets number 5.
    // Lines already there are not renumbered.
    CD_ZhShChJH_Main->SetValue(row, u"M_XH"_s, QString::number(row + 1));
    DBGridEh1->SetCurrentSourceRow(row);
    return row;
}

// ------------------------------------------------------------ week

void TM_ZhShChJH::ComputePlanWeek()
{
    m_week = DateRQ1->date() == NoWeekDate ? TWeek{} : WeekOf(DateRQ1->date());
    const QString dept = ComBuMen->currentText().trimmed();
    HeaderEdit(u"TOP_Zhou"_s)->setText(m_week.number > 0 ? QString::number(m_week.number) : QString());
    const int cheJ = DBGridEh1->ColumnByField(u"M_CheJ"_s);
    if (cheJ >= 0)
        DBGridEh1->SetColumnTitle(cheJ, u"安排车间|"_s + dept);
    for (int d = 1; d <= 7; ++d) {
        const int c = DBGridEh1->ColumnByField(u"M_RQ"_s + QString::number(d));
        // days is counted from 0 while the fields run from 1, so M_RQ1 takes entry 0. value()
        // returns an empty text where the week has no such entry, which keeps the empty week
        // harmless here.
        if (c >= 0)
            DBGridEh1->SetColumnTitle(c, u"生产日期"_s + m_week.range + u"|"_s + m_week.days.value(d - 1));
    }
    HeaderEdit(u"TOP_BUMEN_2"_s)->setText(dept);
    HeaderEdit(u"Top_RQ1_2"_s)->setText(m_week.number > 0 ? DateRQ1->date().toString(u"yyyy/MM/dd"_s) : QString());
}

// Composes the recipient from department and supervisor, joined by a slash. That field is
// read-only and SaveRefusal insists on it, so a new plan needs this button before it can be saved.
// The CC and From texts are replaced too, including anything typed there.
void TM_ZhShChJH::BitBtn1Click()
{
    ComputePlanWeek();
    HeaderEdit(u"TOP_TO"_s)->setText(ComBuMen->currentText().trimmed() + u"/"_s + ComZhuGuan->currentText().trimmed());
    HeaderEdit(u"TOP_CC"_s)->setText(u"工程部、品质部、货仓部"_s);
    HeaderEdit(u"TOP_From"_s)->setText(u"生产部"_s);
}

// Ignored in Edit mode, since the search refills the list from which the shown plan is read.
void TM_ZhShChJH::BitBtn2Click()
{
    if (Mode() == TMode::Edit)
        return;
    const TWeek w = WeekOf(DateBrowse->date());
    EditFirstDay->setText(w.monday.toString(u"yyyy-MM-dd"_s));
    EditLastDay->setText(w.sunday.toString(u"yyyy-MM-dd"_s));
    // The whole of Sunday belongs to the week.
    RunFind(u"Week"_s, {{u"d1"_s, w.monday.toString(u"yyyy-MM-dd"_s)},
                        {u"d2"_s, w.sunday.addDays(1).toString(u"yyyy-MM-dd"_s)}});
}

// ------------------------------------------------------------ rows

void TM_ZhShChJH::LoadRows(const QString &no)
{
    const bool row = CDTop->Active() && CDTop->RecordCount() > 0 && !no.isEmpty();
    auto text = [&](const char *f) { return row ? CDTop->AsString(QLatin1String(f)) : QString(); };
    for (const char *f : {"TOP_TO", "TOP_CC", "TOP_From", "TOP_RenShl", "jbr", "X_RQ1"})
        HeaderEdit(QLatin1String(f))->setText(text(f));
    HeaderEdit(u"ShenHeRen_2"_s)->setText(text("ShenHeRen"));
    HeaderEdit(u"Top_RQ_2"_s)->setText(GridFormat::ShownDateText(text("Top_RQ")));
    ComBuMen->setEditText(text("TOP_BUMEN"));
    ComZhuGuan->setEditText(text("TOP_ZHUGUAN"));
    MemoX_BZ->setPlainText(text("X_BZ"));
    const QDate d = dateOf(text("Top_RQ1"));
    {
        // An older plan's text that is no date is shown as it is, marked.
        const QSignalBlocker block(DateRQ1);
        DateBox::ShowStored(DateRQ1, !row ? QVariant() : d.isValid() ? QVariant(d) : QVariant(text("Top_RQ1")),
                            u"Top_RQ1"_s);
    }
    // With no plan shown the week, its summary and the day titles go too.
    ComputePlanWeek();
    LoadPlanLines();
    // Puts the number saved with the plan over the one ComputePlanWeek has just worked out, so an
    // existing plan shows the week it was stored with.
    if (row)
        HeaderEdit(u"TOP_Zhou"_s)->setText(text("TOP_Zhou"));
}

void TM_ZhShChJH::LoadPlanLines()
{
    const QString no = DocNo();
    try {
        CD_ZhShChJH_Main->Close();
        CD_ZhShChJH_Main->SetStatement(no.isEmpty() ? u"Empty"_s : u"Lines"_s);
        if (!no.isEmpty())
            CD_ZhShChJH_Main->BindValue(u"no"_s, no);
        CD_ZhShChJH_Main->Open();
    } catch (const TDbError &e) {
        Answer::SayFailure(this, e, u"读取周计划明细没有成功。"_s, Caption, QMessageBox::Critical);
    }
    CD_ZhShChJH_Main->SetReadOnly(Mode() != TMode::Edit);
}

void TM_ZhShChJH::ClearForNew()
{
    for (const char *f : {"TOP_TO", "TOP_CC", "TOP_From", "TOP_RenShl", "X_RQ1", "ShenHeRen_2"})
        HeaderEdit(QLatin1String(f))->clear();
    HeaderEdit(u"jbr"_s)->setText(UserName());
    HeaderEdit(u"Top_RQ_2"_s)->setText(EditTopRQ->text());
    ComBuMen->setEditText(QString());
    ComZhuGuan->setEditText(QString());
    MemoX_BZ->clear();
    DateRQ1->setDate(QDate::currentDate());
    ComputePlanWeek();
    CD_ZhShChJH_Main->SetReadOnly(false);
}

void TM_ZhShChJH::SetEditPanels(bool editing)
{
    // Browse mode only shows: the header area, the lines and the remark take no typing.
    for (QWidget *w : {static_cast<QWidget *>(ComBuMen), static_cast<QWidget *>(ComZhuGuan),
                       static_cast<QWidget *>(DateRQ1), static_cast<QWidget *>(BitBtn1)})
        w->setEnabled(editing);
    for (const char *f : {"TOP_CC", "TOP_From", "TOP_RenShl", "jbr"})
        HeaderEdit(QLatin1String(f))->setReadOnly(!editing);
    MemoX_BZ->setReadOnly(!editing);
    Panel53->setEnabled(true);
    Panel4->setEnabled(!editing);
    Panel52->setEnabled(false);
    ApplyLinesEditState(DBGridEh1, CD_ZhShChJH_Main, {});   // every line column takes typing while editing
    if (N8)
        setGridMenuRights();
}

QString TM_ZhShChJH::SaveRefusal() const
{
    // The week is read from the date: an older plan's text that is no date is mended first.
    if (const QString kept = DateBox::KeptText(DateRQ1); !kept.isEmpty())
        return u"周(日期) “%1”不是有效的日期，请改正。"_s.arg(kept);
    if (DateRQ1->date() == NoWeekDate)
        return u"周(日期)不能为空"_s;
    if (HeaderEdit(u"TOP_TO"_s)->text().trimmed().isEmpty())
        return u"《呈送(TO)》不能为空,请按右边《刷新》按扭！"_s;
    // Every line typed in, named by its row as shown; a line with nothing typed is left out.
    QVector<LineRules::TLine> lines;
    for (int r = 0; r < CD_ZhShChJH_Main->RecordCount(); ++r)
        if (const QVariantMap l = lineValues(r); !PlanLineEmpty(l))
            lines << LineRules::TLine{r + 1, l};
    return LineRules::CheckForm(PlanLineRules(), lines);
}

QVariantMap TM_ZhShChJH::lineValues(int row) const
{
    QVariantMap l;
    for (const char *f : PlanLineColumns) {
        QVariant v = CD_ZhShChJH_Main->Value(row, QLatin1String(f));
        if (v.typeId() == QMetaType::QDate)
            v = v.toDate().toString(u"yyyy-MM-dd"_s);
        l.insert(QLatin1String(f), v);
    }
    return l;
}

void TM_ZhShChJH::FillSaveArgs(QVariantList &args) const
{
    QVariantMap h;
    h.insert(u"jbr"_s, HeaderEdit(u"jbr"_s)->text().trimmed());
    h.insert(u"TOP_BUMEN"_s, ComBuMen->currentText().trimmed());
    h.insert(u"TOP_ZHUGUAN"_s, ComZhuGuan->currentText().trimmed());
    h.insert(u"Top_RQ1"_s, DateRQ1->date().toString(u"yyyy-MM-dd"_s) + QTime::currentTime().toString(u" HH:mm:ss"_s));
    for (const char *f : {"TOP_RenShl", "TOP_TO", "TOP_CC", "TOP_From"})
        h.insert(QLatin1String(f), HeaderEdit(QLatin1String(f))->text().trimmed());
    h.insert(u"X_BZ"_s, MemoX_BZ->toPlainText());
    args[3] = h;
    QVariantList lines;
    for (int r = 0; r < CD_ZhShChJH_Main->RecordCount(); ++r)
        if (const QVariantMap l = lineValues(r); !PlanLineEmpty(l))
            lines << l;
    args[4] = lines;
}

// ------------------------------------------------------------ find, export, print

void TM_ZhShChJH::N5Click()
{
    ExportGridWithDialog(DBGridEh1, this, u"file1"_s, true);
}

void TM_ZhShChJH::N8Click()
{
    TPrintDBGridEh *p = DBGridEh1->GridPrinter();
    p->PageHeader.Center = u"装 配 周 生 产 计 划"_s;
    p->HeaderLine = true;
    p->PageFooter.Center = u"第 &[Page] 页, 共 &[Pages] 页"_s;
    p->SetSubstitute(u"%[Today]"_s, QDate::currentDate().toString(GridFormat::ShownDateFormat));
    p->Orientation = QPageLayout::Landscape;
    p->Preview(this);
}

void TM_ZhShChJH::PrintData(QList<QAbstractItemModel *> &sets, QStringList &names, QHash<QString, QString> &vars)
{
    ComputePlanWeek();
    sets = {CDTop, CD_ZhShChJH_Main};
    names = {u"frxDBDataset1"_s, u"frxDBDataset2"_s};
    for (int d = 1; d <= 7; ++d)
        vars.insert(u"b"_s + QString::number(d), m_week.days.value(d - 1));
    vars.insert(u"range"_s, m_week.range);
}
