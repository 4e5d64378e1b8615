/*
 * One dialog class that shows a small list, searches it and hands back up to three values of the
 * chosen row, all driven by a TSmallPickConsts. The data set is either a client data set of the
 * dialog's own, fed by a provider, or a named query of the data module; m_client is null in the
 * second case, and the code branches on that. Opening, searching and date refreshes all go through
 * openList. A selection is put into the pick result before the dialog closes, since done closes
 * the data set.
 */
#include "masterdata/smallpicklist.h"

#include "core/dateboxes.h"
#include "core/datamodule.h"
#include "core/gridtools.h"
#include "core/pickdispatch.h"
#include "masterdata/mdcommon.h"
#include "masterdata/mdgrid.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/typedinput.h"
#include "platform/shell/shell.h"
#include "platform/grid/datebox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The constants leave optional texts null; these become empty strings.
QString text(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// The column of each list's previous search, kept for the run: a condition
// that names no column searches it again.
QHash<QString, QString> &previousColumns()
{
    // Shared by all pick lists and keyed by object name, which the constructor takes from the
    // class name. Two dialogs of the same class therefore share one remembered column.
    static QHash<QString, QString> columns;
    return columns;
}
} // namespace

// Builds the controls and attaches the data set without opening it; the first query runs in
// FormShow.
TSmallPickList::TSmallPickList(const TSmallPickConsts &consts, QWidget *parent) : QDialog(parent), m_consts(consts)
{
    setObjectName(text(consts.className));
    setWindowTitle(text(consts.caption));
    resize(600, 420);
    // Closed (选定, 退出, Esc), the list keeps no entry it did not take, and no mark.
    TypedInput::GiveUpOnHide(this);

    if (consts.provider) {
        m_client = new TClientDataSet(this);
        m_client->setObjectName(text(consts.dataSetName));
        m_client->SetProvider(fm_data->RemoteProvider(text(consts.provider)));
        m_data = m_client;
    } else {
        // The query comes from the data module and is not created here, so the dialog closes it
        // but does not delete it.
        m_data = fm_data->Query(text(consts.dataSetName));
    }

    auto *layout = new QVBoxLayout(this);
    auto *top = new QGridLayout;
    int row = 0;
    // Without a date statement this row is not built and the date boxes stay null, which FormShow
    // tests for. With it, the condition row moves down by one.
    if (consts.dateSql) {
        top->addWidget(new QLabel(u"按时间段"_s, this), row, 0);
        DateTimePicker1 = new TDateBox(this);
        DateBox::MarkRange(DateTimePicker1);
        DateTimePicker1->setCalendarPopup(true);
        DateTimePicker1->setDisplayFormat(u"yyyy/MM/dd"_s);
        top->addWidget(DateTimePicker1, row, 1);
        top->addWidget(new QLabel(u"至"_s, this), row, 2);
        DateTimePicker2 = new TDateBox(this);
        DateBox::MarkRange(DateTimePicker2);
        DateTimePicker2->setCalendarPopup(true);
        DateTimePicker2->setDisplayFormat(u"yyyy/MM/dd"_s);
        top->addWidget(DateTimePicker2, row, 3);
        BtnDateRefresh = new QPushButton(u"刷  新"_s, this);
        BtnDateRefresh->setAutoDefault(false);
        top->addWidget(BtnDateRefresh, row, 4);
        connect(BtnDateRefresh, &QPushButton::clicked, this, &TSmallPickList::BtnDateRefreshClick);
        ++row;
    }
    top->addWidget(new QLabel(text(consts.conditionLabel), this), row, 0);
    ComboBox1 = new QComboBox(this);
    // The items follow the order of consts.conditions, so the box's index is also an index into
    // that list; searchColumn depends on it.
    for (const TPickCondition &c : consts.conditions)
        ComboBox1->addItem(text(c.caption), text(c.column));
    top->addWidget(ComboBox1, row, 1);
    top->addWidget(new QLabel(text(consts.textLabel), this), row, 2);
    Edit1 = new QLineEdit(this);
    top->addWidget(Edit1, row, 3);
    BtnRefresh = new QPushButton(text(consts.refreshCaption), this);
    top->addWidget(BtnRefresh, row, 4);
    top->setColumnStretch(3, 1);
    layout->addLayout(top);

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    QVector<TColumnEh> cols;
    for (const TPickColumn &c : consts.columns) {
        TColumnEh col(text(c.field), text(c.caption), c.width);
        // Titles can be clicked only if the list names a sort index; the click handler is
        // connected under the same condition.
        col.TitleButton = consts.sortIndex != nullptr;
        if (consts.countTextField && text(c.field) == text(consts.countTextField))
            col.FooterRef() = FooterText(u"记录数:"_s);
        if (consts.countField && text(c.field) == text(consts.countField))
            col.FooterRef() = FooterCount();
        cols << col;
    }
    DBGridEh1->SetColumns(cols);
    // The footer row appears only with a count field. A countTextField alone sets its text but
    // shows no row.
    if (consts.countField)
        DBGridEh1->SetFooterRowCount(1);
    // The grid's own local sorting is off; a title click goes through SortClientGridByColumn with
    // the named index instead.
    DBGridEh1->SetOption(goSortLocal, false);
    DBGridEh1->SetOption(goAutoSortMarking, consts.sortIndex != nullptr);
    DBGridEh1->SetDataSet(m_data);
    BindGridCursor(DBGridEh1, m_data);
    if (consts.sortIndex) {
        connect(DBGridEh1, &TDBGridEh::TitleBtnClick, this,
                [this](int col) { SortClientGridByColumn(text(m_consts.sortIndex), DBGridEh1, col); });
    }
    OnGridDoubleClick(DBGridEh1, [this] { BitBtn1Click(); });
    layout->addWidget(DBGridEh1, 1);
    if (consts.noRowsHint) {
        LabelNoRows = new QLabel(text(consts.noRowsHint), this);
        LabelNoRows->setObjectName(u"LabelNoRows"_s);
        LabelNoRows->setWordWrap(true);
        Shell::SetTextColour(LabelNoRows, Qt::red);
        LabelNoRows->hide();
        layout->addWidget(LabelNoRows);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = new QPushButton(text(consts.selectCaption), this);
    BitBtn2 = new QPushButton(u"退 出 &Q"_s, this);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    // Push buttons in a QDialog are auto-default, so without this Enter in the text box would
    // press one of them.
    for (QPushButton *b : {BtnRefresh, BitBtn1, BitBtn2})
        b->setAutoDefault(false);

    connect(BtnRefresh, &QPushButton::clicked, this, &TSmallPickList::BtnRefreshClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TSmallPickList::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TSmallPickList::BitBtn2Click);
    // With this setting each change of the text runs a full search, not just the refresh button.
    if (consts.searchAsTyped)
        connect(Edit1, &QLineEdit::textChanged, this, &TSmallPickList::Edit1Change);
    Edit1->installEventFilter(this);
}

// Covers a dialog destroyed without passing through done: the data module's query would otherwise
// stay open. The dialog's own client data set goes with it as its child.
TSmallPickList::~TSmallPickList()
{
    if (m_data && !m_client)
        m_data->Close();
}

TDataSet *TSmallPickList::DataSet() const
{
    return m_data;
}

void TSmallPickList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, for instance after being minimised. The flag keeps a
    // later show from resetting the dates and condition and reloading the list.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TSmallPickList::FormShow()
{
    if (DateTimePicker1) {
        DateTimePicker1->setDate(QDate::currentDate());
        DateTimePicker2->setDate(QDate::currentDate());
    }
    ComboBox1->setCurrentIndex(m_consts.preselected);
    Edit1->setFocus();
    openList(text(m_consts.openSql), {});
}

// Opens the list with the given statement and remembers it in m_lastSql. Any sort is cleared
// first, so a mark from the previous rows does not stand over the new ones. On a database error
// the user sees the message and the answer is false.
bool TSmallPickList::openList(const QString &sql, const QVariantMap &params)
{
    m_lastSql = sql;
    DBGridEh1->ClearSort();
    try {
        if (m_client) {
            m_client->SetStatement(sql);
            m_client->SetParams(params);
            m_client->Open();
        } else if (auto *query = qobject_cast<TADOQuery *>(m_data.data())) {
            query->Open(sql, params);
        }
    } catch (const TDbError &e) {
        // Closed before the message, so that a later selection finds an inactive data set and is
        // refused.
        m_data->Close();
        TMdResult::Fail(e).Show(this);
        return false;
    }
    // The hint belongs to the opening statement alone: a search that finds nothing does not show
    // it, and running any other statement hides it.
    if (LabelNoRows)
        LabelNoRows->setVisible(sql == text(m_consts.openSql) && m_data->IsEmpty());
    return true;
}

// The index must be within the conditions; runSearch checks that before calling.
QString TSmallPickList::searchColumn() const
{
    const int i = ComboBox1->currentIndex();
    const char *column = m_consts.conditions[i].column;
    if (column)
        return text(column);
    // An item without a column searches the column of the previous search;
    // before any search, the column of the condition the list opens with.
    return previousColumns().value(objectName(), text(m_consts.conditions[m_consts.preselected].column));
}

// Searches the chosen column for the trimmed text. The two kinds of data set get the column in
// different ways: as a parameter of the provider's statement, or written into the query's text.
void TSmallPickList::runSearch()
{
    if (ComboBox1->currentIndex() < 0 || ComboBox1->currentIndex() >= int(m_consts.conditions.size())) {
        Shell::Message(this, u"请选择条件"_s, text(m_consts.noConditionCaption), QMessageBox::Information);
        return;
    }
    const QString column = searchColumn();
    // Stored even when the condition names no column; it then just keeps the column searched
    // before.
    previousColumns().insert(objectName(), column);
    // Typing " ab " gives "%ab%". An empty box gives "%%", which matches any value but not null.
    const QString pattern = u"%"_s + Edit1->text().trimmed() + u"%"_s;
    if (m_client) {
        // searchHead is here a complete statement that takes :col and :pattern; searchTail is not
        // used.
        openList(text(m_consts.searchHead), {{u"col"_s, column}, {u"pattern"_s, pattern}});
        return;
    }
    // A column name cannot be a bound parameter, so it is joined in; it comes from the list's
    // constants, directly or through previousColumns. The user's text travels as :pattern.
    const QString sql = text(m_consts.searchHead) + column + u" like :pattern"_s + text(m_consts.searchTail);
    openList(sql, {{u"pattern"_s, pattern}});
}

void TSmallPickList::BtnRefreshClick()
{
    runSearch();
}

void TSmallPickList::Edit1Change()
{
    runSearch();
}

void TSmallPickList::BtnDateRefreshClick()
{
    if (!m_consts.dateSql || DateBoxes::RefuseSave(this))   // a range typed that is no date searches nothing
        return;
    const QDate from = DateTimePicker1->date();
    // The day after the second date is sent: a range from the 5th to the 7th passes the 8th as
    // dateTo.
    const QDate to = DateTimePicker2->date().addDays(1);
    openList(text(m_consts.dateSql), {{u"dateFrom"_s, from.toString(u"yyyy-MM-dd"_s)},
                                      {u"dateTo"_s, to.toString(u"yyyy-MM-dd"_s)}});
}

void TSmallPickList::BitBtn1Click()
{
    // A failed or empty query leaves no row to take; the dialog tells the user and stays open.
    if (!m_data || !m_data->Active() || m_data->IsEmpty()) {
        Shell::Message(this, text(m_consts.emptyText), text(m_consts.emptyCaption), m_consts.emptyIcon);
        return;
    }
    QString values[3];
    // A result the list does not define stays an empty string, so values from an earlier pick do
    // not remain.
    for (int i = 0; i < 3; ++i)
        if (m_consts.results[i])
            values[i] = m_data->AsString(text(m_consts.results[i]));
    // Set before accept, which ends in done and closes the data set the values were read from.
    SetPickResult(values[0], values[1], values[2]);
    accept();
}

void TSmallPickList::BitBtn2Click()
{
    switch (m_consts.exit) {
    // Leaving counts as choosing the current row in such lists, so an empty list shows the message
    // and the dialog stays open.
    case TPickExit::Select:
        BitBtn1Click();
        return;
    case TPickExit::ClearResults:
        // Emptied, so that the caller does not take the values of an earlier pick for this one.
        // The Close case leaves them untouched.
        SetPickResult(QString(), QString(), QString());
        reject();
        return;
    case TPickExit::Close:
        reject();
        return;
    }
}

// Accept, reject and Esc all end here, so the data set is closed whichever way the user leaves.
// The sort is cleared while the data set is still open.
void TSmallPickList::done(int result)
{
    DBGridEh1->ClearSort();
    if (m_data)
        m_data->Close();
    QDialog::done(result);
}

bool TSmallPickList::eventFilter(QObject *watched, QEvent *event)
{
    if (m_consts.enterMovesToRefresh && watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Both the main Enter key and the one on the number pad count. Returning true consumes the
        // key, so neither the text box nor the dialog acts on it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BtnRefresh->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
