#pragma once
// Grid tools shared by every window: the please-wait box, column fit,
// title-click sorting, the grid settings dialogs (full and lite), the find
// dialog and the custom filter with its conditions kept for the run.
//
// A "DataSet" argument is the model the grid shows (TDBGridEh::DataSet());
// column numbers are the grid's columns (TDBGridEh::Column).

#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridfilter.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAbstractItemModel;
class QAction;
class QCheckBox;
class QMenu;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QTimer;
class TDataSet;

// ============================================================== wait box

// TFrmWait: the one please-wait box of the process (borderless, on top,
// centred on the desktop, 406 by 48), created on first use and kept.
class TFrmWait : public QWidget {
    Q_OBJECT
public:
    explicit TFrmWait(QWidget *parent = nullptr);
    QString Text() const;
    void SetText(const QString &text);
    bool Animating() const;
    void StartAnimation();
    void StopAnimation();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *Label1 = nullptr;
    QWidget *Animate1 = nullptr;
    QTimer *m_timer = nullptr;
    int m_frame = 0;
};

// A non-empty text shows the box with that text (repainted at once, since the
// caller's work holds the event loop); an empty text hides it.
void ShowWaitMessage(const QString &Text);
// The box, once it exists (nullptr before the first call).
TFrmWait *WaitBox();

// Hides the wait box when it leaves scope, also when an error passes:
//   TWaitMessage wait(QStringLiteral("正在查找数据，请等候..."));
class TWaitMessage {
public:
    explicit TWaitMessage(const QString &text) { ShowWaitMessage(text); }
    ~TWaitMessage() { ShowWaitMessage(QString()); }
    TWaitMessage(const TWaitMessage &) = delete;
    TWaitMessage &operator=(const TWaitMessage &) = delete;
};

// ============================================================== column fit and sorting

// Fits every shown column to its title and the rows in sight.
void AutoFitGridColumns(TDBGridEh *Grid);

// Title click over a local query: a column without field is ignored; no
// marker becomes the down marker; down sorts ascending, up descending.
void SortAdoGridByColumn(TDBGridEh *Grid, int Column);
// Title click over a client dataset: nothing while the dataset is closed; the
// current sort is dropped, then the rows are sorted by the column ascending for
// the down marker and descending otherwise. IndexName names the sort as the
// windows call it; the grid keeps one sort at a time.
void SortClientGridByColumn(const QString &IndexName, TDBGridEh *Grid, int Column);

// ============================================================== grid settings

// The rights the settings dialogs read when shown.
struct TGridSettingsRights {
    QString JJ;                       // unit prices visible
    QString JE;                       // amounts visible
    QString EXE;                      // copy and export allowed
    QString ColSelectRight;           // grid-settings context: right
    QString ColSelectMode;            // grid-settings context: mode ("2": audit works on selected rows)
    QString GoodsEntryWithoutAudit;   // first extra right
    // From the login state, the grid-settings context and the extra rights.
    static TGridSettingsRights Current();
};

// One line of the column list while the dialog is open.
struct TColSelectItem {
    int Column = -1;          // the grid column
    QString FieldName;
    QString Title;
    bool Visible = true;
    bool ReadOnly = false;
    bool TitleButton = true;
    TColumnFooter Footer;
    bool Locked = false;      // price or amount column the user may not show or hide
    QString Caption() const { return Title + u'[' + FieldName + u']'; }
};

// What the settings dialogs edit, apart from their widgets.
class TColSelectState {
public:
    explicit TColSelectState(bool lite) : m_lite(lite) {}
    bool Lite() const { return m_lite; }

    // Reads the grid. With EXE 'N' multi-selection is switched off in the grid
    // at once (also when the dialog is cancelled afterwards).
    void Load(TDBGridEh *grid, const TGridSettingsRights &rights);
    // Writes the settings back into the grid, in the order the dialog does.
    void Apply(TDBGridEh *grid) const;

    QVector<TColSelectItem> Items;   // in list order
    bool Totals = false;
    int FrozenCols = 0;
    int FrozenMax = 0;               // columns less 1
    QColor OddRowColor;
    int FontSize = 9;
    QString FontName;
    bool MultiSelect = false;
    bool MultiSelectLocked = false;

    // False when the line is locked.
    bool SetChecked(int line, bool visible);
    void MoveLine(int from, int to);

    // The columns locked for users without price (JJ) or amount (JE) rights.
    static QStringList PriceFields(bool lite);
    static QStringList AmountFields(bool lite);

private:
    bool m_lite;
};

// TFrmColSelect: the full dialog "表格设置" of list and report grids.
class TFrmColSelect : public QDialog {
    Q_OBJECT
public:
    TFrmColSelect(TDBGridEh *grid, const TGridSettingsRights &rights, QWidget *parent = nullptr,
                  bool lite = false);
    TColSelectState &State() { return m_state; }
    void ResetClick();   // "重  置 &R": discards every change made in the dialog
    void OkClick();      // "确  定 &O"

    QListWidget *ListBox1 = nullptr;      // 字段列表：
    QComboBox *ComboFont = nullptr;       // 字体
    QPushButton *ButtonColor = nullptr;   // 颜色
    QSpinBox *SpinFontSize = nullptr;     // 字体大小
    QSpinBox *SpinFrozen = nullptr;       // 固定列
    QCheckBox *CheckTotals = nullptr;     // 显示合计栏
    QCheckBox *CheckMulti = nullptr;      // 允许选择多列或多行
    QPushButton *BitBtnReset = nullptr;
    QPushButton *BitBtnOk = nullptr;
    QPushButton *BitBtnCancel = nullptr;

private:
    void showState();
    void readControls();
    void setColorButton(const QColor &c);

    QPointer<TDBGridEh> m_grid;
    TGridSettingsRights m_rights;
    TColSelectState m_state;
    bool m_filling = false;
};

// TFrmColSelect1: the lite dialog of the document windows' line grids
// (column list, colour, frozen columns, totals row).
class TFrmColSelect1 : public TFrmColSelect {
    Q_OBJECT
public:
    TFrmColSelect1(TDBGridEh *grid, const TGridSettingsRights &rights, QWidget *parent = nullptr)
        : TFrmColSelect(grid, rights, parent, true) {}
};

// Nothing when the grid is missing or shows no dataset; otherwise the modal dialog.
void ShowGridSettings(TDBGridEh *Grid);
void ShowGridSettingsLite(TDBGridEh *Grid);

// ============================================================== find

// TfrmFindPublic: "数据查找..." — finds the next row whose value in a chosen
// column contains the text typed.
class TfrmFindPublic : public QDialog {
    Q_OBJECT
public:
    TfrmFindPublic(QAbstractItemModel *dataSet, TDBGridEh *grid, QWidget *parent = nullptr);

    // Fills the lists from the grid. FieldIndex >= 0 preselects that grid
    // column (when shown), otherwise "gg" or the first; FindText non-empty is
    // proposed instead of the text searched last.
    void Fill(const QString &findText = QString(), int fieldIndex = -1);
    void FindClick();   // "查  找 (&F)": with the chosen direction; closes on a match
    void NextClick();   // "下一个 (&N)": from the row after the current one; stays open
    bool Found() const { return m_found; }
    int ChosenColumn() const;   // grid column, -1 when none

    QLineEdit *EditName = nullptr;       // 查找内容：
    QComboBox *ComboField = nullptr;     // 查找字段： (grid column in the item data)
    QComboBox *ComboDirection = nullptr; // 搜索方向：
    QCheckBox *CheckWhole = nullptr;     // 全字匹配
    QCheckBox *CheckCase = nullptr;      // 区分大小写
    QPushButton *BitBtnFind = nullptr;
    QPushButton *BitBtnNext = nullptr;
    QPushButton *BitBtnCancel = nullptr;

    void done(int r) override;

private:
    bool search(bool fromStart, bool closeOnMatch);
    void textEdited(const QString &text);

    QPointer<QAbstractItemModel> m_dataSet;
    QPointer<TDBGridEh> m_grid;
    bool m_found = false;
};

// Both forms serve: the short one proposes the text searched last; the long
// one also hands back the text and grid column last used. True when a row was
// found and made current.
bool FindInGrid(QAbstractItemModel *DataSet, TDBGridEh *Grid);
bool FindInGrid(QAbstractItemModel *DataSet, QString &FindText, int &FieldIndex, TDBGridEh *Grid);

// Moves a TDataSet's cursor along with the grid's current row (and back), so
// windows that read the current row of their dataset see the row the user chose.
void BindGridCursor(TDBGridEh *Grid, TDataSet *DataSet);

// ============================================================== custom filter

// The conditions kept for the run, one entry per dataset, keyed by the name of
// the dataset's owner, "." and the dataset's name (e.g. "fm_data.QView7000").
QString CustomFilterKey(const QAbstractItemModel *DataSet);
QStringList CustomFilterRows(const QString &Key);
void SetCustomFilterRows(const QString &Key, const QStringList &Rows);   // empty: the entry goes
void ClearCustomFilterRows();

// How a condition row is listed: " label 操作符 value ;", rows after the first
// beginning with "并且" or "或者".
QString CustomFilterRowDisplay(const TFilterCondition &condition, bool first);

// TKingFilterDialog: the filter component, made for one call; TKingFilter its window.
class TKingFilter;
class TKingFilterDialog {
public:
    TKingFilterDialog(QAbstractItemModel *dataSet, TDBGridEh *grid);
    // Shows the window modally; true when "筛    选" closed it.
    bool Execute();
    // Without a window (tests, tools): the steps the window's buttons take.
    bool Open();                       // false (and says so) when the dataset is missing
    bool Confirm(const QStringList &rows);   // "筛    选" with these rows
    QString Key() const { return m_key; }
    TDBGridEh *Grid() const { return m_grid; }
    QAbstractItemModel *DataSet() const { return m_dataSet; }

private:
    QPointer<QAbstractItemModel> m_dataSet;
    QPointer<TDBGridEh> m_grid;
    QString m_key;
};

class TKingFilter : public QDialog {
    Q_OBJECT
public:
    TKingFilter(TKingFilterDialog *owner, QWidget *parent = nullptr);

    QStringList Rows() const { return m_rows; }
    void ChooseColumn(int index);        // fills operators and values
    void AddClick();                     // 添加条件
    void DeleteClick();                  // 删除条件
    void ReplaceClick();                 // 替换条件
    void ClearClick();                   // 清除条件
    void FilterClick();                  // 筛    选
    void LoadRow(int row);               // double click on a condition

    QListWidget *ListConditions = nullptr;   // 筛选条件(&T)
    QComboBox *ComboField = nullptr;         // 查询字段(&I):
    QComboBox *ComboOperator = nullptr;      // 条件(&C):
    QComboBox *ComboValue = nullptr;         // 值(&V):
    QComboBox *ComboLink = nullptr;          // 并且 / 或者

private:
    void showRows();
    TFilterCondition editorsCondition() const;

    TKingFilterDialog *m_owner;
    QStringList m_rows;
};

// "数据滤器": the custom filter of the grid's dataset.
void ShowCustomFilter(QAbstractItemModel *DataSet, TDBGridEh *Grid);

// ============================================================== the grid pop-up

// The pop-up menu the list and report windows give their grids, with its
// items in the windows' order and shortcuts. Each item acts on the grid;
// the rights decide what is enabled each time the menu opens (PRP for print,
// EXE for copy, cut, delete, select all and save-selection).
class TGridPopupMenu : public QObject {
    Q_OBJECT
public:
    TGridPopupMenu(TDBGridEh *grid, QWidget *window);
    QMenu *Menu() const { return m_menu; }
    // Rights as the window read them when shown ('Y'/'N'/empty).
    void SetRights(const QString &PRP, const QString &EXE);
    // The page header of the grid print ("%[Today]" is set to today's date).
    void SetPrintTitle(const QString &title);
    // 网格编辑 opens the lite settings dialog (document line grids).
    void SetLiteSettings(bool lite) { m_lite = lite; }
    // 所选数据另存为 proposes this file name (the window title).
    void SetExportName(const QString &name) { m_exportName = name; }

    // The filter-row item (数据筛选) follows its own clicks and toggles the grid's title filter row.
    QAction *NGridCopy = nullptr;
    QAction *NGridCut = nullptr;
    QAction *NGridDel = nullptr;
    QAction *NGridSelectAll = nullptr;
    QAction *NGridPrint = nullptr;
    QAction *NGridOptimize = nullptr;
    QAction *NGridColEditor = nullptr;
    QAction *NGridFindPublic = nullptr;
    QAction *NGridFilter = nullptr;
    QAction *NGridDataFilter = nullptr;
    QAction *NGridSaveFile = nullptr;
    // Applies the enabling rules (run whenever the menu is about to show).
    void UpdateGridPopup();

signals:
    void DataFilterToggled(bool on);

private:
    QPointer<TDBGridEh> m_grid;
    QPointer<QWidget> m_window;
    QMenu *m_menu;
    QString m_prp, m_exe;
    QString m_exportName;
    bool m_lite = false;
};
