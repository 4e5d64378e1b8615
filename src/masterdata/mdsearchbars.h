#pragma once
// The two search bars of the goods windows, one in front at a time: the quick
// bar ("选择条件", "输入查询内容", "刷新 &R") and the condition bar ("选择字段",
// "选择条件" with the twelve operators, "查询内容", "刷新 &R"). Enter in a text
// box moves the focus to its "刷新 &R". The window connects the two buttons.

#include "masterdata/mdsearch.h"

#include <QStackedWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class TDBGridEh;

class TSearchBars : public QStackedWidget {
    Q_OBJECT
public:
    explicit TSearchBars(QWidget *parent = nullptr);

    QComboBox *ComboBoxQuickField = nullptr;    // quick bar "选择条件"
    QLineEdit *EditQuick = nullptr;             // quick bar "输入查询内容"
    QPushButton *BtnQuickRefresh = nullptr;     // quick bar "刷新 &R"
    QComboBox *ComboBoxField = nullptr;         // condition bar "选择字段"
    QComboBox *ComboBoxOp = nullptr;            // condition bar "选择条件" ("包含" at first)
    QLineEdit *EditCondition = nullptr;         // condition bar "查询内容"
    QPushButton *BtnConditionRefresh = nullptr; // condition bar "刷新 &R"

    // Fills both field lists from the grid's columns (captions shown, the field
    // as item data) and preselects the column of the field gg.
    void FillFields(const TDBGridEh *grid);
    // Takes fields out of both lists (compared without regard to case): a user
    // without the price right cannot search by price either.
    void RemoveFields(const QStringList &fields);
    bool QuickInFront() const { return currentIndex() == 0; }
    // Brings the other bar to the front.
    void Toggle();
    // The field chosen in a bar (empty when none) and the operator of the condition bar.
    QString QuickField() const;
    QString ConditionField() const;
    TMatchOp ConditionOp() const;
};
