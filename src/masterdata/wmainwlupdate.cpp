/*
 * Applies one change to a whole selection of goods, all or nothing, and provides the dialog that
 * starts it. The update functions check the input locally first, then hand one named statement and
 * its values to a shared batch runner, which executes it code by code inside a server bracket.
 * What they return tells the dialog which label text to set and whether to show a message box.
 * Codes and change marks live in static lists shared by all open dialogs, so they must be handed
 * over before an update is started. After a successful batch the new marks replace the old ones,
 * which lets the same selection be updated again.
 */
#include "masterdata/wmainwlupdate.h"
#include "platform/dataset/writers.h"

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "masterdata/goods.h"
#include "masterdata/goodscolumns.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/shell/typednumber.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace GoodsBatch {

namespace {

// The columns of the goods list that hold numbers.
const QStringList NumberFields{u"startnu"_s, u"InPrice"_s, u"OutPrice"_s, u"Price"_s, u"DepotUp"_s, u"DepotDown"_s};

// The server bracket that holds one batch.
const QString Bracket = u"AppBCR"_s;

// Action 1 opens the bracket, 2 keeps what was written in it, 3 undoes it. Errors of the call
// arrive as TDbError, so callers after action 1 need a path that ends in 3.
void bracket(int action)
{
    QVariantList args{action};
    fm_data->CallServer(Bracket, args);
}

TOutcome missing()
{
    return {TOutcome::Missing, MissingText, {}, {}};
}

TOutcome refused(const QString &label)
{
    return {TOutcome::Refused, label, {}, {}};
}

// The label gets the fixed failure text, while the server's or reader's own message travels in the
// box, which showOutcome displays only for this kind.
TOutcome failed(const QString &message)
{
    return {TOutcome::Failed, FailedText, TMdResult::Fail(message), {}};
}

// The goods-list column a handed-over field name stands for: the name comes
// from the list's own constants, never from the caller's text.
QString listField(const QString &field)
{
    // Returns the list's own spelling, so "inprice" comes back as "InPrice". An unknown name gives
    // an empty string, which UpdateColumn turns into a failure before any server call.
    for (const QString &f : Goods::ListFields())
        if (f.compare(field, Qt::CaseInsensitive) == 0)
            return f;
    return {};
}

QString listCaption(const QString &field)
{
    for (const Goods::TColumn &c : Goods::ListColumns())
        if (field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(c.caption);
    // A field without a caption is shown under its own name, so a refusal text still says which
    // field is meant.
    return field;
}

// The mark a goods holds now (inside the bracket: after this batch's write of it).
QString StoredMark(TClientDataSet &cd, const QString &code)
{
    cd.SetStatement(u"Mark"_s);
    cd.SetParams({{u"bm"_s, code}});
    cd.Open();
    // A code that finds no row gives an empty mark, so the caller's list still gets one entry per
    // code and stays parallel.
    const QString mark = cd.IsEmpty() ? QString() : RowMark::Of(cd.Value(0, 0));
    cd.Close();
    return mark;
}

// Runs one statement per code inside one bracket of the server. A check that
// needs the database runs inside the bracket first and may refuse the batch.
// Each statement claims its goods' change mark; a goods changed since it was
// read (no row written) refuses the batch. Any error rolls the whole batch back.
TOutcome runBatch(TClientDataSet &cd, const QStringList &codes, const QStringList &marks, const QString &statement,
                  const QVariantMap &values, const std::function<QString(TClientDataSet &)> &check = {})
{
    QStringList written;
    // Kept apart from the second try block because an error up to this point has written nothing,
    // so it is reported without action 3.
    try {
        fm_data->EnsureServer();
        cd.SetProvider(fm_data->RemoteProvider(u"DP_date1"_s));
        bracket(1);
    } catch (const TDbError &e) {
        return failed(e.Message());
    }
    try {
        if (check) {
            const QString refusal = check(cd);
            if (!refusal.isEmpty()) {
                // A refusal is no exception, so the bracket has to be ended here by hand before
                // returning.
                bracket(3);
                return refused(refusal);
            }
        }
        for (qsizetype i = 0; i < codes.size(); ++i) {
            // Set anew on each pass, because StoredMark leaves its own statement in the same
            // dataset.
            cd.SetStatement(statement);
            QVariantMap params = values;
            // The shared values are copied per code and only the code and its mark differ between
            // passes.
            params.insert(u"bm"_s, codes.at(i));
            params.insert(u"read"_s, RowMark::Of(marks.value(i)));   // the server makes the next one
            cd.SetParams(params);
            // Zero rows means the mark no longer matched. Throwing sends this case down the same
            // rollback path as a database error: with three codes and a mismatch on the second,
            // the first write is undone too and the third is never tried.
            if (cd.Execute() == 0)
                throw TDbError(RowMark::ListChangedText());
            // Read before the bracket ends, so the mark belongs to this batch's write. Read
            // afterwards, it could be one left by another user, whose change the next update would
            // then overwrite unnoticed.
            written << StoredMark(cd, codes.at(i));
        }
        bracket(2);
    } catch (const TDbError &e) {
        try {
            bracket(3);
        } catch (const TDbError &) {
            // The connection is gone: the server has rolled the bracket back itself.
        }
        // The error may have come while a query was open, and the dialog uses this dataset again
        // for its next update.
        cd.Close();
        return failed(e.Message());
    }
    cd.Close();
    return {TOutcome::Done, DoneText, {}, written};
}

// The names of a server list: every element but the last, which holds no value.
QStringList nameList(const QVariant &array)
{
    QStringList names;
    const QVariantList list = array.toList();
    // A list of three elements gives two names. An empty list gives none, since 0 + 1 < 0 is
    // already false.
    for (qsizetype i = 0; i + 1 < list.size(); ++i)
        names << list.at(i).toString();
    return names;
}

} // namespace

TOutcome UpdateClass(TClientDataSet &cd, const QStringList &codes, const QString &warehouse, const QString &category,
                     const QString &abcClass, const QStringList &marks)
{
    // Nothing selected counts as done, without a server call. The empty label makes showOutcome
    // leave the previous text standing.
    if (codes.isEmpty())
        return {TOutcome::Done, QString(), {}, {}};
    const QString ck = warehouse.trimmed();
    const QString leibie = category.trimmed();
    const QString lb = abcClass.trimmed();
    if (ck.isEmpty() || leibie.isEmpty() || lb.isEmpty())
        return missing();
    // Checked before the bracket (the write lock) is asked for.
    if (const TMdResult texts = CheckTexts({{u"ck"_s, ck}, {u"leibie"_s, leibie}, {u"lb"_s, lb}}, listCaption, u"wwl_main"_s);
        !texts.IsOk())
        return refused(texts.text);
    return runBatch(cd, codes, marks, u"SetClass"_s, {{u"ck"_s, ck}, {u"leibie"_s, leibie}, {u"lb"_s, lb}});
}

ZUVO_WRITER("batch update: goods", "wwl_main");

TOutcome UpdateColumn(TClientDataSet &cd, const QStringList &codes, const QString &field, const QString &value,
                      const QStringList &marks)
{
    if (codes.isEmpty())
        return {TOutcome::Done, QString(), {}, {}};
    const QString text = value.trimmed();
    const QString column = listField(field);
    // Tested before the column lookup, so a blank value or no chosen field is reported as missing,
    // not as an unknown field.
    if (text.isEmpty() || field.trimmed().isEmpty())
        return missing();
    if (column.isEmpty())
        return failed(u"货品资料没有字段 "_s + field);
    // Every goods keeps a code of its own.
    if (column.compare(u"bm"_s, Qt::CaseInsensitive) == 0)
        return refused(CodeRefusedText);
    const bool featureCode = column.compare(u"bm2"_s, Qt::CaseInsensitive) == 0;
    if (featureCode && codes.size() > 1)
        return refused(FeatureCodeManyText);
    // Checked before the bracket (the write lock) is asked for.
    if (const TMdResult texts = CheckTexts({{column, text}}, listCaption, u"wwl_main"_s); !texts.IsOk())
        return refused(texts.text);
    // Stays text unless the column is a number column, in which case the reader below replaces it
    // with the number.
    QVariant stored = text;
    if (NumberFields.contains(column, Qt::CaseInsensitive)) {
        // Read by the one number reader ("１２" is 12); what the column may not hold is refused.
        bool notNegative = false;
        for (const Goods::TColumn &c : Goods::ListColumnTable)
            if (column.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
                notNegative = c.notNegative;
        // A returned text is the reason for refusal; an empty one means the value was accepted.
        // The sign rule comes from the column table, so it is not repeated here.
        if (const QString why = TypedNumber::ForColumn(text, listCaption(column), stored, {.notNegative = notNegative});
            !why.isEmpty())
            return refused(why);
    }
    std::function<QString(TClientDataSet &)> check;
    if (featureCode) {
        // Runs inside the bracket, so the test and the write belong together. Capturing by
        // reference works because runBatch calls it before this function returns. The list holds
        // exactly one code here: empty and longer selections were turned away above.
        check = [&](TClientDataSet &ds) {
            ds.SetStatement(u"FeatureTaken"_s);
            ds.SetParams({{u"bm2"_s, text}, {u"bm"_s, codes.first()}});
            ds.Open();
            const bool taken = ds.Value(0, 0).toInt() > 0;
            ds.Close();
            return taken ? FeatureCodeTakenText : QString();
        };
    }
    // The server statement takes the column as its choice "col".
    return runBatch(cd, codes, marks, u"SetColumn"_s, {{u"value"_s, stored}, {u"col"_s, column}}, check);
}

QStringList WarehouseNames()
{
    // The empty element is the place for the answer, which is read back from the same list after
    // the call. In CategoryNames the warehouse comes first, so the answer is at index 1.
    QVariantList args{QVariant()};
    fm_data->CallServer(u"GetCKName"_s, args);
    return nameList(args.value(0));
}

QStringList CategoryNames(const QString &warehouse)
{
    QVariantList args{warehouse.trimmed(), QVariant()};
    fm_data->CallServer(u"GetLeiBieName"_s, args);
    return nameList(args.value(1));
}

} // namespace GoodsBatch

// ------------------------------------------------------------ the window

namespace {
QPointer<Twlmainupdate> &instance()
{
    // The QPointer turns null by itself when the window is destroyed. With two windows open,
    // closing the newer one leaves null here although the older one is still open.
    static QPointer<Twlmainupdate> w;
    return w;
}

QStringList &handedOverCodes()
{
    static QStringList codes;
    return codes;
}

QStringList &handedOverMarks()
{
    static QStringList marks;
    return marks;
}

QLabel *resultLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setStyleSheet(u"color: red;"_s);
    label->setWordWrap(true);
    return label;
}
} // namespace

Twlmainupdate *Twlmainupdate::Open(QWidget *owner, const QStringList &codes, const TColumns &columns,
                                   const QStringList &marks)
{
    // Replaces the codes for windows that are already open as well: they read the shared lists at
    // each click and keep no copy.
    SetCodes(codes, marks);
    auto *w = new Twlmainupdate(columns, owner);
    // Closing deletes the window, so pointers returned here must not be kept beyond that.
    w->setAttribute(Qt::WA_DeleteOnClose);
    instance() = w;
    w->QDialog::show();
    w->raise();
    w->activateWindow();
    return w;
}

Twlmainupdate *Twlmainupdate::Instance()
{
    return instance();
}

QStringList Twlmainupdate::Codes()
{
    return handedOverCodes();
}

QStringList Twlmainupdate::Marks()
{
    return handedOverMarks();
}

void Twlmainupdate::SetCodes(const QStringList &codes, const QStringList &marks)
{
    handedOverCodes() = codes;
    handedOverMarks() = marks;
}

Twlmainupdate::Twlmainupdate(const TColumns &columns, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), m_columns(columns)
{
    setObjectName(u"Twlmainupdate"_s);
    setWindowTitle(u"数据批量更新"_s);
    // The goods list stays usable while the dialog is open, so the selection can be handed over
    // again.
    setModal(false);
    resize(420, 240);
    CD_date1_01wmainwlupdate = new TClientDataSet(this);
    CD_date1_01wmainwlupdate->setObjectName(u"CD_date1_01wmainwlupdate"_s);

    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    layout->addWidget(PageControl1);

    // Both pages share this builder. The buttons are returned through the reference parameters, so
    // each page fills its own pair of members.
    auto buttons = [this](QWidget *page, QPushButton *&update, QPushButton *&exit) {
        auto *row = new QHBoxLayout;
        row->addStretch();
        update = new QPushButton(u"开始更新 &O"_s, page);
        exit = new QPushButton(u"退出 &Q"_s, page);
        // Without this, pressing Enter in the value field of a dialog could trigger a button and
        // start a batch.
        update->setAutoDefault(false);
        exit->setAutoDefault(false);
        row->addWidget(update);
        row->addWidget(exit);
        connect(exit, &QPushButton::clicked, this, &QDialog::close);
        return row;
    };

    TabSheet1 = new QWidget(PageControl1);
    auto *form1 = new QFormLayout;
    ComboBoxCk = new QComboBox(TabSheet1);
    ComboBoxLeibie = new QComboBox(TabSheet1);
    ComboBoxLb = new QComboBox(TabSheet1);
    ComboBoxLb->addItems(GoodsBatch::AbcClasses);
    // No preselection: an untouched box yields an empty text, which UpdateClass answers as missing
    // instead of writing a class nobody chose.
    ComboBoxLb->setCurrentIndex(-1);
    form1->addRow(u"货品存放仓："_s, ComboBoxCk);
    form1->addRow(u"货品所属类别："_s, ComboBoxLeibie);
    form1->addRow(u"ABC类："_s, ComboBoxLb);
    auto *v1 = new QVBoxLayout(TabSheet1);
    v1->addLayout(form1);
    Label1 = resultLabel(TabSheet1);
    v1->addWidget(Label1);
    v1->addStretch();
    v1->addLayout(buttons(TabSheet1, BitBtn1, BitBtn2));
    PageControl1->addTab(TabSheet1, u"普通更新"_s);

    TabSheet2 = new QWidget(PageControl1);
    auto *form2 = new QFormLayout;
    ComboBoxField = new QComboBox(TabSheet2);
    EditValue = new QLineEdit(TabSheet2);
    form2->addRow(u"要更新字段："_s, ComboBoxField);
    form2->addRow(u"输入更新内容："_s, EditValue);
    auto *v2 = new QVBoxLayout(TabSheet2);
    v2->addLayout(form2);
    Label2 = resultLabel(TabSheet2);
    v2->addWidget(Label2);
    v2->addStretch();
    v2->addLayout(buttons(TabSheet2, BitBtn3, BitBtn4));
    PageControl1->addTab(TabSheet2, u"高级自定义更新"_s);
    PageControl1->setCurrentWidget(TabSheet2);

    // The activated signal fires only on a choice by the user, so filling or resetting the box in
    // code does not query the server for categories.
    connect(ComboBoxCk, &QComboBox::activated, this, &Twlmainupdate::ComboBoxCkChange);
    connect(BitBtn1, &QPushButton::clicked, this, &Twlmainupdate::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Twlmainupdate::BitBtn3Click);
}

Twlmainupdate::~Twlmainupdate() = default;

void Twlmainupdate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Filled on the first show only; a later show event keeps what the user has chosen.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Twlmainupdate::FormShow()
{
    ComboBoxField->clear();
    for (const auto &[field, caption] : m_columns)
        ComboBoxField->addItem(caption, field);
    // A combo box selects its first entry when filled, so the selection is cleared to force a
    // deliberate choice.
    ComboBoxField->setCurrentIndex(-1);
    ComboBoxCk->clear();
    try {
        ComboBoxCk->addItems(GoodsBatch::WarehouseNames());
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(this);
    }
    ComboBoxCk->setCurrentIndex(-1);
}

void Twlmainupdate::ComboBoxCkChange()
{
    // Emptied before the call, so that if it fails no categories of the previous warehouse remain
    // to be combined with the new one.
    ComboBoxLeibie->clear();
    try {
        ComboBoxLeibie->addItems(GoodsBatch::CategoryNames(ComboBoxCk->currentText()));
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(this);
    }
    ComboBoxLeibie->setCurrentIndex(-1);
}

void Twlmainupdate::BitBtn1Click()
{
    showOutcome(Label1, GoodsBatch::UpdateClass(*CD_date1_01wmainwlupdate, Codes(), ComboBoxCk->currentText(),
                                                ComboBoxLeibie->currentText(), ComboBoxLb->currentText(), Marks()));
}

void Twlmainupdate::BitBtn3Click()
{
    // The visible text is the caption; the field name was stored as the entry's data. No choice
    // becomes an empty name, which is answered as missing.
    const QString field = ComboBoxField->currentIndex() < 0 ? QString() : ComboBoxField->currentData().toString();
    showOutcome(Label2,
                GoodsBatch::UpdateColumn(*CD_date1_01wmainwlupdate, Codes(), field, EditValue->text(), Marks()));
}

// Taking over the new marks matters for a second update of the same selection: with the old ones
// each statement would match no row and the batch would be refused. The size comparison keeps
// codes and marks parallel.
void Twlmainupdate::showOutcome(QLabel *label, const GoodsBatch::TOutcome &outcome)
{
    if (!outcome.label.isEmpty())
        label->setText(outcome.label);
    // The goods now hold the marks this update gave them.
    if (outcome.kind == GoodsBatch::TOutcome::Done && outcome.marks.size() == Codes().size())
        SetCodes(Codes(), outcome.marks);
    if (outcome.kind == GoodsBatch::TOutcome::Failed)
        outcome.box.Show(this);
}
