#pragma once
// What the engineering goods add dialog (WmainEngGLa.h) and edit dialog
// (WmainEngGLe.h) share: the three groups of boxes "基本资料", "仓库" and "其它信息",
// the pick dialogs behind them, the average price, the Enter key chains and the
// write of the row into the list's client dataset and on to the server. A save
// the server refuses is said so; the row goes back to what the server holds and
// the boxes keep what the user typed.

#include "masterdata/mdcommon.h"

#include "core/closeguard.h"
#include "core/dialogparts.h"
#include "core/inputsnapshot.h"

#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QVariantMap>

class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TWmainEgGL;

// A combo box that says when its list is about to drop down (the category list
// is filled at that moment).
class TDropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;

signals:
    void DropDown();
};

class TEngGoodsDialog : public QDialog, public TUnsavedInput {
    Q_OBJECT
public:
    // ---- TUnsavedInput: typed input asks before the dialog closes (X, Esc, "退出").
    bool HasUnsavedInput() const override { return m_inputAtShow.Differs(); }
    bool SaveUnsavedInput() override;
    void DiscardUnsavedInput() override {}
    void reject() override;

    // The text box of a field (case ignored); null for the combo boxes and the remark.
    QLineEdit *Box(const QString &field) const { return m_boxes.value(field.toLower()); }
    TDropDownComboBox *ComboBoxHpsx = nullptr;    // "货品属性："
    TDropDownComboBox *ComboBoxCk = nullptr;      // "货品存放仓："
    TDropDownComboBox *ComboBoxLeiBie = nullptr;  // "货品所属类别："
    TDropDownComboBox *ComboBoxLb = nullptr;      // "ABC类："
    QPlainTextEdit *MemoRemark = nullptr;         // "货品备注："
    QPushButton *BtnCreator = nullptr;            // "..." beside "创建人代码："
    QPushButton *BtnSubstitute = nullptr;         // "..." beside "替代品货物："
    QPushButton *BtnMaker = nullptr;              // "..." beside "生产厂商："
    QPushButton *BtnTax = nullptr;                // "..." beside "税别："
    QPushButton *BitBtn1 = nullptr;               // "保存 &S"
    QPushButton *BitBtn2 = nullptr;               // "退出 &Q"

    const QString &OpenTime() const { return m_openTime; }
    // The texts of the boxes by field. A pick-only list gives its field only
    // once an item is chosen; the audit state is never written.
    QVariantMap Texts() const;

public slots:
    virtual void BitBtn1Click() = 0;
    void PickPurchaseUnit();   // double click on "采购单位："
    void PickBaseUnit();       // double click on "基本单位"
    void PickMaker();          // "生产厂商："
    void PickSubstitute();     // "替代品货物："
    void PickTax();            // "税别："
    void PickCreator();        // "创建人代码：" (edit dialog, supervisor only)
    void FillCategories();     // the category list drops down

protected:
    TEngGoodsDialog(TWmainEgGL *list, int funcId, bool editing);
    ~TEngGoodsDialog() override;
    void showEvent(QShowEvent *event) override;
    // What the boxes hold once shown (and after each row saved), to tell typed input.
    void TakeInputSnapshot() { m_inputAtShow.Take(this); }
    TInputSnapshot m_inputAtShow;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;
    virtual void FormShow() = 0;

    // Fills the warehouse list from the server (a failure is shown; the list stays empty).
    void fillWarehouses();
    // Shows the values of a row in the boxes.
    void showRow(const QVariantMap &row);
    // Enter in each first field moves the focus to the second ("bz": the remark).
    void setEnterChain(const QList<QPair<QString, QString>> &chain) { m_enterChain = chain; }
    // Shows a refusal and puts the cursor in its box.
    void refuse(const TMdResult &r);
    // Writes the values as a new row of the list (insert) or into its current row
    // and applies the change to the server. Refused by the server: the list goes
    // back to what the server holds and the failure is answered.
    TMdResult post(const QVariantMap &values, bool insert);

    TWmainEgGL *m_list;
    QHBoxLayout *m_buttonRow = nullptr;   // the row of "保存 &S" and "退出 &Q"
    int m_funcId;
    QString m_openTime;
    QHash<QString, QLineEdit *> m_boxes;
    TFieldRows m_rows;   // makes the boxes of m_boxes and their captions

private:
    TDropDownComboBox *combo(const QString &field, const QStringList &items, bool typed);
    void buildBasicGroup(QGridLayout *g, bool editing);
    void buildStockGroup(QGridLayout *g, bool editing);
    void buildOtherGroup(QGridLayout *g, bool editing);
    void connectBoxes();
    QWidget *focusTarget(const QString &field) const;
    void discardUnapplied();

    QList<QPair<QString, QString>> m_enterChain;
    bool m_shown = false;
    bool m_showingRow = false;   // the average price follows typing, not a row being shown
};
