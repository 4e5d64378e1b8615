/*
 * Runs the purchase requisition window: it browses stored requisitions, edits one with its lines,
 * and sends every change to the application server. The browse list picks a number, openDoc reads
 * the header into the boxes, and LoadDocLines then reads the lines by the number in its box.
 * Adding, editing, voiding, deleting and auditing all end in callServer, which packs the values,
 * keeps the sent action in m_sent and the answer in m_last. The header boxes are the shared state:
 * checks, defaults, picks, line calculation and saving all read or write them by field name.
 */
#include "purchasing/requisition/W_QingGouDan.h"
#include "platform/shell/typednumber.h"
#include "platform/shell/typeddate.h"

#include "core/baobiaoconfig.h"
#include "core/datamodule.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "core/reportbridge.h"
#include "core/rights.h"
#include "core/stockformula.h"
#include "core/systemlog.h"
#include "core/tablehelpers.h"
#include "masterdata/mdcommon.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "purchasing/docwindow/dockindconsts.h"
#include "purchasing/requisition/W_Find_QingGouDan.h"
#include "purchasing/requisition/qgdlines.h"
#include "purchasing/requisition/requisitioncalc.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace Requisition;
// The requisition's actions (the purchase chain's TDocAction is another enum).
using QgAction = Requisition::TDocAction;

namespace {


// These are the columns shown, not the values saved: SJSHLJS, sqshljs, jejs, HSjejs and Jshljs
// appear here but are not in kLineFields.
constexpr TLinesGridColumn kLineColumns[] = {
    {"BM", "货品编码", "text", 90},        {"MCXH", "货品名称", "count", 140},   {"GG", "货品规格", "", 110},
    {"DW", "单位", "", 45},               {"DJ_SHL", "单机用量", "", 70},       {"SJSHLJS", "实际用量", "", 75},
    {"KU_SHL", "库存量", "", 70},          {"sqshl_y", "预请购数量", "sum", 85}, {"HXL", "耗损率(%)", "", 70},
    {"sqshljs", "实请购数量", "sum", 85},  {"jj", "单 价", "", 70},          {"jejs", "未含金额", "sum", 85},
    {"HSjejs", "含税金额", "sum", 85},     {"Y_Ri", "预交日期", "", 85},       {"PO_SHL", "已采购量", "", 70},
    {"BZ", "用途", "", 100},              {"BZ1", "备注", "", 100},           {"PO_NO", "最近转出单号", "", 105},
    {"PODatetime", "最近转出日期", "", 120}, {"Jshljs", "基本单位数量", "", 90},
};
// KU_SHL is left out because SpeedButton15Click fills it, not the keyboard.
const QStringList kEditableColumns{u"DJ_SHL"_s, u"sqshl_y"_s, u"HXL"_s, u"jj"_s, u"Y_Ri"_s, u"BZ"_s, u"BZ1"_s};
// The values lineValues sends for each line. The id and Jshlh travel although the grid has no
// column for them. A new grid column is not saved until its field is named here too.
const QStringList kLineFields{u"id"_s,     u"BM"_s,  u"MCXH"_s, u"GG"_s, u"DW"_s,   u"DJ_SHL"_s, u"KU_SHL"_s,
                              u"sqshl_y"_s, u"HXL"_s, u"jj"_s,   u"Jshlh"_s, u"Y_Ri"_s, u"BZ"_s,     u"BZ1"_s};
// The header values the server takes (names, ids, dates, flags, rates).
const QStringList kHeaderFields{u"Q_Ri"_s,     u"Top_Y_Ri"_s, u"QGBM"_s,     u"QGBMID"_s,   u"CGBM"_s,
                                u"bm_bh"_s,    u"QGDX"_s,     u"QGDX_BH"_s,  u"JBR"_s,      u"ygid"_s,
                                u"SHCH_DanHao"_s, u"SHCH_SHL"_s, u"bbid"_s,  u"bbcnname"_s, u"bbru"_s,
                                u"sbid"_s,     u"sbmc"_s,     u"sblv"_s,     u"SBFalt"_s,   u"PLiao"_s,
                                u"bz"_s};

// Only edit, void and delete reach this through actionAllowed, so the default stands for edit
// there.
TDocVerb docVerb(QgAction a)
{
    switch (a) {
    case QgAction::Void: return TDocVerb::Void;
    case QgAction::Delete: return TDocVerb::Delete;
    default: return TDocVerb::Edit;
    }
}

// The action's name in the system log. Audit and unaudit would take the default, but callServer
// writes no log entry for them.
QString actionCaption(QgAction a)
{
    switch (a) {
    case QgAction::Add: return u"增加 &A"_s;
    case QgAction::Edit: return u"编辑 &E"_s;
    case QgAction::Void: return u"作废 &Z"_s;
    case QgAction::Delete: return u"删除 &D"_s;
    default: return u"审核"_s;
    }
}

} // namespace

// ====================================================================== server values

QVariantList Requisition::PackSaveArgs(QgAction action, const QString &number, const QString &day,
                                       const QVariantMap &header, const QVariantList &lines)
{
    // The two empty texts at the end, at positions 5 and 6 counted from 0, take the server's
    // answer. ReadSaveAnswer and the CallServerMethod call in callServer both name position 5, so
    // a value added before them means changing both.
    return {int(action), number, day, header, lines, QString(), QString()};
}

TSaveResult Requisition::ReadSaveAnswer(const QVariantList &args)
{
    return TServerDocWindow::ReadServerAnswer(args, 5);
}

// ====================================================================== building

TW_QG::TW_QG(QWidget *parent) : TServerDocWindow(parent)
{
    setObjectName(u"TW_QG"_s);
    setWindowTitle(FuncIdCaption(Title, FuncId));

    CD_QGD_top = new TClientDataSet(this);
    CD_QGD_top->setObjectName(u"CD_QGD_top"_s);
    CD_QGD_top->SetProvider(fm_data->RemoteProvider(u"DP_QGD_TOP"_s));
    ReadMarkThrough(CD_QGD_top->Provider());
    // A second dataset on the header's provider: the list keeps its rows and its current position
    // while CD_QGD_top opens one requisition after another.
    CD_QGD_list = new TClientDataSet(this);
    CD_QGD_list->setObjectName(u"CD_QGD_list"_s);
    CD_QGD_list->SetProvider(fm_data->RemoteProvider(u"DP_QGD_TOP"_s));
    CD_QGD_main = new TQgdLineDataSet(this);
    CD_QGD_main->setObjectName(u"CD_QGD_main"_s);
    CD_QGD_main->SetProvider(fm_data->RemoteProvider(u"DP_QGD_Main"_s));
    CD_find2_2 = new TClientDataSet(this);
    CD_find2_2->setObjectName(u"CD_find2_2"_s);
    CD_find2_2->SetProvider(fm_data->RemoteProvider(u"DP_QGD_find"_s));

    buildUi();
    // Built after buildUi, because the rules take the print box that is created there.
    m_rules = TServerDocRules::BothPricesOrNone(ShellTexts::CaptionShort, CheckPrint);
    // The lines get functions instead of values, so a recalculation reads what the two boxes hold
    // at that moment.
    CD_QGD_main->SetHeaderSource([this] { return HeaderText(u"SHCH_SHL"_s); },
                                 [this] { return HeaderText(u"sblv"_s); });
    // A new rate or production quantity: the lines shown follow at once.
    connect(m_header.Edit(u"sblv"_s), &QLineEdit::textChanged, CD_QGD_main, &TQgdLineDataSet::Recalculate);
    connect(m_header.Edit(u"shch_shl"_s), &QLineEdit::textChanged, CD_QGD_main, &TQgdLineDataSet::Recalculate);
    // Comes last, since it enables or disables the panel, the grid and the menu entries that
    // buildUi has made.
    ApplyEditState();
}

// FormClose does the same. Doing it here as well keeps a window destroyed without that call from
// staying registered as the target of goods picks.
TW_QG::~TW_QG()
{
    GoodsPick::Unregister(GoodsPick::Requisition, this);
}

void TW_QG::buildUi()
{
    QVBoxLayout *layout = NewFrame("1 2 3 4 5 6 7 8 9 10 11 | 13 14 | 12");

    // ---- header panel
    Panel2 = new QWidget(this);
    Panel2->setObjectName(u"Panel2"_s);
    THeaderForm &f = m_header;
    QGridLayout *grid = f.Build(Panel2, 3);

    auto lineEdit = [this](const QString &field, QWidget *parent, bool readOnly) {
        return m_header.AddEdit(field, readOnly, parent);
    };
    auto pickField = [this](const QString &field, const QString &btnName, void (TW_QG::*slot)()) {
        return m_header.PickField(field, btnName, this, this, slot);
    };
    auto dateBox = [this](const QString &field, const QString &name) {
        QDateEdit *box = m_header.AddDateEdit(field, name, Panel2);
        box->setMinimumWidth(110);
        return box;
    };
    // A name box with its rate between it and its button.
    auto ratePick = [&](const QString &field, const QString &btnName, void (TW_QG::*slot)(), const QString &rateField,
                        bool rateReadOnly) {
        return PurchaseHeaders::WithRate(m_header, pickField(field, btnName, slot), rateField, rateReadOnly);
    };

    DateQ_Ri = dateBox(u"Q_Ri"_s, u"DateQ_Ri"_s);
    f.Place(0, 0, u"请购日期"_s, true, DateQ_Ri);
    QLineEdit *no = lineEdit(KeyField, Panel2, true);
    // The window fills this box itself: with the placeholder while a requisition is being added,
    // and with the stored number otherwise.
    no->setEnabled(false);
    f.Place(0, 2, u"请购单号"_s, false, no);
    DateTop_Y_Ri = dateBox(u"Top_Y_Ri"_s, u"DateTop_Y_Ri"_s);
    f.Place(0, 4, u"预交日期"_s, true, DateTop_Y_Ri);

    f.Place(1, 0, u"请购部门"_s, false, pickField(u"QGBM"_s, u"BitBtnQGBM"_s, &TW_QG::BitBtnQGBMClick));
    f.Place(1, 2, u"采购部门"_s, false, pickField(u"CGBM"_s, u"BitBtnCGBM"_s, &TW_QG::BitBtnCGBMClick));
    f.Place(1, 4, u"请购对象"_s, false, pickField(u"QGDX"_s, u"BitBtnQGDX"_s, &TW_QG::BitBtnQGDXClick));

    f.Place(2, 0, u"请购人"_s, true, pickField(u"JBR"_s, u"BitBtnJBR"_s, &TW_QG::BitBtnJBRClick));
    f.Place(2, 2, u"生产单号"_s, true, pickField(u"SHCH_DanHao"_s, u"BitBtnSHCH"_s, &TW_QG::BitBtnSHCHClick));
    QLineEdit *prod = f.AddNumberEdit(u"SHCH_SHL"_s, u"数量"_s, Panel2);
    // The quantity comes from the production order pick and cannot be typed. The line calculation
    // reads it from this box.
    prod->setReadOnly(true);
    prod->setEnabled(false);
    f.Place(2, 4, u"数量"_s, false, prod);

    f.Place(3, 0, u"币别"_s, true, ratePick(u"bbcnname"_s, u"BitBtnBB"_s, &TW_QG::BitBtnBBClick, u"bbru"_s, true));
    // the tax rate may be typed over
    f.Place(3, 2, u"税别"_s, true, ratePick(u"sbmc"_s, u"BitBtnSB"_s, &TW_QG::BitBtnSBClick, u"sblv"_s, false));
    {
        auto *flags = new QWidget(Panel2);
        auto *h = new QHBoxLayout(flags);
        h->setContentsMargins(0, 0, 0, 0);
        CheckSBFalt = new QCheckBox(u"单价含税"_s, flags);
        CheckSBFalt->setObjectName(u"CheckSBFalt"_s);
        CheckPLiao = new QCheckBox(u"辅助料"_s, flags);
        CheckPLiao->setObjectName(u"CheckPLiao"_s);
        connect(CheckPLiao, &QCheckBox::toggled, this, &TW_QG::CheckPLiaoClick);
        // Registered under their field names, the two flags are read and written as the texts T
        // and F like any other header value, so showHeader and headerValues need no special case
        // for them.
        f.Register(u"SBFalt"_s, CheckSBFalt);
        f.Register(u"PLiao"_s, CheckPLiao);
        SpeedButton15 = new QToolButton(flags);
        SpeedButton15->setObjectName(u"SpeedButton15"_s);
        SpeedButton15->setText(u"计算库存量"_s);
        connect(SpeedButton15, &QToolButton::clicked, this, &TW_QG::SpeedButton15Click);
        h->addWidget(CheckSBFalt);
        h->addWidget(CheckPLiao);
        h->addStretch();
        h->addWidget(SpeedButton15);
        grid->addWidget(flags, 3, 4, 1, 2);
    }
    f.Place(4, 0, u"单据备注"_s, false, lineEdit(u"bz"_s, Panel2, false), 3);
    QLineEdit *maker = lineEdit(u"zdr"_s, Panel2, true);
    maker->setEnabled(false);
    f.Place(4, 4, u"制单人"_s, false, maker);
    // Hidden boxes for the codes behind the names on the panel. Picks and defaults write them, and
    // the save and its checks read them, so they must exist even though nobody sees them. Inside
    // this loop f is the field name and hides the form reference of the same name.
    for (const char *f : {"QGBMID", "bm_bh", "QGDX_BH", "ygid", "bbid", "sbid", "zdr_bh"}) {
        QLineEdit *e = lineEdit(QLatin1String(f), Panel2, false);
        e->setVisible(false);
    }
    SetReportFields(CD_QGD_top, {{u"SQ_NO"_s, u"请购单号"_s}, {u"Q_Ri"_s, u"请购日期"_s},
                                 {u"Top_Y_Ri"_s, u"预交日期"_s}, {u"QGBM"_s, u"请购部门"_s},
                                 {u"CGBM"_s, u"采购部门"_s},    {u"QGDX"_s, u"请购对象"_s},
                                 {u"JBR"_s, u"请购人"_s},       {u"SHCH_DanHao"_s, u"生产单号"_s},
                                 {u"SHCH_SHL"_s, u"数量"_s},    {u"bbcnname"_s, u"币别"_s},
                                 {u"sbmc"_s, u"税别"_s},        {u"bz"_s, u"备注"_s}, {u"zdr"_s, u"制单人"_s}});
    CheckPrint = PurchaseHeaders::NewPrintBox(this);

    // The state, the closed flag and the creation time: a last column of the
    // header grid, the creation moment wide enough for its date and time.
    grid->addWidget(f.Label(u"状态"_s), 0, 6);
    EditStatus->setParent(Panel2);
    grid->addWidget(EditStatus, 0, 7);
    CheckFalt = PurchaseHeaders::NewSettledBox(f, Panel2);
    grid->addWidget(CheckFalt, 1, 7);
    grid->addWidget(f.Label(u"建单日期"_s), 2, 6);
    QLineEdit *created = lineEdit(u"JianDanRQ"_s, Panel2, true);
    created->setEnabled(false);
    created->setMinimumWidth(created->fontMetrics().horizontalAdvance(u"2026/12/13 04:22:16"_s) + 16);
    grid->addWidget(created, 2, 7);
    layout->addWidget(Panel2);

    // ---- lines
    DBGridEh1 = NewLinesGrid(kLineColumns, CD_QGD_main, [](TColumnEh &col) {
        if (col.FieldName == u"KU_SHL"_s) {
            col.Color = QColor(Qt::yellow);
            col.TitleColor = QColor(Qt::yellow);
        }
        if (col.FieldName == u"sqshl_y"_s)
            col.TitleColor = QColor(Qt::red);
    });
    // Typed values keep their kind: numbers in the number columns, dates in the date column.
    CheckTypedCells(DBGridEh1, [](const QString &field, const QVariant &value) {
        // Three cases: Y_Ri must be a date or empty, fields beginning with BZ (the two remark
        // columns) take any text, and whatever is left has to read as a number. A new editable
        // text column needs its own case here, or its text would be refused.
        const QString text = value.toString().trimmed();
        if (field.compare(u"Y_Ri"_s, Qt::CaseInsensitive) == 0)
            return TypedDate::IsDateOrEmpty(value);
        if (field.startsWith(u"BZ"_s, Qt::CaseInsensitive))
            return true;
        return Requisition::NumberOf(text).has_value();
    });
    BindGridCursor(DBGridEh1, CD_QGD_main);
    layout->addWidget(DBGridEh1, 1);

    PopupMenu1 = new QMenu(this);
    N1 = PopupMenu1->addAction(u"增加物料 &A"_s, this, &TW_QG::SpeedButton13Click);
    N2 = PopupMenu1->addAction(u"删除物料 &D"_s, this, &TW_QG::SpeedButton14Click);
    PopupMenu1->addSeparator();
    N3 = PopupMenu1->addAction(u"刷新网格 &R"_s);
    N3->setEnabled(false);   // nothing behind it: shown disabled
    N4 = PopupMenu1->addAction(u"编辑网格 &W"_s, this, &TW_QG::N4Click);
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The point arrives in the viewport's coordinates, so the viewport and not the grid has to map
    // it to the screen.
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(DBGridEh1->viewport()->mapToGlobal(p)); });
    layout->addWidget(new QLabel(u"  提示：鼠标单击右键进行网格编辑(如显示或隐藏列)"_s, this));
}

QString TW_QG::HeaderText(const QString &field) const
{
    // A field the form does not know reads as empty text and raises no error, so a misspelt name
    // looks like an empty box.
    return m_header.Text(field).value_or(QString());
}

void TW_QG::SetHeaderText(const QString &field, const QString &text)
{
    m_header.SetValue(field, text);
}

QString TW_QG::Number() const
{
    // While adding, this is the placeholder and not an empty text. Code that needs a stored
    // requisition has to rule out both, as ReadDocState and FindOutLost do.
    return HeaderText(KeyField).trimmed();
}

// ====================================================================== showing and loading

void TW_QG::FormClose()
{
    // A closed window must no longer receive picked goods, even while the object itself still
    // exists.
    GoodsPick::Unregister(GoodsPick::Requisition, this);
}

void TW_QG::hidePriceColumns()
{
    HidePriceColumns(DBGridEh1, {u"jj"_s}, {u"jejs"_s, u"HSjejs"_s});
}

// The list is opened before any requisition, because the list decides which one is shown. When it
// could not be opened, LoadBrowseList has already shown the reason, so the boxes are only emptied
// and no second request is made that would fail the same way.
void TW_QG::FormShow()
{
    setWindowTitle(FuncIdCaption(Title, FuncId));
    GoodsPick::Register(GoodsPick::Requisition, this);
    TServerDocWindow::FormShow();
    ApplyDisplayFormats(DBGridEh1, {u"sqshl_y"_s, u"sqshljs"_s, u"PO_SHL"_s}, {u"jj"_s},
                        {u"jejs"_s, u"HSjejs"_s});
    hidePriceColumns();
    LoadBrowseList();
    if (!CD_QGD_list->Active()) {
        // No server: said once; the window stays open with nothing shown.
        showHeader();
        return;
    }
    LoadListedDoc();
}

void TW_QG::LoadBrowseList()
{
    // Closing first means a failed open leaves the list inactive. FormShow, LoadListedDoc and
    // BrowseDataSet test exactly that to tell whether there is a list to work with.
    CD_QGD_list->Close();
    CD_QGD_list->SetStatement(u"All"_s);
    try {
        CD_QGD_list->Open();
    } catch (const TDbError &e) {
        // No server: the window stays usable and says why it shows nothing.
        ShowFailure(e);
    }
}

void TW_QG::openDoc(const QString &number)
{
    // showHeader has to run before LoadDocLines, which takes its number from the header box and
    // not from the argument. The last function covers a header that could not be read again after
    // a save: it puts the number in the box and leaves the rest as typed.
    OpenDocHeader(CD_QGD_top, u"Doc"_s, {{u"no"_s, number}}, [this] { showHeader(); }, [this] { LoadDocLines(); },
                  [this, number] {
                      // The requisition is stored: the controls keep showing it, under its number.
                      if (QLineEdit *e = m_header.Edit(KeyField))
                          e->setText(number);
                  });
}

void TW_QG::LoadListedDoc()
{
    // A closed or empty list gives an empty number, which still goes through openDoc like any
    // other.
    const QString listed = CD_QGD_list->Active() && !CD_QGD_list->IsEmpty()
        ? CD_QGD_list->AsString(KeyField).trimmed()
        : QString();
    openDoc(listed);
}

// Loads the lines of whatever number stands in the header box, so that box must be set first. The
// old lines are closed before the request; if it fails, they do not stay under another
// requisition's header.
void TW_QG::LoadDocLines()
{
    CD_QGD_main->Close();
    CD_QGD_main->SetStatement(u"Lines"_s);
    try {
        CD_QGD_main->OpenLines({{u"no"_s, Number()}});
    } catch (const TDbError &e) {
        ShowFailure(e);
    }
}

// Fills every box from the opened header, or empties them all when there is no row; adding a
// requisition uses it to clear the panel. It goes through the form's registered fields, so a newly
// registered box is filled without a change here.
void TW_QG::showHeader()
{
    const bool has = CD_QGD_top->Active() && !CD_QGD_top->IsEmpty();
    // Filling these two boxes would otherwise recalculate the lines still loaded, mixing one
    // requisition's lines with another's rate and quantity.
    const QSignalBlocker quietRate(m_header.Edit(u"sblv"_s));
    const QSignalBlocker quietQty(m_header.Edit(u"shch_shl"_s));
    auto value = [&](const QString &field) { return has ? CD_QGD_top->AsString(field) : QString(); };
    for (const QString &field : m_header.Fields())   // the line edits, the date and the flag boxes
        m_header.SetValue(field, value(field));
}

TDataSet *TW_QG::BrowseDataSet() const
{
    return CD_QGD_list->Active() ? CD_QGD_list : nullptr;
}

// Both results are cleared first, so a requisition not stored yet yields two empty states and the
// database is not asked.
void TW_QG::ReadDocState(QString &zt, QString &zf) const
{
    zt.clear();
    zf.clear();
    const QString no = Number();
    if (!no.isEmpty() && no != Placeholder)
        GetDocState(u"zt"_s, u"zf"_s, MasterTable, KeyField, no, zt, zf);
}

// Disabling Panel2 also disables what sits on it: the pick buttons, the flags and the stock
// button. The grid lies outside the panel and is therefore switched separately, with only
// kEditableColumns open to typing. The grid settings entry N4 is left alone, so columns can be
// arranged while browsing.
void TW_QG::ApplyEditState()
{
    TServerDocWindow::ApplyEditState();
    ApplyLinesEditState(DBGridEh1, CD_QGD_main, kEditableColumns);
    const bool e = m_editing;
    Panel2->setEnabled(e);
    N1->setEnabled(e);
    N2->setEnabled(e);
}

// ====================================================================== add, edit, void, delete

void TW_QG::loadDefaults()
{
    // Each call fills three values from one section, in the order DocSaved writes them: currency,
    // tax and employee first, then requesting department, purchasing department and requisition
    // object. Changing the order on one side would put a remembered id in the wrong box.
    QString bbid, sbid, ygid, qgbmid, bmbh, qgdxbh;
    ReadBaoBiaoConfig(bbid, sbid, ygid, FuncIdText);
    ReadBaoBiaoConfig(qgbmid, bmbh, qgdxbh, DeptSection);
    // One remembered id: the box that takes it, the statement and parameter that look it up, and
    // the boxes its result fills.
    struct TLookup {
        QString idField;
        QString value;
        const char *statement;
        const char *param;
        QList<QPair<QString, QString>> fields;   // result column -> header field
    };
    // The department statement is used twice, for the requesting and for the purchasing
    // department, and the supplier is found by code where the others use id. The currency and tax
    // entries also bring their rates.
    const TLookup lookups[] = {
        {u"bbid"_s, bbid, "Currency", "id", {{u"bbcnname"_s, u"bbcnname"_s}, {u"bbru"_s, u"bbru"_s}}},
        {u"sbid"_s, sbid, "Tax", "id", {{u"sbmc"_s, u"sbmc"_s}, {u"sblv"_s, u"sblv"_s}}},
        {u"ygid"_s, ygid, "Employee", "id", {{u"name"_s, u"JBR"_s}}},
        {u"QGBMID"_s, qgbmid, "Department", "id", {{u"bm"_s, u"QGBM"_s}}},
        {u"bm_bh"_s, bmbh, "Department", "id", {{u"bm"_s, u"CGBM"_s}}},
        {u"QGDX_BH"_s, qgdxbh, "Supplier", "code", {{u"mc"_s, u"QGDX"_s}}},
    };
    for (const TLookup &l : lookups) {
        const QString id = l.value.trimmed();
        SetHeaderText(l.idField, id);
        // Nothing was remembered, so there is nothing to look up; the name boxes were emptied by
        // showHeader before.
        if (id.isEmpty())
            continue;
        try {
            CD_find2_2->Close();
            CD_find2_2->SetStatement(QLatin1String(l.statement));
            CD_find2_2->SetParams({{QLatin1String(l.param), id}});
            CD_find2_2->Open();
            // When the id is no longer found, the names are emptied but the id stays. For the
            // employee, checkInput then refuses the save until a person is picked again.
            for (const auto &[column, field] : l.fields)
                SetHeaderText(field, CD_find2_2->IsEmpty() ? QString() : CD_find2_2->AsString(column));
        } catch (const TDbError &e) {
            // A missing name is typed again by a pick; the id stays as remembered.
            qWarning("requisition defaults: %s", qPrintable(e.Message()));
        }
    }
}

// The steps depend on their order: the boxes are emptied, then the fixed values and the remembered
// defaults go in, then the lines are loaded for the placeholder, and only then does editing begin.
void TW_QG::SpeedButton1Click()
{
    if (RefusedRight(m_rights.Add))
        return;
    m_action = QgAction::Add;
    // With the header closed, showHeader finds no row and empties the panel; left open, it would
    // fill the new requisition with the values of the one shown.
    CD_QGD_top->Close();
    showHeader();   // every box empty
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    SetHeaderText(u"Q_Ri"_s, today);
    SetHeaderText(u"Top_Y_Ri"_s, today);
    // The placeholder passes the empty-number check of checkInput. callServer sends an empty
    // number in its place.
    SetHeaderText(KeyField, Placeholder);
    SetHeaderText(u"zdr"_s, m_rights.UserName);
    SetHeaderText(u"zdr_bh"_s, m_rights.UserCode);
    SetHeaderText(u"JianDanRQ"_s, QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s));
    SetHeaderText(u"SBFalt"_s, u"F"_s);
    SetHeaderText(u"PLiao"_s, u"F"_s);
    SetHeaderText(u"Falt"_s, u"F"_s);
    loadDefaults();
    EditStatus->clear();
    LoadDocLines();   // none for the placeholder
    SetEditing(true);
}

// The ordered refusal checks of edit, void and delete on the shown requisition.
bool TW_QG::actionAllowed(QgAction action)
{
    // Kept before the checks because SendSave and SendVoidOrDelete later send the action found in
    // m_action. It stays set even when a check below refuses.
    m_action = action;
    const TDocVerb verb = docVerb(action);
    auto show = [this](const TDocMessage &m) { Shell::Message(this, m.text, m.caption, m.icon); };
    if (!CD_QGD_top->Active() || CD_QGD_top->IsEmpty()) {
        show(DocMessages::NoRecord(verb));
        return false;
    }
    // The state as the database holds it now, not as it was shown (read with
    // the maker and the change mark).
    if (!ShowCheckedStatus())
        return false;   // not reached: said once, nothing more asked
    UpdateAuditMenu();
    // An audited requisition refuses edit, void and delete alike, so this comes before the rules
    // that differ by action.
    if (m_statusText == DocTexts::StatusAudited) {
        show(DocMessages::AuditedRefusal(verb, Number(), NumberLabel));
        return false;
    }
    // Delete needs a voided requisition, while edit and void need one that is not. A live
    // requisition therefore goes in two steps: asking to delete it brings the request to void it
    // first, and once voided it can be deleted but no longer edited.
    if (action == QgAction::Delete) {
        if (m_statusText != DocTexts::StatusVoid) {
            Shell::Message(this, DocTexts::VoidFirst, ShellTexts::CaptionShort, QMessageBox::NoIcon);
            return false;
        }
    } else if (m_statusText == DocTexts::StatusVoid) {
        show(DocMessages::VoidRefusal(verb, Number(), NumberLabel));
        return false;
    }
    // The supervisor may act on any requisition, other users only on their own. The maker was read
    // by ShowCheckedStatus above, so this test cannot move before it.
    if (m_rights.UserCode != m_rights.Supervisor && !CheckedMadeByUser()) {
        show(DocMessages::OwnerRefusal(verb, Number(), NumberLabel));
        return false;
    }
    return true;
}

void TW_QG::SpeedButton2Click()
{
    // The checks run from left to right and stop at the first that fails; editing starts only when
    // the right, the state and the unchanged document are all confirmed.
    if (RefusedRight(m_rights.Edit) || !actionAllowed(QgAction::Edit) || !ShownDocUnchanged())
        return;
    SetEditing(true);
}

// Besides answering, this sets m_action through actionAllowed, and SendVoidOrDelete relies on
// that. It has to run before the sending.
bool TW_QG::VoidOrDeleteAllowed(bool voiding)
{
    return !RefusedRight(voiding ? m_rights.Void : m_rights.Delete)
        && actionAllowed(voiding ? QgAction::Void : QgAction::Delete);
}

// Only a Yes goes on; any other result of the question counts as a refusal.
bool TW_QG::ConfirmVoidOrDelete(bool voiding)
{
    const TDocMessage confirm = DocMessages::Confirm(voiding ? TDocVerb::Void : TDocVerb::Delete, Number(), NumberLabel);
    return Shell::Message(this, confirm.text, ShellTexts::CaptionShort, QMessageBox::Question,
                          QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

// Number, maker, settled flag and creation time are not in kHeaderFields and so do not travel in
// this map; the number is sent as a value of its own.
QVariantMap TW_QG::headerValues() const
{
    QVariantMap h;
    for (const QString &f : kHeaderFields)
        h.insert(f, HeaderText(f).trimmed());
    return h;
}

// One map per line, in the dataset's order. A field the dataset does not have is left out of the
// map, not sent as null.
QVariantList TW_QG::lineValues() const
{
    QVariantList out;
    for (int row = 0; row < CD_QGD_main->RecordCount(); ++row) {
        QVariantMap l;
        for (const QString &f : kLineFields)
            if (CD_QGD_main->HasField(f))
                l.insert(f, CD_QGD_main->Value(row, f));
        out << l;
    }
    return out;
}

// What the save refuses before asking the server, in the order the window checks ("" when nothing).
QString TW_QG::checkInput() const
{
    // The first failing check decides the message, and the later ones are not tried.
    if (Number().isEmpty())
        return NumberLabel.trimmed() + u"不能为空"_s;
    if (HeaderText(u"CGBM"_s).trimmed().isEmpty() || HeaderText(u"QGDX_BH"_s).trimmed().isEmpty())
        return u"请购对象不能为空,请选择。"_s;
    if (HeaderText(u"Top_Y_Ri"_s).isEmpty())
        return u"预交日期不能为空,请选择。"_s;
    // Name and id are tested separately, since a remembered id can stand in its box without a name
    // when the lookup in loadDefaults failed or found nothing.
    if (HeaderText(u"JBR"_s).trimmed().isEmpty() || HeaderText(u"ygid"_s).trimmed().isEmpty())
        return u"请购人不能为空"_s;
    if (HeaderText(u"zdr"_s).trimmed().isEmpty() || HeaderText(u"zdr_bh"_s).trimmed().isEmpty())
        return u"制单人不能为空"_s;
    if (!Requisition::NumberOf(HeaderText(u"sblv"_s)))
        return u"税率 不是有效的数字，请重新输入。"_s;
    if (!Requisition::NumberOf(HeaderText(u"SHCH_SHL"_s)))
        return u"生产数量 不是有效的数字，请重新输入。"_s;
    for (int row = 0; row < CD_QGD_main->RecordCount(); ++row)
        for (const auto &[field, caption] : TQgdLineDataSet::NumberFields())
            if (CD_QGD_main->HasField(field) && !Requisition::NumberOf(CD_QGD_main->Value(row, field).toString()))
                return DocMessages::NotANumber(row + 1, caption).text;
    return {};
}

// Sends the action to the server and answers as the server did (a call
// without an answer is refused with the connection's words). A save, void or
// delete the server did is logged.
TSaveResult TW_QG::callServer(QgAction action)
{
    // What was really sent, as opposed to m_action: an audit never sets m_action. AnswerWords,
    // DocVoidedOrDeleted and FindOutLost read m_sent to word, finish or log the right action.
    m_sent = action;
    const bool saving = action == QgAction::Add || action == QgAction::Edit;
    // A new requisition goes out without a number, so the placeholder never reaches the server.
    // Void, delete and audit send the number and the change mark, but no header values and no
    // lines.
    const QString number = action == QgAction::Add ? QString() : Number();
    QVariantMap header = saving ? headerValues() : QVariantMap();
    if (action != QgAction::Add)
        header.insert(RowMark::Column, ReadMark());   // the requisition as this window read it
    if (saving && !TakenSources().isEmpty())
        header.insert(RowMark::TakenField, RowMark::TakenValue(TakenSources()));   // the production order as picked
    // The login date is sent as the day; only when there is none does the requisition date from
    // its box take its place.
    QVariantList args = PackSaveArgs(action, number, m_rights.LoginDate.isEmpty() ? HeaderText(u"Q_Ri"_s) : m_rights.LoginDate,
                                     header, saving ? lineValues() : QVariantList());
    // No answer (the server went away, or failed): nothing is taken as done.
    m_last = CallServerMethod(SaveMethod, args, 5);
    // Logged only after a success, and under the number from the answer, because for a new
    // requisition the number box still holds the placeholder at this point.
    if (m_last && (saving || action == QgAction::Void || action == QgAction::Delete))
        WriteSystemLog(Title, m_openTime, actionCaption(action), m_last.docNo);
    return m_last;
}

TSaveResult TW_QG::SendSave()
{
    // Any pending action other than add is sent as an edit.
    return callServer(m_action == QgAction::Add ? QgAction::Add : QgAction::Edit);
}

TSaveResult TW_QG::SendVoidOrDelete()
{
    // Sends the action that actionAllowed left in m_action when it let the click through.
    return callServer(m_action);
}

// A void or delete without an answer: the click's own token tells whether
// it was done (the shell's lookup), never the state another user may have
// given the requisition meanwhile; done, it is logged as a done one is.
TSaveResult TW_QG::FindOutLost(const TSaveResult &failed)
{
    const QString no = Number();
    // Without a stored number there is nothing to find out, so the failure is handed back
    // unchanged and the lookup is not made.
    if (no.isEmpty() || no == Placeholder || !TServerDocWindow::FindOutLost(failed))
        return failed;
    // The lost answer is replaced by a success in m_last too, so the kept result agrees with the
    // returned one.
    m_last = TSaveResult::Ok(no);
    WriteSystemLog(Title, m_openTime, actionCaption(m_sent), no);
    return m_last;
}

TSaveResult TW_QG::WriteAudit(bool audited)
{
    // Auditing uses the same server method as saving. The action value alone tells them apart, and
    // m_action keeps what it held.
    return callServer(audited ? QgAction::Audit : QgAction::Unaudit);
}

// A refusal as the requisition words it, by the action that was sent; the
// window is as it was (still editing on a save). A refusal: the sentence,
// then the rule. A failure: the sentence alone, the database's or server's
// words under the details.
TAnswerWords TW_QG::AnswerWords(const TSaveResult &, bool) const
{
    QString text;
    if (m_sent == QgAction::Add)
        text = u"数据保存不成功,请重新录入！"_s;
    else if (m_sent == QgAction::Edit)
        text = u"数据保存不成功,请重新编辑！"_s;
    else
        text = DocTexts::Failed;
    return {text, ShellTexts::CaptionShort, QMessageBox::NoIcon, false, true};
}

void TW_QG::SpeedButton5Click()
{
    // A value still being typed in a line cell goes into the line first.
    if (QWidget *f = QApplication::focusWidget(); f && DBGridEh1->isAncestorOf(f))
        SpeedButton5->setFocus();
    // Checked after the focus has moved, so a value that was still being typed is among those
    // tested.
    if (const QString refusal = checkInput(); !refusal.isEmpty()) {
        Shell::Message(this, refusal, ShellTexts::Caption, QMessageBox::Information);
        return;
    }
    PostDoc();   // refused: still editing, with everything typed
}

void TW_QG::DocSaved(const TSaveResult &result)
{
    Shell::Message(this, u"数据保存成功！"_s, u"提示信息"_s, QMessageBox::NoIcon);
    try {
        // Written while the boxes still hold the saved values, because openDoc below fills them
        // again. The sections and the order of the three values match what loadDefaults reads.
        WriteBaoBiaoConfig(HeaderText(u"bbid"_s), HeaderText(u"sbid"_s), HeaderText(u"ygid"_s), FuncIdText);
        WriteBaoBiaoConfig(HeaderText(u"QGBMID"_s), HeaderText(u"bm_bh"_s), HeaderText(u"QGDX_BH"_s), DeptSection);
    } catch (const std::exception &) {
        // The defaults of the next requisition are a convenience; this one is saved.
    }
    SetEditing(false);
    LoadBrowseList();
    // Reloading loses the list's position, so the saved requisition is looked up again. It is then
    // opened by its number and not through the list, which shows it even when the list does not
    // contain it.
    CD_QGD_list->Locate(KeyField, result.docNo);
    openDoc(result.docNo);
}

void TW_QG::DocVoidedOrDeleted(const TSaveResult &)
{
    // After a delete the shown requisition is gone, so the list is read anew and its current one
    // is shown. A void leaves the requisition in place and needs no reload here.
    if (m_sent == QgAction::Delete) {
        LoadBrowseList();
        LoadListedDoc();
    }
}

void TW_QG::SpeedButton6Click()
{
    // Cancelling restores nothing by hand: the list's current requisition is read again over
    // whatever was typed. After a cancelled add, that is the one the list stood on before.
    SetEditing(false);
    m_action = QgAction::None;
    LoadListedDoc();
}

// ====================================================================== browse, audit

void TW_QG::SpeedButton7Click()
{
    // No pointer is kept here; the dialog gets this window and works on its browse list.
    auto *dlg = new TW_F_Q(this);
    dlg->show();
}

bool TW_QG::AuditAllowed(bool audited)
{
    // Auditing is not held back here. Taking an audit back is allowed only while the requisition
    // is not settled.
    return audited || NotSettled(MasterTable, KeyField);
}

// ====================================================================== print

// The requisition object's and the company's rows, and the datasets as the
// report library names them.
bool TW_QG::PreparePrint(QList<QAbstractItemModel *> &sets, QStringList &names)
{
    // The code in the hidden QGDX_BH box selects the partner's row in wwl_gys_main by its bm
    // column, so the printed details follow the code and not the name shown on the panel.
    return PreparePartnerPrint(CD_QGD_top, CD_QGD_main, HeaderText(u"QGDX_BH"_s).trimmed(), u"bm"_s,
                               u"wwl_gys_main"_s, true, sets, names);
}

void TW_QG::SpeedButton13Click()
{
    // The line calculation uses the production quantity, so goods are not added before there is
    // one. The adding itself is the base window's work.
    if (HeaderText(u"SHCH_SHL"_s).trimmed().isEmpty()) {
        Shell::Message(this, u"生产数量不能为空。"_s, ShellTexts::CaptionShort, QMessageBox::Information);
        return;
    }
    TServerDocWindow::SpeedButton13Click();
}

void TW_QG::SpeedButton14Click()
{
    DeleteCurrentLine(CD_QGD_main, false);
}

void TW_QG::SpeedButton15Click()
{
    // The click needs a current line with a goods code, yet the calculation below covers all lines
    // and not just that one.
    const int row = CD_QGD_main->RecNo();
    if (!CD_QGD_main->Active() || CD_QGD_main->IsEmpty() || row < 0
        || CD_QGD_main->Value(row, u"BM"_s).toString().trimmed().isEmpty()) {
        Shell::Message(this, u"没有您要计算库存量的货品资料，请重新核对是否正确。"_s, ShellTexts::Caption,
                       QMessageBox::NoIcon);
        return;
    }
    // Each code is asked for once, however many lines carry it: lines with A, B and A ask for A
    // and B, and both A lines get the same figure afterwards. Lines without a code are skipped.
    QStringList codes;
    for (int r = 0; r < CD_QGD_main->RecordCount(); ++r)
        if (const QString bm = CD_QGD_main->Value(r, u"BM"_s).toString().trimmed(); !bm.isEmpty() && !codes.contains(bm))
            codes << bm;
    // One statement for every line: the wide formula with both loan kinds, the
    // documents not void and dated on or before the requisition date.
    TStockFormulaArgs stock;
    stock.Formula = TStockFormula::Wide;
    stock.CountLoans = true;
    stock.GoodsColumns = {u"bm"_s};
    stock.Codes = codes;
    stock.Bound = TStockDateBound::CutOff;
    // An unset requisition date falls back to today as the last day counted.
    stock.CutOff = DateQ_Ri->date() == PurchaseHeaders::NoDate ? QDate::currentDate() : DateQ_Ri->date();
    stock.Opening = TEmptyOpening::AsStored;
    stock.OnHandAs = u"syjc_shl"_s;
    // With the incoming and outgoing columns left out, the result is the goods code followed by
    // the stock on hand, which is how the loop below reads columns 0 and 1.
    stock.InAs.clear();
    stock.OutAs.clear();
    const TStockStatement st = BuildStockStatement(stock, fm_data->ADOMain.Kind());
    QHash<QString, QVariant> onHand;
    try {
        const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, st.Sql, st.Params);
        for (const TRow &r : rs.rows)
            onHand.insert(r.value(0).toString().trimmed(), r.value(1));
    } catch (const TDbError &e) {
        // No line has been written yet at this point, so after a failure the old stock figures
        // stay as they were.
        ShowFailure(e);
        return;
    }
    for (int r = 0; r < CD_QGD_main->RecordCount(); ++r) {
        // Goods missing from the result get an empty value and not 0, which also clears an older
        // figure. KU_SHL is among kLineFields, so what is set here is saved with the line.
        const QVariant v = onHand.value(CD_QGD_main->Value(r, u"BM"_s).toString().trimmed());
        CD_QGD_main->SetValue(r, u"KU_SHL"_s, v.isNull() ? QVariant() : QVariant(TypedNumber::OfStored(v)));
    }
    Shell::Message(this, u"现有库存量计算完毕!"_s, ShellTexts::CaptionShort, QMessageBox::NoIcon);
}

void TW_QG::N4Click()
{
    // The settings can show columns again, so the price columns have to be hidden once more
    // afterwards.
    ShowGridSettingsLite(DBGridEh1);
    hidePriceColumns();
}

void TW_QG::CheckPLiaoClick()
{
    // Ticking the box hides the two usage columns, and clearing it shows them. Only the display
    // changes: the lines keep their values, and DJ_SHL is still saved. This also runs when
    // showHeader flips the box while loading a requisition.
    const bool show = !CheckPLiao->isChecked();
    for (const char *f : {"DJ_SHL", "SJSHLJS"})
        DBGridEh1->SetColumnVisible(DBGridEh1->ColumnByField(QLatin1String(f)), show);
}

// ====================================================================== picks

void TW_QG::BitBtnQGBMClick() { PickInto(u"GetBuMen"_s, {u"QGBM"_s, u"QGBMID"_s}); }
// In these picks the boxes are listed in the order of the picked values: the name, then its code,
// then for currency and tax the rate. Name and code must be filled together, because the save
// sends both.
void TW_QG::BitBtnCGBMClick() { PickInto(u"GetBuMen"_s, {u"CGBM"_s, u"bm_bh"_s}); }
void TW_QG::BitBtnQGDXClick() { PickInto(u"GetGYSName"_s, {u"QGDX"_s, u"QGDX_BH"_s}); }
void TW_QG::BitBtnJBRClick() { PickInto(u"GetJbrUserName"_s, {u"JBR"_s, u"ygid"_s}); }
void TW_QG::BitBtnSHCHClick()
{
    // The production number and quantity, and the production order's change
    // mark as the list read them: the save takes them only while the order is
    // as it was.
    QString r[3];
    // The third result has no box of its own. It is noted under the production number, and
    // callServer sends it along with the next save. Without a picked number there is no source to
    // note.
    PickBasicData(QString::number(FunctionId()), u"GetShengChanDanHaoList"_s, r[0], r[1], r[2]);
    SetPickedValue(u"SHCH_DanHao"_s, r[0]);
    SetPickedValue(u"SHCH_SHL"_s, r[1]);
    if (!r[0].trimmed().isEmpty())
        NoteSourceTaken(r[0], r[2]);
}
void TW_QG::BitBtnBBClick() { PickInto(u"GetBBName"_s, {u"bbcnname"_s, u"bbid"_s, u"bbru"_s}); }
// The rate box's change makes the line amounts follow the new rate.
void TW_QG::BitBtnSBClick() { PickInto(u"GetShuiBieName"_s, {u"sbmc"_s, u"sbid"_s, u"sblv"_s}); }
