/*
 * Fills the window's own browse list from a search and has the window load the document listed.
 * The list is borrowed from the window, so what a search brings stays there when the dialog is
 * hidden. Any search goes through RunMode: statement and parameters first, then the list, then the
 * document and the count. The first showing runs one search by itself; later showings leave the
 * list as it was.
 */
#include "stock/yhpfindform.h"

#include "stock/yhpdocwindow.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QShowEvent>

using namespace Qt::StringLiterals;

namespace {

constexpr TServerFindRadio Radios[] = {
    {"已审核", TServerFindForm::Audited},
    {"未审核", TServerFindForm::Unaudited},
    {"已作废", TServerFindForm::Void},
    {"显示全部数据", TServerFindForm::All},
};

const TServerFindConsts Consts{
    .StatementPrefix = "", .AllStatement = "Browse", .Radios = Radios, .StatesFirst = false, .Reused = true,
    .CountFooter = false, .StretchText = false, .Width = 520, .Height = 420, .FixedSize = false,
};

// The browse list's fields under their titles, the number wider.
QVector<TColumnEh> columns(const TYHPDocConsts &c)
{
    // Field names and titles are matched by position. A field without a title is shown under its
    // own name, so a short title list loses no column. With Mno,Mdate,Mbum the widths are 110, 85
    // and 85.
    const QStringList fields = QString::fromLatin1(c.ListFields).split(u',');
    const QStringList titles = QString::fromUtf8(c.ListTitles).split(u',');
    QVector<TColumnEh> cols;
    for (int i = 0; i < fields.size(); ++i)
        cols << TColumnEh(fields[i], titles.value(i, fields[i]), i == 0 ? 110 : 85);
    return cols;
}

} // namespace

// BrowseList is handed to the base class here, so the window must have created it before it makes
// this dialog. The callback holds a guarded pointer and does nothing once the window is gone.
TYHPFindForm::TYHPFindForm(TYHPDocWindow *window)
    : TServerFindForm(Consts, QString::fromLatin1(window->Consts().FindClassName), window->BrowseList,
                      [window = QPointer<TYHPDocWindow>(window)] {
                          if (window)
                              window->LoadListedDoc();
                      },
                      window->Consts().TitleText(), columns(window->Consts()), window),
      m_window(window)
{
    setWindowTitle(QString::fromUtf8(window->Consts().FindCaption));
    // Second names for widgets the base class already holds; nothing is created here.
    BitBtn3 = BtnDate;
    BitBtn4 = BtnField;
    RadioButton1 = Radio(Audited);
    RadioButton2 = Radio(Unaudited);
    RadioButton3 = Radio(Void);
    RadioButton4 = Radio(All);
}

void TYHPFindForm::showEvent(QShowEvent *event)
{
    TServerFindForm::showEvent(event);
    if (m_shown)
        return;
    // Set before the search runs, so a later showing keeps the dates, the chosen field and the
    // list the user left.
    m_shown = true;
    const QDate today = QDate::currentDate();
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    DateTimePicker2->setDate(today);
    FillFieldChoices();
    Edit1->setFocus();
    RunMode(All);
}

bool TYHPFindForm::RunMode(int mode)
{
    // A chosen field is asked for only in a field search; the other modes run without one.
    if (!m_window || (mode == FieldSearch && !FieldChosen()))
        return false;
    QVariantMap params;
    const QString statement = Statement(mode, params);
    if (!OpenList(statement, params))
        return false;
    // Reached only when the list opened, so a failed search leaves the shown document alone.
    m_window->LoadListedDoc();
    ShowListCount();
    return true;
}
