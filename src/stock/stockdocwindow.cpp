/*
 * Runs the window of one stock document, whose shape (register, note, stocktake or adjustment)
 * decides its header fields, grid columns and calculations. A document is read into CDT for the
 * header and CDM for the lines; the header edits and the grid show them, and changes in CDM are
 * recalculated through its model signals. Saving gathers the header edits and CDM into a
 * TStockDocInput for SaveStockDoc, and the result comes back through ShowSaveAnswer or DocSaved.
 * Void, delete and audit go through WriteDocState instead. m_action says which action is running,
 * and m_editing whether typing is allowed.
 */
#include "stock/stockdocwindow.h"
#include "platform/shell/typednumber.h"
#include "platform/shell/typeddate.h"

#include "docwindow/doclines.h"
#include "core/answerbox.h"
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
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "core/docrules.h"
#include "purchasing/transfer/wfind.h"
#include "stock/stockdocsave.h"
#include "stock/stockdocstatements.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString L(const char *s)
{
    return QString::fromLatin1(s);
}

const QString SavedText = u"数据保存成功！"_s;
const QString SavedCaption = u"提示信息"_s;
const QString SaveFailedText = u"数据保存不成功,请重新录入！"_s;

// Line fields a user types into: numbers except the remark and the counter.
bool isTypedNumberField(const QString &field)
{
    return StockDocs::IsNumericLineField(field);
}

} // namespace

// ============================================================== construction

TStockDocWindow::TStockDocWindow(const TStockDocConsts &consts, QWidget *parent)
    : TLocalDocWindow(THeaderForm::TStyle{}, parent), m_consts(consts)
{
    // Set before buildUi, because buildGrid stores the grid's column layout under this object
    // name.
    setObjectName(L(consts.ClassName));
    setWindowTitle(FuncIdCaption(consts.TitleText(), consts.FuncId));
    CDT = new TClientDataSet(this);
    CDT->setObjectName(u"QDJ"_s + consts.FuncIdText() + u'T');
    CDM = new TClientDataSet(this);
    CDM->setObjectName(u"QDJ"_s + consts.FuncIdText() + u'M');
    BrowseList = new TADOQuery(&fm_data->ADOMain, this);
    BrowseList->setObjectName(u"BrowseList"_s);

    // The price and amount rights decide which columns exist at all; the gate
    // has just left them in the login state.
    QString prp, exe;
    GetDisplayRights(m_rights.PriceFormat, m_rights.AmountFormat, m_rights.QtyFormat, m_rights.JJ, m_rights.JE, prp,
                     exe);
    // Must come after GetDisplayRights: buildGrid tests the price and amount rights once, while it
    // adds the columns, and does not look at them again.
    buildUi();
    SetEditing(false);   // the browse state
}

TStockDocWindow::~TStockDocWindow()
{
    // A window destroyed without having been closed still has to leave GoodsPick and close its
    // data sets; m_closed keeps that from running a second time.
    if (!m_closed)
        FormClose();
}

// A hidden field is a real edit under the invisible m_hiddenFields widget. Ids kept this way are
// read and written like the shown fields, so they reach the save without taking up room in the
// header.
QLineEdit *TStockDocWindow::addEdit(const QString &field, bool readOnly, bool hidden)
{
    return m_header.AddEdit(field, readOnly, hidden ? m_hiddenFields : nullptr);
}

void TStockDocWindow::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    QToolBar *bar = BuildShell("1 2 3 4 | 5 6 | 7 | 8 9 | 10 | 11 | 13 | 14 | 12");
    layout->addWidget(bar);
    // Stored before toolAction is called, since that method searches m_toolBar for the button's
    // action.
    m_toolBar = bar;
    // The adjustments take their lines from a stocktake only.
    if (m_consts.IsAdjustment())
        toolAction(SpeedButton13)->setVisible(false);

    // Has to exist before buildHeader, which creates the hidden edits in it and moves unused
    // buttons to it.
    m_hiddenFields = new QWidget(this);
    m_hiddenFields->hide();
    layout->addWidget(buildHeader());
    // Creates DBGridEh1, so it runs before the grid is put into the layout.
    buildGrid();
    layout->addWidget(DBGridEh1, 1);

    StatusBar1 = new QLabel(m_consts.IsNote() ? QString() : DocTexts::GridHint, this);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    StatusBar1->setVisible(!m_consts.IsNote());
    layout->addWidget(StatusBar1);

    if (m_consts.IsStocktake()) {
        // One template, no prices: preview, direct print, design.
        NPrA->setText(u"&A 打印预览 "_s);
        NPrB->setVisible(false);
    }

    m_editControls << Panel2;
}

// Builds the rows for one shape. The date, number, maker and creation date edits and the handler
// and warehouse buttons are shared and made first; the branches then place them and add their own.
// A button that a shape does not create is skipped by eventFilter through its null test.
QWidget *TStockDocWindow::buildHeader()
{
    THeaderForm &f = m_header;
    Panel2 = f.NewPanel(this, u"Panel2"_s, 4);
    auto dots = [this](const QString &name, void (TStockDocWindow::*slot)()) { return m_header.Dots(name, this, slot); };
    auto pair = [this](QWidget *a, QWidget *b, QWidget *c = nullptr) { return m_header.Pair(a, b, c, 3, c ? 1 : 0); };
    auto named = [this](const QString &field) {
        QLineEdit *e = addEdit(field, true);
        e->installEventFilter(this);   // a double click opens its list
        return e;
    };
    const QPalette info = [this] {
        QPalette p = palette();
        p.setColor(QPalette::Base, ShellTexts::InfoGround);
        return p;
    }();

    DBDateTimeEditEh1 = AddDateEdit(u"rq"_s, Panel2);
    DBDateTimeEditEh1->setObjectName(u"DBDateTimeEditEh1"_s);
    DBEdit1 = addEdit(key(), true);
    DBEdit1->setObjectName(u"DBEdit1"_s);
    // The number is drawn by the program and confirmed by the save, so the user cannot type into
    // it.
    DBEdit1->setEnabled(false);
    THeaderForm::MarkStateBox(EditStatus);
    QLineEdit *zdr = f.AddShownEdit(u"zdr"_s);
    QLineEdit *jdrq = f.AddShownEdit(u"JianDanRQ"_s);
    BitBtnJbr = dots(u"BitBtnJbr"_s, &TStockDocWindow::BitBtnJbrClick);
    BitBtnCK = dots(u"BitBtnCK"_s, &TStockDocWindow::BitBtnCKClick);

    const QString dateLabel = QString::fromUtf8(m_consts.DateLabel);
    const QString partyLabel = QString::fromUtf8(m_consts.PartyLabel);
    int r = 0;
    if (m_consts.IsStocktake()) {
        // The cut-off, the loans box and the line buttons are the stocktake's own
        // panel (stocktakewindow.h), put below these rows.
        f.Place(r, 0, dateLabel, true, DBDateTimeEditEh1);
        f.Place(r, 2, u"盘点单号"_s, false, DBEdit1);
        f.Place(r, 4, partyLabel, true, pair(named(u"pdr"_s), BitBtnJbr));
        f.Place(r, 6, u"状态"_s, false, EditStatus);
        ++r;
        f.Place(r, 0, u"单据备注"_s, false, addEdit(u"bz"_s, false), 3);
        f.Place(r, 4, u"制单人"_s, false, zdr);
        f.Place(r, 6, u"建单日期"_s, false, jdrq);
        for (const QString &field : {u"ygid"_s, u"user_name_bh"_s})
            addEdit(field, true, true);
        // The warehouse button was already created above for all shapes. This one has no warehouse
        // in its header, so the button is parked in the hidden widget instead of lying loose on
        // the panel.
        BitBtnCK->setParent(m_hiddenFields);
    } else if (m_consts.IsAdjustment()) {
        BitBtnPD = dots(u"BitBtnPD"_s, &TStockDocWindow::BitBtnPDClick);
        ComboReason = new QComboBox(Panel2);
        ComboReason->setObjectName(u"ComboReason"_s);
        ComboReason->setEditable(true);
        ComboReason->addItem(QString::fromUtf8(m_consts.Reason));
        // Choosing the one reason fills the field even when it was the current item.
        connect(ComboReason, &QComboBox::activated, this,
                [this](int index) { ComboReason->setEditText(ComboReason->itemText(index)); });
        ComboReason->lineEdit()->setObjectName(u"DBEdit_dzyy"_s);
        // Registers the combo box's inner edit as the dzyy field, so loading, clearing and saving
        // the header treat a chosen or typed reason like any other text.
        f.Register(u"dzyy"_s, ComboReason->lineEdit());
        QLineEdit *pddh = named(u"pddh"_s);
        f.Place(r, 0, dateLabel, true, DBDateTimeEditEh1);
        f.Place(r, 2, u"调整单号"_s, false, DBEdit1);
        f.Place(r, 4, u"调整原因"_s, true, ComboReason);
        f.Place(r, 6, u"状态"_s, false, EditStatus);
        ++r;
        f.Place(r, 0, u"盘点单号"_s, true, pair(pddh, BitBtnPD));
        f.Place(r, 2, partyLabel, true, pair(named(u"pdr"_s), BitBtnJbr));
        f.Place(r, 4, u"制单人"_s, false, zdr);
        f.Place(r, 6, u"建单日期"_s, false, jdrq);
        ++r;
        f.Place(r, 0, u"单据备注"_s, false, addEdit(u"bz"_s, false), 7);
        for (const QString &field : {u"ygid"_s, u"user_name_bh"_s})
            addEdit(field, true, true);
        BitBtnCK->setParent(m_hiddenFields);
    } else if (m_consts.IsRegister()) {
        BitBtnBM = dots(u"BitBtnBM"_s, &TStockDocWindow::BitBtnBMClick);
        BitBtnBB = dots(u"BitBtnBB"_s, &TStockDocWindow::BitBtnBBClick);
        BitBtnSB = dots(u"BitBtnSB"_s, &TStockDocWindow::BitBtnSBClick);
        QLineEdit *bbru = named(u"bbru"_s);
        bbru->setPalette(info);
        // The tax rate is typed: a number or nothing.
        QLineEdit *sblv = m_header.AddNumberEdit(u"sblv"_s, u"税率(%)"_s);
        sblv->setPalette(info);
        f.Place(r, 0, dateLabel, true, DBDateTimeEditEh1);
        f.Place(r, 2, u"单据编号"_s, false, DBEdit1);
        f.Place(r, 4, u"原始单号"_s, false, addEdit(u"yqdh"_s, false));
        f.Place(r, 6, u"状态"_s, false, EditStatus);
        ++r;
        f.Place(r, 0, partyLabel, true, pair(named(u"bm_name"_s), BitBtnBM));
        f.Place(r, 2, u"其它单号"_s, false, addEdit(u"HKPONO"_s, false));
        f.Place(r, 4, u"经办人"_s, true, pair(named(u"jbr"_s), BitBtnJbr));
        f.Place(r, 6, u"建单日期"_s, false, jdrq);
        ++r;
        f.Place(r, 0, u"币别"_s, true, pair(named(u"bbcnname"_s), bbru, BitBtnBB));
        f.Place(r, 2, u"税别"_s, false, pair(named(u"sbmc"_s), sblv, BitBtnSB));
        f.Place(r, 4, u"制单人"_s, false, zdr);
        ++r;
        f.Place(r, 0, u"单据备注"_s, false, addEdit(u"bz"_s, false), 7);
        // On the form but not shown: the ids, and the warehouse with its button.
        for (const QString &field : {u"bm_bh"_s, u"ygid"_s, u"bbid"_s, u"sbid"_s, u"user_name_bh"_s, u"ck"_s, u"ckid"_s})
            addEdit(field, true, true);
        BitBtnCK->setParent(m_hiddenFields);
    } else {
        BitBtnGYS = dots(u"BitBtnGYS"_s, &TStockDocWindow::BitBtnGYSClick);
        f.Place(r, 0, dateLabel, true, DBDateTimeEditEh1);
        f.Place(r, 2, u"单据编号"_s, false, DBEdit1);
        f.Place(r, 4, u"仓库名称"_s, true, pair(named(u"ck"_s), BitBtnCK));
        f.Place(r, 6, u"状态"_s, false, EditStatus);
        ++r;
        f.Place(r, 0, partyLabel, true, pair(named(u"gy_name"_s), BitBtnGYS));
        f.Place(r, 2, u"厂商单号"_s, false, addEdit(u"cshang_dh"_s, false));
        f.Place(r, 4, u"原始单号"_s, false, addEdit(u"yqdh"_s, false));
        f.Place(r, 6, u"经办人"_s, true, pair(named(u"jbr"_s), BitBtnJbr));
        ++r;
        f.Place(r, 0, u"单据备注"_s, false, addEdit(u"bz"_s, false), 3);
        f.Place(r, 4, u"制单人"_s, false, zdr);
        f.Place(r, 6, u"建单日期"_s, false, jdrq);
        for (const QString &field : {u"ckid"_s, u"gy_bh"_s, u"ygid"_s, u"user_name_bh"_s})
            addEdit(field, true, true);
    }
    return Panel2;
}

// Adds the columns by shape and rights, then connects the model signals that keep calculated
// values and line numbers current. Column order here is the order on screen before a stored layout
// applies.
void TStockDocWindow::buildGrid()
{
    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    const bool priced = !RightRefuses(m_rights.JJ);
    const bool amounts = !RightRefuses(m_rights.JE);
    QVector<TColumnEh> cols;
    // The returned reference points into cols and may dangle once another column is appended, so
    // finish with it before the next call, as the quantity column below does.
    auto col = [&cols](const QString &field, const QString &title, int width) -> TColumnEh & {
        return DocLines::AddColumn(cols, field, title, width);
    };
    col(u"DNoJs"_s, u"No."_s, 36);
    if (m_consts.IsStocktake())
        col(u"ck"_s, u"仓库名称"_s, 80);
    else if (m_consts.IsAdjustment())
        col(u"ck"_s, u"仓库"_s, 80);
    col(u"bm"_s, u"货品编码"_s, 90).FooterRef() = FooterText(m_consts.IsStocktake() ? u"记录数:"_s : u"记录数："_s);
    col(u"mcxh"_s, u"货品名称"_s, 140).FooterRef() = FooterCount();
    col(u"gg"_s, u"货品规格"_s, 120);
    col(u"dw"_s, u"单位"_s, 40);
    if (m_consts.IsStocktake()) {
        col(u"kushl"_s, u"帐本数量"_s, 80).FooterRef() = FooterSum();
        col(u"pdshl"_s, u"实盘数量"_s, 80);
        col(u"cyshl"_s, u"差异数"_s, 70);
        col(u"pdr"_s, u"盘点人"_s, 70);
    } else {
        TColumnEh &qty = col(u"shl"_s, u"数量"_s, 70);
        qty.FooterRef() = FooterSum();
        if (m_consts.QtyTitleYellow)
            qty.TitleColor = QColor(0xFF, 0xFF, 0x00);
    }
    // Deliberately empty: the stocktake and the adjustments get no price or amount columns, and
    // the last branch is thereby left to the notes.
    if (!m_consts.IsPriced()) {
    } else if (m_consts.IsRegister()) {
        col(u"zk"_s, u"折扣(%)"_s, 56);
        // A refused right removes the column, not the data. The price stays as a field in CDM, and
        // SendSave reads from there, so a user who cannot see prices still saves the stored ones
        // unchanged.
        if (priced) {
            col(u"jj"_s, u"单价1"_s, 70).FooterRef() = FooterSum();
            col(u"jj2"_s, u"单价2"_s, 70).FooterRef() = FooterSum();
            col(u"jj3"_s, u"单价3"_s, 70).FooterRef() = FooterSum();
        }
        if (amounts) {
            col(u"jejs"_s, u"金额1"_s, 80).FooterRef() = FooterSum();
            col(u"jejs2"_s, u"金额2"_s, 80).FooterRef() = FooterSum();
            col(u"jejs3"_s, u"金额3"_s, 80).FooterRef() = FooterSum();
        }
    } else {
        if (priced)
            col(u"jj"_s, u"单价"_s, 70).FooterRef() = FooterSum();
        if (amounts)
            col(u"jejs"_s, u"合计金额"_s, 80).FooterRef() = FooterSum();
        col(u"Jshljs"_s, u"基本单位数量"_s, 90);
    }
    col(u"bz"_s, u"明细备注"_s, 140);
    for (TColumnEh &c : cols) {
        for (TColumnFooter &f : c.Footers)
            f.Alignment = {};
        // The number columns: a cell editor takes a number only, as it is typed.
        static const QStringList numbers{u"kushl"_s, u"pdshl"_s, u"cyshl"_s, u"shl"_s, u"zk"_s, u"jj"_s, u"jj2"_s, u"jj3"_s, u"jejs"_s, u"jejs2"_s,
                                         u"jejs3"_s, u"Jshljs"_s};
        // This list also holds calculated columns such as jejs and cyshl, which the edit check
        // below does not rely on; a new number column has to be added here by hand.
        if (numbers.contains(c.FieldName, Qt::CaseInsensitive))
            c.Kind = TColumnKind::Number;
    }
    SetUpLineGrid(cols);
    // Numbers only in the number columns: a typed text that is not one is not taken.
    DBGridEh1->SetEditCheck([this](int, int c, const QVariant &value) {
        if (c < 0)
            return false;
        // Text columns take anything. In a number column an empty text passes too, because
        // IsNumberText counts it as 0, so a user can clear a cell.
        return !isTypedNumberField(DBGridEh1->Column(c).FieldName) || IsNumberText(value.toString());
    });
    if (m_consts.IsStocktake()) {
        // A shortage shows in red in every cell of its line.
        DBGridEh1->SetCellParamsHook([this](int sourceRow, int, TCellParams &params) {
            // Example: book quantity 10 and count 8 give cyshl -2, and the line turns red. A line
            // not yet counted has the difference 0 and keeps its normal colour. The row is checked
            // against CDM before it is read.
            if (sourceRow >= 0 && sourceRow < CDM->RecordCount() && TypedNumber::OfStored(CDM->Value(sourceRow, u"cyshl"_s)) < 0)
                params.TextColor = Qt::red;
        });
    }
    DBGridEh1->SetLayoutStorage(objectName(),
                                spColumnVisible | spColumnWidth | spFooterRowCount | spFrozenCols | spOddRowColor);

    connect(CDM, &QAbstractItemModel::dataChanged, this, &TStockDocWindow::linesChanged);
    connect(CDM, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        // New rows are calculated first; then numbering restarts at the first of them, because the
        // rows below an insertion have moved down and carry old numbers.
        for (int r = first; r <= last; ++r)
            computeRow(r);
        renumberFrom(first);
    });
    connect(CDM, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int) { renumberFrom(first); });

    PopupMenu1 = new QMenu(this);
    N1 = PopupMenu1->addAction(u"增加物料"_s, this, &TStockDocWindow::SpeedButton13Click);
    N2 = PopupMenu1->addAction(u"删除物料"_s, this, &TStockDocWindow::SpeedButton14Click);
    PopupMenu1->addSeparator();
    N4 = PopupMenu1->addAction(u"编辑网格"_s, this, &TStockDocWindow::N4Click);
    DocLines::PopupOnRightClick(DBGridEh1, PopupMenu1);
}

// Turns a double click on a header field into a click on the button that opens its list, during
// editing only. The event is passed on afterwards, so the edit still gets its usual double click
// behaviour.
bool TStockDocWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick && m_editing) {
        const struct {
            const char *field;
            QToolButton *button;
        } targets[] = {{"bm_name", BitBtnBM}, {"jbr", BitBtnJbr},  {"bbcnname", BitBtnBB}, {"sbmc", BitBtnSB},
                       {"bbru", BitBtnCK},    {"ck", BitBtnCK},    {"gy_name", BitBtnGYS},
                       {"pdr", BitBtnJbr},    {"pddh", BitBtnPD}};
        // The table names fields of several shapes at once. The null test comes first, so entries
        // whose button this shape did not create drop out before the field is looked up.
        for (const auto &t : targets)
            if (t.button && watched == HeaderEdit(L(t.field)))
                t.button->click();
    }
    return QWidget::eventFilter(watched, event);
}

// ============================================================== show and close

void TStockDocWindow::closeEvent(QCloseEvent *event)
{
    // Closed from anywhere, an edit in progress asks first.
    if (!MayCloseWindow(this)) {
        event->ignore();
        return;
    }
    TDocWindowShell::closeEvent(event);
}

void TStockDocWindow::FormShow()
{
    setWindowTitle(FuncIdCaption(m_consts.TitleText(), m_consts.FuncId));
    // A ReceivingCode of 0 means the kind does not register with GoodsPick. FormClose makes the
    // same test, so registering and unregistering stay paired.
    if (m_consts.ReceivingCode != 0)
        GoodsPick::Register(m_consts.ReceivingCode, this);
    TDocWindowShell::FormShow();
    ApplyDisplayFormats(DBGridEh1, {u"shl"_s}, {u"jj"_s}, {u"jejs"_s});
    LoadNewestDocument();
    LoadBrowseList();
}

void TStockDocWindow::FormClose()
{
    // Set first, so that the destructor does not repeat the clean-up for a window that was closed
    // normally.
    m_closed = true;
    if (m_consts.ReceivingCode != 0)
        GoodsPick::Unregister(m_consts.ReceivingCode, this);
    CDT->Close();
    CDM->Close();
    m_editing = false;
}

// ============================================================== header

QGridLayout *TStockDocWindow::HeaderGrid() const
{
    return m_header.Grid();
}

QLineEdit *TStockDocWindow::HeaderEdit(const QString &field) const
{
    return m_header.Edit(field);
}

QString TStockDocWindow::DocTable() const
{
    return L(m_consts.MasterTable);
}

void TStockDocWindow::showHeaderRow()
{
    // Clearing comes before the row test, so an empty result leaves an empty header, and a field
    // the new row does not have cannot keep the previous document's value.
    clearHeader();
    if (!CDT->Active() || CDT->RecNo() < 0)
        return;
    for (const QString &f : CDT->FieldNames())
        SetHeaderValue(f, CDT->FieldByName(f));
}

// ============================================================== loading

void TStockDocWindow::loadHeader(const QString &no, bool newest)
{
    const QString sql = StockDocSql::Header(m_consts, newest);
    // The statement for the newest document is run with no bound values, whereas the other one
    // needs `:no`.
    const TResultSet rs = newest ? TADOQuery::Fetch(fm_data->ADOMain, sql, {})
                                 : TADOQuery::Fetch(fm_data->ADOMain, sql, {{u"no"_s, no}});
    CDT->LoadResult(rs);
    // Notes the change mark of the row just loaded. SendSave later hands it over as readMark, so
    // it must be taken from the same read that fills the header.
    NoteReadMark(CDT);
    showHeaderRow();
}

void TStockDocWindow::LoadDocument(const QString &no)
{
    // When the read fails, the old header is removed rather than left standing under the wrong
    // number. Lines, status and menu are then refreshed for whatever the header holds. loadListed
    // behaves differently: it keeps the shown document.
    if (!Guarded([this, &no] { loadHeader(no, false); })) {
        CDT->Close();
        clearHeader();
    }
    LoadLines();
    ShowDocStatus();
    UpdateAuditMenu();
}

void TStockDocWindow::LoadNewestDocument()
{
    if (!Guarded([this] { loadHeader(QString(), true); })) {
        CDT->Close();
        clearHeader();
    }
    LoadLines();
    ShowDocStatus();
    UpdateAuditMenu();
}

void TStockDocWindow::LoadLines()
{
    const QString sql = StockDocSql::Lines(m_consts);
    const QString no = DocNo();
    // m_computing is raised while the window itself changes CDM, to set those changes apart from
    // the user's typing. It must be lowered again on the failure path too, which is why Guarded
    // returns a flag instead of leaving the method.
    m_computing = true;
    const bool ok = Guarded([&] {
        const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, sql, {{u"no"_s, no}});
        CDM->LoadResult(rs);
    });
    // A failed read shows no lines, so the lines of the document shown before cannot appear under
    // this header.
    if (!ok)
        CDM->LoadResult(TResultSet{});
    m_computing = false;
    for (int r = 0; r < CDM->RecordCount(); ++r)
        computeRow(r);
    renumberFrom(0);
    // Merged after the calculations and the numbering, so that these filled-in values belong to
    // the loaded state and do not count as changes made by the user.
    CDM->MergeChangeLog();
    CDM->SetReadOnly(!m_editing);
}

void TStockDocWindow::LoadBrowseList()
{
    const QString sql = StockDocSql::BrowseList(m_consts);
    Guarded([&] { BrowseList->Open(sql); });
}

void TStockDocWindow::loadListed()
{
    // With the list closed or empty the number is an empty string, and the header is looked up
    // with that.
    const QString no = BrowseList->Active() && !BrowseList->IsEmpty() ? BrowseList->AsString(key()).trimmed()
                                                                      : QString();
    // A document that cannot be read is said once; the window keeps the one it shows.
    if (!Guarded([this, &no] { loadHeader(no, false); }))
        return;
    LoadLines();
    ShowDocStatus();
    UpdateAuditMenu();
}

// ============================================================== state

void TStockDocWindow::readFreshState(QString &zt, QString &zf) const
{
    ReadDocState(zt, zf);
}

// Applies m_editing to the line menu, the input columns and CDM, after the base class has handled
// its own controls. Only columns the user may type into are unlocked; calculated ones such as the
// amounts are not in the lists.
void TStockDocWindow::ApplyEditState()
{
    TDocWindowShell::ApplyEditState();
    N1->setEnabled(m_editing);
    N2->setEnabled(m_editing);
    QStringList editable = {u"shl"_s, u"jj"_s, u"bz"_s};
    // The registers add a discount and two further prices to the common fields, while the two
    // branches below replace the list, since a stocktake is counted in pdshl and an adjustment has
    // no price.
    if (m_consts.IsRegister())
        editable << u"zk"_s << u"jj2"_s << u"jj3"_s;
    else if (m_consts.IsStocktake())
        editable = {u"pdshl"_s, u"pdr"_s, u"bz"_s};
    else if (m_consts.IsAdjustment())
        editable = {u"shl"_s, u"bz"_s};
    for (const QString &f : std::as_const(editable)) {
        const int c = DBGridEh1->ColumnByField(f);
        // A column is absent when the user's rights removed it, as with jj when prices are
        // refused; its index is then negative and it is skipped.
        if (c >= 0)
            DBGridEh1->SetColumnReadOnly(c, !m_editing);
    }
    DBGridEh1->SetEditing(m_editing);
    CDM->SetReadOnly(!m_editing);
}

// ============================================================== lines

void TStockDocWindow::linesChanged(const QModelIndex &from, const QModelIndex &to)
{
    // The fields the calculations start from. Results such as cyshl, jejs and Jshljs must stay out
    // of this list, or writing them in computeRow would set off the next calculation.
    static const QStringList inputs = {u"shl"_s, u"zk"_s, u"jj"_s, u"jj2"_s, u"jj3"_s, u"Jshlh"_s, u"kushl"_s, u"pdshl"_s};
    if (InputChanged(from, to, inputs))
        for (int r = from.row(); r <= to.row(); ++r)
            computeRow(r);
}

// Recalculates one line from its stored fields. A register line with shl 10, jj 4 and zk 90 gets
// jejs 36 (10 x 4 x 90 / 100); a note line with shl 5 and a unit factor of 12 gets Jshljs 60. A
// row outside CDM is ignored.
void TStockDocWindow::computeRow(int row)
{
    if (row < 0 || row >= CDM->RecordCount())
        return;
    if (m_consts.IsStocktake()) {
        m_computing = true;
        CDM->SetValue(row, u"cyshl"_s, StocktakeDifference(CDM->Value(row, u"kushl"_s), CDM->Value(row, u"pdshl"_s)));
        m_computing = false;
        return;
    }
    // Leaves the adjustments: the stocktake has returned above, and they have no calculated
    // columns.
    if (!m_consts.IsPriced())
        return;
    QVariantMap line;
    for (const QString &f : StockDocs::LineFields(m_consts.Shape))
        line.insert(f, CDM->Value(row, f));
    const QVector<double> amounts = StockLineAmounts(m_consts, line);
    const QStringList shown = StockDocs::AmountFields(m_consts.Shape);
    m_computing = true;
    // shown and amounts are matched by position, so AmountFields and StockLineAmounts must keep
    // the same order. An amount beyond the end of the vector is written as 0.
    for (int i = 0; i < shown.size(); ++i)
        if (CDM->HasField(shown[i]))
            CDM->SetValue(row, shown[i], amounts.value(i));
    if (m_consts.IsNote() && CDM->HasField(u"Jshljs"_s))
        CDM->SetValue(row, u"Jshljs"_s, StockBaseQuantity(line));
    m_computing = false;
}

// Rewrites the displayed number from this row down; rows above keep theirs. With the second of
// five lines removed, row is 1 and the rows at 1 to 3 become 2 to 4. The stored DNo is assigned by
// the save from the line order.
void TStockDocWindow::renumberFrom(int row)
{
    m_computing = true;
    for (int r = std::max(row, 0); r < CDM->RecordCount(); ++r)
        if (CDM->HasField(u"DNoJs"_s))
            CDM->SetValue(r, u"DNoJs"_s, r + 1);
    m_computing = false;
}

void TStockDocWindow::N4Click()
{
    ShowGridSettingsLite(DBGridEh1);
}

// ============================================================== add, edit, save, cancel

void TStockDocWindow::SpeedButton1Click()
{
    if (RightRefuses(m_rights.Add)) {
        ShowMessage(DocMessages::NoRight());
        return;
    }
    m_action = DocAdd;
    // Read before clearHeader empties the number; SpeedButton6Click returns to this document when
    // the new one is cancelled.
    m_shownBeforeAdd = DocNo();
    QString no;
    GetNextDocNo(L(m_consts.MasterTable), key(), L(m_consts.Prefix), no);
    clearHeader();
    SetHeaderValue(u"rq"_s, QDate::currentDate().toString(Qt::ISODate));
    SetHeaderValue(key(), no);
    SetHeaderValue(u"zdr"_s, m_rights.UserName);
    SetHeaderValue(u"user_name_bh"_s, m_rights.UserCode);
    QString now;
    GetNowText(now);
    SetHeaderValue(u"JianDanRQ"_s, now);
    QString v1, v2, v3;
    if (m_consts.IsPriced())
        ReadBaoBiaoConfig(v1, v2, v3, FuncId());
    if (!m_consts.IsPriced()) {
        // The stocktake and the adjustments keep no defaults.
        NewDocDefaults();
    } else if (m_consts.IsRegister()) {
        // The three remembered values have no names of their own: their meaning comes from the
        // order in which DocSaved wrote them. For a register that is currency, tax and handler,
        // for a note processor, warehouse and handler. Change both places together.
        SetHeaderValue(u"bbid"_s, v1);
        SetHeaderValue(u"sbid"_s, v2);
        SetHeaderValue(u"ygid"_s, v3);
        Guarded([&] { fillHeaderNames(v1, v2, v3, QString()); });
    } else {
        // The processor saved last is not taken over; warehouse and handler are.
        SetHeaderValue(u"ckid"_s, v2);
        SetHeaderValue(u"ygid"_s, v3);
        Guarded([&] { fillHeaderNames(QString(), QString(), v3, v2); });
    }
    EditStatus->clear();
    // Reads with the newly drawn number, which replaces the previous document's lines by those
    // stored under it, normally none. It comes before the switch to editing, so the user starts
    // with the empty grid.
    LoadLines();
    ToggleEditMode();
}

void TStockDocWindow::fillHeaderNames(const QString &bbid, const QString &sbid, const QString &ygid,
                                      const QString &ckid)
{
    FillIdNames(u"jbr"_s, bbid, sbid, ygid, false);
    // Without a warehouse id there is nothing to look up, so the ck field is left as it is; the
    // registers pass an empty id for this reason.
    if (!ckid.trimmed().isEmpty()) {
        TADOQuery *q = fm_data->QPublicFindOther;
        q->Open(StockDocSql::WarehouseName(), {{u"id"_s, ckid.trimmed()}});
        SetHeaderValue(u"ck"_s, q->AsString(u"ck"_s));
    }
}

void TStockDocWindow::SpeedButton2Click()
{
    // The comparison with the stored document is made only after the rights, state and maker
    // checks have passed, so a refused user gets one message.
    if (checkDocAction(TDocVerb::Edit) && ShownDocUnchanged())
        ToggleEditMode();
}

// The rights, the state the database holds now, and the maker.
bool TStockDocWindow::checkDocAction(TDocVerb verb)
{
    // The order decides which message the user sees: first the general check of the action, then
    // the document's current state, then who made it. The status has to be refreshed before
    // m_statusText is tested.
    if (!BeginDocAction(verb))
        return false;
    ShowCheckedStatus();
    UpdateAuditMenu();
    const QString no = DocNo();
    if (const auto refusal = DocStateRefusal(verb, m_statusText, no, false, m_consts.NumberLabelText())) {
        ShowMessage(*refusal);
        return false;
    }
    // The supervisor may act on documents of any maker; other users only on those they made
    // themselves.
    if (m_rights.UserCode != m_rights.Supervisor && !CheckedMadeByUser()) {
        ShowMessage(DocMessages::OwnerRefusal(verb, no, m_consts.NumberLabelText()));
        return false;
    }
    return true;
}

void TStockDocWindow::SpeedButton5Click()
{
    saveDoc();
}

bool TStockDocWindow::saveDoc()
{
    // Saving makes sense for an add or an edit in progress; anything else returns before a message
    // or a write.
    if (!m_editing || (m_action != DocAdd && m_action != DocEdit))
        return false;
    // What is being typed in a cell counts.
    if (QWidget *editor = QApplication::focusWidget();
        editor && editor != DBGridEh1 && DBGridEh1->isAncestorOf(editor)) {
        // A cell editor holds its text until it is committed, and a toolbar click need not take
        // the focus from it. Raising the delegate's commitData directly puts the text into the
        // model before SendSave reads CDM; a queued call would come too late.
        if (QAbstractItemDelegate *d = DBGridEh1->itemDelegate())
            QMetaObject::invokeMethod(d, "commitData", Qt::DirectConnection, Q_ARG(QWidget *, editor));
    }
    // Stops at the first empty field and shows that entry's message. An entry with a second field
    // needs both filled, for example a shown name and its id; blanks alone count as empty.
    for (const TStockRequired &r : m_consts.Required) {
        const bool missing = HeaderText(L(r.field1)).trimmed().isEmpty()
                             || (r.field2 && HeaderText(L(r.field2)).trimmed().isEmpty());
        if (missing) {
            ShowMessage({QString::fromUtf8(r.message), DocTexts::Caption, QMessageBox::Information});
            return false;
        }
    }
    // A stocktake whose book quantities are no longer the stock as of its
    // cut-off date: the user may have them computed again and save once more.
    for (;;) {
        // Every pass gathers the document afresh, so it carries the recomputed book quantities.
        // The loop ends when the save is done, when it failed for another reason, or when the user
        // declines; new stock movements between two passes lead to another question.
        if (PostDoc().IsDone())
            return true;
        if (m_staleBook.isEmpty() || !recomputeStaleBook())
            return false;
    }
}

// Names the lines whose book quantity the last save found stale and asks
// whether to compute them again; yes: their book quantities are the stock as
// of the cut-off date now (the counts typed stay), and true.
bool TStockDocWindow::recomputeStaleBook()
{
    // Moves the list out and leaves the member empty. A list left behind would make ShowSaveAnswer
    // stay silent about a later, unrelated failure.
    const QVector<TStaleBookLine> stale = std::exchange(m_staleBook, {});
    // Fifteen significant digits keep large quantities whole, where the default of six would show
    // 1234567 as 1.23457e+06, and still round away binary remainders, so 0.1 + 0.2 reads 0.3.
    const auto number = [](const QVariant &v) { return QString::number(TypedNumber::OfStored(v), 'g', 15); };
    QStringList lines;
    for (const TStaleBookLine &l : stale)
        lines << u"第%1行 %2 %3：帐本数量 %4，现在库存 %5"_s.arg(l.row + 1)
                     .arg(l.bm, CDM->Value(l.row, u"mcxh"_s).toString().trimmed(), number(l.typed), number(l.now));
    const QDate cutOff = TypedDate::DayOf(HeaderText(u"JSDate"_s));
    if (Shell::Message(this,
                       u"以下货品的帐本数量与截止日期 "_s + cutOff.toString(u"yyyy/MM/dd"_s)
                           + u" 的库存不符（其他用户已保存了单据）：\n"_s + lines.join(u'\n')
                           + u"\n\n是否重新计算这些行的帐本数量？已录入的实盘数量保留不变。"_s,
                       DocTexts::CaptionShort, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::Yes)
        != QMessageBox::Yes)
        return false;
    for (const TStaleBookLine &l : stale)
        if (l.row < CDM->RecordCount() && CDM->Value(l.row, u"bm"_s).toString().trimmed() == l.bm)
            CDM->SetValue(l.row, u"kushl"_s, l.now);
    return true;
}

TSaveResult TStockDocWindow::SendSave()
{
    TStockDocInput input;
    input.action = TDocAction(m_action);
    input.no = DocNo();
    input.readMark = ReadMark();
    input.byCode = m_rights.UserCode;
    input.byName = m_rights.UserName;
    input.taken = TakenSources();
    input.countLoans = BookCountsLoans();
    // Kept so that DocSaved can tell whether the document was stored under another number than the
    // one shown.
    m_savingNo = input.no;
    for (const QString &f : StockDocs::HeaderFields(m_consts.Shape))
        input.header.insert(f, HeaderText(f).trimmed());
    // The row order in CDM is handed over as it stands, and the save numbers the lines by it. The
    // calculated columns are not copied here.
    for (int r = 0; r < CDM->RecordCount(); ++r) {
        QVariantMap line;
        for (const QString &f : StockDocs::LineFields(m_consts.Shape))
            line.insert(f, CDM->Value(r, f));
        input.lines << line;
    }
    return SaveStockDoc(m_consts, input, &m_staleBook);
}

void TStockDocWindow::ShowSaveAnswer(const TSaveResult &result)
{
    // Relies on SendSave having filled m_staleBook just before. Silence here is not the end of it:
    // saveDoc puts the question to the user next.
    if (!m_staleBook.isEmpty())
        return;   // a stocktake's stale book quantities: saveDoc asks about them
    if (m_action != DocAdd && m_action != DocEdit) {   // a void or a delete
        // Refused by the state its statement found (another user's change meanwhile): the state's refusal.
        if (result.IsRefused() && !result.Said().isEmpty() && !RowMark::IsChangedText(result.Said()))
            ShowMessage({result.Said(), DocTexts::Caption, QMessageBox::Warning});
        else if (!(result.IsRefused() && result.Said().isEmpty()))
            TDocWindowShell::ShowSaveAnswer(result);
        return;
    }
    // Nothing was written: the document stays open as the user left it.
    if (result.IsRefused() && RowMark::IsChangedText(result.Said()))
        Answer::ShowChanged(this, result.Said());
    else if (result.IsFailed())   // what cannot be reached, and a result not known, said as every family says them
        Answer::Say(this, result, SaveFailedText, DocTexts::CaptionShort, QMessageBox::NoIcon);
    else if (result.Said().isEmpty())
        Shell::MessageWithDetails(this, SaveFailedText, DocTexts::CaptionShort, QMessageBox::NoIcon, result.Cause());
    else
        ShowMessage({result.Said(), DocTexts::Caption, QMessageBox::Warning});
}

void TStockDocWindow::DocSaved(const TSaveResult &result)
{
    QString text = SavedText;
    // Example: the window showed number 7, another user stored 7 first, and this document became
    // 8; the message then names both. An edit keeps its number, so it is not compared.
    if (m_action == DocAdd && result.docNo != m_savingNo.trimmed())
        text += u"\n"_s + m_consts.NumberLabelText().trimmed() + u" "_s + m_savingNo
                + u" 已被其他用户使用，本单已保存为 "_s + result.docNo + u"。"_s;
    // Done before logging, because logDocAction takes the number from the header and would
    // otherwise record the one that was given up.
    SetHeaderValue(key(), result.docNo);
    Shell::Message(this, text, SavedCaption, QMessageBox::NoIcon);
    try {
        // Remembered in the order SpeedButton1Click reads them back. The processor in a note's
        // first place is stored but not used as a default for the next note.
        if (m_consts.IsRegister())
            WriteBaoBiaoConfig(HeaderText(u"bbid"_s), HeaderText(u"sbid"_s), HeaderText(u"ygid"_s), FuncId());
        else if (m_consts.IsNote())
            WriteBaoBiaoConfig(HeaderText(u"gy_bh"_s), HeaderText(u"ckid"_s), HeaderText(u"ygid"_s), FuncId());
    } catch (const std::exception &) {
        // The defaults of the next document are a convenience; the save stands.
    }
    // Runs ahead of the mode switch and the reload, while m_action and the header still describe
    // the save just made.
    logDocAction();
    ToggleEditMode();
    LoadDocument(result.docNo);
    LoadBrowseList();
    // The list holds the newest 30 documents, so an older one that was edited may not be found in
    // it.
    BrowseList->Locate(key(), result.docNo);
}

void TStockDocWindow::SpeedButton6Click()
{
    if (!m_editing)
        return;
    // The number to return to is worked out while the header still shows the cancelled document.
    // After an add that is the one shown before; after an edit it is the same one, read again so
    // that typed changes disappear.
    const QString back = m_action == DocAdd ? m_shownBeforeAdd : DocNo();
    ToggleEditMode();
    LoadDocument(back);
}

void TStockDocWindow::logDocAction()
{
    const QToolButton *buttons[] = {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4};
    // Guards the array access below, which counts on DocAdd to DocDelete running from 1 to 4 in
    // the order of the buttons.
    if (m_action < DocAdd || m_action > DocDelete)
        return;
    // A log that cannot be written is ignored, since the user's action must not fail because of
    // it.
    try {
        WriteSystemLog(m_consts.TitleText(), m_openTime, buttons[m_action - 1]->text(), DocNo());
    } catch (const std::exception &) {
    }
}

// ============================================================== void and delete

void TStockDocWindow::SpeedButton3Click()
{
    if (!checkDocAction(TDocVerb::Void))
        return;
    const QString no = DocNo();
    if (Shell::Message(this, DocMessages::Confirm(TDocVerb::Void, no, m_consts.NumberLabelText()).text,
                       DocTexts::CaptionShort, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::No)
        == QMessageBox::Yes) {
        logDocAction();
        PostVoidOrDelete();
    }
    // Runs after a "no" as well, and shows the state as it is after the void or a refusal.
    ShowDocStatus();
    UpdateAuditMenu();
}

void TStockDocWindow::SpeedButton4Click()
{
    if (!checkDocAction(TDocVerb::Delete))
        return;
    const QString no = DocNo();
    if (Shell::Message(this, DocMessages::Confirm(TDocVerb::Delete, no, m_consts.NumberLabelText()).text,
                       DocTexts::CaptionShort, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::No)
        == QMessageBox::Yes) {
        // Logged while the header still holds the number: after a successful delete
        // DocVoidedOrDeleted clears it.
        logDocAction();
        if (!PostVoidOrDelete())
            LoadDocument(no);   // nothing was removed: shown as the database holds it
        return;
    }
    ShowDocStatus();
    UpdateAuditMenu();
}

// Any action other than DocVoid is sent as a delete, so m_action must already be set to the right
// one when this is called.
TSaveResult TStockDocWindow::SendVoidOrDelete()
{
    // Only the document as this window read it (one changed since is
    // refused), and only in the state the statement finds it in as it writes.
    return WriteDocState(m_action == DocVoid ? TStateChange::Void : TStateChange::Delete,
                         L(m_consts.DetailTable), m_consts.NumberLabelText());
}

void TStockDocWindow::DocVoidedOrDeleted(const TSaveResult &)
{
    // A voided document stays on screen, and SpeedButton3Click refreshes its status. What follows
    // is for a deleted one, whose header is cleared first so that LoadLines no longer asks for its
    // number.
    if (m_action != DocDelete)
        return;
    LoadBrowseList();
    CDT->Close();
    clearHeader();
    LoadLines();
    ShowDocStatus();
    UpdateAuditMenu();
}

// ============================================================== browse and find

void TStockDocWindow::SpeedButton7Click()
{
    if (BrowseList->Active())
        CopyDocList(BrowseList, fm_data->QDJFindMtoD3);
    auto *dialog = new TPurchaseFindForm(*m_consts.Find, this, this);
    // The dialog is shown without blocking, so this method returns at once; the dialog frees
    // itself on closing, or goes with this window, its parent.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// ============================================================== audit

void TStockDocWindow::ShenHeYesClick()
{
    // The status is refreshed before it is tested, so the decision does not rest on what was shown
    // when the document was loaded. A void document gets a message; one already audited is left
    // alone without any.
    ShowDocStatus();
    UpdateAuditMenu();
    if (m_statusText == DocTexts::StatusVoid) {
        ShowMessage(DocMessages::VoidRefusal(TDocVerb::Audit, DocNo(), m_consts.NumberLabelText()));
        return;
    }
    if (m_statusText == DocTexts::StatusUnaudited)
        AuditDoc(true);
    ShowDocStatus();
    UpdateAuditMenu();
}

void TStockDocWindow::ShenHeNoClick()
{
    ShowDocStatus();
    UpdateAuditMenu();
    if (m_statusText == DocTexts::StatusAudited)
        AuditDoc(false);
    ShowDocStatus();
    UpdateAuditMenu();
}

void TStockDocWindow::AuditDoc(bool audit)
{
    const TSaveResult result =
        WriteDocState(audit ? TStateChange::Audit : TStateChange::Unaudit, {}, m_consts.NumberLabelText());
    // Sorts the results into three: a refusal by the document's state is shown in its own words, a
    // changed document or a failure goes to the shared refusal message, and the log is written
    // only after a success.
    if (result.IsRefused() && !RowMark::IsChangedText(result.Said())) {
        // Its state said no as it was written: said as the state's refusal.
        if (!result.Said().isEmpty())
            ShowMessage({result.Said(), DocTexts::Caption, QMessageBox::Warning});
        return;
    }
    if (!result) {
        DocShell::ShowSaveRefusal(this, result);
        return;
    }
    // Takes over the mark that this window's own write left, so the next save or void does not
    // mistake it for another user's change.
    AdoptOwnMark();
    LogAudit(audit);
}

// Empty for this class. SpeedButton1Click calls it for the stocktake and the adjustments once
// date, number and maker are filled in, so code placed here can build on those values.
void TStockDocWindow::NewDocDefaults()
{
}

// ============================================================== picks

void TStockDocWindow::BitBtnBMClick()
{
    pick(u"GetBuMen"_s, {u"bm_name"_s, u"bm_bh"_s});
}

void TStockDocWindow::BitBtnJbrClick()
{
    // The unpriced kinds keep the chosen person's name in pdr, the others in jbr; the id goes to
    // ygid either way.
    pick(u"GetJbrUserName"_s, {m_consts.IsPriced() ? u"jbr"_s : u"pdr"_s, u"ygid"_s});
}

// Does nothing in this class, though the adjustments' button and a double click on pddh both lead
// here.
void TStockDocWindow::BitBtnPDClick()
{
}

QDateEdit *TStockDocWindow::AddDateEdit(const QString &field, QWidget *parent)
{
    return m_header.AddDateEdit(field, u"DBDate_"_s + field, parent);
}

void TStockDocWindow::AddToolButton(QToolButton *button, bool browse)
{
    button->setParent(m_toolBar);
    // Placed in front of SpeedButton12. Should that button have no action in the bar, the null
    // position makes Qt append the new one at the end.
    m_toolBar->insertWidget(toolAction(SpeedButton12), button);
    (browse ? m_browseControls : m_editControls) << button;
    // Applied at once, so a button added after construction takes on the current browse or edit
    // state without waiting for the next switch.
    ApplyEditState();
}

void TStockDocWindow::AddEditControl(QWidget *control)
{
    m_editControls << control;
    ApplyEditState();
}

// Finds the toolbar action that wraps a button, which is what has to be hidden or used as an
// insert position. The result is null for a button not in the bar, so test it before use unless
// BuildShell is known to have placed the button.
QAction *TStockDocWindow::toolAction(QWidget *button) const
{
    for (QAction *a : m_toolBar->actions())
        if (m_toolBar->widgetForAction(a) == button)
            return a;
    return nullptr;
}

void TStockDocWindow::BitBtnCKClick()
{
    pick(u"GetCkName"_s, {u"ck"_s, u"ckid"_s});
}

void TStockDocWindow::BitBtnGYSClick()
{
    pick(u"GetGYSName"_s, {u"gy_name"_s, u"gy_bh"_s});
}
