#pragma once
// The row "查询条件" [column titles] "内容" [text] [refresh] of the find and list
// dialogs, with the field names behind the titles in a combo box never shown.

#include <QString>

class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;

struct TFieldSearchRow {
    QComboBox *Titles = nullptr;   // "查询条件"
    QComboBox *Fields = nullptr;   // hidden: the field names at the same positions
    QLineEdit *Text = nullptr;     // "内容", named Edit1
    QPushButton *Button = nullptr; // the refresh
};

// Makes the row's controls (in this order, which is their tab order) and lays
// them out on row of grid, the text box in column 3; an empty name leaves a
// control unnamed, an empty buttonText makes no refresh button and an empty
// textLabel no label before the text.
TFieldSearchRow AddFieldSearchRow(QWidget *parent, QGridLayout *grid, int row, const QString &titlesName,
                                  const QString &fieldsName, const QString &buttonName, const QString &buttonText,
                                  const QString &textLabel = QStringLiteral("内容"));
