#include "facilities/gate/gatewindow.h"
#include "platform/shell/typednumber.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "core/formregistry.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/rights.h"
#include "core/righttips.h"
#include "core/serverdocrow.h"
#include "core/tablehelpers.h"
#include "docwindow/doctoolbar.h"
#include "docwindow/servercall.h"
#include "masterdata/mdcommon.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/saveresult.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridformat.h"
#include "platform/shell/shell.h"

#include <QCheckBox>
#include <optional>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QToolBar>
#include <utility>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

QString L(const char *s) { return QString::fromUtf8(s); }

// A drop-down that refills its items each time it drops down.
class TDropCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDrop;
    void showPopup() override
    {
        if (OnDrop) {
            const QString typed = currentText();
            OnDrop();
            setEditText(typed);
        }
        QComboBox::showPopup();
    }
};

// The field panel's ways: flags read "True"/"False" (a stored flag ticks its
// box when it says "true" in any case), labels sit right in their cells, and a
// new record's fields are emptied afresh, with no undo back to the last one.
THeaderForm::TStyle fieldStyle()
{
    THeaderForm::TStyle s;
    s.labelCellAlignment = Qt::AlignRight | Qt::AlignVCenter;
    s.flagTrue = u"True"_s;
    s.flagFalse = u"False"_s;
    s.flagCase = Qt::CaseInsensitive;
    s.clearByValue = true;
    return s;
}

QString valueText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double) {
        // NaN and the infinities (older rows, kept) as they are stored, never as 0.
        if (const std::optional<double> n = TypedNumber::Of(v))
            return QString::number(*n, 'g', 15);
        return GridFormat::PlainText(v);
    }
    return v.toString();
}

} // namespace

namespace GateForms {

QString CompanyName()
{
    if (!fm_data)
        return {};
    try {
        const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, u"select comp from wwl_comp order by id limit 1"_s, {});
        return rs.rows.isEmpty() ? QString() : rs.rows.first().value(0).toString().trimmed();
    } catch (const TDbError &) {
        return {};
    }
}

TProvider *Provider(const QString &name)
{
    return fm_data ? fm_data->RemoteProvider(name) : nullptr;
}

void OpenStatement(TClientDataSet &d, const QString &statement, const QVariantMap &params)
{
    d.SetStatement(statement);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        d.BindValue(it.key(), it.value());
    d.Open();
}

QString TextOf(const QVariant &v)
{
    return valueText(v).trimmed();
}

void OpenGated(QWidget *from, int funcId, const QString &className)
{
    QString message;
    if (!CheckViewRight(funcId, message)) {
        Shell::Message(from, message, Caption, QMessageBox::Critical);
        return;
    }
    try {
        if (QMdiSubWindow *frame = FormInstanceFrame(className)) {
            frame->showNormal();
            frame->setFocus();
        } else if (FormClassKind(className) == TFormKind::Modal) {
            ShowModalForm(className);
        } else {
            ShowMDIChildMax(className);
        }
    } catch (const std::exception &) {
        Shell::Message(from, FailedText, Caption, QMessageBox::Critical);
    }
}

} // namespace GateForms

using namespace GateForms;

TGateWindow::TGateWindow(const TGateFormConsts &consts, QWidget *parent)
    : TServerDocWindow(parent), m_consts(consts), m_header(fieldStyle())
{
    // The registers have no numbered documents nor state box; the audit is
    // logged by the server method itself.
    m_rules.registers = !consts.Document;
    m_rules.auditLogged = false;
    setObjectName(L(consts.ClassName));
    setWindowTitle(FuncIdCaption(consts.TitleText(), consts.FuncId));
    QString date;
    GetLoginUser(m_userName, m_userCode, date);
    m_listStatement = L(consts.ListStatement);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    // Every button but 取消 and 退出 asks first whether the database and the server answer.
    ToolBar1 = m_toolbar.Build(this, consts.Buttons, [this](int act) {
        RunAction([this, act] { Act(act); });
    });
    ToolBar1->setObjectName(u"ToolBar1"_s);
    v->addWidget(ToolBar1);
    buildFields();
    v->addWidget(Panel4);
    buildList();
    v->addWidget(DBGridEh1, 1);

    PopupMenu2 = new QMenu(this);
    shenhe_yes = PopupMenu2->addAction(u"审核"_s, this, [this] { RunAction([this] { AuditYes(); }); });
    shenhe_no = PopupMenu2->addAction(u"反审核"_s, this, [this] { RunAction([this] { AuditNo(); }); });
    ShenHeYes = shenhe_yes;
    ShenHeNo = shenhe_no;
    EditStatus = DBEdit10;
    chainEnterKeys();

    m_editing = true;
    ToggleMode();   // browse
}

// The field control of each kind.
QWidget *TGateWindow::newField(const TGateField &f)
{
    switch (f.Kind) {
    case TGateFieldKind::Combo:
    case TGateFieldKind::Choice:
    case TGateFieldKind::Dept:
    case TGateFieldKind::Unit: {
        auto *c = new TDropCombo(Panel4);
        c->setEditable(true);
        c->addItems(L(f.Items).split(u'|', Qt::SkipEmptyParts));
        if (f.Kind == TGateFieldKind::Dept)
            c->OnDrop = [this, c] { fillDrop(c, "Departments"); };
        else if (f.Kind == TGateFieldKind::Unit)
            c->OnDrop = [this, c] { fillDrop(c, "Units"); };
        return c;
    }
    case TGateFieldKind::Memo: {
        auto *m = new QPlainTextEdit(Panel4);
        m->setMaximumHeight(60);
        return m;
    }
    case TGateFieldKind::Check: return new QCheckBox(L(f.Caption), Panel4);
    default: {
        auto *e = new QLineEdit(Panel4);
        e->setReadOnly(f.Kind == TGateFieldKind::ReadOnly);
        return e;
    }
    }
}

// The form of the fields, FieldColumns to a row; a memo ends its row; the
// state box of a document beside the last memo where its row has room.
void TGateWindow::buildFields()
{
    const TGateFormConsts &consts = m_consts;
    Panel4 = new QFrame(this);
    Panel4->setObjectName(u"Panel4"_s);
    Panel4->setFrameShape(QFrame::StyledPanel);
    // The grid keeps the layout's own margins and spacing.
    m_header.Adopt(Panel4, new QGridLayout(Panel4));
    QGridLayout *grid = m_header.Grid();
    int slot = 0;
    int besideMemo = -1;   // the first free place in the row of the last memo
    const int perRow = qMax(1, consts.FieldColumns);
    for (const TGateField &f : consts.Fields) {
        const QString name = L(f.Field);
        QWidget *w = newField(f);
        w->setObjectName(u"DB"_s + name);
        m_header.Register(name, w, f.Kind != TGateFieldKind::Choice);
        if (f.Kind == TGateFieldKind::Date)
            m_header.ShowsDates(name);
        if (f.Kind == TGateFieldKind::Hidden) {
            w->hide();
            continue;
        }
        const int row = slot / perRow, col = (slot % perRow) * 2;
        if (f.Kind == TGateFieldKind::Check) {
            grid->addWidget(w, row, col + 1);   // the box carries its caption
        } else {
            QLabel *label = m_header.Label(L(f.Caption));
            label->setBuddy(w);
            m_header.Place(row, col, label, w);
        }
        ++slot;
        if (f.Kind == TGateFieldKind::Memo && slot % perRow != 0) {
            besideMemo = slot;
            slot += perRow - slot % perRow;   // a memo ends its row
        }
    }
    for (int c = 0; c < perRow; ++c)
        grid->setColumnStretch(c * 2 + 1, 1);
    grid->setRowStretch((slot + perRow - 1) / perRow + 1, 1);   // the fields keep together at the top
    if (!consts.Document)
        return;
    QLabel *label = m_header.Label(u"状态"_s);
    DBEdit10 = new QLineEdit(this);
    DBEdit10->setObjectName(u"DBEdit10"_s);
    DBEdit10->setReadOnly(true);
    DBEdit10->setToolTip(ShellTexts::StatusTip);
    // Never focused, on cream in every state, as every state box.
    THeaderForm::MarkStateBox(DBEdit10);
    // Beside the memo where its row has room (the form keeps low enough
    // for a 1024×600 desktop), else on a row of its own.
    if (besideMemo >= 0)
        m_header.Place(besideMemo / perRow, (besideMemo % perRow) * 2, label, DBEdit10);
    else
        m_header.Place((slot + perRow - 1) / perRow, 0, label, DBEdit10);
}

// The list of the window's records and its grid.
void TGateWindow::buildList()
{
    const TGateFormConsts &consts = m_consts;
    List = new TClientDataSet(this);
    List->setObjectName(u"CD"_s + L(consts.Provider).mid(2));
    List->SetProvider(Provider(L(consts.Provider)));
    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    DBGridEh1->SetDataSet(List);
    QVector<TColumnEh> cols;
    bool footers = false;
    for (const TGateColumn &c : consts.Columns) {
        TColumnEh col(L(c.Field), L(c.Title), c.Width);
        col.ReadOnly = true;
        if (c.Check)
            col.CheckValues = {u"True"_s, u"False"_s};
        const QString footer = L(c.Footer);
        if (footer == u"#count"_s)
            col.FooterRef() = FooterCount();
        else if (footer == u"#sum"_s)
            col.FooterRef() = FooterSum();
        else if (!footer.isEmpty())
            col.FooterRef() = FooterText(footer);
        footers = footers || !footer.isEmpty();
        cols << col;
    }
    DBGridEh1->SetColumns(cols);
    if (footers)
        DBGridEh1->SetFooterRowCount(1);
    BindGridCursor(DBGridEh1, List);
    connect(DBGridEh1, &TDBGridEh::CurrentRowChanged, this, [this](int) {
        if (!m_editing) {
            m_lastAudit = 0;
            ShowCurrentRow();
        }
    });
    PopupMenu1 = new TGridPopupMenu(DBGridEh1, this);
    PopupMenu1->SetExportName(consts.TitleText());
    if (*consts.PrintTitle)
        PopupMenu1->SetPrintTitle(L(consts.PrintTitle));
}

// The Enter key's way through the fields; a button on the way takes the focus too.
void TGateWindow::chainEnterKeys()
{
    for (const TGateEnter &e : m_consts.EnterChain) {
        QWidget *from = enterTarget(e.From, e.FromAct);
        if (!from)
            continue;
        if (e.FromAct)
            from->setFocusPolicy(Qt::StrongFocus);
        if (QWidget *to = e.ToAct ? enterTarget(nullptr, e.ToAct) : nullptr)
            to->setFocusPolicy(Qt::StrongFocus);
        from->installEventFilter(this);
        m_enterSteps.insert(from, &e);
    }
}

void TGateWindow::showEvent(QShowEvent *event)
{
    // Run modally inside a plain dialog: its close and Esc ask like the frame does.
    if (!m_shown)
        if (auto *box = qobject_cast<QDialog *>(window()); box && box != static_cast<QWidget *>(this))
            box->installEventFilter(this);
    TServerDocWindow::showEvent(event);   // the first show runs FormShow
}

bool TGateWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_enterSteps.contains(watched)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            return enterPressed(watched);
    }
    if (watched == window() && watched != this) {
        const bool esc = event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
        if ((event->type() == QEvent::Close || esc) && !MayCloseWindow(this)) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget *TGateWindow::enterTarget(const char *field, int act) const
{
    if (act)
        return m_toolbar.ButtonWidget(act);
    return field ? FieldWidget(L(field)) : nullptr;
}

bool TGateWindow::enterPressed(QObject *watched)
{
    const TGateEnter *step = m_enterSteps.value(watched);
    if (step->FromAct) {
        // A focused button answers Enter as a click, then hands the focus on.
        QAction *a = Button(step->FromAct);
        if (!a || !a->isEnabled())
            return true;
        a->trigger();
    }
    QWidget *to = enterTarget(step->To, step->ToAct);
    if (to && to->isEnabled() && to->isVisibleTo(this))
        to->setFocus(Qt::TabFocusReason);
    return true;
}

bool TGateWindow::Supervisor() const
{
    return IsSupervisor();
}

QAction *TGateWindow::Button(int act) const { return m_toolbar.Button(act); }

QWidget *TGateWindow::FieldWidget(const QString &field) const { return m_header.Control(field); }

QString TGateWindow::FieldText(const QString &field) const { return m_header.Text(field).value_or(QString()); }

void TGateWindow::SetFieldText(const QString &field, const QString &text) { m_header.SetValue(field, text); }

QString TGateWindow::readMarkOf(const QString &key) const
{
    const QString field = L(m_consts.KeyField);
    for (int r = 0; r < List->RecordCount(); ++r)
        if (valueText(List->Value(r, field)).trimmed() == key)
            return RowMark::Of(List->Value(r, RowMark::Column));
    return u"-"_s;   // not read here: refused as changed
}

QString TGateWindow::StoredMark() const
{
    const QString key = CurrentKey();
    if (key.isEmpty())
        return {};
    TClientDataSet d;
    if (!OpenDocRow(d, Provider(L(m_consts.Provider)), u"Mark"_s, key))
        return {};
    return RowMark::Of(d.FieldByName(RowMark::Column));
}

QString TGateWindow::CurrentKey() const
{
    if (m_adding && m_editing)
        return {};
    if (List->RecordCount() <= 0 || List->RecNo() < 0)
        return {};
    return valueText(List->FieldByName(L(m_consts.KeyField))).trimmed();
}

void TGateWindow::FormShow()
{
    TServerDocWindow::FormShow();   // the rights, the open moment, the login
    QString date;
    GetLoginUser(m_userName, m_userCode, date);
    QString prp, exe, f1, f2, f3, jj, je;
    GetDisplayRights(f1, f2, f3, jj, je, prp, exe);
    PopupMenu1->SetRights(prp, exe);
    m_listStatement = Supervisor() && *m_consts.SupervisorListStatement ? L(m_consts.SupervisorListStatement)
                                                                         : L(m_consts.ListStatement);
    m_lastAudit = 0;
    LoadList(m_listStatement);
}

bool TGateWindow::LoadList(const QString &statement, const QVariantMap &params)
{
    if (!statement.isEmpty()) {
        m_listStatement = statement;
        m_listParams = params;
    }
    try {
        List->Close();
        OpenStatement(*List, m_listStatement, m_listParams);
    } catch (const TDbError &e) {
        Answer::SayFailure(this, e, FailedText, Caption, QMessageBox::Critical);
        ShowCurrentRow();
        return false;
    }
    if (List->RecordCount() > 0)
        DBGridEh1->SetCurrentSourceRow(List->RecNo() < 0 ? 0 : List->RecNo());
    ShowCurrentRow();
    return true;
}

void TGateWindow::SelectKey(const QString &key)
{
    for (int r = 0; r < List->RecordCount(); ++r)
        if (valueText(List->Value(r, L(m_consts.KeyField))).trimmed() == key) {
            List->SetRecNo(r);
            DBGridEh1->SetCurrentSourceRow(r);
            break;
        }
    ShowCurrentRow();
}

void TGateWindow::ShowCurrentRow()
{
    if (m_editing)
        return;
    const bool any = List->RecordCount() > 0 && List->RecNo() >= 0;
    for (const TGateField &f : m_consts.Fields) {
        const QString name = L(f.Field);
        SetFieldText(name, any && List->HasField(name) ? valueText(List->FieldByName(name)) : QString());
    }
    // The row shown as the list read it: its mark is the one this window's
    // next action claims (after a save the list is read again, so the window
    // holds its own mark without another read).
    NoteReadMark(any ? List->FieldByName(RowMark::Column) : QVariant(), any ? CurrentKey() : QString());
    ShowState();
}

bool TGateWindow::readState(const QString &key, QString &zt, QString &zf, QString &tong) const
{
    if (key.isEmpty() || !m_consts.Document)
        return false;
    TClientDataSet s;
    try {
        if (!OpenDocRow(s, List->Provider(), u"State"_s, key))
            return false;
        zt = valueText(s.FieldByName(u"zt"_s)).trimmed();
        zf = valueText(s.FieldByName(u"zf"_s)).trimmed();
        tong = s.HasField(u"F_Tong"_s) ? valueText(s.FieldByName(u"F_Tong"_s)).trimmed() : QString();
        return true;
    } catch (const TDbError &) {
        return false;
    }
}

void TGateWindow::ReadDocState(QString &zt, QString &zf) const
{
    zt.clear();
    zf.clear();
    QString tong;
    readState(CurrentKey(), zt, zf, tong);
}

void TGateWindow::ShowState()
{
    if (!m_consts.Document || !DBEdit10)
        return;
    // Without a document there is no state to show (and nothing to audit).
    const QString key = CurrentKey();
    QString state = key.isEmpty() ? QString() : u"未审核"_s;
    QColor colour(Qt::magenta);
    QString zt, zf, tong;
    const quint64 unreached = fm_data ? fm_data->ADOMain.UnreachedCount() : 0;
    const bool read = readState(key, zt, zf, tong);
    // Not read because the server or the database was out of reach: no state
    // rather than a wrong one (the click says why, once), and no audit offered.
    if (!read && fm_data && fm_data->ADOMain.UnreachedCount() != unreached)
        state.clear();
    if (read) {
        if (zf == u"Y"_s) {
            state = u"已作废"_s;
            colour = Qt::red;
        } else if (!zt.isEmpty() && zt != u"N"_s) {
            state = tong == u"Y"_s ? u"已放行"_s : u"已审核"_s;
            colour = tong == u"Y"_s ? QColor(Qt::magenta) : palette().color(QPalette::WindowText);
        }
    }
    DBEdit10->setText(state);
    QPalette p = DBEdit10->palette();
    p.setColor(QPalette::Text, colour);
    DBEdit10->setPalette(p);
    m_state = state;
    // the audit pop-up
    if (state == u"已作废"_s || state == u"已放行"_s) {
        shenhe_yes->setEnabled(false);
        shenhe_no->setEnabled(false);
    } else {
        shenhe_yes->setEnabled(state == u"未审核"_s && !key.isEmpty());
        shenhe_no->setEnabled(state == u"已审核"_s);
    }
}

void TGateWindow::ToggleMode()
{
    ToggleEditMode();
}

void TGateWindow::ApplyEditState()
{
    // The descriptor's buttons (the shell's SpeedButtons are not built).
    m_toolbar.ApplyEditState(m_editing, ActClose);
    Panel4->setEnabled(m_editing);
    DBGridEh1->setEnabled(!m_editing);
    if (!m_editing)
        m_adding = false;
}

bool TGateWindow::refusedFor(int funcId, int right)
{
    TFuncRights r;
    try {
        r = ReadFuncRights(m_userCode, funcId);
    } catch (const TDbError &e) {
        Answer::SayFailure(this, e, FailedText, Caption, QMessageBox::Critical);
        return true;
    }
    const QString flags[] = {r.ADP, r.EDP, r.ZFP, r.DLP, r.SHP};
    if (right < 0 || right > 4 || !RightRefuses(flags[right].trimmed()))
        return false;
    Shell::Message(this, L(m_consts.NoRightMsg), Caption, QMessageBox::Critical);
    return true;
}

bool TGateWindow::refused(int right) { return refusedFor(m_consts.KindId, right); }

void TGateWindow::SayRightTips()
{
    TServerDocWindow::SayRightTips();
    if (m_consts.KindId != m_consts.FuncId)
        return;
    const TRights &r = Rights();
    const std::pair<int, std::pair<const QString *, QString>> acts[] = {
        {ActAdd, {&r.Add, u"增加"_s}},   {ActEdit, {&r.Edit, u"编辑"_s}},   {ActVoid, {&r.Void, u"作废"_s}},
        {ActDelete, {&r.Delete, u"删除"_s}}, {ActAudit, {&r.Audit, u"审核"_s}},
    };
    for (const auto &[act, right] : acts)
        RightTips::SayFlag(Button(act), *right.first, right.second);
}

void TGateWindow::fillDrop(QComboBox *box, const char *statement)
{
    TClientDataSet d;
    d.SetProvider(Provider(u"DP_Gate_bm"_s));
    try {
        OpenStatement(d, L(statement));
    } catch (const TDbError &) {
        return;
    }
    box->clear();
    for (int r = 0; r < d.RecordCount(); ++r)
        box->addItem(valueText(d.Value(r, 0)));
}

void TGateWindow::setDefaults()
{
    for (const TGateField &f : m_consts.Fields) {
        const QString d = L(f.Default);
        if (d.isEmpty())
            continue;
        if (d == u"@now"_s)
            SetFieldText(L(f.Field), QDateTime::currentDateTime().toString(GridFormat::StoredMomentFormat));
        else if (d == u"@today"_s)
            SetFieldText(L(f.Field), QDate::currentDate().toString(GridFormat::StoredDateFormat));
        else if (d == u"@user"_s)
            SetFieldText(L(f.Field), m_userName);
        else
            SetFieldText(L(f.Field), d);
    }
}

QVariantMap TGateWindow::formValues() const
{
    QVariantMap m;
    for (const TGateField &f : m_consts.Fields)
        m.insert(L(f.Field), FieldText(L(f.Field)).trimmed());
    return m;
}

TSaveResult TGateWindow::callGate(const QString &action, const QString &key, const QVariantMap &values,
                                  bool checkOnly, QString *note)
{
    // A stored row goes with the change mark it was read with (another user's
    // change since refuses the action).
    QVariantMap sent = values;
    if (!key.isEmpty())
        sent.insert(RowMark::Column, readMarkOf(key));
    // The method's out values: the key worked on, the reason, the note.
    QVariantList args{QString::number(m_consts.KindId), action, key, sent, checkOnly, QString(), QString(), QString()};
    m_lastCause.clear();
    const TSaveResult said = ServerCall::Call(Method, args, 5);
    if (note)
        *note = args.value(7).toString();
    m_lastNoted = said ? args.value(8) : QVariant();
    if (said.IsFailed())
        m_lastCause = said.Cause();
    return said;
}

namespace {
// The words of an answer not done: the rule's, else the failure's sentence.
QString reasonOf(const TSaveResult &said)
{
    if (said.IsFailed())   // what could not be reached is said as that
        return Answer::FailureText(said, FailedText);
    const QString reason = said.Said();
    return reason.isEmpty() ? FailedText : reason;
}
} // namespace

bool TGateWindow::CallGate(const QString &action, QString &key, const QVariantMap &values, bool checkOnly,
                           QString &reason, QString *note)
{
    const TSaveResult said = callGate(action, key, values, checkOnly, note);
    if (said) {
        key = said.docNo;
        return true;
    }
    reason = reasonOf(said);
    return false;
}

bool TGateWindow::CallGate(const QString &action, QString &key, const QVariantMap &values, bool checkOnly)
{
    QString reason;
    if (CallGate(action, key, values, checkOnly, reason))
        return true;
    SayReason(this, reason, Caption, QMessageBox::Warning);
    return false;
}

void TGateWindow::SayReason(QWidget *parent, const QString &reason, const QString &caption,
                            QMessageBox::Icon icon) const
{
    // Another user's change since the row was read is said alike in every window.
    if (RowMark::IsChangedText(reason)) {
        m_changedMeanwhile = true;   // 取消 reads the stored row then
        Answer::ShowChanged(parent, reason);
        return;
    }
    Shell::MessageWithDetails(parent, reason, caption, icon, m_lastCause);
}

void TGateWindow::Act(int act)
{
    switch (act) {
    case ActAdd: Add(); break;
    case ActEdit: Edit(); break;
    case ActSave: Save(); break;
    case ActCancel:
        // A save that went without its answer: a stored record is shown.
        if (!CancelOfLostSave())
            Cancel();
        break;
    case ActVoid: Void(); break;
    case ActDelete: Delete(); break;
    case ActAudit: AuditMenu(); break;
    case ActPrev: Prev(); break;
    case ActNext: Next(); break;
    case ActRefresh: FormShow(); break;
    case ActClose:
        if (auto *box = qobject_cast<QDialog *>(window()); box && box != static_cast<QWidget *>(this)) {
            if (MayCloseWindow(this))
                box->reject();
        } else {
            SpeedButton12Click();
        }
        break;
    default: break;
    }
}

void TGateWindow::supervisorEdit()
{
    if (Supervisor())
        Edit();
}

void TGateWindow::supervisorDelete()
{
    if (!Supervisor()) {
        Shell::Message(this, u"您没删除权限。"_s, Caption, QMessageBox::Information);
        return;
    }
    QString key = keyToActOn(u"删除"_s);
    if (!key.isEmpty()
        && Shell::Message(this, u"确认要删除这条信息吗？一旦删除将无法恢复。"_s, CaptionShort, QMessageBox::Question,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes
        && CallGate(u"delete"_s, key))
        LoadList();
}

QString TGateWindow::stepKey(int right, const QString &verb, const QString &closedField, const QString &closedMsg)
{
    if (IsEditing() || refused(right))
        return {};
    const QString key = keyToActOn(verb);
    if (key.isEmpty())
        return {};
    if (TextOf(List->FieldByName(closedField)) == u"Y"_s) {
        Shell::Message(this, closedMsg, Caption, QMessageBox::Critical);
        return {};
    }
    return key;
}

bool TGateWindow::checkAskDo(const QString &action, QString &key, const QVariantMap &values, const QString &ask,
                             QMessageBox::Icon icon)
{
    QString reason;
    if (!CallGate(action, key, values, true, reason)) {
        SayReason(this, reason, Caption, icon);
        return false;
    }
    if (Shell::Message(this, ask, CaptionShort, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::No)
        != QMessageBox::Yes)
        return false;
    if (!CallGate(action, key, values, false, reason)) {
        SayReason(this, reason, Caption, icon);
        return false;
    }
    return true;
}

void TGateWindow::Add()
{
    if (m_editing || refused(0))
        return;
    m_adding = true;
    m_header.Clear();
    setDefaults();
    if (m_consts.Document)
        SetFieldText(L(m_consts.KeyField), AutoNumberText);   // drawn when the record is saved
    if (DBEdit10)
        DBEdit10->clear();
    ToggleMode();
    m_adding = true;
    AddBegun();
    // The clerk starts typing at the head of the Enter chain.
    if (!m_consts.EnterChain.empty())
        if (QWidget *first = enterTarget(m_consts.EnterChain.front().From, m_consts.EnterChain.front().FromAct))
            first->setFocus(Qt::TabFocusReason);
}

QString TGateWindow::keyToActOn(const QString &verb)
{
    const QString key = CurrentKey();
    if (key.isEmpty())   // (for a deletion the words have no 的, as ever)
        Shell::Message(this, verb == u"删除"_s ? u"没有您要删除记录"_s : u"没有您要%1的记录"_s.arg(verb), Caption,
                       QMessageBox::Information);
    return key;
}

void TGateWindow::Edit()
{
    if (m_editing || refused(1))
        return;
    QString key = keyToActOn(u"编辑"_s);
    if (key.isEmpty())
        return;
    if (!CallGate(u"edit"_s, key, {}, true))   // the owner and the state decide
        return;
    m_adding = false;
    ToggleMode();
    EditBegun();
}

bool TGateWindow::Save()
{
    if (!m_editing)
        return false;
    return bool(PostDoc());   // refused or failed: still editing, the input kept
}

TSaveResult TGateWindow::SendSave()
{
    QVariantMap values = formValues();
    CompleteSave(values);
    return callGate(u"save"_s, m_adding ? QString() : CurrentKey(), values, false);
}

void TGateWindow::DocSaved(const TSaveResult &result)
{
    const QString key = result.docNo;
    if (*m_consts.SavedMsg)
        Shell::Message(this, L(m_consts.SavedMsg), L(m_consts.SavedCaption), QMessageBox::Information);
    ToggleMode();
    m_lastAudit = 0;
    LoadList();
    SelectKey(key);
    AfterSave(key);
}

void TGateWindow::ShowSaveAnswer(const TSaveResult &result)
{
    if (result)
        return;
    const QString reason = reasonOf(result);
    if (m_editing)   // a save
        SayReason(this, reason == FailedText ? SaveFailedText : reason, reason == FailedText ? CaptionShort : Caption,
                  QMessageBox::Information);
    else             // a void or delete
        SayReason(this, reason, Caption, QMessageBox::Warning);
}

void TGateWindow::Cancel()
{
    if (!m_editing)
        return;
    const QString key = CurrentKey();
    ToggleMode();
    // After another user's change refused the save: the row as stored and
    // its mark, so that the next 编辑 starts from it.
    if (std::exchange(m_changedMeanwhile, false) && !key.isEmpty())
        reloadKeeping(key);
    else
        ShowCurrentRow();
}

void TGateWindow::Void()
{
    SpeedButton3Click();
}

void TGateWindow::Delete()
{
    SpeedButton4Click();
}

bool TGateWindow::VoidOrDeleteAllowed(bool voiding)
{
    m_voiding = voiding;
    if (m_editing || refused(voiding ? 2 : 3))
        return false;
    m_actionKey = keyToActOn(voiding ? u"作废"_s : u"删除"_s);
    if (m_actionKey.isEmpty())
        return false;
    // The server checks first: the owner and the state decide.
    QString key = m_actionKey;
    if (voiding)
        return CallGate(u"void"_s, key, {}, true);
    QString reason;
    if (!CallGate(u"delete"_s, key, {}, true, reason)) {
        Shell::Message(this, reason, reason.startsWith(u"没权力"_s) ? CaptionShort : Caption, QMessageBox::Warning);
        return false;
    }
    return true;
}

bool TGateWindow::ConfirmVoidOrDelete(bool voiding)
{
    const QString ask = voiding ? u"确认要作废："_s + L(m_consts.NumberLabel) + u"为 "_s + m_actionKey
                                      + u", 这条信息吗？一旦作废将无法反作废。"_s
                                : u"确认要删除："_s + L(m_consts.NumberLabel) + u"为 "_s + m_actionKey
                                      + u", 这条信息吗？一旦删除将无法恢复。"_s;
    const bool yes = Shell::Message(this, ask, CaptionShort, QMessageBox::Question,
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
    if (voiding)
        m_lastAudit = 0;
    return yes;
}

TSaveResult TGateWindow::SendVoidOrDelete()
{
    return callGate(m_voiding ? u"void"_s : u"delete"_s, m_actionKey, {}, false);
}

void TGateWindow::DocVoidedOrDeleted(const TSaveResult &)
{
    if (m_voiding)
        reloadKeeping(m_actionKey);
    else
        LoadList();
}

TSaveResult TGateWindow::WriteAudit(bool audited)
{
    QString key = CurrentKey();
    if (!CallGate(audited ? u"audit"_s : u"unaudit"_s, key))
        return TSaveResult::Refuse();   // said
    reloadKeeping(key);   // the auditor shows at once
    m_lastAudit = audited ? 1 : 2;
    return TSaveResult::Ok(key);
}

bool TGateWindow::ShowOwnDocStatus()
{
    ShowState();
    return true;
}

bool TGateWindow::PreparePrint(QList<QAbstractItemModel *> &, QStringList &)
{
    return false;
}

void TGateWindow::AuditMenu()
{
    if (m_editing || refused(4))
        return;
    if (QWidget *button = m_toolbar.ButtonWidget(ActAudit))
        DocToolbar::PopupBelow(PopupMenu2, button);
    else
        PopupMenu2->popup(QCursor::pos());
}

void TGateWindow::AuditYes()
{
    ShenHeYesClick();
}

void TGateWindow::AuditNo()
{
    ShenHeNoClick();
}

void TGateWindow::reloadKeeping(const QString &key)
{
    const int row = List->RecNo();
    LoadList();
    SelectKey(key);
    if (CurrentKey() != key && List->RecordCount() > 0) {
        // the row left the list (a voided one): stay near where it was
        List->SetRecNo(qBound(0, row, List->RecordCount() - 1));
        DBGridEh1->SetCurrentSourceRow(List->RecNo());
        ShowCurrentRow();
    }
}

// "前单" moves to the row above in the list (the shell's prior row), "后单" to
// the row below. With nothing shown (the list was empty when read) the list is
// read again first: another window may have written a row since.
void TGateWindow::Prev()
{
    if (readAgainWhenEmpty())
        return;
    SpeedButton9Click();
}

void TGateWindow::Next()
{
    if (readAgainWhenEmpty())
        return;
    SpeedButton8Click();
}

bool TGateWindow::readAgainWhenEmpty()
{
    if (m_editing || !CurrentKey().isEmpty())
        return false;
    LoadList();   // shows its first row, if any
    return true;
}

TDataSet *TGateWindow::BrowseDataSet() const
{
    return m_editing ? nullptr : List;
}

void TGateWindow::ShowListedDoc()
{
    if (List->RecNo() >= 0)
        DBGridEh1->SetCurrentSourceRow(List->RecNo());
    m_lastAudit = 0;
    ShowCurrentRow();
}
