#pragma once
// TProductionDocWindow: the one controller of the production document actions,
// shared by the manufacturing order TM_ZhiZDan (9000) and the weekly assembly
// plan TM_ZhShChJH (9001). It owns the toolbar, the header list, the state
// boxes and the two window modes, and runs add, edit, save, cancel, void,
// delete, audit, un-audit, close-out, "效正", print and navigation; the
// windows add their form and its rows through the hooks below.
//
// Modes are explicit: Browse (after showing, saving, cancelling, a failed add)
// and Edit (after Add or a granted Edit); SetMode puts every button and panel
// into the arrangement of the mode, never by inverting what is there. Every
// refusal comes from the rule table of production/productionrules.h, on the
// flags the server holds at the click; the server checks the same table again.
//
// Saving: the kind's bracket (AppBCRMRP / AppBCRMRPZhou) is opened, the server
// method MRPDanJu writes the document (drawing a new number inside that
// transaction), and the bracket is committed; any failure, the server's refusal
// or a dropped connection rolls the bracket back and leaves the window editing
// with everything typed. "效正" rolls back a bracket a failed save left open
// and says whether there was one.

#include "core/closeguard.h"
#include "docwindow/headerform.h"
#include "platform/dataset/saveresult.h"
#include "production/productionfind.h"
#include "production/productionrules.h"

#include <QDateTime>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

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
} // namespace Production

class TProductionDocWindow : public QWidget, public TUnsavedInput, public TFindOwner {
    Q_OBJECT
public:
    enum class TMode { Browse, Edit };

    explicit TProductionDocWindow(const Production::TKind &kind, QWidget *parent = nullptr);

    const Production::TKind &Kind() const { return m_kind; }
    TMode Mode() const { return m_mode; }
    Production::TAction DocAction() const { return m_docAction; }
    QString DocNo() const;                       // the trimmed number box
    QString AuditText() const;                   // the state box
    QString CloseText() const;                   // the close-state box
    TClientDataSet *HeaderList() const { return CDTop; }
    // The find dialog last opened (null when closed).
    TProductionFindForm *FindForm() const { return m_find; }

    // ---- TUnsavedInput
    bool HasUnsavedInput() const override { return m_mode == TMode::Edit; }
    bool SaveUnsavedInput() override { return Save(); }
    void DiscardUnsavedInput() override { SpeedButton6Click(); }

    // ---- TFindOwner
    bool RunFind(const QString &statement, const QVariantMap &params) override;
    void ShowListRow(int row) override;
    TClientDataSet *FindList() const override { return CDTop; }

    // ---- toolbar
    QToolBar *ToolBar1 = nullptr;
    QToolButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr, *SpeedButton4 = nullptr,
                *SpeedButton5 = nullptr, *SpeedButton6 = nullptr, *SpeedButton7 = nullptr, *SpeedButton8 = nullptr,
                *SpeedButton9 = nullptr, *SpeedButton10 = nullptr, *SpeedButton11 = nullptr,
                *SpeedButton12 = nullptr, *SpeedButton13 = nullptr, *SpeedButton15 = nullptr,
                *SpeedButton16 = nullptr;
    QMenu *PMSh = nullptr;                       // 审核, 反审核
    QAction *shenhe_yes = nullptr, *shenhe_no = nullptr;
    QMenu *PMPr = nullptr;                       // 打印浏览, 打印设计
    QAction *N_Pr0 = nullptr, *N_Pr2 = nullptr;
    QMenu *PMJieAn = nullptr;                    // order: 结案
    QAction *N1_JieAn = nullptr;

    // ---- status panel (always disabled)
    QFrame *Panel52 = nullptr;
    QLineEdit *EditTopRQ = nullptr;              // 录入日期
    QLineEdit *EditTopNO = nullptr;              // 流水单号 (the number box)
    QLineEdit *EditLuRuYuan = nullptr;           // 录入员
    QLineEdit *EditState = nullptr;              // 状态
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
    void FormShow();
    void SpeedButton1Click();    // add
    void SpeedButton2Click();    // edit
    void SpeedButton3Click();    // void
    void SpeedButton4Click();    // delete
    void SpeedButton5Click();    // save
    void SpeedButton6Click();    // cancel
    virtual void SpeedButton7Click();   // find: the kind's find dialog
    void SpeedButton8Click();    // previous
    void SpeedButton9Click();    // next
    void SpeedButton10Click();   // audit menu
    void shenhe_yesClick();
    void shenhe_noClick();
    virtual void SpeedButton11Click();   // print menu
    void N_Pr0Click();
    void N_Pr2Click();
    void SpeedButton13Click();   // 效正
    void SpeedButton15Click();   // 刷新
    void SpeedButton12Click();   // 退出
    void SpeedButton16Click();   // 结案
    void N1_JieAnClick();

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

    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

    QWidget *BuildToolBar();
    QFrame *BuildStatusPanel(bool withProdNo);
    void SetMode(TMode mode);
    QString UserName() const { return m_userName; }
    QString UserCode() const { return m_userCode; }
    QString SupervisorCode() const { return m_supervisor; }
    QString OpenTime() const { return m_openTime; }

    // The action's right read now (QueryActionRights): the flag of wwl_user1.
    QString ActionRight(Production::TAction a) const;
    // Facts of the rule table for the shown document, read from the server now.
    Production::TFacts Facts(Production::TAction a);
    // One call of MRPDanJu: Done with the number worked on, or Refused with the
    // server's reason (also when the server could not be reached).
    TSaveResult CallMethod(Production::TAction a, const QString &no, const QVariantList &extra = {});
    // The bracketed save of the shown document (no message boxes).
    TSaveResult SaveDocument();
    // Opens, commits or rolls back the kind's bracket; throws TDbError.
    QVariant Bracket(int op);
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
    // The company's print set (OtherDanJuNameComp) after the window's own.
    void AddCompanyPrintSet(QList<QAbstractItemModel *> &sets, QStringList &names);

    TClientDataSet *CDTop = nullptr;            // the header list
    TClientDataSet *CDState = nullptr;          // the stored flags of one document
    int m_auditMenuOverride = 0;
    QPointer<TProductionFindForm> m_find;

private:
    void buildMenus();
    void setHeaderFields();
    void stateColours();

    const Production::TKind &m_kind;
    THeaderForm m_status;                      // the status panel's boxes by field
    TMode m_mode = TMode::Browse;
    Production::TAction m_docAction = Production::TAction::Add;
    Production::TFlags m_flags;
    QString m_userName, m_userCode, m_loginDate, m_supervisor, m_openTime;
    QString m_shownBeforeAdd;
    bool m_shown = false;
};
