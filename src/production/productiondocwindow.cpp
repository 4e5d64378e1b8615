/*
 * Carries the life of a production document window for the two kinds told apart by m_kind.isOrder,
 * from showing and editing to audit, close-out, remark and printing. The header list CDTop
 * supplies the current row; its fields fill the status boxes, and DocNo, read from the number box,
 * then keys the rows, the flags and the server calls. Before an action on a stored document the
 * flags are read again, gathered by Facts and judged by Refusal; CallMethod then sends the action
 * with the row's change mark. m_docAction holds the add, edit, void or delete under way and must
 * be set before the steps that read it, such as sending and choosing the failure words.
 */
#include "production/productiondocwindow.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "core/loginstate.h"
#include "core/reportbridge.h"
#include "core/rights.h"
#include "core/settings.h"
#include "core/systemlog.h"
#include "core/tablehelpers.h"
#include "docwindow/doctoolbar.h"
#include "platform/grid/dbgrideh.h"
#include "masterdata/mdcommon.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/shell/shell.h"
#include "platform/grid/gridformat.h"
#include "platform/report/printtext.h"
#include "production/productionfields.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace Production;

namespace Production {

// The switch has no default, so a compiler can point out an enumerator added later; a value
// outside the enum falls through to the information icon.
QMessageBox::Icon IconOf(TIcon icon)
{
    switch (icon) {
    case TIcon::Information: return QMessageBox::Information;
    case TIcon::Warning: return QMessageBox::Warning;
    case TIcon::Critical: return QMessageBox::Critical;
    }
    return QMessageBox::Information;
}

void ShowRefusal(QWidget *parent, const TRefusal &r)
{
    Shell::Message(parent, r.text, r.caption, IconOf(r.icon));
}

// Makes a "contains" pattern in which typed wildcards count as plain characters: " 50% " is
// trimmed, escaped to "50\%" and returned as "%50\%%". Empty input gives "%%", which matches any
// text.
QString LikePattern(const QString &typed)
{
    QString t = typed.trimmed();
    // The backslash must be doubled first. Done last, it would also double the backslashes just
    // put before % and _, and those would be wildcards again.
    t.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
    return u"%"_s + t + u"%"_s;
}

// Works on its own copy, so the caller's values keep their "True"/"False" while the print gets
// tick marks.
QVariantMap PrintedBody(QVariantMap values)
{
    // The map's keys may differ in letter case from the column list, so each column is sought by
    // walking the map instead of by a direct lookup. A column that is absent stays absent.
    for (const char *c : BodyCheckColumns)
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it.key().compare(QLatin1String(c), Qt::CaseInsensitive) == 0)
                it.value() = Report::TickMarkOf(it.value());
    return values;
}

} // namespace Production

namespace {
const QString AddFailedText = u"数据保存不成功,请重新录入！"_s;

// The paper form keeps the size its layout asks in its box, also when that
// changes after the form was made (the font it is shown in, parts shown or
// hidden): the box scrolls, the form is never squeezed.
class TPaperKeepsItsSize : public QObject {
public:
    using QObject::QObject;
    // Takes the larger of the two hints in each direction: a hint of 800 by 1200 with a minimum of
    // 820 by 1100 gives 820 by 1200. The event is passed on, so the form still lays itself out.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            if (auto *form = qobject_cast<QWidget *>(watched))
                form->resize(form->sizeHint().expandedTo(form->minimumSizeHint()));
        return QObject::eventFilter(watched, event);
    }
};
const QString EditFailedText = u"数据保存不成功,请重新编辑！"_s;
const QString ActionFailedText = u"操作没有成功，数据没有改变。"_s;
// Stands in the number box while a new document has no number yet. DocNo turns it into an empty
// string, so it must never reach the server as a number.
const QString NoPlaceholder = u"自动编号"_s;

} // namespace

// Both data sets read through the same provider: CDTop holds the header list, CDState the single
// row of flags. Without the data module they get no provider, and CallMethod answers with a
// failure.
TProductionDocWindow::TProductionDocWindow(const TKind &kind, QWidget *parent)
    : TServerDocWindow(parent), m_kind(kind)
{
    // Closing only hides the window; the object lives on until its owner deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_rules.auditLogged = false;          // audit and un-audit are not logged
    m_rules.stateAfterRefusal = false;
    m_rules.stateWhenNotSent = false;
    m_rules.askOnClose = true;
    m_rules.saveBracket = QLatin1String(kind.bracket);
    const QString top = kind.isOrder ? u"DP_ShChZhiZao_Top"_s : u"DP_ZhShChJH_Top"_s;
    CDTop = new TClientDataSet(this);
    CDTop->setObjectName(kind.isOrder ? u"CD_ShChZhiZao_Top"_s : u"CD_ZhShChJH_Top"_s);
    CDState = new TClientDataSet(this);
    CDState->setObjectName(u"CD_shenhe1"_s);
    if (fm_data) {
        CDTop->SetProvider(fm_data->RemoteProvider(top));
        CDState->SetProvider(fm_data->RemoteProvider(top));
        ReadMarkThrough(CDState->Provider(), u"State"_s);
    }
    // The list is for showing only. Changes to a document travel through CallMethod, not through
    // this data set.
    CDTop->SetReadOnly(true);
    // Who works here is known before the window is first shown (FormShow reads it again).
    GetLoginUser(m_rights.UserName, m_rights.UserCode, m_rights.LoginDate);
    m_rights.Supervisor = Settings::SupervisorCode();
}

// ------------------------------------------------------------ building

QWidget *TProductionDocWindow::BuildToolBar()
{
    // Buttons are known by number, not by place: the string sets their order and groups, and the
    // captions below are matched by the same numbers.
    ToolBar1 = BuildShell("1 2 3 4 | 5 6 | 7 8 9 | 10 11 13 | 15 12 14");
    ToolBar1->setObjectName(u"ToolBar1"_s);
    SetToolCaptions({{1, "增加"}, {2, "编辑"}, {3, "作废"}, {4, "删除"}, {5, "保存"}, {6, "取消"}, {7, "查找"},
                     {8, "前单"}, {9, "后单"}, {10, "审核"}, {11, "打印"}, {13, "效正"}, {15, "刷新"}, {12, "退出"}});
    HideToolButton(SpeedButton14);
    SpeedButton16 = InsertToolButton(SpeedButton13, u"SpeedButton16"_s, u"结案"_s);
    connect(SpeedButton16, &QToolButton::clicked, this, &TProductionDocWindow::SpeedButton16Click);
    SpeedButton13->setToolTip(u"回滚一次没有完成的保存所留下的服务器事务"_s);
    // Stays off until FormShow knows the user and decides who may close out.
    SpeedButton16->setEnabled(false);

    // These names point at the shell's own menus and entries, so setting a text here changes the
    // shell's entry; nothing is created or owned.
    PMSh = PopupMenu2;
    shenhe_yes = ShenHeYes;
    shenhe_no = ShenHeNo;
    shenhe_yes->setText(u"审核"_s);
    shenhe_no->setText(u"反审核"_s);
    // The print menu: the preview and the design of the kind's template.
    PMPr = PopupMenu3;
    N_Pr0 = NPrB;
    N_Pr2 = NPrD;
    N_Pr0->setText(u"打印浏览"_s);
    N_Pr2->setText(u"打印设计"_s);
    // The print menu uses only the shell's B and D entries; A and C have no use here.
    NPrA->setVisible(false);
    NPrC->setVisible(false);
    PMJieAn = new QMenu(this);
    N1_JieAn = PMJieAn->addAction(u"结案"_s, this, &TProductionDocWindow::N1_JieAnClick);
    return ToolBar1;
}

// With withProdNo false no production number box is made, so code that touches EditHeadProdNo must
// test it first, as the add does.
QFrame *TProductionDocWindow::BuildStatusPanel(bool withProdNo)
{
    Panel52 = new QFrame(this);
    Panel52->setObjectName(u"Panel52"_s);
    Panel52->setFrameShape(QFrame::StyledPanel);
    Panel52->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *g = new QGridLayout(Panel52);
    g->setContentsMargins(4, 2, 4, 2);
    m_status.Adopt(Panel52, g);
    // The boxes of the header list's fields; the state boxes show what RefreshDocState read.
    auto statusEdit = [this](const QString &name, const QString &field = {}) {
        // Made without a parent; adding it to the grid gives it one. A box with a field is
        // registered and filled from the header row, while one without a field must be filled by
        // other code.
        auto *e = new QLineEdit;
        e->setObjectName(name);
        e->setReadOnly(true);
        if (!field.isEmpty())
            m_status.Register(field, e);
        return e;
    };
    EditTopRQ = statusEdit(u"DBEditTop_RQ"_s, u"Top_RQ"_s);
    EditTopNO = statusEdit(u"DBEditTop_NO"_s, u"Top_NO"_s);
    EditLuRuYuan = statusEdit(u"DBEditTop_LuRuYuan"_s, u"Top_LuRuYuan"_s);
    EditState = EditStatus;   // the shell's state field, in this panel
    EditState->setObjectName(u"EditState"_s);
    EditShenHeRen = statusEdit(u"DBEditShenHeRen"_s, u"ShenHeRen"_s);
    // This box is given no cell in the panel, so the window that uses it has to place it; the
    // paper form's constructor takes such a box.
    EditCloseState = statusEdit(u"EditCloseState"_s);
    EditTopRQ->setMinimumWidth(140);
    QList<QPair<QString, QLineEdit *>> cells{{u"录入日期"_s, EditTopRQ},   {u"流水单号"_s, EditTopNO},
                                             {u"录入员"_s, EditLuRuYuan}, {u"状态"_s, EditState},
                                             {u"审核员"_s, EditShenHeRen}};
    if (withProdNo) {
        EditHeadProdNo = statusEdit(u"DBEditShChDHao_top"_s, u"ShChDHao"_s);
        cells.append({u"生产单号"_s, EditHeadProdNo});
    }
    // Counts grid columns, two for each cell: the first caption and box take 0 and 1, the second
    // pair 2 and 3. Only the box columns stretch.
    int c = 0;
    for (const auto &[caption, edit] : cells) {
        g->addWidget(m_status.Label(caption), 0, c++);
        g->addWidget(edit, 0, c);
        g->setColumnStretch(c++, 1);
    }
    // Always disabled: the boxes only show.
    for (const auto &cell : cells)
        cell.second->setEnabled(false);
    EditCloseState->setEnabled(false);
    return Panel52;
}

// ------------------------------------------------------------ show, list

void TProductionDocWindow::FormShow()
{
    TServerDocWindow::FormShow();   // the rights, the login and the opening moment
    setWindowTitle(FuncIdCaption(TitleText(), m_kind.funcId));
    const QString user = UserCode();
    // The test for an empty user comes first, so that a user who is not known cannot match a code
    // that is left empty in the settings.
    Shell::EnableWithReason(SpeedButton16, !user.isEmpty() && (user == SupervisorCode() || user == CloseOutCode()),
                            u"只有系统管理员和结案人员可以结案。"_s);
    ReloadHeaderList(u"Initial"_s);
    SetMode(TMode::Browse);
}

// Reads the list with the given statement and stands on its first row. A database error is told to
// the user here and returned as false, so callers need not report it again.
bool TProductionDocWindow::ReloadHeaderList(const QString &statement, const QVariantMap &params)
{
    bool ok = true;
    try {
        CDTop->Close();
        CDTop->SetStatement(statement);
        CDTop->SetParams(params);
        CDTop->Open();
        CDTop->First();
    } catch (const TDbError &e) {
        ok = false;
        Answer::SayFailure(this, e, ActionFailedText, Caption, QMessageBox::Critical);
    }
    // Runs after a failure too: with no open list the boxes are emptied rather than left showing a
    // document that is no longer the current row.
    ShowCurrentRow();
    return ok;
}

bool TProductionDocWindow::RunFind(const QString &statement, const QVariantMap &params)
{
    if (IsEditing())
        return false;   // a document being added or edited is never replaced from outside
    m_auditMenuOverride = 0;
    return ReloadHeaderList(statement, params);
}

void TProductionDocWindow::ShowListRow(int row)
{
    // Rows count from 0, so the last valid one is RecordCount() - 1. A call during editing is
    // ignored, because moving would overwrite what was typed.
    if (IsEditing() || row < 0 || row >= CDTop->RecordCount())
        return;
    CDTop->SetRecNo(row);
    m_auditMenuOverride = 0;
    ShowCurrentRow();
}

TDataSet *TProductionDocWindow::BrowseDataSet() const
{
    return CDTop;
}

void TProductionDocWindow::ShowListedDoc()
{
    m_auditMenuOverride = 0;
    ShowCurrentRow();
}

void TProductionDocWindow::setHeaderFields()
{
    // With a closed or empty list every registered box is set to empty text, which also makes
    // DocNo empty.
    const bool row = CDTop->Active() && CDTop->RecordCount() > 0;
    for (const QString &field : m_status.Fields()) {
        const QString text = row ? CDTop->AsString(field) : QString();
        m_status.SetValue(field, field == u"Top_NO"_s ? text.trimmed() : text);
    }
}

void TProductionDocWindow::ShowCurrentRow()
{
    // The order matters: the boxes come first because DocNo reads the number box, and both the
    // rows and the state are fetched by that number.
    setHeaderFields();
    NoteReadMark(CDTop);
    LoadRows(DocNo());
    RefreshDocState();
}

// ------------------------------------------------------------ state

QString TProductionDocWindow::DocNo() const
{
    // An empty result means no stored document, whether the list is empty or a new document is
    // being typed. Callers test for this before they ask the server.
    const QString no = EditTopNO->text().trimmed();
    return no == NoPlaceholder ? QString() : no;
}

QString TProductionDocWindow::AuditText() const
{
    return EditState->text().trimmed();
}

QString TProductionDocWindow::CloseText() const
{
    return EditCloseState->text().trimmed();
}

void TProductionDocWindow::stateColours() const
{
    // The box is permanently disabled, and Qt then paints with the disabled colours, so setting
    // the normal text colour alone would show nothing.
    auto colour = [](QLineEdit *e, const QColor &c) {
        QPalette p = e->palette();
        p.setColor(QPalette::Text, c);
        p.setColor(QPalette::Disabled, QPalette::Text, c);
        e->setPalette(p);
    };
    colour(EditCloseState, CloseText() == StateVoid ? QColor(Qt::red) : QColor(Qt::magenta));
}

// The flags of the shown document as the server holds them now; the close
// state shown beside the state the shell shows. The audit menu of an empty
// state (no document, or not read) is set here, the shell's of the others.
// The flags' row read now, its change mark with it: the checks of an action
// (the shell's of the mark, the window's of the state and the maker) share
// one read. Throws TDbError.
TDocWindowShell::TShownDoc TProductionDocWindow::ReadShownDoc() const
{
    // Cleared before anything can return or throw, so a missing row or a failed read never leaves
    // the flags of the document shown earlier.
    m_flags = {};
    const QString no = DocNo();
    if (no.isEmpty())
        return {};
    CDState->Close();
    CDState->SetStatement(u"State"_s);
    CDState->BindValue(u"no"_s, no);
    CDState->Open();
    if (CDState->RecordCount() == 0)
        return {};
    m_flags.exists = true;
    // The audit and void columns differ by kind and are named in m_kind; the close-out columns
    // below are the same for both.
    m_flags.audit = CDState->AsString(QLatin1String(m_kind.auditFlag));
    m_flags.isVoid = CDState->AsString(QLatin1String(m_kind.voidFlag));
    m_flags.closed = CDState->AsString(u"B_ZT"_s);
    m_flags.closedVoid = CDState->AsString(u"B_ZF"_s);
    m_flags.maker = CDState->AsString(u"Top_LuRuYuan"_s);
    m_flags.makerCode = CDState->AsString(u"zdr_bh"_s).trimmed();
    m_flags.prodNo = CDState->AsString(u"ShChDHao"_s).trimmed();
    return {RowMark::Of(CDState->FieldByName(RowMark::Column)), {}, {}, false};
}

void TProductionDocWindow::ReadDocState(QString &zt, QString &zf) const
{
    // Kept because the read clears m_flags before it can fail; this copy is what is put back when
    // the database cannot be reached.
    const Production::TFlags shown = m_flags;
    m_flagsUnread = false;
    if (DocNo().isEmpty()) {
        m_flags = {};
    } else {
        try {
            CheckedDoc();   // within an action, what its checks read
        } catch (const TDbError &e) {
            m_flags = {};
            // Stays set even when the old flags are put back below. RefusedNow uses it to stop the
            // action, since those flags are not fresh.
            m_flagsUnread = true;
            Answer::SayFailure(const_cast<TProductionDocWindow *>(this), e, ActionFailedText, Caption,
                               QMessageBox::Critical);
            // The database not reached: the window keeps the state it showed.
            if (e.Unreached() != TUnreached::None)
                m_flags = shown;
        }
    }
    // The shell shows: void (zf "Y"), else audited (zt not "N"), else
    // unaudited; nothing for an empty zt.
    const QString text = m_flags.AuditText();
    // An audited document gives zt "Y" and zf "N", a void one "N" and "Y", an unaudited one "N"
    // and "N". Without a document zt is empty.
    zt = !m_flags.exists ? QString() : text == StateAudited ? u"Y"_s : u"N"_s;
    zf = text == StateVoid ? u"Y"_s : u"N"_s;
    EditCloseState->setText(m_flags.CloseText());
    stateColours();
    // m_auditMenuOverride decides which entry is offered: 0 follows the state read, 1 treats the
    // document as audited, 2 as unaudited. WriteAudit sets 1 or 2, and moving to another document
    // sets it back to 0.
    const bool asAudited = m_auditMenuOverride == 1 || (m_auditMenuOverride == 0 && text == StateAudited);
    const bool asUnaudited = m_auditMenuOverride == 2 || (m_auditMenuOverride == 0 && text == StateUnaudited);
    // A void document offers neither entry, whatever the override says.
    shenhe_yes->setEnabled(asUnaudited && text != StateVoid);
    shenhe_no->setEnabled(asAudited && text != StateVoid);
}

void TProductionDocWindow::RefreshDocState()
{
    ShowDocStatus();
    UpdateAuditMenu();
}

void TProductionDocWindow::ApplyEditState()
{
    TServerDocWindow::ApplyEditState();
    SetEditPanels(IsEditing());
}

// ------------------------------------------------------------ rights and facts

QString TProductionDocWindow::ActionRight(TAction a)
{
    ReadFormRights();   // as the database holds them now; no row (or no database): every flag 'N'
    switch (a) {
    case TAction::Add: return m_rights.Add;
    case TAction::Edit: return m_rights.Edit;
    case TAction::Void: return m_rights.Void;
    case TAction::Delete: return m_rights.Delete;
    case TAction::Audit:
    case TAction::Unaudit: return m_rights.Audit;
    // These two have no flag of their own in the rights row; who may do them rests on the
    // supervisor and privileged facts handed to Refusal.
    case TAction::CloseOut:
    case TAction::Remark: return u"Y"_s;
    }
    return u"N"_s;
}

TFacts TProductionDocWindow::Facts(TAction a)
{
    // Must come first: the texts below are taken from the boxes and the rest from m_flags, and
    // this call brings both up to date.
    RefreshDocState();
    TFacts f;
    f.right = ActionRight(a);
    f.hasDoc = m_flags.exists;
    f.auditText = AuditText();
    f.closeText = CloseText();
    // The maker by user code (names are not unique); older documents by name.
    f.owner = !m_flags.makerCode.isEmpty() ? m_flags.makerCode == UserCode()
                                           : !m_flags.maker.isEmpty() && m_flags.maker == UserName();
    // An empty user code never counts as supervisor or as close-out user, even if the setting is
    // empty as well.
    f.supervisor = !UserCode().isEmpty() && UserCode() == SupervisorCode();
    f.privileged = !UserCode().isEmpty() && UserCode() == CloseOutCode();
    f.number = DocNo();
    f.prodNo = m_flags.prodNo;
    return f;
}

// True means stop, and the user has already been told why, so callers just return. As a side
// effect m_flags and the state boxes are fresh afterwards.
bool TProductionDocWindow::RefusedNow(TAction a)
{
    const TFacts f = Facts(a);
    if (m_flagsUnread)
        return true;   // not "no such document": the failure has been said
    if (const auto r = Refusal(m_kind, a, f)) {
        ShowRefusal(this, *r);
        return true;
    }
    return false;
}

// Builds the one argument list that every action shares: function, action, number, header map,
// four slots for data and the view mark. Add and edit fill the slots through FillSaveArgs, other
// actions through extra.
TSaveResult TProductionDocWindow::CallMethod(TAction a, const QString &no, const QVariantList &extra)
{
    QVariantList args{QString::number(m_kind.funcId), int(a), no, QVariantMap(), QVariant(), QVariant(),
                      QString(), QString(), FromView()};
    if (a == TAction::Add || a == TAction::Edit)
        FillSaveArgs(args);
    // The values of extra land from slot 3 on, and an invalid one keeps the default. The remark
    // passes two invalid values and its text, so the text lands in slot 5.
    for (int i = 0; i < extra.size(); ++i)
        if (extra[i].isValid())
            args[3 + i] = extra[i];
    if (a != TAction::Add) {
        // The document as this window read it: an action on one changed since is refused.
        QVariantMap header = args[3].toMap();
        header.insert(RowMark::Column, ReadMark());
        args[3] = header;
    }
    if (!fm_data)
        return TSaveResult::Failure(u"没有数据模块"_s);
    // No confirmed answer (the server gone): a failure, nothing taken as done.
    return CallServerMethod(Method, args, 6);
}

void TProductionDocWindow::LogDocAction(TAction a, const QString &no)
{
    LogDocAction(TitleText(), L(ActionCaption(a)), no);
}

TAnswerWords TProductionDocWindow::AnswerWords(const TSaveResult &, bool audit) const
{
    // The general words also serve audits: AuditAllowed does not set m_docAction, so it may still
    // hold an earlier add or edit, whose words would be wrong there.
    TAnswerWords w{ActionFailedText, Caption, QMessageBox::Warning, true};
    if (!audit && m_docAction == TAction::Add)
        w = {AddFailedText, CaptionShort, QMessageBox::Warning, true};
    else if (!audit && m_docAction == TAction::Edit)
        w = {EditFailedText, CaptionShort, QMessageBox::Warning, true};
    return w;
}

// ------------------------------------------------------------ add, edit, save, cancel

void TProductionDocWindow::SpeedButton1Click()
{
    // Only the right is passed, since a new document has no stored state to check; the document on
    // show plays no part.
    if (const auto r = Refusal(m_kind, TAction::Add, TFacts{.right = ActionRight(TAction::Add)})) {
        ShowRefusal(this, *r);
        return;
    }
    // Taken before the placeholder overwrites the number box, so that a cancelled or failed add
    // can return to it.
    m_shownBeforeAdd = DocNo();
    try {
        m_docAction = TAction::Add;
        EditTopNO->setText(NoPlaceholder);   // the number is drawn when the document is saved
        EditTopRQ->setText(QDateTime::currentDateTime().toString(GridFormat::ShownMomentFormat));
        EditLuRuYuan->setText(UserName());
        EditShenHeRen->clear();
        if (EditHeadProdNo)
            EditHeadProdNo->clear();
        // An empty number loads no rows, so the lines of the document shown before do not remain
        // under the new one.
        LoadRows(QString());
        ClearForNew();
        EditState->clear();
        EditCloseState->clear();
        SetMode(TMode::Edit);
    } catch (const std::exception &) {
        // A failed add leaves the window browsing what it showed before.
        EditTopNO->setText(m_shownBeforeAdd);
        ShowCurrentRow();
        SetMode(TMode::Browse);
        Shell::Message(this, ActionFailedText, Caption, QMessageBox::Critical);
    }
}

void TProductionDocWindow::SpeedButton2Click()
{
    m_docAction = TAction::Edit;
    // The flags are checked first, then the change mark, so editing starts only on the document as
    // the server still holds it.
    if (RefusedNow(TAction::Edit) || !ShownDocUnchanged())
        return;
    SetMode(TMode::Edit);
}

void TProductionDocWindow::SpeedButton5Click()
{
    Save();
}

// Each early return leaves the window in edit mode with the input intact. The checks run from the
// general ones to SaveRefusal, the hook for the window's own rules.
bool TProductionDocWindow::Save()
{
    if (!IsEditing())
        return false;
    // What is being typed in a line's cell counts.
    for (TDBGridEh *grid : findChildren<TDBGridEh *>())
        CommitTypedCell(grid);
    const bool adding = m_docAction == TAction::Add;
    // Only an edit needs a number here; an add gets its number from the server during the save.
    if (!adding && DocNo().isEmpty()) {
        Shell::Message(this, NumberLabel + u"不能为空"_s, Caption, QMessageBox::Information);
        return false;
    }
    if (EditLuRuYuan->text().trimmed().isEmpty()) {
        Shell::Message(this, u"录入员不能为空"_s, Caption, QMessageBox::Information);
        return false;
    }
    if (const QString refusal = SaveRefusal(); !refusal.isEmpty()) {
        Shell::Message(this, refusal, Caption, QMessageBox::Information);
        return false;
    }
    // Not done: still editing, with everything the user typed.
    return bool(PostDoc());
}

TSaveResult TProductionDocWindow::SendSave()
{
    const bool adding = m_docAction == TAction::Add;
    // An add sends an empty number, and the drawn one comes back in r.docNo. The log therefore
    // takes r.docNo on success, because the number box still holds the placeholder.
    const TSaveResult r = SaveInBracket([&] { return CallMethod(m_docAction, adding ? QString() : DocNo()); });
    LogDocAction(m_docAction, r ? r.docNo : DocNo());
    return r;
}

void TProductionDocWindow::DocSaved(const TSaveResult &result)
{
    const QString no = result.docNo;
    Shell::Message(this, ShellTexts::Saved, ShellTexts::SavedCaption, QMessageBox::NoIcon);
    SetMode(TMode::Browse);
    showStored(no);
}

// The list read again, on the document as stored (and its mark).
void TProductionDocWindow::showStored(const QString &no)
{
    m_auditMenuOverride = 0;
    ReloadHeaderList(u"Initial"_s);
    // A document outside the initial list is fetched alone by its number. When it is found, the
    // list has moved off its first row, so the boxes must be filled again.
    if (!CDTop->Locate(u"Top_NO"_s, no))
        ReloadHeaderList(u"Row"_s, {{u"no"_s, no}});
    else
        ShowCurrentRow();
}

void TProductionDocWindow::ReloadShownDoc()
{
    // DocNo is evaluated to its own string before the reload overwrites the number box, so the
    // same document is found again.
    showStored(DocNo());
}

void TProductionDocWindow::SpeedButton6Click()
{
    if (!IsEditing())
        return;
    // The add did not move the header list, so its current row is still the document shown before
    // and can be shown again without reading the list.
    SetMode(TMode::Browse);
    if (m_docAction == TAction::Add)
        EditTopNO->setText(m_shownBeforeAdd);
    ShowCurrentRow();   // reopening drops what was typed
}

// ------------------------------------------------------------ void, delete (the flows are the shell's)

bool TProductionDocWindow::VoidOrDeleteAllowed(bool voiding)
{
    // Records which of the two runs; the sending and the follow-up read it from here, so this
    // check has to come before them.
    m_docAction = voiding ? TAction::Void : TAction::Delete;
    return !RefusedNow(m_docAction);
}

bool TProductionDocWindow::ConfirmVoidOrDelete(bool voiding)
{
    const QString ask = voiding
        ? u"确认要作废："_s + NumberLabel + u"为 "_s + DocNo() + u", 这条信息吗？一旦作废将无法反作废。"_s
        : u"确认要删除："_s + NumberLabel + u"为 "_s + DocNo() + u", 这条信息吗？一旦删除将无法恢复。"_s;
    // No is the default button, so a stray Enter key does not void or delete.
    const bool yes = Shell::Message(this, ask, CaptionShort, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No)
        == QMessageBox::Yes;
    if (voiding)
        m_auditMenuOverride = 0;   // the state shown next is as read, whatever the answer
    return yes;
}

TSaveResult TProductionDocWindow::SendVoidOrDelete()
{
    return CallMethod(m_docAction, DocNo());
}

void TProductionDocWindow::DocVoidedOrDeleted(const TSaveResult &)
{
    // Logged before the list is read again, because the reload puts another document's number in
    // the box.
    LogDocAction(m_docAction, DocNo());
    if (m_docAction != TAction::Delete)
        return;
    // After a delete the next row moves up into the same position: with row 3 of 10 gone, position
    // 3 of the 9 left holds the former row 4. If the first or the last row was deleted, the first
    // row stays shown.
    const int at = CDTop->RecNo();
    ReloadHeaderList(u"Initial"_s);
    if (at > 0 && at < CDTop->RecordCount()) {
        CDTop->SetRecNo(at);
        ShowCurrentRow();
    }
}

// ------------------------------------------------------------ audit (the flow is the shell's), close-out

bool TProductionDocWindow::AuditAllowed(bool audited)
{
    return !RefusedNow(audited ? TAction::Audit : TAction::Unaudit);
}

TSaveResult TProductionDocWindow::WriteAudit(bool audited)
{
    const TSaveResult r = CallMethod(audited ? TAction::Audit : TAction::Unaudit, DocNo());
    if (r) {
        // Switches the menu to the opposite entry at once, and the auditor box below is set by
        // hand, because the header list is not read again here.
        m_auditMenuOverride = audited ? 1 : 2;
        if (audited)
            EditShenHeRen->setText(UserName());
        else
            EditShenHeRen->clear();
    }
    return r;
}

void TProductionDocWindow::SpeedButton16Click()
{
    // An order opens the menu with its single close-out entry; a plan goes straight to the
    // question.
    if (m_kind.isOrder)
        DocToolbar::PopupBelow(PMJieAn, SpeedButton16);
    else
        N1_JieAnClick();
}

void TProductionDocWindow::N1_JieAnClick()
{
    if (RefusedNow(TAction::CloseOut))
        return;
    // The production number comes from m_flags, which RefusedNow has just read, so the question
    // names the order as stored now.
    const QString ask = m_kind.isOrder
        ? u"生产单号："_s + m_flags.prodNo + u" 确定要结案吗？一但结案将无法反结案。"_s
        : u"流水单号："_s + DocNo() + u" 确定要结案吗？,一但结案将无法反结案。"_s;
    if (Shell::Message(this, ask, CaptionShort, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::No)
        != QMessageBox::Yes)
        return;
    if (const TSaveResult r = CallMethod(TAction::CloseOut, DocNo()); !r)
        Answer::Say(this, r, ActionFailedText, Caption, QMessageBox::Warning, ActionFailedText);
    else
        AdoptOwnMark();   // the remark after it is this window's own next action
    // Runs after success and failure alike, so the boxes show what the server holds and not what
    // was attempted.
    RefreshDocState();
}

// ------------------------------------------------------------ 效正, print, refresh

void TProductionDocWindow::SpeedButton13Click()
{
    // Turned off only after a correction that succeeded; after a failed one the button can be
    // pressed again.
    if (CorrectBracket())
        SpeedButton13->setEnabled(false);
}

bool TProductionDocWindow::PreparePrint(QList<QAbstractItemModel *> &sets, QStringList &names)
{
    // Collected only because PrintData fills it; this path hands back just the sets and names,
    // while RunPrint passes the variables on to the report.
    QHash<QString, QString> vars;
    PrintData(sets, names, vars);
    return true;
}

// The name passed in is not used: the template file is named after the function number, so
// function 12 would open "12.fr3". design chooses between designing and showing it.
void TProductionDocWindow::RunPrint(const QString &, bool design)
{
    QList<QAbstractItemModel *> sets;
    QStringList names;
    QHash<QString, QString> vars;
    PrintData(sets, names, vars);
    RunFrReportFile(QString::number(m_kind.funcId) + u".fr3"_s, sets, names, vars, design, this);
}

void TProductionDocWindow::NPrDClick()
{
    RunPrint(QString(), true);   // the kinds' design is open to whoever may print
}

void TProductionDocWindow::SpeedButton15Click()
{
    m_auditMenuOverride = 0;
    // Refreshing is showing the window anew: rights, login, title and list are read again, and it
    // ends browsing on the first row of the initial list.
    FormShow();
}

// ------------------------------------------------------------ parts the windows share

void TProductionDocWindow::SpeedButton7Click()
{
    OpenFind(m_find, m_kind.isOrder ? ProductionFinds::Order : ProductionFinds::Plan);
}

void TProductionDocWindow::OpenFind(QPointer<TProductionFindForm> &slot, const TFindConsts &consts)
{
    m_auditMenuOverride = 0;
    EditState->clear();
    auto *f = new TProductionFindForm(this, this, consts);
    // The slot is a QPointer, so it becomes null by itself when the find form is deleted.
    slot = f;
    f->show();
}

QScrollArea *TProductionDocWindow::BuildPaperBox(QWidget *form)
{
    auto *box = new QScrollArea(this);
    box->setObjectName(u"ScrollBox1"_s);
    box->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Sized before it goes into the box: a QScrollArea does not resize its widget by default, so
    // the form keeps this size and the box scrolls. The filter belongs to the box and is deleted
    // with it.
    form->adjustSize();
    box->setWidget(form);
    form->installEventFilter(new TPaperKeepsItsSize(box));
    return box;
}

QPlainTextEdit *TProductionDocWindow::NewRemarkMemo()
{
    // Has no parent yet; the caller must put it in a layout, which then owns it.
    auto *memo = new QPlainTextEdit;
    memo->setObjectName(u"DBMemoTOP_BZ"_s);
    memo->setFixedHeight(48);
    return memo;
}

QPushButton *TProductionDocWindow::NewRemarkSave()
{
    auto *save = new QPushButton(u"保存 &S"_s);
    save->setObjectName(u"BitBtn1"_s);
    return save;
}

bool TProductionDocWindow::SaveRemark(const QString &privilegedSetting, const QString &text, QString &stored)
{
    const QString no = DocNo();
    // Filled by hand without reading the flags, so Refusal judges a remark only by the number and
    // the user. Fields not set here keep their defaults.
    TFacts f;
    f.hasDoc = !no.isEmpty();
    f.supervisor = !UserCode().isEmpty() && UserCode() == SupervisorCode();
    f.privileged = !UserCode().isEmpty() && UserCode() == Settings::ProductionCode(privilegedSetting);
    f.number = no;
    if (const auto r = Refusal(m_kind, TAction::Remark, f)) {
        // The typed remark stays in the box; the user sees it was not stored.
        ShowRefusal(this, *r);
        return false;
    }
    if (const TSaveResult r = CallMethod(TAction::Remark, no, {QVariant(), QVariant(), text}); !r) {
        Answer::Say(this, r, u"特别说明保存不成功。"_s, Caption, QMessageBox::Warning, u"特别说明保存不成功。"_s);
        return false;
    }
    // Storing the remark changed the document, so its new mark is taken over; with the old one
    // this window's next action would be refused as made on a changed document.
    AdoptOwnMark();
    // Set only on success, so the caller can compare the box with what the server really holds.
    stored = text;
    Shell::Message(this, u"特别说明保存成功！"_s, u"提示信息"_s, QMessageBox::NoIcon);
    return true;
}

void TProductionDocWindow::ShowRemarkRule(QPlainTextEdit *memo, QPushButton *save, const QString &privilegedSetting,
                                          const QString &stateReason)
{
    const QString user = UserCode();
    const QString privileged = Settings::ProductionCode(privilegedSetting);
    // An empty reason means the remark may be changed. A reason from the document's state goes
    // before the one about the user, and the same text explains both the memo and the button.
    QString why = stateReason;
    if (why.isEmpty() && (user.isEmpty() || (user != SupervisorCode() && user != privileged)))
        why = u"只有系统管理员和用户 "_s + privileged + u" 可以修改特别说明。"_s;
    // Read-only rather than disabled, so the remark can still be selected and copied.
    memo->setReadOnly(!why.isEmpty());
    memo->setToolTip(why);
    Shell::EnableWithReason(save, why.isEmpty(), why);
}

void TProductionDocWindow::AddCompanyPrintSet(QList<QAbstractItemModel *> &sets, QStringList &names)
{
    // Any other database error is passed over and the print goes on.
    try {
        OpenPrintComp();
    } catch (const TDbError &e) {
        // Without the company's heading the form is no paper of the firm:
        // a database out of reach ends the print in the click's one box.
        if (e.Unreached() != TUnreached::None)
            throw;
    }
    if (fm_data && fm_data->QueryPrintComp) {
        // Set and name are added together, because the two lists are matched by position; adding
        // one without the other would shift the names of the sets after it.
        sets << fm_data->QueryPrintComp;
        names << u"OtherDanJuNameComp"_s;
    }
}
