#pragma once
// Tw_xt_sz: the display decimals of quantities, unit prices and amounts (W_system).

#include "core/closeguard.h"
#include "core/inputsnapshot.h"
#include "platform/dataset/rowmark.h"

#include <QPushButton>
#include <QDialog>
#include <QSpinBox>

class QPushButton;
class TADOConnection;

// The decimals as W_system holds them; 0 for an empty value or an empty table.
struct TDisplayDecimals {
    int quantity = 0;
    int price = 0;
    int amount = 0;
    bool operator==(const TDisplayDecimals &) const = default;
};
namespace DisplaySettings {
// The decimals of the first row; mark (when asked) gets that row's change mark,
// empty when the table has no row.
TDisplayDecimals Load(TADOConnection &conn, QString *mark = nullptr);
// Writes every row of W_system (one is expected; an empty table stays empty).
// With the mark Load gave (read), the settings are written only while the first
// row still holds it, the mark moving on; otherwise TDbError with RowMark's
// ListChangedText and nothing written. Throws TDbError.
void Save(TADOConnection &conn, const TDisplayDecimals &d, const TReadMark &read = {});
} // namespace DisplaySettings

// A number box whose value changes only through its arrows.
class TUpDownBox : public QSpinBox {
    Q_OBJECT
public:
    explicit TUpDownBox(QWidget *parent = nullptr);
};

class Tw_xt_sz : public QDialog, public TUnsavedInput {
    Q_OBJECT
public:
    // ---- TUnsavedInput: changed decimals ask before the window closes (X, Esc);
    // "取  消" drops them without a question.
    bool HasUnsavedInput() const override { return BitBtn1->isEnabled() && m_inputAtShow.Differs(); }
    bool SaveUnsavedInput() override;
    void DiscardUnsavedInput() override {}
    void reject() override;

    static constexpr int FuncId = 1002;
    static inline const QString Title = QStringLiteral("系统设置");

    explicit Tw_xt_sz(QWidget *parent = nullptr);

    TUpDownBox *SpinShl = nullptr;   // "数量小数位"
    TUpDownBox *SpinJJ = nullptr;    // "单价小数位"
    TUpDownBox *SpinJE = nullptr;    // "金额小数位"
    QPushButton *BitBtn1 = nullptr;  // "确  定 &O"
    QPushButton *BitBtn2 = nullptr;  // "取  消 &C"

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_shown = false;
    TInputSnapshot m_inputAtShow;
    QString m_mark;   // the settings row's change mark as shown
};
