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

#include "core/closeguard.h"
#include "core/goodspick.h"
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
class TQgdLineDataSet;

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

class TW_QG : public QWidget, public TGoodsReceiver, public TUnsavedInput {
    Q_OBJECT
public:
    explicit TW_QG(QWidget *parent = nullptr);
    ~TW_QG() override;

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
    QToolButton *SpeedButton15 = nullptr;   // "计算库存量"
    QMenu *PopupMenu2 = nullptr;
    QAction *ShenHeYes = nullptr;           // "审  核 &Y"
    QAction *ShenHeNo = nullptr;            // "反审核 &N"
    QMenu *PopupMenu3 = nullptr;
    QAction *NPrA = nullptr;
    QAction *NPrB = nullptr;
    QAction *NPrC = nullptr;
    QAction *NPrD = nullptr;

    // ---------------------------------------------------------------- header
    QWidget *Panel2 = nullptr;
    QLineEdit *EditStatus = nullptr;        // "状态"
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
    bool IsEditing() const { return m_editing; }
    QString StatusText() const { return m_statusText; }
    // A header value by field name ("SQ_NO", "QGBM", "sblv", "Q_Ri", "SBFalt" "T"/"F", ...).
    QString HeaderText(const QString &field) const;
    void SetHeaderText(const QString &field, const QString &text);
    QString Number() const;

    // ---- TUnsavedInput
    bool HasUnsavedInput() const override { return m_editing; }
    bool SaveUnsavedInput() override;
    void DiscardUnsavedInput() override;

    // ---- TGoodsReceiver
    TClientDataSet *GoodsLineDataSet() override;
    QString GoodsHeaderText(const QString &field) const override;

    // The last save, void, delete or audit as the server answered it.
    const TSaveResult &LastResult() const { return m_last; }

public slots:
    void FormShow();
    void LoadBrowseList();
    void LoadListedDoc();          // the browse list's current requisition
    void LoadDocLines();
    void ShowDocStatus();
    void UpdateAuditMenu();

    void SpeedButton1Click();      // add
    void SpeedButton2Click();      // edit
    void SpeedButton3Click();      // void
    void SpeedButton4Click();      // delete
    void SpeedButton5Click();      // save
    void SpeedButton6Click();      // cancel
    void SpeedButton7Click();      // find
    void SpeedButton8Click();      // previous (the next row of the list)
    void SpeedButton9Click();      // next (the previous row)
    void SpeedButton10Click();     // audit menu
    void SpeedButton11Click();     // print menu
    void SpeedButton12Click();     // close
    void SpeedButton13Click();     // add lines
    void SpeedButton14Click();     // delete a line
    void SpeedButton15Click();     // stock on hand
    void ShenHeYesClick();
    void ShenHeNoClick();
    void NPrAClick();
    void NPrBClick();
    void NPrCClick();
    void NPrDClick();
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
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void applyEditState();
    void setEditing(bool on);
    void showHeader();
    void openDoc(const QString &number);
    void loadDefaults();
    void pick(const QString &kind, const QString &nameField, const QString &idField, const QString &thirdField = {});
    bool actionAllowed(Requisition::TDocAction action);
    bool refusedRight(const QString &flag);
    QVariantMap headerValues() const;
    QVariantList lineValues() const;
    QString checkInput() const;
    bool callServer(Requisition::TDocAction action);
    bool printPrepare(QList<QAbstractItemModel *> &sets, QStringList &names);
    void runPrint(const QString &templateName, bool design);
    void showError(const QString &text);
    void hidePriceColumns();

    QHash<QString, QLineEdit *> m_edits;   // by field name in lower case
    Requisition::TDocAction m_action = Requisition::TDocAction::None;
    TSaveResult m_last;
    bool m_editing = false;
    bool m_shown = false;
    QString m_statusText;
    QString m_openTime;
    QString m_userName, m_userCode, m_loginDate, m_supervisor;
    QString m_ADP, m_EDP, m_ZFP, m_DLP, m_SHP, m_PRP;
    QString m_JJ, m_JE;
    QString m_priceFormat, m_amountFormat, m_qtyFormat;
};
