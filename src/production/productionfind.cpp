#include "production/productionfind.h"

#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "production/productiondocwindow.h"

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

namespace ProductionFinds {
const TFindConsts Order{"TM_ZhiZaoDan_F", "生产制造单", true, false, false};
const TFindConsts Plan{"TM_ZhSh_F", "周计划单", false, false, false};
const TFindConsts View{"TM_ZhiZaoDan_FView", "生产制造单", true, true, false};
const TFindConsts Quick{"TM_ZhiZaoDan_FView2", "", true, true, true};
} // namespace ProductionFinds

TProductionFindForm::TProductionFindForm(QWidget *ownerWindow, TFindOwner *owner, const TFindConsts &consts)
    : QDialog(ownerWindow), m_ownerWindow(ownerWindow), m_owner(owner), m_consts(consts)
{
    setObjectName(QString::fromUtf8(consts.ClassName));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (consts.Quick)
        setWindowFlag(Qt::FramelessWindowHint, true);
    setModal(false);
    setWindowTitle(consts.Quick ? u"精简查找"_s : u"查找"_s + QString::fromUtf8(consts.Subject));
    resize(620, 420);

    const QString refresh = consts.OneBlank ? u"刷 新"_s : u"刷  新"_s;
    auto *layout = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    ComTitle = new QComboBox;
    ComTitle->setObjectName(u"ComTitle"_s);
    ComField = new QComboBox;
    ComField->setObjectName(u"ComField"_s);
    ComField->hide();
    Edit1 = new QLineEdit;
    Edit1->setObjectName(u"Edit1"_s);
    Edit1->installEventFilter(this);
    BitBtnContent = new QPushButton(refresh + u" &R"_s);
    BitBtnContent->setObjectName(u"BitBtnContent"_s);
    BitBtnExit = new QPushButton(u"退 出 &Q"_s);
    BitBtnExit->setObjectName(u"BitBtnExit"_s);
    connect(BitBtnContent, &QPushButton::clicked, this, [this] { RunMode(Content); });
    connect(BitBtnExit, &QPushButton::clicked, this, &QDialog::hide);

    // The grid's columns; the condition lists follow them.
    QVector<TColumnEh> cols{TColumnEh(u"Top_NO"_s, u"流水单号"_s, 110), TColumnEh(u"Top_RQ"_s, u"录入日期"_s, 140),
                            TColumnEh(u"Top_LuRuYuan"_s, u"录入员"_s, 80)};
    if (consts.ProdNoColumn)
        cols << TColumnEh(u"ShChDHao"_s, u"生产单号"_s, 110);
    if (!consts.Quick)
        cols << TColumnEh(u"X_RQ1"_s, u"最后修改时间"_s, 140);
    for (TColumnEh &c : cols)
        c.ReadOnly = true;
    for (const TColumnEh &c : cols) {
        ComField->addItem(c.FieldName);
        ComTitle->addItem(c.Title);
    }

    if (consts.Quick) {
        g->addWidget(new QLabel(u"查询条件"_s), 0, 0);
        g->addWidget(ComTitle, 0, 1);
        g->addWidget(new QLabel(u"内容"_s), 0, 2);
        g->addWidget(Edit1, 0, 3);
        g->addWidget(BitBtnContent, 0, 4);
        g->addWidget(BitBtnExit, 0, 5);
        g->setColumnStretch(3, 1);
        layout->addLayout(g);
    } else {
        DateTimePicker1 = new QDateEdit;
        DateTimePicker1->setObjectName(u"DateTimePicker1"_s);
        DateTimePicker2 = new QDateEdit;
        DateTimePicker2->setObjectName(u"DateTimePicker2"_s);
        for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
            d->setCalendarPopup(true);
            d->setDisplayFormat(u"yyyy/MM/dd"_s);
            d->setMinimumWidth(120);
        }
        BitBtnDates = new QPushButton(refresh);
        BitBtnDates->setObjectName(u"BitBtnDates"_s);
        BitBtnSelect = new QPushButton(u"选 定 &X"_s);
        BitBtnSelect->setObjectName(u"BitBtnSelect"_s);
        connect(BitBtnDates, &QPushButton::clicked, this, [this] { RunMode(Dates); });
        connect(BitBtnSelect, &QPushButton::clicked, this, &QDialog::hide);
        g->addWidget(new QLabel(u"按时间段"_s), 0, 0);
        g->addWidget(DateTimePicker1, 0, 1);
        g->addWidget(new QLabel(u"至"_s), 0, 2);
        g->addWidget(DateTimePicker2, 0, 3);
        g->addWidget(BitBtnDates, 0, 4);
        g->addWidget(new QLabel(u"查询条件"_s), 1, 0);
        g->addWidget(ComTitle, 1, 1);
        g->addWidget(new QLabel(u"内容"_s), 1, 2);
        g->addWidget(Edit1, 1, 3);
        g->addWidget(BitBtnContent, 1, 4);
        g->setColumnStretch(3, 1);
        layout->addLayout(g);
        auto *radios = new QHBoxLayout;
        RadioButton1 = new QRadioButton(u"已结案"_s);
        RadioButton2 = new QRadioButton(u"已审核/未结案"_s);
        RadioButton3 = new QRadioButton(u"已作废"_s);
        RadioButton4 = new QRadioButton(u"全部"_s);
        RadioButton5 = new QRadioButton(u"未审核/未结案"_s);
        const QList<QPair<QRadioButton *, int>> modes{{RadioButton1, Closed}, {RadioButton2, AuditedOpen},
                                                      {RadioButton3, Void},   {RadioButton4, All},
                                                      {RadioButton5, Unaudited}};
        int i = 1;
        for (const auto &[b, mode] : modes) {
            b->setObjectName(u"RadioButton"_s + QString::number(i++));
            radios->addWidget(b);
            connect(b, &QRadioButton::clicked, this, [this, mode] { RunMode(mode); });
        }
        radios->addStretch(1);
        radios->addWidget(BitBtnSelect);
        radios->addWidget(BitBtnExit);
        layout->addLayout(radios);
    }

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    DBGridEh1->SetDataSet(owner->FindList());
    DBGridEh1->SetColumns(cols);
    layout->addWidget(DBGridEh1, 1);
    connect(DBGridEh1, &QAbstractItemView::clicked, this, [this](const QModelIndex &) {
        if (m_owner)
            m_owner->ShowListRow(DBGridEh1->CurrentSourceRow());
    });
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, [this](int) {
        if (BitBtnSelect)
            BitBtnSelect->click();
    });
}

void TProductionFindForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (DateTimePicker1) {
        DateTimePicker1->setDate(QDate::currentDate());
        DateTimePicker2->setDate(QDate::currentDate());
    }
    ComTitle->setCurrentIndex(m_consts.Quick ? ComTitle->findText(u"生产单号"_s) : 0);
    ShowFindCount();
    Edit1->setFocus();
}

bool TProductionFindForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BitBtnContent->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TProductionFindForm::ShowFindCount()
{
    if (m_consts.Quick)
        return;
    const int n = m_owner && m_owner->FindList() && m_owner->FindList()->Active() ? m_owner->FindList()->RecordCount() : 0;
    DBGridEh1->SetFooterRowCount(1);
    const int c = DBGridEh1->ColumnByField(u"Top_NO"_s);
    if (c >= 0) {
        TColumnFooter f;
        f.ValueType = TFooterValueType::fvtCount;
        DBGridEh1->SetColumnFooter(c, f);
    }
    setWindowTitle(u"查找"_s + QString::fromUtf8(m_consts.Subject) + u"(共"_s + QString::number(n) + u"笔)"_s);
}

bool TProductionFindForm::RunMode(int mode)
{
    if (!m_owner)
        return false;
    QString statement;
    QVariantMap params;
    switch (mode) {
    case Closed: statement = u"Closed"_s; break;
    case AuditedOpen: statement = u"AuditedOpen"_s; break;
    case Void: statement = u"Void"_s; break;
    case All: statement = u"All"_s; break;
    case Unaudited: statement = u"Unaudited"_s; break;
    case Dates:
        statement = u"Dates"_s;
        // The whole of the last day belongs to the range.
        params.insert(u"d1"_s, DateTimePicker1->date().toString(u"yyyy-MM-dd"_s));
        params.insert(u"d2"_s, DateTimePicker2->date().addDays(1).toString(u"yyyy-MM-dd"_s));
        break;
    case Content: {
        const int i = ComTitle->currentIndex();
        if (ComTitle->currentText().trimmed().isEmpty() || i < 0) {
            Shell::Message(this, u"请选择条件"_s, u"系统提示"_s, QMessageBox::Information);
            return false;
        }
        statement = m_consts.Quick ? u"Quick"_s : u"Field"_s;
        params.insert(u"col"_s, ComField->itemText(i));
        params.insert(u"t"_s, Production::LikePattern(Edit1->text()));
        break;
    }
    default: return false;
    }
    m_mode = mode;
    const bool ok = m_owner->RunFind(statement, params);
    ShowFindCount();
    return ok;
}
