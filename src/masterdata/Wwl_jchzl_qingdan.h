#pragma once
// "货品清单": a document layout of the main menu that only shows itself (see
// Wwl_jchziliao.h): toolbar, empty header boxes and an empty line grid.

#include <QDialog>

class QLineEdit;
class QToolBar;
class TDBGridEh;

class TW_jchzl_qd : public QDialog {
    Q_OBJECT
public:
    explicit TW_jchzl_qd(QWidget *parent = nullptr);

    QToolBar *ToolBar1 = nullptr;
    QLineEdit *EditDate = nullptr;      // "建立日期"
    QLineEdit *EditNo = nullptr;        // "流水号"
    QLineEdit *EditModel = nullptr;     // "型号/名称"
    QLineEdit *EditHandler = nullptr;   // "经办人"
    QLineEdit *EditMaker = nullptr;     // "制单人"
    QLineEdit *EditRemark = nullptr;    // "备注"
    TDBGridEh *DBGridEh1 = nullptr;
};
