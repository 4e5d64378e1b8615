#pragma once
// Tw_dj_shh: for a date range, the unaudited, audited and void documents of ten
// kinds on three pages. It only reads; its data comes from the application
// server (CD_shenhe_n, CD_shenhe_y, CD_shenhe_zf through DP_shenhe_n/_y/_zf).

#include <QList>
#include <QWidget>

class QDateEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class TClientDataSet;
class TDBGridEh;

class Tw_dj_shh : public QWidget {
    Q_OBJECT
public:
    static constexpr int FuncId = 1000;
    static inline const QString Title = QStringLiteral("单据审核");

    explicit Tw_dj_shh(QWidget *parent = nullptr);

    QDateEdit *DateTimePicker1 = nullptr;   // "时间"
    QDateEdit *DateTimePicker2 = nullptr;   // "至"
    QPushButton *BitBtn1 = nullptr;         // "显示数据"
    QPushButton *BitBtn2 = nullptr;         // "退  出 &Q"
    QTabWidget *PageControl1 = nullptr;     // "未审核", "已审核", "已作废"
    TClientDataSet *CD_shenhe_n = nullptr;
    TClientDataSet *CD_shenhe_y = nullptr;
    TClientDataSet *CD_shenhe_zf = nullptr;
    QList<TDBGridEh *> Grids;               // one per page, in page order

    void FormShow();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};
