/*
 * Lets the user find one partner and hands its name, code and telephone back through
 * SetPickResult. The radio buttons, the date range and the text condition all end in RunQuery,
 * which has Partners::SelectSql build the statement and opens it on a dataset taken from the data
 * module. The grid shows that dataset, and the selection is read from its current row. Because the
 * dataset outlives the dialog, it is closed whenever the dialog finishes or is destroyed.
 */
#include "masterdata/wmain_gys_sel.h"

#include "core/datamodule.h"
#include "core/dateboxes.h"
#include "core/gridtools.h"
#include "core/formregistry.h"
#include "core/pickdispatch.h"
#include "core/rights.h"
#include "masterdata/mdgrid.h"
#include "masterdata/wmain_gys.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "platform/grid/datebox.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Partners::TSelectKind;

// The dataset belongs to the data module, not to this dialog; m_query is a QPointer and turns null
// if the dataset is destroyed first, which the destructor and done() check.
Tw_gys_sel::Tw_gys_sel(QWidget *parent) : QDialog(parent), m_query(fm_data->QuGysSel)
{
    setObjectName(u"Tw_gys_sel"_s);
    setWindowTitle(u"查询"_s);
    resize(560, 420);
    auto *layout = new QVBoxLayout(this);

    auto *top = new QGridLayout;
    top->addWidget(new QLabel(u"按时间段"_s, this), 0, 0);
    DateTimePicker1 = new TDateBox(this);
    DateBox::MarkRange(DateTimePicker1);
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(u"yyyy/MM/dd"_s);
    top->addWidget(DateTimePicker1, 0, 1);
    top->addWidget(new QLabel(u"至"_s, this), 0, 2);
    DateTimePicker2 = new TDateBox(this);
    DateBox::MarkRange(DateTimePicker2);
    DateTimePicker2->setCalendarPopup(true);
    DateTimePicker2->setDisplayFormat(u"yyyy/MM/dd"_s);
    top->addWidget(DateTimePicker2, 0, 3);
    BtnDateRefresh = new QPushButton(u"刷  新"_s, this);
    top->addWidget(BtnDateRefresh, 0, 4);
    top->addWidget(new QLabel(u"查询条件"_s, this), 1, 0);
    ComboBox1 = new QComboBox(this);
    top->addWidget(ComboBox1, 1, 1);
    top->addWidget(new QLabel(u"内容"_s, this), 1, 2);
    Edit1 = new QLineEdit(this);
    top->addWidget(Edit1, 1, 3);
    BtnRefresh = new QPushButton(u"刷  新 &R"_s, this);
    top->addWidget(BtnRefresh, 1, 4);
    layout->addLayout(top);

    auto *radios = new QHBoxLayout;
    auto *group = new QButtonGroup(this);
    RadioButton1 = new QRadioButton(u"供应商"_s, this);
    RadioButton2 = new QRadioButton(u"客户"_s, this);
    RadioButton3 = new QRadioButton(u"供应商/客户"_s, this);
    RadioButton4 = new QRadioButton(u"显示全部数据"_s, this);
    const std::pair<QRadioButton *, TSelectKind> kinds[] = {{RadioButton1, TSelectKind::Supplier},
                                                            {RadioButton2, TSelectKind::Customer},
                                                            {RadioButton3, TSelectKind::Both},
                                                            {RadioButton4, TSelectKind::All}};
    // Each radio button runs its search at the click. The signal is clicked and not toggled, so
    // pressing the button already chosen repeats the search, and the button losing its mark does
    // not start one. The kind is copied into the lambda under its own name because a structured
    // binding cannot be captured directly in C++17.
    for (const auto &[radio, kind] : kinds) {
        group->addButton(radio);
        radios->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, kind = kind] { RunQuery(kind); });
    }
    radios->addStretch();
    layout->addLayout(radios);

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    QVector<TColumnEh> cols{TColumnEh(u"mc"_s, u"名称"_s, 180), TColumnEh(u"bm"_s, u"编号"_s, 100),
                            TColumnEh(u"lb"_s, u"类别"_s, 80), TColumnEh(u"datet"_s, u"日期"_s, 90)};
    for (TColumnEh &c : cols)
        c.TitleButton = false;   // titles do not sort here
    DBGridEh1->SetColumns(cols);
    DBGridEh1->SetOption(goAutoSortMarking, false);
    DBGridEh1->SetDataSet(m_query);
    layout->addWidget(DBGridEh1, 1);
    BindGridCursor(DBGridEh1, m_query);
    // A double click takes the same path as the select button, including its check for an empty
    // list.
    OnGridDoubleClick(DBGridEh1, [this] { BitBtn1Click(); });

    auto *buttons = new QHBoxLayout;
    BitBtn3 = new QPushButton(u"编  辑 &E"_s, this);
    buttons->addWidget(BitBtn3);
    buttons->addStretch();
    BitBtn1 = new QPushButton(u"选 定 &X"_s, this);
    BitBtn2 = new QPushButton(u"退 出 &Q"_s, this);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    // Keeps Enter from pressing whichever button the dialog would otherwise choose as its default.
    for (QPushButton *b : {BtnDateRefresh, BtnRefresh, BitBtn1, BitBtn2, BitBtn3})
        b->setAutoDefault(false);

    connect(BtnDateRefresh, &QPushButton::clicked, this, &Tw_gys_sel::BtnDateRefreshClick);
    connect(BtnRefresh, &QPushButton::clicked, this, &Tw_gys_sel::BtnRefreshClick);
    connect(BitBtn1, &QPushButton::clicked, this, &Tw_gys_sel::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tw_gys_sel::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tw_gys_sel::BitBtn3Click);
    Edit1->installEventFilter(this);
}

Tw_gys_sel::~Tw_gys_sel()
{
    // Covers a dialog destroyed without going through done().
    if (m_query)
        m_query->Close();
}

void Tw_gys_sel::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs the first search once the window is up; a later show keeps the conditions and the list
    // as the user left them.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tw_gys_sel::FormShow()
{
    DateTimePicker1->setDate(QDate::currentDate());
    DateTimePicker2->setDate(QDate::currentDate());
    ComboBox1->clear();
    const QStringList captions = Partners::SelectConditionCaptions();
    const QStringList fields = Partners::SelectConditionFields();
    // Captions and fields are parallel lists: entry i of the second is the column behind caption i
    // and travels as the item's data, which RunQuery reads back. The fields list must therefore be
    // at least as long as the captions.
    for (int i = 0; i < captions.size(); ++i)
        ComboBox1->addItem(captions.at(i), fields.at(i));
    ComboBox1->setCurrentIndex(0);
    Edit1->setFocus();
    // Comes last because RunQuery reads the dates and the condition filled in above. All partners
    // are listed before the user has chosen anything.
    RunQuery(TSelectKind::All);
}

void Tw_gys_sel::RunQuery(TSelectKind kind)
{
    QString sql;
    QVariantMap params;
    // The dates, column and text are handed over for every kind, and SelectSql uses what the kind
    // needs. When it returns false, the list, the title and m_kind stay as they were.
    if (!Partners::SelectSql(kind, sql, params, DateTimePicker1->date(), DateTimePicker2->date(),
                             ComboBox1->currentData().toString(), Edit1->text()))
        return;
    // Set before the query opens, so LastKind() names the last search attempted, even one the
    // database refused.
    m_kind = kind;
    try {
        m_query->Open(sql, params);
    } catch (const TDbError &e) {
        // Closing first leaves an empty list behind the error message, not rows of an earlier
        // search that no longer match the conditions.
        m_query->Close();
        TMdResult::Fail(e).Show(this);
        return;
    }
    // The caption is built from the number of rows found, so it is set after a successful open.
    setWindowTitle(Partners::SelectCaption(m_query->RecordCount()));
}

void Tw_gys_sel::BtnDateRefreshClick()
{
    if (DateBoxes::RefuseSave(this))   // a range typed that is no date searches nothing
        return;
    RunQuery(TSelectKind::DateRange);
}

void Tw_gys_sel::BtnRefreshClick()
{
    // Without a chosen condition currentData() is empty and the search would have no column to
    // work on.
    if (ComboBox1->currentIndex() < 0) {
        Shell::Message(this, u"请选择条件"_s, u"系统提示"_s, QMessageBox::Information);
        return;
    }
    RunQuery(TSelectKind::Text);
}

void Tw_gys_sel::BitBtn1Click()
{
    // The select button stays enabled, so a failed search (dataset closed) and a search without
    // hits both have to be caught here.
    if (!m_query->Active() || m_query->IsEmpty()) {
        Shell::Message(this, u"请选择 客户/厂商"_s, u"提示"_s, QMessageBox::Information);
        return;
    }
    // Has to precede accept(), which runs done() and closes the dataset these values are read
    // from.
    SetPickResult(m_query->AsString(u"mc"_s), m_query->AsString(u"bm"_s), m_query->AsString(u"dh1"_s));
    accept();
}

void Tw_gys_sel::BitBtn2Click()
{
    // Leaves an empty pick, so a result stored earlier is not mistaken for a choice made here.
    SetPickResult(QString(), QString(), QString());
    reject();
}

void Tw_gys_sel::BitBtn3Click()
{
    QString message;
    // The view right of the partner list itself is checked, since choosing a partner here does not
    // imply the right to open that list.
    if (!CheckViewRight(Twgongyingshang::FuncId, message)) {
        Shell::Message(this, message, NoViewRightCaption, QMessageBox::Critical);
        return;
    }
    try {
        OpenForm<Twgongyingshang>(TFormKind::MdiMax);
    } catch (const TFormError &e) {
        // On failure the dialog stays open and the user can still select; it goes away only when
        // the list has come up.
        Shell::MessageWithDetails(this, u"数据处理不成功！"_s, u"系统提示"_s, QMessageBox::Critical, e.Message());
        return;
    }
    reject();
}

void Tw_gys_sel::done(int result)
{
    // accept() and reject() both end here, which makes it the one place to release the dataset on
    // a normal finish. The null check matters when the data module goes first.
    if (m_query)
        m_query->Close();
    QDialog::done(result);
}

bool Tw_gys_sel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves the focus to the refresh button without starting the search. Returning
            // true keeps the key from the line box and the dialog.
            BtnRefresh->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
