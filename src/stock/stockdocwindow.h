#pragma once
// TStockDocWindow: the document window of the direct-database stock documents
// (lending, return-in, defect and scrap returns, outsourcing issue and
// receipt, and, with behaviour of their own in subclasses, the stocktake and
// its two adjustments: stocktakewindow.h). One document at a time, a header
// and its lines, written by the window itself in one transaction on ADOMain
// (stockdocsave.h). An MDI child; each member is this class with its own
// TStockDocConsts (wdanju_stock.h). The header and the grid follow the kind's
// shape; a subclass adds its own controls through AddToolButton,
// AddEditControl and HeaderGrid, and its own audit through AuditDoc.
//
// The number is drawn when "增加 &A" is pressed and shown at once; the save
// confirms it (another workstation may have stored it meanwhile: the document
// then gets the next free number, and the user is told which).
//
// Browse list: each window walks a list of its own kind (the newest 30).
// "查找 &F" copies it into the data module's QDJFindMtoD3 and opens the kind's
// find dialog, whose result the window takes over as its list.
//
// Refusals: edit, void, delete, audit and un-audit decide on the state the
// database holds at the click, and the window then shows that state. Audited
// documents are never edited, voided or deleted; unaudited and void ones are
// deleted alike.
//
// Prices and amounts: without the price right (JJ 'N') no unit price column
// exists in the grid, and without the amount right (JE 'N') no amount column,
// so neither the grid settings nor an export can show them; prints with prices
// need both rights.
//
// The toolbar, the menus, the states, browsing and the rights are the document
// window shell's (docwindow/docwindowshell.h); this class adds the stock
// kinds' headers and lines and saves by itself on the local connection.

#include "purchasing/docwindow/localdocwindow.h"
#include "stock/stockdocsave.h"
#include "stock/stockdockinds.h"

class QComboBox;
class QGridLayout;
class QToolBar;

class TStockDocWindow : public TLocalDocWindow {
    Q_OBJECT
public:
    TStockDocWindow(const TStockDocConsts &consts, QWidget *parent = nullptr);
    ~TStockDocWindow() override;

    const TStockDocConsts &Consts() const { return m_consts; }

    // ---- TPurchaseDocTarget (the rest is TLocalDocWindow's)
    QString FuncId() const override { return m_consts.FuncIdText(); }
    QString HeaderText(const QString &field) const override { return m_header.Text(field).value_or(QString()); }
    void SetHeaderText(const QString &field, const QString &text) override { m_header.SetValue(field, text); }

    // ---- TUnsavedInput (the rest is the shell's)
    bool SaveUnsavedInput() override { return saveDoc(); }
    void DiscardUnsavedInput() override { SpeedButton6Click(); }

    // ---- header (the date, the number, currency and tax are TLocalDocWindow's)
    QToolButton *BitBtnBM = nullptr;        // department ... (registers)
    QToolButton *BitBtnJbr = nullptr;       // handler ...
    QToolButton *BitBtnCK = nullptr;        // warehouse ... (shown on the notes)
    QToolButton *BitBtnGYS = nullptr;       // processor ... (notes)
    QToolButton *BitBtnPD = nullptr;        // stocktake ... (adjustments)
    QComboBox *ComboReason = nullptr;       // 调整原因 (adjustments)

    // CDT holds the shown header row (QDJ<ID>T), CDM its lines (QDJ<ID>M).
    QLineEdit *HeaderEdit(const QString &field) const;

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
    void NPrDClick() override;            // report design
    void N4Click();              // grid settings
    void BitBtnBMClick();
    void BitBtnJbrClick();
    void BitBtnCKClick();
    void BitBtnGYSClick();
    virtual void BitBtnPDClick();

    void LoadDocument(const QString &no);
    void LoadNewestDocument();
    void LoadLines();
    void LoadBrowseList();

protected:
    // ---- the shell's hooks
    int FunctionId() const override { return m_consts.FuncId; }
    QString DocTable() const override;
    QString DocKeyField() const override { return key(); }
    void ShowListedDoc() override { loadListed(); }
    // The save writes the document itself (stockdocsave.h); void and delete
    // write on the local connection.
    TSaveResult SendSave() override;
    void DocSaved(const TSaveResult &result) override;
    TSaveResult SendVoidOrDelete() override;
    void DocVoidedOrDeleted(const TSaveResult &result) override;
    void ShowSaveAnswer(const TSaveResult &result) override;
    void RunPrint(const QString &templateName, bool design) override;

    QString key() const { return m_consts.KeyText(); }
    // Audit (true) or un-audit (false) of the shown document, its state checked.
    virtual void AuditDoc(bool audit);
    // Add: the header defaults of a kind that keeps no remembered ones.
    virtual void NewDocDefaults();
    // A date field of the header, registered under its column.
    QDateEdit *AddDateEdit(const QString &field, QWidget *parent);
    // A toolbar button put before "退出 &Q", enabled while browsing (or editing).
    void AddToolButton(QToolButton *button, bool browse);
    // A control enabled only while adding or editing.
    void AddEditControl(QWidget *control);
    // Enables the controls for the current mode.
    void ApplyEditState() override;
    QGridLayout *HeaderGrid() const;
    QLineEdit *addEdit(const QString &field, bool readOnly, bool hidden = false);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // A stocktake: whether its book quantities count lendings and return-ins.
    virtual bool BookCountsLoans() const { return false; }

private:
    void buildUi();
    QWidget *buildHeader();
    void buildGrid();
    void clearHeader() { m_header.Clear(); }
    void showHeaderRow();
    void loadHeader(const QString &no, bool newest);
    bool checkDocAction(TDocVerb verb);
    bool saveDoc();
    bool recomputeStaleBook();
    void fillHeaderNames(const QString &bbid, const QString &sbid, const QString &ygid, const QString &ckid);
    void logDocAction();
    void loadListed();
    void readFreshState(QString &zt, QString &zf) const;
    void linesChanged(const QModelIndex &from, const QModelIndex &to);
    void computeRow(int row);
    void renumberFrom(int row);
    bool openPrintData();
    QAction *toolAction(QWidget *button) const;

    const TStockDocConsts &m_consts;
    QVector<TStaleBookLine> m_staleBook;   // a stocktake's lines the last save found stale
    QToolBar *m_toolBar = nullptr;
    QString m_shownBeforeAdd;
    QString m_savingNo;   // the number shown when the save was sent
};
