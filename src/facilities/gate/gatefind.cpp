// The find dialogs: the pass panel's search, the sample notice and register
// finds and the notice select dialog.
#include "facilities/gate/gateforms.h"

#include "core/pickdispatch.h"
#include "core/rights.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace Qt::StringLiterals;
using namespace GateForms;

namespace {

// The descriptor tables hold plain char literals with Chinese text in them, so they must be
// decoded as UTF-8 before Qt shows or compares them.
QString L(const char *s) { return QString::fromUtf8(s); }

using F = TServerFindForm;

// The pass search: one row, looked up as it is typed; Enter chooses.
const TServerFindConsts PassFamily{
    .Radios = {}, .CountFooter = false, .StretchText = true, .Width = 560, .Height = 380, .FieldStatement = "Search",
    .Names = {.FieldTitles = "ComboBox1", .Fields = "ComboBox2", .Select = "BitBtn1", .Quit = "BitBtn2"},
    .RunByWindow = true, .TextParam = "pattern", .DateRow = false, .SearchAsTyped = true, .SelectCaption = "选定",
    .QuitCaption = "退出", .Enter = TServerFindEnter::Selects,
};

// Each caption is tied to its mode by value; RunMode later looks the button up by that same mode,
// so a state missing here cannot be run.
constexpr TServerFindRadio SampleRadios[] = {
    {"已审核", F::Audited},
    {"未审核", F::Unaudited},
    {"已作废", F::Void},
    {"全部", F::All},
};

// The sample finds: the condition row on top, then the dates ending in the
// state buttons; Enter in the text runs its search.
const TServerFindConsts SampleFamily{
    .Radios = SampleRadios, .CountFooter = false, .StretchText = true, .Width = 640, .Height = 440,
    .Names = {.DateButton = "BitBtn4", .FieldTitles = "ComboBox1", .Fields = "ComboBox2", .FieldButton = "BitBtn3",
              .Select = "BitBtn1", .Quit = "BitBtn2"},
    .RunByWindow = true, .TextParam = "pattern", .TextLabel = "", .DateLabel = "", .SearchRowFirst = true,
    .StatesBesideDates = true, .Enter = TServerFindEnter::Runs,
};

// Conditions and fields are two parallel arrays matched by position: item 1, 车辆牌号, searches
// ChePai. An entry added, removed or moved in one needs the same change in the other.
constexpr const char *PassConditions[] = {"进入日期", "车辆牌号", "车辆所属单位", "审核人"};
constexpr const char *PassConditionFields[] = {"RQ", "ChePai", "Danwei", "shr"};
constexpr TGateFindColumn PassColumns[] = {
    {"B_NO", "放行单编号", 100}, {"RQ", "日期", 90}, {"ChePai", "车辆牌号", 100}, {"Danwei", "车辆单位", 140},
    {"shr", "审核人", 70},
};
// The search keeps the panel's row; the sample finds start on the first row.
const TGateFindConsts PassFind{.ObjectName = "TB_FXT_List", .Title = "查找", .Family = PassFamily,
                               .Conditions = PassConditions, .ConditionFields = PassConditionFields, .Condition = 1,
                               .Columns = PassColumns, .FirstRow = false};

// Matched by position with the fields below and counted from zero, so the Condition of 3 used by
// both notice descriptors opens on 样板型号 and searches YB_NAME.
constexpr const char *NoticeConditions[] = {"流水单号", "来单日期", "档案号码", "样板型号"};
constexpr const char *NoticeConditionFields[] = {"YB_NO", "YB_LaiRQ", "YB_DH", "YB_NAME"};
constexpr TGateFindColumn NoticeColumns[] = {
    {"YB_NO", "流水单号", 110}, {"YB_LaiRQ", "来单日期", 90}, {"YB_DH", "档案号码", 100}, {"YB_NAME", "样板型号", 120},
};
// the select dialog shows the notice's state beside it
constexpr TGateFindColumn NoticeSelectColumns[] = {
    {"YB_NO", "流水单号", 110}, {"YB_LaiRQ", "来单日期", 90}, {"YB_DH", "档案号码", 100}, {"YB_NAME", "样板型号", 120},
    {"ZTText", "状态", 60},     {"ZFText", "状态1", 60},
};
const TGateFindConsts NoticeFind{.ObjectName = "TE_F_YBT", .Title = "查找", .Family = SampleFamily,
                                 .Conditions = NoticeConditions, .ConditionFields = NoticeConditionFields,
                                 .Condition = 3, .Columns = NoticeColumns, .FirstRow = true};
const TGateFindConsts NoticeSelect{.ObjectName = "TE_F_Sel", .Title = "转入数据", .Family = SampleFamily,
                                   .Conditions = NoticeConditions, .ConditionFields = NoticeConditionFields,
                                   .Condition = 3, .Columns = NoticeSelectColumns, .FirstRow = true};

// Five pairs matched by position. The grid columns below have an order of their own, so only these
// two arrays must stay in step.
constexpr const char *SampleConditions[] = {"流水单号", "完成日期", "样板单号", "出板日期", "样板型号"};
constexpr const char *SampleConditionFields[] = {"YB_NO", "YB_JhRQ", "YB_DH", "YB_ChuBRQ", "YB_NAME"};
constexpr TGateFindColumn SampleColumns[] = {
    {"YB_NO", "流水单号", 110}, {"YB_JhRQ", "完成日期", 90}, {"YB_DH", "样板单号", 100}, {"YB_NAME", "样板型号", 120},
    {"YB_ChuBRQ", "出板日期", 90},
};
const TGateFindConsts SampleFind{.ObjectName = "TE_F_YB", .Title = "查找", .Family = SampleFamily,
                                 .Conditions = SampleConditions, .ConditionFields = SampleConditionFields,
                                 .Condition = 0, .Columns = SampleColumns, .FirstRow = true};

// Runs while the base class is still being constructed, so it relies on its arguments alone.
const TGateFindConsts &noticeFindOf(const TGateWindow *window, bool select)
{
    // Tested before the window, because the select dialog works without one.
    if (select)
        return NoticeSelect;
    return window && window->Consts().KindId == 8014 ? SampleFind : NoticeFind;
}

// Turns the descriptor's columns into grid columns, each read-only because the grid serves for
// choosing a row and not for editing it.
QVector<TColumnEh> columns(const TGateFindConsts &consts)
{
    QVector<TColumnEh> cols;
    for (const TGateFindColumn &c : consts.Columns) {
        TColumnEh col(L(c.Field), L(c.Title), c.Width);
        col.ReadOnly = true;
        cols << col;
    }
    return cols;
}

// The select dialog's own list of notices.
TClientDataSet *noticeList()
{
    // Created without a parent: it is made for the base constructor's arguments, before the dialog
    // exists as an object. The TE_F_YBT constructor takes ownership afterwards.
    auto *list = new TClientDataSet;
    list->SetProvider(Provider(u"DP_E_YangBan_Sel"_s));
    return list;
}

} // namespace

// ================================================================ the family

TGateFindDialog::TGateFindDialog(const TGateFindConsts &consts, TGateWindow *window, TClientDataSet *list,
                                 QWidget *parent)
    : TServerFindForm(consts.Family, L(consts.ObjectName), list,
                      [window = QPointer<TGateWindow>(window)] {
                          // The guarded pointer turns null when the window is destroyed, and it is
                          // null from the start for the select dialog; in both cases there is no
                          // window to update.
                          if (window)
                              window->ShowCurrentRow();
                      },
                      QString(), columns(consts), parent),
      List(list), m_window(window), m_firstRow(consts.FirstRow)
{
    setWindowTitle(L(consts.Title));
    QStringList titles, fields;
    for (const char *c : consts.Conditions)
        titles << L(c);
    for (const char *f : consts.ConditionFields)
        fields << L(f);
    // The choices must be filled in before the index is set below, since an empty combo box cannot
    // hold a current index.
    SetFieldChoices(titles, fields);
    ComboBox1 = ComTitle6;
    ComboBox1->setCurrentIndex(consts.Condition);
    // The window follows the row moved to, not only the row clicked.
    connect(DBGridEh1, &TDBGridEh::CurrentRowChanged, this, [this] { LoadListed(); });
}

bool TGateFindDialog::RunMode(int mode)
{
    // Each kind of mode is checked against the control it depends on: a text search needs a chosen
    // field, a date search needs the date pickers, and any other mode needs its radio button.
    // Without it the call returns false before a statement is built.
    if (mode == FieldSearch ? !FieldChosen() : mode == DateRange ? !DateTimePicker1 : !Radio(mode))
        return false;
    QVariantMap params;
    const QString statement = Statement(mode, params);
    return run(statement, params);
}

bool TGateFindDialog::run(const QString &statement, const QVariantMap &params)
{
    // With a window the statement goes through it, so its own list is refilled; the select dialog
    // has none and opens its private list directly.
    const bool ok = m_window ? m_window->LoadList(statement, params) : OpenList(statement, params);
    // A failed load or an empty result leaves the current row alone, as there is no row 0 to move
    // to. The move goes through the grid, whose row change is connected to LoadListed.
    if (ok && m_firstRow && List->RecordCount() > 0)
        DBGridEh1->SetCurrentSourceRow(0);
    return ok;
}

// ================================================================ pass search

TB_FXT_List::TB_FXT_List(TGateWindow *panel) : TGateFindDialog(PassFind, panel, panel->List, panel)
{
    Edit1->setFocus();
}

bool TB_FXT_List::Search()
{
    return RunMode(FieldSearch);
}

// ================================================================ sample finds and the notice select

TE_F_YBT::TE_F_YBT(TGateWindow *window, bool select, QWidget *parent)
    : TGateFindDialog(noticeFindOf(window, select), select ? nullptr : window, select ? noticeList() : window->List,
                      parent),
      m_select(select)
{
    // Gives the private list to the dialog so that it is deleted with it. The other finds use the
    // window's list, which must keep its own owner.
    if (select)
        List->setParent(this);
    // The dates open on this month.
    const QDate today = QDate::currentDate();
    // Both ends come from one reading of today's date, so they always fall in the same month: 15
    // February 2024 gives 1 to 29 February.
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    DateTimePicker2->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
    RadioButton1 = Radio(Audited);
    RadioButton2 = Radio(Unaudited);
    RadioButton3 = Radio(Void);
    RadioButton4 = Radio(All);
    BitBtn1 = BtnSelect;
    BitBtn2 = BtnQuit;
    if (select) {
        BitBtn5 = new QPushButton(u"编  辑 &E"_s, this);
        BitBtn5->setObjectName(u"BitBtn5"_s);
        // Keeps Enter from pressing this button, which a QDialog would otherwise allow for a push
        // button, since Enter in the text is meant to run the search.
        BitBtn5->setAutoDefault(false);
        // Inserting at the index of BitBtn1 puts the button directly before it, so BitBtn1 must
        // already be assigned.
        ButtonRow()->insertWidget(ButtonRow()->indexOf(BitBtn1), BitBtn5);
        connect(BitBtn5, &QPushButton::clicked, this, [this] {
            QString message;
            // Without the right the message is shown and the dialog stays open; with it the dialog
            // is rejected first, with no pick result set here, and then 8015 is opened.
            if (!CheckViewRight(8015, message)) {
                Shell::Message(this, message, Caption, QMessageBox::Critical);
                return;
            }
            reject();
            OpenGated(this, 8015, u"TE_YangBTong"_s);
        });
        // The private list starts with nothing loaded, so it is filled once here; the other finds
        // show the rows their window already has.
        run(u"Open"_s);
    }
    Edit1->setFocus();
}

bool TE_F_YBT::Search()
{
    return RunMode(FieldSearch);
}

bool TE_F_YBT::Dates()
{
    return RunMode(DateRange);
}

bool TE_F_YBT::State(int which)
{
    // the buttons in the order of the family's state modes
    return which >= Audited && which <= All && RunMode(which);
}

// The first failing test decides the message, so a notice that is both unaudited and void is
// reported as unaudited. A row with zt "Y", zf "N" and YB_JY "合格" passes every test and gives an
// empty string.
QString TE_F_YBT::Refusal() const
{
    // Must come before the field reads below, which need a current row.
    if (List->RecordCount() <= 0 || List->RecNo() < 0)
        return u"请选择内容"_s;
    const QString zt = TextOf(List->FieldByName(u"zt"_s));
    const QString zf = TextOf(List->FieldByName(u"zf"_s));
    // An empty zt counts as unaudited, whereas an empty zf below passes, because only "Y" marks a
    // notice void.
    if (zt == u"N"_s || zt.isEmpty())
        return u"此单未审核不能选取。"_s;
    if (zf == u"Y"_s)
        return u"此单已作废不能选取。"_s;
    // Requires the exact text, so a notice with no inspection result yet is refused too.
    if (TextOf(List->FieldByName(u"YB_JY"_s)) != u"合格"_s)
        return u"此单检验结果不合格，不能出板。"_s;
    return {};
}

void TE_F_YBT::Choose()
{
    // An ordinary find has nothing to hand over: the window already follows the row chosen in the
    // list they share.
    if (!m_select) {
        accept();
        return;
    }
    const QString refusal = Refusal();
    if (!refusal.isEmpty()) {
        Shell::Message(this, refusal, CaptionShort, QMessageBox::Information);
        return;
    }
    // Set before accept() so the result is in place when the dialog closes; only the notice
    // number, YB_NO, is filled in.
    SetPickResult(QString(), TextOf(List->FieldByName(u"YB_NO"_s)), QString());
    accept();
}
