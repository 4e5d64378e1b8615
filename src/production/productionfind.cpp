/*
 * Defines the variants of the production find dialog and runs their searches. Each variant is a
 * constant that sets the layout, the offered states and the grid columns handed to the base class.
 * A search builds a statement with its parameters and passes them to the owner window, which
 * reopens its own header list. The dialog works on that same list, so the count and a clicked row
 * refer to the owner's data.
 */
#include "production/productionfind.h"

#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace Qt::StringLiterals;

namespace {

using F = TProductionFindForm;

constexpr TServerFindRadio Radios[] = {
    {"已结案", F::Closed, "Closed"}, {"已审核/未结案", F::AuditedOpen, "AuditedOpen"}, {"已作废", F::Void, "Void"},
    {"全部", F::All, "All"},         {"未审核/未结案", F::Unaudited, "Unaudited"},
};

// The order and plan finds; the view's full find says "刷 新"; its quick find
// is one row that looks for the text alone.
const TServerFindConsts Full{.Radios = Radios, .Reused = true, .CountFooter = true, .Width = 620, .Height = 420,
                             .StatesBesideButtons = true, .GridMovesList = false};
const TServerFindConsts FullOneBlank{.Radios = Radios, .Reused = true, .CountFooter = true, .Width = 620,
                                     .Height = 420, .Refresh = "刷 新", .StatesBesideButtons = true, .GridMovesList = false};
const TServerFindConsts TextOnly{.Radios = {}, .Reused = true, .CountFooter = false, .Width = 620, .Height = 420,
                                 .Refresh = "刷 新", .FieldStatement = "Quick", .TextOnly = true,
                                 .GridMovesList = false};

// Three columns are common to all. Order and View add both optional ones and show five; Plan lacks
// 生产单号 and Quick lacks 最后修改时间, so they show four.
QVector<TColumnEh> columns(const TFindConsts &consts)
{
    QVector<TColumnEh> cols{TColumnEh(u"Top_NO"_s, u"流水单号"_s, 110), TColumnEh(u"Top_RQ"_s, u"录入日期"_s, 140),
                            TColumnEh(u"Top_LuRuYuan"_s, u"录入员"_s, 80)};
    if (consts.ProdNoColumn)
        cols << TColumnEh(u"ShChDHao"_s, u"生产单号"_s, 110);
    if (!consts.Family.TextOnly)
        cols << TColumnEh(u"X_RQ1"_s, u"最后修改时间"_s, 140);
    for (TColumnEh &c : cols)
        c.ReadOnly = true;
    return cols;
}

} // namespace

namespace ProductionFinds {
const TFindConsts Order{"TM_ZhiZaoDan_F", "生产制造单", Full, true};
const TFindConsts Plan{"TM_ZhSh_F", "周计划单", Full, false};
const TFindConsts View{"TM_ZhiZaoDan_FView", "生产制造单", FullOneBlank, true};
const TFindConsts Quick{"TM_ZhiZaoDan_FView2", "", TextOnly, true};
} // namespace ProductionFinds

// The owner must not be null here, as its list is read at once. Only a reference to consts is
// kept, so it must outlive the dialog.
TProductionFindForm::TProductionFindForm(QWidget *ownerWindow, TFindOwner *owner, const TFindConsts &consts)
    : TServerFindForm(consts.Family, QString::fromUtf8(consts.ClassName), owner->FindList(),
                      [this] {
                          // Members are set after the base class is built, so this must not run
                          // during the base constructor.
                          if (m_owner)
                              m_owner->ShowListRow(DBGridEh1->CurrentSourceRow());
                      },
                      QString::fromUtf8(consts.Subject), columns(consts), ownerWindow),
      m_ownerWindow(ownerWindow), m_owner(owner), m_consts(consts)
{
    if (consts.Family.TextOnly) {
        setWindowFlag(Qt::FramelessWindowHint, true);
        setWindowTitle(u"精简查找"_s);
    }
    FillFieldChoices();
    ComTitle = ComTitle6;
    ComField = ComField6;
    BitBtnDates = BtnDate;
    BitBtnContent = BtnField;
    BitBtnSelect = BtnSelect;
    BitBtnExit = BtnQuit;
    RadioButton1 = Radio(Closed);
    RadioButton2 = Radio(AuditedOpen);
    RadioButton3 = Radio(Void);
    RadioButton4 = Radio(All);
    RadioButton5 = Radio(Unaudited);
    // Enter on a focused button presses it here, as the production windows' dialogs do.
    for (QPushButton *b : {BitBtnDates, BitBtnContent, BitBtnSelect, BitBtnExit})
        if (b)
            b->setAutoDefault(true);
}

void TProductionFindForm::showEvent(QShowEvent *event)
{
    TServerFindForm::showEvent(event);
    // Defaults are set on the first show only; a dialog hidden and shown again keeps its dates and
    // condition.
    if (m_shown)
        return;
    m_shown = true;
    if (DateTimePicker1) {
        DateTimePicker1->setDate(QDate::currentDate());
        DateTimePicker2->setDate(QDate::currentDate());
    }
    ComTitle->setCurrentIndex(m_consts.Family.TextOnly ? ComTitle->findText(u"生产单号"_s) : 0);
    ShowFindCount();
    Edit1->setFocus();
}

void TProductionFindForm::ShowFindCount()
{
    if (m_consts.Family.TextOnly)
        return;
    ShowListCount();
}

bool TProductionFindForm::RunMode(int mode)
{
    if (!m_owner || (mode == Content && !FieldChosen()))
        return false;
    // Dates needs the date boxes and a state mode needs its radio button; Content was checked
    // above. A mode the variant does not offer runs nothing.
    if (mode == Dates ? !DateTimePicker1 : mode != Content && !Radio(mode))
        return false;
    QVariantMap params;
    const QString statement = Statement(mode, params);
    // Set before the search runs, so DocQueryMode gives the mode last tried, even when RunFind
    // fails.
    m_mode = mode;
    const bool ok = m_owner->RunFind(statement, params);
    ShowFindCount();
    return ok;
}
