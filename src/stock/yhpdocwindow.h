#pragma once
// TYHPDocWindow: the consumables documents, requisition TwdjYHPSQ (8020),
// receipt TwdjYHPRuKu (8021) and issue TwdjYHPChuKu (8022), each this class
// with its own TYHPDocConsts. An MDI child on the application server: the
// document, its lines and the window's browse list are read through the
// server's providers (DPYHPSQM, DPYHPRuKuM, DPYHPChuKuM), and every change
// (save, void, delete, audit, un-audit) is one call of the server method
// YHPDanJu, which does the whole work in one transaction: a new document's
// number is drawn inside it, so a cancelled or failed add consumes none, and
// the state rules are decided on what the database holds at the click.
//
// A failed save (refused, failed on the server, or the server gone) leaves the
// window in edit mode with everything the user typed. The browse list is the
// window's own (the newest 30 of its kind); the find dialog, one per window,
// refills it. The receipt and issue carry three exclusive type boxes; the
// party label and pick follow the ticked type.
//
// The toolbar, the menus, the states, browsing and the rights are the document
// window shell's (docwindow/docwindowshell.h); the prints, the picks, void,
// delete, the audit menu, the server call and its answers are the server
// path's (docwindow/serverdocwindow.h).

#include "core/goodspick.h"
#include "docwindow/headerform.h"
#include "docwindow/serverdocwindow.h"
#include "platform/dataset/saveresult.h"
#include "core/docrules.h"
#include "stock/yhpfindform.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <span>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;
class TClientDataSet;
class TDBGridEh;

// The party of a document type: its label and pick kind.
struct TYHPParty {
    const char *Label;      // "供应厂商", "部门"
    const char *PickKind;   // "GetGYSName", "GetBuMen"
    bool Supplier;          // the party is a partner of wwl_gys_main (else a department of wwl_bm)
};

struct TYHPDocConsts {
    const char *ClassName;       // "TwdjYHPSQ"
    const char *FindClassName;   // "TwdjYHPSQF"
    const char *Title;           // "易耗品请购单"
    int FuncId;                  // 8020
    const char *DetailTable;     // "waYiHaoPinSQD"
    const char *MasterTable;     // "waYiHaoPinSQM"
    const char *Prefix;          // "YY"
    const char *NumberLabel;     // " 易耗品单编号"
    const char *NumberCaption;   // "请购单编号"
    const char *DateCaption;     // "请购日期"
    const char *HandlerCaption;  // "请购人" / "经办人"
    const char *Provider;        // "DPYHPSQM"
    const char *ListFields;      // "Mno,Mdate,Mbum,Mjbr,yqdh,Mshr"
    const char *ListTitles;      // their titles, comma-separated
    const char *FindCaption;     // "查找 前 300 条易耗品请购单"
    bool Typed;                  // receipt and issue: warehouse and three type boxes
    const char *TypeTitles[3];   // the boxes' captions (Typed only)
    bool ThirdTypeShown;         // the issue hides its third box
    TYHPParty Parties[3];        // the party of each type; the requisition uses [0] for its department

    QString TitleText() const { return QString::fromUtf8(Title); }
    QString FuncIdText() const { return QString::number(FuncId); }
    QString NumberLabelText() const { return QString::fromUtf8(NumberLabel); }
};

namespace YHPDocs {
extern const TYHPDocConsts Requisition;   // TwdjYHPSQ, 8020
extern const TYHPDocConsts Receipt;       // TwdjYHPRuKu, 8021
extern const TYHPDocConsts Issue;         // TwdjYHPChuKu, 8022
std::span<const TYHPDocConsts *const> All();

// The server method and its actions.
inline const QString Method = QStringLiteral("YHPDanJu");
enum TAction { Add = 1, Edit = 2, Void = 3, Delete = 4, Audit = 5, Unaudit = 6 };
// The stored header fields a save sends, and the line fields.
QStringList HeaderFields(const TYHPDocConsts &consts);
QStringList LineFields();
// The method's answer in values 7 and 8: Done with the number, or Refused
// with the server's reason (may be empty).
TSaveResult ReadAnswer(const QVariantList &args);
} // namespace YHPDocs

class TYHPDocWindow : public TServerDocWindow, public TGoodsReceiver {
    Q_OBJECT
public:
    explicit TYHPDocWindow(const TYHPDocConsts &consts, QWidget *parent = nullptr);
    ~TYHPDocWindow() override;

    const TYHPDocConsts &Consts() const { return m_consts; }

    // ---- TGoodsReceiver
    TClientDataSet *GoodsLineDataSet() override;
    QString GoodsRefusal() const override { return GoodsLineRefusal(); }
    // ---- TUnsavedInput (the rest is the shell's)
    bool SaveUnsavedInput() override { return saveDoc(); }
    void DiscardUnsavedInput() override { SpeedButton6Click(); }

    // ---- header
    QFrame *PanelM = nullptr;
    QDateEdit *DBDateTime1 = nullptr;        // Mdate
    QLineEdit *DBEditMno = nullptr;
    QLineEdit *DBEditMZT = nullptr;          // the state: the shell's EditStatus
    QCheckBox *DBCheck1 = nullptr, *DBCheck2 = nullptr, *DBCheck3 = nullptr;
    QLabel *LabelLeiBie = nullptr;           // the party label
    QToolButton *BitBtnCkName = nullptr;     // reviewer (requisition) or warehouse
    QToolButton *BitBtn1 = nullptr;          // party
    QToolButton *BitBtn2 = nullptr;          // requester / handler
    // ---- lines and menus
    TDBGridEh *DBGridEh1 = nullptr;
    QMenu *PDPo = nullptr;
    QAction *N1 = nullptr, *N2 = nullptr, *N4 = nullptr;
    QMenu *PMSh = nullptr;                   // the audit menu: the shell's PopupMenu2
    QMenu *PMPr = nullptr;                   // the print menu: the shell's PopupMenu3
    // ---- datasets
    TClientDataSet *CDM = nullptr;           // the header row
    TClientDataSet *CDD = nullptr;           // its lines
    TClientDataSet *BrowseList = nullptr;    // the window's own list

    QString DocNo() const override;
    QString MakerField() const override { return QStringLiteral("Mzdrid"); }
    QString HeaderText(const QString &field) const;
    void SetHeaderText(const QString &field, const QString &text);
    QLineEdit *HeaderEdit(const QString &field) const;
    // The ticked type (1..3), 0 when none.
    int DocType() const;
    TYHPFindForm *FindForm() const { return m_find; }

public slots:
    void FormShow() override;
    void SpeedButton1Click() override;    // add
    void SpeedButton2Click() override;    // edit
    void SpeedButton5Click() override;    // save
    void SpeedButton6Click() override;    // cancel
    void SpeedButton7Click() override;    // find
    void SpeedButton14Click() override;   // remove a line
    void BitBtnCkNameClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void TypeBoxClick(int type); // a type box pressed, by mouse or keyboard

    void LoadDocument(const QString &no);
    void LoadListedDoc();
    bool LoadBrowseList();

protected:
    // ---- the shell's hooks
    int FunctionId() const override { return m_consts.FuncId; }
    QString DocTable() const override { return QString::fromLatin1(m_consts.MasterTable); }
    QString DocKeyField() const override { return QStringLiteral("Mno"); }
    TDataSet *BrowseDataSet() const override;
    void ShowListedDoc() override { LoadListedDoc(); }
    void ApplyEditState() override;
    // Every action is one call of the server method.
    TSaveResult SendSave() override;
    void DocSaved(const TSaveResult &result) override;
    TSaveResult SendVoidOrDelete() override;
    void DocVoidedOrDeleted(const TSaveResult &result) override;
    TSaveResult WriteAudit(bool audited) override;
    TAnswerWords AnswerWords(const TSaveResult &result, bool audit) const override;
    void FormClose() override;
    // ---- the server path's hooks
    bool PreparePrint(QList<QAbstractItemModel *> &sets, QStringList &names) override;
    QStringList PrintVariables() const override;
    void SetPickedValue(const QString &field, const QString &value) override { setHeaderValue(field, value); }
    bool VoidOrDeleteAllowed(bool voiding) override { return checkDocAction(voiding ? TDocVerb::Void : TDocVerb::Delete); }
    bool ConfirmVoidOrDelete(bool voiding) override;
    void DeleteNotDone() override { LoadDocument(DocNo()); }   // shown as the database holds it

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    QWidget *buildHeader();
    void buildGrid();
    void clearHeader();
    void setHeaderValue(const QString &field, const QVariant &value);
    void setPartyLabel();
    bool saveDoc();
    bool checkDocAction(TDocVerb verb);
    // One call of the server method: Done with the document's number, or
    // Refused (the server's reason, or a Failure when no answer came).
    TSaveResult callServer(int action, const QString &number);
    void emptyLines();
    void computeRow(int row);

    const TYHPDocConsts &m_consts;
    THeaderForm m_header{THeaderForm::TStyle::Prefixed(QStringLiteral("DBEdit"))};
    QPointer<TYHPFindForm> m_find;
    QString m_shownBeforeAdd;
    int m_action = 0;
    bool m_computing = false;
};

class TwdjYHPSQ : public TYHPDocWindow {
    Q_OBJECT
public:
    explicit TwdjYHPSQ(QWidget *parent = nullptr) : TYHPDocWindow(YHPDocs::Requisition, parent) {}
};

class TwdjYHPRuKu : public TYHPDocWindow {
    Q_OBJECT
public:
    explicit TwdjYHPRuKu(QWidget *parent = nullptr) : TYHPDocWindow(YHPDocs::Receipt, parent) {}
};

class TwdjYHPChuKu : public TYHPDocWindow {
    Q_OBJECT
public:
    explicit TwdjYHPChuKu(QWidget *parent = nullptr) : TYHPDocWindow(YHPDocs::Issue, parent) {}
};
