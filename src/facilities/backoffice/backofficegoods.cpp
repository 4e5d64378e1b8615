/*
 * Keeps the back-office goods: a list window that searches, deletes and picks, and two dialogs on
 * a common base that add and edit one record. The list reads through its dataset on DP_H_Main,
 * while changes go to the server through BackOfficeGoods::Call, after which the dataset is opened
 * again. The dialogs get the list's dataset and refresh it themselves after a save. A single pick
 * target, set by the entry window, decides at the list's first show which statements it runs, and
 * at each pick whether the row becomes an entry line or opens for editing.
 */
#include "facilities/backoffice/backofficegoods.h"
#include "platform/shell/typednumber.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/rights.h"
#include "core/shownvalues.h"
#include "docwindow/doctoolbar.h"
#include "docwindow/servercall.h"
#include "facilities/utilities/facilitydoc.h"
#include "facilities/utilities/utilitycalc.h"
#include "masterdata/mdcommon.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridformat.h"
#include "platform/shell/shell.h"

#include <QCloseEvent>
#include <optional>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString Hint = u"提示"_s;
// A QPointer turns null when its window is destroyed, so PickTarget() cannot hand out a dangling
// pointer.
QPointer<TFacilityDocWindow> &pickTarget()
{
    static QPointer<TFacilityDocWindow> target;
    return target;
}
TH_HPZL::TDialogRunner &dialogRunner()
{
    static TH_HPZL::TDialogRunner runner;
    return runner;
}
// The callers keep the dialog on their stack, so a replacement runner must be finished with the
// pointer when it returns.
void runDialog(TBackOfficeGoodsDialog *d)
{
    if (dialogRunner())
        dialogRunner()(d);
    else
        d->exec();
}

// The search conditions and their columns.
const QStringList ConditionTitles{u"货品编号"_s, u"货品名称"_s, u"货品规格"_s, u"组别"_s,
                                  u"初期库存量"_s, u"单位"_s, u"仓库"_s, u"备注"_s};
// Matched to ConditionTitles by position: "货品规格" is at index 2 there and gives "gg" here. Both
// lists must be changed together.
const QStringList ConditionFields{u"BM"_s, u"mcxh"_s, u"gg"_s, u"ZuBie"_s, u"SHL"_s, u"dw"_s, u"ck"_s, u"bz"_s};

// Makes a "contains" pattern in which typed wildcards stand for themselves. The backslash must be
// doubled first: done last, it would also double those put before % and _, and free the wildcards
// again. "50%" becomes "%50\%%"; empty text becomes "%%", which matches every value that is not
// null.
QString likePattern(const QString &text)
{
    QString t = text;
    t.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
    return u"%"_s + t + u"%"_s;
}

// Null gives empty text. Numbers are written with 15 significant digits, which hides binary
// rounding: 0.30000000000000004 reads "0.3".
QString valueText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        // NaN and the infinities (older rows, kept) as they are stored, never as 0.
        if (const std::optional<double> n = TypedNumber::Of(v))
            return QString::number(*n, 'g', 15);
        return GridFormat::PlainText(v);
    }
    return v.toString();
}

} // namespace

namespace BackOfficeGoods {

// There is one target for the whole program, so a later call replaces the earlier window; null
// withdraws it.
void SetPickTarget(TFacilityDocWindow *window)
{
    pickTarget() = window;
}

TFacilityDocWindow *PickTarget()
{
    return pickTarget();
}

// Gets the names for a drop-down. Without a data module, or when the call fails, the result is
// empty and the user is told nothing, so a box merely has no choices. Names are trimmed, blanks
// are dropped, and the server's order is kept.
QStringList ServerNames(const QString &method)
{
    QStringList names;
    if (!fm_data)
        return names;
    // The one empty argument is the slot the answer comes back in; it is read from position 0
    // after the call.
    QVariantList args{QVariant()};
    try {
        fm_data->CallServer(method, args);
    } catch (const TDbError &) {
        return names;
    }
    // Every element the server returns that holds a name, the last one included.
    for (const QVariant &v : args.value(0).toList())
        if (const QString n = v.toString().trimmed(); !v.isNull() && !n.isEmpty())
            names << n;
    return names;
}

// The one way by which goods are added, changed and deleted here. Adding passes an empty code and
// reads the drawn one from the result's docNo; editing and deleting pass the record's code and put
// its row mark into values.
TSaveResult Call(int action, const QString &code, const QVariantMap &values)
{
    QVariantList args{action, code, values, QString(), QString()};
    // (A failure because the server's database was out of reach or busy is said as that.)
    return ServerCall::Call(Method, args, 3);
}

} // namespace BackOfficeGoods

// ============================================================== the drop-downs

TServerListCombo::TServerListCombo(const QString &method, bool editable, QWidget *parent)
    : QComboBox(parent), m_method(method)
{
    setEditable(editable);
}

// clear() drops the choice, so the text is saved first and put back. An editable box keeps it even
// when the server no longer lists it; a fixed box finds no such item, gets index -1 and shows
// nothing chosen.
void TServerListCombo::Refill()
{
    const QString current = currentText();
    clear();
    addItems(BackOfficeGoods::ServerNames(m_method));
    if (isEditable())
        setEditText(current);
    else
        setCurrentIndex(findText(current));
}

// Asks the server at each opening, so names added while the dialog is open appear.
void TServerListCombo::showPopup()
{
    Refill();
    QComboBox::showPopup();
}

// ============================================================== the dialogs

TBackOfficeGoodsDialog::TBackOfficeGoodsDialog(bool adding, TClientDataSet *list, QWidget *parent)
    : QDialog(parent), m_list(list)
{
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto edit = [this](const QString &name, bool enabled) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setEnabled(enabled);
        return e;
    };
    // The code is not typed: the server draws it when a record is added, and it is the key sent
    // when one is edited.
    DBEdit1 = edit(u"DBEdit1"_s, false);
    DBEdit2 = edit(u"DBEdit2"_s, true);
    DBEdit3 = edit(u"DBEdit3"_s, true);
    DBComboBox4 = new TServerListCombo(u"GetDWName"_s, false, this);
    DBComboBox4->setObjectName(u"DBComboBox4"_s);
    DBEdit5 = edit(u"DBEdit5"_s, true);
    DBComboBox3 = new QComboBox(this);
    DBComboBox3->setObjectName(u"DBComboBox3"_s);
    DBComboBox3->setEditable(true);
    DBComboBox3->addItems(
        (adding ? u"饭堂,电工组,装配车间,工模部,注塑部,五金部,邦定部,B车间,其它"_s
                : u"饭堂,电工组,装配车间,工模部,注塑部,五金部,邦定部,D车间,其它"_s)
            .split(u','));
    // A combo box takes its first item as current when it is filled; without this line a new
    // record would start in the group "饭堂".
    DBComboBox3->setCurrentIndex(-1);
    DBComboBox1 = new TServerListCombo(u"GetCKName"_s, true, this);
    DBComboBox1->setObjectName(u"DBComboBox1"_s);
    DBMemo1 = new QPlainTextEdit(this);
    DBMemo1->setObjectName(u"DBMemo1"_s);
    DBMemo1->setMaximumHeight(70);
    DBEdit6 = edit(u"DBEdit6"_s, false);
    form->addRow(u"货品编码："_s, DBEdit1);
    form->addRow(u"货品名称："_s, DBEdit2);
    form->addRow(u"货品规格："_s, DBEdit3);
    form->addRow(u"单位："_s, DBComboBox4);
    form->addRow(u"初期库存量："_s, DBEdit5);
    form->addRow(u"组别："_s, DBComboBox3);
    form->addRow(u"货品仓库："_s, DBComboBox1);
    form->addRow(u"备注："_s, DBMemo1);
    form->addRow(u"创建人代码："_s, DBEdit6);
    // DBEdit7 exists only when adding, and SetValues uses that to tell a new record from an
    // existing one.
    if (adding) {
        DBEdit7 = edit(u"DBEdit7"_s, false);
        form->addRow(u"创建时间："_s, DBEdit7);
    }
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = new QPushButton(u"保  存 &S"_s, this);
    buttons->addWidget(BitBtn1);
    if (!adding) {
        BitBtn2 = new QPushButton(u"取 消 &C"_s, this);
        buttons->addWidget(BitBtn2);
        connect(BitBtn2, &QPushButton::clicked, this, [this] { DiscardUnsavedInput(); });
    }
    BitBtn3 = new QPushButton(u"退  出 &Q"_s, this);
    buttons->addWidget(BitBtn3);
    layout->addLayout(buttons);
    // In a QDialog, Enter presses an auto-default button, so Enter in the name box would save or
    // leave rather than just move on. BitBtn2 is null when adding, hence the test.
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3})
        if (b) {
            b->setAutoDefault(false);
            b->setDefault(false);
        }
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Save(); });
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::close);
    // Enter in the name moves on to the goods size box.
    connect(DBEdit2, &QLineEdit::returnPressed, DBEdit3, qOverload<>(&QWidget::setFocus));
    // the lists are filled at once too, so a box shows its choices before it is opened
    DBComboBox1->Refill();
    DBComboBox4->Refill();
    resize(420, 420);
}

// Serves both as the record sent to the server and as the snapshot kept in m_saved, so the two
// have the same keys and trimming. The opening stock is read through StoredText because the box
// may show it in the list's format. The remarks are not trimmed.
QVariantMap TBackOfficeGoodsDialog::Values() const
{
    return {{u"BM"_s, DBEdit1->text().trimmed()},        {u"mcxh"_s, DBEdit2->text().trimmed()},
            {u"gg"_s, DBEdit3->text().trimmed()},        {u"dw"_s, DBComboBox4->currentText().trimmed()},
            {u"SHL"_s, ShownValues::StoredText(DBEdit5).trimmed()},
            {u"ZuBie"_s, DBComboBox3->currentText().trimmed()},
            {u"ck"_s, DBComboBox1->currentText().trimmed()}, {u"bz"_s, DBMemo1->toPlainText()}};
}

// Fills the input boxes from a map keyed by exactly these names; a missing key empties its box, so
// a partial map also clears what the last record left. The creator's code and the creation time
// are set by the callers.
void TBackOfficeGoodsDialog::SetValues(const QVariantMap &values)
{
    DBEdit1->setText(valueText(values.value(u"BM"_s)));
    DBEdit2->setText(valueText(values.value(u"mcxh"_s)));
    DBEdit3->setText(valueText(values.value(u"gg"_s)));
    const QString dw = valueText(values.value(u"dw"_s));
    // The unit box takes no typing, so a unit the server no longer lists is added as an item;
    // otherwise the record would show no unit and a save would send it empty.
    if (DBComboBox4->findText(dw) < 0 && !dw.isEmpty())
        DBComboBox4->addItem(dw);
    DBComboBox4->setCurrentIndex(DBComboBox4->findText(dw));
    // A record's opening stock as the list shows it (the settings' decimals); a
    // new record's "0" as it is typed.
    ShownValues::Show(DBEdit5, valueText(values.value(u"SHL"_s)), ShownValues::TKind::Number,
                      DBEdit7 ? QString() : ShownValues::ListFormat(nullptr, u"SHL"_s));
    DBComboBox3->setEditText(valueText(values.value(u"ZuBie"_s)));
    DBComboBox1->setEditText(valueText(values.value(u"ck"_s)));
    DBMemo1->setPlainText(valueText(values.value(u"bz"_s)));
}

// Escape calls reject() directly and does not pass through closeEvent, so both ask whether the
// window may close.
void TBackOfficeGoodsDialog::reject()
{
    if (!MayCloseWindow(this))
        return;
    QDialog::reject();
}

void TBackOfficeGoodsDialog::closeEvent(QCloseEvent *event)
{
    if (!MayCloseWindow(this)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Reopens the whole list after a save and moves to the saved record. The statement's prefix keeps
// the kind of list while the search is dropped: "PickField" becomes "PickList" and "Field" becomes
// "List", so a record outside the last search can still be found. A failure here is not reported,
// because the save itself has already succeeded.
void TBackOfficeGoodsDialog::refreshList(const QString &code)
{
    if (!m_list)
        return;
    try {
        const QString statement = m_list->CommandText().isEmpty() ? u"List"_s : m_list->CommandText();
        m_list->Close();
        m_list->SetStatement(statement.startsWith(u"Pick"_s) ? u"PickList"_s : u"List"_s);
        m_list->Open();
        m_list->Locate(u"BM"_s, code);
    } catch (const TDbError &) {
    }
}

TH_M_add::TH_M_add(TClientDataSet *list, QWidget *parent) : TBackOfficeGoodsDialog(true, list, parent)
{
    setObjectName(u"TH_M_add"_s);
    setWindowTitle(u"后勤货品增加"_s);
    NewRecord();
}

// Starts an empty record, both when the dialog is built and when the user goes on adding after a
// save. If the codes cannot be read, the proposal is worked out from those read so far, possibly
// none.
void TH_M_add::NewRecord()
{
    QString user, code, day;
    GetLoginUser(user, code, day);
    // The code shown is the one the next save will most likely draw; the save draws it.
    QStringList codes;
    if (fm_data) {
        // A dataset of its own, so reading the codes does not disturb the rows or the position of
        // the browse list.
        TClientDataSet ds;
        ds.SetProvider(fm_data->RemoteProvider(u"DP_H_Main"_s));
        try {
            ds.SetStatement(u"Codes"_s);
            ds.Open();
            for (int r = 0; r < ds.RecordCount(); ++r)
                codes << ds.Value(r, 0).toString();
        } catch (const TDbError &) {
        }
    }
    SetValues({{u"BM"_s, UtilityCalc::NextGoodsCode(codes)}, {u"SHL"_s, u"0"_s}});
    DBComboBox3->setCurrentIndex(-1);
    DBEdit6->setText(code);
    ShownValues::Show(DBEdit7, QDate::currentDate().toString(GridFormat::StoredDateFormat), ShownValues::TKind::Date);
    // Taken after the defaults are in, so the proposed code and the "0" are part of the starting
    // state and do not count as typed input.
    m_saved = Values();
    DBEdit2->setFocus();
}

// Checks the input, sends it, and then either starts the next record or closes accepted. A refused
// or failed save leaves the dialog open with its input.
TSaveResult TH_M_add::Save()
{
    const QVariantMap v = Values();
    const std::pair<const char *, const char *> required[] = {
        {"BM", "请填写货品编码,谢谢"}, {"mcxh", "请填写货品名称,谢谢"}, {"gg", "请填写货品规格,谢谢"},
        {"ck", "请选择货品仓库,谢谢"}, {"dw", "请选择单位,谢谢"},
    };
    // Tested in this order, and the first empty field ends the save, so the user sees one message
    // at a time. The group and the remarks are not among them.
    for (const auto &[field, message] : required)
        if (v.value(QLatin1String(field)).toString().isEmpty()) {
            Shell::Message(this, QString::fromUtf8(message), Hint, QMessageBox::Information);
            return TSaveResult::Refuse(QString::fromUtf8(message));
        }
    if (!UtilityCalc::IsNumberText(v.value(u"SHL"_s).toString())) {
        Shell::Message(this, u"初期库存量必须是数字"_s, Hint, QMessageBox::Information);
        return TSaveResult::Refuse();
    }
    const TSaveResult r = BackOfficeGoods::Call(BackOfficeGoods::Add, {}, v);
    if (!r) {
        Answer::Say(this, r, u"保存失败！"_s, Hint, QMessageBox::Warning, u"保存失败！"_s);
        return r;   // the input stays
    }
    ++m_savedCount;
    // Set before the snapshot: the drawn code may differ from the one proposed, and m_saved must
    // hold the code now shown.
    DBEdit1->setText(r.docNo);   // the code the save drew
    m_saved = Values();
    refreshList(r.docNo);
    if (Shell::Message(this, u"保存成功!,你还要继续添加吗？"_s, Hint, QMessageBox::Information,
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes)
        NewRecord();
    else
        accept();
    return r;
}

// Copies the current row of the list at opening and works on that copy. Without a list or a
// current row the boxes stay empty.
TH_M_edi::TH_M_edi(TClientDataSet *list, QWidget *parent) : TBackOfficeGoodsDialog(false, list, parent)
{
    setObjectName(u"TH_M_edi"_s);
    setWindowTitle(u"后勤货品修改"_s);
    QVariantMap v;
    if (list && list->RecNo() >= 0)
        for (const QString &f : list->FieldNames())
            v.insert(f, list->FieldByName(f));
    // The map's keys are case-sensitive, but the dataset may spell a column differently from
    // SetValues. Matching without case puts the value under the expected name: a column "bm"
    // arrives as "BM".
    QVariantMap shown;
    for (const QString &f : {u"BM"_s, u"mcxh"_s, u"gg"_s, u"dw"_s, u"SHL"_s, u"ZuBie"_s, u"ck"_s, u"bz"_s})
        for (auto it = v.cbegin(); it != v.cend(); ++it)
            if (it.key().compare(f, Qt::CaseInsensitive) == 0)
                shown.insert(f, it.value());
    SetValues(shown);
    for (auto it = v.cbegin(); it != v.cend(); ++it) {
        if (it.key().compare(u"user_name_bh"_s, Qt::CaseInsensitive) == 0)
            DBEdit6->setText(valueText(it.value()));
        // The mark belongs to the row as it was read at opening; Save sends this one and does not
        // read it again.
        if (RowMark::IsMarkColumn(it.key()))
            m_mark = RowMark::Of(it.value());
    }
    m_saved = Values();
}

TSaveResult TH_M_edi::Save()
{
    const QVariantMap v = Values();
    if (!UtilityCalc::IsNumberText(v.value(u"SHL"_s).toString())) {
        Shell::Message(this, u"初期库存量必须是数字"_s, Hint, QMessageBox::Information);
        return TSaveResult::Refuse();
    }
    // The record as the list read it: the server refuses it when another user changed it since.
    QVariantMap sent = v;
    // The mark goes into a copy, so v still has just the keys of Values() when it becomes the new
    // snapshot.
    sent.insert(RowMark::Column, m_mark);
    const TSaveResult r = BackOfficeGoods::Call(BackOfficeGoods::Edit, v.value(u"BM"_s).toString(), sent);
    if (!r) {
        Answer::Say(this, r, u"保存失败！"_s, Hint, QMessageBox::Warning, u"保存失败！"_s);
        return r;
    }
    // The record is stored by now, so the snapshot is renewed before the list is refreshed and the
    // dialog closes.
    m_saved = v;
    refreshList(r.docNo);
    Shell::Message(this, u"保存成功"_s, Hint, QMessageBox::Information);
    accept();
    return r;
}

// ============================================================== the list

void TH_HPZL::SetDialogRunner(TDialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

// Builds the window without reading rights or rows; both wait for FormShow, and until then the
// three editing buttons stay disabled.
TH_HPZL::TH_HPZL(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"TH_HPZL"_s);
    setWindowTitle(FuncIdCaption(u"后勤货品资料"_s, 8008));
    auto *layout = new QVBoxLayout(this);
    QToolBar *bar = DocToolbar::NewToolBar(this);
    auto button = [this, bar](const QString &name, const QString &text, void (TH_HPZL::*slot)()) {
        return DocToolbar::AddButton(bar, this, name, text, slot);
    };
    SpeedButton4 = button(u"SpeedButton4"_s, u"增加货品 &A"_s, &TH_HPZL::SpeedButton4Click);
    SpeedButton5 = button(u"SpeedButton5"_s, u"修改货品 &E"_s, &TH_HPZL::SpeedButton5Click);
    SpeedButton6 = button(u"SpeedButton6"_s, u"删除货品 &D"_s, &TH_HPZL::SpeedButton6Click);
    SpeedButton2 = button(u"SpeedButton2"_s, u"选定资料 &X"_s, &TH_HPZL::SpeedButton2Click);
    bar->addSeparator();
    SpeedButton1 = button(u"SpeedButton1"_s, u"退 出 &Q"_s, &TH_HPZL::reject);
    for (QToolButton *b : {SpeedButton4, SpeedButton5, SpeedButton6})
        b->setEnabled(false);   // until the rights are read
    SpeedButton2->setVisible(false);
    layout->addWidget(bar);

    auto *search = new QHBoxLayout;
    search->addWidget(new QLabel(u"选择条件"_s, this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(u"ComboBox1"_s);
    ComboBox1->addItems(ConditionTitles);
    ComboBox1->setCurrentText(u"货品规格"_s);
    search->addWidget(ComboBox1);
    search->addWidget(new QLabel(u"输入查询内容"_s, this));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(u"Edit2"_s);
    search->addWidget(Edit2, 1);
    BitBtn1 = new QPushButton(u"刷 新 &R"_s, this);
    BitBtn1->setAutoDefault(false);
    search->addWidget(BitBtn1);
    layout->addLayout(search);
    connect(BitBtn1, &QPushButton::clicked, this, &TH_HPZL::BitBtn1Click);

    CD_H_Main = new TClientDataSet(this);
    CD_H_Main->setObjectName(u"CD_H_Main"_s);
    CD_H_Main->SetProvider(fm_data ? fm_data->RemoteProvider(u"DP_H_Main"_s) : nullptr);
    CD_H_Main->SetReadOnly(true);   // the list takes no typing
    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    QVector<TColumnEh> cols;
    const char *fields[][3] = {{"BM", "货品编号", "80"}, {"mcxh", "货品名称", "140"}, {"gg", "货品规格", "120"},
                               {"dw", "单位", "50"},     {"SHL", "初期库存量", "80"}, {"ZuBie", "组别", "80"},
                               {"ck", "仓库", "80"},     {"bz", "备注", "140"}};
    for (const auto &f : fields) {
        TColumnEh c(QString::fromUtf8(f[0]), QString::fromUtf8(f[1]), QString::fromUtf8(f[2]).toInt());
        c.ReadOnly = true;
        cols << c;
    }
    DBGridEh1->SetColumns(cols);
    DBGridEh1->SetDataSet(CD_H_Main);
    BindGridCursor(DBGridEh1, CD_H_Main);
    // Refuses the grid's own row deletion: a record is deleted through SpeedButton6Click, which
    // checks the right and the creator and asks first.
    DBGridEh1->SetDeleteRowsHandler([](const QVector<int> &) { return false; });
    layout->addWidget(DBGridEh1, 1);
    // A double click picks the row while an entry is the target, and otherwise opens it for
    // editing.
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, &TH_HPZL::SpeedButton2Click);
    connect(DBGridEh1, &TDBGridEh::TitleBtnClick, this,
            [this](int col) { SortClientGridByColumn(u"BM"_s, DBGridEh1, col); });
    resize(760, 480);
}

// FormShow runs at the first show only, so hiding and showing the window again keeps the search
// and the position.
void TH_HPZL::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Enter is taken here wherever it arrives, so QDialog does not treat it as a press of a default
// button. The search runs only when the button itself is pressed.
void TH_HPZL::keyPressEvent(QKeyEvent *event)
{
    // Enter in the search box moves on to its button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (Edit2->hasFocus())
            BitBtn1->setFocus();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Reads the rights and the user, then fills the list. v and a take the rights this window does not
// use.
void TH_HPZL::FormShow()
{
    setWindowTitle(FuncIdCaption(u"后勤货品资料"_s, 8008));
    QString v, a;
    GetFormRights(8008, m_add, m_edit, v, m_delete, a, a, m_supervisor);
    QString day;
    GetLoginUser(m_userName, m_userCode, day);
    // Enabled only on an explicit 'Y'.
    Shell::EnableWithReason(SpeedButton4, m_add == u"Y"_s, Shell::NoRightReason(u"增加"_s));
    Shell::EnableWithReason(SpeedButton5, m_edit == u"Y"_s, Shell::NoRightReason(u"编辑"_s));
    Shell::EnableWithReason(SpeedButton6, m_delete == u"Y"_s, Shell::NoRightReason(u"删除"_s));
    // Must be set before LoadList, which chooses its statement by it. It keeps its value for the
    // life of the window, even if the target changes later.
    m_picking = BackOfficeGoods::PickTarget() != nullptr;
    LoadList();
}

// Opens the full list, dropping a search that was shown. On failure the user has been told and the
// result is false.
bool TH_HPZL::LoadList()
{
    try {
        CD_H_Main->Close();
        CD_H_Main->SetStatement(m_picking ? u"PickList"_s : u"List"_s);
        CD_H_Main->Open();
        return true;
    } catch (const TDbError &e) {
        Answer::SayFailure(this, e, Answer::FailedText, Hint, QMessageBox::Critical);
        return false;
    }
}

// Searches one column for the typed text. With "货品规格" chosen and "10_5" typed, the server gets col
// "gg" and t "%10\_5%". The column name comes from the fixed list, not from what was typed.
void TH_HPZL::BitBtn1Click()
{
    const int i = ConditionTitles.indexOf(ComboBox1->currentText());
    if (i < 0) {
        Shell::Message(this, u"请选择条件"_s, Hint, QMessageBox::Information);
        return;
    }
    try {
        CD_H_Main->Close();
        CD_H_Main->SetStatement(m_picking ? u"PickField"_s : u"Field"_s);
        CD_H_Main->SetParams({{u"col"_s, ConditionFields[i]}, {u"t"_s, likePattern(Edit2->text().trimmed())}});
        CD_H_Main->Open();
    } catch (const TDbError &e) {
        Answer::SayFailure(this, e, Answer::FailedText, Hint, QMessageBox::Critical);
    }
}

// The right is tested here as well as on the button, since a slot can also be called from code.
// The dialog refreshes the list itself after a save.
void TH_HPZL::SpeedButton4Click()
{
    if (m_add != u"Y"_s)
        return;
    TH_M_add dialog(CD_H_Main, this);
    runDialog(&dialog);
}

// Also reached from a double click by way of SpeedButton2Click. The dialog copies the current row,
// so there must be one.
void TH_HPZL::SpeedButton5Click()
{
    if (m_edit != u"Y"_s || CD_H_Main->RecordCount() == 0 || CD_H_Main->RecNo() < 0)
        return;
    TH_M_edi dialog(CD_H_Main, this);
    runDialog(&dialog);
}

// Deletes the current record after four checks in turn: the right, rows in the list, a current row
// with a code, and the owner.
void TH_HPZL::SpeedButton6Click()
{
    if (m_delete != u"Y"_s)
        return;
    if (!CD_H_Main->Active() || CD_H_Main->RecordCount() == 0) {
        Shell::Message(this, u"还没有数据！"_s, Hint, QMessageBox::Critical);
        return;
    }
    const QString code = CD_H_Main->AsString(u"BM"_s).trimmed();
    if (code.isEmpty() || CD_H_Main->RecNo() < 0) {
        Shell::Message(this, u"还没选种要删除的记录！"_s, Hint, QMessageBox::Critical);
        return;
    }
    const QString name = CD_H_Main->AsString(u"mcxh"_s);
    const QString size = CD_H_Main->AsString(u"gg"_s);
    // The delete right alone is not enough: the user must be the supervisor or the one whose code
    // the record carries as its creator.
    const bool mayDelete =
        m_userCode == m_supervisor || CD_H_Main->AsString(u"user_name_bh"_s).trimmed() == m_userCode;
    if (!mayDelete) {
        Shell::Message(this,
                       u"没权力删除:编号为 "_s + code + u", 名称为 "_s + name + u", 规格为 "_s + size
                           + u", 这<>条信息"_s,
                       Hint, QMessageBox::Critical);
        return;
    }
    if (Shell::Message(this,
                       u"确认要删除"_s + code + u", 名称为 "_s + name + u", 规格为 "_s + size
                           + u", 这条信息吗？一旦删除将无法恢复。"_s,
                       Hint, QMessageBox::Information, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The mark of the row as the list read it goes along with the code, as it does when a record
    // is edited.
    const TSaveResult r = BackOfficeGoods::Call(BackOfficeGoods::Delete, code,
                                                {{RowMark::Column, RowMark::Of(CD_H_Main->FieldByName(RowMark::Column))}});
    if (!r) {
        Answer::Say(this, r, u"删除失败！"_s, Hint, QMessageBox::Warning, u"删除失败！"_s);
        return;
    }
    // Read before the reload, which loses the position. The cursor then lands on the row that
    // moved up: after deleting the last of 10 rows, at is 9 and is clamped to 8. An empty list is
    // left out because std::clamp needs an upper bound not below the lower.
    const int at = CD_H_Main->RecNo();
    LoadList();
    if (CD_H_Main->RecordCount() > 0)
        CD_H_Main->SetRecNo(std::clamp(at, 0, CD_H_Main->RecordCount() - 1));
}

// Appends the current row to the open entry. The target is asked for at each pick and not taken
// from m_picking, so once the entry has closed the same action opens the record for editing,
// provided that button is enabled.
void TH_HPZL::SpeedButton2Click()
{
    if (CD_H_Main->RecordCount() == 0 || CD_H_Main->RecNo() < 0)
        return;
    TFacilityDocWindow *entry = BackOfficeGoods::PickTarget();
    if (!entry) {
        if (SpeedButton5->isEnabled())
            SpeedButton5Click();
        return;
    }
    // The keys are the entry's line columns, plus jhbh, which carries the entry's own number. A
    // picked line starts with quantity 1 and price 0.00, for the user to complete in the entry.
    const QVariantMap line{{u"jhbh"_s, entry->DocNo()},
                           {u"jhd_name"_s, u"录入单"_s},
                           {u"bm"_s, CD_H_Main->AsString(u"BM"_s)},
                           {u"mcxh"_s, CD_H_Main->AsString(u"mcxh"_s)},
                           {u"gg"_s, CD_H_Main->AsString(u"gg"_s)},
                           {u"dw"_s, CD_H_Main->AsString(u"dw"_s)},
                           {u"shl"_s, u"1"_s},
                           {u"jj"_s, u"0.00"_s}};
    // The entry refuses a line when it is not being added or edited; the row then stays in the
    // list, as nothing was taken from it.
    if (!entry->AppendLine(line)) {
        Shell::Message(this, u"后勤单据不在增加或编辑状态，不能添加货品。"_s, Hint, QMessageBox::Information);
        return;
    }
    // The row leaves the list shown; the goods record stays.
    const bool readOnly = CD_H_Main->ReadOnly();
    // The list is read-only against typing, so that is lifted just for this removal and then put
    // back. MergeChangeLog folds the deletion into the loaded data, so it does not stay behind as
    // a pending change that could be sent to the server as a real delete.
    CD_H_Main->SetReadOnly(false);
    CD_H_Main->Delete();
    CD_H_Main->MergeChangeLog();
    CD_H_Main->SetReadOnly(readOnly);
}
