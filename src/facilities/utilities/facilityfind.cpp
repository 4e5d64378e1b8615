// The find dialog of the facility documents (TFacilityFindForm, facilitydoc.h).

#include "facilities/utilities/facilitydoc.h"

#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace Qt::StringLiterals;

namespace {

// Each caption selects a mode of the base dialog. The constructor fetches the buttons by these
// same modes, so a mode dropped here would leave its RadioButton member without a button.
constexpr TServerFindRadio Radios[] = {
    {"已审核", TServerFindForm::Audited},
    {"未审核", TServerFindForm::Unaudited},
    {"已作废", TServerFindForm::Void},
    {"全部", TServerFindForm::All},
};

// Every document is "List"; the state buttons below the search rows.
const TServerFindConsts Consts{
    .AllStatement = "List", .Radios = Radios, .StatesFirst = false, .Reused = false, .CountFooter = false,
    .StretchText = true, .Width = 560, .Height = 440,
    .Names = {.DateButton = "BitBtn3", .FieldTitles = "ComboBox1", .Fields = "ComboBox2", .FieldButton = "BitBtn4",
              .Select = "BitBtn1", .Quit = "BitBtn2"},
    .RunByWindow = true, .SelectLoads = true, .StatesPacked = true,
};

// Empty parts are dropped, so an empty list gives no entries. A skipped entry in the middle would
// shift the later ones against the list they are paired with by position.
QStringList split(const char *s)
{
    return QString::fromUtf8(s).split(u',', Qt::SkipEmptyParts);
}

// The kind's find columns under their titles, the number narrower.
QVector<TColumnEh> columns(const TFacilityDocConsts &c)
{
    const QStringList fields = split(c.FindFields);
    const QStringList titles = split(c.FindTitles);
    QVector<TColumnEh> cols;
    // Titles pair with fields by index; a field beyond the last title shows its own name.
    for (int i = 0; i < fields.size(); ++i) {
        TColumnEh col(fields[i], titles.value(i, fields[i]), i == 0 ? 110 : 120);
        col.ReadOnly = true;
        cols << col;
    }
    return cols;
}

} // namespace

// The dialog works on the window's own HeaderList, so a refill also changes what previous and next
// walk through. The callback holds a guarded pointer and does nothing once the window is gone.
TFacilityFindForm::TFacilityFindForm(TFacilityDocWindow *window)
    : TServerFindForm(Consts, QString::fromUtf8(window->Consts().FindClassName), window->HeaderList,
                      [window = QPointer<TFacilityDocWindow>(window)] {
                          if (window)
                              window->LoadListedDoc();
                      },
                      QString(), columns(window->Consts()), window),
      m_window(window)
{
    const TFacilityDocConsts &c = window->Consts();
    setWindowTitle(QString::fromUtf8(c.FindCaption));
    SetFieldChoices(split(c.SearchTitles), split(c.SearchFields));
    // These members only alias controls the base constructor has already built; they own nothing.
    BitBtn3 = BtnDate;
    ComboBox1 = ComTitle6;
    BitBtn4 = BtnField;
    BitBtn1 = BtnSelect;
    BitBtn2 = BtnQuit;
    RadioButton1 = Radio(Audited);
    RadioButton2 = Radio(Unaudited);
    RadioButton3 = Radio(Void);
    RadioButton4 = Radio(All);
    // From the dates down to the buttons, as the dialog reads.
    QWidget *order[] = {DateTimePicker1, DateTimePicker2, BitBtn3, ComboBox1, Edit1, BitBtn4,
                        RadioButton1, RadioButton2, RadioButton3, RadioButton4, DBGridEh1, BitBtn1, BitBtn2};
    // Starts at 1 because each step links a control to the one before it.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    Edit1->setFocus();
}

bool TFacilityFindForm::RunMode(int mode)
{
    // A field search needs a chosen, named column; the other modes need only the window.
    if (!m_window || (mode == FieldSearch && (!FieldChosen() || ChosenField().isEmpty())))
        return false;
    QVariantMap params;
    const QString statement = Statement(mode, params);
    if (!OpenList(statement, params))
        return false;
    // Reached only when the list opened: the window then follows its first row. After a failure
    // the shown document is not reloaded.
    List()->First();
    m_window->LoadListedDoc();
    return true;
}
