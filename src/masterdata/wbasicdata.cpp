/*
 * Runs the modal basic-data window over the query shared through fm_data, and a separate grid for
 * picking an operator. Construction builds toolbar, boxes and grid from the descriptor; the first
 * show reads the pick context and the rights, then opens the query. After that the window either
 * browses, with the boxes following the grid's cursor, or edits, with the grid disabled and the
 * boxes holding the user's input. Saving and deleting go through SaveBasicData and
 * DeleteBasicData, and the query is reopened after a successful save or a confirmed delete. A pick
 * stores its values before the dialog is accepted.
 */
#include "masterdata/wbasicdata.h"

#include "core/datamodule.h"
#include "core/gridtools.h"
#include "core/pickdispatch.h"
#include "core/rights.h"
#include "core/righttips.h"
#include "core/shownvalues.h"
#include "core/systemlog.h"
#include "masterdata/mdcommon.h"
#include "masterdata/mdgrid.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridformat.h"
#include "platform/shell/shell.h"

#include <QDateTime>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace Cap = BasicDataCaptions;

namespace {
} // namespace

// The descriptor is kept by reference, so it must outlive the window.
TBasicDataForm::TBasicDataForm(const TBasicDataConsts &list, QWidget *parent)
    : QDialog(parent), m_list(list), m_query(fm_data->QueryJChZiLiao)
{
    setObjectName(QLatin1String(list.className));
    setWindowTitle(list.Caption());
    resize(500, 360);
    buildUi();
}

// m_query is a QPointer and turns null if the query object is destroyed first, hence the test
// before closing.
TBasicDataForm::~TBasicDataForm()
{
    // The shared query serves one window at a time; it never outlives the window.
    if (m_query)
        m_query->Close();
}

void TBasicDataForm::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = NewListToolBar(this);
    BtnAdd = AddBarButton(ToolBar1, Cap::Add, this, &TBasicDataForm::BtnAddClick);
    BtnEdit = AddBarButton(ToolBar1, Cap::Edit, this, &TBasicDataForm::BtnEditClick);
    BtnDelete = AddBarButton(ToolBar1, Cap::Delete, this, &TBasicDataForm::BtnDeleteClick);
    ToolBar1->addSeparator();
    BtnSave = AddBarButton(ToolBar1, Cap::Save, this, &TBasicDataForm::BtnSaveClick);
    BtnCancel = AddBarButton(ToolBar1, Cap::Cancel, this, &TBasicDataForm::BtnCancelClick);
    // Lists without this message get no select button, so other code must test BtnSelect for null.
    // It starts disabled because the pick context is not known until FormShow.
    if (m_list.noSelectMsg) {
        ToolBar1->addSeparator();
        BtnSelect = AddBarButton(ToolBar1, Cap::Select, this, &TBasicDataForm::BtnSelectClick);
        BtnSelect->setEnabled(false);
    }
    ToolBar1->addSeparator();
    BtnExit = AddBarButton(ToolBar1, Cap::Exit, this, &TBasicDataForm::BtnExitClick);
    // switchMode inverts each control's state, so Save and Cancel have to start out opposite to
    // Add, Edit, Delete and Exit.
    BtnSave->setEnabled(false);
    BtnCancel->setEnabled(false);
    layout->addWidget(ToolBar1);

    // The edit panel: one captioned box per column, the id box hidden; three
    // boxes to a line, so the first line (with the name) shows while it is closed.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(u"Panel1"_s);
    auto *grid = new QGridLayout(Panel1);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(6);
    grid->setAlignment(Qt::AlignTop);
    // Counts the visible boxes, three to a line with two grid columns each: slot 4 gives row 1 and
    // column 2, so its caption sits in column 2 and its box in column 3. The id box takes no slot.
    int slot = 0;
    for (const TBasicDataField &f : m_list.fields) {
        // A box that names a row of another list is a drop-down of that list's
        // names that also takes typing; its completion is inline, so no list
        // pops up over the window to catch the next click.
        QComboBox *names = nullptr;
        QLineEdit *edit = nullptr;
        if (f.refTable) {
            names = new QComboBox(Panel1);
            names->setObjectName(QLatin1String(f.field) + u"Box"_s);
            names->setEditable(true);
            names->setInsertPolicy(QComboBox::NoInsert);
            // A combo box has a line edit only once it is editable, so this must follow
            // setEditable. Storing that line edit lets loading and saving treat both kinds of box
            // alike.
            edit = names->lineEdit();
            m_refBoxes.insert(QString::fromLatin1(f.field).toLower(), names);
        } else {
            edit = new QLineEdit(Panel1);
        }
        edit->setObjectName(QLatin1String(f.field));
        ApplyKeyFilter(edit, f.filter);
        m_boxes.insert(QString::fromLatin1(f.field).toLower(), edit);
        // The id box is already in m_boxes, so it is loaded and saved like the others. Disabling
        // it explicitly keeps it disabled when the panel is enabled for editing.
        if (qstrcmp(f.field, m_list.idField) == 0) {
            edit->setVisible(false);
            edit->setEnabled(false);
            continue;
        }
        QString caption = QString::fromUtf8(f.caption);
        if (f.requiredMsg)
            caption += u"<font color=red>*</font>"_s;
        auto *label = new QLabel(caption, Panel1);
        const int row = slot / 3;
        const int col = (slot % 3) * 2;
        QWidget *field = names ? static_cast<QWidget *>(names) : edit;
        label->setBuddy(field);
        grid->addWidget(label, row, col);
        grid->addWidget(field, row, col + 1);
        if (row > 0)
            m_laterRows << label << field;
        ++slot;
    }
    // The panel is as high as the rows it shows: the first while it is closed,
    // all of them while a row is added or edited; never squeezed.
    for (int c = 1; c < 6; c += 2)
        grid->setColumnStretch(c, 1);
    Panel1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Must come after the loop above, which collects the widgets that this call hides.
    setPanelOpen(false);
    // Starts disabled as the counterpart of the enabled grid; switchMode swaps the two.
    Panel1->setEnabled(false);
    layout->addWidget(Panel1);

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    QVector<TColumnEh> cols;
    for (const TBasicDataField &f : m_list.fields) {
        TColumnEh c(QLatin1String(f.field), QString::fromUtf8(f.caption), 100);
        c.ReadOnly = qstrcmp(f.field, m_list.idField) == 0 || qstrcmp(f.field, m_list.nameField) == 0;
        cols << c;
    }
    DBGridEh1->SetColumns(cols);
    DBGridEh1->SetOddRowColor(ListOddRowColor());
    DBGridEh1->SetDataSet(m_query);
    layout->addWidget(DBGridEh1, 1);

    SetupListGrid(DBGridEh1, m_query);
    // The boxes show the current row while the window browses.
    connect(m_query, &TDataSet::CursorMoved, this, [this] {
        // During an add or edit the boxes hold input that is not yet saved, and a refill would
        // overwrite it.
        if (!m_editMode)
            loadBoxes();
    });
    OnGridDoubleClick(DBGridEh1, [this] { DBGridEh1DblClick(); });
}

// Keys are lower-cased here as they were on insertion, so the case of the field name does not
// matter. An unknown or empty name gives null.
QLineEdit *TBasicDataForm::Box(const QString &field) const
{
    return m_boxes.value(field.toLower());
}

// Reads the box and not the query, so it matches the current row as long as the boxes were loaded
// from it and not changed since.
QString TBasicDataForm::nameText() const
{
    return Box(QLatin1String(m_list.nameField))->text().trimmed();
}

// m_shown limits the set-up to the first show; hiding and showing the window again does not reopen
// the query or reset the mode.
void TBasicDataForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TBasicDataForm::FormShow()
{
    // An empty context means the window was not opened for a pick: the select button then stays
    // disabled and a double click does nothing.
    GetPickContext(m_pickContext);
    setWindowTitle(m_list.Caption());
    // Taken once per opening and passed unchanged to each save and delete.
    m_openTime = LogMoment();
    QString voidRight, audit, print, supervisor;
    GetFormRights(m_list.funcId, m_rightAdd, m_rightEdit, voidRight, m_rightDelete, audit, print, supervisor);
    // Refused at the click: each says why first.
    RightTips::SayFlag(BtnAdd, m_rightAdd, u"增加"_s);
    RightTips::SayFlag(BtnEdit, m_rightEdit, u"编辑"_s);
    RightTips::SayFlag(BtnDelete, m_rightDelete, u"删除"_s);
    if (BtnSelect)
        BtnSelect->setEnabled(!m_pickContext.isEmpty());
    // The query is shared, so it is closed before this list's own statement is opened on it.
    m_query->Close();
    fillReferenceChoices();
    reopen({});
}

// A box that names a row of another list offers that list's names as the user types.
void TBasicDataForm::fillReferenceChoices()
{
    for (const TBasicDataField &f : m_list.fields) {
        if (!f.refTable)
            continue;
        QStringList names;
        try {
            for (const TRow &r : TADOQuery::Fetch(fm_data->ADOMain,
                                                  u"select "_s + QLatin1String(f.refColumn) + u" from "_s
                                                      + QLatin1String(f.refTable) + u" order by "_s
                                                      + QLatin1String(f.refColumn),
                                                  {})
                                     .rows)
                names << r.value(0).toString().trimmed();
        } catch (const TDbError &) {
            names.clear();   // the box still takes a typed name; the save checks it
        }
        QComboBox *box = m_refBoxes.value(QString::fromLatin1(f.field).toLower());
        QLineEdit *edit = Box(QLatin1String(f.field));
        // Refilling an editable combo box changes its text, since the first item added becomes the
        // current one. The text is therefore kept here and put back afterwards.
        const QString typed = edit->text();
        box->clear();
        box->addItems(names);
        edit->setText(typed);
        if (QCompleter *completer = box->completer()) {
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            completer->setCompletionMode(QCompleter::InlineCompletion);
        }
        edit->setPlaceholderText(u"可选：仓库名称"_s);
    }
}

// Runs the list's select and, given a valid id, moves to that row. Callers without a row to find
// pass {}, an invalid QVariant. If opening fails, the error is shown and the boxes are left as
// they were.
void TBasicDataForm::reopen(const QVariant &locateId)
{
    try {
        m_query->Open(m_list.SelectSql());
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(this);
        return;
    }
    if (locateId.isValid())
        m_query->Locate(QLatin1String(m_list.idField), locateId);
    // Called directly so that the boxes match the opened list without depending on a cursor
    // signal.
    loadBoxes();
}

// Fills each box, the hidden id box included, from the query's current row; a null value shows as
// empty text.
void TBasicDataForm::loadBoxes()
{
    for (const TBasicDataField &f : m_list.fields) {
        const QVariant v = m_query->FieldByName(QLatin1String(f.field));
        // The moment a row was stamped with (调整日期) shows as every moment is shown.
        const bool stamp = m_list.stampOnAdd && qstrcmp(f.field, m_list.stampOnAdd) == 0;
        ShownValues::Show(Box(QLatin1String(f.field)), v.isNull() ? QString() : v.toString(),
                          stamp ? ShownValues::TKind::Date : ShownValues::TKind::Text, QString(),
                          QLatin1String(f.field));
    }
}

void TBasicDataForm::clearBoxes()
{
    for (QLineEdit *e : std::as_const(m_boxes))
        e->clear();
}

// Inverts the mode and eight controls instead of setting them, so calls must strictly alternate:
// one enters editing, the next returns to browsing. A surplus call would leave the window in the
// wrong mode, which is why callers check the mode or action first.
void TBasicDataForm::switchMode()
{
    m_editMode = !m_editMode;
    for (QWidget *w : {static_cast<QWidget *>(BtnAdd), static_cast<QWidget *>(BtnEdit),
                       static_cast<QWidget *>(BtnDelete), static_cast<QWidget *>(BtnSave),
                       static_cast<QWidget *>(BtnCancel), static_cast<QWidget *>(BtnExit),
                       static_cast<QWidget *>(DBGridEh1), Panel1})
        w->setEnabled(!w->isEnabled());
}

// The first line of boxes is not in m_laterRows and so stays visible either way.
void TBasicDataForm::setPanelOpen(bool open)
{
    for (QWidget *w : std::as_const(m_laterRows))
        w->setVisible(open);
}

void TBasicDataForm::refuseNoRight()
{
    Shell::Message(this, u"对不起！您没这个权限。请联系管理员。"_s, u"系统提示"_s, QMessageBox::Critical);
}

void TBasicDataForm::BtnAddClick()
{
    if (RightRefuses(m_rightAdd)) {
        refuseNoRight();
        return;
    }
    // Must be read before clearBoxes, which would leave it empty.
    m_startName = nameText();
    m_action = Adding;
    // An added row has no original id, so one left from an earlier edit is dropped.
    m_editId = QVariant();
    // Edit mode comes first, so a cursor move can no longer fill the boxes that are about to be
    // cleared.
    switchMode();
    clearBoxes();
    setPanelOpen(true);
    if (m_list.stampOnAdd)
        ShownValues::Show(Box(QLatin1String(m_list.stampOnAdd)),
                          QDateTime::currentDateTime().toString(GridFormat::StoredMomentFormat), ShownValues::TKind::Date);
    // Works only after switchMode has enabled the panel, because a disabled box cannot take the
    // focus.
    Box(QLatin1String(m_list.nameField))->setFocus();
}

void TBasicDataForm::BtnEditClick()
{
    if (RightRefuses(m_rightEdit)) {
        refuseNoRight();
        return;
    }
    // Taken from the query rather than the box, so it is the name as the list read it.
    m_startName = Trimmed(m_query->FieldByName(QLatin1String(m_list.nameField)));
    if (m_query->IsEmpty()) {
        if (m_list.noEditIsError)
            Shell::Message(this, QString::fromUtf8(m_list.noEditMsg), u"系统提示"_s, QMessageBox::Critical);
        else
            Shell::Message(this, QString::fromUtf8(m_list.noEditMsg), u"提示"_s, QMessageBox::Information);
        return;
    }
    m_action = Editing;
    // Id and mark are read before the user can type, so the save refers to the row as it stood
    // when editing began.
    m_editId = m_query->FieldByName(QLatin1String(m_list.idField));
    m_editMark = ReadMark(m_query);
    switchMode();
    // Needed here because the cursor handler no longer loads the boxes once edit mode is on.
    loadBoxes();
    setPanelOpen(true);
    Box(QLatin1String(m_list.nameField))->setFocus();
}

void TBasicDataForm::BtnDeleteClick()
{
    if (RightRefuses(m_rightDelete)) {
        refuseNoRight();
        return;
    }
    // Each way out of this method sets the action back to None; a leftover Deleting would
    // misreport the window's state through Action().
    m_action = Deleting;
    m_startName = nameText();
    if (m_query->IsEmpty()) {
        Shell::Message(this, u"没有记录可删除"_s, u"提示"_s, QMessageBox::Information);
        m_action = None;
        return;
    }
    // The categories and goods the delete takes with it, as they are when
    // the question is asked: one changed before the answer refuses the delete.
    TDependents seen;
    try {
        seen = ReadDependents(m_list, m_startName);
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(this);
        m_action = None;
        return;
    }
    if (Shell::Message(this, QString::fromUtf8(m_list.deleteConfirm), u"提示"_s, QMessageBox::Information,
                       QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes) {
        const QVariant id = m_query->FieldByName(QLatin1String(m_list.idField));
        // Remembered because reopening the query loses the position.
        const int row = m_query->RecNo();
        const TMdResult r = DeleteBasicData(m_list, id, m_startName, m_openTime, ReadMark(m_query), &seen);
        r.Show(this);
        reopen({});
        if (!m_query->IsEmpty()) {
            // Rows count from zero. Deleting row 4 of five leaves four rows, and min(4, 3) selects
            // the new last one; deleting row 1 keeps 1, where the following row now stands.
            m_query->SetRecNo(std::min(row, m_query->RecordCount() - 1));
            loadBoxes();
        }
    }
    m_action = None;
}

void TBasicDataForm::BtnSaveClick()
{
    // SaveUnsavedInput calls this method directly, so it can be reached without the Save button
    // being enabled.
    if (m_action != Adding && m_action != Editing)
        return;
    TBasicDataSave save;
    save.mode = m_action == Adding ? TBasicDataMode::Add : TBasicDataMode::Edit;
    for (const TBasicDataField &f : m_list.fields)
        save.values.insert(QLatin1String(f.field), ShownValues::StoredText(Box(QLatin1String(f.field))));
    save.originalId = m_editId;
    save.mark = m_editMark;
    save.startName = m_startName;
    save.openTime = m_openTime;
    // The question is handed over as a callback, so SaveBasicData decides when it is asked, if at
    // all.
    const TMdResult r = SaveBasicData(m_list, save, [this] {
        return Shell::Message(this, u"确认要保存吗？"_s, u"提示"_s, QMessageBox::Question,
                              QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    });
    switch (r.kind) {
    case TMdResult::Refused:
    case TMdResult::Failed:
        // The input stays for correction; nothing was written.
        r.Show(this);
        // The null test covers results that name no field or one without a box.
        if (QLineEdit *box = Box(r.focusField))
            box->setFocus();
        return;
    // Answering no ends the editing as well: the input is dropped and the boxes show the query's
    // current row again.
    case TMdResult::Declined:
        m_action = None;
        setPanelOpen(false);
        switchMode();
        loadBoxes();
        return;
    case TMdResult::Ok:
        break;
    }
    m_action = None;
    // Browsing has to be restored before reopen, so that cursor moves fill the boxes again.
    setPanelOpen(false);
    switchMode();
    // newId is not set in this method but comes from SaveBasicData; with it the cursor returns to
    // the saved row.
    reopen(save.newId);
}

void TBasicDataForm::BtnCancelClick()
{
    // Without this test a cancel while browsing would make switchMode enter edit mode.
    if (!m_editMode)
        return;
    m_action = None;
    setPanelOpen(false);
    switchMode();
    loadBoxes();
}

void TBasicDataForm::BtnSelectClick()
{
    // A double click lands here too, so the context is checked again even though the button is
    // disabled without one.
    if (m_pickContext.isEmpty() || !m_list.noSelectMsg)
        return;
    if (m_query->IsEmpty()) {
        Shell::Message(this, QString::fromUtf8(m_list.noSelectMsg), u"提示"_s, QMessageBox::Information);
        return;
    }
    QString v1, v2, v3;
    // The values must be read before accept(), which passes through done() and closes the query.
    BasicDataPickValues(m_list, CurrentRowValues(m_query), v1, v2, v3);
    SetPickResult(v1, v2, v3);
    accept();
}

void TBasicDataForm::DBGridEh1DblClick()
{
    BtnSelectClick();
}

void TBasicDataForm::BtnExitClick()
{
    // Leaving without a choice stores three empty texts, so no earlier pick result remains for the
    // caller.
    if (m_list.pickKind)
        SetPickResult(QString(), QString(), QString());
    reject();
}

// Success is judged by whether edit mode was left: a saved row and a declined question both give
// true, while a refused or failed save keeps the input and gives false.
bool TBasicDataForm::SaveUnsavedInput()
{
    BtnSaveClick();
    return !m_editMode;
}

void TBasicDataForm::DiscardUnsavedInput()
{
    if (m_editMode)
        BtnCancelClick();
}

// Both the exit button and closing the dialog come through here, so unsaved input is asked about
// in one place. Visibility is tested after the question, so a window hidden in the meantime is not
// rejected a second time.
void TBasicDataForm::reject()
{
    if (!MayCloseWindow(this))
        return;
    if (isVisible())
        QDialog::reject();
}

void TBasicDataForm::keyPressEvent(QKeyEvent *event)
{
    // Only the warehouse list closes on Escape; the others keep their input.
    if (event->key() == Qt::Key_Escape && !m_list.escapeCloses) {
        // Accepting the key without passing it on keeps QDialog from turning Escape into reject().
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// accept() and reject() both end here, so the shared query is closed before the dialog's result
// reaches the caller, without waiting for the destructor.
void TBasicDataForm::done(int result)
{
    // Whoever closes the window has asked about a row still being added or edited.
    if (m_query)
        m_query->Close();
    QDialog::done(result);
}

// ---------------------------------------------------------------------------
// The operator pick list
// ---------------------------------------------------------------------------

Tw_main_czy::Tw_main_czy(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"Tw_main_czy"_s);
    setWindowTitle(u"操作员查询"_s);
    resize(420, 360);
    // Owned by this window and deleted with it, unlike the shared query of the basic-data lists.
    CD_caoz = new TClientDataSet(this);
    CD_caoz->setObjectName(u"CD_caoz"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    TColumnEh code(u"bm"_s, u"货品编码"_s, 90);
    // The footer spans two columns: the label stands under the first and the row count under the
    // second.
    code.FooterRef() = FooterText(u"记录数:"_s);
    TColumnEh name(u"name"_s, u"货品名称"_s, 120);
    name.FooterRef() = FooterCount();
    DBGridEh1->SetColumns({code, name, TColumnEh(u"bumen"_s, u"部门"_s, 120)});
    DBGridEh1->SetFooterRowCount(1);
    DBGridEh1->SetDataSet(CD_caoz);
    layout->addWidget(DBGridEh1);
    BindGridCursor(DBGridEh1, CD_caoz);
    OnGridDoubleClick(DBGridEh1, [this] { DBGridEh1DblClick(); });
}

Tw_main_czy::~Tw_main_czy() = default;

// Loads the operators on the first show and not again when the window is merely re-shown.
void Tw_main_czy::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tw_main_czy::FormShow()
{
    try {
        // Provider and statement must both be set before Open. A TDbError from any of these calls
        // is shown and the window stays open.
        CD_caoz->SetProvider(fm_data->RemoteProvider(u"DP_caoz"_s));
        CD_caoz->SetStatement(Statement);
        CD_caoz->Open();
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(this);
    }
}

void Tw_main_czy::DBGridEh1DblClick()
{
    if (CD_caoz->IsEmpty()) {
        Shell::Message(this, u"请选择具体操作员姓名"_s, u"提示"_s, QMessageBox::Information);
        return;
    }
    // Just the code is handed back; the other two results are empty texts.
    SetPickResult(CD_caoz->AsString(u"bm"_s), QString(), QString());
    accept();
}
