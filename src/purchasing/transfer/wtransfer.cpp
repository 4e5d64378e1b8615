/*
 * Lets the user choose an open source document and copies its lines, one at a time, into the
 * document being edited. The list dialog finds the document, hides itself and runs the line
 * dialog, which reads the open lines into the shared view fm_data->QzrdhView. Taking a line
 * appends it to the target's line data set, fills the target's header, reports the source and its
 * change mark to the target, and then removes the line from the view. What differs between the
 * transfers is held in one constant per kind, which both dialogs keep by reference.
 */
#include "purchasing/transfer/wtransfer.h"
#include "core/answerbox.h"

#include "core/datamodule.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/rights.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "platform/shell/typednumber.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using PurchaseDocs::TTransferKind;

namespace {
// The values are positional and nearly all strings, so two swapped entries would still compile;
// their order must follow TTransferConsts.
const TTransferConsts OrderToReceipt{
    TTransferKind::OrderToReceipt, "TW_F_QList", "TW_ZhRu", "QlldList", "wwl_lld_top", "wwl_lld_main",
    "Falt", "LLFalt", "", "订货单号", "订货日期", "订货数量", "转入数据", "4003", nullptr, nullptr, nullptr};
const TTransferConsts ReceiptToReturn{
    TTransferKind::ReceiptToReturn, "TW_F_CList", "TW_JZhRu", "QthdList", "wwl_jhd_top", "wwl_jhd_main",
    "Falt", "LLFalt", "", "收货单号", "收货日期", "收货数量", "转入数据", "4004", nullptr, nullptr, nullptr};
// The last three values belong together: djid decides in TakeSourceLine whether the two source
// table names are passed on at all.
const TTransferConsts PlanToOrder{
    TTransferKind::PlanToOrder, "TWFLJHToD", "TWZhRuShuJuJHToD", "QlldList", "wwl_xsd_top", "wwl_xsd_main",
    "Falt2", "LLFalt2", " 采购计划单 ", "计划单号", "计划日期", "计划数量", "从计划单转入采购订货单", "3000",
    "J1", "Wwl_xsd_top", "Wwl_xsd_main"};
const TTransferConsts InquiryToOrder{
    TTransferKind::InquiryToOrder, "TWFLXJToD", "TWZhRuShuJuXJToD", "QlldList", "wwl_xsthd_top", "wwl_xsthd_main",
    "Falt2", "LLFalt2", " 采购询价单 ", "询价单号", "询价日期", "询价数量", "从询价单转入采购订货单", "3000",
    "X1", "Wwl_xsthd_top", "Wwl_xsthd_main"};
// Reads the same tables as PlanToOrder but tests Falt and LLFalt instead of Falt2 and LLFalt2. A
// plan can therefore be open for one of the two transfers and closed for the other.
const TTransferConsts PlanToInquiry{.kind = TTransferKind::PlanToInquiry,
                                    .listClass = "TWFLJHToX",
                                    .lineClass = "TWZhRuShuJuJHToX",
                                    .listQuery = "QlldList",
                                    .headerTable = "wwl_xsd_top",
                                    .lineTable = "wwl_xsd_main",
                                    .headerFlag = "Falt",
                                    .lineFlag = "LLFalt",
                                    .captionLabel = " 采购计划单 ",
                                    .noTitle = "计划单号",
                                    .dateTitle = "计划日期",
                                    .qtyTitle = "计划数量",
                                    .lineCaption = "从计划单转入询价单",
                                    .targetFuncId = "5004",
                                    .djid = nullptr,
                                    .sourceTopTable = nullptr,
                                    .sourceMainTable = nullptr};

QString text(const char *s)
{
    return QString::fromUtf8(s);
}

QVector<TColumnEh> listColumns(const TTransferConsts &c)
{
    // The field names double as search choices, so ListFieldExpr must know each of them.
    return {TColumnEh(u"jhbh"_s, text(c.noTitle), 120), TColumnEh(u"rq"_s, text(c.dateTitle), 130),
            TColumnEh(u"mc"_s, u"供应厂商"_s, 180), TColumnEh(u"name"_s, u"经办人"_s, 90)};
}

QVector<TColumnEh> lineColumns(const TTransferConsts &c)
{
    return {TColumnEh(u"jhbh"_s, text(c.noTitle), 110), TColumnEh(u"BM"_s, u"货品编号"_s, 100),
            TColumnEh(u"MCXH"_s, u"货品名称"_s, 150),  TColumnEh(u"GG"_s, u"货品规格"_s, 110),
            TColumnEh(u"DW"_s, u"单位"_s, 50),          TColumnEh(u"shl"_s, text(c.qtyTitle), 80),
            TColumnEh(u"JJ"_s, u"单价1"_s, 70),         TColumnEh(u"jj2"_s, u"单价2"_s, 70),
            TColumnEh(u"jj3"_s, u"单价3"_s, 70),        TColumnEh(u"rq"_s, text(c.dateTitle), 130),
            TColumnEh(u"mc"_s, u"供应厂商"_s, 150)};
}

// Header controls of the target and the view field each one takes.
struct THeaderCopy {
    const char *control;
    const char *viewField;
};
// Control and view field share a name except for GysName, which takes mc. Each view field must be
// a column that SourceLinesStatement selects.
constexpr THeaderCopy HeaderCopies[] = {
    {"bbid", "bbid"},   {"bbcnname", "bbcnname"}, {"bbru", "bbru"},     {"sbid", "sbid"},
    {"sbmc", "sbmc"},   {"sblv", "sblv"},         {"gy_bh", "gy_bh"},   {"GysName", "mc"},
    {"DinJin", "DinJin"}, {"fkid", "fkid"},       {"fkbz", "fkbz"},     {"shid", "shid"},
    {"shbz", "shbz"},
};

// Values move as text; an empty text leaves the field empty.
QVariant lineValue(const QString &value)
{
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// Quantities and prices move as the numbers their text gives, so that the
// target's lines show them in its number formats at once (not only once saved).
QVariant numberValue(const QString &value)
{
    // Text that gives no number is not dropped: it goes on as text, or as null when empty.
    const std::optional<double> d = TypedNumber::Of(value);
    return d ? QVariant(*d) : lineValue(value);
}
} // namespace

QString TTransferConsts::OpenCondition() const
{
    // For PlanToOrder this gives "a.Falt2 = 'F' and a.zf = 'N' and a.zt = 'Y'". The prefix a is
    // the header table's alias in DocListStatement.
    return u"a."_s + QLatin1String(headerFlag) + u" = 'F' and a.zf = 'N' and a.zt = 'Y'"_s;
}

const TTransferConsts &Transfer::Consts(TTransferKind kind)
{
    // There is no default branch, so a compiler can warn when a new kind is left out. The return
    // below the switch serves only a value outside the enumeration.
    switch (kind) {
    case TTransferKind::OrderToReceipt: return OrderToReceipt;
    case TTransferKind::ReceiptToReturn: return ReceiptToReturn;
    case TTransferKind::PlanToOrder: return PlanToOrder;
    case TTransferKind::InquiryToOrder: return InquiryToOrder;
    case TTransferKind::PlanToInquiry: return PlanToInquiry;
    }
    return OrderToReceipt;
}

TPurchaseDocTarget *OpenerTarget(const TTransferConsts &consts, QWidget *owner)
{
    // The nearest ancestor that is a document window decides, and the climb ends there even when
    // its ID is wrong. An OrderToReceipt picker opened from a window with ID 4004 gets null,
    // because it needs 4003.
    for (QWidget *w = owner; w; w = w->parentWidget())
        if (auto *t = dynamic_cast<TPurchaseDocTarget *>(w))
            return t->FuncId() == QLatin1String(consts.targetFuncId) ? t : nullptr;
    return nullptr;
}

// ============================================================== list dialog

TTransferListForm::TTransferListForm(const TTransferConsts &consts, QWidget *owner, TPurchaseDocTarget *target,
                                     bool openerOnly)
    : TDocSearchForm(fm_data->Query(QLatin1String(consts.listQuery)), QLatin1String(consts.headerTable),
                     consts.OpenCondition(), text(consts.captionLabel), listColumns(consts), u"刷  新"_s, owner),
      m_consts(consts), m_target(target), m_openerOnly(openerOnly)
{
    setObjectName(QLatin1String(consts.listClass));
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, &TTransferListForm::ChooseSourceDoc);
    connect(BitBtn1, &QPushButton::clicked, this, &TTransferListForm::ChooseSourceDoc);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    BitBtn1->setEnabled(false);   // until a search lists a document
    resize(600, 420);
}

void TTransferListForm::ListQueryRan()
{
    // Runs after each completed search, so one that finds nothing switches the button off again.
    TADOQuery *list = ListQuery();
    BitBtn1->setEnabled(list && list->Active() && !list->IsEmpty());
}

void TTransferListForm::showEvent(QShowEvent *event)
{
    TDocSearchForm::showEvent(event);
    // The setup, including its query, belongs to the first showing only; later show events must
    // not repeat it.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TTransferListForm::FormShow()
{
    ResetDates();
    FillFieldChoices();
    ShowListCount();
    // Unlike the find dialog, this one searches at once. Several kinds share QlldList, so the
    // query may still hold the list of another kind.
    RunListQuery(TListMode::All);
    Edit1->setFocus();
}

void TTransferListForm::ChooseSourceDoc()
{
    TADOQuery *list = ListQuery();
    if (!list || !list->Active() || list->IsEmpty())
        return;
    // The number is copied out of the list before the line dialog starts, and this trimmed text is
    // what the line query and the target's ZRDH receive.
    m_chosenSourceNo = list->AsString(u"jhbh"_s).trimmed();
    hide();   // the list's modal run ends once the lines are done with
    {
        // The inner block destroys the line dialog, and with it closes the shared view, before the
        // list dialog ends.
        TTransferLineForm lines(m_consts, m_chosenSourceNo, this, m_target, m_openerOnly);
        lines.exec();
    }
    // Accepted means that a document was chosen, not that any of its lines was taken.
    done(QDialog::Accepted);
}

// ============================================================== line dialog

TTransferLineForm::TTransferLineForm(const TTransferConsts &consts, const QString &sourceNo, QWidget *owner,
                                     TPurchaseDocTarget *target, bool openerOnly)
    : QDialog(owner), m_consts(consts), m_sourceNo(sourceNo), m_targetWindow(target ? target->Window() : nullptr),
      m_target(target), m_openerOnly(openerOnly)
{
    setObjectName(QLatin1String(consts.lineClass));
    setWindowTitle(text(consts.lineCaption));
    auto *layout = new QVBoxLayout(this);

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    QVector<TColumnEh> cols = lineColumns(consts);
    for (TColumnEh &c : cols)
        c.TitleButton = false;   // taking a line moves on to the next one in the view's order
    DBGridEh1->SetOption(goAutoSortMarking, false);
    DBGridEh1->SetOption(goRowSelect, true);
    DBGridEh1->SetColumns(cols);
    DBGridEh1->SetDataSet(View());
    // TakeSourceLine reads the view's current record, not the grid's selection, so the two have to
    // move together.
    BindGridCursor(DBGridEh1, View());
    layout->addWidget(DBGridEh1, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(u"来源单号："_s, this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(u"Edit1"_s);
    // Display only: the lines are read by m_sourceNo, never by the text in this box.
    Edit1->setEnabled(false);
    bottom->addWidget(Edit1);
    bottom->addStretch();
    BitBtn1 = new QPushButton(u"选  取 &Y"_s, this);
    BitBtn2 = new QPushButton(u"退 出 &Q"_s, this);
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    layout->addLayout(bottom);
    // Buttons in a QDialog are auto-default, so without this the Enter key could press one and
    // take a line unasked.
    for (QPushButton *b : {BitBtn1, BitBtn2})
        b->setAutoDefault(false);

    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, &TTransferLineForm::TakeSourceLine);
    connect(BitBtn1, &QPushButton::clicked, this, &TTransferLineForm::TakeSourceLine);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 420);
}

// The view belongs to the data module and outlives the dialog, so it is closed here to leave no
// lines behind in it.
TTransferLineForm::~TTransferLineForm()
{
    if (TADOQuery *view = View())
        view->Close();
}

TADOQuery *TTransferLineForm::View() const
{
    return fm_data ? fm_data->QzrdhView : nullptr;
}

// Worked out anew at each use, since the window may have closed or left editing in the meantime. A
// handed-over window counts only while its widget exists. Without one, m_openerOnly yields no
// target; otherwise an open window with the kind's function ID is looked up.
TPurchaseDocTarget *TTransferLineForm::Target() const
{
    // A window handed over by the opener is the only target: the lines never
    // go to another window of the member's kind that happens to be open.
    TPurchaseDocTarget *target = m_target       ? (m_targetWindow ? m_target : nullptr)
                                 : m_openerOnly ? nullptr
                                                : PurchaseDocs::OpenTarget(QLatin1String(m_consts.targetFuncId));
    // Null stands for "no window" as well as "not editing" or "no line data set", so callers need
    // just one test.
    return target && target->IsEditing() && target->LinesDataSet() ? target : nullptr;
}

QString TTransferLineForm::TargetFuncId() const
{
    return m_target ? m_target->FuncId() : QLatin1String(m_consts.targetFuncId);
}

void TTransferLineForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TTransferLineForm::FormShow()
{
    // The unit prices only for a user who may see them in the target window
    // (a missing rights row or a failed read hides them).
    bool prices = false;
    try {
        prices = !RightRefuses(ReadFuncRights(LoginState().LoginUserCode, TargetFuncId().toInt()).JJ);
    } catch (const TDbError &) {
        prices = false;
    }
    // Only the grid withholds the prices. The view still holds them, and TakeSourceLine copies
    // them into the target's line.
    for (const char *f : {"JJ", "jj2", "jj3"})
        DBGridEh1->SetColumnWithheld(DBGridEh1->ColumnByField(QLatin1String(f)), !prices);
    // Loading comes after the price columns are settled, so prices never appear briefly to a user
    // who may not see them.
    LoadSourceLines();
    updateTakeButton();
}

void TTransferLineForm::updateTakeButton()
{
    // Nothing to take from an empty list (or when every line has been taken).
    const TADOQuery *view = View();
    // TakeSourceLine repeats these tests, because a double-click does not pass through the button
    // and the target may have changed since this ran.
    BitBtn1->setEnabled(Target() != nullptr && view && view->Active() && !view->IsEmpty());
}

void TTransferLineForm::LoadSourceLines()
{
    Edit1->setText(m_sourceNo);
    TADOQuery *view = View();
    if (!view)
        return;
    const TSqlStatement st =
        SourceLinesStatement(QLatin1String(m_consts.headerTable), QLatin1String(m_consts.lineTable),
                             QLatin1String(m_consts.headerFlag), QLatin1String(m_consts.lineFlag), m_sourceNo);
    try {
        // Closing first keeps a failed read from leaving an earlier document's lines in the shared
        // view.
        view->Close();
        // RowVer arrives in the same read as the lines, so the mark fits exactly what is shown.
        // Row 0 is enough because all lines come from one document.
        view->Open(st.sql, st.params);
        // The source as its lines were read: a save of lines taken from it
        // goes through only while it still holds this mark.
        m_sourceMark = view->IsEmpty() ? QString() : RowMark::Of(view->Value(0, RowMark::Column));
    } catch (const TDbError &e) {
        // The dialog stays open after the message, and FormShow then updates the button, which
        // stays off without an open view.
        Answer::SayFailure(this, e, u"数据处理不成功！"_s, u"系统提示"_s, QMessageBox::Critical);
    }
}

void TTransferLineForm::TakeSourceLine()
{
    TADOQuery *view = View();
    if (!view || !view->Active() || view->IsEmpty() || view->RecNo() < 0)
        return;
    // The target is settled before Append, so a refused take leaves no blank line behind.
    TPurchaseDocTarget *target = Target();
    if (!target)
        return;
    TClientDataSet *lines = target->LinesDataSet();
    auto value = [view](const char *field) { return view->AsString(QLatin1String(field)); };

    const int row = lines->Append();
    auto put = [lines, row](const char *field, const QString &v) {
        lines->SetValue(row, QLatin1String(field), lineValue(v));
    };
    auto putNumber = [lines, row](const char *field, const QString &v) {
        lines->SetValue(row, QLatin1String(field), numberValue(v));
    };
    // The new line gets the target document's own number; the source document's number goes into
    // lldNO.
    put("jhbh", target->HeaderText(u"jhbh"_s));
    put("lldNO", value("jhbh"));
    for (const char *field : {"bm", "mcxh", "gg", "dw"})
        put(field, value(field));
    for (const char *field : {"jj", "jj2", "jj3"})
        putNumber(field, value(field));
    // With shl 10 and JHSHL 4 on the source line, shl becomes 6 while lldshl below keeps 10.
    putNumber("shl", OpenQuantityText(value("shl"), value("JHSHL")));
    putNumber("lldshl", value("shl"));   // the source line's full quantity
    putNumber("zk", value("zk"));
    // Repeated for each line taken. Lines of one source carry the same header values, but taking
    // from another source later overwrites them, so the last one taken decides.
    for (const THeaderCopy &h : HeaderCopies)
        target->SetHeaderText(QLatin1String(h.control), value(h.viewField));
    // Together with lldNO this tells which source line the new line came from.
    put("LDNo", value("DNo"));
    target->SetHeaderText(u"ZRDH"_s, m_sourceNo);
    target->SourceTaken(m_sourceNo, m_sourceMark);
    // JHSHL is passed as it was read from the source, not as the open quantity worked out above.
    target->SourceLineSeen(m_sourceNo, value("bm"), value("DNo"), value("JHSHL"));
    // Kinds without a djid leave the target's DJID and source tables untouched.
    if (m_consts.djid) {
        target->SetHeaderText(u"DJID"_s, QLatin1String(m_consts.djid));
        target->SetSourceTables(QLatin1String(m_consts.sourceTopTable), QLatin1String(m_consts.sourceMainTable));
    }
    // Called once the line and the header are completely filled, so the target finds all values in
    // place.
    target->SourceLineTaken(row);
    // Has to come last: value() reads the view's current row, and after the drop that is a
    // different line.
    dropCurrentViewRow();
}

// Reloads the view with its rows less the current one, without asking the database, so reading the
// lines again could bring the row back. It relies on TakeSourceLine having checked that the view
// exists and has a current row.
void TTransferLineForm::dropCurrentViewRow()
{
    TADOQuery *view = View();
    // The position is remembered before the reload. If row 2 of 0 to 4 is taken, the former row 3
    // moves up to 2 and becomes current, so lines can be taken one after another.
    const int current = view->RecNo();
    TResultSet rest;
    rest.fields = view->FieldNames();
    rest.rows = view->Rows();
    rest.rows.remove(current);
    view->LoadResult(rest);
    view->SetRecNo(current);   // the next row, or the last when the taken one was last
    // Switches the button off once the last line has been taken.
    updateTakeButton();
}
