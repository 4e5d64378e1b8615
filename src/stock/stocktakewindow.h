#pragma once
// The stocktake Tw_pdzy (3006) and its two adjustments Twdj_dzd (3007) and
// Twdj_djd (3008): members of the stock document family (stockdocwindow.h)
// with behaviour of their own.
//
// Tw_pdzy: lines from the goods picker ("增行 &+", "抽检导入货品") or the
// goods selection ("批量导入货品", stocktakeselect.h); book quantities at
// the cut-off "截止日期" for all lines from one grouped statement
// ("计算帐本数量", stocktakerules.h); the counted quantity typed per line and
// its difference (red when short); "存货调增" / "存货调减" open the
// adjustments in their own size and position; "导Excel"; un-audit refused
// while an adjustment made from it exists.
//
// TAdjustmentWindow: lines only from an audited stocktake, picked by number;
// a changed stocktake number replaces the lines, asking first when there are
// some; the audit writes the stocktake's link in the same transaction.

#include "stock/stockdocwindow.h"

#include <QPointer>

class QCheckBox;
class QPushButton;
class TGridPopupMenu;

class Tw_pdzy : public TStockDocWindow {
    Q_OBJECT
public:
    explicit Tw_pdzy(QWidget *parent = nullptr);

    QDateEdit *DBDateJSDate = nullptr;       // 截止日期
    QCheckBox *CheckBoxLoans = nullptr;      // 含借出\还入否
    QPushButton *BtnBatchImport = nullptr;   // 批量导入货品
    QPushButton *BtnSpotImport = nullptr;    // 抽检导入货品
    QPushButton *BtnBookQty = nullptr;       // 计算帐本数量
    QToolButton *SpeedButtonDZ = nullptr;    // 存货调增
    QToolButton *SpeedButtonDJ = nullptr;    // 存货调减
    QToolButton *SpeedButtonExcel = nullptr; // 导Excel
    QWidget *ActionPanel = nullptr;
    TGridPopupMenu *GridMenu = nullptr;

    bool CountLoans() const;
    // Appends goods lines (ck, bm, mcxh, gg, dw) of the goods selection; a goods
    // already on the stocktake is not added again. Answers the lines added.
    int ImportGoodsLines(const QVector<QVariantMap> &rows);

public slots:
    void BtnBatchImportClick();
    void BtnBookQtyClick();
    void SpeedButtonDZClick();
    void SpeedButtonDJClick();
    void SpeedButtonExcelClick();

protected:
    void AuditDoc(bool audit) override;
    void NewDocDefaults() override;
    bool BookCountsLoans() const override { return CountLoans(); }
    void SayRightTips() override;   // 导Excel too
};

class TAdjustmentWindow : public TStockDocWindow {
    Q_OBJECT
public:
    TAdjustmentWindow(const TStockDocConsts &consts, QWidget *parent = nullptr);
    ~TAdjustmentWindow() override;

    // Fills the lines from the stocktake named in "盘点单号" (after a pick, or
    // when the field takes the focus while editing) unless they came from it.
    void LinesFromStocktake();

public slots:
    void BitBtnPDClick() override;

protected:
    void AuditDoc(bool audit) override;
    void NewDocDefaults() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_linesFrom;   // the stocktake the shown lines came from
};

class Twdj_dzd : public TAdjustmentWindow {
    Q_OBJECT
public:
    explicit Twdj_dzd(QWidget *parent = nullptr) : TAdjustmentWindow(StockDocs::Dzd, parent) {}
};

class Twdj_djd : public TAdjustmentWindow {
    Q_OBJECT
public:
    explicit Twdj_djd(QWidget *parent = nullptr) : TAdjustmentWindow(StockDocs::Djd, parent) {}
};
