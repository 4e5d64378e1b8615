/*
 * Lays out one goods row in input boxes and hands their contents to Goods::SaveGoods. The base
 * class builds the form and finds line edits by field name through Box(), so loading, Values() and
 * focusing a refused field share one lookup. The first show runs the derived FormShow to fill the
 * form, then takes the snapshot that later tells typed input from loaded values. Adding starts
 * from a blank row and may go on to another after a save; editing starts from the list's current
 * record and closes once it is saved. Both refresh the list after a successful save.
 */
#include "masterdata/wgoodsdlg.h"

#include "core/datamodule.h"
#include "core/dialogparts.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "core/rights.h"
#include "core/shownvalues.h"
#include "core/systemlog.h"
#include "core/tablehelpers.h"
#include "masterdata/mdcommon.h"
#include "masterdata/mdgrid.h"
#include "masterdata/wmain_wl.h"
#include "platform/dataset/dberror.h"
#include "platform/shell/pickbox.h"
#include "platform/shell/shell.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TGoodsDialog::TGoodsDialog(Twlmain *list, int funcId, bool categoryTyped)
    : QDialog(list), m_list(list), m_funcId(funcId)
{
    auto *layout = new QVBoxLayout(this);
    // The boxes scroll where the desktop is too small; the buttons stay in view.
    auto *g = new QGridLayout(AddScrollingBody(this, layout));
    g->setContentsMargins(0, 0, 0, 0);
    // Ties the rows to m_boxes, where Box() later finds the line edits. Box() lowers the name it
    // is given, so Box("InPrice") looks up "inprice".
    const TFieldRows rows(this, m_boxes);
    auto line = [&rows](const QString &field) { return rows.Line(field); };
    auto label = [&rows](const QString &text, bool required) { return rows.Label(text, required); };
    int row = 0;
    QLineEdit *code = line(u"bm"_s);
    // Not for typing: the add dialog shows AutoNumberText here until a save returns a code, and
    // the edit dialog passes the text back as the key of the row to save.
    code->setReadOnly(true);
    g->addWidget(label(u"货品编码："_s, false), row, 0);
    g->addWidget(code, row++, 1);
    QLineEdit *feature = line(u"bm2"_s);
    ApplyKeyFilter(feature, TKeyFilter::FeatureCode);
    g->addWidget(label(u"特性代码："_s, false), row, 0);
    g->addWidget(feature, row, 1);
    g->addWidget(new QLabel(u"注：此项为自定义(可填可不填)"_s, this), row++, 2);
    g->addWidget(label(u"货品名称："_s, true), row, 0);
    g->addWidget(line(u"mcxh"_s), row++, 1);
    g->addWidget(label(u"货品规格："_s, true), row, 0);
    g->addWidget(line(u"gg"_s), row, 1);
    BtnCopyModel = new QPushButton(u"复制到规格(&F2)"_s, this);
    BtnCopyModel->setToolTip(u"将货品名称内容复制到货品规格里"_s);
    g->addWidget(BtnCopyModel, row++, 2);
    QLineEdit *unit = line(u"dw"_s);
    unit->setReadOnly(true);
    unit->setToolTip(Shell::PickBoxTip);   // a double click picks, as its "..." does
    // The box is read-only and has no double-click signal to connect to, so eventFilter catches
    // the double click.
    unit->installEventFilter(this);
    BtnUnit = new QPushButton(u"..."_s, this);
    BtnUnit->setFixedWidth(28);
    auto *uh = new QHBoxLayout;
    uh->addWidget(unit, 1);
    uh->addWidget(BtnUnit);
    g->addWidget(label(u"单位："_s, true), row, 0);
    g->addLayout(uh, row++, 1);
    ComboBoxLeiBie = new QComboBox(this);
    ComboBoxLeiBie->setObjectName(u"leibie"_s);
    // Editing passes true, so a row can show a category that is missing from the list. Adding
    // passes false, which limits the choice to the listed entries.
    ComboBoxLeiBie->setEditable(categoryTyped);
    g->addWidget(label(u"货品类别："_s, true), row, 0);
    g->addWidget(ComboBoxLeiBie, row++, 1);
    const std::pair<const char *, const char *> numbers[] = {{"InPrice", "单价1："},  {"OutPrice", "单价2："},
                                                             {"Price", "单价3："},    {"DepotUp", "存量上限："},
                                                             {"DepotDown", "存量下限："}};
    // The list's user without the unit-price right sees no price boxes; the
    // values stay in them and are written back as they were.
    const bool prices = !(list && RightRefuses(list->PriceRight()));
    for (const auto &[field, text] : numbers) {
        QLineEdit *e = line(QLatin1String(field));
        ApplyKeyFilter(e, TKeyFilter::Decimal);
        QLabel *caption = label(QString::fromUtf8(text), false);
        g->addWidget(caption, row, 0);
        g->addWidget(e, row++, 1);
        // The suffix test matches InPrice, OutPrice and Price, while DepotUp and DepotDown stay
        // visible. Hidden boxes remain in m_boxes, so Values() can still read them.
        if (!prices && QByteArray(field).endsWith("Price")) {
            caption->setVisible(false);
            e->setVisible(false);
        }
    }
    for (const auto &[field, text] : {std::pair{"user_name_bh", "创建人代码："}, std::pair{"dtime", "创建日期："},
                                      std::pair{"EditTime", "修改时间："}}) {
        QLineEdit *e = line(QLatin1String(field));
        e->setReadOnly(true);
        g->addWidget(label(QString::fromUtf8(text), false), row, 0);
        g->addWidget(e, row++, 1);
    }
    MemoRemark = new QPlainTextEdit(this);
    MemoRemark->setObjectName(u"bz"_s);
    MemoRemark->setMaximumHeight(80);
    g->addWidget(label(u"货品备注："_s, false), row, 0);
    g->addWidget(MemoRemark, row++, 1, 1, 2);
    // Written with the row, not shown.
    line(u"CDW"_s)->setVisible(false);
    line(u"Hdw"_s)->setVisible(false);

    AddSaveExitRow(this, layout, BitBtn1, BitBtn2);
    // An auto-default button in a dialog can be pressed by Enter from another box. Turning this
    // off keeps Enter from copying the name or opening the unit picker by accident.
    for (QPushButton *b : {BtnCopyModel, BtnUnit})
        b->setAutoDefault(false);

    connect(BtnCopyModel, &QPushButton::clicked, this, &TGoodsDialog::BtnCopyModelClick);
    connect(BtnUnit, &QPushButton::clicked, this, &TGoodsDialog::BtnUnitClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TGoodsDialog::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // The "&" in the caption gives only Alt+F, so the plain F2 key needs its own shortcut. Going
    // through click() keeps F2 without effect whenever the button is disabled.
    auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, BtnCopyModel, &QPushButton::click);
    FitDialogToDesktop(this);
}

TGoodsDialog::~TGoodsDialog() = default;

// BitBtn1Click returns nothing, so the outcome is read from the form afterwards. A refused save
// leaves the dialog visible with input that still differs from the snapshot, which gives false and
// keeps the window open.
bool TGoodsDialog::SaveUnsavedInput()
{
    BitBtn1Click();
    // Saved: the dialog has closed, or stands on a fresh row for the next one.
    return !isVisible() || !m_inputAtShow.Differs();
}

// Esc and the window's X reach this through QDialog, and the exit button is connected to it, so
// the question about unsaved input is asked on each of these ways out. accept() does not pass
// here.
void TGoodsDialog::reject()
{
    if (!MayCloseWindow(this))
        return;
    if (isVisible())   // a save on the way out may have closed it already
        QDialog::reject();
}

void TGoodsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events can come again, for example after the window was minimised. Without the flag
    // FormShow would run again and overwrite what the user has typed. The snapshot has to follow
    // FormShow, or the loaded values would count as typed input.
    if (!m_shown) {
        m_shown = true;
        FormShow();
        TakeInputSnapshot();
    }
}

// Call this before a category is set, because it clears the box and ends with nothing selected. A
// database error is shown and the dialog stays usable with the names read so far.
void TGoodsDialog::fillCategories()
{
    ComboBoxLeiBie->clear();
    try {
        TADOQuery *q = fm_data->QViewLeiBieShow;
        q->Open(u"select * from wwl_leibie order by leibid, leibie"_s);
        for (int r = 0; r < q->RecordCount(); ++r)
            ComboBoxLeiBie->addItem(q->Value(r, u"leibie"_s).toString());
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(this);
    }
    // Adding items to an empty combo box selects the first one, so the selection is removed;
    // otherwise a category nobody chose could be saved.
    ComboBoxLeiBie->setCurrentIndex(-1);
}

QVariantMap TGoodsDialog::Values() const
{
    QVariantMap v;
    // The category and the remark live in a combo box and a memo, not in m_boxes, so they are read
    // by name. Any other editable field needs a line edit, since Box() gives null for an unknown
    // name.
    for (const QString &f : Goods::EditableFields()) {
        if (f == QLatin1String("leibie"))
            v.insert(f, ComboBoxLeiBie->currentText());
        else if (f == QLatin1String("bz"))
            v.insert(f, MemoRemark->toPlainText());
        else
            v.insert(f, ShownValues::StoredText(Box(f)));   // a shown price keeps its stored value
    }
    return v;
}

void TGoodsDialog::BtnCopyModelClick()
{
    QLineEdit *specText = Box(u"gg"_s);
    specText->setText(Goods::CopyNameToSpec(Box(u"mcxh"_s)->text(), specText->text()));
}

void TGoodsDialog::BtnUnitClick()
{
    QString r1, r2, r3;
    PickBasicData(QString::number(m_funcId), u"GetZiLiaoDanWei"_s, r1, r2, r3);
    // The picked unit goes into the shown box and the hidden CDW box, and Hdw is set back to 1, so
    // these three change together.
    Box(u"dw"_s)->setText(r1);
    Box(u"CDW"_s)->setText(r1);
    Box(u"Hdw"_s)->setText(u"1"_s);
}

bool TGoodsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Box(u"dw"_s) && event->type() == QEvent::MouseButtonDblClick) {
        BtnUnitClick();
        // Returning true ends the event here, so the line edit does not also select a word.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// accept() and reject() both end in done(), which makes it the one place to close the category
// query shared through fm_data.
void TGoodsDialog::done(int result)
{
    if (fm_data)
        fm_data->QViewLeiBieShow->Close();
    QDialog::done(result);
}

// ---------------------------------------------------------------------------

Twladd::Twladd(Twlmain *list) : TGoodsDialog(list, Goods::AddFuncId, false)
{
    setObjectName(u"Twladd"_s);
    setWindowTitle(u"货品增加"_s);
    // These are the boxes where Enter moves on to the next one. The specification and the lower
    // stock limit are left out because the chain in eventFilter does not lead on from them.
    for (const char *f : {"bm2", "mcxh", "InPrice", "OutPrice", "Price", "DepotUp"})
        Box(QLatin1String(f))->installEventFilter(this);
}

// Used on the first show and again when the user goes on adding after a save. Clearing m_boxes as
// a whole also empties the hidden CDW and Hdw, so no unit data of the previous goods is carried
// over.
void Twladd::newRow()
{
    for (QLineEdit *e : std::as_const(m_boxes))
        e->clear();
    MemoRemark->clear();
    ComboBoxLeiBie->setCurrentIndex(-1);
    Box(u"bm"_s)->setText(AutoNumberText);
    ShownValues::Show(Box(u"dtime"_s), m_loginDate, ShownValues::TKind::Date);
    Box(u"user_name_bh"_s)->setText(m_userCode);
    Box(u"mcxh"_s)->setFocus();
    // Taken last, so that the filled-in date, user and code placeholder do not count as typed
    // input.
    TakeInputSnapshot();
}

void Twladd::FormShow()
{
    // Has to come before newRow(), which writes the user code and login date into the boxes.
    GetLoginUser(m_userName, m_userCode, m_loginDate);
    m_openTime = LogMoment();
    fillCategories();
    newRow();
}

void Twladd::BitBtn1Click()
{
    Goods::TSave save;
    save.mode = Goods::TMode::Add;
    save.values = Values();
    save.openTime = m_openTime;
    const TMdResult r = Goods::SaveGoods(save);
    // Done before the result is checked, so a code that was set is shown even when the save
    // failed.
    if (!save.code.isEmpty())
        Box(u"bm"_s)->setText(save.code);
    if (!r.IsOk()) {
        r.Show(this);
        // Box() gives null for an empty name or a field without a line edit, such as the category;
        // the focus then stays where it is.
        if (QLineEdit *e = Box(r.focusField))
            e->setFocus();
        return;
    }
    // Comes before the question, so the list is refreshed whether or not the user goes on adding.
    m_list->Refresh(save.code);
    if (Shell::Message(this, u"保存成功!,你还要继续添加吗？"_s, u"提示"_s, QMessageBox::Information,
                       QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        newRow();
    else
        accept();
}

bool Twladd::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            static const QStringList chain{u"bm2"_s,      u"mcxh"_s,  u"gg"_s,      u"InPrice"_s,
                                           u"OutPrice"_s, u"Price"_s, u"DepotUp"_s, u"DepotDown"_s};
            // Enter in mcxh (index 1) moves to gg (index 2). DepotDown is at index 7 and 7 + 1 is
            // not below 8, so the chain ends there; gg is excluded by name. In these two the key
            // goes on to the dialog's usual handling.
            const int at = chain.indexOf(watched->objectName());
            if (at >= 0 && at + 1 < chain.size() && watched->objectName() != QLatin1String("gg")) {
                Box(chain.at(at + 1))->setFocus();
                return true;
            }
        }
    }
    return TGoodsDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

Twledit::Twledit(Twlmain *list) : TGoodsDialog(list, Goods::EditFuncId, true)
{
    setObjectName(u"Twledit"_s);
    setWindowTitle(u"货品修改"_s);
}

void Twledit::FormShow()
{
    m_openTime = LogMoment();
    fillCategories();
    // Kept as loaded for the save, including columns that have no box. fillCategories has to run
    // first, as it would wipe a category set below.
    m_row = CurrentRowValues(m_list->Query());
    for (auto it = m_row.cbegin(); it != m_row.cend(); ++it) {
        const QString text = it.value().isNull() ? QString() : it.value().toString();
        // Column names are compared without regard to case, because their spelling comes from the
        // query and not from this code.
        if (it.key().compare(u"leibie"_s, Qt::CaseInsensitive) == 0)
            ComboBoxLeiBie->setCurrentText(text);
        else if (it.key().compare(u"bz"_s, Qt::CaseInsensitive) == 0)
            MemoRemark->setPlainText(text);
        else if (QLineEdit *e = Box(it.key()))
            ShownValues::Show(e, text, Goods::ShownKind(it.key()),
                              ShownValues::ListFormat(m_list ? m_list->DBGridEh1 : nullptr, it.key()), it.key());
    }
    Box(u"mcxh"_s)->setFocus();
}

void Twledit::BitBtn1Click()
{
    Goods::TSave save;
    save.mode = Goods::TMode::Edit;
    save.values = Values();
    save.code = Box(u"bm"_s)->text();
    save.openTime = m_openTime;
    // The mark and the shown values come from the row as it was loaded, not from the list's
    // present record, so the save gets the state the user started from.
    save.mark = ReadMark(m_row);
    save.shown = m_row;
    const TMdResult r = Goods::SaveGoods(save);
    if (!r.IsOk()) {
        r.Show(this);
        if (QLineEdit *e = Box(r.focusField))
            e->setFocus();
        return;
    }
    m_list->Refresh(save.code);
    Shell::Message(this, u"保存成功"_s, u"提示"_s, QMessageBox::Information);
    accept();
}
