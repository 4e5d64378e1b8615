#pragma once
// TM_ZhShChJH: the weekly assembly production plan (周计划表, 9001). Per
// department and week the production orders planned for assembly, with a
// quantity for each day from Monday to Sunday. The toolbar actions are the
// production documents' (TProductionDocWindow, on the server-path layer); this
// window adds the header area, the week computation that titles the day
// columns, the week browser, the addressee defaults, the lines grid with its
// menu, export and the 9001 print.
//
// The day columns always follow the plan's own ISO week (Monday to Sunday),
// also when its date is a Sunday; the week browser lists the plans dated from
// Monday 00:00 to the end of Sunday. The header area, the lines and the remark
// take input only in edit mode; the week browser works only in browse mode.

#include "production/productiondocwindow.h"
#include "production/productionrules.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TDBGridEh;

class TM_ZhShChJH : public TProductionDocWindow {
    Q_OBJECT
public:
    explicit TM_ZhShChJH(QWidget *parent = nullptr);

    TClientDataSet *Lines() const { return CD_ZhShChJH_Main; }
    const Production::TWeek &Week() const { return m_week; }
    QLineEdit *HeaderEdit(const QString &column) const;

    QFrame *Panel2 = nullptr;                 // header area
    QComboBox *ComBuMen = nullptr;            // TOP_BUMEN
    QComboBox *ComZhuGuan = nullptr;          // TOP_ZHUGUAN
    QDateEdit *DateRQ1 = nullptr;             // Top_RQ1
    QPushButton *BitBtn1 = nullptr;           // 刷 新
    QFrame *Panel4 = nullptr;                 // week browser
    QDateEdit *DateBrowse = nullptr;
    QPushButton *BitBtn2 = nullptr;           // 显示本时间所在周
    QLineEdit *EditFirstDay = nullptr, *EditLastDay = nullptr;
    TDBGridEh *DBGridEh2 = nullptr;           // 查看窗口
    TDBGridEh *DBGridEh1 = nullptr;           // lines
    QMenu *PopupMenu4 = nullptr;
    QAction *ppmCopy = nullptr, *Patse = nullptr, *CUT1 = nullptr, *DEL1 = nullptr, *N7 = nullptr, *N8 = nullptr,
            *N1 = nullptr, *N2 = nullptr, *N3 = nullptr, *N4 = nullptr, *N5 = nullptr, *NInsert = nullptr;
    QFrame *Panel53 = nullptr;
    QPlainTextEdit *MemoX_BZ = nullptr;

    // Fills the week values from the 周(日期) box and titles the lines grid.
    void ComputePlanWeek();
    // Reopens the lines of the shown plan (discarding unsaved line changes).
    void LoadPlanLines();

public slots:
    void BitBtn1Click();   // addressee defaults
    void BitBtn2Click();   // week browser
    void N5Click();        // export
    void N8Click();        // grid print
    // "粘贴": the clipboard's rows and tab-separated cells into the lines from
    // the current cell on, while editing; false when nothing was written.
    bool PatseClick();

protected:
    void LoadRows(const QString &no) override;
    void ClearForNew() override;
    void SetEditPanels(bool editing) override;
    QString SaveRefusal() const override;
    void FillSaveArgs(QVariantList &args) const override;
    void PrintData(QList<QAbstractItemModel *> &sets, QStringList &names, QHash<QString, QString> &vars) override;
    QString CloseOutCode() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildHeader(QWidget *parent);
    void buildBrowser(QWidget *parent);
    void buildLines();
    void buildMenu();
    void setGridMenuRights();
    int appendLine();   // the new line's row; -1 when none was added
    // The values of line row as the save sends them (dates as yyyy-MM-dd).
    QVariantMap lineValues(int row) const;

    TClientDataSet *CD_ZhShChJH_Main = nullptr;
    THeaderForm m_header{THeaderForm::TStyle::Prefixed(QStringLiteral("DB"))};   // the boxes by column
    Production::TWeek m_week;
};
