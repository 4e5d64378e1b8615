/*
 * Registers the additional report forms and supplies the window class each one opens with. The
 * adjustment report is one window for two kinds, increase and decrease; the chosen kind lives in a
 * file-wide variable rather than in the window, so it is shared by all code that asks
 * AdjustReportType(). Showing the window or pressing the mouse on a box sets it, and
 * RunReportQuery reads it to select the statement.
 */
#include "reports/stocktakereports.h"

#include "core/formregistry.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// 0: no adjustment window has set a kind; 1: increase; 2: decrease.
int g_adjustReportType = 0;

} // namespace

int AdjustReportType()
{
    return g_adjustReportType;
}

TReportWindow *CreateMoreReportWindow(const TReportConsts &consts, QWidget *parent)
{
    const QLatin1String name(consts.ClassName);
    if (name == "Twmsdzddjd"_L1)
        return new TAdjustReportWindow(consts, parent);
    if (name == "TwmsPanDianView"_L1)
        return new TStocktakeReportWindow(consts, parent);
    // Any class name without a window of its own gets the plain report window.
    return new TReportWindow(consts, parent);
}

void RegisterMoreReportForms()
{
    // The lambda keeps the pointer, not a copy, so the consts must outlive the registration.
    for (const TReportConsts *consts : MoreReportMembers())
        RegisterFormClass(QLatin1String(consts->ClassName), TFormKind::MdiMax,
                          [consts](QWidget *parent) -> QWidget * { return CreateMoreReportWindow(*consts, parent); });
}

// ============================================================== stocktake

TStocktakeReportWindow::TStocktakeReportWindow(const TReportConsts &consts, QWidget *parent)
    : TReportWindow(consts, parent)
{
    DBGridEh1->SetOption(goSortLocal, false);
}

TStocktakeReportWindow::~TStocktakeReportWindow()
{
    if (TDataSet *ds = ResultSet())
        ds->Close();
}

// ============================================================== adjustments

TAdjustReportWindow::TAdjustReportWindow(const TReportConsts &consts, QWidget *parent)
    : TStocktakeReportWindow(consts, parent)
{
    // Relies on the base window's layout: the second item of the vertical layout must be a
    // horizontal row, as the casts are unchecked.
    auto *rows = static_cast<QVBoxLayout *>(CheckBoxShenHe->parentWidget()->layout());
    auto *row2 = static_cast<QHBoxLayout *>(rows->itemAt(1)->layout());
    CheckBox1 = new QCheckBox(u"调增单报表"_s, CheckBoxShenHe->parentWidget());
    CheckBox1->setObjectName(u"CheckBox1"_s);
    CheckBox2 = new QCheckBox(u"调减单报表"_s, CheckBoxShenHe->parentWidget());
    CheckBox2->setObjectName(u"CheckBox2"_s);
    // Both go in at index 0, so the one inserted last, CheckBox1, stands leftmost.
    row2->insertWidget(0, CheckBox2);
    row2->insertWidget(0, CheckBox1);
    CheckBox1->installEventFilter(this);
    CheckBox2->installEventFilter(this);
}

TAdjustReportWindow::~TAdjustReportWindow()
{
    // Runs before the base destructor closes the result set, so the kind is already 0 by then.
    g_adjustReportType = 0;
}

void TAdjustReportWindow::showEvent(QShowEvent *event)
{
    TStocktakeReportWindow::showEvent(event);
    if (!m_typeSet) {
        // Every opening starts with the increase adjustments.
        m_typeSet = true;
        g_adjustReportType = 1;
        // setChecked sends no mouse press, so the event filter stays silent and the kind and
        // titles are set here directly.
        CheckBox1->setChecked(true);
        CheckBox2->setChecked(false);
        const int no = DBGridEh1->ColumnByField(u"jhbh"_s), date = DBGridEh1->ColumnByField(u"rq"_s);
        DBGridEh1->SetColumnTitle(no, u"调增单号"_s);
        DBGridEh1->SetColumnTitle(date, u"调增日期"_s);
    }
}

void TAdjustReportWindow::ChooseReportType(int type)
{
    // Closed first, so rows of the previous kind never stand under the new titles.
    if (TDataSet *ds = ResultSet())
        ds->Close();
    g_adjustReportType = type;
    const bool increase = type == 1;
    DBGridEh1->SetColumnTitle(DBGridEh1->ColumnByField(u"jhbh"_s), increase ? u"调增单号"_s : u"调减单号"_s);
    DBGridEh1->SetColumnTitle(DBGridEh1->ColumnByField(u"rq"_s), increase ? u"调增日期"_s : u"调减日期"_s);
    (increase ? CheckBox2 : CheckBox1)->setChecked(false);
}

bool TAdjustReportWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only the mouse chooses the kind; a box ticked with the keyboard changes nothing else.
    if ((watched == CheckBox1 || watched == CheckBox2) && event->type() == QEvent::MouseButtonPress)
        ChooseReportType(watched == CheckBox1 ? 1 : 2);
    return TStocktakeReportWindow::eventFilter(watched, event);
}

bool TAdjustReportWindow::BitBtn1Click()
{
    // Clicking the ticked box again leaves both unticked: the press clears the other, the release
    // clears this one.
    if (!CheckBox1->isChecked() && !CheckBox2->isChecked()) {
        Shell::Message(this, NoReportTypeText, u"提示"_s, QMessageBox::Information);
        return false;
    }
    return TStocktakeReportWindow::BitBtn1Click();
}

void TAdjustReportWindow::RunReportQuery(const TReportQuery &query)
{
    auto *q = static_cast<TADOQuery *>(ResultSet());
    if (!q)
        throw TDbError(u"没有数据模块"_s);
    // A copy, so replacing the statement for kind 2 leaves the shared consts intact; other kinds
    // run the statement they carry.
    TReportConsts consts = Consts();
    if (g_adjustReportType == 2)
        consts.Statement = AdjustmentDetailSql("wwl_djd");
    const TReportStatement st = BuildReportStatement(consts, query);
    q->Close();
    q->Open(st.Sql, st.Params);
}
