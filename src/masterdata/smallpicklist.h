#pragma once
// The small pick lists (substitute goods, audited stocktakes, vehicles still
// inside the gate, open production orders): one modal window driven by a
// constant descriptor. A condition list and a text box search one column, a
// grid shows the rows, the select button hands back up to three values with
// SetPickResult and closes. The named classes (Tw_main_tdp, Tw_prtlist1,
// TB_CP_List, TFind_SHCH) are this window with their descriptor.

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QVariantMap>
#include <array>
#include <span>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TClientDataSet;
class TDataSet;
class TDBGridEh;

struct TPickCondition {
    const char *caption;
    const char *column;   // nullptr: searches the column of the list's previous search
};

struct TPickColumn {
    const char *field;
    const char *caption;
    int width;
};

// What the exit button "退 出 &Q" does.
enum class TPickExit {
    Select,         // the select action (an empty list refuses and the window stays)
    Close,          // closes; the results stay as they are
    ClearResults,   // stores three empty results and closes
};

struct TSmallPickConsts {
    const char *className;
    const char *caption;
    const char *conditionLabel;    // "查询条件" / "选择条件"
    const char *textLabel;         // "内容" / "输入查询内容"
    std::span<const TPickCondition> conditions;
    int preselected;               // condition chosen when the list opens
    std::span<const TPickColumn> columns;

    // Data: a server provider and the window's client dataset of that name, or
    // (provider nullptr) the data module's query of that name.
    const char *dataSetName;
    const char *provider;

    // Statements. Text search: searchHead + column + " like :pattern" + searchTail,
    // the pattern being '%' + trimmed text + '%'. Date search (dateSql not null):
    // the entry dates from :dateFrom up to, not including, :dateTo (the day after
    // the second date box). With a server provider these are the names of its
    // statements on the server: the search statement takes the column as the
    // choice "col" (searchTail unused).
    const char *openSql;
    const char *searchHead;
    const char *searchTail;
    const char *dateSql;

    const char *refreshCaption;    // text search button
    const char *selectCaption;
    const char *noConditionCaption;   // caption of "请选择条件"
    const char *emptyText;            // select on an empty list
    const char *emptyCaption;
    QMessageBox::Icon emptyIcon;
    std::array<const char *, 3> results;   // fields handed back; nullptr: an empty text
    TPickExit exit;
    bool enterMovesToRefresh;      // Enter in the text box moves the focus to the refresh button
    bool searchAsTyped;            // every change of the text box searches
    const char *sortIndex;         // title clicks sort the rows (client index name); nullptr: no sorting
    const char *countTextField;    // footer "记录数:" under this column ...
    const char *countField;        // ... and the row count under this one; nullptr: no footer
    // Said under the grid while the opening list is empty: where its rows
    // are entered (nullptr: nothing).
    const char *noRowsHint = nullptr;
};

class TSmallPickList : public QDialog {
    Q_OBJECT
public:
    TSmallPickList(const TSmallPickConsts &consts, QWidget *parent = nullptr);
    ~TSmallPickList() override;

    const TSmallPickConsts &Consts() const { return m_consts; }
    TDataSet *DataSet() const;

    QDateEdit *DateTimePicker1 = nullptr;    // "按时间段" (date search only)
    QDateEdit *DateTimePicker2 = nullptr;    // "至"
    QPushButton *BtnDateRefresh = nullptr;   // "刷  新"
    QComboBox *ComboBox1 = nullptr;          // the condition list
    QLineEdit *Edit1 = nullptr;              // the text box
    QPushButton *BtnRefresh = nullptr;
    TDBGridEh *DBGridEh1 = nullptr;
    QLabel *LabelNoRows = nullptr;           // noRowsHint (only with one)
    QPushButton *BitBtn1 = nullptr;          // select
    QPushButton *BitBtn2 = nullptr;          // "退 出 &Q"

    // The statement and parameters of the last search (also the opening one).
    const QString &LastSql() const { return m_lastSql; }

public slots:
    void FormShow();
    void BtnRefreshClick();
    void BtnDateRefreshClick();
    void Edit1Change();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runSearch();
    bool openList(const QString &sql, const QVariantMap &params);
    QString searchColumn() const;

    const TSmallPickConsts &m_consts;
    TClientDataSet *m_client = nullptr;
    QPointer<TDataSet> m_data;
    QString m_lastSql;
    bool m_shown = false;
};
