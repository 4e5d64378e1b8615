#pragma once
// TW_QG: the purchase requisition window "请购单" (function 4001). An MDI child
// with one instance that shows one requisition at a time, read through the
// application server's providers (DP_QGD_TOP, DP_QGD_Main, DP_QGD_find), and
// sends the whole requisition to the server method QingGouDan, which adds,
// edits, voids, deletes, audits or un-audits it in one server transaction and
// draws the number of a new one inside it.
//
// A save the server refuses and a failed call (the server gone) leave the
// window editing, with everything the user typed, and say so; only a save the
// server confirmed ends the edit. The refusals the window gives before asking
// the server are the server's own rules, decided again by the server on what
// the database holds at that moment.
//
// The lines show their amounts as they are typed (qgdlines.h); the server
// stores the same amounts, computed again for every line at each save. Stock
// on hand per line (计算库存量) is one grouped stock statement over all lines
// (core/stockformula.h, the wide formula with loans, up to the requisition date).
//
// The toolbar, the menus, the states, browsing, closing and the rights are the
// document window shell's (docwindow/docwindowshell.h); the prints, the picks,
// void, delete, the audit menu and the answers are the server path's
// (docwindow/serverdocwindow.h). SpeedButton15 is the header's "计算库存量"
// here, not a toolbar button.

#include "core/goodspick.h"
#include "docwindow/serverdocwindow.h"
#include "purchasing/docwindow/serverheaderstyle.h"
#include "purchasing/requisition/qgdlines.h"
#include "platform/dataset/saveresult.h"

#include <QHash>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class QAbstractItemModel;
class QAction;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QToolButton;
class TClientDataSet;
class TDBGridEh;

namespace Requisition {
inline const QString Title = QStringLiteral("请购单");
inline constexpr int FuncId = 4001;
inline const QString FuncIdText = QStringLiteral("4001");
inline const QString DeptSection = QStringLiteral("400100");   // BaoBiaoConfig.Ini: departments and object
inline const QString Placeholder = QStringLiteral("自动编号");
inline const QString MasterTable = QStringLiteral("P_QGD_TOP");
inline const QString DetailTable = QStringLiteral("P_QGD_Main");
inline const QString KeyField = QStringLiteral("SQ_NO");
inline const QString NumberLabel = QStringLiteral(" 请购单号");
inline const QString SaveMethod = QStringLiteral("QingGouDan");

enum class TDocAction { None = 0, Add = 1, Edit = 2, Void = 3, Delete = 4, Audit = 5, Unaudit = 6 };

// The values of the server method and how its answer reads.
QVariantList PackSaveArgs(TDocAction action, const QString &number, const QString &day, const QVariantMap &header,
                          const QVariantList &lines);
TSaveResult ReadSaveAnswer(const QVariantList &args);
} // namespace Requisition

class TW_QG : public TServerDocWindow, public TGoodsReceiver {
    Q_OBJECT
public:
    explicit TW_QG(QWidget *parent = nullptr);
    ~TW_QG() override;

    // ---------------------------------------------------------------- header
    QWidget *Panel2 = nullptr;
    QDateEdit *DateQ_Ri = nullptr;          // "请购日期"
    QDateEdit *DateTop_Y_Ri = nullptr;      // "预交日期"
    QCheckBox *CheckSBFalt = nullptr;       // "单价含税"
    QCheckBox *CheckFalt = nullptr;         // "已结清", read-only
    QCheckBox *CheckPLiao = nullptr;        // "辅助料"
    QCheckBox *CheckPrint = nullptr;        // hidden "打印", ticked

    // ---------------------------------------------------------------- lines
    TDBGridEh *DBGridEh1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N1 = nullptr;                  // "增加物料 &A"
    QAction *N2 = nullptr;                  // "删除物料 &D"
    QAction *N3 = nullptr;                  // "刷新网格 &R"
    QAction *N4 = nullptr;                  // "编辑网格 &W"

    // ---------------------------------------------------------------- datasets
    TClientDataSet *CD_QGD_top = nullptr;   // the shown requisition (one row, or none)
    TClientDataSet *CD_QGD_list = nullptr;  // the browse list the find dialog fills
    TQgdLineDataSet *CD_QGD_main = nullptr; // the lines
    TClientDataSet *CD_find2_2 = nullptr;   // look-ups of the remembered defaults

    Requisition::TDocAction PendingAction() const { return m_action; }
    // A header value by field name ("SQ_NO", "QGBM", "sblv", "Q_Ri", "SBFalt" "T"/"F", ...).
    QString HeaderText(const QString &field) const;
    void SetHeaderText(const QString &field, const QString &text);
    QString Number() const;
    QString DocNo() const override { return Number(); }

    // ---- TGoodsReceiver
    TClientDataSet *GoodsLineDataSet() override { return CD_QGD_main; }
    QString GoodsRefusal() const override { return GoodsLineRefusal(); }
    QString GoodsHeaderText(const QString &field) const override
    {
        return PurchaseHeaders::GoodsHeaderText(m_header, field);
    }

    // The last save, void, delete or audit as the server answered it.
    const TSaveResult &LastResult() const { return m_last; }

public slots:
    void FormShow() override;
    void LoadBrowseList();
    void LoadListedDoc();          // the browse list's current requisition
    void LoadDocLines();

    void SpeedButton1Click() override;      // add
    void SpeedButton2Click() override;      // edit
    void SpeedButton5Click() override;      // save
    void SpeedButton6Click() override;      // cancel
    void SpeedButton7Click() override;      // find
    void SpeedButton13Click() override;     // add lines
    void SpeedButton14Click() override;     // delete a line
    void SpeedButton15Click() override;     // stock on hand
    void N4Click();
    void CheckPLiaoClick();

    void BitBtnQGBMClick();        // requesting department
    void BitBtnCGBMClick();        // purchasing department
    void BitBtnQGDXClick();        // requisition object (supplier)
    void BitBtnJBRClick();         // requester
    void BitBtnSHCHClick();        // production order
    void BitBtnBBClick();          // currency
    void BitBtnSBClick();          // tax

protected:
    // ---- the shell's hooks
    int FunctionId() const override { return Requisition::FuncId; }
    QString DocTable() const override { return Requisition::MasterTable; }
    QString MakerField() const override { return QStringLiteral("zdr_bh"); }
    QString DocKeyField() const override { return Requisition::KeyField; }
    // The list when the server gave one (previous and next do nothing without it).
    TDataSet *BrowseDataSet() const override;
    void ShowListedDoc() override { LoadListedDoc(); }
    // Nothing to read for a requisition not yet numbered.
    void ReadDocState(QString &zt, QString &zf) const override;
    void ApplyEditState() override;
    // Every action goes to the server method in one call.
    TSaveResult SendSave() override;
    void DocSaved(const TSaveResult &result) override;
    TSaveResult SendVoidOrDelete() override;
    void DocVoidedOrDeleted(const TSaveResult &result) override;
    TSaveResult WriteAudit(bool audited) override;
    TAnswerWords AnswerWords(const TSaveResult &result, bool audit) const override;
    TSaveResult FindOutLost(const TSaveResult &failed) override;
    void FormClose() override;
    // ---- the server path's hooks
    bool PreparePrint(QList<QAbstractItemModel *> &sets, QStringList &names) override;
    void SetPickedValue(const QString &field, const QString &value) override { SetHeaderText(field, value); }
    bool VoidOrDeleteAllowed(bool voiding) override;
    bool ConfirmVoidOrDelete(bool voiding) override;
    // Unaudit: only a requisition that is not settled.
    bool AuditAllowed(bool audited) override;


private:
    void buildUi();
    void showHeader();
    void openDoc(const QString &number);
    void loadDefaults();
    bool actionAllowed(Requisition::TDocAction action);
    QVariantMap headerValues() const;
    QVariantList lineValues() const;
    QString checkInput() const;
    TSaveResult callServer(Requisition::TDocAction action);
    void hidePriceColumns();

    THeaderForm m_header{PurchaseHeaders::ServerStyle()};   // the header controls by field
    Requisition::TDocAction m_action = Requisition::TDocAction::None;
    Requisition::TDocAction m_sent = Requisition::TDocAction::None;   // the action last sent
    TSaveResult m_last;
};
