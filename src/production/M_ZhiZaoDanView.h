#pragma once
// TM_ZhiZDanView: the manufacturing order view (生产制造单查询, rights of 9000).
// The orders on the same paper form as the order window, never edited: from
// here users audit and un-audit, close out, keep the remark, open the photo
// page and print through the report library with the 9000.rls (preview, with
// prices and amounts) and 900001.rls (direct print) templates. Two find
// dialogs: the quick find (精简查找) and the full find (复杂查找). The close-out
// and remark users besides the supervisor are the view's own settings.

#include "production/productiondocwindow.h"

#include <QPointer>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class TOrderPaperForm;

class TM_ZhiZDanView : public TProductionDocWindow {
    Q_OBJECT
public:
    explicit TM_ZhiZDanView(QWidget *parent = nullptr);

    TOrderPaperForm *PaperForm() const { return m_form; }
    TProductionFindForm *QuickFindForm() const { return m_quick; }

    QCheckBox *CheckBoxPrint = nullptr;      // 显示打印窗口
    QScrollArea *ScrollBox1 = nullptr;
    QFrame *Panel53 = nullptr;
    QPlainTextEdit *MemoTOP_BZ = nullptr;
    QPushButton *BitBtn1 = nullptr;          // 保存 &S
    QMenu *PMFind = nullptr;
    QAction *MenuItem1 = nullptr, *MenuItem2 = nullptr;
    // The print menu: the shell's NPrA (preview), NPrC (direct print) and NPrD
    // (designer) under the view's captions; NPrE names the designer's item.
    QMenu *PMPrView = nullptr;
    QAction *NPrE = nullptr;

    QString StoredRemark() const { return m_storedRemark; }

public slots:
    void SpeedButton7Click() override;
    void MenuItem1Click();    // 精简查找
    void MenuItem2Click();    // 复杂查找
    void NPrAClick() override;   // preview (9000.rls), the shell's route
    void NPrDClick() override;   // designer (the supervisor only)
    void NPrEClick() { NPrDClick(); }
    void BitBtn1Click();      // remark

protected:
    void LoadRows(const QString &no) override;
    void ClearForNew() override {}
    void SetEditPanels(bool editing) override;
    QString SaveRefusal() const override { return {}; }
    void FillSaveArgs(QVariantList &) const override {}
    void PrintData(QList<QAbstractItemModel *> &sets, QStringList &names, QHash<QString, QString> &vars) override;
    QString CloseOutCode() const override;
    QString TitleText() const override { return QStringLiteral("生产制造单查询"); }
    bool FromView() const override { return true; }
    // The prints take the server-path routes with the report library's
    // templates (9000.rls, 900001.rls), and no variables.
    bool PreparePrint(QList<QAbstractItemModel *> &sets, QStringList &names) override;
    void RunPrint(const QString &templateName, bool design) override;
    QStringList PrintVariables() const override { return {}; }

private:
    bool printSets(QList<QAbstractItemModel *> &sets, QStringList &names);

    TOrderPaperForm *m_form = nullptr;
    TClientDataSet *CDMainView = nullptr, *CDBZView = nullptr;
    TClientDataSet *CDPrintView = nullptr;   // the body as the paper shows it (tick marks)
    QPointer<TProductionFindForm> m_quick;
    QString m_storedRemark;
};
