#pragma once
// TGateWindow: the gate and engineering record windows, one class driven by
// constant descriptors (TGateFormConsts): a tool bar, a field panel and a grid
// over a list read through the application server. Every change goes through
// the server method GateRecord, which does it in one transaction and answers
// done or refused with the reason; a refused or failed save keeps the window in
// edit mode with everything typed.
//
// Two styles: registers (visitors, calls, factory car, generator, deliveries,
// vehicle entries), whose rows are chosen in the grid; and numbered documents
// (gate pass, sample notice, sample register) with a state box, the audit
// pop-up, previous and next, void and delete. Windows with actions of their own
// subclass and handle their extra buttons in Act().
//
// It is a server-path document window (TServerDocWindow): the edit state, the
// close guard, previous and next over its list, the save, void, delete and
// audit flows and the server call are the layer's. Its own are the toolbar of
// descriptor buttons (ToolBar1, Act), the field panel (laid out from the
// descriptor; its labels and fields kept, read and written by the shared
// header form, flags as "True"/"False"), the state box that also says
// "已放行", and the wording of its answers. The registers run in the
// layer's register mode.

#include "docwindow/actiontoolbar.h"
#include "docwindow/headerform.h"
#include "docwindow/serverdocwindow.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <span>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class TClientDataSet;
class TProvider;
class TDBGridEh;
class TGridPopupMenu;

enum class TGateFieldKind {
    Text,       // typed
    Date,       // typed date or moment: shown yyyy/MM/dd (HH:mm:ss), stored as the database keeps dates
    ReadOnly,   // shown, filled by the program
    Combo,      // editable drop-down with the listed items
    Choice,     // editable drop-down of the window's own, no column: loads and new entries keep its choice
    Dept,       // editable drop-down refilled with the department names
    Unit,       // editable drop-down refilled with the units
    Memo,       // several lines
    Check,      // "True"/"False"
    Number,     // typed number
    Hidden,     // carried, not shown
};

struct TGateField {
    const char *Field;
    const char *Caption;
    TGateFieldKind Kind;
    const char *Items = "";     // '|' separated
    const char *Default = "";   // at add: "@now", "@today", "@user", or the text itself
};

struct TGateColumn {
    const char *Field;
    const char *Title;
    int Width = 90;
    const char *Footer = "";    // a text, "#count" or "#sum"
    bool Check = false;         // "True"/"False" drawn as a check box
};

// The actions a button runs. The first ones are the family's; a window's own
// start at Own.
enum TGateAct {
    ActAdd = 1, ActEdit, ActSave, ActCancel, ActVoid, ActDelete, ActAudit, ActPrev, ActNext, ActRefresh, ActFind,
    ActClose, Own = 100
};

// A button: its caption, the action it runs, enabled only while editing (save, cancel).
using TGateButton = TActionButton;

// One step of the Enter key in the field panel: Enter in From (a field, or the
// button of FromAct) moves the focus to To (a field) or to the button of ToAct.
// Enter on a button presses it first, as a focused button does.
struct TGateEnter {
    const char *From;
    const char *To;
    int FromAct = 0;
    int ToAct = 0;
};

struct TGateFormConsts {
    const char *ClassName;
    const char *Title;
    int FuncId;                 // the window's ID (caption, view right)
    int KindId;                 // the record kind GateRecord works on
    const char *Provider;
    const char *ListStatement;
    const char *SupervisorListStatement;   // "" when the supervisor sees the same
    const char *KeyField;
    bool Document;              // numbered document with state, audit, void
    const char *NumberLabel;
    const char *NoRightMsg;
    std::span<const TGateField> Fields;
    std::span<const TGateColumn> Columns;
    std::span<const TGateButton> Buttons;
    int FieldColumns = 3;       // label/field pairs per row of the field panel
    const char *PrintTitle = "";
    const char *SavedMsg = "";       // said after a save ("" none)
    const char *SavedCaption = "";
    std::span<const TGateEnter> EnterChain = {};   // the Enter key's way through the fields

    QString TitleText() const { return QString::fromUtf8(Title); }
};

class TGateWindow : public TServerDocWindow {
    Q_OBJECT
public:
    explicit TGateWindow(const TGateFormConsts &consts, QWidget *parent = nullptr);

    const TGateFormConsts &Consts() const { return m_consts; }

    // ---- TUnsavedInput (HasUnsavedInput is the shell's)
    bool SaveUnsavedInput() override { return Save(); }
    void DiscardUnsavedInput() override { Cancel(); }

    QToolBar *ToolBar1 = nullptr;
    QFrame *Panel4 = nullptr;            // the field panel
    QLineEdit *DBEdit10 = nullptr;       // the state (documents): the shell's EditStatus
    TDBGridEh *DBGridEh1 = nullptr;
    TClientDataSet *List = nullptr;
    TGridPopupMenu *PopupMenu1 = nullptr;
    // PopupMenu2, the audit menu, is the shell's
    QAction *shenhe_yes = nullptr;       // "审核": the shell's ShenHeYes
    QAction *shenhe_no = nullptr;        // "反审核": the shell's ShenHeNo

    QAction *Button(int act) const;
    QWidget *FieldWidget(const QString &field) const;
    QString FieldText(const QString &field) const;
    void SetFieldText(const QString &field, const QString &text);
    // The key of the row shown (empty while adding or with an empty list).
    QString CurrentKey() const;
    // The change mark of the listed row with key, as the list read it ("-"
    // for a row the list does not hold).
    QString readMarkOf(const QString &key) const;
    QString DocNo() const override { return CurrentKey(); }
    QString StateText() const { return m_state; }
    bool IsAdding() const { return m_editing && m_adding; }
    QString UserName() const { return m_userName; }
    QString UserCode() const { return m_userCode; }
    bool Supervisor() const;

    // One call of GateRecord. Done: key := the key worked on. Refused: the
    // reason in the server's words. Failed (the database or the server could
    // not do it): FailedText, and the database's or server's own words in
    // LastCause() for the box's details. note: the server's note.
    bool CallGate(const QString &action, QString &key, const QVariantMap &values, bool checkOnly, QString &reason,
                  QString *note = nullptr);
    bool CallGate(const QString &action, QString &key, const QVariantMap &values = {}, bool checkOnly = false);
    // The cause of the last call's failure (empty after a refusal or a done call).
    QString LastCause() const { return m_lastCause; }
    // What the last done call answered beside its note (an entry deletion's
    // check: the marks of the passes it takes), to be sent back with the action.
    QVariant LastNoted() const { return m_lastNoted; }
    // Says a CallGate reason, its cause (if any) under the details; another
    // user's change since the row was read as every window says it (core/answerbox.h).
    void SayReason(QWidget *parent, const QString &reason, const QString &caption, QMessageBox::Icon icon) const;

public slots:
    void FormShow() override;
    // The family's buttons say why the rights refuse them (the kind's own
    // function; a kind worked on under another function's rights says none).
    void SayRightTips() override;
    bool LoadList(const QString &statement = QString(), const QVariantMap &params = {});
    void Add();
    void Edit();
    bool Save();
    void Cancel();
    void Void();
    void Delete();
    void AuditMenu();
    void AuditYes();
    void AuditNo();
    void Prev();
    void Next();
    void ShowState();
    void SelectKey(const QString &key);
    void ShowCurrentRow();

    // A button's action; windows with buttons of their own handle Own and up.
    virtual void Act(int act);

    // ---- the shell's toolbar slots, on the descriptor's buttons
    void SpeedButton1Click() override { Add(); }
    void SpeedButton2Click() override { Edit(); }
    void SpeedButton5Click() override { Save(); }
    void SpeedButton6Click() override { Cancel(); }
    void SpeedButton7Click() override { Act(ActFind); }
    void SpeedButton14Click() override {}   // no lines

protected:
    // Values of a save beyond the fields (computed columns).
    virtual void CompleteSave(QVariantMap &values) { Q_UNUSED(values); }
    // Called after a save was done.
    virtual void AfterSave(const QString &key) { Q_UNUSED(key); }
    // Browse <-> edit (the shell's ToggleEditMode); members add their own touches.
    virtual void ToggleMode();
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Enter in a widget of the chain: the next one takes the focus.
    bool enterPressed(QObject *watched);
    QWidget *enterTarget(const char *field, int act) const;
    bool refused(int right);          // the action's right of the rights row, read now
    bool refusedFor(int funcId, int right);
    QVariantMap formValues() const;
    void setDefaults();
    void fillDrop(QComboBox *box, const char *statement);
    // The parts of the window, built once.
    QWidget *newField(const TGateField &f);
    void buildFields();
    void buildList();
    void chainEnterKeys();
    // Reads the list again and shows the row of key (or its neighbour when it left the list).
    void reloadKeeping(const QString &key);
    // The registers' supervisor edit of the row shown, and deletion once confirmed.
    void supervisorEdit();
    void supervisorDelete();
    // The row an action works on (verb: "编辑", "停止发电", ...); with none
    // shown, empty, and the clerk reads «没有您要<verb>的记录».
    QString keyToActOn(const QString &verb);
    // The row a step dialog works on; empty while editing, without the right
    // (of the rights row), with no row shown (said as keyToActOn says it), or
    // when closedField holds 'Y' (closedMsg said).
    QString stepKey(int right, const QString &verb, const QString &closedField, const QString &closedMsg);
    // zt, zf and F_Tong of the document key as the server reads them now;
    // false for no document (or a register), or when they cannot be read.
    bool readState(const QString &key, QString &zt, QString &zf, QString &tong) const;
    // Browsing with nothing shown: the list read again (true), for 前单 and 后单.
    bool readAgainWhenEmpty();
    // One call of GateRecord through the server path, its answer as it came
    // (the key worked on in docNo); a failure's cause kept for LastCause().
    TSaveResult callGate(const QString &action, const QString &key, const QVariantMap &values, bool checkOnly,
                         QString *note = nullptr);
    // An action the server checks first, the user confirms (ask), then the
    // server does; a refusal is said with icon. True when done.
    bool checkAskDo(const QString &action, QString &key, const QVariantMap &values, const QString &ask,
                    QMessageBox::Icon icon);

    // ---- the shell's and the server path's hooks
    int FunctionId() const override { return m_consts.FuncId; }
    QString DocTable() const override { return {}; }   // the server knows the tables
    // The shown row's change mark as stored now, through the server (the
    // kind's "Mark" statement): the window holds no table of its own.
    QString StoredMark() const override;
    QString DocKeyField() const override { return QString::fromUtf8(m_consts.KeyField); }
    // The list; none to walk while editing.
    TDataSet *BrowseDataSet() const override;
    void ShowListedDoc() override;
    // The state through the server (the kind's "State" statement), not the database.
    void ReadDocState(QString &zt, QString &zf) const override;
    void ApplyEditState() override;
    bool ShowOwnDocStatus() override;
    // The save, void and delete: one call of GateRecord each.
    TSaveResult SendSave() override;
    void DocSaved(const TSaveResult &result) override;
    void ShowSaveAnswer(const TSaveResult &result) override;
    bool VoidOrDeleteAllowed(bool voiding) override;
    bool ConfirmVoidOrDelete(bool voiding) override;
    TSaveResult SendVoidOrDelete() override;
    void DocVoidedOrDeleted(const TSaveResult &result) override;
    // The audit: one call of GateRecord, its refusal said here.
    TSaveResult WriteAudit(bool audited) override;
    // The shown row as the database holds it now, its mark with it: the list read again.
    void ReloadShownDoc() override { reloadKeeping(CurrentKey()); }
    // The prints are the members' own (the pass's paper form).
    bool PreparePrint(QList<QAbstractItemModel *> &sets, QStringList &names) override;
    void SetPickedValue(const QString &field, const QString &value) override { SetFieldText(field, value); }

    const TGateFormConsts &m_consts;
    THeaderForm m_header;       // the field panel: its labels and its fields by name
    TActionToolBar m_toolbar;   // ToolBar1 and its buttons
    QHash<QObject *, const TGateEnter *> m_enterSteps;
    QString m_userName, m_userCode;
    QString m_state;
    QString m_lastCause;   // the last CallGate failure's cause
    QVariant m_lastNoted;  // the last done call's answer beside its note
    // The last refusal said another user's change (the answer says it; 取消 reads the row again).
    mutable bool m_changedMeanwhile = false;
    QString m_listStatement;
    QVariantMap m_listParams;
    int m_lastAudit = 0;              // 1 audited, 2 un-audited in this window
    bool m_adding = false;
    bool m_voiding = false;           // the void or delete under way is a void
    QString m_actionKey;              // the key a void or delete works on
};

namespace GateForms {
// The texts the family shares.
inline const QString Caption = QStringLiteral("系统提示");
inline const QString CaptionShort = QStringLiteral("提示");
inline const QString SavedText = QStringLiteral("数据保存成功！");
inline const QString SavedCaption = QStringLiteral("提示信息");
inline const QString SaveFailedText = QStringLiteral("数据保存不成功,请重新录入！");
inline const QString FailedText = QStringLiteral("数据处理不成功！");
inline const QString Method = QStringLiteral("GateRecord");
// The firm's name from the company profile (empty when there is none).
QString CompanyName();
// A value as the windows show it, trimmed; numbers in the general format.
QString TextOf(const QVariant &v);
// The application server's provider of that name (none while not connected).
TProvider *Provider(const QString &name);
// Opens statement on d, params bound; throws TDbError.
void OpenStatement(TClientDataSet &d, const QString &statement, const QVariantMap &params = {});
// Opens a related window through the rights gate.
void OpenGated(QWidget *from, int funcId, const QString &className);
} // namespace GateForms
