#pragma once
// TDocSearchForm: what the find dialogs and the transfer list dialogs of the
// purchase chain share: a list of documents of one header table in a data-module
// query, searched by date range ("按时间段" ... "至") or by the text of one of the
// grid's columns ("查询条件", "内容"), with the count in the caption
// ("查找" + label + "(共N笔)") and in the footer of the number column.

#include "platform/dataset/adoquery.h"
#include "purchasing/transfer/listsql.h"

#include <QDialog>
#include <QPointer>
#include <QVector>

class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class TDBGridEh;
struct TColumnEh;

class TDocSearchForm : public QDialog {
    Q_OBJECT
public:
    QDateEdit *DateTimePicker1 = nullptr;   // "按时间段"
    QDateEdit *DateTimePicker2 = nullptr;   // "至"
    QPushButton *BtnDateRefresh = nullptr;  // "刷  新"
    QComboBox *ComTitle6 = nullptr;         // "查询条件": the column titles
    QComboBox *ComField6 = nullptr;         // hidden: the field names at the same positions
    QLineEdit *Edit1 = nullptr;             // "内容"
    QPushButton *BtnRefresh = nullptr;      // "刷  新 &R"
    TDBGridEh *DBGridEh1 = nullptr;
    QPushButton *BitBtn1 = nullptr;         // "选 定 &X"
    QPushButton *BitBtn2 = nullptr;         // "退 出 &Q"

    TADOQuery *ListQuery() const { return m_query; }
    const TListSearch &LastSearch() const { return m_search; }

    // The grid's columns, field names into ComField6 and titles into ComTitle6.
    void FillFieldChoices();
    // The count footer on the number column and the caption with the count.
    void ShowListCount();
    // Runs the list for mode (and the last dates, field and text); false when the
    // statement failed (the user was told) or could not be built.
    bool RunListQuery(TListMode mode);

public slots:
    void BtnDateRefreshClick();   // the date range, both days included
    void BtnRefreshClick();       // the chosen column contains the text

protected:
    // query: the data-module list; openCondition: added to every search (may be
    // empty); captionLabel: between "查找" and "(共"; dateButton: the caption of
    // the date search's button.
    TDocSearchForm(TADOQuery *query, QString headerTable, QString openCondition, QString captionLabel,
                   const QVector<TColumnEh> &columns, const QString &dateButton, QWidget *parent);

    // Where a family adds its own controls, between the search rows and the grid.
    QHBoxLayout *ExtraRow() const { return m_extraRow; }
    // After every list query that ran.
    virtual void ListQueryRan() {}
    // The statement of a search; by default the supplier list of the header table.
    virtual TSqlStatement ListStatement(const TListSearch &search) const;
    const QString &HeaderTable() const { return m_headerTable; }
    // Sets the date pickers to the first of the month and today.
    void ResetDates();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<TADOQuery> m_query;
    QString m_headerTable;
    QString m_openCondition;
    QString m_captionLabel;
    QHBoxLayout *m_extraRow = nullptr;
    TListSearch m_search;
};
