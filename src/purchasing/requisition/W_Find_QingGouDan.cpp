/*
 * Runs the requisition searches and shows what they find in the requisition window. A date or
 * field button goes through RunMode, which refuses an unusable search, to RunListQuery, which
 * opens the window's own browse list with the chosen statement and lets the window load the list's
 * current requisition. The window is held by guarded pointers, so nothing is run once it is gone.
 */
#include "purchasing/requisition/W_Find_QingGouDan.h"

#include "platform/dataset/clientdataset.h"
#include "purchasing/requisition/W_QingGouDan.h"

using namespace Qt::StringLiterals;

namespace {

constexpr TServerFindRadio Radios[] = {
    {"已审核", TServerFindForm::Audited}, {"未审核", TServerFindForm::Unaudited}, {"已作废", TServerFindForm::Void},
    {"已结清", TServerFindForm::Settled}, {"全部", TServerFindForm::All},
};

const TServerFindConsts Consts{
    .StatementPrefix = "", .AllStatement = "All", .Radios = Radios, .StatesFirst = false, .Reused = false,
    .CountFooter = true, .StretchText = true, .Width = 600, .Height = 420, .FixedSize = false,
};

QVector<TColumnEh> columns()
{
    return {TColumnEh(u"SQ_NO"_s, u"请购单号"_s, 110), TColumnEh(u"Q_Ri"_s, u"请购日期"_s, 85),
            TColumnEh(u"QGDX"_s, u"请购对象"_s, 150), TColumnEh(u"JBR"_s, u"请购人"_s, 70),
            TColumnEh(u"QGBM"_s, u"请购部门"_s, 90)};
}

} // namespace

TW_F_Q::TW_F_Q(TW_QG *window)
    : TServerFindForm(Consts, u"TW_F_Q"_s, window ? window->CD_QGD_list : nullptr,
                      [window = QPointer<TW_QG>(window)] {
                          if (window)
                              window->LoadListedDoc();
                      },
                      Requisition::Title, columns(), window),
      m_window(window)
{
    // The numbers do not follow the states' order on screen: 5 is the settled state and 4 is all.
    RadioButton1 = Radio(Audited);
    RadioButton2 = Radio(Unaudited);
    RadioButton3 = Radio(Void);
    RadioButton5 = Radio(Settled);
    RadioButton4 = Radio(All);
    FillFieldChoices();
    ShowListCount();
}

void TW_F_Q::RunListQuery(int mode)
{
    if (!m_window)
        return;
    QVariantMap params;
    const QString statement = Statement(mode, params);
    // The window changes only when the list opened; the count is refreshed either way.
    if (OpenList(statement, params))
        m_window->LoadListedDoc();
    ShowListCount();
}

bool TW_F_Q::RunMode(int mode)
{
    // False means no query was run; true does not promise that anything was found.
    if (!m_window || (mode == FieldSearch && !FieldChosen()))
        return false;
    RunListQuery(mode);
    return true;
}

void TW_F_Q::BtnDateClick()
{
    RunMode(DateRange);
}

void TW_F_Q::BtnFieldClick()
{
    RunMode(FieldSearch);
}
