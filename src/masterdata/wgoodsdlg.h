#pragma once
// The goods add dialog "货品增加" (200001) and edit dialog "货品修改" (200002) of
// the goods list: the same fields; the add dialog draws the HP code at save,
// the edit dialog stamps the edit time. Both refresh the list after a save.

#include "masterdata/goods.h"

#include "core/closeguard.h"
#include "core/inputsnapshot.h"

#include <QDialog>
#include <QHash>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Twlmain;

class TGoodsDialog : public QDialog, public TUnsavedInput {
    Q_OBJECT
public:
    // ---- TUnsavedInput: typed input asks before the dialog closes (X, Esc, "退出").
    bool HasUnsavedInput() const override { return m_inputAtShow.Differs(); }
    bool SaveUnsavedInput() override;
    void DiscardUnsavedInput() override {}
    void reject() override;

    QLineEdit *Box(const QString &field) const { return m_boxes.value(field.toLower()); }
    QComboBox *ComboBoxLeiBie = nullptr;   // "货品类别："
    QPlainTextEdit *MemoRemark = nullptr;  // "货品备注："
    QPushButton *BtnCopyModel = nullptr;    // "复制到规格(&F2)"
    QPushButton *BtnUnit = nullptr;        // "..." beside "单位："
    QPushButton *BitBtn1 = nullptr;        // "保存 &S"
    QPushButton *BitBtn2 = nullptr;        // "退出 &Q"
    const QString &OpenTime() const { return m_openTime; }
    QVariantMap Values() const;

public slots:
    void BtnCopyModelClick();
    void BtnUnitClick();
    virtual void BitBtn1Click() = 0;

protected:
    TGoodsDialog(Twlmain *list, int funcId, bool categoryTyped);
    ~TGoodsDialog() override;
    void showEvent(QShowEvent *event) override;
    // What the boxes hold once shown (and after each row saved), to tell typed input.
    void TakeInputSnapshot() { m_inputAtShow.Take(this); }
    TInputSnapshot m_inputAtShow;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;
    virtual void FormShow() = 0;
    void fillCategories();

    Twlmain *m_list;
    int m_funcId;
    QString m_openTime;
    QHash<QString, QLineEdit *> m_boxes;

private:
    bool m_shown = false;
};

class Twladd : public TGoodsDialog {
    Q_OBJECT
public:
    explicit Twladd(Twlmain *list);

public slots:
    void FormShow() override;
    void BitBtn1Click() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void newRow();
    QString m_userName, m_userCode, m_loginDate;
};

class Twledit : public TGoodsDialog {
    Q_OBJECT
public:
    explicit Twledit(Twlmain *list);

public slots:
    void FormShow() override;
    void BitBtn1Click() override;

private:
    QVariantMap m_row;   // the list's record as shown, with its change mark
};
