#pragma once
// TServerDocWindow: the document windows that save through the application
// server (the purchase order and requisition, the consumables, the facility
// documents), between the shell and each window. What they do alike lives
// here once:
//
//   prints    the print rows, and the four routes of the print menu by the
//             rights: the priced preview (NPrA), the unpriced preview (NPrB,
//             the shell's), the direct print (NPrC) and the designer (NPrD,
//             the shell's)
//   picks     a basic-data pick into the header's fields
//   server    one call of the document's server method, its answer read, and
//             a save, void, delete or audit that was not done told in the
//             window's words
//   flows     void and delete from the toolbar, audit and unaudit from the
//             audit menu
//   lines     the lines grid's look, its edit state, the amounts computed
//             again as lines change, and a line removed
//   reading   a document's header row and lines, and the window's list
//
// What differs from window to window is data (TServerDocRules, set by the
// window's constructor) or a hook.

#include "docwindow/docwindowshell.h"
#include "platform/grid/gridtypes.h"

#include <QMessageBox>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <span>

class QAbstractItemView;
class QCheckBox;
class THeaderForm;
class TClientDataSet;
class TDBGridEh;
class TProvider;

// How a save, void, delete or audit that was not done is told.
struct TAnswerWords {
    QString text;      // the window's sentence (empty: as the shell tells it)
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool lead = false;     // the sentence goes first, the rule's words after it
    bool always = false;   // the sentence is said also for a refusal without words, and for busy
};

// The priced preview (NPrA) by the rights to see prices and amounts.
enum class TPricedPrint {
    Open,            // printed with prices whatever the rights
    OneOrRefused,    // refused when both are refused, unpriced unless neither is refused
    BothOrRefused,   // refused unless both may be seen
};

// The template of the direct print (NPrC).
enum class TDirectPrint { Priced, Unpriced, ByRights };

struct TServerDocRules {
    // ---- prints
    TPricedPrint priced = TPricedPrint::OneOrRefused;
    QString pricedRefusal = {};           // BothOrRefused: what the user is told (under "提示")
    TDirectPrint direct = TDirectPrint::Unpriced;
    QString directCaption = {};           // the caption over "打印成功！"
    QCheckBox *printDialog = nullptr;     // ticked: the print dialog first (none: always)
    // ---- the audit menu, void and delete
    bool auditLogged = true;              // a done audit goes into the operation log
    bool stateAfterRefusal = true;        // the state is read again after a refused audit
    bool stateWhenNotSent = true;         // ... and when nothing was sent (no document, a check
                                          // said no, a delete the user declined)
    // ---- closing
    bool askOnClose = false;              // closed from anywhere, an edit in progress asks first
    // ---- the save's bracket (bracketedsave.cpp)
    QString saveBracket = {};             // the server method of the save's transaction bracket
                                          // (empty: the save is one call of its own)
    // ---- register mode
    bool registers = false;               // rows of a register chosen in the grid: no numbered
                                          // documents, no state box, no audit menu
    // ---- end of register mode

    // The purchase documents': the priced preview only for who may see both
    // prices and amounts, the direct print by the same rights (its dialog by
    // the box), nothing read again when nothing was sent.
    static TServerDocRules BothPricesOrNone(const QString &directCaption, QCheckBox *printDialog);
};

// A column of a lines grid: field, title, footer ("" none, "text" the count's
// caption, "count", "sum") and width.
struct TLinesGridColumn {
    const char *field;
    const char *title;
    const char *footer;
    int width;
};

class TServerDocWindow : public TDocWindowShell {
    Q_OBJECT
public:
    explicit TServerDocWindow(QWidget *parent = nullptr);
    ~TServerDocWindow() override;

    // A server method's answer in args[at] (the document's number: done) and
    // args[at + 1] (the reason: refused, or failed when its first line is empty).
    static TSaveResult ReadServerAnswer(const QVariantList &args, int at);

public slots:
    void SpeedButton3Click() override;   // void
    void SpeedButton4Click() override;   // delete
    void ShenHeYesClick() override;
    void ShenHeNoClick() override;
    void NPrAClick() override;
    void NPrCClick() override;

protected:
    TServerDocRules m_rules;

    // ---- prints
    // The datasets of a print and their names; false (the user told) when the
    // print rows cannot be read.
    virtual bool PreparePrint(QList<QAbstractItemModel *> &sets, QStringList &names) = 0;
    // The print's variables; by default the auditor.
    virtual QStringList PrintVariables() const { return AuditPrintVariables(); }
    // False when there is no document to print; tell: the route says so.
    virtual bool PrintableDoc(bool tell) { Q_UNUSED(tell) return true; }
    // The preview (or for the supervisor the design) of a template.
    void RunPrint(const QString &templateName, bool design) override;
    // The partner's row (partnerTable empty: none) and the company's row of a
    // print. False when they cannot be read, told as "数据处理不成功！": with
    // the database's words under the details (withCause), or alone.
    bool OpenPrintRows(const QString &partnerId, const QString &keyField, const QString &partnerTable,
                       bool withCause);
    // OpenPrintRows, and the header, the lines, the partner's and the
    // company's rows under the names the templates know.
    bool PreparePartnerPrint(QAbstractItemModel *header, QAbstractItemModel *lines, const QString &partnerId,
                             const QString &keyField, const QString &partnerTable, bool withCause,
                             QList<QAbstractItemModel *> &sets, QStringList &names);
    // Price and amount columns hidden from a user who may not see them.
    void HidePriceColumns(TDBGridEh *grid, const QStringList &priceFields, const QStringList &amountFields);

    // ---- picks
    // A basic-data pick of the window's function into up to three fields
    // (results 1, 2, 3; an empty name skips its result); an empty result is
    // written too.
    void PickInto(const QString &kind, const QStringList &fields);
    virtual void SetPickedValue(const QString &field, const QString &value) = 0;

    // ---- the server
    // One call of a server method with the answer in args[at] and args[at + 1];
    // no answer (the server gone, or failed): a failure with the connection's
    // words, nothing taken as done.
    static TSaveResult CallServerMethod(const QString &method, QVariantList &args, int at);
    // The document method's usual call: function, action, number, the working
    // day (the login date, or today), header, lines, and the answer.
    TSaveResult CallDocMethod(const QString &method, int action, const QString &number,
                              const QVariantMap &header = {}, const QVariantList &lines = {});
    // The words of an action not done; audit: an audit or unaudit.
    virtual TAnswerWords AnswerWords(const TSaveResult &result, bool audit) const;
    void ShowSaveAnswer(const TSaveResult &result) override;
    void ShowAnswer(const TSaveResult &result, bool audit);
    // An action in the operation log under the window's title; a log that
    // cannot be written is passed over.
    void LogDocAction(const QString &title, const QString &caption, const QString &no);

    // ---- void, delete, audit
    // The right and the checks of a void (voiding) or a delete; false when
    // refused (and told).
    virtual bool VoidOrDeleteAllowed(bool voiding) = 0;
    // The user's yes to a void or delete (true: go on).
    virtual bool ConfirmVoidOrDelete(bool voiding) = 0;
    // A delete that was not done.
    virtual void DeleteNotDone() {}
    // The window's checks before an audit or unaudit; false when refused.
    virtual bool AuditAllowed(bool audited) { Q_UNUSED(audited) return true; }
    // Unaudit only of a document that is not settled (Falt "F" as the
    // database holds it now); false, and the user told, otherwise. settledBox
    // (if any) shows the settled state read.
    bool NotSettled(const QString &table, const QString &keyField, QCheckBox *settledBox = nullptr);
    void RunAudit(bool audited);

    // ---- the frame
    // The toolbar, the header panel over the lines grid, and the previews
    // captioned with and without prices. m_hiddenFields, the holder of the
    // fields never shown, exists before header() is called.
    void BuildPanelFrame(const char *toolbarOrder, const QString &barName, const std::function<QWidget *()> &header,
                         const std::function<QWidget *()> &grid);
    QWidget *m_hiddenFields = nullptr;

    // ---- lines
    // The lines grid "DBGridEh1": read-only columns with their footers (adjust:
    // the window's own touches to a column), the footer row and its colours,
    // the lines, and the layout stored under the window's name.
    TDBGridEh *NewLinesGrid(std::span<const TLinesGridColumn> columns, TClientDataSet *lines,
                            const std::function<void(TColumnEh &)> &adjust);
    // A lines grid in the consumables' and facilities' look: no options, the
    // footer row and its colours, the lines with the grid's cursor bound.
    void ShowLinesIn(TDBGridEh *grid, TClientDataSet *lines);
    // compute(row) for every line changed or added; a change while *quiet passed over.
    void ComputeLinesOnChange(TClientDataSet *lines, const bool *quiet, const std::function<void(int)> &compute);
    // A value typed in a cell is taken when fits(the column's field, value).
    static void CheckTypedCells(TDBGridEh *grid,
                                const std::function<bool(const QString &field, const QVariant &value)> &fits);
    // The lines in the edit state or out of it: the typed columns, the lines and the grid.
    void ApplyLinesEditState(TDBGridEh *grid, TClientDataSet *lines, const QStringList &typedColumns);

    // ---- two users on one document
    // The stored change mark is read through the server: the statement
    // (with the number bound as "no") of provider that answers the header's
    // RowVer. Without one, on the local connection as the shell reads it.
    void ReadMarkThrough(TProvider *provider, const QString &statement = QStringLiteral("Doc"));
    QString StoredMark() const override;
    // With a MakerField, the row the mark is read through also gives the
    // state (zt, zf) and whether the login made it: one request.
    TShownDoc ReadShownDoc() const override;
    // The server's save claims the mark inside its transaction, and says a
    // document deleted or changed since as the shell does.
    bool SaveReadsMark() const override { return true; }

    // ---- reading
    // A dataset of the window on a provider of the application server.
    TClientDataSet *NewServerDataSet(TProvider *provider, const QString &name);
    // The right of an edit, else of a void, else of a delete refuses (the user told).
    bool RefusedActionRight(bool editing, bool voiding);
    // The header row ("Doc") and the lines ("Lines") of document no, both
    // read before either dataset changes. False for no number, or when the
    // server failed (said; unreached: whether it could not be reached).
    bool ReadDocRows(TClientDataSet *header, TClientDataSet *lines, const QString &no, bool *unreached = nullptr);
    // Document no read with quiet set (see ComputeLinesOnChange), then the
    // header form emptied and its header row shown there. NotShown when not
    // read (no number, a failure): the form is empty, the header dataset
    // closed. Kept when the database or the server could not be reached: the
    // form and both datasets keep the document they showed.
    enum class TDocShown { Shown, NotShown, Kept };
    TDocShown ShowDocRows(THeaderForm &form, TClientDataSet *header, TClientDataSet *lines, const QString &no,
                          bool &quiet);
    // Opens the header dataset by statement and params, then shows the
    // document: show() (the header's controls), loadLines(), the state and
    // the audit menu. A failure right after a done action leaves the controls
    // as they are (kept(): the window's own touch); the database or the server
    // not reached leaves the window on the document it shows; any other
    // shows the empty header. The failure is told.
    void OpenDocHeader(TClientDataSet *header, const QString &statement, const QVariantMap &params,
                       const std::function<void()> &show, const std::function<void()> &loadLines,
                       const std::function<void()> &kept = {});
    // The window's list by a statement; false when the server failed (said).
    bool ReadDocList(TClientDataSet *list, const QString &statement);
    // What is being typed in a cell of the grid counts.
    static void CommitTypedCell(QAbstractItemView *grid);
    // Removes the current line after the user's yes; noDefault: "No" is the default button.
    void DeleteCurrentLine(TClientDataSet *lines, bool noDefault);

    void closeEvent(QCloseEvent *event) override;
    // A read that failed: "数据处理不成功！", or what cannot be reached.
    void sayFailure(const TDbError &e);
    // The window works through the application server: its actions ask it first.
    bool UsesServer() const override { return true; }

    TProvider *m_markProvider = nullptr;
    QString m_markStatement;

    // ================================================================ the save's bracket (bracketedsave.cpp)
    // Where a kind saves in a bracket (m_rules.saveBracket), the server holds
    // one transaction from the bracket's opening to its commit or roll back,
    // and the save's calls inside it are final only with the commit.
    // The bracket's operations, as the bracket method numbers them.
    enum class TBracketOp { Open = 1, Commit = 2, RollBack = 3 };
    // save() inside the bracket: opened, then committed when save() is done;
    // otherwise (refused, failed, or the bracket not reached) rolled back, a
    // bracket the server has dropped already passed over. Without a bracket
    // rule, save() alone.
    TSaveResult SaveInBracket(const std::function<TSaveResult()> &save);
    // One call of the bracket method; its answer (RollBack: true when there was
    // a transaction to roll back). Throws TDbError when the server cannot be reached.
    QVariant CallBracket(TBracketOp op);
    // The correction "效正": rolls back a bracket that a failed save left open
    // and tells the user whether there was one. False (told) when the server
    // could not be reached.
    bool CorrectBracket();
    // ================================================================ end of the save's bracket
    // ---- register mode: by the rule
    bool RegisterMode() const override { return m_rules.registers; }
    // ---- end of register mode
};
