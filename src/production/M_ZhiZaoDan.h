#pragma once
// TM_ZhiZDan: the manufacturing order window (生产制造单, 9000). One order at a
// time on its paper form (TOrderPaperForm) under the status panel, with the
// remark panel at the bottom. The toolbar actions are the production
// documents' (TProductionDocWindow, on the server-path layer); this window adds the order's rows
// (body, packing, pictures, remark), the carton calculator, the remark save,
// the photo page and the 9000 print.
//
// Browse mode: the paper form is read-only (nothing typed there is lost
// silently), the remark panel is enabled. Edit mode: the form and the
// calculator take input, the remark panel is disabled.

#include "production/productiondocwindow.h"

#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class TOrderPaperForm;
class TProductionFindForm;

class TM_ZhiZDan : public TProductionDocWindow {
    Q_OBJECT
public:
    explicit TM_ZhiZDan(QWidget *parent = nullptr);

    TOrderPaperForm *PaperForm() const { return m_form; }

    QScrollArea *ScrollBox1 = nullptr;
    QFrame *Panel53 = nullptr;                // remark panel
    QLineEdit *EditJianLi = nullptr;          // 建立时间
    QLineEdit *EditXiuGai = nullptr;          // 最后修改时间
    QPlainTextEdit *MemoTOP_BZ = nullptr;     // 特别说明
    QPushButton *BitBtn1 = nullptr;           // 保存 &S

    // The remark as stored for the shown order.
    QString StoredRemark() const { return m_storedRemark; }

public slots:
    void BitBtn1Click();

protected:
    void LoadRows(const QString &no) override;
    void ClearForNew() override;
    void SetEditPanels(bool editing) override;
    QString SaveRefusal() const override;
    void FillSaveArgs(QVariantList &args) const override;
    void PrintData(QList<QAbstractItemModel *> &sets, QStringList &names, QHash<QString, QString> &vars) override;
    QString CloseOutCode() const override;

private:
    TOrderPaperForm *m_form = nullptr;
    TClientDataSet *CDMain = nullptr, *CDBaoZH = nullptr, *CDIMG = nullptr, *CDBZ = nullptr;
    TClientDataSet *CDPrint = nullptr;        // the body as shown, for the print
    QString m_storedRemark;
};
