#pragma once
// "物料资料" and "货品清单": two windows of the main menu that only show their
// layout. None of their controls acts and their datasets are never opened;
// the window's close box closes them.

#include <QDialog>

class QComboBox;
class QLineEdit;
class QToolBar;
class TDBGridEh;

// "物料资料": toolbar, search bar and an empty goods grid.
class TW_jchzl : public QDialog {
    Q_OBJECT
public:
    explicit TW_jchzl(QWidget *parent = nullptr);

    QToolBar *ToolBar1 = nullptr;     // "增加货品", "修改货品", "删除货品", "退 出"
    QComboBox *ComboBox1 = nullptr;   // "选择条件"
    QLineEdit *Edit1 = nullptr;       // "输入查询内容"
    TDBGridEh *DBGridEh1 = nullptr;
};
