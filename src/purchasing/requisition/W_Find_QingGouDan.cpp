#include "purchasing/requisition/W_Find_QingGouDan.h"

#include "core/gridtools.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "purchasing/requisition/W_QingGouDan.h"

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

// The typed text is searched as it stands: wildcards in it match only themselves.
QString likePattern(const QString &text)
{
    QString t = text;
    t.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
    return u"%"_s + t + u"%"_s;
}

} // namespace

TW_F_Q::TW_F_Q(TW_QG *window) : QDialog(window), m_window(window)
{
    setObjectName(u"TW_F_Q"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(false);

    auto *layout = new QVBoxLayout(this);
    auto *rows = new QGridLayout;
    rows->addWidget(new QLabel(u"按时间段"_s, this), 0, 0);
    auto date = [this] {
        auto *d = new QDateEdit(QDate::currentDate(), this);
        d->setDisplayFormat(u"yyyy-MM-dd"_s);
        d->setCalendarPopup(true);
        d->setMinimumWidth(110);
        return d;
    };
    DateTimePicker1 = date();
    rows->addWidget(DateTimePicker1, 0, 1);
    rows->addWidget(new QLabel(u"至"_s, this), 0, 2);
    DateTimePicker2 = date();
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
    rows->setColumnStretch(3, 1);
    layout->addLayout(rows);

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
    RadioButton5 = radio(u"已结清"_s, Settled);
    RadioButton4 = radio(u"全部"_s, All);
    connect(group, &QButtonGroup::idClicked, this, &TW_F_Q::RunListQuery);
    layout->addWidget(states);

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    DBGridEh1->SetColumns({TColumnEh(u"SQ_NO"_s, u"请购单号"_s, 110), TColumnEh(u"Q_Ri"_s, u"请购日期"_s, 85),
                           TColumnEh(u"QGDX"_s, u"请购对象"_s, 150), TColumnEh(u"JBR"_s, u"请购人"_s, 70),
                           TColumnEh(u"QGBM"_s, u"请购部门"_s, 90)});
    DBGridEh1->SetEditing(false);
    if (m_window) {
        DBGridEh1->SetDataSet(m_window->CD_QGD_list);
        BindGridCursor(DBGridEh1, m_window->CD_QGD_list);
        connect(DBGridEh1, &QAbstractItemView::clicked, this, [this] {
            if (m_window)
                m_window->LoadListedDoc();
        });
    }
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, &QDialog::accept);
    layout->addWidget(DBGridEh1, 1);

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
    connect(BtnDate, &QPushButton::clicked, this, &TW_F_Q::BtnDateClick);
    connect(BtnField, &QPushButton::clicked, this, &TW_F_Q::BtnFieldClick);
    connect(BtnSelect, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnQuit, &QPushButton::clicked, this, &QDialog::reject);

    for (int col = 0; col < DBGridEh1->ColumnCount(); ++col) {
        ComTitle6->addItem(DBGridEh1->Column(col).Caption());
        ComField6->addItem(DBGridEh1->Column(col).FieldName);
    }
    ComTitle6->setCurrentIndex(0);
    TColumnEh col = DBGridEh1->Column(0);
    col.FooterRef() = FooterCount();
    DBGridEh1->UpdateColumn(0, col);
    DBGridEh1->SetFooterRowCount(1);
    ShowListCount();
    resize(600, 420);
}

void TW_F_Q::keyPressEvent(QKeyEvent *event)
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

void TW_F_Q::ShowListCount()
{
    const int n = m_window && m_window->CD_QGD_list->Active() ? m_window->CD_QGD_list->RecordCount() : 0;
    setWindowTitle(u"查找"_s + Requisition::Title + u"(共"_s + QString::number(n) + u"笔)"_s);
}

void TW_F_Q::RunListQuery(int mode)
{
    if (!m_window)
        return;
    QString statement = u"All"_s;
    QVariantMap params;
    switch (mode) {
    case Audited: statement = u"Audited"_s; break;
    case Unaudited: statement = u"Unaudited"_s; break;
    case Void: statement = u"Void"_s; break;
    case Settled: statement = u"Settled"_s; break;
    case DateRange:
        statement = u"Dates"_s;
        params.insert(u"d1"_s, DateTimePicker1->date().toString(u"yyyy-MM-dd"_s));
        params.insert(u"d2"_s, DateTimePicker2->date().addDays(1).toString(u"yyyy-MM-dd"_s));
        break;
    case FieldSearch: {
        const int i = ComTitle6->currentIndex();
        statement = u"Field"_s;
        params.insert(u"col"_s, ComField6->itemText(i));
        params.insert(u"t"_s, likePattern(Edit1->text().trimmed()));
        break;
    }
    default: break;
    }
    TClientDataSet *list = m_window->CD_QGD_list;
    list->Close();
    list->SetStatement(statement);
    list->SetParams(params);
    try {
        list->Open();
    } catch (const TDbError &e) {
        Shell::MessageWithDetails(this, u"数据处理不成功！"_s, u"系统提示"_s, QMessageBox::Critical, e.Message());
        ShowListCount();
        return;
    }
    m_window->LoadListedDoc();
    ShowListCount();
}

void TW_F_Q::BtnDateClick()
{
    RunListQuery(DateRange);
}

void TW_F_Q::BtnFieldClick()
{
    if (ComTitle6->currentIndex() < 0 || ComTitle6->currentText().isEmpty()) {
        Shell::Message(this, u"请选择条件"_s, u"系统提示"_s, QMessageBox::Information);
        return;
    }
    RunListQuery(FieldSearch);
}
