/*
 * Runs the stocktake window and the window shared by its two adjustment documents. On the
 * stocktake, lines come in from a goods selection, one database read then fills the book quantity
 * of all lines at the cut-off date, and an audit goes to the Stocktaking rules with the mark of
 * the document as it was read. An adjustment takes its lines from a stocktake number: the number
 * is checked, the lines are fetched, the user is asked, and after that the old lines are replaced.
 * m_linesFrom holds the number the current lines belong to, and both the pick button and the focus
 * handler rely on it to avoid doing the work twice.
 */
#include "stock/stocktakewindow.h"
#include "platform/shell/typeddate.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "core/formregistry.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "core/rights.h"
#include "core/righttips.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridexport.h"
#include "platform/shell/shell.h"
#include "stock/stocktakeselect.h"
#include "stock/stocktakerules.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRect>
#include <QPushButton>
#include <QSet>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Returns the button without a parent; the constructor hands each one to AddToolButton.
QToolButton *toolButton(const QString &name, const QString &text)
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setText(text);
    b->setAutoRaise(true);
    return b;
}

const QString Hint = u"提示"_s;

} // namespace

// ============================================================== the stocktake

Tw_pdzy::Tw_pdzy(QWidget *parent) : TStockDocWindow(StockDocs::Pdzy, parent)
{
    // The action panel below the header rows: cut-off, loans, the line buttons
    // and the adjustments made from the open stocktake.
    ActionPanel = new QFrame(Panel2);
    ActionPanel->setObjectName(u"ActionPanel"_s);
    static_cast<QFrame *>(ActionPanel)->setFrameShape(QFrame::StyledPanel);
    auto *h = new QHBoxLayout(ActionPanel);
    h->setContentsMargins(4, 2, 4, 2);
    h->setSpacing(6);
    h->addWidget(new QLabel(u"截止日期 <font color=red>*</font>"_s, ActionPanel));
    DBDateJSDate = AddDateEdit(u"JSDate"_s, ActionPanel);
    DBDateJSDate->setObjectName(u"DBDateJSDate"_s);
    DBDateJSDate->setMinimumWidth(120);
    h->addWidget(DBDateJSDate);
    CheckBoxLoans = new QCheckBox(u"含借出\\还入否"_s, ActionPanel);
    CheckBoxLoans->setObjectName(u"CheckBoxLoans"_s);
    h->addWidget(CheckBoxLoans);
    BtnBatchImport = new QPushButton(u"批量导入货品"_s, ActionPanel);
    BtnBatchImport->setObjectName(u"BtnBatchImport"_s);
    BtnSpotImport = new QPushButton(u"抽检导入货品"_s, ActionPanel);
    BtnSpotImport->setObjectName(u"BtnSpotImport"_s);
    BtnBookQty = new QPushButton(u"计算帐本数量"_s, ActionPanel);
    BtnBookQty->setObjectName(u"BtnBookQty"_s);
    for (QPushButton *b : {BtnBatchImport, BtnSpotImport, BtnBookQty})
        h->addWidget(b);
    h->addStretch(1);
    h->addWidget(new QLabel(u"存货调增："_s, ActionPanel));
    // addEdit makes the field as part of the document header, so it is moved to the action panel
    // before the panel's layout takes it.
    QLineEdit *dzd = addEdit(u"dzd"_s, true);
    dzd->setParent(ActionPanel);
    dzd->setMaximumWidth(130);
    h->addWidget(dzd);
    h->addWidget(new QLabel(u"存货调减："_s, ActionPanel));
    QLineEdit *djd = addEdit(u"djd"_s, true);
    djd->setParent(ActionPanel);
    djd->setMaximumWidth(130);
    h->addWidget(djd);
    // Rows count from 0, so rowCount() names the row after the last one used: with rows 0 to 3
    // filled it is 4, and the panel lands below them across 8 columns.
    HeaderGrid()->addWidget(ActionPanel, HeaderGrid()->rowCount(), 0, 1, 8);
    connect(BtnBatchImport, &QPushButton::clicked, this, &Tw_pdzy::BtnBatchImportClick);
    connect(BtnSpotImport, &QPushButton::clicked, this, &Tw_pdzy::SpeedButton13Click);
    connect(BtnBookQty, &QPushButton::clicked, this, &Tw_pdzy::BtnBookQtyClick);
    AddEditControl(ActionPanel);

    SpeedButtonDZ = toolButton(u"SpeedButtonDZ"_s, u"存货调增"_s);
    SpeedButtonDJ = toolButton(u"SpeedButtonDJ"_s, u"存货调减"_s);
    SpeedButtonExcel = toolButton(u"SpeedButtonExcel"_s, u"导Excel"_s);
    connect(SpeedButtonDZ, &QToolButton::clicked, this, &Tw_pdzy::SpeedButtonDZClick);
    connect(SpeedButtonDJ, &QToolButton::clicked, this, &Tw_pdzy::SpeedButtonDJClick);
    connect(SpeedButtonExcel, &QToolButton::clicked, this, &Tw_pdzy::SpeedButtonExcelClick);
    for (QToolButton *b : {SpeedButtonDZ, SpeedButtonDJ, SpeedButtonExcel})
        AddToolButton(b, true);

    // The grid's menu of the list windows: copy, print, fit, settings, find,
    // filter, save the selection; the rights decide what is enabled.
    GridMenu = new TGridPopupMenu(DBGridEh1, this);
    GridMenu->SetPrintTitle(u"盘 点 作 业"_s);
    GridMenu->SetExportName(Consts().TitleText());
    // Drops this window's earlier handlers for the grid's menu signal, so that one right click
    // does not open two menus. It has to stay before the connect below, which it would otherwise
    // undo as well.
    disconnect(DBGridEh1, &QWidget::customContextMenuRequested, this, nullptr);
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The rights are set at each opening, so the menu follows the login state of that moment
        // and not the one at construction.
        GridMenu->SetRights(LoginState().RightPRP, LoginState().RightEXE);
        GridMenu->Menu()->popup(DBGridEh1->viewport()->mapToGlobal(pos));
    });
}

bool Tw_pdzy::CountLoans() const
{
    return CheckBoxLoans->isChecked();
}

void Tw_pdzy::NewDocDefaults()
{
    // A new stocktake starts with today as its cut-off, stored as ISO text; BtnBookQtyClick reads
    // the same header field back as a date.
    SetHeaderValue(u"JSDate"_s, QDate::currentDate().toString(Qt::ISODate));
}

// Audits or un-audits the open stocktake and picks the message by the kind of answer. The order of
// the branches matters: the two refusals recognised by their text and the unreachable case come
// first, since the last branch takes whatever is left.
void Tw_pdzy::AuditDoc(bool audit)
{
    const TSaveResult r =
        Stocktaking::AuditStocktake(DocNo(), audit, ReadMark(), m_rights.UserCode, m_rights.UserName);
    if (r.IsDone()) {
        // The mark is renewed after a done audit alone; after a refusal or failure the window
        // keeps the mark it read with the document.
        AdoptOwnMark();
        return;
    }
    if (r.IsRefused() && RowMark::IsChangedText(r.Said()))
        Answer::ShowChanged(this, r.Said());
    else if (r.IsRefused() && r.reason == Stocktaking::UnauditRefusalText)
        Shell::Message(this, r.reason, Hint, QMessageBox::Information);
    else if (r.IsFailed() && r.unreached != TUnreached::None)   // said as what cannot be reached, once per click
        Answer::Say(this, r, DocTexts::Failed, DocTexts::Caption, QMessageBox::Warning);
    else   // a refusal by its rule; a failure as the program's sentence, its cause under the details
        Shell::MessageWithDetails(this, r.Said().isEmpty() ? DocTexts::Failed : r.Said(), DocTexts::Caption,
                                  QMessageBox::Warning, r.Cause());
}

int Tw_pdzy::ImportGoodsLines(const QVector<QVariantMap> &rows)
{
    // Seeded with the codes already on the stocktake and extended while appending, so it catches
    // repeats inside the selection too. With A and B on the document, the rows B, C, C add one
    // line and the method returns 1.
    QSet<QString> present;
    for (int r = 0; r < CDM->RecordCount(); ++r)
        present.insert(CDM->Value(r, u"bm"_s).toString().trimmed());
    const QString no = DocNo();
    int added = 0;
    for (const QVariantMap &row : rows) {
        const QString bm = row.value(u"bm"_s).toString().trimmed();
        if (bm.isEmpty() || present.contains(bm))
            continue;   // a goods counts once on a stocktake
        present.insert(bm);
        QVariantMap line{{u"pddh"_s, no}};
        // A null field stays null in the new line and does not turn into an empty text; other
        // values are stored as text.
        for (const QString &f : {u"ck"_s, u"bm"_s, u"mcxh"_s, u"gg"_s, u"dw"_s})
            line.insert(f, row.value(f).isNull() ? QVariant() : QVariant(row.value(f).toString()));
        CDM->AppendRecord(line);
        ++added;
    }
    return added;
}

void Tw_pdzy::BtnBatchImportClick()
{
    if (!GateViewRight(2008))
        return;
    Tw_pdzy_zl dialog(this);
    dialog.exec();
}

// Works in two passes, first reading all book quantities and then writing them, so a failed read
// leaves the lines untouched. The question defaults to No because the result depends on the
// cut-off date.
void Tw_pdzy::BtnBookQtyClick()
{
    if (Shell::Message(this, u"请先确定截止日期是否正确，要继续进行吗？"_s, Hint, QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const QDate cutOff = TypedDate::DayOf(HeaderText(u"JSDate"_s));
    if (!cutOff.isValid()) {
        Shell::Message(this, u"截止日期 不能为空"_s, DocTexts::Caption, QMessageBox::Information);
        return;
    }
    QStringList codes;
    for (int r = 0; r < CDM->RecordCount(); ++r)
        codes << CDM->Value(r, u"bm"_s).toString().trimmed();
    // Without lines there is nothing to compute, and the click ends without a message or a query.
    if (codes.isEmpty())
        return;
    QHash<QString, QVariant> book;
    try {
        // Lives inside the try block, so the wait message is destroyed before the catch block
        // shows its error box.
        TWaitMessage wait(u"正在统计数据，请等候..."_s);
        book = Stocktaking::BookQuantities(codes, cutOff, CountLoans());
    } catch (const TDbError &e) {
        // Nothing was changed: every line keeps its book quantity.
        Answer::SayFailure(this, e, DocTexts::Failed, DocTexts::Caption, QMessageBox::Critical);
        return;
    }
    // Codes the query did not return, each listed once however many lines carry it.
    QStringList missing;
    for (int r = 0; r < CDM->RecordCount(); ++r) {
        const QString bm = CDM->Value(r, u"bm"_s).toString().trimmed();
        if (!book.contains(bm) && !missing.contains(bm))
            missing << bm;
        // For a code missing from the result, value() gives a null QVariant, which also blanks a
        // quantity left from an earlier calculation.
        CDM->SetValue(r, u"kushl"_s, book.value(bm));
    }
    if (!missing.isEmpty())
        Shell::Message(this,
                       u"以下货品已不在货品资料中，帐本数量为空，请删除这些行后再保存：\n"_s + missing.join(u"、"_s),
                       DocTexts::Caption, QMessageBox::Information);
}

void Tw_pdzy::SpeedButtonDZClick()
{
    // The right asked for is that of the adjustment to be opened, not that of the stocktake.
    if (GateViewRight(StockDocs::Dzd.FuncId))
        OpenForm(u"Twdj_dzd"_s, TFormKind::MdiOwnSize);
}

void Tw_pdzy::SpeedButtonDJClick()
{
    if (GateViewRight(StockDocs::Djd.FuncId))
        OpenForm(u"Twdj_djd"_s, TFormKind::MdiOwnSize);
}

void Tw_pdzy::SayRightTips()
{
    TStockDocWindow::SayRightTips();
    RightTips::SayFlag(SpeedButtonExcel, m_rights.EXE, u"导出"_s);
}

void Tw_pdzy::SpeedButtonExcelClick()
{
    QString pf, af, qf, jj, je, prp, exe;
    // The rights are read anew at the click; of the seven values just the export right is used
    // here.
    GetDisplayRights(pf, af, qf, jj, je, prp, exe);
    if (RightRefuses(exe)) {
        Shell::Message(this, u"您没有这个导出权限，请联系管理员。"_s, Hint, QMessageBox::Information);
        return;
    }
    ExportGridWithDialog(DBGridEh1, this, Consts().TitleText(), false, TExportFormat::Text);
}

// ============================================================== the adjustments

TAdjustmentWindow::TAdjustmentWindow(const TStockDocConsts &consts, QWidget *parent) : TStockDocWindow(consts, parent)
{
    // Opened by the stocktake's buttons the window keeps this size and place.
    setProperty("designedGeometry", QRect(30, 20, 900, 540));
    // Lets eventFilter see the focus reaching the stocktake number.
    HeaderEdit(u"pddh"_s)->installEventFilter(this);
    // When a saved adjustment is loaded, its lines count as taken from the stocktake it names, so
    // a focus on the number does not regenerate them. Without a row the source is empty.
    connect(CDT, &QAbstractItemModel::modelReset, this, [this] {
        m_linesFrom = CDT->Active() && CDT->RecordCount() > 0 ? CDT->FieldByName(u"pddh"_s).toString().trimmed()
                                                              : QString();
    });
}

// The modelReset handler writes m_linesFrom, which is already destroyed when the base destructor
// runs; a reset at that point would write to a dead string.
TAdjustmentWindow::~TAdjustmentWindow()
{
    // The family's close empties the datasets after this part is gone.
    disconnect(CDT, nullptr, this, nullptr);
}

void TAdjustmentWindow::NewDocDefaults()
{
    // With no source remembered, the first stocktake number entered is taken, even if it is the
    // one the previous document used.
    m_linesFrom.clear();
}

void TAdjustmentWindow::BitBtnPDClick()
{
    QString r1, r2, r3;
    PickBasicData(FuncId(), u"GetPanDianHuoPin"_s, r1, r2, r3);
    if (r1.trimmed().isEmpty())
        return;
    // The number must be set before the focus moves, because the focus event itself can start
    // LinesFromStocktake, which reads this field.
    SetHeaderValue(u"pddh"_s, r1.trimmed());
    HeaderEdit(u"pddh"_s)->setFocus();
    // Needed when the field already had the focus and no event comes. If the event did the work,
    // this call returns at once: the number then equals m_linesFrom, after a success as well as
    // after a refusal.
    LinesFromStocktake();
}

bool TAdjustmentWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The event is not consumed; it goes on to the base class, so the field takes the focus as
    // usual.
    if (event->type() == QEvent::FocusIn && watched == HeaderEdit(u"pddh"_s) && IsEditing())
        LinesFromStocktake();
    return TStockDocWindow::eventFilter(watched, event);
}

// Checks and fetches before it changes anything, so each early return leaves the existing lines in
// place.
void TAdjustmentWindow::LinesFromStocktake()
{
    if (!IsEditing())
        return;
    const QString no = HeaderText(u"pddh"_s).trimmed();
    if (no.isEmpty() || no == m_linesFrom)
        return;   // the lines came from this stocktake: nothing is regenerated
    QString refusal;
    Stocktaking::TAdjustmentSource src;
    try {
        refusal = Stocktaking::AdjustmentSourceRefusal(Consts(), no, DocNo());
        if (refusal.isEmpty())
            src = Stocktaking::AdjustmentLines(Consts(), no);
    } catch (const TDbError &e) {
        // A database error takes the same way out as a refusal: message, number put back, lines
        // kept.
        refusal = e.Message();
    }
    if (!refusal.isEmpty()) {
        ShowMessage({refusal, DocTexts::Caption, QMessageBox::Information});
        // Puts back the number the lines belong to, keeping both in step. With lines from A and a
        // refused B, the field shows A again.
        SetHeaderValue(u"pddh"_s, m_linesFrom);
        return;
    }
    if (CDM->RecordCount() > 0
        && Shell::Message(this,
                          u"是否按盘点单 "_s + no + u" 重新生成明细？现有明细（包括已修改的数量）将被替换。"_s,
                          DocTexts::Caption, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::No)
               != QMessageBox::Yes) {
        SetHeaderValue(u"pddh"_s, m_linesFrom);
        return;
    }
    SetHeaderValue(u"pdr"_s, src.pdr);
    SetHeaderValue(u"ygid"_s, src.ygid);
    // Deletes from the end, so no remaining row changes its index.
    while (CDM->RecordCount() > 0)
        CDM->DeleteRow(CDM->RecordCount() - 1);
    const QString own = DocNo();
    // Each line is a copy, since it gets this adjustment's own number before it is appended.
    for (QVariantMap line : std::as_const(src.lines)) {
        line.insert(u"jhbh"_s, own);
        CDM->AppendRecord(line);
    }
    // Set after the lines are in place; from here on the same number is recognised and nothing is
    // rebuilt.
    m_linesFrom = no;
    SourceTaken(no, src.mark);
}

// Follows the pattern of the stocktake's audit, with the constants telling the rules which of the
// two adjustments is meant.
void TAdjustmentWindow::AuditDoc(bool audit)
{
    const TSaveResult r =
        Stocktaking::AuditAdjustment(Consts(), DocNo(), audit, ReadMark(), m_rights.UserCode, m_rights.UserName);
    if (r.IsDone())
        AdoptOwnMark();
    else if (r.IsRefused() && RowMark::IsChangedText(r.Said()))
        Answer::ShowChanged(this, r.Said());
    else if (r.IsFailed() && r.unreached != TUnreached::None)   // said as what cannot be reached, once per click
        Answer::Say(this, r, DocTexts::Failed, DocTexts::Caption, QMessageBox::Information);
    else   // a refusal by its rule; a failure as the program's sentence, its cause under the details
        Shell::MessageWithDetails(this, r.Said().isEmpty() ? DocTexts::Failed : r.Said(), DocTexts::Caption,
                                  QMessageBox::Information, r.Cause());
}
