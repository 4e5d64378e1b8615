#pragma once
// Tw_pdzy_zl (300600, "货品资料盘点筛选"): the goods selection of the
// stocktake. Lists the goods of a warehouse, a warehouse and category, or one
// goods code (picked through the goods picker, receiving code 53), each with
// its receipts and issues within a period by the wide stock formula (loans as
// the stocktake's "含借出\还入否" box says); "数据整理本月有动过数据" drops
// the goods that did not move; "选定资料" appends every remaining row to the
// stocktake (goods already on it are not added twice). Writes nothing to the
// database. Opened modally by the stocktake's "批量导入货品".

#include "core/goodspick.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QPushButton;
class TClientDataSet;
class TDBGridEh;
class TGridPopupMenu;
class Tw_pdzy;

class Tw_pdzy_zl : public QDialog, public TGoodsReceiver {
    Q_OBJECT
public:
    explicit Tw_pdzy_zl(Tw_pdzy *stocktake, QWidget *parent = nullptr);
    ~Tw_pdzy_zl() override;

    // TGoodsReceiver (code 53): the picked code becomes the goods filter.
    void ReceiveGoodsCode(const QString &bm) override;

    QDateEdit *DateTimePicker1 = nullptr;   // 时间
    QDateEdit *DateTimePicker2 = nullptr;   // 至
    QComboBox *ComboBoxCK = nullptr;        // 盘点仓库
    QComboBox *ComboBoxLB = nullptr;        // 中分类
    QLineEdit *EditBM = nullptr;            // the goods code (hidden)
    QPushButton *BtnShow = nullptr;         // 显示数据
    QPushButton *BtnSelect = nullptr;       // 选定资料
    QPushButton *BtnExport = nullptr;       // 导出资料
    QPushButton *BtnTidy = nullptr;         // 数据整理本月有动过数据
    QPushButton *BtnPrint = nullptr;        // 打  印 &P
    QPushButton *BtnExit = nullptr;         // 退  出 &Q
    TDBGridEh *DBGridEh1 = nullptr;
    TClientDataSet *Q300600 = nullptr;
    TGridPopupMenu *GridMenu = nullptr;
    QMenu *PrintMenu = nullptr;

public slots:
    void FormShow();
    void ComboBoxCKChange();
    void BtnShowClick();
    void BtnTidyClick();
    void BtnSelectClick();
    void BtnExportClick();
    void BtnPrintClick();
    void NPrAClick();   // preview
    void NPrBClick();   // direct print
    void NPrCClick();   // grid print
    void NPrDClick();   // design

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool runQuery(const QString &warehouse, const QString &category, const QString &code);
    void fillCategories();
    bool openCompany();
    QStringList printConditions() const;

    Tw_pdzy *m_stocktake;
    bool m_shown = false;
    QString m_prp, m_exe, m_supervisor, m_user;
};
