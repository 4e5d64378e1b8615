/*
 * Shows the operation log of a date range in a grid over the data module's shared QueryxtrjLog,
 * and prints, exports, backs up or clears what is listed. The first show runs FormShow, which
 * applies the rights, finds out whether the user is the supervisor and sets the dates to the
 * current month. Nothing is queried until BitBtn1Click, which opens the query and moves m_state to
 * 2. The exports and the clearing test that state before they touch the rows. Closing the window
 * closes the query and puts the state back to 0.
 */
#include "W_xtrj_log.h"

#include "operationlog.h"
#include "syscommon.h"

#include "core/closeguard.h"
#include "core/dateboxes.h"
#include "core/datamodule.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/rights.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridexport.h"
#include "platform/grid/gridprint.h"
#include "platform/shell/shell.h"
#include "platform/grid/datebox.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {
const QString kHint = QStringLiteral("提示");

QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Auto-default matters inside a QDialog: switched off, Enter pressed in another field does not
    // trigger this button.
    b->setAutoDefault(false);
    return b;
}
} // namespace

Tw_xtrj::Tw_xtrj(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("w_xtrj"));
    setWindowTitle(Title);
    DateTimePicker1 = new TDateBox(this);
    DateBox::MarkRange(DateTimePicker1);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = new TDateBox(this);
    DateBox::MarkRange(DateTimePicker2);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        d->setCalendarPopup(true);
    }
    BitBtn1 = button(this, "BitBtn1", QStringLiteral("显示数据"));
    BitBtn2 = button(this, "BitBtn2", QStringLiteral("打  印 &P"));
    BitBtn3 = button(this, "BitBtn3", QStringLiteral("导出Excel"));
    BitBtn4 = button(this, "BitBtn4", QStringLiteral("日记清空"));
    BitBtn5 = button(this, "BitBtn5", QStringLiteral("日记备份"));
    BitBtn6 = button(this, "BitBtn6", QStringLiteral("退  出 &Q"));
    // Backup and clearing stay hidden until FormShow knows whether the user is the supervisor.
    // They are connected below all the same, so their handlers test m_supervisor again.
    BitBtn4->setVisible(false);
    BitBtn5->setVisible(false);
    auto *panel = new QHBoxLayout;
    panel->addWidget(new QLabel(QStringLiteral("时间"), this));
    panel->addWidget(DateTimePicker1);
    panel->addWidget(new QLabel(QStringLiteral("至"), this));
    panel->addWidget(DateTimePicker2);
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5})
        panel->addWidget(b);
    panel->addStretch();
    panel->addWidget(BitBtn6);

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    // Without a data module the grid is built with no dataset, and the handlers that query or
    // clear return early.
    if (fm_data)
        DBGridEh1->SetDataSet(fm_data->QueryxtrjLog);
    DBGridEh1->SetColumns({TColumnEh(QStringLiteral("id"), QStringLiteral("ID"), 50),
                           TColumnEh(QStringLiteral("user_bh"), QStringLiteral("用户编号"), 70),
                           TColumnEh(QStringLiteral("user_name"), QStringLiteral("用户名"), 80),
                           TColumnEh(QStringLiteral("caidan"), QStringLiteral("采单文本"), 160),
                           TColumnEh(QStringLiteral("in_date"), QStringLiteral("开始时间"), 130),
                           TColumnEh(QStringLiteral("out_date"), QStringLiteral("离开时间"), 130),
                           TColumnEh(QStringLiteral("jl"), QStringLiteral("记录操作"), 80),
                           TColumnEh(QStringLiteral("jhbh"), QStringLiteral("单号或编号"), 110),
                           TColumnEh(QStringLiteral("IP"), QStringLiteral("计算机IP地址"), 110),
                           TColumnEh(QStringLiteral("COMP"), QStringLiteral("计算名称"), 110)});
    DBGridEh1->SetMultiSelect(true);
    // Colours the text of a row by what OperationLog::RowMark makes of its jl value. The hook
    // reads the query by row number, so the range is checked first; a row outside it keeps the
    // grid's own colours.
    DBGridEh1->SetCellParamsHook([this](int sourceRow, int, TCellParams &params) {
        if (!fm_data || sourceRow < 0 || sourceRow >= fm_data->QueryxtrjLog->RecordCount())
            return;
        switch (OperationLog::RowMark(fm_data->QueryxtrjLog->Value(sourceRow, QStringLiteral("jl")).toString())) {
        case OperationLog::TRowMark::Red:
            params.TextColor = Qt::red;
            break;
        case OperationLog::TRowMark::Fuchsia:
            params.TextColor = Qt::magenta;
            break;
        case OperationLog::TRowMark::None:
            break;
        }
    });
    TPrintDBGridEh *printer = DBGridEh1->GridPrinter();
    printer->PageHeader.Center = QStringLiteral("系 统 日 记");
    printer->PageFooter.Center = QStringLiteral("第 &[Page] 页, 共 &[Pages] 页");

    // The grid's menu: its copy, cut, delete, width and filter-row items are not offered here.
    PopupMenu1 = new TGridPopupMenu(DBGridEh1, this);
    for (QAction *a : {PopupMenu1->NGridCopy, PopupMenu1->NGridCut, PopupMenu1->NGridDel, PopupMenu1->NGridOptimize,
                       PopupMenu1->NGridDataFilter, PopupMenu1->NGridSaveFile})
        a->setVisible(false);
    PopupMenu1->SetPrintTitle(QStringLiteral("系 统 日 记"));
    // Takes the place of the hidden NGridSaveFile. It goes through exportRows, so it is refused
    // until a search has been run.
    NSaveSelected = PopupMenu1->Menu()->addAction(QStringLiteral("所选数据另存为"));
    NSaveSelected->setObjectName(QStringLiteral("NSaveSelected"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(panel);
    layout->addWidget(DBGridEh1, 1);

    connect(BitBtn1, &QPushButton::clicked, this, &Tw_xtrj::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tw_xtrj::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tw_xtrj::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &Tw_xtrj::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &Tw_xtrj::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, [this] { CloseFormWindow(this); });
    connect(NSaveSelected, &QAction::triggered, this, &Tw_xtrj::NSaveSelectedClick);
}

Tw_xtrj::~Tw_xtrj() = default;

// Qt sends a show event again whenever a hidden window comes back. m_shown lets only the first one
// run FormShow, so the dates picked are not reset.
void Tw_xtrj::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tw_xtrj::FormShow()
{
    QString priceFormat, amountFormat, qtyFormat, jj, je, prp, exe;
    // Two of these values matter here: exe for exporting and prp for printing. Only "N" disables
    // something; any other value, an empty one included, leaves the button as it is.
    GetDisplayRights(priceFormat, amountFormat, qtyFormat, jj, je, prp, exe);
    // Greyed, each says why.
    if (exe == QLatin1String("N"))
        Shell::EnableWithReason(BitBtn3, false, Shell::NoRightReason(QStringLiteral("导出")));
    if (prp == QLatin1String("N"))
        Shell::EnableWithReason(BitBtn2, false, Shell::NoRightReason(QStringLiteral("打印")));
    PopupMenu1->SetRights(prp, exe);
    if (exe == QLatin1String("N"))
        Shell::EnableWithReason(NSaveSelected, false, Shell::NoRightReason(QStringLiteral("导出")));

    setWindowTitle(SysCommon::Caption(Title, FuncId));
    QString userCode;
    GetSupervisorCode(m_supervisorCode, userCode);
    // An empty user code does not count as the supervisor. Without that test two empty codes would
    // compare equal and open backup and clearing to anyone.
    m_supervisor = !userCode.isEmpty() && userCode == m_supervisorCode;
    BitBtn4->setVisible(m_supervisor);
    BitBtn5->setVisible(m_supervisor);

    m_state = 1;
    const QDate today = QDate::currentDate();
    // First to last day of the current month. On 10 February 2024 the range is 2024/02/01 to
    // 2024/02/29, because daysInMonth knows leap years.
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    DateTimePicker2->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
}

void Tw_xtrj::BitBtn1Click()
{
    if (!fm_data || DateBoxes::RefuseSave(this))   // a range typed that is no date searches nothing
        return;
    // 2 records that a search was run; a range without rows sets it as well.
    m_state = 2;
    try {
        // The two arguments must agree. For the supervisor ListSql gets false and ListParams an
        // empty code; for anyone else ListSql gets true and the parameters carry the supervisor's
        // code.
        fm_data->QueryxtrjLog->Open(OperationLog::ListSql(!m_supervisor),
                                    OperationLog::ListParams(DateTimePicker1->date(), DateTimePicker2->date(),
                                                             m_supervisor ? QString() : m_supervisorCode));
    } catch (const TDbError &e) {
        SysCommon::ShowDbError(this, e.Message());
    }
}

// The method is public and can be called without a click, so it tests the button, which FormShow
// disables when the print right is "N".
void Tw_xtrj::BitBtn2Click()
{
    if (!BitBtn2->isEnabled())
        return;
    DBGridEh1->GridPrinter()->Print(this);
}

// Shared path of the three exports. nothingText is the caller's wording for the case that no
// search has been run. The format defaults to text, which the backup and the selected rows use;
// BitBtn3Click alone asks for Xlsx.
void Tw_xtrj::exportRows(const QString &nothingText, bool selectionOnly, TExportFormat format)
{
    if (m_state != 2) {
        Shell::Message(this, nothingText, kHint);
        return;
    }
    ExportGridWithDialog(DBGridEh1, this, QStringLiteral("file1"), selectionOnly, format);
}

void Tw_xtrj::BitBtn3Click()
{
    if (!BitBtn3->isEnabled())
        return;
    exportRows(QStringLiteral("当前没数据要导出？请确认是否有数据显示！"), false, TExportFormat::Xlsx);
}

void Tw_xtrj::BitBtn5Click()
{
    // Hiding the button does not stop a direct call, so the supervisor is tested here too.
    if (!m_supervisor)
        return;
    exportRows(QStringLiteral("当前没数据要备份？请确认是否有数据显示！"), false);
}

void Tw_xtrj::NSaveSelectedClick()
{
    exportRows(QStringLiteral("当前没数据要导出？请确认是否有数据显示！"), true);
}

void Tw_xtrj::BitBtn4Click()
{
    if (!m_supervisor || !fm_data)
        return;
    if (m_state != 2) {
        Shell::Message(this, QStringLiteral("当前没数据要删除？请确认是否有数据显示！"), kHint);
        return;
    }
    // Any answer other than Yes leaves the log untouched.
    if (Shell::Message(this, QStringLiteral("确定要清空当前日期范围内的数据吗？"), kHint, QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Exactly the rows listed go: not rows written since, not rows of the range
    // that the list did not show.
    QList<qint64> ids;
    // The ids come from the open query, not from the date boxes. If January is listed and the
    // boxes are then moved to February, the January rows are the ones cleared.
    TADOQuery *q = fm_data->QueryxtrjLog;
    for (int r = 0; r < q->RecordCount(); ++r)
        ids << q->Value(r, QStringLiteral("id")).toLongLong();
    try {
        OperationLog::ClearRows(fm_data->ADOMain, ids);
    } catch (const TDbError &) {
        Shell::Message(this, QStringLiteral("数据库连接出错,请联系管理员。"), ProductTitle, QMessageBox::NoIcon);
        // After a failure the list and m_state stay as they were, so the clearing can be tried
        // again.
        return;
    }
    Shell::Message(this, QStringLiteral("数据清空完毕！"), kHint, QMessageBox::Information,
                   QMessageBox::Yes | QMessageBox::No);
    // Lists again with the dates now in the boxes, which brings up rows written since the last
    // listing, as the clearing left those alone.
    BitBtn1Click();
}

// The query belongs to the data module and outlives this window, so it is closed here. State 0
// makes the exports and the clearing refuse until the next search.
void Tw_xtrj::closeEvent(QCloseEvent *event)
{
    if (fm_data)
        fm_data->QueryxtrjLog->Close();
    m_state = 0;
    event->accept();
}
