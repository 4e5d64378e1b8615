// The find dialogs: the pass panel's search, the sample notice and register
// finds and the notice select dialog.
#include "facilities/gate/gateforms.h"

#include "core/gridtools.h"
#include "core/pickdispatch.h"
#include "core/rights.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace GateForms;

namespace {

QString L(const char *s) { return QString::fromUtf8(s); }

constexpr const char *PassConditions[] = {"进入日期", "车辆牌号", "车辆所属单位", "审核人"};
constexpr const char *PassConditionFields[] = {"RQ", "ChePai", "Danwei", "shr"};
constexpr TGateFindColumn PassColumns[] = {
    {"B_NO", "放行单编号", 100}, {"RQ", "日期", 90}, {"ChePai", "车辆牌号", 100}, {"Danwei", "车辆单位", 140},
    {"shr", "审核人", 70},
};
constexpr TGateFindConsts PassFind{"TB_FXT_List", "查找", PassConditions, PassConditionFields, 1, "内容",
                                   PassColumns, "选定", "退出", 560, 380};

constexpr const char *NoticeConditions[] = {"流水单号", "来单日期", "档案号码", "样板型号"};
constexpr const char *NoticeConditionFields[] = {"YB_NO", "YB_LaiRQ", "YB_DH", "YB_NAME"};
constexpr TGateFindColumn NoticeColumns[] = {
    {"YB_NO", "流水单号", 110}, {"YB_LaiRQ", "来单日期", 90}, {"YB_DH", "档案号码", 100}, {"YB_NAME", "样板型号", 120},
};
constexpr TGateFindConsts NoticeFind{"TE_F_YBT", "查找", NoticeConditions, NoticeConditionFields, 3, "",
                                     NoticeColumns, "选 定 &X", "退 出 &Q", 640, 440};
constexpr TGateFindConsts NoticeSelect{"TE_F_Sel", "转入数据", NoticeConditions, NoticeConditionFields, 3, "",
                                       NoticeColumns, "选 定 &X", "退 出 &Q", 640, 440};
// the select dialog shows the notice's state beside it
constexpr TGateFindColumn NoticeStateColumns[] = {{"ZTText", "状态", 60}, {"ZFText", "状态1", 60}};

constexpr const char *SampleConditions[] = {"流水单号", "完成日期", "样板单号", "出板日期", "样板型号"};
constexpr const char *SampleConditionFields[] = {"YB_NO", "YB_JhRQ", "YB_DH", "YB_ChuBRQ", "YB_NAME"};
constexpr TGateFindColumn SampleColumns[] = {
    {"YB_NO", "流水单号", 110}, {"YB_JhRQ", "完成日期", 90}, {"YB_DH", "样板单号", 100}, {"YB_NAME", "样板型号", 120},
    {"YB_ChuBRQ", "出板日期", 90},
};
constexpr TGateFindConsts SampleFind{"TE_F_YB", "查找", SampleConditions, SampleConditionFields, 0, "",
                                     SampleColumns, "选 定 &X", "退 出 &Q", 640, 440};

const TGateFindConsts &noticeFindOf(const TGateWindow *window, bool select)
{
    if (select)
        return NoticeSelect;
    return window && window->Consts().KindId == 8014 ? SampleFind : NoticeFind;
}

} // namespace

// ================================================================ the family

TGateFindDialog::TGateFindDialog(const TGateFindConsts &consts, QWidget *parent) : QDialog(parent), m_find(consts)
{
    setWindowTitle(L(consts.Title));
    setObjectName(L(consts.ObjectName));
}

void TGateFindDialog::buildConditionRow(QHBoxLayout *row)
{
    ComboBox1 = new QComboBox(this);
    for (const char *c : m_find.Conditions)
        ComboBox1->addItem(L(c));
    ComboBox1->setCurrentIndex(m_find.Condition);
    Edit1 = new QLineEdit(this);
    row->addWidget(new QLabel(u"查询条件"_s, this));
    row->addWidget(ComboBox1);
    if (*m_find.TextLabel)
        row->addWidget(new QLabel(L(m_find.TextLabel), this));
    row->addWidget(Edit1, 1);
}

void TGateFindDialog::buildGrid(QVBoxLayout *v, TClientDataSet *list, std::span<const TGateFindColumn> extra)
{
    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->SetDataSet(list);
    QVector<TColumnEh> cols;
    for (const auto &part : {m_find.Columns, extra})
        for (const TGateFindColumn &c : part)
            cols << TColumnEh(L(c.Field), L(c.Title), c.Width);
    for (TColumnEh &c : cols)
        c.ReadOnly = true;
    DBGridEh1->SetColumns(cols);
    BindGridCursor(DBGridEh1, list);
    v->addWidget(DBGridEh1, 1);
}

QHBoxLayout *TGateFindDialog::buildButtons(QPushButton *&choose, QPushButton *&quit)
{
    auto *buttons = new QHBoxLayout;
    choose = new QPushButton(L(m_find.ChooseCaption), this);
    quit = new QPushButton(L(m_find.QuitCaption), this);
    buttons->addStretch(1);
    return buttons;
}

void TGateFindDialog::finishButtons(QVBoxLayout *v, QHBoxLayout *buttons, QPushButton *choose, QPushButton *quit)
{
    buttons->addWidget(choose);
    buttons->addWidget(quit);
    v->addLayout(buttons);
    resize(m_find.Width, m_find.Height);
}

QString TGateFindDialog::conditionField()
{
    const int i = ComboBox1->currentIndex();
    if (i < 0 || i >= int(m_find.ConditionFields.size())) {
        Shell::Message(this, u"请选择条件"_s, Caption, QMessageBox::Information);
        return {};
    }
    return L(m_find.ConditionFields[i]);
}

// ================================================================ pass search

TB_FXT_List::TB_FXT_List(TGateWindow *panel) : TGateFindDialog(PassFind, panel), m_panel(panel)
{
    auto *v = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    buildConditionRow(row);
    v->addLayout(row);
    buildGrid(v, panel->List);
    QPushButton *choose = nullptr, *quit = nullptr;
    finishButtons(v, buildButtons(choose, quit), choose, quit);
    connect(Edit1, &QLineEdit::textChanged, this, &TB_FXT_List::Search);
    connect(choose, &QPushButton::clicked, this, &QDialog::accept);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, [this](int) { accept(); });
    connect(DBGridEh1, &TDBGridEh::CurrentRowChanged, this, [this](int) { m_panel->ShowCurrentRow(); });
    Edit1->setFocus();
}

bool TB_FXT_List::Search(const QString &text)
{
    const QString col = conditionField();
    if (col.isEmpty())
        return false;
    return m_panel->LoadList(u"Search"_s, {{u"col"_s, col}, {u"pattern"_s, Contains(text)}});
}

// ================================================================ sample finds and the notice select

TE_F_YBT::TE_F_YBT(TGateWindow *window, bool select, QWidget *parent)
    : TGateFindDialog(noticeFindOf(window, select), parent), m_window(window), m_select(select)
{
    auto *v = new QVBoxLayout(this);
    auto *row1 = new QHBoxLayout;
    buildConditionRow(row1);
    auto *refresh = new QPushButton(u"刷  新 &R"_s, this);
    row1->addWidget(refresh);
    v->addLayout(row1);
    auto *row2 = new QHBoxLayout;
    const QDate today = QDate::currentDate();
    DateTimePicker1 = new QDateEdit(QDate(today.year(), today.month(), 1), this);
    DateTimePicker2 = new QDateEdit(QDate(today.year(), today.month(), today.daysInMonth()), this);
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
        d->setDisplayFormat(u"yyyy/MM/dd"_s);
        d->setCalendarPopup(true);
    }
    auto *dates = new QPushButton(u"刷  新"_s, this);
    row2->addWidget(DateTimePicker1);
    row2->addWidget(new QLabel(u"至"_s, this));
    row2->addWidget(DateTimePicker2);
    row2->addWidget(dates);
    RadioButton1 = new QRadioButton(u"已审核"_s, this);
    RadioButton2 = new QRadioButton(u"未审核"_s, this);
    RadioButton3 = new QRadioButton(u"已作废"_s, this);
    RadioButton4 = new QRadioButton(u"全部"_s, this);
    int which = 0;
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3, RadioButton4}) {
        row2->addWidget(r);
        const int w = ++which;
        connect(r, &QRadioButton::clicked, this, [this, w] { State(w); });
    }
    row2->addStretch(1);
    v->addLayout(row2);

    if (select) {
        List = new TClientDataSet(this);
        List->SetProvider(Provider(u"DP_E_YangBan_Sel"_s));
    } else {
        List = window->List;
    }
    buildGrid(v, List, select ? std::span<const TGateFindColumn>(NoticeStateColumns)
                              : std::span<const TGateFindColumn>());
    QHBoxLayout *buttons = buildButtons(BitBtn1, BitBtn2);
    if (select) {
        BitBtn5 = new QPushButton(u"编  辑 &E"_s, this);
        buttons->addWidget(BitBtn5);
        connect(BitBtn5, &QPushButton::clicked, this, [this] {
            QString message;
            if (!CheckViewRight(8015, message)) {
                Shell::Message(this, message, Caption, QMessageBox::Critical);
                return;
            }
            reject();
            OpenGated(this, 8015, u"TE_YangBTong"_s);
        });
    }
    finishButtons(v, buttons, BitBtn1, BitBtn2);

    connect(refresh, &QPushButton::clicked, this, &TE_F_YBT::Search);
    connect(Edit1, &QLineEdit::returnPressed, refresh, [refresh] { refresh->setFocus(); });
    connect(dates, &QPushButton::clicked, this, &TE_F_YBT::Dates);
    connect(BitBtn1, &QPushButton::clicked, this, &TE_F_YBT::Choose);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, [this](int) { Choose(); });
    connect(DBGridEh1, &TDBGridEh::CurrentRowChanged, this, [this](int) {
        if (m_window && !m_select)
            m_window->ShowCurrentRow();
    });
    if (select)
        run(u"Open"_s);
    Edit1->setFocus();
}

bool TE_F_YBT::run(const QString &statement, const QVariantMap &params)
{
    bool ok = true;
    if (m_select) {
        try {
            List->Close();
            OpenStatement(*List, statement, params);
        } catch (const TDbError &e) {
            Shell::MessageWithDetails(this, FailedText, Caption, QMessageBox::Critical, e.Message());
            ok = false;
        }
    } else {
        ok = m_window->LoadList(statement, params);
    }
    if (ok && List->RecordCount() > 0)
        DBGridEh1->SetCurrentSourceRow(0);
    return ok;
}

bool TE_F_YBT::Search()
{
    const QString col = conditionField();
    if (col.isEmpty())
        return false;
    return run(u"Field"_s, {{u"col"_s, col}, {u"pattern"_s, Contains(Edit1->text())}});
}

bool TE_F_YBT::Dates()
{
    return run(u"Dates"_s, {{u"d1"_s, DateTimePicker1->date().toString(Qt::ISODate)},
                            {u"d2"_s, DateTimePicker2->date().addDays(1).toString(Qt::ISODate)}});
}

bool TE_F_YBT::State(int which)
{
    static const char *const names[] = {"Audited", "Unaudited", "Void", "All"};
    if (which < 1 || which > 4)
        return false;
    return run(L(names[which - 1]));
}

QString TE_F_YBT::Refusal() const
{
    if (List->RecordCount() <= 0 || List->RecNo() < 0)
        return u"请选择内容"_s;
    const QString zt = TextOf(List->FieldByName(u"zt"_s));
    const QString zf = TextOf(List->FieldByName(u"zf"_s));
    if (zt == u"N"_s || zt.isEmpty())
        return u"此单未审核不能选取。"_s;
    if (zf == u"Y"_s)
        return u"此单已作废不能选取。"_s;
    if (TextOf(List->FieldByName(u"YB_JY"_s)) != u"合格"_s)
        return u"此单检验结果不合格，不能出板。"_s;
    return {};
}

void TE_F_YBT::Choose()
{
    if (!m_select) {
        accept();
        return;
    }
    const QString refusal = Refusal();
    if (!refusal.isEmpty()) {
        Shell::Message(this, refusal, CaptionShort, QMessageBox::Information);
        return;
    }
    SetPickResult(QString(), TextOf(List->FieldByName(u"YB_NO"_s)), QString());
    accept();
}
