/*
 * Builds a search dialog over a window's list from the descriptor m_consts, and turns a state, a
 * date range or a field's text into a named statement with its parameters. The constructor builds
 * the controls in a fixed order, because later steps use the rows and buttons that earlier ones
 * left in TParts and in the members. The search controls all hand a mode to RunMode; Statement
 * maps a mode to a statement and OpenList runs one on m_list, the dataset the grid shows. A click
 * on a row runs the window's own load callback, while the select button and a double click end in
 * SelectListed.
 */
#include "docwindow/serverfindform.h"
#include "core/answerbox.h"

#include "docwindow/searchrow.h"

#include "core/gridtools.h"
#include "core/dateboxes.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "platform/grid/datebox.h"
#include "platform/grid/typedinput.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The form in which dates go into the statement parameters; the date boxes display theirs with
// slashes.
const QString DateFormat = u"yyyy-MM-dd"_s;
} // namespace

namespace ServerFind {

// Makes a "contains" pattern in which the user's own wildcards count as plain characters: 5%_a
// becomes %5\%\_a%. Empty text gives %%, which matches every value that is not null.
QString LikePattern(const QString &text)
{
    QString t = text;
    // The backslash is doubled first; done later, it would also double the backslashes just put
    // before % and _.
    t.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
    return u"%"_s + t + u"%"_s;
}

} // namespace ServerFind

// Where the parts of the dialog go while it is built.
struct TServerFindForm::TParts {
    QVBoxLayout *layout = nullptr;
    QGridLayout *rows = nullptr;       // the search rows
    bool dates = false;                // the date range is offered
    QHBoxLayout *dateRow = nullptr;    // the date range in a row of its own (else in rows)
    // Null when the buttons share another row; they are then children of the dialog itself.
    QWidget *states = nullptr;         // the state buttons' own frame
    // Null when no state buttons are to be made, which buildStateButtons and placeRows both test.
    QHBoxLayout *stateRow = nullptr;   // where the state buttons go
};

TServerFindForm::TServerFindForm(const TServerFindConsts &consts, const QString &objectName, TClientDataSet *list,
                                 std::function<void()> loadListed, const QString &title,
                                 const QVector<TColumnEh> &columns, QWidget *parent)
    : QDialog(parent), m_consts(consts), m_list(list), m_loadListed(std::move(loadListed)), m_title(title)
{
    setObjectName(objectName);
    // Closed (退出, 取消, Esc), the dialog keeps no entry it did not take, and no mark.
    TypedInput::GiveUpOnHide(this);
    // Unless the window runs it, the dialog is modeless and stays on top, so the user can go on
    // working in the window while it is open.
    if (!m_consts.RunByWindow) {
        // A dialog that is not reused frees itself when closed, so no pointer to it may be used
        // after that. A reused one is only hidden and keeps its controls and entries' state for
        // the next time.
        if (!m_consts.Reused)
            setAttribute(Qt::WA_DeleteOnClose);
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        setModal(false);
    }
    setWindowTitle(u"查找"_s + m_title);

    TParts parts;
    parts.layout = new QVBoxLayout(this);
    // TextOnly outweighs DateRow: with both set there is no date range.
    parts.dates = !m_consts.TextOnly && m_consts.DateRow;
    // The date range: in the grid of the search rows, or in a row of its own
    // that ends in the state buttons.
    parts.dateRow = parts.dates && m_consts.StatesBesideDates ? new QHBoxLayout : nullptr;
    // The order matters: buildStateButtons picks the row, buildSearchRows fills the date row,
    // placeRows then appends the state buttons after the dates, and buildGrid continues the button
    // row that placeRows may have set in m_buttons. connectControls comes last because it tests
    // which buttons exist.
    buildStateButtons(parts);
    buildSearchRows(parts);
    placeRows(parts);
    buildGrid(parts.layout, columns);
    connectControls();

    // The designed size, no larger than the free part of the desktop.
    resize(Shell::FitToDesktop(this, QSize(m_consts.Width, m_consts.Height)));
    // Fixed only after the fit to the desktop, so the size that is locked is the reduced one on a
    // small screen.
    if (m_consts.FixedSize)
        setFixedSize(size());
}

// The state buttons: in a frame of their own, in the row of the dates or in
// the row of "选 定"/"退 出".
void TServerFindForm::buildStateButtons(TParts &parts)
{
    if (!m_consts.TextOnly && (parts.dates || !m_consts.Radios.empty())) {
        if (m_consts.StatesBesideButtons) {
            parts.stateRow = new QHBoxLayout;
        } else if (parts.dateRow) {
            // Only the row is shared here; the buttons join it in placeRows, once the date
            // controls are in it.
            parts.stateRow = parts.dateRow;
        } else {
            parts.states = new QGroupBox(this);
            parts.stateRow = new QHBoxLayout(parts.states);
        }
    }
    auto *group = new QButtonGroup(this);
    for (const TServerFindRadio &r : m_consts.Radios) {
        // Without a row no button is made, even if the descriptor lists some; Radio then returns
        // null for their modes.
        if (!parts.stateRow)
            break;
        auto *b = new QRadioButton(QString::fromUtf8(r.Text), parts.states ? parts.states : this);
        // The size is read before the button is appended, so the names count from 1: RadioButton1,
        // RadioButton2.
        b->setObjectName(u"RadioButton"_s + QString::number(m_radios.size() + 1));
        // Radio finds a button by this property; the group id below carries the same mode to
        // RunMode.
        b->setProperty("mode", r.Mode);
        group->addButton(b, r.Mode);
        m_radios << b;
    }
    // idClicked comes only from a click, so checking a button from code starts no search, while
    // clicking the one already checked runs it again.
    connect(group, &QButtonGroup::idClicked, this, [this](int mode) { RunMode(mode); });
}

// The search by one column, the date range and the quit and select buttons.
void TServerFindForm::buildSearchRows(TParts &parts)
{
    parts.rows = new QGridLayout;
    QGridLayout *rows = parts.rows;
    const QString refresh = QString::fromUtf8(m_consts.Refresh);
    const TServerFindNames &names = m_consts.Names;
    // The search takes row 0 unless the dates share this grid and come first. With dates in the
    // grid and SearchRowFirst off, the dates take row 0 and the search row 1; with it on, they
    // swap.
    const bool searchOnTop = m_consts.TextOnly || m_consts.SearchRowFirst || !parts.dates || parts.dateRow;
    const TFieldSearchRow search = AddFieldSearchRow(
        this, rows, searchOnTop ? 0 : 1, QString::fromUtf8(names.FieldTitles), QString::fromUtf8(names.Fields),
        QString::fromUtf8(names.FieldButton), m_consts.SearchAsTyped ? QString() : refresh + u" &R"_s,
        QString::fromUtf8(m_consts.TextLabel));
    ComTitle6 = search.Titles;
    ComField6 = search.Fields;
    Edit1 = search.Text;
    BtnField = search.Button;
    // Made in every layout, but placed in two places: here in column 5 for TextOnly, otherwise by
    // buildGrid beside the select button.
    BtnQuit = new QPushButton(QString::fromUtf8(m_consts.QuitCaption), this);
    BtnQuit->setObjectName(QString::fromUtf8(names.Quit));
    if (m_consts.TextOnly)
        rows->addWidget(BtnQuit, 0, 5);
    if (parts.dates) {
        auto date = [this](const QString &name) {
            auto *d = new TDateBox(this);
            DateBox::MarkRange(d);
            d->setDate(QDate::currentDate());
            d->setObjectName(name);
            d->setDisplayFormat(u"yyyy/MM/dd"_s);
            d->setCalendarPopup(true);
            // Measured in the box's own font with a full-length date, plus 40 pixels, so the width
            // follows the font size.
            d->setMinimumWidth(d->fontMetrics().horizontalAdvance(u"2026-12-31"_s) + 40);
            return d;
        };
        // The first character is tested, so the descriptor must give an empty string, not a null
        // pointer, for no label.
        QLabel *label = *m_consts.DateLabel ? new QLabel(QString::fromUtf8(m_consts.DateLabel), this) : nullptr;
        DateTimePicker1 = date(u"DateTimePicker1"_s);
        auto *to = new QLabel(u"至"_s, this);
        DateTimePicker2 = date(u"DateTimePicker2"_s);
        BtnDate = new QPushButton(refresh, this);
        BtnDate->setObjectName(QString::fromUtf8(names.DateButton));
        if (parts.dateRow) {
            if (label)
                parts.dateRow->addWidget(label);
            for (QWidget *w : std::initializer_list<QWidget *>{DateTimePicker1, to, DateTimePicker2, BtnDate})
                parts.dateRow->addWidget(w);
        } else {
            // The row that searchOnTop left free.
            const int row = m_consts.SearchRowFirst ? 1 : 0;
            if (label)
                rows->addWidget(label, row, 0);
            rows->addWidget(DateTimePicker1, row, 1);
            rows->addWidget(to, row, 2);
            rows->addWidget(DateTimePicker2, row, 3);
            rows->addWidget(BtnDate, row, 4);
        }
    }
    // BtnSelect stays null for TextOnly, and later code tests for that.
    if (!m_consts.TextOnly) {
        BtnSelect = new QPushButton(QString::fromUtf8(m_consts.SelectCaption), this);
        BtnSelect->setObjectName(QString::fromUtf8(names.Select));
    }
    if (m_consts.StretchText || m_consts.TextOnly || m_consts.StatesBesideButtons)
        rows->setColumnStretch(3, 1);
}

// The rows in the descriptor's order: states, dates, search rows.
void TServerFindForm::placeRows(TParts &parts)
{
    QVBoxLayout *layout = parts.layout;
    if (parts.stateRow && !m_consts.StatesBesideButtons) {
        for (QRadioButton *b : m_radios)
            parts.stateRow->addWidget(b);
        // The spare width goes to the end of the row, which keeps the buttons together at the
        // left.
        if (parts.dateRow || m_consts.StatesPacked)
            parts.stateRow->addStretch();
    }
    if (parts.states && m_consts.StatesFirst)
        layout->addWidget(parts.states);
    if (parts.dateRow && !m_consts.SearchRowFirst)
        layout->addLayout(parts.dateRow);
    layout->addLayout(parts.rows);
    if (parts.dateRow && m_consts.SearchRowFirst)
        layout->addLayout(parts.dateRow);
    if (parts.states && !m_consts.StatesFirst)
        layout->addWidget(parts.states);
    // The row is added before the grid, so in this layout the state, select and quit buttons stand
    // above it. Keeping it in m_buttons makes buildGrid append to it instead of starting a row
    // below.
    if (parts.stateRow && m_consts.StatesBesideButtons) {
        for (QRadioButton *b : m_radios)
            parts.stateRow->addWidget(b);
        m_buttons = parts.stateRow;
        layout->addLayout(m_buttons);
    }
}

// The list's grid, and under it "选 定"/"退 出".
void TServerFindForm::buildGrid(QVBoxLayout *layout, const QVector<TColumnEh> &columns)
{
    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    DBGridEh1->SetColumns(columns);
    DBGridEh1->SetEditing(false);
    // Without a list the grid stays empty, OpenList returns false and ShowListCount shows 0.
    if (m_list) {
        DBGridEh1->SetDataSet(m_list);
        if (m_consts.GridMovesList)
            BindGridCursor(DBGridEh1, m_list);
    }
    layout->addWidget(DBGridEh1, 1);
    // The first click of a double click arrives here too, so the row is already loaded when
    // SelectListed runs.
    connect(DBGridEh1, &QAbstractItemView::clicked, this, &TServerFindForm::LoadListed);
    if (BtnSelect) {
        if (!m_buttons) {
            m_buttons = new QHBoxLayout;
            layout->addLayout(m_buttons);
        }
        // The stretch pushes the two buttons to the right, away from any state buttons already in
        // the row.
        m_buttons->addStretch();
        m_buttons->addWidget(BtnSelect);
        m_buttons->addWidget(BtnQuit);
    }
}

void TServerFindForm::connectControls()
{
    for (QPushButton *b : {BtnDate, BtnField, BtnSelect, BtnQuit}) {
        if (!b)
            continue;
        // Push buttons in a QDialog are auto-default, so Enter would press one by itself; switched
        // off, Enter is left to keyPressEvent.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    if (BtnDate)
        connect(BtnDate, &QPushButton::clicked, this, [this] {
            if (!DateBoxes::RefuseSave(this))   // a range typed that is no date searches nothing
                RunMode(DateRange);
        });
    if (BtnField)
        connect(BtnField, &QPushButton::clicked, this, [this] { RunMode(FieldSearch); });
    // textChanged also fires when code sets or clears the text, so that starts a search as well.
    if (m_consts.SearchAsTyped)
        connect(Edit1, &QLineEdit::textChanged, this, [this] { RunMode(FieldSearch); });
    // A reused dialog without a select button gets no double click action; there a single click
    // loads the row and the dialog stays open.
    if (!m_consts.Reused || BtnSelect)
        connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, [this] { SelectListed(); });
    if (BtnSelect)
        connect(BtnSelect, &QPushButton::clicked, this, [this] { SelectListed(); });
    // A reused dialog is only hidden, which sends no rejected or finished signal; the other one
    // reports its end through reject.
    if (m_consts.Reused)
        connect(BtnQuit, &QPushButton::clicked, this, &QDialog::hide);
    else
        connect(BtnQuit, &QPushButton::clicked, this, &QDialog::reject);
}

// Null when the descriptor offers no button for the mode, so the result must be tested.
QRadioButton *TServerFindForm::Radio(int mode) const
{
    for (QRadioButton *b : m_radios)
        if (b->property("mode").toInt() == mode)
            return b;
    return nullptr;
}

// Offers each grid column for the search. Titles and field names are filled in step, because
// ChosenField finds the field by the title's index.
void TServerFindForm::FillFieldChoices()
{
    ComTitle6->clear();
    ComField6->clear();
    for (int col = 0; col < DBGridEh1->ColumnCount(); ++col) {
        ComTitle6->addItem(DBGridEh1->Column(col).Caption());
        ComField6->addItem(DBGridEh1->Column(col).FieldName);
    }
    if (ComTitle6->count() > 0)
        ComTitle6->setCurrentIndex(0);
}

void TServerFindForm::ShowListCount()
{
    if (m_consts.CountFooter && DBGridEh1->ColumnCount() > 0) {
        DBGridEh1->SetColumnFooter(0, FooterCount());
        DBGridEh1->SetFooterRowCount(1);
    }
    // A list that is missing or closed counts as 0, so the title can be refreshed after a failed
    // search too.
    const int n = m_list && m_list->Active() ? m_list->RecordCount() : 0;
    setWindowTitle(u"查找"_s + m_title + u"(共"_s + QString::number(n) + u"笔)"_s);
}

// Replaces the choices taken from the grid's columns. Both lists must have the same order, since
// they are matched by position.
void TServerFindForm::SetFieldChoices(const QStringList &titles, const QStringList &fields)
{
    ComTitle6->clear();
    ComField6->clear();
    ComTitle6->addItems(titles);
    ComField6->addItems(fields);
}

QString TServerFindForm::ChosenField() const
{
    const int i = ComTitle6->currentIndex();
    // Empty when nothing is chosen or when the fields are fewer than the titles.
    return i >= 0 && i < ComField6->count() ? ComField6->itemText(i) : QString();
}

// Adds to params without clearing them, so the caller passes an empty map. A state button's own
// statement wins over the fixed names below, and a mode that matches neither gets AllStatement.
// The prefix goes before whichever name is found.
QString TServerFindForm::Statement(int mode, QVariantMap &params) const
{
    QString name = QString::fromUtf8(m_consts.AllStatement);
    for (const TServerFindRadio &r : m_consts.Radios)
        if (r.Mode == mode && r.Statement)
            return QString::fromUtf8(m_consts.StatementPrefix) + QString::fromUtf8(r.Statement);
    switch (mode) {
    case Audited: name = u"Audited"_s; break;
    case Unaudited: name = u"Unaudited"_s; break;
    case Void: name = u"Void"_s; break;
    case Settled: name = u"Settled"_s; break;
    case DateRange:
        // The whole of the last day counts.
        name = u"Dates"_s;
        params.insert(u"d1"_s, DateTimePicker1->date().toString(DateFormat));
        // The day after the last one, as an upper bound to stay below: a range up to 2024-03-31
        // sends 2024-04-01, which takes in an entry made at 15:00 on the 31st.
        params.insert(u"d2"_s, DateTimePicker2->date().addDays(1).toString(DateFormat));
        break;
    case FieldSearch:
        name = QString::fromUtf8(m_consts.FieldStatement);
        // The field name travels as a parameter and is empty when no column is chosen; FieldChosen
        // is the check for that.
        params.insert(u"col"_s, ChosenField());
        params.insert(QString::fromUtf8(m_consts.TextParam), ServerFind::LikePattern(Edit1->text().trimmed()));
        break;
    default: break;
    }
    return QString::fromUtf8(m_consts.StatementPrefix) + name;
}

// False means either no list, which is silent, or a failed read, which the user has been told
// about, so the caller need not report it again.
bool TServerFindForm::OpenList(const QString &statement, const QVariantMap &params)
{
    if (!m_list)
        return false;
    try {
        m_list->Close();
        m_list->SetStatement(statement);
        m_list->SetParams(params);
        m_list->Open();
    } catch (const TDbError &e) {
        Answer::SayFailure(this, e, u"数据处理不成功！"_s, u"系统提示"_s, QMessageBox::Critical);
        return false;
    }
    return true;
}

void TServerFindForm::LoadListed()
{
    if (m_loadListed)
        m_loadListed();
}

// Ends the choice. A reused dialog only hides, since the click on the row has already loaded it;
// otherwise SelectLoads decides whether the current row is loaded now, before accept closes the
// dialog.
void TServerFindForm::SelectListed()
{
    if (m_consts.Reused) {
        hide();
        return;
    }
    if (m_consts.SelectLoads)
        LoadListed();
    accept();
}

// Tells the user when no column, or one with a blank title, is chosen; a field search needs a true
// answer first.
bool TServerFindForm::FieldChosen()
{
    if (ComTitle6->currentIndex() < 0 || ComTitle6->currentText().trimmed().isEmpty()) {
        Shell::Message(this, u"请选择条件"_s, u"系统提示"_s, QMessageBox::Information);
        return false;
    }
    return true;
}

void TServerFindForm::keyPressEvent(QKeyEvent *event)
{
    // Enter in the text box moves on to its button (and presses it, when the
    // descriptor says so), or chooses when the search runs as typed; elsewhere
    // it does nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (Edit1->hasFocus()) {
            switch (m_consts.Enter) {
            case TServerFindEnter::MovesOn:
            case TServerFindEnter::Runs:
                // There may be no field button; Enter then does nothing.
                if (BtnField) {
                    BtnField->setFocus();
                    if (m_consts.Enter == TServerFindEnter::Runs)
                        BtnField->click();
                }
                break;
            case TServerFindEnter::Selects:
                // Goes through the button, so Enter has the same effect as a click on it.
                if (BtnSelect)
                    BtnSelect->click();
                break;
            }
        }
        // Accepted in every case, so QDialog never acts on Enter; other keys, Esc among them, go
        // on to it.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
