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
#include "masterdata/mdcommon.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/shell/shell.h"

#include <QCloseEvent>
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

QString LikePattern(const QString &typed)
{
    QString t = typed.trimmed();
    t.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
    return u"%"_s + t + u"%"_s;
}

} // namespace Production

namespace {
const QString SavedText = u"数据保存成功！"_s;
const QString SavedCaption = u"提示信息"_s;
const QString AddFailedText = u"数据保存不成功,请重新录入！"_s;
const QString EditFailedText = u"数据保存不成功,请重新编辑！"_s;
const QString ActionFailedText = u"操作没有成功，数据没有改变。"_s;
const QString NoPlaceholder = u"自动编号"_s;

} // namespace

TProductionDocWindow::TProductionDocWindow(const TKind &kind, QWidget *parent) : QWidget(parent), m_kind(kind)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    const QString top = kind.isOrder ? u"DP_ShChZhiZao_Top"_s : u"DP_ZhShChJH_Top"_s;
    CDTop = new TClientDataSet(this);
    CDTop->setObjectName(kind.isOrder ? u"CD_ShChZhiZao_Top"_s : u"CD_ZhShChJH_Top"_s);
    CDState = new TClientDataSet(this);
    CDState->setObjectName(u"CD_shenhe1"_s);
    if (fm_data) {
        CDTop->SetProvider(fm_data->RemoteProvider(top));
        CDState->SetProvider(fm_data->RemoteProvider(top));
    }
    CDTop->SetReadOnly(true);
    GetLoginUser(m_userName, m_userCode, m_loginDate);
    m_supervisor = Settings::SupervisorCode();
}

// ------------------------------------------------------------ building

QWidget *TProductionDocWindow::BuildToolBar()
{
    ToolBar1 = DocToolbar::NewToolBar(this);
    ToolBar1->setObjectName(u"ToolBar1"_s);
    auto button = [this](const QString &name, const QString &text, auto slot) {
        QToolButton *b = DocToolbar::AddButton(ToolBar1, name, text);
        connect(b, &QToolButton::clicked, this, slot);
        return b;
    };
    using W = TProductionDocWindow;
    SpeedButton1 = button(u"SpeedButton1"_s, u"增加"_s, &W::SpeedButton1Click);
    SpeedButton2 = button(u"SpeedButton2"_s, u"编辑"_s, &W::SpeedButton2Click);
    SpeedButton3 = button(u"SpeedButton3"_s, u"作废"_s, &W::SpeedButton3Click);
    SpeedButton4 = button(u"SpeedButton4"_s, u"删除"_s, &W::SpeedButton4Click);
    ToolBar1->addSeparator();
    SpeedButton5 = button(u"SpeedButton5"_s, u"保存"_s, &W::SpeedButton5Click);
    SpeedButton6 = button(u"SpeedButton6"_s, u"取消"_s, &W::SpeedButton6Click);
    ToolBar1->addSeparator();
    SpeedButton7 = button(u"SpeedButton7"_s, u"查找"_s, &W::SpeedButton7Click);
    SpeedButton8 = button(u"SpeedButton8"_s, u"前单"_s, &W::SpeedButton8Click);
    SpeedButton9 = button(u"SpeedButton9"_s, u"后单"_s, &W::SpeedButton9Click);
    ToolBar1->addSeparator();
    SpeedButton10 = button(u"SpeedButton10"_s, u"审核"_s, &W::SpeedButton10Click);
    SpeedButton11 = button(u"SpeedButton11"_s, u"打印"_s, &W::SpeedButton11Click);
    SpeedButton13 = button(u"SpeedButton13"_s, u"效正"_s, &W::SpeedButton13Click);
    SpeedButton16 = button(u"SpeedButton16"_s, u"结案"_s, &W::SpeedButton16Click);
    ToolBar1->addSeparator();
    SpeedButton15 = button(u"SpeedButton15"_s, u"刷新"_s, &W::SpeedButton15Click);
    SpeedButton12 = button(u"SpeedButton12"_s, u"退出"_s, &W::SpeedButton12Click);
    SpeedButton13->setToolTip(u"回滚一次没有完成的保存所留下的服务器事务"_s);
    SpeedButton16->setEnabled(false);
    buildMenus();
    return ToolBar1;
}

void TProductionDocWindow::buildMenus()
{
    PMSh = new QMenu(this);
    shenhe_yes = PMSh->addAction(u"审核"_s, this, &TProductionDocWindow::shenhe_yesClick);
    shenhe_no = PMSh->addAction(u"反审核"_s, this, &TProductionDocWindow::shenhe_noClick);
    PMPr = new QMenu(this);
    N_Pr0 = PMPr->addAction(u"打印浏览"_s, this, &TProductionDocWindow::N_Pr0Click);
    N_Pr2 = PMPr->addAction(u"打印设计"_s, this, &TProductionDocWindow::N_Pr2Click);
    PMJieAn = new QMenu(this);
    N1_JieAn = PMJieAn->addAction(u"结案"_s, this, &TProductionDocWindow::N1_JieAnClick);
}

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
    EditState = statusEdit(u"EditState"_s);
    EditShenHeRen = statusEdit(u"DBEditShenHeRen"_s, u"ShenHeRen"_s);
    EditCloseState = statusEdit(u"EditCloseState"_s);
    EditTopRQ->setMinimumWidth(140);
    QList<QPair<QString, QLineEdit *>> cells{{u"录入日期"_s, EditTopRQ},   {u"流水单号"_s, EditTopNO},
                                             {u"录入员"_s, EditLuRuYuan}, {u"状态"_s, EditState},
                                             {u"审核员"_s, EditShenHeRen}};
    if (withProdNo) {
        EditHeadProdNo = statusEdit(u"DBEditShChDHao_top"_s, u"ShChDHao"_s);
        cells.append({u"生产单号"_s, EditHeadProdNo});
    }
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

// ------------------------------------------------------------ show, close

void TProductionDocWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TProductionDocWindow::closeEvent(QCloseEvent *event)
{
    if (!MayCloseWindow(this)) {
        event->ignore();
        return;
    }
    m_auditMenuOverride = 0;
    event->accept();
}

void TProductionDocWindow::FormShow()
{
    setWindowTitle(FuncIdCaption(TitleText(), m_kind.funcId));
    GetLoginUser(m_userName, m_userCode, m_loginDate);
    m_supervisor = Settings::SupervisorCode();
    m_openTime = LogMoment();
    SpeedButton16->setEnabled(!m_userCode.isEmpty()
                              && (m_userCode == m_supervisor || m_userCode == CloseOutCode()));
    ReloadHeaderList(u"Initial"_s);
    SetMode(TMode::Browse);
}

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
        Shell::MessageWithDetails(this, ActionFailedText, Caption, QMessageBox::Critical, e.Message());
    }
    ShowCurrentRow();
    return ok;
}

bool TProductionDocWindow::RunFind(const QString &statement, const QVariantMap &params)
{
    if (m_mode == TMode::Edit)
        return false;   // a document being added or edited is never replaced from outside
    m_auditMenuOverride = 0;
    return ReloadHeaderList(statement, params);
}

void TProductionDocWindow::ShowListRow(int row)
{
    if (m_mode == TMode::Edit || row < 0 || row >= CDTop->RecordCount())
        return;
    CDTop->SetRecNo(row);
    m_auditMenuOverride = 0;
    ShowCurrentRow();
}

void TProductionDocWindow::setHeaderFields()
{
    const bool row = CDTop->Active() && CDTop->RecordCount() > 0;
    for (const QString &field : m_status.Fields()) {
        const QString text = row ? CDTop->AsString(field) : QString();
        m_status.SetValue(field, field == u"Top_NO"_s ? text.trimmed() : text);
    }
}

void TProductionDocWindow::ShowCurrentRow()
{
    setHeaderFields();
    LoadRows(DocNo());
    RefreshDocState();
}

// ------------------------------------------------------------ state

QString TProductionDocWindow::DocNo() const
{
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

void TProductionDocWindow::stateColours()
{
    auto colour = [](QLineEdit *e, const QColor &c) {
        QPalette p = e->palette();
        p.setColor(QPalette::Text, c);
        p.setColor(QPalette::Disabled, QPalette::Text, c);
        e->setPalette(p);
    };
    const QString a = AuditText();
    colour(EditState, a == StateVoid ? QColor(Qt::red) : a == StateAudited ? palette().color(QPalette::WindowText)
                                                                           : QColor(Qt::magenta));
    colour(EditCloseState, CloseText() == StateVoid ? QColor(Qt::red) : QColor(Qt::magenta));
}

void TProductionDocWindow::RefreshDocState()
{
    m_flags = {};
    const QString no = DocNo();
    if (!no.isEmpty()) {
        try {
            CDState->Close();
            CDState->SetStatement(u"State"_s);
            CDState->BindValue(u"no"_s, no);
            CDState->Open();
            if (CDState->RecordCount() > 0) {
                m_flags.exists = true;
                const QString a = QLatin1String(m_kind.auditFlag), v = QLatin1String(m_kind.voidFlag);
                m_flags.audit = CDState->AsString(a);
                m_flags.isVoid = CDState->AsString(v);
                m_flags.closed = CDState->AsString(u"B_ZT"_s);
                m_flags.closedVoid = CDState->AsString(u"B_ZF"_s);
                m_flags.maker = CDState->AsString(u"Top_LuRuYuan"_s);
                m_flags.makerCode = CDState->AsString(u"zdr_bh"_s).trimmed();
                m_flags.prodNo = CDState->AsString(u"ShChDHao"_s).trimmed();
            }
        } catch (const TDbError &e) {
            Shell::MessageWithDetails(this, ActionFailedText, Caption, QMessageBox::Critical, e.Message());
        }
    }
    EditState->setText(m_flags.AuditText());
    EditCloseState->setText(m_flags.CloseText());
    stateColours();
    // SetAuditMenu
    const QString a = AuditText();
    const bool asAudited = m_auditMenuOverride == 1 || (m_auditMenuOverride == 0 && a == StateAudited);
    const bool asUnaudited = m_auditMenuOverride == 2 || (m_auditMenuOverride == 0 && a == StateUnaudited);
    shenhe_yes->setEnabled(asUnaudited && a != StateVoid);
    shenhe_no->setEnabled(asAudited && a != StateVoid);
}

void TProductionDocWindow::SetMode(TMode mode)
{
    m_mode = mode;
    const bool edit = mode == TMode::Edit;
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton7, SpeedButton8,
                           SpeedButton9, SpeedButton10, SpeedButton11, SpeedButton12, SpeedButton15})
        b->setEnabled(!edit);
    SpeedButton5->setEnabled(edit);
    SpeedButton6->setEnabled(edit);
    SpeedButton13->setEnabled(edit);
    SetEditPanels(edit);
}

// ------------------------------------------------------------ rights and facts

QString TProductionDocWindow::ActionRight(TAction a) const
{
    TFuncRights r;
    try {
        r = ReadFuncRights(m_userCode, m_kind.funcId);
    } catch (const TDbError &) {
        r = TFuncRights::Refused();
    }
    switch (a) {
    case TAction::Add: return r.ADP;
    case TAction::Edit: return r.EDP;
    case TAction::Void: return r.ZFP;
    case TAction::Delete: return r.DLP;
    case TAction::Audit:
    case TAction::Unaudit: return r.SHP;
    case TAction::CloseOut:
    case TAction::Remark: return u"Y"_s;
    }
    return u"N"_s;
}

TFacts TProductionDocWindow::Facts(TAction a)
{
    RefreshDocState();
    TFacts f;
    f.right = ActionRight(a);
    f.hasDoc = m_flags.exists;
    f.auditText = AuditText();
    f.closeText = CloseText();
    // The maker by user code (names are not unique); older documents by name.
    f.owner = !m_flags.makerCode.isEmpty() ? m_flags.makerCode == m_userCode
                                           : !m_flags.maker.isEmpty() && m_flags.maker == m_userName;
    f.supervisor = !m_userCode.isEmpty() && m_userCode == m_supervisor;
    f.privileged = !m_userCode.isEmpty() && m_userCode == CloseOutCode();
    f.number = DocNo();
    f.prodNo = m_flags.prodNo;
    return f;
}

TSaveResult TProductionDocWindow::CallMethod(TAction a, const QString &no, const QVariantList &extra)
{
    QVariantList args{QString::number(m_kind.funcId), int(a), no, QVariantMap(), QVariant(), QVariant(),
                      QString(), QString(), FromView()};
    if (a == TAction::Add || a == TAction::Edit)
        FillSaveArgs(args);
    for (int i = 0; i < extra.size(); ++i)
        if (extra[i].isValid())
            args[3 + i] = extra[i];
    try {
        if (!fm_data)
            throw TDbError(u"没有数据模块"_s);
        fm_data->CallServer(Method, args);
    } catch (const TDbError &e) {
        return TSaveResult::Failure(e.Message());   // no confirmed answer: nothing is taken as done
    }
    const QString answer = args.value(6).toString().trimmed();
    if (answer.isEmpty())
        return TSaveResult::FromWire(args.value(7).toString());
    return TSaveResult::Ok(answer);
}

QVariant TProductionDocWindow::Bracket(int op)
{
    if (!fm_data)
        throw TDbError(u"没有数据模块"_s);
    QVariantList args{op, QVariant()};
    fm_data->CallServer(QLatin1String(m_kind.bracket), args);
    return args.value(1);
}

void TProductionDocWindow::LogDocAction(TAction a, const QString &no)
{
    try {
        WriteSystemLog(TitleText(), m_openTime, L(ActionCaption(a)), no);
    } catch (const std::exception &) {
    }
}

// ------------------------------------------------------------ add, edit, save, cancel

void TProductionDocWindow::SpeedButton1Click()
{
    if (const auto r = Refusal(m_kind, TAction::Add, TFacts{.right = ActionRight(TAction::Add)})) {
        ShowRefusal(this, *r);
        return;
    }
    m_shownBeforeAdd = DocNo();
    try {
        m_docAction = TAction::Add;
        EditTopNO->setText(NoPlaceholder);   // the number is drawn when the document is saved
        EditTopRQ->setText(QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s));
        EditLuRuYuan->setText(m_userName);
        EditShenHeRen->clear();
        if (EditHeadProdNo)
            EditHeadProdNo->clear();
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
    const TFacts f = Facts(TAction::Edit);
    m_docAction = TAction::Edit;
    if (const auto r = Refusal(m_kind, TAction::Edit, f)) {
        ShowRefusal(this, *r);
        return;
    }
    SetMode(TMode::Edit);
}

void TProductionDocWindow::SpeedButton5Click()
{
    Save();
}

bool TProductionDocWindow::Save()
{
    if (m_mode != TMode::Edit)
        return false;
    const bool adding = m_docAction == TAction::Add;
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
    const TSaveResult r = SaveDocument();
    LogDocAction(m_docAction, r ? r.docNo : DocNo());
    if (!r) {
        // Still editing, with everything the user typed.
        const QString failed = adding ? AddFailedText : EditFailedText;
        Answer::Say(this, r, failed, CaptionShort, QMessageBox::Warning, failed);
        return false;
    }
    const QString no = r.docNo;
    Shell::Message(this, SavedText, SavedCaption, QMessageBox::NoIcon);
    SetMode(TMode::Browse);
    m_auditMenuOverride = 0;
    ReloadHeaderList(u"Initial"_s);
    if (!CDTop->Locate(u"Top_NO"_s, no))
        ReloadHeaderList(u"Row"_s, {{u"no"_s, no}});
    else
        ShowCurrentRow();
    return true;
}

TSaveResult TProductionDocWindow::SaveDocument()
{
    TSaveResult r;
    try {
        Bracket(1);
        r = CallMethod(m_docAction, m_docAction == TAction::Add ? QString() : DocNo());
        if (r)
            Bracket(2);
    } catch (const TDbError &e) {
        r = TSaveResult::Failure(e.Message());
    }
    if (!r) {
        try {
            Bracket(3);   // nothing of the save stays; a server that went away has dropped it already
        } catch (const TDbError &) {
        }
    }
    return r;
}

void TProductionDocWindow::SpeedButton6Click()
{
    if (m_mode != TMode::Edit)
        return;
    SetMode(TMode::Browse);
    if (m_docAction == TAction::Add)
        EditTopNO->setText(m_shownBeforeAdd);
    ShowCurrentRow();   // reopening drops what was typed
}

// ------------------------------------------------------------ void, delete

void TProductionDocWindow::SpeedButton3Click()
{
    m_docAction = TAction::Void;
    const TFacts f = Facts(TAction::Void);
    if (const auto r = Refusal(m_kind, TAction::Void, f)) {
        ShowRefusal(this, *r);
        return;
    }
    QString no = DocNo();
    const QString ask = u"确认要作废："_s + NumberLabel + u"为 "_s + no + u", 这条信息吗？一旦作废将无法反作废。"_s;
    if (Shell::Message(this, ask, CaptionShort, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::No)
        == QMessageBox::Yes) {
        if (const TSaveResult r = CallMethod(TAction::Void, no))
            LogDocAction(TAction::Void, no);
        else
            Answer::Say(this, r, ActionFailedText, Caption, QMessageBox::Warning, ActionFailedText);
    }
    m_auditMenuOverride = 0;
    RefreshDocState();
}

void TProductionDocWindow::SpeedButton4Click()
{
    m_docAction = TAction::Delete;
    const TFacts f = Facts(TAction::Delete);
    if (const auto r = Refusal(m_kind, TAction::Delete, f)) {
        ShowRefusal(this, *r);
        return;
    }
    QString no = DocNo();
    const QString ask = u"确认要删除："_s + NumberLabel + u"为 "_s + no + u", 这条信息吗？一旦删除将无法恢复。"_s;
    if (Shell::Message(this, ask, CaptionShort, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::No)
        != QMessageBox::Yes)
        return;
    if (const TSaveResult r = CallMethod(TAction::Delete, no); !r) {
        Answer::Say(this, r, ActionFailedText, Caption, QMessageBox::Warning, ActionFailedText);
        RefreshDocState();
        return;
    }
    LogDocAction(TAction::Delete, no);
    const int at = CDTop->RecNo();
    ReloadHeaderList(u"Initial"_s);
    if (at > 0 && at < CDTop->RecordCount()) {
        CDTop->SetRecNo(at);
        ShowCurrentRow();
    }
}

// ------------------------------------------------------------ navigation

void TProductionDocWindow::SpeedButton8Click()
{
    if (!CDTop->Active() || CDTop->RecordCount() == 0)
        return;
    CDTop->Prior();
    m_auditMenuOverride = 0;
    ShowCurrentRow();
}

void TProductionDocWindow::SpeedButton9Click()
{
    if (!CDTop->Active() || CDTop->RecordCount() == 0)
        return;
    CDTop->Next();
    m_auditMenuOverride = 0;
    ShowCurrentRow();
}

// ------------------------------------------------------------ audit, close-out

void TProductionDocWindow::SpeedButton10Click()
{
    if (ActionRight(TAction::Audit).trimmed() == u"N"_s) {
        Shell::Message(this, NoRightMsg, Caption, QMessageBox::Critical);
        return;
    }
    RefreshDocState();
    PMSh->popup(SpeedButton10->mapToGlobal(QPoint(0, SpeedButton10->height())));
}

void TProductionDocWindow::shenhe_yesClick()
{
    const TFacts f = Facts(TAction::Audit);
    if (const auto r = Refusal(m_kind, TAction::Audit, f)) {
        ShowRefusal(this, *r);
        return;
    }
    if (const TSaveResult r = CallMethod(TAction::Audit, DocNo()); !r) {
        Answer::Say(this, r, ActionFailedText, Caption, QMessageBox::Warning, ActionFailedText);
        return;
    }
    m_auditMenuOverride = 1;
    EditShenHeRen->setText(m_userName);
    RefreshDocState();
}

void TProductionDocWindow::shenhe_noClick()
{
    const TFacts f = Facts(TAction::Unaudit);
    if (const auto r = Refusal(m_kind, TAction::Unaudit, f)) {
        ShowRefusal(this, *r);
        return;
    }
    if (const TSaveResult r = CallMethod(TAction::Unaudit, DocNo()); !r) {
        Answer::Say(this, r, ActionFailedText, Caption, QMessageBox::Warning, ActionFailedText);
        return;
    }
    m_auditMenuOverride = 2;
    EditShenHeRen->clear();
    RefreshDocState();
}

void TProductionDocWindow::SpeedButton16Click()
{
    if (m_kind.isOrder)
        PMJieAn->popup(SpeedButton16->mapToGlobal(QPoint(0, SpeedButton16->height())));
    else
        N1_JieAnClick();
}

void TProductionDocWindow::N1_JieAnClick()
{
    const TFacts f = Facts(TAction::CloseOut);
    if (const auto r = Refusal(m_kind, TAction::CloseOut, f)) {
        ShowRefusal(this, *r);
        return;
    }
    const QString ask = m_kind.isOrder
        ? u"生产单号："_s + f.prodNo + u" 确定要结案吗？一但结案将无法反结案。"_s
        : u"流水单号："_s + f.number + u" 确定要结案吗？,一但结案将无法反结案。"_s;
    if (Shell::Message(this, ask, CaptionShort, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::No)
        != QMessageBox::Yes)
        return;
    if (const TSaveResult r = CallMethod(TAction::CloseOut, DocNo()); !r)
        Answer::Say(this, r, ActionFailedText, Caption, QMessageBox::Warning, ActionFailedText);
    RefreshDocState();
}

// ------------------------------------------------------------ 效正, print, refresh, exit

void TProductionDocWindow::SpeedButton13Click()
{
    try {
        const bool rolledBack = Bracket(3).toBool();
        Shell::Message(this, rolledBack ? u"效正成功.已回滚一次没有完成的保存。"_s : u"效正成功.没有需要回滚的事务。"_s,
                       CaptionShort, QMessageBox::Information);
    } catch (const TDbError &e) {
        Shell::MessageWithDetails(this, u"效正没有成功，无法连接应用服务器。"_s, CaptionShort, QMessageBox::Warning,
                                  e.Message());
        return;
    }
    SpeedButton13->setEnabled(false);
}

void TProductionDocWindow::SpeedButton11Click()
{
    TFuncRights r;
    try {
        r = ReadFuncRights(m_userCode, m_kind.funcId);
    } catch (const TDbError &) {
        r = TFuncRights::Refused();
    }
    if (RightRefuses(r.PRP.trimmed())) {
        Shell::Message(this, NoRightMsg, Caption, QMessageBox::Critical);
        return;
    }
    PMPr->popup(SpeedButton11->mapToGlobal(QPoint(0, SpeedButton11->height())));
}

void TProductionDocWindow::N_Pr0Click()
{
    QList<QAbstractItemModel *> sets;
    QStringList names;
    QHash<QString, QString> vars;
    PrintData(sets, names, vars);
    RunFrReportFile(QString::number(m_kind.funcId) + u".fr3"_s, sets, names, vars, false, this);
}

void TProductionDocWindow::N_Pr2Click()
{
    QList<QAbstractItemModel *> sets;
    QStringList names;
    QHash<QString, QString> vars;
    PrintData(sets, names, vars);
    RunFrReportFile(QString::number(m_kind.funcId) + u".fr3"_s, sets, names, vars, true, this);
}

void TProductionDocWindow::SpeedButton15Click()
{
    m_auditMenuOverride = 0;
    FormShow();
}

void TProductionDocWindow::SpeedButton12Click()
{
    CloseFormWindow(this);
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
    slot = f;
    f->show();
}

QScrollArea *TProductionDocWindow::BuildPaperBox(QWidget *form)
{
    auto *box = new QScrollArea(this);
    box->setObjectName(u"ScrollBox1"_s);
    box->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    form->adjustSize();
    box->setWidget(form);
    return box;
}

QPlainTextEdit *TProductionDocWindow::NewRemarkMemo()
{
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
    TFacts f;
    f.hasDoc = !no.isEmpty();
    f.supervisor = !m_userCode.isEmpty() && m_userCode == m_supervisor;
    f.privileged = !m_userCode.isEmpty() && m_userCode == Settings::ProductionCode(privilegedSetting);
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
    stored = text;
    Shell::Message(this, u"特别说明保存成功！"_s, u"提示信息"_s, QMessageBox::NoIcon);
    return true;
}

void TProductionDocWindow::AddCompanyPrintSet(QList<QAbstractItemModel *> &sets, QStringList &names)
{
    try {
        OpenPrintComp();
    } catch (const TDbError &) {
    }
    if (fm_data && fm_data->QueryPrintComp) {
        sets << fm_data->QueryPrintComp;
        names << u"OtherDanJuNameComp"_s;
    }
}
