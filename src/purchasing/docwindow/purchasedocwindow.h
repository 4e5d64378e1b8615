#pragma once
// TPurchaseDocWindow: the document window of the purchase chain. One document
// at a time, a header and its lines; browsing (newest first, previous, next,
// find), adding and editing with saving through the posting engine, voiding
// and deleting through the same engine, audit and un-audit, and four print
// actions. An MDI child; the receipt, return and order windows
// (wdanju.h) are this class with their own TDocKindConsts. The toolbar, the
// menus, the states, browsing, closing and the rights are the document
// window shell's (docwindow/docwindowshell.h); this class adds the header and
// lines of the purchase chain and saves through the posting engine.
//
// Data: the header dataset CD<ID>T over the local provider DP<ID>T holds the
// shown document (or nothing, or during an add the new row after the shown
// one); the line dataset CD<ID>M over DP<ID>M holds its lines with the
// calculated amounts `jejs`, `jejs2`, `jejs3` and the position `DNoJs`.
// The header controls show the current header row; typing in them, the picks
// and SetHeaderText write the row.
//
// Browse list: each window walks a list of its own kind (never another
// window's). LoadBrowseList fills it with every document of the kind. "查找 &F"
// copies it into the data module's QDJFindMtoD3 and opens the find dialog,
// which fills QDJFindMtoD3 with its result and calls LoadListedDoc; that takes
// the result over as the window's list, at the row the dialog stands on.
//
// Refusals: edit, void, delete, audit and un-audit decide on the document's
// state read from the database at the moment of the action (another
// workstation may have audited or voided it since it was shown), and the
// window then shows that state.

#include "platform/dataset/batch.h"
#include "purchasing/docwindow/dockindconsts.h"
#include "purchasing/docwindow/localdocwindow.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class TLocalProvider;

class TPurchaseDocWindow : public TLocalDocWindow {
    Q_OBJECT
public:
    TPurchaseDocWindow(const TDocKindConsts &consts, QWidget *parent = nullptr);
    ~TPurchaseDocWindow() override;

    const TDocKindConsts &Consts() const { return m_consts; }

    // ---- TPurchaseDocTarget (the rest is TLocalDocWindow's)
    QString FuncId() const override { return m_consts.FuncIdText(); }
    QString HeaderText(const QString &field) const override;
    void SetHeaderText(const QString &field, const QString &text) override;

    // ---- header (the date, the number, currency and tax are TLocalDocWindow's)
    QFrame *PaneDiBu = nullptr;             // bottom panel (deposit, payment, shipping)
    QLineEdit *DBEditEh3 = nullptr;         // GysName, the supplier field
    QLineEdit *DBEditEh2 = nullptr;         // ZRDH
    QCheckBox *DBCheckBoxEh1 = nullptr;     // SettledFlag: Falt "已结清"
    QCheckBox *DBCheckBoxEh2 = nullptr;     // Settled2Flag (the plan's Falt2), or null
    QLabel *LabelZRDH = nullptr;            // "转入单号"
    QCheckBox *CheckBoxPrint = nullptr;     // hidden "打印": the direct print's print flag
    QToolButton *BitBtn1 = nullptr;         // supplier ...
    QToolButton *BitBtn2 = nullptr;         // handler ...
    QToolButton *BitBtnfkid = nullptr;      // payment ...
    QToolButton *BitBtnshid = nullptr;      // shipping ...
    QToolButton *BitBtn4 = nullptr;         // transfer ... beside "转入单号"

    // ---- lines (the grid and the rest of its menu are TLocalDocWindow's)
    QAction *N3 = nullptr;                  // 刷新网格 &R (no action)

public slots:
    void FormShow() override;
    void FormClose() override;
    void SpeedButton1Click() override;    // Add
    void SpeedButton2Click() override;    // Edit
    void SpeedButton3Click() override;    // Void
    void SpeedButton4Click() override;    // Delete
    void SpeedButton5Click() override;    // Save
    void SpeedButton6Click() override;    // Cancel
    void SpeedButton7Click() override;    // Find
    void ShenHeYesClick() override;
    void ShenHeNoClick() override;
    void NPrAClick() override;            // preview with prices
    void NPrCClick() override;            // direct print
    void N4Click();              // grid settings
    void BitBtn1Click();         // supplier pick
    void BitBtn2Click();         // handler pick
    void BitBtnfkidClick();      // payment pick
    void BitBtnshidClick();      // shipping pick
    virtual void BitBtn4Click(); // transfer
    void DBEditEh3Enter();       // ApplyPartnerDefaults

    // The loaders.
    void LoadNewestDoc();
    void ReloadDoc();
    void LoadDocLines();
    void LoadBrowseList();

protected:
    // ---- the shell's hooks
    int FunctionId() const override { return m_consts.FuncId(); }
    QString DocTable() const override;
    QString DocKeyField() const override;
    void ShowListedDoc() override { loadListed(); }
    void ApplyEditState() override;
    TSaveResult SendSave() override;
    void DocSaved(const TSaveResult &result) override;
    TSaveResult SendVoidOrDelete() override;
    void DocVoidedOrDeleted(const TSaveResult &result) override;
    // Audit and un-audit through the posting engine, decided by its write (PostAudit).
    TSaveResult WriteAudit(bool audited) override;
    void RunPrint(const QString &templateName, bool design) override;

    // The save and void-and-delete calls of the kind (the order window adds its source tables).
    virtual TSaveResult CallSaveRoutine(const TDocChanges &header, const TDocChanges &lines, const QString &no,
                                        const QString &source, const QVariant &date);
    virtual TSaveResult CallVoidDeleteRoutine(const QString &no, const QString &source);
    // Runs before the change sets are taken (the order settles DJID and its source tables).
    virtual void BeforePost() {}
    virtual void BeforeVoidDelete() {}
    // A refusal of the kind's own, after the state checks of edit, void and
    // delete and before the owner check; true when refused (the user was told).
    virtual bool ActionRefused(TDocVerb verb, const QString &no)
    {
        Q_UNUSED(verb); Q_UNUSED(no);
        return false;
    }

    // Header controls by field; a control of a field that has none is created hidden.
    QLineEdit *HeaderEdit(const QString &field) const;
    // The current header row's value of a field (null when there is no row).
    QVariant HeaderValue(const QString &field) const;
    // Writes a field of the current header row and shows it in its control.
    void SetHeaderValue(const QString &field, const QVariant &value) override;
    QMessageBox::StandardButton Ask(const TDocMessage &m);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    QWidget *buildHeader();
    void buildGrid();
    QLineEdit *addEdit(const QString &field, bool readOnly, bool hidden = false);
    void bindEdit(const QString &field, QLineEdit *edit);
    void showHeader();
    void loadHeader(const QString &whereNo, bool newest);
    bool checkDocAction(TDocVerb verb);
    void logDocAction();
    void loadListed();
    QList<TBatchStatement> docReads(const QString &no, bool header, bool list) const;
    void readFreshState(QString &zt, QString &zf);
    void linesChanged(const QModelIndex &from, const QModelIndex &to);
    void renumberFrom(int row);
    void computeAmounts(int row);
    void applyPriceRights();
    bool linesAccepted();
    void showSettledFlags(const QString &field, const QVariant &value);
    bool openPrintData();

    const TDocKindConsts &m_consts;
    TLocalProvider *m_headerProvider = nullptr;
    TLocalProvider *m_linesProvider = nullptr;
    bool m_showingHeader = false;
};
