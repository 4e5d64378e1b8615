#include "purchasing/po/W_Find_CaiGouDan.h"

#include "core/gridtools.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "purchasing/po/W_CaiGouDan.h"
#include "purchasing/po/podoc.h"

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

// What the dialog remembers for the program's run.
struct TFindState {
    int mode = TW_F_C::All;
    QString date1, date2;   // "yyyy-MM-dd"
    QString field;          // the column of the last field search
    QString countText;
};
TFindState &state()
{
    static TFindState s;
    return s;
}

// The fields a field search may name; the server's statement "POField" maps
// each to its column (the department is the department table's bm, not the supplier's).
bool searchable(const QString &field)
{
    static const QStringList fields{u"po_no"_s, u"c_ri"_s, u"mc"_s, u"name"_s, u"bm"_s};
    return fields.contains(field.toLower());
}

// The typed text is searched as it stands: wildcards in it match only themselves.
QString likePattern(const QString &text)
{
    QString t = text;
    t.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
    return u"%"_s + t + u"%"_s;
}

} // namespace

int TW_F_C::ListMode()
{
    return state().mode;
}

TW_F_C::TW_F_C(TW_PO *window) : QDialog(window), m_window(window)
{
    setObjectName(u"TW_F_C"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(false);
    setWindowTitle(u"查找"_s + PurchaseOrder::Title);

    auto *layout = new QVBoxLayout(this);

    auto *states = new QGroupBox(this);
    auto *stateRow = new QHBoxLayout(states);
    auto *group = new QButtonGroup(this);
    auto radio = [&](const QString &text, int mode) {
        auto *r = new QRadioButton(text, states);
        stateRow->addWidget(r);
        group->addButton(r, mode);
        return r;
    };
    RadioButton1 = radio(u"已审核"_s, Audited);
    RadioButton2 = radio(u"未审核"_s, Unaudited);
    RadioButton3 = radio(u"已作废"_s, Void);
    RadioButton4 = radio(u"全部"_s, All);
    RadioButton5 = radio(u"已结清"_s, Settled);
    connect(group, &QButtonGroup::idClicked, this, &TW_F_C::RadioClick);
    layout->addWidget(states);

    auto *rows = new QGridLayout;
    rows->addWidget(new QLabel(u"按时间段"_s, this), 0, 0);
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setDisplayFormat(u"yyyy-MM-dd"_s);
    DateTimePicker1->setCalendarPopup(true);
    rows->addWidget(DateTimePicker1, 0, 1);
    rows->addWidget(new QLabel(u"至"_s, this), 0, 2);
    DateTimePicker2 = new QDateEdit(this);
    DateTimePicker2->setDisplayFormat(u"yyyy-MM-dd"_s);
    DateTimePicker2->setCalendarPopup(true);
    rows->addWidget(DateTimePicker2, 0, 3);
    BtnDate = new QPushButton(u"刷  新"_s, this);
    rows->addWidget(BtnDate, 0, 4);
    rows->addWidget(new QLabel(u"查询条件"_s, this), 1, 0);
    ComTitle6 = new QComboBox(this);
    rows->addWidget(ComTitle6, 1, 1);
    ComField6 = new QComboBox(this);
    ComField6->setVisible(false);
    rows->addWidget(new QLabel(u"内容"_s, this), 1, 2);
    Edit1 = new QLineEdit(this);
    rows->addWidget(Edit1, 1, 3);
    BtnField = new QPushButton(u"刷  新 &R"_s, this);
    rows->addWidget(BtnField, 1, 4);
    layout->addLayout(rows);

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    DBGridEh1->SetColumns({TColumnEh(u"PO_NO"_s, u"采购单号"_s, 110), TColumnEh(u"C_Ri"_s, u"采购日期"_s, 85),
                           TColumnEh(u"mc"_s, u"厂商名称"_s, 150), TColumnEh(u"name"_s, u"业务员"_s, 70),
                           TColumnEh(u"bm"_s, u"采购部门"_s, 80)});
    if (m_window)
        DBGridEh1->SetDataSet(m_window->CDDJFindMtoD);
    layout->addWidget(DBGridEh1, 1);
    if (m_window) {
        BindGridCursor(DBGridEh1, m_window->CDDJFindMtoD);
        connect(DBGridEh1, &QAbstractItemView::clicked, this, [this] {
            if (m_window)
                m_window->LoadListedDoc();
        });
    }
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnSelect = new QPushButton(u"选 定 &X"_s, this);
    BtnQuit = new QPushButton(u"退 出 &Q"_s, this);
    buttons->addWidget(BtnSelect);
    buttons->addWidget(BtnQuit);
    layout->addLayout(buttons);
    for (QPushButton *b : {BtnDate, BtnField, BtnSelect, BtnQuit}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(BtnDate, &QPushButton::clicked, this, &TW_F_C::BtnDateClick);
    connect(BtnField, &QPushButton::clicked, this, &TW_F_C::BtnFieldClick);
    connect(BtnSelect, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnQuit, &QPushButton::clicked, this, &QDialog::reject);

    resize(560, 400);
    setFixedSize(size());
}

void TW_F_C::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    DateTimePicker1->setDate(QDate::currentDate());
    DateTimePicker2->setDate(QDate::currentDate());
    FillFieldChoices();
    ShowListCount();
    Edit1->setFocus();
}

void TW_F_C::keyPressEvent(QKeyEvent *event)
{
    // Enter in the text box only moves on to its button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (Edit1->hasFocus())
            BtnField->setFocus();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TW_F_C::FillFieldChoices()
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

void TW_F_C::ShowListCount()
{
    TColumnEh col = DBGridEh1->Column(DBGridEh1->ColumnByField(u"PO_NO"_s));
    col.FooterRef() = FooterCount();
    DBGridEh1->UpdateColumn(DBGridEh1->ColumnByField(u"PO_NO"_s), col);
    DBGridEh1->SetFooterRowCount(1);
    const int n = m_window && m_window->CDDJFindMtoD->Active() ? m_window->CDDJFindMtoD->RecordCount() : 0;
    state().countText = QString::number(n);
    setWindowTitle(u"查找"_s + PurchaseOrder::Title + u"(共"_s + state().countText + u"笔)"_s);
}

void TW_F_C::RunListQuery()
{
    if (!m_window)
        return;
    TFindState &s = state();
    // The server statements of the list provider, one per mode.
    QString statement = u"POAll"_s;
    QVariantMap params;
    switch (s.mode) {
    case Audited: statement = u"POAudited"_s; break;
    case Unaudited: statement = u"POUnaudited"_s; break;
    case Void: statement = u"POVoid"_s; break;
    case Settled: statement = u"POSettled"_s; break;
    case DateRange: {
        // The whole of the last day counts.
        const QDate last = QDate::fromString(s.date2, u"yyyy-MM-dd"_s);
        statement = u"PODates"_s;
        params.insert(u"d1"_s, s.date1);
        params.insert(u"d2"_s, last.addDays(1).toString(u"yyyy-MM-dd"_s));
        break;
    }
    case FieldSearch:
        // An empty search box lists every order.
        if (Edit1->text().trimmed().isEmpty())
            break;
        statement = u"POField"_s;
        params.insert(u"col"_s, s.field.toLower());
        params.insert(u"t"_s, likePattern(Edit1->text().trimmed()));
        break;
    default: break;
    }
    TClientDataSet *list = m_window->CDDJFindMtoD;
    list->Close();
    list->SetStatement(statement);
    list->SetParams(params);
    try {
        list->Open();
    } catch (const TDbError &e) {
        Shell::MessageWithDetails(this, u"数据处理不成功！"_s, u"系统提示"_s, QMessageBox::Critical, e.Message());
        return;
    }
    // A search that found nothing leaves the order behind as it is.
    if (list->RecordCount() > 0)
        m_window->LoadListedDoc();
    ShowListCount();
}

void TW_F_C::RadioClick(int mode)
{
    state().mode = mode;
    RunListQuery();
}

void TW_F_C::BtnDateClick()
{
    state().mode = DateRange;
    state().date1 = DateTimePicker1->date().toString(u"yyyy-MM-dd"_s);
    state().date2 = DateTimePicker2->date().toString(u"yyyy-MM-dd"_s);
    RunListQuery();
}

void TW_F_C::BtnFieldClick()
{
    state().mode = FieldSearch;
    const int i = ComTitle6->currentIndex();
    state().field = i >= 0 ? ComField6->itemText(i) : QString();
    if (ComTitle6->currentText().isEmpty() || !searchable(state().field)) {
        Shell::Message(this, u"请选择条件"_s, u"系统提示"_s, QMessageBox::Information);
        return;
    }
    RunListQuery();
}
