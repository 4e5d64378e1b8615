/*
 * Runs three consumables lists through one window class that asks server providers for rows
 * instead of carrying SQL. A table of kinds, looked up by class name, supplies the provider, the
 * type boxes and the party titles. A type box click empties the result and records the type;
 * MayRunReport then tests that a box is ticked, and RunReportQuery turns the ticks into a
 * statement name and reopens the data set. The chosen type is kept per class name outside the
 * window, where ReportType reads it.
 */
#include "reports/reportmembers_consumables.h"

#include "core/datamodule.h"
#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "reports/reportpieces.h"
#include "reports/serverresult.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using R = TColRole;
using F = TColFoot;

// The columns every list shares after its party column.
#define YHP_LINE_COLUMNS                                                                                              \
    {"DBM", "货品编码", R::Text, F::None, 90}, {"mcxh", "货品名称", R::Text, F::None, 140},                          \
        {"gg", "货品规格", R::Text, F::None, 110}, {"dw", "单位", R::Text, F::None, 40},                             \
        {"DNU", "数量", R::Qty, F::Sum, 70}, {"DJJ", "单价", R::Price, F::None, 70},                                 \
        {"DJE", "金额", R::Amount, F::Sum, 90}, {"yqdh", "原始单号", R::Text, F::None, 100},                         \
        {"Mbz", "单据备注", R::Text, F::None, 120}

#define YHP_TAIL_COLUMNS(HANDLER)                                                                                     \
    {"jbrName", HANDLER, R::Text, F::None, 70}, {"MzdrName", "制单人", R::Text, F::None, 70},                        \
        {"JianDanRQ", "建单日期", R::Text, F::None, 130}, {"DBZ", "明细备注", R::Text, F::None, 120},              \
        RP_GOODS_CARD_COLUMNS, {"ztText", "状态", R::Text, F::None, 60}

// Unit prices are never summed: the footers sum quantities and amounts only.
const TReportColumn RequisitionColumns[] = {
    {"zf", "作废否", R::Void, F::None, 46},
    {"Mno", "请购单号", R::Text, F::Caption, 110},
    {"Mdate", "请购日期", R::Date, F::Count, 80},
    {"bumName", "部门名称", R::Text, F::None, 120},
    YHP_LINE_COLUMNS,
    {"Mshr", "审核人", R::Text, F::None, 70},
    YHP_TAIL_COLUMNS("请购人"),
};

// Receipt and issue lists share these columns. The party title here is a starting value that
// setPartyTitle replaces as the type changes.
const TReportColumn MovementColumns[] = {
    {"zf", "作废否", R::Void, F::None, 46},
    {"Mno", "单号", R::Text, F::Caption, 110},
    {"Mdate", "日期", R::Date, F::Count, 80},
    {"bumName", "供应厂商", R::Text, F::None, 140},
    YHP_LINE_COLUMNS,
    {"Topck", "仓库", R::Text, F::None, 80},
    YHP_TAIL_COLUMNS("经办人"),
};

#undef YHP_LINE_COLUMNS
#undef YHP_TAIL_COLUMNS

// A member's server side and its type boxes.
struct TYHPReportKind {
    const char *className;
    const char *provider;
    bool typed;
    // Type numbers start at 1 and these arrays at 0, so type 2 uses entry 1 of both.
    const char *boxes[3];
    const char *partyTitles[3];
    bool thirdShown;
};

constexpr TYHPReportKind Kinds[] = {
    {"TwmsYHPSQ", "DPYHPSQView", false, {"", "", ""}, {"部门名称", "部门名称", "部门名称"}, false},
    {"TwmsYHPRuKu", "DPYHPRuKuView", true, {"采购进货", "部门退料", "部门退料(坏料)"},
     {"供应厂商", "部门", "部门"}, true},
    {"TwmsYHPChuKu", "DPYHPChuKuView", true, {"部门领料", "采购退货", "部门退料(坏料)"},
     {"部门名称", "供应厂商", "部门名称"}, false},
};

// An unknown class falls back to the requisition entry, so a new member without its own entry
// would silently read that provider and show no type boxes.
const TYHPReportKind &kindOf(const TReportConsts &consts)
{
    for (const TYHPReportKind &k : Kinds)
        if (QLatin1String(k.className) == QLatin1String(consts.ClassName))
            return k;
    return Kinds[0];
}

// Created on first use and shared by all windows; the key is the class name, not the single
// window.
QHash<QString, int> &reportTypes()
{
    static QHash<QString, int> t;
    return t;
}

const QString TypeMissingText = u"报表类型不能为空，请选择。"_s;

} // namespace

namespace YHPReports {

const TReportConsts TwmsYHPSQ{.ClassName = "TwmsYHPSQ", .FuncId = 802001, .Title = "易耗品请购单明细表",
                              .Variant = TReportVariant::Detail, .Columns = RequisitionColumns, .FrozenCols = 5,
                              .Party = &DepartmentParty, .PartyLabel = "部门名称", .PartyColumn = "Mbumid",
                              .CodeEditName = "EditID"};
const TReportConsts TwmsYHPRuKu{.ClassName = "TwmsYHPRuKu", .FuncId = 802101, .Title = "易耗品入库单明细表",
                                .Variant = TReportVariant::Detail, .Columns = MovementColumns, .FrozenCols = 5,
                                .CodeEditName = "EditID"};
const TReportConsts TwmsYHPChuKu{.ClassName = "TwmsYHPChuKu", .FuncId = 802201, .Title = "易耗品出库单明细表",
                                 .Variant = TReportVariant::Detail, .Columns = MovementColumns, .FrozenCols = 5,
                                 .CodeEditName = "EditID"};

std::span<const TReportConsts *const> Members()
{
    static const TReportConsts *const all[] = {&TwmsYHPSQ, &TwmsYHPRuKu, &TwmsYHPChuKu};
    return all;
}

// value() does not insert, so asking about an unknown class gives 0 and leaves the table as it
// was.
int ReportType(const QString &className)
{
    return reportTypes().value(className, 0);
}

// ProgramDir() is joined without a separator and must bring its own. For 802101 the file is
// YHP802101.rls with prices and YHP80210101.rls without.
QString TemplateFile(const TReportConsts &consts, bool priced)
{
    // 802001.rls, 802101.rls and 802201.rls are the documents' prints without prices.
    return Shell::ProgramDir() + u"Report/YHP"_s + consts.FuncIdText() + (priced ? u".rls"_s : u"01.rls"_s);
}

} // namespace YHPReports

TYHPReportWindow::TYHPReportWindow(const TReportConsts &consts, QWidget *parent) : TReportWindow(consts, parent)
{
    const TYHPReportKind &k = kindOf(consts);
    if (k.typed) {
        auto *row = new QWidget(this);
        row->setObjectName(u"PanelType"_s);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(8, 2, 8, 2);
        h->addWidget(new QLabel(u"报表类型："_s, row));
        QCheckBox **boxes[] = {&CheckBox1, &CheckBox2, &CheckBox3};
        for (int i = 0; i < 3; ++i) {
            auto *b = new QCheckBox(QString::fromUtf8(k.boxes[i]), row);
            b->setObjectName(u"CheckBox"_s + QString::number(i + 1));
            // clicked comes from the mouse and from the keyboard alike
            connect(b, &QCheckBox::clicked, this, [this, i] { TypeBoxClick(i + 1); });
            h->addWidget(b);
            *boxes[i] = b;
        }
        // A hidden third box still exists, because the later code reads and unticks all three
        // without testing for null.
        CheckBox3->setVisible(k.thirdShown);
        h->addStretch();
        if (auto *v = qobject_cast<QVBoxLayout *>(layout()))
            v->insertWidget(1, row);
        // These lists have no party filter.
        for (QWidget *w : {static_cast<QWidget *>(Label3), static_cast<QWidget *>(Edit1),
                           static_cast<QWidget *>(BitBtn4)})
            if (w)
                w->setVisible(false);
        // A new window starts with type 1.
        CheckBox1->setChecked(true);
        // setChecked does not emit clicked, so TypeBoxClick has not run; its work of recording the
        // type, setting the title and closing the result is done by hand here.
        reportTypes()[QLatin1String(consts.ClassName)] = 1;
        setPartyTitle(1);
        if (TClientDataSet *ds = result())
            ds->Close();
    }
    // While the base constructor runs, virtual calls do not reach this class's ResultSet, so the
    // grid gets its data set here.
    if (TDataSet *ds = ResultSet()) {
        ds->SetReadOnly(true);
        DBGridEh1->SetDataSet(ds);
    }
}

// The sort index is taken off because the data set is looked up by class name and a later window
// may get the same one.
TYHPReportWindow::~TYHPReportWindow()
{
    if (Typed())
        reportTypes()[QLatin1String(Consts().ClassName)] = 0;
    if (TClientDataSet *ds = result())
        ds->SetIndexName(QString());
}

bool TYHPReportWindow::Typed() const
{
    return kindOf(Consts()).typed;
}

TClientDataSet *TYHPReportWindow::result() const
{
    const QString provider = QString::fromUtf8(kindOf(Consts()).provider);
    // Dropping the first two letters and putting CD in front turns DPYHPRuKuView into
    // CDYHPRuKuView. Callers test the returned pointer for null.
    return ServerResult::Provided(ServerResult::Kept(Consts().ClassName), fm_data, u"CD"_s + provider.mid(2), provider);
}

TDataSet *TYHPReportWindow::ResultSet() const
{
    return result();
}

void TYHPReportWindow::setPartyTitle(int type)
{
    const int c = DBGridEh1->ColumnByField(u"bumName"_s);
    if (c >= 0 && type >= 1 && type <= 3)
        DBGridEh1->SetColumnTitle(c, QString::fromUtf8(kindOf(Consts()).partyTitles[type - 1]));
}

// Qt has already toggled the box when clicked arrives, so pressing the ticked box again leaves
// none ticked, although the type stays recorded; MayRunReport catches that case. Unticking the
// others does not emit clicked, so this method is not entered again.
void TYHPReportWindow::TypeBoxClick(int type)
{
    if (!Typed() || type < 1 || type > 3)
        return;
    if (TClientDataSet *ds = result())
        ds->Close();   // the grid empties at once
    reportTypes()[QLatin1String(Consts().ClassName)] = type;
    setPartyTitle(type);
    QCheckBox *boxes[] = {CheckBox1, CheckBox2, CheckBox3};
    for (int i = 0; i < 3; ++i)
        if (i != type - 1)
            boxes[i]->setChecked(false);
}

bool TYHPReportWindow::MayRunReport()
{
    if (!Typed())
        return true;
    if (CheckBox1->isChecked() || CheckBox2->isChecked() || CheckBox3->isChecked())
        return true;
    Shell::Message(this, TypeMissingText, u"提示"_s, QMessageBox::Information);
    return false;
}

void TYHPReportWindow::RunReportQuery(const TReportQuery &query)
{
    TClientDataSet *ds = result();
    if (!ds)
        return;
    // The new result comes in the statement's order, whatever title was clicked before.
    ds->SetIndexName(QString());
    DBGridEh1->ClearSort();
    QString statement;
    QVariantMap params = ServerResult::PeriodParams(query);
    params.insert(u"void"_s, query.IncludeVoid ? u"all"_s : u"live"_s);
    if (Typed()) {
        // Box 1 needs no test: MayRunReport demands a tick, so with 2 and 3 empty it must be box
        // 1. Box 2 ticked gives the statement name Type2.
        int type = 1;
        if (CheckBox2->isChecked())
            type = 2;
        else if (CheckBox3->isChecked())
            type = 3;
        statement = u"Type"_s + QString::number(type);
    } else {
        statement = u"Detail"_s;
        ServerResult::ChooseParty(query, statement, params, u"DetailParty"_s, u"party"_s, u"DetailPartyName"_s);
    }
    ServerResult::Reopen(*ds, statement, params);   // throws TDbError: the frame tells the user
    // Not reached when Reopen throws.
    DBGridEh1->SetDataSet(ds);
}

// Designing opens the priced template too; the remaining routes get the one without prices.
QString TYHPReportWindow::RouteTemplate(TPrintRoute route) const
{
    return YHPReports::TemplateFile(Consts(), route == TPrintRoute::Priced || route == TPrintRoute::Design);
}

void TYHPReportWindow::closeEvent(QCloseEvent *event)
{
    // The receipt and issue lists reopen empty.
    if (Typed())
        if (TClientDataSet *ds = result())
            ds->Close();
    TReportWindow::closeEvent(event);
}

// The lambda keeps the descriptor's address, which stays valid because the descriptors are
// namespace constants. No window is built until the registered function is called.
void RegisterConsumablesReportForms()
{
    for (const TReportConsts *consts : YHPReports::Members())
        RegisterFormClass(QLatin1String(consts->ClassName), TFormKind::MdiMax,
                          [consts](QWidget *parent) -> QWidget * { return new TYHPReportWindow(*consts, parent); });
}
