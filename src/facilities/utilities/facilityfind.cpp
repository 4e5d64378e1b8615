// The find dialog of the facility documents (TFacilityFindForm, facilitydoc.h).

#include "facilities/utilities/facilitydoc.h"

#include "core/gridtools.h"
#include "docwindow/serverfindform.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"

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

const QString Caption = u"系统提示"_s;
const QString ActionFailedText = u"数据处理不成功！"_s;

QString L(const char *s)
{
    return QString::fromUtf8(s);
}

QStringList split(const char *s)
{
    return QString::fromUtf8(s).split(u',', Qt::SkipEmptyParts);
}

} // namespace

TFacilityFindForm::TFacilityFindForm(TFacilityDocWindow *window) : QDialog(window), m_window(window)
{
    const TFacilityDocConsts &c = window->Consts();
    setObjectName(L(c.FindClassName));
    setWindowTitle(L(c.FindCaption));
    auto *layout = new QVBoxLayout(this);

    auto *rows = new QGridLayout;
    rows->addWidget(new QLabel(u"按时间段"_s, this), 0, 0);
    DateTimePicker1 = new QDateEdit(QDate::currentDate(), this);
    DateTimePicker1->setObjectName(u"DateTimePicker1"_s);
    DateTimePicker1->setDisplayFormat(u"yyyy/MM/dd"_s);
    DateTimePicker1->setCalendarPopup(true);
    rows->addWidget(DateTimePicker1, 0, 1);
    rows->addWidget(new QLabel(u"至"_s, this), 0, 2);
    DateTimePicker2 = new QDateEdit(QDate::currentDate(), this);
    DateTimePicker2->setObjectName(u"DateTimePicker2"_s);
    DateTimePicker2->setDisplayFormat(u"yyyy/MM/dd"_s);
    DateTimePicker2->setCalendarPopup(true);
    rows->addWidget(DateTimePicker2, 0, 3);
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2})
        d->setMinimumWidth(d->fontMetrics().horizontalAdvance(u"2026-12-31"_s) + 40);
    BitBtn3 = new QPushButton(u"刷  新"_s, this);
    rows->addWidget(BitBtn3, 0, 4);
    rows->addWidget(new QLabel(u"查询条件"_s, this), 1, 0);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(u"ComboBox1"_s);
    ComboBox1->addItems(split(c.SearchTitles));
    m_searchFields = split(c.SearchFields);
    rows->addWidget(ComboBox1, 1, 1);
    rows->addWidget(new QLabel(u"内容"_s, this), 1, 2);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(u"Edit1"_s);
    rows->addWidget(Edit1, 1, 3);
    BitBtn4 = new QPushButton(u"刷  新 &R"_s, this);
    rows->addWidget(BitBtn4, 1, 4);
    rows->setColumnStretch(3, 1);
    layout->addLayout(rows);

    auto *states = new QGroupBox(this);
    auto *stateRow = new QHBoxLayout(states);
    auto *group = new QButtonGroup(this);
    auto radio = [&](const QString &name, const QString &text, int mode) {
        auto *r = new QRadioButton(text, states);
        r->setObjectName(name);
        stateRow->addWidget(r);
        group->addButton(r, mode);
        return r;
    };
    RadioButton1 = radio(u"RadioButton1"_s, u"已审核"_s, Audited);
    RadioButton2 = radio(u"RadioButton2"_s, u"未审核"_s, Unaudited);
    RadioButton3 = radio(u"RadioButton3"_s, u"已作废"_s, Void);
    RadioButton4 = radio(u"RadioButton4"_s, u"全部"_s, All);
    stateRow->addStretch();
    connect(group, &QButtonGroup::idClicked, this, [this](int mode) { RunMode(mode); });
    layout->addWidget(states);

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    const QStringList fields = split(c.FindFields);
    const QStringList titles = split(c.FindTitles);
    QVector<TColumnEh> cols;
    for (int i = 0; i < fields.size(); ++i) {
        TColumnEh col(fields[i], titles.value(i, fields[i]), i == 0 ? 110 : 120);
        col.ReadOnly = true;
        cols << col;
    }
    DBGridEh1->SetColumns(cols);
    DBGridEh1->SetDataSet(window->HeaderList);
    BindGridCursor(DBGridEh1, window->HeaderList);
    layout->addWidget(DBGridEh1, 1);
    connect(DBGridEh1, &QAbstractItemView::clicked, this, [this] {
        if (m_window)
            m_window->LoadListedDoc();
    });
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, [this] {
        if (m_window)
            m_window->LoadListedDoc();
        accept();
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = new QPushButton(u"选 定 &X"_s, this);
    BitBtn2 = new QPushButton(u"退 出 &Q"_s, this);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    for (QPushButton *b : {BitBtn3, BitBtn4, BitBtn1, BitBtn2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(BitBtn3, &QPushButton::clicked, this, [this] { RunMode(DateRange); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { RunMode(FieldSearch); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (m_window)
            m_window->LoadListedDoc();
        accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    Edit1->setFocus();
    resize(560, 440);
}

void TFacilityFindForm::keyPressEvent(QKeyEvent *event)
{
    // Enter in the text box only moves on to its button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (Edit1->hasFocus())
            BitBtn4->setFocus();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFacilityFindForm::RunMode(int mode)
{
    if (!m_window)
        return false;
    QString statement = u"List"_s;
    QVariantMap params;
    switch (mode) {
    case Audited: statement = u"Audited"_s; break;
    case Unaudited: statement = u"Unaudited"_s; break;
    case Void: statement = u"Void"_s; break;
    case DateRange:
        // The whole of the last day counts.
        statement = u"Dates"_s;
        params.insert(u"d1"_s, DateTimePicker1->date().toString(u"yyyy-MM-dd"_s));
        params.insert(u"d2"_s, DateTimePicker2->date().addDays(1).toString(u"yyyy-MM-dd"_s));
        break;
    case FieldSearch: {
        const int i = ComboBox1->currentIndex();
        if (ComboBox1->currentText().trimmed().isEmpty() || i < 0 || i >= m_searchFields.size()) {
            Shell::Message(this, u"请选择条件"_s, Caption, QMessageBox::Information);
            return false;
        }
        statement = u"Field"_s;
        params.insert(u"col"_s, m_searchFields[i]);
        params.insert(u"t"_s, ServerFind::LikePattern(Edit1->text().trimmed()));
        break;
    }
    default: break;
    }
    TClientDataSet *list = m_window->HeaderList;
    try {
        list->Close();
        list->SetStatement(statement);
        list->SetParams(params);
        list->Open();
        list->First();
    } catch (const TDbError &) {
        Shell::Message(this, ActionFailedText, Caption, QMessageBox::Critical);
        return false;
    }
    m_window->LoadListedDoc();
    return true;
}
