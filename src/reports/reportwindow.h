#pragma once
// TReportWindow: the one report window of the program. A period, an optional
// partner (or department) filter and the buttons 显示数据 / 导出 / 打印 / 退出
// above one read-only grid with footers, a status bar, the grid pop-up and a
// print menu. What a report shows comes from its TReportConsts; the window
// itself is the same for every member (detail lists, statistics, summaries).
//
// Data: the result lives in the data module as the query "QView" + function ID,
// so it outlives the window; the per-class view state (TReportViewState) keeps
// what the user chose for the rest of the run. A reopened window shows the last
// result at once, with export and print enabled when a result was run.
//
// Rules:
// - The partner box filters by the picked code while it shows the picked name;
//   a name typed by hand (or a picked name changed) filters by that name, bound.
// - A start date after the end date is refused with a message; nothing runs.
// - Export and print are enabled only once a query has run in this run.
// - Rights are the window's own row for its function ID, read when it is shown:
//   JJ hides unit prices, JE amounts, PRP refuses print, EXE export and copy;
//   only 'N' refuses. The priced print needs JJ and JE, design the supervisor.
// - The grid never edits, cuts or deletes: the result is for reading.
//
// A variant that gets its rows elsewhere (the application server) subclasses
// the window and replaces ResultSet() and RunReportQuery().

#include "reports/reportconsts.h"
#include "reports/reportsql.h"

#include <QColor>
#include <QWidget>

class QAction;
class QCheckBox;
class QHBoxLayout;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class TDataSet;
class TDBGridEh;
class TGridPopupMenu;
class TPrintDBGridEh;

// What a report class remembers between its windows, for the rest of the run.
struct TReportViewState {
    QString DateFrom;          // "yyyy-MM-dd" of the last run
    QString DateTo;
    TPartyFilter Party;        // the partner filter of the last run
    QString PartyText;         // its name as printed ("全部" without filter)
    bool ShownOnce = false;    // a query has run: export and print are enabled
    bool VoidRowsShown = false;// detail lists: void documents included (drawn in red)
    bool FilterRowOn = false;  // the grid's title filter row is on
};
TReportViewState &ReportViewState(const QString &className);
// A new run (tests): every class forgets its state.
void ResetReportViewStates();

// The five print routes of the print menu.
enum class TPrintRoute { Priced, Unpriced, Direct, Grid, Design };

// The rights a report window works with.
struct TReportRights {
    QString JJ, JE, PRP, EXE;
    bool Supervisor = false;
};

// Why a print route is refused ("" when allowed), in the system's words.
QString PrintRouteRefusal(TPrintRoute route, const TReportRights &rights);
// Why export is refused ("" when allowed).
QString ExportRefusal(const TReportRights &rights);

inline const QString ReportWaitText = QStringLiteral("正在查找数据，请等候...");
inline const QString ReversedPeriodText = QStringLiteral("开始日期不能晚于结束日期，请重新选择时间！");
inline const QString ReportFailedText = QStringLiteral("数据查询失败，请检查网络或稍后再试！");

class TReportWindow : public QWidget {
    Q_OBJECT
public:
    explicit TReportWindow(const TReportConsts &consts, QWidget *parent = nullptr);
    ~TReportWindow() override;

    const TReportConsts &Consts() const { return m_consts; }
    TReportViewState &State() const;
    const TReportRights &Rights() const { return m_rights; }
    // The conditions the next 显示数据 would run with (after the date check).
    TReportQuery CurrentQuery() const;
    // The rows shown: the data module's "QView" + function ID.
    virtual TDataSet *ResultSet() const;
    // The text colour of a result row: red for a void document in a detail list.
    QColor RowTextColor(int sourceRow) const;

    // Controls, by the names the report windows have always used.
    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QLabel *Label3 = nullptr;          // the partner caption
    QLineEdit *Edit1 = nullptr;        // partner name, typed or picked
    QLineEdit *Edit2 = nullptr;        // hidden code of the picked partner ("Edit2" or "EditID")
    QPushButton *BitBtn4 = nullptr;    // "..."
    QPushButton *BitBtn1 = nullptr;    // 显示数据
    QPushButton *BitBtn5 = nullptr;    // 导出Excel / 导出资料
    QPushButton *BitBtn2 = nullptr;    // 打 印 &P
    QPushButton *BitBtn3 = nullptr;    // 退 出 &Q
    QCheckBox *CheckBoxPrint = nullptr;
    QCheckBox *CheckBoxShenHe = nullptr;
    QCheckBox *CheckBoxFilter = nullptr;
    QCheckBox *CheckBoxClear = nullptr;
    QLabel *LabelAct = nullptr;
    TDBGridEh *DBGridEh1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusPanel0 = nullptr;
    QLabel *StatusPanel1 = nullptr;
    TGridPopupMenu *PopupMenu1 = nullptr;
    QMenu *PopupMenuPr = nullptr;
    QAction *NPrA = nullptr;
    QAction *NPrB = nullptr;
    QAction *NPrC = nullptr;
    QAction *NPrD = nullptr;
    QAction *NPrE = nullptr;

    // Handlers. BitBtn1Click answers whether a query ran.
    virtual void FormShow();
    virtual bool BitBtn1Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void Edit1Change(const QString &text);
    void CheckBoxShenHeClick();
    void CheckBoxFilterClick();
    void CheckBoxClearClick();
    void NPrAClick() { PrintRoute(TPrintRoute::Priced); }
    void NPrBClick() { PrintRoute(TPrintRoute::Unpriced); }
    void NPrCClick() { PrintRoute(TPrintRoute::Direct); }
    void NPrDClick() { PrintRoute(TPrintRoute::Grid); }
    void NPrEClick() { PrintRoute(TPrintRoute::Design); }
    // Runs a route after its rights check; false when refused.
    bool PrintRoute(TPrintRoute route);
    // A server summary's grid print as "打 印 &P" previews it: the title, and
    // under it the company, the period of the shown result and the print moment.
    TPrintDBGridEh *SummaryGridPrinter() const;

protected:
    // Runs the query of the conditions into ResultSet(). Throws TDbError.
    virtual void RunReportQuery(const TReportQuery &query);
    // Asked by 显示数据 after the period check: false stops the run (a member
    // with conditions of its own has told the user why).
    virtual bool MayRunReport() { return true; }
    // Why a print route is refused for this window ("" when allowed) and the
    // template it prints on.
    virtual QString RouteRefusal(TPrintRoute route) const;
    virtual QString RouteTemplate(TPrintRoute route) const;
    // The conditions of the result, for the header of a print.
    virtual QStringList printVariables() const;
    void setResultReady(bool ready);
    // The first row of the top panel (a member adds its own controls there)
    // and the captions around the period.
    QHBoxLayout *TopRow1 = nullptr;
    QLabel *LabelTime = nullptr;
    QLabel *LabelTo = nullptr;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTopPanel();
    void buildGrid();
    void buildStatusBar();
    void buildPrintMenu();
    void applyRights();
    QString statusText(int rows) const;

    const TReportConsts &m_consts;
    TReportRights m_rights;
    QString m_pickedName;
    bool m_shown = false;
};
