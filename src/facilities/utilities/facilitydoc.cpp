#include "facilities/utilities/facilitydoc.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "core/reportbridge.h"
#include "core/rights.h"
#include "core/settings.h"
#include "core/systemlog.h"
#include "core/tablehelpers.h"
#include "facilities/utilities/utilitycalc.h"
#include "masterdata/mdcommon.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"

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

const QString Caption = u"系统提示"_s;
const QString CaptionShort = u"提示"_s;
const QString SavedText = u"数据保存成功！"_s;
const QString SavedCaption = u"提示信息"_s;
const QString AddFailedText = u"数据保存不成功,请重新录入！"_s;
const QString EditFailedText = u"数据保存不成功,请重新编辑！"_s;
const QString ActionFailedText = u"数据处理不成功！"_s;
const QString StateAudited = u"已审核"_s;
const QString StateUnaudited = u"未审核"_s;
const QString StateVoid = u"已作废"_s;
const QString NoRightText = u"对不起！您没有这个权限,请联系管理员。"_s;
const QString Placeholder = u"自动编号"_s;
const QString MomentFormat = u"yyyy-MM-dd HH:mm:ss"_s;

QString L(const char *s)
{
    return QString::fromUtf8(s);
}

QString valueText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

QStringList split(const char *s)
{
    return QString::fromUtf8(s).split(u',', Qt::SkipEmptyParts);
}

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

QStringList LineFields(const TFacilityDocConsts &consts)
{
    QStringList f;
    for (const TLineColumn &c : consts.Lines)
        if (c.Kind != TLineKind::Calc)
            f << L(c.Field);
    return f;
}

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
    : TDocWindowShell(parent), m_consts(consts)
{
    setObjectName(L(consts.ClassName));
    setWindowTitle(FuncIdCaption(consts.TitleText(), consts.FuncId));
    TProvider *provider = fm_data ? fm_data->RemoteProvider(L(consts.Provider)) : nullptr;
    CDT = new TClientDataSet(this);
    CDT->setObjectName(u"CD_"_s + L(consts.Provider).mid(3) + u"_Top"_s);
    CDT->SetProvider(provider);
    CDM = new TClientDataSet(this);
    CDM->setObjectName(u"CD_"_s + L(consts.Provider).mid(3) + u"_Main"_s);
    CDM->SetProvider(provider);
    HeaderList = new TClientDataSet(this);
    HeaderList->setObjectName(u"HeaderList"_s);
    HeaderList->SetProvider(provider);
    HeaderList->SetReadOnly(true);
    buildUi();
    emptyLines();
    SetEditing(false);   // the browse state
}

TFacilityDocWindow::~TFacilityDocWindow() = default;

void TFacilityDocWindow::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    QToolBar *bar = BuildShell("1 2 3 4 | 5 6 | 7 8 9 | 10 11 | 13 14 | 12");
    bar->setObjectName(u"ToolBar1"_s);
    layout->addWidget(bar);

    m_hiddenFields = new QWidget(this);
    m_hiddenFields->hide();
    layout->addWidget(buildHeader());
    buildGrid();
    layout->addWidget(DBGridEh1, 1);

    NPrA->setText(u"&A 打印预览 "_s);
    NPrB->setText(u"&B 打印预览(不打印单价)"_s);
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
            if (field == u"@state"_s) {
                control = DBEdit10;
                break;
            }
            QLineEdit *e = m_header.AddEdit(field, false, h.Kind == THeaderKind::Hidden ? m_hiddenFields : Panel1);
            if (h.Kind == THeaderKind::Fixed) {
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
            c->setCurrentIndex(-1);
            control = c;
            break;
        }
        case THeaderKind::Moment: {
            auto *d = new QDateTimeEdit(Panel1);
            d->setObjectName(u"DBDateTime"_s + field);
            d->setCalendarPopup(true);
            d->setDisplayFormat(u"yyyy/MM/dd HH:mm:ss"_s);
            d->setMinimumDateTime(QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
            d->setSpecialValueText(u" "_s);
            d->setMinimumWidth(d->fontMetrics().horizontalAdvance(u"2026/12/31 23:59:59"_s) + 40);
            control = d;
            break;
        }
        case THeaderKind::Pick:
        case THeaderKind::TypedPick: {
            QLineEdit *e = m_header.AddEdit(field, h.Kind == THeaderKind::Pick, Panel1);
            e->installEventFilter(this);   // a double click opens its list
            QToolButton *b = m_header.Dots(L(h.Button), this, [this, field] { PickClick(field); });
            m_pickButtons.insert(field.toLower(), b);
            cell = m_header.Pair(e, b);
            control = e;
            break;
        }
        }
        m_header.Register(field, control, control != DBEdit10);   // the state shows, it is never written
        m_fields.insert(field.toLower(), &h);
        if (h.Kind == THeaderKind::Hidden)
            continue;
        const int span = std::clamp(h.Span, 1, PairsPerRow);
        if (slot % PairsPerRow + span > PairsPerRow)
            slot += PairsPerRow - slot % PairsPerRow;
        const int r = slot / PairsPerRow;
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
        c.ReadOnly = true;
        c.PickList = split(lc.PickList);
        if (lc.Kind == TLineKind::Check)
            c.CheckValues = {u"Y"_s, u"N"_s};
        if (lc.Kind == TLineKind::Calc)
            c.TitleColor = QColor(0xFF, 0xFF, 0x80);
        if (lc.Kind == TLineKind::Number || lc.Kind == TLineKind::Calc)
            c.Kind = TColumnKind::Number;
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
    DBGridEh1->SetOptions(0);
    DBGridEh1->SetFooterRowCount(1);
    DBGridEh1->SetFooterColor(QColor(0xFF, 0xFF, 0x80));
    DBGridEh1->SetOddRowColor(QColor(0xFF, 0xFB, 0xF0));
    DBGridEh1->SetDataSet(CDM);
    BindGridCursor(DBGridEh1, CDM);
    // A reading, count or price takes numbers only: typed text that is not one is not taken.
    DBGridEh1->SetEditCheck([this](int, int c, const QVariant &value) {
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
        if (m_editing && !m_deductionEdit)
            SpeedButton14Click();
        return false;
    });
    DBGridEh1->SetLayoutStorage(objectName(),
                                spColumnVisible | spColumnWidth | spFooterRowCount | spFrozenCols | spOddRowColor);
    connect(CDM, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        if (m_computing)
            return;
        for (int r = from.row(); r <= to.row(); ++r)
            computeRow(r);
    });
    connect(CDM, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int f, int l) {
        for (int r = f; r <= l; ++r)
            computeRow(r);
    });
    PopupMenu1 = new TGridPopupMenu(DBGridEh1, this);
    PopupMenu1->SetPrintTitle(L(m_consts.GridPrintTitle));
    PopupMenu1->SetExportName(m_consts.TitleText());
    // The entry takes and drops its goods from the grid's menu too (edit mode only).
    if (m_consts.LinesFromGoodsList) {
        QMenu *menu = PopupMenu1->Menu();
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
    if (event->type() == QEvent::MouseButtonDblClick && m_editing && !m_deductionEdit)
        for (auto it = m_pickButtons.cbegin(); it != m_pickButtons.cend(); ++it)
            if (watched == HeaderControl(it.key()))
                it.value()->click();
    return QWidget::eventFilter(watched, event);
}

// ============================================================== show and close

void TFacilityDocWindow::closeEvent(QCloseEvent *event)
{
    // Closed from anywhere, an edit in progress asks first.
    if (!MayCloseWindow(this)) {
        event->ignore();
        return;
    }
    TDocWindowShell::closeEvent(event);
}

void TFacilityDocWindow::FormShow()
{
    TDocWindowShell::FormShow();
    PopupMenu1->SetRights(m_rights.PRP, m_rights.EXE);
    setWindowTitle(FuncIdCaption(m_consts.TitleText(), m_consts.FuncId));
    if (RightRefuses(m_rights.PRP) && m_consts.Calc != TFacilityCalc::Entry)
        SpeedButton11->setEnabled(false);
    for (const TLineColumn &lc : m_consts.Lines) {
        const int c = DBGridEh1->ColumnByField(L(lc.Field));
        if (c < 0)
            continue;
        const QString kind = L(lc.Format);
        const QString fmt = kind == u"qty"_s ? m_rights.QtyFormat
                            : kind == u"price"_s ? m_rights.PriceFormat
                            : kind == u"amount"_s ? m_rights.AmountFormat
                                                  : QString();
        if (!fmt.isEmpty())
            DBGridEh1->SetColumnDisplayFormat(c, fmt);
        // The entry hides prices and amounts from who may not see them.
        if (m_consts.Calc == TFacilityCalc::Entry
            && ((kind == u"price"_s && RightRefuses(m_rights.JJ)) || (kind == u"amount"_s && RightRefuses(m_rights.JE))))
            DBGridEh1->SetColumnVisible(c, false);
    }
    LoadHeaderList();
    LoadListedDoc();
}

// ============================================================== header

QString TFacilityDocWindow::DocNo() const
{
    return HeaderText(m_consts.Key()).trimmed();
}

QVariantMap TFacilityDocWindow::headerMap() const
{
    QVariantMap h;
    for (const QString &f : FacilityDocs::HeaderFields(m_consts))
        h.insert(f, HeaderText(f).trimmed());
    return h;
}

void TFacilityDocWindow::PickClick(const QString &field)
{
    const THeaderField *h = m_fields.value(field.toLower(), nullptr);
    if (!h || (h->Kind != THeaderKind::Pick && h->Kind != THeaderKind::TypedPick) || !m_editing || m_deductionEdit)
        return;
    QString r[3];
    PickBasicData(m_consts.FuncIdText(), L(h->Items), r[0], r[1], r[2]);
    const QStringList targets = split(h->Targets);
    for (int i = 0; i < targets.size() && i < 3; ++i)
        setHeaderValue(targets[i], r[i]);   // an empty result is written too
}

// ============================================================== loading

void TFacilityDocWindow::emptyLines()
{
    QStringList fields{u"id"_s, m_consts.Key()};
    for (const TLineColumn &lc : m_consts.Lines)
        if (!fields.contains(L(lc.Field), Qt::CaseInsensitive))
            fields << L(lc.Field);
    m_computing = true;
    CDM->CreateDataSet(fields);
    m_computing = false;
    CDM->SetReadOnly(!m_editing);
}

bool TFacilityDocWindow::LoadHeaderList()
{
    try {
        HeaderList->Close();
        HeaderList->SetStatement(u"List"_s);
        HeaderList->Open();
        HeaderList->First();
        return true;
    } catch (const TDbError &) {
        Shell::Message(this, ActionFailedText, Caption, QMessageBox::Critical);
        return false;
    }
}

void TFacilityDocWindow::LoadListedDoc()
{
    if (m_editing)
        return;   // a document being added or edited is never replaced from outside
    const QString no = HeaderList->Active() && HeaderList->RecordCount() > 0 && HeaderList->RecNo() >= 0
                           ? HeaderList->AsString(m_consts.Key()).trimmed()
                           : QString();
    LoadDocument(no);
}

void TFacilityDocWindow::LoadDocument(const QString &no)
{
    clearHeader();
    bool ok = true;
    if (!no.isEmpty()) {
        try {
            CDT->Close();
            CDT->SetStatement(u"Doc"_s);
            CDT->BindValue(u"no"_s, no);
            CDT->Open();
            CDM->Close();
            CDM->SetStatement(u"Lines"_s);
            CDM->BindValue(u"no"_s, no);
            m_computing = true;
            CDM->Open();
            m_computing = false;
        } catch (const TDbError &) {
            m_computing = false;
            ok = false;
            Shell::Message(this, ActionFailedText, Caption, QMessageBox::Critical);
        }
    }
    if (no.isEmpty() || !ok) {
        CDT->Close();
        emptyLines();
    } else {
        if (CDT->RecordCount() > 0)
            for (const QString &f : CDT->FieldNames())
                setHeaderValue(f, CDT->FieldByName(f));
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
    return m_editing ? nullptr : HeaderList;
}

void TFacilityDocWindow::ReadDocState(QString &zt, QString &zf) const
{
    zt.clear();
    zf.clear();
    const QString no = DocNo();
    if (no.isEmpty() || no == Placeholder)
        return;
    TClientDataSet state;
    state.SetProvider(CDT->Provider());
    try {
        state.SetStatement(u"Doc"_s);
        state.BindValue(u"no"_s, no);
        state.Open();
        if (state.RecordCount() > 0) {
            zt = state.AsString(u"zt"_s).trimmed();
            zf = state.AsString(u"zf"_s).trimmed();
            if (zt.isEmpty())
                zt = u"N"_s;
        }
    } catch (const TDbError &) {
        zt.clear();   // not known: shown blank, and every action asks the server again
    }
}

void TFacilityDocWindow::ApplyEditState()
{
    TDocWindowShell::ApplyEditState();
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
    QVariantMap header;
    for (const char *f : {"Dian", "Shui"})
        header.insert(L(f), HeaderText(L(f)));
    const QVariantMap out = FacilityDocs::CalculateLine(m_consts, line, header);
    m_computing = true;
    for (auto it = out.cbegin(); it != out.cend(); ++it)
        if (CDM->HasField(it.key()))
            CDM->SetValue(row, it.key(), it.value());
    m_computing = false;
}

void TFacilityDocWindow::recomputeAll()
{
    const bool readOnly = CDM->ReadOnly();
    CDM->SetReadOnly(false);
    for (int r = 0; r < CDM->RecordCount(); ++r)
        computeRow(r);
    CDM->SetReadOnly(readOnly);
}

bool TFacilityDocWindow::AppendLine(const QVariantMap &values)
{
    if (!m_editing || m_deductionEdit)
        return false;
    CDM->AppendRecord(values);
    return true;
}

void TFacilityDocWindow::SpeedButton13Click()
{
    if (!m_editing || m_deductionEdit)
        return;
    QVariantMap line{{m_consts.Key(), DocNo()}};
    if (m_consts.Calc == TFacilityCalc::Dormitory)
        line.insert(u"Falt"_s, u"N"_s);   // no deduction until the deduction edit says so
    CDM->AppendRecord(line);
    DBGridEh1->setFocus();
}

void TFacilityDocWindow::SpeedButton14Click()
{
    if (!m_editing || m_deductionEdit)
        return;
    if (CDM->RecordCount() == 0) {
        Shell::Message(this, u"没有记录可删除"_s, Caption, QMessageBox::Information);
        return;
    }
    if (Shell::Message(this, u"请确认是否要删除？"_s, Caption, QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes)
        CDM->Delete();   // only in the window until the save
}

// ============================================================== rights and checks

bool TFacilityDocWindow::checkDocAction(int action)
{
    const QString &right = action == FacilityDocs::Edit ? m_rights.Edit
                           : action == FacilityDocs::Void ? m_rights.Void
                                                          : m_rights.Delete;
    if (RefusedRight(right))
        return false;
    m_action = action;
    const QString word = L(verbText(action));
    const QString no = DocNo();
    if (no.isEmpty() || !CDT->Active() || CDT->RecordCount() == 0) {
        Shell::Message(this,
                       action == FacilityDocs::Delete ? u"没有您要删除记录"_s : u"没有您要"_s + word + u"的记录"_s,
                       Caption, QMessageBox::Information);
        return false;
    }
    ShowDocStatus();
    UpdateAuditMenu();
    const QString label = m_consts.NumberLabelText();
    auto stateText = [&](const QString &lead) {
        return lead + label + u"为 "_s + no + u" 不能"_s + word + u"。"_s;
    };
    if (m_statusText.isEmpty()) {
        Shell::Message(this, ActionFailedText, Caption, QMessageBox::Warning);
        return false;
    }
    if (m_statusText == StateAudited) {
        Shell::Message(this, stateText(u"此单已审核,"_s), Caption, QMessageBox::Warning);
        return false;
    }
    const bool supervisor = m_rights.UserCode == m_rights.Supervisor;
    if (m_statusText == StateVoid && (action != FacilityDocs::Delete || !supervisor)) {
        Shell::Message(this, stateText(u"此单已作废,"_s), Caption, QMessageBox::Warning);
        return false;
    }
    if (!supervisor) {
        QString maker;
        CDT->Close();
        try {
            CDT->SetStatement(u"Doc"_s);
            CDT->BindValue(u"no"_s, no);
            CDT->Open();
            if (CDT->RecordCount() > 0)
                maker = CDT->AsString(L(m_consts.MakerCodeField)).trimmed();
        } catch (const TDbError &) {
        }
        if (maker.isEmpty() || maker != m_rights.UserCode) {
            Shell::Message(this, u"您没有权限"_s + word + u","_s + label + u"为 "_s + no + u"。"_s,
                           action == FacilityDocs::Delete ? CaptionShort : Caption, QMessageBox::Warning);
            return false;
        }
    }
    return true;
}

TSaveResult TFacilityDocWindow::callServer(int action, const QString &number, const QVariantMap &header,
                                           const QVariantList &lines)
{
    const QDate day = QDate::fromString(m_rights.LoginDate.left(10), Qt::ISODate);
    QVariantList args{m_consts.FuncIdText(), action, number,
                      (day.isValid() ? day : QDate::currentDate()).toString(u"yyyy-MM-dd"_s), header, lines,
                      QString(), QString()};
    try {
        if (!fm_data)
            return TSaveResult::Refuse();
        fm_data->CallServer(FacilityDocs::Method, args);
    } catch (const TDbError &e) {
        return TSaveResult::Failure(e.Message());   // no confirmed answer: nothing is taken as done
    }
    const QString answer = args.value(6).toString().trimmed();
    if (answer.isEmpty())
        return TSaveResult::FromWire(args.value(7).toString());
    return TSaveResult::Ok(answer);
}

void TFacilityDocWindow::logAction(const QString &caption, const QString &no)
{
    try {
        WriteSystemLog(m_consts.TitleText(), m_openTime, caption, no);
    } catch (const std::exception &) {
    }
}

// ============================================================== add, edit, save, cancel

void TFacilityDocWindow::SpeedButton1Click()
{
    if (m_editing || RefusedRight(m_rights.Add))
        return;
    m_action = FacilityDocs::Add;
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
        setHeaderValue(L(h.Field), d == u"@now"_s        ? now
                                   : d == u"@user"_s     ? m_rights.UserName
                                   : d == u"@usercode"_s ? m_rights.UserCode
                                                         : d);
    }
    // The number is drawn when the document is saved.
    setHeaderValue(m_consts.Key(), Placeholder);
    DBEdit10->clear();
    ToggleEditMode();
}

void TFacilityDocWindow::SpeedButton2Click()
{
    if (m_editing)
        return;
    if (checkDocAction(FacilityDocs::Edit))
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
    if (QWidget *editor = QApplication::focusWidget();
        editor && editor != DBGridEh1 && DBGridEh1->isAncestorOf(editor)) {
        if (QAbstractItemDelegate *d = DBGridEh1->itemDelegate())
            QMetaObject::invokeMethod(d, "commitData", Qt::DirectConnection, Q_ARG(QWidget *, editor));
    }
    QString refusal;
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
            if (lc.Kind == TLineKind::Number && !UtilityCalc::IsNumberText(valueText(CDM->Value(r, L(lc.Field))))) {
                refusal = u"第 %1 行的 %2 不是有效的数字，请重新输入。"_s.arg(r + 1).arg(
                    L(lc.Title).replace(u'|', QString()));
                break;
            }
    if (!refusal.isEmpty()) {
        Shell::Message(this, refusal, Caption, QMessageBox::Information);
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
        if (m_deductionEdit) {
            line.insert(u"id"_s, CDM->Value(r, u"id"_s));
            line.insert(u"Falt"_s, CDM->Value(r, u"Falt"_s));
            line.insert(u"wxf"_s, CDM->Value(r, u"wxf"_s));
        } else {
            for (const QString &f : FacilityDocs::LineFields(m_consts))
                line.insert(f, CDM->Value(r, f));
        }
        lines << line;
    }
    const int action = adding ? FacilityDocs::Add : m_deductionEdit ? FacilityDocs::Deductions : FacilityDocs::Edit;
    return callServer(action, adding ? QString() : DocNo(), headerMap(), lines);
}

void TFacilityDocWindow::ShowSaveAnswer(const TSaveResult &result)
{
    if (m_action == FacilityDocs::Add || m_action == FacilityDocs::Edit) {
        // Still editing, everything the user typed kept.
        // A refusal: the sentence, then the rule; a failure: the sentence alone,
        // the database's or server's words under the details.
        const QString failed = m_action == FacilityDocs::Add ? AddFailedText : EditFailedText;
        Answer::Say(this, result, failed, CaptionShort, QMessageBox::NoIcon, failed);
        return;
    }
    Answer::Say(this, result, ActionFailedText, Caption, QMessageBox::Warning);
}

void TFacilityDocWindow::DocSaved(const TSaveResult &result)
{
    const QString caption = m_action == FacilityDocs::Add ? SpeedButton1->text() : SpeedButton2->text();
    Shell::Message(this, SavedText, SavedCaption, QMessageBox::NoIcon);
    logAction(caption, result.docNo);
    ToggleEditMode();
    if (LoadHeaderList())
        HeaderList->Locate(m_consts.Key(), result.docNo);
    LoadDocument(result.docNo);
}

TSaveResult TFacilityDocWindow::SendVoidOrDelete()
{
    return callServer(m_action == FacilityDocs::Void ? FacilityDocs::Void : FacilityDocs::Delete, DocNo(), {}, {});
}

void TFacilityDocWindow::DocVoidedOrDeleted(const TSaveResult &)
{
    // Only a void or delete that was done is logged.
    logAction(m_action == FacilityDocs::Void ? SpeedButton3->text() : SpeedButton4->text(), DocNo());
    if (m_action != FacilityDocs::Delete)
        return;
    const int at = HeaderList->RecNo();
    LoadHeaderList();
    if (HeaderList->RecordCount() > 0)
        HeaderList->SetRecNo(std::clamp(at, 0, HeaderList->RecordCount() - 1));
    LoadListedDoc();
}

TSaveResult TFacilityDocWindow::WriteAudit(bool audited)
{
    return callServer(audited ? FacilityDocs::Audit : FacilityDocs::Unaudit, DocNo(), {}, {});
}

void TFacilityDocWindow::SpeedButton6Click()
{
    if (!m_editing)
        return;
    const QString back = m_action == FacilityDocs::Add ? m_shownBeforeAdd : DocNo();
    ToggleEditMode();
    LoadDocument(back == Placeholder ? QString() : back);
}

// ============================================================== void and delete

void TFacilityDocWindow::SpeedButton3Click()
{
    if (m_editing || !checkDocAction(FacilityDocs::Void))
        return;
    const QString no = DocNo();
    // The maker voids at once; the supervisor is asked first.
    if (m_rights.UserCode == m_rights.Supervisor
        && Shell::Message(this,
                          u"确定要作废,"_s + m_consts.NumberLabelText() + u"为 "_s + no
                              + u" 这条记录吗？一旦作废将无法恢复。"_s,
                          CaptionShort, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes) {
        ShowDocStatus();
        UpdateAuditMenu();
        return;
    }
    PostVoidOrDelete();
    ShowDocStatus();
    UpdateAuditMenu();
}

void TFacilityDocWindow::SpeedButton4Click()
{
    if (m_editing || !checkDocAction(FacilityDocs::Delete))
        return;
    const QString no = DocNo();
    if (Shell::Message(this,
                       u"确定要删除,"_s + m_consts.NumberLabelText() + u"为 "_s + no
                           + u" 这条记录吗？一旦删除将无法恢复。"_s,
                       CaptionShort, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes) {
        ShowDocStatus();
        UpdateAuditMenu();
        return;
    }
    if (!PostVoidOrDelete())
        LoadDocument(no);   // shown as the database holds it
}

// ============================================================== audit

void TFacilityDocWindow::ShenHeYesClick()
{
    const QString no = DocNo();
    if (!no.isEmpty() && !m_editing && !RefusedRight(m_rights.Audit))
        if (const TSaveResult r = WriteAudit(true); !r)
            Answer::Say(this, r, ActionFailedText, Caption, QMessageBox::Warning);
    ShowDocStatus();
    UpdateAuditMenu();
}

void TFacilityDocWindow::ShenHeNoClick()
{
    const QString no = DocNo();
    if (!no.isEmpty() && !m_editing && !RefusedRight(m_rights.Audit))
        if (const TSaveResult r = WriteAudit(false); !r)
            Answer::Say(this, r, ActionFailedText, Caption, QMessageBox::Warning);
    ShowDocStatus();
    UpdateAuditMenu();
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

bool TFacilityDocWindow::openPrintData()
{
    try {
        OpenPrintComp();
        return true;
    } catch (const std::exception &) {
        Shell::Message(this, ActionFailedText, Caption, QMessageBox::Critical);
        return false;
    }
}

QList<QAbstractItemModel *> TFacilityDocWindow::printDataSets() const
{
    return {CDT, CDM, fm_data->QueryPrintComp};
}

QStringList TFacilityDocWindow::printAliases() const
{
    return {u"TOP"_s, u"Main"_s, u"OtherDanJuNameComp"_s};
}

void TFacilityDocWindow::RunPrint(const QString &templateName, bool design)
{
    if (DocNo().isEmpty() || !CDT->Active()) {
        Shell::Message(this, u"没有您要打印的记录"_s, Caption, QMessageBox::Information);
        return;
    }
    if (!openPrintData())
        return;
    RunReportFile(templateName, printDataSets(), printAliases(), {u"state="_s + DBEdit10->text()}, design, true, this);
}

void TFacilityDocWindow::NPrAClick()
{
    RunPrint(PricedTemplateName(m_consts.FuncId), false);
}

void TFacilityDocWindow::NPrCClick()
{
    if (DocNo().isEmpty() || !CDT->Active() || !openPrintData())
        return;
    PrintDirect(PricedTemplateName(m_consts.FuncId), printDataSets(), printAliases(), {u"state="_s + DBEdit10->text()},
                CheckBoxPrint->isChecked(), CaptionShort);
}

// ============================================================== the find dialog

namespace {
// The typed text is searched as it stands: wildcards and quotes in it match only themselves.
QString likePattern(const QString &text)
{
    QString t = text;
    t.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
    return u"%"_s + t + u"%"_s;
}
} // namespace

TFacilityFindForm::TFacilityFindForm(TFacilityDocWindow *window) : QDialog(window), m_window(window)
{
    const TFacilityDocConsts &c = window->Consts();
    setObjectName(L(c.FindClassName));
    setWindowTitle(L(c.FindCaption));
    auto *layout = new QVBoxLayout(this);

    auto *rows = new QGridLayout;
    rows->addWidget(new QLabel(u"按时间段"_s, this), 0, 0);
    DateTimePicker1 = new QDateEdit(QDate::currentDate(), this);
    DateTimePicker1->setObjectName(u"DateTimePicker1"_s);
    DateTimePicker1->setDisplayFormat(u"yyyy/MM/dd"_s);
    DateTimePicker1->setCalendarPopup(true);
    rows->addWidget(DateTimePicker1, 0, 1);
    rows->addWidget(new QLabel(u"至"_s, this), 0, 2);
    DateTimePicker2 = new QDateEdit(QDate::currentDate(), this);
    DateTimePicker2->setObjectName(u"DateTimePicker2"_s);
    DateTimePicker2->setDisplayFormat(u"yyyy/MM/dd"_s);
    DateTimePicker2->setCalendarPopup(true);
    rows->addWidget(DateTimePicker2, 0, 3);
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2})
        d->setMinimumWidth(d->fontMetrics().horizontalAdvance(u"2026-12-31"_s) + 40);
    BitBtn3 = new QPushButton(u"刷  新"_s, this);
    rows->addWidget(BitBtn3, 0, 4);
    rows->addWidget(new QLabel(u"查询条件"_s, this), 1, 0);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(u"ComboBox1"_s);
    ComboBox1->addItems(split(c.SearchTitles));
    m_searchFields = split(c.SearchFields);
    rows->addWidget(ComboBox1, 1, 1);
    rows->addWidget(new QLabel(u"内容"_s, this), 1, 2);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(u"Edit1"_s);
    rows->addWidget(Edit1, 1, 3);
    BitBtn4 = new QPushButton(u"刷  新 &R"_s, this);
    rows->addWidget(BitBtn4, 1, 4);
    rows->setColumnStretch(3, 1);
    layout->addLayout(rows);

    auto *states = new QGroupBox(this);
    auto *stateRow = new QHBoxLayout(states);
    auto *group = new QButtonGroup(this);
    auto radio = [&](const QString &name, const QString &text, int mode) {
        auto *r = new QRadioButton(text, states);
        r->setObjectName(name);
        stateRow->addWidget(r);
        group->addButton(r, mode);
        return r;
    };
    RadioButton1 = radio(u"RadioButton1"_s, u"已审核"_s, Audited);
    RadioButton2 = radio(u"RadioButton2"_s, u"未审核"_s, Unaudited);
    RadioButton3 = radio(u"RadioButton3"_s, u"已作废"_s, Void);
    RadioButton4 = radio(u"RadioButton4"_s, u"全部"_s, All);
    stateRow->addStretch();
    connect(group, &QButtonGroup::idClicked, this, [this](int mode) { RunMode(mode); });
    layout->addWidget(states);

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    const QStringList fields = split(c.FindFields);
    const QStringList titles = split(c.FindTitles);
    QVector<TColumnEh> cols;
    for (int i = 0; i < fields.size(); ++i) {
        TColumnEh col(fields[i], titles.value(i, fields[i]), i == 0 ? 110 : 120);
        col.ReadOnly = true;
        cols << col;
    }
    DBGridEh1->SetColumns(cols);
    DBGridEh1->SetDataSet(window->HeaderList);
    BindGridCursor(DBGridEh1, window->HeaderList);
    layout->addWidget(DBGridEh1, 1);
    connect(DBGridEh1, &QAbstractItemView::clicked, this, [this] {
        if (m_window)
            m_window->LoadListedDoc();
    });
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, [this] {
        if (m_window)
            m_window->LoadListedDoc();
        accept();
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = new QPushButton(u"选 定 &X"_s, this);
    BitBtn2 = new QPushButton(u"退 出 &Q"_s, this);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    for (QPushButton *b : {BitBtn3, BitBtn4, BitBtn1, BitBtn2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(BitBtn3, &QPushButton::clicked, this, [this] { RunMode(DateRange); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { RunMode(FieldSearch); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (m_window)
            m_window->LoadListedDoc();
        accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    Edit1->setFocus();
    resize(560, 440);
}

void TFacilityFindForm::keyPressEvent(QKeyEvent *event)
{
    // Enter in the text box only moves on to its button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (Edit1->hasFocus())
            BitBtn4->setFocus();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFacilityFindForm::RunMode(int mode)
{
    if (!m_window)
        return false;
    QString statement = u"List"_s;
    QVariantMap params;
    switch (mode) {
    case Audited: statement = u"Audited"_s; break;
    case Unaudited: statement = u"Unaudited"_s; break;
    case Void: statement = u"Void"_s; break;
    case DateRange:
        // The whole of the last day counts.
        statement = u"Dates"_s;
        params.insert(u"d1"_s, DateTimePicker1->date().toString(u"yyyy-MM-dd"_s));
        params.insert(u"d2"_s, DateTimePicker2->date().addDays(1).toString(u"yyyy-MM-dd"_s));
        break;
    case FieldSearch: {
        const int i = ComboBox1->currentIndex();
        if (ComboBox1->currentText().trimmed().isEmpty() || i < 0 || i >= m_searchFields.size()) {
            Shell::Message(this, u"请选择条件"_s, Caption, QMessageBox::Information);
            return false;
        }
        statement = u"Field"_s;
        params.insert(u"col"_s, m_searchFields[i]);
        params.insert(u"t"_s, likePattern(Edit1->text().trimmed()));
        break;
    }
    default: break;
    }
    TClientDataSet *list = m_window->HeaderList;
    try {
        list->Close();
        list->SetStatement(statement);
        list->SetParams(params);
        list->Open();
        list->First();
    } catch (const TDbError &) {
        Shell::Message(this, ActionFailedText, Caption, QMessageBox::Critical);
        return false;
    }
    m_window->LoadListedDoc();
    return true;
}
