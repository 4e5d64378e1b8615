/*
 * A search dialog that lists documents either by date range or by the text of one chosen column.
 * Each button stores its criteria in m_search and calls RunListQuery, which turns them into a
 * statement, reopens the shared query and refreshes the count. The grid shows that same query, so
 * reopening it is what fills the list. The constructor sets no dates and fills no field choices;
 * ResetDates and FillFieldChoices do that, the latter from the grid's columns.
 */
#include "purchasing/transfer/docsearchform.h"
#include "core/answerbox.h"

#include "core/gridtools.h"
#include "core/dateboxes.h"
#include "docwindow/searchrow.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "platform/grid/datebox.h"
#include "platform/grid/typedinput.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString DateFormat = u"yyyy-MM-dd"_s;
const QString NumberField = u"jhbh"_s;
} // namespace

// Builds the widgets and connects the two search buttons; no query runs here, so the list shows
// whatever the given query holds until a search is made.
TDocSearchForm::TDocSearchForm(TADOQuery *query, QString headerTable, QString openCondition, QString captionLabel,
                               const QVector<TColumnEh> &columns, const QString &dateButton, QWidget *parent)
    : QDialog(parent), m_query(query), m_headerTable(std::move(headerTable)),
      m_openCondition(std::move(openCondition)), m_captionLabel(std::move(captionLabel))
{
    setWindowTitle(u"查找"_s + m_captionLabel);
    // Closed (选定, 退出, Esc), the dialog keeps no entry it did not take, and no mark.
    TypedInput::GiveUpOnHide(this);
    auto *layout = new QVBoxLayout(this);

    auto *search = new QGridLayout;
    search->addWidget(new QLabel(u"按时间段"_s, this), 0, 0);
    DateTimePicker1 = new TDateBox(this);
    DateBox::MarkRange(DateTimePicker1);
    DateTimePicker1->setObjectName(u"DateTimePicker1"_s);
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(u"yyyy/MM/dd"_s);
    search->addWidget(DateTimePicker1, 0, 1);
    search->addWidget(new QLabel(u"至"_s, this), 0, 2);
    DateTimePicker2 = new TDateBox(this);
    DateBox::MarkRange(DateTimePicker2);
    DateTimePicker2->setObjectName(u"DateTimePicker2"_s);
    DateTimePicker2->setCalendarPopup(true);
    DateTimePicker2->setDisplayFormat(u"yyyy/MM/dd"_s);
    search->addWidget(DateTimePicker2, 0, 3);
    BtnDateRefresh = new QPushButton(dateButton, this);
    search->addWidget(BtnDateRefresh, 0, 4);

    const TFieldSearchRow fieldRow =
        AddFieldSearchRow(this, search, 1, u"ComTitle6"_s, u"ComField6"_s, QString(), u"刷  新 &R"_s);
    ComTitle6 = fieldRow.Titles;
    ComField6 = fieldRow.Fields;
    Edit1 = fieldRow.Text;
    BtnRefresh = fieldRow.Button;
    search->setColumnStretch(3, 1);
    layout->addLayout(search);

    // Added while still empty, to reserve a place between the search rows and the grid for further
    // widgets.
    m_extraRow = new QHBoxLayout;
    layout->addLayout(m_extraRow);

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    // The caller's columns are const, so the title buttons are switched off on a copy.
    QVector<TColumnEh> cols = columns;
    for (TColumnEh &c : cols)
        c.TitleButton = false;   // the list keeps its order: newest number first
    DBGridEh1->SetOption(goAutoSortMarking, false);
    DBGridEh1->SetOption(goRowSelect, true);
    DBGridEh1->SetColumns(cols);
    DBGridEh1->SetDataSet(m_query);
    BindGridCursor(DBGridEh1, m_query);
    layout->addWidget(DBGridEh1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = new QPushButton(u"选 定 &X"_s, this);
    BitBtn2 = new QPushButton(u"退 出 &Q"_s, this);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    // In a QDialog push buttons are auto-default, so Enter in an input could otherwise click one
    // of them.
    for (QPushButton *b : {BtnDateRefresh, BtnRefresh, BitBtn1, BitBtn2})
        b->setAutoDefault(false);

    connect(BtnDateRefresh, &QPushButton::clicked, this, &TDocSearchForm::BtnDateRefreshClick);
    connect(BtnRefresh, &QPushButton::clicked, this, &TDocSearchForm::BtnRefreshClick);
    Edit1->installEventFilter(this);
}

// Sets the range from the first of the current month to today: on 17 March it is 1 to 17 March,
// and on the first both ends are the same day.
void TDocSearchForm::ResetDates()
{
    const QDate today = QDate::currentDate();
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    DateTimePicker2->setDate(today);
}

// Both boxes are filled in the same column order, because BtnRefreshClick uses the index of the
// chosen title to find its field name. Clearing them first keeps a repeated call from adding
// duplicates.
void TDocSearchForm::FillFieldChoices()
{
    ComField6->clear();
    ComTitle6->clear();
    for (int col = 0; col < DBGridEh1->ColumnCount(); ++col) {
        const TColumnEh &c = DBGridEh1->Column(col);
        ComField6->addItem(c.FieldName);
        ComTitle6->addItem(c.Caption());
    }
    if (ComTitle6->count() > 0)
        ComTitle6->setCurrentIndex(0);
}

void TDocSearchForm::ShowListCount()
{
    DBGridEh1->SetFooterRowCount(1);
    // A list without the number column simply gets no count in its footer; the window title shows
    // the count either way.
    const int col = DBGridEh1->ColumnByField(NumberField);
    if (col >= 0)
        DBGridEh1->SetColumnFooter(col, FooterCount());
    // A missing or closed query counts as 0 records.
    const int count = m_query && m_query->Active() ? m_query->RecordCount() : 0;
    setWindowTitle(u"查找"_s + m_captionLabel + u"(共"_s + QString::number(count) + u"笔)"_s);
}

// Returns true only when the query opened. Without a query or a valid statement it returns false
// before touching the current list.
bool TDocSearchForm::RunListQuery(TListMode mode)
{
    if (!m_query)
        return false;
    m_search.mode = mode;
    const TSqlStatement st = ListStatement(m_search);
    if (!st.valid)
        return false;
    try {
        // The old result is closed before the new statement opens. If that throws, the user is
        // told, and the hook and the count below are skipped.
        m_query->Close();
        m_query->Open(st.sql, st.params);
    } catch (const TDbError &e) {
        Answer::SayFailure(this, e, u"数据处理不成功！"_s, u"系统提示"_s, QMessageBox::Critical);
        return false;
    }
    // Runs before the count is taken, so the title and footer reflect the query as this call
    // leaves it.
    ListQueryRan();
    ShowListCount();
    return true;
}

TSqlStatement TDocSearchForm::ListStatement(const TListSearch &search) const
{
    return DocListStatement(m_headerTable, m_openCondition, search);
}

void TDocSearchForm::BtnDateRefreshClick()
{
    if (DateBoxes::RefuseSave(this))   // a range typed that is no date searches nothing
        return;
    // The criteria use the yyyy-MM-dd form of DateFormat, not the yyyy/MM/dd form the boxes
    // display.
    m_search.dateFrom = DateTimePicker1->date().toString(DateFormat);
    m_search.dateTo = DateTimePicker2->date().toString(DateFormat);
    RunListQuery(TListMode::DateRange);
}

void TDocSearchForm::BtnRefreshClick()
{
    const int pos = ComTitle6->currentIndex();
    // The visible title is only a caption; the search needs the field name at the same index. No
    // selection, or an index beyond the field list, gives an empty name.
    m_search.field = pos >= 0 && pos < ComField6->count() ? ComField6->itemText(pos) : QString();
    if (ComTitle6->currentText().isEmpty()) {
        Shell::Message(this, u"请选择条件"_s, u"系统提示"_s, QMessageBox::Information);
        return;
    }
    // Surrounding blanks are dropped; an empty text is not refused here and goes on to
    // ListStatement.
    m_search.text = Edit1->text().trimmed();
    RunListQuery(TListMode::FieldSearch);
}

bool TDocSearchForm::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the text box only moves on to its button.
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BtnRefresh->setFocus();
            // Returning true consumes the key, so neither the text box nor the dialog's own Enter
            // handling sees it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
