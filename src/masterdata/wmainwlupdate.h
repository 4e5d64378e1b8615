#pragma once
// The batch update "数据批量更新" of the goods list: the supervisor selects goods
// rows and sets warehouse, category and ABC class together ("普通更新"), or any
// one column of the goods list to a typed value ("高级自定义更新"), on every
// selected goods record. Writes through the application server (DP_date1),
// the whole batch inside one AppBCR bracket: all goods change or none. The
// goods are handed over with the change marks the list read them with: when
// another user changed one of them since, the whole batch is refused.

#include "masterdata/mdcommon.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TClientDataSet;

namespace GoodsBatch {

// The texts of the red result label.
inline const QString DoneText = QStringLiteral("温馨提示：数据更新成功,请刷新数据即可显示.");
inline const QString MissingText = QStringLiteral("温馨提示：以上内容不能为空,无发更新数据.");
inline const QString FailedText = QStringLiteral("温馨提示：数据更新失败,数据没有任何更改.");
inline const QString CodeRefusedText = QStringLiteral("温馨提示：货品编码不能批量更新,每个货品的编码必须唯一.");
inline const QString FeatureCodeManyText =
    QStringLiteral("温馨提示：特性代码不能同时更新多个货品,每个货品的特性代码必须唯一.");
inline const QString FeatureCodeTakenText = QStringLiteral("货品特性代码已重复,请重新输入,谢谢！");
inline const QStringList AbcClasses{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};

// What an update answers. Done: every code was updated. Missing, Refused:
// nothing was sent. Failed: the server refused, or a goods was changed by
// another user since it was read; every goods record is as before; box is the
// box to show.
struct TOutcome {
    enum Kind { Done, Missing, Refused, Failed };
    Kind kind = Done;
    QString label;   // the red label's new text
    TMdResult box;   // Failed only
    QStringList marks;   // Done: the codes' change marks as the update left them
};

// marks (parallel to codes; a missing one is "0") are the change marks the
// goods were read with.
// Warehouse, category and ABC class (trimmed, none may be empty) on each code.
TOutcome UpdateClass(TClientDataSet &cd, const QStringList &codes, const QString &warehouse,
                     const QString &category, const QString &abcClass, const QStringList &marks = {});
// One goods-list column (field name as the grid gives it) set to the trimmed
// value, quoted as text, on each code. The goods code is never set; the feature
// code only on one goods and only to a code no other goods holds; a number
// column only to a number.
TOutcome UpdateColumn(TClientDataSet &cd, const QStringList &codes, const QString &field, const QString &value,
                      const QStringList &marks = {});

// The server's warehouse names, and the categories of one warehouse. Throw TDbError.
QStringList WarehouseNames();
QStringList CategoryNames(const QString &warehouse);

} // namespace GoodsBatch

class Twlmainupdate : public QDialog {
    Q_OBJECT
public:
    using TColumns = QList<QPair<QString, QString>>;   // field, caption

    // owner: the goods list (the window stays on top of it and goes with it).
    explicit Twlmainupdate(const TColumns &columns, QWidget *owner = nullptr);
    ~Twlmainupdate() override;

    // Opens a further window for the goods list; codes (with the change marks
    // the list read them with) become the codes that every open batch update
    // window works on.
    static Twlmainupdate *Open(QWidget *owner, const QStringList &codes, const TColumns &columns,
                               const QStringList &marks = {});
    // The window opened last (null once it is closed).
    static Twlmainupdate *Instance();
    // The goods codes handed over last, and their marks (parallel; a missing
    // one is "0"). A done update leaves the marks it wrote.
    static QStringList Codes();
    static QStringList Marks();
    static void SetCodes(const QStringList &codes, const QStringList &marks = {});

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;              // "普通更新"
    QWidget *TabSheet2 = nullptr;              // "高级自定义更新"
    QComboBox *ComboBoxCk = nullptr;           // "货品存放仓："
    QComboBox *ComboBoxLeibie = nullptr;       // "货品所属类别："
    QComboBox *ComboBoxLb = nullptr;           // "ABC类："
    QPushButton *BitBtn1 = nullptr;            // "开始更新 &O" (普通更新)
    QPushButton *BitBtn2 = nullptr;            // "退出 &Q"
    QLabel *Label1 = nullptr;                  // result (普通更新)
    QComboBox *ComboBoxField = nullptr;        // "要更新字段："
    QLineEdit *EditValue = nullptr;            // "输入更新内容："
    QPushButton *BitBtn3 = nullptr;            // "开始更新 &O" (高级自定义更新)
    QPushButton *BitBtn4 = nullptr;            // "退出 &Q"
    QLabel *Label2 = nullptr;                  // result (高级自定义更新)
    TClientDataSet *CD_date1_01wmainwlupdate = nullptr;

public slots:
    void FormShow();
    void ComboBoxCkChange();
    void BitBtn1Click();
    void BitBtn3Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showOutcome(QLabel *label, const GoodsBatch::TOutcome &outcome);

    TColumns m_columns;
    bool m_shown = false;
};
