/*
 * Runs one document window whose kind is decided by the constants table it is given: that table
 * names the header fields, line columns, required fields, captions and the calculation used. The
 * constructor opens the data sets CDT (the shown header), CDM (its lines) and HeaderList (the
 * browse list), then builds the controls from the table. A document comes in through LoadDocument
 * and goes out through SaveDoc, which checks the input before PostDoc, while SendSave builds the
 * request. Three flags steer this: m_editing, m_deductionEdit for the narrower edit, and m_action
 * for the action under way. The amounts of a line are worked out here again after loading and
 * after typing, by CalculateLine.
 */
#include "facilities/utilities/facilitydoc.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "core/gridenter.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "core/reportbridge.h"
#include "core/rights.h"
#include "core/serverdocrow.h"
#include "core/settings.h"
#include "core/systemlog.h"
#include "core/tablehelpers.h"
#include "facilities/utilities/utilitycalc.h"
#include "masterdata/mdcommon.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "platform/grid/datebox.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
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

namespace {

const QString AddFailedText = u"数据保存不成功,请重新录入！"_s;
const QString EditFailedText = u"数据保存不成功,请重新编辑！"_s;
// Stands in the number field of a document that has not been saved. Code that takes the number for
// a real one has to test for it, as ReadDocState and SpeedButton6Click do.
const QString Placeholder = u"自动编号"_s;
const QString MomentFormat = u"yyyy-MM-dd HH:mm:ss"_s;

QString L(const char *s)
{
    return QString::fromUtf8(s);
}

// Empty parts are dropped, so "a,,b" gives two entries and an empty text gives an empty list, not
// a list with one blank entry.
QStringList split(const char *s)
{
    return QString::fromUtf8(s).split(u',', Qt::SkipEmptyParts);
}

// An action without a word of its own, such as Add, gives an empty text.
const char *verbText(int action)
{
    switch (action) {
    case FacilityDocs::Edit: return "编辑";
    case FacilityDocs::Void: return "作废";
    case FacilityDocs::Delete: return "删除";
    default: return "";
    }
}

} // namespace

// ============================================================== the family's data

namespace FacilityDocs {

// The names headerMap sends with a save. Left out are the "@" names, which are window controls and
// not columns, and the key, which travels as a separate argument. The maker's name and code are
// left out too, so a save does not send them even where the header shows them.
QStringList HeaderFields(const TFacilityDocConsts &consts)
{
    QStringList f;
    for (const THeaderField &h : consts.Header) {
        const QString name = L(h.Field);
        if (name.startsWith(u'@') || name == consts.Key() || name.compare(L(consts.MakerField), Qt::CaseInsensitive) == 0
            || name.compare(L(consts.MakerCodeField), Qt::CaseInsensitive) == 0)
            continue;
        f << name;
    }
    return f;
}

// Hidden columns are included, so what they hold goes back with the line. Calculated columns are
// not sent.
QStringList LineFields(const TFacilityDocConsts &consts)
{
    QStringList f;
    for (const TLineColumn &c : consts.Lines)
        if (c.Kind != TLineKind::Calc)
            f << L(c.Field);
    return f;
}

// Returns the calculated columns alone and changes nothing itself; computeRow writes them back.
// The dormitory takes its two prices from the header, so one price serves all lines, while the
// factory reads "Shui" and "Dian" from the line. The entry multiplies out "shl" and "jj" through
// EntryAmount and ignores the header. A field missing from the maps is passed on as an invalid
// QVariant.
QVariantMap CalculateLine(const TFacilityDocConsts &consts, const QVariantMap &line, const QVariantMap &header)
{
    using namespace UtilityCalc;
    auto v = [&line](const char *f) { return line.value(L(f)); };
    QVariantMap out;
    switch (consts.Calc) {
    case TFacilityCalc::Dormitory: {
        const TMeterLine l = DormitoryLine(v("bd_sf"), v("sj_sf"), v("bd_df"), v("sj_df"), header.value(u"Shui"_s),
                                           header.value(u"Dian"_s));
        out.insert(u"chayi_sf_js"_s, ValueOf(l.waterUse));
        out.insert(u"ChaoChu_S_JE"_s, ValueOf(l.waterAmount));
        out.insert(u"chayi_df_js"_s, ValueOf(l.powerUse));
        out.insert(u"ChaoChu_D_JE"_s, ValueOf(l.powerAmount));
        break;
    }
    case TFacilityCalc::Factory: {
        const TMeterLine l = FactoryLine(v("bd_sf"), v("sj_sf"), v("bd_df"), v("sj_df"), v("Shui"), v("Dian"));
        out.insert(u"chayi_df_js"_s, ValueOf(l.powerUse));
        out.insert(u"Dian_Je"_s, ValueOf(l.powerAmount));
        out.insert(u"chayi_sf_js"_s, ValueOf(l.waterUse));
        out.insert(u"Shui_Je"_s, ValueOf(l.waterAmount));
        break;
    }
    case TFacilityCalc::Entry:
        out.insert(u"jejs"_s, ValueOf(EntryAmount(v("shl"), v("jj"))));
        break;
    }
    return out;
}

} // namespace FacilityDocs

// ============================================================== construction

TFacilityDocWindow::TFacilityDocWindow(const TFacilityDocConsts &consts, QWidget *parent)
    : TServerDocWindow(parent), m_consts(consts)
{
    // Set before buildUi, because buildGrid uses the object name as the key under which the column
    // layout is stored.
    setObjectName(L(consts.ClassName));
    setWindowTitle(FuncIdCaption(consts.TitleText(), consts.FuncId));
    TProvider *provider = fm_data ? fm_data->RemoteProvider(L(consts.Provider)) : nullptr;
    // The first three characters of the provider's name are cut off and replaced: a provider
    // "XX_Abc" would give the sets "CD_Abc_Top" and "CD_Abc_Main".
    CDT = NewServerDataSet(provider, u"CD_"_s + L(consts.Provider).mid(3) + u"_Top"_s);
    ReadMarkThrough(provider);
    CDM = NewServerDataSet(provider, u"CD_"_s + L(consts.Provider).mid(3) + u"_Main"_s);
    HeaderList = NewServerDataSet(provider, u"HeaderList"_s);
    HeaderList->SetReadOnly(true);
    // The data sets must exist by now, since buildGrid ties the grid and the recalculation to CDM.
    buildUi();
    // A print without its template shows the header as the panel does.
    QList<Report::ShownField> shown;
    // Caption and Field are dereferenced here, so a table entry must give an empty text and not a
    // null pointer. Hidden fields, fields without a caption and "@" controls are left off the
    // printout.
    for (const THeaderField &h : consts.Header)
        if (h.Kind != THeaderKind::Hidden && *h.Caption && *h.Field != '@')
            shown << Report::ShownField{L(h.Field), L(h.Caption)};
    SetReportFields(CDT, shown);
    // Printed with prices for anyone; an audit is not logged.
    m_rules = {.priced = TPricedPrint::Open, .direct = TDirectPrint::Priced, .directCaption = ShellTexts::CaptionShort,
               .printDialog = CheckBoxPrint, .auditLogged = false, .askOnClose = true};
    // Gives CDM its columns before the window enters the browse state, so the grid has a set with
    // the right fields even when no document is loaded.
    emptyLines();
    SetEditing(false);   // the browse state
}

TFacilityDocWindow::~TFacilityDocWindow() = default;

void TFacilityDocWindow::buildUi()
{
    BuildPanelFrame("1 2 3 4 | 5 6 | 7 8 9 | 10 11 | 13 14 | 12", u"ToolBar1"_s, [this] { return buildHeader(); },
                    [this] {
                        buildGrid();
                        return DBGridEh1;
                    });
    m_editControls << Panel1;
}

QWidget *TFacilityDocWindow::buildHeader()
{
    constexpr int PairsPerRow = 4;
    Panel1 = m_header.NewPanel(this, u"Panel1"_s, PairsPerRow);
    DBEdit10 = EditStatus;
    DBEdit10->setObjectName(u"DBEdit10"_s);
    DBEdit10->setFocusPolicy(Qt::NoFocus);
    CheckBoxPrint = new QCheckBox(u"显示打印窗口"_s, m_hiddenFields);
    CheckBoxPrint->setObjectName(u"CheckBoxPrint"_s);
    CheckBoxPrint->setChecked(true);

    int slot = 0;
    for (const THeaderField &h : m_consts.Header) {
        const QString field = L(h.Field);
        QWidget *control = nullptr;
        QWidget *cell = nullptr;
        switch (h.Kind) {
        case THeaderKind::Text:
        case THeaderKind::Number:
        case THeaderKind::Fixed:
        case THeaderKind::Hidden: {
            // The state is no column of the document: the entry just decides where the existing
            // status box stands in the panel.
            if (field == u"@state"_s) {
                control = DBEdit10;
                break;
            }
            QWidget *parent = h.Kind == THeaderKind::Hidden ? m_hiddenFields : Panel1;
            QLineEdit *e = h.Kind == THeaderKind::Number ? m_header.AddNumberEdit(field, L(h.Caption), parent)
                                                         : m_header.AddEdit(field, false, parent);
            if (h.Kind == THeaderKind::Fixed) {
                // A fixed field is filled by defaults or by loading, and the user cannot type in
                // it. It is still registered below, so its value is read for the save like the
                // others.
                e->setReadOnly(true);
                e->setEnabled(false);
            }
            control = e;
            break;
        }
        case THeaderKind::Combo: {
            auto *c = new QComboBox(Panel1);
            c->setObjectName(u"DBComboBox"_s + field);
            c->setEditable(true);
            c->addItems(split(h.Items));
            // A combo box selects its first item when items are added to an empty one. Without
            // this the field would start with a value nobody chose.
            c->setCurrentIndex(-1);
            control = c;
            break;
        }
        case THeaderKind::Moment: {
            auto *d = new TDateTimeBox(Panel1);
            DateBox::BindColumn(d, field);
            d->setObjectName(u"DBDateTime"_s + field);
            d->setCalendarPopup(true);
            d->setDisplayFormat(u"yyyy/MM/dd HH:mm:ss"_s);
            // The minimum serves as "no date": Qt shows the special text when the value equals the
            // minimum, so 1900-01-01 00:00:00 appears blank. The special text must be a space,
            // because an empty one turns this off.
            d->setMinimumDateTime(QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
            d->setSpecialValueText(u" "_s);
            // Room for the longest text of the display format plus 40 pixels for the frame and the
            // drop-down button.
            d->setMinimumWidth(d->fontMetrics().horizontalAdvance(u"2026/12/31 23:59:59"_s) + 40);
            control = d;
            break;
        }
        case THeaderKind::Pick:
        case THeaderKind::TypedPick: {
            QLineEdit *e = m_header.AddEdit(field, h.Kind == THeaderKind::Pick, Panel1);
            e->installEventFilter(this);   // a double click opens its list
            // The lambda copies the field name, since the loop's own variable is gone by the time
            // the button is clicked.
            QToolButton *b = m_header.Dots(L(h.Button), this, [this, field] { PickClick(field); });
            m_pickButtons.insert(field.toLower(), b);
            cell = m_header.Pair(e, b);
            control = e;
            break;
        }
        }
        m_header.Register(field, control, control != DBEdit10);   // the state shows, it is never written
        // Stored under the lower-case name, as PickClick looks it up. The value is a pointer into
        // m_consts.Header, so that table must not be changed or resized while the window lives.
        m_fields.insert(field.toLower(), &h);
        // A hidden field is registered above, so it can be read and saved, but it takes no place
        // in the panel.
        if (h.Kind == THeaderKind::Hidden)
            continue;
        // Slots count label and control pairs, four to a row. A pair that does not fit in the rest
        // of the row moves to the next one: at slot 3 with span 2, 3 + 2 is over 4, so the slot
        // becomes 4, the start of row 1. The clamp keeps a span within one row; a span of 0 counts
        // as 1.
        const int span = std::clamp(h.Span, 1, PairsPerRow);
        if (slot % PairsPerRow + span > PairsPerRow)
            slot += PairsPerRow - slot % PairsPerRow;
        const int r = slot / PairsPerRow;
        // Each pair takes two grid columns, the label and the control. Slot 5 is row 1, column 2.
        // A control with span 2 covers 2 * 2 - 1 = 3 columns, which is its own plus the next
        // pair's two.
        const int c = (slot % PairsPerRow) * 2;
        QLabel *label = m_header.Label(L(h.Caption));
        label->setBuddy(control);
        m_header.Place(r, c, label, cell ? cell : control, span * 2 - 1);
        slot += span;
    }
    // The dormitory's prices apply to every line at once, before the header is saved.
    for (const char *price : {"Dian", "Shui"})
        if (m_consts.Calc == TFacilityCalc::Dormitory)
            if (auto *e = qobject_cast<QLineEdit *>(HeaderControl(L(price))))
                connect(e, &QLineEdit::textChanged, this, [this] { recomputeAll(); });
    return Panel1;
}

void TFacilityDocWindow::buildGrid()
{
    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    QVector<TColumnEh> cols;
    bool first = true;
    for (const TLineColumn &lc : m_consts.Lines) {
        if (lc.Kind == TLineKind::Hidden)
            continue;
        TColumnEh c(L(lc.Field), L(lc.Title), lc.Width);
        c.TitleButton = false;
        // Columns start locked; applyColumnModes opens those that the current mode lets the user
        // type in.
        c.ReadOnly = true;
        c.PickList = split(lc.PickList);
        if (lc.Kind == TLineKind::Check)
            c.CheckValues = {u"Y"_s, u"N"_s};
        if (lc.Kind == TLineKind::Calc)
            c.TitleColor = QColor(0xFF, 0xFF, 0x80);
        if (lc.Kind == TLineKind::Number || lc.Kind == TLineKind::Calc)
            c.Kind = TColumnKind::Number;
        // The first visible column holds the footer's caption, so a Sum flag on it has no effect.
        // Hidden columns are skipped before this point and do not count as first.
        if (first) {
            c.FooterRef() = FooterText(u"记录数："_s);
            first = false;
        } else if (lc.Sum) {
            c.FooterRef() = FooterSum();
        }
        cols << c;
    }
    // The second column counts the lines.
    if (cols.size() > 1 && cols[1].Footer().ValueType == TFooterValueType::fvtNon)
        cols[1].FooterRef() = FooterCount();
    DBGridEh1->SetColumns(cols);
    ShowLinesIn(DBGridEh1, CDM);
    // A reading, count or price takes numbers only: typed text that is not one is not taken.
    DBGridEh1->SetEditCheck([this](int, int c, const QVariant &value) {
        // No column, no input. Columns that are not of the Number kind fall through to true and
        // take any text.
        if (c < 0)
            return false;
        const QString f = DBGridEh1->Column(c).FieldName;
        for (const TLineColumn &lc : m_consts.Lines)
            if (f.compare(L(lc.Field), Qt::CaseInsensitive) == 0 && lc.Kind == TLineKind::Number)
                return UtilityCalc::IsNumberText(value.toString());
        return true;
    });
    // Rows leave the lines only through "减行 &-" while editing.
    DBGridEh1->SetDeleteRowsHandler([this](const QVector<int> &) {
        // The rows the grid passes are ignored: SpeedButton14Click removes the current line by its
        // own rules, and false is returned whether or not it ran.
        if (m_editing && !m_deductionEdit)
            SpeedButton14Click();
        return false;
    });
    DBGridEh1->SetLayoutStorage(objectName(),
                                spColumnVisible | spColumnWidth | spFooterRowCount | spFrozenCols | spOddRowColor);
    // m_computing is shared with computeRow, emptyLines and LoadDocument. It marks changes made by
    // the code itself, so that writing an amount into a line does not start the calculation of
    // that line again.
    ComputeLinesOnChange(CDM, &m_computing, [this](int r) { computeRow(r); });
    EnterActsAsTab(DBGridEh1);
    PopupMenu1 = new TGridPopupMenu(DBGridEh1, this);
    PopupMenu1->SetPrintTitle(L(m_consts.GridPrintTitle));
    PopupMenu1->SetExportName(m_consts.TitleText());
    // The entry takes and drops its goods from the grid's menu too (edit mode only).
    if (m_consts.LinesFromGoodsList) {
        QMenu *menu = PopupMenu1->Menu();
        // Taken before the new actions go in, so they land at the top of the menu. With an empty
        // menu this is null, and Qt then appends them.
        QAction *first = menu->actions().value(0);
        N1 = new QAction(u"增加物料"_s, menu);
        N2 = new QAction(u"删除物料"_s, menu);
        connect(N1, &QAction::triggered, this, [this] { SpeedButton13Click(); });
        connect(N2, &QAction::triggered, this, [this] { SpeedButton14Click(); });
        menu->insertAction(first, N1);
        menu->insertAction(first, N2);
        menu->insertSeparator(first);
    }
}

bool TFacilityDocWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The double click is turned into a click on the field's button, so both ways run through
    // PickClick. The event is still passed on, and the edit handles it as usual.
    if (event->type() == QEvent::MouseButtonDblClick && m_editing && !m_deductionEdit)
        for (auto it = m_pickButtons.cbegin(); it != m_pickButtons.cend(); ++it)
            if (watched == HeaderControl(it.key()))
                it.value()->click();
    return QWidget::eventFilter(watched, event);
}

// ============================================================== show and close

void TFacilityDocWindow::FormShow()
{
    TServerDocWindow::FormShow();
    PopupMenu1->SetRights(m_rights.PRP, m_rights.EXE);
    setWindowTitle(FuncIdCaption(m_consts.TitleText(), m_consts.FuncId));
    // The entry is exempt from this refusal. ApplyEditState applies the same rule when the window
    // returns to browsing, so the two conditions must stay alike.
    if (RightRefuses(m_rights.PRP) && m_consts.Calc != TFacilityCalc::Entry)
        SpeedButton11->setEnabled(false);
    for (const TLineColumn &lc : m_consts.Lines) {
        const int c = DBGridEh1->ColumnByField(L(lc.Field));
        if (c < 0)
            continue;
        // The table names a format by kind and the user's settings supply it. A column with any
        // other kind, or whose setting is empty, keeps the format it has.
        const QString kind = L(lc.Format);
        const QString fmt = kind == u"qty"_s ? m_rights.QtyFormat
                            : kind == u"price"_s ? m_rights.PriceFormat
                            : kind == u"amount"_s ? m_rights.AmountFormat
                                                  : QString();
        if (!fmt.isEmpty())
            DBGridEh1->SetColumnDisplayFormat(c, fmt);
        // The entry hides prices and amounts from who may not see them.
        DBGridEh1->SetColumnWithheld(c, m_consts.Calc == TFacilityCalc::Entry
                                            && ((kind == u"price"_s && RightRefuses(m_rights.JJ))
                                                || (kind == u"amount"_s && RightRefuses(m_rights.JE))));
    }
    // The list is read first, because LoadListedDoc takes the number from the row the list stands
    // on.
    LoadHeaderList();
    LoadListedDoc();
}

// ============================================================== header

QString TFacilityDocWindow::DocNo() const
{
    return HeaderText(m_consts.Key()).trimmed();
}

// Values go out as trimmed text, numbers included.
QVariantMap TFacilityDocWindow::headerMap() const
{
    QVariantMap h;
    for (const QString &f : FacilityDocs::HeaderFields(m_consts))
        h.insert(f, HeaderText(f).trimmed());
    return h;
}

void TFacilityDocWindow::PickClick(const QString &field)
{
    // The conditions are tested here again because a call need not come from the button. An
    // unknown field gives a null pointer and is ignored.
    const THeaderField *h = m_fields.value(field.toLower(), nullptr);
    if (!h || (h->Kind != THeaderKind::Pick && h->Kind != THeaderKind::TypedPick) || !m_editing || m_deductionEdit)
        return;
    PickInto(L(h->Items), split(h->Targets));
}

// ============================================================== loading

void TFacilityDocWindow::emptyLines()
{
    // The calculated columns are created as well, since computeRow skips a result whose field the
    // set lacks. The test for duplicates ignores case, so a table that lists "ID" or the key
    // itself does not create the column twice.
    QStringList fields{u"id"_s, m_consts.Key()};
    for (const TLineColumn &lc : m_consts.Lines)
        if (!fields.contains(L(lc.Field), Qt::CaseInsensitive))
            fields << L(lc.Field);
    // Creating the set may fire its change signals; the flag keeps them from starting a
    // calculation on lines that are being replaced.
    m_computing = true;
    CDM->CreateDataSet(fields);
    m_computing = false;
    CDM->SetReadOnly(!m_editing);
}

bool TFacilityDocWindow::LoadHeaderList()
{
    if (!ReadDocList(HeaderList, u"List"_s))
        return false;
    HeaderList->First();
    return true;
}

void TFacilityDocWindow::LoadListedDoc()
{
    if (m_editing)
        return;   // a document being added or edited is never replaced from outside
    // A closed or empty list, or one without a current row, gives an empty number, and
    // LoadDocument is still called with it so that the window follows the list.
    const QString no = HeaderList->Active() && HeaderList->RecordCount() > 0 && HeaderList->RecNo() >= 0
                           ? HeaderList->AsString(m_consts.Key()).trimmed()
                           : QString();
    LoadDocument(no);
}

void TFacilityDocWindow::LoadDocument(const QString &no)
{
    // There are three outcomes: Kept leaves everything as it is, NotShown empties the lines, and
    // otherwise the rows are in CDT and CDM and their amounts are worked out.
    const TDocShown shown = ShowDocRows(m_header, CDT, CDM, no, m_computing);
    if (shown == TDocShown::Kept)
        return;   // not read: the window keeps the document it shows
    if (shown == TDocShown::NotShown) {
        emptyLines();
    } else {
        // The calculation comes before the merge, so the amounts it writes count as loaded data
        // and not as changes made by the user.
        recomputeAll();
        CDM->MergeChangeLog();
        CDM->SetReadOnly(!m_editing);
    }
    ShowDocStatus();
    UpdateAuditMenu();
}

// ============================================================== state

TDataSet *TFacilityDocWindow::BrowseDataSet() const
{
    // While editing there is no set to browse, so moving through the list cannot leave the
    // document being typed.
    return m_editing ? nullptr : HeaderList;
}

void TFacilityDocWindow::ReadDocState(QString &zt, QString &zf) const
{
    zt.clear();
    zf.clear();
    // Cleared at the start, so a failure from an earlier read is not shown for this one.
    // checkDocAction picks it up when the state stays blank.
    m_stateFailure = TSaveResult::Ok();
    const QString no = DocNo();
    if (no.isEmpty() || no == Placeholder)
        return;
    try {
        // The row the change mark is read through: within an action one
        // request with the checks of the maker and the mark.
        const TShownDoc &doc = CheckedDoc();
        if (!doc.mark.isEmpty()) {
            zt = doc.zt.trimmed();
            zf = doc.zf.trimmed();
            // A row that was read but has no state counts as "N". A blank zt therefore keeps one
            // meaning for the callers: the state was not read.
            if (zt.isEmpty())
                zt = u"N"_s;
        }
    } catch (const TDbError &e) {
        zt.clear();   // not known: shown blank, and every action asks the server again
        m_stateFailure = TSaveResult::Failure(e);
    }
}

void TFacilityDocWindow::ApplyEditState()
{
    TServerDocWindow::ApplyEditState();
    // Leaving edit mode ends the deduction edit too; otherwise the next ordinary edit would open
    // with just the deduction columns. It has to come before applyColumnModes, which reads the
    // flag.
    if (!m_editing)
        m_deductionEdit = false;
    for (QAction *a : {N1, N2})
        if (a)
            a->setEnabled(m_editing);
    if (RightRefuses(m_rights.PRP) && m_consts.Calc != TFacilityCalc::Entry && !m_editing)
        SpeedButton11->setEnabled(false);
    applyColumnModes();
}

void TFacilityDocWindow::setDeductionEdit(bool on)
{
    // Works on top of an edit already begun. In browse mode the panel and both line buttons stay
    // disabled whatever is passed, and switching it off during an edit gives them back.
    m_deductionEdit = on;
    // The header of an audited document stays as it is; lines are neither added nor removed.
    Panel1->setEnabled(m_editing && !on);
    SpeedButton13->setEnabled(m_editing && !on);
    SpeedButton14->setEnabled(m_editing && !on);
    applyColumnModes();
}

// Which columns take typing: none in browse mode, the deduction columns alone in
// the deduction edit, every typed column but those in an ordinary edit.
void TFacilityDocWindow::applyColumnModes()
{
    for (const TLineColumn &lc : m_consts.Lines) {
        const int c = DBGridEh1->ColumnByField(L(lc.Field));
        if (c < 0)
            continue;
        // Calculated and fixed columns stay locked in both edits. A deduction column is locked in
        // an ordinary edit and open in the deduction edit; another typed column is the reverse.
        bool editable = false;
        if (m_editing && lc.Kind != TLineKind::Calc && !lc.Fixed)
            editable = m_deductionEdit ? lc.Deduction : !lc.Deduction;
        DBGridEh1->SetColumnReadOnly(c, !editable);
    }
    DBGridEh1->SetEditing(m_editing);
    CDM->SetReadOnly(!m_editing);
}

// ============================================================== lines

void TFacilityDocWindow::computeRow(int row)
{
    if (row < 0 || row >= CDM->RecordCount())
        return;
    QVariantMap line;
    for (const QString &f : CDM->FieldNames())
        line.insert(f, CDM->Value(row, f));
    // The prices come from the controls, not from CDT, so a price just typed counts before it is
    // saved.
    QVariantMap header;
    for (const char *f : {"Dian", "Shui"})
        header.insert(L(f), HeaderText(L(f)));
    const QVariantMap out = FacilityDocs::CalculateLine(m_consts, line, header);
    // Held over the writes so that they do not call this method again through the change handler.
    m_computing = true;
    for (auto it = out.cbegin(); it != out.cend(); ++it)
        if (CDM->HasField(it.key()))
            CDM->SetValue(row, it.key(), it.value());
    m_computing = false;
}

void TFacilityDocWindow::recomputeAll()
{
    // Loading in browse mode also comes through here, when the lines are read-only and the amounts
    // could not be written. The earlier setting is put back afterwards.
    const bool readOnly = CDM->ReadOnly();
    CDM->SetReadOnly(false);
    for (int r = 0; r < CDM->RecordCount(); ++r)
        computeRow(r);
    CDM->SetReadOnly(readOnly);
}

bool TFacilityDocWindow::AppendLine(const QVariantMap &values)
{
    // The caller learns from false that the line was not taken, which happens while browsing and
    // in the deduction edit.
    if (!m_editing || m_deductionEdit)
        return false;
    CDM->AppendRecord(values);
    GoToNewLine(DBGridEh1, CDM->RecordCount() - 1);
    return true;
}

void TFacilityDocWindow::SpeedButton13Click()
{
    if (!m_editing || m_deductionEdit)
        return;
    // In a new document the key written here is still the placeholder text.
    QVariantMap line{{m_consts.Key(), DocNo()}};
    if (m_consts.Calc == TFacilityCalc::Dormitory)
        line.insert(u"Falt"_s, u"N"_s);   // no deduction until the deduction edit says so
    CDM->AppendRecord(line);
    GoToNewLine(DBGridEh1, CDM->RecordCount() - 1);
}

void TFacilityDocWindow::SpeedButton14Click()
{
    if (!m_editing || m_deductionEdit)
        return;
    DeleteCurrentLine(CDM, true);
}

// ============================================================== rights and checks

bool TFacilityDocWindow::checkDocAction(int action)
{
    // The checks run from the user's right to the document's existence, its state and its maker,
    // and the first that fails shows its message and ends the action. m_action is set once the
    // right is granted, and the save, void and delete steps rely on it afterwards.
    if (RefusedActionRight(action == FacilityDocs::Edit, action == FacilityDocs::Void))
        return false;
    m_action = action;
    const QString word = L(verbText(action));
    const QString no = DocNo();
    if (no.isEmpty() || !CDT->Active() || CDT->RecordCount() == 0) {
        Shell::Message(this,
                       action == FacilityDocs::Delete ? u"没有您要删除记录"_s : u"没有您要"_s + word + u"的记录"_s,
                       ShellTexts::Caption, QMessageBox::Information);
        return false;
    }
    // Not reached: said once, nothing more is asked of the server.
    if (!ShowDocStatus())
        return false;
    UpdateAuditMenu();
    const QString label = m_consts.NumberLabelText();
    auto stateText = [&](const QString &lead) {
        return lead + label + u"为 "_s + no + u" 不能"_s + word + u"。"_s;
    };
    // ReadDocState may have stored an error, which is then shown. If the server answered but the
    // row had no change mark, no error is stored and an empty failure takes its place.
    if (m_statusText.isEmpty()) {   // not read: the server's words under the details
        Answer::Say(this, m_stateFailure.IsFailed() ? m_stateFailure : TSaveResult::Failure(QString()),
                    ShellTexts::Failed, ShellTexts::Caption, QMessageBox::Warning);
        return false;
    }
    if (m_statusText == ShellTexts::StatusAudited) {
        Shell::Message(this, stateText(u"此单已审核,"_s), ShellTexts::Caption, QMessageBox::Warning);
        return false;
    }
    const bool supervisor = m_rights.UserCode == m_rights.Supervisor;
    // A voided document lets one case through: the supervisor deleting it. The supervisor cannot
    // edit it or void it again, and other users cannot delete it.
    if (m_statusText == ShellTexts::StatusVoid && (action != FacilityDocs::Delete || !supervisor)) {
        Shell::Message(this, stateText(u"此单已作废,"_s), ShellTexts::Caption, QMessageBox::Warning);
        return false;
    }
    // The supervisor may act on documents made by others, so the maker is not looked at.
    if (!supervisor) {
        bool byUser = false;
        try {
            byUser = CheckedDoc().byUser;   // read with the state above
        } catch (const TDbError &e) {
            ShowFailure(e);   // the maker was not read: no owner refusal
            return false;
        }
        if (!byUser) {
            Shell::Message(this, u"您没有权限"_s + word + u","_s + label + u"为 "_s + no + u"。"_s,
                           action == FacilityDocs::Delete ? ShellTexts::CaptionShort : ShellTexts::Caption,
                           QMessageBox::Warning);
            return false;
        }
    }
    return true;
}

// ============================================================== add, edit, save, cancel

void TFacilityDocWindow::SpeedButton1Click()
{
    if (m_editing || RefusedRight(m_rights.Add))
        return;
    m_action = FacilityDocs::Add;
    // Kept before the header is cleared, because cancelling the new document goes back to this
    // one.
    m_shownBeforeAdd = DocNo();
    clearHeader();
    CDT->Close();
    emptyLines();
    QString now;
    GetNowText(now);
    for (const THeaderField &h : m_consts.Header) {
        const QString d = L(h.Default);
        if (d.isEmpty())
            continue;
        // "@now", "@user" and "@usercode" are replaced by the time, the user's name and the user's
        // code. Any other default is written as it stands.
        setHeaderValue(L(h.Field), d == u"@now"_s        ? now
                                   : d == u"@user"_s     ? m_rights.UserName
                                   : d == u"@usercode"_s ? m_rights.UserCode
                                                         : d);
    }
    // The number is drawn when the document is saved.
    setHeaderValue(m_consts.Key(), Placeholder);
    DBEdit10->clear();
    // Comes last: emptyLines left CDM read-only because the window was still browsing, and
    // entering edit mode opens the lines.
    ToggleEditMode();
}

void TFacilityDocWindow::SpeedButton2Click()
{
    if (m_editing)
        return;
    // The comparison is made only when the action is allowed. checkDocAction has by then set
    // m_action to Edit, without which SaveDoc would refuse.
    if (checkDocAction(FacilityDocs::Edit) && ShownDocUnchanged())
        ToggleEditMode();
}

void TFacilityDocWindow::SpeedButton5Click()
{
    SaveDoc();
}

TSaveResult TFacilityDocWindow::SaveDoc()
{
    if (!m_editing || (m_action != FacilityDocs::Add && m_action != FacilityDocs::Edit))
        return TSaveResult::Refuse();
    // What is being typed in a cell counts.
    CommitTypedCell(DBGridEh1);
    // The first fault found is the one reported: every later test requires this text to be empty.
    // The order is number, required fields, header numbers, then the lines from the top.
    QString refusal;
    // A new document passes this test, since its number field holds the placeholder.
    if (DocNo().isEmpty())
        refusal = m_consts.NumberLabelText() + u"不能为空"_s;
    for (const TRequiredField &r : m_consts.Required)
        if (refusal.isEmpty() && HeaderText(L(r.Field)).trimmed().isEmpty())
            refusal = L(r.Message);
    for (const THeaderField &h : m_consts.Header)
        if (refusal.isEmpty() && h.Kind == THeaderKind::Number && !UtilityCalc::IsNumberText(HeaderText(L(h.Field))))
            refusal = L(h.Caption) + u"必须是数字"_s;
    for (int r = 0; r < CDM->RecordCount() && refusal.isEmpty(); ++r)
        for (const TLineColumn &lc : m_consts.Lines)
            if (lc.Kind == TLineKind::Number && !UtilityCalc::IsNumberText(m_header.ValueText(CDM->Value(r, L(lc.Field))))) {
                refusal = u"第 %1 行的 %2 不是有效的数字，请重新输入。"_s.arg(r + 1).arg(
                    L(lc.Title).replace(u'|', QString()));
                // Leaves the columns of this row; the row loop then ends by its own condition.
                break;
            }
    if (!refusal.isEmpty()) {
        Shell::Message(this, refusal, ShellTexts::Caption, QMessageBox::Information);
        return TSaveResult::Refuse(refusal);
    }
    return PostDoc();
}

TSaveResult TFacilityDocWindow::SendSave()
{
    const bool adding = m_action == FacilityDocs::Add;
    QVariantList lines;
    for (int r = 0; r < CDM->RecordCount(); ++r) {
        QVariantMap line;
        // The deduction edit sends just the line's id and the two deduction fields, and keeps
        // every line. An ordinary save sends all stored columns.
        if (m_deductionEdit) {
            line.insert(u"id"_s, CDM->Value(r, u"id"_s));
            line.insert(u"Falt"_s, CDM->Value(r, u"Falt"_s));
            line.insert(u"wxf"_s, CDM->Value(r, u"wxf"_s));
        } else {
            for (const QString &f : FacilityDocs::LineFields(m_consts))
                line.insert(f, CDM->Value(r, f));
            if (UtilityCalc::NothingTyped(line))
                continue;   // a line added and left empty is dropped
        }
        lines << line;
    }
    // Adding is tested first and sends an empty number in place of the placeholder. The deduction
    // edit has a method of its own on the server, because it changes a document that the ordinary
    // edit refuses.
    const int action = adding ? FacilityDocs::Add : m_deductionEdit ? FacilityDocs::Deductions : FacilityDocs::Edit;
    return CallDocMethod(FacilityDocs::Method, action, adding ? QString() : DocNo(), headerMap(), lines);
}

TAnswerWords TFacilityDocWindow::AnswerWords(const TSaveResult &, bool audit) const
{
    // m_action keeps its value after a save, so an audit that follows may still find Add or Edit
    // there. The audit flag keeps such a failure from being worded as a failed save.
    if (!audit && (m_action == FacilityDocs::Add || m_action == FacilityDocs::Edit)) {
        // Still editing, everything the user typed kept.
        // A refusal: the sentence, then the rule; a failure: the sentence alone,
        // the database's or server's words under the details.
        const QString failed = m_action == FacilityDocs::Add ? AddFailedText : EditFailedText;
        return {failed, ShellTexts::CaptionShort, QMessageBox::NoIcon, true, false};
    }
    return {ShellTexts::Failed, ShellTexts::Caption, QMessageBox::Warning, false, false};
}

void TFacilityDocWindow::DocSaved(const TSaveResult &result)
{
    const QString caption = m_action == FacilityDocs::Add ? SpeedButton1->text() : SpeedButton2->text();
    Shell::Message(this, ShellTexts::Saved, ShellTexts::SavedCaption, QMessageBox::NoIcon);
    LogDocAction(m_consts.TitleText(), caption, result.docNo);
    // Edit mode ends before the reload, so the lines are loaded read-only. The caption for the log
    // was taken above from the button of the action.
    ToggleEditMode();
    // Reading the list puts it on its first row, so the saved document is looked up again. The
    // number must come from the result, as the header of a new document still shows the
    // placeholder. The document is loaded even when the list could not be read.
    if (LoadHeaderList())
        HeaderList->Locate(m_consts.Key(), result.docNo);
    LoadDocument(result.docNo);
}

TSaveResult TFacilityDocWindow::SendVoidOrDelete()
{
    return CallDocMethod(FacilityDocs::Method, m_action == FacilityDocs::Void ? FacilityDocs::Void : FacilityDocs::Delete,
                         DocNo());
}

void TFacilityDocWindow::DocVoidedOrDeleted(const TSaveResult &)
{
    // Only a void or delete that was done is logged.
    LogDocAction(m_consts.TitleText(), m_action == FacilityDocs::Void ? SpeedButton3->text() : SpeedButton4->text(),
                 DocNo());
    // A void leaves the document in place, so the list and the window keep their position.
    if (m_action != FacilityDocs::Delete)
        return;
    // The position is noted before the reload, which moves to the first row. If row 4 of five is
    // deleted, four remain and the clamp gives 3, the new last row; after deleting row 1, row 1 is
    // the document that followed. With no rows left the clamp is skipped, as its upper bound would
    // be -1.
    const int at = HeaderList->RecNo();
    LoadHeaderList();
    if (HeaderList->RecordCount() > 0)
        HeaderList->SetRecNo(std::clamp(at, 0, HeaderList->RecordCount() - 1));
    LoadListedDoc();
}

TSaveResult TFacilityDocWindow::WriteAudit(bool audited)
{
    return CallDocMethod(FacilityDocs::Method, audited ? FacilityDocs::Audit : FacilityDocs::Unaudit, DocNo());
}

void TFacilityDocWindow::SpeedButton6Click()
{
    if (!m_editing)
        return;
    // A cancelled add returns to the document shown before it; a cancelled edit reads the same
    // document again, which drops what was typed. The number is taken before the reload replaces
    // the header.
    const QString back = m_action == FacilityDocs::Add ? m_shownBeforeAdd : DocNo();
    ToggleEditMode();
    LoadDocument(back == Placeholder ? QString() : back);
}

// ============================================================== void and delete

bool TFacilityDocWindow::VoidOrDeleteAllowed(bool voiding)
{
    // While editing nothing is checked and no message appears. Otherwise checkDocAction explains a
    // refusal itself.
    return !m_editing && checkDocAction(voiding ? FacilityDocs::Void : FacilityDocs::Delete);
}

// A delete is asked; a void only when the supervisor voids (the maker voids at once).
bool TFacilityDocWindow::ConfirmVoidOrDelete(bool voiding)
{
    if (voiding && m_rights.UserCode != m_rights.Supervisor)
        return true;
    const QString word = voiding ? u"作废"_s : u"删除"_s;
    return Shell::Message(this,
                          u"确定要"_s + word + u","_s + m_consts.NumberLabelText() + u"为 "_s + DocNo()
                              + u" 这条记录吗？一旦"_s + word + u"将无法恢复。"_s,
                          ShellTexts::CaptionShort, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::No)
        == QMessageBox::Yes;
}

// ============================================================== browse and find

void TFacilityDocWindow::SpeedButton7Click()
{
    if (m_editing)
        return;
    TFacilityFindForm find(this);
    find.exec();
}


// ============================================================== print

bool TFacilityDocWindow::PrintableDoc(bool tell)
{
    // The test of CDT matters for a new document: its number field holds the placeholder and is
    // not empty, but SpeedButton1Click has closed the set. With tell off the answer is given
    // without a message.
    if (!DocNo().isEmpty() && CDT->Active())
        return true;
    if (tell)
        Shell::Message(this, u"没有您要打印的记录"_s, ShellTexts::Caption, QMessageBox::Information);
    return false;
}

bool TFacilityDocWindow::PreparePrint(QList<QAbstractItemModel *> &sets, QStringList &names)
{
    // On failure both output lists are left untouched.
    if (!openPrintData())
        return false;
    sets = printDataSets();
    names = printAliases();
    return true;
}

bool TFacilityDocWindow::openPrintData()
{
    return OpenPrintRows({}, {}, {}, false);
}

QList<QAbstractItemModel *> TFacilityDocWindow::printDataSets() const
{
    // Paired by position with printAliases: CDT is "TOP", CDM is "Main". A change to one list
    // needs the same change in the other.
    return {CDT, CDM, fm_data->QueryPrintComp};
}

QStringList TFacilityDocWindow::printAliases() const
{
    return {u"TOP"_s, u"Main"_s, u"OtherDanJuNameComp"_s};
}

QStringList TFacilityDocWindow::PrintVariables() const
{
    // Passed as name=value. The state is taken from the status box, so the printout carries the
    // words the user sees.
    return {u"state="_s + DBEdit10->text()};
}
