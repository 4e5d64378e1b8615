#pragma once
// TProductionDocWindow: the production documents on the server-path layer,
// shared by the manufacturing order TM_ZhiZDan (9000), its view and the weekly
// assembly plan TM_ZhShChJH (9001). What they do as every server-path window
// does (toolbar, states, browsing, closing with unsaved input, the server
// method's call and answer, void, delete and audit, the save's bracket and
// its correction "效正") is TServerDocWindow's; here stay the production
// kinds' own: their toolbar captions and close-out button "结案", the status
// panel with its close state, the header list, the rule table's refusals,
// add, edit, save and cancel, the remark and the FastReport print.
//
// Modes: Browse (after showing, saving, cancelling, a failed add) and Edit
// (after Add or a granted Edit). Every refusal comes from the rule table of
// production/productionrules.h, on the flags the server holds at the click;
// the server checks the same table again.
//
// Saving: the kind's bracket (AppBCRMRP / AppBCRMRPZhou) is opened, the server
// method MRPDanJu writes the document (drawing a new number inside that
// transaction), and the bracket is committed; any failure, the server's refusal
// or a dropped connection rolls the bracket back and leaves the window editing
// with everything typed. "效正" rolls back a bracket a failed save left open
// and says whether there was one.

#include "docwindow/headerform.h"
#include "docwindow/serverdocwindow.h"
#include "platform/dataset/saveresult.h"
#include "production/productionfind.h"
#include "production/productionrules.h"

#include <QDateTime>
#include <QHash>
#include <QMessageBox>
#include <QPointer>

class QAbstractItemModel;
class QAction;
class QFrame;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolBar;
class QToolButton;
class TClientDataSet;

namespace Production {
// Shows a refusal of the rule table.
void ShowRefusal(QWidget *parent, const TRefusal &r);
QMessageBox::Icon IconOf(TIcon icon);
// The text a LIKE search looks for: the typed text, its wildcards taken literally.
QString LikePattern(const QString &typed);
// The server method of the documents.
inline const QString Method = QStringLiteral("MRPDanJu");
// The body of an order as its paper shows it: every check box as its tick mark.
QVariantMap PrintedBody(QVariantMap values);
} // namespace Production

class TProductionDocWindow : public TServerDocWindow, public TFindOwner {
    Q_OBJECT
public:
    enum class TMode { Browse, Edit };

    explicit TProductionDocWindow(const Production::TKind &kind, QWidget *parent = nullptr);

    const Production::TKind &Kind() const { return m_kind; }
    TMode Mode() const { return IsEditing() ? TMode::Edit : TMode::Browse; }
    Production::TAction DocAction() const { return m_docAction; }
    QString DocNo() const override;              // the trimmed number box
    QString AuditText() const;                   // the state box
    QString CloseText() const;                   // the close-state box
    TClientDataSet *HeaderList() const { return CDTop; }
    // The find dialog last opened (null when closed).
    TProductionFindForm *FindForm() const { return m_find; }

    // ---- TFindOwner
    bool RunFind(const QString &statement, const QVariantMap &params) override;
    void ShowListRow(int row) override;
    TClientDataSet *FindList() const override { return CDTop; }

    // ---- toolbar: the shell's, with the production captions; SpeedButton13 is
    // "效正", SpeedButton14 is not offered, SpeedButton16 "结案" is the kinds' own
    QToolBar *ToolBar1 = nullptr;
    QToolButton *SpeedButton16 = nullptr;
    QMenu *PMSh = nullptr;                       // the audit menu: 审核, 反审核
    QAction *shenhe_yes = nullptr, *shenhe_no = nullptr;
    QMenu *PMPr = nullptr;                       // the print menu: 打印浏览, 打印设计
    QAction *N_Pr0 = nullptr, *N_Pr2 = nullptr;
    QMenu *PMJieAn = nullptr;                    // order: 结案
    QAction *N1_JieAn = nullptr;

    // ---- status panel (always disabled)
    QFrame *Panel52 = nullptr;
    QLineEdit *EditTopRQ = nullptr;              // 录入日期
    QLineEdit *EditTopNO = nullptr;              // 流水单号 (the number box)
    QLineEdit *EditLuRuYuan = nullptr;           // 录入员
    QLineEdit *EditState = nullptr;              // 状态 (the shell's state field)
    QLineEdit *EditShenHeRen = nullptr;          // 审核员
    QLineEdit *EditHeadProdNo = nullptr;         // 生产单号 of the header (order)
    QLineEdit *EditCloseState = nullptr;         // the close-state box (placed by the window)

    // The shown document's state: the state boxes and the audit menu, read from the server.
    void RefreshDocState();
    // The header list reopened with a statement (find dialogs); the window shows its first row.
    bool ReloadHeaderList(const QString &statement, const QVariantMap &params = {});
    // Shows the header list's current row (its rows and state).
    void ShowCurrentRow();

public slots:
    void FormShow() override;
    void SpeedButton1Click() override;    // add
    void SpeedButton2Click() override;    // edit
    void SpeedButton5Click() override;    // save
    void SpeedButton6Click() override;    // cancel
    void SpeedButton7Click() override;    // find: the kind's find dialog
    void SpeedButton13Click() override;   // 效正
    void SpeedButton14Click() override {} // not offered
    void SpeedButton15Click() override;   // 刷新
    void SpeedButton16Click();            // 结案
    void N1_JieAnClick();
    void NPrDClick() override;            // 打印设计
    // The menu items under the names the production windows give them.
    void shenhe_yesClick() { ShenHeYesClick(); }
    void shenhe_noClick() { ShenHeNoClick(); }
    void N_Pr0Click() { NPrBClick(); }
    void N_Pr2Click() { NPrDClick(); }

public:
    // The save; true when stored.
    bool Save();

protected:
    // ---- hooks of the windows
    // Reopens the window's own rows for a number (empty: none).
    virtual void LoadRows(const QString &no) = 0;
    // A new document's defaults (after the header fields of the controller).
    virtual void ClearForNew() = 0;
    // The edit-mode panels: enabled (editable) in edit mode, read-only in browse mode.
    virtual void SetEditPanels(bool editing) = 0;
    // The window's own save checks; an empty text passes.
    virtual QString SaveRefusal() const = 0;
    // The values of the save: args[3] header, [4] body or lines, [5] packing.
    virtual void FillSaveArgs(QVariantList &args) const = 0;
    // The print's datasets, names and variables.
    virtual void PrintData(QList<QAbstractItemModel *> &sets, QStringList &names, QHash<QString, QString> &vars) = 0;
    // The privileged close-out user besides the supervisor.
    virtual QString CloseOutCode() const = 0;
    // The window's title (before the function ID).
    virtual QString TitleText() const { return Production::L(m_kind.title); }
    // True for the order view: the server applies the view's privileged users.
    virtual bool FromView() const { return false; }

    // ---- the shell's hooks
    int FunctionId() const override { return m_kind.funcId; }
    QString DocTable() const override { return QLatin1String(m_kind.header); }
    QString DocKeyField() const override { return QStringLiteral("Top_NO"); }
    TDataSet *BrowseDataSet() const override;
    void ShowListedDoc() override;
    void ReloadShownDoc() override;
    bool BrowsesRowOrder() const override { return true; }
    QString NoRightWords() const override { return Production::NoRightMsg; }
    bool ReadsAtMenuClick() const override { return true; }
    void ReadDocState(QString &zt, QString &zf) const override;
    TShownDoc ReadShownDoc() const override;
    void ApplyEditState() override;
    TSaveResult SendSave() override;
    void DocSaved(const TSaveResult &result) override;
    TSaveResult SendVoidOrDelete() override;
    void DocVoidedOrDeleted(const TSaveResult &result) override;
    void DeleteNotDone() override { RefreshDocState(); }
    TSaveResult WriteAudit(bool audited) override;
    bool AuditAllowed(bool audited) override;
    bool VoidOrDeleteAllowed(bool voiding) override;
    bool ConfirmVoidOrDelete(bool voiding) override;
    TAnswerWords AnswerWords(const TSaveResult &result, bool audit) const override;
    // The kinds print one FastReport template, <function ID>.fr3, on every route.
    bool PreparePrint(QList<QAbstractItemModel *> &sets, QStringList &names) override;
    void RunPrint(const QString &templateName, bool design) override;
    void SetPickedValue(const QString &, const QString &) override {}

    QWidget *BuildToolBar();
    QFrame *BuildStatusPanel(bool withProdNo);
    void SetMode(TMode mode) { SetEditing(mode == TMode::Edit); }
    QString UserName() const { return m_rights.UserName; }
    QString UserCode() const { return m_rights.UserCode; }
    QString SupervisorCode() const { return m_rights.Supervisor; }

    // The action's right read now (QueryActionRights): the flag of wwl_user1.
    QString ActionRight(Production::TAction a);
    // Facts of the rule table for the shown document, read from the server now.
    Production::TFacts Facts(Production::TAction a);
    // The rule table's refusal of action a on the facts read now, said; a
    // state the server did not answer for has been said (the failure) and
    // refuses too. False: the action may go on.
    bool RefusedNow(Production::TAction a);
    // One call of MRPDanJu: Done with the number worked on, Refused with the
    // server's reason, or Failed when the server could not be reached.
    TSaveResult CallMethod(Production::TAction a, const QString &no, const QVariantList &extra = {});
    using TServerDocWindow::LogDocAction;
    void LogDocAction(Production::TAction a, const QString &no);

    // ---- parts the windows share
    // A find dialog of consts over this window, kept in slot; the state box is
    // emptied and the audit menu follows the shown document again.
    void OpenFind(QPointer<TProductionFindForm> &slot, const TFindConsts &consts);
    // The scroll box (ScrollBox1) of a paper form, the form at its own size.
    QScrollArea *BuildPaperBox(QWidget *form);
    // The remark box (DBMemoTOP_BZ) and its button "保存 &S" (BitBtn1).
    QPlainTextEdit *NewRemarkMemo();
    QPushButton *NewRemarkSave();
    // Stores the shown document's remark text: the supervisor or the user of
    // the setting privilegedSetting only. True when stored (stored then holds
    // it); a refusal or a failure is told and the typed text stays.
    bool SaveRemark(const QString &privilegedSetting, const QString &text, QString &stored);
    // The remark box and its button as the user may use them now: for anyone
    // but the supervisor and the user of privilegedSetting (or while
    // stateReason, not empty, says why not) the box takes no typing, drawn on
    // the window's ground, the button is off, and both say why in their tips.
    void ShowRemarkRule(QPlainTextEdit *memo, QPushButton *save, const QString &privilegedSetting,
                        const QString &stateReason = {});
    // The company's print set (OtherDanJuNameComp) after the window's own.
    void AddCompanyPrintSet(QList<QAbstractItemModel *> &sets, QStringList &names);

    TClientDataSet *CDTop = nullptr;            // the header list
    TClientDataSet *CDState = nullptr;          // the stored flags of one document
    // The audit menu as after an audit (1) or un-audit (2) just done; 0: as the state reads.
    int m_auditMenuOverride = 0;
    QPointer<TProductionFindForm> m_find;

private:
    void setHeaderFields();
    void showStored(const QString &no);
    void stateColours() const;

    const Production::TKind &m_kind;
    THeaderForm m_status;                      // the status panel's boxes by field
    Production::TAction m_docAction = Production::TAction::Add;
    mutable Production::TFlags m_flags;        // as ReadDocState last read them
    mutable bool m_flagsUnread = false;        // ... and could not read them (the failure said)
    QString m_shownBeforeAdd;
};
