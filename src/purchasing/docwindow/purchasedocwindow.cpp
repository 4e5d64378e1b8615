#include "purchasing/docwindow/purchasedocwindow.h"

#include "platform/grid/datebox.h"

#include "docwindow/doclines.h"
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
#include "platform/dataset/provider.h"
#include "platform/dataset/rowmark.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridformat.h"
#include "platform/shell/shell.h"
#include "core/docrules.h"
#include "purchasing/docstatements.h"
#include "purchasing/engine/postingengine.h"
#include "platform/shell/typednumber.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QString L(const char *s)
{
    return QString::fromLatin1(s);
}

// The three pairs of price and amount, and the fields whose change recomputes them.
constexpr const char *PriceFields[] = {"jj", "jj2", "jj3"};
constexpr const char *AmountFields[] = {"jejs", "jejs2", "jejs3"};
constexpr const char *AmountInputs[] = {"shl", "zk", "jj", "jj2", "jj3"};

// The shown amounts of one line: quantity times price, times zk / 100 when a
// discount is given (90 means 90 % of the price is paid); not known (NaN,
// shown marked) where one of them holds an older row's value that is no number.
void lineAmounts(const QVariant &shl, const QVariant &zk, const QVariant prices[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = DocLineAmountShown(shl, zk, prices[i]);
}

} // namespace

// ============================================================== construction

TPurchaseDocWindow::TPurchaseDocWindow(const TDocKindConsts &consts, QWidget *parent)
    : TLocalDocWindow(THeaderForm::TStyle::Moments(), parent), m_consts(consts)
{
    setObjectName(QLatin1String(consts.ClassName));
    setWindowTitle(FuncIdCaption(consts.TitleText(), consts.FuncId()));

    const QString key = L(consts.KeyField());
    m_headerProvider = fm_data->LocalProvider(
        {consts.DataSetName("DP", 'T'), L(consts.MasterTable()), {key}, QString(), true, false, false, false});
    m_linesProvider = fm_data->LocalProvider(
        {consts.DataSetName("DP", 'M'), L(consts.DetailTable()), {}, QString(), true, false, false, false});
    CDT = new TClientDataSet(this);
    CDT->setObjectName(consts.DataSetName("CD", 'T'));
    CDT->SetProvider(m_headerProvider);
    CDM = new TClientDataSet(this);
    CDM->setObjectName(consts.DataSetName("CD", 'M'));
    CDM->SetProvider(m_linesProvider);
    BrowseList = new TADOQuery(&fm_data->ADOMain, this);
    BrowseList->setObjectName(u"BrowseList"_s);

    buildUi();
    // Browse state.
    m_editing = true;
    ToggleEditMode();
}

TPurchaseDocWindow::~TPurchaseDocWindow()
{
    if (!m_closed)
        FormClose();
}

QLineEdit *TPurchaseDocWindow::addEdit(const QString &field, bool readOnly, bool hidden)
{
    QLineEdit *e = m_header.AddEdit(field, readOnly, hidden ? m_hiddenFields : nullptr);
    bindEdit(field, e);
    return e;
}

void TPurchaseDocWindow::bindEdit(const QString &field, QLineEdit *edit)
{
    // What the box holds in the stored form (a number typed without its group separators).
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &text) {
        if (!m_showingHeader && CDT->RecNo() >= 0)
            CDT->SetFieldValue(field, m_header.Text(field).value_or(text));
    });
}

void TPurchaseDocWindow::buildUi()
{
    QVBoxLayout *layout = NewFrame(StandardToolbar);

    m_hiddenFields = new QWidget(this);
    m_hiddenFields->hide();

    layout->addWidget(buildHeader());
    buildGrid();
    layout->addWidget(DBGridEh1, 1);

    // The bottom panel: deposit, payment and shipping.
    PaneDiBu = new QFrame(this);
    PaneDiBu->setObjectName(u"PaneDiBu"_s);
    auto *bottom = new QHBoxLayout(PaneDiBu);
    bottom->setContentsMargins(4, 2, 4, 2);
    bottom->addWidget(new QLabel(u"预交订金"_s, PaneDiBu));
    QLineEdit *deposit = m_header.AddNumberEdit(u"DinJin"_s, u"预交订金"_s);
    bindEdit(u"DinJin"_s, deposit);
    bottom->addWidget(deposit);
    // Two pick boxes, each saying how it is filled as every pick box does.
    bottom->addWidget(new QLabel(u"付款方式"_s, PaneDiBu));
    BitBtnfkid = m_header.Dots(u"BitBtnfkid"_s, this, &TPurchaseDocWindow::BitBtnfkidClick, PaneDiBu);
    bottom->addWidget(m_header.Pair(addEdit(u"fkbz"_s, true), BitBtnfkid, nullptr, 1, 0, PaneDiBu), 1);
    bottom->addWidget(new QLabel(u"交货方式"_s, PaneDiBu));
    BitBtnshid = m_header.Dots(u"BitBtnshid"_s, this, &TPurchaseDocWindow::BitBtnshidClick, PaneDiBu);
    bottom->addWidget(m_header.Pair(addEdit(u"shbz"_s, true), BitBtnshid, nullptr, 1, 0, PaneDiBu), 1);
    addEdit(u"fkid"_s, true, true);
    addEdit(u"shid"_s, true, true);
    layout->addWidget(PaneDiBu);
    PaneDiBu->setVisible(m_consts.ShowBottomPanel);

    StatusBar1 = new QLabel(DocTexts::GridHint, this);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    layout->addWidget(StatusBar1);

    CheckBoxPrint = new QCheckBox(u"打印"_s, m_hiddenFields);
    CheckBoxPrint->setObjectName(u"CheckBoxPrint"_s);
    CheckBoxPrint->setChecked(true);

    m_editControls = {Panel2, PaneDiBu};
    // Tiled or cascaded small, the window keeps its header, some lines and its
    // foot whole; the main window's client area scrolls instead.
    setMinimumSize(480, 360);
}

QWidget *TPurchaseDocWindow::buildHeader()
{
    THeaderForm &f = m_header;
    Panel2 = f.NewPanel(this, u"Panel2"_s);
    QGridLayout *g = f.Grid();
    auto dots = [this](const QString &name, void (TPurchaseDocWindow::*slot)()) {
        return m_header.Dots(name, this, slot);
    };
    auto pair = [this](QWidget *a, QWidget *b, QWidget *c = nullptr) { return m_header.Pair(a, b, c); };

    DBDateTimeEditEh1 = f.AddDateEdit(u"rq"_s, u"DBDateTimeEditEh1"_s, Panel2);
    connect(DBDateTimeEditEh1, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (!m_showingHeader && CDT->RecNo() >= 0)
            CDT->SetFieldValue(u"rq"_s, d == DBDateTimeEditEh1->minimumDate() ? QVariant()
                                                                              : QVariant(d.toString(Qt::ISODate)));
    });

    DBEdit1 = addEdit(L(m_consts.KeyField()), true);
    DBEdit1->setObjectName(u"DBEdit1"_s);
    DBEdit1->setEnabled(false);
    DBEditEh3 = addEdit(u"GysName"_s, true);
    DBEditEh3->setObjectName(u"DBEditEh3"_s);
    DBEditEh3->installEventFilter(this);
    DBEditEh2 = addEdit(u"ZRDH"_s, true);
    DBEditEh2->setObjectName(u"DBEditEh2"_s);
    QLineEdit *jbr = addEdit(u"JbrName"_s, true);
    jbr->installEventFilter(this);
    QLineEdit *zdr = addEdit(u"ZdrName"_s, true);
    zdr->setEnabled(false);
    QLineEdit *jdrq = addEdit(u"JianDanRQ"_s, true);
    jdrq->setEnabled(false);
    QLineEdit *bbcnname = addEdit(u"bbcnname"_s, true);
    bbcnname->installEventFilter(this);
    QLineEdit *sbmc = addEdit(u"sbmc"_s, true);
    sbmc->installEventFilter(this);
    auto flagBox = [this](const QString &name, const char *caption) {
        auto *box = new QCheckBox(QString::fromUtf8(caption), Panel2);
        box->setObjectName(name);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);   // shows a flag, never sets it
        box->setFocusPolicy(Qt::NoFocus);
        return box;
    };
    DBCheckBoxEh1 = flagBox(u"DBCheckBoxEh1"_s, m_consts.SettledCaption);
    DBCheckBoxEh1->setVisible(m_consts.ShowSettled);
    if (m_consts.Settled2Flag)
        DBCheckBoxEh2 = flagBox(u"DBCheckBoxEh2"_s, m_consts.Settled2Caption);

    BitBtn1 = dots(u"BitBtn1"_s, &TPurchaseDocWindow::BitBtn1Click);
    BitBtn2 = dots(u"BitBtn2"_s, &TPurchaseDocWindow::BitBtn2Click);
    BitBtnBB = dots(u"BitBtnBB"_s, &TPurchaseDocWindow::BitBtnBBClick);
    BitBtnSB = dots(u"BitBtnSB"_s, &TPurchaseDocWindow::BitBtnSBClick);
    BitBtn4 = dots(u"BitBtn4"_s, &TPurchaseDocWindow::BitBtn4Click);

    int r = 0;
    f.Place(r, 0, QString::fromUtf8(m_consts.DateLabel), true, DBDateTimeEditEh1);
    f.Place(r, 2, u"单据编号"_s, false, DBEdit1);
    f.Place(r, 4, u"原始单号"_s, false, addEdit(u"yqdh"_s, false));
    f.Place(r, 6, u"状态"_s, false, EditStatus);
    ++r;
    f.Place(r, 0, u"供应厂商"_s, true, pair(DBEditEh3, BitBtn1));
    f.Place(r, 2, u"经办人"_s, true, pair(jbr, BitBtn2));
    f.Place(r, 4, u"制单人"_s, false, zdr);
    f.Place(r, 6, u"建单日期"_s, false, jdrq);
    ++r;
    f.Place(r, 0, u"币别"_s, true, pair(bbcnname, addEdit(u"bbru"_s, true), BitBtnBB));
    f.Place(r, 2, u"税别"_s, false, pair(sbmc, addEdit(u"sblv"_s, false), BitBtnSB));
    f.Place(r, 4, u"其它单号"_s, false, addEdit(u"HKPONO"_s, false));
    LabelZRDH = f.Label(u"转入单号"_s);
    QWidget *source = pair(DBEditEh2, BitBtn4);
    f.Place(r, 6, LabelZRDH, source);
    if (m_consts.Transfer == TDocTransfer::None) {   // carried, never shown
        LabelZRDH->hide();
        source->hide();
    }
    ++r;
    f.Place(r, 0, u"单据备注"_s, false, addEdit(u"bz"_s, false), 5);
    if (DBCheckBoxEh2) {
        auto *boxes = new QWidget(Panel2);
        auto *h = new QHBoxLayout(boxes);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(DBCheckBoxEh1);
        h->addWidget(DBCheckBoxEh2);
        g->addWidget(boxes, r, 6, 1, 2);
    } else {
        g->addWidget(DBCheckBoxEh1, r, 7);
    }

    // Ids behind the names, and the order's source kind: bound but never shown.
    for (const QString &field : {u"gy_bh"_s, u"ygid"_s, u"user_name_bh"_s, u"bbid"_s, u"sbid"_s})
        addEdit(field, true, true);
    QLineEdit *djid = addEdit(u"DJID"_s, true, true);
    djid->setObjectName(u"DJIDText"_s);
    djid->setEnabled(false);

    // A print without its template shows the header as the panel does.
    SetReportFields(CDT, {{L(m_consts.KeyField()), u"单据编号"_s},
                          {u"rq"_s, QString::fromUtf8(m_consts.DateLabel)},
                          {u"yqdh"_s, u"原始单号"_s},
                          {u"GysName"_s, u"供应厂商"_s},
                          {u"JbrName"_s, u"经办人"_s},
                          {u"ZdrName"_s, u"制单人"_s},
                          {u"bbcnname"_s, u"币别"_s},
                          {u"sbmc"_s, u"税别"_s},
                          {u"HKPONO"_s, u"其它单号"_s},
                          {u"ZRDH"_s, u"转入单号"_s},
                          {u"fkbz"_s, u"付款方式"_s},
                          {u"shbz"_s, u"交货方式"_s},
                          {u"bz"_s, u"备注"_s}});
    return Panel2;
}

void TPurchaseDocWindow::buildGrid()
{
    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    QVector<TColumnEh> cols;
    auto col = [&cols](const QString &field, const QString &title, int width, bool editable = false) -> TColumnEh & {
        TColumnEh &c = DocLines::AddColumn(cols, field, title, width);
        c.ReadOnly = !editable;
        return c;
    };
    col(u"DNoJs"_s, u"No."_s, 36);
    col(u"bm"_s, u"货品编码"_s, 90).FooterRef() = FooterText(u"记录数："_s);
    col(u"mcxh"_s, u"货品名称"_s, 140).FooterRef() = FooterCount();
    col(u"gg"_s, u"货品规格"_s, 120);
    col(u"dw"_s, u"单位"_s, 40);
    col(u"shl"_s, QString::fromUtf8(m_consts.QtyTitle), 70, true).FooterRef() = FooterSum();
    col(u"zk"_s, u"折扣(%)"_s, 56, true);
    col(u"jj"_s, u"单价1"_s, 70, true).FooterRef() = FooterSum();
    col(u"jj2"_s, u"单价2"_s, 70, true).FooterRef() = FooterSum();
    col(u"jj3"_s, u"单价3"_s, 70, true).FooterRef() = FooterSum();
    col(u"jejs"_s, u"金额1"_s, 80).FooterRef() = FooterSum();
    col(u"jejs2"_s, u"金额2"_s, 80).FooterRef() = FooterSum();
    col(u"jejs3"_s, u"金额3"_s, 80).FooterRef() = FooterSum();
    if (m_consts.SourceNoTitle) {
        col(u"lldNO"_s, QString::fromUtf8(m_consts.SourceNoTitle), 100);
        col(u"lldshl"_s, QString::fromUtf8(m_consts.SourceQtyTitle), 70);
        col(u"LDNo"_s, u"来源行号"_s, 64);   // its title whole
    }
    col(u"bz"_s, u"明细备注"_s, 120, true);
    if (m_consts.TrackedQtyTitle) {
        col(u"JHSHL"_s, QString::fromUtf8(m_consts.TrackedQtyTitle), 70);
        col(u"JONO"_s, u"最近转出单号"_s, 100);
        col(u"JHDateTime"_s, u"最近转出日期"_s, 100);
    }
    for (TColumnEh &c : cols) {
        for (TColumnFooter &f : c.Footers)
            f.Alignment = {};
        // The typed numbers: the cell editor takes nothing else.
        if (!c.ReadOnly && c.FieldName.compare(u"bz"_s, Qt::CaseInsensitive) != 0)
            c.Kind = TColumnKind::Number;
    }
    if (m_consts.TintGrid) {
        for (TColumnEh &c : cols) {
            if (c.FieldName == u"shl"_s)
                c.TitleColor = QColor(0xFF, 0xFF, 0x80);
            else if (QStringList{u"lldNO"_s, u"lldshl"_s, u"LDNo"_s, u"JHSHL"_s, u"JONO"_s, u"JHDateTime"_s}.contains(
                         c.FieldName))
                c.Color = QColor(0xE8, 0xF4, 0xFF);   // read from elsewhere, never typed
        }
    }
    SetUpLineGrid(cols);
    DBGridEh1->SetLayoutStorage(objectName(), spColumnVisible | spColumnWidth | spFooterRowCount | spFrozenCols
                                                  | spOddRowColor);

    // The calculated fields follow the lines (connected after the grid, which
    // must know a new row before its values change).
    connect(CDM, &QAbstractItemModel::dataChanged, this, &TPurchaseDocWindow::linesChanged);
    connect(CDM, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int) { renumberFrom(first); });
    connect(CDM, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int) { renumberFrom(first); });

    PopupMenu1 = new QMenu(this);
    N1 = PopupMenu1->addAction(u"增加物料 &A"_s, this, &TPurchaseDocWindow::SpeedButton13Click);
    N2 = PopupMenu1->addAction(u"删除物料 &D"_s, this, &TPurchaseDocWindow::SpeedButton14Click);
    PopupMenu1->addSeparator();
    N3 = PopupMenu1->addAction(u"刷新网格 &R"_s);
    N3->setEnabled(false);   // nothing behind it: shown disabled
    N4 = PopupMenu1->addAction(u"编辑网格 &W"_s, this, &TPurchaseDocWindow::N4Click);
    DocLines::PopupOnRightClick(DBGridEh1, PopupMenu1);
}

bool TPurchaseDocWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && watched == DBEditEh3) {
        DBEditEh3Enter();
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        // A double click on a name field clicks its "..." button.
        if (watched == DBEditEh3)
            BitBtn1->click();
        else if (watched == HeaderEdit(u"JbrName"_s))
            BitBtn2->click();
        else if (watched == HeaderEdit(u"bbcnname"_s))
            BitBtnBB->click();
        else if (watched == HeaderEdit(u"sbmc"_s))
            BitBtnSB->click();
    }
    return QWidget::eventFilter(watched, event);
}

// ============================================================== showing and closing

void TPurchaseDocWindow::FormShow()
{
    // The window's rights, the newest document and the browse list read together.
    const TADOConnection::TReadsAhead ahead(fm_data->ADOMain,
                                            {FormRightsRead(FunctionId()),
                                             {PurchaseDocSql::Header(m_consts, true), {}},
                                             {PurchaseDocSql::BrowseList(m_consts), {}}});
    setWindowTitle(FuncIdCaption(m_consts.TitleText(), m_consts.FuncId()));
    GoodsPick::Register(m_consts.ReceivingCode, this);
    PurchaseDocs::SetOpenTarget(FuncId(), this);
    TDocWindowShell::FormShow();

    ApplyDisplayFormats(DBGridEh1, {L("shl"), L("lldshl")}, {L(PriceFields[0]), L(PriceFields[1]), L(PriceFields[2])},
                        {L(AmountFields[0]), L(AmountFields[1]), L(AmountFields[2])});
    applyPriceRights();

    LoadNewestDoc();
    LoadBrowseList();
}

// Prices and amounts the user may not see are withheld from the grid; the
// visibility the user chose is what the grid keeps in its layout.
void TPurchaseDocWindow::applyPriceRights()
{
    for (const char *f : PriceFields)
        DBGridEh1->SetColumnWithheld(DBGridEh1->ColumnByField(L(f)), RightRefuses(m_rights.JJ));
    for (const char *f : AmountFields)
        DBGridEh1->SetColumnWithheld(DBGridEh1->ColumnByField(L(f)), RightRefuses(m_rights.JE));
}

void TPurchaseDocWindow::FormClose()
{
    m_closed = true;
    GoodsPick::Unregister(m_consts.ReceivingCode, this);
    if (PurchaseDocs::OpenTarget(FuncId()) == this)
        PurchaseDocs::SetOpenTarget(FuncId(), nullptr);
    CDT->Close();
    CDM->Close();
    m_editing = false;
}

// ============================================================== header controls

QLineEdit *TPurchaseDocWindow::HeaderEdit(const QString &field) const
{
    return m_header.Edit(field);
}

QVariant TPurchaseDocWindow::HeaderValue(const QString &field) const
{
    if (!CDT->Active() || CDT->RecNo() < 0)
        return {};
    return CDT->FieldByName(field);
}

QString TPurchaseDocWindow::HeaderText(const QString &field) const
{
    if (const std::optional<QString> text = m_header.Text(field))
        return *text;
    return m_header.ValueText(HeaderValue(field));
}

void TPurchaseDocWindow::SetHeaderText(const QString &field, const QString &text)
{
    SetHeaderValue(field, text);
}

void TPurchaseDocWindow::SetHeaderValue(const QString &field, const QVariant &value)
{
    if (CDT->Active() && CDT->RecNo() >= 0 && CDT->HasField(field))
        CDT->SetFieldValue(field, value);
    m_showingHeader = true;
    if (!m_header.SetValue(field, value))
        showSettledFlags(field, value);
    m_showingHeader = false;
}

void TPurchaseDocWindow::showSettledFlags(const QString &field, const QVariant &value)
{
    const bool set = m_header.ValueText(value).trimmed() == u"T"_s;
    if (field.compare(L(m_consts.SettledFlag), Qt::CaseInsensitive) == 0)
        DBCheckBoxEh1->setChecked(set);
    else if (DBCheckBoxEh2 && field.compare(L(m_consts.Settled2Flag), Qt::CaseInsensitive) == 0)
        DBCheckBoxEh2->setChecked(set);
}

void TPurchaseDocWindow::showHeader()
{
    m_showingHeader = true;
    for (const QString &field : m_header.Fields())
        m_header.SetValue(field, HeaderValue(field));
    showSettledFlags(L(m_consts.SettledFlag), HeaderValue(L(m_consts.SettledFlag)));
    if (DBCheckBoxEh2)
        showSettledFlags(L(m_consts.Settled2Flag), HeaderValue(L(m_consts.Settled2Flag)));
    m_showingHeader = false;
}

QString TPurchaseDocWindow::DocTable() const
{
    return L(m_consts.MasterTable());
}

QString TPurchaseDocWindow::DocKeyField() const
{
    return L(m_consts.KeyField());
}

QMessageBox::StandardButton TPurchaseDocWindow::Ask(const TDocMessage &m)
{
    return Shell::Message(this, m.text, m.caption, m.icon, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
}

// ============================================================== loading

// The shown document's header: by number, or the newest of the kind.
void TPurchaseDocWindow::loadHeader(const QString &no, bool newest)
{
    const QString sql = PurchaseDocSql::Header(m_consts, newest);
    QVariantMap params;
    if (!newest)
        params.insert(u"no"_s, no);
    // Read before anything shown changes: a read that fails leaves the
    // window showing what it showed.
    TResultSet rs = CDT->Provider()->Open(sql, params);
    CDT->Close();
    CDT->SetCommandText(sql);
    if (!newest)
        CDT->BindValue(u"no"_s, no);
    CDT->LoadResult(std::move(rs));
    CDT->First();
    NoteReadMark(CDT);
    showHeader();
}

void TPurchaseDocWindow::LoadNewestDoc()
{
    Guarded([this] { loadHeader(QString(), true); });
    const TADOConnection::TReadsAhead ahead(fm_data->ADOMain, docReads(DocNo(), false, false));
    LoadDocLines();
    ShowDocStatus();
    UpdateAuditMenu();
}

// The reads of the document numbered no (its header when header, its lines
// and state), with the browse list when list: sent together.
QList<TBatchStatement> TPurchaseDocWindow::docReads(const QString &no, bool header, bool list) const
{
    QList<TBatchStatement> reads{{PurchaseDocSql::Lines(m_consts), {{u"no"_s, no}}},
                                 DocStateRead(u"zt"_s, u"zf"_s, DocTable(), DocKeyField(), no)};
    if (header)
        reads.prepend({PurchaseDocSql::Header(m_consts, false), {{u"no"_s, no}}});
    if (list)
        reads << TBatchStatement{PurchaseDocSql::BrowseList(m_consts), {}};
    return reads;
}

void TPurchaseDocWindow::ReloadDoc()
{
    const QString no = DocNo();
    const TADOConnection::TReadsAhead ahead(fm_data->ADOMain, docReads(no, true, true));
    Guarded([this, &no] { loadHeader(no, false); });
    ShowDocStatus();
    UpdateAuditMenu();
    LoadDocLines();
    LoadBrowseList();
}

void TPurchaseDocWindow::loadListed()
{
    const QString no = BrowseList->Active() && !BrowseList->IsEmpty()
                           ? BrowseList->AsString(L(m_consts.KeyField())).trimmed()
                           : QString();
    const TADOConnection::TReadsAhead ahead(fm_data->ADOMain, docReads(no, true, false));
    // A document that cannot be read is said once; the window keeps the one it shows.
    if (!Guarded([this, &no] { loadHeader(no, false); }))
        return;
    LoadDocLines();
    ShowDocStatus();
    UpdateAuditMenu();
}

void TPurchaseDocWindow::LoadDocLines()
{
    const QString sql = PurchaseDocSql::Lines(m_consts);
    const QString no = DocNo();
    Guarded([&] {
        CDM->Close();
        CDM->SetCommandText(sql);
        CDM->BindValue(u"no"_s, no);
        TResultSet rs;
        try {
            rs = m_linesProvider->Open(sql, {{u"no"_s, no}});
        } catch (...) {
            CDM->Close();
            throw;
        }
        // The calculated fields, filled before the rows count as read.
        const int shl = rs.fields.indexOf(u"shl"_s), zk = rs.fields.indexOf(u"zk"_s);
        const int dnoJs = rs.fields.indexOf(u"DNoJs"_s);
        int price[3], amount[3];
        for (int i = 0; i < 3; ++i) {
            price[i] = rs.fields.indexOf(L(PriceFields[i]));
            amount[i] = rs.fields.indexOf(L(AmountFields[i]));
        }
        for (int r = 0; r < rs.rows.size(); ++r) {
            TRow &row = rs.rows[r];
            const QVariant prices[3] = {row[price[0]], row[price[1]], row[price[2]]};
            double out[3];
            lineAmounts(row[shl], row[zk], prices, out);
            for (int i = 0; i < 3; ++i)
                row[amount[i]] = out[i];
            row[dnoJs] = QString::number(r + 1);
        }
        CDM->LoadResult(rs);
        CDM->SetReadOnly(!m_editing);
    });
}

void TPurchaseDocWindow::LoadBrowseList()
{
    const QString sql = PurchaseDocSql::BrowseList(m_consts);
    Guarded([&] { BrowseList->Open(sql); });
}

// ============================================================== state

void TPurchaseDocWindow::readFreshState(QString &zt, QString &zf)
{
    ReadDocState(zt, zf);
}

void TPurchaseDocWindow::ApplyEditState()
{
    TDocWindowShell::ApplyEditState();
    N1->setEnabled(m_editing);
    N2->setEnabled(m_editing);
    DBGridEh1->SetEditing(m_editing);
    CDM->SetReadOnly(!m_editing);
}

// ============================================================== calculated fields

void TPurchaseDocWindow::linesChanged(const QModelIndex &from, const QModelIndex &to)
{
    static const QStringList inputs = [] {
        QStringList fields;
        for (const char *f : AmountInputs)
            fields << L(f);
        return fields;
    }();
    if (InputChanged(from, to, inputs))
        for (int r = from.row(); r <= to.row(); ++r)
            computeAmounts(r);
}

void TPurchaseDocWindow::computeAmounts(int row)
{
    const QVariant prices[3] = {CDM->Value(row, L(PriceFields[0])), CDM->Value(row, L(PriceFields[1])),
                                CDM->Value(row, L(PriceFields[2]))};
    double out[3];
    lineAmounts(CDM->Value(row, u"shl"_s), CDM->Value(row, u"zk"_s), prices, out);
    m_computing = true;
    for (int i = 0; i < 3; ++i)
        CDM->SetValue(row, L(AmountFields[i]), out[i]);
    m_computing = false;
}

void TPurchaseDocWindow::renumberFrom(int row)
{
    m_computing = true;
    for (int r = std::max(row, 0); r < CDM->RecordCount(); ++r)
        CDM->SetValue(r, u"DNoJs"_s, QString::number(r + 1));
    m_computing = false;
}

// ============================================================== add, edit, save, cancel

void TPurchaseDocWindow::SpeedButton1Click()
{
    if (RightRefuses(m_rights.Add)) {
        ShowMessage(DocMessages::NoRight());
        return;
    }
    const bool appended = Guarded([this] {
        if (!CDT->Active())
            loadHeader(QString(), false);   // the fields, without a row
        CDT->Append();
    });
    if (!appended)
        return;
    m_action = DocAdd;
    showHeader();
    QString now;
    GetNowText(now);
    SetHeaderValue(u"rq"_s, m_consts.DateOnly ? QDate::currentDate().toString(Qt::ISODate)
                                              : QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s));
    SetHeaderValue(L(m_consts.KeyField()), DocTexts::NoPlaceholder);
    SetHeaderValue(u"ZdrName"_s, m_rights.UserName);
    SetHeaderValue(u"user_name_bh"_s, m_rights.UserCode);
    SetHeaderValue(u"JianDanRQ"_s, now);
    QString bbid, sbid, ygid;
    ReadBaoBiaoConfig(bbid, sbid, ygid, FuncId());
    if (m_consts.DefaultsFallback && bbid.trimmed().isEmpty() && sbid.trimmed().isEmpty()
        && ygid.trimmed().isEmpty())
        ReadBaoBiaoConfig(bbid, sbid, ygid, QLatin1String(m_consts.DefaultsFallback));
    SetHeaderValue(u"bbid"_s, bbid);
    SetHeaderValue(u"sbid"_s, sbid);
    SetHeaderValue(u"ygid"_s, ygid);
    Guarded([&] { FillIdNames(u"JbrName"_s, bbid, sbid, ygid, true); });
    EditStatus->clear();
    LoadDocLines();
    ToggleEditMode();
}

void TPurchaseDocWindow::SpeedButton2Click()
{
    if (checkDocAction(TDocVerb::Edit) && ShownDocUnchanged())
        ToggleEditMode();
}

void TPurchaseDocWindow::SpeedButton3Click()
{
    if (checkDocAction(TDocVerb::Void) && Ask(DocMessages::Confirm(TDocVerb::Void, DocNo())) == QMessageBox::Yes)
        PostVoidOrDelete();
}

void TPurchaseDocWindow::SpeedButton4Click()
{
    if (checkDocAction(TDocVerb::Delete)
        && Ask(DocMessages::Confirm(TDocVerb::Delete, DocNo())) == QMessageBox::Yes)
        PostVoidOrDelete();
}

// The refusal rules of the purchase chain, on the document's state as the
// database holds it now.
bool TPurchaseDocWindow::checkDocAction(TDocVerb verb)
{
    if (!BeginDocAction(verb))
        return false;
    ShowCheckedStatus();
    UpdateAuditMenu();
    const QString no = DocNo();
    if (const auto refusal = DocStateRefusal(verb, m_statusText, no, true)) {
        ShowMessage(*refusal);
        return false;
    }
    if (ActionRefused(verb, no))
        return false;
    if (m_rights.UserCode != m_rights.Supervisor && !CheckedMadeByUser()) {
        ShowMessage(DocMessages::OwnerRefusal(verb, no));
        return false;
    }
    return true;
}

void TPurchaseDocWindow::SpeedButton5Click()
{
    auto text = [this](const QString &field) { return HeaderText(field).trimmed(); };
    TDocMessage refusal;
    if (DocNo().isEmpty())
        refusal = DocMessages::Required(DocTexts::NumberLabel);
    else if (text(u"GysName"_s).isEmpty() || text(u"gy_bh"_s).isEmpty())
        refusal = DocMessages::Required(u"供应厂商"_s);
    else if (text(u"JbrName"_s).isEmpty() || text(u"ygid"_s).isEmpty())
        refusal = DocMessages::Required(u"经办人"_s);
    else if (text(u"bbid"_s).isEmpty() || text(u"bbcnname"_s).isEmpty())
        refusal = DocMessages::Required(u"币别"_s);
    else if (text(u"ZdrName"_s).isEmpty() || text(u"user_name_bh"_s).isEmpty())
        refusal = DocMessages::Required(u"制单人"_s);
    if (!refusal.text.isEmpty()) {
        ShowMessage(refusal);
        return;
    }
    // Commit what is being typed: a cell editor of the grid, then the focus moves on.
    if (QWidget *editor = QApplication::focusWidget();
        editor && editor != DBGridEh1 && DBGridEh1->isAncestorOf(editor)) {
        if (QAbstractItemDelegate *d = DBGridEh1->itemDelegate())
            QMetaObject::invokeMethod(d, "commitData", Qt::DirectConnection, Q_ARG(QWidget *, editor));
    }
    // A line cell that should hold a number and holds something else is named,
    // with its line, before anything is sent.
    for (int r = 0; r < CDM->RecordCount(); ++r) {
        for (int c = 0; c < DBGridEh1->ColumnCount(); ++c) {
            const TColumnEh &col = DBGridEh1->Column(c);
            // (the quantity has its own check with the lines)
            if (col.Kind != TColumnKind::Number || col.FieldName == u"shl"_s)
                continue;
            const QVariant v = CDM->Value(r, col.FieldName);
            double d;
            if (v.isNull() || v.toString().trimmed().isEmpty() || GridFormat::ToNumber(v, d))
                continue;
            ShowMessage(DocMessages::NotANumber(r + 1, col.Caption().section(u'|', -1)));
            return;
        }
    }
    BitBtn2->setFocus();
    if (m_consts.CheckLines && !linesAccepted())
        return;
    // The document is read again as it was saved behind the save's commit,
    // in the same round trip (by the number the save drew).
    const TEngineReadBack readBack(fm_data->ADOMain, [this](const QString &no) { return docReads(no, true, true); });
    PostDoc();
}

// Every line names its goods and has a quantity that is a number and not
// negative; the first line that has not is shown and the user told.
bool TPurchaseDocWindow::linesAccepted()
{
    for (int r = 0; r < CDM->RecordCount(); ++r) {
        TDocMessage refusal;
        int column = -1;
        const QVariant qty = CDM->Value(r, u"shl"_s);
        double q = 0;
        const bool isNumber = TypedNumber::Read(qty, q) != TypedNumber::TRead::NotANumber;
        if (CDM->Value(r, u"bm"_s).toString().trimmed().isEmpty()) {
            refusal = DocMessages::Required(u"货品编码"_s);
            column = DBGridEh1->ColumnByField(u"bm"_s);
        } else if (!isNumber || q < 0) {
            refusal = DocMessages::BadQuantity(QString::fromUtf8(m_consts.QtyTitle), isNumber);
            column = DBGridEh1->ColumnByField(u"shl"_s);
        }
        if (!refusal.text.isEmpty()) {
            CDM->SetRecNo(r);
            if (column >= 0)
                DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(r, column));
            ShowMessage(refusal);
            return false;
        }
    }
    return true;
}

// The save through the posting engine.
TSaveResult TPurchaseDocWindow::SendSave()
{
    BeforePost();
    // An older document's date that is no date, left as it stood in the box,
    // is saved as it is stored (whatever the box held while it was edited).
    if (const QString kept = DateBox::KeptText(DBDateTimeEditEh1); !kept.isEmpty() && CDT->RecNo() >= 0)
        CDT->SetFieldValue(u"rq"_s, kept);
    // Lines are numbered 1, 2, 3 ... in the order they stand.
    if (CDM->ChangeCount() > 0)
        for (int r = 0; r < CDM->RecordCount(); ++r)
            CDM->SetValue(r, u"DNo"_s, CDM->Value(r, u"DNoJs"_s));
    const QString zrdh = HeaderText(u"ZRDH"_s).trimmed();
    const QString source = zrdh.isEmpty() ? u"1"_s : zrdh;
    const TDocChanges header = DocChanges(CDT);
    const TDocChanges lines = DocChanges(CDM);
    return CallSaveRoutine(header, lines, DocNo(), source, HeaderValue(u"rq"_s));
}

void TPurchaseDocWindow::DocSaved(const TSaveResult &result)
{
    try {
        WriteBaoBiaoConfig(HeaderText(u"bbid"_s), HeaderText(u"sbid"_s), HeaderText(u"ygid"_s), FuncId());
    } catch (const std::exception &) {
        // The defaults of the next document are a convenience; the save stands.
    }
    Shell::Message(this, DocTexts::Done, DocTexts::Caption, QMessageBox::NoIcon);
    m_showingHeader = true;
    DBEdit1->setText(result.docNo);
    m_showingHeader = false;
    ToggleEditMode();
    ReloadDoc();
}

TSaveResult TPurchaseDocWindow::CallSaveRoutine(const TDocChanges &header, const TDocChanges &lines,
                                                const QString &no, const QString &source, const QVariant &date)
{
    const QString key = L(m_consts.KeyField());
    if (!m_consts.Save)
        return TSaveResult::Refuse();
    return m_consts.Save(header, lines, L(m_consts.MasterTable()), L(m_consts.DetailTable()), key, key,
                         L(m_consts.Prefix()), FuncId(), no, source, date, m_action, ReadMark(), TakenSources());
}

TSaveResult TPurchaseDocWindow::CallVoidDeleteRoutine(const QString &no, const QString &source)
{
    if (!m_consts.VoidDelete)
        return TSaveResult::Refuse();
    return m_consts.VoidDelete(L(m_consts.MasterTable()), L(m_consts.DetailTable()), L(m_consts.KeyField()), no,
                               source, m_action, ReadMark());
}

void TPurchaseDocWindow::SpeedButton6Click()
{
    CDT->CancelUpdates();
    showHeader();
    ShowDocStatus();
    ToggleEditMode();
    LoadDocLines();
}

// ============================================================== void and delete

TSaveResult TPurchaseDocWindow::SendVoidOrDelete()
{
    BeforeVoidDelete();
    return CallVoidDeleteRoutine(DocNo(), HeaderText(u"ZRDH"_s).trimmed());
}

void TPurchaseDocWindow::DocVoidedOrDeleted(const TSaveResult &)
{
    Shell::Message(this, DocTexts::Done, DocTexts::Caption, QMessageBox::NoIcon);
    logDocAction();
    ReloadDoc();
}

void TPurchaseDocWindow::logDocAction()
{
    const QToolButton *buttons[] = {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4};
    if (m_action < DocAdd || m_action > DocDelete)
        return;
    WriteSystemLog(m_consts.TitleText(), m_openTime, buttons[m_action - 1]->text(), DocNo());
}

// ============================================================== browse and find

void TPurchaseDocWindow::SpeedButton7Click()
{
    // The dialog opens on this window's list as the window left it.
    if (BrowseList->Active())
        CopyDocList(BrowseList, fm_data->QDJFindMtoD3);
    PurchaseDocs::ShowFindDialog(this);
}

// ============================================================== audit

TSaveResult TPurchaseDocWindow::WriteAudit(bool audited)
{
    // Decided by the engine's statement that writes it, on the state the
    // database holds then (a return or receipt saved meanwhile counts).
    return PostAudit(fm_data->ADOMain, m_consts.Engine, DocNo(), audited, ReadMark(), m_rights.UserCode,
                     m_rights.UserName);
}

void TPurchaseDocWindow::ShenHeYesClick()
{
    // The engine's write decides, on the state the database holds then (a
    // document voided at another workstation since it was shown is not
    // audited): the claim and the write with the transaction's start, the
    // log's row with its commit, and the mark and state the window shows
    // after it read behind the commit. Two round trips.
    const QString no = DocNo();
    const TADOConnection::TReadsAfterCommit after(
        fm_data->ADOMain, {{u"SELECT "_s + RowMark::Column + u" FROM "_s + DocTable() + u" WHERE "_s + DocKeyField()
                                + u" = :key"_s,
                            {{u"key"_s, QVariant(no)}}},   // (StoredMark's read)
                           DocStateRead(u"zt"_s, u"zf"_s, DocTable(), DocKeyField(), no)});
    const TSaveResult result =
        PostAudit(fm_data->ADOMain, m_consts.Engine, no, true, ReadMark(), m_rights.UserCode, m_rights.UserName,
                  AuditLogRow(windowTitle(), OpenTime(), true, no));
    if (result)
        AdoptOwnMark();
    QString zt, zf;
    // Refused: a document voided meanwhile is said as that, whatever else changed with it.
    if (result.IsRefused())
        readFreshState(zt, zf);
    if (zf.trimmed() != u"Y"_s && (!result.IsRefused() || !result.Said().isEmpty())) {
        DocShell::ShowSaveRefusal(this, result);
        ShowDocStatus();
        UpdateAuditMenu();
        return;
    }
    ShowDocStatus();
    UpdateAuditMenu();
    if (zf.trimmed() == u"Y"_s)
        ShowMessage(DocMessages::VoidRefusal(TDocVerb::Audit, DocNo()));
}

void TPurchaseDocWindow::ShenHeNoClick()
{
    // Settled as the database holds it now: returns or receipts made since the
    // document was shown count; the engine's write decides again on what it
    // holds then.
    // The database not reached: said, and the window keeps its state.
    const QString no = DocNo();
    bool reached = true;
    auto settled = [&] {
        QString falt, zt;
        if (!no.isEmpty())
            reached = ReadReached([&] {
                GetDocState(u"Falt"_s, u"zt"_s, L(m_consts.MasterTable()), L(m_consts.KeyField()), no, falt, zt);
            });
        if (!reached)
            return false;
        if (!zt.isEmpty())
            DBCheckBoxEh1->setChecked(falt.trimmed() == u"T"_s);
        return falt.trimmed() != u"F"_s;
    };
    bool refused = settled();
    if (!reached)
        return;
    if (!refused) {
        const TSaveResult result = AuditDocument(false);
        refused = result.IsRefused() && result.Said().isEmpty() && settled();
        if (!reached)
            return;
        if (!refused)
            DocShell::ShowSaveRefusal(this, result.IsRefused() && result.Said().isEmpty() ? TSaveResult::Ok() : result);
    }
    if (refused)
        Shell::Message(this, DocTexts::Settled, DocTexts::CaptionShort, QMessageBox::NoIcon);
    ShowDocStatus();
    UpdateAuditMenu();
}

// ============================================================== lines

void TPurchaseDocWindow::N4Click()
{
    // Columns withheld for want of the price or amount right are not offered there.
    ShowGridSettingsLite(DBGridEh1);
}
