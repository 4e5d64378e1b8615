#include "purchasing/po/W_CaiGouDan.h"
#include "platform/shell/typeddate.h"

#include "core/baobiaoconfig.h"
#include "core/datamodule.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "core/reportbridge.h"
#include "core/rights.h"
#include "core/systemlog.h"
#include "core/tablehelpers.h"
#include "masterdata/mdcommon.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "purchasing/doctarget.h"
#include "purchasing/po/W_Find_CaiGouDan.h"
#include "purchasing/po/polines.h"
#include "platform/shell/typednumber.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace PurchaseOrder;

namespace {


// The deposit and the two totals take only the keys 0 to 9 (and the editing keys).
class TDigitsOnly : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
                const QString text = key->text();
                if (text.size() == 1 && text.at(0).isPrint() && !text.at(0).isDigit())
                    return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// A typed quantity, price or discount: a plain number (or nothing).
bool isNumberText(const QString &text)
{
    return TypedNumber::IsNumberOrEmpty(text);
}

// The line columns.
constexpr TLinesGridColumn kLineColumns[] = {
    {"BM", "货品编码", "text", 90},     {"MCXH", "货品名称", "count", 140}, {"GG", "货品规格", "", 110},
    {"DW", "单位", "", 45},             {"shl", "采购数量", "sum", 75},     {"Jshljs", "基本单位数量", "sum", 85},
    {"jj", "单价", "sum", 70},          {"zk", "折扣(%)", "", 55},          {"jejs", "未含金额", "sum", 80},
    {"HSjejs", "含税金额", "sum", 80},  {"Qing_SHL", "请购数量", "", 70},   {"Y_SHL", "已采购量", "", 70},
    {"Jiao_Shl", "已进货量", "sum", 70}, {"Y_Ri", "预交日期", "", 85},      {"Yao_Ri", "要求交货日", "", 85},
    {"BZ", "备注", "", 120},            {"JH_NO", "最近转出单号", "", 100}, {"JH_Datetime", "最近转出日期", "", 120},
    {"SQ_NO", "来源关联", "", 100},     {"POFalt", "状态", "", 45},
};
// The line columns that take typing in the edit state.
const QStringList kEditableColumns{u"shl"_s, u"jj"_s, u"zk"_s, u"Yao_Ri"_s, u"BZ"_s};

} // namespace

// ====================================================================== building

TW_PO::TW_PO(QWidget *parent) : TServerDocWindow(parent)
{
    setObjectName(u"TW_PO"_s);
    setWindowTitle(FuncIdCaption(Title, FuncId));

    CD_CGD_top = HeaderDataSet();
    ReadMarkThrough(CD_CGD_top->Provider());
    CDDJFindMtoD = BrowseList();
    m_headerGuard = CD_CGD_top;
    CD_CGD_Main = new TPoLineDataSet(this);
    CD_CGD_Main->setObjectName(u"CD_CGD_Main"_s);
    CD_CGD_Main->SetProvider(fm_data->RemoteProvider(LineProvider));
    CD_find2_2 = new TClientDataSet(this);
    CD_find2_2->setObjectName(u"CD_find2_2"_s);
    CD_find2_2->SetProvider(fm_data->RemoteProvider(LookupProvider));

    buildUi();
    m_rules = TServerDocRules::BothPricesOrNone(ProductTitle, CheckPrint);
    m_rules.stateAfterRefusal = false;
    CD_CGD_Main->SetRateSource([this] { return edit(u"sblv"_s)->text(); },
                               [this](const QString &t) { edit(u"sblv"_s)->setText(t); });
    connect(edit(u"sblv"_s), &QLineEdit::textChanged, CD_CGD_Main, &TPoLineDataSet::Recalculate);
    ApplyEditState();
}

TW_PO::~TW_PO()
{
    GoodsPick::Unregister(GoodsPick::PurchaseOrder, this);
    // The header dataset stays with the data module; what this window left in it goes.
    if (m_headerGuard)
        m_headerGuard->Close();
}

void TW_PO::buildUi()
{
    QVBoxLayout *layout = NewFrame("1 2 3 4 5 6 | 13 14 | 7 8 9 15 10 11 12");

    // ---- header panel
    Panel2 = new QWidget(this);
    Panel2->setObjectName(u"Panel2"_s);
    THeaderForm &f = m_header;
    QGridLayout *grid = f.Build(Panel2);

    // Every header value lives in a line edit named after its field; the ids are hidden.
    auto lineEdit = [this](const QString &field, QWidget *parent, bool readOnly) {
        return m_header.AddEdit(field, readOnly, parent);
    };
    auto hidden = [&](const QString &field) {
        QLineEdit *e = lineEdit(field, Panel2, false);
        e->setVisible(false);
        return e;
    };
    // A read-only name box with its "..." button; a double click on the box clicks it.
    auto pickField = [this](QWidget *parent, const QString &field, QToolButton *&btn, const QString &btnName,
                            void (TW_PO::*slot)()) {
        return m_header.PickField(field, btnName, this, this, slot, parent, &btn);
    };
    // A name box with its rate between it and its button.
    auto ratePick = [&](const QString &field, QToolButton *&btn, const QString &btnName, void (TW_PO::*slot)(),
                        const QString &rateField, bool rateReadOnly) {
        return PurchaseHeaders::WithRate(m_header, pickField(Panel2, field, btn, btnName, slot), rateField,
                                        rateReadOnly);
    };

    // The number field is never typed in: the server issues the number.
    QLineEdit *no = lineEdit(u"PO_NO"_s, Panel2, true);
    no->setEnabled(false);
    f.Place(0, 0, u"采购单号"_s, false, no);
    DateC_Ri = f.AddDateEdit(u"C_Ri"_s, u"DateC_Ri"_s, Panel2);
    f.Place(0, 2, u"采购日期"_s, true, DateC_Ri);
    DateTop_Y_Ri = f.AddDateEdit(u"Top_Y_Ri"_s, u"DateTop_Y_Ri"_s, Panel2);
    f.Place(0, 4, u"要求交货日"_s, true, DateTop_Y_Ri);

    f.Place(1, 0, u"厂商名称"_s, true, pickField(Panel2, u"mc"_s, BitBtnGys, u"BitBtnGys"_s, &TW_PO::BitBtnGysClick), 3);
    f.Place(1, 4, u"厂商单号"_s, false, lineEdit(u"PO"_s, Panel2, false));
    f.Place(1, 6, u"转入单号"_s, false, pickField(Panel2, u"ZRDH"_s, BitBtn4, u"BitBtn4"_s, &TW_PO::BitBtn4Click));

    f.Place(2, 0, u"采购员"_s, true, pickField(Panel2, u"name"_s, BitBtnJbr, u"BitBtnJbr"_s, &TW_PO::BitBtnJbrClick));
    f.Place(2, 2, u"采购部门"_s, true,
            pickField(Panel2, u"bumen"_s, BitBtnBuMen, u"BitBtnBuMen"_s, &TW_PO::BitBtnBuMenClick));
    f.Place(2, 4, u"使用部门"_s, false,
            pickField(Panel2, u"SYBM"_s, BitBtnSYBM, u"BitBtnSYBM"_s, &TW_PO::BitBtnSYBMClick));
    QLineEdit *maker = lineEdit(u"ZdrName"_s, Panel2, true);
    maker->setEnabled(false);
    f.Place(2, 6, u"制单人"_s, false, maker);

    f.Place(3, 0, u"币别"_s, true, ratePick(u"bbcnname"_s, BitBtnBB, u"BitBtnBB"_s, &TW_PO::BitBtnBBClick, u"bbru"_s, true));
    // the tax rate may be typed
    f.Place(3, 2, u"税别"_s, true, ratePick(u"sbmc"_s, BitBtnSB, u"BitBtnSB"_s, &TW_PO::BitBtnSBClick, u"sblv"_s, false));
    CheckSBFalt = new QCheckBox(u"单价含税"_s, Panel2);
    CheckSBFalt->setObjectName(u"CheckSBFalt"_s);
    connect(CheckSBFalt, &QCheckBox::clicked, this, &TW_PO::CopyTaxInclusiveFlag);
    f.Register(u"SBFalt"_s, CheckSBFalt);
    grid->addWidget(CheckSBFalt, 3, 4);
    f.Place(3, 6, u"其它单号"_s, false, lineEdit(u"HKPONO"_s, Panel2, false));

    f.Place(4, 0, u"单据备注"_s, false, lineEdit(u"bz"_s, Panel2, false), 5);
    QLineEdit *created = lineEdit(u"JianDanRQ"_s, Panel2, true);
    created->setEnabled(false);
    f.Place(4, 6, u"建单日期"_s, false, created);

    for (const char *f : {"QGDX_BH", "zdr_bh", "ygid", "SYBMID", "bm_bh", "bbid", "sbid", "fkid", "shid"})
        hidden(QLatin1String(f));
    // A print without its template shows the header as the panel does.
    SetReportFields(CD_CGD_top, {{u"PO_NO"_s, u"采购单号"_s},     {u"C_Ri"_s, u"采购日期"_s},
                                 {u"Top_Y_Ri"_s, u"要求交货日"_s}, {u"mc"_s, u"厂商名称"_s},
                                 {u"PO"_s, u"厂商单号"_s},         {u"name"_s, u"采购员"_s},
                                 {u"bumen"_s, u"采购部门"_s},      {u"SYBM"_s, u"使用部门"_s},
                                 {u"ZdrName"_s, u"制单人"_s},      {u"bbcnname"_s, u"币别"_s},
                                 {u"sbmc"_s, u"税别"_s},           {u"HKPONO"_s, u"其它单号"_s},
                                 {u"ZRDH"_s, u"转入单号"_s},       {u"fkbz"_s, u"付款方式"_s},
                                 {u"shbz"_s, u"交货方式"_s},       {u"bz"_s, u"备注"_s}});
    EditDanJiaSB = new QLineEdit(Panel2);
    EditDanJiaSB->setObjectName(u"EditDanJiaSB"_s);
    EditDanJiaSB->setVisible(false);
    CheckPrint = PurchaseHeaders::NewPrintBox(this);

    // The state and the settled flag stay readable in both states, so they live beside the panel.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(Panel2, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(new QLabel(u"状态"_s, this));
    side->addWidget(EditStatus);
    CheckFalt = PurchaseHeaders::NewSettledBox(f, this);
    side->addWidget(CheckFalt);
    side->addStretch();
    top->addLayout(side);
    layout->addLayout(top);

    // ---- lines
    DBGridEh1 = NewLinesGrid(kLineColumns, CD_CGD_Main, [](TColumnEh &col) {
        // The typed numbers: the cell editor takes nothing else.
        if (col.FieldName == "shl"_L1 || col.FieldName == "jj"_L1 || col.FieldName == "zk"_L1)
            col.Kind = TColumnKind::Number;
    });
    // Typed values keep their kind: numbers in the number columns, dates in the date column.
    CheckTypedCells(DBGridEh1, [](const QString &field, const QVariant &value) {
        const QString text = value.toString();
        if (field.compare(u"Yao_Ri"_s, Qt::CaseInsensitive) == 0)
            return TypedDate::IsDateOrEmpty(value);
        if (field.compare(u"BZ"_s, Qt::CaseInsensitive) == 0)
            return true;
        return isNumberText(text);
    });
    BindGridCursor(DBGridEh1, CD_CGD_Main);
    layout->addWidget(DBGridEh1, 1);

    PopupMenu1 = new QMenu(this);
    N1 = PopupMenu1->addAction(u"增加物料 &A"_s, this, &TW_PO::SpeedButton13Click);
    N2 = PopupMenu1->addAction(u"删除物料 &D"_s, this, &TW_PO::SpeedButton14Click);
    PopupMenu1->addSeparator();
    N4 = PopupMenu1->addAction(u"编辑网格 &W"_s, this, &TW_PO::N4Click);
    N5 = PopupMenu1->addAction(u"刷新网格 &R"_s);
    N5->setEnabled(false);   // nothing behind it: shown disabled
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(DBGridEh1->viewport()->mapToGlobal(p)); });

    // ---- bottom panel
    PaneDiBu = new QWidget(this);
    PaneDiBu->setObjectName(u"PaneDiBu"_s);
    auto *bottom = new QGridLayout(PaneDiBu);
    bottom->setContentsMargins(4, 2, 4, 2);
    bottom->setHorizontalSpacing(4);
    auto *digits = new TDigitsOnly(this);
    int colNo = 0;
    for (const auto &[field, title] : {std::pair{"Djin_Shl", "预交订金"}, std::pair{"Hj_Je", "未税金额合计"},
                                       std::pair{"Hj_HSJe", "含税金额合计"}}) {
        bottom->addWidget(f.Label(QString::fromUtf8(title), false, PaneDiBu), 0, colNo++);
        QLineEdit *e = f.AddNumberEdit(QLatin1String(field), QString::fromUtf8(title), PaneDiBu);
        e->installEventFilter(digits);
        bottom->addWidget(e, 0, colNo++);
    }
    bottom->addWidget(f.Label(u"交易方式"_s, true, PaneDiBu), 1, 0);
    bottom->addWidget(pickField(PaneDiBu, u"fkbz"_s, BitBtnfkid, u"BitBtnfkid"_s, &TW_PO::BitBtnfkidClick), 1, 1, 1, 2);
    bottom->addWidget(f.Label(u"交货方式"_s, true, PaneDiBu), 1, 3);
    bottom->addWidget(pickField(PaneDiBu, u"shbz"_s, BitBtnshid, u"BitBtnshid"_s, &TW_PO::BitBtnshidClick), 1, 4, 1, 2);
    // The hint beside the bottom boxes: no line of its own, for small work areas.
    bottom->addWidget(new QLabel(u"  提示：鼠标单击右键进行网格编辑(如显示或隐藏列)"_s, PaneDiBu), 1, 6);
    bottom->setColumnStretch(7, 1);
    layout->addWidget(PaneDiBu);
}

QLineEdit *TW_PO::edit(const QString &field) const
{
    QLineEdit *e = m_header.Edit(field);
    Q_ASSERT_X(e, "TW_PO::edit", qPrintable(field));
    return e;
}

QString TW_PO::HeaderText(const QString &field) const
{
    return m_header.Text(field).value_or(QString());
}

void TW_PO::SetHeaderText(const QString &field, const QString &text)
{
    m_header.SetValue(field, text);
    if (field.compare(u"SBFalt"_s, Qt::CaseInsensitive) == 0)
        CopyTaxInclusiveFlag();
}

QString TW_PO::number() const
{
    return edit(KeyField)->text().trimmed();
}

// ====================================================================== showing and loading

void TW_PO::FormClose()
{
    // The goods picker no longer serves this window.
    GoodsPick::Unregister(GoodsPick::PurchaseOrder, this);
}

void TW_PO::FormShow()
{
    setWindowTitle(FuncIdCaption(Title, FuncId));
    GoodsPick::Register(GoodsPick::PurchaseOrder, this);
    TServerDocWindow::FormShow();

    ApplyDisplayFormats(DBGridEh1, {u"Qing_SHL"_s, u"Jshljs"_s, u"shl"_s, u"Y_SHL"_s, u"Jiao_Shl"_s},
                        {u"jj"_s}, {u"jejs"_s, u"HSjejs"_s});
    HidePriceColumns(DBGridEh1, {u"jj"_s}, {u"jejs"_s, u"HSjejs"_s});

    LoadFirstDoc();
    LoadBrowseList();
}

void TW_PO::openHeader(const QString &statement, const QVariantMap &params)
{
    // After a done action the controls keep showing the saved order.
    OpenDocHeader(CD_CGD_top, statement, params, [this] { showHeader(); }, [this] { LoadDocLines(); });
}

void TW_PO::LoadFirstDoc()
{
    openHeader(FirstDocStatement, {});
}

void TW_PO::ReloadDoc()
{
    openHeader(DocStatement, {{u"no"_s, number()}});
}

void TW_PO::LoadListedDoc()
{
    const QString listed = CDDJFindMtoD->Active() && !CDDJFindMtoD->IsEmpty()
        ? CDDJFindMtoD->AsString(KeyField).trimmed()
        : QString();
    openHeader(DocStatement, {{u"no"_s, listed}});
}

void TW_PO::LoadDocLines()
{
    CD_CGD_Main->Close();
    CD_CGD_Main->SetStatement(LinesStatement);
    try {
        CD_CGD_Main->OpenLines({{u"no"_s, number()}});
    } catch (const TDbError &e) {
        ShowFailure(e);
    }
}

void TW_PO::LoadBrowseList()
{
    CDDJFindMtoD->Close();
    CDDJFindMtoD->SetStatement(BrowseListStatement);
    try {
        CDDJFindMtoD->Open();
    } catch (const TDbError &e) {
        ShowFailure(e);
    }
}

// The header controls from the shown order (empty when none is shown).
void TW_PO::showHeader()
{
    const bool has = CD_CGD_top->Active() && !CD_CGD_top->IsEmpty();
    // The lines that belong to this header are loaded next, with its rate.
    const QSignalBlocker quietRate(edit(u"sblv"_s));
    auto value = [&](const QString &field) { return has ? CD_CGD_top->AsString(field) : QString(); };
    for (const QString &field : m_header.Fields())   // the line edits, the date and the flag boxes
        m_header.SetValue(field, value(field));
    CopyTaxInclusiveFlag();
}

TDataSet *TW_PO::BrowseDataSet() const
{
    return CDDJFindMtoD;
}

void TW_PO::ApplyEditState()
{
    TServerDocWindow::ApplyEditState();
    ApplyLinesEditState(DBGridEh1, CD_CGD_Main, kEditableColumns);
    const bool e = m_editing;
    Panel2->setEnabled(e);
    PaneDiBu->setEnabled(e);
    N1->setEnabled(e);
    N2->setEnabled(e);
}

// ====================================================================== actions

void TW_PO::loadDefaultNames()
{
    // The server statements of LookupProvider, each taking the id as "id".
    struct TLookup {
        const char *id;
        const char *statement;
        QStringList fields;
    };
    const TLookup lookups[] = {
        {"bbid", "Currency", {u"bbcnname"_s, u"bbru"_s}},
        {"sbid", "Tax", {u"sbmc"_s, u"sblv"_s}},
        {"ygid", "Employee", {u"name"_s}},
        {"fkid", "Payment", {u"fkbz"_s}},
        {"shid", "Shipping", {u"shbz"_s}},
    };
    for (const TLookup &l : lookups) {
        const QString id = CD_CGD_top->AsString(QLatin1String(l.id)).trimmed();
        if (id.isEmpty())
            continue;
        CD_find2_2->Close();
        CD_find2_2->SetStatement(QLatin1String(l.statement));
        CD_find2_2->BindValue(u"id"_s, id);
        CD_find2_2->Open();
        for (const QString &f : l.fields)
            CD_CGD_top->SetFieldValue(f, CD_find2_2->IsEmpty() ? QVariant() : CD_find2_2->FieldByName(f));
    }
}

void TW_PO::SpeedButton1Click()
{
    if (RefusedRight(m_rights.Add))
        return;
    m_action = TDocAction::Add;
    try {
        if (!CD_CGD_top->Active()) {
            CD_CGD_top->SetStatement(EmptyHeaderStatement);
            CD_CGD_top->Open();
        }
        CD_CGD_top->Append();
        const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
        CD_CGD_top->SetFieldValue(u"C_Ri"_s, today);
        CD_CGD_top->SetFieldValue(u"Top_Y_Ri"_s, today);
        CD_CGD_top->SetFieldValue(KeyField, Placeholder);
        CD_CGD_top->SetFieldValue(u"ZdrName"_s, m_rights.UserName);
        CD_CGD_top->SetFieldValue(u"zdr_bh"_s, m_rights.UserCode);
        CD_CGD_top->SetFieldValue(u"SBFalt"_s, u"F"_s);
        QString bbid, sbid, ygid, fkid, shid, unused;
        ReadBaoBiaoConfig(bbid, sbid, ygid, FuncIdText);
        ReadBaoBiaoConfig(fkid, shid, unused, SecondSection);
        const std::pair<const char *, QString> ids[] = {
            {"bbid", bbid}, {"sbid", sbid}, {"ygid", ygid}, {"fkid", fkid}, {"shid", shid}};
        for (const auto &[field, id] : ids)
            CD_CGD_top->SetFieldValue(QLatin1String(field), NullIfEmpty(id.trimmed()));
        for (const char *f : {"Djin_Shl", "Hj_Je", "Hj_HSJe"})
            CD_CGD_top->SetFieldValue(QLatin1String(f), u"0"_s);
        loadDefaultNames();
    } catch (const TDbError &e) {
        // Nothing to edit without the order's fields: back to the order shown before.
        if (CD_CGD_top->Active())
            CD_CGD_top->CancelUpdates();
        showHeader();
        ShowFailure(e);
        return;
    }
    showHeader();
    EditStatus->clear();
    LoadDocLines();
    ToggleEditMode();
}

// The ordered refusal checks of edit, void and delete on the shown order:
// no order, audited, void (delete: not yet void), not the maker's. True when
// the action may go on.
bool TW_PO::actionAllowed(PurchaseOrder::TDocAction action)
{
    const QString verb = ActionVerb(action);
    m_action = action;
    if (!CD_CGD_top->Active() || CD_CGD_top->IsEmpty()) {
        Shell::Message(this, NoRecordText(action), ShellTexts::Caption, QMessageBox::Information);
        return false;
    }
    UpdateAuditMenu();
    if (m_statusText == u"已审核"_s) {
        Shell::Message(this, AuditedRefusal(verb, number()), ShellTexts::Caption, QMessageBox::Warning);
        return false;
    }
    if (action == TDocAction::Delete) {
        // CheckVoidBeforeDelete
        if (m_statusText != u"已作废"_s) {
            Shell::Message(this, u"请先作废，后删除。谢谢！"_s, ShellTexts::CaptionShort, QMessageBox::NoIcon);
            return false;
        }
    } else if (m_statusText == u"已作废"_s) {
        Shell::Message(this, VoidRefusal(verb, number()), ShellTexts::Caption, QMessageBox::Warning);
        return false;
    }
    if (m_rights.UserCode == m_rights.Supervisor)
        return true;
    if (!DocAnswers())
        return false;   // the maker not read: said once, no owner refusal
    if (!checkDocOwner()) {
        Shell::Message(this, OwnerRefusal(verb, number()),
                       action == TDocAction::Delete ? ShellTexts::CaptionShort : ShellTexts::Caption,
                       QMessageBox::Warning);
        return false;
    }
    return true;
}

void TW_PO::SpeedButton2Click()
{
    CopyTaxInclusiveFlag();
    if (RefusedRight(m_rights.Edit) || !actionAllowed(TDocAction::Edit) || !ShownDocUnchanged())
        return;
    ToggleEditMode();
}

bool TW_PO::VoidOrDeleteAllowed(bool voiding)
{
    return !RefusedRight(voiding ? m_rights.Void : m_rights.Delete)
        && actionAllowed(voiding ? TDocAction::Void : TDocAction::Delete);
}

bool TW_PO::ConfirmVoidOrDelete(bool voiding)
{
    const TDocAction action = voiding ? TDocAction::Void : TDocAction::Delete;
    return Shell::Message(this, ConfirmText(ActionVerb(action), number()), ShellTexts::CaptionShort,
                          QMessageBox::Question, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void TW_PO::SpeedButton5Click()
{
    // A value still being typed in a line cell goes into the line first.
    if (QWidget *f = QApplication::focusWidget(); f && DBGridEh1->isAncestorOf(f))
        SpeedButton5->setFocus();
    const struct {
        const char *first;
        const char *second;
        const char *message;
    } checks[] = {
        {"PO_NO", nullptr, nullptr},
        {"mc", "QGDX_BH", "厂商名称不能为空,请选择。"},
        {"name", "ygid", "采购人不能为空。"},
        {"bumen", "bm_bh", "采购部门不能为空"},
        {"bbid", "bbcnname", "币别不能为空"},
        {"sbmc", "sbid", "税别不能为空"},
        {"fkid", "fkbz", "交易方式不能为空"},
        {"shbz", "shid", "交货方式不能为空"},
        {"ZdrName", "zdr_bh", "制单人不能为空。"},
    };
    for (const auto &c : checks) {
        const bool empty = HeaderText(QLatin1String(c.first)).trimmed().isEmpty()
            || (c.second && HeaderText(QLatin1String(c.second)).trimmed().isEmpty());
        if (!empty)
            continue;
        const QString text = c.message ? QString::fromUtf8(c.message) : NumberLabel + u"不能为空。"_s;
        Shell::Message(this, text, ShellTexts::Caption, QMessageBox::Information);
        return;
    }
    PostDoc();
}

void TW_PO::SpeedButton6Click()
{
    CD_CGD_top->CancelUpdates();
    showHeader();
    LoadDocLines();
    ShowDocStatus();
    ToggleEditMode();
}

QHash<QString, QVariant> TW_PO::headerValues() const
{
    QHash<QString, QVariant> h;
    for (const THeaderValue &v : HeaderValues())
        h.insert(QLatin1String(v.field), HeaderText(QLatin1String(v.field)).trimmed());
    const QDate date = DateC_Ri->date();
    h.insert(u"C_Ri"_s, date == PurchaseHeaders::NoDate ? QVariant() : QVariant(date));
    return h;
}

bool TW_PO::ReadyToPost()
{
    // Is the server free? A connection failure here sends nothing.
    QVariantList top{QString(), QString()};
    try {
        fm_data->CallServer(BusyMethod, top);
    } catch (const TDbError &e) {
        ShowFailure(e);
        return false;
    }
    if (IsBusyAnswer(top)) {
        Shell::Message(this, BusyText, ShellTexts::CaptionShort, QMessageBox::NoIcon);
        return false;
    }
    return true;
}

TSaveResult TW_PO::SendSave()
{
    return PurchaseOrder::SendSave(PackSaveArgs(m_action, headerValues(), CD_CGD_Main, ReadMark(), TakenSources()),
                                   [](const QString &method, QVariantList &args) { fm_data->CallServer(method, args); });
}

// Nothing is taken as saved and the window keeps what was typed. The
// server's rule is said after the window's sentence; the database's or the
// connection's words go under the details only. An audit is answered as the
// shell answers it.
TAnswerWords TW_PO::AnswerWords(const TSaveResult &answer, bool audit) const
{
    if (audit)
        return {};
    return {answer.IsBusy() ? BusyText : RefusedText, ShellTexts::CaptionShort, QMessageBox::NoIcon, false, true};
}

void TW_PO::DocSaved(const TSaveResult &answer)
{
    const TDocAction action = m_action;
    edit(KeyField)->setText(answer.docNo);
    if (action == TDocAction::Add || action == TDocAction::Edit) {
        ToggleEditMode();
        try {
            WriteBaoBiaoConfig(HeaderText(u"bbid"_s), HeaderText(u"sbid"_s), HeaderText(u"ygid"_s), FuncIdText);
            WriteBaoBiaoConfig(HeaderText(u"fkid"_s), HeaderText(u"shid"_s), HeaderText(u"Djin_Shl"_s), SecondSection);
        } catch (const std::exception &) {
            // The defaults of the next order are a convenience; the order is saved.
        }
    }
    Shell::Message(this, DoneText(action), ShellTexts::CaptionShort, QMessageBox::NoIcon);
    WriteSystemLog(Title, m_openTime, ActionCaption(action), answer.docNo);
    // The order is stored: one action, one answer. A reload that cannot reach
    // the server (it went away just after the commit) says nothing more, and
    // the window keeps showing the saved order under its number.
    ReloadDoc();
    LoadBrowseList();
}

bool TW_PO::checkDocOwner()
{
    // Read with the order's change mark (one request with 编辑's check of it).
    return CheckedMadeByUser();
}

void TW_PO::SpeedButton7Click()
{
    auto *dlg = new TW_F_C(this);
    dlg->show();
}

bool TW_PO::AuditAllowed(bool audited)
{
    // CanUnaudit: only an order that is not settled, as the database holds it
    // now (receipts made at another workstation since the order was shown count).
    return audited || NotSettled(MasterTable, KeyField, CheckFalt);
}

// The supplier's and the company's rows, and the datasets as the report library
// names them. False, the error shown, when they cannot be read.
bool TW_PO::PreparePrint(QList<QAbstractItemModel *> &sets, QStringList &names)
{
    return PreparePartnerPrint(CD_CGD_top, CD_CGD_Main, HeaderText(u"QGDX_BH"_s).trimmed(), u"bm"_s,
                               u"wwl_gys_main"_s, true, sets, names);
}

void TW_PO::SpeedButton14Click()
{
    DeleteCurrentLine(CD_CGD_Main, false);
}

void TW_PO::SpeedButton15Click()
{
    LoadFirstDoc();
}

void TW_PO::N4Click()
{
    ShowGridSettingsLite(DBGridEh1);
    // Whatever the dialog let the user tick, prices and amounts stay hidden
    // from a user without the right to see them.
    HidePriceColumns(DBGridEh1, {u"jj"_s}, {u"jejs"_s, u"HSjejs"_s});
}

// ====================================================================== picks

void TW_PO::BitBtnGysClick()
{
    PickInto(u"GetGYSName"_s, {u"mc"_s, u"QGDX_BH"_s});
}

void TW_PO::BitBtnBuMenClick()
{
    PickInto(u"GetBuMen"_s, {u"bumen"_s, u"bm_bh"_s});
}

void TW_PO::BitBtnSYBMClick()
{
    PickInto(u"GetBuMen"_s, {u"SYBM"_s, u"SYBMID"_s});
}

void TW_PO::BitBtnJbrClick()
{
    PickInto(u"GetJbrUserName"_s, {u"name"_s, u"ygid"_s});
}

void TW_PO::BitBtnBBClick()
{
    PickInto(u"GetBBName"_s, {u"bbcnname"_s, u"bbid"_s, u"bbru"_s});
}

void TW_PO::BitBtnSBClick()
{
    // The rate box's change makes the line amounts follow the new rate.
    PickInto(u"GetShuiBieName"_s, {u"sbmc"_s, u"sbid"_s, u"sblv"_s});
}

void TW_PO::BitBtnfkidClick()
{
    PickInto(u"GetfukuanName"_s, {u"fkbz"_s, u"fkid"_s});
}

void TW_PO::BitBtnshidClick()
{
    PickInto(u"GetSongHuoName"_s, {u"shbz"_s, u"shid"_s});
}

namespace {
// This window as the target of the order list's line dialog: the lines and the
// header fields go into this order, never into a receipt window that happens
// to be open. The dialog's names of the receipt's header fields map onto this
// window's own.
class TPoTransferTarget : public TPurchaseDocTarget {
public:
    explicit TPoTransferTarget(TW_PO *w) : m_w(w) {}
    QWidget *Window() override { return m_w; }
    QString FuncId() const override { return QString::number(TW_PO::FuncId); }
    void LoadListedDoc() override {}
    bool IsEditing() const override { return m_w->IsEditing(); }
    TClientDataSet *LinesDataSet() override { return m_w->GoodsLineDataSet(); }
    void SourceTaken(const QString &sourceNo, const QString &mark) override { m_w->NoteSourceTaken(sourceNo, mark); }
    // The open quantity of each order line as the clerk saw it: the server's
    // save compares it inside its write.
    void SourceLineSeen(const QString &sourceNo, const QString &goods, const QString &line,
                        const QString &carried) override
    {
        m_w->NoteSourceLineTaken(sourceNo, goods, line, carried);
    }
    QString HeaderText(const QString &field) const override { return m_w->HeaderText(own(field)); }
    void SetHeaderText(const QString &field, const QString &text) override { m_w->SetHeaderText(own(field), text); }
    // What a line of this order needs beyond the taken fields, as a line from
    // the goods picker gets it.
    void SourceLineTaken(int row) override
    {
        TClientDataSet *lines = m_w->GoodsLineDataSet();
        const QString due = m_w->HeaderText(u"Top_Y_Ri"_s);
        lines->SetValue(row, u"POFalt"_s, u"0"_s);
        lines->SetValue(row, u"Y_Ri"_s, due);
        lines->SetValue(row, u"Yao_Ri"_s, due);
        try {
            const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, PurchaseOrder::GoodsFactorSql,
                                                   {{u"bm"_s, lines->Value(row, u"bm"_s)}});
            if (!rs.rows.isEmpty())
                lines->SetValue(row, u"Jshlh"_s, rs.rows.first().value(0));
        } catch (const TDbError &) {
            // The factor stays empty and can be typed.
        }
    }

private:
    static QString own(const QString &field)
    {
        static const QHash<QString, QString> names{
            {u"jhbh"_s, u"PO_NO"_s}, {u"gy_bh"_s, u"QGDX_BH"_s}, {u"gysname"_s, u"mc"_s}, {u"dinjin"_s, u"Djin_Shl"_s}};
        return names.value(field.toLower(), field);
    }
    TW_PO *m_w;
};
} // namespace

void TW_PO::BitBtn4Click()
{
    // Open purchase orders of the purchase chain; the line dialog writes into this window.
    TPoTransferTarget target(this);
    PurchaseDocs::RunTransfer(PurchaseDocs::TTransferKind::OrderToReceipt, this, &target);
}

void TW_PO::CopyTaxInclusiveFlag()
{
    EditDanJiaSB->setText(CheckSBFalt->isChecked() ? u"T"_s : u"F"_s);
}
