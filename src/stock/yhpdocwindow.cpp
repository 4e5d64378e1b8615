/*
 * Drives the three consumables documents (requisition, receipt and issue) through one window class
 * whose differences lie in a TYHPDocConsts record. A document is read into CDM for the header and
 * CDD for the lines, and line amounts are computed locally. The add, edit, void and delete buttons
 * set m_action, and the later steps read it to choose the server action, the log caption and the
 * error text. Saves, voids, deletes and audits all end in callServer. m_editing decides whether
 * the lines can be written, and m_computing keeps the window's own writes from starting another
 * computation.
 */
#include "stock/yhpdocwindow.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "core/gridenter.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "core/reportbridge.h"
#include "core/rights.h"
#include "core/systemlog.h"
#include "core/tablehelpers.h"
#include "docwindow/doclines.h"
#include "masterdata/mdcommon.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/decimal.h"
#include "platform/shell/shell.h"
#include "platform/shell/typednumber.h"
#include "core/docrules.h"
#include "stock/stockdocsave.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// ============================================================== the members

namespace YHPDocs {

namespace {
// The three values are the caption shown for the party, the pick list that offers it, and whether
// it is a supplier, which decides the table and key PreparePrint uses.
constexpr TYHPParty Supplier{"供应厂商", "GetGYSName", true};
constexpr TYHPParty Department{"部门", "GetBuMen", false};
constexpr TYHPParty RequestingDepartment{"请购部门", "GetBuMen", false};
} // namespace

// An untyped document: the type boxes are not built, DocType stays 0 and all three parties are the
// same. ListFields and ListTitles are matched by position here and in the other two records, so
// they must stay equally long.
const TYHPDocConsts Requisition{
    .ClassName = "TwdjYHPSQ", .FindClassName = "TwdjYHPSQF", .Title = "易耗品请购单", .FuncId = 8020,
    .DetailTable = "waYiHaoPinSQD", .MasterTable = "waYiHaoPinSQM", .Prefix = "YY", .NumberLabel = " 易耗品单编号",
    .NumberCaption = "请购单编号", .DateCaption = "请购日期", .HandlerCaption = "请购人", .Provider = "DPYHPSQM",
    .ListFields = "Mno,Mdate,Mbum,Mjbr,yqdh,Mshr", .ListTitles = "单据编号,请购日期,请购部门,请购人,原始单号,审核人",
    .FindCaption = "查找 前 300 条易耗品请购单", .Typed = false, .TypeTitles = {"", "", ""}, .ThirdTypeShown = false,
    .Parties = {RequestingDepartment, RequestingDepartment, RequestingDepartment}};

// A typed document: Parties runs parallel to TypeTitles, so type 1 deals with a supplier and types
// 2 and 3 with a department.
const TYHPDocConsts Receipt{
    .ClassName = "TwdjYHPRuKu", .FindClassName = "TwdjYHPRuKuF", .Title = "易耗品入库单", .FuncId = 8021,
    .DetailTable = "waYiHaoPinRuKuD", .MasterTable = "waYiHaoPinRuKuM", .Prefix = "RR", .NumberLabel = " 编号",
    .NumberCaption = "单据编号", .DateCaption = "日期", .HandlerCaption = "经办人", .Provider = "DPYHPRuKuM",
    .ListFields = "Mno,Mdate,Mbum,Mjbr,yqdh,Mck", .ListTitles = "单据编号,日期,供应厂商/部门,经办人,原始单号,仓库",
    .FindCaption = "查找 前 300 条易耗品入库单", .Typed = true,
    .TypeTitles = {"采购进货", "部门退料(好料计入库存量)", "部门退料(坏料不计入库存量)"}, .ThirdTypeShown = true,
    .Parties = {Supplier, Department, Department}};

// Here the order is turned round: type 1 deals with a department, type 2 with a supplier. The
// third box is built but stays hidden.
const TYHPDocConsts Issue{
    .ClassName = "TwdjYHPChuKu", .FindClassName = "TwdjYHPChuKuF", .Title = "易耗品出库单", .FuncId = 8022,
    .DetailTable = "waYiHaoPinChuKuD", .MasterTable = "waYiHaoPinChuKuM", .Prefix = "CC", .NumberLabel = " 编号",
    .NumberCaption = "编号", .DateCaption = "日期", .HandlerCaption = "经办人", .Provider = "DPYHPChuKuM",
    .ListFields = "Mno,Mdate,Mbum,Mjbr,yqdh,Mck", .ListTitles = "编号,日期,部门/供应厂商,经办人,原始单号,仓库",
    .FindCaption = "查找 前 300 条易耗品出库单", .Typed = true,
    .TypeTitles = {"部门领料", "采购退货", "部门退料(坏料不计入库存量)"}, .ThirdTypeShown = false,
    .Parties = {Department, Supplier, Supplier}};

std::span<const TYHPDocConsts *const> All()
{
    // Static, because the returned span merely points at the array and must stay valid after the
    // call.
    static const TYHPDocConsts *const all[] = {&Requisition, &Receipt, &Issue};
    return all;
}

// Lists the header fields callServer sends on a save. Typed documents carry a warehouse and three
// type flags where the requisition carries its approver. The number is not among them, as it is
// passed on its own.
QStringList HeaderFields(const TYHPDocConsts &consts)
{
    QStringList f{u"Mdate"_s, u"Mbum"_s, u"Mbumid"_s, u"Mjbr"_s, u"Mjbrid"_s, u"yqdh"_s, u"MBZ"_s};
    if (consts.Typed)
        f << u"Mck"_s << u"Mckid"_s << u"DJType1"_s << u"DJType2"_s << u"DJType3"_s;
    else
        f << u"Mshr"_s << u"Mshrid"_s;
    return f;
}

// The line fields sent on a save. The amount DJEjs is left out, since computeRow derives it;
// emptyLines adds it to the dataset separately.
QStringList LineFields()
{
    return {u"DBM"_s, u"DMC"_s, u"DGG"_s, u"DDW"_s, u"DNU"_s, u"DJJ"_s, u"DYT"_s, u"DBZ"_s};
}

TSaveResult ReadAnswer(const QVariantList &args)
{
    return TServerDocWindow::ReadServerAnswer(args, 6);
}

} // namespace YHPDocs

namespace {

const QString SaveFailedText = u"数据保存不成功,请重新录入！"_s;

QString L(const char *s)
{
    return QString::fromUtf8(s);
}



} // namespace

// ============================================================== construction

TYHPDocWindow::TYHPDocWindow(const TYHPDocConsts &consts, QWidget *parent)
    : TServerDocWindow(parent), m_consts(consts)
{
    // The object name must be set before buildUi, because buildGrid stores the grid layout under
    // it and so keeps one layout for each document class.
    setObjectName(L(consts.ClassName));
    setWindowTitle(FuncIdCaption(consts.TitleText(), consts.FuncId));
    // Stays null when the data module does not exist; the datasets are then created with a null
    // provider.
    TProvider *provider = fm_data ? fm_data->RemoteProvider(L(consts.Provider)) : nullptr;
    // The dataset name comes from the provider's: DPYHPSQM loses its first two letters and becomes
    // CDYHPSQM.
    CDM = NewServerDataSet(provider, u"CD"_s + L(consts.Provider).mid(2));
    ReadMarkThrough(provider);
    // The line dataset swaps the last letter as well: DPYHPSQM gives YHPSQM, then YHPSQ, then
    // CDYHPSQD.
    CDD = NewServerDataSet(provider, u"CD"_s + L(consts.Provider).mid(2).chopped(1) + u'D');
    BrowseList = NewServerDataSet(provider, u"CDDJFindMtoD"_s);
    QString prp, exe;
    // The rights must be known before buildUi, as buildGrid leaves out the price and amount
    // columns for a user who may not see them.
    GetDisplayRights(m_rights.PriceFormat, m_rights.AmountFormat, m_rights.QtyFormat, m_rights.JJ, m_rights.JE, prp,
                     exe);
    buildUi();
    m_rules = {.priced = TPricedPrint::OneOrRefused, .direct = TDirectPrint::Unpriced,
               .directCaption = ShellTexts::CaptionShort, .askOnClose = true};
    // Gives CDD its fields before the state is set. SetEditing comes last because ApplyEditState
    // works on the menu actions and the grid that buildUi creates.
    emptyLines();
    SetEditing(false);   // the browse state
}

TYHPDocWindow::~TYHPDocWindow()
{
    // FormClose unregisters as well; this call covers a window destroyed without being closed,
    // which would otherwise leave a dead pointer behind.
    GoodsPick::Unregister(m_consts.FuncId, this);
}

void TYHPDocWindow::buildUi()
{
    BuildPanelFrame("1 2 3 4 | 5 6 | 7 8 9 | 10 11 | 13 14 | 12", u"ToolBarM"_s, [this] { return buildHeader(); },
                    [this] {
                        buildGrid();
                        return DBGridEh1;
                    });
    PMSh = PopupMenu2;
    PMPr = PopupMenu3;
    m_editControls << PanelM;
}

QWidget *TYHPDocWindow::buildHeader()
{
    THeaderForm &f = m_header;
    PanelM = f.NewPanel(this, u"PanelM"_s, 4);
    f.SetHiddenHolder(m_hiddenFields);
    auto dots = [this](const QString &name, void (TYHPDocWindow::*slot)()) { return m_header.Dots(name, this, slot); };
    auto pair = [this](QWidget *a, QWidget *b) { return m_header.Pair(a, b); };
    auto picked = [this](const QString &field) {
        QLineEdit *e = m_header.AddEdit(field, true);
        e->installEventFilter(this);   // a double click opens its list
        return e;
    };

    DBDateTime1 = f.AddDateEdit(u"Mdate"_s, u"DBDateTime1"_s, PanelM);
    DBEditMno = f.AddEdit(u"Mno"_s, true);
    DBEditMno->setEnabled(false);
    DBEditMZT = EditStatus;
    DBEditMZT->setObjectName(u"DBEditMZT"_s);
    THeaderForm::MarkStateBox(DBEditMZT);
    QLineEdit *zdr = f.AddShownEdit(u"Mzdr"_s);
    QLineEdit *jdrq = f.AddShownEdit(u"JianDanRQ"_s);
    BitBtnCkName = dots(u"BitBtnCkName"_s, &TYHPDocWindow::BitBtnCkNameClick);
    BitBtn1 = dots(u"BitBtn1"_s, &TYHPDocWindow::BitBtn1Click);
    BitBtn2 = dots(u"BitBtn2"_s, &TYHPDocWindow::BitBtn2Click);
    LabelLeiBie = new QLabel(PanelM);
    LabelLeiBie->setObjectName(u"LabelLeiBie"_s);
    // Reserves room for the longer caption, so the header does not shift when a type box switches
    // the label between supplier and department.
    LabelLeiBie->setMinimumWidth(LabelLeiBie->fontMetrics().horizontalAdvance(u"供应厂商"_s) + 2);
    if (!m_consts.Typed)
        LabelLeiBie->setText(L(m_consts.Parties[0].Label));

    int r = 0;
    if (m_consts.Typed) {
        auto *types = new QWidget(PanelM);
        auto *h = new QHBoxLayout(types);
        h->setContentsMargins(0, 0, 0, 0);
        // Holds the addresses of the member pointers, so the loop can assign all three. They stay
        // unset on the requisition, which is why DocType, setPartyLabel and TypeBoxClick test
        // Typed first.
        QCheckBox **boxes[] = {&DBCheck1, &DBCheck2, &DBCheck3};
        for (int i = 0; i < 3; ++i) {
            auto *b = new QCheckBox(L(m_consts.TypeTitles[i]), types);
            b->setObjectName(u"DBCheck"_s + QString::number(i + 1));
            f.Register(u"DJType"_s + QString::number(i + 1), b);   // "T" when ticked
            h->addWidget(b);
            // clicked comes from the mouse and from the keyboard alike
            connect(b, &QCheckBox::clicked, this, [this, i] { TypeBoxClick(i + 1); });
            *boxes[i] = b;
        }
        // The hidden box still exists and is registered, since the type methods read all three
        // boxes without a null test.
        DBCheck3->setVisible(m_consts.ThirdTypeShown);
        h->addStretch();
        f.Place(r, 0, u"类型："_s, false, types, 7);
        ++r;
    }
    f.Place(r, 0, L(m_consts.DateCaption), true, DBDateTime1);
    f.Place(r, 2, L(m_consts.NumberCaption), false, DBEditMno);
    // One button serves both variants: it picks the warehouse on typed documents and the approver
    // on the requisition. BitBtnCkNameClick makes the same distinction.
    if (m_consts.Typed)
        f.Place(r, 4, u"仓库"_s, true, pair(picked(u"Mck"_s), BitBtnCkName));
    else
        f.Place(r, 4, u"审核人"_s, true, pair(picked(u"Mshr"_s), BitBtnCkName));
    f.Place(r, 6, u"状态"_s, false, DBEditMZT);
    ++r;
    auto *partyCaption = new QWidget(PanelM);
    {
        auto *h = new QHBoxLayout(partyCaption);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        h->addWidget(LabelLeiBie);
        h->addWidget(new QLabel(u"<font color=red>*</font>"_s, partyCaption));
        h->addStretch();
    }
    f.Place(r, 0, partyCaption, pair(picked(u"Mbum"_s), BitBtn1));
    f.Place(r, 2, u"原始单号"_s, false, f.AddEdit(u"yqdh"_s, false));
    f.Place(r, 4, L(m_consts.HandlerCaption), true, pair(picked(u"Mjbr"_s), BitBtn2));
    f.Place(r, 6, u"制单人"_s, false, zdr);
    ++r;
    f.Place(r, 0, u"单据备注"_s, false, f.AddEdit(u"MBZ"_s, false), 5);
    f.Place(r, 6, u"建单日期"_s, false, jdrq);
    // The hidden fields hold the ids behind the visible names. A pick fills both, and saveDoc
    // refuses a document that lacks either.
    QStringList hidden{u"Mbumid"_s, u"Mjbrid"_s, u"Mzdrid"_s};
    hidden << (m_consts.Typed ? u"Mckid"_s : u"Mshrid"_s);
    for (const QString &field : hidden)
        f.AddHiddenEdit(field);
    return PanelM;
}

void TYHPDocWindow::buildGrid()
{
    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    QVector<TColumnEh> cols;
    auto col = [&cols](const QString &field, const QString &title, int width) -> TColumnEh & {
        return DocLines::AddColumn(cols, field, title, width);
    };
    col(u"DBM"_s, u"货品编码"_s, 90).FooterRef() = FooterText(u"记录数："_s);
    col(u"DMC"_s, u"货品名称"_s, 140).FooterRef() = FooterCount();
    col(u"DGG"_s, u"货品规格"_s, 120);
    col(u"DDW"_s, u"单位"_s, 40);
    // The reference points into cols and may dangle once another column is added, so it has to be
    // used up before the next col() call.
    TColumnEh &qty = col(u"DNU"_s, u"数量"_s, 70);
    qty.FooterRef() = FooterSum();
    qty.TitleColor = QColor(Qt::red);
    // A unit price is never summed; the amount footer sums the amounts the column shows.
    if (!RightRefuses(m_rights.JJ))
        col(u"DJJ"_s, u"单价"_s, 70);
    // Without this right the column is missing, but DJEjs is still computed in the dataset.
    if (!RightRefuses(m_rights.JE))
        col(u"DJEjs"_s, u"金额"_s, 80).FooterRef() = FooterSum();
    col(u"DYT"_s, u"明细用途"_s, 120);
    col(u"DBZ"_s, u"明细备注"_s, 140);
    for (TColumnEh &c : cols)
        for (TColumnFooter &f : c.Footers)
            f.Alignment = {};
    DBGridEh1->SetColumns(cols);
    ShowLinesIn(DBGridEh1, CDD);
    // Quantity and price take numbers only: a typed text that is not one is not taken.
    DBGridEh1->SetEditCheck([this](int, int c, const QVariant &value) {
        // Without a valid column there is no field to look up, so the edit is refused.
        if (c < 0)
            return false;
        const QString f = DBGridEh1->Column(c).FieldName;
        return (f != u"DNU"_s && f != u"DJJ"_s) || IsNumberText(value.toString());
    });
    DBGridEh1->SetLayoutStorage(objectName(),
                                spColumnVisible | spColumnWidth | spFooterRowCount | spFrozenCols | spOddRowColor);
    // computeRow writes to the dataset it is called for. The shared m_computing flag keeps that
    // write from calling it again.
    ComputeLinesOnChange(CDD, &m_computing, [this](int r) { computeRow(r); });
    EnterActsAsTab(DBGridEh1);
    PDPo = new QMenu(this);
    N1 = PDPo->addAction(u"增加物料 &A"_s, this, &TYHPDocWindow::SpeedButton13Click);
    N2 = PDPo->addAction(u"删除物料 &D"_s, this, &TYHPDocWindow::SpeedButton14Click);
    PDPo->addAction(u"刷新网格 &R"_s);
    N4 = PDPo->addAction(u"编辑网格 &W"_s, this, [this] { ShowGridSettingsLite(DBGridEh1); });
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PDPo->popup(DBGridEh1->viewport()->mapToGlobal(pos)); });
}

bool TYHPDocWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A double click on a picked field acts as a click on its button, and so does nothing while
    // that button is disabled. The event itself is passed on.
    if (event->type() == QEvent::MouseButtonDblClick && m_editing) {
        if (watched == HeaderEdit(u"Mbum"_s))
            BitBtn1->click();
        else if (watched == HeaderEdit(u"Mjbr"_s))
            BitBtn2->click();
        else if (watched == HeaderEdit(u"Mck"_s) || watched == HeaderEdit(u"Mshr"_s))
            BitBtnCkName->click();
    }
    return QWidget::eventFilter(watched, event);
}

// ============================================================== show and close

void TYHPDocWindow::FormClose()
{
    GoodsPick::Unregister(m_consts.FuncId, this);
    if (m_find)
        m_find->close();
}

void TYHPDocWindow::FormShow()
{
    setWindowTitle(FuncIdCaption(m_consts.TitleText(), m_consts.FuncId));
    // Makes this window a target for picked goods until FormClose; GoodsLineDataSet still
    // withholds the lines while nothing is being edited.
    GoodsPick::Register(m_consts.FuncId, this);
    TServerDocWindow::FormShow();
    ApplyDisplayFormats(DBGridEh1, {u"DNU"_s}, {u"DJJ"_s}, {u"DJEjs"_s});
    LoadDocument(QString());   // an empty document until the user browses or finds one
    LoadBrowseList();
}

// ============================================================== header

QLineEdit *TYHPDocWindow::HeaderEdit(const QString &field) const
{
    return m_header.Edit(field);
}

QString TYHPDocWindow::DocNo() const
{
    return DBEditMno->text().trimmed();
}

// Returns the first ticked type, 1 to 3, or 0 for an untyped document or when no box is ticked.
// saveDoc refuses 0 on a typed document, while printing and the party pick treat it like type 1.
int TYHPDocWindow::DocType() const
{
    if (!m_consts.Typed)
        return 0;
    if (DBCheck1->isChecked())
        return 1;
    if (DBCheck2->isChecked())
        return 2;
    if (DBCheck3->isChecked())
        return 3;
    return 0;
}

QString TYHPDocWindow::HeaderText(const QString &field) const
{
    // A field this document does not have reads as empty text.
    return m_header.Text(field).value_or(QString());
}

void TYHPDocWindow::SetHeaderText(const QString &field, const QString &text)
{
    setHeaderValue(field, text);
}

void TYHPDocWindow::setHeaderValue(const QString &field, const QVariant &value)
{
    m_header.SetValue(field, value);
}

void TYHPDocWindow::clearHeader()
{
    m_header.Clear();
}

void TYHPDocWindow::setPartyLabel()
{
    if (!m_consts.Typed)
        return;
    // Types 2 and 3 share the second party, which holds as long as the constants give both the
    // same one. If no box is ticked on a numbered document, the label stays as it was.
    if (DBCheck2->isChecked() || DBCheck3->isChecked())
        LabelLeiBie->setText(L(m_consts.Parties[1].Label));
    else if (DBCheck1->isChecked() || DocNo().isEmpty())   // none shown: the first type's, as an add begins
        LabelLeiBie->setText(L(m_consts.Parties[0].Label));
}

// Runs on the clicked signal, which setChecked does not emit, so loading a document or starting an
// add does not wipe the party. Going from type 2 to type 1 unticks box 2, shows the first party's
// label and empties the party.
void TYHPDocWindow::TypeBoxClick(int type)
{
    if (!m_consts.Typed || !m_editing || type < 1 || type > 3)
        return;
    QCheckBox *boxes[] = {DBCheck1, DBCheck2, DBCheck3};
    // Clears the other boxes but leaves the clicked one as the click made it. Clicking a ticked
    // box therefore leaves none ticked, and saveDoc then asks for a type.
    for (int i = 0; i < 3; ++i)
        if (i != type - 1)
            boxes[i]->setChecked(false);
    LabelLeiBie->setText(L(m_consts.Parties[type - 1].Label));
    // The party of another kind no longer fits: it is picked again.
    setHeaderValue(u"Mbum"_s, QString());
    // The id goes together with the name; otherwise the old party's id would be sent with the
    // save.
    setHeaderValue(u"Mbumid"_s, QString());
}

// ============================================================== loading

void TYHPDocWindow::emptyLines()
{
    QStringList fields{u"Mno"_s};
    fields << YHPDocs::LineFields() << u"DJE"_s << u"DJEjs"_s;
    // Creating the dataset must not start the amount computation, so the flag is held around it.
    m_computing = true;
    CDD->CreateDataSet(fields);
    m_computing = false;
    CDD->SetReadOnly(!m_editing);
}

// Shows the document with this number, or an empty one for an empty number. If the read kept the
// old document, nothing is touched; if there is nothing to show, the lines are emptied; otherwise
// the amounts are computed before the state, audit menu and party label follow the new header.
void TYHPDocWindow::LoadDocument(const QString &no)
{
    const TDocShown shown = ShowDocRows(m_header, CDM, CDD, no, m_computing);
    if (shown == TDocShown::Kept)
        return;   // not read: the window keeps the document it shows
    if (shown == TDocShown::NotShown) {
        emptyLines();
    } else {
        // computeRow needs the DJEjs field and skips datasets without it, so such a dataset is
        // rebuilt with the full field list.
        if (!CDD->HasField(u"DJEjs"_s) || CDD->FieldNames().isEmpty())
            emptyLines();
        for (int r = 0; r < CDD->RecordCount(); ++r)
            computeRow(r);
        // Merges the computed amounts into the loaded data, so they do not count as changes made
        // by the user.
        CDD->MergeChangeLog();
        CDD->SetReadOnly(!m_editing);
    }
    ShowDocStatus();
    UpdateAuditMenu();
    setPartyLabel();
}

bool TYHPDocWindow::LoadBrowseList()
{
    return ReadDocList(BrowseList, u"Browse"_s);
}

void TYHPDocWindow::LoadListedDoc()
{
    if (m_editing)
        return;   // a document being added or edited is never replaced from outside
    // An empty or closed list gives an empty number, which makes LoadDocument show an empty
    // document.
    const QString no = BrowseList->Active() && BrowseList->RecordCount() > 0
                           ? BrowseList->AsString(u"Mno"_s).trimmed()
                           : QString();
    LoadDocument(no);
}

// ============================================================== state

TDataSet *TYHPDocWindow::BrowseDataSet() const
{
    return BrowseList;
}

void TYHPDocWindow::ApplyEditState()
{
    TServerDocWindow::ApplyEditState();
    N1->setEnabled(m_editing);
    N2->setEnabled(m_editing);
    // These four are the columns that open for typing during an edit.
    for (const QString &f : {u"DNU"_s, u"DJJ"_s, u"DYT"_s, u"DBZ"_s}) {
        const int c = DBGridEh1->ColumnByField(f);
        // The price column is absent for users without the price right, and the lookup then gives
        // a negative index.
        if (c >= 0)
            DBGridEh1->SetColumnReadOnly(c, !m_editing);
    }
    DBGridEh1->SetEditing(m_editing);
    CDD->SetReadOnly(!m_editing);
}

// ============================================================== lines

TClientDataSet *TYHPDocWindow::GoodsLineDataSet()
{
    // Hands out the lines during an add or edit; at other times the caller gets null, so picked
    // goods cannot reach a document that is merely shown.
    return m_editing ? CDD : nullptr;
}

// Recomputes the amount of one line: quantity 3 at price 2.5 gives 7.5. It is called for each line
// after loading and again when a line changes.
void TYHPDocWindow::computeRow(int row)
{
    if (row < 0 || row >= CDD->RecordCount() || !CDD->HasField(u"DJEjs"_s))
        return;
    const std::optional<double> qty = TypedNumber::OrZero(CDD->Value(row, u"DNU"_s));
    const std::optional<double> price = TypedNumber::OrZero(CDD->Value(row, u"DJJ"_s));
    // A quantity or price that is no number gives no amount (the save names it).
    const QVariant amount = qty && price ? QVariant(Decimal::Product(*qty, *price)) : QVariant();
    // Keeps the write below from triggering another computation. The flag is cleared afterwards
    // and not restored, so code that needs it set for longer cannot call computeRow in between.
    m_computing = true;
    CDD->SetValue(row, u"DJEjs"_s, amount);
    m_computing = false;
}

void TYHPDocWindow::SpeedButton14Click()
{
    DeleteCurrentLine(CDD, true);
}

// ============================================================== rights and checks

// The right, a loaded document, the state the database holds now, and the maker.
bool TYHPDocWindow::checkDocAction(TDocVerb verb)
{
    if (RefusedActionRight(verb == TDocVerb::Edit, verb == TDocVerb::Void))
        return false;
    // Recorded before the remaining checks and kept even if one of them refuses, so m_action alone
    // does not prove that an edit is running; saveDoc tests m_editing as well.
    m_action = verb == TDocVerb::Edit ? DocEdit : verb == TDocVerb::Void ? DocVoid : DocDelete;
    const QString no = DocNo();
    // Catches an empty window as well as a header dataset that is closed or has no row.
    if (no.isEmpty() || !CDM->Active() || CDM->RecordCount() == 0) {
        const TDocMessage m = DocMessages::NoRecord(verb);
        Shell::Message(this, m.text, m.caption, m.icon);
        return false;
    }
    if (!ShowCheckedStatus())   // the state, the maker and the change mark: one read
        return false;           // not reached: said once, nothing more asked
    UpdateAuditMenu();
    // Judged on the status just read from the database, not on the one shown when the document was
    // loaded.
    if (const auto refusal = DocStateRefusal(verb, m_statusText, no, false, m_consts.NumberLabelText())) {
        Shell::Message(this, refusal->text, refusal->caption, refusal->icon);
        return false;
    }
    // The supervisor may act on documents of others; everyone else must be the maker.
    if (m_rights.UserCode != m_rights.Supervisor
        && !CheckedMadeByUser()) {
        const TDocMessage m = DocMessages::OwnerRefusal(verb, no, m_consts.NumberLabelText());
        Shell::Message(this, m.text, verb == TDocVerb::Delete ? ShellTexts::CaptionShort : m.caption, m.icon);
        return false;
    }
    return true;
}

// The single route to the server for all actions. An add or edit sends the trimmed header texts
// and all lines; the others send both empty and rely on the number.
TSaveResult TYHPDocWindow::callServer(int action, const QString &number)
{
    QVariantMap header;
    QVariantList lines;
    if (action == YHPDocs::Add || action == YHPDocs::Edit) {
        for (const QString &f : YHPDocs::HeaderFields(m_consts))
            header.insert(f, HeaderText(f).trimmed());
        for (int r = 0; r < CDD->RecordCount(); ++r) {
            QVariantMap line;
            for (const QString &f : YHPDocs::LineFields())
                line.insert(f, CDD->Value(r, f));
            lines << line;
        }
    }
    return CallDocMethod(YHPDocs::Method, action, number, header, lines);
}

// ============================================================== add, edit, save, cancel

void TYHPDocWindow::SpeedButton1Click()
{
    if (RefusedRight(m_rights.Add))
        return;
    m_action = DocAdd;
    // Must be read before clearHeader, because DocNo comes from the number field. Cancel uses it
    // to return to this document.
    m_shownBeforeAdd = DocNo();
    clearHeader();
    CDM->Close();
    // The lines are still read-only at this point; ToggleEditMode at the end opens them.
    emptyLines();
    setHeaderValue(u"Mdate"_s, QDate::currentDate().toString(Qt::ISODate));
    setHeaderValue(u"Mno"_s, DocTexts::NoPlaceholder);   // the number is drawn when the document is saved
    setHeaderValue(u"Mzdr"_s, m_rights.UserName);
    setHeaderValue(u"Mzdrid"_s, m_rights.UserCode);
    QString now;
    GetNowText(now);
    setHeaderValue(u"JianDanRQ"_s, now);
    DBEditMZT->clear();
    if (m_consts.Typed) {
        DBCheck1->setChecked(true);
        // Ticking the box from code does not run TypeBoxClick, so the label is set here by hand.
        LabelLeiBie->setText(L(m_consts.Parties[0].Label));
    }
    ToggleEditMode();
}

void TYHPDocWindow::SpeedButton2Click()
{
    // checkDocAction has set m_action to DocEdit by the time editing starts, and the comparison
    // with the stored document is made just when its checks have passed.
    if (checkDocAction(TDocVerb::Edit) && ShownDocUnchanged())
        ToggleEditMode();
}

void TYHPDocWindow::SpeedButton5Click()
{
    saveDoc();
}

// Checks the document and sends it, returning true when the save was done. The first rule that
// fails gives the message, in the order number, type or approver, parties, maker, and then the
// numbers in the lines.
bool TYHPDocWindow::saveDoc()
{
    if (!m_editing || (m_action != DocAdd && m_action != DocEdit))
        return false;
    // What is being typed in a cell counts.
    CommitTypedCell(DBGridEh1);
    // Both the name and its id must be present, so a name without an id counts as missing.
    auto missing = [this](const char *a, const char *b) {
        return HeaderText(L(a)).trimmed().isEmpty() || HeaderText(L(b)).trimmed().isEmpty();
    };
    QString refusal;
    if (DocNo().isEmpty())
        refusal = m_consts.NumberLabelText() + u"不能为空"_s;
    else if (!m_consts.Typed) {
        if (missing("Mshr", "Mshrid"))
            refusal = u"审核不能为空"_s;
        else if (missing("Mbum", "Mbumid"))
            refusal = u"请购部门不能为空,请选择相关部门"_s;
        else if (missing("Mjbr", "Mjbrid"))
            refusal = u"请购人不能为空"_s;
    } else {
        if (DocType() == 0)
            refusal = u"类型不能为空"_s;
        else if (missing("Mck", "Mckid"))
            refusal = u"仓库不能为空"_s;
        else if (missing("Mbum", "Mbumid"))
            refusal = LabelLeiBie->text() + u"不能为空,请选择"_s;
        else if (missing("Mjbr", "Mjbrid"))
            refusal = u"经办人不能为空"_s;
    }
    if (refusal.isEmpty() && missing("Mzdr", "Mzdrid"))
        refusal = u"制单人不能为空"_s;
    if (refusal.isEmpty()) {
        // The grid's edit check covers typed cells; this loop also covers values that reached the
        // lines in another way.
        for (int r = 0; r < CDD->RecordCount(); ++r)
            for (const QString &f : {u"DNU"_s, u"DJJ"_s})
                if (!IsNumberText(m_header.ValueText(CDD->Value(r, f)).trimmed())) {
                    refusal = (f == u"DNU"_s ? u"数量"_s : u"单价"_s) + u"必须是数字"_s;
                    break;
                }
    }
    if (!refusal.isEmpty()) {
        Shell::Message(this, refusal, ShellTexts::Caption, QMessageBox::Information);
        return false;
    }
    return PostDoc().IsDone();   // refused: still editing, everything the user typed kept
}

TSaveResult TYHPDocWindow::SendSave()
{
    // An add sends an empty number in place of the placeholder shown in the header; the number
    // given to it comes back in the answer.
    return callServer(m_action == DocAdd ? YHPDocs::Add : YHPDocs::Edit, m_action == DocAdd ? QString() : DocNo());
}

void TYHPDocWindow::DocSaved(const TSaveResult &saved)
{
    // Taken from m_action before the edit mode is left, so the log names the button that began the
    // edit.
    const QString caption = m_action == DocAdd ? SpeedButton1->text() : SpeedButton2->text();
    const QString no = saved.docNo;
    Shell::Message(this, ShellTexts::Saved, ShellTexts::SavedCaption, QMessageBox::NoIcon);
    LogDocAction(m_consts.TitleText(), caption, no);
    // Editing ends before the reload, because LoadDocument sets the lines read-only according to
    // m_editing.
    ToggleEditMode();
    // Set even though the reload follows: if that read fails and the window keeps its contents,
    // the header shows the real number and not the placeholder.
    setHeaderValue(u"Mno"_s, no);
    LoadDocument(no);
}

TSaveResult TYHPDocWindow::SendVoidOrDelete()
{
    return callServer(m_action == DocVoid ? YHPDocs::Void : YHPDocs::Delete, DocNo());
}

void TYHPDocWindow::DocVoidedOrDeleted(const TSaveResult &)
{
    // Only a void or delete that was done is logged.
    LogDocAction(m_consts.TitleText(), m_action == DocVoid ? SpeedButton3->text() : SpeedButton4->text(), DocNo());
    // A deleted document leaves the window and the browse list; a voided one stays shown. This
    // must follow the log entry, which still needs DocNo.
    if (m_action == DocDelete) {
        LoadDocument(QString());
        LoadBrowseList();
    }
}

TSaveResult TYHPDocWindow::WriteAudit(bool audited)
{
    return callServer(audited ? YHPDocs::Audit : YHPDocs::Unaudit, DocNo());
}

// A save that was not done names the save; a void, delete or audit says the
// action failed. A refusal: the window's sentence, then the rule. A failure:
// the sentence alone, the database's or server's words under the details.
TAnswerWords TYHPDocWindow::AnswerWords(const TSaveResult &, bool audit) const
{
    // The audit flag is tested because m_action can still hold an earlier add or edit when an
    // audit is answered.
    const QString text = !audit && (m_action == DocAdd || m_action == DocEdit) ? SaveFailedText : ShellTexts::Failed;
    return {text, ShellTexts::CaptionShort, QMessageBox::NoIcon, true, false};
}

void TYHPDocWindow::SpeedButton6Click()
{
    if (!m_editing)
        return;
    // During an add the number field holds the placeholder, so the document shown before is used.
    // Cancelling an edit reloads the same document and so drops the typed changes.
    const QString back = m_action == DocAdd ? m_shownBeforeAdd : DocNo();
    ToggleEditMode();
    LoadDocument(back == DocTexts::NoPlaceholder ? QString() : back);
}

// ============================================================== void and delete

bool TYHPDocWindow::ConfirmVoidOrDelete(bool voiding)
{
    const TDocMessage ask =
        DocMessages::Confirm(voiding ? TDocVerb::Void : TDocVerb::Delete, DocNo(), m_consts.NumberLabelText());
    return Shell::Message(this, ask.text, ShellTexts::CaptionShort, QMessageBox::Question,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

// ============================================================== browse and find

void TYHPDocWindow::SpeedButton7Click()
{
    // Created at the first use and then shown again; FormClose closes it along with this window.
    if (!m_find)
        m_find = new TYHPFindForm(this);
    m_find->show();
    m_find->raise();
    m_find->activateWindow();
}

// ============================================================== print

// The party's and the company's rows, and the datasets as the report library names them.
bool TYHPDocWindow::PreparePrint(QList<QAbstractItemModel *> &sets, QStringList &names)
{
    // Types 0 and 1 give index 0, type 2 gives 1 and type 3 gives 2. Without the lower bound of 1,
    // an untyped document would index before the array.
    const TYHPParty &party = m_consts.Parties[std::max(DocType(), 1) - 1];
    return PreparePartnerPrint(CDM, CDD, HeaderText(u"Mbumid"_s).trimmed(), party.Supplier ? u"bm"_s : u"bmid"_s,
                               party.Supplier ? u"wwl_gys_main"_s : u"wwl_bm"_s, false, sets, names);
}

QStringList TYHPDocWindow::PrintVariables() const
{
    // The report gets the party caption as the window shows it, so a supplier and a department
    // print under their own heading.
    return QStringList{u"party="_s + LabelLeiBie->text()} + AuditPrintVariables();
}

// ============================================================== picks

void TYHPDocWindow::BitBtnCkNameClick()
{
    if (m_consts.Typed)
        PickInto(u"GetCkName"_s, {u"Mck"_s, u"Mckid"_s});
    else
        PickInto(u"GetJbrUserName"_s, {u"Mshr"_s, u"Mshrid"_s});
}

void TYHPDocWindow::BitBtn1Click()
{
    const int type = DocType();
    // The same mapping as setPartyLabel: 0 and 1 use the first party, 2 and 3 the second, so the
    // list that opens matches the label.
    const TYHPParty &party = m_consts.Parties[type == 1 || type == 0 ? 0 : 1];
    PickInto(L(party.PickKind), {u"Mbum"_s, u"Mbumid"_s});
}

void TYHPDocWindow::BitBtn2Click()
{
    PickInto(u"GetJbrUserName"_s, {u"Mjbr"_s, u"Mjbrid"_s});
}
