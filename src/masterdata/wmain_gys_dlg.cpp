/*
 * Builds the shared two-page partner form and the add and edit dialogs on top of it. The base
 * constructor registers each line box under its lower-cased column name, so SetValue, Value and
 * Values move a row between screen and map without knowing the widgets. The first show runs the
 * subclass's FormShow to fill the boxes, then takes the snapshot that tells typed input from
 * loaded values. The subclass's BitBtn1Click hands the values to Partners::SavePartner and then
 * closes the dialog or, when adding, may start a fresh row. Leaving through reject first passes
 * MayCloseWindow.
 */
#include "masterdata/wmain_gys_dlg.h"

#include "core/dialogparts.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "core/systemlog.h"
#include "core/tablehelpers.h"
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
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
QLabel *caption(const QString &text, bool required, QWidget *parent)
{
    // The star is HTML; QLabel's default text format detects the tag and switches to rich text, so
    // the caption needs no setTextFormat call.
    return new QLabel(required ? text + u"<font color=red>*</font>"_s : text, parent);
}
} // namespace

TPartnerDialog::TPartnerDialog(int funcId, QWidget *parent) : QDialog(parent), m_funcId(funcId)
{
    auto *layout = new QVBoxLayout(this);
    // The pages scroll where the desktop is too small; the buttons stay in view.
    auto *bodyLayout = new QVBoxLayout(AddScrollingBody(this, layout));
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    bodyLayout->addWidget(PageControl1, 1);

    // Creates a line box and registers it for Box(). The hash key is lower-cased, so "URL" and
    // "url" find the same box, while the object name keeps the case given here; the add dialog's
    // eventFilter compares that name case-sensitively.
    auto line = [this](const QString &field, QWidget *page) {
        auto *e = new QLineEdit(page);
        e->setObjectName(field);
        m_boxes.insert(field.toLower(), e);
        return e;
    };

    // "基本信息"
    auto *basic = new QWidget(PageControl1);
    auto *g = new QGridLayout(basic);
    // Two columns of boxes, the name and contacts on the left, the addresses and
    // terms on the right, so that the dialog fits a 600 px high desktop.
    int row = 0;
    int column = 0;
    // Places a caption and its box in the next free row of the current column pair, with an
    // optional button sharing the box's cell. It advances row itself, so the order of the calls is
    // the order on screen.
    auto put = [&](const QString &text, QWidget *w, bool required = false, QWidget *extra = nullptr) {
        g->addWidget(caption(text, required, basic), row, column);
        if (extra) {
            auto *h = new QHBoxLayout;
            h->addWidget(w, 1);
            h->addWidget(extra);
            g->addLayout(h, row, column + 1);
        } else {
            g->addWidget(w, row, column + 1);
        }
        ++row;
    };
    // Captions sit in grid columns 0 and 2 and boxes in 1 and 3: column goes from 0 to 2 here, and
    // row starts again at the top.
    auto nextColumn = [&] {
        row = 0;
        column += 2;
    };
    EditCode = line(u"bm"_s, basic);
    EditCode->setEnabled(false);
    put(u"自动编号："_s, EditCode);
    put(u"厂商名称："_s, line(u"mc"_s, basic), true);
    ComboBoxType = new QComboBox(basic);
    ComboBoxType->setObjectName(u"lb"_s);
    ComboBoxType->addItems(Partners::Types());
    // Index -1 leaves the type blank, so a new partner does not silently take the first type of
    // the list.
    ComboBoxType->setCurrentIndex(-1);
    put(u"类别："_s, ComboBoxType, true);
    put(u"联系人："_s, line(u"lx"_s, basic));
    put(u"电话1："_s, line(u"dh1"_s, basic));
    put(u"电话2："_s, line(u"dh2"_s, basic));
    put(u"传真1："_s, line(u"fax1"_s, basic));
    put(u"传真2："_s, line(u"fax2"_s, basic));
    put(u"移动电话："_s, line(u"yd"_s, basic));
    nextColumn();
    put(u"网址："_s, line(u"URL"_s, basic));
    put(u"E-Mail："_s, line(u"Email"_s, basic));
    put(u"地址："_s, line(u"adde"_s, basic));
    put(u"邮政区号："_s, line(u"quhao"_s, basic));
    BtnPayment = new QPushButton(u"..."_s, basic);
    BtnShipping = new QPushButton(u"..."_s, basic);
    BtnTax = new QPushButton(u"..."_s, basic);
    for (QPushButton *b : {BtnPayment, BtnShipping, BtnTax})
        b->setFixedWidth(28);
    // The name box is read-only because its text belongs to an id in the hidden box fkid; pick()
    // sets both together. The delivery terms and the tax kind are paired with shid and sbid in the
    // same way.
    QLineEdit *fkbz = line(u"fkbz"_s, basic);
    fkbz->setReadOnly(true);
    put(u"付款方式："_s, fkbz, false, BtnPayment);
    QLineEdit *shbz = line(u"shbz"_s, basic);
    shbz->setReadOnly(true);
    put(u"交货方式："_s, shbz, false, BtnShipping);
    QLineEdit *sbmc = line(u"sbmc"_s, basic);
    sbmc->setReadOnly(true);
    // Filled by their "..." buttons: each says so, and a double click picks.
    Shell::MarkPickBox(fkbz, BtnPayment);
    Shell::MarkPickBox(shbz, BtnShipping);
    Shell::MarkPickBox(sbmc, BtnTax);
    QLineEdit *sblv = line(u"sblv"_s, basic);
    sblv->setStyleSheet(u"background-color: #FFFFE0"_s);   // tinted, stays editable
    sblv->setFixedWidth(60);
    // The tax name, its button and the rate are three widgets, so they are wrapped in one widget
    // that put() can place in a single cell.
    auto *tax = new QWidget(basic);
    auto *th = new QHBoxLayout(tax);
    th->setContentsMargins(0, 0, 0, 0);
    th->addWidget(sbmc, 1);
    th->addWidget(BtnTax);
    th->addWidget(sblv);
    put(u"税别："_s, tax);
    // Kept with the row, not shown.
    for (const QString &hidden : {u"fkid"_s, u"shid"_s, u"sbid"_s, u"datet"_s, u"user_name_bh"_s, u"user_name"_s})
        line(hidden, basic)->setVisible(false);
    // The left column fills rows 0 to 8, so rowCount() is 9 and the stretch goes to the empty row
    // below, which takes up spare height and keeps the boxes together at the top.
    g->setRowStretch(g->rowCount(), 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    PageControl1->addTab(basic, u"基本信息"_s);

    // "扩展信息"
    auto *more = new QWidget(PageControl1);
    auto *m = new QGridLayout(more);
    m->addWidget(caption(u"法定人："_s, false, more), 0, 0);
    m->addWidget(line(u"Fren"_s, more), 0, 1);
    m->addWidget(caption(u"公司简介："_s, false, more), 1, 0);
    MemoProfile = new QPlainTextEdit(more);
    MemoProfile->setObjectName(u"bz1"_s);
    m->addWidget(MemoProfile, 1, 1);
    m->addWidget(caption(u"自定义1："_s, false, more), 2, 0);
    m->addWidget(line(u"D1"_s, more), 2, 1);
    m->addWidget(caption(u"自定义2："_s, false, more), 3, 0);
    m->addWidget(line(u"D2"_s, more), 3, 1);
    m->addWidget(caption(u"备注："_s, false, more), 4, 0);
    MemoRemark = new QPlainTextEdit(more);
    MemoRemark->setObjectName(u"bz"_s);
    m->addWidget(MemoRemark, 4, 1);
    PageControl1->addTab(more, u"扩展信息"_s);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = new QPushButton(u"保 存 &S"_s, this);
    BitBtn2 = new QPushButton(u"退 出 &Q"_s, this);
    // Without this the dialog could choose one of these buttons as its default, and Enter in a box
    // would save or quit.
    BitBtn1->setAutoDefault(false);
    BitBtn2->setAutoDefault(false);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    connect(BtnPayment, &QPushButton::clicked, this, &TPartnerDialog::BtnPaymentClick);
    connect(BtnShipping, &QPushButton::clicked, this, &TPartnerDialog::BtnShippingClick);
    connect(BtnTax, &QPushButton::clicked, this, &TPartnerDialog::BtnTaxClick);
    // The slot is pure virtual here; the call is resolved at the click, when the subclass is fully
    // built. The quit button's connection to QDialog::reject likewise reaches the override below.
    connect(BitBtn1, &QPushButton::clicked, this, &TPartnerDialog::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    FitDialogToDesktop(this);
}

bool TPartnerDialog::SaveUnsavedInput()
{
    // BitBtn1Click returns nothing, so success is read from the state it leaves. A refused save
    // keeps the dialog visible with its input still differing from the snapshot, which gives
    // false.
    BitBtn1Click();
    // Saved: the dialog has closed, or stands on a fresh row for the next one.
    return !isVisible() || !m_inputAtShow.Differs();
}

void TPartnerDialog::reject()
{
    // A refusal leaves the dialog open with its input. The accept() after a successful save does
    // not come this way, so it closes without the question.
    if (!MayCloseWindow(this))
        return;
    if (isVisible())   // a save on the way out may have closed it already
        QDialog::reject();
}

void TPartnerDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be hidden and shown again; the flag keeps a second show from refilling the
    // boxes over what the user typed. FormShow is virtual, which is why it runs here and not in
    // the base constructor, and the snapshot has to follow it or the loaded values would count as
    // typed.
    if (!m_shown) {
        m_shown = true;
        FormShow();
        TakeInputSnapshot();
    }
}

void TPartnerDialog::SetValue(const QString &field, const QString &value)
{
    // The type list and the two memos are not in m_boxes and are matched by name first. A type
    // that is not in the list gives findText -1 and leaves the list blank, and a column without a
    // box is ignored, so a whole query row can be passed in.
    const QString f = field.toLower();
    if (f == QLatin1String("lb"))
        ComboBoxType->setCurrentIndex(ComboBoxType->findText(value));
    else if (f == QLatin1String("bz1"))
        MemoProfile->setPlainText(value);
    else if (f == QLatin1String("bz"))
        MemoRemark->setPlainText(value);
    else if (QLineEdit *e = Box(f))
        e->setText(value);
}

QString TPartnerDialog::Value(const QString &field) const
{
    const QString f = field.toLower();
    if (f == QLatin1String("lb"))
        return ComboBoxType->currentText();
    if (f == QLatin1String("bz1"))
        return MemoProfile->toPlainText();
    if (f == QLatin1String("bz"))
        return MemoRemark->toPlainText();
    if (QLineEdit *e = Box(f))
        return e->text();
    return {};
}

QVariantMap TPartnerDialog::Values() const
{
    QVariantMap v;
    // The keys keep the spelling of EditableFields, whatever case the boxes were registered with.
    // A field without a box comes back as an empty string.
    for (const QString &f : Partners::EditableFields())
        v.insert(f, Value(f));
    return v;
}

void TPartnerDialog::pick(const QString &kind, const QString &f1, const QString &f2, const QString &f3)
{
    // The results start empty and are written to the boxes unconditionally, so strings the pick
    // leaves unset clear their boxes. For the tax kind r1 goes to sbmc, r2 to sbid and r3 to sblv;
    // payment and delivery pass an empty f3 and drop the third result.
    QString r1, r2, r3;
    PickBasicData(QString::number(m_funcId), kind, r1, r2, r3);
    SetValue(f1, r1);
    SetValue(f2, r2);
    if (!f3.isEmpty())
        SetValue(f3, r3);
}

void TPartnerDialog::BtnPaymentClick()
{
    pick(u"GetfukuanName"_s, u"fkbz"_s, u"fkid"_s, {});
}

void TPartnerDialog::BtnShippingClick()
{
    pick(u"GetSongHuoName"_s, u"shbz"_s, u"shid"_s, {});
}

void TPartnerDialog::BtnTaxClick()
{
    pick(u"GetShuiBieName"_s, u"sbmc"_s, u"sbid"_s, u"sblv"_s);
}

// ---------------------------------------------------------------------------

Twmain_gysadd::Twmain_gysadd(QWidget *parent) : TPartnerDialog(Partners::AddFuncId, parent)
{
    setObjectName(u"Twmain_gysadd"_s);
    setWindowTitle(u"增加厂商\\客户"_s);
    // Only the widgets listed here send their key presses through eventFilter; in the other boxes
    // Enter keeps its normal effect.
    for (QWidget *w : std::initializer_list<QWidget *>{
             Box(u"mc"_s), ComboBoxType, Box(u"lx"_s), Box(u"dh1"_s), Box(u"dh2"_s), Box(u"fax1"_s), Box(u"fax2"_s),
             Box(u"yd"_s), Box(u"URL"_s), Box(u"adde"_s), Box(u"Fren"_s), Box(u"D1"_s), Box(u"D2"_s), MemoProfile,
             MemoRemark})
        w->installEventFilter(this);
}

void Twmain_gysadd::newRow()
{
    for (const QString &f : Partners::EditableFields())
        SetValue(f, QString());
    ComboBoxType->setCurrentIndex(-1);
    // The code is assigned during the save, so until then the box shows a placeholder text.
    EditCode->setText(AutoNumberText);
    // These go in after the clearing loop, which would wipe them if they are among the editable
    // fields.
    SetValue(u"datet"_s, m_loginDate);
    SetValue(u"user_name_bh"_s, m_userCode);
    SetValue(u"user_name"_s, m_userName);
    PageControl1->setCurrentIndex(0);
    Box(u"mc"_s)->setFocus();
    // Has to come last: the prefilled date, user and placeholder then belong to the snapshot, and
    // closing an untouched new row raises no question.
    TakeInputSnapshot();
}

void Twmain_gysadd::FormShow()
{
    GetLoginUser(m_userName, m_userCode, m_loginDate);
    // Taken once per dialog and not in newRow, so partners saved one after another carry the same
    // opening time.
    m_openTime = LogMoment();
    newRow();
}

void Twmain_gysadd::BitBtn1Click()
{
    Partners::TSave save;
    save.mode = Partners::TMode::Add;
    save.values = Values();
    save.openTime = m_openTime;
    const TMdResult r = Partners::SavePartner(save);
    if (!r.IsOk()) {
        r.Show(this);
        // The type list has no entry in m_boxes, so Box() returns null for "lb" and the second
        // branch handles it. An empty focusField matches neither and leaves the focus alone.
        if (QLineEdit *e = Box(r.focusField))
            e->setFocus();
        else if (r.focusField == QLatin1String("lb"))
            ComboBoxType->setFocus();
        return;
    }
    // save.code is read after SavePartner has succeeded. m_lastCode survives newRow, so after
    // several partners in a row the caller gets the code of the last one.
    m_lastCode = save.code;
    EditCode->setText(save.code);
    if (Shell::Message(this, u"保存成功!,你还要继续添加吗"_s, u"提示"_s, QMessageBox::Information,
                       QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        newRow();
    else
        accept();
}

bool Twmain_gysadd::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter walks the boxes in the dialog's own order.
            static const QStringList chain{u"mc"_s, u"lb"_s, u"lx"_s, u"dh1"_s, u"dh2"_s, u"fax1"_s,
                                           u"fax2"_s, u"yd"_s, u"URL"_s, u"Email"_s};
            const QString name = watched->objectName();
            QWidget *next = nullptr;
            // A name in the chain leads to its successor: "mc" goes to the type list, "yd" to
            // "URL", "URL" to "Email". "Email" is last and has no successor, so it serves purely
            // as a target.
            const int at = chain.indexOf(name);
            if (at >= 0 && at + 1 < chain.size())
                next = chain.at(at + 1) == QLatin1String("lb") ? static_cast<QWidget *>(ComboBoxType)
                                                               : Box(chain.at(at + 1));
            else if (name == QLatin1String("adde"))
                next = Box(u"URL"_s);
            else if (name == QLatin1String("Fren") || name == QLatin1String("D1") || name == QLatin1String("D2"))
                next = ComboBoxType;
            else if (name == QLatin1String("bz1") || name == QLatin1String("bz"))
                next = BitBtn1;
            if (next) {
                // The type list and the URL box are on the first page, while the key may come from
                // the second; a widget on a hidden page cannot show the focus.
                if (next == ComboBoxType || next == Box(u"URL"_s))
                    PageControl1->setCurrentIndex(0);
                next->setFocus();
                // Swallows the key, so Enter in a memo moves to the save button and inserts no
                // line break.
                return true;
            }
        }
    }
    return TPartnerDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

Twmain_gysedit::Twmain_gysedit(const QVariantMap &row, QWidget *parent)
    : TPartnerDialog(Partners::EditFuncId, parent), m_row(row)
{
    setObjectName(u"Twmain_gysedit"_s);
    setWindowTitle(u"厂商\\客户修改"_s);
}

void Twmain_gysedit::FormShow()
{
    GetLoginUser(m_userName, m_userCode, m_loginDate);
    m_openTime = LogMoment();
    // Every column of the list row is offered, and those without a box fall through SetValue. Null
    // becomes an empty string.
    for (auto it = m_row.cbegin(); it != m_row.cend(); ++it)
        SetValue(it.key(), it.value().isNull() ? QString() : it.value().toString());
    // Taken after the boxes are filled and before the user can type; SavePartner compares against
    // it to see whether the name was changed.
    m_originalName = Value(u"mc"_s).trimmed();
    Box(u"mc"_s)->setFocus();
}

void Twmain_gysedit::BitBtn1Click()
{
    Partners::TSave save;
    save.mode = Partners::TMode::Edit;
    save.values = Values();
    save.code = EditCode->text();
    save.originalName = m_originalName;
    save.openTime = m_openTime;
    // The mark comes from the row the dialog was opened with, so it describes the record as the
    // user saw it and not as it stands at the save.
    save.mark = ReadMark(m_row);
    const TMdResult r = Partners::SavePartner(save);
    if (!r.IsOk()) {
        r.Show(this);
        if (QLineEdit *e = Box(r.focusField))
            e->setFocus();
        return;
    }
    Shell::Message(this, u"保存成功!"_s, u"提示"_s, QMessageBox::Information);
    accept();
}

void Twmain_gysedit::keyPressEvent(QKeyEvent *event)
{
    // This dialog closes only through its buttons and frame.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the event here keeps it from QDialog, whose own handling of Escape would call
        // reject().
        event->accept();
        return;
    }
    TPartnerDialog::keyPressEvent(event);
}
