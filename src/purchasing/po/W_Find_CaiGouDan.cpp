/*
 * Runs the purchase-order searches and hands the result to the order window. A button or radio
 * click goes through RunMode, which stores the search kind, with its dates or field, in a state
 * shared by the dialogs of one program run; runList then turns that state into a named server
 * statement with parameters. The rows land in the window's own browse list, from which the window
 * loads its current row.
 */
#include "purchasing/po/W_Find_CaiGouDan.h"
#include "platform/shell/typeddate.h"

#include "platform/dataset/clientdataset.h"
#include "platform/shell/shell.h"
#include "purchasing/po/W_CaiGouDan.h"
#include "purchasing/po/podoc.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QShowEvent>

using namespace Qt::StringLiterals;

namespace {

constexpr TServerFindRadio Radios[] = {
    {"已审核", TServerFindForm::Audited}, {"未审核", TServerFindForm::Unaudited}, {"已作废", TServerFindForm::Void},
    {"全部", TServerFindForm::All},       {"已结清", TServerFindForm::Settled},
};

const TServerFindConsts Consts{
    .StatementPrefix = "PO", .AllStatement = "All", .Radios = Radios, .StatesFirst = true, .Reused = false,
    .CountFooter = true, .StretchText = false, .Width = 560, .Height = 400, .FixedSize = true,
};

QVector<TColumnEh> columns()
{
    return {TColumnEh(u"PO_NO"_s, u"采购单号"_s, 110), TColumnEh(u"C_Ri"_s, u"采购日期"_s, 85),
            TColumnEh(u"mc"_s, u"厂商名称"_s, 150), TColumnEh(u"name"_s, u"业务员"_s, 70),
            TColumnEh(u"bm"_s, u"采购部门"_s, 80)};
}

// What the dialog remembers for the program's run.
struct TFindState {
    int mode = TServerFindForm::All;
    QString date1, date2;   // "yyyy-MM-dd"
    QString field;          // the column of the last field search
};
// The static is built on the first call and outlives the dialogs, so a newly opened dialog starts
// from the kind last chosen; before any search that is All.
TFindState &state()
{
    static TFindState s;
    return s;
}

// The fields a field search may name; the server's statement "POField" maps
// each to its column (the department is the department table's bm, not the supplier's).
bool searchable(const QString &field)
{
    // Kept in lower case because the test lowers the field first and runList sends it lowered too:
    // "PO_NO" is checked and sent as "po_no". A column added to columns() needs an entry here
    // before it can be searched.
    static const QStringList fields{u"po_no"_s, u"c_ri"_s, u"mc"_s, u"name"_s, u"bm"_s};
    return fields.contains(field.toLower());
}

} // namespace

int TW_F_C::ListMode()
{
    return state().mode;
}

TW_F_C::TW_F_C(TW_PO *window)
    : TServerFindForm(Consts, u"TW_F_C"_s, window ? window->CDDJFindMtoD : nullptr,
                      [window = QPointer<TW_PO>(window)] {
                          // The captured QPointer turns null when the window is destroyed, so a
                          // late row click does nothing.
                          if (window)
                              window->LoadListedDoc();
                      },
                      PurchaseOrder::Title, columns(), window),
      m_window(window)
{
    RadioButton1 = Radio(Audited);
    RadioButton2 = Radio(Unaudited);
    RadioButton3 = Radio(Void);
    RadioButton4 = Radio(All);
    RadioButton5 = Radio(Settled);
}

void TW_F_C::showEvent(QShowEvent *event)
{
    TServerFindForm::showEvent(event);
    // A repeated show stops here; otherwise it would reset the dates the user had picked to today.
    if (m_shown)
        return;
    m_shown = true;
    DateTimePicker1->setDate(QDate::currentDate());
    DateTimePicker2->setDate(QDate::currentDate());
    FillFieldChoices();
    ShowListCount();
    Edit1->setFocus();
}

bool TW_F_C::runList()
{
    if (!m_window)
        return false;
    const TFindState &s = state();
    QVariantMap params;
    QString statement;
    if (s.mode == DateRange) {
        // The whole of the last day counts.
        const QDate last = TypedDate::DayOf(s.date2);
        statement = u"PODates"_s;
        params.insert(u"d1"_s, s.date1);
        // d2 is the day after the chosen one: 2024-03-31 goes out as 2024-04-01.
        params.insert(u"d2"_s, last.addDays(1).toString(u"yyyy-MM-dd"_s));
    } else if (s.mode == FieldSearch && !Edit1->text().trimmed().isEmpty()) {
        statement = u"POField"_s;
        params.insert(u"col"_s, s.field.toLower());
        params.insert(u"t"_s, ServerFind::LikePattern(Edit1->text().trimmed()));
    } else {
        // An empty search box lists every order.
        statement = Statement(s.mode == FieldSearch ? All : s.mode, params);
    }
    // A failed open returns before the window or the count is touched. LoadListedDoc reads the
    // list's current row, so it has to follow the open.
    if (!OpenList(statement, params))
        return false;
    // A search that found nothing leaves the order behind as it is.
    if (List()->RecordCount() > 0)
        m_window->LoadListedDoc();
    ShowListCount();
    return true;
}

bool TW_F_C::RunMode(int mode)
{
    switch (mode) {
    case DateRange:
        state().mode = DateRange;
        state().date1 = DateTimePicker1->date().toString(u"yyyy-MM-dd"_s);
        state().date2 = DateTimePicker2->date().toString(u"yyyy-MM-dd"_s);
        break;
    case FieldSearch:
        state().mode = FieldSearch;
        state().field = ChosenField();
        if (ComTitle6->currentText().isEmpty() || !searchable(state().field)) {
            Shell::Message(this, u"请选择条件"_s, u"系统提示"_s, QMessageBox::Information);
            return false;
        }
        break;
    default:
        // The state searches leave the stored dates and field as they were.
        state().mode = mode;
        break;
    }
    return runList();
}

void TW_F_C::RunListQuery()
{
    // Dates and field come from the stored state, but the search text is read from Edit1 as it
    // stands now.
    runList();
}

void TW_F_C::RadioClick(int mode)
{
    RunMode(mode);
}

void TW_F_C::BtnDateClick()
{
    RunMode(DateRange);
}

void TW_F_C::BtnFieldClick()
{
    RunMode(FieldSearch);
}
