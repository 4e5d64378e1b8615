#pragma once
// TLocalDocWindow: what the document windows that read and write on the local
// connection share: the purchase chain's TPurchaseDocWindow and the stock
// documents' TStockDocWindow. Both are a target of the purchase find dialog
// and the transfers (doctarget.h) and a receiver of the goods picker; both
// show their header in a THeaderForm and keep the shown header in CDT, its
// lines in CDM and their own browse list in BrowseList. Made once here: the
// lines grid's frame and menu, removing a line, the currency and tax picks,
// the names beside a new document's handler, tax and currency ids, taking over
// the find dialog's list, and the first checks of edit, void and delete. The
// header's layout, the loaders and the save are the windows'.

#include "core/docrules.h"
#include "core/goodspick.h"
#include "docwindow/docwindowshell.h"
#include "docwindow/headerform.h"
#include "purchasing/doctarget.h"

#include <QModelIndex>
#include <QStringList>
#include <QVector>

class QAction;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class TADOQuery;
class TClientDataSet;
struct TColumnEh;
class TDBGridEh;

class TLocalDocWindow : public TDocWindowShell, public TPurchaseDocTarget, public TGoodsReceiver {
    Q_OBJECT
public:
    explicit TLocalDocWindow(const THeaderForm::TStyle &headerStyle, QWidget *parent = nullptr);

    // ---- TPurchaseDocTarget (what the find dialog and the transfers need)
    QWidget *Window() override { return this; }
    // The find dialog's result becomes the window's list, at the row it stands
    // on; a document being added or edited is never replaced from outside.
    void LoadListedDoc() override;
    bool IsEditing() const override { return m_editing; }
    TClientDataSet *LinesDataSet() override { return CDM; }
    // Lines taken by a transfer: noted with the source's mark (NoteSourceTaken).
    void SourceTaken(const QString &sourceNo, const QString &mark) override { NoteSourceTaken(sourceNo, mark); }
    void SourceLineSeen(const QString &sourceNo, const QString &goods, const QString &line,
                        const QString &carried) override
    {
        NoteSourceLineTaken(sourceNo, goods, line, carried);
    }

    // ---- TGoodsReceiver
    TClientDataSet *GoodsLineDataSet() override { return CDM; }
    QString GoodsRefusal() const override { return GoodsLineRefusal(); }
    QString GoodsHeaderText(const QString &field) const override { return HeaderText(field); }

    // ---- header
    QFrame *Panel2 = nullptr;               // header panel
    QDateEdit *DBDateTimeEditEh1 = nullptr; // rq
    QLineEdit *DBEdit1 = nullptr;           // the number field
    QToolButton *BitBtnBB = nullptr;        // currency ...
    QToolButton *BitBtnSB = nullptr;        // tax ...
    QLabel *StatusBar1 = nullptr;           // the hint under the grid

    // ---- lines
    TDBGridEh *DBGridEh1 = nullptr;
    QMenu *PopupMenu1 = nullptr;            // grid menu
    QAction *N1 = nullptr;                  // 增加物料
    QAction *N2 = nullptr;                  // 删除物料
    QAction *N4 = nullptr;                  // 编辑网格

    // ---- datasets
    TClientDataSet *CDT = nullptr;          // the shown header
    TClientDataSet *CDM = nullptr;          // its lines
    TADOQuery *BrowseList = nullptr;        // the window's own browse list

    int PendingAction() const { return m_action; }
    // The trimmed text of the number field.
    QString DocNo() const override;

public slots:
    void SpeedButton14Click() override;     // remove a line
    void BitBtnBBClick();                   // currency pick
    void BitBtnSBClick();                   // tax pick

protected:
    TDataSet *BrowseDataSet() const override;
    // The maker's code of a document in user_name_bh: 编辑, 作废 and 删除 read
    // the shown document's mark, state and maker in one statement.
    QString MakerField() const override { return QStringLiteral("user_name_bh"); }
    // The lines grid on its columns and CDM, and PopupMenu1 on its right click.
    void SetUpLineGrid(const QVector<TColumnEh> &columns);
    // True unless the change from..to leaves every input column alone (or the
    // window is computing itself).
    bool InputChanged(const QModelIndex &from, const QModelIndex &to, const QStringList &inputs) const;
    // The right and a shown document for edit, void or delete, m_action set
    // once the right allows, and a database that answers for it (the state and
    // the maker are read next); false when refused or failed (and told).
    bool BeginDocAction(TDocVerb verb);
    // A basic-data pick of the kind written into header fields (up to three).
    void pick(const QString &kind, const QStringList &fields);
    // Writes a field of the shown header (the header form's control; a window
    // that keeps its header row in step writes it there too).
    virtual void SetHeaderValue(const QString &field, const QVariant &value) { m_header.SetValue(field, value); }
    // The names beside the handler, tax and currency ids, read on the local
    // connection and written into the header (the handler's name into
    // handlerField); an empty id leaves its names alone. The tax and currency
    // rates are written as read, or as numbers (0 when null) when ratesAsNumbers.
    void FillIdNames(const QString &handlerField, const QString &bbid, const QString &sbid, const QString &ygid,
                     bool ratesAsNumbers);
    void ShowMessage(const TDocMessage &m);

    THeaderForm m_header;                   // the header controls by field
    QWidget *m_hiddenFields = nullptr;      // bound fields never shown
    int m_action = 0;
    bool m_computing = false;
};
