/*
 * Builds the window in which one goods record is entered or edited, and carries its values to and
 * from the list's dataset. The constructor lays out three groups of boxes, and the first show
 * loads them and takes the snapshot that later tells whether anything was typed. showRow fills the
 * boxes from a record, Texts collects them again by field name, and post writes finished values
 * into the list's dataset and applies them to the server. Each box carries its field name as
 * object name, which ties together loading, collecting, focus and double-click handling.
 */
#include "masterdata/enggoodsdlg.h"

#include "core/dialogparts.h"
#include "core/pickdispatch.h"
#include "core/rights.h"
#include "core/shownvalues.h"
#include "masterdata/WmainEngGL.h"
#include "masterdata/enggoods.h"
#include "masterdata/mdcommon.h"
#include "platform/dataset/dberror.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

void TDropDownComboBox::showPopup()
{
    // The signal goes out before the list opens, so a directly connected slot such as
    // FillCategories has filled the items by the time they are drawn.
    emit DropDown();
    QComboBox::showPopup();
}

TEngGoodsDialog::TEngGoodsDialog(TWmainEgGL *list, int funcId, bool editing)
    : QDialog(list), m_list(list), m_funcId(funcId), m_rows(this, m_boxes)
{
    auto *layout = new QVBoxLayout(this);
    // The groups and the remark scroll where the desktop is too small; the buttons stay in view.
    QWidget *body = AddScrollingBody(this, layout);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto *groups = new QHBoxLayout;
    bodyLayout->addLayout(groups);
    auto group = [this, groups](const QString &title) {
        auto *box = new QGroupBox(title, this);
        auto *g = new QGridLayout(box);
        groups->addWidget(box, 0, Qt::AlignTop);
        return g;
    };
    // All three groups must stand before connectBoxes below, which looks boxes up by name across
    // groups and installs the event filter on those collected in m_boxes.
    buildBasicGroup(group(u"基本资料"_s), editing);
    buildStockGroup(group(u"仓库"_s), editing);
    buildOtherGroup(group(u"其它信息"_s), editing);
    MemoRemark = new QPlainTextEdit(this);
    MemoRemark->setObjectName(u"bz"_s);
    MemoRemark->setMaximumHeight(80);
    bodyLayout->addWidget(m_rows.Label(u"货品备注："_s));
    bodyLayout->addWidget(MemoRemark);

    m_buttonRow = AddSaveExitRow(this, layout, BitBtn1, BitBtn2);
    connectBoxes();
    FitDialogToDesktop(this);
}

TDropDownComboBox *TEngGoodsDialog::combo(const QString &field, const QStringList &items, bool typed)
{
    auto *c = new TDropDownComboBox(this);
    c->setObjectName(field);
    c->setEditable(typed);
    c->addItems(items);
    // Adding items to an empty combo box selects the first one. Without this reset Texts would
    // report that item as the user's choice.
    c->setCurrentIndex(-1);
    return c;
}

// "基本资料": code, name, model, kind, the units and their conversion, the opening stock, the state.
void TEngGoodsDialog::buildBasicGroup(QGridLayout *g, bool editing)
{
    const TFieldRows &f = m_rows;
    int row = 0;
    // Disabled for typing, yet still among the boxes that Texts collects, so the shown code
    // travels with the other values.
    QLineEdit *code = f.Line(u"bm"_s);
    code->setEnabled(false);
    g->addWidget(f.Label(u"货品编码："_s), row, 0);
    g->addWidget(code, row++, 1, 1, 3);
    g->addWidget(f.Label(u"货品名称："_s, true), row, 0);
    g->addWidget(f.Line(u"mcxh"_s), row++, 1, 1, 3);
    g->addWidget(f.Label(u"货品规格："_s, true), row, 0);
    g->addWidget(f.Line(u"gg"_s), row++, 1, 1, 3);
    // Free text only when editing, so that a stored kind outside these five can still be shown;
    // showRow sets the text of an editable box directly.
    ComboBoxHpsx = combo(u"hpsx"_s, {u"原料"_s, u"物料"_s, u"半成品"_s, u"制成品"_s, u"商品"_s}, editing);
    g->addWidget(f.Label(u"货品属性："_s), row, 0);
    g->addWidget(ComboBoxHpsx, row++, 1, 1, 3);
    QLineEdit *unit = f.Line(u"dw"_s);
    unit->setToolTip(u"鼠标双击选择单位"_s);
    g->addWidget(f.Label(u"采购单位："_s, true), row, 0);
    g->addWidget(unit, row++, 1, 1, 3);
    // One purchase unit = conversion * base unit.
    auto *conv = new QHBoxLayout;
    auto *unitEcho = new QLabel(this);
    unitEcho->setMinimumWidth(40);
    // The label repeats the purchase unit so that the row reads as an equation: K in the unit box,
    // 1000 as factor and PCS as base unit show K = 1000 * PCS.
    connect(unit, &QLineEdit::textChanged, unitEcho, &QLabel::setText);
    conv->addWidget(unitEcho);
    conv->addWidget(new QLabel(u"="_s, this));
    QLineEdit *factor = f.Line(u"Hdw"_s);
    ApplyKeyFilter(factor, TKeyFilter::Decimal);
    conv->addWidget(factor, 1);
    conv->addWidget(new QLabel(u"*"_s, this));
    QLineEdit *base = f.Line(u"CDW"_s);
    base->setToolTip(u"鼠标双击选择单位"_s);
    conv->addWidget(base, 1);
    g->addWidget(f.Label(u"换算关系"_s, true), row, 0);
    g->addLayout(conv, row++, 1, 1, 3);
    g->addWidget(new QLabel(u"基本单位<font color=red>*</font>  如:1K=1000PCS"_s, this), row++, 1, 1, 3);
    // The key filter lets decimals through; that the stock is a whole number of at least 0 is
    // enforced by EngGoods::CheckEntry.
    QLineEdit *stock = f.Line(u"startnu"_s);
    ApplyKeyFilter(stock, TKeyFilter::Decimal);
    g->addWidget(f.Label(u"期初库存量："_s, true), row, 0);
    g->addWidget(stock, row++, 1, 1, 3);
    QLineEdit *state = f.Line(u"HPZTai"_s);
    state->setReadOnly(true);
    g->addWidget(f.Label(u"状态："_s), row, 0);
    g->addWidget(state, row++, 1, 1, 3);
}

// "仓库": warehouse, category, ABC class, feature code.
void TEngGoodsDialog::buildStockGroup(QGridLayout *g, bool editing)
{
    const TFieldRows &f = m_rows;
    int row = 0;
    // Left empty here: fillWarehouses loads the warehouses, and the categories wait until their
    // list is dropped down, because they depend on the warehouse chosen by then.
    ComboBoxCk = combo(u"ck"_s, {}, false);
    g->addWidget(f.Label(u"货品存放仓："_s), row, 0);
    g->addWidget(ComboBoxCk, row++, 1);
    ComboBoxLeiBie = combo(u"leibie"_s, {}, false);
    g->addWidget(f.Label(u"货品所属类别："_s), row, 0);
    g->addWidget(ComboBoxLeiBie, row++, 1);
    ComboBoxLb = combo(u"lb"_s, {u"A"_s, u"B"_s, u"C"_s}, false);
    g->addWidget(f.Label(u"ABC类："_s), row, 0);
    g->addWidget(ComboBoxLb, row++, 1);
    g->addWidget(f.Label(u"特性代码(自定义项)："_s), row, 0);
    g->addWidget(f.Line(u"bm2"_s), row++, 1);
    connect(ComboBoxLeiBie, &TDropDownComboBox::DropDown, this, &TEngGoodsDialog::FillCategories);
    // Categories belong to a warehouse. The list is emptied as soon as the warehouse list opens,
    // before a choice is made, so picking the same warehouse again clears it too.
    if (editing)
        connect(ComboBoxCk, &TDropDownComboBox::DropDown, ComboBoxLeiBie, &QComboBox::clear);
}

// "其它信息": prices, stock limits, who made it and when, substitute, maker, tax.
void TEngGoodsDialog::buildOtherGroup(QGridLayout *g, bool editing)
{
    const TFieldRows &f = m_rows;
    int row = 0;
    const std::pair<const char *, const char *> prices[] = {{"InPrice", "入库价："}, {"OutPrice", "出库价："}};
    // The list's user without the unit-price right sees no price boxes; the
    // values stay in them and are written back as they were.
    const bool showPrices = !(m_list && RightRefuses(m_list->PriceRight()));
    for (const auto &[field, text] : prices) {
        QLineEdit *e = f.Line(QLatin1String(field));
        ApplyKeyFilter(e, TKeyFilter::Decimal);
        QLabel *caption = f.Label(QString::fromUtf8(text));
        g->addWidget(caption, row, 0);
        g->addWidget(e, row++, 1);
        // Caption and box are hidden together but still created, because the average calculation
        // and Texts look the price boxes up whether or not they are visible.
        caption->setVisible(showPrices);
        e->setVisible(showPrices);
    }
    QLineEdit *average = f.Line(u"Price"_s);
    // Not typed by the user: the average is set from the two prices by the handler in
    // connectBoxes.
    average->setEnabled(false);
    QLabel *averageCaption = f.Label(u"平均价："_s);
    g->addWidget(averageCaption, row, 0);
    g->addWidget(average, row++, 1);
    averageCaption->setVisible(showPrices);
    average->setVisible(showPrices);
    const std::pair<const char *, const char *> limits[] = {{"DepotUp", "库存上限："}, {"DepotDown", "库存下限："}};
    for (const auto &[field, text] : limits) {
        QLineEdit *e = f.Line(QLatin1String(field));
        ApplyKeyFilter(e, TKeyFilter::Decimal);
        g->addWidget(f.Label(QString::fromUtf8(text)), row, 0);
        g->addWidget(e, row++, 1);
    }
    QLineEdit *created = f.Line(u"dtime"_s);
    created->setEnabled(false);
    g->addWidget(f.Label(u"创建日期："_s), row, 0);
    g->addWidget(created, row++, 1);
    QLineEdit *creator = f.Line(u"user_name_bh"_s);
    creator->setEnabled(false);
    g->addWidget(f.Label(u"创建人代码："_s), row, 0);
    g->addLayout(f.Picked(creator, BtnCreator), row++, 1);
    // The button starts disabled, and PickCreator and the double-click handler both ask for its
    // state, so enabling it is what opens the choice of a creator.
    BtnCreator->setEnabled(false);
    BtnCreator->setVisible(editing);
    g->addWidget(f.Label(u"替代品货物："_s), row, 0);
    g->addLayout(f.Picked(f.Line(u"tidai"_s), BtnSubstitute), row++, 1);
    g->addWidget(f.Label(u"生产厂商："_s), row, 0);
    g->addLayout(f.Picked(f.Line(u"shchgsh"_s), BtnMaker), row++, 1);
    QLineEdit *edited = f.Line(u"EditTime"_s);
    edited->setEnabled(false);
    g->addWidget(f.Label(u"修改时间："_s), row, 0);
    g->addWidget(edited, row++, 1);
    QLineEdit *tax = f.Line(u"sbmc"_s);
    // Name and rate are read-only so that they change only along with the hidden tax id, through
    // PickTax.
    tax->setReadOnly(true);
    QLineEdit *rate = f.Line(u"sblv"_s);
    rate->setReadOnly(true);
    rate->setMaximumWidth(60);
    auto *taxRow = f.Picked(tax, BtnTax);
    taxRow->addWidget(rate);
    taxRow->addWidget(new QLabel(u"%"_s, this));
    g->addWidget(f.Label(u"税别："_s), row, 0);
    g->addLayout(taxRow, row++, 1);
    // Never visible: this box only carries the tax id from PickTax or showRow to Texts, so it
    // needs no caption and no place in the layout.
    f.Line(u"sbid"_s)->setVisible(false);
}

void TEngGoodsDialog::connectBoxes()
{
    connect(BitBtn1, &QPushButton::clicked, this, &TEngGoodsDialog::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnCreator, &QPushButton::clicked, this, &TEngGoodsDialog::PickCreator);
    connect(BtnSubstitute, &QPushButton::clicked, this, &TEngGoodsDialog::PickSubstitute);
    connect(BtnMaker, &QPushButton::clicked, this, &TEngGoodsDialog::PickMaker);
    connect(BtnTax, &QPushButton::clicked, this, &TEngGoodsDialog::PickTax);
    // Typing the purchase unit types the base unit too.
    connect(Box(u"dw"_s), &QLineEdit::textEdited, Box(u"CDW"_s), &QLineEdit::setText);
    auto average = [this] {
        // While showRow fills the boxes the prices change one by one; recalculating then could
        // replace the stored average with a computed one.
        if (m_showingRow)
            return;
        const QString avg = EngGoods::AveragePrice(ShownValues::StoredText(Box(u"InPrice"_s)),
                                                   ShownValues::StoredText(Box(u"OutPrice"_s)));
        // With a price missing or unreadable the earlier average stays in the box. Prices of 8 and
        // 10 set it to 9.
        if (!avg.isEmpty())
            Box(u"Price"_s)->setText(avg);
    };
    connect(Box(u"InPrice"_s), &QLineEdit::textChanged, this, average);
    connect(Box(u"OutPrice"_s), &QLineEdit::textChanged, this, average);
    // Only line edits in m_boxes are watched, so the Enter chain and the double-click pickers do
    // not start from the combo boxes or the remark.
    for (QLineEdit *e : std::as_const(m_boxes))
        e->installEventFilter(this);
}

TEngGoodsDialog::~TEngGoodsDialog() = default;

bool TEngGoodsDialog::SaveUnsavedInput()
{
    // The click handler returns nothing, so success is read from the window afterwards: still open
    // with input that differs from the snapshot means it was not saved.
    BitBtn1Click();
    // Saved: the dialog has closed, or stands on a fresh row for the next one.
    return !isVisible() || !m_inputAtShow.Differs();
}

void TEngGoodsDialog::reject()
{
    // The exit button and the Escape key both come through here, so neither can skip the question
    // about unsaved input.
    if (!MayCloseWindow(this))
        return;
    if (isVisible())   // a save on the way out may have closed it already
        QDialog::reject();
}

void TEngGoodsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can receive several show events. Loading again on a later one would overwrite what
    // the user has typed since.
    if (!m_shown) {
        m_shown = true;
        FormShow();
        // Taken after FormShow, so that the values it loads do not count as the user's input.
        TakeInputSnapshot();
    }
}

QWidget *TEngGoodsDialog::focusTarget(const QString &field) const
{
    // The remark is a QPlainTextEdit and not one of the line edits, so it is found by name here.
    if (field.compare(u"bz"_s, Qt::CaseInsensitive) == 0)
        return MemoRemark;
    return Box(field);
}

bool TEngGoodsDialog::eventFilter(QObject *watched, QEvent *event)
{
    const QString field = watched->objectName();
    if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QLineEdit *>(watched)) {
        // Object names keep the spelling of the field, such as CDW, so they are lowered before the
        // comparisons.
        const QString f = field.toLower();
        if (f == QLatin1String("dw")) {
            PickPurchaseUnit();
            return true;
        }
        if (f == QLatin1String("cdw")) {
            PickBaseUnit();
            return true;
        }
        if (f == QLatin1String("shchgsh")) {
            PickMaker();
            return true;
        }
        if (f == QLatin1String("tidai")) {
            PickSubstitute();
            return true;
        }
        if (f == QLatin1String("sbmc")) {
            PickTax();
            return true;
        }
        // Tested first, so that with the button disabled the double click goes on to the default
        // handling.
        if (f == QLatin1String("user_name_bh") && BtnCreator->isEnabled()) {
            PickCreator();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            for (const auto &[from, to] : std::as_const(m_enterChain)) {
                if (from.compare(field, Qt::CaseInsensitive) == 0) {
                    if (QWidget *w = focusTarget(to))
                        w->setFocus();
                    // Swallowed even when the target has no widget: passed on, Enter would reach
                    // the dialog and could press its default button.
                    return true;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

QVariantMap TEngGoodsDialog::Texts() const
{
    QVariantMap t;
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        // The state box holds the translated words and not the stored flag, so its text must not
        // be offered as a value.
        if (it.key() == QLatin1String("hpztai"))
            continue;
        t.insert(it.value()->objectName(), ShownValues::StoredText(it.value()));
    }
    for (TDropDownComboBox *c : {ComboBoxHpsx, ComboBoxCk, ComboBoxLeiBie, ComboBoxLb}) {
        // A fixed list without a selection is left out of the map, and StoredValues does not write
        // fields that are absent. An editable box is reported even when empty, which clears the
        // field.
        if (c->isEditable() || c->currentIndex() >= 0)
            t.insert(c->objectName(), c->currentText());
    }
    t.insert(u"bz"_s, MemoRemark->toPlainText());
    return t;
}

void TEngGoodsDialog::showRow(const QVariantMap &row)
{
    // A field the row lacks gives an empty text, so that nothing of the record shown before
    // remains in its box.
    auto value = [&row](const QString &field) {
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            if (it.key().compare(field, Qt::CaseInsensitive) == 0)
                return EngGoods::ShownText(it.value());
        return QString();
    };
    m_showingRow = true;
    for (QLineEdit *e : std::as_const(m_boxes)) {
        const QString field = e->objectName();
        ShownValues::Show(e, value(field), Goods::ShownKind(field),
                          ShownValues::ListFormat(m_list ? m_list->DBGridEh1 : nullptr, field), field);
    }
    m_showingRow = false;
    // Done after the loop, which has put the raw flag into this box: Y becomes 已审核, N becomes 未审核,
    // anything else empties it.
    Box(u"HPZTai"_s)->setText(EngGoods::AuditStateText(value(u"HPZTai"_s)).toString());
    // A value the list does not hold (a category before its list is filled)
    // is shown as the list's only item until the list drops down.
    for (TDropDownComboBox *c : {ComboBoxHpsx, ComboBoxCk, ComboBoxLeiBie, ComboBoxLb}) {
        const QString v = value(c->objectName());
        int i = c->findText(v);
        // Only an empty list takes the stored value as an item. With items present and no match, i
        // stays -1 and the box shows no choice.
        if (i < 0 && !v.isEmpty() && c->count() == 0) {
            c->addItem(v);
            i = 0;
        }
        if (c->isEditable())
            c->setCurrentText(v);
        else
            c->setCurrentIndex(i);
    }
    MemoRemark->setPlainText(value(u"bz"_s));
}

void TEngGoodsDialog::fillWarehouses()
{
    ComboBoxCk->clear();
    try {
        // On failure the message is shown and the list stays empty; the dialog itself remains
        // usable.
        ComboBoxCk->addItems(EngGoods::WarehouseNames());
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(this);
    }
    ComboBoxCk->setCurrentIndex(-1);
}

void TEngGoodsDialog::FillCategories()
{
    const QString warehouse = ComboBoxCk->currentText();
    // Without a warehouse there is nothing to ask the server for, so the present items stay.
    if (warehouse.isEmpty())
        return;
    // Remembered before the clear, so the choice survives a refill. When the new list does not
    // hold it, findText gives -1 and nothing is selected.
    const QString chosen = ComboBoxLeiBie->currentText();
    ComboBoxLeiBie->clear();
    try {
        ComboBoxLeiBie->addItems(EngGoods::CategoryNames(warehouse));
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(this);
    }
    ComboBoxLeiBie->setCurrentIndex(ComboBoxLeiBie->findText(chosen));
}

void TEngGoodsDialog::PickPurchaseUnit()
{
    QString r1, r2, r3;
    PickBasicData(QString::number(m_funcId), u"GetZiLiaoDanWei"_s, r1, r2, r3);
    Box(u"dw"_s)->setText(r1);
    // Both units become the same, so the factor is 1. The base unit is set by hand because setText
    // does not fire the textEdited link between the two boxes.
    Box(u"Hdw"_s)->setText(u"1"_s);
    Box(u"CDW"_s)->setText(r1);
}

void TEngGoodsDialog::PickBaseUnit()
{
    QString r1, r2, r3;
    PickBasicData(QString::number(m_funcId), u"GetZiLiaoDanWei"_s, r1, r2, r3);
    Box(u"CDW"_s)->setText(r1);
}

void TEngGoodsDialog::PickMaker()
{
    QString r1, r2, r3;
    PickBasicData(QString::number(m_funcId), u"GetGYSName"_s, r1, r2, r3);
    Box(u"shchgsh"_s)->setText(r1);
}

void TEngGoodsDialog::PickSubstitute()
{
    QString r1, r2, r3;
    PickBasicData(QString::number(m_funcId), u"GetHuoPinTiDaiPin"_s, r1, r2, r3);
    Box(u"tidai"_s)->setText(r1);
}

void TEngGoodsDialog::PickTax()
{
    QString r1, r2, r3;
    PickBasicData(QString::number(m_funcId), u"GetShuiBieName"_s, r1, r2, r3);
    // One pick answers with name, id and rate. The three are set together so that they keep
    // describing the same tax.
    Box(u"sbmc"_s)->setText(r1);
    Box(u"sbid"_s)->setText(r2);
    Box(u"sblv"_s)->setText(r3);
}

void TEngGoodsDialog::PickCreator()
{
    if (!BtnCreator->isEnabled())
        return;
    QString r1, r2, r3;
    PickBasicData(QString::number(m_funcId), u"GetHuoPinEditName"_s, r1, r2, r3);
    Box(u"user_name_bh"_s)->setText(r1);
}

void TEngGoodsDialog::refuse(const TMdResult &r)
{
    // The message comes first and the focus afterwards, so the cursor stands in the refused box
    // when the user returns to the dialog.
    r.Show(this);
    if (QWidget *w = focusTarget(r.focusField))
        w->setFocus();
}

TMdResult TEngGoodsDialog::post(const QVariantMap &values, bool insert)
{
    // Every text may be stored: said in the list's words before anything is sent.
    if (const TMdResult texts = CheckTexts(values, [](const QString &field) {
            for (const EngGoods::TColumn &c : EngGoods::ListColumns())
                if (field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
                    return QString::fromUtf8(c.caption);
            return field;
        }, u"wwl_main"_s);
        !texts.IsOk())
        return texts;
    TClientDataSet *cds = m_list->CDWLEngGL;
    QString refusal;
    try {
        if (insert) {
            cds->AppendRecord(values);
        } else {
            // An edit goes to the list's current row. Without one, this returns before any value
            // is touched, leaving no pending change behind.
            const int row = cds->RecNo();
            if (row < 0)
                return TMdResult::Fail(QString());
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                cds->SetValue(row, it.key(), it.value());
        }
        // Zero errors are tolerated. The server's messages are joined line by line into the text
        // shown to the user.
        if (cds->ApplyUpdates(0) != 0)
            refusal = cds->LastApplyMessages().join('\n');
    } catch (const TDbError &e) {
        refusal = e.Message();
    }
    // Changes still pending show that the server did not take the record. They are dropped, or
    // they would go out again with the next save.
    if (cds->ChangeCount() > 0) {
        // Not stored: the list shows what the server holds.
        discardUnapplied();
        return TMdResult::Fail(refusal);
    }
    return TMdResult::Done();
}

void TEngGoodsDialog::discardUnapplied()
{
    if (m_list && m_list->CDWLEngGL->ChangeCount() > 0)
        m_list->CDWLEngGL->CancelUpdates();
}

void TEngGoodsDialog::done(int result)
{
    // Accepting and rejecting both end here, so no unsent change stays in the list's dataset
    // however the dialog closes.
    discardUnapplied();
    QDialog::done(result);
}
