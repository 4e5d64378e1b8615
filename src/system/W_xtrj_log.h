#pragma once
// Tw_xtrj: the operation log viewer. Lists the rows of a date range (the whole
// last day included); the supervisor may also export all of them as a backup
// and clear exactly the rows listed.

#include "platform/grid/gridtypes.h"

#include <QWidget>

class QAction;
class QDateEdit;
class QPushButton;
class TDBGridEh;
class TGridPopupMenu;

class Tw_xtrj : public QWidget {
    Q_OBJECT
public:
    static constexpr int FuncId = 1001;
    static inline const QString Title = QStringLiteral("系统日记");

    explicit Tw_xtrj(QWidget *parent = nullptr);
    ~Tw_xtrj() override;

    QDateEdit *DateTimePicker1 = nullptr;   // "时间"
    QDateEdit *DateTimePicker2 = nullptr;   // "至"
    QPushButton *BitBtn1 = nullptr;         // "显示数据"
    QPushButton *BitBtn2 = nullptr;         // "打  印 &P"
    QPushButton *BitBtn3 = nullptr;         // "导出Excel"
    QPushButton *BitBtn4 = nullptr;         // "日记清空"
    QPushButton *BitBtn5 = nullptr;         // "日记备份"
    QPushButton *BitBtn6 = nullptr;         // "退  出 &Q"
    TDBGridEh *DBGridEh1 = nullptr;         // over the data module's QueryxtrjLog
    TGridPopupMenu *PopupMenu1 = nullptr;
    QAction *NSaveSelected = nullptr;       // "所选数据另存为"

    // 0 closed, 1 shown (nothing listed yet), 2 rows listed.
    int DisplayState() const { return m_state; }

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void NSaveSelectedClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The export of "导出Excel", "日记备份" and "所选数据另存为".
    void exportRows(const QString &nothingText, bool selectionOnly, TExportFormat format = TExportFormat::Text);

    int m_state = 0;
    bool m_shown = false;
    bool m_supervisor = false;
    QString m_supervisorCode;
};
