/*
 * Gives the document windows that save through the application server their common behaviour:
 * prints by rights, server calls, void, delete and audit, the lines grid and the reading of
 * documents. An action on a stored document sent by CallDocMethod carries the change mark noted
 * when it was read, and ShowAnswer turns a refusal or failure into a message. Reading a document
 * fetches its rows before the shown ones are replaced, and notes the mark for the next action.
 * m_rules and m_rights decide what a click may do, while m_editing opens and closes the lines.
 */
#include "docwindow/serverdocwindow.h"
#include "platform/shell/typeddate.h"

#include "core/answerbox.h"
#include "core/closeguard.h"
#include "core/gridenter.h"
#include "core/docrules.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/datamodule.h"
#include "core/pickdispatch.h"
#include "core/reportbridge.h"
#include "core/rights.h"
#include "core/serverdocrow.h"
#include "core/systemlog.h"
#include "core/tablehelpers.h"
#include "docwindow/headerform.h"
#include "docwindow/servercall.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QMenu>
#include <QVBoxLayout>
#include <stdexcept>

using namespace Qt::StringLiterals;

// The two print ways differ under these rules: one refused flag stops the priced preview with
// pricedRefusal, while the direct print still goes out on the unpriced template.
TServerDocRules TServerDocRules::BothPricesOrNone(const QString &directCaption, QCheckBox *printDialog)
{
    TServerDocRules r;
    r.priced = TPricedPrint::BothOrRefused;
    r.pricedRefusal = u"您没有这个打印权限(含有单价或金额)，请联系管理员。"_s;
    r.direct = TDirectPrint::ByRights;
    r.directCaption = directCaption;
    r.printDialog = printDialog;
    r.stateWhenNotSent = false;
    return r;
}

TServerDocWindow::TServerDocWindow(QWidget *parent) : TDocWindowShell(parent) {}

TServerDocWindow::~TServerDocWindow() = default;

void TServerDocWindow::closeEvent(QCloseEvent *event)
{
    // Asked before the base class sees the event, so a refused close leaves the base's close
    // handling unrun and the window open.
    if (m_rules.askOnClose && !MayCloseWindow(this)) {
        event->ignore();
        return;
    }
    TDocWindowShell::closeEvent(event);
}

// ============================================================== prints

bool TServerDocWindow::OpenPrintRows(const QString &partnerId, const QString &keyField, const QString &partnerTable,
                                     bool withCause)
{
    try {
        // An empty partnerTable means the print needs no partner row; OpenPrintComp runs either
        // way.
        if (!partnerTable.isEmpty())
            OpenPrintOther(partnerId, keyField, partnerTable);
        OpenPrintComp();
        return true;
    } catch (const TDbError &e) {
        // Something that could not be reached is told with its cause even when the caller did not
        // ask for causes.
        if (withCause || e.Unreached() != TUnreached::None)
            ShowFailure(e);
        else
            Shell::Message(this, ShellTexts::Failed, ShellTexts::Caption, QMessageBox::Critical);
    } catch (const std::exception &) {
        // With withCause an exception other than TDbError leaves this method, so the caller gets
        // neither false nor a message from here.
        if (withCause)
            throw;
        Shell::Message(this, ShellTexts::Failed, ShellTexts::Caption, QMessageBox::Critical);
    }
    return false;
}

bool TServerDocWindow::PreparePartnerPrint(QAbstractItemModel *header, QAbstractItemModel *lines,
                                           const QString &partnerId, const QString &keyField,
                                           const QString &partnerTable, bool withCause,
                                           QList<QAbstractItemModel *> &sets, QStringList &names)
{
    if (!OpenPrintRows(partnerId, keyField, partnerTable, withCause))
        return false;
    // The two lists pair up by position, names[i] belonging to sets[i], so a set added or moved in
    // one must be added or moved in the other. Both stay untouched when the rows could not be
    // opened.
    sets = {header, lines, fm_data->QueryPrintOther, fm_data->QueryPrintComp};
    names = {u"TOP"_s, u"Main"_s, u"OtherDanJuName"_s, u"OtherDanJuNameComp"_s};
    return true;
}

void TServerDocWindow::HidePriceColumns(TDBGridEh *grid, const QStringList &priceFields,
                                        const QStringList &amountFields)
{
    // False is passed on as well as true, so a further call after m_rights changed brings each
    // column in line with the new right.
    for (const QString &f : priceFields)
        grid->SetColumnWithheld(grid->ColumnByField(f), RightRefuses(m_rights.JJ));
    for (const QString &f : amountFields)
        grid->SetColumnWithheld(grid->ColumnByField(f), RightRefuses(m_rights.JE));
}

void TServerDocWindow::RunPrint(const QString &templateName, bool design)
{
    QList<QAbstractItemModel *> sets;
    QStringList names;
    // The document is checked first, so PreparePrint does no work for one that may not be printed.
    if (PrintableDoc(true) && PreparePrint(sets, names))
        RunReportFile(templateName, sets, names, PrintVariables(), design, true, this);
}

void TServerDocWindow::NPrAClick()
{
    // Open never looks at the flags and prints priced. OneOrRefused stops when both flags refuse,
    // takes the unpriced template when one does and the priced one when none does. BothOrRefused
    // stops as soon as one refuses, so it never reaches the unpriced template.
    bool priced = true;
    switch (m_rules.priced) {
    case TPricedPrint::Open:
        break;
    case TPricedPrint::OneOrRefused:
        // A flag refuses only when it reads exactly 'N' here (an empty one lets the print through).
        if (RightRefuses(m_rights.JJ) && RightRefuses(m_rights.JE)) {
            Shell::Message(this, DocTexts::NoPriceRight, DocTexts::Caption, QMessageBox::Information);
            return;
        }
        priced = !RightRefuses(m_rights.JJ) && !RightRefuses(m_rights.JE);
        break;
    case TPricedPrint::BothOrRefused:
        if (RightRefuses(m_rights.JJ) || RightRefuses(m_rights.JE)) {
            Shell::Message(this, m_rules.pricedRefusal, ShellTexts::CaptionShort, QMessageBox::Information);
            return;
        }
        break;
    }
    RunPrint(priced ? PricedTemplateName(FunctionId()) : UnpricedTemplateName(FunctionId()), false);
}

void TServerDocWindow::NPrCClick()
{
    QList<QAbstractItemModel *> sets;
    QStringList names;
    // The order matters: SaysNothingToPrint looks at the sets that PreparePrint has just filled.
    if (!PrintableDoc(true) || !PreparePrint(sets, names) || SaysNothingToPrint(sets, names, this))
        return;
    // A rule other than Priced and ByRights prints unpriced without asking the flags. No right
    // refuses the direct print here; the flags only choose the template.
    bool priced = m_rules.direct == TDirectPrint::Priced;
    // Prices and amounts go to paper only for a user who may see both.
    if (m_rules.direct == TDirectPrint::ByRights)
        priced = !RightRefuses(m_rights.JJ) && !RightRefuses(m_rights.JE);
    // Rules without a printDialog box count as ticked; only a box that exists and is unticked
    // passes false.
    PrintDirect(priced ? PricedTemplateName(FunctionId()) : UnpricedTemplateName(FunctionId()), sets, names,
                PrintVariables(), !m_rules.printDialog || m_rules.printDialog->isChecked(), m_rules.directCaption);
}

// ============================================================== picks

void TServerDocWindow::PickInto(const QString &kind, const QStringList &fields)
{
    QString r[3];
    PickBasicData(QString::number(FunctionId()), kind, r[0], r[1], r[2]);
    // Result i goes to fields[i]. An empty name skips its result, so {"", "Name"} writes r[1]
    // alone, and names after the third are ignored. An empty result is handed on like any other.
    for (int i = 0; i < fields.size() && i < 3; ++i)
        if (!fields[i].isEmpty())
            SetPickedValue(fields[i], r[i]);
}

// ============================================================== the server

TSaveResult TServerDocWindow::ReadServerAnswer(const QVariantList &args, int at)
{
    return ServerCall::ReadAnswer(args, at);
}

TSaveResult TServerDocWindow::CallServerMethod(const QString &method, QVariantList &args, int at)
{
    return ServerCall::Call(method, args, at);
}

TSaveResult TServerDocWindow::CallDocMethod(const QString &method, int action, const QString &number,
                                            const QVariantMap &header, const QVariantList &lines)
{
    // The document day is the login day, not the clock's; today's date stands in only when the
    // stored login day does not read as a date.
    const QDate day = TypedDate::DayOfStored(m_rights.LoginDate);
    // Every action on a stored document names the change mark it was read with.
    QVariantMap values = header;
    if (!number.isEmpty())
        values.insert(RowMark::Column, ReadMark());
    QVariantList args{QString::number(FunctionId()), action, number,
                      (day.isValid() ? day : QDate::currentDate()).toString(u"yyyy-MM-dd"_s), values, lines,
                      QString(), QString()};
    // Counted from 0, the function number is args[0] and the lines are args[5], so the two empty
    // strings are args[6] and args[7]. ReadAnswer looks there for the number worked on and, when
    // that is blank, for the reason. An argument added before them must move this 6 along.
    return CallServerMethod(method, args, 6);
}

TAnswerWords TServerDocWindow::AnswerWords(const TSaveResult &, bool) const
{
    // Empty words send ShowAnswer to the base class's usual messages, unless the answer is another
    // user's change or something not reached.
    return {};
}

void TServerDocWindow::ShowAnswer(const TSaveResult &result, bool audit)
{
    if (result)
        return;
    // Tested before the window's own words are fetched, since those would otherwise hide that the
    // document has changed and must be read again.
    if (result.IsRefused() && RowMark::IsChangedText(result.Said())) {
        Answer::ShowChanged(this, result.Said());   // another user's change: its words alone
        return;
    }
    const TAnswerWords w = AnswerWords(result, audit);
    // What cannot be reached is said as that, whatever the window's own sentence.
    if (result.IsFailed() && (result.unreached != TUnreached::None || result.unknown)) {
        // The window's caption is used only with its own text and when everything was reached but
        // the outcome is unknown. An unreached failure gets the usual caption even above the
        // window's text.
        Answer::Say(this, result, w.text.isEmpty() ? ShellTexts::Failed : w.text,
                    w.text.isEmpty() || result.unreached != TUnreached::None ? ShellTexts::Caption : w.caption,
                    QMessageBox::Critical);
        return;
    }
    if (w.text.isEmpty()) {
        // The base version is named on purpose: this class's ShowSaveAnswer calls ShowAnswer, so a
        // plain call would go round without end.
        TDocWindowShell::ShowSaveAnswer(result);
        return;
    }
    if (w.always) {
        // The window's sentence comes first and the server's words follow on the next line;
        // without such words no blank line is left. The cause goes under the details.
        const QString said = result.Said();
        Shell::MessageWithDetails(this, said.isEmpty() ? w.text : w.text + u"\n"_s + said, w.caption, w.icon,
                                  result.Cause());
        return;
    }
    Answer::Say(this, result, w.text, w.caption, w.icon, w.lead ? w.text : QString());
}

void TServerDocWindow::ShowSaveAnswer(const TSaveResult &result)
{
    ShowAnswer(result, false);
}

void TServerDocWindow::LogDocAction(const QString &title, const QString &caption, const QString &no)
{
    // A log entry that cannot be written is dropped silently, so the action being logged is not
    // reported as failed because of its log.
    try {
        WriteSystemLog(title, m_openTime, caption, no);
    } catch (const std::exception &) {
    }
}

// ============================================================== void, delete, audit

void TServerDocWindow::SpeedButton3Click()
{
    if (!VoidOrDeleteAllowed(true))
        return;
    if (ConfirmVoidOrDelete(true))
        PostVoidOrDelete();
    // Reached after a declined question and after a failed void as well as a done one; only a void
    // that is not allowed returns earlier.
    ShowDocStatus();
    UpdateAuditMenu();
}

void TServerDocWindow::SpeedButton4Click()
{
    if (!VoidOrDeleteAllowed(false))
        return;
    if (!ConfirmVoidOrDelete(false)) {
        // Nothing was sent, so the state is shown again only for windows whose rules ask for it.
        if (m_rules.stateWhenNotSent) {
            ShowDocStatus();
            UpdateAuditMenu();
        }
        return;
    }
    if (!PostVoidOrDelete())
        DeleteNotDone();
}

void TServerDocWindow::ShenHeYesClick()
{
    RunAudit(true);
}

void TServerDocWindow::ShenHeNoClick()
{
    RunAudit(false);
}

// There are three ways through. An audit not sent, for want of a number or of permission,
// refreshes the state only under stateWhenNotSent. One that was sent but not done shows its answer
// and refreshes only under stateAfterRefusal. One that was done always refreshes.
void TServerDocWindow::RunAudit(bool audited)
{
    if (!DocNo().isEmpty() && AuditAllowed(audited)) {
        const TSaveResult result = m_rules.auditLogged ? AuditDocument(audited) : WriteAudit(audited);
        // The audit itself changes the stored document, so its new mark is taken over; with the
        // old one the next action would look like a clash with another user's change.
        if (result)
            AdoptOwnMark();
        if (!result) {
            ShowAnswer(result, true);
            if (!m_rules.stateAfterRefusal)
                return;
        }
    } else if (!m_rules.stateWhenNotSent) {
        return;
    }
    ShowDocStatus();
    UpdateAuditMenu();
}

bool TServerDocWindow::NotSettled(const QString &table, const QString &keyField, QCheckBox *settledBox)
{
    QString falt, zt;
    if (!ReadReached([&] { GetDocState(u"Falt"_s, u"zt"_s, table, keyField, DocNo(), falt, zt); }))
        return false;   // the database not reached: said
    // An empty zt leaves the box as it was, so a state that was not found does not untick it.
    if (settledBox && !zt.isEmpty())
        settledBox->setChecked(falt.trimmed() == u"T"_s);
    // Only F, with blanks around it trimmed, passes. T is refused, and so is an empty or unknown
    // flag, which leaves a document of unclear state audited.
    if (falt.trimmed() != u"F"_s) {
        Shell::Message(this, u"次单已结清，不能反审核，谢谢！"_s, ShellTexts::CaptionShort, QMessageBox::NoIcon);
        return false;
    }
    return true;
}

// ============================================================== lines

TDBGridEh *TServerDocWindow::NewLinesGrid(std::span<const TLinesGridColumn> columns, TClientDataSet *lines,
                                          const std::function<void(TColumnEh &)> &adjust)
{
    auto *grid = new TDBGridEh(this);
    grid->setObjectName(u"DBGridEh1"_s);
    QVector<TColumnEh> cols;
    for (const TLinesGridColumn &c : columns) {
        TColumnEh col(QLatin1String(c.field), QString::fromUtf8(c.title), c.width);
        // The words known are text, count and sum; any other, an empty one included, leaves the
        // column's footer as it was constructed.
        const QString footer = QLatin1String(c.footer);
        if (footer == u"text"_s)
            col.FooterRef() = FooterText(u"记录数："_s);
        else if (footer == u"count"_s)
            col.FooterRef() = FooterCount();
        else if (footer == u"sum"_s)
            col.FooterRef() = FooterSum();
        // Set before adjust runs, so that adjust can open a column for typing. The list takes a
        // copy of col, so changes have to be made before it is added.
        col.ReadOnly = true;
        if (adjust)
            adjust(col);
        cols << col;
    }
    grid->SetColumns(cols);
    grid->SetFooterRowCount(1);
    grid->SetFooterColor(QColor(0xFF, 0xFF, 0xC0));
    grid->SetOddRowColor(QColor(0xFF, 0xFB, 0xF0));
    grid->SetDataSet(lines);
    EnterActsAsTab(grid);
    // The window's object name is read at this moment, so the window must be named before it
    // builds its grid.
    grid->SetLayoutStorage(objectName());
    return grid;
}

// Sets up a grid that already exists: its columns, name and layout storage are left alone, and its
// options start from none.
void TServerDocWindow::ShowLinesIn(TDBGridEh *grid, TClientDataSet *lines)
{
    grid->SetOptions(0);
    grid->SetFooterRowCount(1);
    grid->SetFooterColor(QColor(0xFF, 0xFF, 0x80));
    grid->SetOddRowColor(QColor(0xFF, 0xFB, 0xF0));
    grid->SetDataSet(lines);
    BindGridCursor(grid, lines);
}

void TServerDocWindow::ComputeLinesOnChange(TClientDataSet *lines, const bool *quiet,
                                            const std::function<void(int)> &compute)
{
    // The flag is read through the pointer at each change, so it must live as long as the
    // connection. A compute that writes into lines sets off dataChanged again; it has to raise the
    // flag around its writes or stop once nothing changes.
    connect(lines, &QAbstractItemModel::dataChanged, this, [quiet, compute](const QModelIndex &from, const QModelIndex &to) {
        if (*quiet)
            return;
        for (int r = from.row(); r <= to.row(); ++r)
            compute(r);
    });
    // This handler does not look at the flag: a row inserted while it is raised is computed all
    // the same.
    connect(lines, &QAbstractItemModel::rowsInserted, this, [compute](const QModelIndex &, int first, int last) {
        for (int r = first; r <= last; ++r)
            compute(r);
    });
}

void TServerDocWindow::ApplyLinesEditState(TDBGridEh *grid, TClientDataSet *lines, const QStringList &typedColumns)
{
    const bool e = m_editing;
    // Columns not named here keep their own setting, so those NewLinesGrid made read-only stay
    // closed during editing. Columns, data set and grid switch together, since typing has to pass
    // all three.
    for (const QString &f : typedColumns)
        grid->SetColumnReadOnly(grid->ColumnByField(f), !e);
    lines->SetReadOnly(!e);
    grid->SetEditing(e);
}

// ============================================================== reading

TClientDataSet *TServerDocWindow::NewServerDataSet(TProvider *provider, const QString &name)
{
    // The window is the parent and deletes the set, so callers only keep the pointer.
    auto *set = new TClientDataSet(this);
    set->setObjectName(name);
    set->SetProvider(provider);
    return set;
}

bool TServerDocWindow::RefusedActionRight(bool editing, bool voiding)
{
    // Editing wins over voiding when both are true; with both false the delete right is asked.
    return RefusedRight(editing ? m_rights.Edit : voiding ? m_rights.Void : m_rights.Delete);
}

void TServerDocWindow::ReadMarkThrough(TProvider *provider, const QString &statement)
{
    // The provider is only pointed at and must outlive its use here. The statement has to return
    // the mark column, and for ReadShownDoc also zt, zf and the maker field.
    m_markProvider = provider;
    m_markStatement = statement;
}

QString TServerDocWindow::StoredMark() const
{
    if (!m_markProvider)
        return TDocWindowShell::StoredMark();
    // A data set of its own, so asking for the stored mark does not disturb the rows on screen. A
    // row that cannot be opened gives an empty mark.
    TClientDataSet d;
    if (!OpenDocRow(d, m_markProvider, m_markStatement, DocNo()))
        return {};
    return RowMark::Of(d.FieldByName(RowMark::Column));
}

TDocWindowShell::TShownDoc TServerDocWindow::ReadShownDoc() const
{
    const QString maker = MakerField();
    if (!m_markProvider || maker.isEmpty())
        return TDocWindowShell::ReadShownDoc();
    TClientDataSet d;
    if (!OpenDocRow(d, m_markProvider, m_markStatement, DocNo()))
        return {};
    const QString login = LoginState().LoginUserCode;
    // The empty login is ruled out first, or it would match a document with no maker. Blanks at
    // the ends do not count: "A01 " equals "A01".
    return {RowMark::Of(d.FieldByName(RowMark::Column)), d.AsString(u"zt"_s), d.AsString(u"zf"_s),
            !login.isEmpty() && d.AsString(maker).trimmed() == login.trimmed()};
}

bool TServerDocWindow::ReadDocRows(TClientDataSet *header, TClientDataSet *lines, const QString &no, bool *unreached)
{
    if (unreached)
        *unreached = false;
    if (no.isEmpty())
        return false;
    try {
        const QVariantMap byNo{{u"no"_s, no}};
        // Both reads finish before either Take. If the lines fail, the header set still holds the
        // old document, and a new header never stands above old lines.
        TResultSet top = header->Read(u"Doc"_s, byNo);
        TResultSet rows = lines->Read(u"Lines"_s, byNo);
        header->Take(u"Doc"_s, byNo, std::move(top));
        // Has to follow the header's Take, as the mark is noted from the header set.
        NoteReadMark(header);
        lines->Take(u"Lines"_s, byNo, std::move(rows));
        return true;
    } catch (const TDbError &e) {
        if (unreached)
            *unreached = e.Unreached() != TUnreached::None;
        sayFailure(e);
        return false;
    }
}

void TServerDocWindow::sayFailure(const TDbError &e)
{
    // The window's sentence alone, or what cannot be reached (the cause under the details).
    if (e.Unreached() != TUnreached::None)
        ShowFailure(e);
    else
        Shell::Message(this, ShellTexts::Failed, ShellTexts::Caption, QMessageBox::Critical);
}

void TServerDocWindow::CheckTypedCells(TDBGridEh *grid,
                                       const std::function<bool(const QString &field, const QVariant &value)> &fits)
{
    // The check keeps a copy of fits for as long as the grid uses it, so whatever fits captures by
    // reference must live that long. A negative column is refused without asking it.
    grid->SetEditCheck([grid, fits](int, int col, const QVariant &value) {
        if (col < 0)
            return false;
        return fits(grid->Column(col).FieldName, value);
    });
}

TServerDocWindow::TDocShown TServerDocWindow::ShowDocRows(THeaderForm &form, TClientDataSet *header, TClientDataSet *lines,
                                   const QString &no, bool &quiet)
{
    // Raised around the read only, so that handlers watching this flag stay still while whole rows
    // are swapped.
    quiet = true;
    bool unreached = false;
    const bool ok = ReadDocRows(header, lines, no, &unreached);
    quiet = false;
    // Returns before the form is cleared, so the panel goes on showing the old document together
    // with its untouched rows.
    if (!ok && unreached)
        return TDocShown::Kept;
    form.Clear();
    if (!ok) {
        header->Close();
        return TDocShown::NotShown;
    }
    // A header without records still counts as Shown, with an empty form. Fields that have no
    // control are passed over, since SetValue just returns false for them.
    if (header->RecordCount() > 0)
        for (const QString &f : header->FieldNames())
            form.SetValue(f, header->FieldByName(f));
    return TDocShown::Shown;
}

void TServerDocWindow::OpenDocHeader(TClientDataSet *header, const QString &statement, const QVariantMap &params,
                                     const std::function<void()> &show, const std::function<void()> &loadLines,
                                     const std::function<void()> &kept)
{
    try {
        // Read completes before Take replaces anything, so a failing read leaves the old header
        // rows in place for the branch below.
        header->Take(statement, params, header->Read(statement, params));
        NoteReadMark(header);
    } catch (const TDbError &e) {
        if (e.Unreached() != TUnreached::None && !AfterDone()) {
            ShowFailure(e);   // not reached: the window keeps the document it shows
            return;
        }
        // The old rows go, but the set keeps the new statement and parameters, so it stays pointed
        // at the document asked for.
        header->Close();
        header->SetStatement(statement);
        header->SetParams(params);
        // While AfterDone() holds, the failure is not told here; kept, when given, takes over
        // instead of show.
        if (AfterDone()) {
            if (kept)
                kept();
            return;
        }
        // The window is brought up to date before the message opens over it; the lines are not
        // loaded after a failure.
        show();
        ShowFailure(e);
        return;
    }
    show();
    loadLines();
    ShowDocStatus();
    UpdateAuditMenu();
}

bool TServerDocWindow::ReadDocList(TClientDataSet *list, const QString &statement)
{
    try {
        // Unlike ReadDocRows, this gives up the old rows first, so a failed read does not leave an
        // outdated list on show.
        list->Close();
        list->SetStatement(statement);
        list->Open();
        return true;
    } catch (const TDbError &e) {
        sayFailure(e);
        return false;
    }
}

void TServerDocWindow::CommitTypedCell(QAbstractItemView *grid)
{
    // A focus widget inside the grid, but not the grid itself, is taken as the open cell editor;
    // without one there is nothing to commit.
    if (QWidget *editor = QApplication::focusWidget(); editor && editor != grid && grid->isAncestorOf(editor)) {
        // Emits the delegate's commitData signal, which the view answers by writing the editor's
        // value into the model. The direct call finishes this before returning, so a save that
        // follows sees the cell still being typed in.
        if (QAbstractItemDelegate *d = grid->itemDelegate())
            QMetaObject::invokeMethod(d, "commitData", Qt::DirectConnection, Q_ARG(QWidget *, editor));
    }
}

void TServerDocWindow::DeleteCurrentLine(TClientDataSet *lines, bool noDefault)
{
    if (!lines->Active() || lines->IsEmpty()) {
        Shell::Message(this, DocTexts::NoLineToDelete, ShellTexts::Caption, QMessageBox::Information);
        return;
    }
    // With noDefault the Enter key answers No; otherwise the message box picks its default button
    // itself.
    if (Shell::Message(this, DocTexts::ConfirmLineDelete, ShellTexts::Caption, QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No, noDefault ? QMessageBox::No : QMessageBox::NoButton)
        == QMessageBox::Yes)
        lines->Delete();   // only in the window until the save
}

// ============================================================== the frame

void TServerDocWindow::BuildPanelFrame(const char *toolbarOrder, const QString &barName,
                                       const std::function<QWidget *()> &header,
                                       const std::function<QWidget *()> &grid)
{
    QVBoxLayout *layout = NewFrame(toolbarOrder, barName);
    // Made before header() and grid() run, so both can already put fields that are never shown
    // into it.
    m_hiddenFields = new QWidget(this);
    m_hiddenFields->hide();
    layout->addWidget(header());
    // The stretch of 1 gives the grid the height left over when the window grows.
    layout->addWidget(grid(), 1);
    NPrA->setText(QStringLiteral("&A 打印预览 "));
    NPrB->setText(QStringLiteral("&B 打印预览(不打印单价)"));
}
