#pragma once
// Tw_n_zhj: the year-end carry-over (see yearend.h).

#include <QDialog>

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class Tw_n_zhj : public QDialog {
    Q_OBJECT
public:
    static constexpr int FuncId = 1007;
    static inline const QString Title = QStringLiteral("年终转结");

    explicit Tw_n_zhj(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;            // the warning
    QPlainTextEdit *Memo1 = nullptr;     // the note
    QDateEdit *DateTimePicker1 = nullptr; // the cut-off day: neither visible nor enabled
    QProgressBar *Animate1 = nullptr;    // runs while the carry-over works
    QPushButton *BitBtn1 = nullptr;      // "转  接"
    QPushButton *BitBtn2 = nullptr;      // "关  闭 &Q"

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};
