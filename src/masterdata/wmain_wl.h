#pragma once
// The goods list "货品资料管理" (function 2000): goods by category tree, quick
// and condition search, add and edit through the dialogs of wgoodsdlg.h,
// deletion by the creator or the supervisor, export and print. An MDI child
// with one instance.

#include "masterdata/goods.h"
#include "platform/dataset/adoquery.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class TDBGridEh;
class TGridPopupMenu;
class TSearchBars;

// The goods tree of the goods list and the goods picker: the root labelled
// with the first name1 of Wwl_huocang, every category as the root's first
// child (so they stand in the reverse of the query's order), fully expanded,
// the root selected. A failing category query is shown over messageParent.
// False when the categories could not be read because the database (or the
// server) could not be reached: that was said, and nothing more is read.
bool FillGoodsTree(QTreeWidget *tree, QWidget *messageParent);

class Twlmain : public QWidget {
    Q_OBJECT
public:
    explicit Twlmain(QWidget *parent = nullptr);
    ~Twlmain() override;

    inline static const int FuncId = Goods::ListFuncId;

    // The batch update window (built elsewhere) is opened through this hook with
    // the list as owner, the selected codes (each cut to 30 characters), the
    // change marks the list read them with, and the grid's columns (field, caption).
    using TBatchUpdateHook = std::function<void(QWidget *owner, const QStringList &codes, const QStringList &marks,
                                                const QList<QPair<QString, QString>> &columns)>;
    static void SetBatchUpdateHook(TBatchUpdateHook hook);

    QToolButton *BtnCatalog = nullptr;     // "隐藏目录 &M" / "显示目录 &M"
    QToolButton *BtnAdd = nullptr;         // "增加货品 &A"
    QToolButton *BtnEdit = nullptr;        // "修改货品 &E"
    QToolButton *BtnDelete = nullptr;      // "删除货品 &D"
    QToolButton *BtnSwitch = nullptr;      // "定位模糊查询" / "动态模糊查询"
    QToolButton *BtnExcel = nullptr;       // "导出Excel"
    QToolButton *BtnPrint = nullptr;       // "打印 &P"
    QToolButton *BtnShowAll = nullptr;     // "显示数据 &O"
    QToolButton *BtnExit = nullptr;        // "退 出 &Q"
    QToolButton *BtnGroup = nullptr;       // "增加组" (never shown)
    TSearchBars *SearchBars = nullptr;
    QComboBox *ComboBoxQuickField = nullptr;   // quick bar "选择条件"
    QLineEdit *EditQuick = nullptr;            // quick bar "输入查询内容"
    QPushButton *BtnQuickRefresh = nullptr;    // quick bar "刷新 &R"
    QComboBox *ComboBoxField = nullptr;        // condition bar "选择字段"
    QComboBox *ComboBoxOp = nullptr;           // condition bar "选择条件"
    QLineEdit *EditCondition = nullptr;        // condition bar "查询内容"
    QPushButton *BtnConditionRefresh = nullptr;// condition bar "刷新 &R"
    QWidget *PanelTree = nullptr;              // "树 型 目 录"
    QTreeWidget *TreeView1 = nullptr;
    TDBGridEh *DBGridEh1 = nullptr;
    TGridPopupMenu *PopupMenu1 = nullptr;
    QAction *NBatchUpdate = nullptr;           // "数据批量更新"
    QMenu *PopupMenu2 = nullptr;               // the print menu
    QAction *NPrA = nullptr;                   // "&A 打印预览 "
    QAction *NPrB = nullptr;                   // "&B 打印预览(不打印单价)"
    QAction *NPrC = nullptr;                   // "&C 直接打印(无预览)"
    QAction *NPrD = nullptr;                   // "&D 网格打印(全部网格数据)"
    QAction *NPrE = nullptr;                   // "&E 打印报表设计"
    QCheckBox *CheckBoxPrintDialog = nullptr;  // "显示打印窗口" (hidden, ticked)

    TADOQuery *Query() const { return m_query; }
    const QString &OpenTime() const { return m_openTime; }
    // The unit-price flag (JJ) read when the list was shown.
    const QString &PriceRight() const { return m_jj; }

public slots:
    void FormShow();
    void BtnCatalogClick();
    void BtnAddClick();
    void BtnEditClick();
    void BtnDeleteClick();
    void BtnSwitchClick();
    void BtnExcelClick();
    void BtnPrintClick();
    void BtnShowAllClick();
    void BtnExitClick();
    void BtnGroupClick();
    void BtnQuickRefreshClick();
    void BtnConditionRefreshClick();
    void TreeView1DblClick();
    void BatchUpdateClick();
    // Runs a statement of the list under the wait box.
    void OpenList(const QString &sql, const QVariantMap &params = {});
    // Reloads the list with its last statement; the cursor goes to the code when given.
    void Refresh(const QString &locateCode = QString());

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool ownerRule(bool edit);
    bool deleteCurrent();
    bool deleteRows(const QVector<int> &sourceRows);

    QPointer<TADOQuery> m_query;
    QString m_openTime;
    QString m_rightAdd, m_rightEdit, m_rightDelete, m_supervisor;
    QString m_priceFmt, m_amountFmt, m_qtyFmt, m_jj, m_je, m_prp, m_exe;
    bool m_shown = false;
};
