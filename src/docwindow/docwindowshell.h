#pragma once
// TDocWindowShell: what every document window shares, made once. A document
// window shows one document at a time (a header and its lines) and offers the
// same toolbar, menus and states whatever its kind and wherever it saves:
//
//   toolbar   SpeedButton1..14 ("增加 &A" ... "减行 &-"), and SpeedButton15
//             "刷新 &R" where the window asks for it, text-only, named as the
//             members (tests and layouts find them by name)
//   menus     the audit menu PopupMenu2 (ShenHeYes, ShenHeNo) and the print
//             menu PopupMenu3 (NPrA..NPrD), dropped below their buttons when
//             the user holds the audit or print right
//   states    browse and edit (ToggleEditMode); the state field EditStatus
//             ("已审核", "未审核", "已作废") read from the database, and the
//             audit menu enabled by it
//   browsing  previous and next over the window's own browse list
//   closing   "退出 &Q", Esc and the title-bar X go through the close guard
//             (core/closeguard.h): an edit in progress asks first
//   rights    the window's rights, the display formats and the login, read
//             when the window is first shown
//   answers   a save, void, delete or audit answers a TSaveResult; anything
//             but Done is shown and the window keeps what the user typed
//
// What differs from kind to kind is a hook: the header's layout and loaders,
// the save path (the posting engine on the local connection, or the
// application server), void and delete, the prints and the picks.

#include "core/closeguard.h"
#include "core/doctexts.h"
#include "core/inputsnapshot.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/saveresult.h"
#include "platform/dataset/savetoken.h"
#include "platform/dataset/writewaits.h"   // a save holds its connection's waits as a write's (PostDoc)

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <functional>
#include <optional>
#include <initializer_list>
#include <utility>

class QAbstractItemModel;
class QAction;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class TADOConnection;
class TDataSet;
class TDBGridEh;
class TDbError;
class TLockTips;

// ---------------------------------------------------------------- texts of the shell

namespace ShellTexts {
// The shared document texts (core/docrules.h), and the shell's own.
using namespace DocTexts;
inline const QString &NoRight = DocTexts::NoRightMsg;
inline const QString Saved = QStringLiteral("数据保存成功！");
inline const QString SavedCaption = QStringLiteral("提示信息");
// The tip of the state box, which shows the state and takes no typing.
inline const QString StatusTip = QStringLiteral("单据的状态由审核和作废决定，不能在这里输入。");
// The state box's ground: cream.
inline const QColor StatusGround{0xFF, 0xFB, 0xF0};
// The info colour: boxes that show a value taken with a pick (an exchange rate, a tax rate).
inline const QColor InfoGround{0xFF, 0xFF, 0xE1};
// Why a header box or the lines take no typing now (docwindow/locktips.h).
inline const QString BrowseTip = QStringLiteral("浏览状态：点击 编辑 后修改。");
inline const QString BrowseEmptyTip = QStringLiteral("浏览状态：点击 增加 后输入。");
// The same for a user whose rights refuse the 编辑 (a document shown) or 增加 (none shown):
// the tip invites no action that would be refused.
inline const QString BrowseNoEditTip = QStringLiteral("浏览状态：您没有修改的权限，只能查看。");
inline const QString BrowseNoAddTip = QStringLiteral("浏览状态：您没有增加的权限，只能查看。");
inline const QString AuditedTip = QStringLiteral("此单已审核，不能修改。");
inline const QString VoidTip = QStringLiteral("此单已作废，不能修改。");
// A gate pass let out: audited, and kept as it is.
inline const QString StatusReleased = QStringLiteral("已放行");
} // namespace ShellTexts

namespace DocShell {
// Tells the user why a save, void, delete or audit was not done: Busy as the
// busy message; Refused by the rule's text (its cause, if any, under the
// box's details; nothing when it has no words: the window said why); Failed
// as "数据处理不成功！" with the database's or server's words under the
// details. Done shows nothing (each window words its own success).
void ShowSaveRefusal(QWidget *parent, const TSaveResult &result);
// Runs one step of a window on the database (an audit, a void, a delete):
// Done, or a Failure with the database's words. No exception leaves it.
TSaveResult RunDocStep(const std::function<void()> &step);
} // namespace DocShell

class TDocWindowShell : public QWidget, public TUnsavedInput {
    Q_OBJECT
public:
    explicit TDocWindowShell(QWidget *parent = nullptr);
    ~TDocWindowShell() override;

    // ---------------------------------------------------------------- toolbar
    QToolButton *SpeedButton1 = nullptr;    // "增加 &A"
    QToolButton *SpeedButton2 = nullptr;    // "编辑 &E"
    QToolButton *SpeedButton3 = nullptr;    // "作废 &Z"
    QToolButton *SpeedButton4 = nullptr;    // "删除 &D"
    QToolButton *SpeedButton5 = nullptr;    // "保存 &S"
    QToolButton *SpeedButton6 = nullptr;    // "取消 &C"
    QToolButton *SpeedButton7 = nullptr;    // "查找 &F"
    QToolButton *SpeedButton8 = nullptr;    // "前单 &B"
    QToolButton *SpeedButton9 = nullptr;    // "后单 &N"
    QToolButton *SpeedButton10 = nullptr;   // "审核"
    QToolButton *SpeedButton11 = nullptr;   // "打印 &P"
    QToolButton *SpeedButton12 = nullptr;   // "退出 &Q"
    QToolButton *SpeedButton13 = nullptr;   // "增行 &+"
    QToolButton *SpeedButton14 = nullptr;   // "减行 &-"
    QToolButton *SpeedButton15 = nullptr;   // "刷新 &R", only where the window has it
    QMenu *PopupMenu2 = nullptr;            // audit
    QAction *ShenHeYes = nullptr;           // "审  核 &Y"
    QAction *ShenHeNo = nullptr;            // "反审核 &N"
    QMenu *PopupMenu3 = nullptr;            // print
    QAction *NPrA = nullptr;                // "&A 打印预览(有单价金额) "
    QAction *NPrB = nullptr;                // "&B 打印预览(无单价金额) "
    QAction *NPrC = nullptr;                // "&C 直接打印(无预览)"
    QAction *NPrD = nullptr;                // "&D 打印报表设计"
    QLineEdit *EditStatus = nullptr;        // "状态", placed by the window's header

    // ---------------------------------------------------------------- state read when shown
    struct TRights {
        QString Add, Edit, Void, Delete, Audit, Print, Supervisor;
        QString PriceFormat, AmountFormat, QtyFormat, JJ, JE, PRP, EXE;
        QString UserName, UserCode, LoginDate;
    };
    const TRights &Rights() const { return m_rights; }
    const QString &OpenTime() const { return m_openTime; }
    // The state text as the audit menu was last set from it.
    const QString &StatusText() const { return m_statusText; }
    bool IsEditing() const { return m_editing; }
    // Why the window takes no goods line from the goods picker now (empty
    // while a document is being added or edited): a document in browse mode,
    // audited or void never changes because of a pick.
    QString GoodsLineRefusal() const;
    // The shown document's number, trimmed (empty: none shown).
    virtual QString DocNo() const = 0;

    // ---- TUnsavedInput: a document being edited, or added with something
    // typed or chosen since 增加 (its lines too), asks before the window closes.
    bool HasUnsavedInput() const override
    {
        return m_editing && (m_editingShown || !m_addedInput.IsTaken() || m_addedInput.Differs());
    }
    bool SaveUnsavedInput() override;
    void DiscardUnsavedInput() override;

    // ---- what the new lines were taken from (platform/dataset/rowmark.h)
    // The sources lines (or values) were taken from in this edit, each with
    // its change mark as it was when taken (the first taking's, should one
    // source be taken from twice); the save sends them, and goes through only
    // while each source still holds its mark. Forgotten whenever the edit
    // state begins or ends.
    void NoteSourceTaken(const QString &sourceNo, const QString &mark);
    // A line of sourceNo (its goods code and line number) was taken while other
    // documents had taken `carried` of it: the save goes through only while
    // they still have (the last pick of a line counts).
    void NoteSourceLineTaken(const QString &sourceNo, const QString &goods, const QString &line,
                             const QString &carried);
    const RowMark::TTaken &TakenSources() const { return m_taken; }

public slots:
    // Reads the rights and the open moment; a window adds its own first loads.
    virtual void FormShow();

    virtual void SpeedButton1Click() = 0;   // add
    virtual void SpeedButton2Click() = 0;   // edit
    virtual void SpeedButton3Click() = 0;   // void
    virtual void SpeedButton4Click() = 0;   // delete
    virtual void SpeedButton5Click() = 0;   // save
    void SaveButtonClicked();               // "保存": a date typed that is no date refuses, else SpeedButton5Click
    virtual void SpeedButton6Click() = 0;   // cancel
    virtual void SpeedButton7Click() = 0;   // find
    void SpeedButton8Click();               // previous (older) in the browse list
    void SpeedButton9Click();               // next (newer) in the browse list
    void SpeedButton10Click();              // audit menu
    void SpeedButton11Click();              // print menu
    void SpeedButton12Click();              // close
    virtual void SpeedButton13Click();      // add lines (the goods picker)
    virtual void SpeedButton14Click() = 0;  // delete a line
    virtual void SpeedButton15Click() {}    // refresh
    virtual void ShenHeYesClick() = 0;
    virtual void ShenHeNoClick() = 0;
    virtual void NPrAClick() = 0;           // preview with prices
    void NPrBClick();                       // preview without prices
    virtual void NPrCClick() = 0;           // direct print
    virtual void NPrDClick();               // report design (the supervisor only)

    // The state field from the database, and the audit menu from it.
    // ShowDocStatus: false when the database or the server was not reached
    // (said in its one box; the field keeps what it showed).
    bool ShowDocStatus();
    void UpdateAuditMenu();
    // Browse <-> edit.
    void ToggleEditMode();

protected:
    // The order of the toolbar: button numbers (SpeedButton<n>) and "|" for a
    // separator, e.g. "1 2 3 4 5 6 | 13 14 | 7 8 9 10 11 | 12". Every window
    // has 1 to 14; 15 ("刷新 &R") only where its order names it.
    static constexpr const char *StandardToolbar = "1 2 3 4 5 6 | 13 14 | 7 8 9 10 11 | 12";
    // The toolbar (returned, for the window's layout), the audit and print
    // menus and EditStatus. Called once, first thing, from the window's own building.
    QToolBar *BuildShell(const char *toolbarOrder = StandardToolbar);
    // The window's column without margins with BuildShell's toolbar on top
    // (named barName when given), for the header and lines below it.
    QVBoxLayout *NewFrame(const char *toolbarOrder, const QString &barName = {});
    // The user's display formats on the quantity, price and amount columns
    // that the grid shows; an empty format leaves a column as it is.
    void ApplyDisplayFormats(TDBGridEh *grid, const QStringList &qty, const QStringList &price,
                             const QStringList &amount) const;

    // ---- the kind
    virtual int FunctionId() const = 0;
    virtual QString DocTable() const = 0;      // the header table
    virtual QString DocKeyField() const = 0;   // its number field

    // ---- browsing: the window's own list (null: none to walk, previous and
    // next do nothing), and showing the document its current row names
    virtual TDataSet *BrowseDataSet() const = 0;
    virtual void ShowListedDoc() = 0;

    // ---- state
    // zt and zf of the shown document as the database holds them now (empty: none).
    virtual void ReadDocState(QString &zt, QString &zf) const;
    // What the edit state enables besides the toolbar (grid, panels, menus);
    // the shell's part enables the buttons and m_browseControls / m_editControls.
    virtual void ApplyEditState();
    // Into or out of the edit state.
    void SetEditing(bool on);
    // The state field and its colour for zt and zf as read.
    void showState(const QString &zt, const QString &zf);
    // Why the boxes and lines the state locks take no typing: browsing
    // (ShellTexts::BrowseTip, or BrowseEmptyTip with no document shown; the
    // BrowseNoEditTip / BrowseNoAddTip twins where the rights refuse the action), an
    // audited or void document (AuditedTip, VoidTip); empty while editing a
    // document the state allows changing.
    QString LockReason() const;
    // Gives the locked boxes their tips and the lines grids their refusal
    // (docwindow/locktips.h) as the state now is; the edit state and the
    // state field call it, a window whose state changes otherwise too.
    void SayWhyLocked();

    // ---- saving, voiding, deleting, auditing
    // The one save path of the kind (engine or server). Done ends the edit in
    // DocSaved; anything else is shown by ShowSaveAnswer and the window keeps
    // everything the user typed.
    virtual TSaveResult SendSave() = 0;
    virtual void DocSaved(const TSaveResult &result) = 0;
    virtual TSaveResult SendVoidOrDelete() = 0;
    virtual void DocVoidedOrDeleted(const TSaveResult &result) = 0;
    // False (the user told) when nothing may be sent now, e.g. a busy server.
    virtual bool ReadyToPost() { return true; }
    // A save, void or delete that was not done, as the window words it.
    virtual void ShowSaveAnswer(const TSaveResult &result);
    // A void or delete that failed may yet have been done (the connection
    // went after the commit): the click's own token decides, looked up now.
    // Done when it is stored, else failed (a database or server that still
    // cannot be reached: the next click looks, TakeLostAction).
    virtual TSaveResult FindOutLost(const TSaveResult &failed);
    // Sets the shown document's audit flag zt (Y / N) on the database.
    virtual TSaveResult WriteAudit(bool audited);
    // WriteAudit, and when done the audit in the operation log (the print's auditor).
    TSaveResult AuditDocument(bool audited);
    void LogAudit(bool audited);
    // The flows: ReadyToPost, the path, then the answer shown or the success
    // taken. The path's answer (Refused with no reason when ReadyToPost said no).
    TSaveResult PostDoc();
    TSaveResult PostVoidOrDelete();

    // ---- a save or an action whose answer was lost (platform/dataset/savetoken.h)
    // Each add and each edit draws a save token when it begins; its save
    // writes it with its change (an add with the new document, an edit with
    // the claim of the document's mark). After a save whose result is not
    // known, 保存 and 取消 find out first what the database holds, by that
    // token alone: a stored save is shown as saved (DocSaved with its number:
    // the window's sentence of a done save, the document as stored), never
    // named as another user's change; one not stored lets 保存 save it now
    // (a document changed meanwhile, by another user or another workstation
    // of the same user code, is refused in its words, what was typed kept),
    // and 取消 says so with the window still editing what was typed (a second
    // 取消 discards it); a database or server that still cannot be reached is
    // said, the window as it was.
    enum class TLostSave { Stored, NotStored, Unknown };
    TLostSave FindLostAdd();
    TLostSave FindLostEdit();
    // Every click (RunAction) carries a token of its own the same way: what it
    // writes of a document (作废, 删除, 审核, 反审核, a window's own actions)
    // is stored with it. A click whose write went without its answer leaves
    // its token behind; the next click on the same document looks it up
    // first: stored, the action was done, and the window shows the document
    // as stored and says so (that click does nothing more); not stored, the
    // click goes on as usual. True when the click ends there.
    bool TakeLostAction();
    // The token a click or save carries: on the program's connection and on
    // the application server's while it lives (the one it hides after it).
    class TCarriedToken {
    public:
        TCarriedToken(const QString &token, const QString &user);
        ~TCarriedToken();
        TCarriedToken(const TCarriedToken &) = delete;
        TCarriedToken &operator=(const TCarriedToken &) = delete;

    private:
        std::optional<SaveToken::TScope> m_local;
        QString m_hidden;
        bool m_socket = false;
    };
    // An add began (its own token drawn), an edit of the shown document began:
    // BuildShell's 增加 and 编辑 say so themselves, a window with a toolbar of
    // its own says so from its own actions.
    void AddBegun();
    void EditBegun();
    // ---- where typing lands
    // The control a clerk's keys go to once 增加 or 编辑 has begun the edit:
    // by default the first in the window's tab order that takes typing now (a
    // box that is not read-only, a date or number box, a drop-down list),
    // never a read-only box, a button or a grid. Null: none.
    virtual QWidget *FirstTypedControl() const;
    // While editing, gives FirstTypedControl the focus as Tab does (its text
    // selected, so what is typed replaces a default). AddBegun and EditBegun call it.
    void FocusFirstTypedControl();
    // An add or edit has begun (AddBegun, EditBegun): FocusFirstTypedControl,
    // and for an add what the window holds now, which HasUnsavedInput
    // compares with (docwindow/addedinput.cpp).
    void InputBegun();
    // 取消 of an add or edit whose last save went without its answer: true
    // when it is done here (the stored document shown as saved, the save not
    // stored said, or a database or server that still cannot be reached said,
    // the window still editing); false: the cancel goes on as usual.
    bool CancelOfLostSave();
    // The number stored under this add's token (empty: none). Throws TDbError.
    QString StoredUnderSaveToken();
    // The number of the document stored under token (in table; empty: any).
    // Throws TDbError.
    QString StoredUnderToken(const QString &token, const QString &table);
    bool SaveResultUnknown() const { return m_saveUnknown; }

    // ---- the connections (the database, and for a window on the server the
    // application server): nothing asks them first whether they answer; an
    // action that cannot reach one fails with its first statement or request,
    // and the user reads what cannot be reached, never a rule's refusal the
    // window could not have decided, and the window stays as it was. A
    // database error that leaves an action is said as the failure it is.
    virtual bool UsesServer() const { return false; }
    // After 取消: a document another user changed or deleted since the window
    // read it is read again (the stored document and its mark), so that the
    // next 编辑 starts from it.
    void TakeStoredDoc();
    // True (and said) when the shown document, read by the window, is gone
    // since: another user deleted it. Throws TDbError.
    bool ShownDocGone();
    // Shows the shown document as the database holds it now (by default the
    // browse list's row of it, when the list holds it).
    virtual void ReloadShownDoc();

    // ---- two users on one document (platform/dataset/rowmark.h)
    // Every action that writes the shown document sends the change mark it
    // was read with; the action is refused when the stored one differs (another
    // user saved, voided, audited or deleted it since).
    // The mark of the shown document as it was read ("-" when none was noted
    // for the document shown now: every claim of it is refused).
    QString ReadMark() const;
    // Notes the mark of document no just read (its stored RowVer), or of the
    // current row of header (its RowVer and number, DocKeyField()).
    void NoteReadMark(const QVariant &stored, const QString &no);
    void NoteReadMark(const TDataSet *header);
    // After a done action of this window that did not read the document
    // again: the stored mark is taken when it is the action's own (the next
    // after the one read, or the first of a document just added).
    void AdoptOwnMark();
    // Before an edit begins: true when the stored document is the one shown.
    // Otherwise the user is told (the database cannot be read: the failure;
    // another user changed or deleted it: who and when) and false.
    bool ShownDocUnchanged();
    // Before an action reads the shown document's state and maker: true when
    // the database (for a window on the server: the server) answers for it;
    // otherwise the failure is said, never a rule's refusal, and false.
    bool DocAnswers();
    // The stored mark of the shown document, read now; empty when it is
    // gone. Throws TDbError. By default on the local connection.
    virtual QString StoredMark() const;
    // Whether the save of an edit reads the mark itself, inside its
    // transaction (the server's save): then nothing reads it before.
    virtual bool SaveReadsMark() const { return false; }
    // The same for the checks an action makes before it does anything: read
    // once per action (ShownDocGone, DocAnswers and ShownDocUnchanged of one
    // click share it), again when a commit or a mark noted came between.
    QString CheckedMark();
    // The shown document as the checks of one action read it: its mark, and
    // where the kind names its maker's column (MakerField) its state and
    // whether the user logged in made it, all in one statement.
    struct TShownDoc {
        QString mark;          // empty: the document is gone
        QString zt, zf;        // its state (empty: gone, or not read with the mark)
        bool byUser = false;   // the maker's code is the login's
    };
    // The column of DocTable() holding the maker's user code; empty (the
    // default): the mark is read alone, the state and the maker by their own reads.
    virtual QString MakerField() const { return {}; }
    // The shown document read now (StoredMark alone without a MakerField).
    // Throws TDbError.
    virtual TShownDoc ReadShownDoc() const;
    // ReadShownDoc, read once per action as CheckedMark is (CheckedMark is its mark).
    const TShownDoc &CheckedDoc() const;
    // The state field and the audit menu's state from CheckedDoc where it
    // holds the state (else ShowDocStatus): the checks of an action look at
    // the state read with the mark. False when the database was not reached (said).
    bool ShowCheckedStatus();
    // Whether the user logged in made the shown document, as CheckedDoc read
    // it (false when it cannot be read).
    bool CheckedMadeByUser();
    // Runs write on the local connection in one transaction with the claim of
    // the shown document's mark (DocTable, DocKeyField): write's answer, the
    // transaction committed only when it is Done; Refused with RowMark's words,
    // nothing written, when another user changed it since it was read; a
    // Failure with the database's words.
    TSaveResult RunClaimed(const std::function<TSaveResult(TADOConnection &)> &write);
    // A state change of the shown document on the local connection (RunClaimed),
    // decided by its own statement on the state the database holds then, so
    // that a change another user made after the window looked is seen: a void
    // only of a document neither audited nor void, a delete (with its lines in
    // lineTable) only of one not audited, an audit only of one neither audited
    // nor void, an un-audit only of an audited one. Refused with the state's
    // refusal (DocStateRefusal with numberLabel; no reason when the state asks
    // for nothing, e.g. an un-audit of a document no longer audited).
    enum class TStateChange { Void, Delete, Audit, Unaudit };
    TSaveResult WriteDocState(TStateChange change, const QString &lineTable = {},
                              const QString &numberLabel = DocTexts::NumberLabel);

    // ---- prints: a preview (or for the supervisor the design) of a template
    virtual void RunPrint(const QString &templateName, bool design) = 0;
    // The print variables of the shown document: [auditor], the name of who
    // audited it (empty unless it is audited now).
    QStringList AuditPrintVariables() const;
    // The direct print (no preview) of a template, under the wait cursor, and
    // what came of it: "打印成功！" or the printer hint, under caption.
    bool PrintDirect(const QString &templateName, const QList<QAbstractItemModel *> &sets, const QStringList &names,
                     const QStringList &extra, bool printDialog, const QString &caption);

    // ---- helpers
    // True, and the user told, when the right flag refuses ("N").
    bool RefusedRight(const QString &flag);
    // "数据处理不成功！" with the database's or the connection's cause under the details.
    void ShowFailure(const QString &cause);
    // The same for an error: what cannot be reached, when that is why (Answer::SayFailure).
    void ShowFailure(const TDbError &error);
    // True while a done action's own follow-up runs (DocSaved, DocVoidedOrDeleted):
    // the action stands and has been said; a read after it that fails (the
    // server gone just after the commit) says nothing that would contradict
    // it, and ShowFailure and Guarded stay quiet.
    bool AfterDone() const { return m_afterDone; }
    // Runs a step on the database; a failure is shown as ShowFailure does. True when done.
    bool Guarded(const std::function<void()> &step);
    // Runs a read of the table helpers, which take a failure for 'N' or
    // empty. False when the read could not reach the database: that is said
    // (once per click), and nothing is to be decided on what it read.
    bool ReadReached(const std::function<void()> &read);

    // ---------------------------------------------------------------- register mode, a state of the window's own
    // A register shows rows chosen in its grid: no numbered documents, no
    // state box (EditStatus stays null) and no audit menu of the shell's, so
    // ShowDocStatus and UpdateAuditMenu leave it alone.
    virtual bool RegisterMode() const { return false; }
    // A window whose state box says more than zt and zf (a pass that was
    // released) shows its state itself: true when it did, and ShowDocStatus
    // leaves the box and the audit menu to it.
    virtual bool ShowOwnDocStatus() { return false; }
    // ---------------------------------------------------------------- end of register mode

    void showEvent(QShowEvent *event) override;
    // A done save taken: DocSaved, and the mark the save left.
    void takeSaved(const TSaveResult &result);
    // The document stored by the save whose answer was lost (number no) taken as saved, and said so.
    void takeLostSave(const QString &no);
    void closeEvent(QCloseEvent *event) override;
    // Runs once when the window closes (title-bar X, "退出 &Q", Esc through the frame).
    virtual void FormClose() {}

    TRights m_rights;
    QString m_openTime;
    QString m_statusText;
    bool m_editing = false;
    bool m_editingShown = false;   // the edit began with 编辑 on the shown document
    bool m_shown = false;
    bool m_closed = false;
    bool m_afterDone = false;
    TInputSnapshot m_addedInput;           // what the window held as 增加 began (InputBegun)
    QString m_saveToken;                   // the add's or edit's save token (empty: none drawn)
    bool m_saveUnknown = false;            // the last save went without its answer
    QString m_clickToken;                  // the running click's token (RunAction)
    // What a click whose write went without its answer left behind: its
    // token, the document it acted on, and what it did (how it is taken as done).
    enum class TLostPost { Other, VoidOrDelete, Audit, Unaudit };
    TLostPost m_lostPost = TLostPost::Other;   // set by the running click's flow
    struct TLostAction {
        QString token;
        QString no;
        TLostPost post = TLostPost::Other;
    };
    std::optional<TLostAction> m_lostAction;
    QString m_readMark;                    // the shown document's change mark as read
    QString m_readMarkOf;                  // ... and the number it was read for
    struct TCheckedMark {
        QString no;
        TShownDoc doc;
        quint64 commits = 0;
        int notes = 0;
    };
    mutable std::optional<TCheckedMark> m_checkedMark;   // read by the running action's checks
    mutable TShownDoc m_lastShownDoc;                     // read outside an action
    bool m_inAction = false;                      // RunAction runs an action
    RowMark::TTaken m_taken;               // the sources of this edit's taken lines
    bool m_takenWhileEditing = false;      // the edit state m_taken belongs to
    int m_markNotes = 0;                   // marks noted so far (a done action that read the document again)
    QVector<QWidget *> m_browseControls;   // enabled in the browse state, besides the toolbar
    QVector<QWidget *> m_editControls;     // enabled in the edit state, besides the toolbar
    TLockTips *m_lockTips = nullptr;       // from the first show

    // What a toolbar button or menu item runs: a database error leaving it
    // said. A window with a toolbar of its own runs its buttons through it too.
    void RunAction(const std::function<void()> &action);

    // ================================================================ a window's own toolbar and words
    // For windows whose toolbar strays from the standard one: their own
    // captions, buttons they do not offer, a button of their own, the way
    // their browse list runs and the words of a refused right.
    // The toolbar button SpeedButton<n> (null: not built).
    QToolButton *ToolButton(int n) const;
    // Captions by button number, in place of the standard ones.
    void SetToolCaptions(std::initializer_list<std::pair<int, const char *>> captions);
    // A button the window does not offer: out of the toolbar, still a member
    // (the edit state enables and disables it unseen).
    void HideToolButton(QToolButton *button);
    // A button of the window's own, named and captioned, right after another
    // button of the toolbar; the window connects it.
    QToolButton *InsertToolButton(QToolButton *after, const QString &name, const QString &caption);
    // True where the browse list runs in the window's own order (its rows
    // from first to last): "前单" then moves one row back (Prior) and "后单"
    // one row on (Next). False for a list newest first, where "前单" moves on
    // to the older number.
    virtual bool BrowsesRowOrder() const { return false; }
    // The words of a refused right (RefusedRight).
    virtual QString NoRightWords() const { return ShellTexts::NoRight; }
    // True where a window reads at the click of "审核" and "打印" rather than
    // at show: its rights (a right taken away while it is open counts at
    // once), and before the audit menu drops, the shown document's state.
    virtual bool ReadsAtMenuClick() const { return false; }
    // The window's rights as the database holds them now (as FormShow reads them).
    void ReadFormRights();
    // The toolbar's buttons say why the rights just read refuse them
    // (core/righttips.h): 增加, 编辑, 作废, 删除, 审核 and 打印, each by its
    // right; FormShow and ReadFormRights call it, a window whose buttons
    // follow other rights says its own after.
    virtual void SayRightTips();
    // ================================================================ end of a window's own toolbar and words
};
