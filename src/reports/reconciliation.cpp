/*
 * Shows a period's suppliers on one page and the statement of one of them on the other, each from
 * its own server data set. RunReportQuery fills the supplier list and sets m_listShown; until then
 * SpeedButton2Click refuses to go on. After that, SpeedButton2Click takes the code from the list's
 * current row, opens the statement for it and adds up the totals on the client. The constructor
 * rebuilds the inherited layout, moving the base window's grid into the second page.
 */
#include "reports/reconciliation.h"
#include "platform/shell/typednumber.h"
#include "core/answerbox.h"

#include "core/dateboxes.h"
#include "core/datamodule.h"
#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "core/loginstate.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridformat.h"
#include "platform/shell/shell.h"
#include "reports/serverresult.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using R = TColRole;
using F = TColFoot;

// The receipt side sums quantity and amount; unit prices are never summed.
const TReportColumn StatementColumns[] = {
    {"ZRDH", "采购单号", R::Text, F::Caption, 110}, {"bm", "货品编码", R::Text, F::Count, 90},
    {"mcxh", "货品名称", R::Text, F::None, 140},    {"gg", "货品规格", R::Text, F::None, 110},
    {"dw", "单位", R::Text, F::None, 40},           {"shl", "进货数量", R::Qty, F::Sum, 80},
    {"jj", "进货单价", R::Price, F::None, 70},      {"je", "进货金额", R::Amount, F::Sum, 90},
    {"rq", "进货日期", R::Date, F::None, 80},       {"jhbh", "进货单号", R::Text, F::None, 110},
    {"JBR", "收货人", R::Text, F::None, 70},        {"ashl", "采购数量", R::Text, F::None, 80},
    {"ajj", "采购单价", R::Text, F::None, 70},      {"zk", "折扣(%)", R::Text, F::None, 60},
    {"aje", "采购金额", R::Text, F::None, 90},      {"C_Ri", "采购日期", R::Date, F::None, 80},
    {"HKPONO", "HK单号", R::Text, F::None, 90},     {"bz", "进货备注", R::Text, F::None, 120},
};

// One holder serves every window of this class. Being a QPointer, it turns null by itself when the
// data set is destroyed, so it never keeps a stale address.
QPointer<TClientDataSet> &listHolder()
{
    static QPointer<TClientDataSet> ds;
    return ds;
}

} // namespace

namespace ServerSummaries {
// Provider here serves the statement page only; the supplier list's provider is named in
// listSet().
const TReportConsts TCDZhD{.ClassName = "TCDZhD", .FuncId = 6000, .Title = "进货对帐单",
                           .Variant = TReportVariant::ServerSummary, .Statement = {}, .Columns = StatementColumns, .FrozenCols = 0,
                           .Party = &SupplierParty, .PartyLabel = "厂商名称", .PartyColumn = "gy_bh",
                           .Provider = "DPCWDuiZhMS1", .PrintHeader = "进 货 对 帐 单", .MonthPeriod = true,
                           .SortAndStore = true};
}

// The base constructor must already have made TopRow1, BitBtn1, DBGridEh1 and the outer layout,
// because the body looks them up and rearranges them.
TCDZhDWindow::TCDZhDWindow(QWidget *parent) : TServerSummaryWindow(ServerSummaries::TCDZhD, parent)
{
    // The two page buttons stand before 显示数据.
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(u"SpeedButton1"_s);
    SpeedButton1->setText(u"供应商明细"_s);
    // Stays disabled until RunReportQuery has read a list to go back to.
    SpeedButton1->setEnabled(false);
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName(u"SpeedButton2"_s);
    SpeedButton2->setText(u"对帐单"_s);
    // Both buttons go in at the same index, so the one inserted last ends up first. With BitBtn1
    // at 4, SpeedButton2 takes 4, then SpeedButton1 takes 4 and pushes it to 5, leaving BitBtn1 at
    // 6.
    const int at = TopRow1->indexOf(BitBtn1);
    TopRow1->insertWidget(at, SpeedButton2);
    TopRow1->insertWidget(at, SpeedButton1);
    connect(SpeedButton1, &QToolButton::clicked, this, &TCDZhDWindow::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });

    // The supplier list page.
    DBGridEh2 = new TDBGridEh(this);
    DBGridEh2->setObjectName(u"DBGridEh2"_s);
    DBGridEh2->SetColumns({TColumnEh(u"gy_bh"_s, u"供应商编号"_s, 100), TColumnEh(u"mc"_s, u"供应商名称"_s, 180),
                           TColumnEh(u"JiaoYiFangS"_s, u"付款条件"_s, 120), TColumnEh(u"adde"_s, u"供应商地址"_s, 200),
                           TColumnEh(u"quhao"_s, u"邮政区号"_s, 70), TColumnEh(u"dh1"_s, u"电话号码"_s, 110),
                           TColumnEh(u"fax1"_s, u"传真号码"_s, 110), TColumnEh(u"lx"_s, u"联系人"_s, 80)});
    DBGridEh2->SetOptions(goRowSelect);
    DBGridEh2->SetEditing(false);
    DBGridEh2->SetOddRowColor(QColor(0xFF, 0xFB, 0xF0));
    // Without a data set the grid simply starts unbound; RunReportQuery binds it again after each
    // successful read.
    if (TClientDataSet *ds = listSet()) {
        ds->SetReadOnly(true);
        DBGridEh2->SetDataSet(ds);
    }
    connect(DBGridEh2, &QAbstractItemView::doubleClicked, this, [this] { SpeedButton2Click(); });

    // The statement page: the supplier strip above the statement grid.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(u"Panel2"_s);
    auto *v = new QVBoxLayout(Panel2);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Two rows, so that the strip fits a work area of 1024 x 600 with a panel at its side:
    // the supplier, then the period's totals of the statement shown.
    auto *strip = new QWidget(Panel2);
    auto *g = new QGridLayout(strip);
    g->setContentsMargins(8, 4, 8, 4);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(2);
    // Places a caption and its value label side by side and returns the value label. Pair n takes
    // columns 2n and 2n + 1, so pair 2 fills columns 4 and 5.
    auto value = [&](int row, int pair, const QString &caption, const char *name) {
        g->addWidget(new QLabel(caption, strip), row, pair * 2);
        auto *l = new QLabel(strip);
        l->setObjectName(QLatin1String(name));
        l->setMinimumWidth(90);
        l->setStyleSheet(u"color: navy;"_s);
        g->addWidget(l, row, pair * 2 + 1);
        return l;
    };
    LabelCode = value(0, 0, u"供应商编号："_s, "LabelCode");
    LabelName = value(0, 1, u"供应商名称："_s, "LabelName");
    LabelTerms = value(0, 2, u"交易方式："_s, "LabelTerms");
    LabelQty = value(1, 0, u"本期数量合计："_s, "LabelQty");
    LabelAmount = value(1, 1, u"本期金额合计："_s, "LabelAmount");
    // Column 6 lies just past the last pair and takes the spare width, which keeps the pairs
    // together at the left.
    g->setColumnStretch(6, 1);
    v->addWidget(strip);
    auto *outer = static_cast<QVBoxLayout *>(layout());
    // The position has to be read before the grid is taken out, since indexOf finds nothing
    // afterwards. Pages later goes in at this same place.
    const int gridAt = outer->indexOf(DBGridEh1);
    outer->removeWidget(DBGridEh1);
    v->addWidget(DBGridEh1, 1);

    Pages = new QStackedWidget(this);
    Pages->setObjectName(u"Pages"_s);
    Pages->addWidget(DBGridEh2);
    Pages->addWidget(Panel2);
    Pages->setCurrentWidget(DBGridEh2);
    outer->insertWidget(gridAt, Pages, 1);
}

TClientDataSet *TCDZhDWindow::listSet() const
{
    return ServerResult::Provided(listHolder(), fm_data, u"CDCWDuiZhMS2"_s, u"DPCWDuiZhMS2"_s);
}

TDataSet *TCDZhDWindow::ListSet() const
{
    return listSet();
}

bool TCDZhDWindow::StatementInFront() const
{
    return Pages->currentWidget() == Panel2;
}

// Starts from the statement "Summary" and the period; ChooseParty is given the variants by code
// and by name for a supplier filter. Without a data set it throws the same error type as a failed
// read.
void TCDZhDWindow::RunReportQuery(const TReportQuery &query)
{
    TClientDataSet *ds = listSet();
    if (!ds)
        throw TDbError(u"没有数据模块"_s);
    QVariantMap params = ServerResult::PeriodParams(query);
    QString statement = u"Summary"_s;
    ServerResult::ChooseParty(query, statement, params, u"SummaryCode"_s, u"code"_s, u"SummaryName"_s);
    ServerResult::Reopen(*ds, statement, params);   // throws TDbError: the frame tells the user
    DBGridEh2->SetDataSet(ds);
    // Reached only when Reopen did not throw, so a failed first query leaves the statement page
    // refused. Nothing here sets it back to false.
    m_listShown = true;
    SpeedButton1->setEnabled(true);
}

// Only turns the page; neither data set is read again.
void TCDZhDWindow::SpeedButton1Click()
{
    Pages->setCurrentWidget(DBGridEh2);
}

bool TCDZhDWindow::SpeedButton2Click()
{
    if (DateBoxes::RefuseSave(this))   // a period typed that is no date shows nothing
        return false;
    if (!m_listShown) {
        Shell::Message(this, NoSupplierChosenText, u"系统提示"_s, QMessageBox::Information);
        return false;
    }
    Pages->setCurrentWidget(Panel2);
    TClientDataSet *list = listSet();
    const int row = DBGridEh2->CurrentSourceRow();
    // Gives an empty string when there is no list, no current row or a row past the end, so the
    // labels are cleared instead of reading outside the data.
    auto cell = [&](const char *field) {
        return list && row >= 0 && row < list->RecordCount() ? list->Value(row, QLatin1String(field)).toString().trimmed()
                                                             : QString();
    };
    const QString code = cell("gy_bh");
    LabelCode->setText(code);
    LabelName->setText(cell("mc"));
    LabelTerms->setText(cell("JiaoYiFangS"));
    TClientDataSet *ds = result();
    if (!ds)
        return false;
    try {
        ds->Close();
        ds->SetStatement(u"Statement"_s);
        // The end goes out as the day after the one picked: 31 January is sent as 1 February,
        // following the family's period rule that the whole last day counts.
        ds->SetParams({{u"code"_s, code},
                       {u"d1"_s, DateTimePicker1->date().toString(u"yyyy-MM-dd"_s)},
                       {u"d2"_s, DateTimePicker2->date().addDays(1).toString(u"yyyy-MM-dd"_s)}});
        ds->Open();
    } catch (const TDbError &e) {
        // The log gets the raw error text, while the user sees the wording from FailureText.
        qWarning("report 6000: %s", qPrintable(e.Message()));
        Shell::Message(this, Answer::FailureText(e, ReportFailedText), u"系统提示"_s, QMessageBox::Critical);
        return false;
    }
    DBGridEh1->SetDataSet(ds);
    // Summed over the rows of the data set just opened: quantities 10 and 2.5 give 12.5, and an
    // empty statement gives zero.
    double qty = 0, amount = 0;
    for (int r = 0; r < ds->RecordCount(); ++r) {
        qty += TypedNumber::OfStored(ds->Value(r, u"shl"_s));
        amount += TypedNumber::OfStored(ds->Value(r, u"je"_s));
    }
    const TLoginState &ls = LoginState();
    // The login's own formats win; the fixed patterns apply only when those are empty.
    LabelQty->setText(GridFormat::FormatFloat(ls.QtyFormat.isEmpty() ? u"0.##"_s : ls.QtyFormat, qty));
    LabelAmount->setText(GridFormat::FormatFloat(ls.AmountFormat.isEmpty() ? u"0.00"_s : ls.AmountFormat, amount));
    return true;
}

void RegisterReconciliationForm()
{
    // The name registered must stay equal to ClassName in the TCDZhD constant, although the C++
    // class is called otherwise.
    RegisterFormClass(u"TCDZhD"_s, TFormKind::MdiMax, [](QWidget *parent) -> QWidget * { return new TCDZhDWindow(parent); });
}
